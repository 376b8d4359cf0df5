/*
 * Keeps a tree of folders and files: finds nodes by index, index path or folder id, moves them
 * between folders, and writes the tree out to disk. Nodes enter a folder through one method, which
 * takes them out of their old parent first, so that a node sits in one place; signals go out
 * before and after each change to the children. New folder ids come from a counter at the root of
 * the tree. Searches and writing go down by recursion.
 */
#include "kwpdf/KWPDFFolder.h"

#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFFilePrivate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

KWPDFFolder::Ptr KWPDFFolder::folderWithName(const QString &name, int folderId)
{
    Ptr folder(new KWPDFFolder());
    folder->m_name = name;
    folder->m_folderId = folderId;
    return folder;
}

void KWPDFFolder::setName(const QString &name)
{
    if (name == m_name)
        return;
    const QString old = m_name;
    KWPDFFSNode::setName(name);
    // Sent after the change: a listener reads the new name from the folder and gets the old one as
    // the argument.
    emit renamed(old);
}

std::vector<KWPDFFSNode::Ptr> KWPDFFolder::childItemsAtIndexes(const QList<int> &indexes) const
{
    std::vector<KWPDFFSNode::Ptr> out;
    // Indexes out of range are skipped, so the result may be shorter than the list and not line up
    // with it.
    for (int i : indexes)
        if (i >= 0 && i < int(m_children.size()))
            out.push_back(m_children[size_t(i)]);
    return out;
}

std::vector<KWPDFFSNode::Ptr> KWPDFFolder::childItemsAtIndexPaths(const QList<QList<int>> &paths) const
{
    std::vector<KWPDFFSNode::Ptr> out;
    for (const QList<int> &path : paths) {
        const KWPDFFolder *folder = this;
        KWPDFFSNode::Ptr node;
        for (int i : path) {
            // The path {1, 0} means the first child of the second child, which must be a folder. A
            // path that leads through a file or out of range adds nothing, and neither does an
            // empty one.
            if (!folder || i < 0 || i >= int(folder->m_children.size())) {
                node.reset();
                break;
            }
            node = folder->m_children[size_t(i)];
            folder = node->isFolder() ? static_cast<const KWPDFFolder *>(node.get()) : nullptr;
        }
        if (node)
            out.push_back(node);
    }
    return out;
}

QList<int> KWPDFFolder::indexPathForChildItem(const KWPDFFSNode::Ptr &node) const
{
    for (int i = 0; i < int(m_children.size()); ++i) {
        const auto &child = m_children[size_t(i)];
        if (child == node)
            return {i};
        if (child->isFolder()) {
            // An empty path from below means not found there. For the first child of the folder at
            // index 1, {0} comes back from below and becomes {1, 0}, the form
            // childItemsAtIndexPaths takes.
            const QList<int> below = static_cast<const KWPDFFolder *>(child.get())->indexPathForChildItem(node);
            if (!below.isEmpty())
                return QList<int>{i} + below;
        }
    }
    return {};
}

KWPDFFolder::Ptr KWPDFFolder::createSubfolder()
{
    // Ids are unique in the whole tree: count from its root.
    KWPDFFolder *root = this;
    for (int i = 0; i < 1000 && root->parentFolder(); ++i)
        root = root->parentFolder().get();
    // The counter remembers ids of folders since removed, so they are not given again: with 5
    // issued and 3 the largest left in the tree, the next is 6. Where the tree holds a larger id
    // than was issued, counting goes on from that one.
    root->m_largestIssuedId = std::max(root->m_largestIssuedId, root->largestFolderId()) + 1;
    Ptr folder = folderWithName(complyingSubfolderNameFromName(tr("Untitled Folder")), root->m_largestIssuedId);
    // The new folder is not among the children yet; the caller adds it with addSubfolder.
    folder->m_parentFolderId = m_folderId;
    return folder;
}

bool KWPDFFolder::addSubfolder(const Ptr &folder)
{
    return addChild(folder);
}

