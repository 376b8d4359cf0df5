/*
 * Carries out the commands that nudge, align, distribute and delete the selected page objects, and
 * puts image objects in the place of content images. The constructor registers the commands and
 * their enabling tests; the handlers read the view's selection afresh, check it again and leave
 * the change itself to the document's edit classes or to other companions of the view. A nudge
 * takes the longest path: it falls back to the selection rectangle or to scrolling, replaces
 * content images so that the selection holds image objects, moves them, and then shows guides that
 * a timer ends.
 */
#include "editing/RZPDFDocDisplayPlacement.h"

#include "editing/RZPDFDocDisplayFineSelection.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "view/RZPDFGuides.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFImageObjectEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocScrollingView.h"
#include "platform/ActionInfo.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <typeinfo>

namespace {

// Asks the application for the modifiers because a command handler gets a QAction and no key
// event.
bool shiftHeld()
{
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

} // namespace

RZPDFDocDisplayPlacement::RZPDFDocDisplayPlacement(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayPlacement"));
    // The tests capture the companion, not a selection, so they answer for whatever is selected
    // when they are asked.
    const auto hasSelection = [this](platform::ActionState &s) { s.enabled = m_view.selection().hasSelection(); };
    // Delete also takes out a content object the fine selection holds.
    const auto canDelete = [this](platform::ActionState &s) {
        s.enabled = m_view.selection().hasSelection() || RZPDFDocDisplayFineSelection::of(m_view).hasSelectedInteractable();
    };
    // The arguments are directions with y growing upwards, hence +1 for moveUp:. With Shift held,
    // moveLeft: ends in nudge(-10, 0).
    const auto step = [this](int x, int y, const char *key) {
        const int by = shiftHeld() ? 10 : 1;
        nudge(x * by, y * by, QString::fromLatin1(key));
    };
    // The four move commands have no enabling test because nudge still has work without a
    // selection. Distributing asks for more than two objects, the same limit distribute() checks.
    addCommands({
        {QStringLiteral("moveRight:"), {[step](QAction *) { step(1, 0, "KeyNudgeRight"); }, {}}},
        {QStringLiteral("moveLeft:"), {[step](QAction *) { step(-1, 0, "KeyNudgeLeft"); }, {}}},
        {QStringLiteral("moveUp:"), {[step](QAction *) { step(0, 1, "KeyNudgeUp"); }, {}}},
        {QStringLiteral("moveDown:"), {[step](QAction *) { step(0, -1, "KeyNudgeDown"); }, {}}},
        {QStringLiteral("alignItemsLeft:"), {[this](QAction *) { align(Align::Left); }, hasSelection}},
        {QStringLiteral("alignItemsRight:"), {[this](QAction *) { align(Align::Right); }, hasSelection}},
        {QStringLiteral("alignItemsTop:"), {[this](QAction *) { align(Align::Top); }, hasSelection}},
        {QStringLiteral("alignItemsBottom:"), {[this](QAction *) { align(Align::Bottom); }, hasSelection}},
        {QStringLiteral("alignItemsHorizontal:"), {[this](QAction *) { align(Align::Horizontal); }, hasSelection}},
        {QStringLiteral("alignItemsVertical:"), {[this](QAction *) { align(Align::Vertical); }, hasSelection}},
        {QStringLiteral("distributeItemsHorizontal:"),
         {[this](QAction *) { distribute(true); },
          [this](platform::ActionState &s) { s.enabled = m_view.selection().selection().size() > 2; }}},
        {QStringLiteral("distributeItemsVertical:"),
         {[this](QAction *) { distribute(false); },
          [this](platform::ActionState &s) { s.enabled = m_view.selection().selection().size() > 2; }}},
        {QStringLiteral("delete:"), {[this](QAction *sender) { deleteSelection(sender); }, canDelete}},
        {QStringLiteral("deleteForward:"), {[this](QAction *sender) { deleteSelection(sender); }, canDelete}},
        {QStringLiteral("deleteBackward:"), {[this](QAction *sender) { deleteSelection(sender); }, canDelete}},
    });
}

// --- Nudging ------------------------------------------------------------------------------------

bool RZPDFDocDisplayPlacement::selectionEditable()
{
    // A view without a document counts as not editable. The caller has to return on false before
    // it touches the selection.
    const RZPDFDocument *document = m_view.document();
    if (document && document->canModify())
        return true;
    QApplication::beep();
    return false;
}

void RZPDFDocDisplayPlacement::nudge(int xSteps, int ySteps, const QString &actionKey)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (!selection.hasSelection() || m_view.toolPalette().paletteItemFillsFormAndSelectsText()) {
        // The selection is tested again because the form filling tool leads here even with objects
        // selected; in that case the rectangle stays put and the view scrolls.
        if (selection.hasSelectionRect() && !selection.hasSelection()) {
            // The rectangle moves by points, whatever the step preferences say.
            selection.setSelectionRect(selection.selectionRect().translated(xSteps, ySteps));
            m_view.update();
            return;
        }
        // Just the sign of a step counts here, so a nudge of 10 with Shift scrolls one line like a
        // nudge of 1.
        if (RZPDFDocScrollingView *scroll = m_view.enclosingScrollView()) {
            // The scroll view names its line steps after the way the content moves.
            if (ySteps > 0)
                scroll->scrollLineDown();
            else if (ySteps < 0)
                scroll->scrollLineUp();
            if (xSteps > 0)
                scroll->scrollLineLeft();
            else if (xSteps < 0)
                scroll->scrollLineRight();
        }
        return;
    }
    if (!selectionEditable())
        return;
    const KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    float step = m_view.guides().snapToGrid() ? prefs->gridlineEvery() : prefs->keyboardIncrement();
    // The negated comparison catches zero, negative values and NaN alike. With snapping on and a
    // grid spacing of 0, a step becomes 18.
    if (!(step > 0))
        step = m_view.guides().snapToGrid() ? defaultGridStep : defaultKeyboardStep;
    // Has to precede the move: it selects the new image objects, and the selection read below must
    // hold those instead of the content images.
    replaceImageProxiesInSelection();
    // Steps and distance multiply: moveRight: with Shift on a grid of 18 shifts the objects by 10
    // * 18 = 180.
    const QTransform move = QTransform::fromTranslate(double(xSteps) * step, double(ySteps) * step);
    // Marks the place the objects are about to leave; the same call after the move marks the place
    // they have reached.
    selection.selectionNeedsDisplay();
    RZPDFImprintPlacement::nudge(*m_view.document(), selection.selection(), move, actionKey);
    selection.selectionNeedsDisplay();
    flashGuidesForImprints(selection.selection());
}

