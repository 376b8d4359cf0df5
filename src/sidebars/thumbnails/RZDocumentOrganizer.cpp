/*
 * Breaks a document's pages into lines, measures the lines, and then uses that one table for hit
 * tests, page rectangles and drawing. A format must come first: it fills the page bounds, the page
 * room, the lines and the grid size, and formatRect also sets the offset that centres the grid.
 * Page sizes are scaled when asked for, while line heights and tops are stored, so a new zoom
 * needs a new format before the two agree again. Points from the view have the offset taken off
 * before they are compared with the lines; draw moves its painter by it instead.
 */
#include "sidebars/thumbnails/RZDocumentOrganizer.h"

#include "model/RZPDFPage.h"
#include "render/RZPDFPageBitmapBudget.h"
#include "render/RZPDFPageExtraVars.h"
#include "render/RZViewBadges.h"
#include "sidebars/thumbnails/RZPageSelection.h"
#include "foundation/RZPaintBands.h"

#include <QFontMetricsF>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <cmath>

RZDocumentOrganizer::RZDocumentOrganizer(RZPDFDocument *document) : m_document(document) {}

RZDocumentOrganizer::RZDocumentOrganizer(int count, PageSizes sizes) : m_count(count), m_sizes(std::move(sizes)) {}

QColor RZDocumentOrganizer::focusColor()
{
    return QColor::fromRgbF(0.482f, 0.757f, 0.94f);
}

int RZDocumentOrganizer::pageCount() const
{
    // The size callback tells the two kinds of layout apart. A document that has been deleted
    // leaves the weak pointer null and the count 0.
    if (m_sizes)
        return m_count;
    return m_document ? m_document->pageCount() : 0;
}

QSizeF RZDocumentOrganizer::readPageSize(int page) const
{
    return m_sizes ? m_sizes(page) : m_document ? m_document->boundsOfPage(page).size() : QSizeF();
}

QSizeF RZDocumentOrganizer::pageSize(int page) const
{
    // Uses the bounds of the last format, so that drawing and hit tests agree with the lines even
    // if the document has changed since. A page outside that list is read directly.
    const QSizeF size = m_formattedBounds && page >= 0 && size_t(page) < m_formattedBounds->size()
        ? (*m_formattedBounds)[size_t(page)].size()
        : readPageSize(page);
    // A page wider than a line between its two margins shrinks to fit it,
    // or the view, as wide as the line, would cut it off at both sides.
    double scale = m_scale;
    // Both sides shrink by one factor. At a width of 200 the room is 168; a page 1200 wide at
    // scale 0.163 would take 195.6, so its scale becomes 0.14 and it takes 168. A room of 0,
    // before the first format, sets no limit.
    if (m_pageRoom > 0 && size.width() * scale > m_pageRoom)
        scale = m_pageRoom / size.width();
    return size * scale;
}

bool RZDocumentOrganizer::holdsPageSize(int page) const
{
    // Compares unscaled sizes, so a new zoom or width goes unnoticed here, as does a changed size
    // of another page.
    return m_formattedBounds && page >= 0 && size_t(page) < m_formattedBounds->size()
        && int(m_formattedBounds->size()) == pageCount()
        && readPageSize(page) == (*m_formattedBounds)[size_t(page)].size();
}

double RZDocumentOrganizer::elementWidth(int element) const
{
    return element < 0 ? margin : pageSize(element).width();
}

// --- Lines ------------------------------------------------------------------------------------------

void RZDocumentOrganizer::placePage(int page, double width, double &used)
{
    // `used` runs to the right edge of the line's last page, without the closing margin. At width
    // 250 with pages 100 wide, the first makes it 116; the second needs 116 + 16 + 100 + 16 = 248
    // and stays, making it 232; the third would need 364 and starts a new line.
    const double pw = pageSize(page).width();
    if (!m_lines.empty() && used + margin + pw + margin <= width) {
        ++m_lines.back().count;
        used += margin + pw;
        return;
    }
    // A page that fits nowhere still gets its line, so no line is ever empty. Height and top stay
    // 0 until measureLines.
    m_lines.push_back(Line{page, 1, 0, 0});
    used = margin + pw;
}

namespace {
// Shared by all organizers, hence atomic.
std::atomic<quint64> fullFormats{0};
} // namespace

quint64 RZDocumentOrganizer::fullFormatCount()
{
    return fullFormats.load();
}

