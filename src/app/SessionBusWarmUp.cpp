#include "app/SessionBusWarmUp.h"

#include <QDBusConnection>

// The connection is shared: whoever asks next gets this one.
SessionBusWarmUp::SessionBusWarmUp() : m_thread([] { QDBusConnection::sessionBus(); }) {}

SessionBusWarmUp::~SessionBusWarmUp()
{
    m_thread.join();
}
