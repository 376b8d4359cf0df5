/*
 * Handles presses, drags and releases for the selecting tools and the highlighter, which share one
 * handler and are told apart by asking the palette each time. A press may switch the palette's
 * tool and then go on under the new one, so the order of its steps matters. It also decides where
 * the rest of the gesture goes: to a pressed link, the text mouse, the selection rectangle, a
 * freehand highlighter stroke or the common object dragging. Drags and releases find that choice
 * in the palette, the gesture and the pointers kept here.
 */
#include "editing/tools/RZPDFDocDisplaySelectingHandler.h"

#include "editing/RZPDFDocDisplayLinksAndFiles.h"
#include "editing/tools/RZPDFDocDisplayTools.h"
#include "editing/tools/RZPDFScribbleToolHandler.h"
#include "foundation/KWPreferencesManager.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/InputMapping.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayCursors.h"
#include "view/RZPDFDocDisplayGesture.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextMouse.h"
#include "view/RZPDFRecognitionOffer.h"

#include <QMouseEvent>

#include <utility>

namespace {

// Form fields and links keep the select-text tool when clicked.
bool keepsTextTool(const RZPDFImprint &imprint)
{
    switch (imprint.kind()) {
    case RZPDFImprint::Kind::WidgetChoice:
    case RZPDFImprint::Kind::WidgetButton:
    case RZPDFImprint::Kind::WidgetSignature:
    case RZPDFImprint::Kind::WidgetText:
    case RZPDFImprint::Kind::AnnotationLink:
        return true;
    default:
        return false;
    }
}

} // namespace

RZPDFDocDisplaySelectingHandler::RZPDFDocDisplaySelectingHandler(RZPDFDocDisplay &view,
                                                                 RZPDFDocDisplayGesture &gesture)
    : RZPDFDocDisplayObjectGestureHandler(view, gesture)
{
}

// Defined here, where the scribble handler is a complete type, because the header only declares it
// and the unique_ptr needs its destructor.
RZPDFDocDisplaySelectingHandler::~RZPDFDocDisplaySelectingHandler() = default;

// True while the gesture belongs to the text mouse. The tool alone isn't enough:
// highlightWithinText must be set too, which pressed() does when it starts a text selection.
bool RZPDFDocDisplaySelectingHandler::selectsText() const
{
    const RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    return (palette.paletteItemFillsFormAndSelectsText() || palette.paletteItemHighlightsText())
        && palette.highlightWithinText();
}

