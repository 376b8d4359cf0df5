/*
 * Holds the rows that the annotation list shows and turns each one into a two-line text, an icon
 * and the values of the custom roles. Rows enter in batches through append and leave together
 * through clear; the begin and end calls around both changes let attached views follow. The bounds
 * check in row also guards data.
 */
#include "sidebars/RZAnnotationsListModel.h"
#include "sidebars/RZAnnotationTypeIcons.h"

#include "foundation/RZLocalizedString.h"

#include <QLocale>

RZAnnotationsListModel::RZAnnotationsListModel(QObject *parent) : QAbstractListModel(parent) {}

void RZAnnotationsListModel::clear()
{
    // An empty model is left alone, so views get no needless reset.
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void RZAnnotationsListModel::append(std::vector<Row> rows)
{
    if (rows.empty())
        return;
    // The range is inclusive and announced before the rows change: with 5 rows present and 3
    // coming it is 5 to 7.
    beginInsertRows({}, count(), count() + int(rows.size()) - 1);
    for (Row &r : rows)
        m_rows.push_back(std::move(r));
    endInsertRows();
}

const RZAnnotationsListModel::Row *RZAnnotationsListModel::row(int index) const
{
    // An invalid QModelIndex has row -1 and so yields null here.
    return index >= 0 && index < count() ? &m_rows[size_t(index)] : nullptr;
}

int RZAnnotationsListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent has no children, which keeps the list flat.
    return parent.isValid() ? 0 : count();
}

QVariant RZAnnotationsListModel::data(const QModelIndex &index, int role) const
{
    const Row *r = row(index.row());
    if (!r)
        return {};
    const QString page = RZLocalizedString(QStringLiteral("Page %1")).arg(r->pageIndex + 1);
    switch (role) {
    case Qt::DisplayRole: {
        QStringList head{page};
        if (r->annotation) {
            if (!r->author.isEmpty())
                head << r->author;
            if (r->modified.isValid())
                head << QLocale().toString(r->modified, QLocale::ShortFormat);
        }
        // The text on one line below the heading: every row is two lines high.
        return head.join(QStringLiteral(" · ")) + QLatin1Char('\n') + r->text.simplified();
    }
    case Qt::DecorationRole:
        return r->annotation ? RZAnnotationTypeIcons::iconForType(r->annotationType)
                             : RZAnnotationTypeIcons::textObjectIcon();
    case Qt::ToolTipRole:
    case TextRole:
        return r->text;
    case PageRole:
        return page;
    case AuthorRole:
        return r->author;
    case ModifiedRole:
        return r->modified;
    default:
        return {};
    }
}
