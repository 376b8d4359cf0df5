/*
 * Turns a fixed table of entries into the view's context menu and sends a chosen item's selector
 * through the command dispatcher to the view's window. The first popUp or setupContextMenu call
 * builds the menu, and later calls reuse it. The rows are walked in order with one current menu as
 * state, which a submenu row replaces and an end row sets back to the top. The Highlight submenu
 * is copied from a provider shared by all views, so the provider has to be installed before a view
 * builds its menu. Before each showing, the items are validated again, submenus included.
 */
#include "editing/RZPDFDocDisplayContextMenu.h"
#include "editing/RZPDFDocDisplayLookUp.h"

#include "foundation/RZLocalizedString.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/ActionInfo.h"
#include "platformwindow/CommandDispatcher.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QMenu>

namespace {

// Kept inside a function so that the provider is constructed at first use, whatever the order in
// which static objects are initialised. It starts empty, which fillHighlightSubmenu checks for.
std::function<QMenu *()> &sharedHighlightMenu()
{
    static std::function<QMenu *()> provider;
    return provider;
}

} // namespace

// Row order is menu order. On a '<' row the last string is what setupContextMenu compares to find
// the three submenus it remembers, so "arrange", "highlight" and "image" there must match its
// tests. On a ' ' row it becomes the item's data. The highlight rows open and close with nothing
// between them because their items come from the provider.
const std::vector<RZPDFDocDisplayContextMenu::Entry> &RZPDFDocDisplayContextMenu::entries()
{
    // clang-format off
    static const std::vector<Entry> table{
        {' ', "LedrinContextMenuCut", "cut:", ""},
        {' ', "LedrinContextMenuCopy", "copy:", ""},
        {' ', "LedrinContextMenuPaste", "paste:", ""},
        {' ', "LedrinContextMenuDelete", "delete:", ""},
        {'-', "", "", ""},
        {' ', "LedrinContextMenuEditNote", "editNote:", ""},
        {' ', "LedrinContextMenuDeleteNote", "deleteNote:", ""},
        {'-', "", "", ""},
        {' ', "LedrinContextMenuNewFromSelection", "newFromSelection:", ""},
        {' ', "LedrinContextMenuNewTOCEntry", "addBookmarkEntry:", ""},
        {' ', "LedrinContextMenuNewLinkFromSelection", "addLinkFromSelection:", ""},
        {' ', "LedrinContextMenuCorrectOCRText", "doCorrectOCRText:", "ocrtext"},
        {' ', "LedrinLookUp", "lookUpWord:", "pointer"},
        {'-', "", "", ""},
        {' ', "LedrinContextMenuInsertImage", "insertImage:", ""},
        {' ', "LedrinContextMenuInsertBlankPage", "insertBlankPage:", ""},
        {'-', "", "", ""},
        {'<', "LedrinContextMenuArrange", "contextSubmenu:", "arrange"},
            {' ', "LedrinContextMenuMoveForward", "moveForward:", ""},
            {' ', "LedrinContextMenuMoveToFront", "moveToFront:", ""},
            {' ', "LedrinContextMenuMoveBackward", "moveBackward:", ""},
            {' ', "LedrinContextMenuMoveToBack", "moveToBack:", ""},
            {'-', "", "", ""},
            {' ', "LedrinContextMenuLock", "lockSelection:", ""},
            {' ', "LedrinContextMenuUnlockAll", "unlockAll:", ""},
        {'>', "", "", ""},
        {'<', "LedrinContextMenuHighlight", "contextSubmenu:", "highlight"},
        {'>', "", "", ""},
        {'<', "LedrinContextMenuImage", "contextSubmenu:", "image"},
            {' ', "LedrinContextMenuMakeTransparent", "makeTransparent:", "image"},
            {' ', "LedrinContextMenuCropImage", "cropImage:", "image"},
            {' ', "LedrinContextMenuAdjustImage", "adjustImage:", "image"},
            {' ', "LedrinContextMenuResampleImage", "resampleImage:", "images"},
            {' ', "LedrinContextMenuDeskewAndAdjustImage", "deskewAndAdjustImage:", "images"},
            {' ', "LedrinContextMenuExpandImage", "expandImage:", "image"},
        {'>', "", "", ""},
        {'-', "", "", ""},
        {' ', "LedrinContextMenuRotateLeft", "rotateLeft:", ""},
        {' ', "LedrinContextMenuRotateRight", "rotateRight:", ""},
        {'-', "", "", ""},
        {' ', "LedrinContextMenuGoToPage", "goToPage:", ""},
    };
    // clang-format on
    return table;
}

RZPDFDocDisplayContextMenu::RZPDFDocDisplayContextMenu(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayContextMenu"));
    // The '<' rows carry this selector, so an empty handler answers it and performing it changes
    // nothing.
    addCommand(QStringLiteral("contextSubmenu:"), {[](QAction *) {}, {}});
    // Made here rather than with the menu, because popUp and lookUp() dereference it without a
    // check.
    m_lookUp = new RZPDFDocDisplayLookUp(view, this);
    addCompanion(m_lookUp);
}

