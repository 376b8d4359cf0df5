#include "sidebars/RZSidebarViewController.h"

#include "foundation/RZLocalizedString.h"
#include "sidebars/RZAnnotationsViewController.h"
#include "sidebars/RZAttachmentsViewController.h"
#include "sidebars/RZBookmarksViewController.h"
#include "sidebars/RZFormFieldsViewController.h"
#include "sidebars/RZSidebarPlaceholderViewController.h"

#include <QTabWidget>

RZSidebarViewController::RZSidebarViewController(QWidget *parent) : RZTabViewController(parent)
{
    auto placeholder = [](const char *title) {
        return new RZSidebarPlaceholderViewController(RZLocalizedTitle(QString::fromLatin1(title)));
    };
    addTabViewItem(placeholder("Thumbnails"));
    addTabViewItem(new RZBookmarksViewController);
    addTabViewItem(new RZAnnotationsViewController);
    addTabViewItem(new RZAttachmentsViewController);
    addTabViewItem(new RZFormFieldsViewController);
}

QList<QWidget *> RZSidebarViewController::expectedTabViewItems() const
{
    return tabViewItems().mid(0, 5);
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
