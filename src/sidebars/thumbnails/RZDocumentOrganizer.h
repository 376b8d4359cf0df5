#pragma once

#include "foundation/RZSignedRange.h"
#include "model/RZPDFDocument.h"

#include <QMutex>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <vector>

class QPainter;
class RZPageSelection;

// Lays the pages of one document out as lines of small pictures for the
// thumbnail view: lines broken to fit a width in page order, 16 points of
// margin and gap around every page and line, each page centred in its line,
// a page too wide for a line shrunk to fit it.
// Answers which page or gap lies under a point, where a page is, which page
// lies above or below another, and draws the grid with the selection. It
// decides nothing about the selection; it reads it.
//
// Coordinates are the view's: y grows downwards from the top of the grid.
// Hits are (n, 1) for page n, (n, 2) for the gap after page n and (-1, 2)
// for the gap before the first page (which also lies above the first
// line). Main thread; the line table is rebuilt under the organizer's own
// lock.
class RZDocumentOrganizer {
public:
    static constexpr double margin = 16;       // edges and gaps, grid points
    static constexpr double baseScale = 0.163; // grid points per page point at zoom 1
    using PageSizes = std::function<QSizeF(int page)>;

    explicit RZDocumentOrganizer(RZPDFDocument *document);
    // A layout of `count` pages of the given sizes (no document).
    RZDocumentOrganizer(int count, PageSizes sizes);

    void setZoom(double zoom) { m_scale = zoom * baseScale; }
    void setBaseZoom(double scale) { m_scale = scale; }
    double scale() const { return m_scale; }
    void skipPage(qint64 page) { m_skipPage = page; }

    void formatForWidth(double width);
    // Formats that read every page's size, since the start (tests count them).
    static quint64 fullFormatCount();
    // The grid's size as the last format measured it.
    QSizeF formatSize() const;
    // Formats for the rectangle's width and centres the grid in it; answers
    // the view's size: the width given and the grid's height (16 at least).
    QRectF formatRect(const QRectF &rect);
    // The same for another width with the page sizes the last format read:
    // for a second format right after the first (room for a scroll bar).
    QRectF reformatRect(const QRectF &rect);
    // Whether the last format still holds for the page: the page count and
    // the page's size are what it laid out (one page read, not all).
    bool holdsPageSize(int page) const;
    double horizontalOffset() const { return m_offset; }
    int lineCount() const { return int(m_lines.size()); }
    // The pages of a line in order; empty past the end.
    std::vector<int> pagesOnLine(int line) const;

    // The line under the point's y, down to the middle of the space below
    // it; the last line below all lines; -1 without lines.
    int lineAtPoint(const QPointF &point) const;
    double heightOfLineAtPoint(const QPointF &point) const;
    RZSignedRange selectedPageAtPoint(const QPointF &point) const;
    // The page's rectangle; the null rectangle when the page is not laid out.
    QRectF rectForPageNo(qint64 page);
    qint64 pageAbove(qint64 page);
    qint64 pageBelow(qint64 page);

    // What a draw needs beyond the painter.
    struct DrawInput {
        QRectF dirty;
        const RZPageSelection *selection = nullptr;
        bool showPageNumbers = false;
        bool hasFocus = false;
        bool onScreen = true;
    };
    // Draws the pages meeting the dirty rectangle: pictures from the
    // thumbnail cache, frames, gap marks, the insertion marker. Pages whose
    // picture is missing or stale go into `missing`. Answers the first page
    // drawn, or -1.
    qint64 draw(QPainter &painter, const DrawInput &input, RZPDFPageList *missing) const;

    static QColor focusColor();
    // The page number's badge at the foot of a thumbnail (grid points).
    static QRectF numberBadgeRect(const QRectF &thumbnail, const QString &number);

private:
    // A line holds pages in order, so it is their range: no list of its own
    // (a narrow sidebar has a line for every page of a long document).
    // Across, it is an edge, its pages with a gap between each two, and an
    // edge; elementAt() numbers them, the edges and gaps -1.
    struct Line {
        int first = 0;
        int count = 0;
        double height = 0;
        double top = 0; // y of the line's top edge
        size_t elementCount() const { return size_t(2 * count + 1); }
        int elementAt(size_t k) const { return k % 2 ? first + int(k / 2) : -1; }
    };
    // A page's size as the document has it now, unscaled.
    QSizeF readPageSize(int page) const;
    QSizeF pageSize(int page) const;
    QRectF formatRect(const QRectF &rect, bool readSizes);
    void placeFormattedPages(double width);
    int pageCount() const;
    void placePage(int page, double width, double &used);
    void measureLines();
    double elementWidth(int element) const;
    int lineIndexAt(double y) const;
    // The page or gap under the point's x in the line under its y.
    RZSignedRange pageOrGapInLineAt(const QPointF &point) const;

    QPointer<RZPDFDocument> m_document;
    int m_count = 0;
    PageSizes m_sizes;
    double m_scale = baseScale;
    double m_offset = 0;
    // The widest a page may be: the last format's width less both margins
    // (none before the first format).
    double m_pageRoom = 0;
    qint64 m_skipPage = -1;
    std::vector<Line> m_lines;
    QSizeF m_gridSize{0, margin}; // the lines' widest and their height with the margins
    // Each page's bounds (unscaled) as the last format read them: the lines
    // are measured with these, and one format reads each page once. The
    // document's own list when it has one, not a copy.
    std::shared_ptr<const std::vector<QRectF>> m_formattedBounds;
    QMutex m_lock;
};
