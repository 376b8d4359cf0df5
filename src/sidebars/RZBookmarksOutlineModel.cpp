/*
 * Maps a live KWPDFOutline tree onto item view indexes. An index carries the raw entry pointer,
 * its row is looked up in the parent when the index is made from an entry, and the invalid index
 * stands for the root. setRoot() connects to the entries through follow(); their signals then
 * reach paired handlers, which wrap each engine change in the begin and end calls Qt requires.
 * Drags, drops and typed titles go out to the owner through callbacks, with a token tying a drop
 * to the drag that began it.
 */
#include "sidebars/RZBookmarksOutlineModel.h"

#include "kwpdf/KWPDFOutline.h"

#include <QMimeData>

const QString RZBookmarksOutlineModel::mimeType = QStringLiteral("application/x-ledrin-toc");

namespace {
// Deeper entries are neither shown nor followed (a hostile file may nest
// without end).
constexpr int maxDepth = 64;
} // namespace

RZBookmarksOutlineModel::RZBookmarksOutlineModel(QObject *parent) : QAbstractItemModel(parent) {}

RZBookmarksOutlineModel::~RZBookmarksOutlineModel() = default;

// Only the old root is disconnected. Deeper entries of the old tree may still signal, but their
// row and title changes fail the contains() test.
void RZBookmarksOutlineModel::setRoot(const OutlinePtr &root)
{
    beginResetModel();
    if (m_root)
        disconnect(m_root.get(), nullptr, this, nullptr);
    m_root = root;
    if (m_root)
        follow(m_root.get());
    endResetModel();
}

// Runs again over entries already connected, after a reset or when a branch is put back, so the
// connections are unique; a duplicate would call the begin and end methods twice for one change.
void RZBookmarksOutlineModel::follow(KWPDFOutline *entry, int depth)
{
    if (depth > maxDepth)
        return;
    const auto unique = Qt::UniqueConnection;
    connect(entry, &KWPDFOutline::childAboutToBeInserted, this, &RZBookmarksOutlineModel::aboutToInsert, unique);
    connect(entry, &KWPDFOutline::childInserted, this, &RZBookmarksOutlineModel::inserted, unique);
    connect(entry, &KWPDFOutline::childAboutToBeRemoved, this, &RZBookmarksOutlineModel::aboutToRemove, unique);
    connect(entry, &KWPDFOutline::childRemoved, this, &RZBookmarksOutlineModel::removed, unique);
    connect(entry, &KWPDFOutline::childrenAboutToBeReset, this, &RZBookmarksOutlineModel::aboutToReset, unique);
    connect(entry, &KWPDFOutline::childrenReset, this, &RZBookmarksOutlineModel::reset, unique);
    connect(entry, &KWPDFOutline::titleChanged, this, &RZBookmarksOutlineModel::titleChanged, unique);
    for (const OutlinePtr &child : entry->children())
        follow(child.get(), depth + 1);
}

// Climbs from the parent, so the root itself is not contained and the row handlers test for it
// apart. A child of the root meets it at depth 0, an entry 65 levels down at depth 64, the last
// accepted; the bound also ends the climb in a very long parent chain.
bool RZBookmarksOutlineModel::contains(const KWPDFOutline *entry) const
{
    if (!entry || !m_root)
        return false;
    int depth = 0;
    for (OutlinePtr p = entry->parent(); p && depth <= maxDepth + 1; p = p->parent(), ++depth)
        if (p == m_root)
            return depth <= maxDepth;
    return false;
}

KWPDFOutline *RZBookmarksOutlineModel::node(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<KWPDFOutline *>(index.internalPointer()) : m_root.get();
}

QModelIndex RZBookmarksOutlineModel::indexOfNode(KWPDFOutline *n) const
{
    if (!n || n == m_root.get())
        return {};
    const OutlinePtr p = n->parent();
    if (!p)
        return {};
    const int row = p->indexOfChild(n->shared_from_this());
    return row < 0 ? QModelIndex() : createIndex(row, 0, n);
}

RZBookmarksOutlineModel::OutlinePtr RZBookmarksOutlineModel::entry(const QModelIndex &index) const
{
    KWPDFOutline *n = index.isValid() ? node(index) : nullptr;
    return n ? n->shared_from_this() : nullptr;
}

QModelIndex RZBookmarksOutlineModel::indexOf(const KWPDFOutline *e) const
{
    return contains(e) ? indexOfNode(const_cast<KWPDFOutline *>(e)) : QModelIndex();
}

QModelIndex RZBookmarksOutlineModel::indexOf(const OutlinePtr &e) const
{
    return indexOf(e.get());
}

// --- following the engine ---------------------------------------------------------------------

// The sender is an entry of the shown tree or a detached one (kept by an
// undo record); the latter changes no row.
static KWPDFOutline *changedEntry(QObject *sender)
{
    return qobject_cast<KWPDFOutline *>(sender);
}