// Uses the drag support of the guides without a real drag: one is begun for the objects and taken
// straight to the bounds they already have, so the guides that match their present place come on
// show. The timer ends that drag.
void RZPDFDocDisplayPlacement::flashGuidesForImprints(const RZPDFImprintList &imprints)
{
    RZPDFDocDisplayGuides &guides = m_view.guides();
    guides.beginDrag(imprints);
    if (!guides.guides())
        return;
    guides.guides()->setTolerance(flashTolerance);
    guides.dragTo(m_view.selection().selectionBoundsRectanglePrecise());
    // Kept as a bare address that is compared and not dereferenced, since the set may be gone when
    // the timer fires.
    const void *shown = guides.guides();
    m_flashedGuides = shown;
    QPointer<RZPDFDocDisplay> view(&m_view);
    QTimer::singleShot(flashMs, this, [this, view, shown] {
        // A later nudge's set stays for its own clean-up.
        if (view && view->guides().guides() == shown) {
            view->guides().endDrag();
            view->update();
        }
    });
    m_view.update();
}

// --- Align and distribute ----------------------------------------------------------------------

QRectF RZPDFDocDisplayPlacement::editingPageBounds() const
{
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page)
        return QRectF();
    // Keeps the size and drops the offset: bounds at (20, 30) measuring 600 by 800 become (0, 0)
    // with the same 600 by 800.
    return QRectF(QPointF(0, 0), page->bounds().size());
}

void RZPDFDocDisplayPlacement::align(Align kind)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    RZPDFDocument *document = m_view.document();
    if (!document || !selection.hasSelection())
        return;
    // Called while the objects are still in their old places, so those get repainted as well.
    selection.selectionNeedsDisplay();
    RZPDFImprintPlacement::align(*document, selection.selection(), kind);
    m_view.update();
}

void RZPDFDocDisplayPlacement::distribute(bool horizontally)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    RZPDFDocument *document = m_view.document();
    // Two objects have a single gap between them, so there is nothing to even out below three.
    if (!document || selection.selection().size() < 3)
        return;
    selection.selectionNeedsDisplay();
    RZPDFImprintPlacement::distribute(*document, selection.selection(), horizontally);
    m_view.update();
}

// --- Deleting -----------------------------------------------------------------------------------

