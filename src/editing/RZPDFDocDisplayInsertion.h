#pragma once

#include "model/RZPDFPage.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class QAction;
class RZPDFAnnotation;
class RZPDFDocDisplay;

// The one road by which page objects reach a page of the document view and
// leave it: every insertion and removal registers its own inverse on the
// document's undo manager (undo calls the same operation with the inverse,
// which registers the redo), marks the document changed and leaves the
// inserted objects selected. Reached as RZPDFDocDisplayInsertion::of(view);
// main thread only.
class RZPDFDocDisplayInsertion : public QObject {
    Q_OBJECT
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
        qint64 pageIndex = 0;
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
        bool select = false;
    };

    static RZPDFDocDisplayInsertion &of(RZPDFDocDisplay &view);

    void addRemoveItems(const Record &record);
    // Inserts on the editing page; exact duplicates of objects already
    // there are moved aside first (+8, -8 points; text objects down by
    // their height). Unless the editing bar is locked, the palettes are
    // told to return to the selection tool.
    void addItems(const RZPDFImprintList &imprints);
    void deleteItems(const RZPDFImprintList &imprints);
    void addImprints(const RZPDFImprintList &imprints) { addItems(imprints); }
    void deleteImprints(const RZPDFImprintList &imprints) { deleteItems(imprints); }
    void addRemoveItemsInPages(const PagesRecord &record);

    // Another object of the page with the same class (an image proxy counts
    // as an image object), rotation and rotated bounds.
    static bool hasImprintOfIdenticalDimensionAs(RZPDFPage &page, const RZPDFImprint &imprint);
    // The popup note of `annotation` among its page's objects; null when none.
    static RZPDFImprintPtr popupOf(RZPDFPage &page, const RZPDFImprint &annotation);

private:
    explicit RZPDFDocDisplayInsertion(RZPDFDocDisplay &view);

    RZPDFDocDisplay &m_view;
};
