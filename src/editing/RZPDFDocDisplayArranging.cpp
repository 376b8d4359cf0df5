/*
 * Moves, aligns, distributes and deletes the selected objects of a view, and swaps content images
 * for image objects. Commands registered in the constructor lead to nudge, align, distribute or
 * deleteSelection, which work on the view's live selection. Changes of position are undone in two
 * ways: a nudge records the one transform shared by the objects, while align and distribute record
 * control points before and after, because their objects travel different distances. Both kinds of
 * record select their objects again before touching them and register their own counterpart, so
 * the same pair of methods serves repeated undo and redo.
 */
#include "editing/RZPDFDocDisplayArranging.h"

#include "editing/RZPDFDocDisplayFineSelection.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "editing/RZPDFGuides.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFProxyImageImprint.h"
#include "platform/UndoManager.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocScrollingView.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <typeinfo>

namespace {

// Null without a document. The callers test for that and then carry out the change without
// registering an undo.
platform::UndoManager *undoManagerOf(RZPDFDocDisplay &view)
{
    RZPDFDocument *document = view.document();
    return document ? document->undoManager() : nullptr;
}

bool shiftHeld()
{
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

} // namespace

// The view becomes the QObject parent, so it owns this object and deletes it along with itself.
RZPDFDocDisplayArranging::RZPDFDocDisplayArranging(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayArranging"));
    const auto hasSelection = [this](platform::ActionState &s) { s.enabled = m_view.selection().hasSelection(); };
    // Delete also takes out a content object the fine selection holds.
    const auto canDelete = [this](platform::ActionState &s) {
        s.enabled = m_view.selection().hasSelection() || RZPDFDocDisplayFineSelection::of(m_view).hasSelectedInteractable();
    };
    // Shift is read when the command fires, not when it is registered. The factor multiplies the
    // step count, which nudge then multiplies by the step length: with an increment of 2, Shift
    // and moveRight: shift the selection by 1 * 10 * 2 = 20 points.
    const auto step = [this](int x, int y, const char *key) {
        const int by = shiftHeld() ? 10 : 1;
        nudge(x * by, y * by, QString::fromLatin1(key));
    };
    // The nudges have an empty state function because they also act without a selection, moving
    // the selection rectangle or scrolling. Up is +1, since y grows upwards in page space.
    // Distributing needs more than two objects, the same limit distribute tests itself.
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

RZPDFDocDisplayArranging &RZPDFDocDisplayArranging::of(RZPDFDocDisplay &view)
{
    // Looked up by type among the direct children, so a view gets one instance, created on first
    // use. The bare new does not leak, as the constructor hands the object to the view.
    if (auto *existing = view.findChild<RZPDFDocDisplayArranging *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new RZPDFDocDisplayArranging(view);
}

// --- Positions and the two undo records ------------------------------------------------------

RZPDFDocDisplayArranging::Positions RZPDFDocDisplayArranging::positionsOfSelection() const
{
    // One entry per selected object, in selection order, even where an object has no control
    // points. The index is what later ties an entry to its object.
    Positions positions;
    for (const RZPDFImprintPtr &imprint : m_view.selection().selection())
        positions.push_back(imprint->controlPoints());
    return positions;
}

void RZPDFDocDisplayArranging::setPositionsOfSelection(const Positions &positions)
{
    // Pairs objects and entries by index and stops at the shorter list. An empty entry leaves its
    // object where it is, so the selection must be in the order in which the positions were taken.
    const RZPDFImprintList &selected = m_view.selection().selection();
    for (size_t i = 0; i < selected.size() && i < positions.size(); ++i)
        if (!positions[i].empty())
            selected[i]->setControlPoints(positions[i]);
}

void RZPDFDocDisplayArranging::transformSelection(const QTransform &transform)
{
    // The callers redisplay the selection's area before and after.
    for (const RZPDFImprintPtr &imprint : m_view.selection().selection())
        imprint->transform(transform);
}

void RZPDFDocDisplayArranging::registerTransformUndo(const QTransform &applied, const RZPDFImprintList &imprints)
{
    // Takes the transform that has already been applied; the undo step inverts it. Call it after
    // the move, with the objects that were really moved.
    platform::UndoManager *undo = undoManagerOf(m_view);
    if (!undo)
        return;
    // The step looks the companion up through a guarded pointer when it runs, so it does nothing
    // once the view is gone. The captured list holds shared pointers and keeps its objects alive
    // for as long as the step exists.
    QPointer<RZPDFDocDisplay> view(&m_view);
    undo->registerUndo(&m_view, [view, applied, imprints] {
        if (view)
            RZPDFDocDisplayArranging::of(*view).transformObjectsWith(applied, imprints);
    });
}

void RZPDFDocDisplayArranging::transformObjectsWith(const QTransform &applied, const RZPDFImprintList &imprints)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    // Called before select, so the area of the selection being replaced is redrawn too.
    selection.selectionNeedsDisplay();
    selection.select(imprints);
    // After a nudge by (5, 0) this moves the objects by (-5, 0) and registers (-5, 0) as applied.
    // Running that record inverts it again to (5, 0), which is the redo.
    const QTransform inverse = applied.inverted();
    transformSelection(inverse);
    registerTransformUndo(inverse, imprints);
    for (const RZPDFImprintPtr &imprint : selection.selection())
        imprint->fixTransform();
    selection.selectionNeedsDisplay();
}

void RZPDFDocDisplayArranging::registerRepositionUndo(const RZPDFImprintList &imprints, const Positions &before,
                                                      const Positions &after)
{
    // `before` is where the undo puts the objects and `after` is where the step registered in turn
    // puts them. Both lists must follow the order of `imprints`.
    platform::UndoManager *undo = undoManagerOf(m_view);
    if (!undo)
        return;
    QPointer<RZPDFDocDisplay> view(&m_view);
    undo->registerUndo(&m_view, [view, imprints, before, after] {
        if (view)
            RZPDFDocDisplayArranging::of(*view).repositionObjectsWith(imprints, before, after);
    });
}

void RZPDFDocDisplayArranging::repositionObjectsWith(const RZPDFImprintList &imprints, const Positions &target,
                                                     const Positions &other)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    selection.select(imprints);
    // Target and other change places here: what is about to be set becomes the state the next step
    // leaves. Passing them on unswapped would make redo repeat the undo.
    registerRepositionUndo(selection.selection(), other, target);
    selection.selectionNeedsDisplay();
    setPositionsOfSelection(target);
    for (const RZPDFImprintPtr &imprint : selection.selection())
        imprint->fixTransform();
    selection.selectionNeedsDisplay();
    m_view.update();
}

// --- Nudging ------------------------------------------------------------------------------------

bool RZPDFDocDisplayArranging::selectionEditable()
{
    // Gives the beep itself, so a caller just returns on false. A view without a document counts
    // as not editable.
    const RZPDFDocument *document = m_view.document();
    if (document && document->canModify())
        return true;
    QApplication::beep();
    return false;
}

void RZPDFDocDisplayArranging::nudge(int xSteps, int ySteps, const QString &actionKey)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    // This branch comes before the permission check, so scrolling and moving the rectangle also
    // work in a document that may not be modified. A palette that fills forms and selects text
    // turns the keys into scrolling even while objects are selected.
    if (!selection.hasSelection() || m_view.toolPalette().paletteItemFillsFormAndSelectsText()) {
        if (selection.hasSelectionRect() && !selection.hasSelection()) {
            // The rectangle moves by points, whatever the step preferences say.
            selection.setSelectionRect(selection.selectionRect().translated(xSteps, ySteps));
            m_view.update();
            return;
        }
        // Direction alone matters here: one line is scrolled per call, so holding Shift does not
        // scroll ten.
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
    // Written as !(step > 0) so that a preference of zero, a negative one and NaN alike fall back
    // to the default of the current mode. With a zero step the keys would do nothing but still
    // register an undo.
    float step = m_view.snapToGrid() ? prefs->gridlineEvery() : prefs->keyboardIncrement();
    if (!(step > 0))
        step = m_view.snapToGrid() ? defaultGridStep : defaultKeyboardStep;
    // Has to precede the move. The transform and the undo record read the selection afterwards and
    // so get the image objects; a record made earlier would name proxies that have since been
    // taken off the page.
    replaceImageProxiesInSelection();
    const QTransform move = QTransform::fromTranslate(double(xSteps) * step, double(ySteps) * step);
    selection.selectionNeedsDisplay();
    transformSelection(move);
    for (const RZPDFImprintPtr &imprint : selection.selection())
        imprint->fixTransform();
    // Marked once before and once after the move, so that both the area left behind and the newly
    // covered one are redrawn.
    selection.selectionNeedsDisplay();
    registerTransformUndo(move, selection.selection());
    if (platform::UndoManager *undo = undoManagerOf(m_view))
        undo->setActionName(RZLocalizedString(actionKey));
    flashGuidesForImprints(selection.selection());
}

void RZPDFDocDisplayArranging::flashGuidesForImprints(const RZPDFImprintList &imprints)
{
    // Runs a drag of no duration: the guides are begun with the moved objects, matched against the
    // selection's present bounds and taken down again by a timer.
    RZPDFDocDisplayGuides &guides = m_view.guides();
    guides.beginDrag(imprints);
    // beginDrag may leave no guide set. Then there is nothing to show and no timer is started.
    if (!guides.guides())
        return;
    guides.guides()->setTolerance(flashTolerance);
    guides.dragTo(m_view.selection().selectionBoundsRectanglePrecise());
    // Kept just as an identity to compare with; the timer never dereferences it. If another nudge
    // or drag has replaced the set by then, the addresses differ and the newer guides stay up.
    const void *shown = guides.guides();
    m_flashedGuides = shown;
    QPointer<RZPDFDocDisplay> view(&m_view);
    // With `this` as context the timer call is dropped if this object is destroyed first.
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

QRectF RZPDFDocDisplayArranging::editingPageBounds() const
{
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page)
        return QRectF();
    // Moves the origin to (0, 0) and keeps the size: page bounds from (20, 30) to (620, 830) give
    // 0 to 600 across and 0 to 800 up. Without an editing page the rectangle is null.
    return QRectF(QPointF(0, 0), page->bounds().size());
}

// One object is lined up with the page, several with each other. Left edges at 10, 40 and 25 give
// the reference 10 and shifts of 0, -30 and -15. Centring uses the mean: centres at y 100, 200 and
// 270 meet at 190.
void RZPDFDocDisplayArranging::align(Align kind)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const RZPDFImprintList imprints = selection.selection();
    if (imprints.empty())
        return;
    // Has to be read before the first transform, as it is what undo returns to.
    const Positions before = positionsOfSelection();
    // True for the kinds that shift objects along x. Vertical belongs here because it puts the
    // centres on one vertical line, which takes sideways movement; Horizontal equalises y.
    const bool horizontalAxis = kind == Align::Left || kind == Align::Right || kind == Align::Vertical;
    // The coordinate of an object the command lines up.
    const auto coordinate = [kind](RZPDFImprint &imprint) {
        const QRectF b = imprint.drawnBounds();
        switch (kind) {
        case Align::Left: return b.left();
        case Align::Right: return b.right();
        case Align::Top: return b.bottom();   // page space: y up, the top is the larger y
        case Align::Bottom: return b.top();
        case Align::Horizontal: return imprint.centerPoint().y();
        case Align::Vertical: return imprint.centerPoint().x();
        }
        return 0.0;
    };
    double reference = 0;
    if (imprints.size() == 1) {
        // A page 600 wide and a single object centred at x = 250 give the reference 300 for
        // Vertical, hence a shift of 50.
        const QRectF page = editingPageBounds();
        switch (kind) {
        case Align::Left: reference = page.left(); break;
        case Align::Right: reference = page.right(); break;
        case Align::Top: reference = page.bottom(); break;
        case Align::Bottom: reference = page.top(); break;
        case Align::Horizontal: reference = page.height() / 2; break;
        case Align::Vertical: reference = page.width() / 2; break;
        }
    } else {
        std::vector<double> values;
        for (const RZPDFImprintPtr &imprint : imprints)
            values.push_back(coordinate(*imprint));
        switch (kind) {
        case Align::Left:
        case Align::Bottom: reference = *std::min_element(values.begin(), values.end()); break;
        case Align::Right:
        case Align::Top: reference = *std::max_element(values.begin(), values.end()); break;
        case Align::Horizontal:
        case Align::Vertical:
            for (double v : values)
                reference += v;
            reference /= double(values.size());
            break;
        }
    }
    selection.selectionNeedsDisplay();
    for (const RZPDFImprintPtr &imprint : imprints) {
        // Measured afresh for each object. The reference was fixed before the loop, so objects
        // already moved do not influence the later ones.
        const double by = reference - coordinate(*imprint);
        imprint->transform(horizontalAxis ? QTransform::fromTranslate(by, 0) : QTransform::fromTranslate(0, by));
    }
    registerRepositionUndo(imprints, before, positionsOfSelection());
    if (platform::UndoManager *undo = undoManagerOf(m_view))
        undo->setActionName(RZLocalizedString(QStringLiteral("MenuAlign")));
    m_view.update();
}

