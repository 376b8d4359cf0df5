#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class KWPDFFile;
class KWPDFFolder;
class KWPDFFSNode;
class RZPDFDocument;

// After an edit of a portfolio's folder tree (and its undo and redo), with
// the document as sender: user info "folders" (QVariantList of ints) the ids
// of the folders whose contents or names changed. Whoever shows the
// portfolio reloads them; folders gone from the tree are dropped.
inline const QString RZPDFEditPortfolioChangedNotification = QStringLiteral("editPortfolioChanged");
inline const QString RZPDFEditPortfolioFoldersKey = QStringLiteral("folders");

// The edits of a portfolio: files added and removed, folders added, removed
// and renamed. Each registers its inverse on the document's undo manager in
// one group, so one user action is one Undo. Main thread only.
class RZPDFPortfolioEdit {
public:
    using NodePtr = std::shared_ptr<KWPDFFSNode>;
    using FilePtr = std::shared_ptr<KWPDFFile>;
    using FolderPtr = std::shared_ptr<KWPDFFolder>;

    explicit RZPDFPortfolioEdit(RZPDFDocument &document) : m_document(document) {}

    // Reads the files from disk into `folder` (the root when null); answers
    // the names of those that could not be added (also logged).
    QStringList addFilesAtURLs(const QStringList &paths, const FolderPtr &folder);
    // Puts file nodes into their folders (parentFolderId); answers the names
    // of the files the engine refused.
    QStringList addFiles(const std::vector<FilePtr> &files);
    // Removes files, and folders with everything below them.
    void removeFiles(const std::vector<NodePtr> &nodes);
    // Inserts a folder into the folder of its parentFolderId; false when
    // that folder is not in the tree.
    bool addFolder(const FolderPtr &folder);
    bool removeFolder(const FolderPtr &folder);
    // A new folder in `parent`, inserted; null when it could not be.
    FolderPtr addNewFolder(const FolderPtr &parent);
    // The name typed for a folder: an unchanged name changes nothing, others
    // are made acceptable among the folder's siblings first. False when
    // nothing changed.
    bool renameFolder(const FolderPtr &folder, const QString &typed);
    // Sets the name exactly (undo and redo of a rename); false, logged, when
    // no folder has the id.
    bool renameFolderID(int folderId, const QString &name);

private:
    FolderPtr root() const;
    FolderPtr folderWithId(int folderId) const;
    void registerInverse(std::function<void(RZPDFPortfolioEdit &)> inverse);
    void announce(const QList<int> &folders);
    QStringList addFilesUngrouped(const std::vector<FilePtr> &files);
    void removeFilesUngrouped(const std::vector<NodePtr> &nodes, QList<int> *changed);
    bool removeFolderUngrouped(const FolderPtr &folder);

    RZPDFDocument &m_document;
};