bool KWPDFFolder::addChild(const KWPDFFSNode::Ptr &node)
{
    if (!node || node.get() == this)
        return false;
    // A folder never goes into itself or below itself.
    if (node->isFolder()) {
        for (auto p = std::static_pointer_cast<KWPDFFolder>(shared_from_this()); p; p = p->parentFolder())
            if (p == node)
                return false;
    }
    // Done only after the checks above, so a refused node stays where it was. A node already in
    // this folder moves to its end.
    if (auto old = node->parentFolder())
        old->removeFSNode(node);
    emit childItemsAboutToChange();
    node->m_parent = std::static_pointer_cast<KWPDFFolder>(shared_from_this());
    node->m_parentFolderId = m_folderId;
    // A file carries the id of the folder it is in, while a folder keeps its own.
    if (!node->isFolder())
        node->m_folderId = m_folderId;
    m_children.push_back(node);
    emit childItemsChanged();
    return true;
}

bool KWPDFFolder::removeFSNode(const KWPDFFSNode::Ptr &node)
{
    // Looks at direct children only. A folder taken out keeps everything below it.
    auto it = std::find(m_children.begin(), m_children.end(), node);
    if (it == m_children.end())
        return false;
    emit childItemsAboutToChange();
    m_children.erase(it);
    node->m_parent.reset();
    emit childItemsChanged();
    return true;
}

QString KWPDFFolder::usableFolderName(const QString &name)
{
    QString base;
    for (QChar c : name)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c != QLatin1Char('/') && c != QLatin1Char('\\'))
            base += c;
    // Checked after the characters are dropped and the ends trimmed, since that can leave nothing
    // usable: "../" becomes "..", which gives the default name, while "a/b" becomes "ab".
    base = base.trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = tr("Untitled Folder");
    return base;
}

QString KWPDFFolder::complyingSubfolderNameFromName(const QString &name, const KWPDFFSNode *renamed) const
{
    const QString base = usableFolderName(name);
    // Files do not count, and neither does `renamed`, so a folder being renamed can keep its own
    // name. With folders "Notes" and "notes 2" here, asking for "Notes" gives "Notes 3".
    auto taken = [&](const QString &n) {
        for (const auto &child : m_children)
            if (child->isFolder() && child.get() != renamed && child->name().compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString candidate = base;
    for (int i = 2; taken(candidate); ++i)
        candidate = QStringLiteral("%1 %2").arg(base).arg(i);
    return candidate;
}

KWPDFFolder::Ptr KWPDFFolder::folderWithId(int folderId)
{
    if (m_folderId == folderId)
        return std::static_pointer_cast<KWPDFFolder>(shared_from_this());
    for (const auto &child : m_children)
        if (child->isFolder())
            if (auto found = static_cast<KWPDFFolder *>(child.get())->folderWithId(folderId))
                return found;
    return nullptr;
}

int KWPDFFolder::largestFolderId() const
{
    // Only folders need looking at, as a file's id repeats that of its folder.
    int largest = m_folderId;
    for (const auto &child : m_children)
        if (child->isFolder())
            largest = std::max(largest, static_cast<const KWPDFFolder *>(child.get())->largestFolderId());
    return largest;
}

bool KWPDFFolder::writeEmbeddedFileToURL(const QString &path, bool hideExtension, KWPDFError *error) const
{
    // `path` is the directory for this folder's contents, made even when there are none; the
    // folder's own name is added by the parent's call.
    if (!QDir().mkpath(path)) {
        KWPDFError::set(error, KWPDFError::IO, tr("Cannot make the folder %1").arg(path));
        return false;
    }
    for (const auto &child : m_children) {
        // Stored names never climb out of the chosen folder.
        const QString target = QDir(path).filePath(kwpdf::safeFileName(child->name()));
        // Nor does a link already there: writing through it (or making a
        // folder through it) would change what it points to, anywhere on
        // the disk. The link itself is replaced.
        if (QFileInfo(target).isSymLink() && !QFile::remove(target)) {
            KWPDFError::set(error, KWPDFError::IO, tr("Cannot replace %1").arg(target));
            return false;
        }
        // The first failure ends the writing, and what was written before it stays on the disk.
        if (!child->writeEmbeddedFileToURL(target, hideExtension, error))
            return false;
    }
    return true;
}
