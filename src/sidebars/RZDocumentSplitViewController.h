#pragma once

#include "widgets/RZSplitViewController.h"

class RZCanvasViewController;
class RZSidebarViewController;

// The content of the document window: the sidebar (split item 0) beside the
// canvas (split item 1). Collapsing the sidebar narrows the window.
class RZDocumentSplitViewController : public RZSplitViewController {
    Q_OBJECT
public:
    static constexpr int defaultSidebarWidth = 200;

    explicit RZDocumentSplitViewController(QWidget *parent = nullptr);

    RZSidebarViewController *sidebarViewController() const;
    RZCanvasViewController *canvasViewController() const;

    bool isSidebarCollapsed() const { return isItemCollapsed(0); }
    // Through the split's collapse, which resizes the window as it goes.
    void setSidebarCollapsed(bool collapsed);
    // Before the window is shown: no window to resize yet.
    void setSidebarCollapsedKeepingFrame(bool collapsed);
    // The sidebar's width while shown (its last width, or the default).
    int sidebarWidth() const;

protected:
    QList<QWidget *> expectedSplitViewItems() const override;
};