void RZDocumentOrganizer::formatForWidth(double width)
{
    ++fullFormats;
    // Read afresh: the document may have changed since the last format.
    const int count = pageCount();
    if (!m_sizes && m_document && count > 0) {
        m_formattedBounds = m_document->boundsOfPages();
    } else {
        // A size callback, or a document without pages, gets a list built here; a count of 0 or
        // less makes it empty rather than null.
        auto bounds = std::make_shared<std::vector<QRectF>>(size_t(std::max(count, 0)));
        for (int i = 0; i < count; ++i)
            (*bounds)[size_t(i)] = QRectF(QPointF(), readPageSize(i));
        m_formattedBounds = std::move(bounds);
    }
    placeFormattedPages(width);
}

void RZDocumentOrganizer::placeFormattedPages(double width)
{
    m_lines.clear();
    // Must be set before any page is placed, as pageSize reads it. The floor of 1 keeps the limit
    // on at widths of 32 or less, where 0 would mean no limit.
    m_pageRoom = std::max(width - 2 * margin, 1.0);
    double used = 0;
    // Without an earlier format there are no bounds, and the layout comes out empty.
    const int count = m_formattedBounds ? int(m_formattedBounds->size()) : 0;
    m_lines.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        placePage(i, width, used);
    measureLines();
}

void RZDocumentOrganizer::measureLines()
{
    // The grid's size is measured with the lines: a long document's lines
    // are gone over once.
    double y = 0;
    double widest = 0;
    for (Line &line : m_lines) {
        line.height = 0;
        double width = margin;
        for (int page = line.first; page < line.first + line.count; ++page) {
            const QSizeF size = pageSize(page);
            line.height = std::max(line.height, size.height());
            width += size.width();
            width += margin;
        }
        widest = std::max(widest, width);
        y += margin;
        line.top = y;
        y += line.height;
    }
    m_gridSize = QSizeF(widest, y + margin);
}

QSizeF RZDocumentOrganizer::formatSize() const
{
    return m_gridSize;
}

QRectF RZDocumentOrganizer::formatRect(const QRectF &rect)
{
    return formatRect(rect, true);
}

QRectF RZDocumentOrganizer::reformatRect(const QRectF &rect)
{
    return formatRect(rect, false);
}

QRectF RZDocumentOrganizer::formatRect(const QRectF &rect, bool readSizes)
{
    QSizeF size;
    {
        // rectForPageNo takes the same lock, which is not recursive, so nothing in this block may
        // call it.
        QMutexLocker lock(&m_lock);
        if (readSizes)
            formatForWidth(rect.width());
        else
            placeFormattedPages(rect.width());
        size = formatSize();
    }
    const double w = std::max(margin, size.width());
    // Goes below 0 when the grid is wider than the view: at width 20 a page shrinks to 1, the line
    // is 33 wide and the offset is -6.5.
    m_offset = (rect.width() - w) / 2;
    return QRectF(0, 0, rect.width(), std::max(margin, size.height()));
}

std::vector<int> RZDocumentOrganizer::pagesOnLine(int line) const
{
    std::vector<int> pages;
    if (line >= 0 && line < lineCount()) {
        const Line &placed = m_lines[size_t(line)];
        for (int page = placed.first; page < placed.first + placed.count; ++page)
            pages.push_back(page);
    }
    return pages;
}

// --- Geometry ---------------------------------------------------------------------------------------

int RZDocumentOrganizer::lineIndexAt(double y) const
{
    if (m_lines.empty())
        return -1;
    // A line reaches down to the middle of the space below it.
    auto it = std::lower_bound(m_lines.begin(), m_lines.end(), y, [](const Line &line, double value) {
        return line.top + line.height + margin / 2 < value;
    });
    if (it == m_lines.end())
        return int(m_lines.size()) - 1;
    return int(it - m_lines.begin());
}

int RZDocumentOrganizer::lineAtPoint(const QPointF &point) const
{
    return lineIndexAt(point.y());
}

double RZDocumentOrganizer::heightOfLineAtPoint(const QPointF &point) const
{
    const int line = lineIndexAt(point.y());
    return line < 0 ? 0 : m_lines[size_t(line)].height;
}

QRectF RZDocumentOrganizer::numberBadgeRect(const QRectF &thumbnail, const QString &number)
{
    // Wide enough for the number with some room each side, however many
    // digits it has; never wider than the thumbnail unless that is too narrow.
    const qreal text = QFontMetricsF(rzview::rectBadgeFont()).horizontalAdvance(number);
    const qreal width = std::max<qreal>(28, std::ceil(text) + 8);
    // Leaves 4 points between the badge and the thumbnail's lower edge.
    return QRectF(thumbnail.center().x() - width / 2, thumbnail.bottom() - 18, width, 14);
}

RZSignedRange RZDocumentOrganizer::selectedPageAtPoint(const QPointF &point) const
{
    // Above the first line is before the first page: in a narrow sidebar
    // the line's left margin, the other way there, is mostly out of sight.
    if (!m_lines.empty() && point.y() < m_lines.front().top)
        return {-1, 2};
    return pageOrGapInLineAt(point);
}

