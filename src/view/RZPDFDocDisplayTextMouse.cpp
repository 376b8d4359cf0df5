/*
 * Turns a press, drag and release over page text into a selection kept in the view's
 * RZPDFDocDisplaySelection, either a range of characters or a rectangle on one page. The press
 * stores the range it took, each drag step rebuilds the selection from that stored range and the
 * pointer, and the release runs a last drag step, orders the ends, and then opens an address or
 * passes the selection on for highlighting. Points go from widget to view to page to engine space
 * before text is looked up. Stored ranges name their last character inclusively, and -1 stands for
 * none.
 */
#include "view/RZPDFDocDisplayTextMouse.h"
#include "view/RZPDFDocDisplayEditor.h"

#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFTextPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/InputMapping.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayInputHandler.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// A negative page and a view without a document both give null, so callers can pass on a page
// number of -1 without checking it first.
RZPDFPagePtr pageAt(const RZPDFDocDisplay &view, int page)
{
    const RZPDFDocument *document = view.document();
    return document && page >= 0 ? document->pageAtIndex(page) : nullptr;
}

// The engine page of a shown page, its text prepared for selection, and a
// page point in its coordinates; no engine page for a page without one.
struct PreparedPage {
    RZPDFPage::EnginePage engine;
    QPointF at;
};

// Calls prepareForSelection before handing the engine page out, so the text lookups built on it
// need not do so. The point comes in page space and leaves in engine space. Callers that want only
// the engine page leave it at its default and ignore `at`.
PreparedPage prepared(const RZPDFDocDisplay &view, int page, const QPointF &point = {})
{
    const RZPDFPagePtr p = pageAt(view, page);
    const RZPDFPage::EnginePage engine = p ? p->pdfPage() : nullptr;
    if (!engine)
        return {};
    engine->prepareForSelection();
    return {engine, RZPDFViewGeometry::pageToEngineTransform(*p).map(point)};
}

// Only addresses a browser or mail program opens safely leave the
// application; page text may name anything.
bool isSafeAddress(const QUrl &url)
{
    // QUrl adds no scheme of its own here, so text that reads like a bare host name has an empty
    // scheme and is turned down, as is a file address.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"mailto");
}

} // namespace

RZPDFDocDisplayTextMouse::RZPDFDocDisplayTextMouse(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayTextMouse"));
}

int RZPDFDocDisplayTextMouse::charPositionInPage(int page, const QPointF &point) const
{
    const PreparedPage p = prepared(m_view, page, point);
    if (!p.engine)
        return -1;
    const int hit = p.engine->charPositionForPoint(p.at);
    // A miss only means that no character box holds the point. The nearest character then stands
    // in, so a caller that must know whether the pointer is really on text has to test for that
    // itself, as openAddressAt does with the bounds.
    return hit >= 0 ? hit : p.engine->closestCharPositionForPoint(p.at);
}

int RZPDFDocDisplayTextMouse::hitInPage(int page, const QPointF &point) const
{
    // Words and lines are grown around a character, so they need a character's index. A caret
    // position lies between characters and suits only the zero-length ranges that
    // expandRangeInPage makes for single characters.
    if (m_granularity != Character)
        return charPositionInPage(page, point);
    const PreparedPage p = prepared(m_view, page, point);
    return p.engine ? p.engine->caretPositionForPoint(p.at) : -1;
}

bool RZPDFDocDisplayTextMouse::hasCharPositionInPage(int page, const QPointF &point) const
{
    const PreparedPage p = prepared(m_view, page, point);
    return p.engine && p.engine->charPositionForPoint(p.at, nullptr, 5.0) >= 0;
}

bool RZPDFDocDisplayTextMouse::isOnAddress(int page, const QPointF &point) const
{
    const PreparedPage p = prepared(m_view, page, point);
    const int position = p.engine ? p.engine->charPositionForPoint(p.at) : -1;
    // There is no fall-back to the nearest character, unlike in charPositionInPage, so a point in
    // the margin beside an address does not count as being on it.
    return position >= 0 && !p.engine->clickableURLForCharPosition(position).isEmpty();
}

