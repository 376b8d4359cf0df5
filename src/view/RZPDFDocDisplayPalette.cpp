/*
 * Turns the tool commands into one number, the palette state, and brings the view into line with
 * it. A command reaches its tool method, which calls a setter, and the setter goes through
 * setPaletteState. That method releases an unfinished object, stores the number, clears selections
 * that do not suit the new tool, redraws, and posts a notification when the number differs from
 * the old one. The other setters add clearing of their own around that call. Shape and form
 * commands carry their number in the sender's tag, which is checked against a range first.
 */
#include "view/RZPDFDocDisplayPalette.h"

#include "foundation/RZLocalizedString.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platform/NotificationCenter.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayInputHandler.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QVariant>

const QString RZPDFDocDisplayViewStateKey = QStringLiteral("viewState");
const QString RZPDFDocDisplayMenuStateKey = QStringLiteral("menuState");
const QString RZPDFDocDisplayMenuStateOnlyKey = QStringLiteral("menuStateOnly");

namespace {

// The tool commands and the state each chooses; the shape and form items
// take theirs from the sender's tag.
struct ToolCommand {
    // Compared as Latin-1 text with the full command name, colon included.
    const char *selector;
    // 0 marks a command whose state depends on the tag, so 0 cannot be used as a real tool number
    // here.
    int state;
};
// Read only by paletteStateForAction. The constructor has its own table of the same selectors, so
// a new tool needs an entry in both: without one here its command still runs, but a lookup by
// selector answers 0.
constexpr ToolCommand toolCommands[] = {
    {"toolEdit:", RZPDFDocDisplayPalette::SelectObjects},
    {"toolEditFine:", RZPDFDocDisplayPalette::SelectFine},
    {"toolSelectText:", RZPDFDocDisplayPalette::SelectTextAndFillForms},
    {"toolHighlightText:", RZPDFDocDisplayPalette::HighlightText},
    {"toolSelectRect:", RZPDFDocDisplayPalette::SelectRectangle},
    {"toolMeasurement:", RZPDFDocDisplayPalette::Measure},
    {"toolHand:", RZPDFDocDisplayPalette::Hand},
    {"toolText:", RZPDFDocDisplayPalette::TextBox},
    {"toolNote:", RZPDFDocDisplayPalette::Note},
    {"toolURLLink:", RZPDFDocDisplayPalette::Link},
    {"toolComment:", RZPDFDocDisplayPalette::Comment},
    {"toolCloud:", RZPDFDocDisplayPalette::Cloud},
    {"toolFileAttachment:", RZPDFDocDisplayPalette::FileAttachment},
    {"toolSound:", RZPDFDocDisplayPalette::Sound},
    {"toolPolygon:", RZPDFDocDisplayPalette::Polygon},
    {"toolScribble:", RZPDFDocDisplayPalette::Scribble},
    {"toolShapeItem:", 0},
    {"toolFormItem:", 0},
};

// A missing sender counts as tag 0, which lies outside both tag ranges, so a shape or form command
// called without an action leaves the tool alone.
int senderTag(QAction *sender)
{
    return sender ? platform::actionTag(sender) : 0;
}

} // namespace

int RZPDFToolStateFromPaletteState(int state)
{
    // The form fields are the one group with consecutive numbers; the others are listed singly
    // because their numbers do not follow the groups. Scribble (99) belongs to group 2, while its
    // neighbours Polygon (98) and ShapeRectangle (100) belong to group 3. SelectFine (1001) falls
    // through to 0 with the other selection tools.
    if (state >= 10 && state <= 16)
        return 4;
    switch (state) {
    case 20: case 21: case 22: case 24: case 25: case 26: case 27: case 99:
        return 2;
    case 98: case 100: case 101: case 102: case 103:
        return 3;
    default:
        return 0;
    }
}

