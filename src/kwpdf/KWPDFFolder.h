#pragma once

#include "kwpdf/KWPDFFSNode.h"

#include <QList>
#include <QString>

#include <vector>

// Posted (by the application, from the folder's `renamed` signal) on every
// folder rename; the user information holds the previous name under "oldName".
inline const QString kKWPDFFolderRenamedNotification = QStringLiteral("kKWPDFFolderRenamedNotification");

// A folder of a portfolio's folder tree.
class KWPDFFolder : public KWPDFFSNode
{
    Q_OBJECT

public:
    using Ptr = std::shared_ptr<KWPDFFolder>;

    static Ptr folderWithName(const QString &name, int folderId);

    bool isFolder() const override { return true; }
    // Signals `renamed` with the old name.
    void setName(const QString &name) override;
    // The children in order; a copy, so it stays unchanged while the caller
    // removes them.
    std::vector<KWPDFFSNode::Ptr> childItems() const { return m_children; }
    std::vector<KWPDFFSNode::Ptr> childItemsAtIndexes(const QList<int> &indexes) const;
    // Nodes at index paths that start at this folder.
    std::vector<KWPDFFSNode::Ptr> childItemsAtIndexPaths(const QList<QList<int>> &paths) const;
    // The path from this folder down to a descendant; empty when not below.
    QList<int> indexPathForChildItem(const KWPDFFSNode::Ptr &node) const;
    // A new folder whose parent id is this folder's, not yet inserted; its id
    // was never used in this tree, not even by a folder since removed.
    Ptr createSubfolder();
    bool addSubfolder(const Ptr &folder);
    bool addChild(const KWPDFFSNode::Ptr &node);
    bool removeFSNode(const KWPDFFSNode::Ptr &node);
    // A usable, unique subfolder name made from `name`: no path separators,
    // no control characters, not empty, not taken by a sibling folder other
    // than `renamed` (the folder the name is for, when it is already here).
    QString complyingSubfolderNameFromName(const QString &name, const KWPDFFSNode *renamed = nullptr) const;
    // `name` made usable as a folder's name, not yet unique among siblings.
    static QString usableFolderName(const QString &name);
    // This folder or one below with the id.
    Ptr folderWithId(int folderId);
    int largestFolderId() const;

    bool writeEmbeddedFileToURL(const QString &path, bool hideExtension, KWPDFError *error = nullptr) const override;

signals:
    void renamed(const QString &oldName);
    void childItemsAboutToChange();
    void childItemsChanged();

private:
    KWPDFFolder() = default;
    std::vector<KWPDFFSNode::Ptr> m_children;
    std::weak_ptr<KWPDFFolder> m_root;
    // On the root: the largest id ever given out, so a folder removed (and
    // kept for undo) never has its id given to a new one.
    int m_largestIssuedId = 0;
};
