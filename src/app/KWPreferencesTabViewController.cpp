/*
 * Builds the preferences dialog and keeps its title in step with the selected tab.
 * makePreferencesWindow creates the panes, adds them as tabs, remembers them in m_panes and then
 * connects them to the window controller's change notifier. Selecting a tab or showing the window
 * runs the base class's handling first and then retitles the window.
 */
#include "app/KWPreferencesTabViewController.h"

#include "app/KWPreferencesEditingViewController.h"
#include "app/KWPreferencesGeneralViewController.h"
#include "app/KWPreferencesOCRViewController.h"
#include "foundation/KWPreferencesManager.h"
#include "app/KWPreferencesViewControllerChangeNotifier.h"
#include "app/KWPreferencesWindowController.h"
#include "app/KWPreferencesServicesViewController.h"
#include "app/KWPreferencesUpdateViewController.h"

#include <QDialog>
#include <QTabWidget>
#include <QVBoxLayout>

KWPreferencesTabViewController::KWPreferencesTabViewController(QWidget *parent) : RZTabViewController(parent) {}

KWPreferencesTabViewController::~KWPreferencesTabViewController() = default;

QWidget *KWPreferencesTabViewController::makePreferencesWindow(KWPreferencesWindowController *controller)
{
    KWPreferencesManager *preferences = controller->preferences();
    auto *window = new QDialog;
    auto *layout = new QVBoxLayout(window);
    auto *tabs = new KWPreferencesTabViewController(window);
    layout->addWidget(tabs);
    // The order of this list is the order in which the tabs are added.
    for (QWidget *pane : std::initializer_list<QWidget *>{new KWPreferencesGeneralViewController(preferences),
                                                           new KWPreferencesEditingViewController(preferences),
                                                           new KWPreferencesOCRViewController(preferences),
                                                           new KWPreferencesUpdateViewController(preferences),
                                                           new KWPreferencesServicesViewController(preferences)}) {
        tabs->addTabViewItem(pane);
        tabs->m_panes.append(pane);
    }
    // Done after all tabs are added, because setChangeNotifier walks the tab items. Until then the
    // panes have no delegate, so whatever they report while being constructed goes nowhere.
    tabs->setChangeNotifier(controller->changeNotifier());
    tabs->titleWindowAfterSelectedTab();
    return window;
}

void KWPreferencesTabViewController::setChangeNotifier(KWPreferencesViewControllerDelegate *notifier)
{
    for (QWidget *view : tabViewItems()) {
        // Items that are not preference panes have no delegate to set and are passed over.
        if (auto *pane = qobject_cast<KWPreferencesViewController *>(view))
            pane->setDelegate(notifier);
    }
}

// A pane deleted in the meantime appears as null, since m_panes holds guarded pointers; the list
// keeps its length and order.
QList<QWidget *> KWPreferencesTabViewController::expectedTabViewItems() const
{
    QList<QWidget *> panes;
    for (const QPointer<QWidget> &pane : m_panes)
        panes.append(pane);
    return panes;
}

void KWPreferencesTabViewController::viewWillAppear()
{
    RZTabViewController::viewWillAppear();
    titleWindowAfterSelectedTab();
}

void KWPreferencesTabViewController::didSelectTabViewItem(int index)
{
    RZTabViewController::didSelectTabViewItem(index);
    titleWindowAfterSelectedTab();
}

void KWPreferencesTabViewController::titleWindowAfterSelectedTab()
{
    const int current = tabView()->currentIndex();
    // The index is -1 while there are no tabs, and then the title is left alone.
    if (current >= 0)
        window()->setWindowTitle(tabView()->tabText(current));
}
