#pragma once

// The web engine as these tests run it: without Chromium's sandbox only when
// the tests run as root (it refuses to start there otherwise) and without a
// GPU under Xvfb. Like the application, no shared OpenGL context is asked
// for at start: the import makes it on first use. Set before the
// application object exists.

#include <QtGlobal>

#include <unistd.h>

namespace htmlimporttest {

inline bool prepareWebEngine()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage");
    return true;
}

} // namespace htmlimporttest
