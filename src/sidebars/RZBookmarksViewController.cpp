#include "sidebars/RZBookmarksViewController.h"

#include "app/MainMenu.h"

RZBookmarksViewController::RZBookmarksViewController(QWidget *parent)
    : RZSidebarPlaceholderViewController(MainMenu::title(QStringLiteral("Bookmarks")), parent)
{
}
