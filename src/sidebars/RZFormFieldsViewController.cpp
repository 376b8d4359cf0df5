/*
 * Lists the document's form fields grouped by page and keeps the list's selection and the document
 * view's in step. recomputeAndReloadTable flattens the pages' imprints into m_rows, a header row
 * before each page's fields, which the list model reads back through the row accessors. Picking a
 * row navigates the document view, and a selection made there picks the row;
 * m_skipUpdatingSelection stops the second from setting off the first. Drops pass through
 * validateDrop and acceptDrop, which reorder the page's imprints and rebuild the list. While the
 * list is shown, the view's form numbers are switched on, and the earlier setting is put back
 * afterwards.
 */
#include "sidebars/RZFormFieldsViewController.h"

#include "editing/RZPDFDocDisplayArrangement.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "sidebars/RZFormFieldsListModel.h"
#include "sidebars/RZSidebarTabSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

using Kind = RZPDFImprint::Kind;

// Widgets with exactly these field names are left out of the list by supportedWidget, whatever
// their kind.
const QStringList RZFormFieldsViewController::identificationFieldNames{
    QStringLiteral("com.ledrin.docID"),    QStringLiteral("com.vestrel.docID"), QStringLiteral("com.ledrin.docTitle"),
    QStringLiteral("com.vestrel.docTitle"), QStringLiteral("com.ulmex.docID"), QStringLiteral("com.ulmex.docTitle")};
const QString RZFormFieldsViewController::dragType = QStringLiteral("application/x-ledrin-formfieldrow");

namespace {
bool supportedWidget(const RZPDFImprint &object)
{
    const Kind kind = object.kind();
    return (kind == Kind::WidgetText || kind == Kind::WidgetButton || kind == Kind::WidgetChoice)
           && !RZFormFieldsViewController::identificationFieldNames.contains(object.fieldName());
}
} // namespace

RZFormFieldsViewController::RZFormFieldsViewController(QWidget *parent) : RZViewController(parent)
{
    setTitle(RZLocalizedTitle(QStringLiteral("Form Fields")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new RZFormFieldsListModel(this);
    m_table = new QTreeView(this);
    m_table->setObjectName(QStringLiteral("formFieldsTable"));
    m_table->setHeaderHidden(true);
    m_table->setRootIsDecorated(false);
    m_table->setItemsExpandable(false);
    m_table->setModel(m_model);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    m_table->setDropIndicatorShown(true);
    m_table->setDragDropMode(QAbstractItemView::DragDrop);
    m_table->setDefaultDropAction(Qt::MoveAction);
    layout->addWidget(m_table);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RZFormFieldsViewController::tableSelectionChanged);
    // Each start() restarts the single shot, so the rebuild runs 200 ms after the last notice of a
    // burst.
    m_rebuild = new QTimer(this);
    m_rebuild->setSingleShot(true);
    m_rebuild->setInterval(200);
    connect(m_rebuild, &QTimer::timeout, this, &RZFormFieldsViewController::recomputeAndReloadTable);
}

RZFormFieldsViewController::~RZFormFieldsViewController()
{
    // Covers destruction while the list is still shown; after a hide the pointer is null and the
    // setting is already back.
    if (m_shownNumbersOn)
        m_shownNumbersOn->drawing().setViewFormNumbers(m_showedFormNumbers);
}

RZPDFDocument *RZFormFieldsViewController::document() const
{
    return rzsidebar::pdfDocument(representedObject());
}

RZPDFDocDisplay *RZFormFieldsViewController::docDisplay() const
{
    return rzsidebar::docDisplayOf(this);
}

void RZFormFieldsViewController::setRepresentedObject(platform::Document *doc)
{
    RZViewController::setRepresentedObject(doc);
    // Drops the subscription to the previous document first; with no new document none replaces
    // it.
    m_pagesObserver.reset();
    if (RZPDFDocument *d = document())
        m_pagesObserver = platform::NotificationCenter::defaultCenter().addObserver(
            RZPDFPagesChangedNotification, d, [this](const platform::Notification &) {
                // Rebuilt once a burst of changes is over, and only while shown.
                if (isVisible())
                    m_rebuild->start();
            });
    // The list stays empty until the next showEvent or pages-changed notice fills it.
    m_rows.clear();
    m_model->reload();
}

void RZFormFieldsViewController::showEvent(QShowEvent *event)
{
    RZViewController::showEvent(event);
    // Notices that came while the list was hidden started no rebuild, so each show reads the pages
    // again.
    recomputeAndReloadTable();
    RZPDFDocDisplay *view = docDisplay();
    // The earlier setting is saved only for a view not yet taken over. Saving it again on a
    // repeated show would record the true set below as the user's own choice.
    if (view && view != m_shownNumbersOn) {
        m_shownNumbersOn = view;
        m_showedFormNumbers = view->drawing().viewFormNumbers();
        m_selectionObserver = platform::NotificationCenter::defaultCenter().addObserver(
            RZPDFDocDisplaySelectionChangedNotification, view,
            [this](const platform::Notification &) { documentSelectionChanged(); });
    }
    if (view) {
        view->drawing().setViewFormNumbers(true);
        view->update();
    }
}

void RZFormFieldsViewController::hideEvent(QHideEvent *event)
{
    RZViewController::hideEvent(event);
    if (m_shownNumbersOn) {
        m_shownNumbersOn->drawing().setViewFormNumbers(m_showedFormNumbers);
        m_shownNumbersOn->update();
        m_selectionObserver.reset();
        // Clearing the pointer makes the next show save the setting and subscribe again.
        m_shownNumbersOn = nullptr;
    }
}

// A row without a field is a page header. A row out of range is not a header either, so callers
// that need a field must still check fieldOfRow.
bool RZFormFieldsViewController::isGroupRow(int row) const
{
    return row >= 0 && row < rowCount() && !m_rows[size_t(row)].field;
}

// Page numbers count from 1, which leaves 0 to mean a row out of range.
int RZFormFieldsViewController::pageNumberOfRow(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].pageNumber : 0;
}

