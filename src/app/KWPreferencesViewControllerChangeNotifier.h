#pragma once

#include "app/KWPreferencesViewControllerDelegate.h"

#include <QPointer>

class KWPreferencesManager;

// The one place that announces a preference change: the panes report to it
// and it posts "KWPreferencesDidChange" with the preferences manager as the
// object. The typed setters of the manager post nothing.
class KWPreferencesViewControllerChangeNotifier : public KWPreferencesViewControllerDelegate {
public:
    explicit KWPreferencesViewControllerChangeNotifier(KWPreferencesManager *owner);

    KWPreferencesManager *owner() const;

    void viewController(QObject *viewController, QObject *didChange) override;

private:
    QPointer<KWPreferencesManager> m_owner; // weak: the manager owns this notifier
};
