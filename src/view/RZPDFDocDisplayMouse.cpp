#include "view/RZPDFDocDisplayMouse.h"

#include "editing/RZPDFDocDisplayFineSelection.h"
#include "editing/RZPDFDocDisplayNotes.h"
#include "model/imprints/RZPDFAnnotation.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextMouse.h"
#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "editing/RZPDFDocDisplayLinksAndFiles.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFPage.h"
#include "view/RZPDFDocDisplayChanges.h"
#include "view/RZPDFDocDisplayCreating.h"
#include "view/RZPDFDocDisplayCursors.h"
#include "view/RZPDFDocDisplayDragging.h"
#include "view/RZPDFDocDisplayHand.h"
#include "view/RZPDFDocDisplayMeasuring.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <QMouseEvent>

#include <cmath>
#include <utility>

namespace {

// Form fields and links keep the select-text tool when clicked.
bool isFormFieldOrLink(const RZPDFImprint &imprint)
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

RZPDFDocDisplayMouse::RZPDFDocDisplayMouse(RZPDFDocDisplay &view) : m_view(view) {}

QPointF RZPDFDocDisplayMouse::pagePoint(const QMouseEvent &event) const
{
    const QPointF inView = m_view.geometry().widgetToView(event.position());
    return RZPDFViewGeometry::viewToPage(inView, m_view.viewRectForPageNo(m_view.startingPageInView()));
}

qint64 RZPDFDocDisplayMouse::selectedPageAtPoint(const QPointF &p) const
{
    RZPDFDocument *document = m_view.document();
    const qint64 count = document ? document->pageCount() : 0;
    const qint64 editing = m_view.startingPageInView();
    if (count <= 0)
        return editing;
    if (m_view.continuousScrolling()) {
        for (qint64 i = count - 1; i >= 0; --i)
            if (m_view.viewRectForPageNo(i).contains(p))
                return i;
        // Between pages: the nearest centre, the later page on a tie.
        float best = 10000.0f;
        qint64 answer = 0;
        for (qint64 i = count - 1; i >= 0; --i) {
            const QPointF c = m_view.viewRectForPageNo(i).center();
            const float d = float(std::hypot(c.x() - p.x(), c.y() - p.y()));
            if (d < best) {
                best = d;
                answer = i;
            }
        }
        return answer;
    }
    if (m_view.viewState() == 1) {
        const qint64 partner = m_view.layout().partnerPageNo(editing, count);
        const QRectF partnerRect = m_view.viewRectForPageNo(partner);
        const QRectF editingRect = m_view.viewRectForPageNo(editing);
        const auto distance = [&p](const QRectF &r) {
            return std::hypot(r.center().x() - p.x(), r.center().y() - p.y());
        };
        if (partnerRect != editingRect && distance(partnerRect) < distance(editingRect))
            return partner;
    }
    return editing;
}

void RZPDFDocDisplayMouse::flipStartingPageInViewTo(qint64 pageNo)
{
    const qint64 old = m_view.startingPageInView();
    if (pageNo == old)
        return;
    // An open polygon stays on the page it was begun on.
    RZPDFDocDisplayCreating::of(m_view).releaseNewCreateItemIfNeeded();
    m_view.resignViews();
    RZPDFDocDisplayFineSelection::of(m_view).clearSelectedInteractable();
    if ((m_view.viewGrid() || m_view.viewFormNumbers()) && (m_view.continuousScrolling() || m_view.viewState() == 1))
        m_view.setNeedsDisplayOfPageNo(pageNo);
    m_view.setNeedsDisplayOfPageNo(old);
    if (m_view.selection().hasSelection())
        m_view.selection().select({});
    m_view.setStartingPageInView(pageNo);
    m_view.prepareForDrawing();
    m_view.setNeedsDisplayOfPageNo(pageNo);
}

bool RZPDFDocDisplayMouse::willCreateAnnotation() const
{
    switch (m_view.toolPalette().paletteState()) {
    case RZPDFDocDisplayPalette::TextBox:
    case RZPDFDocDisplayPalette::Note:
    case RZPDFDocDisplayPalette::Comment:
    case RZPDFDocDisplayPalette::Cloud:
    case RZPDFDocDisplayPalette::FileAttachment:
    case RZPDFDocDisplayPalette::Sound:
    case RZPDFDocDisplayPalette::Polygon:
    case RZPDFDocDisplayPalette::Scribble:
    case RZPDFDocDisplayPalette::ShapeRectangle:
    case RZPDFDocDisplayPalette::ShapeOval:
    case RZPDFDocDisplayPalette::ShapeLine:
    case RZPDFDocDisplayPalette::ShapeRoundedRectangle:
        return true;
    default:
        return false;
    }
}

bool RZPDFDocDisplayMouse::mayCreate() const
{
    const RZPDFDocument *document = m_view.document();
    return document && (document->canModify() || (document->canModifyAnnotations() && willCreateAnnotation()));
}

bool RZPDFDocDisplayMouse::hasCharPositionInPage(const QPointF &pagePoint) const
{
    // Rotated and cropped pages place their text by their own transform.
    return RZPDFDocDisplayTextMouse::of(m_view).hasCharPositionInPage(int(m_view.startingPageInView()), pagePoint);
}

void RZPDFDocDisplayMouse::mouseDown(QMouseEvent &event)
{
    RZPDFDocDisplay::touchLastInteractionTime();
    const platform::InputModifiers modifiers = platform::InputModifiers::from(event.modifiers());
    // Control-click (Meta) is the context click; Control with Command is
    // an ordinary click.
    if (modifiers.control && !modifiers.command)
        return;
    if (event.type() == QEvent::MouseButtonDblClick)
        m_clicks.doubleClick(event.globalPosition(), event.timestamp());
    else
        m_clicks.press(event.globalPosition(), event.timestamp());
    RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    if (!palette.paletteItemHighlightsText())
        m_view.setStackedSelectionHighlight(false);
    RZPDFDocument *document = m_view.document();
    if (!document || document->pageCount() <= 0)
        return;
    m_mouseButtonIsDown = true;
    m_view.setFocus(Qt::MouseFocusReason);
    flipStartingPageInViewTo(selectedPageAtPoint(m_view.geometry().widgetToView(event.position())));
    RZPDFDocDisplayCreating &creating = RZPDFDocDisplayCreating::of(m_view);
    // A polygon collects further clicks; any other pending object is done.
    if (!palette.paletteItemIsPolygonTool())
        creating.releaseNewCreateItemIfNeeded();
    mouseDownInPage(event);
    RZPDFDocDisplayCursors::of(m_view).updateAt(m_view.geometry().widgetToView(event.position()), event.modifiers(),
                                                event.buttons());
    RZPDFDocDisplay::touchLastInteractionTime();
}

bool RZPDFDocDisplayMouse::grabObjectOfToolKind()
{
    const int state = m_view.toolPalette().paletteState();
    RZPDFDocDisplaySelection &selection = m_view.selection();
    RZPDFImprintList matching;
    for (const RZPDFImprintPtr &imprint : selection.hitTest(m_downMouse, false))
        if (RZPDFDocDisplayObjectFactory::imprintMatchesPaletteState(*imprint, state))
            matching.push_back(imprint);
    if (matching.empty())
        return false;
    m_lastMouse = m_downMouse;
    m_draggingSelectionRect = false;
    selection.setHasSelectionRect(false);
    m_potentiallyDragging = true;
    const RZPDFImprintList handles = selection.hasSelection() ? selection.handleTest(m_downMouse) : RZPDFImprintList();
    if (!handles.empty())
        selection.setControlPointItem(handles.back());
    else
        selection.select({matching.back()});
    return true;
}

void RZPDFDocDisplayMouse::showNotePressed(const RZPDFImprintPtr &imprint, bool down, bool inside)
{
    const auto note = std::dynamic_pointer_cast<RZPDFAnnotationText>(imprint);
    if (!note)
        return;
    m_pressedNote = down ? imprint : nullptr;
    if (note->isPressed() == (down && inside))
        return;
    note->setPressed(down, inside);
    if (const RZPDFPagePtr page = note->page())
        page->pageChangedRectPrevRect(note, note->bounds(), note->bounds());
}

void RZPDFDocDisplayMouse::mouseDownInPage(QMouseEvent &event)
{
    RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    RZPDFDocDisplaySelection &selection = m_view.selection();
    RZPDFDocDisplayCreating &creating = RZPDFDocDisplayCreating::of(m_view);
    RZPDFDocDisplayObjectFactory &creation = RZPDFDocDisplayObjectFactory::of(m_view);
    const platform::InputModifiers modifiers = platform::InputModifiers::from(event.modifiers());
    if (const RZPDFPagePtr page = m_view.editingPage())
        page->processEmbeddedImages();
    // A press anywhere in the pages writes the text of the open notes.
    RZPDFDocDisplayNotes::of(m_view).commitAll();
    creation.setLastMouseDownAt(double(event.timestamp()) / 1000.0);
    m_view.changes().lockImagesPreferentially();
    m_downMouse = m_lastMouse = pagePoint(event);
    m_dragging = false;
    m_createdNow = false;
    RZPDFDocDisplayDragging::of(m_view).pressed(m_downMouse, event.modifiers());
    RZPDFDocDisplayMeasuring::of(m_view).pressed(m_downMouse, palette.paletteItemMeasures());
    if (palette.paletteItemIsHand())
        RZPDFDocDisplayHand::of(m_view).pressed(event.position());

    if (!creating.newCreateItem()) {
        if (!palette.paletteItemSelectsRect())
            selection.setHasSelectionRect(false);
        m_previouslySelected = selection.selection();
        const bool overText = hasCharPositionInPage(m_downMouse);
        m_draggingSelectionRect = false;
        const int state = palette.paletteState();
        if (palette.paletteItemSelectsFine()) {
            RZPDFDocDisplayFineSelection::of(m_view).handleMouseDownInPageWithLocation(m_downMouse);
            return;
        }
        if (state != RZPDFDocDisplayPalette::SelectRectangle && state != RZPDFDocDisplayPalette::SelectObjects
            && state != RZPDFDocDisplayPalette::HighlightText && state != RZPDFDocDisplayPalette::Scribble
            && grabObjectOfToolKind()) {
            m_view.update();
            return;
        }
        // A link pressed with the select-text tool is followed on release,
        // wherever the release is.
        if (palette.paletteItemFillsFormAndSelectsText() && !modifiers.shift && !modifiers.command) {
            const RZPDFImprintPtr top = selection.topmostImprintAt(m_downMouse, true);
            if (const auto link = std::dynamic_pointer_cast<RZPDFAnnotationLink>(top)) {
                link->setMouseDown(true);
                m_pressedLink = link;
                return;
            }
        }
        // The object under the point, for the tool switches below.
        RZPDFImprintPtr hit;
        if (!(overText && palette.paletteItemFillsFormAndSelectsText()) && m_clicks.count() >= 1
            && !modifiers.shift && !modifiers.option && !modifiers.command)
            hit = selection.topmostImprintAt(m_downMouse, true);
        const bool autoSwitch = KWPreferencesManager::sharedManager()->autoSwitchSelectionTool();
        if (hit && palette.paletteItemFillsFormAndSelectsText() && !isFormFieldOrLink(*hit)) {
            if (selection.hasSelectionRect())
                m_view.update();
            if (autoSwitch)
                palette.setPaletteItemSelects();
        }
        // A double click on a link or an attachment edits its target; a
        // click on a sound plays it.
        RZPDFDocDisplayLinksAndFiles &links = RZPDFDocDisplayLinksAndFiles::of(m_view);
        if (hit && palette.paletteItemSelects()
            && ((m_clicks.count() == 2 && links.editObject(hit)) || (m_clicks.count() == 1 && links.clickObject(hit)))) {
            selection.select({hit});
            m_mouseButtonIsDown = false;
            return;
        }
        if (palette.paletteItemSelects())
            m_potentiallyDragging = selection.selectItemAt(m_downMouse, modifiers.toggles());
        if (hit && palette.paletteItemSelects() && m_clicks.count() == 2)
            showNotePressed(hit, true, true);
        const bool toText = !hit && !modifiers.option && overText && palette.paletteItemSelects() && !modifiers.shift
            && !modifiers.command && autoSwitch;
        // The highlighter away from text draws freehand.
        const bool freehandHighlight =
            palette.paletteItemHighlightsText() && !overText && (!hit || hit->kind() == RZPDFImprint::Kind::ProxyImage);
        if (!freehandHighlight && (palette.paletteItemFillsFormAndSelectsText() || palette.paletteItemHighlightsText()
                                   || toText)) {
            if (toText)
                palette.setPaletteItemFillsFormAndSelectsText();
            palette.setHighlightWithinText(true);
            RZPDFDocDisplayTextMouse::of(m_view).mouseDown(event, m_downMouse, m_clicks.count());
        }

        if (palette.paletteItemSelectsRect() && selection.hasSelectionRect()) {
            QRectF shown = selection.selectionRect();
            if (selection.hasSelection())
                shown = shown.intersected(selection.selection().back()->bounds());
            m_draggingSelectionRect = shown.contains(m_downMouse);
            m_selectionRectHandle = -1;
            // A handle of the rectangle moves its edges.
            const QPointF inView = m_view.geometry().widgetToView(event.position());
            const int handle = RZPDFDocDisplayCursors::of(m_view).selectionRectHandleAt(inView);
            if (handle >= 0) {
                m_draggingSelectionRect = true;
                m_selectionRectHandle = handle;
            }
            // A press beside it, with nothing selected, starts again.
            if (!m_draggingSelectionRect && !selection.hasSelection()) {
                selection.setHasSelectionRect(false);
                selection.changedSelection();
            }
        } else if (palette.paletteItemIsTool() && pressedOnEditingPage(event)) {
            if (mayCreate()) {
                creating.begin(m_view.snapToGrid() ? RZPDFDocDisplaySelection::gridSnap(m_downMouse) : m_downMouse);
                m_createdNow = creating.newCreateItem() != nullptr;
            } else {
                m_view.permissions().showPermissionsDisallowDialog(QString());
            }
        }
    }
    m_lastMouse = m_downMouse;
    if (creating.newCreateItem())
        creating.pressEnded(m_downMouse, m_clicks.count(), m_createdNow);
    m_view.update();
}

bool RZPDFDocDisplayMouse::pressedOnEditingPage(const QMouseEvent &event) const
{
    // The grey beside and between the pages is no place for an object: the
    // nearest page would take one that lies off its paper.
    const QPointF inView = m_view.geometry().widgetToView(event.position());
    return m_view.viewRectForPageNo(m_view.startingPageInView()).contains(inView);
}

bool RZPDFDocDisplayMouse::drawsSelectionRect() const
{
    // The other tools' gestures are their own.
    const RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    return palette.paletteItemSelects() || palette.paletteItemSelectsRect();
}

void RZPDFDocDisplayMouse::stretchSelectionRect(const QPointF &location, const platform::InputModifiers &modifiers)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (m_draggingSelectionRect) {
        selection.setSelectionRect(RZPDFDocDisplayCursors::movedSelectionRect(selection.selectionRect(),
                                                                              m_selectionRectHandle,
                                                                              location - m_lastMouse));
        m_view.update();
        return;
    }
    if (!selection.hasSelectionRect()) {
        m_selectionRectOrigin = m_lastMouse;
        selection.setHasSelectionRect(true);
    }
    QPointF point = location;
    const QPointF anchor = m_selectionRectOrigin;
    if (modifiers.shift) {
        // Square to the anchor, along the longer side of the drag.
        const double dx = std::abs(point.x() - anchor.x()), dy = std::abs(point.y() - anchor.y());
        if (dx > dy)
            point.setY(point.y() > anchor.y() ? anchor.y() + dx : anchor.y() - dx);
        else
            point.setX(point.x() > anchor.x() ? anchor.x() + dy : anchor.x() - dy);
    }
    if (!(m_view.toolPalette().paletteItemSelectsRect() && selection.hasSelection()))
        selection.setSelectionRect(QRectF(std::min(anchor.x(), point.x()), std::min(anchor.y(), point.y()),
                                          std::abs(point.x() - anchor.x()), std::abs(point.y() - anchor.y())));
    if (m_view.toolPalette().paletteItemSelects())
        selection.setDoToggle(modifiers.toggles());
    m_view.update();
}