int RZPDFDocDisplayTextMouse::pageLength(int page) const
{
    const PreparedPage p = prepared(m_view, page);
    return p.engine ? int(p.engine->pageString().size()) : 0;
}

RZPDFDocDisplayTextMouse::CharRange RZPDFDocDisplayTextMouse::expandRangeInPage(int page, int c) const
{
    // A failed lookup passes through as a default range, so callers can nest hitInPage inside this
    // call and test found() once. The result depends on m_granularity, which wordForLookupAt
    // changes for the length of one call.
    if (c < 0)
        return {};
    switch (m_granularity) {
    case Character:
        // The zero length marks a place between characters. Code that derives an inclusive end
        // from it gets c - 1, which is why the callers hold the end to a lower limit.
        return {c, 0};
    case Word: {
        const RZPDFPagePtr p = pageAt(m_view, page);
        const RZPDFPage::EnginePage engine = p ? p->pdfPage() : nullptr;
        const QString text = engine ? engine->pageString() : QString();
        if (text.isEmpty())
            return {};
        // Keeps the index on a character. At the very end of the text the finder would have no
        // next boundary to move to.
        c = std::min(c, int(text.size()) - 1);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        finder.setPosition(c);
        // When c already starts a word, stepping back would land on the piece before it, so c
        // itself is used. In "one two", c = 5 steps back to 4 and c = 4 stays, and both give {4,
        // 3}; c = 3 is the space alone, {3, 1}.
        const qsizetype start = finder.isAtBoundary() ? c : finder.toPreviousBoundary();
        // Looking for the start may have moved the finder, so it goes back to c before the end is
        // sought.
        finder.setPosition(c);
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = text.size();
        return {int(std::max<qsizetype>(0, start)), int(end - std::max<qsizetype>(0, start))};
    }
    case Line: {
        const RZPDFPagePtr p = pageAt(m_view, page);
        const RZPDFPage::EnginePage engine = p ? p->pdfPage() : nullptr;
        if (!engine)
            return {};
        // The query covers the single character c. Should it give several lines, the last one is
        // taken.
        const std::vector<KWPDFBaseline> lines = engine->baselinesFromCharPosition(c, c);
        if (lines.empty())
            return {};
        return {lines.back().start, lines.back().length};
    }
    default:
        return {0, 0};
    }
}

RZPDFDocDisplayTextMouse::End RZPDFDocDisplayTextMouse::nearerEnd(int page, const CharRange &range, int pageLength,
                                                                  int startPage, int startChar, int endPage,
                                                                  int endChar)
{
    // A page without text still counts as one unit.
    const float length = float(std::max(1, pageLength));
    // Distances are signed: s is negative before the selection's start and e is positive past its
    // end. With 100 characters on the page and 20 to 80 selected, a caret at 60 gives s = 0.4 and
    // e = -0.2, so the end moves; at 40 it gives 0.2 and -0.4, so the start moves. A tie goes to
    // the start. The tests expect the start to lie before the end, the order mouseUp stores.
    const float s = page == startPage ? float(range.location - startChar) / length : float(page - startPage);
    const float e = page == endPage ? float(range.location + range.length - endChar) / length : float(page - endPage);
    // A page after the selection's last one gives e of at least 1, so the end moves however far
    // away the start is.
    if (e >= 1)
        return End::End;
    if (s < 0)
        return End::Start;
    return std::abs(e) >= s ? End::Start : End::End;
}

