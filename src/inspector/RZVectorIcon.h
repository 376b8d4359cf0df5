#pragma once

#include <QIcon>
#include <QSize>

#include <functional>

class QPainter;

// An icon drawn from vector code at 1x and 2x, so it stays sharp on either
// screen; `draw` paints in points into a `size` box.
QIcon RZVectorIcon(QSize size, const std::function<void(QPainter &)> &draw);
