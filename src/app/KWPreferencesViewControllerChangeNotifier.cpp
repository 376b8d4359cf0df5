/*
 * Turns a pane's report into one application-wide notification that names the preferences manager
 * but neither the pane nor the control, so listeners must read the settings they need again.
 */
#include "app/KWPreferencesViewControllerChangeNotifier.h"

#include "foundation/KWPreferencesManager.h"
#include "platform/NotificationCenter.h"

KWPreferencesViewControllerChangeNotifier::KWPreferencesViewControllerChangeNotifier(KWPreferencesManager *owner)
    : m_owner(owner)
{
}

KWPreferencesManager *KWPreferencesViewControllerChangeNotifier::owner() const
{
    return m_owner;
}

void KWPreferencesViewControllerChangeNotifier::viewController(QObject *, QObject *)
{
    platform::NotificationCenter::defaultCenter().post(KWPreferencesDidChangeNotification, m_owner.data());
}
