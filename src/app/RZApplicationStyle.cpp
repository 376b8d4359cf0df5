/*
 * Answers requests for standard icons with an icon whose engine only remembers the request. The
 * first call that paints, measures or tests the icon goes through real(), which asks the base
 * style once and keeps the answer for later calls. Requests with a control's own option type skip
 * this and are answered at once.
 */
#include "app/RZApplicationStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

namespace {
// Stands in for a standard icon until it is drawn or measured.
class LazyStandardIcon : public QIconEngine {
public:
    LazyStandardIcon(const QProxyStyle *style, QStyle::StandardPixmap which, const QStyleOption *option,
                     const QWidget *widget)
        : m_style(style), m_which(which), m_widget(widget)
    {
        // This copies only the QStyleOption part, which is enough because standardIcon() sends the
        // larger option types elsewhere.
        if (option)
            m_option = *option;
        m_hasOption = option;
    }
    QIconEngine *clone() const override
    {
        // A clone starts unread and asks the style for itself, even if this engine already holds
        // its icon.
        return new LazyStandardIcon(m_style, m_which, m_hasOption ? &m_option : nullptr, m_widget);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return real().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return real().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return real().availableSizes(mode, state);
    }
    bool isNull() override { return real().isNull(); }

private:
    const QIcon &real()
    {
        if (!m_read) {
            // Set before the attempt, so when the style is gone or has no base, the icon stays
            // null and is not asked for again.
            m_read = true;
            // The base style must be asked here: m_style itself would return another lazy icon,
            // which would ask again without end.
            if (m_style && m_style->baseStyle())
                m_icon = m_style->baseStyle()->standardIcon(m_which, m_hasOption ? &m_option : nullptr, m_widget);
        }
        return m_icon;
    }

    // An icon can outlive the style and the widget it was requested for, so both are held weakly.
    QPointer<const QProxyStyle> m_style;
    QStyle::StandardPixmap m_which;
    QPointer<const QWidget> m_widget;
    QStyleOption m_option;
    bool m_hasOption = false;
    bool m_read = false;
    QIcon m_icon;
};
} // namespace

RZApplicationStyle::RZApplicationStyle() = default;

QIcon RZApplicationStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    // A plain option is kept; the options of particular controls carry
    // more than can be copied here, and such icons are read at once.
    if (option && option->type != QStyleOption::SO_Default)
        return QProxyStyle::standardIcon(which, option, widget);
    // The QIcon takes ownership of the engine.
    return QIcon(new LazyStandardIcon(this, which, option, widget));
}
