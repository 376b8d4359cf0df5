#pragma once

#include <thread>

// Connects to the session bus on a thread of its own as soon as the
// application object exists. The accessibility bridge connects on the main
// thread the first time a label sets its text, and waits: for a bus round
// trip on a desktop, for a forked bus launcher where none runs. Started
// early, that wait is over before the first window is built. Joined before
// the application object goes.
class SessionBusWarmUp {
public:
    SessionBusWarmUp();
    ~SessionBusWarmUp();
    SessionBusWarmUp(const SessionBusWarmUp &) = delete;
    SessionBusWarmUp &operator=(const SessionBusWarmUp &) = delete;

private:
    std::thread m_thread;
};
