#pragma once

#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFPageListEdit.h"
#include "platform/CompanionTable.h"
#include "platform/NotificationToken.h"
#include "platform/Responder.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

class KWPDFOutline;
class QAction;
class QString;
class RZPDFDocDisplay;

// The document view's whole-page commands: turning pages left and right,
// and installing a new page list (inserted, removed, reordered or replaced
// pages) through the document's page edits, which undo; the view follows
// what those edits announce (page selection, editing page, redisplay).
// A companion of the view; answers the rotate commands.
// Main thread only.
class RZPDFDocDisplayPages : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayPages> {
public:
    // Engine documents an undo record keeps alive (they held the pages
    // brought in from elsewhere), the outline entries that come with the
    // new pages, and what the Edit menu calls the change.
    struct Info {
        std::vector<RZPDFDocument::EnginePtr> extraDocuments;
        std::vector<RZPDFPageListEdit::NewEntry> entries;
        RZPDFPageListEdit::Step step = RZPDFPageListEdit::Step::Unnamed;
    };

    explicit RZPDFDocDisplayPages(RZPDFDocDisplay &view);
    ~RZPDFDocDisplayPages() override;

    // --- The page list ------------------------------------------------------------------
    // Installs `pages` undoably (RZPDFPageListEdit::setPages); undo
    // installs the previous list, the same pages with their objects, and
    // selects the pages selected now. With a selection the first page
    // selected becomes the editing page, else the first page. False, with
    // nothing changed, when the document refuses the list.
    bool setPages(const RZPDFPageList &pages, const std::optional<RZPageIndexes> &selection, const Info &info);
    bool setPages(const RZPDFPageList &pages, const std::optional<RZPageIndexes> &selection = {});

    // --- Rotation -------------------------------------------------------------------------
    // Turns the selected pages and their objects by `degrees`
    // (counter-clockwise when positive) as one undoable step
    // (RZPDFPageRotation).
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
    void showRotated(const RZPageIndexes &pages);

    RZPDFDocDisplay &m_view;
    RZPageIndexes m_pageSelection;
    std::vector<platform::NotificationToken> m_observers;
};