RZPDFDocDisplayPalette::RZPDFDocDisplayPalette(RZPDFDocDisplay &view) : m_view(view)
{
    using Action = void (RZPDFDocDisplayPalette::*)(QAction *);
    // Static because the entries are member pointers, bound to no particular palette; the table is
    // built once and shared by the palettes of all views.
    static const std::pair<const char *, Action> actions[] = {
        {"toolEdit:", &RZPDFDocDisplayPalette::toolEdit},
        {"toolEditFine:", &RZPDFDocDisplayPalette::toolEditFine},
        {"toolSelectText:", &RZPDFDocDisplayPalette::toolSelectText},
        {"toolHighlightText:", &RZPDFDocDisplayPalette::toolHighlightText},
        {"toolSelectRect:", &RZPDFDocDisplayPalette::toolSelectRect},
        {"toolMeasurement:", &RZPDFDocDisplayPalette::toolMeasurement},
        {"toolHand:", &RZPDFDocDisplayPalette::toolHand},
        {"toolText:", &RZPDFDocDisplayPalette::toolText},
        {"toolNote:", &RZPDFDocDisplayPalette::toolNote},
        {"toolURLLink:", &RZPDFDocDisplayPalette::toolURLLink},
        {"toolComment:", &RZPDFDocDisplayPalette::toolComment},
        {"toolCloud:", &RZPDFDocDisplayPalette::toolCloud},
        {"toolFileAttachment:", &RZPDFDocDisplayPalette::toolFileAttachment},
        {"toolSound:", &RZPDFDocDisplayPalette::toolSound},
        {"toolPolygon:", &RZPDFDocDisplayPalette::toolPolygon},
        {"toolScribble:", &RZPDFDocDisplayPalette::toolScribble},
        {"toolShapeItem:", &RZPDFDocDisplayPalette::toolShapeItem},
        {"toolFormItem:", &RZPDFDocDisplayPalette::toolFormItem},
    };
    for (const auto &[selector, action] : actions)
        addCommand(QString::fromLatin1(selector), command(action));
}

// Finds the selector in the table, then uses either its fixed state or the tag. "toolHand:" gives
// 7 whatever the tag; "toolShapeItem:" with tag 102 gives 102, with tag 98 gives 0, since the
// polygon has a command of its own. An unknown selector also gives 0.
int RZPDFDocDisplayPalette::paletteStateForAction(const QString &selector, int tag)
{
    for (const ToolCommand &c : toolCommands) {
        if (selector != QLatin1String(c.selector))
            continue;
        if (c.state)
            return c.state;
        if (selector == QLatin1String("toolShapeItem:"))
            return tag >= ShapeRectangle && tag <= ShapeRoundedRectangle ? tag : 0;
        return tag >= FormTextField && tag <= FormSubmit ? tag : 0;
    }
    return 0;
}

void RZPDFDocDisplayPalette::postToolChanged(const QVariantMap &userInfo)
{
    // The view is passed as the notification's object, so an observer can tell which document view
    // changed its tool.
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayToolChangedNotification, &m_view, userInfo);
}

// --- Setters --------------------------------------------------------------------------------------------------------

void RZPDFDocDisplayPalette::setPaletteState(int state)
{
    // An object still being created (an open polygon) is inserted as it is.
    m_view.tool().releasePending();
    // Read after the release above, so the comparisons below use the tool that is current once the
    // unfinished object has been dealt with. During the release the old tool is still the current
    // one.
    const int old = m_paletteState;
    m_paletteState = state;
    if (state != old)
        m_view.mouse().toolChanged();
    RZPDFDocDisplaySelection &selection = m_view.selection();
    // Tools in neither branch, such as Measure, Hand or SelectRectangle, get no clearing here;
    // where they need it, the calling setter does it.
    if (state == SelectTextAndFillForms || state == HighlightText || state == SelectFine) {
        selection.setHasSelectionRect(false);
        selection.selectNone();
    } else if (state == SelectObjects) {
        selection.setHasSelectionRect(false);
        selection.selectNoneText();
    }
    selection.hideOverlays();
    m_view.guides().setClosestBaseline(std::nullopt);
    m_view.update();
    // Posted last, so observers find the new state stored and this method's clearing done.
    // Choosing the oval from another tool sends viewState 3 and menuState 101; choosing it again
    // sends nothing, though the steps above have run once more.
    if (state != old)
        postToolChanged({{RZPDFDocDisplayViewStateKey, QVariant::fromValue(uint(RZPDFToolStateFromPaletteState(state)))},
                         {RZPDFDocDisplayMenuStateKey, QVariant::fromValue(uint(state))}});
}

