#pragma once

class QObject;

// What a preference pane tells when the user changed one of its settings.
class KWPreferencesViewControllerDelegate {
public:
    virtual ~KWPreferencesViewControllerDelegate() = default;
    // `viewController` is the reporting pane, `didChange` the changed control
    // or value; neither need be passed on.
    virtual void viewController(QObject *viewController, QObject *didChange) = 0;
};
