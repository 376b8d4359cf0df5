/*
 * Shows and edits a text document in a widget whose frame can be shifted, flipped or turned within
 * its superview. Events arrive in widget coordinates, are mapped back to the view and then to the
 * text, and end as operations on m_cursor, which holds both caret and selection. Typing, deleting
 * and caret moves finish in afterEdit(), which restarts the blink, asks for a scroll and announces
 * the change. While an input method composes, m_textStorage and m_cursor refer to a temporary
 * copy, so operations meant for the real text call finishComposing() first.
 */
#include "textview/RZTextView.h"

#include "text/RZAttributedString.h"
#include "geometry/RZBezierPathFlattener.h"
#include "text/RZLayoutManager.h"
#include "text/RZTagThing.h"
#include "textview/RZTextViewAccessible.h"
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

using ledrin::RtfReader;
using ledrin::RtfWriter;

namespace {

// Reading tries these in order. The first is also the type written for copies and drags, and the
// one asked about before a paste or drop is offered.
const char *const kRtfMimeTypes[] = {"text/rtf", "application/rtf"};

// The text of a view made without one.
QTextDocument *ownText(QObject *owner)
{
    // The widget owns this text as its QObject parent, so the QWidget part has to be constructed
    // before the frame that receives the text.
    auto *text = new QTextDocument(owner);
    text->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    return text;
}

} // namespace

RZTextView::RZTextView(QTextDocument *textStorage, QWidget *parent)
    : QWidget(parent), RZTextFrame(textStorage ? textStorage : ownText(this))
{
    // A text that goes away before its view leaves the view an empty one.
    connect(m_textStorage, &QObject::destroyed, this, [this] {
        // The document is already being destroyed here, so the composition is thrown away rather
        // than ended: endPreedit() would put the dying text back in place.
        m_storageUnderPreedit = nullptr;
        m_shownWithPreedit.reset();
        QTextDocument *text = ownText(this);
        setShownText(text);
        m_cursor = QTextCursor(text);
    });
    m_cursor = QTextCursor(m_textStorage);
    m_size = size();

    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    setCursor(Qt::IBeamCursor);
    connect(m_layoutManager.get(), &RZLayoutManager::layoutInvalidated, this, [this] { update(); });
    RZTextViewAccessible::install();
}

RZTextView::~RZTextView()
{
    // Its own text goes with the widget, after the frame: nothing may
    // answer its going.
    if (m_textStorage)
        disconnect(m_textStorage, nullptr, this, nullptr);
}

QTextDocument *RZTextView::textStorage() const
{
    // Callers get the real text even during a composition, when m_textStorage is the copy on show.
    return m_storageUnderPreedit ? m_storageUnderPreedit : m_textStorage;
}

void RZTextView::setSuperviewTransform(const QTransform &superviewToParent, bool flipped)
{
    if (superviewToParent == m_superviewTransform && flipped == m_superviewFlipped)
        return;
    m_superviewTransform = superviewToParent;
    m_superviewFlipped = flipped;
    placeWidget();
    update();
}

bool RZTextView::isPlainlyPlaced() const
{
    // Only in this case do widget and frame agree one to one, so that a position or size set from
    // outside can be read back into the frame. The bounding box of a turned view does not tell its
    // size.
    return m_superviewFlipped && m_frameRotation == 0 && m_superviewTransform.isIdentity();
}

// Factors apply from left to right: flip, move to the frame origin, then turn. With a height of
// 100 in an upward superview, the view's y = 0 lands 100 above the frame origin and y = 100 lands
// on it.
QTransform RZTextView::viewToSuperviewTransform() const
{
    // The view runs y downward from its top left; a superview that runs y
    // upward has the frame origin at the view's bottom left.
    QTransform t = m_superviewFlipped ? QTransform() : QTransform(1, 0, 0, -1, 0, m_size.height());
    t *= QTransform::fromTranslate(m_frameOrigin.x(), m_frameOrigin.y());
    if (m_frameRotation != 0) {
        // The turn is about the frame origin, so that point is moved to zero, the rotation applied
        // and the point moved back.
        QTransform turn = QTransform::fromTranslate(-m_frameOrigin.x(), -m_frameOrigin.y());
        turn *= QTransform().rotate(m_frameRotation);
        turn *= QTransform::fromTranslate(m_frameOrigin.x(), m_frameOrigin.y());
        t *= turn;
    }
    return t;
}

