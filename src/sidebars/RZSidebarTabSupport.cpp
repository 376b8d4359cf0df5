/*
 * Finds the document view of a tab's window and builds menu items that go to one responder.
 * addTargetedItem stores that responder on the item, and validateTargetedItems reads it back to
 * set the item's state before the menu shows. permitOrAsk stands in front of an action that needs
 * a permission.
 */
#include "sidebars/RZSidebarTabSupport.h"

#include "model/RZPDFDocument.h"
#include "platform/ActionInfo.h"
#include "platform/ActionState.h"
#include "platform/Responder.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace rzsidebar {

namespace {
// Holds a void pointer made from a platform::Responder pointer. It must be cast back to exactly
// that type: a tab with several bases may keep its Responder part at another address than its own.
const char *targetProperty = "rzSidebarTarget";
}

RZPDFDocDisplay *docDisplayOf(const QWidget *tab)
{
    const QWidget *window = tab ? tab->window() : nullptr;
    return window ? window->findChild<RZPDFDocDisplay *>() : nullptr;
}

RZPDFDocument *pdfDocument(platform::Document *document)
{
    return qobject_cast<RZPDFDocument *>(document);
}

QAction *addTargetedItem(QMenu *menu, const QString &title, const QString &selector, platform::Responder *target,
                         int tag)
{
    QAction *item = menu->addAction(title);
    platform::setActionSelector(item, selector);
    platform::setActionTag(item, tag);
    item->setProperty(targetProperty, QVariant::fromValue(static_cast<void *>(target)));
    // The connection goes with the item, but the target is held by plain pointer and must outlive
    // it. The target is asked again on the click, as its answer may have changed since the menu
    // was shown.
    QObject::connect(item, &QAction::triggered, item, [item, target, selector] {
        platform::ActionState state;
        state.action = item;
        state.selector = selector;
        state.tag = platform::actionTag(item);
        if (target->respondsTo(selector))
            target->validate(selector, state);
        if (state.enabled)
            target->perform(selector, item);
    });
    return item;
}

void validateTargetedItems(QMenu *menu)
{
    for (QAction *item : menu->actions()) {
        auto *target = static_cast<platform::Responder *>(item->property(targetProperty).value<void *>());
        // Separators and items added by other means carry no target and keep their state.
        if (!target)
            continue;
        platform::ActionState state;
        state.action = item;
        state.selector = platform::actionSelector(item);
        state.tag = platform::actionTag(item);
        // Starts from the present title, so a target that sets none leaves it as it is.
        state.title = item->text();
        if (target->respondsTo(state.selector))
            target->validate(state.selector, state);
        else
            state.enabled = false;
        item->setEnabled(state.enabled);
        if (!state.title.isEmpty())
            item->setText(state.title);
        item->setVisible(!state.hidden);
    }
}

bool permitOrAsk(QWidget *tab, bool allowed, QAction *sender, const std::function<void(QAction *)> &retry)
{
    if (allowed)
        return true;
    if (RZPDFDocDisplay *view = docDisplayOf(tab)) {
        // The retry may run after this function has returned false, so both pointers are weak.
        // Without the tab nothing runs; without the action, retry gets null and must cope with
        // that.
        QPointer<QWidget> alive(tab);
        QPointer<QAction> item(sender);
        view->permissions().showPermissionsDisallowDialog(platform::actionShownTitle(sender), [alive, item, retry] {
            if (alive)
                retry(item.data());
        });
    }
    return false;
}

} // namespace rzsidebar
