#include "widgets/RZVectorIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

QIcon drawnIcon(QSize size, const std::function<void(QPainter &)> &draw)
{
    QIcon icon;
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pixmap(int(size.width() * dpr), int(size.height() * dpr));
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Stands for the drawn icon until it is first asked for a picture or its
// sizes, then answers as that icon does.
class VectorIconEngine : public QIconEngine {
public:
    VectorIconEngine(QSize size, std::function<void(QPainter &)> draw) : m_size(size), m_draw(std::move(draw)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // `size` is in device pixels.
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("RZVectorIcon"); }
    QIconEngine *clone() const override { return new VectorIconEngine(*this); }

private:
    const QIcon &icon()
    {
        if (m_icon.isNull())
            m_icon = drawnIcon(m_size, m_draw);
        return m_icon;
    }

    QSize m_size;
    std::function<void(QPainter &)> m_draw;
    QIcon m_icon;
};

} // namespace

QIcon RZVectorIcon(QSize size, std::function<void(QPainter &)> draw)
{
    return QIcon(new VectorIconEngine(size, std::move(draw)));
}