void RZPDFDocDisplaySelectingHandler::pressed(QMouseEvent &event)
{
    RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const platform::InputModifiers modifiers = platform::InputModifiers::from(event.modifiers());
    const QPointF down = m_gesture.downMouse;
    const int clicks = m_gesture.clicks.count();
    const bool overText = m_view.mouse().hasCharPositionInPage(down);
    // A link pressed with the select-text tool is followed on release,
    // wherever the release is.
    if (palette.paletteItemFillsFormAndSelectsText() && !modifiers.shift && !modifiers.command) {
        // Shift or Command skips this, so such a press is treated like one anywhere else.
        // Returning early leaves the selection and the text mouse untouched until releasedAlone()
        // takes the link.
        const RZPDFImprintPtr top = selection.topmostImprintAt(down, true);
        if (const auto link = std::dynamic_pointer_cast<RZPDFAnnotationLink>(top)) {
            link->setMouseDown(true);
            m_pressedLink = link;
            return;
        }
    }
    // The object under the point, for the tool switches below.
    RZPDFImprintPtr hit;
    // With the select-text tool, text wins over an object at the same point, so no object is
    // looked up there. A press with Shift, Option or Command leaves `hit` null as well.
    if (!(overText && palette.paletteItemFillsFormAndSelectsText()) && clicks >= 1 && !modifiers.shift
        && !modifiers.option && !modifiers.command)
        hit = selection.topmostImprintAt(down, true);
    const bool autoSwitch = KWPreferencesManager::sharedManager()->autoSwitchSelectionTool();
    if (hit && palette.paletteItemFillsFormAndSelectsText() && !keepsTextTool(*hit)) {
        if (selection.hasSelectionRect())
            m_view.update();
        if (autoSwitch)
            palette.setPaletteItemSelects();
    }
    // A double click on a link or an attachment edits its target; a click
    // on a sound plays it.
    RZPDFDocDisplayLinksAndFiles &links = RZPDFDocDisplayLinksAndFiles::of(m_view);
    // The palette is asked again because the switch above may just have changed the tool. If the
    // edit or click call returns false, the press goes on as an ordinary selection.
    if (hit && palette.paletteItemSelects()
        && ((clicks == 2 && links.editObject(hit)) || (clicks == 1 && links.clickObject(hit)))) {
        selection.select({hit});
        // The press has been used up by the edit or the sound, so the gesture no longer counts the
        // button as held.
        m_gesture.buttonDown = false;
        return;
    }
    if (palette.paletteItemSelects())
        m_gesture.potentiallyDragging = selection.selectItemAt(down, modifiers.toggles());
    if (hit && palette.paletteItemSelects() && clicks == 2)
        showNotePressed(hit, true, true);
    // The way back to the select-text tool: a plain press on text with no object there. The
    // modifiers are tested again because `hit` is null for modified presses too, even when an
    // object lies under the point.
    const bool toText = !hit && !modifiers.option && overText && palette.paletteItemSelects() && !modifiers.shift
        && !modifiers.command && autoSwitch;
    // The highlighter away from text draws freehand.
    const bool freehandHighlight =
        palette.paletteItemHighlightsText() && !overText && (!hit || hit->kind() == RZPDFImprint::Kind::ProxyImage);
    // The highlighter over a picture without text goes freehand, but over another kind of object
    // it still takes the text path.
    if (!freehandHighlight
        && (palette.paletteItemFillsFormAndSelectsText() || palette.paletteItemHighlightsText() || toText)) {
        if (toText)
            palette.setPaletteItemFillsFormAndSelectsText();
        // A scan has no text to select yet: its page is recognised instead.
        RZPDFRecognitionOffer *recognition = RZPDFRecognitionOffer::shared();
        // The offer may be null. When the page is taken for recognition, the press ends here and
        // no text selection starts.
        if (recognition && KWPreferencesManager::sharedManager()->ocrOnTextSelection()
            && recognition->recognizeCandidatePage(m_view)) {
            m_gesture.buttonDown = false;
            return;
        }
        // From here on selectsText() is true for these tools, which sends the following drags and
        // the release to the text mouse.
        palette.setHighlightWithinText(true);
        RZPDFDocDisplayTextMouse::of(m_view).mouseDown(event, down, clicks);
    }

    if (palette.paletteItemSelectsRect() && selection.hasSelectionRect()) {
        QRectF shown = selection.selectionRect();
        // With objects selected, only the part of the rectangle over the last one can be grabbed.
        // The check also keeps back() from being called on an empty list.
        if (selection.hasSelection())
            shown = shown.intersected(selection.selection().back()->bounds());
        m_gesture.draggingSelectionRect = shown.contains(down);
        // -1 stands for no handle: the rectangle is then moved whole, if it is dragged at all.
        m_gesture.selectionRectHandle = -1;
        // A handle of the rectangle moves its edges.
        const QPointF inView = m_view.geometry().widgetToView(event.position());
        const int handle = RZPDFDocDisplayCursors::of(m_view).selectionRectHandleAt(inView);
        // Handles are looked up in view coordinates, and a hit counts as a drag even where the
        // press point is outside the area tested above.
        if (handle >= 0) {
            m_gesture.draggingSelectionRect = true;
            m_gesture.selectionRectHandle = handle;
        }
        // A press beside it, with nothing selected, starts again.
        if (!m_gesture.draggingSelectionRect && !selection.hasSelection()) {
            selection.setHasSelectionRect(false);
            selection.changedSelection();
        }
    } else if (palette.paletteItemIsTool()) {
        // The highlighter's freehand stroke.
        m_highlighter = std::make_unique<RZPDFScribbleToolHandler>(m_view, m_gesture,
                                                                   RZPDFScribbleToolHandler::Pen::Highlighter);
        // The stroke's handler works on the same gesture, so the later shaping, finishing and
        // drawing calls can be forwarded to it. This path returns without calling endPress() here.
        m_highlighter->pressed(event);
        return;
    }
    endPress();
}

void RZPDFDocDisplaySelectingHandler::dragged(QMouseEvent &event)
{
    if (selectsText()) {
        RZPDFDocDisplayTextMouse::of(m_view).mouseDragged(event);
        return;
    }
    // Without the right to create, the highlighter only selects text.
    if (m_view.toolPalette().paletteItemHighlightsText() && !RZPDFDocDisplayTools::mayCreate(m_view))
        return;
    const QPointF location = pagePoint(event);
    if (location == m_gesture.lastMouse)
        return;
    // The note stays remembered while the pointer is off it, so it shows pressed again when the
    // pointer comes back.
    if (m_pressedNote)
        showNotePressed(m_pressedNote, true, m_pressedNote->bounds().contains(location));
    // lastMouse moves on only when dragTo() reports true. After false, a further event at the same
    // point is tried again instead of being dropped as a repeat.
    if (dragTo(event, location))
        m_gesture.lastMouse = location;
}

