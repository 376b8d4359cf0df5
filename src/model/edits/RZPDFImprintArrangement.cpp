/*
 * Changes the drawing order, the locks and the merge flags of a page's objects. A reordering with
 * undo copies the page's whole list into a Record before the first move, then hands it to
 * registerRestore; the registered step runs restoreArrangement, which records the order it
 * replaces, so undo and redo alternate. Locking and merging are their own inverses instead: the
 * same toggle again, or the same call with its two lists swapped. The undo steps hold the document
 * through a QPointer and do nothing once it is gone.
 */
#include "model/edits/RZPDFImprintArrangement.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditAnnouncements.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

bool contains(const RZPDFImprintList &list, const RZPDFImprintPtr &object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

// The fields the Tab key walks: text fields, buttons and choices.
bool isTabbedField(const RZPDFImprint &object)
{
    // Signature fields are widgets too, so the cast alone would let them in; the kind check keeps
    // them out.
    return dynamic_cast<const RZPDFAnnotationWidget *>(&object)
        && object.kind() != RZPDFImprint::Kind::WidgetSignature;
}

// Names the step registered last, so it has to be called after the registration.
void setActionName(RZPDFDocument &document, const QString &name)
{
    if (platform::UndoManager *undo = document.undoManager())
        undo->setActionName(name);
}

} // namespace

// Walks the page's list, not the given one: objects that are not on the page drop out, and one
// given twice comes back once.
RZPDFImprintList RZPDFImprintArrangement::documentOrder(const RZPDFPagePtr &page, const RZPDFImprintList &objects)
{
    RZPDFImprintList ordered;
    if (page)
        for (const RZPDFImprintPtr &object : page->imprints())
            if (contains(objects, object))
                ordered.push_back(object);
    return ordered;
}

void RZPDFImprintArrangement::move(RZPDFDocument &document, const RZPDFPagePtr &page, Move kind,
                                   const RZPDFImprintList &objects)
{
    // Indexed by the value of `kind`, so the keys must stay in the order of the Move enum.
    static const char *const keys[] = {"MenuMoveForward", "MenuMoveToFront", "MenuMoveBackward", "MenuMoveToBack"};
    if (!page || document.indexOfPage(page) < 0)
        return;
    const Record before{page, objects, page->imprints()};
    arrange(page, kind, objects);
    registerRestore(document, before, RZLocalizedString(QString::fromLatin1(keys[int(kind)])));
    rzedits::announceSelection(document, page, objects);
}

void RZPDFImprintArrangement::arrange(const RZPDFPagePtr &page, Move kind, const RZPDFImprintList &objects)
{
    if (!page || objects.empty())
        return;
    // The last object's layer sets the limits for all the objects. Both indices stay valid through
    // the loops, since moves only permute the list.
    const int layer = objects.back()->layer();
    const int top = page->maxIndexForLayer(layer);
    const int bottom = page->minIndexForLayer(layer);
    RZPDFImprintList ordered = documentOrder(page, objects);
    switch (kind) {
    case Move::ToFront:
        // Lowest first, each to the same top index, keeps their relative order: with A and C
        // chosen, A B C D becomes B C D A, then B D A C.
        for (const RZPDFImprintPtr &object : ordered)
            page->moveImprint(object, top);
        break;
    case Move::ToBack:
        // Highest first here, for the same reason: A B C D with A and C chosen becomes C A B D,
        // then A C B D.
        std::reverse(ordered.begin(), ordered.end());
        for (const RZPDFImprintPtr &object : ordered)
            page->moveImprint(object, bottom);
        break;
    case Move::Forward:
        // From the top down, so a run of selected neighbours moves up as one.
        std::reverse(ordered.begin(), ordered.end());
        for (const RZPDFImprintPtr &object : ordered) {
            const RZPDFImprintList list = page->imprints();
            const int d = page->indexOfImprint(object.get());
            // A chosen neighbour above that is still there could not move, so this object stays
            // too and a run at the top keeps its order. With B and C chosen in A B C D, C passes D
            // first, then B does: A D B C. The list is read anew for each object because the move
            // before shifted it.
            if (d >= 0 && d < top && !contains(objects, list[size_t(d) + 1]))
                page->moveImprint(object, d + 1);
        }
        break;
    case Move::Backward:
        for (const RZPDFImprintPtr &object : ordered) {
            const RZPDFImprintList list = page->imprints();
            const int d = page->indexOfImprint(object.get());
            // Mirrors Forward from the bottom up: B passes A, then C does, giving B C A D.
            if (d > bottom && !contains(objects, list[size_t(d) - 1]))
                page->moveImprint(object, d - 1);
        }
        break;
    }
}