void RZPDFDocDisplayPlacement::deleteSelection(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    RZPDFDocDisplayFineSelection &fine = RZPDFDocDisplayFineSelection::of(m_view);
    // Repeats the enabling test, because the permission callback below can enter here later, when
    // the selection may have changed.
    if (!document || (!m_view.selection().hasSelection() && !fine.hasSelectedInteractable()))
        return;
    if (!document->canAssembleDocument()) {
        QPointer<RZPDFDocDisplay> view(&m_view);
        QPointer<QAction> action(sender);
        // The callback starts the whole command again, so document, selection and permission are
        // all tested anew. View and action are held by guarded pointers because either may be gone
        // by then; a vanished view ends the matter, a vanished action is passed on as null.
        m_view.permissions().showPermissionsDisallowDialog(platform::actionShownTitle(sender), [view, action] {
            if (view)
                RZPDFDocDisplayPlacement::of(*view).deleteSelection(action);
        });
        return;
    }
    // A content object held by the fine selection takes precedence; the selected page objects are
    // then not deleted by this call.
    if (fine.hasSelectedInteractable())
        fine.deleteInteractable();
    else
        RZPDFDocDisplayInsertion::of(m_view).deleteItems(m_view.selection().selection());
    m_view.update();
}

// --- Image objects ------------------------------------------------------------------------------

RZPDFImprintPtr RZPDFDocDisplayPlacement::replaceImageProxyWithImageImprint(const RZPDFImprintPtr &proxy)
{
    RZPDFDocument *document = m_view.document();
    // Whatever is not a content image comes back as it was given, null included, so the result can
    // be used in place of the argument.
    if (!document || !proxy || proxy->kind() != RZPDFImprint::Kind::ProxyImage)
        return proxy;
    // The edit announces the new object alone; the rest of the selection stays.
    RZPDFImprintList selected = m_view.selection().selection();
    const RZPDFImprintPtr image = RZPDFImageObjectEdit(*document).placeContentImage(proxy);
    // Getting the proxy itself back means that no image object was placed, so the selection needs
    // no change.
    if (image == proxy)
        return proxy;
    // Replacing in the saved list keeps the order: a, proxy, b becomes a, image, b. If the proxy
    // was not selected, the list is selected again unchanged.
    std::replace(selected.begin(), selected.end(), proxy, image);
    m_view.selection().select(selected);
    m_view.update();
    return image;
}

void RZPDFDocDisplayPlacement::replaceImageProxiesInSelection()
{
    // Works on a copy because every replacement selects a new list while the loop runs. With
    // proxies p and q, the first pass selects image, q and the second starts from that list.
    const RZPDFImprintList selected = m_view.selection().selection();
    for (const RZPDFImprintPtr &imprint : selected)
        if (imprint->kind() == RZPDFImprint::Kind::ProxyImage)
            replaceImageProxyWithImageImprint(imprint);
}

void RZPDFDocDisplayPlacement::changeImageRepForImprint(const RZPDFImprintPtr &imprint, const QImage &image,
                                                        const QRectF &bounds)
{
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintPlacement::changeImageRep(*document, imprint, image, bounds);
    m_view.update();
}

RZPDFImprintList RZPDFDocDisplayPlacement::scanImagesForImprints(const RZPDFImprintList &imprints) const
{
    RZPDFImprintList found;
    const RZPDFPagePtr page = m_view.editingPage();
    if (imprints.empty() || !page)
        return found;
    // Bounding rectangles are compared, not outlines, so an image can be found although the
    // visible shapes do not touch.
    std::vector<QRectF> rects;
    for (const RZPDFImprintPtr &imprint : imprints)
        rects.push_back(imprint->bounds());
    // Must run before the page's objects are read, so that its content images can be among them.
    page->processEmbeddedImages();
    for (const RZPDFImprintPtr &imprint : page->imprints()) {
        const RZPDFImprint::Kind kind = imprint->kind();
        // The exact type test leaves out subclasses that also report Kind::Image. Content images
        // are accepted by their kind alone.
        const bool image = (kind == RZPDFImprint::Kind::Image && typeid(*imprint) == typeid(RZPDFImprint))
            || kind == RZPDFImprint::Kind::ProxyImage;
        if (!image)
            continue;
        const QRectF bounds = imprint->bounds();
        // There is no break after a hit: an image crossing two of the given rectangles is listed
        // twice. An image passed in as an argument meets its own bounds and is found too, unless
        // they are empty.
        for (auto it = rects.rbegin(); it != rects.rend(); ++it)
            if (it->intersects(bounds))
                found.push_back(imprint);
    }
    return found;
}