RZSignedRange RZDocumentOrganizer::pageOrGapInLineAt(const QPointF &point) const
{
    const int index = lineIndexAt(point.y());
    if (index < 0)
        return {-1, 2};
    // Walks the line from left to right, with x0 the right edge of the element just passed. With
    // pages 0 and 1, each 100 wide, x 50 is in page 0 and gives (0, 1), x 120 gives (0, 2), and
    // 240 or anything further right gives (1, 2).
    const double px = point.x() - m_offset;
    double x0 = 0;
    qint64 last = -1;
    bool before = false;
    const Line &line = m_lines[size_t(index)];
    for (size_t k = 0; k < line.elementCount(); ++k) {
        const int element = line.elementAt(k);
        if (element < 0) {
            x0 += margin;
            if (x0 > px) {
                if (last != -1)
                    return {last, 2};
                // The point is in the left margin, where no page has been met yet. The next
                // element names the gap: a line starting with page 5 answers (4, 2), the same gap
                // as at the end of the line before.
                before = true;
            }
            continue;
        }
        last = element;
        if (before)
            return {element - 1, 2};
        x0 += pageSize(element).width();
        if (x0 > px)
            return {element, 1};
    }
    return {last, 2};
}

QRectF RZDocumentOrganizer::rectForPageNo(qint64 page)
{
    QMutexLocker lock(&m_lock);
    // The lines hold the pages in order: the page's is the last line
    // starting at or before it.
    const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), page,
                                        [](qint64 wanted, const Line &line) { return wanted < line.first; });
    // Every line starts after the page: there are no lines, or the page is negative. A page past
    // the end gets the last line instead and fails to match in the loop below.
    if (after == m_lines.begin())
        return QRectF();
    const Line &line = *std::prev(after);
    double x = 0;
    for (size_t k = 0; k < line.elementCount(); ++k) {
        const int element = line.elementAt(k);
        if (element >= 0 && element == page) {
            const QSizeF size = pageSize(element);
            return QRectF(m_offset + x, line.top + (line.height - size.height()) / 2, size.width(), size.height());
        }
        x += elementWidth(element);
    }
    return QRectF();
}

qint64 RZDocumentOrganizer::pageAbove(qint64 page)
{
    const QRectF r = rectForPageNo(page);
    const QPointF c = r.center();
    const double h1 = heightOfLineAtPoint(c);
    // Two points into the line above.
    const double y2 = c.y() - h1 / 2 - margin - 2;
    const double h2 = heightOfLineAtPoint(QPointF(c.x(), y2));
    const RZSignedRange hit = pageOrGapInLineAt(QPointF(c.x(), y2 - h2 / 2));
    return hit.length == 1 ? hit.location : std::max<qint64>(hit.location - 1, 0);
}

qint64 RZDocumentOrganizer::pageBelow(qint64 page)
{
    const QRectF r = rectForPageNo(page);
    const QPointF c = r.center();
    const double h1 = heightOfLineAtPoint(c);
    // The mirror of pageAbove: the last line answers for itself. Where the line below is shorter
    // and ends left of the point, the hit is the gap after its last page, and that page is the
    // answer.
    const double y2 = c.y() + h1 / 2 + margin + 2;
    const double h2 = heightOfLineAtPoint(QPointF(c.x(), y2));
    const RZSignedRange hit = pageOrGapInLineAt(QPointF(c.x(), y2 + h2 / 2));
    return hit.length == 1 ? hit.location : std::max<qint64>(hit.location, 0);
}

// --- Drawing ----------------------------------------------------------------------------------------

