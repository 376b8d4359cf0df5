/*
 * Changes a portfolio's folder tree and registers, for each change, an inverse that is itself one
 * of these edits, so an undo runs through the same code and thereby registers its redo. The public
 * edits open one undo group and leave nested work to the ungrouped helpers, which can recurse
 * without opening more groups. After a change the ids of the touched folders are posted with the
 * document as sender. Folders are looked up by id from the root, so without a portfolio the edits
 * change nothing.
 */
#include "model/edits/RZPDFPortfolioEdit.h"
#include "model/edits/RZPDFEditInverse.h"

#include "foundation/KWLogging.h"
#include "kwpdf/KWPDFCollection.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFFolder.h"
#include "model/RZPDFDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QFileInfo>
#include <QVariantList>

using ledrin::registerEditInverse;

namespace {
// One undo group around an edit, so that its nested records undo together
// even when no event loop closes the group.
class Group {
public:
    // A document without an undo manager gives null here, and the group then does nothing at
    // either end.
    explicit Group(platform::UndoManager *undo) : m_undo(undo)
    {
        if (m_undo)
            m_undo->beginUndoGrouping();
    }
    ~Group()
    {
        if (m_undo)
            m_undo->endUndoGrouping();
    }
    // A copy would end the same group a second time.
    Group(const Group &) = delete;
    Group &operator=(const Group &) = delete;

private:
    platform::UndoManager *m_undo;
};
} // namespace

// Null when there is no engine document, when it has no collection, or when that collection has no
// root; callers test for it.
RZPDFPortfolioEdit::FolderPtr RZPDFPortfolioEdit::root() const
{
    const auto pdf = m_document.pdfDocument();
    const auto collection = pdf ? pdf->collection() : nullptr;
    return collection ? collection->rootFolder() : nullptr;
}

RZPDFPortfolioEdit::FolderPtr RZPDFPortfolioEdit::folderWithId(int folderId) const
{
    const FolderPtr top = root();
    return top ? top->folderWithId(folderId) : nullptr;
}

void RZPDFPortfolioEdit::registerInverse(std::function<void(RZPDFPortfolioEdit &)> inverse)
{
    registerEditInverse<RZPDFPortfolioEdit>(m_document, std::move(inverse));
}

// Drops repeated ids and keeps the order of first appearance: 3, 3, 5 is posted as 3, 5. Callers
// can therefore append an id for every file they touch.
void RZPDFPortfolioEdit::announce(const QList<int> &folders)
{
    QVariantList ids;
    for (int id : folders)
        if (!ids.contains(id))
            ids << id;
    platform::NotificationCenter::defaultCenter().post(RZPDFEditPortfolioChangedNotification, &m_document,
                                                      {{RZPDFEditPortfolioFoldersKey, ids}});
}

QStringList RZPDFPortfolioEdit::addFilesAtURLs(const QStringList &paths, const FolderPtr &folder)
{
    const FolderPtr into = folder ? folder : root();
    if (!into)
        return {};
    QStringList failures;
    std::vector<FilePtr> files;
    for (const QString &path : paths) {
        // A file that cannot be read into a node is reported by its name without the path, and the
        // others still go in.
        if (FilePtr file = KWPDFFile::fileWithURL(path, into))
            files.push_back(file);
        else
            failures << QFileInfo(path).fileName();
    }
    // All nodes go in by one call, so several files added together are one undo. Names the engine
    // refuses join those that could not be read.
    failures << addFiles(files);
    if (!failures.isEmpty())
        KWLog(QStringLiteral("Could not add the following files: %1").arg(failures.join(QStringLiteral(", "))));
    return failures;
}

QStringList RZPDFPortfolioEdit::addFiles(const std::vector<FilePtr> &files)
{
    Group group(m_document.undoManager());
    return addFilesUngrouped(files);
}

// Null entries are skipped without being reported; without an engine document every other file
// counts as refused.
QStringList RZPDFPortfolioEdit::addFilesUngrouped(const std::vector<FilePtr> &files)
{
    const auto pdf = m_document.pdfDocument();
    QStringList refused;
    std::vector<NodePtr> added;
    QList<int> changed;
    for (const FilePtr &file : files) {
        if (!file)
            continue;
        if (pdf && pdf->addFile(file)) {
            added.push_back(file);
            changed << file->parentFolderId();
        } else {
            refused << file->name();
        }
    }
    if (!added.empty()) {
        // Holds only the files that went in, so undoing a partly refused call does not touch the
        // refused ones.
        registerInverse([added](RZPDFPortfolioEdit &edit) { edit.removeFiles(added); });
        announce(changed);
    }
    return refused;
}

void RZPDFPortfolioEdit::removeFiles(const std::vector<NodePtr> &nodes)
{
    Group group(m_document.undoManager());
    QList<int> changed;
    // The whole recursion collects into one list, so removing a deep folder is announced once, at
    // the end.
    removeFilesUngrouped(nodes, &changed);
    if (!changed.isEmpty())
        announce(changed);
}