// The clearing comes after setPaletteState has posted the change, so an observer of the
// notification can still find objects selected.
void RZPDFDocDisplayPalette::setPaletteItem(int state)
{
    setPaletteState(state);
    m_view.selection().selectNone();
}

void RZPDFDocDisplayPalette::endObjectEditing()
{
    m_view.resignViews();
}

void RZPDFDocDisplayPalette::setPaletteItemSelects()
{
    endObjectEditing();
    RZPDFDocDisplaySelection &selection = m_view.selection();
    // Asked before the tool changes, because setPaletteState may already drop the text selection
    // and the answer would then be lost.
    const bool hadText = selection.hasTextSelection();
    setPaletteState(SelectObjects);
    if (hadText)
        selection.selectNoneText();
    selection.setHasSelectionRect(false);
    selection.hideOverlays();
}

void RZPDFDocDisplayPalette::setPaletteItemSelectsFine()
{
    endObjectEditing();
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const bool hadText = selection.hasTextSelection();
    setPaletteState(SelectFine);
    if (hadText)
        selection.selectNoneText();
    selection.setHasSelectionRect(false);
    selection.hideOverlays();
}

void RZPDFDocDisplayPalette::setPaletteItemFillsFormAndSelectsText()
{
    // Choosing this tool again skips the explicit clearing of text below. setPaletteState still
    // runs in full, so its own clearing for this state and the redraw happen either way.
    const bool already = m_paletteState == SelectTextAndFillForms;
    setPaletteState(SelectTextAndFillForms);
    if (already)
        return;
    RZPDFDocDisplaySelection &selection = m_view.selection();
    selection.selectNoneText();
    selection.setHasSelectionRect(false);
    selection.hideOverlays();
}

// Unlike the setter above, this one never calls selectNoneText itself, whether or not the tool
// changes.
void RZPDFDocDisplayPalette::setPaletteItemFillsFormAndSelectsTextLeavingSelection()
{
    setPaletteState(SelectTextAndFillForms);
    m_view.selection().setHasSelectionRect(false);
    m_view.selection().hideOverlays();
}

void RZPDFDocDisplayPalette::setPaletteItemHighlightsText()
{
    endObjectEditing();
    // Editing has ended by now even if the tool stays the same, and the permission is not asked
    // for again while highlighting is already on.
    if (m_paletteState == HighlightText)
        return;
    RZPDFDocument *document = m_view.document();
    // Without a document the request is refused just as it is without the permission to change
    // annotations.
    if (document && document->canModifyAnnotations()) {
        RZPDFDocDisplaySelection &selection = m_view.selection();
        const bool hadText = selection.hasTextSelection();
        setPaletteState(HighlightText);
        if (hadText)
            selection.selectNoneText();
        selection.setHasSelectionRect(false);
        selection.hideOverlays();
        return;
    }
    // Refused: the user is told, and the select-text tool takes over.
    platform::Alert alert;
    // The translated title holds a placeholder that receives the translated name of the tool.
    alert.messageText = RZLocalizedString(QStringLiteral("PermissionDeniedTitle"))
                            .arg(RZLocalizedString(QStringLiteral("LedrintoolbarHighlight")));
    alert.informativeText = RZLocalizedString(QStringLiteral("PermissionDeniedMessage"));
    // The answer to the sheet is not used: the callback is empty, and the switch to the
    // select-text tool follows without depending on it.
    alert.beginSheet(m_view.window(), [](int) {});
    setPaletteItemFillsFormAndSelectsText();
}

void RZPDFDocDisplayPalette::setPaletteItemSelectsRect(bool clearObjects)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const bool hadText = selection.hasTextSelection();
    // setPaletteState clears neither text nor objects for SelectRectangle, so both are handled
    // here; passing false for clearObjects skips selectNone.
    setPaletteState(SelectRectangle);
    if (hadText)
        selection.selectNoneText();
    selection.setHasSelectionRect(false);
    if (clearObjects)
        selection.selectNone();
    // Redraws again because the selections changed after the update made inside setPaletteState.
    m_view.update();
}

