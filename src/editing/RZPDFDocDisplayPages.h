#pragma once

#include "model/RZPDFDocument.h"
#include "platform/Responder.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

class KWPDFOutline;
class QAction;
class QString;
class RZPDFDocDisplay;

// Indices of the pages a page command applies to, ascending, each once.
using RZPageIndexes = std::vector<int>;

// The document view's whole-page commands: turning pages left and right,
// and installing a new page list (inserted, removed, reordered or replaced
// pages) so that undo brings the previous list back with its objects as
// they were. Owned by the view (view.pageCommands()); answers the rotate
// commands. Main thread only.
class RZPDFDocDisplayPages : public QObject, public platform::Responder {
public:
    // Engine documents an undo record keeps alive: they held the pages
    // brought in from elsewhere.
    struct Info {
        std::vector<RZPDFDocument::EnginePtr> extraDocuments;
    };

    explicit RZPDFDocDisplayPages(RZPDFDocDisplay &view);
    ~RZPDFDocDisplayPages() override;

    // --- The page list ------------------------------------------------------------------
    // Installs `pages` undoably; undo installs the previous list, the same
    // pages with their objects. With a selection the first page selected
    // becomes the editing page, else the first page. False, with nothing
    // changed, when the document refuses the list.
    bool setPages(const RZPDFPageList &pages, const std::optional<RZPageIndexes> &selection = {},
                  const Info &info = {});
    // The same without undo and without marking the document changed.
    bool setPagesNoUndo(const RZPDFPageList &pages, const std::optional<RZPageIndexes> &selection = {});

    // --- Outline entries of inserted pages ------------------------------------------------
    // An entry of another outline that comes along with the page at `page`.
    struct OutlineChild {
        std::shared_ptr<KWPDFOutline> entry;
        int page = 0;
    };
    // Appends to the document's outline an entry titled `title` that leads
    // to the page at `first`, holding `children`. It belongs to the undo
    // step under way: Undo takes it away with the pages it leads to, Redo
    // brings it back leading to the pages then at those indices. None when
    // there is no such page.
    std::shared_ptr<KWPDFOutline> addOutlineEntry(const QString &title, int first,
                                                  const std::vector<OutlineChild> &children = {});

    // --- Rotation -------------------------------------------------------------------------
    // Turns the selected pages and their objects by `degrees`
    // (counter-clockwise when positive) as one undoable step.
    void rotatePages(const RZPageIndexes &selection, int degrees);
    // The editing page a quarter turn left (+90) or right (-90); a document
    // that does not allow assembling asks for the owner password first.
    void rotateLeft(QAction *sender = nullptr);
    void rotateRight(QAction *sender = nullptr);
    // Kept for the menus; pages are never mirrored.
    void flipHorizontal(QAction *sender = nullptr);
    void flipVertical(QAction *sender = nullptr);
    bool okToRotate() const;

    // The pages chosen for page commands.
    const RZPageIndexes &pageSelection() const { return m_pageSelection; }
    void setPageSelection(const RZPageIndexes &selection);

private:
    void rotateBy(int degrees, QAction *sender);
    // Selection, editing page and redisplay after a new list.
    void showNewList(const std::optional<RZPageIndexes> &selection);

    RZPDFDocDisplay &m_view;
    RZPageIndexes m_pageSelection;
};
