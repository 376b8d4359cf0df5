/*
 * Works out which characters the view's selection covers, where they lie on the page and what text
 * they give for the clipboard. The selection is kept in RZPDFDocDisplaySelection as a range of
 * characters or a rectangle. A range is clamped to each page's text, then becomes one rectangle
 * per line, four corner points per rectangle, and finally page coordinates. A rectangle goes the
 * other way, into engine space, where it is cut into pieces of lines that serve both the drawn
 * outline and the text. Engine space has y pointing up, so a QRectF's bottom() is its upper edge
 * there.
 */
#include "view/RZPDFDocDisplayTextSelection.h"

#include "foundation/KWLogging.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFTextPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFPageTextEdit.h"
#include "model/edits/RZPDFTextHitsEdit.h"
#include "render/RZPDFViewGeometry.h"
#include "text/RtfWriter.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

using ledrin::RtfWriter;

namespace {

using CharRange = RZPDFDocDisplayTextSelection::CharRange;

// Prepares the page's text before it is read, and gives null for a negative page, no document or
// no engine page. The methods here that read page text get their engine page through it.
RZPDFPage::EnginePage preparedEngine(const RZPDFDocDisplay &view, int page)
{
    const RZPDFDocument *document = view.document();
    const RZPDFPagePtr p = document && page >= 0 ? document->pageAtIndex(page) : nullptr;
    RZPDFPage::EnginePage engine = p ? p->pdfPage() : nullptr;
    if (engine)
        engine->prepareForSelection();
    return engine;
}

QTransform engineToPage(const RZPDFDocDisplay &view, int page)
{
    const RZPDFDocument *document = view.document();
    const RZPDFPagePtr p = document && page >= 0 ? document->pageAtIndex(page) : nullptr;
    // The identity for a missing page can be mapped through and inverted like any other transform,
    // so callers need no check.
    return p ? RZPDFViewGeometry::engineToPageTransform(*p) : QTransform();
}

// Upper left, upper right, lower left, lower right of an engine rectangle
// (y up).
void appendCorners(QList<QPointF> &points, const QRectF &r)
{
    // The order is fixed: pathForCharSelectionInPage relies on it to trace the outline. QRectF(10,
    // 20, 30, 12) gives (10, 32), (40, 32), (10, 20), (40, 20).
    points << QPointF(r.left(), r.bottom()) << QPointF(r.right(), r.bottom()) << QPointF(r.left(), r.top())
           << QPointF(r.right(), r.top());
}

bool isValidPoint(const QPointF &p)
{
    // Catches NaN and infinite coordinates, which must not get into a painter path.
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

QString pointsDescription(const QList<QPointF> &points)
{
    QStringList parts;
    for (const QPointF &p : points)
        parts << QStringLiteral("{%1, %2}").arg(p.x()).arg(p.y());
    return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// The formats are cut along with the string. Text appended later starts at the new end, and a
// format still reaching past it would spill onto that text. With "ab" and two spaces, a format {0,
// 4} shrinks to {0, 2} and one at {3, 1} goes.
void chopTrailingWhitespace(KWPDFRichText &text)
{
    int size = int(text.string.size());
    while (size > 0 && text.string.at(size - 1).isSpace())
        --size;
    text.string.truncate(size);
    // Runs from the back so that removing an entry does not shift those still to be visited.
    for (qsizetype i = text.formats.size() - 1; i >= 0; --i) {
        QTextLayout::FormatRange &f = text.formats[i];
        if (f.start >= size)
            text.formats.removeAt(i);
        else
            f.length = std::min(f.length, size - f.start);
    }
}

} // namespace

// `to` is the last character taken, not the one after it; callers pass range.last() or an
// inclusive end index.
KWPDFRichText RZPDFDocDisplayTextSelection::richSubstring(const KWPDFRichText &rich, int from, int to)
{
    return RZPDFPageTextEdit::richSubstring(rich, from, to);
}

void RZPDFDocDisplayTextSelection::appendRichText(KWPDFRichText &to, const KWPDFRichText &part)
{
    RZPDFPageTextEdit::appendRichText(to, part);
}

RZPDFDocDisplayTextSelection::RZPDFDocDisplayTextSelection(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayTextSelection"));
}

// --- Characters -------------------------------------------------------------------------------------------

RZPDFDocDisplayTextSelection::CharRange RZPDFDocDisplayTextSelection::selectedCharRangeInPage(int page, int *start,
                                                                                              int *end) const
{
    // The stored ends may be in either order, as a drag can still be under way. p0 and p1 are the
    // pages in order, and c0 and c1 the characters that belong to them. From character 40 of page
    // 2 to character 10 of page 4, page 2 gives 40 to its last character, page 3 its whole text
    // and page 4 the range {0, 11}.
    const int startPage = m_view.selection().textRange().startPage, endPage = m_view.selection().textRange().endPage;
    const int startChar = m_view.selection().textRange().startChar, endChar = m_view.selection().textRange().endChar;
    const int p0 = std::min(startPage, endPage), p1 = std::max(startPage, endPage);
    if (p0 < 0 || page < p0 || page > p1)
        return {};
    const int c0 = startPage <= endPage ? startChar : endChar;
    const int c1 = startPage <= endPage ? endChar : startChar;
    const RZPDFPage::EnginePage engine = preparedEngine(m_view, page);
    const int length = engine ? int(engine->pageString().size()) : 0;
    // A page without text has no character to clamp to.
    if (length == 0)
        return {};
    int s = 0, e = 0;
    if (p0 == p1) {
        s = startChar;
        e = endChar;
        if (e >= 0 && e < s)
            std::swap(s, e);
        // On a single page a missing end collapses to the start, so the result is empty and does
        // not run to the end of the text.
        if (e == -1)
            e = s;
    } else if (page == p0) {
        s = c0;
        e = length - 1;
    } else if (page == p1) {
        s = 0;
        e = c1;
    } else {
        s = 0;
        e = length - 1;
    }
    // -1 reads as "to the end".
    if (unsigned(s) > unsigned(length - 1))
        s = length - 1;
    // As unsigned, -1 becomes the largest value, so this one test catches both a negative index
    // and one past the text, and sets either to the last character. It needs a length of at least
    // 1, which the early return above makes sure of.
    if (unsigned(e) > unsigned(length - 1))
        e = length - 1;
    // The clamped ends are handed out even when the range itself comes back as not found.
    if (start)
        *start = s;
    if (end)
        *end = e;
    // Equal ends are how a press without a drag is stored, so they count as no selection.
    if (s == e)
        return {};
    return {s, e - s + 1};
}

QRectF RZPDFDocDisplayTextSelection::rectForRange(const KWPDFTextPage &text, const KWPDFBaseline &line, int from,
                                                  int to)
{
    return RZPDFTextHitsEdit::rectForRange(text, line, from, to);
}

RZPDFDocDisplayTextSelection::CharRange RZPDFDocDisplayTextSelection::charRangeWithinRect(const KWPDFTextPage &text,
                                                                                          const KWPDFBaseline &line,
                                                                                          const QRectF &rect)
{
    // A character belongs to the rectangle when its centre does, so one merely touched at the side
    // stays out. The result is one unbroken run from the first such character to the last: if 11,
    // 12 and 14 qualify, it is {11, 4}, and 13 comes along even if it has no box.
    int first = -1, last = -1;
    const QRectF r = rect.normalized();
    // The line's end is checked against the character list as well, so a line reaching past the
    // list cannot index outside it.
    for (int i = line.start; i < line.end() && i < int(text.characters.size()); ++i) {
        const QRectF box = text.characters[size_t(i)].bounds;
        if (box.isNull() || !r.contains(box.center()))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first < 0)
        return {};
    return {first, last - first + 1};
}

std::vector<QRectF> RZPDFDocDisplayTextSelection::lineRectsForCharRange(const CharRange &range, int page) const
{
    const RZPDFPage::EnginePage engine = preparedEngine(m_view, page);
    if (!engine || !range.found())
        return {};
    return RZPDFTextHitsEdit::lineRects(*engine, {range.location, range.length});
}

// Each line adds exactly four points, and readers step through the list in fours.
QList<QPointF> RZPDFDocDisplayTextSelection::engineQuadPointsForCharRange(const CharRange &range, int page) const
{
    QList<QPointF> points;
    for (const QRectF &rect : lineRectsForCharRange(range, page))
        appendCorners(points, rect);
    return points;
}

QList<QPointF> RZPDFDocDisplayTextSelection::quadPointsForCharRange(const CharRange &range, int page) const
{
    // The page's own placement, rotation included, takes engine points to
    // page space.
    QList<QPointF> points = engineQuadPointsForCharRange(range, page);
    const QTransform toPage = engineToPage(m_view, page);
    // Maps each corner on its own instead of a whole rectangle, so on a turned page the corners
    // keep their order and still outline the same text.
    for (QPointF &p : points)
        p = toPage.map(p);
    return points;
}

QRectF RZPDFDocDisplayTextSelection::boundsForCharRange(const CharRange &range, int page) const
{
    const QList<QPointF> points = quadPointsForCharRange(range, page);
    // The negative size tells "no text" apart from a real box without width, which openAddressAt
    // widens.
    if (points.isEmpty())
        return QRectF(0, 0, -1, -1);
    return QPolygonF(points).boundingRect();
}

QList<QPointF> RZPDFDocDisplayTextSelection::engineQuadPointsForCharSelectionInPage(int page) const
{
    const int startPage = m_view.selection().textRange().startPage, endPage = m_view.selection().textRange().endPage;
    // Stricter than selectedCharRangeInPage, which reads a negative index as the end of the text:
    // here any missing page or character means nothing is selected.
    if (startPage < 0 || endPage < 0 || m_view.selection().textRange().startChar < 0 || m_view.selection().textRange().endChar < 0)
        return {};
    if (page < std::min(startPage, endPage) || page > std::max(startPage, endPage))
        return {};
    return engineQuadPointsForCharRange(selectedCharRangeInPage(page), page);
}

QList<QPointF> RZPDFDocDisplayTextSelection::quadPointsForCharSelectionInPage(int page) const
{
    QList<QPointF> points = engineQuadPointsForCharSelectionInPage(page);
    const QTransform toPage = engineToPage(m_view, page);
    for (QPointF &p : points)
        p = toPage.map(p);
    return points;
}

std::optional<QRectF> RZPDFDocDisplayTextSelection::engineRectOfRectSelection() const
{
    const RZPDFDocDisplaySelection::RectCharSelection &rect = m_view.selection().rectCharSelection();
    if (rect.page < 0)
        return std::nullopt;
    // The selection is kept in page space while the text boxes are in engine space, so the page's
    // placement is undone. mapRect gives an upright rectangle again on a turned page.
    return engineToPage(m_view, rect.page).inverted().mapRect(rect.rect.normalized());
}

QPainterPath RZPDFDocDisplayTextSelection::pathForCharSelectionInPage(int page) const
{
    QPainterPath path;
    const RZPDFDocDisplaySelection::RectCharSelection &rectSelection = m_view.selection().rectCharSelection();
    // The rectangle comes first here, whereas selectedText looks at the character range first. The
    // outline and the copied text agree only while one of the two is set, so the mouse code clears
    // the range when it starts a rectangle.
    if (rectSelection.page >= 0) {
        if (page != rectSelection.page)
            return path;
        const QTransform toPage = engineToPage(m_view, page);
        for (const LineEntry &entry : sortedBaselinesInRectCharSelection())
            if (!entry.rect.isNull())
                path.addRect(toPage.mapRect(entry.rect));
        return path;
    }
    const QList<QPointF> points = quadPointsForCharSelectionInPage(page);
    // Takes only complete groups of four points.
    for (qsizetype i = 0; i + 3 < points.size(); i += 4) {
        const QList<QPointF> quad = points.mid(i, 4);
        // One bad quad gives up the whole outline, including the quads already added, and logs all
        // the page's points for diagnosis.
        if (!std::all_of(quad.begin(), quad.end(), isValidPoint)) {
            KWLog(QStringLiteral("Encountered invalid selection quadPoints on page %1: %2")
                      .arg(page)
                      .arg(pointsDescription(points)));
            return {};
        }
        // Corners 0, 1, 3, 2 go around the quad; in stored order the sides would cross. Each
        // moveTo starts a separate outline, so every line gets its own quad.
        path.moveTo(quad[0]);
        path.lineTo(quad[1]);
        path.lineTo(quad[3]);
        path.lineTo(quad[2]);
    }
    return path;
}

bool RZPDFDocDisplayTextSelection::approxEqualsLine(float a, float b)
{
    return std::abs(a - b) <= sameLineTolerance;
}

// Reading order with y pointing up: the larger y comes first, and lines at about the same height
// go from left to right. This puts the columns of one row next to each other, which selectedText
// needs to join them.
bool RZPDFDocDisplayTextSelection::sortsBefore(const QRectF &a, const QRectF &b)
{
    const float ya = float(a.top()), yb = float(b.top());
    if (approxEqualsLine(ya, yb))
        return a.left() < b.left();
    return ya > yb;
}

std::vector<RZPDFDocDisplayTextSelection::LineEntry> RZPDFDocDisplayTextSelection::sortedBaselinesInRectCharSelection() const
{
    std::vector<LineEntry> entries;
    const std::optional<QRectF> r = engineRectOfRectSelection();
    const RZPDFPage::EnginePage engine = r ? preparedEngine(m_view, m_view.selection().rectCharSelection().page) : nullptr;
    if (!engine)
        return entries;
    const auto text = engine->textPage();
    const KWPDFRichText rich = engine->richPageString();
    for (const KWPDFBaseline &line : text->lines) {
        // Drops lines away from the rectangle before their characters are tested one by one.
        if (!line.bounds.intersects(*r))
            continue;
        const CharRange range = charRangeWithinRect(*text, line, *r);
        if (!range.found())
            continue;
        // `bounds` is the whole line, used for sorting and for the gap between columns, while the
        // last rectangle covers only the characters taken and is what gets drawn.
        entries.push_back({line.bounds, richSubstring(rich, range.location, range.last()), range, line,
                           rectForRange(*text, line, range.location, range.last())});
    }
    // Stable, so lines that compare as equal keep the order the engine lists them in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LineEntry &a, const LineEntry &b) { return sortsBefore(a.bounds, b.bounds); });
    return entries;
}

KWPDFRichText RZPDFDocDisplayTextSelection::selectedText(std::vector<PageRange> *ranges) const
{
    KWPDFRichText out;
    int startPage = m_view.selection().textRange().startPage, endPage = m_view.selection().textRange().endPage;
    int startChar = m_view.selection().textRange().startChar, endChar = m_view.selection().textRange().endChar;
    // A character range counts only when all four values are set; otherwise the rectangle is
    // tried, and without one the text is empty.
    if (startPage >= 0 && endPage >= 0 && startChar >= 0 && endChar >= 0) {
        // Works on local copies, so copying in the middle of a backward drag leaves the stored
        // selection alone.
        if (startPage > endPage || (startPage == endPage && endChar < startChar)) {
            std::swap(startPage, endPage);
            std::swap(startChar, endChar);
        }
        for (int page = startPage; page <= endPage; ++page) {
            const RZPDFPage::EnginePage engine = preparedEngine(m_view, page);
            if (!engine)
                continue;
            const KWPDFRichText rich = engine->richPageString();
            const int length = int(rich.string.size());
            if (length == 0)
                continue;
            // Inner pages are taken whole; the first page starts at the selected character and the
            // last ends at it. Both indices are held to the page's last character, so a range
            // stored for longer text still reads within bounds.
            const int from = std::min(page == startPage ? startChar : 0, length - 1);
            const int to = std::min(page == endPage ? endChar : length - 1, length - 1);
            if (to < from)
                continue;
            // Positions count within their own page, not within the joined text.
            if (ranges)
                ranges->push_back({page, {from, to - from + 1}});
            // Pages join on a line break unless the text already ends in one
            // or in other white space.
            if (!out.string.isEmpty() && !out.string.back().isSpace())
                out.string += QLatin1Char('\n');
            appendRichText(out, richSubstring(rich, from, to));
        }
        return out;
    }
    if (m_view.selection().rectCharSelection().page < 0)
        return out;
    // Points into `entries`, which stays unchanged throughout the loop. Entries without text are
    // passed over and never become the previous one, so they add no separator.
    const LineEntry *previous = nullptr;
    const std::vector<LineEntry> entries = sortedBaselinesInRectCharSelection();
    for (const LineEntry &entry : entries) {
        if (entry.text.string.isEmpty())
            continue;
        if (previous && !out.string.isEmpty()) {
            // White space at the end of the last piece would otherwise stand beside the separator
            // chosen below.
            chopTrailingWhitespace(out);
            // Pieces at about the same height are parts of one row; any others are separated by a
            // line break.
            if (!approxEqualsLine(float(entry.bounds.top()), float(previous->bounds.top()))) {
                out.string += QLatin1Char('\n');
            } else {
                const QRectF &left = previous->bounds.left() <= entry.bounds.left() ? previous->bounds : entry.bounds;
                // Comparing addresses tells which of the two rectangles `left` refers to, so
                // `right` is always the other one.
                const QRectF &right = &left == &previous->bounds ? entry.bounds : previous->bounds;
                // The gap is judged against the height of the left piece. At a height of 12 the
                // limit is 9: a gap of 5 gives a space, and 9 or 30 gives a tab. Overlapping
                // pieces have a negative gap and get a space.
                const double gap = right.left() - left.right();
                // Words of one line stay words; columns apart become tab stops.
                out.string += 0.75 * left.height() > gap ? QLatin1Char(' ') : QLatin1Char('\t');
            }
        }
        appendRichText(out, entry.text);
        if (ranges)
            ranges->push_back({m_view.selection().rectCharSelection().page, entry.range});
        previous = &entry;
    }
    return out;
}

// --- Changing and redisplaying --------------------------------------------------------------------------

void RZPDFDocDisplayTextSelection::setSelectionRange(const CharRange &range, int page)
{
    setCharSelectionNeedsDisplay();
    // The end index is inclusive: a range of n characters ends at its last one.
    const int end = range.length > 0 ? range.location + range.length - 1 : range.location;
    // The range {5, 3} is stored as 5 to 7. A length of 0 is stored with equal ends, which
    // selectedCharRangeInPage reports as empty.
    m_view.selection().setTextRange({page, range.location, page, end});
    setCharSelectionNeedsDisplay();
}

void RZPDFDocDisplayTextSelection::setCharSelectionNeedsDisplay()
{
    // Repaints the whole view rather than the area of the selection, so it needs no knowledge of
    // the old or the new range.
    m_view.update();
}

// --- Copy -------------------------------------------------------------------------------------------------

QMimeData *RZPDFDocDisplayTextSelection::mimeDataForSelection() const
{
    // Gives null when there is no text, so callers must check before using it. Otherwise the new
    // object has no parent and belongs to the caller.
    const KWPDFRichText text = selectedText();
    if (text.string.isEmpty())
        return nullptr;
    QTextDocument document;
    QTextCursor cursor(&document);
    int at = 0;
    QTextCharFormat plain;
    // Relies on the formats being in ascending order and not overlapping. Text between them goes
    // in with the plain format: for "Hello world" with one format at {6, 5}, "Hello " is inserted
    // plain, "world" formatted, and `at` ends at 11.
    for (const QTextLayout::FormatRange &f : text.formats) {
        if (f.start > at)
            cursor.insertText(text.string.mid(at, f.start - at), plain);
        cursor.insertText(text.string.mid(f.start, f.length), f.format);
        at = f.start + f.length;
    }
    // Adds the text after the last format, or all of it when there are no formats.
    if (at < text.string.size())
        cursor.insertText(text.string.mid(at), plain);
    auto *mime = new QMimeData;
    // Both forms come from the same text, so a program that takes only plain text and one that
    // reads RTF paste the same words.
    mime->setText(text.string);
    mime->setData(QStringLiteral("text/rtf"), RtfWriter::write(document));
    return mime;
}
