/*
 * Lays text out on baseline paths, draws it along them and maps points back to characters. During
 * layout the container asks for each line's width, and the answer comes from a linked list of
 * flattened paths headed by m_path, which grows as new line boxes turn up. Drawing and hit testing
 * then look up a line's path by the y of its fragment and turn layout x positions into distances
 * along that path. The paths hold for one frame size, kept in m_cacheRect; after a change they are
 * dropped, the layout is invalidated, and the next layout makes them again.
 */
#include "text/RZTextFrame.h"

#include "geometry/RZBezierPathFlattener.h"
#include "text/RZAttributedString.h"
#include "text/RZLayoutManager.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// Distance from a point to the line through a and b.
qreal distanceToLine(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF d = b - a;
    const qreal len = std::hypot(d.x(), d.y());
    // When a and b coincide there is no line and no length to divide by, so the distance to that
    // one point is used.
    if (len == 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    // The cross product divided by the length: for p (3, 4) and a line from (0, 0) to (10, 0) this
    // is 40 / 10 = 4.
    return std::abs((p.x() - a.x()) * d.y() - (p.y() - a.y()) * d.x()) / len;
}

} // namespace

RZTextFrame::RZTextFrame(QTextDocument *textStorage)
    : m_container(std::make_unique<RZTextContainer>()), m_layoutManager(std::make_unique<RZLayoutManager>())
{
    // The client is set before the text, so that a layout of that text gets its widths from the
    // paths; without a client the container falls back on its plain rectangle.
    m_container->setClient(this);
    m_layoutManager->addTextContainer(m_container.get());
    setShownText(textStorage);
}

RZTextFrame::~RZTextFrame()
{
    // Detach the layout from the text before the text container goes.
    m_layoutManager->removeTextContainer();
    m_layoutManager->setTextStorage(nullptr);
}

void RZTextFrame::setShownText(QTextDocument *textStorage)
{
    m_textStorage = textStorage;
    m_layoutManager->setTextStorage(textStorage);
    // The paths were placed by the old text's baselines. The next layout starts the list again
    // with the line at y 0.
    m_path.reset();
}

// Measures from the baseline down to the bottom of the line box: a box at y 20 with height 12 and
// its baseline at 29 gives 3. A path without segments gives 0.
qreal RZTextFrame::depthBelowBaseline(const RZBezierPathFlattener &p)
{
    const qreal firstY = p.count() > 0 ? p.lineSegment(0).start.y() : p.yLocation() + p.yOffset();
    return p.yLocation() + p.yOffset() - firstY;
}

// The order matters: the new size must be in place before the paths are checked against it, and
// the old paths and the container's ring must be gone before the layout is invalidated.
void RZTextFrame::setFrame(const QRectF &frame)
{
    m_frameOrigin = frame.topLeft();
    m_size = frame.size();
    frameDidChange();
    forgetLinesOfOldSize();
    invalidateTextContainers();
}

// bounds() starts at (0, 0) whatever the frame's origin, so a frame that only moved keeps its
// paths.
void RZTextFrame::forgetLinesOfOldSize()
{
    // Each line's width was cut for the size the paths were made at, and the
    // container's ring holds the widths offered then: kept, a grown box
    // would still break its text at the old width.
    if (m_cacheRect == bounds())
        return;
    m_path.reset();
    m_container->forgetHistory();
}

QRectF RZTextFrame::frame() const
{
    return QRectF(m_frameOrigin, m_size);
}

QRectF RZTextFrame::bounds() const
{
    return QRectF(QPointF(0, 0), m_size);
}

void RZTextFrame::setFrameRotation(qreal degrees)
{
    if (degrees == m_frameRotation)
        return;
    m_frameRotation = degrees;
    frameDidChange();
    needsDisplay();
}

void RZTextFrame::setCombingCount(unsigned count)
{
    // Capped before the conversion to int, so a huge unsigned count cannot turn negative.
    m_combingCount = int(std::min<unsigned>(count, 10000));
    needsDisplay();
}

void RZTextFrame::setReflectVertically(bool flag)
{
    m_reflectVertically = flag;
    needsDisplay();
}

void RZTextFrame::setMultiline(bool flag)
{
    if (flag == m_multiline)
        return;
    m_multiline = flag;
    // The empty rectangle differs from the bounds of a frame that has a size, which makes
    // initPaths drop the paths although the size is the same.
    m_cacheRect = QRectF();
    initPaths();
}

void RZTextFrame::setCentersVerticallyForSingleLine(bool flag)
{
    m_centersVerticallyForSingleLine = flag;
    needsDisplay();
}

void RZTextFrame::setTrackingInside(bool flag)
{
    if (flag == m_trackingInside)
        return;
    m_trackingInside = flag;
    // Tracking moves the baseline within the line box, so the paths are marked out of date here;
    // the next initPaths, such as the one in drawRect, drops them.
    m_cacheRect = QRectF();
    needsDisplay();
}

float RZTextFrame::formatHeight() const
{
    // Lets lines run on far below the frame: a height of 200 gives 10000200. A float of this size
    // moves in whole points, so a fraction in the height is lost.
    return float(m_size.height()) + RZTextContainer::kNoHeightLimit;
}

float RZTextFrame::computedTextRegionWidth() const
{
    return float(m_size.width());
}

