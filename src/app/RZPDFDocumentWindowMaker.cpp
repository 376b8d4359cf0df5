/*
 * Picks the window for a document and gives a new document window its first place and size.
 * Portfolios take a path of their own and return early. For the others the controller is made and
 * given its document first, because the sizing reads the document view, the bars and the
 * preferences through it. The size and origin are worked out by two functions that depend on their
 * arguments alone, then applied to the window, after which the framing watcher takes over.
 */
#include "app/RZPDFDocumentWindowMaker.h"

#include "app/RZPDFDocumentWindowFraming.h"

#include "app/KWAppDelegate.h"
#include "app/RZPDFDocumentController.h"
#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "app/RZPDFDocumentWindowFraming.h"
#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "portfolio/RZCollectionWindowController.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayViewingSettings.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <cfloat>

namespace {
// Room around the content for the window's own margins.
constexpr double paneMargin = 16;
} // namespace

void RZPDFDocumentWindowMaker::makeWindowControllers(RZPDFDocument &document)
{
    auto *controller = qobject_cast<RZPDFDocumentController *>(document.documentController());
    if (!controller)
        controller = RZPDFDocumentController::sharedController();
    // Only the untitled document the flag was set for; a file opened
    // meanwhile keeps its contents.
    if (controller && controller->openNewPortfolio() && !document.isPortfolio() && document.fileUrl().isEmpty())
        document.becomeBlankPortfolio();
    // Asked afresh after the possible conversion above, so a document just turned into a portfolio
    // takes this branch too.
    if (document.isPortfolio()) {
        auto *window = new RZCollectionWindowController(&document);
        if (KWAppDelegate *delegate = KWAppDelegate::sharedDelegate())
            delegate->installMainMenu(window->menuBar());
        document.addWindow(window);
        return;
    }
    auto *windowController = new RZPDFDocumentWindowController;
    // Must come before the sizing below, which asks the controller for the document view and that
    // view's saved settings.
    windowController->setDocument(&document);
    document.addWindow(windowController->window());
    windowControllerDidLoadNib(document, windowController);
}

// Scales first, then adds the bars, then cuts to the screen. A 600 x 800 document fitted to the
// height of a 1600 x 1000 area gets factor 1.25 and becomes 750 x 1000. An editing bar of 40 and
// an open sidebar of 200 make it 966 x 1056, which is cut to 966 x 1000.
QSizeF RZPDFDocumentWindowMaker::firstContentSize(const FirstContentSizeInput &in)
{
    // A remembered size is returned as it is, neither scaled nor cut to the screen.
    if (in.savedContentSize.width() > 0)
        return in.savedContentSize;
    double width = in.documentSize.width();
    double height = in.documentSize.height();
    if (in.actualSize) {
        width *= in.printViewingScaleFactor;
        height *= in.printViewingScaleFactor;
    }
    // Stays 1 for other preference values and for a document side of 0, which would otherwise be
    // divided by.
    float factor = 1.0f;
    if (in.windowHeight == 2 && width > 0)
        factor = float(in.visibleSize.width() / width);
    else if (in.windowHeight == 1 && height > 0)
        factor = float(in.visibleSize.height() / height);
    width *= double(factor);
    height *= double(factor);

    // The margin is added even when a bar is missing; -1 stands for no view, so it must not enter
    // the sum.
    height += in.editingBarHeight >= 0 ? in.editingBarHeight + paneMargin : paneMargin;
    width += !in.sidebarCollapsed && in.sidebarWidth >= 0 ? in.sidebarWidth + paneMargin : paneMargin;
    return {std::min(width, in.visibleSize.width()), std::min(height, in.visibleSize.height())};
}

// With the main area starting at (0, 25) and the window's own screen at x 1920, the origin is
// (1920, 25).
QPoint RZPDFDocumentWindowMaker::firstWindowOrigin(const QRect &mainVisible, const QRect &ownScreenVisible, bool hasOwnScreen)
{
    return {hasOwnScreen ? ownScreenVisible.x() : 0, mainVisible.y()};
}

void RZPDFDocumentWindowMaker::windowControllerDidLoadNib(RZPDFDocument &document,
                                                          RZPDFDocumentWindowController *controller)
{
    if (!controller || !controller->window())
        return;
    RZPDFDocumentWindow *window = controller->window();
    const QScreen *mainScreen = QGuiApplication::primaryScreen();
    const QRect visible = mainScreen ? mainScreen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QScreen *own = window->screen();
    window->move(firstWindowOrigin(visible, own ? own->availableGeometry() : QRect(), own != nullptr));

    const RZPDFDocDisplay *view = controller->docDisplay();
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    // On a free height of 1080, a chrome of 80 and a known title bar of 30 leave 970 for the
    // content.
    const int chrome = controller->chromeHeight();
    FirstContentSizeInput in;
    in.documentSize = document.pageCount() > 0 ? document.bounds().size()
                                               : RZPDFDocument::defaultPageSizeWhenNone().size();
    in.actualSize = prefs->viewingScaleFactor() == 2;
    in.printViewingScaleFactor = view ? double(view->zooming().viewingScale()) : 1.0;
    in.windowHeight = prefs->windowHeight();
    // The menu bar and the toolbar take their share of the screen first.
    // So does the window manager's title bar, as tall as on the last window.
    in.visibleSize = QSizeF(visible.width(),
                            std::max(0, visible.height() - chrome - RZPDFDocumentWindowFraming::knownTitleBarHeight()));
    in.editingBarHeight = controller->editingBarHeight();
    in.sidebarWidth = controller->sidebarWidth();
    in.sidebarCollapsed = controller->isSidebarCollapsed();
    in.savedContentSize = view ? view->viewingSettings().savedContentSize() : QSizeF();
    const QSizeF content = firstContentSize(in);
    // A remembered size is the whole window's as it was left; a computed
    // one is the content's, below the menu bar and the toolbar.
    window->resize(qRound(content.width()), qRound(content.height()) + (in.savedContentSize.width() > 0 ? 0 : chrome));

    if (view) {
        const QPointF position = view->viewingSettings().startingWindowPosition();
        // DBL_MAX in either coordinate means no starting position is set, and the window keeps the
        // origin given above.
        if (position.x() != DBL_MAX && position.y() != DBL_MAX)
            window->move(position.toPoint());
    }
    // Started once size and place are set, since the title bar height used above is 0 for the
    // first window and the watcher makes up for it.
    RZPDFDocumentWindowFraming::watch(window);
    document.infoController();
}
