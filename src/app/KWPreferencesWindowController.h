#pragma once

#include <QPointer>

#include <functional>
#include <memory>

class KWPreferencesManager;
class KWPreferencesViewControllerChangeNotifier;
class QObject;
class QWidget;

// The preferences window of one preferences manager and the notifier its
// panes report to. The manager keeps only the settings; what the user sees
// and the announcement of their changes live here, in the shell.
class KWPreferencesWindowController {
public:
    // The controller of the shared preferences manager, made on first use.
    static KWPreferencesWindowController *sharedController();

    explicit KWPreferencesWindowController(KWPreferencesManager *preferences);
    ~KWPreferencesWindowController();
    KWPreferencesWindowController(const KWPreferencesWindowController &) = delete;
    KWPreferencesWindowController &operator=(const KWPreferencesWindowController &) = delete;

    KWPreferencesManager *preferences() const { return m_preferences; }
    // Posts "KWPreferencesDidChange" with the manager as the object.
    KWPreferencesViewControllerChangeNotifier *changeNotifier() const { return m_changeNotifier.get(); }

    // Shows the preferences window, made on the first call and kept.
    void showPreferencesWindow(QObject *sender = nullptr);
    // The window once shown; null before.
    QWidget *windowController() const { return m_windowController; }

    // Makes the preferences window; the panes install theirs. Without one
    // an empty window titled after the product stands in.
    using WindowMaker = std::function<QWidget *(KWPreferencesWindowController *)>;
    static void setWindowMaker(WindowMaker maker);

private:
    KWPreferencesManager *m_preferences;
    std::unique_ptr<KWPreferencesViewControllerChangeNotifier> m_changeNotifier;
    QPointer<QWidget> m_windowController;
};