// Makes the gaps between neighbours equal while the first and last object stay put. Widths 10, 20
// and 30 with left edges at 0, 15 and 90 span 120, of which 60 is free: the gap is 60 / 2 = 30 and
// the left edges become 0, 40 and 90.
void RZPDFDocDisplayArranging::distribute(bool horizontally)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const RZPDFImprintList imprints = selection.selection();
    if (imprints.size() < 3)
        return;
    const Positions before = positionsOfSelection();
    const auto centre = [horizontally](const RZPDFImprint &imprint) {
        const QPointF c = imprint.centerPoint();
        return float(horizontally ? c.x() : c.y());
    };
    // QRectF's top() is the smaller y and bottom() the larger, so low and high hold for y growing
    // upwards as well.
    const auto low = [horizontally](const QRectF &b) { return horizontally ? b.left() : b.top(); };
    const auto high = [horizontally](const QRectF &b) { return horizontally ? b.right() : b.bottom(); };
    const auto extent = [horizontally](const QRectF &b) { return horizontally ? b.width() : b.height(); };
    // Every object keeps its place in the order, those with equal centres in
    // selection order, so that none drops out of the spacing.
    RZPDFImprintList ordered = imprints;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&centre](const RZPDFImprintPtr &a, const RZPDFImprintPtr &b) { return centre(*a) < centre(*b); });
    double total = 0;
    for (const RZPDFImprintPtr &imprint : imprints)
        total += extent(imprint->drawnBounds());
    // The span runs from the first to the last object by centre, which need not be the outermost
    // edges. If the objects are together longer than the span, the gap turns negative and they
    // overlap evenly: three of width 50 in a span of 100 give -25. The size check above keeps the
    // divisor at 2 or more.
    const double gap = (high(ordered.back()->drawnBounds()) - low(ordered.front()->drawnBounds()) - total)
        / double(imprints.size() - 1);
    selection.selectionNeedsDisplay();
    double running = low(ordered.front()->drawnBounds());
    for (size_t i = 0; i < ordered.size(); ++i) {
        const QRectF bounds = ordered[i]->drawnBounds();
        // The first object is the anchor and is not transformed. The last one comes out where it
        // was, apart from rounding, because the gap was computed from its far edge.
        if (i > 0) {
            const double by = running - low(bounds);
            ordered[i]->transform(horizontally ? QTransform::fromTranslate(by, 0) : QTransform::fromTranslate(0, by));
        }
        running += extent(bounds) + gap;
    }
    // Uses the selection order, not the sorted one, since both position lists were taken from the
    // selection.
    registerRepositionUndo(imprints, before, positionsOfSelection());
    if (platform::UndoManager *undo = undoManagerOf(m_view))
        undo->setActionName(RZLocalizedString(QStringLiteral("MenuAlign")));
    m_view.update();
}

