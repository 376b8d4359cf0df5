#pragma once

#include "foundation/RZSignedRange.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <vector>

// The selected pages of one document window with three passing marks the
// thumbnails need while the mouse works: a toggle range shown inverted until
// it is committed (Ctrl-drag), a selected gap between two pages (an
// insertion point), and the insertion marker of a drag. A plain value: it
// knows no document and no page count; bytes past its end read as not
// selected. Main thread.
class RZPageSelection {
public:
    // Answered by selectionInsertionPoint when there is no place to insert.
    static constexpr qint64 noInsertionPoint = -911;
    static constexpr int initialLength = 30;

    RZPageSelection();
    // A copy keeps the pages and the toggle range, never the gap or the marker.
    RZPageSelection(const RZPageSelection &other);
    RZPageSelection &operator=(const RZPageSelection &other);

    QString description() const;

    // --- Queries -------------------------------------------------------------------------
    bool selectsPage(qint64 index) const;
    bool selectsPageInRange(qint64 location, qint64 length) const;
    qint64 firstPageSelected() const;
    qint64 lastPageSelected() const;
    qint64 numberOfPagesSelected() const;
    // The page after the selected gap, else the first selected page, else
    // noInsertionPoint.
    qint64 selectionInsertionPoint() const;
    // The selected indices in ascending order.
    std::vector<int> selectedIndexes() const;
    template <class T>
    std::vector<T> arrayWithElementsAtSelectedIndicesIn(const std::vector<T> &array) const
    {
        return filtered(array, true);
    }
    template <class T>
    std::vector<T> arrayWithoutElementsAtSelectedIndicesIn(const std::vector<T> &array) const
    {
        return filtered(array, false);
    }

    const QByteArray &pagesSelected() const { return m_pages; }
    bool hasOverlayToggleSelection() const { return m_hasOverlay; }
    void setHasOverlayToggleSelection(bool on) { m_hasOverlay = on; }
    RZSignedRange overlayToggleSelection() const { return m_overlay; }
    bool hasGapSelection() const { return m_hasGap; }
    void setHasGapSelection(bool on) { m_hasGap = on; }
    qint64 gapSelectedAfterPage() const { return m_gapAfter; }
    void setGapSelectedAfterPage(qint64 page) { m_gapAfter = page; }
    bool hasDragHighlightLocation() const { return m_hasMarker; }
    qint64 dragHighlightLocation() const { return m_marker; }
    // Also shows the marker.
    void setDragHighlightLocation(qint64 location);
    void clearDragHighlightLocation() { m_hasMarker = false; }

    // --- Changes ---------------------------------------------------------------------------
    // Every byte to 0, no gap; the toggle range and the marker stay.
    void clear();
    // Exactly the pages of the range; no toggle range, no gap.
    void select(qint64 location, qint64 length);
    // A selection of exactly the pages at `indexes`.
    static RZPageSelection withIndexes(const std::vector<int> &indexes);
    void toggleSelect(qint64 location, qint64 length);
    // Shows the range inverted until storeOverlayToggleSelect; no gap.
    void overlayToggleSelect(qint64 location, qint64 length);
    void storeOverlayToggleSelect();
    void selectGapAfter(qint64 page);
    // Extends the selection towards a clicked page (kind 1) or the gap after
    // a page (kind 2).
    void shiftSelectTo(const RZSignedRange &hit);
    // At least `count` bytes.
    void makeFit(qint64 count);

    // Growth beyond this many pages is refused: a selection never needs
    // more bytes than its document has pages, and an absurd range must not
    // allocate without bound. The owner sets its document's page count; the
    // default is the most pages a PDF reader is required to handle.
    static constexpr qint64 defaultPageCountLimit = 8388607;
    void setPageCountLimit(qint64 limit) { m_limit = std::max<qint64>(limit, 0); }
    qint64 pageCountLimit() const { return m_limit; }

private:
    template <class T>
    std::vector<T> filtered(const std::vector<T> &array, bool selected) const
    {
        std::vector<T> out;
        for (size_t i = 0; i < array.size(); ++i)
            if (selectsPage(qint64(i)) == selected)
                out.push_back(array[i]);
        return out;
    }
    // Grows the bytes to hold [location, location + length); answers the
    // part of the range that fits (empty for a negative location).
    bool fitRange(qint64 &location, qint64 &length);

    QByteArray m_pages;
    bool m_hasOverlay = false;
    RZSignedRange m_overlay{0, 0};
    bool m_hasGap = false;
    qint64 m_gapAfter = 0;
    bool m_hasMarker = false;
    qint64 m_marker = 0;
    qint64 m_limit = defaultPageCountLimit;
};
