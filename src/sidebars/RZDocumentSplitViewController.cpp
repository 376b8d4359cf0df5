#include "sidebars/RZDocumentSplitViewController.h"

#include "sidebars/RZSidebarViewController.h"
#include "view/RZCanvasViewController.h"

#include <QSplitter>

RZDocumentSplitViewController::RZDocumentSplitViewController(QWidget *parent)
    : RZSplitViewController(Qt::Horizontal, parent)
{
    addSplitViewItem(new RZSidebarViewController, true);
    addSplitViewItem(new RZCanvasViewController, false);
    // A wider window goes to the canvas.
    splitView()->setStretchFactor(0, 0);
    splitView()->setStretchFactor(1, 1);
    splitView()->setSizes({defaultSidebarWidth, 4 * defaultSidebarWidth});
}

QList<QWidget *> RZDocumentSplitViewController::expectedSplitViewItems() const
{
    return splitViewItems().mid(0, 2);
}

RZSidebarViewController *RZDocumentSplitViewController::sidebarViewController() const
{
    return splitViewItemAtIndex<RZSidebarViewController>(0);
}

RZCanvasViewController *RZDocumentSplitViewController::canvasViewController() const
{
    return splitViewItemAtIndex<RZCanvasViewController>(1);
}

void RZDocumentSplitViewController::setSidebarCollapsed(bool collapsed)
{
    makeSplitViewItem(0, collapsed);
}

void RZDocumentSplitViewController::setSidebarCollapsedKeepingFrame(bool collapsed)
{
    makeSplitViewItem(0, collapsed, Qt::AltModifier);
}

int RZDocumentSplitViewController::sidebarWidth() const
{
    // Before the window is shown the pane has no width of its own yet.
    const QWidget *sidebar = splitViewItems().value(0);
    if (sidebar && sidebar->isVisible() && sidebar->width() > 0)
        return sidebar->width();
    return defaultSidebarWidth;
}
