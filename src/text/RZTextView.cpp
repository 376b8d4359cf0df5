/*
 * Shows and edits one QTextDocument as a widget: keys, mouse, drops and input methods change it
 * through m_cursor, and the layout's invalidation signal schedules a repaint. Layout asks the view
 * for line widths, and answering creates the baseline path of a line; drawing, caret and hit
 * testing then look up that path by the line's y. Points from events pass from widget to view to
 * text coordinates before hit testing. While an input method composes, m_textStorage and m_cursor
 * refer to a temporary copy, so editing entry points end the composition before they touch the
 * text.
 */
#include "text/RZTextView.h"

#include "text/RZAttributedString.h"
#include "geometry/RZBezierPathFlattener.h"
#include "text/RZLayoutManager.h"
#include "text/RZTagThing.h"
#include "text/RZTextViewAccessible.h"
#include "text/RZTextViewHost.h"
#include "text/RtfReader.h"
#include "text/RtfWriter.h"
#include "platform/ClipboardAnswers.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethod>
#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Reading tries these in order. The first is also the type written for a copied or dragged
// selection and the one tested before a drop is accepted.
const char *const kRtfMimeTypes[] = {"text/rtf", "application/rtf"};

// Distance from a point to the line through a and b.
qreal distanceToLine(const QPointF &p, const QPointF &a, const QPointF &b)
{
    // The cross product of d and the vector from a to p, divided by the length of d, is the
    // perpendicular distance. For p (3, 4), a (0, 0) and b (10, 0) it is |3 * 0 - 4 * 10| / 10 =
    // 4.
    const QPointF d = b - a;
    const qreal len = std::hypot(d.x(), d.y());
    // Two equal points give no direction, and the division below would be by zero; the distance to
    // the point itself is used.
    if (len == 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    return std::abs((p.x() - a.x()) * d.y() - (p.y() - a.y()) * d.x()) / len;
}

// How far below its baseline a line's path reaches (the line's descent).
qreal depthBelowBaseline(const RZBezierPathFlattener &p)
{
    // The bottom of the line box is yLocation plus yOffset, and the first segment starts on the
    // baseline. A box at y 20, 18 high, with its baseline at 34 gives 20 + 18 - 34 = 4. A path
    // without segments gives 0.
    const qreal firstY = p.count() > 0 ? p.lineSegment(0).start.y() : p.yLocation() + p.yOffset();
    return p.yLocation() + p.yOffset() - firstY;
}

} // namespace

RZTextView::RZTextView(QTextDocument *textStorage, QWidget *parent)
    : QWidget(parent)
    , m_container(std::make_unique<RZTextContainer>())
    , m_layoutManager(std::make_unique<RZLayoutManager>())
{
    // The document is a child of the view, so Qt deletes it along with the view.
    const auto ownText = [this] {
        auto *text = new QTextDocument(this);
        text->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        return text;
    };
    if (!textStorage)
        textStorage = ownText();
    m_textStorage = textStorage;
    // A text that goes away before its view leaves the view an empty one.
    connect(textStorage, &QObject::destroyed, this, [this, ownText] {
        // A composition belongs to the text that has just gone. Clearing both members leaves
        // endPreedit nothing to put back.
        m_storageUnderPreedit = nullptr;
        m_shownWithPreedit.reset();
        QTextDocument *text = ownText();
        m_textStorage = text;
        m_layoutManager->setTextStorage(text);
        m_cursor = QTextCursor(text);
        // The paths were measured for the text that is gone. Without one, the next layout starts
        // again at the first line.
        m_path.reset();
    });
    // The client is set before the container and the text reach the layout manager, so a layout
    // started from then on can already ask this view for line widths.
    m_container->setClient(this);
    m_layoutManager->addTextContainer(m_container.get());
    m_layoutManager->setTextStorage(textStorage);
    m_cursor = QTextCursor(textStorage);
    m_size = size();

    // Focus comes from a click or from code; tabbing through a window does not stop here.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    setCursor(Qt::IBeamCursor);
    connect(m_layoutManager.get(), &RZLayoutManager::layoutInvalidated, this, [this] { update(); });
    RZTextViewAccessible::install();
}

RZTextView::~RZTextView()
{
    // Detach the layout from the text before the text container goes.
    m_layoutManager->removeTextContainer();
    m_layoutManager->setTextStorage(nullptr);
}

QTextDocument *RZTextView::textStorage() const
{
    // Callers get the real text even while a copy with the composed characters is on show.
    return m_storageUnderPreedit ? m_storageUnderPreedit : m_textStorage;
}

// The new origin and size must be stored before placeWidget, which computes the widget's rectangle
// from them. The old lines go before the layout is invalidated, so the next layout cuts its widths
// for the new size. A frame at x 0.3 and 100.4 wide gets a widget of 101 pixels while m_size keeps
// 100.4.
void RZTextView::setFrame(const QRectF &frame)
{
    m_frameOrigin = frame.topLeft();
    m_size = frame.size();
    placeWidget();
    forgetLinesOfOldSize();
    invalidateTextContainers();
}

void RZTextView::forgetLinesOfOldSize()
{
    // Each line's width was cut for the size the paths were made at, and the
    // container's ring holds the widths offered then: kept, a grown box
    // would still break its text at the old width.
    if (m_cacheRect == bounds())
        return;
    // With no path, the next width request for the line at y 0 goes through clearPaths, which
    // records the new bounds in m_cacheRect.
    m_path.reset();
    m_container->forgetHistory();
}

QRectF RZTextView::frame() const
{
    return QRectF(m_frameOrigin, m_size);
}

QRectF RZTextView::bounds() const
{
    return QRectF(QPointF(0, 0), m_size);
}

void RZTextView::setFrameRotation(qreal degrees)
{
    if (degrees == m_frameRotation)
        return;
    m_frameRotation = degrees;
    // Turning changes the upright rectangle that encloses the view, so the widget needs new
    // geometry as well as a repaint.
    placeWidget();
    update();
}

// The transform takes superview coordinates to the parent widget's, including its zoom or turn,
// and the flag says whether the superview runs y downward. Unchanged values return early, so
// repeated calls cause neither a geometry change nor a repaint.
void RZTextView::setSuperviewTransform(const QTransform &superviewToParent, bool flipped)
{
    if (superviewToParent == m_superviewTransform && flipped == m_superviewFlipped)
        return;
    m_superviewTransform = superviewToParent;
    m_superviewFlipped = flipped;
    placeWidget();
    update();
}

// Only in this state does the widget's rectangle equal the frame apart from rounding. The resize
// and move handlers rely on it before they read a frame back from the widget.
bool RZTextView::isPlainlyPlaced() const
{
    return m_superviewFlipped && m_frameRotation == 0 && m_superviewTransform.isIdentity();
}

// QTransform products apply the left factor first: flip if needed, move to the frame origin, then
// turn. With a height of 50, an origin of (10, 20) and a superview running y upward, the view's
// top left (0, 0) goes to (0, 50) and then (10, 70), and its bottom left (0, 50) lands on (10,
// 20).
QTransform RZTextView::viewToSuperviewTransform() const
{
    // The view runs y downward from its top left; a superview that runs y
    // upward has the frame origin at the view's bottom left.
    QTransform t = m_superviewFlipped ? QTransform() : QTransform(1, 0, 0, -1, 0, m_size.height());
    t *= QTransform::fromTranslate(m_frameOrigin.x(), m_frameOrigin.y());
    if (m_frameRotation != 0) {
        // Rotation works about (0, 0), so the frame origin is moved there first and moved back
        // afterwards.
        QTransform turn = QTransform::fromTranslate(-m_frameOrigin.x(), -m_frameOrigin.y());
        turn *= QTransform().rotate(m_frameRotation);
        turn *= QTransform::fromTranslate(m_frameOrigin.x(), m_frameOrigin.y());
        t *= turn;
    }
    return t;
}

QTransform RZTextView::viewToWidgetTransform() const
{
    // Subtracting the widget's position turns parent coordinates into its own. The result depends
    // on placeWidget having run since the last change of frame, turn or superview transform.
    return viewToSuperviewTransform() * m_superviewTransform * QTransform::fromTranslate(-x(), -y());
}

QTransform RZTextView::textToWidgetTransform() const
{
    // The reflection is applied first, in the view's own space. Painting uses
    // viewToWidgetTransform instead, because drawRect and the caret drawing add the reflection
    // themselves.
    QTransform t = m_reflectVertically ? QTransform(1, 0, 0, -1, 0, m_size.height()) : QTransform();
    return t * viewToWidgetTransform();
}

QPointF RZTextView::viewPointFromWidget(const QPointF &widgetPoint) const
{
    // The result still contains the reflection and the centring shift; textPointFromViewPoint
    // takes those out.
    return viewToWidgetTransform().inverted().map(widgetPoint);
}

void RZTextView::placeWidget()
{
    // setGeometry can call the resize and move handlers before it returns. The flag stops them
    // from taking the rounded widget rectangle for a new frame and losing the fractional origin
    // and size.
    m_placing = true;
    if (isPlainlyPlaced())
        setGeometry(frame().toAlignedRect());
    else
        setGeometry((viewToSuperviewTransform() * m_superviewTransform).mapRect(bounds()).toAlignedRect());
    m_placing = false;
}

void RZTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resized from outside (a layout): the widget's size is the view's.
    if (!m_placing && isPlainlyPlaced() && QSizeF(size()) != m_size
        && QRectF(QPointF(), m_size).toAlignedRect().size() != size())
        m_size = size();
    // This runs for resizes from either side. The paths survive when m_size still equals the
    // bounds they were made for, and the text is laid out again in both cases.
    forgetLinesOfOldSize();
    invalidateTextContainers();
}

