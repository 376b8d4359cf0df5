#pragma once

#include "model/RZPDFPage.h"

#include <QRectF>
#include <QString>

class RZPDFDocument;

// The drawing order of a page's objects and what hangs on it: Bring
// Forward / to Front, Send Backward / to Back (within the layer of the last
// object given), locking objects against selection, merging objects into
// the page and putting the form fields into reading order for the Tab key.
// Each registers its inverse on the document's undo manager; an order
// change is undone by putting the whole former order of its page back.
// The objects to select afterwards are announced
// (RZPDFEditSelectNotification). Main thread only.
class RZPDFImprintArrangement {
public:
    enum class Move { Forward, ToFront, Backward, ToBack };
    // A page's order to go back to, and the objects to select then.
    struct Record {
        RZPDFPagePtr page;
        RZPDFImprintList select;
        RZPDFImprintList order;
    };

    // The four reorderings of `objects` on `page`, one undo step named
    // after the move.
    static void move(RZPDFDocument &document, const RZPDFPagePtr &page, Move move, const RZPDFImprintList &objects);
    // The same without undo.
    static void arrange(const RZPDFPagePtr &page, Move move, const RZPDFImprintList &objects);
    // The objects by their index in the page's list, lowest first.
    static RZPDFImprintList documentOrder(const RZPDFPagePtr &page, const RZPDFImprintList &objects);
    // Puts `object` right behind `other` in the drawing order of the
    // object's page (no other: on top of its layer), with undo.
    static void moveImprintAbove(RZPDFDocument &document, const RZPDFImprintPtr &object, const RZPDFImprintPtr &other);
    // Puts a recorded order back, registering the order it replaces.
    static void restoreArrangement(RZPDFDocument &document, const Record &record);

    // Flips each object's lock, with undo; the objects are to be selected
    // when all of them end unlocked, else nothing.
    static void toggleLockItems(RZPDFDocument &document, const RZPDFImprintList &objects);
    // Locking the given objects, and unlocking the locked ordinary objects
    // of a page: one named undo step each.
    static void lockItems(RZPDFDocument &document, const RZPDFImprintList &objects);
    static void unlockAll(RZPDFDocument &document, const RZPDFPagePtr &page);

    // Marks `merge` merged into the page and `unmerge` not (annotations
    // never), with undo named `actionName` (none: left unnamed); the objects
    // unmerged are to be selected.
    static void mergeUnMerge(RZPDFDocument &document, const RZPDFImprintList &merge, const RZPDFImprintList &unmerge,
                             const QString &actionName = QString());

    // Whether field a comes before field b when tabbing: rows (bottoms
    // within 3 points) left to right, else the higher first.
    static bool tabsBefore(const QRectF &a, const QRectF &b);
    // Puts the page's text, button and choice fields on top of its objects
    // in reading order. With `actionName` the change is one undo step so
    // named, selecting `select` when undone; without, none is registered.
    static void resetTabOrder(RZPDFDocument &document, const RZPDFPagePtr &page, const RZPDFImprintList &select,
                              const QString *actionName);

private:
    static void registerRestore(RZPDFDocument &document, const Record &record, const QString &actionName);
};
