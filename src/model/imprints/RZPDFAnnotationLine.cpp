/*
 * Wraps a line annotation as two control points in page space, while the engine holds the same
 * ends in its own coordinates. rereadEndPoints brings them in, and resized writes them back once
 * the object is past initialization. Stroke and fill colour share one opacity, which setColor and
 * setFillColor keep equal on the object when both are set. Drawing tries the annotation's own
 * appearance; drawFallback, with the shapes from endingPaths, is the substitute.
 */
#include "model/imprints/RZPDFAnnotationLine.h"

#include "geometry/RZGraphicsUtil.h"
#include "geometry/RZPathShapes.h"
#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFAnnotationLine.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationPopup.h"

#include <QPainter>

#include <cmath>

namespace {

std::shared_ptr<KWPDFAnnotationLine> engineLine(const RZPDFAnnotation &wrapper)
{
    return std::dynamic_pointer_cast<KWPDFAnnotationLine>(wrapper.pdfAnnotation());
}

// An offset of `length` along `angle` (radians), each step in single precision.
QPointF offset(float length, float angle)
{
    return QPointF(float(length * std::cos(angle)), float(length * std::sin(angle)));
}

} // namespace

std::shared_ptr<RZPDFAnnotationLine> RZPDFAnnotationLine::markupWithRect(const QRectF &rect, RZPDFPage *page)
{
    auto engine = KWPDFAnnotationLine::annotationWithContents(QString(), engineRect(page, rect),
                                                              authorForNewAnnotation(),
                                                              page ? page->pdfPage() : nullptr);
    return wrapNew<RZPDFAnnotationLine>(engine, page);
}

void RZPDFAnnotationLine::initWith(const EngineImprint &engine, RZPDFPage *page)
{
    RZPDFAnnotation::initWith(engine, page);
    // While the flag is up, setColor and setFillColor only fill the object and write nothing back
    // to the engine they read from. Colour comes before fill, so an opaque fill can take the
    // colour's alpha.
    setBeingInitialized(true);
    setColor(engineColor());
    setFillColor(engineFillColor());
    // The end points always come from the engine, whatever was stored.
    rereadEndPoints();
    setBeingCreated(false);
    setBeingInitialized(false);
}

void RZPDFAnnotationLine::rereadEndPoints()
{
    if (const auto line = engineLine(*this)) {
        QPointF start, end;
        line->points(&start, &end);
        // Set without side effects, since a normal change could end in resized, which writes the
        // points back to the engine.
        setControlPointsNoSideEffects({pagePoint(start), pagePoint(end)});
    }
}

RZPDFImprintPtr RZPDFAnnotationLine::copy() const
{
    RZPDFImprintPtr object = RZPDFAnnotation::copy();
    auto line = std::dynamic_pointer_cast<RZPDFAnnotationLine>(object);
    if (line && m_fillColor.isValid())
        line->setFillColor(m_fillColor);
    return object;
}

QPointF RZPDFAnnotationLine::point(int index) const
{
    // controlPoints() is not const, hence the cast. An index past the end reads as (0, 0), so a
    // line without points collapses to the origin.
    auto *self = const_cast<RZPDFAnnotationLine *>(this);
    const auto &points = self->controlPoints();
    return index < int(points.size()) ? points[size_t(index)] : QPointF();
}

void RZPDFAnnotationLine::setLineControlPointsOrigin(const QPointF &start, const QPointF &end)
{
    setControlPoints({start, end});
}

void RZPDFAnnotationLine::resized()
{
    // Reading a line rewrites nothing: its rectangle and appearance stay as
    // the file has them (a new rectangle would stretch the appearance).
    if (beingInitialized())
        return;
    // Both ends must exist, otherwise point() would send its default (0, 0) to the engine.
    if (nControlPoints() >= 2)
        if (const auto line = engineLine(*this))
            line->setPoints(enginePoint(point(0)), enginePoint(point(1)));
    RZPDFAnnotation::resized();
    if (popup())
        popup()->updateNoteRect();
}

QStringList RZPDFAnnotationLine::strokeEndpoints() const
{
    const auto line = engineLine(*this);
    return line ? line->lineEndings() : QStringList();
}

void RZPDFAnnotationLine::setStrokeEndpoints(const QStringList &endings)
{
    if (beingInitialized())
        return;
    if (const auto line = engineLine(*this)) {
        line->setLineEndings(endings);
        rerender();
    }
}

