#include "app/LaunchWarmUp.h"

#include "platform/PaintThreadsWarmUp.h"

#include <QDBusConnection>

// The bus connection is shared: whoever asks next gets this one.
LaunchWarmUp::LaunchWarmUp() : m_sessionBus([] { QDBusConnection::sessionBus(); }) {}

LaunchWarmUp::~LaunchWarmUp()
{
    m_sessionBus.join();
    if (m_painting.joinable())
        m_painting.join();
}

void LaunchWarmUp::warmUpPainting()
{
    if (!m_painting.joinable())
        m_painting = std::thread([] { platform::warmUpPaintThreads(); });
}
