#pragma once

#include <QAbstractListModel>

class RZFormFieldsViewController;

// The form-field list's rows as the list view sees them, read from its
// controller; dragging a field row carries the row's number in a private
// type, and the controller decides where it may land.
class RZFormFieldsListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit RZFormFieldsListModel(RZFormFieldsViewController *owner);

    void reload();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

private:
    RZFormFieldsViewController *m_owner;
    mutable QByteArray m_dragToken;
};
