#include "sidebars/RZSidebarViewController.h"

#include "sidebars/RZAnnotationsViewController.h"
#include "sidebars/RZAttachmentsViewController.h"
#include "sidebars/RZBookmarksViewController.h"
#include "sidebars/RZFormFieldsViewController.h"
#include "sidebars/thumbnails/RZThumbnailsViewController.h"

#include "foundation/RZLocalizedString.h"

#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

RZSidebarViewController::RZSidebarViewController(QWidget *parent) : RZTabViewController(parent)
{
    // The thumbnails show at once; the other lists are made when first
    // shown or asked for, so a new window does not build them.
    addTabViewItem(new RZThumbnailsViewController);
    addDeferredTabViewItem(RZLocalizedTitle(QStringLiteral("Bookmarks")), [] { return new RZBookmarksViewController; });
    addDeferredTabViewItem(RZLocalizedTitle(QStringLiteral("Annotations")),
                           [] { return new RZAnnotationsViewController; });
    addDeferredTabViewItem(RZLocalizedTitle(QStringLiteral("Embedded Files")),
                           [] { return new RZAttachmentsViewController; });
    addDeferredTabViewItem(RZLocalizedTitle(QStringLiteral("Form Fields")), [] { return new RZFormFieldsViewController; });
    // Five titles side by side need three times the sidebar's width, and the
    // sidebar keeps its width in a wider window. Stacked down its side each
    // title shows whole (a window shorter than them all scrolls them); the
    // thumbnails shrink to the narrower room beside them.
    QTabWidget *tabs = tabView();
    tabs->setTabPosition(QTabWidget::West);
    tabs->tabBar()->setElideMode(Qt::ElideNone);
}

QList<QWidget *> RZSidebarViewController::expectedTabViewItems() const
{
    // Only their number counts: the tabs are not made for it.
    QList<QWidget *> expected;
    for (int i = 0; i < std::min(tabCount(), 5); ++i)
        expected.append(nullptr);
    return expected;
}

RZThumbnailsViewController *RZSidebarViewController::thumbnailsViewController() const
{
    return tabViewItemAtIndex<RZThumbnailsViewController>(ThumbnailsTab);
}

QWidget *RZSidebarViewController::viewControllerOfTab(int tab) const
{
    return tabViewItem(tab);
}

void RZSidebarViewController::setViewControllerOfTab(int tab, RZViewController *controller)
{
    QWidget *old = tabView()->widget(tab);
    if (!old || !controller || old == controller || tabViewItem(tab) == controller)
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
