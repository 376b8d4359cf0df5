/*
 * Answers the layout manager for each line it proposes, with the width taken from the client where
 * there is one. Answers that have a height go into a ring of six; when the ring holds one y with
 * at most two heights, a narrower stored width may be handed out so that layout can settle.
 * Finding the end of the fitting text walks the laid-out lines, with the ring saved before the
 * walk and put back after it. Calls can nest, so entries and saves are counted and must be undone
 * in pairs.
 */
#include "text/RZTextContainer.h"

#include "text/RZLayoutManager.h"

#include <QTextDocument>

#include <algorithm>


RZTextContainer::RZTextContainer(const QSizeF &size) : m_size(size)
{
    // Default entries are all zero and would read as one line coming back six times.
    forgetHistory();
}

void RZTextContainer::forgetHistory()
{
    // Slots that differ from each other, so a fresh ring shows no repetition.
    for (int i = 0; i < kHistorySize; ++i)
        m_history[size_t(i)] = {float(i), float(i), float(i)};
    m_historyIndex = 0;
    // With the saved copy reset too, a restore that is still pending puts back this fresh ring and
    // not the old widths.
    m_pushHistory = m_history;
    m_pushHistoryIndex = 0;
}

QRectF RZTextContainer::platformLineFragmentRect(const QRectF &proposed) const
{
    // A plain rectangle: lines that do not fit in its height get nothing.
    if (proposed.y() + proposed.height() > m_size.height())
        return QRectF();
    QRectF r = proposed;
    // Both edges are read before x moves: x -5 with width 50 in a container 100 wide gives 0 to
    // 45.
    const qreal left = std::max<qreal>(0, r.x());
    const qreal right = std::min<qreal>(m_size.width(), r.x() + r.width());
    r.setX(left);
    r.setWidth(std::max<qreal>(0, right - left));
    return r;
}

QRectF RZTextContainer::lineFragmentRectForProposedRect(const QRectF &proposed, QRectF *remainingRect)
{
    // Nested calls raise this count; the third level takes the fallback, and both return paths
    // lower it again.
    ++m_guard;
    QRectF result = proposed;
    const float formatHeight = m_client ? m_client->formatHeight() : float(m_size.height());
    const bool hasStorage = m_layoutManager && m_layoutManager->textStorage();
    bool fallback = m_guard > 2 || !hasStorage || !m_client;
    if (formatHeight + kNoHeightLimit < 1) {
        result.setWidth(0);
        fallback = true;
    }
    if (remainingRect)
        *remainingRect = QRectF();

    if (fallback) {
        if (m_guard == 1 && m_doEnd)
            m_drawnRange = {0, findEnd()};
        --m_guard;
        result = platformLineFragmentRect(result);
        result.setWidth(proposed.width());
        if (m_client) {
            // The call is made for the height it writes back; the width it returns is dropped.
            float height = float(result.height());
            m_client->storedLineWidthForLineAtY(result.y(), &height);
            result.setHeight(height);
            result.setWidth(m_client->lineWidthForLineAtY(float(result.y()), float(result.height())) - result.x());
        }
        return result;
    }

    const float limit = formatHeight + kNoHeightLimit;
    if (proposed.y() + proposed.height() > limit) {
        float height = float(result.height());
        m_client->storedLineWidthForLineAtY(proposed.y(), &height);
        result.setHeight(height);
    }
    const float width = m_client->lineWidthForLineAtY(float(proposed.y()), float(result.height())) - float(proposed.x());
    result.setWidth(width);
    if (result.y() + result.height() > limit)
        result.setHeight(0);
    result = platformLineFragmentRect(result);
    // Puts the client's width back after the clipping: offered 140 in a container 100 wide, the
    // line stays 140.
    result.setWidth(width);

    if (result.height() != 0) {
        m_history[size_t(m_historyIndex)] = {float(result.y()), float(result.height()), width};
        m_historyIndex = m_historyIndex == kHistorySize - 1 ? 0 : m_historyIndex + 1;
    }
    const auto ww = [this](int slot) { return m_history[size_t(slot % kHistorySize)].ww; };
    if (repeatingHistory(m_historyIndex) && repeatingHistory((m_historyIndex + 1) % kHistorySize)
        && !(ww(m_historyIndex) == ww(m_historyIndex + 2) && ww(m_historyIndex) == ww(m_historyIndex + 4))) {
        // The same line keeps coming back with two heights: commit to the
        // narrowest of the alternatives, which ends the oscillation.
        qreal narrowest = result.width();
        // With 200, 180 and 190 in these slots and 195 just offered, 180 wins. The ring keeps the
        // 195, as it was written before this step.
        for (int slot : {0, 2, 4}) {
            if (ww(slot) > 0 && ww(slot) < narrowest)
                narrowest = ww(slot);
        }
        result.setWidth(narrowest);
    }
    if (result.width() < 0.5)
        result.setWidth(m_size.width());
    if (result.height() < 0.5)
        result = QRectF(0, 0, 0, 0);
    if (m_guard == 1 && m_doEnd)
        m_drawnRange = {0, findEnd()};
    --m_guard;
    return result;
}

