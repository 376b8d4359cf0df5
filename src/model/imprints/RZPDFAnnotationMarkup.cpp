/*
 * Wraps an engine text markup annotation whose geometry is its quad points, not a free rectangle.
 * The engine keeps these points in its own page space; they are mapped to page space on reading
 * and cached together with the transform used, and bounds and drawing both build on that result.
 * Drawing prefers the annotation's appearance and falls back to paths made from the quads. Code
 * here that changes the engine points has to drop the cache, or the mark would go on showing at
 * its old place.
 */
#include "model/imprints/RZPDFAnnotationMarkup.h"

#include "geometry/RZPathShapes.h"
#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFAnnotationMarkup.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"

#include <QPainter>
#include <QPolygonF>

namespace {

// Gives null when the wrapper holds no engine annotation or one of another kind, so callers test
// the result.
std::shared_ptr<KWPDFAnnotationMarkup> engineMarkup(const RZPDFAnnotation &wrapper)
{
    return std::dynamic_pointer_cast<KWPDFAnnotationMarkup>(wrapper.pdfAnnotation());
}

// The rectangles the quads cover, for reading the text under them.
QList<QRectF> rectsOfQuads(const QList<QPointF> &points)
{
    QList<QRectF> rects;
    // Points are taken in fours and an incomplete group at the end is dropped: 10 points give two
    // rectangles.
    for (int i = 0; i + 3 < points.size(); i += 4)
        rects.append(QPolygonF(points.mid(i, 4)).boundingRect());
    return rects;
}

} // namespace

std::shared_ptr<RZPDFAnnotationMarkup> RZPDFAnnotationMarkup::markupWithRect(const QRectF &rect,
                                                                             const QList<QPointF> &quadPoints,
                                                                             const QString &subtype, RZPDFPage *page)
{
    auto engine = KWPDFAnnotationMarkup::annotationWithContents(QString(), engineRect(page, rect), subtype,
                                                                authorForNewAnnotation(),
                                                                page ? page->pdfPage() : nullptr);
    if (!engine)
        return nullptr;
    // The quads go in before update(), since the drawing made there is based on them.
    engine->setQuadPoints(quadPoints);
    engine->setFlagPrint(true);
    // The engine may fit the rectangle to the drawing it makes: the object
    // starts from the settled rectangle.
    engine->update();
    return wrapNew<RZPDFAnnotationMarkup>(engine, page);
}

void RZPDFAnnotationMarkup::initWith(const EngineImprint &engine, RZPDFPage *page)
{
    // Dropped before the base set-up, so that no read during it can return points of a previously
    // wrapped annotation.
    m_cached = false;
    RZPDFAnnotation::initWith(engine, page);
    takeEngineColor(false);
}

QList<QPointF> RZPDFAnnotationMarkup::quadPoints() const
{
    const RZPDFPagePtr owner = page();
    const QTransform toPage = owner && owner->pdfPage() ? engineToPage() : QTransform();
    // The transform is part of the cache key: after a page turn it differs, and the points are
    // mapped anew.
    if (m_cached && toPage == m_cachedToPage)
        return m_cachedQuadPoints;
    const auto engine = engineMarkup(*this);
    QList<QPointF> points = engine ? engine->quadPoints() : QList<QPointF>();
    // Without a page there is no mapping to apply, so the engine points are returned as they are
    // and not cached.
    if (!owner || !owner->pdfPage())
        return points;
    for (QPointF &p : points)
        p = toPage.map(p);
    m_cachedQuadPoints = points;
    m_cachedToPage = toPage;
    m_cached = true;
    return points;
}

QRectF RZPDFAnnotationMarkup::bounds() const
{
    // With no quad points the polygon is empty and so is the rectangle.
    return QPolygonF(quadPoints()).boundingRect();
}

RZBezierPath RZPDFAnnotationMarkup::boundsPath() const
{
    return RZBezierPath::bezierPathWithRect(bounds());
}

void RZPDFAnnotationMarkup::draw(RZCanvas &canvas)
{
    const auto engine = engineMarkup(*this);
    const QString subtype = engine ? engine->subtype() : QString();
    const bool toScreen = canvas.isDrawingToScreen();
    // The lambda is the fallback for an annotation without a usable appearance.
    drawAppearanceOr(canvas, [&](QPainter &painter) { drawSubtype(painter, subtype, color(), toScreen); });
}