// Answers with the length of the path that fits this line box and makes that path when there is
// none, so the list grows as the layout moves down the text. Calling it can therefore change
// m_path and the container's size.
float RZTextFrame::lineWidthForLineAtY(float y, float height)
{
    if (!m_textStorage)
        return computedTextRegionWidth();
    // Replacing the head leaves the paths of the later lines out of the list; they are made again
    // when their lines come up.
    if (y == 0 && (!m_path || m_path->yOffset() != height))
        clearPaths(height); // the first line is rebuilt whenever its height changes
    if (!m_path)
        return computedTextRegionWidth();
    if (y + height >= formatHeight())
        return 0;
    RZBezierPathFlattener *existing = m_path->pathForLineAt(y, height);
    if (existing) {
        // Same line box, but the line's fonts may have moved its baseline.
        const float depth = baselineStartingLineAtY(y, computedTextRegionWidth(), height);
        // The box alone is not enough for reuse: a path made for a depth of 3 does not serve a
        // line whose font now needs 4. The small tolerance absorbs float rounding.
        if (std::abs(depthBelowBaseline(*existing) - depth) < 0.001)
            return existing->length();
    }
    // Finds the path that the new one is linked after: one before this y, or the end of the list.
    RZBezierPathFlattener *before = m_path->pathBeforeYLocation(y);
    if (!before)
        before = m_path->lastPath();
    RZBezierPathFlattener *created = createPathFrom(before, y, height);
    postInitNewPath(created);
    return created->length();
}

// Only looks paths up and never makes one, unlike lineWidthForLineAtY. It tries the path at y,
// then one before it, then the head of the list, and reports that path's box height along with its
// length.
float RZTextFrame::storedLineWidthForLineAtY(double y, float *height)
{
    if (!m_path) {
        // Without paths there is no stored height, so 20 stands in for it.
        if (height)
            *height = 20;
        return computedTextRegionWidth();
    }
    RZBezierPathFlattener *p = m_path->pathForYLocation(float(y));
    if (!p)
        p = m_path->pathBeforeYLocation(float(y));
    if (!p)
        p = m_path.get();
    if (height)
        *height = p->yOffset();
    return p->length();
}

// Gives the depth of the first line's baseline above the bottom of its box. The text must not be
// null here; baselineStartingLineAtY checks that before it calls.
float RZTextFrame::baselineForTopLineWidth(float width, float height)
{
    qreal ascent = 0, descent = 0;
    if (!m_layoutManager->lineMetricsAtY(0, &ascent, &descent)) {
        // Nothing laid out yet: measure the first paragraph (a space when
        // the text is empty) on a throwaway layout.
        const QTextBlock block = m_textStorage->begin();
        const QString text = block.text().isEmpty() ? QStringLiteral(" ") : block.text();
        // The block's font may set only some properties; resolve takes the others from the
        // document's default font, so the measurement uses a complete font.
        QTextLayout layout(text, block.charFormat().font().resolve(m_textStorage->defaultFont()),
                           RZLayoutManager::paintDevice());
        if (!block.text().isEmpty())
            layout.setFormats(block.textFormats());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(std::max<qreal>(0, width));
            ascent = line.ascent();
            descent = line.descent();
        }
        layout.endLayout();
    }
    const qreal lineHeight = ascent + descent;
    // A line taller than its box hangs over equally at top and bottom. Ascent 12 and descent 4 in
    // a box of 16 give a depth of 4; in a box of 12 the overflow is 2 on each side and the depth
    // becomes 2.
    const qreal overflow = height < lineHeight ? (lineHeight - height) / 2 : 0;
    return float(lineHeight - ascent - overflow);
}

float RZTextFrame::baselineStartingLineAtY(float y, float width, float height)
{
    // The estimate for lines that cannot be measured: for a height of 24 the baseline lies 4 above
    // the bottom of the box, or 20 when tracking inside.
    const float fallback = m_trackingInside ? 5 * height / 6 : height / 6;
    if (!m_textStorage || !useAccurateBaseline())
        return fallback;
    // The first line has its own measurement because its path is made while the layout may not
    // have a line to ask about yet.
    if (y == 0 || !m_path)
        return baselineForTopLineWidth(width, height);
    // Lines narrower than 10 points are not measured.
    if (width < 10)
        return fallback;
    qreal ascent = 0, descent = 0;
    if (!m_layoutManager->lineMetricsAtY(y, &ascent, &descent))
        return fallback;
    // Tracking inside puts the baseline a full ascent above the bottom of the box; otherwise it is
    // the descent.
    return float(m_trackingInside ? ascent : descent);
}

// Makes a level path across the frame for one line box. With y 20, height 16 and depth 4 the
// baseline runs at y 32. The location 20 and offset 16 are stored with it, from which
// depthBelowBaseline gets the 4 back.
std::unique_ptr<RZBezierPathFlattener> RZTextFrame::computePath(float y, float height)
{
    const float width = computedTextRegionWidth();
    const float depth = baselineStartingLineAtY(y, width, height);
    QPainterPath line;
    line.moveTo(0, y + height - depth);
    line.lineTo(width, y + height - depth);
    auto path = RZBezierPathFlattener::init(line, height - depth);
    path->setYLocation(y);
    path->setYOffset(height);
    return path;
}

RZBezierPathFlattener *RZTextFrame::createPathFrom(RZBezierPathFlattener *path, float y, float height)
{
    return RZBezierPathFlattener::linkAfter(computePath(y, height), path, m_path);
}

void RZTextFrame::postInitNewPath(RZBezierPathFlattener *) {}

