#pragma once

#include <QAbstractItemModel>

#include <memory>
#include <vector>

class KWPDFDocument;
class KWPDFFolder;
class KWPDFFSNode;

// The one model of a portfolio's folder tree that the icon, list and column
// views all show: the root folder is the invalid index, every folder and
// file a row below its folder. Columns: name (with its icon), size, kind.
// Only folder names are editable; an edit is handed on as renameRequested,
// the model itself never changes the tree. Call treeChanged() after any
// change of the tree.
class RZCollectionTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { NameColumn, SizeColumn, KindColumn, ColumnCount };

    explicit RZCollectionTreeModel(std::shared_ptr<KWPDFDocument> document, QObject *parent = nullptr);
    ~RZCollectionTreeModel() override;

    std::shared_ptr<KWPDFFolder> rootFolder() const;
    // The node of an index (the root folder for the invalid index).
    std::shared_ptr<KWPDFFSNode> nodeForIndex(const QModelIndex &index) const;
    // The index of a node in the tree (invalid for the root or a node not in it).
    QModelIndex indexForNode(const std::shared_ptr<KWPDFFSNode> &node, int column = 0) const;
    // Names may have changed: views repaint. Folders or files added or
    // removed: the model is reset.
    void treeChanged();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The user finished editing a folder's name.
    void renameRequested(const std::shared_ptr<KWPDFFolder> &folder, const QString &name);

private:
    std::vector<const KWPDFFSNode *> shape() const;
    KWPDFFSNode *raw(const QModelIndex &index) const;

    std::shared_ptr<KWPDFDocument> m_document;
    std::vector<const KWPDFFSNode *> m_shape;
};