// --- Deleting -----------------------------------------------------------------------------------

void RZPDFDocDisplayArranging::deleteSelection(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    RZPDFDocDisplayFineSelection &fine = RZPDFDocDisplayFineSelection::of(m_view);
    if (!document || (!m_view.selection().hasSelection() && !fine.hasSelectedInteractable()))
        return;
    // Deleting depends on the right to assemble the document, not on canModify as nudging does.
    if (!document->canAssembleDocument()) {
        QPointer<RZPDFDocDisplay> view(&m_view);
        QPointer<QAction> action(sender);
        // The callback starts again from the top, so selection and permission are read anew at
        // that time. View and action are guarded, as either may have gone meanwhile; a vanished
        // action arrives as null, which just leaves the dialog title empty.
        m_view.permissions().showPermissionsDisallowDialog(sender ? sender->text() : QString(), [view, action] {
            if (view)
                RZPDFDocDisplayArranging::of(*view).deleteSelection(action);
        });
        return;
    }
    // A content object held by the fine selection takes precedence; selected objects are then left
    // for another delete.
    if (fine.hasSelectedInteractable())
        fine.deleteInteractable();
    else
        RZPDFDocDisplayInsertion::of(m_view).deleteItems(m_view.selection().selection());
    m_view.update();
}

// --- Image objects ------------------------------------------------------------------------------

