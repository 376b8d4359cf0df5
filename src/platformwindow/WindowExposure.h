#pragma once

#include <functional>

class QWidget;

namespace platform {

// Work that waits for a window to be on screen. A dialog mapped before the
// window it belongs to is not yet the window manager's: it is not stacked
// with that window and can stay behind it once the window comes up.
class WindowExposure {
public:
    // Runs `then` once `window` is on screen: at once when it is exposed
    // already or is not being shown, else in the turn after its expose;
    // never when the window goes first.
    static void whenExposed(QWidget *window, std::function<void()> then);
};

} // namespace platform