// Each level registers its own files, and a folder is recorded after its contents. Undo runs the
// last record first: with file a in folder 7, the records are "add a" then "add folder 7", so
// folder 7 is back in the tree before a needs it.
void RZPDFPortfolioEdit::removeFilesUngrouped(const std::vector<NodePtr> &nodes, QList<int> *changed)
{
    const auto pdf = m_document.pdfDocument();
    if (!pdf)
        return;
    std::vector<FilePtr> removed;
    QStringList failed;
    for (const NodePtr &node : nodes) {
        if (!node)
            continue;
        if (const FolderPtr folder = node->asFolder()) {
            // The root is never removed; a folder is emptied first, so that
            // its files come back through their own records.
            if (!folder->parentFolder())
                continue;
            removeFilesUngrouped(folder->childItems(), changed);
            if (removeFolderUngrouped(folder))
                *changed << folder->parentFolderId() << folder->folderId();
        } else if (const FilePtr file = node->asFile()) {
            // Read before the removal, while the node still stands in its folder.
            const int folderId = file->parentFolderId();
            if (pdf->removeFile(file)) {
                // Undo adds this copy, not the removed node itself.
                removed.push_back(file->copy());
                *changed << folderId;
            } else {
                failed << file->name();
            }
        }
    }
    if (!removed.empty())
        registerInverse([removed](RZPDFPortfolioEdit &edit) { edit.addFiles(removed); });
    if (!failed.isEmpty())
        KWLog(QStringLiteral("Could not remove the following files: %1").arg(failed.join(QStringLiteral(", "))));
}

bool RZPDFPortfolioEdit::addFolder(const FolderPtr &folder)
{
    // A folder that already has a parent is refused; a folder to insert names its place by
    // parentFolderId alone.
    if (!folder || folder->parentFolder())
        return false;
    const FolderPtr parent = folderWithId(folder->parentFolderId());
    // An id already in the tree would make two folders one.
    if (!parent || folderWithId(folder->folderId()) || !parent->addSubfolder(folder))
        return false;
    // Opened only after the insertion succeeded, so a refused folder leaves no empty group behind.
    Group group(m_document.undoManager());
    registerInverse([folder](RZPDFPortfolioEdit &edit) { edit.removeFolder(folder); });
    announce({parent->folderId(), folder->folderId()});
    return true;
}

bool RZPDFPortfolioEdit::removeFolder(const FolderPtr &folder)
{
    Group group(m_document.undoManager());
    if (!removeFolderUngrouped(folder))
        return false;
    announce({folder->parentFolderId(), folder->folderId()});
    return true;
}

bool RZPDFPortfolioEdit::removeFolderUngrouped(const FolderPtr &folder)
{
    if (!folder)
        return false;
    const FolderPtr parent = folderWithId(folder->parentFolderId());
    // The id must lead to this very object; another folder that has the same id is not removed in
    // its place.
    if (!parent || parent->folderWithId(folder->folderId()) != folder || !parent->removeFSNode(folder))
        return false;
    registerInverse([folder](RZPDFPortfolioEdit &edit) { edit.addFolder(folder); });
    return true;
}

RZPDFPortfolioEdit::FolderPtr RZPDFPortfolioEdit::addNewFolder(const FolderPtr &parent)
{
    const FolderPtr into = parent ? parent : root();
    // The parent must be the object in this document's tree, not merely one with an equal id.
    if (!into || folderWithId(into->folderId()) != into)
        return nullptr;
    // addFolder does the inserting, along with the undo record and the announcement.
    const FolderPtr folder = into->createSubfolder();
    return addFolder(folder) ? folder : nullptr;
}

bool RZPDFPortfolioEdit::renameFolder(const FolderPtr &folder, const QString &typed)
{
    if (!folder || typed == folder->name())
        return false;
    const FolderPtr parent = folder->parentFolder();
    // The folder's own name does not count as taken: "Reports" may become
    // "reports".
    const QString name = parent ? parent->complyingSubfolderNameFromName(typed, folder.get()) : typed;
    // The name made acceptable can turn out to be the present one; then no undo step is recorded.
    if (name == folder->name())
        return false;
    return renameFolderID(folder->folderId(), name);
}

// Works by id, so the inverse finds the folder in the tree as it is when undo runs. Renaming "A"
// to "B" records a rename to "A"; undoing that comes back here and records a rename to "B" for
// redo.
bool RZPDFPortfolioEdit::renameFolderID(int folderId, const QString &name)
{
    const FolderPtr folder = folderWithId(folderId);
    if (!folder) {
        KWLog(QStringLiteral("Couldn't find folder with ID: %1").arg(folderId));
        return false;
    }
    const QString old = folder->name();
    if (old == name)
        return false;
    Group group(m_document.undoManager());
    folder->setName(name);
    registerInverse([folderId, old](RZPDFPortfolioEdit &edit) { edit.renameFolderID(folderId, old); });
    announce({folder->parentFolderId(), folderId});
    return true;
}
