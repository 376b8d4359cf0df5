/*
 * Presents the controller's rows to the view and runs the drag that reorders them. No rows are
 * stored here: text, header status and count are asked of the owner on each call. mimeData starts
 * a drag by leaving the row in the owner's m_dragRow and a matching token in m_dragToken;
 * canDropMimeData compares that token and asks the owner's validateDrop, and dropMimeData repeats
 * the check before calling acceptDrop.
 */
#include "sidebars/RZFormFieldsListModel.h"

#include "sidebars/RZFormFieldsViewController.h"

#include <QFont>
#include <QMimeData>
#include <QSize>

RZFormFieldsListModel::RZFormFieldsListModel(RZFormFieldsViewController *owner)
    : QAbstractListModel(owner), m_owner(owner)
{
}

// Call this after the owner has replaced its rows: the empty reset only makes views drop their old
// indexes and selection and read again.
void RZFormFieldsListModel::reload()
{
    beginResetModel();
    endResetModel();
}

int RZFormFieldsListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_owner->rowCount();
}

QVariant RZFormFieldsListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_owner->rowCount())
        return {};
    const bool header = m_owner->isGroupRow(row);
    switch (role) {
    case Qt::DisplayRole:
        return m_owner->rowText(row);
    case Qt::SizeHintRole:
        return QSize(-1, header ? 37 : 21);
    case Qt::FontRole:
        if (header) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags RZFormFieldsListModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the space between rows; rows themselves lack the drop flag, so
    // nothing lands on them.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!m_owner->isGroupRow(index.row()))
        f |= Qt::ItemIsDragEnabled;
    return f;
}

Qt::DropActions RZFormFieldsListModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions RZFormFieldsListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QStringList RZFormFieldsListModel::mimeTypes() const
{
    return {RZFormFieldsViewController::dragType};
}

QMimeData *RZFormFieldsListModel::mimeData(const QModelIndexList &indexes) const
{
    // Only the first dragged row counts; a header row is not dragged.
    if (indexes.isEmpty() || m_owner->isGroupRow(indexes.first().row()))
        return nullptr;
    // For a model at address 0x5a10 and row 3, the token built below reads "5a10.3".
    m_owner->m_dragRow = indexes.first().row();
    // The row's number, and whose list it comes from: a row of another list is refused.
    m_dragToken = QByteArray::number(quintptr(this), 16) + '.' + QByteArray::number(m_owner->m_dragRow);
    auto *data = new QMimeData;
    data->setData(RZFormFieldsViewController::dragType, m_dragToken);
    return data;
}

bool RZFormFieldsListModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                            const QModelIndex &parent) const
{
    // Between rows only, never onto one.
    if (!data || !data->hasFormat(RZFormFieldsViewController::dragType) || parent.isValid() || m_dragToken.isEmpty()
        || data->data(RZFormFieldsViewController::dragType) != m_dragToken)
        return false;
    // The row comes from the owner, not from the dropped bytes, which serve only for the
    // comparison above.
    return m_owner->validateDrop(m_owner->m_dragRow, row);
}

bool RZFormFieldsListModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                         const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    m_owner->acceptDrop(m_owner->m_dragRow, row);
    // The list is rebuilt from the pages; the view removes nothing itself.
    return false;
}
