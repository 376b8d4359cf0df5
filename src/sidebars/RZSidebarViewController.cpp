#include "sidebars/RZSidebarViewController.h"

#include "sidebars/RZAnnotationsViewController.h"
#include "sidebars/RZAttachmentsViewController.h"
#include "sidebars/RZBookmarksViewController.h"
#include "sidebars/RZFormFieldsViewController.h"
#include "sidebars/thumbnails/RZThumbnailsViewController.h"

#include <QTabWidget>

RZSidebarViewController::RZSidebarViewController(QWidget *parent) : RZTabViewController(parent)
{
    addTabViewItem(new RZThumbnailsViewController);
    addTabViewItem(new RZBookmarksViewController);
    addTabViewItem(new RZAnnotationsViewController);
    addTabViewItem(new RZAttachmentsViewController);
    addTabViewItem(new RZFormFieldsViewController);
}

QList<QWidget *> RZSidebarViewController::expectedTabViewItems() const
{
    return tabViewItems().mid(0, 5);
}

RZThumbnailsViewController *RZSidebarViewController::thumbnailsViewController() const
{
    return tabViewItemAtIndex<RZThumbnailsViewController>(ThumbnailsTab);
}

QWidget *RZSidebarViewController::viewControllerOfTab(int tab) const
{
    return tabView()->widget(tab);
}

void RZSidebarViewController::setViewControllerOfTab(int tab, RZViewController *controller)
{
    QWidget *old = tabView()->widget(tab);
    if (!old || !controller || old == controller)
        return;
    const int selected = tabView()->currentIndex();
    tabView()->removeTab(tab);
    insertTabViewItem(controller, tab);
    tabView()->setCurrentIndex(selected);
    old->deleteLater();
}

RZBookmarksViewController *RZSidebarViewController::bookmarksViewController() const
{
    return tabViewItemAtIndex<RZBookmarksViewController>(BookmarksTab);
}

int RZSidebarViewController::selectedTabViewItemIndex() const
{
    return tabView()->currentIndex();
}

void RZSidebarViewController::setSelectedTabViewItemIndex(int index)
{
    if (index >= 0 && index < tabView()->count())
        tabView()->setCurrentIndex(index);
}
