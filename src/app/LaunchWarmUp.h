#pragma once

#include <thread>

namespace ledrin {

// Work the first window would otherwise wait for on the main thread, done
// on threads of its own:
// - the session bus connection, from the moment the application object
//   exists: the accessibility bridge connects the first time a label sets
//   its text, and waits for a bus round trip on a desktop, for a forked bus
//   launcher where none runs; then whether the desktop shows menus in a bar
//   of its own, which Qt would otherwise ask the bus on the main thread as
//   the first menu bar is made;
// - the table of the interface's texts, read and parsed once, which the
//   main menu's titles would otherwise wait for;
// - the threads Qt's painting spreads large blends over, which it would
//   start in the first frame: started as the event loop starts, while the
//   main thread waits for the window system to show the first window
//   (earlier, making them slowed the main thread's own start).
// Joined before the application object goes.
class LaunchWarmUp {
public:
    LaunchWarmUp();
    ~LaunchWarmUp();
    LaunchWarmUp(const LaunchWarmUp &) = delete;
    LaunchWarmUp &operator=(const LaunchWarmUp &) = delete;

    // Starts the painting threads; once.
    void warmUpPainting();
    // Whether a menu registrar of the desktop is on the session bus; waits
    // for the answer.
    bool desktopMenuBarAvailable();

private:
    std::thread m_sessionBus;
    std::thread m_strings;
    std::thread m_painting;
    bool m_desktopMenuBar = false;
};

} // namespace ledrin