bool RZPDFDocDisplayMouse::selectionCanBeDragged() const
{
    const RZPDFDocDisplaySelection &selection = m_view.selection();
    if (!selection.hasSelection() || selection.hasSelectionRect() || selection.controlPointItem())
        return false;
    for (const RZPDFImprintPtr &imprint : selection.selection()) {
        const RZPDFImprint::Kind kind = imprint->kind();
        if (imprint->locked() || kind == RZPDFImprint::Kind::AnnotationMarkup
            || kind == RZPDFImprint::Kind::AnnotationCaret)
            return false;
    }
    return true;
}

void RZPDFDocDisplayMouse::mouseDragged(QMouseEvent &event)
{
    if (!m_mouseButtonIsDown)
        return;
    RZPDFDocDisplay::touchLastInteractionTime();
    const RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    if ((palette.paletteItemFillsFormAndSelectsText() || palette.paletteItemHighlightsText())
        && palette.highlightWithinText()) {
        RZPDFDocDisplayTextMouse::of(m_view).mouseDragged(event);
        return;
    }
    // Without the right to create, the highlighter only selects text.
    if (palette.paletteItemHighlightsText() && !mayCreate())
        return;
    mouseDraggedInPage(event);
}

void RZPDFDocDisplayMouse::mouseDraggedInPage(QMouseEvent &event)
{
    const QPointF location = pagePoint(event);
    if (location == m_lastMouse)
        return;
    if (m_pressedNote)
        showNotePressed(m_pressedNote, true, m_pressedNote->bounds().contains(location));
    RZPDFDocDisplayCreating &creating = RZPDFDocDisplayCreating::of(m_view);
    if (creating.newCreateItem()) {
        QPointF shaped = location;
        const double pressure = event.points().isEmpty() ? 1.0 : event.points().front().pressure();
        creating.createNewItemWithEvent(shaped, platform::InputModifiers::from(event.modifiers()),
                                        pressure > 0 ? pressure : 1.0);
    } else if (m_view.toolPalette().paletteItemIsHand()) {
        RZPDFDocDisplayHand::of(m_view).dragged(event.position(), event.modifiers());
    } else if (m_view.toolPalette().paletteItemMeasures()) {
        RZPDFDocDisplayMeasuring::of(m_view).dragged(location, event.modifiers() & Qt::ShiftModifier);
    } else if (m_view.toolPalette().paletteItemSelectsFine()) {
        RZPDFDocDisplayFineSelection::of(m_view).draggingInteractableWithLocation(location, m_downMouse);
    } else if (m_view.selection().controlPointItem() && !m_dragging) {
        RZPDFDocDisplayDragging::of(m_view).scaleTo(location, event.modifiers(),
                                                    m_view.geometry().widgetToView(event.position()));
    } else if ((m_potentiallyDragging || m_dragging) && m_view.selection().hasSelection()
               && !m_view.selection().hasSelectionRect()) {
        if (!selectionCanBeDragged())
            return;
        m_dragging = true;
        m_potentiallyDragging = false;
        RZPDFDocDisplayDragging::of(m_view).moveTo(location, event.modifiers(),
                                                   m_view.geometry().widgetToView(event.position()));
    } else if (!m_dragging && !m_view.selection().controlPointItem() && drawsSelectionRect()) {
        stretchSelectionRect(location, platform::InputModifiers::from(event.modifiers()));
    }
    m_lastMouse = location;
}

