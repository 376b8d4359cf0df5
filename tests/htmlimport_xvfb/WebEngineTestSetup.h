#pragma once

// The web engine as these tests run it: without Chromium's sandbox only when
// the tests run as root (it refuses to start there otherwise), without a
// GPU under Xvfb, and with contexts shared as the engine asks. Set before
// the application object exists.

#include <QCoreApplication>
#include <QtGlobal>

#include <unistd.h>

namespace htmlimporttest {

inline bool prepareWebEngine()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}

} // namespace htmlimporttest
