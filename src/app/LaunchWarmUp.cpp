#include "app/LaunchWarmUp.h"

#include "platform/PaintThreadsWarmUp.h"

#include <QDBusConnection>

// The bus connection is shared: whoever asks next gets this one.
LaunchWarmUp::LaunchWarmUp()
    : m_sessionBus([] { QDBusConnection::sessionBus(); }), m_painting([] { platform::warmUpPaintThreads(); })
{
}

LaunchWarmUp::~LaunchWarmUp()
{
    m_sessionBus.join();
    m_painting.join();
}
