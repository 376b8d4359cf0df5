#pragma once

#include "app/KWPreferencesViewController.h"

#include <QStringList>

// The General preference pane: how documents open and show, autosaving,
// scripts, and bringing back the alerts the user chose not to see again.
class KWPreferencesGeneralViewController : public KWPreferencesViewController {
    Q_OBJECT
public:
    explicit KWPreferencesGeneralViewController(KWPreferencesManager *preferences, QWidget *parent = nullptr);

    // The keys of the alerts that can be turned off from the alert itself.
    static const QStringList &alertKeys();

    // Removes the stored answer of every such alert, so the registered
    // default (show it) applies again. Reports no change.
    void restoreDisplayOfAllAlerts();
};
