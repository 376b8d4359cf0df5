/*
 * Recursive walks over a menu's actions that edit titles, remove items, find one item or collect
 * the leaves. Selectors and tags are read through the platform helpers, and both removal functions
 * hand their test to one shared walk. A null menu ends a walk at once.
 */
#include "widgets/RZMenu.h"

#include "foundation/RZString.h"
#include "platform/ActionInfo.h"

#include <QAction>
#include <QMenu>

#include <functional>

namespace rzmenu {

namespace {

void removeFirstMatch(QWidget *menu, const std::function<bool(const QAction *)> &matches)
{
    if (!menu)
        return;
    // A copy: the list changes when an item goes.
    const QList<QAction *> actions = menu->actions();
    // Only a match at this level ends the loop; a removal inside a submenu does not. With a
    // submenu holding X, followed here by two X items, the submenu's X and the first X here go,
    // and the second stays.
    for (QAction *action : actions) {
        if (matches(action)) {
            menu->removeAction(action);
            return;
        }
        if (QMenu *sub = action->menu())
            removeFirstMatch(sub, matches);
    }
}

} // namespace

void replaceString(QWidget *menu, const QString &target, const QString &replacement)
{
    // An empty string is found in any text, so an empty target would match each title.
    if (!menu || target.isEmpty())
        return;
    for (QAction *action : menu->actions()) {
        if (action->text().contains(target))
            action->setText(rzstring::stringByReplacing(action->text(), target, replacement));
        if (QMenu *sub = action->menu())
            replaceString(sub, target, replacement);
    }
}

void removeItemWithSelector(QWidget *menu, const QString &selector)
{
    removeFirstMatch(menu, [&](const QAction *a) { return platform::actionSelector(a) == selector; });
}

void removeItemWithSelector(QWidget *menu, const QString &selector, int tag)
{
    removeFirstMatch(menu, [&](const QAction *a) {
        return platform::actionSelector(a) == selector && platform::actionTag(a) == tag;
    });
}

QAction *itemWithSelector(QWidget *menu, const QString &selector)
{
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions()) {
        if (platform::actionSelector(action) == selector)
            return action;
        if (QMenu *sub = action->menu()) {
            if (QAction *found = itemWithSelector(sub, selector))
                return found;
        }
    }
    return nullptr;
}

void leafMenuItems(QWidget *menu, QList<QAction *> &into)
{
    if (!menu)
        return;
    // An item with a submenu is not added itself, even when that submenu is empty.
    for (QAction *action : menu->actions()) {
        if (QMenu *sub = action->menu())
            leafMenuItems(sub, into);
        else if (!action->isSeparator())
            into.append(action);
    }
}

} // namespace rzmenu