void RZPDFImprintArrangement::moveImprintAbove(RZPDFDocument &document, const RZPDFImprintPtr &object,
                                               const RZPDFImprintPtr &other)
{
    const RZPDFPagePtr page = object ? object->page() : nullptr;
    if (!page || document.indexOfPage(page) < 0)
        return;
    // An anchor on another page means nothing here: the object goes on top.
    const RZPDFImprintPtr anchor = other && other->page() == page ? other : nullptr;
    const Record before{page, {object}, page->imprints()};
    if (anchor) {
        RZPDFImprintList others = before.order;
        // The anchor's index is counted without the object, as taking it out shifts what lies
        // above. Moving A behind C in A B C D: the others are B C D, C is at 1, and the result is
        // B A C D.
        others.erase(std::find(others.begin(), others.end(), object));
        const int at = int(std::find(others.begin(), others.end(), anchor) - others.begin());
        page->moveImprint(object, at);
    } else {
        page->moveImprint(object, page->maxIndexForLayer(object->layer()));
    }
    registerRestore(document, before, RZLocalizedString(QStringLiteral("LedrinContextMenuArrange")));
}

void RZPDFImprintArrangement::registerRestore(RZPDFDocument &document, const Record &record,
                                              const QString &actionName)
{
    platform::UndoManager *undo = document.undoManager();
    if (!undo)
        return;
    QPointer<RZPDFDocument> target(&document);
    undo->registerUndo(&document, [target, record] {
        if (target)
            restoreArrangement(*target, record);
    });
    if (!actionName.isEmpty())
        undo->setActionName(actionName);
}

void RZPDFImprintArrangement::restoreArrangement(RZPDFDocument &document, const Record &record)
{
    // The record names its page: an order is never put onto another page.
    const RZPDFPagePtr page = record.page;
    if (!page)
        return;
    const RZPDFImprintList current = page->imprints();
    // Objects that left the page since keep out, and objects that came
    // since stay on top, so the page's own objects only change places.
    RZPDFImprintList order;
    // With A B C recorded and C A D current, B is skipped and D is appended: A C D. The page thus
    // gets exactly its current objects.
    for (const RZPDFImprintPtr &object : record.order)
        if (contains(current, object))
            order.push_back(object);
    for (const RZPDFImprintPtr &object : current)
        if (!contains(order, object))
            order.push_back(object);
    page->setImprintOrder(order);
    // The empty name leaves the step's name as it is.
    registerRestore(document, Record{page, record.select, current}, {});
    rzedits::announceSelection(document, page, record.select);
}

// --- Locking ----------------------------------------------------------------------------------------

void RZPDFImprintArrangement::toggleLockItems(RZPDFDocument &document, const RZPDFImprintList &objects)
{
    bool anyUnlocked = false;
    for (const RZPDFImprintPtr &object : objects) {
        // Read before the flip: an object unlocked now ends locked, and then nothing is to be
        // selected.
        anyUnlocked = anyUnlocked || !object->locked();
        object->setLocked(!object->locked());
        // The lock of the application's own objects is kept in their stored
        // dictionary, written as they render.
        if (!object->isAnnotation())
            object->rerender();
    }
    if (platform::UndoManager *undo = document.undoManager()) {
        QPointer<RZPDFDocument> target(&document);
        undo->registerUndo(&document, [target, objects] {
            if (target)
                toggleLockItems(*target, objects);
        });
    }
    rzedits::announceSelection(document, rzedits::pageOf(objects), anyUnlocked ? RZPDFImprintList() : objects);
}