void RZTextView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A position that is just the frame's own rounding is not a move. With an origin of (10.4, 5),
    // a widget at (10, 5) keeps 10.4, while one found at (30, 5) replaces the origin.
    if (!m_placing && isPlainlyPlaced() && QRectF(m_frameOrigin, m_size).toAlignedRect().topLeft() != pos())
        m_frameOrigin = pos();
}

void RZTextView::setCombingCount(unsigned count)
{
    // The cap is applied before the cast, so the count stays within int. Zero turns the comb off.
    // Cells are worked out when drawing and hit testing, not by the layout, so a repaint is
    // enough.
    m_combingCount = int(std::min<unsigned>(count, 10000));
    update();
}

void RZTextView::setReflectVertically(bool flag)
{
    // Reflection is only a transform around drawing and hit testing; the lines and their paths
    // stay as they are.
    m_reflectVertically = flag;
    update();
}

void RZTextView::setMultiline(bool flag)
{
    if (flag == m_multiline)
        return;
    m_multiline = flag;
    // An empty rectangle no longer matches the bounds of a view that has a size, so initPaths sees
    // the lines as outdated, drops them and asks for a new layout.
    m_cacheRect = QRectF();
    initPaths();
}

void RZTextView::setCentersVerticallyForSingleLine(bool flag)
{
    m_centersVerticallyForSingleLine = flag;
    update();
}

void RZTextView::setTrackingInside(bool flag)
{
    if (flag == m_trackingInside)
        return;
    m_trackingInside = flag;
    // The flag changes how deep baselineStartingLineAtY puts a baseline. Clearing the remembered
    // bounds makes the next paint drop the paths through initPaths.
    m_cacheRect = QRectF();
    update();
}

void RZTextView::applyToWholeText(const QTextCharFormat &format)
{
    finishComposing();
    QTextCursor all(m_textStorage);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    // The merge above reaches characters. This one reaches the format kept by each paragraph
    // itself, which is what an empty paragraph uses.
    all.mergeBlockCharFormat(format);
    m_cursor.mergeCharFormat(format); // and to what is typed next
    update();
}

void RZTextView::setTextFont(const QFont &font)
{
    QTextCharFormat format;
    // Only properties set explicitly on the font enter the format. A font that names just a family
    // therefore leaves sizes and weights in the text as they were.
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    applyToWholeText(format);
}

QFont RZTextView::textFont() const
{
    // Properties missing from the caret's format are filled in from the document's default font.
    return m_cursor.charFormat().font().resolve(m_textStorage->defaultFont());
}

void RZTextView::setTextColor(const QColor &color)
{
    QTextCharFormat format;
    format.setForeground(color);
    applyToWholeText(format);
}

void RZTextView::setAlignment(RZTextAlignment alignment)
{
    finishComposing();
    QTextBlockFormat format;
    // Unlike font and colour, alignment goes to the paragraphs touched by the selection, or to the
    // one holding the caret.
    format.setAlignment(rzQtAlignment(alignment));
    m_cursor.mergeBlockFormat(format);
    update();
}

RZTextAlignment RZTextView::alignment() const
{
    const QTextBlockFormat f = m_cursor.blockFormat();
    // An unset alignment would read as left from Qt, so the property is tested first and the text
    // system's own default is used in its absence.
    return f.hasProperty(QTextFormat::BlockAlignment) ? rzTextAlignment(f.alignment())
                                                      : rzattributedstring::defaultAlignment();
}

RZTextRange RZTextView::selectedRange() const
{
    return {m_cursor.selectionStart(), m_cursor.selectionEnd() - m_cursor.selectionStart()};
}

// Both ends are clamped to the text: with 10 characters, {8, 5} selects 8 to 10, and a location of
// 50 puts the caret at 10. The caret ends up at the range's end, with the anchor at its start.
void RZTextView::setSelectedRange(const RZTextRange &range)
{
    finishComposing();
    // The length is taken after the composition has ended, because ending it may insert
    // characters.
    const int length = rzattributedstring::textLength(*m_textStorage);
    const int start = std::clamp(range.location, 0, length);
    const int end = std::clamp(range.end(), start, length);
    m_cursor.setPosition(start);
    m_cursor.setPosition(end, QTextCursor::KeepAnchor);
    restartCaretBlink();
    update();
    emit selectionChanged();
}

// --- Layout services -------------------------------------------------------

float RZTextView::formatHeight() const
{
    // The frame's height alone does not end the layout. kNoHeightLimit is added, and
    // lineWidthForLineAtY refuses a line only when its bottom reaches the sum.
    return float(m_size.height()) + RZTextContainer::kNoHeightLimit;
}

float RZTextView::computedTextRegionWidth() const
{
    return float(m_size.width());
}

// Answers how much room a line has, and in doing so keeps the chain of baseline paths in step with
// the layout. A line met before reuses its path if its baseline is unchanged; otherwise a path is
// made and linked in. Later lookups by y depend on these calls having been made.
float RZTextView::lineWidthForLineAtY(float y, float height)
{
    if (!m_textStorage)
        return computedTextRegionWidth();
    // Later lines are found through m_path, so replacing it abandons them too. A first line stored
    // with height 14 and now asked for with 18 starts the chain anew.
    if (y == 0 && (!m_path || m_path->yOffset() != height))
        clearPaths(height); // the first line is rebuilt whenever its height changes
    if (!m_path)
        return computedTextRegionWidth();
    // Zero width tells the layout that no line fits here.
    if (y + height >= formatHeight())
        return 0;
    RZBezierPathFlattener *existing = m_path->pathForLineAt(y, height);
    // The depth is compared with a small tolerance because it passes through float. A stored depth
    // of 4 against a newly measured 5.2 falls through and gets a new path.
    if (existing) {
        // Same line box, but the line's fonts may have moved its baseline.
        const float depth = baselineStartingLineAtY(y, computedTextRegionWidth(), height);
        if (std::abs(depthBelowBaseline(*existing) - depth) < 0.001)
            return existing->length();
    }
    RZBezierPathFlattener *before = m_path->pathBeforeYLocation(y);
    // With no path before this y, the new one goes after the last.
    if (!before)
        before = m_path->lastPath();
    RZBezierPathFlattener *created = createPathFrom(before, y, height);
    postInitNewPath(created);
    return created->length();
}