// The end that stays is read back from the current selection, so repeated calls during a Shift
// drag build on each other. A moved start takes the range's first character and a moved end its
// last: with 3 to 8 selected, a caret at 12 sets the end to 11, the character before it.
void RZPDFDocDisplayTextMouse::extendTo(int page, const CharRange &range)
{
    const End end = nearerEnd(page, range, pageLength(page), m_view.selection().textRange().startPage,
                              m_view.selection().textRange().startChar, m_view.selection().textRange().endPage,
                              m_view.selection().textRange().endChar);
    if (end == End::Start)
        m_view.selection().setTextRange({page, range.location, m_view.selection().textRange().endPage,
                                m_view.selection().textRange().endChar});
    else
        m_view.selection().setTextRange({m_view.selection().textRange().startPage, m_view.selection().textRange().startChar, page,
                                std::max(0, range.location + range.length - 1)});
}

QPointF RZPDFDocDisplayTextMouse::viewPoint(const QMouseEvent &event) const
{
    return m_view.geometry().widgetToView(event.position());
}

void RZPDFDocDisplayTextMouse::mouseDown(const QMouseEvent &event, const QPointF &downMouse, int clickCount)
{
    RZPDFDocDisplayTextSelection &geometry = RZPDFDocDisplayTextSelection::of(m_view);
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const platform::InputModifiers modifiers = platform::InputModifiers::from(event.modifiers());
    const int editing = int(m_view.startingPageInView());
    m_downMouse = downMouse;
    m_shiftDown = modifiers.shift;
    // A Shift press keeps the granularity of the gesture it extends, so after a double click it
    // moves an end by whole words. A fourth or later click in a row still takes the line.
    if (!modifiers.shift)
        m_granularity = clickCount == 2 ? Word : clickCount >= 3 ? Line : Character;

    if (modifiers.option) {
        geometry.setCharSelectionNeedsDisplay();
        // The rectangle is the whole selection: what flowed before goes, or
        // copy and markup would still take it.
        m_view.selection().setTextRange({-1, -1, -1, -1});
        // The empty rectangle already carries its page, and a page of 0 or more is what
        // mouseDragged and mouseUp test to follow the rectangle instead of the text.
        selection.setRectCharSelection({editing, QRectF(downMouse, QSizeF(0, 0))});
        geometry.setCharSelectionNeedsDisplay();
        return;
    }

    const CharRange hit = expandRangeInPage(editing, hitInPage(editing, downMouse));
    // Another click on the word or line already selected changes nothing.
    if (hit.found() && m_view.selection().textRange().startPage == editing && m_view.selection().textRange().endPage == editing
        && hit.location == m_view.selection().textRange().startChar && hit.last() == m_view.selection().textRange().endChar
        && !modifiers.shift)
        return;
    geometry.setCharSelectionNeedsDisplay();
    selection.setRectCharSelection({});

    // Extending needs a selection to extend and text under the pointer. Without both, a Shift
    // press falls through and starts a new selection like a plain one.
    if (modifiers.shift && m_view.selection().textRange().startChar != -1 && hit.found()) {
        extendTo(editing, hit);
    } else {
        if (clickCount <= 1)
            m_view.selection().setStackedSelectionHighlight(false);
        const int startPage = hit.found() ? editing : -1;
        // A press that found nothing stores -1 for both pages. For a caret press the max keeps
        // both ends at the same index, which mouseUp recognises as a click without a drag.
        m_view.selection().setTextRange({startPage, hit.location, startPage, std::max(hit.location, hit.last())});
        m_initialRange = hit;
        // This press began a new selection even if Shift was held, so the drag must grow from
        // m_initialRange and not move the nearer end.
        m_shiftDown = false;
    }
    geometry.setCharSelectionNeedsDisplay();
}

