#pragma once

#include "model/RZPDFPage.h"
#include "model/edits/RZPDFImprintArrangement.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QObject>
#include <QString>

class QAction;
class RZPDFDocDisplay;

// The commands on the drawing order of the editing page's objects and what
// hangs on it: Bring Forward / to Front, Send Backward / to Back (within
// the layer of the last selected object), locking objects against
// selection, merging objects into the page (layer -1, written first into
// the page content) and putting the form fields into reading order for the
// Tab key. They gather the view's page and selection and call the
// document's operation (RZPDFImprintArrangement), which registers the undo.
// Reached as RZPDFDocDisplayArrangement::of(view); main thread only.
class RZPDFDocDisplayArrangement : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayArrangement> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayArrangement(RZPDFDocDisplay &view);
    using Move = RZPDFImprintArrangement::Move;
    using Record = RZPDFImprintArrangement::Record;

    // The selection moved, content images first made image objects.
    void move(Move move);
    // The four reorderings of `objects` on the editing page, without undo.
    void arrange(Move move, const RZPDFImprintList &objects);
    // The objects by their index in the editing page's list, lowest first.
    RZPDFImprintList documentOrder(const RZPDFImprintList &objects) const;
    // Puts `object` right behind `other` in the drawing order of the
    // object's page (no other: on top of its layer), with undo.
    void moveImprintAbove(const RZPDFImprintPtr &object, const RZPDFImprintPtr &other);
    // Puts a recorded order back, registering the order it replaces.
    void restoreArrangement(const Record &record);

    // Flips each object's lock, with undo; selects them when all of them
    // end unlocked, else nothing.
    void toggleLockItems(const RZPDFImprintList &objects);
    void lockSelection();
    // Unlocks and selects the locked ordinary objects of the editing page.
    void unlockAll();

    // Merges the selected objects that are not annotations into the page.
    void mergeSelectionIntoPage(const QString &actionName);
    // The selected objects whose engine object is not an annotation.
    RZPDFImprintList selectedNonFormImprints() const;

    // Whether field a comes before field b when tabbing: rows (bottoms
    // within 3 points) left to right, else the higher first.
    static bool tabsBefore(const QRectF &a, const QRectF &b) { return RZPDFImprintArrangement::tabsBefore(a, b); }
    // Puts the page's text, button and choice fields on top of its objects
    // in reading order. With `actionName` the change is one undo step so
    // named; without, none is registered.
    void resetTabOrder(const RZPDFPagePtr &page, const QString *actionName);

private:
    bool objectsActive() const;

    RZPDFDocDisplay &m_view;
};
