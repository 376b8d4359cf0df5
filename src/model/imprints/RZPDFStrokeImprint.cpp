/*
 * Keeps a page object's paths, colours, width and dashes in step with an engine object that
 * carries their drawing and stored dictionary. initWith reads the dictionary and caches the paths
 * early, because a new appearance resets the matrix they are read through. Path changes go through
 * resized() and style changes through styleChanged(). rerenderInRect has placedPaths fit copies to
 * the rectangle, draws them into a PDF, then stores saveDictionary and places the engine object.
 * Upright, filled, unstroked boxes can take a shared drawing instead. The initialising, creating
 * and dragging states hold parts of this back.
 */
#include "model/imprints/RZPDFStrokeImprint.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFKit.h"
#include "model/RZPDFDrawing.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "graphics/RZPDFImageRenderer.h"
#include "geometry/RZPathDash.h"
#include "geometry/RZPathEditing.h"
#include "geometry/RZPathShapes.h"
#include "geometry/RZPathText.h"
#include "geometry/RZSVGBezierPath.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

// These texts are the keys inside saved files: with one changed, objects stored earlier would come
// back without that value.
const QString RZPDFStrokeImprint::PathKey = QStringLiteral("path");
const QString RZPDFStrokeImprint::FillColorKey = QStringLiteral("fillColor");
const QString RZPDFStrokeImprint::StrokeWidthKey = QStringLiteral("strokeWidth");
const QString RZPDFStrokeImprint::PatternKey = QStringLiteral("pattern");
const QString RZPDFStrokeImprint::LineKey = QStringLiteral("line");
const QString RZPDFStrokeImprint::HighlightKey = QStringLiteral("highlight");

