#pragma once

#include "model/RZPDFDocument.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class KWPDFOutline;

// Indices of pages, ascending, each once.
using RZPageIndexes = std::vector<int>;

// Changes of a document's page list (pages inserted, removed, moved or
// exchanged), each one undoable step: undo installs the previous list, the
// very pages with their objects (a page leaving the list keeps its objects
// in the engine document, so nothing is copied: a copy would bring its own
// fonts and images into the file, and lose the outline entries and the undo
// steps that name the page), redo the new one. Views follow the
// announcements of RZPDFEditNotifications.h: what to select after the edit
// and after its undo are plain page indexes given by the caller. Main
// thread only.
class RZPDFPageListEdit {
public:
    using EnginePtr = RZPDFDocument::EnginePtr;

    explicit RZPDFPageListEdit(RZPDFDocument &document) : m_document(document) {}

    // What the Edit menu calls a change of the list made as a command of
    // its own; Unnamed leaves the name to the step the change is part of.
    enum class Step { Unnamed, InsertBlankPage, Delete, Cut, Paste, CropPage, CropDocument };

    // An entry of another outline that comes along with the page at `page`.
    struct OutlineChild {
        std::shared_ptr<KWPDFOutline> entry;
        int page = 0;
    };
    // An outline entry that comes in with pages: titled `title`, leading to
    // the page at `first` of the new list, holding `children`.
    struct NewEntry {
        QString title;
        int first = 0;
        std::vector<OutlineChild> children;
    };

    // Installs `pages`. `select`: the pages views select afterwards (none:
    // nothing, and they go to the first page); `selectOnUndo`: those they
    // select once it is undone. `keep`: engine documents that held pages
    // brought in from elsewhere, kept alive with the document. False, with
    // nothing changed and nothing registered, when the document refuses the
    // list.
    bool setPages(const RZPDFPageList &pages, const std::optional<RZPageIndexes> &select = {},
                  const RZPageIndexes &selectOnUndo = {}, const std::vector<EnginePtr> &keep = {});
    // The same, then the outline `entries` that come with the new pages
    // (addOutlineEntry), all one step named after `step`.
    bool setPages(const RZPDFPageList &pages, const std::optional<RZPageIndexes> &select,
                  const RZPageIndexes &selectOnUndo, const std::vector<EnginePtr> &keep,
                  const std::vector<NewEntry> &entries, Step step);

    // Inserts `pages` (of no other document's list) at `index`, clamped to
    // the list, and selects them.
    bool insertPages(const RZPDFPageList &pages, int index, const RZPageIndexes &selectOnUndo = {},
                     const std::vector<EnginePtr> &keep = {});
    // The same with an outline entry titled `title` leading to the first of
    // them, one step.
    bool insertPagesWithEntry(const RZPDFPageList &pages, int index, const QString &title);
    // Removes the pages at `indexes`; the page that takes the first one's
    // place is selected (the new last page when the last went), and undo
    // selects the removed pages again. False when no index names a page.
    bool removePages(const RZPageIndexes &indexes, Step step = Step::Unnamed);
    // Moves the pages at `indexes`, in list order, to stand before the page
    // now at `index` (the end when past it), and selects them there; undo
    // selects them where they were. True, with nothing registered or
    // announced, when the order does not change; false when no index names
    // a page. `placed`: where the moved pages stand afterwards.
    bool movePages(const RZPageIndexes &indexes, int index, RZPageIndexes *placed = nullptr);

    // Appends to the outline an entry titled `title` that leads to the page
    // at `first`, holding `children`. It belongs to the undo step under
    // way: undo takes it away with the pages it leads to, redo brings it
    // back leading to the pages then at those indexes. None when there is
    // no such page.
    std::shared_ptr<KWPDFOutline> addOutlineEntry(const QString &title, int first,
                                                  const std::vector<OutlineChild> &children = {});

    // Ascending, each once, no negative index.
    static RZPageIndexes normalized(RZPageIndexes indexes);

private:
    RZPDFDocument &m_document;
};