void RZPDFDocDisplayMouse::mouseMoved(QMouseEvent &event)
{
    const QPointF inView = m_view.geometry().widgetToView(event.position());
    if (m_view.toolPalette().paletteItemSelectsFine())
        RZPDFDocDisplayFineSelection::of(m_view).prepareForBounds(pagePoint(event), event.modifiers());
    RZPDFDocDisplayCursors::of(m_view).updateAt(inView, event.modifiers(), event.buttons());
    RZPDFDocDisplayCreating::of(m_view).handleBaselineGuidesForTextImprint(&inView);
}

void RZPDFDocDisplayMouse::mouseUp(QMouseEvent &event)
{
    if (!m_mouseButtonIsDown)
        return;
    if (const auto link = std::dynamic_pointer_cast<RZPDFAnnotationLink>(std::exchange(m_pressedLink, nullptr))) {
        m_mouseButtonIsDown = false;
        link->setMouseDown(false);
        RZPDFDocDisplayLinksAndFiles::of(m_view).followLink(*link);
        return;
    }
    RZPDFDocDisplay::touchLastInteractionTime();
    // The last position counts as a final drag.
    mouseDragged(event);
    m_mouseButtonIsDown = false;
    if (m_pressedNote)
        showNotePressed(m_pressedNote, false, false);
    if (m_view.editingPage())
        mouseUpInPage(event);
    RZPDFDocDisplayCursors::of(m_view).updateAt(m_view.geometry().widgetToView(event.position()), event.modifiers(),
                                                event.buttons());
    RZPDFDocDisplay::touchLastInteractionTime();
}