void RZPDFDocDisplayPalette::setPaletteItemSelectsRect()
{
    setPaletteItemSelectsRect(true);
    m_view.selection().hideOverlays();
}

void RZPDFDocDisplayPalette::setPaletteItemShouldSelect()
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const bool hadText = selection.hasTextSelection();
    // Leaves m_paletteState as it is. The message has viewState 0 and the menuStateOnly flag but
    // no menuState entry, so an observer must not expect that key every time.
    postToolChanged({{RZPDFDocDisplayViewStateKey, QVariant::fromValue(0u)},
                     {RZPDFDocDisplayMenuStateOnlyKey, QVariant::fromValue(1u)}});
    if (hadText)
        selection.selectNoneText();
    selection.hideOverlays();
}

void RZPDFDocDisplayPalette::restorePaletteState()
{
    if (m_savedPaletteState == 0)
        return;
    const int saved = m_savedPaletteState;
    // Emptied before the tool is set, so a restore triggered on the way finds nothing to do.
    // Saving in Hand (7), switching to TextBox (20) and restoring gives 7; a second restore does
    // nothing. There is one slot, so a second save replaces the first.
    m_savedPaletteState = 0;
    setPaletteItem(saved);
}

// --- Tool actions ---------------------------------------------------------------------------------------------

void RZPDFDocDisplayPalette::toolEdit(QAction *)
{
    setPaletteItemSelects();
}

void RZPDFDocDisplayPalette::toolEditFine(QAction *)
{
    setPaletteItemSelectsFine();
}

void RZPDFDocDisplayPalette::toolSelectText(QAction *)
{
    setPaletteItemFillsFormAndSelectsText();
}

void RZPDFDocDisplayPalette::toolHighlightText(QAction *)
{
    setPaletteItemHighlightsText();
}

void RZPDFDocDisplayPalette::toolSelectRect(QAction *)
{
    setPaletteItemSelectsRect();
}

// Measuring and the hand go straight to setPaletteState, without the selectNone that the
// object-creating tools get from setPaletteItem.
void RZPDFDocDisplayPalette::toolMeasurement(QAction *)
{
    setPaletteItemMeasures();
}

void RZPDFDocDisplayPalette::toolHand(QAction *)
{
    setPaletteItemIsHand();
}

void RZPDFDocDisplayPalette::toolText(QAction *)
{
    setPaletteItem(TextBox);
}

void RZPDFDocDisplayPalette::toolNote(QAction *)
{
    setPaletteItem(Note);
}

void RZPDFDocDisplayPalette::toolURLLink(QAction *)
{
    setPaletteItem(Link);
}

void RZPDFDocDisplayPalette::toolComment(QAction *)
{
    setPaletteItem(Comment);
}

void RZPDFDocDisplayPalette::toolCloud(QAction *)
{
    setPaletteItem(Cloud);
}

void RZPDFDocDisplayPalette::toolFileAttachment(QAction *)
{
    setPaletteItem(FileAttachment);
}

void RZPDFDocDisplayPalette::toolSound(QAction *)
{
    setPaletteItem(Sound);
}

// Choosing the polygon again while one is still open first inserts the open one, since
// setPaletteState releases it even when the state stays 98.
void RZPDFDocDisplayPalette::toolPolygon(QAction *)
{
    setPaletteItem(Polygon);
}

void RZPDFDocDisplayPalette::toolScribble(QAction *)
{
    setPaletteItem(Scribble);
}

void RZPDFDocDisplayPalette::toolShapeItem(QAction *sender)
{
    // Only the four built-in shapes are tools; any other tag would leave
    // the view in a state no tool handles.
    if (const int state = paletteStateForAction(QStringLiteral("toolShapeItem:"), senderTag(sender)))
        setPaletteItem(state);
}

void RZPDFDocDisplayPalette::toolFormItem(QAction *sender)
{
    // Tag 12 chooses the radio button; tag 17 gives 0 and the current tool stays.
    if (const int state = paletteStateForAction(QStringLiteral("toolFormItem:"), senderTag(sender)))
        setPaletteItem(state);
}