void RZPDFDocDisplayTextMouse::mouseDragged(const QMouseEvent &event)
{
    RZPDFDocDisplayTextSelection &geometry = RZPDFDocDisplayTextSelection::of(m_view);
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const QPointF inView = viewPoint(event);
    // A drag past the edge of the visible part scrolls the view until the pointer's spot shows, so
    // the selection can go on beyond it.
    if (!m_view.visibleRect().contains(inView))
        m_view.scrollRectToVisible(QRectF(inView, QSizeF(1, 1)));
    const int page = int(m_view.selectedPageAtPoint(inView));
    const QPointF location = RZPDFViewGeometry::viewToPage(inView, m_view.viewRectForPageNo(page));

    RZPDFDocDisplaySelection::RectCharSelection rect = selection.rectCharSelection();
    // Only the page of the press qualifies, because m_downMouse is in that page's space. A drag
    // that extends a selection with Shift stays a text drag.
    if (rect.page < 0 && platform::InputModifiers::from(event.modifiers()).option && !m_shiftDown
        && page == m_view.startingPageInView()) {
        // Alt pressed once the drag was under way (the window manager may
        // take Alt at the press) turns it into a rectangle all the same.
        m_view.selection().setTextRange({-1, -1, -1, -1});
        rect = {page, QRectF(m_downMouse, QSizeF(0, 0))};
    }
    if (rect.page >= 0) {
        // The rectangle belongs to one page; while the pointer is over another, it keeps its last
        // size.
        if (page != rect.page)
            return;
        geometry.setCharSelectionNeedsDisplay();
        // Built from the smaller coordinates and absolute differences, so it is never negative
        // whichever way the drag goes: from (100, 50) to (40, 90) it starts at (40, 50) and
        // measures 60 by 40.
        rect.rect = QRectF(QPointF(std::min(m_downMouse.x(), location.x()), std::min(m_downMouse.y(), location.y())),
                           QSizeF(std::abs(location.x() - m_downMouse.x()), std::abs(location.y() - m_downMouse.y())));
        selection.setRectCharSelection(rect);
        geometry.setCharSelectionNeedsDisplay();
        return;
    }

    const CharRange at = expandRangeInPage(page, hitInPage(page, location));
    if (!at.found())
        return;
    geometry.setCharSelectionNeedsDisplay();
    if (m_shiftDown) {
        // With the selection gone there is no end to measure from, and extendTo would take the -1
        // for a position.
        if (m_view.selection().textRange().startChar != -1)
            extendTo(page, at);
    } else if (m_initialRange.found()) {
        const int editing = int(m_view.startingPageInView());
        if (page == editing) {
            // The union of the press's range and the pointer's, so the word or line first taken
            // stays selected when the drag turns back. A press at caret 5 dragged to 9 gives 5 to
            // 8, and dragged to 2 gives 2 to 4; the word {4, 3} dragged to the word {10, 5} gives
            // 4 to 14.
            const int from = std::min(at.location, m_initialRange.location);
            const int to = std::max(at.location + at.length, m_initialRange.location + m_initialRange.length) - 1;
            m_view.selection().setTextRange({editing, from, editing, std::max(from, to)});
        } else if (page > editing) {
            // Across pages the earlier page is stored as the start, so a drag to a later page runs
            // from the first character of the press's range to the pointer. The branch below does
            // the reverse, ending at the last character the press took.
            m_view.selection().setTextRange({editing, m_initialRange.location, page, std::max(0, at.last())});
        } else {
            m_view.selection().setTextRange({page, at.location, editing, std::max(m_initialRange.location, m_initialRange.last())});
        }
    }
    geometry.setCharSelectionNeedsDisplay();
}

// The position may be merely the nearest character to the click, so the address opens only when
// that character's bounds hold the point too.
void RZPDFDocDisplayTextMouse::openAddressAt(int page, int position, const QPointF &point) const
{
    const RZPDFPagePtr p = pageAt(m_view, page);
    const RZPDFPage::EnginePage engine = p ? p->pdfPage() : nullptr;
    if (!engine || position < 0)
        return;
    const QString address = engine->clickableURLForCharPosition(position);
    if (address.isEmpty())
        return;
    QRectF bounds = RZPDFDocDisplayTextSelection::of(m_view).boundsForCharRange({position, position == 0 ? 2 : 1}, page);
    // A box without width could hardly contain the click, so it is made as wide as it is high.
    if (bounds.width() == 0)
        bounds.setWidth(bounds.height());
    const QUrl url(address);
    if (bounds.contains(point) && isSafeAddress(url))
        QDesktopServices::openUrl(url);
}

