#pragma once

#include "widgets/RZTabViewController.h"

#include <QPointer>

class KWPreferencesManager;
class KWPreferencesViewControllerDelegate;

// The preferences window's tabs, one pane per group of preferences. The
// window is titled after the selected tab.
class KWPreferencesWindowController;

class KWPreferencesTabViewController : public RZTabViewController {
    Q_OBJECT
public:
    explicit KWPreferencesTabViewController(QWidget *parent = nullptr);
    ~KWPreferencesTabViewController() override;

    // The preferences window with the General, Editing, Text Recognition
    // and Update panes; what KWPreferencesManager shows.
    static QWidget *makePreferencesWindow(KWPreferencesWindowController *controller);

    // Makes `notifier` the delegate of every pane; not owned.
    void setChangeNotifier(KWPreferencesViewControllerDelegate *notifier);

protected:
    QList<QWidget *> expectedTabViewItems() const override;
    void viewWillAppear() override;
    void didSelectTabViewItem(int index) override;

private:
    void titleWindowAfterSelectedTab();

    QList<QPointer<QWidget>> m_panes; // the panes the window is made with
};
