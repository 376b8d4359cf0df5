#pragma once

#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditStep.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class RZPDFAnnotation;
class RZPDFDocument;

// The one road by which page objects reach a page and leave it: every
// insertion and removal registers its own inverse on the document's undo
// manager (undo calls the same operation with the inverse, which registers
// the redo). What a view follows is announced (RZPDFEditNotifications.h):
// the objects removed, then the objects to select. Main thread only.
class RZPDFImprintInsertion {
public:
    // A removed popup note's parent and the note text the parent had.
    struct PopupLink {
        std::shared_ptr<RZPDFAnnotation> parent;
        QString contents;
    };
    // What addRemoveItems inserts and removes on one page. The snapshot (the
    // page's object list before the change that registered the record) and
    // the popup links are written only into inverse records; without a
    // snapshot inserted objects go on top. `popups` carries, per inserted
    // object, the popup note that goes in with it (a wrapper does not keep
    // its popup once it has left its page).
    struct Record {
        RZPDFImprintList insert;
        RZPDFImprintList remove;
        RZPDFPagePtr page;
        std::optional<RZPDFImprintList> snapshot;
        std::optional<std::vector<std::optional<PopupLink>>> popupLinks;
        std::vector<RZPDFImprintPtr> popups;
    };
    // One page's objects for addRemoveItemsInPages.
    struct PageEntry {
        RZPDFPagePtr page;
        RZPDFImprintList imprints;
    };
    struct PagesRecord {
        std::vector<PageEntry> insert;
        std::vector<PageEntry> remove;
        // Each page's object list before the change, by page.
        std::map<RZPDFPage *, RZPDFImprintList> order;
        // The objects inserted on top are announced for selection.
        bool select = false;
    };

    // A command the view carries out in several calls that put objects or
    // pages in or take them out (a cut, a paste, a drop, files brought in):
    // while it lives they make one step, which the Edit menu names after the
    // command (Import leaves the name to the edits inside). Nested, the
    // outermost names the step.
    class Command : public RZPDFEditStep {
    public:
        enum class Kind { Cut, Paste, Move, Duplicate, Import };
        Command(RZPDFDocument *document, Kind kind);
    };

    // Nothing happens for a page that is not the document's.
    static void addRemoveItems(RZPDFDocument &document, const Record &record);
    // Inserts on `page`; exact duplicates of objects already there are moved
    // aside first (+8, -8 points; text objects down by their height).
    static void addItems(RZPDFDocument &document, const RZPDFPagePtr &page, const RZPDFImprintList &imprints);
    static void deleteItems(RZPDFDocument &document, const RZPDFPagePtr &page, const RZPDFImprintList &imprints);
    // One step, named `stepName` when one is given (a command of its own:
    // highlighting, links made from addresses).
    static void addRemoveItemsInPages(RZPDFDocument &document, const PagesRecord &record,
                                      const QString &stepName = QString());

    // Another object of the page with the same class (an image proxy counts
    // as an image object), rotation and rotated bounds.
    static bool hasImprintOfIdenticalDimensionAs(RZPDFPage &page, const RZPDFImprint &imprint);
    // The popup note of `annotation` among its page's objects; null when none.
    static RZPDFImprintPtr popupOf(RZPDFPage &page, const RZPDFImprint &annotation);
};
