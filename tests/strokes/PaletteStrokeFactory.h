#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QVariantList>

#include <memory>
#include <optional>

class RZPDFPage;
class RZPDFStrokeImprint;

namespace ledrintest {

// Makes stroke objects the way the document view's palette factory does
// when a drawing tool starts, and finishes them the way the view does when
// drawing ends, so tests can exercise the drawing tools' objects before the
// editing code exists.
namespace palette {

constexpr int ScribbleTool = 99;
constexpr int HighlighterTool = 5;
constexpr int PolygonTool = 98;

// The editing bar's current style for new objects.
struct BarProperties {
    QColor color = Qt::black;
    QColor fillColor;  // invalid = no fill
    float strokeWidth = 1.0f;
    std::optional<QVariantList> pattern;
};

// The first highlight colour of the highlight menu (alpha 0.5).
QColor firstHighlightColor();

// The new object for a tool, marked as being created, or null for another
// tool. Scribble and highlighter: a scribble whose path is a move to
// `origin` (the highlighter with width 8 and the selected highlight colour,
// or the first one, at alpha 0.5; the scribble with the bar's style).
// Polygon: a stroke over the page's bounds with the bar's style and an empty
// path. `rect` becomes the rectangle of the freehand objects.
std::shared_ptr<RZPDFStrokeImprint> createFromPaletteItemInRect(int tool, const QRectF &rect, const QPointF &origin,
                                                                const QPointF &corner, RZPDFPage *page,
                                                                const BarProperties &bar = {},
                                                                const QColor &selectedHighlightColor = QColor());

// A drag point of a freehand stroke: a line to it.
void dragTo(RZPDFStrokeImprint &object, const QPointF &point);
// A click while a polygon is drawn: a line to the point; when that closes
// the polygon on its first point, creation ends and the object is fitted.
// Answers whether it closed.
bool polygonClick(RZPDFStrokeImprint &object, const QPointF &point);
// Drawing ends: creation ends, a scribble is smoothed, a polygon closes when
// it can, and the object is fitted to its paths.
void finishDrawing(RZPDFStrokeImprint &object);

} // namespace palette
} // namespace ledrintest