// The reading counterpart of lineWidthForLineAtY: it creates no path. It takes the path at y, then
// the one before it, then the first, and before there is a path it reports the full width and a
// height of 20.
float RZTextView::storedLineWidthForLineAtY(double y, float *height)
{
    if (!m_path) {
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

// Returns how far the first baseline lies above the bottom of its line box. That is the descent,
// less half of what a too low box cuts off. With ascent 12 and descent 4, a height of 20 gives 4;
// a height of 14 is 2 short, so it gives 4 - 1 = 3.
float RZTextView::baselineForTopLineWidth(float width, float height)
{
    qreal ascent = 0, descent = 0;
    if (!m_layoutManager->lineMetricsAtY(0, &ascent, &descent)) {
        // Nothing laid out yet: measure the first paragraph (a space when
        // the text is empty) on a throwaway layout.
        const QTextBlock block = m_textStorage->begin();
        // An empty paragraph has no line to measure, and a space still takes the font's ascent and
        // descent.
        const QString text = block.text().isEmpty() ? QStringLiteral(" ") : block.text();
        QTextLayout layout(text, block.charFormat().font().resolve(m_textStorage->defaultFont()),
                           RZLayoutManager::paintDevice());
        if (!block.text().isEmpty())
            layout.setFormats(block.textFormats());
        // QTextLayout creates lines only between beginLayout and endLayout.
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            // Qt needs a width before the line holds text and can report its metrics; a negative
            // width is raised to 0.
            line.setLineWidth(std::max<qreal>(0, width));
            ascent = line.ascent();
            descent = line.descent();
        }
        layout.endLayout();
    }
    const qreal lineHeight = ascent + descent;
    const qreal overflow = height < lineHeight ? (lineHeight - height) / 2 : 0;
    return float(lineHeight - ascent - overflow);
}

// The result is measured upward from the bottom of the line box, and computePath subtracts it from
// there. The fallback for a box 18 high is 3, or 15 with m_trackingInside, which puts the baseline
// at y + 15 or y + 3.
float RZTextView::baselineStartingLineAtY(float y, float width, float height)
{
    const float fallback = m_trackingInside ? 5 * height / 6 : height / 6;
    if (!m_textStorage || !useAccurateBaseline())
        return fallback;
    // The first line is measured separately because its path is built while no laid-out line may
    // exist yet.
    if (y == 0 || !m_path)
        return baselineForTopLineWidth(width, height);
    // Lines narrower than 10 points are not measured.
    if (width < 10)
        return fallback;
    qreal ascent = 0, descent = 0;
    if (!m_layoutManager->lineMetricsAtY(y, &ascent, &descent))
        return fallback;
    return float(m_trackingInside ? ascent : descent);
}

// Builds a level baseline across the full width. For y 20, height 18 and depth 4 it runs at 20 +
// 18 - 4 = 34.
std::unique_ptr<RZBezierPathFlattener> RZTextView::computePath(float y, float height)
{
    const float width = computedTextRegionWidth();
    const float depth = baselineStartingLineAtY(y, width, height);
    QPainterPath line;
    line.moveTo(0, y + height - depth);
    line.lineTo(width, y + height - depth);
    auto path = RZBezierPathFlattener::init(line, height - depth);
    // These two values identify the line's box in later lookups, and depthBelowBaseline recovers
    // the depth from them, so they must describe the same box as the line drawn above.
    path->setYLocation(y);
    path->setYOffset(height);
    return path;
}

RZBezierPathFlattener *RZTextView::createPathFrom(RZBezierPathFlattener *path, float y, float height)
{
    // The new path is handed over to linkAfter; the pointer returned is borrowed and is good only
    // while the chain keeps that path.
    return RZBezierPathFlattener::linkAfter(computePath(y, height), path, m_path);
}

void RZTextView::postInitNewPath(RZBezierPathFlattener *) {}

void RZTextView::clearPaths(float height)
{
    // The bounds are recorded along with the new first path, so initPaths and forgetLinesOfOldSize
    // treat the chain as current until the size changes.
    m_cacheRect = bounds();
    m_path = computePath(0, height);
    postInitNewPath(m_path.get());
    // The container's width follows the length of the first path; its height is left alone.
    if (m_textStorage)
        m_container->setContainerSize(QSizeF(m_path->length(), m_container->containerSize().height()));
}

void RZTextView::initPaths()
{
    // This only drops outdated paths. New ones appear when the layout next asks for line widths,
    // which is why callers that need paths also lay out or query the layout before using them.
    if (m_cacheRect != bounds()) {
        m_path.reset();
        invalidateTextContainers();
    }
}

void RZTextView::invalidateTextContainers()
{
    m_layoutManager->textContainerChangedGeometry(m_container.get());
    update();
}

// --- Drawing ---------------------------------------------------------------

qreal RZTextView::singleLineCentringOffset()
{
    // Zero means no shift, and callers use it directly as a condition.
    if (m_multiline || !m_centersVerticallyForSingleLine)
        return 0;
    // Half the frame less half the text: a frame 40 high holding text 16 high shifts by 20 - 8 =
    // 12. Taller text gives a negative shift, so it sticks out equally above and below.
    const QRectF used = m_layoutManager->usedRectForTextContainer();
    return m_size.height() * 0.5 - used.height() * 0.5;
}

qreal RZTextView::combCell(const RZBezierPathFlattener &path) const
{
    // Zero means no comb. Callers test for it before replacing the layout's positions with cell
    // positions.
    if (m_combingCount <= 0 || path.count() == 0)
        return 0;
    // A first segment 300 long with a count of 10 gives cells of 30.
    return path.lengthOfLineSegment(0) / m_combingCount;
}

void RZTextView::paintEvent(QPaintEvent *event)
{
    runPendingScroll();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Zoomed or turned with the superview; still upright, never mirrored.
    painter.setTransform(viewToWidgetTransform());
    // While this is set, drawRect also paints the selection. Drawing into another painter leaves
    // the selection out.
    m_drawingToScreen = true;
    drawRect(painter, event->rect(), true);
    // The blinking caret needs focus, an editable text and a composition that does not hide it.
    // The second case marks where dragged text would land. Both are drawn after drawRect has
    // restored the painter, so they start from the plain view transform.
    if (hasFocus() && m_caretOn && m_editable && m_preeditCaretVisible)
        drawInsertionPointInRect(painter, bounds(), Qt::black, true);
    else if (m_drawInsertionPointOnDrag != -1)
        drawInsertionPointInRect(painter, bounds(), Qt::black, true);
    m_drawingToScreen = false;
}

void RZTextView::drawRect(QPainter &painter, const QRectF &, bool isFlipped)
{
    painter.save();
    if (m_reflectVertically) {
        painter.translate(0, m_size.height());
        painter.scale(1, -1);
    }
    painter.translate(0, -1);
    // The order matters: outdated paths are dropped, then the layout makes new ones, and only then
    // can the centring shift and the glyph range be read.
    initPaths();
    m_layoutManager->ensureLayout();
    if (const qreal shift = singleLineCentringOffset())
        painter.translate(0, shift);
    const int endGlyph = m_layoutManager->glyphRangeForTextContainer().end();
    // The selection goes beneath the glyphs, so the text keeps its own colour.
    if (m_drawingToScreen)
        drawSelection(painter, endGlyph);
    drawGlyphs(painter, endGlyph, isFlipped);
    drawUnderlines(painter, endGlyph);
    painter.restore();
}

void RZTextView::drawSelection(QPainter &painter, int endGlyph)
{
    // The Active group is used whatever the window's state, so the highlight does not change when
    // another window comes forward.
    QColor color = palette().color(QPalette::Active, QPalette::Highlight);
    color.setAlphaF(0.6f);
    colorRange(painter, endGlyph, selectedRange(), color);
}

// Builds a closed outline that follows the path from x to x + width at two offsets, positive below
// the baseline. On a level baseline at y 15, x 10, width 30, bottom 4 and top -12 give a rectangle
// from (10, 3) to (40, 19).
QPainterPath RZTextView::bandAlongPath(const RZBezierPathFlattener &p, qreal x, qreal width, qreal bottom,
                                       qreal top) const
{
    const int s = p.lineSegmentAtDistance(float(x));
    const int e = p.lineSegmentAtDistance(float(x + width));
    QPolygonF polygon;
    polygon << p.pointAtDistance(float(x), s, float(bottom), true);
    // A corner at the start of each segment crossed makes the edge bend with the path. On a
    // one-segment line this loop and the one coming back add nothing, and four corners remain.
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

// Fills a range line by line. With lines of 10 characters, the range {5, 20} is painted as 5 to
// 10, 10 to 20 and 20 to 25, each piece along its own path.
void RZTextView::colorRange(QPainter &painter, int endGlyph, const RZTextRange &range, const QColor &color)
{
    if (range.length <= 0 || !m_path)
        return;
    painter.save();
    int glyph = range.location;
    while (glyph < endGlyph) {
        RZTextRange line;
        const QRectF fragment = m_layoutManager->lineFragmentRectForGlyphAtIndex(glyph, &line);
        // An empty answer means that the layout has no line for this glyph, so there is nothing
        // further to walk.
        if (line.length <= 0 && line.location == 0 && fragment.isNull())
            break;
        const int start = std::max(line.location, range.location);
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
                r.moveLeft(p->pointAtDistance(float(cell * range.location), 0).x());
                r.setWidth(cell * range.length);
            }
            // The band reaches from the line's descent below the baseline up through the full
            // height of the rectangle.
            const qreal bottom = depthBelowBaseline(*p);
            painter.fillPath(bandAlongPath(*p, r.x(), r.width(), bottom, bottom - r.height()), color);
        }
        // Stops once the range is covered. The second test ends the walk if a line does not reach
        // past the current glyph, where the loop would otherwise repeat itself.
        if (range.end() <= line.end() || line.end() <= glyph)
            break;
        glyph = line.end();
    }
    painter.restore();
}

