#pragma once

#include <sane/sane.h>

namespace ledrin {

// SANE's entry points, looked up in libsane the first time a scanner is
// asked for: a program that never scans does not load libsane, nor libusb
// and libxml2 behind it, at start.
struct SaneLibrary {
    decltype(&::sane_init) init = nullptr;
    decltype(&::sane_get_devices) getDevices = nullptr;
    decltype(&::sane_open) open = nullptr;
    decltype(&::sane_close) close = nullptr;
    decltype(&::sane_cancel) cancel = nullptr;
    decltype(&::sane_get_option_descriptor) getOptionDescriptor = nullptr;
    decltype(&::sane_control_option) controlOption = nullptr;
    decltype(&::sane_get_parameters) getParameters = nullptr;
    decltype(&::sane_start) start = nullptr;
    decltype(&::sane_read) read = nullptr;
    decltype(&::sane_strstatus) strstatus = nullptr;

    // The library once loaded with every entry point found; null when it
    // is not installed or lacks one. Loaded once, kept for the program's life.
    static const SaneLibrary *shared();
};

} // namespace ledrin
