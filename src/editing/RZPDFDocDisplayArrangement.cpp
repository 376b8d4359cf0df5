/*
 * Connects the arranging commands to the document: each command or method gathers the document,
 * the editing page and the selection from the view and passes them to RZPDFImprintArrangement,
 * which makes the change. Every command is registered with a second function that sets its enabled
 * state from the view whenever it is asked. The methods that edit through the document look it up
 * first and skip the edit when there is none.
 */
#include "editing/RZPDFDocDisplayArrangement.h"

#include "editing/RZPDFDocDisplayPlacement.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/ActionInfo.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayChanges.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>

RZPDFDocDisplayArrangement::RZPDFDocDisplayArrangement(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayArrangement"));
    const auto active = [this](platform::ActionState &s) { s.enabled = objectsActive(); };
    // For commands that act on the page as a whole and so need no selection.
    const auto withPage = [this](platform::ActionState &s) { s.enabled = m_view.editingPage() != nullptr; };
    addCommands({
        {QStringLiteral("moveForward:"), {[this](QAction *) { move(Move::Forward); }, active}},
        {QStringLiteral("moveToFront:"), {[this](QAction *) { move(Move::ToFront); }, active}},
        {QStringLiteral("moveBackward:"), {[this](QAction *) { move(Move::Backward); }, active}},
        {QStringLiteral("moveToBack:"), {[this](QAction *) { move(Move::ToBack); }, active}},
        {QStringLiteral("lockSelection:"), {[this](QAction *) { lockSelection(); }, active}},
        {QStringLiteral("unlockAll:"), {[this](QAction *) { unlockAll(); }, withPage}},
        {QStringLiteral("mergeImprintIntoPage:"),
         {[this](QAction *sender) { mergeSelectionIntoPage(platform::actionShownTitle(sender)); },
          [this](platform::ActionState &s) {
              s.enabled = m_view.editingPage() && !selectedNonFormImprints().empty();
          }}},
        {QStringLiteral("resetTabOrder:"),
         {[this](QAction *sender) {
              // The title is a local passed by address, so the pointer is good only until this
              // function returns.
              const QString name = platform::actionShownTitle(sender);
              resetTabOrder(m_view.editingPage(), &name);
          },
          withPage}},
    });
}

// Judges the enabled state of the order and lock commands: something copyable must be selected,
// and the current tool must not be the one that fills forms and selects text. The methods
// themselves don't test this, so a direct call to move() or lockSelection() runs regardless.
bool RZPDFDocDisplayArrangement::objectsActive() const
{
    return m_view.selection().hasCopyableSelection() && !m_view.toolPalette().paletteItemFillsFormAndSelectsText();
}

// --- The drawing order ----------------------------------------------------------------------------

RZPDFImprintList RZPDFDocDisplayArrangement::documentOrder(const RZPDFImprintList &objects) const
{
    return RZPDFImprintArrangement::documentOrder(m_view.editingPage(), objects);
}

void RZPDFDocDisplayArrangement::move(Move kind)
{
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = m_view.editingPage();
    if (!document || !page)
        return;
    // Has to come before the selection is read, so that the list below holds what this call leaves
    // selected and not the objects it replaced.
    RZPDFDocDisplayPlacement::of(m_view).replaceImageProxiesInSelection();
    // A copy of the list, so whatever select() does to the view's own list can't alter what move()
    // is given.
    const RZPDFImprintList objects = m_view.selection().selection();
    m_view.selection().select(objects);
    RZPDFImprintArrangement::move(*document, page, kind, objects);
    m_view.update();
}

// Works on the objects it is given instead of the selection and, unlike move(), asks for no
// repaint itself.
void RZPDFDocDisplayArrangement::arrange(Move kind, const RZPDFImprintList &objects)
{
    RZPDFImprintArrangement::arrange(m_view.editingPage(), kind, objects);
}

void RZPDFDocDisplayArrangement::moveImprintAbove(const RZPDFImprintPtr &object, const RZPDFImprintPtr &other)
{
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintArrangement::moveImprintAbove(*document, object, other);
    // Outside the if, so the view repaints even when there was no document to change.
    m_view.update();
}

void RZPDFDocDisplayArrangement::restoreArrangement(const Record &record)
{
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintArrangement::restoreArrangement(*document, record);
}

// --- Locking ----------------------------------------------------------------------------------------

void RZPDFDocDisplayArrangement::toggleLockItems(const RZPDFImprintList &objects)
{
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintArrangement::toggleLockItems(*document, objects);
}

// Only locks, where toggleLockItems() goes through the toggling operation; the selection is read
// at the time of the call.
void RZPDFDocDisplayArrangement::lockSelection()
{
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintArrangement::lockItems(*document, m_view.selection().selection());
}

// Covers the editing page and not the selection, which is why the command is enabled by a page
// alone.
void RZPDFDocDisplayArrangement::unlockAll()
{
    // Images the preference locks are locked first, so that they too come
    // unlocked and stay so on this page. Done here rather than when the menu
    // is judged, which must not read the page's content.
    m_view.selection().lockImagesPreferentially();
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintArrangement::unlockAll(*document, m_view.editingPage());
}

// --- Merging into the page ------------------------------------------------------------------------

RZPDFImprintList RZPDFDocDisplayArrangement::selectedNonFormImprints() const
{
    RZPDFImprintList found;
    for (const RZPDFImprintPtr &object : m_view.selection().selection())
        if (!object->isAnnotation())
            found.push_back(object);
    return found;
}

void RZPDFDocDisplayArrangement::mergeSelectionIntoPage(const QString &actionName)
{
    // The redraw is asked for before the merge, while the selection is still as the user made it.
    m_view.selection().selectionNeedsDisplay();
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintArrangement::mergeUnMerge(*document, m_view.selection().selection(), {}, actionName);
}

// --- Tab order ------------------------------------------------------------------------------------------

void RZPDFDocDisplayArrangement::resetTabOrder(const RZPDFPagePtr &page, const QString *actionName)
{
    // The selection goes along with the page. The page is passed on unchecked and the name pointer
    // as it came; the command passes the title its menu item shows.
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintArrangement::resetTabOrder(*document, page, m_view.selection().selection(), actionName);
    m_view.update();
}
