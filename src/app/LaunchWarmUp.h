#pragma once

#include <thread>

// Work the first window would otherwise wait for on the main thread, done
// on threads of its own from the moment the application object exists:
// - the session bus connection: the accessibility bridge connects the
//   first time a label sets its text, and waits for a bus round trip on a
//   desktop, for a forked bus launcher where none runs;
// - the threads Qt's painting spreads large blends over, which it would
//   start in the first frame.
// Joined before the application object goes.
class LaunchWarmUp {
public:
    LaunchWarmUp();
    ~LaunchWarmUp();
    LaunchWarmUp(const LaunchWarmUp &) = delete;
    LaunchWarmUp &operator=(const LaunchWarmUp &) = delete;

private:
    std::thread m_sessionBus;
    std::thread m_painting;
};