// Combines two sources: the layout says how far along its line the character sits, and the path
// turns that distance into a point and a direction. There is no placement for a character without
// a line or rectangle, or for one that begins beyond the end of its path.
std::optional<RZTextView::GlyphPlacement> RZTextView::glyphPlacementForCharacter(int index, bool isFlipped)
{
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
    if (gx > p->length())
        return std::nullopt;
    const float centre = float(gx + r.width() / 2);
    const int s = p->lineSegmentAtDistance(centre);
    float distance = centre;
    // In a comb the character sits in the middle of its cell, counted from the start of its line.
    // With a length of 200 and 10 cells, the third character has offset 2 and goes to 10 + 20 * 2
    // = 50.
    if (m_combingCount > 0) {
        const float cell = p->lengthOfLineSegment(s) / m_combingCount;
        distance = cell / 2 + cell * float(index - lf.range.location);
    }
    GlyphPlacement placement;
    placement.point = p->pointAtDistance(distance, s);
    placement.angle = p->angleDegreesOfLineSegment(s, p->pointAtDistance(centre, s));
    // A direction within a hundredth of a degree above 360 is no turn at all.
    const int hundredths = int(placement.angle * 100);
    // The angle is cut to whole hundredths for this test. An angle of 360.5 becomes 36050 and is
    // replaced by 0, and drawGlyphs then skips the rotation.
    if (hundredths >= 36000 && hundredths <= 36099)
        placement.angle = 0;
    placement.mirrored = !(isFlipped || m_textStorage->characterAt(index) == QChar::ObjectReplacementCharacter);
    // The layout's own rectangle and baseline are kept so that drawGlyphs can shift the glyph from
    // there to the path point.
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
    // A false result tells drawGlyphs to place the line character by character. The tests that can
    // return false come before painting begins, so nothing has been drawn by then and the painter
    // is unchanged.
    if (combingCount > 0 || textEnd <= fragment.range.location)
        return false;
    RZBezierPathFlattener *p = path.pathForYLocation(float(fragment.rect.y()));
    if (!p)
        p = path.lastPath();
    // A path of several segments may bend, and one shift cannot fit it.
    if (p->count() != 1)
        return false;
    const QPointF start = p->pointAtDistance(0, 0);
    const QPointF end = p->pointAtDistanceIgnoreDrop(p->length(), 0);
    const int hundredths = int(p->angleDegreesOfLineSegment(0, start) * 100);
    const bool level = hundredths == 0 || (hundredths >= 36000 && hundredths <= 36099);
    // The path must also run from left to right at one exact height; otherwise characters would
    // need shifts of their own.
    if (start.y() != end.y() || !(end.x() > start.x()) || !level)
        return false;
    // The line ends within the path (past its end, a character is left out
    // or comes round to the start).
    if (!(line.x() + line.naturalTextWidth() - fragment.rect.x() <= p->length()))
        return false;
    // Mirroring is applied to the whole line at once, but an attachment has to stay upright, so a
    // line holding one goes the slower way.
    if (!isFlipped) {
        for (int c = fragment.range.location; c < textEnd; ++c)
            if (text.characterAt(c) == QChar::ObjectReplacementCharacter)
                return false;
    }
    painter.save();
    // Painter transforms reach the glyphs last one first: the layout's baseline is moved to y 0,
    // mirrored there if asked, and then put on the path. With a fragment at y 20, ascent 14 and a
    // path at y 34, the two shifts cancel and the text stays where the layout put it.
    painter.translate(start.x() - fragment.rect.x(), start.y());
    if (!isFlipped)
        painter.scale(1, -1);
    painter.translate(0, -(fragment.rect.y() + fragment.ascent));
    // A character without a foreground brush is drawn black. The pen carries the colour of a glyph
    // run, so a change of colour has to end a stretch.
    const auto colorAt = [&layout](int c) {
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
        // Indices here are document positions, while a QTextLine counts from the start of its
        // paragraph. In a paragraph at 100, the stretch 105 to 109 is asked for as glyphRuns(5,
        // 4).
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

// Draws the text line by line, trying the single shift of drawLevelLine first. Where that
// declines, each character is placed by glyphPlacementForCharacter and drawn under its own
// transform.
void RZTextView::drawGlyphs(QPainter &painter, int endGlyph, bool isFlipped)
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
        // The end comes from the QTextLine, which does not count the paragraph break, so no glyph
        // is asked for it.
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
            // Saving and restoring for each character keeps one placement from adding to the next.
            painter.save();
            painter.translate(placement->point);
            if (placement->angle != 0)
                painter.rotate(placement->angle);
            if (placement->mirrored)
                painter.scale(1, -1);
            // The glyph's centre goes to the path point, its baseline on the path.
            painter.translate(-placement->naturalRect.center().x(), -placement->naturalBaseline);
            // Set for the character about to be drawn, as neighbours may differ in colour.
            painter.setPen(color);
            for (QGlyphRun run : line.glyphRuns(c - blockPos, 1)) {
                const QVector<quint32> indexes = run.glyphIndexes();
                const QVector<QPointF> positions = run.positions();
                QVector<quint32> keepIndexes;
                QVector<QPointF> keepPositions;
                for (qsizetype g = 0; g < indexes.size(); ++g) {
                    // The key joins font family, glyph index and position. A ligature returned for
                    // both of its characters is drawn once, while the two letters of "ll" differ
                    // in x and are both kept.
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
                // Indexes and positions are replaced together, because a glyph run pairs them one
                // to one.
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

// Takes the thickest line and the lowest position among the fonts in the range, so one underline
// can run level beneath mixed sizes. Thicknesses 0.5 and 1 with positions 1 and 2 give a width of
// 1 and an offset of 2.
RZTextView::UnderlineMetrics RZTextView::underlineMetricsForRange(const RZTextRange &range)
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
    // The starting value survives when no run in the range carries a font, and fixed metrics are
    // used instead.
    if (position == 999)
        return {0.5f, 1.0f};
    return {float(thickness), float(-position)};
}

// Walks the format runs within each line, joins neighbouring underlined runs into stretches and
// draws a stretch when it ends. The walk depends on the runs coming in document order.
void RZTextView::drawUnderlines(QPainter &painter, int endGlyph)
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
        // Metrics are shared by the whole stretch, but colour belongs to the run. With underlined
        // runs 5 to 9 and 9 to 14 followed by plain text, the flush at 14 measures 5 to 14 once
        // and draws {5, 4} and {9, 5} separately.
        const auto flush = [&](int stretchEnd) {
            // Plain runs call this too, often with no stretch open.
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
        // A stretch that reaches the end of the line has no plain run to close it. An underline
        // continuing on the next line starts a new stretch there.
        flush(textEnd);
    }
}

void RZTextView::drawUnderlineForGlyphRange(QPainter &painter, const RZTextRange &range, int, float baselineOffset,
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
    // The path measures from the start of the line, so the fragment's x is taken off. Just the
    // first rectangle is used: the range must lie within one line, as drawUnderlines ensures.
    const float from = float(rects.first().x() - fragment.x());
    const float to = from + float(rects.first().width());
    painter.save();
    p->underlineFrom(painter, from, to, baselineOffset, lineWidth);
    painter.restore();
}

void RZTextView::setNeedsDisplayInRect(const QRectF &, bool)
{
    // Glyphs move along their paths: a partial redraw is never enough.
    update();
}

void RZTextView::scrollRangeToVisible(const RZTextRange &range)
{
    // The request is stored and carried out from the next paint. Several requests before that
    // paint leave only the last range, and the repaint is asked for once.
    m_scrollingRange = range;
    if (!m_hasScrollingRange)
        update();
    m_hasScrollingRange = true;
}

void RZTextView::runPendingScroll()
{
    if (!m_hasScrollingRange)
        return;
    // Cleared before anything else, so a request made later counts as new and asks for its own
    // repaint.
    m_hasScrollingRange = false;
    const RZTextRange range = m_scrollingRange;
    // The text may have become shorter since the request; a range beyond its end is dropped.
    if (range.end() > rzattributedstring::textLength(*m_textStorage))
        return;
    // Scrolling repaints the view: it runs once this paint is done.
    QMetaObject::invokeMethod(this, [this, range] { forceScrollRangeToVisible(range); }, Qt::QueuedConnection);
}

void RZTextView::forceScrollRangeToVisible(const RZTextRange &range)
{
    QAbstractScrollArea *area = nullptr;
    // The nearest scroll area among the ancestors is used. It must hold this view inside its
    // viewport, because the point is mapped into viewport coordinates below.
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(w);
    if (!area || !area->viewport()->isAncestorOf(this))
        return;
    const QPointF point =
        QPointF(mapTo(area->viewport(), viewToWidgetTransform().map(locationForGlyphRange(range)).toPoint()));
    const QRectF visible = QRectF(area->viewport()->rect());
    // A margin of a tenth on each side counts as too close to the edge. In a viewport of 400 by
    // 300, a point within 40 to 360 and 30 to 270 causes no scrolling.
    const QRectF inset = visible.adjusted(visible.width() * 0.1, visible.height() * 0.1, -visible.width() * 0.1,
                                          -visible.height() * 0.1);
    if (inset.contains(point))
        return;
    // Sideways, it scrolls only when the point is outside the viewport itself, and then brings it
    // to the middle.
    if (point.x() < visible.left() || point.x() > visible.right())
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value()
                                              + int(point.x() - visible.width() / 2));
    // Vertically, the margin counts as well: in a viewport 300 high, a point at y 290 lies below
    // 270 and scrolls by 290 - 150 = 140.
    if (point.y() < inset.top() || point.y() > inset.bottom())
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value()
                                            + int(point.y() - visible.height() / 2));
}

void RZTextView::drawBaselines(QPainter &painter, bool)
{
    for (RZBezierPathFlattener *p = m_path.get(); p; p = p->nextPath())
        p->drawToDistance(painter, 600);
}

// A negative property accepts any character; otherwise the character's format must have it set.
// The result is -1 when nothing matches or the lines have no paths.
int RZTextView::lastDisplayedIndexWithAttribute(int property)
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

// --- Caret and hit testing ---------------------------------------------------

RZBezierPathFlattener *RZTextView::lastPathOrPathForYLocation(float y)
{
    if (!m_path)
        return nullptr;
    // With no path before y, the last one is used, so the answer is null only when there are no
    // paths.
    RZBezierPathFlattener *p = m_path->pathBeforeYLocation(y);
    return p ? p : m_path->lastPath();
}

QPointF RZTextView::rectLocationForGlyphRange(const RZTextRange &range)
{
    const int length = rzattributedstring::textLength(*m_textStorage);
    if (length == 0)
        return {};
    RZTextRange r = range;
    // A caret after the last character has no glyph, so the last character stands in: with 10
    // characters, {10, 0} becomes {9, 1}.
    if (r.end() >= length && r.location >= length)
        r = {length - 1, 1};
    const QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange(r);
    if (rects.isEmpty() || rects.first().width() < 0)
        return {};
    return m_layoutManager->locationForGlyphAtIndex(r.location);
}

// Returns a point on the baseline at the right edge of the range's first rectangle. An empty text,
// or a line without a path, gives the start of the first path.
QPointF RZTextView::locationForGlyphRange(const RZTextRange &range)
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
    // The offset within the line plus the width of the rectangle is the distance along the path.
    const float l = float(m_layoutManager->locationForGlyphAtIndex(r.location).x() + rects.first().width());
    return p->pointAtDistance(l, p->lineSegmentAtDistance(l));
}

// Builds the caret as a stroke across its line. A drop position takes precedence over the caret;
// with characters selected and no drop position there is no caret.
std::optional<QPainterPath> RZTextView::computeCursorPath()
{
    int k = m_drawInsertionPointOnDrag;
    if (k == -1) {
        const RZTextRange selection = selectedRange();
        if (selection.length != 0)
            return std::nullopt;
        k = selection.location;
    }
    initPaths();
    m_layoutManager->ensureLayout();
    // A range of length zero asks the layout for the place between two characters.
    const QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange({k, 0});
    if (rects.isEmpty())
        return std::nullopt;
    const QRectF r = rects.first();
    RZBezierPathFlattener *p = lastPathOrPathForYLocation(float(r.y()));
    if (!p || p->count() == 0)
        return std::nullopt;
    float c = float(r.x() + r.width());
    // In a comb the caret stands at the left edge of its cell: with cells of 30, position 3 is at
    // 90.
    if (const qreal cell = combCell(*p))
        c = float(p->pointAtDistance(float(cell * k), 0).x());
    c = std::trunc(c);
    const int s = p->lineSegmentAtDistance(c);
    const qreal bottom = depthBelowBaseline(*p);
    QPainterPath caret;
    // The stroke runs from the line's descent up through the full line height, as the selection
    // band does, so the two agree in height.
    caret.moveTo(p->pointAtDistance(c, s, float(bottom), true));
    caret.lineTo(p->pointAtDistance(c, s, float(bottom - r.height()), true));
    // The centring shift is part of the returned path, but the reflection is not; whoever draws or
    // maps the caret applies that.
    if (const qreal shift = singleLineCentringOffset())
        caret.translate(0, shift);
    return caret;
}