std::shared_ptr<RZPDFImprint> RZFormFieldsViewController::fieldOfRow(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].field : nullptr;
}

QString RZFormFieldsViewController::rowText(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const Row &r = m_rows[size_t(row)];
    if (r.field)
        return r.field->fieldName();
    const int count = r.pageNumber - 1 < int(m_fieldsOnPage.size()) ? m_fieldsOnPage[size_t(r.pageNumber - 1)] : 0;
    return RZLocalizedString(QStringLiteral("Page %1")).arg(r.pageNumber) + QStringLiteral("    ")
           + RZLocalizedString(QStringLiteral("%1 fields")).arg(count);
}

void RZFormFieldsViewController::recomputeAndReloadTable()
{
    // A rebuild still waiting on the timer would only repeat this one.
    m_rebuild->stop();
    const QModelIndex current = m_table->currentIndex();
    // The field itself is remembered, not its row number, since rows may shift in the rebuild.
    const auto remembered = current.isValid() && m_table->selectionModel()->isSelected(current)
                                ? fieldOfRow(current.row())
                                : nullptr;
    m_rows.clear();
    m_fieldsOnPage.clear();
    if (RZPDFDocument *d = document()) {
        std::vector<std::vector<std::shared_ptr<RZPDFImprint>>> byPage(size_t(d->pageCount()));
        for (int i = 0; i < d->pageCount(); ++i) {
            const RZPDFPagePtr page = d->pageAtIndex(i);
            for (const RZPDFImprintPtr &object : page->imprints()) {
                if (!object || !supportedWidget(*object))
                    continue;
                // A field is filed under the page it names as its own, and under the page being
                // walked only if it names none; an index outside the document drops it.
                const RZPDFPagePtr owner = object->page();
                const int at = owner ? owner->pageIndex() : i;
                if (at >= 0 && at < int(byPage.size()))
                    byPage[size_t(at)].push_back(object);
            }
        }
        // Pages with 2, 0 and 1 fields give m_fieldsOnPage {2, 0, 1} and five rows: header 1, two
        // fields, header 3, one field. The empty page gets no header but keeps its count, because
        // rowText indexes the counts by page number minus one.
        for (size_t i = 0; i < byPage.size(); ++i) {
            m_fieldsOnPage.push_back(int(byPage[i].size()));
            if (byPage[i].empty())
                continue;
            m_rows.push_back({int(i) + 1, nullptr});
            for (const auto &field : byPage[i])
                m_rows.push_back({int(i) + 1, field});
        }
    }
    // Keeps a selection change caused by the reset from moving the document view.
    m_skipUpdatingSelection = true;
    m_model->reload();
    m_skipUpdatingSelection = false;
    if (remembered)
        selectRowWithWidget(remembered);
}