std::vector<RZBezierPath> RZPDFAnnotationMarkup::markPaths(const QString &subtype) const
{
    std::vector<RZBezierPath> paths;
    const QList<QPointF> q = quadPoints();
    for (int i = 0; i + 3 < q.size(); i += 4) {
        const QPointF q0 = q[i], q1 = q[i + 1], q2 = q[i + 2], q3 = q[i + 3];
        RZBezierPath path;
        path.setLineWidth(0.75);
        // A fifth of the run's height above its bottom, measured along the
        // quad's sides: on a turned page the run stands on its side.
        const QPointF underStart = q2 + 0.2 * (q0 - q2);
        const QPointF underEnd = q3 + 0.2 * (q1 - q3);
        if (subtype == QLatin1String("Highlight")) {
            // The points are stored row by row, so the outline goes 2, 3, 1, 0 to walk round the
            // quad; in stored order its sides would cross.
            path.moveTo(q2);
            path.lineTo(q3);
            path.lineTo(q1);
            path.lineTo(q0);
            path.closePath();
        } else if (subtype == QLatin1String("Underline")) {
            path.moveTo(underStart);
            path.lineTo(underEnd);
        } else if (subtype == QLatin1String("StrikeOut")) {
            // Halfway up each side: y 105 for a run from 100 to 110.
            path.moveTo((q2 + q0) / 2);
            path.lineTo((q3 + q1) / 2);
        } else if (subtype == QLatin1String("Squiggly")) {
            path.moveTo(underStart);
            rzpath::squiggleToPoint(path, underEnd, 4.0f);
        } else {
            // An unknown subtype yields no paths, so nothing is drawn for it.
            continue;
        }
        paths.push_back(path);
    }
    return paths;
}

void RZPDFAnnotationMarkup::drawSubtype(QPainter &painter, const QString &subtype, const QColor &color,
                                        bool toScreen) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor c = color.isValid() ? color : QColor(Qt::transparent);
    const bool highlight = subtype == QLatin1String("Highlight");
    if (highlight) {
        // Opaque and darkening on screen, so the text stays readable; printed
        // and in PDF output a translucent wash.
        c = c.toRgb();
        c.setAlphaF(toScreen ? 1.0f : 0.4f);
        // Darken keeps the darker value of each colour channel, so black text under the mark stays
        // black. The restore at the end takes the mode off again.
        if (toScreen)
            painter.setCompositionMode(QPainter::CompositionMode_Darken);
    }
    for (const RZBezierPath &path : markPaths(subtype)) {
        if (highlight)
            path.fill(&painter, c);
        else
            path.stroke(&painter, c);
    }
    painter.restore();
}

void RZPDFAnnotationMarkup::transform(const QTransform &t)
{
    m_cached = false;
    if (const auto engine = engineMarkup(*this)) {
        // The engine points live in engine page space: carry the page-space
        // transform over to it.
        const RZPDFPagePtr owner = page();
        const QTransform toEngine = pageToEngine(owner.get());
        // Qt applies the left factor first: engine to page, then t, then back to the engine. If
        // the engine space is offset by (50, 50), engine point (60, 60) becomes (10, 10) on the
        // page, (20, 20) after doubling, and (70, 70) in the engine.
        const QTransform inEngine = toEngine.inverted() * t * toEngine;
        QList<QPointF> points = engine->quadPoints();
        for (QPointF &p : points)
            p = inEngine.map(p);
        engine->setQuadPoints(points);
    }
    RZPDFAnnotation::transform(t);
    // Cleared a second time because a read during the base call may have filled the cache again.
    m_cached = false;
}

void RZPDFAnnotationMarkup::setColor(const QColor &c)
{
    RZPDFAnnotation::setColor(c);
    // During initialization the colour comes from the engine, so it is not written back.
    if (!beingInitialized())
        writeEngineColor(c);
}

QString RZPDFAnnotationMarkup::displayStringRep() const
{
    const auto engine = engineMarkup(*this);
    const RZPDFPagePtr owner = page();
    const auto enginePage = owner ? owner->pdfPage() : nullptr;
    if (!engine || !enginePage)
        return {};
    // The engine's points are used unmapped here, as the text lookup is made on the engine page
    // and not in page space.
    const QString text = KWPDFPage::stringByCombiningWhitespace(
                             enginePage->stringInPageWithinRects(rectsOfQuads(engine->quadPoints())))
                             .trimmed();
    // Notes alone are not enough: with no text under the marks the result is empty even if there
    // are contents.
    if (text.isEmpty())
        return {};
    const QString notes = engine->contents();
    return notes.isEmpty() ? text : notes + QStringLiteral("\n\n") + text;
}
