#pragma once

#include "widgets/RZTabViewController.h"

class RZBookmarksViewController;
class RZThumbnailsViewController;
class RZViewController;

// The document window's sidebar: tabs 0 thumbnails, 1 bookmarks,
// 2 annotations, 3 embedded files, 4 form fields.
class RZSidebarViewController : public RZTabViewController {
    Q_OBJECT
public:
    enum Tab { ThumbnailsTab = 0, BookmarksTab = 1, AnnotationsTab = 2, EmbeddedFilesTab = 3, FormFieldsTab = 4 };

    explicit RZSidebarViewController(QWidget *parent = nullptr);

    RZThumbnailsViewController *thumbnailsViewController() const;
    RZBookmarksViewController *bookmarksViewController() const;
    // The controller shown in a tab; none for an index out of range.
    QWidget *viewControllerOfTab(int tab) const;
    // Puts `controller` into the tab at `tab` (replacing and deleting what
    // was there), keeping its place, the selected tab and the document.
    void setViewControllerOfTab(int tab, RZViewController *controller);
    int selectedTabViewItemIndex() const;
    // Out-of-range indexes change nothing.
    void setSelectedTabViewItemIndex(int index);

protected:
    QList<QWidget *> expectedTabViewItems() const override;
};