void RZPDFAnnotationLine::setColor(const QColor &given)
{
    QColor c = given;
    // An opaque colour counts as having no alpha of its own and takes the fill's: black at 1 over
    // a fill at 0.5 becomes black at 0.5. Any other alpha wins, and the fill is changed to match
    // below.
    if (c.isValid() && c.alphaF() == 1 && m_fillColor.isValid())
        c.setAlphaF(m_fillColor.alphaF());
    RZPDFAnnotation::setColor(c);
    if (c.isValid() && m_fillColor.isValid() && m_fillColor.alphaF() != c.alphaF())
        m_fillColor.setAlphaF(c.alphaF());
    if (!beingInitialized()) {
        writeEngineColor(c);
        rerender();
    }
}

void RZPDFAnnotationLine::setFillColor(const QColor &given)
{
    QColor c = given;
    if (c.isValid() && c.alphaF() == 1 && color().isValid())
        c.setAlphaF(color().alphaF());
    m_fillColor = c;
    // Mirrors setColor with the roles swapped: a fill at alpha 0.25 pulls a stroke at 0.5 down to
    // 0.25.
    if (c.isValid() && color().isValid() && color().alphaF() != c.alphaF()) {
        QColor stroke = color();
        stroke.setAlphaF(c.alphaF());
        RZPDFAnnotation::setColor(stroke);
    }
    if (!beingInitialized()) {
        writeEngineFillColor(c);
        rerender();
    }
}

float RZPDFAnnotationLine::x2()
{
    return nControlPoints() >= 2 ? float(point(1).x()) : 0;
}

float RZPDFAnnotationLine::y2()
{
    return nControlPoints() >= 2 ? float(point(1).y()) : 0;
}

void RZPDFAnnotationLine::setX2(float x)
{
    setLineControlPointsOrigin(point(0), QPointF(x, point(1).y()));
}

void RZPDFAnnotationLine::setY2(float y)
{
    setLineControlPointsOrigin(point(0), QPointF(point(1).x(), y));
}

RZBezierPath RZPDFAnnotationLine::bezierPath() const
{
    RZBezierPath path;
    path.moveTo(point(0));
    path.lineTo(point(1));
    return path;
}

RZBezierPath RZPDFAnnotationLine::boundsPath() const
{
    const float w = strokeWidthF();
    // Thin lines keep a minimum value so they stay easy to hit: below a width of 4 it is 2, and
    // from there on half the width, which is also 2 at 4 and then 5 at 10.
    return rzpath::bezierPathSelectingLine(point(0), point(1), w < 4 ? 2.0f : w / 2);
}

QRectF RZPDFAnnotationLine::drawnBounds() const
{
    const QPointF a = point(0), b = point(1);
    const QRectF segment = QRectF(a, b).normalized();
    // Nine widths is the arm length L in endingPaths, the longest reach of an ending, and 1 more
    // leaves room at the edge: a width of 2 grows the segment by 19 on each side. Change the two
    // together.
    const qreal grow = 9 * qreal(strokeWidthF()) + 1;
    return segment.adjusted(-grow, -grow, grow, grow);
}

void RZPDFAnnotationLine::draw(RZCanvas &canvas)
{
    drawAppearanceOr(canvas, [this](QPainter &painter) { drawFallback(painter); });
}