void RZTextFrame::clearPaths(float height)
{
    // Records the size that the paths are made for; initPaths and forgetLinesOfOldSize compare
    // against it.
    m_cacheRect = bounds();
    m_path = computePath(0, height);
    postInitNewPath(m_path.get());
    // The container uses its own width when a line is offered less than half a point, so that
    // width follows the first path. The container's height stays as it was.
    if (m_textStorage)
        m_container->setContainerSize(QSizeF(m_path->length(), m_container->containerSize().height()));
}

// Drops paths made for another size but makes no new ones: those come when the layout next asks
// for line widths. Until clearPaths records the new bounds, each further call invalidates the
// layout again.
void RZTextFrame::initPaths()
{
    if (m_cacheRect != bounds()) {
        m_path.reset();
        invalidateTextContainers();
    }
}

void RZTextFrame::invalidateTextContainers()
{
    m_layoutManager->textContainerChangedGeometry(m_container.get());
    needsDisplay();
}

qreal RZTextFrame::singleLineCentringOffset()
{
    if (m_multiline || !m_centersVerticallyForSingleLine)
        return 0;
    const QRectF used = m_layoutManager->usedRectForTextContainer();
    // A frame 40 high with 16 of text gives 12. Text taller than the frame gives a negative
    // offset, which moves it up so that it overhangs both edges equally.
    return m_size.height() * 0.5 - used.height() * 0.5;
}

// The width of one comb cell, from the first segment only: 200 points and 8 cells give 25. Zero
// means no combing, and callers test for it before they replace a character's natural position.
qreal RZTextFrame::combCell(const RZBezierPathFlattener &path) const
{
    if (m_combingCount <= 0 || path.count() == 0)
        return 0;
    return path.lengthOfLineSegment(0) / m_combingCount;
}

void RZTextFrame::drawRect(QPainter &painter, const QRectF &, bool isFlipped)
{
    painter.save();
    if (m_reflectVertically) {
        // The scale is applied to a point first and the translation after it, so y becomes height
        // minus y: 10 in a frame 100 high lands at 90.
        painter.translate(0, m_size.height());
        painter.scale(1, -1);
    }
    painter.translate(0, -1);
    // Outdated paths have to go before the layout runs, since the layout is what makes the new
    // ones. The centring offset comes after both because it needs the height of the laid-out text.
    initPaths();
    m_layoutManager->ensureLayout();
    if (const qreal shift = singleLineCentringOffset())
        painter.translate(0, shift);
    const int endGlyph = m_layoutManager->glyphRangeForTextContainer().end();
    drawBehindGlyphs(painter, endGlyph);
    drawGlyphs(painter, endGlyph, isFlipped);
    drawUnderlines(painter, endGlyph);
    painter.restore();
}

// Builds a closed outline that follows the bends of the path: forward along the bottom edge with a
// corner at the start of each further segment, then back along the top edge in reverse order. The
// offsets count from the baseline, with negative values above it. On a single segment this is a
// plain four-cornered box.
QPainterPath RZTextFrame::bandAlongPath(const RZBezierPathFlattener &p, qreal x, qreal width, qreal bottom,
                                       qreal top) const
{
    const int s = p.lineSegmentAtDistance(float(x));
    const int e = p.lineSegmentAtDistance(float(x + width));
    QPolygonF polygon;
    polygon << p.pointAtDistance(float(x), s, float(bottom), true);
    for (int k = s + 1; k <= e; ++k)
        polygon << p.pointAtDistance(p.lineSegment(k).startDistance, k, float(bottom), true);
    polygon << p.pointAtDistance(float(x + width), e, float(bottom), true);
    polygon << p.pointAtDistance(float(x + width), e, float(top), true);
    for (int k = e; k >= s + 1; --k)
        polygon << p.pointAtDistance(p.lineSegment(k).startDistance, k, float(top), true);
    polygon << p.pointAtDistance(float(x), s, float(top), true);
    QPainterPath band;
    band.addPolygon(polygon);
    band.closeSubpath();
    return band;
}

// Fills the range line by line, as each line has its own path. The walk goes from the range's
// first glyph to the next line's start until the range or the drawn text ends.
void RZTextFrame::colorRange(QPainter &painter, int endGlyph, const RZTextRange &range, const QColor &color)
{
    if (range.length <= 0 || !m_path)
        return;
    painter.save();
    int glyph = range.location;
    while (glyph < endGlyph) {
        RZTextRange line;
        const QRectF fragment = m_layoutManager->lineFragmentRectForGlyphAtIndex(glyph, &line);
        // An empty range at 0 with a null rectangle means that the layout has no line for this
        // glyph.
        if (line.length <= 0 && line.location == 0 && fragment.isNull())
            break;
        const int start = std::max(line.location, range.location);
        // The part of the range on this line: {5, 20} on the line {0, 12} becomes {5, 7}.
        const RZTextRange clipped{start, std::min(line.end(), range.end()) - start};
        RZBezierPathFlattener *p = m_path->pathForYLocation(float(fragment.y()));
        if (!p || p->count() == 0)
            break;
        QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange(clipped);
        if (rects.isEmpty() || rects.first().width() < 0)
            break;
        rects.first().setWidth(std::max<qreal>(0, rects.first().width() - 0.1));
        for (QRectF r : rects) {
            if (const qreal cell = combCell(*p)) {
                // Combed characters fill equal cells whatever their own width: with cells of 25,
                // the range {2, 3} starts at distance 50 and is 75 wide.
                r.moveLeft(p->pointAtDistance(float(cell * range.location), 0).x());
                r.setWidth(cell * range.length);
            }
            // The band reaches from the bottom of the line box up by the rectangle's height: depth
            // 4 and height 16 give offsets 4 and -12.
            const qreal bottom = depthBelowBaseline(*p);
            painter.fillPath(bandAlongPath(*p, r.x(), r.width(), bottom, bottom - r.height()), color);
        }
        // The second test stops the loop when the line does not reach past the current glyph,
        // where it would otherwise never advance.
        if (range.end() <= line.end() || line.end() <= glyph)
            break;
        glyph = line.end();
    }
    painter.restore();
}

