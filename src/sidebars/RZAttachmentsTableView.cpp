/*
 * Turns a drag of selected rows into files on disk: mimeData() passes the row numbers to
 * writeFiles, and the paths it answers travel as local file URLs, offered for copying only.
 */
#include "sidebars/RZAttachmentsTableView.h"

#include <QMimeData>
#include <QUrl>

RZAttachmentsTableView::RZAttachmentsTableView(QWidget *parent) : QListWidget(parent)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

QStringList RZAttachmentsTableView::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *RZAttachmentsTableView::mimeData(const QList<QListWidgetItem *> &items) const
{
    QList<int> rows;
    for (QListWidgetItem *item : items)
        rows << row(item);
    const QStringList paths = writeFiles ? writeFiles(rows) : QStringList();
    // A null result tells Qt there is nothing to drag, so a failed write starts none.
    if (paths.isEmpty())
        return nullptr;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

Qt::DropActions RZAttachmentsTableView::supportedDropActions() const
{
    return Qt::CopyAction;
}