QTransform RZTextView::viewToWidgetTransform() const
{
    // The superview transform ends in the parent widget's coordinates. Taking off this widget's
    // own position leaves coordinates that count from its top left corner.
    return viewToSuperviewTransform() * m_superviewTransform * QTransform::fromTranslate(-x(), -y());
}

QTransform RZTextView::textToWidgetTransform() const
{
    // For reflected text y becomes height - y before the view's own placement applies: at a height
    // of 50, a text y of 10 is a view y of 40.
    QTransform t = m_reflectVertically ? QTransform(1, 0, 0, -1, 0, m_size.height()) : QTransform();
    return t * viewToWidgetTransform();
}

QPointF RZTextView::viewPointFromWidget(const QPointF &widgetPoint) const
{
    return viewToWidgetTransform().inverted().map(widgetPoint);
}

void RZTextView::placeWidget()
{
    // setGeometry() can call resizeEvent() and moveEvent() before it returns. The flag stops them
    // from taking the rounded pixel geometry as a new frame.
    m_placing = true;
    if (isPlainlyPlaced())
        setGeometry(frame().toAlignedRect());
    else
        setGeometry((viewToSuperviewTransform() * m_superviewTransform).mapRect(bounds()).toAlignedRect());
    m_placing = false;
}

// A new size is taken over only if it is not merely the rounded old one: a view 100.5 wide gets a
// widget of 101 pixels and keeps its 100.5. The lines and containers are dropped in either case,
// as both depend on the size.
void RZTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resized from outside (a layout): the widget's size is the view's.
    if (!m_placing && isPlainlyPlaced() && QSizeF(size()) != m_size
        && QRectF(QPointF(), m_size).toAlignedRect().size() != size())
        m_size = size();
    forgetLinesOfOldSize();
    invalidateTextContainers();
}

// Compares against the rounded origin as resizeEvent() does for the size: an origin of 10.6 places
// the widget at 10, and a move event reporting 10 leaves 10.6 alone.
void RZTextView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (!m_placing && isPlainlyPlaced() && QRectF(m_frameOrigin, m_size).toAlignedRect().topLeft() != pos())
        m_frameOrigin = pos();
}

void RZTextView::applyToWholeText(const QTextCharFormat &format)
{
    finishComposing();
    rzattributedstring::applyToWholeText(*m_textStorage, format);
    m_cursor.mergeCharFormat(format); // and to what is typed next
    update();
}

void RZTextView::setTextFont(const QFont &font)
{
    QTextCharFormat format;
    // Only the properties explicitly set in the font are copied, so setting just a family keeps
    // the sizes and weights already in the text.
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    applyToWholeText(format);
}

QFont RZTextView::textFont() const
{
    // Properties the character format leaves open are filled in from the document's default font.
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
    format.setAlignment(rzQtAlignment(alignment));
    // With a selection this reaches every paragraph it touches, otherwise just the one holding the
    // caret.
    m_cursor.mergeBlockFormat(format);
    update();
}

RZTextAlignment RZTextView::alignment() const
{
    const QTextBlockFormat f = m_cursor.blockFormat();
    // An alignment never set is told apart from an explicit one, so that the default is reported
    // for it.
    return f.hasProperty(QTextFormat::BlockAlignment) ? rzTextAlignment(f.alignment())
                                                      : rzattributedstring::defaultAlignment();
}

int RZTextView::insertionIndexAtSuperviewPoint(const QPointF &point)
{
    const QPointF inView = viewToSuperviewTransform().inverted().map(point);
    return characterIndexForInsertionAtPoint(textPointFromViewPoint(inView));
}

void RZTextView::takeKeyFocus()
{
    setFocus(Qt::OtherFocusReason);
}

bool RZTextView::hasKeyFocus() const
{
    // Being the window's focus widget is not enough: hasFocus() also requires that the window is
    // the active one.
    return parentWidget() && window()->focusWidget() == this && hasFocus();
}

void RZTextView::removeFromSuperview()
{
    if (parentWidget()) {
        hide();
        // Without a parent nothing deletes the widget any more, so whoever removes it has to keep
        // it or dispose of it.
        setParent(nullptr);
    }
}

void RZTextView::dispose()
{
    // The view may be inside its own event handler: it ends editing as it
    // loses the focus, and goes on to announce that editing ended.
    hide();
    deleteLater();
}

