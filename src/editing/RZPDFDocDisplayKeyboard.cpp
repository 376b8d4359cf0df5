/*
 * Turns key events of the document view into calls on its companions for selection, placement,
 * navigation, text editing and notes, and answers whether each key was used. keyDown() first
 * offers the event to keyUp(), which handles the modifier keys for both directions, then leaves
 * modified keys to the menus, and only then looks at the key itself. The constructor registers the
 * view toggles and note commands, which work apart from the key handling. Little is kept here: the
 * state lives in the view's parts, and some toggles also write it to the user defaults.
 */
#include "editing/RZPDFDocDisplayKeyboard.h"

#include "editing/RZPDFDocDisplayPlacement.h"
#include "editing/RZPDFDocDisplayFineSelection.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "editing/RZPDFDocDisplayLinksAndFiles.h"
#include "editing/RZPDFDocDisplayNotes.h"
#include "editing/RZPDFNoteController.h"
#include "model/imprints/RZPDFAnnotationFileAttachment.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UserDefaults.h"
#include "textview/RZTextView.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "editing/RZPDFDocDisplayCreating.h"
#include "view/RZPDFDocDisplayCursors.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QKeyEvent>

RZPDFDocDisplayKeyboard::RZPDFDocDisplayKeyboard(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayKeyboard"));
    // Converts a plain bool to the Qt check state that the action states expect; the toggles below
    // capture it by value, as it goes out of scope with the constructor.
    const auto checked = [](bool on) { return on ? Qt::Checked : Qt::Unchecked; };
    addCommands({
        {QStringLiteral("toggleShowGrid:"),
         {[this](QAction *) {
              // Only the view's drawing state changes here; unlike the snapping to guides and the
              // highlighting, this toggle writes nothing to the user defaults.
              m_view.drawing().setViewGrid(!m_view.drawing().viewGrid());
              m_view.update();
          },
          [this, checked](platform::ActionState &s) { s.checked = checked(m_view.drawing().viewGrid()); }}},
        // Snapping to the grid lasts as long as the window.
        {QStringLiteral("toggleSnapToGrid:"), {[this](QAction *) { m_view.guides().setSnapToGrid(!m_view.guides().snapToGrid()); },
                                               [this, checked](platform::ActionState &s) {
                                                   s.checked = checked(m_view.guides().snapToGrid());
                                               }}},
        {QStringLiteral("toggleSnapToGuides:"),
         {[this](QAction *) {
              // The setting is flipped first, then read back for the defaults, so the stored value
              // is the new one. The baseline guides are handled last, when the new setting already
              // applies.
              m_view.guides().setSnapToGuides(!m_view.guides().snapToGuides());
              platform::UserDefaults::standardUserDefaults().setBool(RZSnapToGuides, m_view.guides().snapToGuides());
              RZPDFDocDisplayCreating::of(m_view).handleBaselineGuidesForTextImprint(nullptr);
          },
          [this, checked](platform::ActionState &s) { s.checked = checked(m_view.guides().snapToGuides()); }}},
        {QStringLiteral("toggleShowFormNumbers:"),
         {[this](QAction *) {
              m_view.drawing().setViewFormNumbers(!m_view.drawing().viewFormNumbers());
              m_view.update();
          },
          [this, checked](platform::ActionState &s) { s.checked = checked(m_view.drawing().viewFormNumbers()); }}},
        // Highlighting is the document's, remembered for the next document.
        {QStringLiteral("highlightLinks:"),
         {[this](QAction *) {
              // Flipped before it is read back, so the defaults get the value now in force.
              m_view.drawing().setHighlightLinks(!m_view.drawing().highlightLinks());
              platform::UserDefaults::standardUserDefaults().setBool(RZHighlightLinksDefaultsKey,
                                                                     m_view.drawing().highlightLinks());
          },
          [this, checked](platform::ActionState &s) { s.checked = checked(m_view.drawing().highlightLinks()); }}},
        {QStringLiteral("highlightFormFields:"),
         {[this](QAction *) {
              m_view.drawing().setHighlightFormFields(!m_view.drawing().highlightFormFields());
              platform::UserDefaults::standardUserDefaults().setBool(RZHighlightFormFieldsDefaultsKey,
                                                                     m_view.drawing().highlightFormFields());
          },
          [this, checked](platform::ActionState &s) { s.checked = checked(m_view.drawing().highlightFormFields()); }}},
        {QStringLiteral("deleteNote:"), {[this](QAction *) { deleteNote(); },
                                         [this](platform::ActionState &s) {
                                             // Deleting needs a note that exists, while editing
                                             // below only needs an annotation that can have one.
                                             // An annotation without a note thus offers editNote:
                                             // but not deleteNote:.
                                             const auto annotation = firstSelectedAnnotation();
                                             s.enabled = annotation && annotation->popup();
                                         }}},
        {QStringLiteral("editNote:"), {[this](QAction *) { editNote(); },
                                       [this](platform::ActionState &s) {
                                           const auto annotation = firstSelectedAnnotation();
                                           s.enabled = annotation && annotation->supportsPopups();
                                       }}},
    });
}

// Answers true only once editing has started. On false the Return key goes on to
// openSingleAttachment().
bool RZPDFDocDisplayKeyboard::editSingleTextItem()
{
    const RZPDFDocDisplaySelection &selection = m_view.selection();
    if (!selection.hasSingleTextItemSelected())
        return false;
    // The selection's test for a single text item does not settle the class, so the cast may still
    // give null, which counts as nothing to edit.
    const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(selection.selection().front());
    if (!box || !RZPDFDocDisplayTextEditing::of(m_view).startEditing(box, m_view.startingPageInView()))
        return false;
    // Editing starts with the whole text selected.
    if (RZTextView *text = RZTextView::fromEditor(box->textEditor()))
        text->selectAll();
    return true;
}

