#pragma once

#include <QPointF>
#include <Qt>

class QMouseEvent;

namespace platform {

// The editor's one mapping of its mouse and key conventions onto Linux
// desktops; every mouse and key handler reads modifiers and clicks through
// it (docs/KEYS.md tells users the same):
//
//   Command  -> Ctrl     (commands, and toggling objects in and out of the
//                         selection, like Shift)
//   Option   -> Alt      (duplicating drags, alternative behaviours)
//   Control  -> Meta (the Super or Windows key)
//   Control-click        -> the right button (context menu)
//   double and triple clicks: presses within the desktop's double-click
//                         interval and a few pixels of each other
//   Option-drag where the window manager takes Alt-drag for moving
//                         windows: start the drag, then hold Alt. The
//                         window manager only takes Alt held at the press;
//                         a drag counts as an Option-drag when Alt is down
//                         at any time during it.
struct InputModifiers {
    bool shift = false;
    bool command = false;
    bool option = false;
    bool control = false;

    static InputModifiers from(Qt::KeyboardModifiers modifiers);
    // Shift or Command: add to or remove from the selection.
    bool toggles() const { return shift || command; }
    bool any() const { return shift || command || option || control; }
};

// A context click: the right button (what Control-click is elsewhere).
bool isContextClick(const QMouseEvent &event);

// Counts the clicks of a series: 1 for a first press, 2 for a double click,
// 3 for a triple click (and so on), by the desktop's double-click interval.
class ClickCounter {
public:
    // Pixels the pointer may move between the presses of one series.
    static constexpr double slop = 4.0;

    // A press at `position` (any fixed coordinates) at `timestampMs`.
    int press(const QPointF &position, quint64 timestampMs);
    // The same with an explicit interval, for tests.
    int press(const QPointF &position, quint64 timestampMs, int intervalMs);
    // The second press of a double click as the toolkit told it: at least
    // the second press of its series, whatever the timestamps say.
    int doubleClick(const QPointF &position, quint64 timestampMs);
    int count() const { return m_count; }
    void reset() { m_count = 0; }

private:
    QPointF m_lastPosition;
    quint64 m_lastTimestamp = 0;
    int m_count = 0;
};

// Whether a drag is an Option-drag: Alt at the press or at any time since.
class OptionDrag {
public:
    void begin(Qt::KeyboardModifiers modifiers) { m_option = InputModifiers::from(modifiers).option; }
    bool update(Qt::KeyboardModifiers modifiers)
    {
        m_option = m_option || InputModifiers::from(modifiers).option;
        return m_option;
    }
    bool isOptionDrag() const { return m_option; }

private:
    bool m_option = false;
};

} // namespace platform
