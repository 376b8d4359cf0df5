#pragma once
// Inside the engine only: one-page PDF data drawn with QPainter.

#include <QByteArray>
#include <QRectF>

#include <functional>

class QPainter;

namespace kwpdf {
// A one-page PDF of `size` points; `draw` paints in points, y down, origin
// top left. Empty for an empty size.
QByteArray paintedPDF(const QSizeF &size, const std::function<void(QPainter &, const QRectF &)> &draw);
} // namespace kwpdf