bool RZPDFDocDisplaySelectingHandler::releasedAlone(QMouseEvent &)
{
    // The exchange clears the pressed link at once, so one press is followed at most once. With no
    // link pressed the cast gives null, and false is returned.
    const auto link = std::dynamic_pointer_cast<RZPDFAnnotationLink>(std::exchange(m_pressedLink, nullptr));
    if (!link)
        return false;
    m_gesture.buttonDown = false;
    // The link stops showing as pressed before it is followed.
    link->setMouseDown(false);
    RZPDFDocDisplayLinksAndFiles::of(m_view).followLink(*link);
    return true;
}

void RZPDFDocDisplaySelectingHandler::released(QMouseEvent &event)
{
    if (m_pressedNote)
        showNotePressed(m_pressedNote, false, false);
    RZPDFDocDisplayObjectGestureHandler::released(event);
    if (selectsText())
        RZPDFDocDisplayTextMouse::of(m_view).mouseUp(event);
}

bool RZPDFDocDisplaySelectingHandler::shapeNewObject(QMouseEvent &event, const QPointF &location)
{
    // Without a freehand stroke there is no new object to shape, and false is returned.
    return m_highlighter && m_highlighter->shapeNewObject(event, location);
}

bool RZPDFDocDisplaySelectingHandler::finishNewObject(QMouseEvent &event)
{
    return m_highlighter && m_highlighter->finishNewObject(event);
}

void RZPDFDocDisplaySelectingHandler::drawOverlay(QPainter &painter, const RZPDFViewGeometry &geometry) const
{
    if (m_highlighter)
        m_highlighter->drawOverlay(painter, geometry);
}

void RZPDFDocDisplaySelectingHandler::showNotePressed(const RZPDFImprintPtr &imprint, bool down, bool inside)
{
    const auto note = std::dynamic_pointer_cast<RZPDFAnnotationText>(imprint);
    if (!note)
        return;
    // released() and dragged() pass m_pressedNote itself by reference, so clearing it here also
    // clears `imprint`. The local `note`, taken first, keeps the object alive and is the one to
    // use from here on.
    m_pressedNote = down ? imprint : nullptr;
    // Repaints only on a change. A drag that stays on a pressed note compares true with true and
    // stops; leaving it compares true with false and goes on.
    if (note->isPressed() == (down && inside))
        return;
    note->setPressed(down, inside);
    // The note changes its look but not its place, so the same rectangle serves as both the new
    // and the previous one.
    if (const RZPDFPagePtr page = note->page())
        page->pageChangedRectPrevRect(note, note->paintedBounds(), note->paintedBounds());
}

RZPDFDocDisplayInputHandler::Selects RZPDFDocDisplaySelectingHandler::selects() const
{
    switch (m_view.toolPalette().paletteState()) {
    case RZPDFDocDisplayPalette::SelectObjects:
        return Selects::Objects;
    case RZPDFDocDisplayPalette::SelectTextAndFillForms:
    case RZPDFDocDisplayPalette::HighlightText:
        return Selects::Text;
    case RZPDFDocDisplayPalette::SelectRectangle:
        return Selects::Rectangle;
    default:
        return Selects::Nothing;
    }
}

bool RZPDFDocDisplaySelectingHandler::highlights() const
{
    return m_view.toolPalette().paletteItemHighlightsText();
}

bool RZPDFDocDisplaySelectingHandler::grabs(const RZPDFImprint &) const
{
    return selects() == Selects::Objects;
}

std::optional<QCursor> RZPDFDocDisplaySelectingHandler::cursorAt(const QPointF &viewPoint,
                                                                 Qt::KeyboardModifiers modifiers,
                                                                 Qt::MouseButtons buttons) const
{
    const RZPDFDocDisplayCursors &cursors = RZPDFDocDisplayCursors::of(m_view);
    switch (selects()) {
    case Selects::Rectangle:
        return cursors.selectionRectCursorAt(viewPoint, buttons);
    case Selects::Text:
        return cursors.textCursorAt(viewPoint, modifiers, highlights());
    // No cursor of its own, both for Select Objects and for palette states that select nothing.
    default:
        return std::nullopt;
    }
}
