#pragma once

#include <QList>
#include <QString>

class QAction;
class QWidget;

// Walks over menus by the command each item sends (the selector and tag that
// platform/ActionInfo.h stores on a QAction). `menu` is a QMenu or a QMenuBar;
// every walk takes the items in order and descends into submenus.
namespace rzmenu {

// Replaces `target` in every item title, to any depth.
void replaceString(QWidget *menu, const QString &target, const QString &replacement);
// Removes the first item of `menu` itself that sends `selector`; on the way,
// the submenus of earlier items get the same treatment. Removed actions stay
// owned by whoever owned them.
void removeItemWithSelector(QWidget *menu, const QString &selector);
// The same for an item whose selector and tag both match.
void removeItemWithSelector(QWidget *menu, const QString &selector, int tag);
// The first item, depth first (an item before its submenu), sending `selector`.
QAction *itemWithSelector(QWidget *menu, const QString &selector);
// Appends, depth first, every item that is neither a separator nor a submenu.
void leafMenuItems(QWidget *menu, QList<QAction *> &into);

} // namespace rzmenu