void RZFormFieldsViewController::tableSelectionChanged()
{
    if (m_skipUpdatingSelection)
        return;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    RZPDFDocDisplay *view = docDisplay();
    if (rows.isEmpty() || !view)
        return;
    const int row = rows.first().row();
    if (isGroupRow(row)) {
        view->navigation().gotoPageNo(pageNumberOfRow(row) - 1);
        return;
    }
    const auto field = fieldOfRow(row);
    const RZPDFPagePtr page = field ? field->page() : nullptr;
    if (!page)
        return;
    view->navigation().gotoPageNo(page->pageIndex());
    view->toolPalette().setPaletteItemSelects();
    // The row is already selected by now, so documentSelectionChanged finds its field matching and
    // leaves the list alone.
    view->selection().select({field});
    view->navigation().centerSelectionInVisibleArea();
}

// Matches by pointer and leaves the selection alone when nothing matches. The field must not be
// null, since header rows hold a null field and the first would match.
void RZFormFieldsViewController::selectRowWithWidget(const std::shared_ptr<RZPDFImprint> &field)
{
    for (int r = 0; r < rowCount(); ++r) {
        if (m_rows[size_t(r)].field == field) {
            m_skipUpdatingSelection = true;
            m_table->selectionModel()->setCurrentIndex(m_model->index(r), QItemSelectionModel::ClearAndSelect);
            m_table->scrollTo(m_model->index(r));
            m_skipUpdatingSelection = false;
            return;
        }
    }
}

void RZFormFieldsViewController::documentSelectionChanged()
{
    RZPDFDocDisplay *view = docDisplay();
    if (!view)
        return;
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    const int r = selected.isEmpty() ? -1 : selected.first().row();
    for (const RZPDFImprintPtr &object : view->selection().selection()) {
        if (!object || !supportedWidget(*object))
            continue;
        // Moves the list only when no row is selected or the selected row holds another field. An
        // empty document selection leaves the row as it is.
        if (r == -1 || (r >= 0 && r < rowCount() && fieldOfRow(r) != object)) {
            selectRowWithWidget(object);
            return;
        }
    }
}

// row is the gap's index, before the row of that number; k is the row used to judge it. Take
// header 0, fields 1 to 3, header 4 and field 5, with row 1 dragged. Gap 3 is accepted. Gap 4 hits
// a header, steps back to field 3 and is accepted. Gap 2 is refused as source + 1, gap 0 steps
// back to -1 and is refused, and gap 6 becomes row 5, a field of another page, and is refused.
bool RZFormFieldsViewController::validateDrop(int source, int row) const
{
    const int n = rowCount();
    if (source < 0 || source >= n || isGroupRow(source))
        return false;
    int k = row < 0 || row >= n ? n - 1 : row;
    if (isGroupRow(k))
        k -= 1;
    if (k < 0 || k == source || k == source + 1)
        return false;
    const auto a = fieldOfRow(source), b = fieldOfRow(k);
    return a && b && a->page() == b->page();
}

bool RZFormFieldsViewController::acceptDrop(int source, int row)
{
    RZPDFDocDisplay *view = docDisplay();
    const auto field = fieldOfRow(source);
    if (!view || !field || !validateDrop(source, row))
        return false;
    const int n = rowCount();
    // Null means that no field of this page follows the gap: it lies at the end of the list or
    // just before a header.
    const auto before = row < 0 || row >= n || isGroupRow(row) ? nullptr : fieldOfRow(row);
    RZPDFDocDisplayArrangement::of(*view).moveImprintAbove(field, before);
    // The pages-changed notice rebuilds too; the list is right at once.
    recomputeAndReloadTable();
    // The field has a new row number after the rebuild, so it is found again by pointer.
    selectRowWithWidget(field);
    return true;
}
