#pragma once

#include "platform/Responder.h"
#include "sidebars/RZSidebarPlaceholderViewController.h"

// The sidebar's bookmarks tab. The outline commands (addBookmarkEntry:,
// demoteBookmarkEntry:, promoteBookmarkEntry:, removeBookmarkEntry:) come
// with the sidebar subsystem; until then it answers none of them.
class RZBookmarksViewController : public RZSidebarPlaceholderViewController, public platform::Responder {
    Q_OBJECT
public:
    explicit RZBookmarksViewController(QWidget *parent = nullptr);
};
