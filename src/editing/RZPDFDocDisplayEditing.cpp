/*
 * Ties a document view to its editing side. Installation registers a factory for this editor, the
 * input handler for each palette state, and the companion objects of the views. After that the
 * editor works as a switchboard: a call from the view goes to the companion that owns the matter,
 * looked up through of(m_view), and the answer comes back the same way. The functions here keep no
 * state between calls; what must last from one event to the next, such as the point of a press or
 * the box being edited, lives in the companions. Installation therefore has to come before the
 * first view is made.
 */
#include "editing/RZPDFDocDisplayEditing.h"

#include "editing/RZPDFDocDisplayAnnotationStyle.h"
#include "editing/RZPDFDocDisplayArrangement.h"
#include "editing/RZPDFDocDisplayAttachments.h"
#include "editing/RZPDFDocDisplayAttributes.h"
#include "editing/RZPDFDocDisplayContentImport.h"
#include "editing/RZPDFDocDisplayContentText.h"
#include "editing/RZPDFDocDisplayContextMenu.h"
#include "editing/RZPDFDocDisplayCreating.h"
#include "editing/RZPDFDocDisplayCropping.h"
#include "editing/RZPDFDocDisplayDragging.h"
#include "editing/tools/RZPDFDocDisplayFineSelectingHandler.h"
#include "editing/RZPDFDocDisplayFineSelection.h"
#include "editing/RZPDFDocDisplayForms.h"
#include "editing/RZPDFDocDisplayImages.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "editing/RZPDFDocDisplayKeyboard.h"
#include "editing/RZPDFDocDisplayLinksAndFiles.h"
#include "editing/RZPDFDocDisplayMeasuring.h"
#include "editing/tools/RZPDFDocDisplayMeasuringHandler.h"
#include "editing/RZPDFDocDisplayMenuValidation.h"
#include "editing/RZPDFDocDisplayNotes.h"
#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "editing/RZPDFDocDisplayPages.h"
#include "editing/tools/RZPDFDocDisplayPanningHandler.h"
#include "editing/RZPDFDocDisplayPasteboard.h"
#include "editing/RZPDFDocDisplayPlacement.h"
#include "editing/tools/RZPDFDocDisplaySelectingHandler.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "editing/RZPDFDocDisplayTextMarkup.h"
#include "editing/RZPDFNoteSizeDragView.h"
#include "editing/tools/RZPDFButtonFieldToolHandler.h"
#include "editing/tools/RZPDFChoiceFieldToolHandler.h"
#include "editing/tools/RZPDFCommentToolHandler.h"
#include "editing/tools/RZPDFDocDisplayTools.h"
#include "editing/tools/RZPDFIconToolHandler.h"
#include "editing/tools/RZPDFLineToolHandler.h"
#include "editing/tools/RZPDFLinkToolHandler.h"
#include "editing/tools/RZPDFNoteToolHandler.h"
#include "editing/tools/RZPDFPolygonToolHandler.h"
#include "editing/tools/RZPDFScribbleToolHandler.h"
#include "editing/tools/RZPDFShapeToolHandler.h"
#include "editing/tools/RZPDFSignatureFieldToolHandler.h"
#include "editing/tools/RZPDFSubmitButtonToolHandler.h"
#include "editing/tools/RZPDFTextBoxToolHandler.h"
#include "editing/tools/RZPDFTextFieldToolHandler.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/ActionState.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayInputHandler.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayToolbarValidation.h"

#include <QKeyEvent>
#include <QWidget>

