/*
 * Shows a portfolio's folder tree to Qt's item views straight from the document's nodes, without a
 * copy of its own. An index carries a raw pointer to its node and is mapped back through it; rows
 * are found by searching the parent folder's children, and the root folder stands behind the
 * invalid index. After a change of the tree, treeChanged() compares the node list with the one
 * remembered in m_shape and either announces new data or resets the model. Edited names leave
 * through a signal, and the tree is changed by whoever receives it.
 */
#include "portfolio/RZCollectionTreeModel.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFCollection.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFFolder.h"
#include "portfolio/RZIconImageCacheManager.h"

#include <QLocale>
#include <QMimeDatabase>

#include <functional>

namespace {
int rowOf(const KWPDFFolder &folder, const KWPDFFSNode *node)
{
    const auto children = folder.childItems();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == node)
            return int(i);
    return -1;
}
} // namespace

RZCollectionTreeModel::RZCollectionTreeModel(std::shared_ptr<KWPDFDocument> document, QObject *parent)
    : QAbstractItemModel(parent), m_document(std::move(document))
{
    // Remembered from the start, so that the first treeChanged() has a list to compare with and
    // can tell a rename from a change of structure.
    m_shape = shape();
}

RZCollectionTreeModel::~RZCollectionTreeModel() = default;

std::shared_ptr<KWPDFFolder> RZCollectionTreeModel::rootFolder() const
{
    const auto collection = m_document ? m_document->collection() : nullptr;
    return collection ? collection->rootFolder() : nullptr;
}

// Every node in tree order, folders followed by a marker: the same list
// means only names can have changed.
std::vector<const KWPDFFSNode *> RZCollectionTreeModel::shape() const
{
    std::vector<const KWPDFFSNode *> out;
    std::function<void(const KWPDFFolder &, int)> walk = [&](const KWPDFFolder &folder, int depth) {
        for (const auto &child : folder.childItems()) {
            out.push_back(child.get());
            if (child->isFolder() && depth < 256) {
                walk(static_cast<const KWPDFFolder &>(*child), depth + 1);
                // The marker closes the folder. With folder A holding b, and c beside A, the list
                // is A, b, null, c; with b moved out of A it is A, null, b, c, so the move is
                // noticed although the nodes and their order are the same.
                out.push_back(nullptr);
            }
        }
    };
    if (const auto root = rootFolder())
        walk(*root, 0);
    return out;
}

void RZCollectionTreeModel::treeChanged()
{
    std::vector<const KWPDFFSNode *> now = shape();
    // The pointers are only compared, not followed, since nodes in the old list may be gone by
    // now.
    if (now == m_shape) {
        std::function<void(const QModelIndex &)> touch = [&](const QModelIndex &parent) {
            const int rows = rowCount(parent);
            if (rows == 0)
                return;
            // One signal covers the rows of one folder, because both corners of the range must
            // share a parent; hence the recursion into the folders below.
            emit dataChanged(index(0, 0, parent), index(rows - 1, ColumnCount - 1, parent));
            for (int r = 0; r < rows; ++r)
                touch(index(r, 0, parent));
        };
        touch({});
        return;
    }
    beginResetModel();
    m_shape = std::move(now);
    endResetModel();
}

KWPDFFSNode *RZCollectionTreeModel::raw(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<KWPDFFSNode *>(index.internalPointer()) : nullptr;
}

std::shared_ptr<KWPDFFSNode> RZCollectionTreeModel::nodeForIndex(const QModelIndex &index) const
{
    if (!index.isValid())
        return rootFolder();
    KWPDFFSNode *node = raw(index);
    return node ? node->shared_from_this() : nullptr;
}

QModelIndex RZCollectionTreeModel::indexForNode(const std::shared_ptr<KWPDFFSNode> &node, int column) const
{
    const auto root = rootFolder();
    if (!node || !root || node == root)
        return {};
    const auto parent = node->parentFolder();
    if (!parent)
        return {};
    // A node its folder no longer lists has no row and gets no index. The call on the parent below
    // climbs in the same way until it meets the root, so a node in a cut-off branch is refused
    // too.
    const int row = rowOf(*parent, node.get());
    if (row < 0)
        return {};
    // Only nodes of this tree.
    if (parent != root && !indexForNode(parent).isValid())
        return {};
    return createIndex(row, column, node.get());
}

