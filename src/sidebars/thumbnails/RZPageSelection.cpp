/*
 * Keeps one byte per page and answers questions about pages through selectsPage, which applies the
 * toggle range on the fly, so the bytes stay unchanged until storeOverlayToggleSelect commits it.
 * select and toggleSelect pass their range through fitRange first, which rejects or shortens it
 * and grows the bytes. The gap and the drag marker are kept beside the bytes and never count as
 * selected pages.
 */
#include "sidebars/thumbnails/RZPageSelection.h"

#include <algorithm>

RZPageSelection::RZPageSelection() : m_pages(initialLength, '\0') {}

RZPageSelection::RZPageSelection(const RZPageSelection &other)
    : m_pages(other.m_pages), m_hasOverlay(other.m_hasOverlay), m_overlay(other.m_overlay), m_limit(other.m_limit)
{
}

RZPageSelection &RZPageSelection::operator=(const RZPageSelection &other)
{
    if (this != &other) {
        m_pages = other.m_pages;
        m_hasOverlay = other.m_hasOverlay;
        m_overlay = other.m_overlay;
        m_limit = other.m_limit;
        // Assignment also wipes the target's own gap and marker, matching a fresh copy. Assigning
        // a selection to itself skips this and keeps them.
        m_hasGap = false;
        m_gapAfter = 0;
        m_hasMarker = false;
        m_marker = 0;
    }
    return *this;
}

QString RZPageSelection::description() const
{
    return QStringLiteral("RZPageSelection: <%1>").arg(QString::fromLatin1(m_pages.toHex()));
}

bool RZPageSelection::selectsPage(qint64 index) const
{
    if (index < 0 || index >= m_pages.size())
        return false;
    const bool on = m_pages.at(index) != 0;
    // Inside the toggle range the stored byte reads inverted: with page 3 stored as selected and a
    // range of pages 3 to 4, page 3 reads off and page 4 on.
    if (m_hasOverlay && index >= m_overlay.location && index < m_overlay.location + m_overlay.length)
        return !on;
    return on;
}

bool RZPageSelection::selectsPageInRange(qint64 location, qint64 length) const
{
    for (qint64 i = location + length - 1; i >= location && i >= 0; --i)
        if (selectsPage(i))
            return true;
    return false;
}

qint64 RZPageSelection::firstPageSelected() const
{
    for (qint64 i = 0; i < m_pages.size(); ++i)
        if (selectsPage(i))
            return i;
    return -1;
}

qint64 RZPageSelection::lastPageSelected() const
{
    for (qint64 i = m_pages.size() - 1; i >= 0; --i)
        if (selectsPage(i))
            return i;
    return -1;
}

qint64 RZPageSelection::numberOfPagesSelected() const
{
    qint64 count = 0;
    for (qint64 i = 0; i < m_pages.size(); ++i)
        count += selectsPage(i) ? 1 : 0;
    return count;
}

qint64 RZPageSelection::selectionInsertionPoint() const
{
    if (m_hasGap)
        return m_gapAfter + 1;
    const qint64 first = firstPageSelected();
    // Pages are inserted before the first selected one here, and a gap wins over selected pages.
    // After a gap at -1 the answer is 0, a valid place, hence a separate value for none.
    return first != -1 ? first : noInsertionPoint;
}

std::vector<int> RZPageSelection::selectedIndexes() const
{
    std::vector<int> out;
    for (qint64 i = 0; i < m_pages.size(); ++i)
        if (selectsPage(i))
            out.push_back(int(i));
    return out;
}

void RZPageSelection::setDragHighlightLocation(qint64 location)
{
    m_marker = location;
    m_hasMarker = true;
}

void RZPageSelection::makeFit(qint64 count)
{
    // Capped by the limit and only ever growing; a smaller count or a lowered limit drops no
    // bytes.
    count = std::min(count, m_limit);
    if (count > m_pages.size())
        m_pages.append(QByteArray(count - m_pages.size(), '\0'));
}

