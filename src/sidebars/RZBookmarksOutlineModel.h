#pragma once

#include <QAbstractItemModel>

#include <functional>
#include <memory>

class KWPDFOutline;

// The engine outline as a Qt item model: one column, the entries' titles,
// editable in place. The model keeps no copy of the tree; it follows the
// engine's one-at-a-time change signals of every entry it shows, so views
// see exact insertions and removals for each edit, whoever made it. Drags
// carry a private type naming the drag: the rows dragged are remembered by
// the owner, never read back from the drag.
class RZBookmarksOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static const QString mimeType; // "application/x-ledrin-toc"
    using OutlinePtr = std::shared_ptr<KWPDFOutline>;

    explicit RZBookmarksOutlineModel(QObject *parent = nullptr);
    ~RZBookmarksOutlineModel() override;

    OutlinePtr root() const { return m_root; }
    void setRoot(const OutlinePtr &root);

    OutlinePtr entry(const QModelIndex &index) const;
    // Null entries and entries outside the tree give the invalid index.
    QModelIndex indexOf(const OutlinePtr &entry) const;
    QModelIndex indexOf(const KWPDFOutline *entry) const;
    // Under the root (detached entries are not).
    bool contains(const KWPDFOutline *entry) const;

    // The owner's answers for dragging and dropping: may these rows be
    // dragged (they are remembered as the drag's rows), may they land at
    // `row` of `parent` (-1: onto parent), and the drop itself.
    std::function<bool(const QModelIndexList &rows)> startDrag;
    std::function<bool(const QModelIndex &parent, int row)> canDrop;
    std::function<bool(const QModelIndex &parent, int row)> drop;
    // A title typed in the list (the owner records the undo); without it
    // the title is set as it is.
    std::function<void(const OutlinePtr &entry, const QString &title)> rename;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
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
    void follow(KWPDFOutline *entry, int depth = 0);
    KWPDFOutline *node(const QModelIndex &index) const;
    QModelIndex indexOfNode(KWPDFOutline *node) const;
    void aboutToInsert(int index);
    void inserted(int index);
    void aboutToRemove(int index);
    void removed(int index);
    void aboutToReset();
    void reset();
    void titleChanged();

    OutlinePtr m_root;
    int m_resetting = 0;
    mutable QByteArray m_dragToken;
    mutable int m_dragSerial = 0;
};
