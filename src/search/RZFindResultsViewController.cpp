/*
 * Lists the hits of a search in a two-column table and keeps its selected row in step with the
 * search controller. Observers set up in setSearchController reload the row count and header when
 * results change, then restore or choose a row. A selection change in the table travels the other
 * way, through tableViewSelectionDidChange to the controller. The flags m_following and
 * m_automatic tell that method where a change came from, so code that selects rows has to set the
 * right one or count as the user.
 */
#include "search/RZFindResultsViewController.h"

#include "foundation/RZLocalizedString.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "platform/NotificationCenter.h"
#include "search/RZSearchController.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
// One handler shared by all instances. The function-local static is built on first use, so it
// cannot be reached before it is constructed.
std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

void beep()
{
    if (beepHandler())
        beepHandler()();
    else
        QApplication::beep();
}

// Draws the context column's rich text (the hit in bold).
class ContextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString html = opt.text;
        // The style draws the background and selection without the text; otherwise the raw markup
        // would show beneath the rich text.
        opt.text.clear();
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setDocumentMargin(1);
        doc.setHtml(html);
        painter->save();
        painter->translate(opt.rect.topLeft());
        // The clip starts at (0, 0), so it must follow the translate to the cell's corner. It cuts
        // long context at the cell's edge.
        painter->setClipRect(QRect(QPoint(), opt.rect.size()));
        doc.drawContents(painter);
        painter->restore();
    }
};
} // namespace

// The rows of the search controller as the table asks for them.
class RZFindResultsModel : public QAbstractTableModel {
public:
    explicit RZFindResultsModel(QObject *parent) : QAbstractTableModel(parent) {}
    QPointer<RZSearchController> controller;
    QString header;
    // The count last announced to the view. It changes only inside a model reset, so the view
    // never sees rows appear or vanish unannounced.
    int rows = 0;

    void reload()
    {
        beginResetModel();
        rows = controller && controller->search() ? controller->search()->searchResultCount() : 0;
        endResetModel();
    }
    // A table has no child rows, so a valid parent yields 0.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!controller || role != Qt::DisplayRole || index.row() >= rows)
            return {};
        return controller->searchResultObjectValueForColumn(index.column(), index.row());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? RZLocalizedString(QStringLiteral("Page")) : header;
    }
    void setHeader(const QString &text)
    {
        header = text;
        emit headerDataChanged(Qt::Horizontal, 1, 1);
    }
};

void RZFindResultsViewController::setBeepHandler(std::function<void()> handler)
{
    beepHandler() = std::move(handler);
}

RZFindResultsViewController::RZFindResultsViewController(QWidget *parent)
    : RZViewController(parent), m_table(new QTableView(this)), m_model(new RZFindResultsModel(this)),
      m_searchSummaryFormat(RZLocalizedString(QStringLiteral("%1 hits")))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    m_table->setObjectName(QStringLiteral("findResultsTable"));
    m_table->setModel(m_model);
    // The view does not take ownership of a delegate, so the table is also made its parent.
    m_table->setItemDelegateForColumn(1, new ContextDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->resizeSection(0, 48);
    m_table->setWordWrap(false);
    // setModel installs a new selection model, so this connection has to come after it.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
}

RZFindResultsViewController::~RZFindResultsViewController() = default;

QWidget *RZFindResultsViewController::initialKeyView() const
{
    return m_table;
}

void RZFindResultsViewController::setSearchController(RZSearchController *controller)
{
    // Cleared up front because the block below refills the tokens only when the new controller has
    // a search.
    m_willChange = {};
    m_didChange = {};
    m_selectionDidChange = {};
    m_searchController = controller;
    m_model->controller = controller;
    if (RZPDFDocumentSearch *search = controller ? controller->search() : nullptr) {
        platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
        m_willChange = center.addObserver(RZSearchControllerResultsWillChangeNotification, search,
                                          [this](const platform::Notification &) { searchResultsWillChange(); });
        m_didChange = center.addObserver(RZSearchControllerResultsDidChangeNotification, search,
                                         [this](const platform::Notification &) { searchResultsDidChange(); });
        // This one is posted by the controller, while the two above are posted by its search,
        // hence the different sender.
        m_selectionDidChange = center.addObserver(
            RZSearchControllerSelectionDidChangeNotification, controller, [this](const platform::Notification &n) {
                searchSelectionDidChange(n.userInfo.value(RZSearchControllerSelectedRowKey).toInt());
            });
    }
    // Called by hand because the new search may already have results, and a null controller must
    // empty the table.
    searchResultsDidChange();
}

QString RZFindResultsViewController::searchSummary() const
{
    return m_model->header;
}

int RZFindResultsViewController::selectedRow() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void RZFindResultsViewController::setSelectedRow(int row)
{
    if (row < 0 || row >= m_model->rows) {
        beep();
        return;
    }
    // Neither flag is set here, so the controller hears of this as a choice by the user.
    m_table->selectRow(row);
    m_table->scrollTo(m_model->index(row, 0));
}

void RZFindResultsViewController::selectRowQuietly(int row)
{
    // Without the flag the selection would be sent back to the controller that just asked for it.
    m_following = true;
    m_table->selectRow(row);
    m_table->scrollTo(m_model->index(row, 0));
    m_following = false;
}

void RZFindResultsViewController::searchResultsWillChange()
{
    // A new search: its first hit is chosen afresh when the rows come.
    if (window() && window()->isActiveWindow()) {
        m_following = true;
        m_table->clearSelection();
        m_following = false;
    }
}

void RZFindResultsViewController::searchResultsDidChange()
{
    const RZPDFDocumentSearch *search = m_searchController ? m_searchController->search() : nullptr;
    const int count = search ? search->searchResultCount() : 0;
    m_model->setHeader(!search || !search->hasSearchString() ? QString()
                       : count == 1                          ? RZLocalizedString(QStringLiteral("%1 hit")).arg(count)
                                                             : m_searchSummaryFormat.arg(count));
    // Read before the reload, since a model reset drops the selection.
    const int kept = selectedRow();
    m_following = true;
    m_model->reload();
    m_following = false;
    // With row 4 selected, 10 new rows keep row 4 without telling the controller. With only 3 new
    // rows, row 0 is chosen instead and reported as automatic.
    if (kept >= 0 && kept < m_model->rows) {
        selectRowQuietly(kept);
    } else if (m_model->rows > 0) {
        m_automatic = true;
        m_table->selectRow(0);
        m_automatic = false;
    }
}

void RZFindResultsViewController::searchSelectionDidChange(int row)
{
    // With no rows the upper bound below would be -1, under the lower bound, which std::clamp does
    // not allow.
    if (m_model->rows == 0)
        return;
    // Row 7 of 5 rows becomes row 4.
    row = std::clamp(row, 0, m_model->rows - 1);
    if (row != selectedRow())
        selectRowQuietly(row);
}

void RZFindResultsViewController::tableViewSelectionDidChange()
{
    if (m_following || !m_searchController || !m_searchController->search())
        return;
    const int row = selectedRow();
    // Checks the search's live count, not the model's, because the rows on show may be older than
    // the results. A cleared selection gives -1 and stops here too.
    if (row >= 0 && row < m_searchController->search()->searchResultCount())
        m_searchController->selectDocumentForRow(row, !m_automatic);
}