RZTextRange RZTextView::selectedRange() const
{
    // The range always runs forward. Which end the caret is on is lost, so moving up starts from
    // the range's start and moving down from its end.
    return {m_cursor.selectionStart(), m_cursor.selectionEnd() - m_cursor.selectionStart()};
}

void RZTextView::setSelectedRange(const RZTextRange &range)
{
    finishComposing();
    const int length = rzattributedstring::textLength(*m_textStorage);
    // Both ends are brought into the text, and the end never falls before the start: {8, 5} in a
    // text of 10 characters selects 8 to 10.
    const int start = std::clamp(range.location, 0, length);
    const int end = std::clamp(range.end(), start, length);
    m_cursor.setPosition(start);
    // The anchor stays at the start, which leaves the caret at the end of the selection.
    m_cursor.setPosition(end, QTextCursor::KeepAnchor);
    restartCaretBlink();
    update();
    emit selectionChanged();
}

// --- Drawing ---------------------------------------------------------------

void RZTextView::paintEvent(QPaintEvent *event)
{
    runPendingScroll();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Zoomed or turned with the superview; still upright, never mirrored.
    painter.setTransform(viewToWidgetTransform());
    // The flag lets drawBehindGlyphs() paint the selection. Drawing through drawRect() without it
    // leaves the highlight out.
    m_drawingToScreen = true;
    drawRect(painter, event->rect(), true);
    // The caret needs the focus, the lit half of the blink and an input method that has not hidden
    // it. The drop mark needs none of these, since a drag may come from elsewhere while another
    // widget has the focus.
    if (hasFocus() && m_caretOn && m_editable && m_preeditCaretVisible)
        drawInsertionPointInRect(painter, bounds(), Qt::black, true);
    else if (m_drawInsertionPointOnDrag != -1)
        drawInsertionPointInRect(painter, bounds(), Qt::black, true);
    m_drawingToScreen = false;
}

void RZTextView::drawBehindGlyphs(QPainter &painter, int endGlyph)
{
    if (m_drawingToScreen)
        drawSelection(painter, endGlyph);
}

void RZTextView::drawSelection(QPainter &painter, int endGlyph)
{
    QColor color = palette().color(QPalette::Active, QPalette::Highlight);
    color.setAlphaF(0.6f);
    colorRange(painter, endGlyph, selectedRange(), color);
}

void RZTextView::setNeedsDisplayInRect(const QRectF &, bool)
{
    // Glyphs move along their paths: a partial redraw is never enough.
    update();
}

void RZTextView::scrollRangeToVisible(const RZTextRange &range)
{
    // The scroll waits for the next paint, so several requests before it come down to the last
    // range. The update makes sure that such a paint comes.
    m_scrollingRange = range;
    if (!m_hasScrollingRange)
        update();
    m_hasScrollingRange = true;
}

void RZTextView::runPendingScroll()
{
    if (!m_hasScrollingRange)
        return;
    m_hasScrollingRange = false;
    const RZTextRange range = m_scrollingRange;
    // The text may have shrunk since the request was made. A range that now reaches past its end
    // is dropped.
    if (range.end() > rzattributedstring::textLength(*m_textStorage))
        return;
    // Scrolling repaints the view: it runs once this paint is done.
    QMetaObject::invokeMethod(this, [this, range] { forceScrollRangeToVisible(range); }, Qt::QueuedConnection);
}

void RZTextView::forceScrollRangeToVisible(const RZTextRange &range)
{
    QAbstractScrollArea *area = nullptr;
    // The nearest scroll area up the parent chain is the one used, and only if this view lies
    // inside its viewport.
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(w);
    if (!area || !area->viewport()->isAncestorOf(this))
        return;
    const QPointF point =
        QPointF(mapTo(area->viewport(), viewToWidgetTransform().map(locationForGlyphRange(range)).toPoint()));
    const QRectF visible = QRectF(area->viewport()->rect());
    // A tenth on each side counts as too close to the edge: in a viewport of 400 by 300 the point
    // may lie between 40 and 360 across and between 30 and 270 down without any scrolling.
    const QRectF inset = visible.adjusted(visible.width() * 0.1, visible.height() * 0.1, -visible.width() * 0.1,
                                          -visible.height() * 0.1);
    if (inset.contains(point))
        return;
    // Sideways it scrolls only once the point has left the viewport, up and down as soon as it
    // enters the edge band. Either way the point goes to the middle: at y = 290 in a height of 300
    // the bar moves by 290 - 150 = 140.
    if (point.x() < visible.left() || point.x() > visible.right())
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value()
                                              + int(point.x() - visible.width() / 2));
    if (point.y() < inset.top() || point.y() > inset.bottom())
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value()
                                            + int(point.y() - visible.height() / 2));
}