// Runs in two parts. The factory and the tool table are set on each call, while the companion
// makers are added on the first call alone. The order of those makers matters, because the three
// places and the sequence within them settle who is made, and asked, before whom.
void RZPDFDocDisplayEditing::install()
{
    // The lambda captures nothing, so it stays valid after install() has returned, and each view
    // it is called for gets an editor of its own.
    RZPDFDocDisplayEditor::setMaker(
        [](RZPDFDocDisplay &view) { return std::make_unique<RZPDFDocDisplayEditing>(view); });
    using Palette = RZPDFDocDisplayPalette;
    using Tools = RZPDFDocDisplayTools;
    // Four palette states share one handler class, and no extra argument tells them apart here,
    // unlike the field and shape tools below.
    for (const int state : {Palette::SelectObjects, Palette::SelectTextAndFillForms, Palette::SelectRectangle,
                            Palette::HighlightText})
        Tools::add<RZPDFDocDisplaySelectingHandler>(state);
    Tools::add<RZPDFDocDisplayFineSelectingHandler>(Palette::SelectFine);
    Tools::add<RZPDFDocDisplayPanningHandler>(Palette::Hand);
    Tools::add<RZPDFDocDisplayMeasuringHandler>(Palette::Measure);
    Tools::add<RZPDFTextFieldToolHandler>(Palette::FormTextField);
    // One class serves both kinds of button; the argument after the palette state is what
    // separates a check box from a radio button. The choice fields, icons and shapes are
    // registered in the same way, so a further variant needs a new enumerator and one more line
    // here.
    Tools::add<RZPDFButtonFieldToolHandler>(Palette::FormCheckBox, RZPDFButtonFieldToolHandler::Button::CheckBox);
    Tools::add<RZPDFButtonFieldToolHandler>(Palette::FormRadioButton, RZPDFButtonFieldToolHandler::Button::Radio);
    Tools::add<RZPDFChoiceFieldToolHandler>(Palette::FormPopUp, RZPDFChoiceFieldToolHandler::Choice::PopUp);
    Tools::add<RZPDFChoiceFieldToolHandler>(Palette::FormList, RZPDFChoiceFieldToolHandler::Choice::List);
    Tools::add<RZPDFSignatureFieldToolHandler>(Palette::FormSignature);
    Tools::add<RZPDFSubmitButtonToolHandler>(Palette::FormSubmit);
    Tools::add<RZPDFTextBoxToolHandler>(Palette::TextBox);
    Tools::add<RZPDFNoteToolHandler>(Palette::Note);
    Tools::add<RZPDFLinkToolHandler>(Palette::Link);
    // The flag is all that separates this entry from the Cloud entry below; both use the same
    // handler class.
    Tools::add<RZPDFCommentToolHandler>(Palette::Comment, false);
    Tools::add<RZPDFCommentToolHandler>(Palette::Cloud, true);
    Tools::add<RZPDFIconToolHandler>(Palette::FileAttachment, RZPDFIconToolHandler::Icon::FileAttachment);
    Tools::add<RZPDFIconToolHandler>(Palette::Sound, RZPDFIconToolHandler::Icon::Sound);
    Tools::add<RZPDFPolygonToolHandler>(Palette::Polygon);
    Tools::add<RZPDFScribbleToolHandler>(Palette::Scribble);
    Tools::add<RZPDFShapeToolHandler>(Palette::ShapeRectangle, RZPDFShapeToolHandler::Shape::Rectangle);
    Tools::add<RZPDFShapeToolHandler>(Palette::ShapeOval, RZPDFShapeToolHandler::Shape::Oval);
    Tools::add<RZPDFLineToolHandler>(Palette::ShapeLine);
    Tools::add<RZPDFShapeToolHandler>(Palette::ShapeRoundedRectangle,
                                      RZPDFShapeToolHandler::Shape::RoundedRectangle);
    // Guards the companion makers alone. They are added rather than set, so a second run through
    // the lines below would register each companion twice. The tool entries above lie outside the
    // guard and are simply registered again.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    using Place = RZPDFDocDisplay::CompanionPlace;
    // Those that answer no command first: the tools' state, which the
    // others' may ask for as they are made.
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayObjectFactory>(Place::AheadOfView);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayCreating>(Place::AheadOfView);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayMeasuring>(Place::AheadOfView);
    // Has to be registered for pressed() below to work, since that function looks up the dragging
    // companion at each press, whichever tool is chosen.
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayDragging>(Place::AheadOfView);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayFineSelection>(Place::AheadOfView);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayNotes>(Place::AheadOfView);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayInsertion>(Place::AheadOfView);
    // Ahead of the text boxes: it answers only while annotations are selected.
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayAnnotationStyle>(Place::AheadOfView);
    // The text commands reach every selected text object unless a box is
    // being edited in place.
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayAttributes>(Place::AheadOfView);
    // Comes after the attributes, and validateCommand() keeps to the same precedence: it lets a
    // box answer for a selector only when the attributes do not respond to it.
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayTextEditing>(Place::AheadOfView);
    // Filling in form fields sees the mouse before text editing does.
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayForms>(Place::AheadOfView);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayPages>(Place::AheadOfView);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayLinksAndFiles>(Place::AheadOfView);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayAttachments>(Place::AheadOfView);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayContextMenu>(Place::AheadOfView);
    // Arranging the selection and the keys' commands.
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayPlacement>(Place::AfterTools);
    // The drawing order, locks, merging and the fields' tab order.
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayArrangement>(Place::AfterTools);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayImages>(Place::AfterTools);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayKeyboard>(Place::AfterTools);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayTextMarkup>(Place::AfterTextSelect);
    // Correcting and redacting the page's own text.
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayContentText>(Place::AfterTextSelect);
    // Copy, Cut and Paste of objects, drops, and inserting outside content.
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayPasteboard>(Place::AfterTextSelect);
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayContentImport>(Place::AfterTextSelect);
    // Cropping to the selection rectangle and new documents of the page shown.
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayCropping>(Place::AfterTextSelect);
}