// This flips the locks and does not set them, so the objects must come in unlocked; a locked one
// would end unlocked.
void RZPDFImprintArrangement::lockItems(RZPDFDocument &document, const RZPDFImprintList &objects)
{
    toggleLockItems(document, objects);
    setActionName(document, RZLocalizedString(QStringLiteral("MenuLock")));
}

void RZPDFImprintArrangement::unlockAll(RZPDFDocument &document, const RZPDFPagePtr &page)
{
    if (!page)
        return;
    // The list holds only locked objects, so the flip unlocks them all, and undo locks just these
    // again.
    toggleLockItems(document, page->lockedItemsInLayer(0));
    setActionName(document, RZLocalizedString(QStringLiteral("MenuUnlockAll")));
}

// --- Merging into the page ------------------------------------------------------------------------

void RZPDFImprintArrangement::mergeUnMerge(RZPDFDocument &document, const RZPDFImprintList &merge,
                                           const RZPDFImprintList &unmerge, const QString &actionName)
{
    if (platform::UndoManager *undo = document.undoManager()) {
        QPointer<RZPDFDocument> target(&document);
        undo->registerUndo(&document, [target, merge, unmerge] {
            if (target)
                mergeUnMerge(*target, unmerge, merge);
        });
        if (!actionName.isEmpty())
            undo->setActionName(actionName);
    }
    // One call works in one direction: `unmerge` has its flags cleared only when `merge` is empty.
    // Undoing a merge of A therefore calls with an empty `merge` and A in `unmerge`.
    const bool merging = !merge.empty();
    for (const RZPDFImprintPtr &object : merging ? merge : unmerge)
        if (!object->isAnnotation())
            object->setFlatten(merging);
    rzedits::announceSelection(document, rzedits::pageOf(merging ? merge : unmerge), unmerge);
}

// --- Tab order ------------------------------------------------------------------------------------------

bool RZPDFImprintArrangement::tabsBefore(const QRectF &a, const QRectF &b)
{
    const float d = float(a.y()) - float(b.y());
    // Bottoms at 700 and 702 share a row, so the smaller x comes first; at 700 and 704 the field
    // at 704 does. Rows do not chain: 700 matches 703 and 703 matches 706, but 700 does not match
    // 706. Equal x in a row answers false both ways, so the sort leaves such neighbours alone.
    if (std::fabs(d) <= 3)
        return b.x() > a.x();
    return a.y() > b.y();
}

void RZPDFImprintArrangement::resetTabOrder(RZPDFDocument &document, const RZPDFPagePtr &page,
                                            const RZPDFImprintList &select, const QString *actionName)
{
    if (!page)
        return;
    // This copy serves both as the order to go back to and as the source of the last index, which
    // the moves do not change.
    const RZPDFImprintList before = page->imprints();
    RZPDFImprintList fields;
    for (const RZPDFImprintPtr &object : before)
        if (isTabbedField(*object))
            fields.push_back(object);
    // Insertion sort: the row tolerance makes the order no strict weak
    // ordering, which the library sorts may not be given.
    for (size_t i = 1; i < fields.size(); ++i)
        for (size_t j = i; j > 0 && tabsBefore(fields[j]->bounds(), fields[j - 1]->bounds()); --j)
            std::swap(fields[j], fields[j - 1]);
    // Each to the top in turn: the fields end as the last objects of the
    // list, in reading order, the other objects keeping theirs below.
    for (const RZPDFImprintPtr &field : fields)
        page->moveImprint(field, int(before.size()) - 1);
    if (actionName) {
        registerRestore(document, Record{page, select, before}, {});
        setActionName(document, *actionName);
    }
}