void RZPDFDocDisplayMouse::mouseUpInPage(QMouseEvent &event)
{
    m_view.guides().endDrag();
    m_view.guides().setClosestBaseline(std::nullopt);
    RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    RZPDFDocDisplaySelection &selection = m_view.selection();
    RZPDFDocDisplayCreating &creating = RZPDFDocDisplayCreating::of(m_view);
    RZPDFDocDisplayDragging &dragging = RZPDFDocDisplayDragging::of(m_view);
    if (palette.paletteItemSelectsFine()) {
        RZPDFDocDisplayFineSelection::of(m_view).finishedDraggingFineWithLocation(pagePoint(event), m_downMouse);
    } else if (m_dragging) {
        // The whole move undoes as one step.
        dragging.endMove(m_view.geometry().widgetToView(event.position()));
    } else if (selection.controlPointItem()) {
        dragging.endScale();
    } else if (creating.newCreateItem()) {
        creating.finish(platform::InputModifiers::from(event.modifiers()));
    } else if (m_clicks.count() == 2 && palette.paletteItemSelects() && !selection.hasSelectionRect()) {
        // A double click opens or closes the note of the annotation (or of
        // the indicator) under it.
        const auto annotation = std::dynamic_pointer_cast<RZPDFAnnotation>(selection.topmostImprintAt(m_downMouse, true));
        if (annotation && annotation->supportsPopups())
            RZPDFDocDisplayNotes::of(m_view).assignViews(annotation, true);
    } else if (selection.hasSelectionRect()) {
        // A marquee of select objects ends here, selecting what it met.
        if (palette.paletteItemSelects()) {
            const RZPDFImprintList inside = selection.itemsSelectedBySelectionRect();
            selection.setHasSelectionRect(false);
            selection.select(inside);
        } else {
            selection.changedSelection();
        }
    }
    if (palette.paletteItemIsHand())
        RZPDFDocDisplayHand::of(m_view).released(event.position(), event.modifiers());
    if ((palette.paletteItemFillsFormAndSelectsText() || palette.paletteItemHighlightsText())
        && palette.highlightWithinText())
        RZPDFDocDisplayTextMouse::of(m_view).mouseUp(event);
    m_draggingSelectionRect = false;
    m_selectionRectHandle = -1;
    m_dragging = false;
    m_potentiallyDragging = false;
    palette.setHighlightWithinText(false);
    m_previouslySelected.clear();
    RZPDFDocDisplayObjectFactory::of(m_view).setLastMouseUpAt(double(event.timestamp()) / 1000.0);
    m_view.update();
}
