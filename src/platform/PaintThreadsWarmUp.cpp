#include "platform/PaintThreadsWarmUp.h"

#include <QImage>
#include <QPainter>

namespace platform {

void warmUpPaintThreads()
{
    // Tall enough that the rows are split among all the threads Qt uses;
    // narrow, so the work itself is next to nothing.
    constexpr int rows = 2048;
    QImage target(8, rows, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter painter(&target);
    painter.fillRect(target.rect(), QColor(255, 0, 0, 64));
}

} // namespace platform