// --- Caret and hit testing ---------------------------------------------------

std::optional<QPainterPath> RZTextView::computeCursorPath()
{
    // A drop position takes precedence over the caret, and it is drawn even when text is selected.
    // A selection alone has no caret, and the result is then empty.
    int k = m_drawInsertionPointOnDrag;
    if (k == -1) {
        const RZTextRange selection = selectedRange();
        if (selection.length != 0)
            return std::nullopt;
        k = selection.location;
    }
    // Paths and layout are brought up to date first, since the rectangles and the path lookup
    // below read from them.
    initPaths();
    m_layoutManager->ensureLayout();
    const QVector<QRectF> rects = m_layoutManager->rectArrayForCharacterRange({k, 0});
    if (rects.isEmpty())
        return std::nullopt;
    const QRectF r = rects.first();
    RZBezierPathFlattener *p = lastPathOrPathForYLocation(float(r.y()));
    if (!p || p->count() == 0)
        return std::nullopt;
    // The right edge of the empty range's rectangle serves as the distance along the line's path.
    float c = float(r.x() + r.width());
    // With comb cells the caret follows the cell grid, not the glyph widths: with cells 20 wide,
    // index 3 stands at distance 60.
    if (const qreal cell = combCell(*p))
        c = float(p->pointAtDistance(float(cell * k), 0).x());
    c = std::trunc(c);
    const int s = p->lineSegmentAtDistance(c);
    const qreal bottom = depthBelowBaseline(*p);
    QPainterPath caret;
    // Both ends share the distance c and differ in their offset from the path, so the caret can
    // follow a sloping one. With a depth of 4 and a line height of 16 the offsets are 4 and -12.
    caret.moveTo(p->pointAtDistance(c, s, float(bottom), true));
    caret.lineTo(p->pointAtDistance(c, s, float(bottom - r.height()), true));
    // The caret is moved by the centring offset of a single line, as otherwise it would stand
    // apart from a line that is drawn centred.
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
        // Moving by the height and then scaling y by -1 turns y into height - y, the same
        // reflection that textToWidgetTransform() uses.
        painter.translate(0, m_size.height());
        painter.scale(1, -1);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(color);
    // Thinner than a device pixel, an aliased stroke would leave no pixel.
    const QTransform &t = painter.transform();
    // A pen of width 0 is always one device pixel wide. hypot() gives the scale even when the view
    // is turned: at half size and a quarter turn m11 is 0 and m12 is 0.5, which gives 0.5.
    pen.setWidthF(kCaretWidth * std::hypot(t.m11(), t.m12()) < 1 ? 0 : kCaretWidth);
    painter.strokePath(*caret, pen);
    painter.restore();
}

void RZTextView::scrollToCursor()
{
    // Nothing scrolls while text is selected, because computeCursorPath() then gives no caret.
    if (computeCursorPath())
        scrollRangeToVisible({selectedRange().location, 0});
}

bool RZTextView::hitTest(const QPointF &pointInSuperview) const
{
    // Turned back about the frame origin, moved to the view's origin and,
    // under a superview that runs y upward, flipped into the view.
    return bounds().contains(viewToSuperviewTransform().inverted().map(pointInSuperview));
}

int RZTextView::moveUpLocation()
{
    const int k = m_drawInsertionPointOnDrag != -1 ? m_drawInsertionPointOnDrag : selectedRange().location;
    const qreal x = rectLocationForGlyphRange({k, 0}).x();
    const int glyphs = m_layoutManager->numberOfGlyphs();
    // A caret at the end of the text has no glyph after it, so the line of the last glyph is used.
    const QRectF line = m_layoutManager->lineFragmentRectForGlyphAtIndex(std::min(k, glyphs - 1));
    // Keeps the caret's x and probes 2 units above the line: for a line whose top is at y = 20 the
    // point tested is at 18.
    const int d = characterLocationAtRectPoint(QPointF(x, line.y() - 2));
    // From the first line (nothing above lands before k) to the start.
    return d >= 0 && d < k ? d : 0;
}