// Reads the palette state at the moment of the call, so the handler fits the tool chosen then, and
// a later change of tool shows in the next handler made. The caller owns the result. A new palette
// state needs an entry in install() to have a handler of its own.
std::unique_ptr<RZPDFDocDisplayInputHandler> RZPDFDocDisplayEditing::makeHandler(RZPDFDocDisplayGesture &gesture)
{
    return RZPDFDocDisplayTools::make(m_view, gesture, m_view.toolPalette().paletteState());
}

// Prepares the companions for a new gesture. They are told of each press, whatever the tool, so
// that none of them goes on with values from the press before.
void RZPDFDocDisplayEditing::pressed(double seconds, const QPointF &pagePoint, Qt::KeyboardModifiers modifiers)
{
    // A press anywhere in the pages writes the text of the open notes.
    RZPDFDocDisplayNotes::of(m_view).commitAll();
    RZPDFDocDisplayObjectFactory::of(m_view).setLastMouseDownAt(seconds);
    // Clears the state of the previous move or scale. Without it, offset() would not count from
    // this press.
    RZPDFDocDisplayDragging::of(m_view).pressed(pagePoint, modifiers);
    // Measuring hears of presses made with other tools too; the flag tells it whether the current
    // palette item measures.
    RZPDFDocDisplayMeasuring::of(m_view).pressed(pagePoint, m_view.toolPalette().paletteItemMeasures());
}

// Any event that is not a key release is treated as a key press, so the caller should pass in key
// events of those two kinds. The result is the keyboard companion's own.
bool RZPDFDocDisplayEditing::key(QKeyEvent &event)
{
    RZPDFDocDisplayKeyboard &keyboard = RZPDFDocDisplayKeyboard::of(m_view);
    return event.type() == QEvent::KeyRelease ? keyboard.keyUp(event) : keyboard.keyDown(event);
}

void RZPDFDocDisplayEditing::popUpContextMenu(const QPoint &viewPoint)
{
    RZPDFDocDisplayContextMenu::of(m_view).popUp(viewPoint);
}

void RZPDFDocDisplayEditing::clearSelectedInteractable()
{
    RZPDFDocDisplayFineSelection::of(m_view).clearSelectedInteractable();
}

QColor RZPDFDocDisplayEditing::highlightColor() const
{
    return RZPDFDocDisplayObjectFactory::of(m_view).highlightColor();
}

void RZPDFDocDisplayEditing::highlightTextSelection()
{
    RZPDFDocDisplayTextMarkup::of(m_view).highlightSelectionWithHighlighter();
}