RZPDFImprintPtr RZPDFDocDisplayArranging::replaceImageProxyWithImageImprint(const RZPDFImprintPtr &proxy)
{
    // Returns the object that stands on the page afterwards: the new image object, or the argument
    // itself when it is null, no proxy, on no page or yields no image. These exits come before the
    // first change, so a failure leaves page content and selection as they were.
    auto *content = dynamic_cast<RZPDFProxyImageImprint *>(proxy.get());
    const RZPDFPagePtr page = proxy ? proxy->page() : nullptr;
    if (!content || !page)
        return proxy;
    const RZPDFImprintPtr image = content->imageImprint();
    if (!image)
        return proxy;
    content->blankOutPDFImage();
    RZPDFImprintList &selected = m_view.selection().mutableSelection();
    std::replace(selected.begin(), selected.end(), proxy, image);
    // Inserting at the proxy's index pushes the proxy one place up, and removing it then leaves
    // the image in the same place in the drawing order. With the proxy at 3, the image goes in at
    // 3, the proxy moves to 4 and is removed. A negative index becomes 0.
    const int index = page->indexOfImprint(proxy.get());
    page->insertImprint(image, std::max(0, index));
    page->removeImprint(proxy);
    image->prepareForDrawingDocDisplayPageNo(&m_view, &m_view, m_view.document()->indexOfPage(page.get()));
    m_view.update();
    return image;
}

