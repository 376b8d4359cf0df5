#pragma once

#include "widgets/RZViewController.h"

#include <QHash>
#include <QList>

#include <functional>

class QTabWidget;

// A view controller whose view is a set of tabs of child controllers (the
// sidebar's lists, the preference panes). The document is handed to every
// tab; a tab's label is its controller's title.
class RZTabViewController : public RZViewController {
    Q_OBJECT
public:
    explicit RZTabViewController(QWidget *parent = nullptr);
    ~RZTabViewController() override;

    QTabWidget *tabView() const { return m_tabs; }

    // Appends a tab labelled with the view's title; the tabs own the view.
    void addTabViewItem(QWidget *view);
    // Inserts a tab at `index` (appends when out of range).
    void insertTabViewItem(QWidget *view, int index);
    // Appends a tab labelled `label` whose view `make` makes the first time
    // the tab is selected or its view is asked for: a tab nobody looks at
    // costs the window nothing.
    void addDeferredTabViewItem(const QString &label, std::function<QWidget *()> make);
    // Whether the tab at `index` has its view yet.
    bool isTabViewItemMade(int index) const;
    // Every tab's view (making those not made yet).
    QList<QWidget *> tabViewItems() const;
    // The tab at `index` when it is a T, null when out of range; a tab of
    // another class is a programming error (std::logic_error).
    template <class T>
    T *tabViewItemAtIndex(int index) const
    {
        return checkedChild<T>("tabViewItems", index, tabViewItem(index));
    }

    void setRepresentedObject(platform::Document *document) override;

protected:
    // The tabs the subclass expects, in order; more than these are logged.
    virtual QList<QWidget *> expectedTabViewItems() const { return {}; }
    void viewWillAppear() override;
    // After the user or the code selected another tab.
    virtual void didSelectTabViewItem(int index);

    static QString labelOf(const QWidget *view);
    // The view of the tab at `index`, made now if it was deferred; null
    // when out of range.
    QWidget *tabViewItem(int index) const;
    // How many tabs there are, without making any.
    int tabCount() const;

private:
    // Puts the deferred view into its holder (the tab's page); answers it.
    QWidget *makeDeferred(QWidget *holder) const;

    QTabWidget *m_tabs = nullptr;
    // The pages of tabs not made yet and how to make their views.
    mutable QHash<QWidget *, std::function<QWidget *()>> m_deferred;
    // The pages of deferred tabs already made, with their views.
    mutable QHash<QWidget *, QWidget *> m_made;
};
