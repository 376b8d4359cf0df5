/*
 * Runs the same drawing code once per scale and gathers the pixmaps in one icon.
 */
#include "inspector/RZVectorIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon RZVectorIcon(QSize size, const std::function<void(QPainter &)> &draw)
{
    QIcon icon;
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pixmap(int(size.width() * dpr), int(size.height() * dpr));
        // With this set, 24 points span 48 pixels at 2x, so `draw` needs no scaling.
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
