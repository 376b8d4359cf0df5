/*
 * Moves, scales and swaps page objects directly, and records how to go back. Nudges are undone by
 * an inverted matrix; align, distribute and expandToFit take the control points with positionsOf
 * before and after the change, and undo writes the earlier set back. An image change keeps the old
 * picture and points together. Each undo step registers its own opposite as it runs, which is what
 * redo then uses.
 */
#include "model/edits/RZPDFImprintPlacement.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditAnnouncements.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"

#include <QPointer>

#include <algorithm>

namespace {

void nameUndoAction(RZPDFDocument &document, const QString &name)
{
    if (platform::UndoManager *undo = document.undoManager())
        undo->setActionName(name);
}

} // namespace

// Entry i belongs to imprints[i]. The undo records pair the two by index, so both snapshots of a
// change have to come from the same list in the same order.
RZPDFImprintPlacement::Positions RZPDFImprintPlacement::positionsOf(const RZPDFImprintList &imprints)
{
    Positions positions;
    for (const RZPDFImprintPtr &imprint : imprints)
        positions.push_back(imprint->controlPoints());
    return positions;
}

// `applied` is the matrix already put on the objects, not the one that undoes it:
// transformObjectsWith does the inverting when the step runs.
void RZPDFImprintPlacement::registerTransformUndo(RZPDFDocument &document, const QTransform &applied,
                                                  const RZPDFImprintList &imprints)
{
    platform::UndoManager *undo = document.undoManager();
    if (!undo)
        return;
    // The guarded pointer turns null when the document is destroyed, so a step that outlives it
    // does nothing.
    QPointer<RZPDFDocument> target(&document);
    undo->registerUndo(&document, [target, applied, imprints] {
        if (target)
            transformObjectsWith(*target, applied, imprints);
    });
}

// Undo and redo both run through here. After a nudge by (5, 0), undo moves by (-5, 0) and
// registers that as applied, so redo inverts it again to (5, 0). The matrix has to be invertible,
// as QTransform::inverted returns the identity for a singular one.
void RZPDFImprintPlacement::transformObjectsWith(RZPDFDocument &document, const QTransform &applied,
                                                 const RZPDFImprintList &imprints)
{
    const QTransform inverse = applied.inverted();
    for (const RZPDFImprintPtr &imprint : imprints)
        imprint->transform(inverse);
    registerTransformUndo(document, inverse, imprints);
    for (const RZPDFImprintPtr &imprint : imprints)
        imprint->fixTransform();
    rzedits::announceSelection(document, rzedits::pageOf(imprints), imprints);
}

void RZPDFImprintPlacement::registerRepositionUndo(RZPDFDocument &document, const RZPDFImprintList &imprints,
                                                   const Positions &before, const Positions &after)
{
    platform::UndoManager *undo = document.undoManager();
    if (!undo)
        return;
    QPointer<RZPDFDocument> target(&document);
    undo->registerUndo(&document, [target, imprints, before, after] {
        if (target)
            repositionObjectsWith(*target, imprints, before, after);
    });
}

// Registers the same call with the two sets swapped, then writes `target`. With P before and Q
// after a change, undo runs with (P, Q) and redo with (Q, P).
void RZPDFImprintPlacement::repositionObjectsWith(RZPDFDocument &document, const RZPDFImprintList &imprints,
                                                  const Positions &target, const Positions &other)
{
    registerRepositionUndo(document, imprints, other, target);
    // A list shorter than the objects, or an empty entry in it, leaves the objects concerned where
    // they are.
    for (size_t i = 0; i < imprints.size() && i < target.size(); ++i)
        if (!target[i].empty())
            imprints[i]->setControlPoints(target[i]);
    for (const RZPDFImprintPtr &imprint : imprints)
        imprint->fixTransform();
    rzedits::announceSelection(document, rzedits::pageOf(imprints), imprints);
}

void RZPDFImprintPlacement::nudge(RZPDFDocument &document, const RZPDFImprintList &imprints,
                                  const QTransform &transform, const QString &actionKey)
{
    for (const RZPDFImprintPtr &imprint : imprints)
        imprint->transform(transform);
    for (const RZPDFImprintPtr &imprint : imprints)
        imprint->fixTransform();
    registerTransformUndo(document, transform, imprints);
    nameUndoAction(document, RZLocalizedString(actionKey));
}