void RZTextView::drawInsertionPointInRect(QPainter &painter, const QRectF &, const QColor &color, bool turnedOn)
{
    const std::optional<QPainterPath> caret = computeCursorPath();
    if (!caret || !turnedOn)
        return;
    painter.save();
    if (m_reflectVertically) {
        painter.translate(0, m_size.height());
        painter.scale(1, -1);
    }
    // Without antialiasing the stroke stays sharp instead of spreading over two columns of pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(color);
    // Thinner than a device pixel, an aliased stroke would leave no pixel.
    const QTransform &t = painter.transform();
    // Qt draws a pen of width 0 one device pixel wide at any scale. The hypot gives the horizontal
    // scale even when the view is turned.
    pen.setWidthF(kCaretWidth * std::hypot(t.m11(), t.m12()) < 1 ? 0 : kCaretWidth);
    painter.strokePath(*caret, pen);
    painter.restore();
}

void RZTextView::scrollToCursor()
{
    if (computeCursorPath())
        scrollRangeToVisible({selectedRange().location, 0});
}

bool RZTextView::hitTest(const QPointF &pointInSuperview) const
{
    // Turned back about the frame origin, moved to the view's origin and,
    // under a superview that runs y upward, flipped into the view.
    return bounds().contains(viewToSuperviewTransform().inverted().map(pointInSuperview));
}

// drawRect draws the text shifted and then reflected, so the reflection is undone first. In a
// reflected view 40 high with a shift of 12, a view y of 10 becomes 30 and then 18.
QPointF RZTextView::textPointFromViewPoint(const QPointF &point)
{
    QPointF p = point;
    if (m_reflectVertically)
        p.setY(m_size.height() - p.y());
    p.ry() -= singleLineCentringOffset();
    return p;
}

// Finds the line whose band along its path contains the point. A miss returns {-1, -1} and sets
// inside to false, so callers must check the flag before using the range.
RZTextRange RZTextView::rangeForLineAtPointOrNot(const QPointF &point, bool *inside)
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
        // A line without rectangles still has the area the layout gave it, so an empty line can be
        // hit too.
        QRectF r = rects.isEmpty() ? lf.usedRect : rects.first();
        if (const qreal cell = combCell(*p)) {
            r.moveLeft(p->pointAtDistance(float(cell * c.location), 0).x());
            r.setWidth(cell * c.length);
        }
        r.setWidth(r.width() - 0.01);
        // The band starts on the baseline and reaches one unit more than the line's height above
        // it.
        const QPainterPath band = bandAlongPath(*p, r.x(), r.width(), 0, -(r.height() + 1));
        const QPolygonF polygon = band.toFillPolygon();
        // Two further probes, half a unit to the right and to the lower right, catch a point lying
        // right on an edge of the band.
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
    return {-1, -1};
}

// Tests character boxes built along the path. A hit returns the index, and distance is then the
// fraction across the box; a miss returns the complement of the nearest index, and distance is
// then the length to that box's centre. Callers must look at the sign before they read distance.
int RZTextView::characterLocationAtPointOrNot(const QPointF &point, float *distance)
{
    bool inside = false;
    RZTextRange line = rangeForLineAtPointOrNot(point, &inside);
    // Off the lines, the whole text is searched for the nearest character.
    if (!inside)
        line = {0, m_layoutManager->numberOfGlyphs()};
    float best = 1e8f;
    int nearest = -1;
    // An empty line still gets one pass, with a range of length zero at its location.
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
        // The points a and b form the left side of the box, d and cc the right side, each from the
        // baseline upward.
        const QPointF a = p->pointAtDistance(float(r.x()), s0, 0, true);
        const QPointF b = p->pointAtDistance(float(r.x()), s0, float(-r.height()), true);
        const QPointF d = p->pointAtDistance(float(r.right()), s1, 0, true);
        const QPointF cc = p->pointAtDistance(float(r.right()), s1, float(-r.height()), true);
        const QPolygonF box{a, b, cc, d};
        if (box.containsPoint(point, Qt::OddEvenFill)) {
            // The fraction is 0 at the left side and 1 at the right: 2 units from the left and 6
            // from the right give 2 / 8 = 0.25. A box without width gives 0, which avoids dividing
            // by zero.
            const qreal d1 = distanceToLine(point, a, b);
            const qreal d2 = distanceToLine(point, cc, d);
            if (distance)
                *distance = d1 + d2 > 0 ? float(d1 / (d1 + d2)) : 0;
            return c;
        }
        const QPointF m = (a + b + cc + d) / 4;
        const float dx = float(point.x() - m.x()), dy = float(point.y() - m.y());
        const float q = dx * dx + dy * dy;
        // Squared distances order the same way as distances, so the root is taken only for the
        // value handed back.
        if (q < best) {
            best = q;
            nearest = c;
            if (distance)
                *distance = std::sqrt(q);
        }
    }
    // The complement keeps index 0 apart from a hit: nearest 0 returns -1 and nearest 5 returns
    // -6.
    return ~nearest;
}

int RZTextView::characterLocationAtPoint(const QPointF &point)
{
    const int c = characterLocationAtPointOrNot(point, nullptr);
    // Undoes the complement, so -6 becomes 5 and a hit passes through unchanged.
    return c < 0 ? -c - 1 : c;
}

bool RZTextView::isParagraphBreak(int index) const
{
    if (index < 0 || index >= rzattributedstring::textLength(*m_textStorage))
        return false;
    const QChar ch = m_textStorage->characterAt(index);
    // QTextDocument reports the end of a paragraph as a paragraph separator and a forced line
    // break within one as a line separator. Both keep the caret from stepping past them.
    return ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator;
}

// Works on the layout's upright rectangles and ignores the paths, which suits moving the caret by
// whole lines. It returns a caret position, so the answer can be one past a character, or -1 when
// nothing could be measured.
int RZTextView::characterLocationAtRectPoint(const QPointF &point)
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
        // The line is extended to the frame's right edge, so a point after its last character
        // still belongs to it.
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
        // The half of the box decides the side: in a box from 10 to 20, x 12 gives c and x 17
        // gives c + 1.
        if (r.contains(point))
            return c + (pastAllowed && point.x() > r.center().x() ? 1 : 0);
        const float dx = float(point.x() - r.x()), dy = float(point.y() - (r.y() + r.height() / 2));
        const float q = dx * dx + dy * dy;
        if (q < best) {
            best = q;
            // Outside the boxes, being right of the character's left edge is enough to put the
            // caret after it.
            nearest = pastAllowed && point.x() > r.x() ? c + 1 : c;
        }
    }
    return nearest;
}

bool RZTextView::rangeContainsPoint(const RZTextRange &range, const QPointF &point)
{
    // The nearest character counts here even when the point misses its box, so a press just beside
    // selected text is still taken as on it.
    const int c = characterLocationAtPoint(point);
    return c >= range.location && c < range.end();
}

// Turns a point into a caret position between characters. Within a box the fraction decides: above
// 0.5 the caret goes after the character. A click on a paragraph break at 9 stays at 9, since 10
// would already be on the next line.
int RZTextView::characterIndexForInsertionAtPoint(const QPointF &point)
{
    const int length = rzattributedstring::textLength(*m_textStorage);
    float distance = 0;
    const int encoded = characterLocationAtPointOrNot(point, &distance);
    if (encoded >= 0) {
        const bool after = distance > 0.5f && !isParagraphBreak(encoded);
        return std::clamp(encoded + (after ? 1 : 0), 0, length);
    }
    const int nearest = -encoded - 1;
    if (nearest < 0 || length == 0)
        return 0;
    // Outside every box: before or after the nearest character by its centre.
    const QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange({nearest, 1});
    if (rects.isEmpty() || isParagraphBreak(nearest))
        return std::clamp(nearest, 0, length);
    return std::clamp(nearest + (point.x() > rects.first().center().x() ? 1 : 0), 0, length);
}

int RZTextView::moveUpLocation()
{
    // Moving up starts from the beginning of the selection, or from the drop position while one is
    // shown.
    const int k = m_drawInsertionPointOnDrag != -1 ? m_drawInsertionPointOnDrag : selectedRange().location;
    const qreal x = rectLocationForGlyphRange({k, 0}).x();
    const int glyphs = m_layoutManager->numberOfGlyphs();
    // At the end of the text there is no glyph at k, so the line of the last one is taken.
    const QRectF line = m_layoutManager->lineFragmentRectForGlyphAtIndex(std::min(k, glyphs - 1));
    // The probe is 2 units above the line's top at the same x, which falls in the line before if
    // there is one.
    const int d = characterLocationAtRectPoint(QPointF(x, line.y() - 2));
    // From the first line (nothing above lands before k) to the start.
    return d >= 0 && d < k ? d : 0;
}

int RZTextView::moveDownLocation()
{
    // Moving down starts from the end of the selection, the opposite of moving up.
    const int k = m_drawInsertionPointOnDrag != -1 ? m_drawInsertionPointOnDrag : selectedRange().end();
    const qreal x = rectLocationForGlyphRange({k, 0}).x();
    const int glyphs = m_layoutManager->numberOfGlyphs();
    const QRectF line = m_layoutManager->lineFragmentRectForGlyphAtIndex(std::min(k, glyphs - 1));
    const int d = characterLocationAtRectPoint(QPointF(x, line.y() + line.height() + 2));
    // A probe that finds nothing beyond k means there is no line below, and the caret goes to the
    // end of the text.
    return d > k ? d : glyphs;
}

void RZTextView::moveUp()
{
    setSelectedRange({moveUpLocation(), 0});
}

void RZTextView::moveDown()
{
    setSelectedRange({moveDownLocation(), 0});
}

void RZTextView::moveUpAndModifySelection()
{
    const RZTextRange old = selectedRange();
    const int up = moveUpLocation();
    // The end stays where it was and the start moves up: {10, 4} with a target of 3 becomes {3,
    // 11}.
    setSelectedRange({up, std::max(0, old.end() - up)});
}

