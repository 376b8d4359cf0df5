#pragma once

#include "widgets/RZViewController.h"

#include <QList>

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

private:
    QWidget *tabViewItem(int index) const;

    QTabWidget *m_tabs = nullptr;
};
