#include "sidebars/RZBookmarksViewController.h"

#include "foundation/RZLocalizedString.h"

RZBookmarksViewController::RZBookmarksViewController(QWidget *parent)
    : RZSidebarPlaceholderViewController(RZLocalizedTitle(QStringLiteral("Bookmarks")), parent)
{
}
