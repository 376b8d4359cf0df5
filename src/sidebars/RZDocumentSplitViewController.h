#pragma once

#include "widgets/RZSplitViewController.h"

#include <QColor>

class RZCanvasViewController;
class RZSidebarViewController;

// The content of the document window: the sidebar (split item 0) beside the
// canvas (split item 1). Collapsing the sidebar narrows the window.
class RZDocumentSplitViewController : public RZSplitViewController {
    Q_OBJECT
public:
    // The user-defaults key of the sidebar's width and its registered value.
    static const QString sidebarWidthKey; // "Sidebar Width"
    static constexpr double registeredSidebarWidth = 150;
    // The width the user last gave the sidebar by dragging the divider.
    static double defaultSidebarWidth();
    static void setDefaultSidebarWidthTo(double width);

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

    // The divider: white 165/255 while the window is the active one, 193/255 otherwise.
    static QColor dividerColor(bool keyWindow);

protected:
    QList<QWidget *> expectedSplitViewItems() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Only a drag of the divider by the user stores the width: collapsing,
    // expanding and placing it from code do not.
    void splitViewDidResizeSubviews();
};
