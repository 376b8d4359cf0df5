#include "widgets/RZVectorIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

QPixmap drawnPixmap(QSize size, qreal dpr, const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(int(size.width() * dpr), int(size.height() * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return pixmap;
}

// Stands for the drawn icon until it is first asked for a picture or its
// sizes, then answers as that icon does. A picture for a plain screen
// draws only the 1x one: drawing the 2x one too took most of the time the
// editing bar's first frame spent on its icons.
class VectorIconEngine : public QIconEngine {
public:
    VectorIconEngine(QSize size, std::function<void(QPainter &)> draw) : m_size(size), m_draw(std::move(draw)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        icon(dpr).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon(1.0).pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // `size` is in device pixels.
        return icon(scale).pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon(2.0).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon(2.0).availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("RZVectorIcon"); }
    QIconEngine *clone() const override { return new VectorIconEngine(*this); }

private:
    // The icon with its 1x picture, and its 2x one too where `scale` asks
    // for more than 1x.
    const QIcon &icon(qreal scale)
    {
        if (!m_drawn1x) {
            m_icon.addPixmap(drawnPixmap(m_size, 1.0, m_draw));
            m_drawn1x = true;
        }
        if (scale > 1.0 && !m_drawn2x) {
            m_icon.addPixmap(drawnPixmap(m_size, 2.0, m_draw));
            m_drawn2x = true;
        }
        return m_icon;
    }

    QSize m_size;
    std::function<void(QPainter &)> m_draw;
    QIcon m_icon;
    bool m_drawn1x = false;
    bool m_drawn2x = false;
};

} // namespace

QIcon RZVectorIcon(QSize size, std::function<void(QPainter &)> draw)
{
    return QIcon(new VectorIconEngine(size, std::move(draw)));
}