// Needs exactly one selected object; an attachment among several is not opened.
bool RZPDFDocDisplayKeyboard::openSingleAttachment()
{
    const RZPDFImprintList &selected = m_view.selection().selection();
    if (selected.size() != 1)
        return false;
    const auto attachment = std::dynamic_pointer_cast<RZPDFAnnotationFileAttachment>(selected.front());
    if (!attachment)
        return false;
    RZPDFDocDisplayLinksAndFiles::of(m_view).editAttachment(attachment);
    return true;
}

// Looks at the first selected object only. If that is not an annotation the answer is null, even
// when later ones are.
std::shared_ptr<RZPDFAnnotation> RZPDFDocDisplayKeyboard::firstSelectedAnnotation() const
{
    const RZPDFImprintList &selected = m_view.selection().selection();
    return selected.empty() ? nullptr : std::dynamic_pointer_cast<RZPDFAnnotation>(selected.front());
}

void RZPDFDocDisplayKeyboard::deleteNote()
{
    const auto annotation = firstSelectedAnnotation();
    // Fetched before the note window closes, so the rest of the method works on the popup found at
    // the start.
    const auto popup = annotation ? annotation->popup() : nullptr;
    if (!popup)
        return;
    // The note window goes with what it typed; then only the popup, not
    // the annotation, is deleted.
    if (RZPDFNoteController *editor = RZPDFDocDisplayNotes::of(m_view).controllerFor(annotation.get()))
        editor->windowWillClose();
    // The insertion companion passes this to the document's own delete operation.
    RZPDFDocDisplayInsertion::of(m_view).deleteItems({popup});
}

void RZPDFDocDisplayKeyboard::editNote()
{
    // The same condition as the command's enabled state, tested again so that a call without a
    // suitable annotation does nothing.
    const auto annotation = firstSelectedAnnotation();
    if (!annotation || !annotation->supportsPopups())
        return;
    // A closed note opens as a click opens it; an open one gets the focus.
    RZPDFDocDisplayNotes::of(m_view).assignViews(annotation, !annotation->isOpen());
}

// The mouse part hears of the change first, then the cursor is chosen from the same modifiers.
void RZPDFDocDisplayKeyboard::modifiersChanged(Qt::KeyboardModifiers modifiers)
{
    m_view.mouse().modifiersChanged(modifiers);
    RZPDFDocDisplayCursors::of(m_view).updateCursor(modifiers);
}

bool RZPDFDocDisplayKeyboard::keyDown(QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    RZPDFDocDisplaySelection &selection = m_view.selection();
    RZPDFDocDisplayPlacement &arranging = RZPDFDocDisplayPlacement::of(m_view);
    // The nudge distance for all four arrows: 1, or 10 with Shift.
    const int by = shift ? 10 : 1;
    // Has to come before the modifier test below. Pressing Control can itself carry the Control
    // modifier, and that test would return false before the drag and the cursor learned of it.
    if (keyUp(event))
        return true;
    // Command-arrows and the like belong to the menus.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Text comes first, the attachment is the fallback. The key counts as used even when
        // neither opens, so Return never travels further from here.
        if (!editSingleTextItem())
            openSingleAttachment();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Parts picked with the fine selection count as well, although hasSelection() does not
        // cover them. With nothing selected the key is still consumed.
        if (selection.hasSelection() || RZPDFDocDisplayFineSelection::of(m_view).hasSelectedInteractable())
            arranging.deleteSelection(nullptr);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Moving between form fields belongs to the form fields with the text tool.
        return true;
    case Qt::Key_Space:
        if (shift)
            m_view.navigation().pageUp(nullptr);
        else
            m_view.navigation().pageDown(nullptr);
        return true;
    case Qt::Key_Home:
        m_view.navigation().moveToBeginningOfDocument();
        return true;
    case Qt::Key_End:
        m_view.navigation().moveToEndOfDocument();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // Up and Down share this case. A selected object or a selection rectangle is nudged; only
        // without both do the keys page. Down is a negative y, so Shift+Down calls nudge(0, -10)
        // and a plain Up calls nudge(0, 1).
        const bool down = event.key() == Qt::Key_Down;
        if (!selection.hasSelection() && selection.selectionRect().isNull()) {
            if (down)
                m_view.navigation().pageDownToolbar(false);
            else
                m_view.navigation().pageUpToolbar(false);
        } else {
            arranging.nudge(0, down ? -by : by, QString::fromLatin1(down ? "KeyNudgeDown" : "KeyNudgeUp"));
        }
        return true;
    }
    // Left and Right have no paging to fall back on, so they go to nudge() without looking at the
    // selection first.
    case Qt::Key_Left:
        arranging.nudge(-by, 0, QStringLiteral("KeyNudgeLeft"));
        return true;
    case Qt::Key_Right:
        arranging.nudge(by, 0, QStringLiteral("KeyNudgeRight"));
        return true;
    // False hands the key back to the caller as not used.
    default:
        return false;
    }
}

// Serves presses as well as releases, because keyDown() calls it first. Any key other than the
// four modifiers answers false, which lets keyDown() carry on.
bool RZPDFDocDisplayKeyboard::keyUp(QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        modifiersChanged(event.modifiers());
        return true;
    default:
        return false;
    }
}