void RZPDFDocDisplayArranging::replaceImageProxiesInSelection()
{
    // The copy is needed. The replacement writes into the live selection, and its `proxy` argument
    // is a reference: taken from the live list, it would turn into the image halfway through the
    // exchange.
    const RZPDFImprintList selected = m_view.selection().selection();
    for (const RZPDFImprintPtr &imprint : selected)
        if (imprint->kind() == RZPDFImprint::Kind::ProxyImage)
            replaceImageProxyWithImageImprint(imprint);
}

void RZPDFDocDisplayArranging::changeImageRepForImprint(const RZPDFImprintPtr &imprint, const QImage &image,
                                                        const QRectF &bounds)
{
    if (!imprint)
        return;
    // Works out the control points for the new rectangle by setting them on the object, reading
    // them back and restoring the old ones. Without the restoring, changeImageRepFor would record
    // the new rectangle as the old state and undo would not bring back the former place.
    const std::vector<QPointF> current = imprint->controlPoints();
    std::vector<QPointF> target = current;
    if (bounds != imprint->bounds()) {
        // The new rectangle, upright; the object itself changes only below.
        imprint->setRectControlPointsOrigin(bounds.topLeft(), bounds.bottomRight(), 0);
        target = imprint->controlPoints();
        imprint->setControlPoints(current);
    }
    changeImageRepFor(imprint, image, target);
}

void RZPDFDocDisplayArranging::changeImageRepFor(const RZPDFImprintPtr &imprint, const QImage &image,
                                                 const std::vector<QPointF> &points)
{
    // Old image and points are read before either is set. The registered step calls this same
    // method with them, which again records what it replaces, so undo and redo share one path.
    const QImage oldImage = imprint->computeImageRep();
    const std::vector<QPointF> oldPoints = imprint->controlPoints();
    imprint->setImageRep(image);
    imprint->setControlPoints(points);
    if (platform::UndoManager *undo = undoManagerOf(m_view)) {
        QPointer<RZPDFDocDisplay> view(&m_view);
        undo->registerUndo(&m_view, [view, imprint, oldImage, oldPoints] {
            if (view)
                RZPDFDocDisplayArranging::of(*view).changeImageRepFor(imprint, oldImage, oldPoints);
        });
        undo->setActionName(RZLocalizedString(QStringLiteral("LedrinMenuEditImage")));
    }
    m_view.update();
}

RZPDFImprintList RZPDFDocDisplayArranging::scanImagesForImprints(const RZPDFImprintList &imprints) const
{
    // Results come in the page's order, not that of the argument. An image that overlaps two of
    // the given objects is listed twice, so callers have to reckon with duplicates.
    RZPDFImprintList found;
    const RZPDFPagePtr page = m_view.editingPage();
    if (imprints.empty() || !page)
        return found;
    std::vector<QRectF> rects;
    for (const RZPDFImprintPtr &imprint : imprints)
        rects.push_back(imprint->bounds());
    // Precedes the loop because the loop reads the page's list of objects, which has to include
    // the embedded images by then.
    page->processEmbeddedImages();
    for (const RZPDFImprintPtr &imprint : page->imprints()) {
        const RZPDFImprint::Kind kind = imprint->kind();
        // The typeid test admits plain image objects and rejects subclasses that also report the
        // kind Image.
        const bool image = (kind == RZPDFImprint::Kind::Image && typeid(*imprint) == typeid(RZPDFImprint))
            || kind == RZPDFImprint::Kind::ProxyImage;
        if (!image)
            continue;
        const QRectF bounds = imprint->bounds();
        // QRectF::intersects needs a real overlap: rectangles that merely share an edge do not
        // match, nor does one of zero width or height.
        for (auto it = rects.rbegin(); it != rects.rend(); ++it)
            if (it->intersects(bounds))
                found.push_back(imprint);
    }
    return found;
}