void RZPDFImprintPlacement::align(RZPDFDocument &document, const RZPDFImprintList &imprints, Align kind)
{
    if (imprints.empty())
        return;
    const Positions before = positionsOf(imprints);
    // The kinds that move objects along x. Vertical is among them because it puts the centres on
    // one vertical line, so their x has to agree.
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
    // A lone object is lined up with its page, taken as a rectangle from (0, 0) whatever origin
    // the page's bounds have. On a page 600 wide, Right for an object drawn from 100 to 150 moves
    // it by 450. Without a page the reference is 0.
    if (imprints.size() == 1) {
        const RZPDFPagePtr owner = imprints.front()->page();
        const QRectF page = owner ? QRectF(QPointF(0, 0), owner->bounds().size()) : QRectF();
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
        // Edges go to the outermost object: lefts of 10, 40 and 25 give 10, so the moves are 0,
        // -30 and -15. Centres go to their mean: 100, 200 and 330 give 210.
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
    for (const RZPDFImprintPtr &imprint : imprints) {
        const double by = reference - coordinate(*imprint);
        imprint->transform(horizontalAxis ? QTransform::fromTranslate(by, 0) : QTransform::fromTranslate(0, by));
    }
    registerRepositionUndo(document, imprints, before, positionsOf(imprints));
    nameUndoAction(document, RZLocalizedString(QStringLiteral("MenuAlign")));
}

void RZPDFImprintPlacement::distribute(RZPDFDocument &document, const RZPDFImprintList &imprints, bool horizontally)
{
    if (imprints.size() < 3)
        return;
    const Positions before = positionsOf(imprints);
    const auto centre = [horizontally](const RZPDFImprint &imprint) {
        const QPointF c = imprint.centerPoint();
        return float(horizontally ? c.x() : c.y());
    };
    // Page space has y growing upwards, so QRectF's top() is the lower edge and serves as the low
    // end.
    const auto low = [horizontally](const QRectF &b) { return horizontally ? b.left() : b.top(); };
    const auto high = [horizontally](const QRectF &b) { return horizontally ? b.right() : b.bottom(); };
    const auto extent = [horizontally](const QRectF &b) { return horizontally ? b.width() : b.height(); };
    // Every object keeps its place in the order, those with equal centres in
    // the order given, so that none drops out of the spacing.
    RZPDFImprintList ordered = imprints;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&centre](const RZPDFImprintPtr &a, const RZPDFImprintPtr &b) { return centre(*a) < centre(*b); });
    double total = 0;
    for (const RZPDFImprintPtr &imprint : imprints)
        total += extent(imprint->drawnBounds());
    // Objects at 0..10, 30..50 and 90..100 cover 40 of 100, which leaves two gaps of 30: the
    // middle one moves to 40..60 and the last stays at 90. The gap is negative when the objects
    // cover more than the span; neighbours then overlap by equal amounts.
    const double gap = (high(ordered.back()->drawnBounds()) - low(ordered.front()->drawnBounds()) - total)
        / double(imprints.size() - 1);
    double running = low(ordered.front()->drawnBounds());
    for (size_t i = 0; i < ordered.size(); ++i) {
        const QRectF bounds = ordered[i]->drawnBounds();
        if (i > 0) {
            const double by = running - low(bounds);
            ordered[i]->transform(horizontally ? QTransform::fromTranslate(by, 0) : QTransform::fromTranslate(0, by));
        }
        running += extent(bounds) + gap;
    }
    // Both snapshots follow `imprints`, not `ordered`, so that points and objects pair up by
    // index.
    registerRepositionUndo(document, imprints, before, positionsOf(imprints));
    nameUndoAction(document, RZLocalizedString(QStringLiteral("MenuAlign")));
}

void RZPDFImprintPlacement::expandToFit(RZPDFDocument &document, const RZPDFImprintList &selection,
                                        const QRectF &frame, const QString &actionName)
{
    if (selection.empty())
        return;
    const RZPDFImprintPtr object = selection.back();
    const QRectF drawn = object->drawnBounds();
    if (frame.isEmpty() || drawn.width() <= 0 || drawn.height() <= 0)
        return;
    // Noted for the whole selection, though just its last object changes, because the undo
    // announces the list it was given.
    const Positions before = positionsOf(selection);
    // The smaller ratio, so that neither side outgrows the frame: 100 by 50 in a frame of 200 by
    // 200 gives min(2, 4) = 2. An object larger than the frame gets a factor below 1 and shrinks.
    const float k = std::min(float(frame.width()) / float(drawn.width()), float(frame.height()) / float(drawn.height()));
    const QPointF centre = drawn.center();
    // QTransform products apply from left to right: the centre goes to the origin, is scaled there
    // and goes back, so the object grows in place.
    object->transform(QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(k, k)
                      * QTransform::fromTranslate(centre.x(), centre.y()));
    const QRectF scaled = object->drawnBounds();
    // The low edge is brought in first, then an overshoot at the high edge is taken off. At x 250
    // and 200 wide, in a frame from 0 to 400, the right edge at 450 pulls x back to 200.
    double x = std::max(scaled.x(), frame.x());
    if (x + scaled.width() > frame.right())
        x -= x + scaled.width() - frame.right();
    double y = std::max(scaled.y(), frame.y());
    if (y + scaled.height() > frame.bottom())
        y -= y + scaled.height() - frame.bottom();
    object->transform(QTransform::fromTranslate(x - scaled.x(), y - scaled.y()));
    registerRepositionUndo(document, selection, before, positionsOf(selection));
    nameUndoAction(document, actionName);
}

void RZPDFImprintPlacement::changeImageRep(RZPDFDocument &document, const RZPDFImprintPtr &imprint,
                                           const QImage &image, const QRectF &bounds)
{
    if (!imprint)
        return;
    const std::vector<QPointF> current = imprint->controlPoints();
    std::vector<QPointF> target = current;
    if (bounds != imprint->bounds()) {
        // The new rectangle, upright; the object itself changes only below.
        imprint->setRectControlPointsOrigin(bounds.topLeft(), bounds.bottomRight(), 0);
        target = imprint->controlPoints();
        // The old points go back before changeImageRepFor runs, as it reads them for the undo.
        imprint->setControlPoints(current);
    }
    changeImageRepFor(document, imprint, image, target);
}

void RZPDFImprintPlacement::changeImageRepFor(RZPDFDocument &document, const RZPDFImprintPtr &imprint,
                                              const QImage &image, const std::vector<QPointF> &points)
{
    // Picture and points are read before the setters run. The step calls this method again with
    // the old pair, and that call registers the redo.
    const QImage oldImage = imprint->computeImageRep();
    const std::vector<QPointF> oldPoints = imprint->controlPoints();
    imprint->setImageRep(image);
    imprint->setControlPoints(points);
    if (platform::UndoManager *undo = document.undoManager()) {
        QPointer<RZPDFDocument> target(&document);
        undo->registerUndo(&document, [target, imprint, oldImage, oldPoints] {
            if (target)
                changeImageRepFor(*target, imprint, oldImage, oldPoints);
        });
        undo->setActionName(RZLocalizedString(QStringLiteral("LedrinMenuEditImage")));
    }
}