// Both paths return true, so the return value says nothing about whether the command is available.
// That verdict is carried by state, which the validators receive by reference.
bool RZPDFDocDisplayEditing::validateCommand(platform::ActionState &state)
{
    // A box edited in place, or edited last and still the text commands'
    // target, judges its own text commands, as its text view would.
    const QString &selector = state.selector;
    const RZPDFDocDisplayTextEditing &editing = RZPDFDocDisplayTextEditing::of(m_view);
    // All three conditions are needed: there is a box, text editing answers the selector, and the
    // attributes do not. If the attributes respond as well, the command goes through the toolbar
    // and menu rules even while a box is current. When the box does answer, this function leaves
    // state as the caller set it.
    if (editing.currentBox() && editing.respondsTo(selector)
        && !RZPDFDocDisplayAttributes::of(m_view).respondsTo(selector))
        return true;
    // Toolbar buttons follow the toolbar's rules, menu items the menu's.
    if (!RZPDFDocDisplayToolbarValidation::validate(m_view, state))
        RZPDFDocDisplayMenuValidation::validate(m_view, state);
    return true;
}

bool RZPDFDocDisplayEditing::okToRotate() const
{
    return RZPDFDocDisplayPages::of(m_view).okToRotate();
}

// Passes info on unchanged in both cases; removed alone decides whether insertion treats the edit
// as a removal or as a new selection.
void RZPDFDocDisplayEditing::followEdit(bool removed, const QVariantMap &info)
{
    RZPDFDocDisplayInsertion &insertion = RZPDFDocDisplayInsertion::of(m_view);
    if (removed)
        insertion.followRemoval(info);
    else
        insertion.followSelection(info);
}

RZPDFImprintPtr RZPDFDocDisplayEditing::focusedField() const
{
    return RZPDFDocDisplayForms::of(m_view).focusedField();
}

// Asks for editedBox(), not the currentBox() used in validateCommand(), which also covers a box
// that was edited last.
RZPDFImprintPtr RZPDFDocDisplayEditing::editedBox() const
{
    return RZPDFDocDisplayTextEditing::of(m_view).editedBox();
}

void RZPDFDocDisplayEditing::toggleButton(const RZPDFImprintPtr &field)
{
    RZPDFDocDisplayForms::of(m_view).toggleButton(field);
}

// Default arguments follow the static type of the call: through a base class pointer the default
// declared in the base applies, not the one in this class.
void RZPDFDocDisplayEditing::focusFirstFormField(bool pageShownOnly)
{
    RZPDFDocDisplayForms::of(m_view).positionCursorToFirstFormField(pageShownOnly);
}

// Ends both kinds of editing without asking which is under way, text boxes first and form fields
// second. Both companions must therefore accept the call when they have nothing open.
void RZPDFDocDisplayEditing::endEditing()
{
    RZPDFDocDisplayTextEditing::of(m_view).endEditing();
    RZPDFDocDisplayForms::of(m_view).endEditing();
}

// Informs text editing alone; form fields are not touched, unlike in endEditing().
void RZPDFDocDisplayEditing::boxEditingEnded()
{
    RZPDFDocDisplayTextEditing::of(m_view).editingEndedInBox();
}

// Keeps the note views in step with the pages. The page argument is used for Shown alone, so
// callers reporting Moved or Dropped can leave it at its null default. The switch has no default
// branch: a new kind of change does nothing until it gets a case.
void RZPDFDocDisplayEditing::followPages(PagesChange change, const RZPDFPagePtr &page)
{
    RZPDFDocDisplayNotes &notes = RZPDFDocDisplayNotes::of(m_view);
    switch (change) {
    case PagesChange::Moved:
        notes.placeAll();
        break;
    case PagesChange::Shown:
        notes.prepareForDrawing(page);
        break;
    case PagesChange::Dropped:
        notes.resignAll();
        break;
    }
}

// Tests the widget itself and not its parents, so a child inside a note's view gives false. A null
// widget gives false as well, because qobject_cast returns null for it.
bool RZPDFDocDisplayEditing::isNoteWindow(const QWidget *widget) const
{
    return qobject_cast<const RZPDFNoteSizeDragView *>(widget) != nullptr;
}