void RZTextView::moveDownAndModifySelection()
{
    const RZTextRange old = selectedRange();
    const int down = moveDownLocation();
    // The start stays and the end moves down: {10, 4} with a target of 25 becomes {10, 15}.
    setSelectedRange({old.location, std::max(0, down - old.location)});
}

void RZTextView::updateDragInsertionIndicatorWith(const QPointF &point)
{
    int index = characterLocationAtPointOrNot(textPointFromViewPoint(point), nullptr);
    // A miss is a negative index, and -1 is the value for no indicator, so the indicator
    // disappears when the pointer is on no character.
    if (index < -1)
        index = -1;
    m_lastDrawInsertionPointOnDrag = m_drawInsertionPointOnDrag;
    m_drawInsertionPointOnDrag = index;
    // The view is redrawn only when the position has changed, and at once rather than through the
    // event queue.
    if (m_drawInsertionPointOnDrag != m_lastDrawInsertionPointOnDrag)
        repaint();
}

void RZTextView::cleanUpAfterDragOperation()
{
    m_drawInsertionPointOnDrag = -1;
    update();
}

// --- Editing -----------------------------------------------------------------

void RZTextView::restartCaretBlink()
{
    // The caret is lit first, so it stays visible right after an edit or a move.
    m_caretOn = true;
    // Qt gives the full on and off period, so half of it is one phase: 1000 ms toggles every 500.
    // Zero or a negative value means no blinking, and the caret stays lit.
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_caretTimer.start(flash / 2, this);
    else
        m_caretTimer.stop();
}

void RZTextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_caretTimer.timerId()) {
        m_caretOn = !m_caretOn;
        update();
    }
    QWidget::timerEvent(event);
}

// The common last step of edits and caret moves. m_cursor must already be in its new place,
// because the scrolling and the listeners of selectionChanged read the selection from it.
void RZTextView::afterEdit()
{
    restartCaretBlink();
    scrollRangeToVisible(selectedRange());
    update();
    emit selectionChanged();
}

// Replaces the selection, as QTextCursor does on insertion. It does not end a composition itself:
// finishComposing and inputMethodEvent call it right after ending one, and the key, paste and drop
// handlers have done so beforehand.
void RZTextView::insertText(const QString &text)
{
    if (!m_editable)
        return;
    QString clean = text;
    // QTextCursor would start a new paragraph at a break. In a single-line view each break
    // character becomes a space, so "a\nb" is inserted as "a b".
    if (!m_multiline) {
        clean.replace(QChar::ParagraphSeparator, u' ');
        clean.replace(u'\n', u' ');
        clean.replace(u'\r', u' ');
    }
    m_cursor.insertText(clean);
    afterEdit();
}

void RZTextView::setCursorPosition(int position, bool extend)
{
    m_cursor.setPosition(std::clamp(position, 0, rzattributedstring::textLength(*m_textStorage)),
                         extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    afterEdit();
}

void RZTextView::moveToLineEdge(bool end, bool extend)
{
    const int k = m_cursor.position();
    RZTextRange line;
    m_layoutManager->lineFragmentRectForGlyphAtIndex(k, &line);
    int target = end ? line.end() : line.location;
    // A line's range includes the break that ends it, and the caret belongs before that. For the
    // range {0, 6} with a break at 5, End goes to 5 and not to the start of the next paragraph.
    if (end && target > line.location && isParagraphBreak(target - 1))
        --target;
    setCursorPosition(target, extend);
}

void RZTextView::selectWordAt(int index)
{
    m_cursor.setPosition(index);
    m_cursor.select(QTextCursor::WordUnderCursor);
    afterEdit();
}

void RZTextView::selectParagraphAt(int index)
{
    const QTextBlock block = m_textStorage->findBlock(index);
    if (!block.isValid())
        return;
    // A block's length counts its closing separator. For the last paragraph that would reach
    // beyond the last caret position: at 20 with 5 letters its length is 6, and the end becomes
    // 25. Earlier paragraphs are selected with their break.
    const int end = block.position() + block.length() - (block.next().isValid() ? 0 : 1);
    m_cursor.setPosition(block.position());
    m_cursor.setPosition(end, QTextCursor::KeepAnchor);
    afterEdit();
}

void RZTextView::mousePressEvent(QMouseEvent *event)
{
    finishComposing();
    const QPointF inView = viewPointFromWidget(event->position());
    // A turned view fills only part of its widget. A press in the corners outside it is ignored,
    // so Qt passes it to the parent.
    if (event->button() != Qt::LeftButton || !hitTest(viewToSuperviewTransform().map(inView))) {
        event->ignore();
        return;
    }
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    const QPointF point = textPointFromViewPoint(inView);
    // A press soon after a double click, where it was, is the third click.
    if (m_afterDoubleClick && event->timestamp() - m_doubleClickTime < quint64(QApplication::doubleClickInterval())
        && (event->position() - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        // Cleared so that a fourth click counts as an ordinary press.
        m_afterDoubleClick = false;
        selectParagraphAt(characterLocationAtPoint(point));
        m_mouseSelecting = false;
        return;
    }
    m_afterDoubleClick = false;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // A press on the selection may start dragging it; where the button
    // comes up without a drag, the caret goes.
    if (!extend && m_cursor.hasSelection() && rangeContainsPoint(selectedRange(), point)) {
        m_dragPending = true;
        m_dragStartPoint = event->position();
        return;
    }
    // With Shift the anchor stays and the selection grows to the click; otherwise the caret moves
    // there.
    setCursorPosition(characterIndexForInsertionAtPoint(point), extend);
    m_mouseSelecting = true;
}

void RZTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    finishComposing();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    selectWordAt(characterLocationAtPoint(textPointFromViewPoint(viewPointFromWidget(event->position()))));
    // Moving the mouse after a double click leaves the selected word as it is.
    m_mouseSelecting = false;
    m_afterDoubleClick = true;
    // The time and place are kept so that mousePressEvent can recognise a third click.
    m_doubleClickTime = event->timestamp();
    m_doubleClickPoint = event->position();
}

void RZTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragPending && (event->buttons() & Qt::LeftButton)) {
        if ((event->position() - m_dragStartPoint).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag starts, because the drag runs its own event loop. The
            // release handler would otherwise take the button coming up for a plain click and move
            // the caret.
            m_dragPending = false;
            dragSelection();
        }
        return;
    }
    if (!m_mouseSelecting || !(event->buttons() & Qt::LeftButton))
        return;
    // The anchor stays where the press put it, and the caret follows the mouse.
    setCursorPosition(characterIndexForInsertionAtPoint(textPointFromViewPoint(viewPointFromWidget(event->position()))), true);
}

void RZTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragPending) {
        // The button came up without a drag, so this was a click on the selection, and the caret
        // goes there.
        m_dragPending = false;
        setCursorPosition(characterIndexForInsertionAtPoint(textPointFromViewPoint(viewPointFromWidget(event->position()))),
                          false);
    }
    m_mouseSelecting = false;
}

void RZTextView::dragSelection()
{
    QMimeData *mime = mimeDataForSelection();
    if (!mime)
        return;
    // The dragged text, followed through whatever the drop does to it.
    m_draggedText = m_cursor;
    // No drag image: the pointer alone shows the drag.
    auto *drag = new QDrag(this);
    // QDrag takes ownership of the data.
    drag->setMimeData(mime);
    // exec returns only after the drop, and the text may have been edited in between. A read-only
    // view offers a copy, so its text cannot be moved out.
    const Qt::DropAction action =
        drag->exec(m_editable ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction, Qt::CopyAction);
    // Moved into another view: the text leaves this one. A move within
    // this view was done by the drop.
    if (action == Qt::MoveAction && drag->target() != this && m_editable && m_draggedText.hasSelection()) {
        m_draggedText.removeSelectedText();
        afterEdit();
    }
    // A null cursor tells dropEvent that no drag from this view is in progress.
    m_draggedText = QTextCursor();
}

bool RZTextView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the view types or edits with are its own, not the menus'.
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift and the keypad do not make a key a shortcut, so capitals and keypad digits count
        // as typing.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (mods == Qt::NoModifier || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)
            || key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll)
            || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
            || (key->key() == Qt::Key_Period && (key->modifiers() & Qt::ControlModifier))) {
            // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press to this
            // view instead of triggering a shortcut.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool RZTextView::focusNextPrevChild(bool next)
{
    // Tab is typed into the text while it can be edited.
    if (m_editable && hasFocus())
        return false;
    return QWidget::focusNextPrevChild(next);
}

// Keys are tried in a fixed order: leaving the text, standard commands, moving the caret, and
// last, editing. What comes before the m_editable test also works in a read-only view. Keys not
// used here are ignored, so the parent can handle them.
void RZTextView::keyPressEvent(QKeyEvent *event)
{
    finishComposing();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool word = mods & Qt::ControlModifier;
    // Enter on the keypad ends editing, while Return starts a new paragraph. This test comes
    // first, so the keypad key does not reach the Key_Enter case below.
    if ((event->key() == Qt::Key_Period && (mods & Qt::ControlModifier))
        || (event->key() == Qt::Key_Enter && (mods & Qt::KeypadModifier))) {
        if (m_host)
            m_host->focusDocumentView(this);
        else
            clearFocus();
        return;
    }
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::Cut)) return cut();
    if (event->matches(QKeySequence::Paste)) return paste();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    if (event->matches(QKeySequence::Undo)) return undo();
    if (event->matches(QKeySequence::Redo)) return redo();

    // With Shift the anchor stays and the move extends the selection.
    const auto move = [&](QTextCursor::MoveOperation op) {
        m_cursor.movePosition(op, shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        afterEdit();
    };
    switch (event->key()) {
    case Qt::Key_Left:
        return move(word ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter);
    case Qt::Key_Right:
        return move(word ? QTextCursor::NextWord : QTextCursor::NextCharacter);
    case Qt::Key_Up:
        return shift ? moveUpAndModifySelection() : moveUp();
    case Qt::Key_Down:
        return shift ? moveDownAndModifySelection() : moveDown();
    case Qt::Key_Home:
        return word ? move(QTextCursor::Start) : moveToLineEdge(false, shift);
    case Qt::Key_End:
        return word ? move(QTextCursor::End) : moveToLineEdge(true, shift);
    case Qt::Key_PageUp:
        return pageUp();
    case Qt::Key_PageDown:
        return pageDown();
    default:
        break;
    }
    if (!m_editable) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        // Without a selection, the neighbouring character or word is selected first, so one
        // removal serves both cases. At the start of the text the cursor cannot move, and nothing
        // is removed.
        if (!m_cursor.hasSelection())
            m_cursor.movePosition(word ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter,
                                  QTextCursor::KeepAnchor);
        m_cursor.removeSelectedText();
        return afterEdit();
    case Qt::Key_Delete:
        if (!m_cursor.hasSelection())
            m_cursor.movePosition(word ? QTextCursor::NextWord : QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        m_cursor.removeSelectedText();
        return afterEdit();
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A single-line view leaves Return to its parent.
        if (!m_multiline) {
            event->ignore();
            return;
        }
        m_cursor.insertBlock();
        return afterEdit();
    case Qt::Key_Tab:
        return insertText(QStringLiteral("\t"));
    default:
        break;
    }
    const QString text = event->text();
    // Combinations with Ctrl or Meta and control characters such as Escape also carry text, but
    // they are not typing.
    if (!text.isEmpty() && !(mods & (Qt::ControlModifier | Qt::MetaModifier)) && text.at(0).isPrint())
        return insertText(text);
    event->ignore();
}

