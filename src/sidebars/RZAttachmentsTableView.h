#pragma once

#include <QListWidget>

#include <functional>

// The attachments list: rows dragged out become the files themselves (a
// list of file URLs), written by the owner when the drag starts.
class RZAttachmentsTableView : public QListWidget {
    Q_OBJECT
public:
    explicit RZAttachmentsTableView(QWidget *parent = nullptr);

    // Writes the files of the rows and answers their paths (none: no drag).
    std::function<QStringList(const QList<int> &rows)> writeFiles;

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
    Qt::DropActions supportedDropActions() const override;
};