QModelIndex RZCollectionTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Children hang below column 0 only, as Qt's views expect, so a parent index in the size or
    // kind column has none.
    if (row < 0 || column < 0 || column >= ColumnCount || (parent.isValid() && parent.column() != 0))
        return {};
    const auto folderNode = nodeForIndex(parent);
    const auto folder = folderNode ? folderNode->asFolder() : nullptr;
    if (!folder)
        return {};
    const auto children = folder->childItems();
    if (row >= int(children.size()))
        return {};
    return createIndex(row, column, children[size_t(row)].get());
}

QModelIndex RZCollectionTreeModel::parent(const QModelIndex &index) const
{
    KWPDFFSNode *node = raw(index);
    if (!node)
        return {};
    const auto parent = node->parentFolder();
    if (!parent || parent == rootFolder())
        return {};
    // The parent's row is its place in its own folder, which is why the grandparent is searched.
    // The index made is in column 0, the one column index() accepts for a parent.
    const auto grand = parent->parentFolder();
    const int row = grand ? rowOf(*grand, parent.get()) : -1;
    return row < 0 ? QModelIndex() : createIndex(row, 0, parent.get());
}

int RZCollectionTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const auto node = nodeForIndex(parent);
    const auto folder = node ? node->asFolder() : nullptr;
    return folder ? int(folder->childItems().size()) : 0;
}

int RZCollectionTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool RZCollectionTreeModel::hasChildren(const QModelIndex &parent) const
{
    const auto node = nodeForIndex(parent);
    // Folders always open, empty or not, so a column shows them as folders.
    return node && node->isFolder() && (!parent.isValid() || parent.column() == 0);
}

QVariant RZCollectionTreeModel::data(const QModelIndex &index, int role) const
{
    KWPDFFSNode *node = raw(index);
    if (!node)
        return {};
    switch (index.column()) {
    case NameColumn:
        if (role == Qt::DisplayRole)
            return node->name().isEmpty() ? RZLocalizedString(QStringLiteral("NO NAME")) : node->name();
        if (role == Qt::EditRole || role == Qt::ToolTipRole)
            return node->name();
        if (role == Qt::DecorationRole)
            return RZIconImageCacheManager::sharedManager().smallIcon(*node);
        break;
    case SizeColumn:
        // SI units with one decimal: 1500 bytes read as 1.5 kB in an English locale. Folders show
        // no size.
        if (role == Qt::DisplayRole && node->isFile())
            return QLocale().formattedDataSize(static_cast<KWPDFFile *>(node)->size(), 1, QLocale::DataSizeSIFormat);
        break;
    case KindColumn:
        if (role == Qt::DisplayRole) {
            if (node->isFolder())
                return RZLocalizedString(QStringLiteral("Folder"));
            // Goes by the name's extension alone; the contents are not read.
            return QMimeDatabase().mimeTypeForFile(node->name(), QMimeDatabase::MatchExtension).comment();
        }
        break;
    default:
        break;
    }
    return {};
}

QVariant RZCollectionTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return RZLocalizedString(QStringLiteral("Name"));
    case SizeColumn:
        return RZLocalizedString(QStringLiteral("Size"));
    case KindColumn:
        return RZLocalizedString(QStringLiteral("Kind"));
    default:
        return {};
    }
}

Qt::ItemFlags RZCollectionTreeModel::flags(const QModelIndex &index) const
{
    KWPDFFSNode *node = raw(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->isFile())
        f |= Qt::ItemNeverHasChildren;
    else if (index.column() == NameColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

bool RZCollectionTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    KWPDFFSNode *node = raw(index);
    if (role != Qt::EditRole || index.column() != NameColumn || !node || !node->isFolder())
        return false;
    // Nothing is stored here: true only says that the edit was taken. The views see the new name
    // once the receiver has changed the tree and treeChanged() is called.
    emit renameRequested(std::static_pointer_cast<KWPDFFolder>(node->shared_from_this()), value.toString());
    return true;
}
