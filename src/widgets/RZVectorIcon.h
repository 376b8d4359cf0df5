#pragma once

#include <QIcon>
#include <QSize>

#include <functional>

class QPainter;

// An icon drawn from vector code at 1x and 2x, so it stays sharp on either
// screen; `draw` paints in points into a `size` box. It is drawn when first
// shown: a window makes many icons (every tool, every swatch of every
// colour menu) that show later or never. So `draw` must hold what it draws
// by value.
QIcon RZVectorIcon(QSize size, std::function<void(QPainter &)> draw);