void RZTextView::inputMethodEvent(QInputMethodEvent *event)
{
    // Every event restates the whole composition: the last one goes first.
    endPreedit();
    if (!m_editable) {
        event->ignore();
        return;
    }
    // A commit is text for the document itself and goes through insertText. It comes before the
    // new composition is shown, since one event can carry both.
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0) {
            // The replacement start is relative to the caret: at 8, a start of -3 and a length of
            // 3 select 5 to 8, and the insertion then replaces them.
            const int start = m_cursor.position() + event->replacementStart();
            m_cursor.setPosition(std::max(0, start));
            m_cursor.setPosition(std::max(0, start + event->replacementLength()), QTextCursor::KeepAnchor);
        }
        insertText(event->commitString());
    } else if (!event->preeditString().isEmpty() && m_cursor.hasSelection()) {
        // Composing over a selection replaces it.
        m_cursor.removeSelectedText();
        afterEdit();
    }
    if (!event->preeditString().isEmpty())
        showPreedit(event->preeditString(), event->attributes());
    update();
    event->accept();
}

void RZTextView::showPreedit(const QString &preedit, const QList<QInputMethodEvent::Attribute> &attributes)
{
    // The text being composed is no part of the text yet: the view shows a
    // copy with it in place, so neither the text's undo nor its observers
    // see the composition.
    std::unique_ptr<QTextDocument> shown(m_textStorage->clone());
    // The copy has the same positions as the text, so the caret's position is valid in both.
    const int at = m_cursor.position();
    QTextCursor insert(shown.get());
    insert.setPosition(at);
    QTextCharFormat format = m_cursor.charFormat();
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    insert.insertText(preedit, format);
    // The caret goes after the composed characters unless the input method places it elsewhere.
    int caret = int(preedit.length());
    m_preeditCaretVisible = true;
    for (const QInputMethodEvent::Attribute &a : attributes) {
        if (a.type == QInputMethodEvent::Cursor) {
            caret = std::clamp(a.start, 0, int(preedit.length()));
            // A cursor attribute of length 0 asks for a hidden caret.
            m_preeditCaretVisible = a.length > 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat f = a.value.value<QTextFormat>().toCharFormat();
            // Attribute offsets count within the composed text. They are clamped to it, so a start
            // of 2 with a length of 10 in 4 characters formats 2 to 4.
            const int s = std::clamp(a.start, 0, int(preedit.length()));
            const int e = std::clamp(a.start + a.length, s, int(preedit.length()));
            if (!f.isValid() || e <= s)
                continue;
            QTextCursor part(shown.get());
            part.setPosition(at + s);
            part.setPosition(at + e, QTextCursor::KeepAnchor);
            part.mergeCharFormat(f);
        }
    }
    // The real text and cursor are saved before both members are replaced. This depends on no
    // composition being shown yet, or the copy would be saved as the text; inputMethodEvent ends
    // the previous one first.
    m_storageUnderPreedit = m_textStorage;
    m_cursorUnderPreedit = m_cursor;
    m_textStorage = shown.get();
    m_layoutManager->setTextStorage(shown.get());
    m_cursor = QTextCursor(shown.get());
    m_cursor.setPosition(at + caret);
    m_preeditText = preedit;
    // Ownership moves last, because the statements above still take the pointer from shown.
    m_shownWithPreedit = std::move(shown);
    invalidateTextContainers();
}

// Removes the composition and adds nothing to the text. Without one it returns at once, so it can
// be called freely.
void RZTextView::endPreedit()
{
    if (!m_shownWithPreedit)
        return;
    if (m_storageUnderPreedit) {
        m_textStorage = m_storageUnderPreedit;
        m_cursor = m_cursorUnderPreedit;
        // The layout goes back to the real text before the copy is destroyed below.
        m_layoutManager->setTextStorage(m_textStorage);
    }
    m_storageUnderPreedit = nullptr;
    m_cursorUnderPreedit = QTextCursor();
    m_shownWithPreedit.reset();
    m_preeditText.clear();
    m_preeditCaretVisible = true;
    invalidateTextContainers();
}

void RZTextView::finishComposing()
{
    if (!m_shownWithPreedit)
        return;
    // Anything else done to the view keeps what was composed, as typed,
    // and the input method starts afresh.
    const QString composed = m_preeditText;
    // The string was copied first because endPreedit clears it. The view is back on the real text
    // before the input method is reset, so the insertion below lands there.
    endPreedit();
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->reset();
    insertText(composed);
}

QVariant RZTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Finding the caret may lay out the text and rebuild paths, which a const method could not do
    // otherwise.
    auto *self = const_cast<RZTextView *>(this);
    const QTextCursor &typed = m_storageUnderPreedit ? m_cursorUnderPreedit : m_cursor;
    switch (query) {
    case Qt::ImEnabled:
        return m_editable;
    case Qt::ImCursorRectangle: {
        // In this widget's pixels, however the view is zoomed or turned.
        const std::optional<QPainterPath> caret = self->computeCursorPath();
        // The caret is a line without width; one unit on either side gives the input method a
        // rectangle with an area.
        return caret ? textToWidgetTransform().mapRect(caret->boundingRect().adjusted(-1, 0, 1, 0)) : QRectF();
    }
    // The text around the caret, without what is being composed.
    case Qt::ImCursorPosition:
        // Offsets count from the start of the paragraph, because the surrounding text returned
        // below is that paragraph. A caret at 46 in a paragraph at 40 is reported as 6.
        return typed.position() - typed.block().position();
    case Qt::ImAnchorPosition:
        return typed.anchor() - typed.block().position();
    case Qt::ImSurroundingText:
        return typed.block().text();
    case Qt::ImCurrentSelection:
        return typed.selectedText();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void RZTextView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    restartCaretBlink();
    update();
}

void RZTextView::focusOutEvent(QFocusEvent *event)
{
    // What was being composed enters the text first, so the host and the signal below find it
    // complete.
    finishComposing();
    QWidget::focusOutEvent(event);
    m_caretTimer.stop();
    update();
    // Another window or a menu taking the keys does not end editing.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason
        || event->reason() == Qt::MenuBarFocusReason)
        return;
    if (m_host)
        m_host->textViewDidResignFirstResponder(this);
    emit textDidEndEditing(m_textStorage);
}

// RTF is preferred unless plainOnly is set. Data that cannot be read as RTF moves on to the next
// type and finally to plain text, so a bad rich form does not block the paste.
void RZTextView::insertFromMimeData(const QMimeData *mime, bool plainOnly)
{
    if (!mime || !m_editable)
        return;
    if (!plainOnly) {
        for (const char *type : kRtfMimeTypes) {
            if (!mime->hasFormat(QLatin1String(type)))
                continue;
            const std::unique_ptr<QTextDocument> rich = RtfReader::read(mime->data(QLatin1String(type)));
            if (!rich)
                continue;
            if (!m_multiline) {
                // A single-line view takes just the characters, and insertText turns their breaks
                // into spaces.
                insertText(rich->toPlainText());
                return;
            }
            // The fragment replaces the selection and brings its own formats along.
            m_cursor.insertFragment(QTextDocumentFragment(rich.get()));
            afterEdit();
            return;
        }
    }
    if (mime->hasText())
        insertText(mime->text());
}

void RZTextView::paste()
{
    finishComposing();
    insertFromMimeData(QApplication::clipboard()->mimeData(), m_handlePlainTextOnly);
}

// Offers the selection both as plain text and as RTF. The caller owns the result, or gets null
// when nothing is selected; the clipboard and QDrag take it over.
QMimeData *RZTextView::mimeDataForSelection() const
{
    if (!m_cursor.hasSelection())
        return nullptr;
    auto *mime = new QMimeData;
    const QTextDocumentFragment fragment = m_cursor.selection();
    mime->setText(fragment.toPlainText());
    // The writer takes a whole document, so the selection is put into one of its own, with the
    // same default font for properties its formats leave unset.
    QTextDocument selection;
    selection.setDefaultFont(m_textStorage->defaultFont());
    QTextCursor(&selection).insertFragment(fragment);
    mime->setData(QLatin1String(kRtfMimeTypes[0]), RtfWriter::write(selection));
    return mime;
}