qint64 RZDocumentOrganizer::draw(QPainter &painter, const DrawInput &input, RZPDFPageList *missing) const
{
    const QColor accent = input.hasFocus ? focusColor() : QColor(Qt::lightGray);
    QColor fill = accent;
    fill.setAlphaF(0.3f);
    const RZPageSelection *selection = input.selection;
    qint64 first = -1;
    qint64 count = 0;
    QLineF marker;
    bool hasMarker = false;
    painter.save();
    // From here on x is counted from the grid's left edge, so the dirty rectangle moves the other
    // way.
    painter.translate(m_offset, 0);
    const QRectF dirty = input.dirty.translated(-m_offset, 0);
    for (const Line &line : m_lines) {
        if (line.top > dirty.bottom() + margin)
            break;
        const bool lineVisible = line.top + line.height + margin >= dirty.top();
        double x = 0;
        double lastGap = 0;
        for (size_t k = 0; k < line.elementCount(); ++k) {
            const int element = line.elementAt(k);
            if (element < 0) {
                x += margin;
                lastGap = margin;
                continue;
            }
            const QSizeF size = pageSize(element);
            const QRectF r(x, line.top + (line.height - size.height()) / 2, size.width(), size.height());
            x += size.width();
            // Counted before the visibility test, and lines above the dirty area are walked too,
            // so c is the page's index in the whole grid. The gap and drop positions below are
            // compared with it.
            const qint64 c = count++;
            // Widened by a margin, as a page also draws the marks in the gaps beside it.
            if (!lineVisible || !r.intersects(dirty.adjusted(-margin, -margin, margin, margin)))
                continue;
            const double nextWidth = k + 1 < line.elementCount() && line.elementAt(k + 1) < 0 ? margin : 0;
            // A page alone on its line (a one-column sidebar) shows its gaps
            // above and below it, where its side margins may be cut off.
            const bool alone = line.count == 1;
            const auto gapRect = [&](qint64 at) {
                if (alone)
                    return at == -1 ? QRectF(r.left(), line.top - margin - 0.5, r.width(), margin)
                                    : QRectF(r.left(), line.top + line.height, r.width(), margin + 0.5);
                if (at == -1)
                    return QRectF(r.left() - 0.5 - lastGap, r.top(), lastGap, r.height());
                return QRectF(r.right(), r.top(), nextWidth + 0.5, r.height());
            };
            if (selection) {
                const qint64 gap = selection->gapSelectedAfterPage();
                // A gap is drawn by the page before it. The gap at -1 has no such page, so page 0
                // draws it.
                if (selection->hasGapSelection() && (gap == c || (gap == -1 && c == 0))) {
                    const QRectF g = gapRect(gap == -1 ? -1 : c);
                    QPen pen(accent, 3);
                    pen.setDashPattern({1.0, 2.0 / 3.0}); // 3 on, 2 off at width 3
                    painter.setPen(pen);
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRect(alone ? g.adjusted(-2, 2, 2, -2) : g.adjusted(2, -2, -2, 2));
                }
                const qint64 d = selection->dragHighlightLocation();
                if (selection->hasDragHighlightLocation() && (d == c || (d == -1 && c == 0))) {
                    const QRectF g = gapRect(d == -1 ? -1 : c);
                    // Only noted here, and drawn after the loop so that no later page paints over
                    // it.
                    marker = alone ? QLineF(r.left(), g.center().y(), r.right(), g.center().y())
                                   : QLineF(g.center().x(), r.top(), g.center().x(), r.bottom());
                    hasMarker = true;
                }
            }
            const bool selected = selection && selection->selectsPage(element);
            if (selected) {
                painter.setPen(QPen(accent, 3));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r.adjusted(-2, -2, 2, 2));
            }
            RZPDFPagePtr page = m_document ? m_document->pageAtIndex(element) : nullptr;
            // The skipped page loses its picture, blank and frame and is not listed as missing,
            // but its selection marks and number are still drawn.
            if (element != m_skipPage) {
                bool drawn = false;
                if (page) {
                    RZPDFPageExtraVars &vars = RZPDFPageExtraVars::of(*page);
                    const RZPDFPageExtraVars::Thumbnail thumbnail = vars.cachedThumbnail();
                    if (!thumbnail.isNull()) {
                        painter.fillRect(r, Qt::white);
                        painter.setRenderHint(QPainter::SmoothPixmapTransform);
                        RZPaintBands::draw(painter, r, [&] { painter.drawImage(r, thumbnail.image); });
                        RZPDFPageBitmapBudget::shared().noteUse(*page, RZPDFPageBitmapBudget::Kind::Thumbnail);
                        drawn = true;
                    }
                    // A stale picture has been drawn above and stays in use until a new one is
                    // cached.
                    if ((thumbnail.isNull() || vars.needsThumbnailRefresh()) && missing)
                        missing->push_back(page);
                }
                // Off screen a page without a picture gets its frame alone.
                if (!drawn && input.onScreen)
                    painter.fillRect(r, Qt::white);
                painter.setPen(QPen(input.hasFocus ? QColor(Qt::gray) : QColor(Qt::lightGray), 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
            }
            if (first == -1)
                first = element;
            // Laid over the picture, at 0.3 opacity so that it shows through, and before the badge
            // so that the number is not tinted.
            if (selected)
                RZPaintBands::draw(painter, r, [&] { painter.fillRect(r, fill); });
            if (input.showPageNumbers) {
                painter.save();
                const QString number = QString::number(element + 1);
                rzview::drawStringInFilledRect(&painter, number, numberBadgeRect(r, number), QColor(0, 0, 0, 140),
                                               Qt::white);
                painter.restore();
            }
        }
    }
    if (hasMarker) {
        QPen pen(Qt::black, 5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(marker);
    }
    painter.restore();
    return first;
}
