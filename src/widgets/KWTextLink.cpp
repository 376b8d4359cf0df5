/*
 * Makes a label act as a link: it stores whatever URL it is given and checks the scheme only when
 * the left button is released, so a refused link still shows its text but does nothing.
 */
#include "widgets/KWTextLink.h"

#include <QDesktopServices>
#include <QMouseEvent>

KWTextLink::KWTextLink(QWidget *parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

KWTextLink::KWTextLink(const QString &text, const QUrl &link, QWidget *parent)
    : KWTextLink(parent)
{
    setText(text);
    setLink(link);
}

QUrl KWTextLink::link() const
{
    return m_link;
}

void KWTextLink::setLink(const QUrl &link)
{
    m_link = link;
}

bool KWTextLink::isSafeLink(const QUrl &link)
{
    // An empty URL is not valid and stops here; one without a scheme fails the comparisons below.
    if (!link.isValid())
        return false;
    const QString scheme = link.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto");
}

void KWTextLink::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && isSafeLink(m_link))
        QDesktopServices::openUrl(m_link);
}
