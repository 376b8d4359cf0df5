/*
 * Reaches an item two menu levels down with mouse events at the places where the menus draw their
 * entries, instead of triggering the action directly. Each click waits until the menu it needs is
 * visible, since the geometry is read from that menu. A failed ASSERT leaves only this function,
 * so a caller goes on and has to check the effect of the command itself.
 */
#include "decorations_xvfb/SubmenuClick.h"

#include "platformwindow/CommandDispatcher.h"
#include "support/TestSupport.h"
#include "window/WindowTestSupport.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace decorationstest {

void chooseFromSubmenu(QMainWindow *window, const QString &title, const QString &selector)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
    QMenuBar *bar = window->menuBar();
    QAction *top = nullptr;
    for (QAction *a : bar->actions())
        if (a->text().remove(QLatin1Char('&')) == title)
            top = a;
    ASSERT_NE(top, nullptr) << title.toStdString();
    QAction *item = windowtest::menuItem(window, selector);
    ASSERT_NE(item, nullptr) << selector.toStdString();
    // The submenu is found as the item's QObject parent, so the action must have been created as a
    // child of its menu.
    QMenu *submenu = qobject_cast<QMenu *>(item->parent());
    ASSERT_NE(submenu, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return top->menu()->isVisible(); }));
    const QPoint at = top->menu()->actionGeometry(submenu->menuAction()).center();
    QTest::mouseMove(top->menu(), at);
    QTest::mouseClick(top->menu(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return submenu->isVisible(); }));
    platform::CommandDispatcher::instance().validate(item, window);
    ASSERT_TRUE(item->isEnabled()) << selector.toStdString();
    const QPoint itemAt = submenu->actionGeometry(item).center();
    QTest::mouseMove(submenu, itemAt);
    QTest::mouseClick(submenu, Qt::LeftButton, {}, itemAt);
}

} // namespace decorationstest
