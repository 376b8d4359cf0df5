#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <vector>

class QColor;
class QPainter;
class QPen;
class QPainterPath;
class QTransform;

// A bezier path as the drawing code keeps it: an ordered list of move, line,
// curve and close elements together with the line attributes that belong to
// the path itself (width, cap, join, miter limit, dash, winding rule,
// flatness). QPainterPath cannot stand in alone: it merges consecutive moves,
// has no close element and keeps no line attributes, all of which the stored
// path text and the element-based editing rely on.
//
// It is a value type. The filled/stroked flags of `RZSVGBezierPath` live here
// too, so that a list of paths holds plain and SVG paths side by side without
// slicing anything away.
class RZBezierPath {
public:
    enum class ElementType { MoveTo, LineTo, CurveTo, ClosePath };
    enum class LineCap { Butt = 0, Round = 1, Square = 2 };
    enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };
    enum class WindingRule { NonZero, EvenOdd };

    // Points of one element: moves and lines use `points[0]`; curves hold the
    // first control point, the second control point and the end point; a
    // close holds the start of the subpath it closes in `points[0]`.
    struct Element {
        ElementType type = ElementType::MoveTo;
        QPointF points[3];
        QPointF endPoint() const { return type == ElementType::CurveTo ? points[2] : points[0]; }
        bool operator==(const Element &other) const;
    };

    RZBezierPath() = default;

    static RZBezierPath bezierPathWithRect(const QRectF &rect);
    // Four curves and a close, counter-clockwise from the right-hand middle.
    static RZBezierPath bezierPathWithOvalInRect(const QRectF &rect);
    static RZBezierPath fromQPainterPath(const QPainterPath &path);

    // Adding a line or curve right after a close first moves back to the
    // closed subpath's start; without any current point a line or curve
    // starts a new subpath at its end point instead of failing.
    void moveTo(const QPointF &p);
    void lineTo(const QPointF &p);
    void curveTo(const QPointF &end, const QPointF &control1, const QPointF &control2);
    void closePath();
    // Counter-clockwise (degrees, y up) arc; joins the current point with a
    // line, or starts with a move on an empty path.
    void appendArc(const QPointF &center, qreal radius, qreal startAngle, qreal endAngle);
    void appendBezierPath(const RZBezierPath &other);
    void appendRect(const QRectF &rect);
    void removeAllPoints() { m_elements.clear(); }

    int elementCount() const { return int(m_elements.size()); }
    bool isEmpty() const { return m_elements.isEmpty(); }
    const Element &elementAt(int index) const { return m_elements.at(index); }
    const QList<Element> &elements() const { return m_elements; }
    // Replaces the points of element `index` (only as many as its type uses).
    void setAssociatedPoints(int index, const QPointF *points);
    // Where the next element starts: the end of the last element, the start
    // of the subpath after a close; (0, 0) for an empty path.
    QPointF currentPoint() const;

    // Tight bounds of the drawn shape (curves by their extrema); a null
    // rectangle for an empty path.
    QRectF bounds() const;
    QRectF controlPointBounds() const;
    // The platform's fill-area test under the path's winding rule.
    bool containsPoint(const QPointF &p) const;
    // Curves replaced by lines that stay within `flatness` of them.
    RZBezierPath flattened() const;
    void transform(const QTransform &matrix);
    RZBezierPath transformed(const QTransform &matrix) const;
    QPainterPath toQPainterPath() const;

    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width) { m_lineWidth = width; }
    LineCap lineCapStyle() const { return m_cap; }
    void setLineCapStyle(LineCap cap) { m_cap = cap; }
    LineJoin lineJoinStyle() const { return m_join; }
    void setLineJoinStyle(LineJoin join) { m_join = join; }
    qreal miterLimit() const { return m_miterLimit; }
    void setMiterLimit(qreal limit) { m_miterLimit = limit; }
    qreal flatness() const { return m_flatness; }
    void setFlatness(qreal flatness) { m_flatness = flatness; }
    WindingRule windingRule() const { return m_windingRule; }
    void setWindingRule(WindingRule rule) { m_windingRule = rule; }
    // Dash lengths in points (not in line widths); empty = solid.
    const std::vector<qreal> &lineDash() const { return m_dash; }
    qreal lineDashPhase() const { return m_dashPhase; }
    void setLineDash(const std::vector<qreal> &lengths, qreal phase);

    // A pen for this path's width (times `widthFactor`), cap, join, miter
    // limit and, with two or more lengths, dash.
    QPen pen(const QColor &color, qreal widthFactor = 1) const;
    // Strokes in `color` with the path's own width, cap, join, miter limit
    // and (when it has two or more lengths) dash.
    void stroke(QPainter *painter, const QColor &color) const;
    void fill(QPainter *painter, const QColor &color) const;

    // Whether this is a filled/stroked path read from SVG or from the path
    // text's "filled"/"stroked" lines (see RZSVGBezierPath).
    bool isSVG() const { return m_svg; }
    bool isFilled() const { return m_filled; }
    bool isStroked() const { return m_stroked; }

    // Same elements, attributes and kind.
    bool operator==(const RZBezierPath &other) const;

protected:
    bool m_svg = false;
    bool m_filled = false;
    bool m_stroked = true;

private:
    void closeIfNeededBeforeDrawing(const QPointF &startIfNone, bool *started);
    int subpathStartIndex() const;

    QList<Element> m_elements;
    qreal m_lineWidth = 1.0;
    LineCap m_cap = LineCap::Butt;
    LineJoin m_join = LineJoin::Miter;
    qreal m_miterLimit = 10.0;
    qreal m_flatness = 0.6;
    WindingRule m_windingRule = WindingRule::NonZero;
    std::vector<qreal> m_dash;
    qreal m_dashPhase = 0;
};

using RZBezierPathList = std::vector<RZBezierPath>;
