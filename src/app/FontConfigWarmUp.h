#pragma once

#include <thread>

namespace ledrin {

// Reads the system's font configuration and font caches on a thread of its
// own while the application connects to the display and builds its first
// window; the first text laid out would otherwise read them on the main
// thread, ahead of the first page. Made before the application object and
// kept as long.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp &) = delete;
    FontConfigWarmUp &operator=(const FontConfigWarmUp &) = delete;

private:
    std::thread m_thread;
};

} // namespace ledrin
