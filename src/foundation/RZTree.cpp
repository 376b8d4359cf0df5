/*
 * Translates index paths into the indexes of a Qt model and selects them. All resolved rows go to
 * the selection model in a single call, so the old selection is replaced in one step.
 */
#include "foundation/RZTree.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

namespace rztree {

QModelIndex modelIndexAtIndexPath(const QAbstractItemModel *model, const IndexPath &path)
{
    QModelIndex index;
    if (!model)
        return index;
    for (int row : path) {
        // Each index becomes the parent of the next row: {2, 0} is the first child of the third
        // top-level row.
        index = model->index(row, 0, index);
        if (!index.isValid())
            return {};
    }
    return index;
}

void setSelectedIndexPaths(QItemSelectionModel *selection, const QList<IndexPath> &paths)
{
    if (!selection)
        return;
    QItemSelection rows;
    for (const IndexPath &path : paths) {
        const QModelIndex index = modelIndexAtIndexPath(selection->model(), path);
        if (index.isValid())
            rows.select(index, index);
    }
    selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace rztree
