#pragma once

#include <QAbstractListModel>
#include <QDateTime>

#include <memory>
#include <vector>

class RZPDFImprint;

// The rows of the annotation list: page by page in page-object order, each
// with its kind icon, page, author, date and text. Changed on the main thread only.
class RZAnnotationsListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        int pageIndex = 0;
        QString text;
        std::weak_ptr<RZPDFImprint> object;
        bool annotation = false;
        // The engine's annotation type (annotations only): the row's kind icon.
        int annotationType = 0;
        QString author;
        QDateTime modified;
    };
    enum Roles { PageRole = Qt::UserRole + 1, AuthorRole, ModifiedRole, TextRole };

    explicit RZAnnotationsListModel(QObject *parent = nullptr);

    void clear();
    // Rows come in list order: appended at the end.
    void append(std::vector<Row> rows);
    const Row *row(int index) const;
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::vector<Row> m_rows;
};