// Finds where one character goes on its path: the point under its centre, the turn of the path
// there, and the natural rectangle and baseline that the drawing has to take off. An empty result
// means the character is not drawn.
std::optional<RZTextFrame::GlyphPlacement> RZTextFrame::glyphPlacementForCharacter(int index, bool isFlipped)
{
    // Outdated paths are dropped first, so that fetching the lines can lay the text out for the
    // present size.
    initPaths();
    const std::vector<RZLayoutManager::LineFragment> &lines = m_layoutManager->lineFragments();
    const int lineIndex = m_layoutManager->lineFragmentIndexForGlyph(index);
    if (!m_path || lineIndex < 0)
        return std::nullopt;
    const RZLayoutManager::LineFragment &lf = lines[size_t(lineIndex)];
    RZBezierPathFlattener *p = m_path->pathForYLocation(float(lf.rect.y()));
    if (!p)
        p = m_path->lastPath();
    if (p->count() == 0)
        return std::nullopt;
    const QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange({index, 1});
    if (rects.isEmpty() || rects.first().width() < 0)
        return std::nullopt;
    const QRectF r = rects.first();
    const qreal gx = r.x() - lf.rect.x();
    // A character that starts beyond the end of its path has no place on it and is left out.
    if (gx > p->length())
        return std::nullopt;
    const float centre = float(gx + r.width() / 2);
    const int s = p->lineSegmentAtDistance(centre);
    float distance = centre;
    if (m_combingCount > 0) {
        const float cell = p->lengthOfLineSegment(s) / m_combingCount;
        // The middle of the character's cell, counted from the start of its line: with cells of 25
        // the third character goes to 12.5 + 50 = 62.5.
        distance = cell / 2 + cell * float(index - lf.range.location);
    }
    GlyphPlacement placement;
    placement.point = p->pointAtDistance(distance, s);
    placement.angle = p->angleDegreesOfLineSegment(s, p->pointAtDistance(centre, s));
    // A direction within a hundredth of a degree above 360 is no turn at all.
    const int hundredths = int(placement.angle * 100);
    // Covers 360.00 up to just below 361.00: 360.5 gives 36050 and counts as no turn, while 359.5
    // is kept.
    if (hundredths >= 36000 && hundredths <= 36099)
        placement.angle = 0;
    // In a painter that is not flipped the glyphs have to be mirrored to stand upright; embedded
    // objects are left as they are.
    placement.mirrored = !(isFlipped || m_textStorage->characterAt(index) == QChar::ObjectReplacementCharacter);
    placement.naturalRect = r;
    placement.naturalBaseline = lf.rect.y() + lf.ascent;
    return placement;
}

