#pragma once

#include "model/edits/RZPDFPageListEdit.h"
#include "model/RZPDFDocument.h"
#include "platform/Responder.h"
#include "sidebars/thumbnails/RZPageSelection.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMimeData;
class QPoint;
class RZPDFThumbDisplay;

// The thumbnails' page commands: delete, rotate, insert a blank page, insert
// copies of pages (with the outline entries that pointed at them), insert
// files and images, new document from the selection, and the context menu.
// Every change of the page list is one step of Undo that also brings the
// thumbnail selection back. A companion of RZPDFThumbDisplay; main thread.
class RZPDFThumbDisplayPages : public QObject, public platform::Responder {
    Q_OBJECT
public:
    explicit RZPDFThumbDisplayPages(RZPDFThumbDisplay &view);
    ~RZPDFThumbDisplayPages() override;

    // The undoable page-list change (RZPDFPageListEdit): installs `pages`,
    // then `selection` (none: nothing selected, page 0 shown). Undo
    // installs the list and the selection of before. `keep`: engine
    // documents the new pages live in; `entries`: outline entries that come
    // with them, in the same step, named after `step`.
    bool setPages(const RZPDFPageList &pages, const std::optional<RZPageSelection> &selection,
                  const std::vector<RZPDFDocument::EnginePtr> &keep = {},
                  const std::vector<RZPDFPageListEdit::NewEntry> &entries = {},
                  RZPDFPageListEdit::Step step = RZPDFPageListEdit::Step::Unnamed);
    // Where inserted pages go: after the last selected page, else after the
    // selected gap, else at 0; never beyond the end.
    int insertionIndex() const;
    // Copies of `pages` (of any open document, objects and annotations
    // included) inserted at `index`, selected, with an outline entry titled
    // `title` ("---" when null) holding copies of the entries that pointed
    // at them (titled `titleWithEntries` instead when there are such
    // entries and it is not null). The entry is part of the same undo step,
    // named after `step`.
    bool insertCopies(const RZPDFPageList &pages, int index, const QString &title,
                      const QString &titleWithEntries = QString(),
                      RZPDFPageListEdit::Step step = RZPDFPageListEdit::Step::Unnamed);
    // Moves the selected pages to `index` (an index of the current list).
    bool moveSelectedPagesTo(int index);

    void deletePages(QAction *sender);
    // The selected pages out, one step named after `step`.
    void removeSelectedPages(RZPDFPageListEdit::Step step);
    void rotateLeft(QAction *sender);
    void rotateRight(QAction *sender);
    void insertBlankPage(QAction *sender);
    void newFromSelection(QAction *sender);
    // The Insert Image dialog; the chosen files go in as pages after the selection.
    void insertImage(QAction *sender);
    // Files (PDF, images) as pages at the insertion index, one undo step.
    bool addDataFromFiles(const QStringList &paths);
    // Clipboard or drop contents other than pages, as pages.
    bool insertFromMimeData(const QMimeData *mime);

    // Whether the document allows page changes; when not, the owner
    // password dialog, which runs `again` once it was given.
    bool passesPermissionGate(QAction *sender, std::function<void()> again);

    // A document of copies of the selected pages; none without a selection.
    std::unique_ptr<RZPDFDocument> copyOfSelectedPages() const;

    QMenu *contextMenu();
    void popUpContextMenu(const QPoint &globalPosition);

private:
    bool somePageSelected() const;
    void rotateBy(int degrees);
    // The entry that comes with pages put in at `first` ("---" for a null title).
    static RZPDFPageListEdit::NewEntry entryFor(int first, const QString &title,
                                                const std::vector<RZPDFPageListEdit::OutlineChild> &children);
    bool insertWithInserting(const std::function<bool()> &insert);

    RZPDFThumbDisplay &m_view;
    QMenu *m_menu = nullptr;
};