void RZTextView::copy()
{
    if (QMimeData *mime = mimeDataForSelection())
        QApplication::clipboard()->setMimeData(mime);
}

void RZTextView::cut()
{
    finishComposing();
    if (!m_cursor.hasSelection() || !m_editable)
        return;
    // The clipboard gets the text before it is removed.
    copy();
    m_cursor.removeSelectedText();
    afterEdit();
}

void RZTextView::selectAll()
{
    setSelectedRange({0, rzattributedstring::textLength(*m_textStorage)});
}

void RZTextView::undo()
{
    finishComposing();
    // The host is asked first and returns true when it has handled the step; only otherwise does
    // the document's own undo run.
    if (m_host && m_host->undoForTextView(this, false))
        return;
    // Passing the cursor lets Qt move it to where the change was undone.
    m_textStorage->undo(&m_cursor);
    afterEdit();
}

void RZTextView::redo()
{
    finishComposing();
    if (m_host && m_host->undoForTextView(this, true))
        return;
    m_textStorage->redo(&m_cursor);
    afterEdit();
}

void RZTextView::changeColor(const QColor &color)
{
    finishComposing();
    if (!m_wantsTextColorChanges || !m_editable)
        return;
    QTextCharFormat format;
    format.setForeground(color);
    // With a selection its characters change colour; without one the colour applies to what is
    // typed next.
    m_cursor.mergeCharFormat(format);
    update();
}

void RZTextView::decreaseFontSize()
{
    modifyFont(RZTagThing(RZTagThing::SizeDownFontTag));
}

void RZTextView::increaseFontSize()
{
    modifyFont(RZTagThing(RZTagThing::SizeUpFontTag));
}

// Changes sizes by one point up or down; a sender with another tag does nothing.
void RZTextView::modifyFont(const RZTagThing &sender)
{
    finishComposing();
    if (!m_editable || (sender.tag() != RZTagThing::SizeUpFontTag && sender.tag() != RZTagThing::SizeDownFontTag))
        return;
    const qreal step = sender.tag() == RZTagThing::SizeUpFontTag ? 1 : -1;
    const auto resized = [&](const QTextCharFormat &f) {
        QTextCharFormat change;
        const QFont font = f.font().resolve(m_textStorage->defaultFont());
        // The size comes from the resolved font, so text without a size of its own grows from the
        // default: 12 becomes 13. A size of 1 stays 1 when reduced.
        change.setFontPointSize(std::clamp(font.pointSizeF() + step, 1.0, 1600.0));
        return change;
    };
    // Without a selection the new size applies to the next typed characters.
    if (!m_cursor.hasSelection()) {
        m_cursor.mergeCharFormat(resized(m_cursor.charFormat()));
        return;
    }
    const RZTextRange selection = selectedRange();
    // The block makes the changes to the runs one undo step.
    m_cursor.beginEditBlock();
    // Each run is resized from its own size, so mixed sizes stay mixed: 10 and 14 become 11 and
    // 15. Runs are cut to the selection, and those outside it are skipped.
    for (const rzattributedstring::FormatRun &run : rzattributedstring::formatRuns(*m_textStorage)) {
        const int s = std::max(run.range.location, selection.location);
        const int e = std::min(run.range.end(), selection.end());
        if (e <= s)
            continue;
        QTextCursor part(m_textStorage);
        part.setPosition(s);
        part.setPosition(e, QTextCursor::KeepAnchor);
        part.mergeCharFormat(resized(run.format));
    }
    m_cursor.endEditBlock();
    update();
}

void RZTextView::pageUp()
{
    if (m_host)
        m_host->pageUp(this);
}

void RZTextView::pageDown()
{
    if (m_host)
        m_host->pageDown(this);
}

void RZTextView::toggleRuler()
{
    if (m_host)
        m_host->toggleRuler(this);
}

bool RZTextView::isRulerVisible() const
{
    return m_host && m_host->rulersVisible();
}

QString RZTextView::accessibilityTitle() const
{
    return m_host ? m_host->accessibilityTitleForTextView(this) : QString();
}

// Runs a command by its name and reports whether it ran. An unknown name or a command that
// validateMenuItem currently refuses gives false.
bool RZTextView::performAction(const QString &selector)
{
    finishComposing();
    static const QHash<QString, void (RZTextView::*)()> actions = {
        {QStringLiteral("paste:"), &RZTextView::paste},
        {QStringLiteral("copy:"), &RZTextView::copy},
        {QStringLiteral("cut:"), &RZTextView::cut},
        {QStringLiteral("selectAll:"), &RZTextView::selectAll},
        {QStringLiteral("undo:"), &RZTextView::undo},
        {QStringLiteral("redo:"), &RZTextView::redo},
        {QStringLiteral("decreaseFontSize:"), &RZTextView::decreaseFontSize},
        {QStringLiteral("increaseFontSize:"), &RZTextView::increaseFontSize},
        {QStringLiteral("pageUp:"), &RZTextView::pageUp},
        {QStringLiteral("pageDown:"), &RZTextView::pageDown},
        {QStringLiteral("toggleRuler:"), &RZTextView::toggleRuler},
        {QStringLiteral("moveUp:"), &RZTextView::moveUp},
        {QStringLiteral("moveDown:"), &RZTextView::moveDown},
        {QStringLiteral("moveUpAndModifySelection:"), &RZTextView::moveUpAndModifySelection},
        {QStringLiteral("moveDownAndModifySelection:"), &RZTextView::moveDownAndModifySelection},
    };
    // The table is checked before validation, because validateMenuItem answers true for names it
    // does not know.
    const auto it = actions.constFind(selector);
    if (it == actions.cend() || !validateMenuItem(selector))
        return false;
    (this->*it.value())();
    return true;
}

bool RZTextView::validateMenuItem(const QString &selector) const
{
    if (selector == u"decreaseFontSize:" || selector == u"increaseFontSize:")
        return m_editable;
    if (selector == u"pageUp:" || selector == u"pageDown:")
        return m_host && m_host->validatePageAction(selector);
    if (selector == u"paste:")
        return m_editable && platform::ClipboardAnswers::answer(QStringLiteral("pasteText"), [](const QMimeData *mime) {
                   return mime && (mime->hasText() || mime->hasFormat(QLatin1String(kRtfMimeTypes[0])));
               });
    if (selector == u"copy:")
        return m_cursor.hasSelection();
    if (selector == u"cut:")
        return m_editable && m_cursor.hasSelection();
    // With a host the command stays available even when the document has nothing to undo, because
    // undo() asks the host first.
    if (selector == u"undo:")
        return m_textStorage->isUndoAvailable() || m_host;
    if (selector == u"redo:")
        return m_textStorage->isRedoAvailable() || m_host;
    return true;
}

// --- Dragging into the view -----------------------------------------------------

void RZTextView::moveDraggedTextTo(int index)
{
    // The range is read from the dragged cursor, which Qt has kept in step with edits made since
    // the drag began.
    const int start = m_draggedText.selectionStart(), end = m_draggedText.selectionEnd();
    // Dropped onto itself: nothing moves.
    if (!m_editable || (index >= start && index <= end))
        return;
    const QTextDocumentFragment fragment = m_draggedText.selection();
    QTextCursor target(m_textStorage);
    target.setPosition(std::clamp(index, 0, rzattributedstring::textLength(*m_textStorage)));
    // Removal and insertion form one edit block, so a single undo puts the text back.
    m_cursor.beginEditBlock();
    m_draggedText.removeSelectedText(); // the target cursor follows
    // Read after the removal, because the target has moved. Dragging characters 0 to 2 to position
    // 5 removes 2 before the target, which then stands at 3.
    const int at = target.position();
    m_cursor.setPosition(at);
    m_cursor.insertFragment(fragment);
    // Insertion left the caret and its anchor after the fragment. Moving just the caret back
    // selects the moved text.
    m_cursor.setPosition(at, QTextCursor::KeepAnchor);
    m_cursor.endEditBlock();
    afterEdit();
}

void RZTextView::dragEnterEvent(QDragEnterEvent *event)
{
    finishComposing();
    // Only a text or the first RTF type is accepted, and only while the view can be edited.
    if (m_editable && (event->mimeData()->hasText() || event->mimeData()->hasFormat(QLatin1String(kRtfMimeTypes[0]))))
        event->acceptProposedAction();
}

void RZTextView::dragMoveEvent(QDragMoveEvent *event)
{
    // The point is passed in view coordinates because the called method converts it to text
    // coordinates itself.
    updateDragInsertionIndicatorWith(viewPointFromWidget(event->position()));
    event->acceptProposedAction();
}

void RZTextView::dragLeaveEvent(QDragLeaveEvent *)
{
    cleanUpAfterDragOperation();
}

void RZTextView::dropEvent(QDropEvent *event)
{
    finishComposing();
    const QPointF point = textPointFromViewPoint(viewPointFromWidget(event->position()));
    // The index is found from the layout before the indicator is cleared and before the text
    // changes.
    const int index = characterIndexForInsertionAtPoint(point);
    cleanUpAfterDragOperation();
    // Text dragged within this view is moved. Reporting a move does not make dragSelection remove
    // it a second time, because that checks whether the target was this view.
    if (event->source() == this && !m_draggedText.isNull()) {
        moveDraggedTextTo(index);
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    // Text from elsewhere goes in at the drop point. Setting the position also clears the
    // selection, so the insertion does not replace it.
    m_cursor.setPosition(std::clamp(index, 0, rzattributedstring::textLength(*m_textStorage)));
    insertFromMimeData(event->mimeData(), m_handlePlainTextOnly);
    event->acceptProposedAction();
}