namespace {

// On a straight, level path with nothing spaced apart or mirrored, every
// character of the line moves by the same amount: the line is drawn in
// stretches of one colour. Character by character, each asks Qt about the
// whole line, and a long line froze the window.
bool drawLevelLine(QPainter &painter, RZLayoutManager &layout, const QTextDocument &text, RZBezierPathFlattener &path,
                   int combingCount, const RZLayoutManager::LineFragment &fragment, const QTextLine &line,
                   int blockPosition, int textEnd, bool isFlipped)
{
    // Returning false draws nothing and hands the line back to drawGlyphs, which then places it
    // character by character. Combing needs that, since each character gets its own cell.
    if (combingCount > 0 || textEnd <= fragment.range.location)
        return false;
    RZBezierPathFlattener *p = path.pathForYLocation(float(fragment.rect.y()));
    if (!p)
        p = path.lastPath();
    if (p->count() != 1)
        return false;
    const QPointF start = p->pointAtDistance(0, 0);
    const QPointF end = p->pointAtDistanceIgnoreDrop(p->length(), 0);
    const int hundredths = int(p->angleDegreesOfLineSegment(0, start) * 100);
    const bool level = hundredths == 0 || (hundredths >= 36000 && hundredths <= 36099);
    // The path has to run from left to right at one height. The negated comparison also turns down
    // a value that is not a number.
    if (start.y() != end.y() || !(end.x() > start.x()) || !level)
        return false;
    // The line ends within the path (past its end, a character is left out
    // or comes round to the start).
    if (!(line.x() + line.naturalTextWidth() - fragment.rect.x() <= p->length()))
        return false;
    // Embedded objects are not mirrored while the text around them is, so one transform for the
    // whole line cannot serve both.
    if (!isFlipped) {
        for (int c = fragment.range.location; c < textEnd; ++c)
            if (text.characterAt(c) == QChar::ObjectReplacementCharacter)
                return false;
    }
    painter.save();
    // Read from the last step to the first: the layout's baseline moves to y 0, the glyphs are
    // mirrored about it if needed, and the result goes to the start of the path. Mirroring before
    // the baseline is at 0 would throw the line off its path.
    painter.translate(start.x() - fragment.rect.x(), start.y());
    if (!isFlipped)
        painter.scale(1, -1);
    painter.translate(0, -(fragment.rect.y() + fragment.ascent));
    const auto colorAt = [&layout](int c) {
        // Characters without a foreground brush, or with an empty one, are drawn in black, as in
        // the character-by-character drawing.
        const QTextCharFormat format = layout.characterFormatAtIndex(c);
        return format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush
                   ? format.foreground().color()
                   : QColor(Qt::black);
    };
    for (int from = fragment.range.location; from < textEnd;) {
        const QColor color = colorAt(from);
        int to = from + 1;
        while (to < textEnd && colorAt(to) == color)
            ++to;
        painter.setPen(color);
        // The text line counts from the start of its block while from and to count from the start
        // of the document: position 45 in a block at 40 is 5.
        for (QGlyphRun run : line.glyphRuns(from - blockPosition, to - from)) {
            // Underlines follow the baseline path; they are drawn apart.
            run.setUnderline(false);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        from = to;
    }
    painter.restore();
    return true;
}

} // namespace

// Tries each line as a whole first and goes character by character only where drawLevelLine
// refuses. Neither way draws underlines, which drawUnderlines adds afterwards.
void RZTextFrame::drawGlyphs(QPainter &painter, int endGlyph, bool isFlipped)
{
    if (!m_path)
        return;
    const std::vector<RZLayoutManager::LineFragment> &lines = m_layoutManager->lineFragments();
    for (size_t i = 0; i < lines.size(); ++i) {
        const RZLayoutManager::LineFragment &lf = lines[i];
        if (lf.range.location >= endGlyph)
            break;
        const QTextLine line = m_layoutManager->textLine(int(i));
        const int blockPos = m_layoutManager->blockPosition(lf.block);
        // Brings the line's end from block positions to document positions, so it can be compared
        // with endGlyph and the line's range.
        const int textEnd = std::min(endGlyph, blockPos + line.textStart() + line.textLength());
        if (drawLevelLine(painter, *m_layoutManager, *m_textStorage, *m_path, m_combingCount, lf, line, blockPos,
                          textEnd, isFlipped))
            continue;
        QSet<QString> drawn; // glyphs of a cluster come back for each of its characters
        for (int c = lf.range.location; c < textEnd; ++c) {
            const std::optional<GlyphPlacement> placement = glyphPlacementForCharacter(c, isFlipped);
            if (!placement)
                continue;
            const QTextCharFormat format = m_layoutManager->characterFormatAtIndex(c);
            const QColor color = format.hasProperty(QTextFormat::ForegroundBrush)
                                         && format.foreground().style() != Qt::NoBrush
                                     ? format.foreground().color()
                                     : QColor(Qt::black);
            painter.save();
            // A glyph passes through these steps in reverse: its centre and baseline move to the
            // origin, then it is mirrored, turned and moved to the path point. The turn is thus
            // about the glyph's own centre on the baseline.
            painter.translate(placement->point);
            if (placement->angle != 0)
                painter.rotate(placement->angle);
            if (placement->mirrored)
                painter.scale(1, -1);
            // The glyph's centre goes to the path point, its baseline on the path.
            painter.translate(-placement->naturalRect.center().x(), -placement->naturalBaseline);
            painter.setPen(color);
            for (QGlyphRun run : line.glyphRuns(c - blockPos, 1)) {
                const QVector<quint32> indexes = run.glyphIndexes();
                const QVector<QPointF> positions = run.positions();
                QVector<quint32> keepIndexes;
                QVector<QPointF> keepPositions;
                for (qsizetype g = 0; g < indexes.size(); ++g) {
                    // Font family, glyph number and position together identify a drawn glyph. A
                    // ligature that comes back for both of its letters is drawn at the first; at
                    // the second, nothing is left to keep.
                    const QString key = run.rawFont().familyName() + QString::number(indexes[g]) + u'@'
                                        + QString::number(positions[g].x()) + u',' + QString::number(positions[g].y());
                    if (drawn.contains(key))
                        continue;
                    drawn.insert(key);
                    keepIndexes.append(indexes[g]);
                    keepPositions.append(positions[g]);
                }
                if (keepIndexes.isEmpty())
                    continue;
                run.setGlyphIndexes(keepIndexes);
                run.setPositions(keepPositions);
                // Underlines follow the baseline path; they are drawn apart.
                run.setUnderline(false);
                painter.drawGlyphRun(QPointF(0, 0), run);
            }
            painter.restore();
        }
    }
}

// One thickness and one offset for the whole range, so that mixed fonts share a straight
// underline: the thickest line and the lowest position win. Widths 0.5 and 1 with positions 1 and
// 2 below the baseline give thickness 1 and offset 2.
RZTextFrame::UnderlineMetrics RZTextFrame::underlineMetricsForRange(const RZTextRange &range)
{
    qreal thickness = 0;
    qreal position = 999;
    for (const rzattributedstring::FormatRun &run : rzattributedstring::formatRuns(*m_textStorage)) {
        if (run.range.end() <= range.location || run.range.location >= range.end())
            continue;
        if (!rzattributedstring::hasFont(run.format))
            continue;
        const QFontMetricsF metrics(run.format.font().resolve(m_textStorage->defaultFont()),
                                    RZLayoutManager::paintDevice());
        thickness = std::max(thickness, metrics.lineWidth());
        position = std::min(position, -metrics.underlinePos()); // negative: below the baseline
    }
    if (position == 999)
        return {0.5f, 1.0f};
    return {float(thickness), float(-position)};
}

// Joins neighbouring underlined runs of a line into stretches that share their metrics, then draws
// each run of a stretch in its own colour. With runs 0 to 5 and 5 to 9 underlined and 9 to 12
// plain, the stretch 0 to 9 is drawn in two pieces at the same depth.
void RZTextFrame::drawUnderlines(QPainter &painter, int endGlyph)
{
    if (!m_path)
        return;
    const std::vector<rzattributedstring::FormatRun> runs = rzattributedstring::formatRuns(*m_textStorage);
    const auto underlined = [](const QTextCharFormat &f) {
        return f.underlineStyle() != QTextCharFormat::NoUnderline || f.fontUnderline();
    };
    const std::vector<RZLayoutManager::LineFragment> lines = m_layoutManager->lineFragments();
    for (size_t i = 0; i < lines.size(); ++i) {
        const RZLayoutManager::LineFragment &lf = lines[i];
        if (lf.range.location >= endGlyph)
            break;
        const QTextLine line = m_layoutManager->textLine(int(i));
        const int textEnd = std::min(endGlyph, m_layoutManager->blockPosition(lf.block) + line.textStart()
                                                   + line.textLength());
        // Consecutive underlined runs within the line form one stretch.
        int stretchStart = -1;
        const auto flush = [&](int stretchEnd) {
            // Reached with no stretch open at each plain run that follows another plain one, and
            // at the end of lines without an underline.
            if (stretchStart < 0 || stretchEnd <= stretchStart)
                return;
            const RZTextRange stretch{stretchStart, stretchEnd - stretchStart};
            const UnderlineMetrics metrics = underlineMetricsForRange(stretch);
            for (const rzattributedstring::FormatRun &run : runs) {
                const int s = std::max(run.range.location, stretch.location);
                const int e = std::min(run.range.end(), stretch.end());
                if (e <= s)
                    continue;
                const QColor color = run.format.hasProperty(QTextFormat::ForegroundBrush)
                                             && run.format.foreground().style() != Qt::NoBrush
                                         ? run.format.foreground().color()
                                         : QColor(Qt::black);
                painter.save();
                painter.setPen(color);
                drawUnderlineForGlyphRange(painter, {s, e - s}, int(run.format.underlineStyle()),
                                           metrics.baselineOffset, metrics.lineWidth);
                painter.restore();
            }
            stretchStart = -1;
        };
        for (const rzattributedstring::FormatRun &run : runs) {
            const int s = std::max(run.range.location, lf.range.location);
            const int e = std::min(run.range.end(), textEnd);
            if (e <= s)
                continue;
            if (underlined(run.format)) {
                if (stretchStart < 0)
                    stretchStart = s;
            } else {
                flush(s);
            }
        }
        // Closes a stretch that runs to the end of the line, since the next line has another path.
        flush(textEnd);
    }
}

void RZTextFrame::drawUnderlineForGlyphRange(QPainter &painter, const RZTextRange &range, int, float baselineOffset,
                                            float lineWidth)
{
    if (!m_path || range.length <= 0)
        return;
    const QRectF fragment = m_layoutManager->lineFragmentRectForGlyphAtIndex(range.location);
    const QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange(range);
    if (rects.isEmpty() || rects.first().width() < 0)
        return;
    RZBezierPathFlattener *p = m_path->pathForYLocation(float(fragment.y()));
    if (!p)
        return;
    // Distances along the path, counted from the left edge of the line: a rectangle at x 30 and 40
    // wide in a line at x 0 is underlined from 30 to 70. Only the first rectangle is used, so the
    // range has to lie within one line.
    const float from = float(rects.first().x() - fragment.x());
    const float to = from + float(rects.first().width());
    painter.save();
    p->underlineFrom(painter, from, to, baselineOffset, lineWidth);
    painter.restore();
}

void RZTextFrame::drawBaselines(QPainter &painter, bool)
{
    for (RZBezierPathFlattener *p = m_path.get(); p; p = p->nextPath())
        p->drawToDistance(painter, 600);
}

// A character counts when its line has a path at exactly the line's y. A negative property accepts
// every such character, which gives the last one displayed; -1 means that none was found.
int RZTextFrame::lastDisplayedIndexWithAttribute(int property)
{
    initPaths();
    int last = -1;
    for (const RZLayoutManager::LineFragment &lf : m_layoutManager->lineFragments()) {
        if (!m_path || !m_path->pathForYLocation(float(lf.rect.y())))
            continue;
        for (int c = lf.range.location; c < lf.range.end(); ++c) {
            if (property < 0 || m_layoutManager->characterFormatAtIndex(c).hasProperty(property))
                last = c;
        }
    }
    return last;
}

// Null only while there are no paths at all; callers then stop their search.
RZBezierPathFlattener *RZTextFrame::lastPathOrPathForYLocation(float y)
{
    if (!m_path)
        return nullptr;
    RZBezierPathFlattener *p = m_path->pathBeforeYLocation(y);
    return p ? p : m_path->lastPath();
}

// Gives a position in the layout, not a point on the path as locationForGlyphRange does. Empty
// text gives (0, 0).
QPointF RZTextFrame::rectLocationForGlyphRange(const RZTextRange &range)
{
    const int length = rzattributedstring::textLength(*m_textStorage);
    if (length == 0)
        return {};
    RZTextRange r = range;
    // A range at or past the end takes the last character: {10, 0} in a text of 10 becomes {9, 1}.
    if (r.end() >= length && r.location >= length)
        r = {length - 1, 1};
    const QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange(r);
    if (rects.isEmpty() || rects.first().width() < 0)
        return {};
    return m_layoutManager->locationForGlyphAtIndex(r.location);
}

// Gives the point on the path at the far end of the range's first rectangle. Where the text is
// empty or the line has no path, it gives the start of the first path, or (0, 0) when there are no
// paths.
QPointF RZTextFrame::locationForGlyphRange(const RZTextRange &range)
{
    initPaths();
    m_layoutManager->ensureLayout();
    const auto start = [this]() -> QPointF { return m_path ? m_path->pointAtDistance(0, 0) : QPointF(); };
    const int length = rzattributedstring::textLength(*m_textStorage);
    if (length == 0)
        return start();
    RZTextRange r = range;
    if (r.location >= length)
        r = {length - 1, 1};
    const QRectF fragment = m_layoutManager->lineFragmentRectForGlyphAtIndex(r.location);
    const QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange(r);
    RZBezierPathFlattener *p = m_path ? m_path->pathForYLocation(float(fragment.y())) : nullptr;
    if (!p || rects.isEmpty())
        return start();
    // The first glyph's x plus the rectangle's width: 30 and 8 give the distance 38. For a range
    // moved back to the last character this is the place just after the text.
    const float l = float(m_layoutManager->locationForGlyphAtIndex(r.location).x() + rects.first().width());
    return p->pointAtDistance(l, p->lineSegmentAtDistance(l));
}

// Undoes the reflection and then the centring, because drawRect applies the reflection outermost.
// In a reflected frame 100 high with an offset of 12, a view y of 30 becomes 70 and then 58.
QPointF RZTextFrame::textPointFromViewPoint(const QPointF &point)
{
    QPointF p = point;
    if (m_reflectVertically)
        p.setY(m_size.height() - p.y());
    p.ry() -= singleLineCentringOffset();
    return p;
}

RZTextRange RZTextFrame::rangeForLineAtPointOrNot(const QPointF &point, bool *inside)
{
    initPaths();
    const RZTextRange drawn = m_layoutManager->glyphRangeForTextContainer();
    const std::vector<RZLayoutManager::LineFragment> &lines = m_layoutManager->lineFragments();
    for (const RZLayoutManager::LineFragment &lf : lines) {
        if (lf.range.location > drawn.end())
            break;
        RZBezierPathFlattener *p = lastPathOrPathForYLocation(float(lf.rect.y()));
        if (!p)
            break;
        if (p->count() == 0)
            continue;
        const RZTextRange c = lf.range;
        QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange(c);
        // A line for which the layout gives no rectangles can still be hit through its used
        // rectangle.
        QRectF r = rects.isEmpty() ? lf.usedRect : rects.first();
        if (const qreal cell = combCell(*p)) {
            r.moveLeft(p->pointAtDistance(float(cell * c.location), 0).x());
            r.setWidth(cell * c.length);
        }
        r.setWidth(r.width() - 0.01);
        // The band for hits starts at the baseline and reaches one point more than the line's
        // height above it.
        const QPainterPath band = bandAlongPath(*p, r.x(), r.width(), 0, -(r.height() + 1));
        const QPolygonF polygon = band.toFillPolygon();
        // The two shifted probes make the test a little generous: a point just under half a point
        // left of the band still hits the line.
        for (const QPointF &probe : {point, point + QPointF(0.5, 0), point + QPointF(0.5, 0.5)}) {
            if (polygon.containsPoint(probe, Qt::OddEvenFill)) {
                if (inside)
                    *inside = true;
                return c;
            }
        }
    }
    if (inside)
        *inside = false;
    // Callers have to look at inside before they use this range.
    return {-1, -1};
}

// The sign of the result tells hits from misses. On a hit it is the character's index, and
// distance is the fraction of the way across its box, from 0 to 1. On a miss it is the complement
// of the nearest index, so 7 comes back as -8, and distance is in points to the centre of that
// character's box.
int RZTextFrame::characterLocationAtPointOrNot(const QPointF &point, float *distance)
{
    bool inside = false;
    RZTextRange line = rangeForLineAtPointOrNot(point, &inside);
    // Off every line, all characters are candidates for the nearest one.
    if (!inside)
        line = {0, m_layoutManager->numberOfGlyphs()};
    float best = 1e8f;
    int nearest = -1;
    // An empty line still gets one pass, with a range of length 0 at its start.
    const int last = line.length == 0 ? line.location : line.end() - 1;
    for (int c = line.location; c <= last; ++c) {
        const QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange({c, line.length == 0 ? 0 : 1});
        if (rects.isEmpty())
            continue;
        QRectF r = rects.first();
        RZBezierPathFlattener *p = lastPathOrPathForYLocation(float(r.y()));
        if (!p)
            break;
        if (const qreal cell = combCell(*p)) {
            r.moveLeft(p->pointAtDistance(float(cell * c), 0).x());
            r.setWidth(cell);
        }
        const int s0 = p->lineSegmentAtDistance(float(r.x()));
        const int s1 = p->lineSegmentAtDistance(float(r.right()));
        // The corners go round the box in order, along the left edge and then the right, so that
        // on a bent path it is a tilted four-sided shape. Rectangles from the layout would not
        // match the drawn glyph there.
        const QPointF a = p->pointAtDistance(float(r.x()), s0, 0, true);
        const QPointF b = p->pointAtDistance(float(r.x()), s0, float(-r.height()), true);
        const QPointF d = p->pointAtDistance(float(r.right()), s1, 0, true);
        const QPointF cc = p->pointAtDistance(float(r.right()), s1, float(-r.height()), true);
        const QPolygonF box{a, b, cc, d};
        if (box.containsPoint(point, Qt::OddEvenFill)) {
            const qreal d1 = distanceToLine(point, a, b);
            const qreal d2 = distanceToLine(point, cc, d);
            // Distance 2 from the left edge and 6 from the right gives 0.25. A box without width
            // gives 0 and avoids dividing by zero.
            if (distance)
                *distance = d1 + d2 > 0 ? float(d1 / (d1 + d2)) : 0;
            return c;
        }
        const QPointF m = (a + b + cc + d) / 4;
        const float dx = float(point.x() - m.x()), dy = float(point.y() - m.y());
        const float q = dx * dx + dy * dy;
        // Squares are compared, so the starting 1e8 means that a box centred 10000 points away or
        // more is not taken as nearest.
        if (q < best) {
            best = q;
            nearest = c;
            if (distance)
                *distance = std::sqrt(q);
        }
    }
    return ~nearest;
}

int RZTextFrame::characterLocationAtPoint(const QPointF &point)
{
    const int c = characterLocationAtPointOrNot(point, nullptr);
    // Undoes the complement, so -8 gives 7 again and a miss counts as its nearest character.
    return c < 0 ? -c - 1 : c;
}

bool RZTextFrame::isParagraphBreak(int index) const
{
    // Indexes outside the text are simply no break, so callers may pass a position at or past the
    // end.
    if (index < 0 || index >= rzattributedstring::textLength(*m_textStorage))
        return false;
    const QChar ch = m_textStorage->characterAt(index);
    return ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator;
}

// Works on the layout's plain rectangles instead of the paths and gives an insertion position, not
// a character: a point in the right half of a box gives the next index. It is -1 when no character
// could be measured.
int RZTextFrame::characterLocationAtRectPoint(const QPointF &point)
{
    const std::vector<RZLayoutManager::LineFragment> &lines = m_layoutManager->lineFragments();
    const qreal cell = m_combingCount > 0 ? m_size.width() / m_combingCount : 0;
    RZTextRange line{0, m_layoutManager->numberOfGlyphs()};
    for (const RZLayoutManager::LineFragment &lf : lines) {
        const QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange(lf.range);
        if (rects.isEmpty())
            break;
        QRectF r = rects.first();
        if (cell > 0) {
            r.moveLeft(lf.range.location * cell);
            r.setWidth(cell * lf.range.length);
        }
        // Stretches the line to the right edge of the frame, so a point beside a short line still
        // picks that line.
        r.setWidth(m_size.width() - r.x());
        if (r.contains(point)) {
            line = lf.range;
            break;
        }
    }
    float best = 1e8f;
    int nearest = -1;
    const int last = line.length == 0 ? line.location : line.end() - 1;
    for (int c = line.location; c <= last; ++c) {
        QRectF r;
        if (line.length > 0) {
            const QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange({c, 1});
            if (rects.isEmpty())
                continue;
            r = rects.first();
            if (cell > 0) {
                r.moveLeft(c * cell);
                r.setWidth(cell);
            }
        }
        // A paragraph break is never stepped over: its box reaches the edge.
        const bool pastAllowed = !isParagraphBreak(c);
        // For character 4 in a box from 30 to 40, x 34 gives 4 and x 36 gives 5.
        if (r.contains(point))
            return c + (pastAllowed && point.x() > r.center().x() ? 1 : 0);
        const float dx = float(point.x() - r.x()), dy = float(point.y() - (r.y() + r.height() / 2));
        const float q = dx * dx + dy * dy;
        if (q < best) {
            best = q;
            nearest = pastAllowed && point.x() > r.x() ? c + 1 : c;
        }
    }
    return nearest;
}

// A point outside every box counts as its nearest character, so this can be true for a point
// beside the range. The end of the range is not part of it.
bool RZTextFrame::rangeContainsPoint(const RZTextRange &range, const QPointF &point)
{
    const int c = characterLocationAtPoint(point);
    return c >= range.location && c < range.end();
}

int RZTextFrame::characterIndexForInsertionAtPoint(const QPointF &point)
{
    const int length = rzattributedstring::textLength(*m_textStorage);
    float distance = 0;
    const int encoded = characterLocationAtPointOrNot(point, &distance);
    if (encoded >= 0) {
        // On a hit the distance is a fraction of the box: character 4 at 0.7 puts the caret at 5.
        // At a line or paragraph break the caret stays before it, as the next position is on
        // another line.
        const bool after = distance > 0.5f && !isParagraphBreak(encoded);
        return std::clamp(encoded + (after ? 1 : 0), 0, length);
    }
    const int nearest = -encoded - 1;
    if (nearest < 0 || length == 0)
        return 0;
    // Outside every box: before or after the nearest character by its centre.
    const QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange({nearest, 1});
    // Without a rectangle there is no centre to compare with, and a break is not stepped over here
    // either.
    if (rects.isEmpty() || isParagraphBreak(nearest))
        return std::clamp(nearest, 0, length);
    return std::clamp(nearest + (point.x() > rects.first().center().x() ? 1 : 0), 0, length);
}
