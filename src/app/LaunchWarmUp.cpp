#include "app/LaunchWarmUp.h"

#include "foundation/RZLocalizedString.h"
#include "platform/Bundle.h"
#include "platform/PaintThreadsWarmUp.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace ledrin {

// The bus connection is shared: whoever asks next gets this one. The texts
// are kept once read; whoever asks while they are read waits for them.
LaunchWarmUp::LaunchWarmUp()
    : m_sessionBus([this] {
          const QDBusConnection bus = QDBusConnection::sessionBus();
          const QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
          m_desktopMenuBar =
              names && names->isServiceRegistered(QStringLiteral("com.canonical.AppMenu.Registrar")).value();
      })
{
    // Found here, on the main thread, so the thread below only reads it.
    platform::Bundle::mainBundle().resourcePath();
    m_strings = std::thread([] { RZLocalizedString(QString()); });
}

LaunchWarmUp::~LaunchWarmUp()
{
    if (m_sessionBus.joinable())
        m_sessionBus.join();
    m_strings.join();
    if (m_painting.joinable())
        m_painting.join();
}

void LaunchWarmUp::warmUpPainting()
{
    if (!m_painting.joinable())
        m_painting = std::thread([] { platform::warmUpPaintThreads(); });
}

bool LaunchWarmUp::desktopMenuBarAvailable()
{
    if (m_sessionBus.joinable())
        m_sessionBus.join();
    return m_desktopMenuBar;
}

} // namespace ledrin
