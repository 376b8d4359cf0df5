/*
 * Translates Qt's modifier flags and mouse presses into the editor's own terms. A ClickCounter
 * remembers only the last press and the count so far, so presses must be fed to it in the order
 * they happen.
 */
#include "platform/InputMapping.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace platform {

InputModifiers InputModifiers::from(Qt::KeyboardModifiers modifiers)
{
    InputModifiers m;
    m.shift = modifiers.testFlag(Qt::ShiftModifier);
    m.command = modifiers.testFlag(Qt::ControlModifier);
    m.option = modifiers.testFlag(Qt::AltModifier);
    m.control = modifiers.testFlag(Qt::MetaModifier);
    return m;
}

bool isContextClick(const QMouseEvent &event)
{
    return event.button() == Qt::RightButton;
}

int ClickCounter::press(const QPointF &position, quint64 timestampMs)
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    return press(position, timestampMs, hints ? hints->mouseDoubleClickInterval() : 400);
}

int ClickCounter::press(const QPointF &position, quint64 timestampMs, int intervalMs)
{
    // Each press is measured against the one before, not the first: with an interval of 400,
    // presses at 1000, 1400 and 1800 count 1, 2, 3. A stamp earlier than the last starts a new
    // series.
    const bool inSeries = m_count > 0 && timestampMs >= m_lastTimestamp
                          && timestampMs - m_lastTimestamp <= quint64(std::max(0, intervalMs))
                          && std::abs(position.x() - m_lastPosition.x()) <= slop
                          && std::abs(position.y() - m_lastPosition.y()) <= slop;
    m_count = inSeries ? m_count + 1 : 1;
    m_lastPosition = position;
    m_lastTimestamp = timestampMs;
    return m_count;
}

int ClickCounter::doubleClick(const QPointF &position, quint64 timestampMs)
{
    press(position, timestampMs);
    // A press that the timing counted as 1 is raised to 2; a count of 3 stays.
    m_count = std::max(m_count, 2);
    return m_count;
}

} // namespace platform
