#pragma once

#include <QRectF>
#include <QSizeF>

#include <vector>

class RZPDFDocument;

// Where the document view puts its pages: one page at a time or facing
// pairs, paged (the editing page or its pair only) or continuous (every
// page in one column). All rectangles are in view coordinates: page points,
// y up, origin at the lower left of the framing rectangle. Pure
// computation over the document's page sizes; the view owns one.
class RZPDFPageLayout {
public:
    // Space between pages and between the two pages of a pair.
    static constexpr double pageGap = 6;
    // Extra width of every framing rectangle.
    static constexpr double framingExtraWidth = 4;
    // The comment margin on each side, once turned on.
    static constexpr double commentMargin = 150;

    int viewState = 0;              // 0 single pages, 1 facing pairs
    bool continuous = false;
    bool facingPageOne = true;      // page 0 opens a pair
    bool pagesRightToLeft = false;
    double noteMargin = 0;

    // The view's bounds for the editing page `editingPage`; in continuous
    // layout also rebuilds allPagesRect(). A document without pages frames
    // as the default page size.
    QRectF computeFramingBoundsRect(const RZPDFDocument *document, qint64 editingPage);
    // Continuous layout: one rectangle per page, x without the comment
    // margin (viewRectForPageNo adds the margin of the moment).
    const std::vector<QRectF> &allPagesRect() const { return m_allPagesRect; }

    // The page's rectangle in the view. Continuous layout answers the
    // default page size at the origin for an index out of range.
    QRectF viewRectForPageNo(const RZPDFDocument *document, qint64 pageNo) const;

    // The pages whose rectangles (as viewRectForPageNo answers them) meet
    // `rect`, in order. In continuous layout they are found from the rows
    // around the rectangle, not by going over every page: a long
    // document's view asks this several times for every paint.
    std::vector<qint64> pageNosMeeting(const RZPDFDocument *document, const QRectF &rect) const;

    // The lower index of the pair that holds `pageNo` (may be -1 or the page
    // count: the empty slot of a lone page).
    qint64 pairStart(qint64 pageNo) const;
    // The other page of the pair, clamped to the pages there are: a page
    // without partner answers itself.
    qint64 partnerPageNo(qint64 pageNo, qint64 pageCount) const;
    // Whether the page stands on the left of its pair.
    bool isLeftOfPair(qint64 pageNo) const;

    // The editing page, or its pair plus the gap, or the default page size
    // for a document without pages: what fitting into the window fits.
    QSizeF sizeToFit(const RZPDFDocument *document, qint64 editingPage) const;

    // Layout rectangles are compared after rounding each coordinate to the
    // integer part of value + 0.5.
    static bool roughlyEqual(const QRectF &a, const QRectF &b);

private:
    std::vector<QRectF> m_allPagesRect;
    // Every row of allPagesRect() lies below the one before it (no page of
    // negative height): what lets pageNosMeeting search the rows.
    bool m_rowsDescend = false;
};