// Takes effect for menus built afterwards. A view that has already built its menu keeps the
// highlight items it copied then.
void RZPDFDocDisplayContextMenu::setSharedHighlightMenu(std::function<QMenu *()> provider)
{
    sharedHighlightMenu() = std::move(provider);
}

// The items go along the responder chain of the view's window, wherever
// the focus is while the menu shows.
QAction *RZPDFDocDisplayContextMenu::makeItem(const QString &title, const QString &selector, int tag, QMenu *menu)
{
    // The menu is the item's parent and so deletes it.
    auto *item = new QAction(title, menu);
    platform::setActionSelector(item, selector);
    platform::setActionTag(item, tag);
    // With this object as context, the connection ends when it is destroyed. The selector and the
    // window are read when the item is triggered, so the command goes to the window the view is in
    // at that moment.
    connect(item, &QAction::triggered, this, [this, item] {
        platform::CommandDispatcher::instance().perform(platform::actionSelector(item), item, m_view.window());
    });
    return item;
}

QMenu *RZPDFDocDisplayContextMenu::setupContextMenu()
{
    // A second build would fill another menu and leave the remembered submenu actions pointing
    // into the wrong one.
    if (m_contextMenu)
        return m_contextMenu;
    auto *top = new QMenu(&m_view);
    top->setObjectName(QStringLiteral("contextMenu"));
    m_contextMenu = top;
    // The menu that receives the next row. For Arrange, the '<' row makes the submenu current, the
    // seven rows after it land there, and '>' goes back to the top menu.
    QMenu *current = top;
    for (const Entry &entry : entries()) {
        const QString title = RZLocalizedTitle(QString::fromLatin1(entry.titleKey));
        const QString selector = QString::fromLatin1(entry.selector);
        const QString represented = QString::fromLatin1(entry.representedObject);
        switch (entry.kind) {
        case ' ': {
            QAction *item = makeItem(title, selector, 0, current);
            item->setData(represented);
            current->addAction(item);
            break;
        }
        case '<': {
            auto *submenu = new QMenu(title, current);
            // The submenu owns this action, which stands for it in the parent menu. Selector and
            // data go on it so that it can be validated like a plain item.
            QAction *item = submenu->menuAction();
            platform::setActionSelector(item, selector);
            item->setData(represented);
            current->addMenu(submenu);
            if (represented == QLatin1String("arrange"))
                m_arrange = item;
            else if (represented == QLatin1String("image"))
                m_image = item;
            else if (represented == QLatin1String("highlight")) {
                m_highlight = item;
                // Filled during the build, so the items are a snapshot of the shared menu at that
                // time.
                fillHighlightSubmenu(submenu);
            }
            current = submenu;
            break;
        }
        case '>':
            // Goes back to the top menu and not to the enclosing one, so the table can hold one
            // level of submenus. A nested '<' would need a stack here.
            current = top;
            break;
        case '-':
            current->addSeparator();
            break;
        default:
            break;
        }
    }
    return top;
}

void RZPDFDocDisplayContextMenu::fillHighlightSubmenu(QMenu *submenu)
{
    const auto &provider = sharedHighlightMenu();
    // Calling an empty std::function throws, hence the test first. Without a provider, or when it
    // answers null, the submenu stays empty.
    const QMenu *shared = provider ? provider() : nullptr;
    if (!shared)
        return;
    const QList<QAction *> items = shared->actions();
    for (const QAction *item : items) {
        if (item->isSeparator()) {
            submenu->addSeparator();
            continue;
        }
        // The same command, tag, data and swatch; no key equivalent of its own.
        QAction *copy = makeItem(item->text(), platform::actionSelector(item), platform::actionTag(item), submenu);
        // A handler that reads its sender's data finds the same value on the copy as on the shared
        // item.
        copy->setData(item->data());
        copy->setIcon(item->icon());
        submenu->addAction(copy);
    }
}

void RZPDFDocDisplayContextMenu::popUp(const QPoint &viewPoint)
{
    // The order matters: the menu must exist, the look-up must know the point in view coordinates,
    // and the view must have the focus before validation asks the responder chain about the items.
    QMenu *menu = setupContextMenu();
    m_lookUp->setContextPoint(m_view.geometry().widgetToView(QPointF(viewPoint)));
    // The items travel the responder chain from the view.
    m_view.setFocus(Qt::MouseFocusReason);
    validateItems(menu);
    // popup returns at once, so the commands run later from the event loop and not inside this
    // call.
    menu->popup(m_view.mapToGlobal(viewPoint));
}

void RZPDFDocDisplayContextMenu::validateItems(QMenu *menu)
{
    platform::CommandDispatcher::instance().validateActions(menu->actions(), m_view.window());
    // A submenu's own action is validated with its parent's items above, and its contents in the
    // recursive call.
    for (QAction *item : menu->actions())
        if (item->menu())
            validateItems(item->menu());
}

bool RZPDFDocDisplayContextMenu::selectionContainsWidget(RZPDFDocDisplay &view)
{
    // Ends at the first form field found. An empty selection answers false.
    for (const RZPDFImprintPtr &imprint : view.selection().selection())
        if (dynamic_cast<const RZPDFAnnotationWidget *>(imprint.get()))
            return true;
    return false;
}