namespace {

// A stored pattern as a list of numbers, cut to the lengths the drawing
// supports; none when the value is not a list.
std::optional<QVariantList> patternFromValue(const QVariant &value)
{
    // The exact type is asked for, so a string list, which toList would convert, counts as no
    // pattern. An empty list passes and gives an empty pattern, not none.
    if (value.userType() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList stored = value.toList();
    QVariantList pattern;
    for (const QVariant &entry : stored) {
        if (pattern.size() == rzpath::kMaxDashPatternEntries)
            break;
        // An entry that is no number becomes 0 and keeps its place, so the dash and gap roles of
        // the entries after it do not swap.
        pattern.append(entry.toDouble());
    }
    return pattern;
}

// One NaN or infinite entry would spread to every point mapped through the matrix, so loadPaths
// tests the six affine entries before using it.
bool finiteTransform(const QTransform &m)
{
    for (qreal v : {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()})
        if (!std::isfinite(v))
            return false;
    return true;
}

// A side of the path bounds too small to scale by counts as 1.
qreal safeSide(qreal side)
{
    // Larger negative sides keep their sign: -5 stays -5, while 0 and -0.0005 both give 1, so a
    // flat path never causes a division by zero.
    return std::fabs(side) < 0.001 ? 1.0 : side;
}

} // namespace

RZPDFImprintPtr RZPDFStrokeImprint::imprintWith(const EngineImprint &engine, RZPDFPage *page)
{
    return make<RZPDFStrokeImprint>(engine, page);
}

RZPDFImprintPtr RZPDFStrokeImprint::newInstance() const
{
    return std::make_shared<RZPDFStrokeImprint>();
}

RZPDFImprint::EngineImprint RZPDFStrokeImprint::blankEngineImprint()
{
    // Read once: a redaction makes a box per hit.
    static const QByteArray data = [] {
        QFile file(KWPDFURLForBundleResource(QStringLiteral("blankpage"), QStringLiteral("pdf")));
        // A failed read is kept as well: the empty array then serves every later call and the file
        // is not tried again.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Without the bundle file the engine makes a blank page itself.
    EngineImprint engine = KWPDFImprint::imprintWithData(data, QPointF(0, 0));
    if (engine)
        engine->setSize(QSizeF(10, 10));
    return engine;
}

void RZPDFStrokeImprint::initWith(const EngineImprint &given, RZPDFPage *page)
{
    // Should no blank object be had either, engine stays null, the dictionary is empty and the
    // object gets the defaults of a new one.
    const EngineImprint engine = given ? given : blankEngineImprint();
    const QVariantMap dictionary = engine ? engine->dictionary() : QVariantMap();
    // The width first: the base measures a line's drawn bounds with it.
    m_strokeWidth.reset();
    const QVariant width = dictionary.value(StrokeWidthKey);
    if (isStoredNumber(width) && std::isfinite(width.toFloat()))
        m_strokeWidth = width.toFloat();

    RZPDFImprint::initWith(engine, page);
    // While this state holds, styleChanged and rerenderInRect return at once, so nothing is drawn
    // from half-read fields. The last line of the method ends it.
    stillBeingInitialized();
    m_fillColor = QColor();
    m_patternArray.reset();
    // Paths cached before this point are dropped, so that the bezierPath() call below loads them
    // from this engine object.
    m_bezierPaths.reset();
    if (!dictionary.isEmpty()) {
        const QVariant fill = dictionary.value(FillColorKey);
        if (fill.userType() == QMetaType::QColor)
            m_fillColor = fill.value<QColor>();
        m_patternArray = patternFromValue(dictionary.value(PatternKey));
        // Now, before anything re-renders: a new appearance resets the
        // engine object's matrix the stored paths are read through.
        bezierPath();
        // A box stored by its place goes on sharing the box appearance.
        m_sharesBoxAppearance = kind() == Kind::Stroke && !dictionary.contains(ControlPointsKey) && isPlainBox();
    }
    // The default width replaces a stored one: a dictionary with strokeWidth 5 but neither key
    // ends at 1. A fill or pattern read above stays.
    if (!dictionary.contains(PathKey) && !dictionary.contains(LineKey)) {
        RZPDFImprint::setColor(Qt::black);
        m_strokeWidth = 1.0f;
    }
    setBeingInitialized(false);
}

RZPDFImprintPtr RZPDFStrokeImprint::copy() const
{
    const RZPDFImprintPtr object = RZPDFImprint::copy();
    // A base copy that is no stroke object is handed back as it is.
    auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(object);
    if (!stroke)
        return object;
    stroke->stillBeingInitialized();
    stroke->m_fillColor = m_fillColor;
    stroke->m_strokeWidth = m_strokeWidth;
    stroke->m_patternArray = m_patternArray;
    // bezierPaths() loads the source's paths if they were not read yet, so the copy gets them
    // either way. The initialising state keeps rerenderInRect from drawing for this change.
    stroke->setBezierPaths(bezierPaths());
    stroke->setBeingInitialized(false);
    return object;
}

QString RZPDFStrokeImprint::description() const
{
    return descriptionPrefix() + QLatin1Char(' ') + RZPDFImprint::description();
}

// --- Paths ----------------------------------------------------------------------------------------

RZBezierPathList RZPDFStrokeImprint::loadPaths() const
{
    const EngineImprint engine = pdfImprint();
    const QVariantMap dictionary = engine ? engine->dictionary() : QVariantMap();
    const QVariant text = dictionary.value(PathKey);
    // Also the way out for a null engine: its empty dictionary has no path text, so engine is not
    // used below. The result is one empty path, not an empty list, which lets saveDictionary still
    // write "path".
    if (text.userType() != QMetaType::QString)
        return {RZBezierPath()};
    QTransform matrix = engine->matrix();
    // The identity stands in for an unusable matrix, so the paths keep the coordinates of their
    // text.
    if (!finiteTransform(matrix))
        matrix = QTransform();
    RZBezierPathList paths = RZPathText::bezierPathsFromString(text.toString(), matrix);
    // Stored without control points (a box stored by its place, see
    // saveDictionary), the object stands where the engine object does: its
    // paths are fitted into that rectangle, as they are drawn.
    if (!dictionary.contains(ControlPointsKey))
        fitPaths(paths, bounds());
    return paths;
}

void RZPDFStrokeImprint::fitPaths(RZBezierPathList &paths, const QRectF &into)
{
    // One transform from the united bounds serves all paths, so they keep their places relative to
    // each other. Products apply left to right: with bounds at (10, 20) of 40 x 10 fitted into the
    // unit square, the point (30, 25) moves to (20, 5) and scales to (0.5, 0.5).
    QRectF from;
    for (const RZBezierPath &path : paths)
        if (!path.isEmpty())
            from = from.isNull() ? path.bounds() : from.united(path.bounds());
    const QTransform fit = QTransform::fromTranslate(-from.x(), -from.y())
        * QTransform::fromScale(into.width() / safeSide(from.width()), into.height() / safeSide(from.height()))
        * QTransform::fromTranslate(into.x(), into.y());
    for (RZBezierPath &path : paths)
        path.transform(fit);
}

RZBezierPathList RZPDFStrokeImprint::bezierPaths() const
{
    // The cache is mutable, so this const getter can fill it. An empty list counts as loaded and
    // is not read again.
    if (!m_bezierPaths)
        m_bezierPaths = loadPaths();
    return *m_bezierPaths;
}

void RZPDFStrokeImprint::setBezierPaths(const RZBezierPathList &paths)
{
    m_bezierPaths = paths;
    resized();
}

void RZPDFStrokeImprint::setBezierPath(const RZBezierPath &path)
{
    m_bezierPaths = RZBezierPathList{path};
    // setBezierPaths has no such test and calls resized() during creation too.
    if (!isBeingCreated())
        resized();
}

RZBezierPath RZPDFStrokeImprint::bezierPath() const
{
    const RZBezierPathList paths = bezierPaths();
    if (paths.empty())
        return {};
    RZBezierPath merged = paths.front();
    for (size_t i = 1; i < paths.size(); ++i)
        merged.appendBezierPath(paths[i]);
    return merged;
}

QString RZPDFStrokeImprint::pathString() const
{
    return RZPathText::pathStringFromBezierPaths(bezierPaths());
}

// --- Style -----------------------------------------------------------------------------------------

void RZPDFStrokeImprint::styleChanged()
{
    // An object being created is drawn live from its paths (see draw), so it needs no new
    // appearance for a style change.
    if (!beingInitialized() && !isBeingCreated())
        rerender();
}

void RZPDFStrokeImprint::setStrokeWidthF(float width)
{
    m_strokeWidth = width;
    styleChanged();
}

void RZPDFStrokeImprint::setFillColor(const QColor &color)
{
    m_fillColor = color;
    styleChanged();
}

void RZPDFStrokeImprint::setPatternArray(const std::optional<QVariantList> &pattern)
{
    // Both sides of the comparison have been through patternFromValue, so like is compared with
    // like: a list of 70 entries whose first 64 equal the kept ones causes no redraw.
    std::optional<QVariantList> kept = pattern ? patternFromValue(*pattern) : std::nullopt;
    if (kept == m_patternArray)
        return;
    m_patternArray = std::move(kept);
    styleChanged();
}

void RZPDFStrokeImprint::setAlpha(float alpha)
{
    QColor c = color();
    // Without a stroke colour nothing is stroked, and the object is left that way.
    if (!c.isValid())
        return;
    c.setAlphaF(std::clamp(alpha, 0.0f, 1.0f));
    setColor(c);
}

void RZPDFStrokeImprint::setFillAlpha(float alpha)
{
    if (!m_fillColor.isValid())
        return;
    QColor c = m_fillColor;
    c.setAlphaF(std::clamp(alpha, 0.0f, 1.0f));
    setFillColor(c);
}

// --- Stored form ------------------------------------------------------------------------------------

QVariantMap RZPDFStrokeImprint::saveDictionary() const
{
    // A box sharing the box appearance is stored by its place: no control
    // points (they are its rectangle) and its path fitted into the unit
    // square, so that boxes of one style store the same dictionary and a
    // file of many holds it once.
    const bool byPlace = m_sharesBoxAppearance && !isBeingCreated() && isPlainBox();
    QVariantMap dictionary;
    // The missing key is itself the mark of a box stored by its place: on reading, initWith turns
    // sharing on again because of it and loadPaths fits the unit-square path back into the bounds.
    if (!byPlace)
        dictionary.insert(ControlPointsKey, controlPointsInPowerPCFormat());
    if (hasColor())
        dictionary.insert(ColorKey, color());
    // A line gets no path here. initWith accepts "line" in its place and then leaves the colour
    // and width alone.
    if (kind() != Kind::Line) {
        // Written for an empty path too: without "path" the file would
        // bring the object back as a picture.
        RZBezierPathList paths = bezierPaths();
        // A 200 x 20 box at (50, 700) and a 5 x 5 box at (10, 10) both become the square from (0,
        // 0) to (1, 1). The list is a local copy, so the object's own paths stay in page
        // coordinates.
        if (byPlace)
            fitPaths(paths, QRectF(0, 0, 1, 1));
        if (!paths.empty())
            dictionary.insert(PathKey, RZPathText::pathStringFromBezierPaths(paths));
    }
    if (m_fillColor.isValid())
        dictionary.insert(FillColorKey, m_fillColor);
    // An unset width is left out while a width of 0 is written, so hasStrokeWidth() answers the
    // same after reading.
    if (m_strokeWidth)
        dictionary.insert(StrokeWidthKey, double(*m_strokeWidth));
    if (m_patternArray)
        dictionary.insert(PatternKey, *m_patternArray);
    if (locked())
        dictionary.insert(LockedKey, true);
    if (byPlace) {
        // Boxes of one style hold one map between them.
        thread_local QVariantMap last;
        // Qt maps share their data when copied, so returning the earlier map lets equal boxes hold
        // one. Just the latest style is remembered: boxes alternating between two fills replace it
        // each time. Being per thread, it needs no lock.
        if (dictionary == last)
            return last;
        last = dictionary;
    }
    return dictionary;
}

// --- Polygon closing ----------------------------------------------------------------------------------

bool RZPDFStrokeImprint::canConsolidateLastPoint() const
{
    const RZBezierPathList paths = bezierPaths();
    // The first path alone decides, as it is the one consolidateLastPoint closes.
    return !paths.empty() && rzpath::canConsolidateLastPoint(paths.front());
}

QRectF RZPDFStrokeImprint::firstPointConsolidationRectWithZoom(float zoom) const
{
    const RZBezierPathList paths = bezierPaths();
    const QPointF first = paths.empty() ? QPointF() : rzpath::firstPoint(paths.front());
    // Dividing by the zoom keeps the mark 6 units wide on screen: at zoom 2 the half side is 1.5
    // in page coordinates, at 0.5 it is 6. The zoom must not be 0. canConsolidateLastPoint takes
    // no zoom, so this square shows the target but does not decide the closing.
    const qreal half = 3.0 / zoom;
    return QRectF(first.x() - half, first.y() - half, 2 * half, 2 * half);
}

bool RZPDFStrokeImprint::consolidateLastPoint()
{
    const RZBezierPathList paths = bezierPaths();
    if (paths.empty())
        return false;
    // The closing is tried on a copy, which is set only on success, so a refusal leaves the object
    // and its appearance untouched.
    RZBezierPath first = paths.front();
    if (!rzpath::consolidateLastPoint(first))
        return false;
    setBezierPath(first);
    return true;
}

// --- Appearance and drawing ------------------------------------------------------------------------------

bool RZPDFStrokeImprint::placedPaths(RZBezierPathList *copies, QPointF *origin, QTransform *placement) const
{
    float angle = 0;
    const QRectF b = boundsWithRotation(&angle);
    const qreal w = strokeWidthF();
    // The sign makes the stroke width shorten a rectangle of negative height as well: with width
    // 4, a height of 50 becomes 46 and -50 becomes -46.
    const qreal s = b.height() > 0 ? 1 : -1;
    const bool creating = isBeingCreated();

    *copies = bezierPaths();
    if (copies->empty() || (copies->size() == 1 && copies->front().isEmpty()))
        return false;

    QRectF p;
    qreal sx = 1, sy = 1;
    if (creating) {
        // The raw rectangle: the paths stay where they are being drawn.
        p = drawnBounds();
        // A side of 0, as in a straight level or upright line just begun, keeps scale 1 instead of
        // dividing by zero.
        if (p.width() != 0)
            sx = b.width() / p.width();
        if (p.height() != 0)
            sy = b.height() / p.height();
    } else {
        // Fill the rectangle less the stroke width, so that resizing the
        // rectangle stretches the drawing.
        p = RZPathText::boundsForPaths(*copies, 0);
        p.setWidth(safeSide(p.width()));
        p.setHeight(safeSide(p.height()));
        // With a 104 x 54 rectangle, width 4 and path bounds of 50 x 25, both scales are 2: the
        // paths fill 100 x 50, and the inset of 2 below leaves room for half the stroke on each
        // side.
        sx = (b.width() - w) / p.width();
        sy = (b.height() - s * w) / p.height();
    }
    // The points are scaled and not the painter, so stretching an object leaves its pen width even
    // in both directions.
    const QTransform fit = QTransform::fromTranslate(-p.x(), -p.y()) * QTransform::fromScale(sx, sy);
    for (RZBezierPath &path : *copies)
        path.transform(fit);

    *origin = b.topLeft();
    QTransform place;
    if (!creating)
        place = QTransform::fromTranslate(w / 2, s * w / 2);
    // Left to right, the half-width inset comes first and the turn around the rectangle's origin
    // corner second, so the inset follows the rotated sides. In the other order it would run along
    // the page axes.
    if (angle != 0)
        place = place * QTransform::fromTranslate(-b.x(), -b.y()) * QTransform().rotate(angle)
            * QTransform::fromTranslate(b.x(), b.y());
    *placement = place;
    return true;
}

bool RZPDFStrokeImprint::isPlainBox() const
{
    // An unset width counts as 0 here. The stroke colour is not asked about, since it does not
    // show at width 0.
    if (strokeWidthF() != 0 || m_patternArray || !m_fillColor.isValid())
        return false;
    float angle = 0;
    boundsWithRotation(&angle);
    const RZBezierPathList paths = bezierPaths();
    // Comparing with a rectangle built from the path's own bounds rules out other shapes without
    // looking at their elements.
    return angle == 0 && paths.size() == 1 && paths.front() == RZBezierPath::bezierPathWithRect(paths.front().bounds());
}

std::shared_ptr<KWPDFDocument> RZPDFStrokeImprint::sharedBoxAppearance() const
{
    // Tested again at each call, because the box may have gained a stroke, pattern or rotation
    // since the flag was set. The flag itself stays, so a box that becomes plain again shares
    // again.
    if (!m_sharesBoxAppearance || isBeingCreated() || !isPlainBox())
        return nullptr;
    // Drawn once per fill, scaled into each box; kept while boxes use it.
    static std::map<QRgb, std::weak_ptr<KWPDFDocument>> made;
    // The key includes the alpha, so a half-transparent fill has its own drawing. A fill asked for
    // the first time gets an empty slot, and lock() gives null for that just as for a drawing no
    // box holds any more; both cases draw anew.
    std::weak_ptr<KWPDFDocument> &slot = made[m_fillColor.rgba()];
    std::shared_ptr<KWPDFDocument> appearance = slot.lock();
    if (!appearance) {
        const QRectF frame(0, 0, 100, 100);
        const QColor fill = m_fillColor;
        appearance = KWPDFDocument::initWithData(
            RZPDFDrawing::onePagePDF(frame, [&](QPainter &painter) { painter.fillRect(frame, fill); }));
        // Only a weak reference is kept: the engine objects given the document decide how long it
        // lives.
        slot = appearance;
    }
    return appearance;
}

void RZPDFStrokeImprint::rerenderInRect(const QRectF &r)
{
    // During a drag the appearance, the dictionary and the page are all left alone, so another
    // call is needed once dragType() is 0 again.
    if (beingInitialized() || dragType() != 0)
        return;
    noteRerendered();
    RZBezierPathList copies;
    QPointF origin;
    QTransform placement;
    const std::shared_ptr<KWPDFDocument> box = pdfImprint() ? sharedBoxAppearance() : nullptr;
    // With neither a shared box nor paths to draw, the appearance stays as it was, but the
    // dictionary and the place below are still updated.
    if (box) {
        pdfImprint()->setDocument(box);
    } else if (placedPaths(&copies, &origin, &placement)) {
        RZPDFImageRenderer renderer(r);
        renderer.setTransform(placement);
        renderer.setDoScale(false);
        float angle = 0;
        const QRectF b = boundsWithRotation(&angle);
        const qreal w = strokeWidthF();
        // This must stay the size placedPaths fitted the copies to: 104 x 54 with width 4 gives
        // 100 x 50, and during creation the whole rectangle counts.
        renderer.setImagedSize(isBeingCreated() ? b.size()
                                                : QSizeF(b.width() - w, b.height() - (b.height() > 0 ? w : -w)));
        if (hasColor())
            renderer.setColor(color());
        if (m_fillColor.isValid())
            renderer.setFillColor(m_fillColor);
        if (m_strokeWidth)
            renderer.setStrokeWidth(*m_strokeWidth);
        // The copies are passed by address, so they have to live until dataWithPDFInsideRect
        // returns.
        renderer.setStroke(this, &copies, origin);
        setAppearance(renderer.dataWithPDFInsideRect(r));
    }
    const EngineImprint engine = pdfImprint();
    if (engine) {
        // The appearance has to be set before this: a new one resets the engine object's matrix,
        // so placing the object earlier would be undone.
        storeDictionary(saveDictionary());
        placeEngineImprint(r);
    }
    if (const RZPDFPagePtr owner = page())
        owner->pageChanged();
}

void RZPDFStrokeImprint::drawInternal(RZCanvas &canvas, const RZBezierPathList &paths, float lineScale)
{
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const float width = strokeWidthF();
    const QColor stroke = color();
    for (const RZBezierPath &path : paths) {
        if (width > 0 && stroke.isValid()) {
            // SVG paths draw themselves and get no dash pattern from here.
            if (path.isSVG()) {
                RZSVGBezierPath(path).draw(&painter, stroke, lineScale * width);
            } else {
                // Dash and line width are set on the path itself, so a copy takes them and the
                // caller's paths stay unchanged.
                RZBezierPath drawn = path;
                // A pattern of one entry is kept by the object but drawn solid. The line scale
                // goes to the width alone, not to the dash lengths.
                if (m_patternArray && m_patternArray->size() >= 2)
                    rzpath::setLinePatternFromArray(drawn, *m_patternArray);
                drawn.setLineWidth(lineScale * width);
                drawn.stroke(&painter, stroke);
            }
        }
        // After the stroke: the fill covers its inner half.
        if (m_fillColor.isValid())
            path.fill(&painter, m_fillColor);
    }
    painter.restore();
}

void RZPDFStrokeImprint::drawInternal(RZCanvas &canvas, float lineScale)
{
    drawInternal(canvas, bezierPaths(), lineScale);
}

QRectF RZPDFStrokeImprint::boundsForPaths(const RZBezierPathList &paths, float strokeWidth) const
{
    return RZPathText::boundsForPaths(paths, strokeWidth);
}

void RZPDFStrokeImprint::draw(RZCanvas &canvas)
{
    QPainter &painter = canvas.painter();
    painter.save();
    if (isBeingCreated()) {
        drawInternal(canvas, 1.0f);
    } else {
        // This applies to the finished appearance; paths still being drawn are painted without
        // darkening. The outer save and restore keep the mode from reaching objects drawn later.
        if (compositionOperation() == CompositeDarken)
            painter.setCompositionMode(QPainter::CompositionMode_Darken);
        RZPDFImprint::draw(canvas);
    }
    painter.restore();
}

void RZPDFStrokeImprint::drawSelectionOutlineWithColor(const SelectionContext &context, const QColor &color)
{
    // An empty list stands for "no handles", which covers a finished object and a context without
    // a painter. The base's outline follows in either case.
    const RZBezierPathList paths = isBeingCreated() && context.painter ? bezierPaths() : RZBezierPathList();
    if (!paths.empty()) {
        QPainter &painter = *context.painter;
        painter.save();
        painter.setPen(QPen(color));
        painter.setBrush(color);
        rzpath::drawControlPointsWithZoom(paths.front(), &painter, context.zoom);
        if (canConsolidateLastPoint())
            RZBezierPath::bezierPathWithOvalInRect(firstPointConsolidationRectWithZoom(context.zoom))
                .fill(&painter, Qt::red);
        painter.restore();
    }
    RZPDFImprint::drawSelectionOutlineWithColor(context, color);
}

// Uses the scale of a finished object in placedPaths, but without its half-width inset and
// rotation. With path bounds at (10, 10) of 50 x 25, a 104 x 54 rectangle at (200, 300) and width
// 4, the point (35, 20) moves to (25, 10), scales to (50, 20) and lands on (250, 320).
RZBezierPath RZPDFStrokeImprint::bezierPathScaled() const
{
    float angle = 0;
    const QRectF b = boundsWithRotation(&angle);
    const qreal w = strokeWidthF();
    const qreal s = b.height() > 0 ? 1 : -1;
    RZBezierPath path = bezierPath();
    QRectF p = RZPathText::boundsForPaths({path}, 0);
    p.setWidth(safeSide(p.width()));
    p.setHeight(safeSide(p.height()));
    path.transform(QTransform::fromTranslate(-p.x(), -p.y())
                   * QTransform::fromScale((b.width() - w) / p.width(), (b.height() - s * w) / p.height())
                   * QTransform::fromTranslate(b.x(), b.y()));
    return path;
}

// --- Geometry -------------------------------------------------------------------------------------------------

void RZPDFStrokeImprint::sizeToFit()
{
    // The stroke width counted into the bounds here is the one placedPaths takes off again when it
    // fits the paths.
    const QRectF r = RZPathText::boundsForPaths(bezierPaths(), strokeWidthF());
    setRectControlPointsOrigin(r.topLeft(), r.bottomRight(), 0);
}

bool RZPDFStrokeImprint::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    switch (attribute) {
    case Attribute::FillColor:
        return accessFillOf(*this, attribute, write, read);
    case Attribute::StrokeWidth:
        // An unset width reads as 0, but writing that 0 back sets it.
        return accessWith(
            write, read, [this] { return QVariant(strokeWidthF()); },
            [this](const QVariant &v) { setStrokeWidthF(v.toFloat()); });
    case Attribute::Pattern:
        return accessWith(
            write, read, [this] { return listValue(patternArray().value_or(QVariantList())); },
            [this](const QVariant &v) {
                // No pattern reads as an empty list and an empty list written means none, so a
                // value read can be written back unchanged. A value that is no list converts to an
                // empty one and clears the pattern too.
                const QVariantList list = v.toList();
                setPatternArray(list.isEmpty() ? std::nullopt : std::optional<QVariantList>(list));
            });
    default:
        return RZPDFImprint::accessAttribute(attribute, write, read);
    }
}