// True when all six entries have this slot's y and at most two heights among them: 12, 14, 12, 14,
// 12, 14 passes, and a third height fails.
bool RZTextContainer::repeatingHistory(int slot) const
{
    const float y = m_history[size_t(slot % kHistorySize)].yy;
    std::array<float, 2> heights{};
    int groups = 0;
    for (const HistoryEntry &e : m_history) {
        if (e.yy != y)
            return false;
        bool grouped = false;
        for (int g = 0; g < groups; ++g)
            grouped = grouped || heights[size_t(g)] == e.hh;
        if (!grouped) {
            if (groups == 2)
                return false;
            heights[size_t(groups++)] = e.hh;
        }
    }
    return true;
}

RZTextRange RZTextContainer::drawnRange()
{
    if (m_layoutManager)
        m_layoutManager->ensureLayout();
    return {0, findEnd()};
}

// Gives the start of the first line that has no width or passes the limit, or else the end of the
// last line, capped at the glyph count. Lines {0, 10} and {10, 8} followed by a line of width 0
// give 18.
int RZTextContainer::findEnd()
{
    if (!m_layoutManager)
        return 0;
    saveHistory();
    const int glyphs = m_layoutManager->numberOfGlyphs();
    int answer = 0;
    if (glyphs > 0) {
        const float limit = m_client ? m_client->formatHeight() : float(m_size.height());
        bool stopped = false;
        for (const RZLayoutManager::LineFragment &line : m_layoutManager->lineFragmentsSoFar()) {
            if (line.rect.width() == 0 || line.rect.y() + line.rect.height() > limit) {
                answer = line.range.location;
                stopped = true;
                break;
            }
            answer = line.range.end();
        }
        if (!stopped)
            answer = std::min(answer, glyphs);
    }
    restoreHistory();
    return answer;
}

void RZTextContainer::saveHistory()
{
    // Only the outermost save copies the ring; nested saves are just counted.
    if (m_historyStackIndex == 0) {
        m_pushHistory = m_history;
        m_pushHistoryIndex = m_historyIndex;
    }
    ++m_historyStackIndex;
}

void RZTextContainer::restoreHistory()
{
    if (m_historyStackIndex <= 0)
        return;
    // The ring comes back with the last matching restore, not with the inner ones.
    if (--m_historyStackIndex == 0) {
        m_history = m_pushHistory;
        m_historyIndex = m_pushHistoryIndex;
    }
}

QString RZTextContainer::description() const
{
    QString text;
    for (const HistoryEntry &e : m_history)
        text += QString::asprintf("%.f %f %f\n", double(e.yy), double(e.hh), double(e.ww));
    return text;
}