// Called before the tree changes, as beginInsertRows() demands. Without the contains() test a
// detached entry could map to the invalid index, and its change would be announced as a top-level
// row.
void RZBookmarksOutlineModel::aboutToInsert(int index)
{
    KWPDFOutline *n = changedEntry(sender());
    if (m_resetting || !n || (n != m_root.get() && !contains(n)))
        return;
    beginInsertRows(indexOfNode(n), index, index);
}

void RZBookmarksOutlineModel::inserted(int index)
{
    KWPDFOutline *n = changedEntry(sender());
    if (m_resetting || !n || (n != m_root.get() && !contains(n)))
        return;
    // The new child may bring a whole branch, so follow() connects that too, or later edits below
    // it would go unseen.
    if (const OutlinePtr child = n->childAtIndex(index))
        follow(child.get());
    endInsertRows();
}

void RZBookmarksOutlineModel::aboutToRemove(int index)
{
    KWPDFOutline *n = changedEntry(sender());
    if (m_resetting || !n || (n != m_root.get() && !contains(n)))
        return;
    beginRemoveRows(indexOfNode(n), index, index);
}

void RZBookmarksOutlineModel::removed(int)
{
    // The entry that lost a child is still where it was: the check agrees
    // with the one made before.
    KWPDFOutline *n = changedEntry(sender());
    if (m_resetting || !n || (n != m_root.get() && !contains(n)))
        return;
    endRemoveRows();
}

// Counts nested resets so that views see one: two overlapping resets take the counter through 1,
// 2, 1, 0, with beginResetModel() at the first step and endResetModel() at the last. Row signals
// are ignored meanwhile, as the reset covers them.
void RZBookmarksOutlineModel::aboutToReset()
{
    if (m_resetting++ == 0)
        beginResetModel();
}

void RZBookmarksOutlineModel::reset()
{
    if (m_resetting > 0 && --m_resetting == 0) {
        if (m_root)
            follow(m_root.get());
        endResetModel();
    }
}

// The root has no row to update, and contains() leaves it out.
void RZBookmarksOutlineModel::titleChanged()
{
    KWPDFOutline *n = changedEntry(sender());
    if (!n || !contains(n))
        return;
    const QModelIndex i = indexOfNode(n);
    emit dataChanged(i, i);
}

// --- the model ------------------------------------------------------------------------------------

QModelIndex RZBookmarksOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    KWPDFOutline *p = node(parent);
    if (!p || column != 0)
        return {};
    const OutlinePtr child = p->childAtIndex(row);
    return child ? createIndex(row, 0, child.get()) : QModelIndex();
}

QModelIndex RZBookmarksOutlineModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const OutlinePtr p = node(child)->parent();
    return p ? indexOfNode(p.get()) : QModelIndex();
}

int RZBookmarksOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    KWPDFOutline *p = node(parent);
    return p ? p->childCount() : 0;
}

int RZBookmarksOutlineModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant RZBookmarksOutlineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
        return node(index)->title();
    return {};
}

// dataChanged is not emitted here; it comes from titleChanged() when the entry reports its new
// title.
bool RZBookmarksOutlineModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    if (rename)
        rename(entry(index), value.toString());
    else
        node(index)->setTitle(value.toString());
    return true;
}

// The invalid index accepts drops too, which makes a drop at the top level possible. The bookmarks
// root can be neither selected nor dragged, and a bookmark can be selected but not dragged.
Qt::ItemFlags RZBookmarksOutlineModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsDropEnabled;
    if (!index.isValid())
        return f;
    f |= Qt::ItemIsEnabled | Qt::ItemIsEditable;
    KWPDFOutline *n = node(index);
    if (!n->isBookmarksRoot())
        f |= Qt::ItemIsSelectable;
    if (!n->isBookmark() && !n->isBookmarksRoot())
        f |= Qt::ItemIsDragEnabled;
    return f;
}

Qt::DropActions RZBookmarksOutlineModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions RZBookmarksOutlineModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QStringList RZBookmarksOutlineModel::mimeTypes() const
{
    return {mimeType};
}

// Null means no drag. The pointer part of the token separates lists, the serial part separates
// drags of one list: the first ends in .1, the next in .2, so an old token no longer matches.
QMimeData *RZBookmarksOutlineModel::mimeData(const QModelIndexList &indexes) const
{
    if (!startDrag || !startDrag(indexes))
        return nullptr;
    // The drag names itself: a drop from another list (another document's)
    // carries another name and is refused.
    m_dragToken = QByteArray::number(quintptr(this), 16) + '.' + QByteArray::number(++m_dragSerial);
    auto *data = new QMimeData;
    data->setData(mimeType, m_dragToken);
    return data;
}

// Before the first drag the token is empty and nothing is accepted. Without a canDrop callback
// every drop is refused.
bool RZBookmarksOutlineModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                              const QModelIndex &parent) const
{
    return data && data->hasFormat(mimeType) && !m_dragToken.isEmpty() && data->data(mimeType) == m_dragToken
           && canDrop && canDrop(parent, row);
}

bool RZBookmarksOutlineModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                           const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent) || !drop)
        return false;
    drop(parent, row);
    // The move is done: the view must not remove the dragged rows itself.
    return false;
}
