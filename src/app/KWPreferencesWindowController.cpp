/*
 * Creates the preferences window on demand through an installable maker function, and shows the
 * same window on later calls. It also owns the change notifier that the panes report to, which
 * therefore has to outlive the window.
 */
#include "app/KWPreferencesWindowController.h"

#include "app/KWPreferencesViewControllerChangeNotifier.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"

#include <QWidget>

namespace {
// A static inside a function is built on first use, so a maker can be installed even during static
// initialization.
KWPreferencesWindowController::WindowMaker &windowMaker()
{
    static KWPreferencesWindowController::WindowMaker maker;
    return maker;
}
} // namespace

KWPreferencesWindowController *KWPreferencesWindowController::sharedController()
{
    // Never deleted, so it stays valid until the process ends.
    static auto *controller = new KWPreferencesWindowController(KWPreferencesManager::sharedManager());
    return controller;
}

KWPreferencesWindowController::KWPreferencesWindowController(KWPreferencesManager *preferences)
    : m_preferences(preferences),
      m_changeNotifier(std::make_unique<KWPreferencesViewControllerChangeNotifier>(preferences))
{
}

KWPreferencesWindowController::~KWPreferencesWindowController()
{
    // Runs before the members are destroyed, so the notifier still exists while the panes go.
    delete m_windowController.data();
}

void KWPreferencesWindowController::setWindowMaker(WindowMaker maker)
{
    windowMaker() = std::move(maker);
}

void KWPreferencesWindowController::showPreferencesWindow(QObject *)
{
    // The guarded pointer turns null if the window is deleted elsewhere, and a new one is then
    // made.
    if (!m_windowController) {
        QWidget *window = windowMaker() ? windowMaker()(this) : nullptr;
        if (!window) {
            window = new QWidget(nullptr, Qt::Window);
            window->setWindowTitle(RZLocalizedString(QStringLiteral("LedrinPreferences")));
            window->resize(480, 320);
        }
        // Kept after closing, so the next call shows the same window.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_windowController = window;
    }
    m_windowController->show();
    m_windowController->raise();
    m_windowController->activateWindow();
}