void RZPDFDocDisplayTextMouse::mouseUp(const QMouseEvent &event)
{
    // Brings the selection up to the place of release, which the last move event may not have
    // reached.
    mouseDragged(event);
    if (m_view.selection().rectCharSelection().page >= 0) {
        if (m_view.tool().highlights())
            m_view.editor().highlightTextSelection();
        return;
    }
    int startPage = m_view.selection().textRange().startPage, endPage = m_view.selection().textRange().endPage;
    int startChar = m_view.selection().textRange().startChar, endChar = m_view.selection().textRange().endChar;
    if (startPage > endPage) {
        std::swap(startPage, endPage);
        std::swap(startChar, endChar);
    } else if (startPage == endPage) {
        // Puts a backward range on one page in order, so 9 to 4 becomes 4 to 9. An end of -1 is
        // not a smaller index but a missing one, and takes the start's value.
        if (endChar >= 0 && endChar < startChar)
            std::swap(startChar, endChar);
        else if (endChar == -1)
            endChar = startChar;
    }
    m_view.selection().setTextRange({startPage, startChar, endPage, endChar});

    // Equal ends mean that nothing was dragged over: the gesture counts as a click, which clears
    // the selection and may open an address.
    if (startPage == endPage && startChar == endChar) {
        m_view.selection().selectNoneText();
        // The address under the pointer, whichever side of a character's
        // middle it was let go.
        const QPointF point = RZPDFViewGeometry::viewToPage(viewPoint(event), m_view.viewRectForPageNo(startPage));
        openAddressAt(startPage, charPositionInPage(startPage, point), point);
        return;
    }
    if (m_view.tool().highlights() && startPage != -1 && startChar != -1 && endChar != -1)
        m_view.editor().highlightTextSelection();
}

std::optional<RZPDFDocDisplayTextMouse::LookupWord> RZPDFDocDisplayTextMouse::wordForLookupAt(const QPointF &viewPoint)
{
    const RZPDFDocument *document = m_view.document();
    if (!document || document->pageCount() <= 0)
        return std::nullopt;
    const int page = int(m_view.selectedPageAtPoint(viewPoint));
    const QRectF pageRect = m_view.viewRectForPageNo(page);
    // Only a word the pointer is on, not the nearest one somewhere on the page.
    if (!pageRect.contains(viewPoint)
        || !hasCharPositionInPage(page, RZPDFViewGeometry::viewToPage(viewPoint, pageRect)))
        return std::nullopt;
    const RZPDFPagePtr p = pageAt(m_view, page);
    const RZPDFPage::EnginePage engine = p ? p->pdfPage() : nullptr;
    if (!engine)
        return std::nullopt;
    // expandRangeInPage reads the granularity from the member, so it is switched to words for this
    // one call and put back before any return, leaving a gesture in progress as it was.
    const int granularity = m_granularity;
    m_granularity = Word;
    const CharRange word =
        expandRangeInPage(page, charPositionInPage(page, RZPDFViewGeometry::viewToPage(viewPoint, pageRect)));
    m_granularity = granularity;
    if (!word.found() || word.length <= 1)
        return std::nullopt;
    // The baseline lies above the bottom of the glyph boxes by the font's descent.
    const QRectF bounds = RZPDFDocDisplayTextSelection::of(m_view).boundsForCharRange(word, page);
    const auto text = engine->textPage();
    // The word's position in the page string serves as an index into the engine's character list,
    // so the two must run in step.
    const KWPDFTextPage::Character &first = text->characters[size_t(word.location)];
    const QPointF origin = RZPDFViewGeometry::engineToPageTransform(*p).map(first.origin);
    // Without a recorded origin for the first character, the smaller y of the word's bounds stands
    // in for the baseline.
    const double y = first.origin.isNull() ? bounds.top() : origin.y();
    return LookupWord{engine->pageString().mid(word.location, word.length),
                      RZPDFViewGeometry::pageToView(QPointF(bounds.left(), y), pageRect)};
}