bool RZPageSelection::fitRange(qint64 &location, qint64 &length)
{
    // A negative start or length names no page; both used to be taken as
    // huge unsigned numbers and asked for a buffer of that size.
    if (location < 0 || length <= 0 || location >= m_limit)
        return false;
    // Shortened before the sum is formed, so location + length cannot exceed the limit or
    // overflow. With a limit of 10, a range of 5 pages from 8 becomes 2 pages.
    length = std::min(length, m_limit - location);
    makeFit(location + length);
    return true;
}

void RZPageSelection::clear()
{
    m_pages.fill('\0');
    m_hasGap = false;
    m_gapAfter = -1;
}

void RZPageSelection::select(qint64 location, qint64 length)
{
    // Growth comes before the writing, which relies on the bytes being there. A rejected range
    // still clears everything, so select(-1, 3) leaves no page selected.
    const bool any = fitRange(location, length);
    m_pages.fill('\0');
    if (any)
        std::fill(m_pages.begin() + location, m_pages.begin() + location + length, '\1');
    m_hasOverlay = false;
    m_hasGap = false;
}

RZPageSelection RZPageSelection::withIndexes(const std::vector<int> &indexes)
{
    RZPageSelection selection;
    // The test for an already selected page matters because toggling is the only step used: a
    // repeated index would switch its page off again.
    for (int index : indexes)
        if (index >= 0 && !selection.selectsPage(index))
            selection.toggleSelect(index, 1);
    return selection;
}

void RZPageSelection::toggleSelect(qint64 location, qint64 length)
{
    if (!fitRange(location, length))
        return;
    for (qint64 i = location + length - 1; i >= location; --i)
        m_pages[i] = m_pages.at(i) ? '\0' : '\1';
}

void RZPageSelection::overlayToggleSelect(qint64 location, qint64 length)
{
    m_hasOverlay = true;
    m_overlay = RZSignedRange{location, length};
    m_hasGap = false;
}

void RZPageSelection::storeOverlayToggleSelect()
{
    if (!m_hasOverlay)
        return;
    m_hasOverlay = false;
    // Flips the stored bytes, which gives what the inverted display showed. Later reads must not
    // invert them again, so the range is switched off as well.
    toggleSelect(m_overlay.location, m_overlay.length);
}

void RZPageSelection::selectGapAfter(qint64 page)
{
    m_hasOverlay = false;
    m_hasGap = true;
    m_gapAfter = page;
}

// The first selected page, or else the gap, is the fixed end; a hit before the first page keeps
// the last page instead. The result is one unbroken run, so holes in the old selection are filled.
void RZPageSelection::shiftSelectTo(const RZSignedRange &hit)
{
    const qint64 p = hit.location;
    const bool gap = hit.length == 2;
    const qint64 first = firstPageSelected();
    const qint64 last = lastPageSelected();
    if (first != -1) {
        // With pages 3 to 5 selected, a hit on page 1 gives 1 to 5, and on the gap after 1 gives 2
        // to 5. A hit on page 7 gives 3 to 7, and on page 4 shrinks the run to 3 to 4.
        if (p < first) {
            const qint64 start = gap ? p + 1 : p;
            select(start, last - start + 1);
        } else {
            select(first, p - first + 1);
        }
    } else if (!m_hasGap) {
        if (gap)
            selectGapAfter(p);
        else
            select(p, 1);
    } else {
        // From a gap after page 4, page 2 gives 2 to 4 and page 7 gives 5 to 7. The gap after 1
        // also gives 2 to 4, as the page before that gap stays out. Hitting the same gap again
        // leaves it selected.
        const qint64 g = m_gapAfter;
        if (!gap) {
            if (p <= g)
                select(p, g - p + 1);
            else
                select(g + 1, p - g);
        } else if (p < g) {
            select(p + 1, g - p);
        } else if (p > g) {
            select(g + 1, p - g);
        }
    }
    m_hasOverlay = false;
}
