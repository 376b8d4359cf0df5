// The tools in the running application's window: Select Objects chosen from
// the Tools menu reaches the document view, and a click then selects an
// object on the page.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/MainMenu.h"
#include "app/RZPDFDocumentWindow.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/ActionInfo.h"
#include "platformwindow/CommandDispatcher.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// The item of the window's menus (submenus included) sending `selector` with `tag`.
QAction *menuItem(const QList<QAction *> &actions, const QString &selector, int tag)
{
    for (QAction *action : actions) {
        if (platform::actionSelector(action) == selector && platform::actionTag(action) == tag)
            return action;
        if (action->menu())
            if (QAction *found = menuItem(action->menu()->actions(), selector, tag))
                return found;
    }
    return nullptr;
}

QAction *menuItem(RZPDFDocumentWindow *window, const QString &selector, int tag = 0)
{
    return window->menuBar() ? menuItem(window->menuBar()->actions(), selector, tag) : nullptr;
}

TEST(ToolMenuScreen, SelectObjectsFromTheToolsMenuThenClickAnObject)
{
    windowtest::resetPreferences();
    windowtest::DocumentWindow w(windowtest::writeFile(windowtest::numberedPages(1, QSizeF(400, 500)),
                                                       QStringLiteral("Tools.pdf")));
    RZPDFDocumentWindow *window = w.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(w.waitUntilShownAndActive());
    // The application's main menu in the window, as the delegate installs it.
    const std::unique_ptr<QMenuBar> menus = windowtest::installMainMenu(window);
    RZPDFDocDisplay *view = w.view();
    const RZPDFImprintPtr picture =
        viewtest::placePicture(w.document()->pageAtIndex(0).get(), Qt::red, QRectF(100, 100, 80, 80));
    ASSERT_TRUE(picture);
    view->setFocus();

    QAction *selectObjects = menuItem(window, QStringLiteral("toolEdit:"), 1000);
    ASSERT_NE(selectObjects, nullptr);
    EXPECT_TRUE(platform::CommandDispatcher::instance().validate(selectObjects, window));
    EXPECT_TRUE(selectObjects->isEnabled());
    viewtest::Recorder toolChanged(RZPDFDocDisplayToolChangedNotification, view);
    selectObjects->trigger();
    EXPECT_EQ(view->toolPalette().paletteState(), RZPDFDocDisplayPalette::SelectObjects);
    EXPECT_EQ(toolChanged.count(), 1);

    // The shape items carry their shape in the tag.
    QAction *oval = menuItem(window, QStringLiteral("toolShapeItem:"), 101);
    ASSERT_NE(oval, nullptr);
    oval->trigger();
    EXPECT_EQ(view->toolPalette().paletteState(), RZPDFDocDisplayPalette::ShapeOval);
    selectObjects->trigger();

    view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(50, 50, 200, 200), view->viewRectForPageNo(0)));
    QApplication::processEvents();
    const QPoint onPicture =
        view->geometry().pageToWidget(QPointF(140, 140), view->viewRectForPageNo(0)).toPoint();
    QTest::mouseClick(view, Qt::LeftButton, {}, onPicture);
    EXPECT_EQ(view->selection().selection(), RZPDFImprintList{picture});
}

} // namespace