void RZPDFAnnotationLine::endingPaths(RZBezierPath *linePath, RZBezierPath *endings, bool *hasEndings) const
{
    const QPointF p0 = point(0), p1 = point(1);
    const float w = strokeWidthF();
    // The ending sizes follow the line width: at width 2 the half side u is 6 and the arm length L
    // is 18.
    const float u = 3 * w;
    const float L = 3 * u;
    const double theta = RZGraphicsUtil::angleDegreesOfLineSegmentFrom(p0, p1) / 180.0 * M_PI;
    // In degrees these turn the line's direction by +150, -150, -117 and +90. The first two are
    // the arrow arms, beta tilts the slash and gamma sets the butt square to the line.
    const float alphaPlus = float(theta + 2.6179938779914944);
    const float alphaMinus = float(theta - 2.6179938779914944);
    const float beta = float(theta - 2.04203514993196);
    const float gamma = float(theta + 1.5707963267948966);

    // Open endings join linePath and are only stroked; closed ones go into endings and raise
    // hasEndings, since they can be filled too.
    linePath->removeAllPoints();
    linePath->moveTo(p0);
    linePath->lineTo(p1);
    endings->removeAllPoints();
    *hasEndings = false;

    const auto closed = [&](const QPointF &a, const QPointF &b, const QPointF &c) {
        endings->moveTo(a);
        endings->lineTo(b);
        endings->lineTo(c);
        endings->closePath();
    };
    const auto polyline = [&](const QPointF &a, const QPointF &b, const QPointF &c) {
        linePath->moveTo(a);
        linePath->lineTo(b);
        linePath->lineTo(c);
    };
    const auto segment = [&](const QPointF &a, const QPointF &b) {
        linePath->moveTo(a);
        linePath->lineTo(b);
    };
    // `sign` is -1 at the start (arms run back towards the end point) and +1
    // at the end, where the same arms point the other way.
    const auto ending = [&](const QString &style, const QPointF &p, float sign) {
        const QRectF square(p.x() - u, p.y() - u, 2 * u, 2 * u);
        if (style == QLatin1String("Circle")) {
            endings->appendBezierPath(RZBezierPath::bezierPathWithOvalInRect(square));
            *hasEndings = true;
        } else if (style == QLatin1String("Square")) {
            endings->appendRect(square);
            *hasEndings = true;
        } else if (style == QLatin1String("Diamond")) {
            endings->moveTo(QPointF(p.x() + u, p.y()));
            endings->lineTo(QPointF(p.x(), p.y() + u));
            endings->lineTo(QPointF(p.x() - u, p.y()));
            endings->lineTo(QPointF(p.x(), p.y() - u));
            endings->closePath();
            *hasEndings = true;
        } else if (style == QLatin1String("Butt")) {
            segment(p - offset(u, gamma), p + offset(u, gamma));
        } else if (style == QLatin1String("OpenArrow")) {
            // For a level line ending at (100, 0) with width 1, L is 9 and the arms start near
            // (92.2, 4.5) and (92.2, -4.5), meeting at the tip.
            polyline(p + sign * offset(L, alphaPlus), p, p + sign * offset(L, alphaMinus));
        } else if (style == QLatin1String("ClosedArrow")) {
            closed(p + sign * offset(L, alphaPlus), p, p + sign * offset(L, alphaMinus));
            *hasEndings = true;
        } else if (style == QLatin1String("ROpenArrow")) {
            // Subtracting flips the arms: they lie beyond the end of the line, and the tip points
            // back along it.
            polyline(p - sign * offset(L, alphaPlus), p, p - sign * offset(L, alphaMinus));
        } else if (style == QLatin1String("RClosedArrow")) {
            closed(p - sign * offset(L, alphaPlus), p, p - sign * offset(L, alphaMinus));
            *hasEndings = true;
        } else if (style == QLatin1String("Slash")) {
            segment(p + offset(L, beta), p - offset(L, beta));
        }
    };
    const auto line = engineLine(*this);
    const QStringList styles = line ? line->lineEndings() : QStringList();
    // value() yields an empty string where the list is short, and an empty style matches no
    // branch, so that end stays plain.
    ending(styles.value(0), p0, -1);
    ending(styles.value(1), p1, +1);
}

void RZPDFAnnotationLine::drawFallback(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const float w = strokeWidthF();
    // The negated test also stops a NaN width.
    if (!(w > 0))
        return;
    RZBezierPath linePath, endings;
    bool hasEndings = false;
    endingPaths(&linePath, &endings, &hasEndings);
    const QColor stroke = color().isValid() ? color() : QColor(Qt::transparent);
    const std::vector<qreal> dash = engineDash();
    linePath.setLineWidth(w);
    linePath.setLineDash(dash, 0);
    linePath.stroke(&painter, stroke);
    if (hasEndings) {
        endings.setLineWidth(w);
        endings.setLineDash(dash, 0);
        // Filled before stroking, so the outline lies on top of the fill's edge.
        if (m_fillColor.isValid())
            endings.fill(&painter, m_fillColor);
        endings.stroke(&painter, stroke);
    }
}

bool RZPDFAnnotationLine::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    if (attribute == Attribute::StrokeEndpoints)
        return accessWith(
            write, read,
            [this] {
                const QStringList ends = strokeEndpoints();
                return ends.isEmpty() ? QVariant() : QVariant(ends);
            },
            [this](const QVariant &v) { setStrokeEndpoints(v.toStringList()); });
    // The helpers are tried in turn and the first to accept the attribute ends the search, the
    // base class coming last.
    return accessFillOf(*this, attribute, write, read) || accessStrokeOf(*this, attribute, write, read)
        || RZPDFAnnotation::accessAttribute(attribute, write, read);
}
