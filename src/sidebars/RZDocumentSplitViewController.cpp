/*
 * Lays out the document window's content as a horizontal splitter, sidebar at index 0 and canvas
 * at index 1, and keeps the sidebar's width in the user defaults. The constructor reads that width
 * to place the divider, and a drag of the divider writes it back through splitterMoved. The
 * divider is painted from an event filter on its handle, in a gray that follows the window's
 * activation.
 */
#include "sidebars/RZDocumentSplitViewController.h"

#include "sidebars/RZSidebarViewController.h"
#include "view/RZCanvasViewController.h"

#include "platform/UserDefaults.h"
#include "widgets/RZWindowDimming.h"

#include <QEvent>
#include <QPainter>
#include <QSplitter>

#include <cmath>

const QString RZDocumentSplitViewController::sidebarWidthKey = QStringLiteral("Sidebar Width");

namespace {

// The static local runs the lambda once, on the first call, so later reads of the width do not
// register the default again.
void registerSidebarWidth()
{
    static const bool registered = [] {
        platform::UserDefaults::standardUserDefaults().registerDefaults(
            {{RZDocumentSplitViewController::sidebarWidthKey, RZDocumentSplitViewController::registeredSidebarWidth}});
        return true;
    }();
    (void)registered;
}

} // namespace

double RZDocumentSplitViewController::defaultSidebarWidth()
{
    registerSidebarWidth();
    bool ok = false;
    const double width = platform::UserDefaults::standardUserDefaults().objectForKey(sidebarWidthKey).toDouble(&ok);
    // A stored value that is not a number, or is zero or negative, gives 150 instead.
    return ok && width > 0 ? width : registeredSidebarWidth;
}

void RZDocumentSplitViewController::setDefaultSidebarWidthTo(double width)
{
    platform::UserDefaults::standardUserDefaults().setDouble(sidebarWidthKey, width);
}

RZDocumentSplitViewController::RZDocumentSplitViewController(QWidget *parent)
    : RZSplitViewController(Qt::Horizontal, parent)
{
    addSplitViewItem(new RZSidebarViewController, true);
    addSplitViewItem(new RZCanvasViewController, false);
    // A wider window goes to the canvas.
    splitView()->setStretchFactor(0, 0);
    splitView()->setStretchFactor(1, 1);
    const int width = int(std::lround(defaultSidebarWidth()));
    // With the registered 150 this asks for {150, 600}; QSplitter scales the sizes to the width it
    // really has.
    splitView()->setSizes({width, 4 * width});
    connect(splitView(), &QSplitter::splitterMoved, this, [this] { splitViewDidResizeSubviews(); });
    // Handle 1 lies between the two panes; handle 0 is the hidden one QSplitter keeps before the
    // first pane.
    if (QSplitterHandle *handle = splitView()->handle(1))
        handle->installEventFilter(this);
}

QColor RZDocumentSplitViewController::dividerColor(bool keyWindow)
{
    const int white = keyWindow ? 165 : 193;
    return QColor(white, white, white);
}

bool RZDocumentSplitViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == splitView()->handle(1)) {
        auto *handle = static_cast<QWidget *>(watched);
        QPainter painter(handle);
        painter.fillRect(handle->rect(),
                         dividerColor(handle->isActiveWindow() || RZIsWindowAboutToBeActive(handle->window())));
        // Consuming the event keeps the handle's own paint code from drawing over the fill.
        return true;
    }
    return RZSplitViewController::eventFilter(watched, event);
}

void RZDocumentSplitViewController::changeEvent(QEvent *event)
{
    // The divider's gray depends on the window being active, so the handle needs a repaint when
    // that changes.
    if (event->type() == QEvent::ActivationChange)
        if (QSplitterHandle *handle = splitView()->handle(1))
            handle->update();
    RZSplitViewController::changeEvent(event);
}

void RZDocumentSplitViewController::splitViewDidResizeSubviews()
{
    // A collapsed or zero-width sidebar is not stored, so the last usable width survives.
    const QWidget *sidebar = splitViewItems().value(0);
    if (!sidebar || isSidebarCollapsed() || sidebar->width() <= 0)
        return;
    setDefaultSidebarWidthTo(sidebar->width());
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
    return int(std::lround(defaultSidebarWidth()));
}