int RZTextView::moveDownLocation()
{
    const int k = m_drawInsertionPointOnDrag != -1 ? m_drawInsertionPointOnDrag : selectedRange().end();
    const qreal x = rectLocationForGlyphRange({k, 0}).x();
    const int glyphs = m_layoutManager->numberOfGlyphs();
    const QRectF line = m_layoutManager->lineFragmentRectForGlyphAtIndex(std::min(k, glyphs - 1));
    // Probes 2 units below the line: with its top at 20 and a height of 14 the point tested is at
    // 36. If that finds nothing beyond k, the caret goes to the end of the text.
    const int d = characterLocationAtRectPoint(QPointF(x, line.y() + line.height() + 2));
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
    // The end stays and the start moves: {10, 5} with a target of 4 becomes {4, 11}.
    setSelectedRange({up, std::max(0, old.end() - up)});
}

void RZTextView::moveDownAndModifySelection()
{
    const RZTextRange old = selectedRange();
    const int down = moveDownLocation();
    // The start stays and the end moves: {10, 5} with a target of 30 becomes {10, 20}.
    setSelectedRange({old.location, std::max(0, down - old.location)});
}

void RZTextView::updateDragInsertionIndicatorWith(const QPointF &point)
{
    int index = characterLocationAtPointOrNot(textPointFromViewPoint(point), nullptr);
    // -1 is the value for no drop mark, which the caret and the vertical moves test for, so lower
    // results are folded into it.
    if (index < -1)
        index = -1;
    m_lastDrawInsertionPointOnDrag = m_drawInsertionPointOnDrag;
    m_drawInsertionPointOnDrag = index;
    // The mark is redrawn at once, but only when it has moved to another index, as drag moves
    // within one character change nothing on screen.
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
    // The caret shows at once after each move or edit, so it does not vanish while someone types.
    m_caretOn = true;
    // The flash time covers a whole on and off cycle, so the timer runs at half of it: 1000 ms
    // toggles every 500. A time of zero or less means a steady caret.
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

// The common last step of edits and caret moves alike, so selectionChanged is also sent when only
// the text has changed.
void RZTextView::afterEdit()
{
    restartCaretBlink();
    scrollRangeToVisible(selectedRange());
    update();
    emit selectionChanged();
}

void RZTextView::insertText(const QString &text)
{
    if (!m_editable)
        return;
    QString clean = text;
    // A single-line view holds one paragraph, so each break character becomes a space before it
    // could start another one.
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
    // QTextCursor ignores a position outside the text, so the target is brought into range first.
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
    // End stops before the paragraph break, since the position after it belongs to the next line.
    // For a line from 10 to 16 whose break is at 15 the caret goes to 15.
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
    // A block's length counts its separator. Another paragraph following, "abc" at 0 selects 0 to
    // 4, break included. The last paragraph has no break to select, so there it is 0 to 3.
    const int end = block.position() + block.length() - (block.next().isValid() ? 0 : 1);
    m_cursor.setPosition(block.position());
    m_cursor.setPosition(end, QTextCursor::KeepAnchor);
    afterEdit();
}

void RZTextView::mousePressEvent(QMouseEvent *event)
{
    finishComposing();
    const QPointF inView = viewPointFromWidget(event->position());
    // The widget is the bounding box of a view that may be turned, so a press can hit the widget
    // and miss the view. Such a press is ignored and passed on to the parent.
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
        m_afterDoubleClick = false;
        selectParagraphAt(characterLocationAtPoint(point));
        // Without this, the next mouse move with the button down would extend from the paragraph
        // selection.
        m_mouseSelecting = false;
        return;
    }
    m_afterDoubleClick = false;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // A press on the selection may start dragging it; where the button
    // comes up without a drag, the caret goes.
    if (!extend && m_cursor.hasSelection() && rangeContainsPoint(selectedRange(), point)) {
        // Whether this is a click or a drag is not known yet: mouseMoveEvent() decides for a drag,
        // mouseReleaseEvent() for a click. Until then the selection stays.
        m_dragPending = true;
        m_dragStartPoint = event->position();
        return;
    }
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
    m_mouseSelecting = false;
    // Remembered so that mousePressEvent() can recognise a third click by its time and place.
    m_afterDoubleClick = true;
    m_doubleClickTime = event->timestamp();
    m_doubleClickPoint = event->position();
}

void RZTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragPending && (event->buttons() & Qt::LeftButton)) {
        // Small movements of the hand do not start a drag. The press stays pending until the
        // system's drag distance is reached.
        if ((event->position() - m_dragStartPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragPending = false;
            dragSelection();
        }
        return;
    }
    if (!m_mouseSelecting || !(event->buttons() & Qt::LeftButton))
        return;
    setCursorPosition(characterIndexForInsertionAtPoint(textPointFromViewPoint(viewPointFromWidget(event->position()))), true);
}

void RZTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragPending) {
        m_dragPending = false;
        setCursorPosition(characterIndexForInsertionAtPoint(textPointFromViewPoint(viewPointFromWidget(event->position()))),
                          false);
    }
    m_mouseSelecting = false;
}

void RZTextView::dragSelection()
{
    // Null means nothing is selected, and then there is nothing to drag.
    QMimeData *mime = mimeDataForSelection();
    if (!mime)
        return;
    // The dragged text, followed through whatever the drop does to it.
    m_draggedText = m_cursor;
    // No drag image: the pointer alone shows the drag.
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec() runs its own event loop, so a drop on this view is handled by dropEvent() before it
    // returns. A read-only view offers only a copy.
    const Qt::DropAction action =
        drag->exec(m_editable ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction, Qt::CopyAction);
    // Moved into another view: the text leaves this one. A move within
    // this view was done by the drop.
    if (action == Qt::MoveAction && drag->target() != this && m_editable && m_draggedText.hasSelection()) {
        m_draggedText.removeSelectedText();
        afterEdit();
    }
    // A null cursor tells dropEvent() that no drag of this view's own text is under way.
    m_draggedText = QTextCursor();
}

bool RZTextView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the view types or edits with are its own, not the menus'.
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift and the keypad flag do not make a key a shortcut, so capitals and keypad digits
        // still count as typing. Accepting the override makes Qt deliver the key as an ordinary
        // key press.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (mods == Qt::NoModifier || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)
            || key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll)
            || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
            || (key->key() == Qt::Key_Period && (key->modifiers() & Qt::ControlModifier))) {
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

void RZTextView::keyPressEvent(QKeyEvent *event)
{
    finishComposing();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool word = mods & Qt::ControlModifier;
    // Ctrl with the period, and Enter on the keypad, end editing. The keypad Enter is caught here,
    // so it never inserts a paragraph below.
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

    const auto move = [&](QTextCursor::MoveOperation op) {
        m_cursor.movePosition(op, shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        afterEdit();
    };
    switch (event->key()) {
    case Qt::Key_Left:
        return move(word ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter);
    case Qt::Key_Right:
        return move(word ? QTextCursor::NextWord : QTextCursor::NextCharacter);
    // Up and Down go through the layout manager's lines rather than the cursor's own movement, and
    // keep the caret's x.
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
    // The keys handled above also move, select and copy in a read-only view. Those below change
    // the text.
    if (!m_editable) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        // With nothing selected, the character or word before the caret is selected first and then
        // removed. At the start of the text the selection stays empty and nothing is removed.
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
        // Left unhandled in a single-line view, so that a parent can make use of Return.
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
    // Keys held with Ctrl or Meta and unprintable characters are not typed in. They go on to the
    // parent.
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
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        // The replaced part is given relative to the caret: with the caret at 10, a start of -3
        // and a length of 3 select 7 to 10, and insertText() then overwrites it.
        if (event->replacementLength() > 0) {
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
    // Comes after the commit, so that a new composition starts behind the text just committed.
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
    // The clone has the same characters as the text, so a position in one is valid in the other.
    const int at = m_cursor.position();
    QTextCursor insert(shown.get());
    insert.setPosition(at);
    // Composed text looks as typed text would there, with an underline added. Formats sent by the
    // input method are merged over that below.
    QTextCharFormat format = m_cursor.charFormat();
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    insert.insertText(preedit, format);
    int caret = int(preedit.length());
    m_preeditCaretVisible = true;
    for (const QInputMethodEvent::Attribute &a : attributes) {
        if (a.type == QInputMethodEvent::Cursor) {
            caret = std::clamp(a.start, 0, int(preedit.length()));
            // A cursor attribute of length 0 asks for a hidden caret, which paintEvent() respects.
            m_preeditCaretVisible = a.length > 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat f = a.value.value<QTextFormat>().toCharFormat();
            // The range is cut to the composed text: start 2 and length 5 in "abcd" give 2 to 4.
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
    // The real text and cursor are put aside before the members are turned to the copy.
    // endPreedit() restores them from here.
    m_storageUnderPreedit = m_textStorage;
    m_cursorUnderPreedit = m_cursor;
    m_textStorage = shown.get();
    m_layoutManager->setTextStorage(shown.get());
    m_cursor = QTextCursor(shown.get());
    m_cursor.setPosition(at + caret);
    m_preeditText = preedit;
    // Moving the pointer transfers ownership without moving the document, so the plain pointers
    // set above stay valid.
    m_shownWithPreedit = std::move(shown);
    invalidateTextContainers();
}

void RZTextView::endPreedit()
{
    if (!m_shownWithPreedit)
        return;
    // The layout manager is turned back to the real text before the copy is deleted below, or it
    // would be left pointing at a deleted document.
    if (m_storageUnderPreedit) {
        m_textStorage = m_storageUnderPreedit;
        m_cursor = m_cursorUnderPreedit;
        m_layoutManager->setTextStorage(m_textStorage);
    }
    m_storageUnderPreedit = nullptr;
    m_cursorUnderPreedit = QTextCursor();
    m_shownWithPreedit.reset();
    m_preeditText.clear();
    m_preeditCaretVisible = true;
    invalidateTextContainers();
}

// Returns at once when nothing is being composed, so it can stand at the head of any operation on
// the text.
void RZTextView::finishComposing()
{
    if (!m_shownWithPreedit)
        return;
    // Anything else done to the view keeps what was composed, as typed,
    // and the input method starts afresh.
    const QString composed = m_preeditText;
    endPreedit();
    // The composition has already been ended here, so whatever the input method sends in answer to
    // the reset meets the real text and cursor.
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->reset();
    insertText(composed);
}

QVariant RZTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Finding the caret may bring the layout up to date, which a const method cannot do directly.
    auto *self = const_cast<RZTextView *>(this);
    const QTextCursor &typed = m_storageUnderPreedit ? m_cursorUnderPreedit : m_cursor;
    switch (query) {
    case Qt::ImEnabled:
        return m_editable;
    case Qt::ImCursorRectangle: {
        // In this widget's pixels, however the view is zoomed or turned.
        const std::optional<QPainterPath> caret = self->computeCursorPath();
        // The caret is a thin line, and an upright one has a bounding box without width. One unit
        // on each side makes it a real rectangle.
        return caret ? textToWidgetTransform().mapRect(caret->boundingRect().adjusted(-1, 0, 1, 0)) : QRectF();
    }
    // The text around the caret, without what is being composed.
    case Qt::ImCursorPosition:
        // Counted from the start of the paragraph, to match the surrounding text reported below:
        // position 25 in a paragraph starting at 20 gives 5.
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
    // Composed text is committed first, so the host and the listeners of textDidEndEditing see the
    // finished text.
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

void RZTextView::insertFromMimeData(const QMimeData *mime, bool plainOnly)
{
    if (!mime || !m_editable)
        return;
    if (!plainOnly) {
        // RTF is preferred to plain text. If the reader rejects one type the next is tried, and
        // the plain text after that.
        for (const char *type : kRtfMimeTypes) {
            if (!mime->hasFormat(QLatin1String(type)))
                continue;
            const std::unique_ptr<QTextDocument> rich = RtfReader::read(mime->data(QLatin1String(type)));
            if (!rich)
                continue;
            if (!m_multiline) {
                // Goes in as plain text, so that insertText() can turn the paragraph breaks into
                // spaces.
                insertText(rich->toPlainText());
                return;
            }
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

// The caller has to hand the result over: the clipboard or the drag becomes its owner.
QMimeData *RZTextView::mimeDataForSelection() const
{
    if (!m_cursor.hasSelection())
        return nullptr;
    auto *mime = new QMimeData;
    const QTextDocumentFragment fragment = m_cursor.selection();
    mime->setText(fragment.toPlainText());
    QTextDocument selection;
    // Runs without a font of their own are written in the document's default font, so the
    // temporary document needs the same one as the text.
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
    // The copy has to come before the removal, which clears the selection it is made from.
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
    // The host may run an undo of its own. The document's history is used only when there is no
    // host or it declines.
    if (m_host && m_host->undoForTextView(this, false))
        return;
    // Passing the cursor moves it to where the undone change took place, and afterEdit() then
    // scrolls there.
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
    // Colours the selection or, without one, what is typed next.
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

void RZTextView::modifyFont(const RZTagThing &sender)
{
    finishComposing();
    if (!m_editable || (sender.tag() != RZTagThing::SizeUpFontTag && sender.tag() != RZTagThing::SizeDownFontTag))
        return;
    const qreal step = sender.tag() == RZTagThing::SizeUpFontTag ? 1 : -1;
    // Computes the change from each run's own size, so mixed sizes keep their difference: 10 and
    // 14 points become 11 and 15. The limits are the ones RtfWriter applies.
    const auto resized = [&](const QTextCharFormat &f) {
        QTextCharFormat change;
        const QFont font = f.font().resolve(m_textStorage->defaultFont());
        change.setFontPointSize(std::clamp(font.pointSizeF() + step, 1.0, 1600.0));
        return change;
    };
    if (!m_cursor.hasSelection()) {
        m_cursor.mergeCharFormat(resized(m_cursor.charFormat()));
        return;
    }
    const RZTextRange selection = selectedRange();
    // Groups the changes to all runs, so that one undo takes them back together.
    m_cursor.beginEditBlock();
    for (const rzattributedstring::FormatRun &run : rzattributedstring::formatRuns(*m_textStorage)) {
        // Only the part of the run inside the selection changes: a run from 0 to 8 and a selection
        // from 5 to 12 give 5 to 8.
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

bool RZTextView::performAction(const QString &selector)
{
    // Done before the validation below, so that the undo and selection checks look at the real
    // text and not at the copy.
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
    const auto it = actions.constFind(selector);
    // False covers both an unknown selector and an action that is not possible just now.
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
    // With a host, undo counts as possible even if the text has no history, since the host may
    // have something to undo.
    if (selector == u"undo:")
        return m_textStorage->isUndoAvailable() || m_host;
    if (selector == u"redo:")
        return m_textStorage->isRedoAvailable() || m_host;
    // Any other name is reported as allowed, even one that performAction() does not know, which is
    // why that method also looks the name up.
    return true;
}

// --- Dragging into the view -----------------------------------------------------

void RZTextView::moveDraggedTextTo(int index)
{
    const int start = m_draggedText.selectionStart(), end = m_draggedText.selectionEnd();
    // Dropped onto itself: nothing moves.
    if (!m_editable || (index >= start && index <= end))
        return;
    const QTextDocumentFragment fragment = m_draggedText.selection();
    QTextCursor target(m_textStorage);
    target.setPosition(std::clamp(index, 0, rzattributedstring::textLength(*m_textStorage)));
    // Removal and insertion form one undo step.
    m_cursor.beginEditBlock();
    m_draggedText.removeSelectedText(); // the target cursor follows
    // Read after the removal, which shifts later positions: moving "bc" of "abcdef" to index 5
    // leaves "adef" with the target at 3, and the result is "adebcf".
    const int at = target.position();
    m_cursor.setPosition(at);
    m_cursor.insertFragment(fragment);
    // The caret stands behind the inserted text, so moving it back to the start with the anchor
    // kept leaves the moved text selected.
    m_cursor.setPosition(at, QTextCursor::KeepAnchor);
    m_cursor.endEditBlock();
    afterEdit();
}

void RZTextView::dragEnterEvent(QDragEnterEvent *event)
{
    finishComposing();
    if (m_editable && (event->mimeData()->hasText() || event->mimeData()->hasFormat(QLatin1String(kRtfMimeTypes[0]))))
        event->acceptProposedAction();
}

void RZTextView::dragMoveEvent(QDragMoveEvent *event)
{
    updateDragInsertionIndicatorWith(viewPointFromWidget(event->position()));
    event->acceptProposedAction();
}

void RZTextView::dragLeaveEvent(QDragLeaveEvent *)
{
    cleanUpAfterDragOperation();
}

void RZTextView::dropEvent(QDropEvent *event)
{
    // Has to come before the index is worked out, because committing a composition changes the
    // text and its positions.
    finishComposing();
    const QPointF point = textPointFromViewPoint(viewPointFromWidget(event->position()));
    const int index = characterIndexForInsertionAtPoint(point);
    cleanUpAfterDragOperation();
    if (event->source() == this && !m_draggedText.isNull()) {
        moveDraggedTextTo(index);
        // Reports a move even though the drag proposes a copy by default. dragSelection() sees
        // this view as the target and does not remove the text a second time.
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    // Placing the caret clears any selection, so text dropped from elsewhere is added and replaces
    // nothing.
    m_cursor.setPosition(std::clamp(index, 0, rzattributedstring::textLength(*m_textStorage)));
    insertFromMimeData(event->mimeData(), m_handlePlainTextOnly);
    event->acceptProposedAction();
}
