/*
 * Fills the list in two stages and acts on the rows selected in it. startGatheringImprints
 * snapshots the filters and pages and submits a worker, which reports page indices to receive; the
 * zero-interval timer m_slice then has processPending turn them into rows. Both stages share
 * m_pending and m_runPages, and cancelRun must empty these before a new run fills them. Page
 * changes reach this path through the m_schedule timer, filter changes directly. Selecting,
 * copying and deleting work on the model's rows, whose weak object pointers must be locked before
 * use.
 */
#include "sidebars/RZAnnotationsViewController.h"

#include "editing/RZPDFDocDisplayInsertion.h"
#include "editing/RZPDFDocDisplayNotes.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/ActionInfo.h"
#include "platform/ActionState.h"
#include "platform/WorkLane.h"
#include "platform/WorkRoad.h"
#include "platform/UserDefaults.h"
#include "sidebars/RZAnnotationsListModel.h"
#include "sidebars/RZSidebarTabSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <utility>

using Kind = RZPDFImprint::Kind;

// The order binds several places together: position n here is menu tag n + 1, title n in the
// constructor, the value n that filterOf returns and element n of m_filters. showLinks, for
// example, is position 3 and tag 4. A new key has to be entered in all of them at the same
// position.
const QStringList RZAnnotationsViewController::filterKeys{
    QStringLiteral("showTexts"),      QStringLiteral("showNotes"),       QStringLiteral("showComments"),
    QStringLiteral("showLinks"),      QStringLiteral("showHighlights"),  QStringLiteral("showAttachments"),
    QStringLiteral("showSounds")};

namespace {

// Both lie outside the filter tags 1 to 7, so one menu and one handler can serve all the items.
constexpr int allOffTag = 100, allOnTag = 101;
// A report of a run's progress at most this often.
constexpr int reportMs = 200;
// Main-thread work on found objects per turn of the event loop.
constexpr int sliceMs = 8;

// The filter (0-based index into filterKeys) of a listed class; -1 for the
// classes the list never shows (the class must match exactly).
int filterOf(Kind kind)
{
    // The results index m_filters without a further bounds check, so they must stay below the
    // number of filterKeys.
    switch (kind) {
    case Kind::Text: return 0;
    case Kind::AnnotationText:
    case Kind::AnnotationInk:
    case Kind::AnnotationLine:
    case Kind::AnnotationPolygon:
    case Kind::AnnotationShape:
    case Kind::AnnotationStamp: return 1;
    case Kind::AnnotationFreeText: return 2;
    case Kind::AnnotationLink: return 3;
    case Kind::AnnotationMarkup:
    case Kind::AnnotationCaret: return 4;
    case Kind::AnnotationFileAttachment: return 5;
    case Kind::AnnotationSound: return 6;
    default: return -1;
    }
}

// Drawings, attachments and sounds are there on the page whether or not
// they carry a text; a text object, note or mark without one shows nothing.
bool listedWithoutText(Kind kind)
{
    switch (kind) {
    case Kind::AnnotationInk:
    case Kind::AnnotationLine:
    case Kind::AnnotationPolygon:
    case Kind::AnnotationShape:
    case Kind::AnnotationStamp:
    case Kind::AnnotationFileAttachment:
    case Kind::AnnotationSound: return true;
    default: return false;
    }
}

// Null for an object that is not an RZPDFAnnotation. Callers use that null to tell annotations
// from text objects.
std::shared_ptr<KWPDFAnnotation> engineAnnotation(const RZPDFImprint &object)
{
    const auto *annotation = dynamic_cast<const RZPDFAnnotation *>(&object);
    return annotation ? annotation->pdfAnnotation() : nullptr;
}

} // namespace


void RZAnnotationsViewController::registerDefaults()
{
    platform::UserDefaults::standardUserDefaults().registerDefaults({
        {QStringLiteral("showTexts"), true},
        {QStringLiteral("showNotes"), true},
        {QStringLiteral("showComments"), true},
        {QStringLiteral("showLinks"), false},
        {QStringLiteral("showHighlights"), false},
        {QStringLiteral("showAttachments"), true},
        {QStringLiteral("showSounds"), true},
    });
}

RZAnnotationsViewController::RZAnnotationsViewController(QWidget *parent)
    : RZViewController(parent), m_lane(platform::WorkRoad::shared())
{
    // Comes before updateFilterMenu below, which reads these keys to set the check marks.
    registerDefaults();
    setTitle(RZLocalizedTitle(QStringLiteral("Annotations")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *head = new QHBoxLayout;
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("annotationsSummary"));
    // Counts and what the filter hides, in any language: the sidebar keeps
    // its width.
    m_summary->setWordWrap(true);
    m_filterButton = new QToolButton(this);
    m_filterButton->setObjectName(QStringLiteral("notesFilterButton"));
    m_filterButton->setText(RZLocalizedTitle(QStringLiteral("Show")));
    m_filterButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_filterButton);
    const char *titles[] = {"Text Boxes", "Notes and Drawings", "Comments", "Links", "Highlights", "Attachments",
                            "Sounds"};
    // Tag 1 takes titles[0] and tag 7 takes titles[6]; filterNoteType uses the same offset into
    // filterKeys.
    for (int tag = 1; tag <= 7; ++tag) {
        QAction *item = menu->addAction(RZLocalizedTitle(QString::fromLatin1(titles[tag - 1])));
        item->setCheckable(true);
        platform::setActionTag(item, tag);
        connect(item, &QAction::triggered, this, [this, tag] { filterNoteType(tag); });
    }
    menu->addSeparator();
    for (int tag : {allOffTag, allOnTag}) {
        QAction *item = menu->addAction(RZLocalizedTitle(tag == allOffTag ? QStringLiteral("Hide All")
                                                                          : QStringLiteral("Show All")));
        platform::setActionTag(item, tag);
        connect(item, &QAction::triggered, this, [this, tag] { filterNoteType(tag); });
    }
    m_filterButton->setMenu(menu);
    head->addWidget(m_summary, 1);
    head->addWidget(m_filterButton);
    layout->addLayout(head);

    m_model = new RZAnnotationsListModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("imprintsTable"));
    m_list->setModel(m_model);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Two lines a row (the page, author and date, then the text): rows of
    // one height keep long lists cheap to lay out.
    m_list->setUniformItemSizes(true);
    m_list->setIconSize(QSize(24, 24));
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    // Lets eventFilter see Return and Delete before the list view handles them.
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChangedAndSwitchFocus(false); });
    connect(m_list, &QListView::doubleClicked, this, [this] { selectionChangedAndSwitchFocus(true); });

    m_schedule = new QTimer(this);
    m_schedule->setSingleShot(true);
    // Starting a running QTimer restarts it, so a burst of page changes leads to one gathering,
    // 100 ms after the last of them.
    m_schedule->setInterval(100);
    connect(m_schedule, &QTimer::timeout, this, &RZAnnotationsViewController::scheduleGatheringImprints);
    m_slice = new QTimer(this);
    m_slice->setSingleShot(true);
    // A zero interval fires once the events already waiting are handled, so input and painting get
    // their turn between two slices.
    m_slice->setInterval(0);
    connect(m_slice, &QTimer::timeout, this, &RZAnnotationsViewController::processPending);

    addCommands({
        {QStringLiteral("copy:"), {[this](QAction *s) { copy(s); }, [this](platform::ActionState &s) {
                                       s.title = RZLocalizedTitle(QStringLiteral("Copy as Text"));
                                       s.enabled = canCopy();
                                   }}},
        {QStringLiteral("delete:"), {[this](QAction *s) { deleteSelection(s); }, [this](platform::ActionState &s) {
                                         // Looks at the selection alone; the permission is dealt
                                         // with in deleteSelection when the command runs.
                                         s.enabled = !m_list->selectionModel()->selectedRows().isEmpty();
                                     }}},
    });
    updateFilterMenu();
    updateSummary();
}

RZAnnotationsViewController::~RZAnnotationsViewController()
{
    // A running worker stops after the page it is on; what it posts goes
    // with the lane.
    cancelRun();
}

void RZAnnotationsViewController::cancelRun()
{
    // What the run's worker found and still posts is dropped.
    m_lane.advance();
    // Gives up the controller's hold on the work item. The pages and indices go with it, as the
    // indices mean nothing without the run's own page list.
    m_worker.reset();
    m_runPages.clear();
    m_pending.clear();
    m_pendingAt = 0;
}

RZPDFDocument *RZAnnotationsViewController::document() const
{
    return rzsidebar::pdfDocument(representedObject());
}

RZPDFDocDisplay *RZAnnotationsViewController::docDisplay() const
{
    return rzsidebar::docDisplayOf(this);
}

void RZAnnotationsViewController::setRepresentedObject(platform::Document *doc)
{
    // Must come first, since document() below is derived from the represented object.
    RZViewController::setRepresentedObject(doc);
    m_pagesObserver.reset();
    // What the run's worker still posts finds no pages to list.
    cancelRun();
    // The cancelled run can no longer deliver its final report, so without this isIdle would stay
    // false.
    m_runDone = true;
    m_model->clear();
    // No run starts here. The flag makes viewWillAppear start one; for a visible view, a page
    // change does so through the timer.
    m_outOfDate = true;
    if (RZPDFDocument *d = document())
        m_pagesObserver = platform::NotificationCenter::defaultCenter().addObserver(
            RZPDFPagesChangedNotification, d, [this](const platform::Notification &) { m_schedule->start(); });
}

void RZAnnotationsViewController::viewWillAppear()
{
    RZViewController::viewWillAppear();
    if (m_outOfDate)
        startGatheringImprints();
}

bool RZAnnotationsViewController::isIdle() const
{
    // The timer counts too: after a last report without pages nothing is pending, yet a slice is
    // still due that will emit gatheringFinished.
    return m_runDone && m_pendingAt >= m_pending.size() && !m_slice->isActive();
}

void RZAnnotationsViewController::scheduleGatheringImprints()
{
    RZPDFDocument *d = document();
    if (!d)
        return;
    // Off screen or while reverting: try again shortly; gathered once shown.
    if (!isVisible() || d->isReverting()) {
        // A hidden view just keeps the flag, which viewWillAppear acts on. While the document is
        // reverting, the timer is started again as well, so this check repeats every 100 ms until
        // the revert is over.
        m_outOfDate = true;
        if (d->isReverting())
            m_schedule->start();
        return;
    }
    recomputeActiveResults();
}

void RZAnnotationsViewController::recomputeActiveResults()
{
    m_outOfDate = true;
    startGatheringImprints();
}

void RZAnnotationsViewController::startGatheringImprints()
{
    m_outOfDate = false;
    ++m_run;
    // Has to run before m_runPages is filled below, because it clears that list, and before the
    // new work is submitted, because it advances the lane.
    cancelRun();
    m_masked = 0;
    m_model->clear();
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    m_filters.clear();
    // One snapshot for the whole run: slices that run later use the same settings even if the
    // stored defaults change meanwhile.
    for (const QString &key : filterKeys)
        m_filters.push_back(defaults.boolForKey(key));
    RZPDFDocument *d = document();
    // Without pages there is no worker and no slice, so the end of the run is signalled right
    // here, before this method returns.
    if (!d || d->pageCount() == 0) {
        m_runDone = true;
        updateSummary();
        emit gatheringFinished();
        return;
    }
    m_runDone = false;
    // The worker finds the pages that hold objects from the engine's pages;
    // the pages' own object lists are built here, on the main thread.
    std::vector<std::weak_ptr<KWPDFPage>> engines;
    // Both lists get an entry for each page, null ones included, so that index i means the same
    // page to the worker and to processPending. Skipping a null page would shift the ones after
    // it.
    for (int i = 0; i < d->pageCount(); ++i) {
        m_runPages.push_back(d->pageAtIndex(i));
        engines.push_back(m_runPages.back() ? m_runPages.back()->pdfPage() : nullptr);
    }
    m_worker = m_lane.submit(
        [engines = std::move(engines), owner = this](const platform::WorkLane::Ticket &ticket) {
            // Runs only while the owner, which holds the lane, is there.
            const auto report = [&](std::vector<int> pages, bool done) {
                // Delivered through the ticket because receive changes members and starts a
                // QTimer, which belongs to the widget's thread. The lambda is mutable so that the
                // indices can be moved out of it.
                ticket.deliver([owner, pages = std::move(pages), done]() mutable {
                    owner->receive(std::move(pages), done);
                });
            };
            std::vector<int> found;
            QElapsedTimer sinceReport;
            sinceReport.start();
            for (size_t i = 0; i < engines.size(); ++i) {
                // Asked before each page, so a superseded run ends without a final report; the
                // newer run sends its own.
                if (!ticket.isCurrent())
                    return;
                // The worker holds the engine's pages weakly and locks one at a time. A page that
                // is gone by now counts as one without objects.
                const std::shared_ptr<KWPDFPage> engine = engines[i].lock();
                if (engine && engine->hasImprints())
                    found.push_back(int(i));
                // Hits are collected for at least 200 ms and then sent together, instead of one
                // delivery per page. The exchange leaves found empty, so no index is sent twice.
                if (sinceReport.elapsed() >= reportMs) {
                    report(std::exchange(found, {}), false);
                    sinceReport.restart();
                }
            }
            // Sent even when nothing is left over, because the done flag is what ends the run.
            report(std::move(found), true);
        },
        platform::WorkItem::QoS::Utility);
    updateSummary();
}

void RZAnnotationsViewController::receive(std::vector<int> pages, bool done)
{
    // A stale run's findings never get here: its generation has passed.
    m_pending.insert(m_pending.end(), pages.begin(), pages.end());
    if (done) {
        m_runDone = true;
        m_worker.reset();
    }
    updateSummary();
    // Started for an empty report too, since processPending is what emits gatheringFinished. A
    // timer that is already active will pick up the new indices by itself.
    if (!m_slice->isActive())
        m_slice->start();
}

void RZAnnotationsViewController::processPending()
{
    QElapsedTimer slice;
    slice.start();
    std::vector<RZAnnotationsListModel::Row> rows;
    const bool showHighlights = m_filters.size() > 4 && m_filters[4];
    // The clock is read between pages only: a page is listed whole, and one with many objects can
    // take the slice past 8 ms.
    while (m_pendingAt < m_pending.size() && slice.elapsed() < sliceMs) {
        const int pageIndex = m_pending[m_pendingAt++];
        const RZPDFPagePtr page = size_t(pageIndex) < m_runPages.size() ? m_runPages[size_t(pageIndex)] : nullptr;
        if (!page)
            continue;
        for (const RZPDFImprintPtr &object : page->imprints()) {
            // A null object and a class that is not listed both give -1 and are passed over
            // without being counted as hidden.
            const int filter = object ? filterOf(object->kind()) : -1;
            if (filter < 0)
                continue;
            if (!m_filters[size_t(filter)]) {
                // Counted for the summary's note on hidden items, unlike objects that are left out
                // for having no text.
                ++m_masked;
                continue;
            }
            const auto engine = engineAnnotation(*object);
            // A stamp called "Highlight" goes with the highlights.
            if (object->kind() == Kind::AnnotationStamp && engine
                && (engine->subject() == QLatin1String("Highlight") || engine->title() == QLatin1String("Highlight"))
                && !showHighlights) {
                ++m_masked;
                continue;
            }
            const QString text = object->displayStringRep();
            if (text.isEmpty() && !listedWithoutText(object->kind()))
                continue;
            RZAnnotationsListModel::Row row;
            row.pageIndex = pageIndex;
            row.text = text;
            // Stored as a weak pointer, so a row does not keep an object alive. The text, author
            // and date are copies taken now and stay readable without it.
            row.object = object;
            if (engine) {
                row.annotation = true;
                row.annotationType = engine->annotationType();
                row.author = engine->title();
                row.modified = engine->modified();
            }
            rows.push_back(std::move(row));
        }
    }
    // One insertion per slice spares the view a layout update for each row.
    m_model->append(std::move(rows));
    if (m_pendingAt >= m_pending.size()) {
        // Emptied only when every index is used up; until then m_pendingAt marks the place and
        // receive may append behind it. The pages are kept while the worker can still report
        // indices into them.
        m_pending.clear();
        m_pendingAt = 0;
        if (m_runDone)
            m_runPages.clear();
    } else {
        m_slice->start();
    }
    updateSummary();
    // True once per run: the worker's last report has come and no index is left. A single-shot
    // timer is already inactive when its slot runs, so m_slice does not stand in the way here.
    if (isIdle())
        emit gatheringFinished();
}

QString RZAnnotationsViewController::summary() const
{
    return m_summary->text();
}

void RZAnnotationsViewController::updateSummary()
{
    const int n = m_model->count();
    QString text = RZLocalizedString(n == 0   ? QStringLiteral("PDFItemsSummaryZero")
                                     : n == 1 ? QStringLiteral("PDFItemsSummarySingle")
                                              : QStringLiteral("PDFItemsSummaryMultiple"));
    // QString::arg warns when there is no placeholder, and a translation, say of the singular, may
    // leave the number out.
    text = text.contains(QLatin1String("%1")) ? text.arg(n) : text;
    if (m_masked) {
        const QString hidden = RZLocalizedString(m_masked == 1 ? QStringLiteral("PDFItemsHiddenSingle")
                                                               : QStringLiteral("PDFItemsHiddenMultiple"));
        // Nothing is put between the two parts, so the localized string has to bring its own
        // separator.
        text += hidden.contains(QLatin1String("%1")) ? hidden.arg(m_masked) : hidden;
    }
    m_summary->setText(text);
}

// --- filter -------------------------------------------------------------------------------------------

void RZAnnotationsViewController::updateFilterMenu()
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    bool allOn = true;
    for (QAction *item : m_filterButton->menu()->actions()) {
        const int tag = platform::actionTag(item);
        if (tag >= 1 && tag <= 7) {
            // setChecked does not emit triggered, so bringing the menu up to date does not call
            // filterNoteType again.
            item->setChecked(defaults.boolForKey(filterKeys[tag - 1]));
            allOn = allOn && item->isChecked();
        }
    }
    // A second pass, because allOn is known only after all seven filters are read. Just one of the
    // two items is visible: with a single filter off it is "Show All", with none off "Hide All".
    for (QAction *item : m_filterButton->menu()->actions()) {
        const int tag = platform::actionTag(item);
        if (tag == allOffTag)
            item->setVisible(allOn);
        else if (tag == allOnTag)
            item->setVisible(!allOn);
    }
}

void RZAnnotationsViewController::filterNoteType(int tag)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    if (tag == allOffTag || tag == allOnTag) {
        for (const QString &key : filterKeys)
            defaults.setBool(key, tag == allOnTag);
    } else if (tag >= 1 && tag <= 7) {
        const QString &key = filterKeys[tag - 1];
        // Flips the stored value rather than reading the menu item, so the method also works when
        // called without a click; updateFilterMenu then sets the check mark to match.
        defaults.setBool(key, !defaults.boolForKey(key));
    }
    updateFilterMenu();
    recomputeActiveResults();
}

// --- selection, copy, delete ------------------------------------------------------------------------

std::vector<std::shared_ptr<RZPDFImprint>> RZAnnotationsViewController::selectedImprints() const
{
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // The selection model gives no promise of list order, so the rows are sorted. Rows whose
    // object no longer exists drop out below, and the result can be shorter than the selection.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    std::vector<std::shared_ptr<RZPDFImprint>> out;
    for (const QModelIndex &i : rows)
        if (const auto *row = m_model->row(i.row()))
            if (auto object = row->object.lock())
                out.push_back(object);
    return out;
}

void RZAnnotationsViewController::selectionChangedAndSwitchFocus(bool focus)
{
    RZPDFDocDisplay *view = docDisplay();
    const QModelIndex current = m_list->currentIndex();
    // The current row can be one that was just deselected, which must not be shown. With several
    // rows selected, only the current one is taken to the page view.
    const auto *row = current.isValid() && m_list->selectionModel()->isSelected(current) ? m_model->row(current.row())
                                                                                         : nullptr;
    const auto object = row ? row->object.lock() : nullptr;
    if (!view || !object)
        return;
    if (focus)
        view->setFocus(Qt::OtherFocusReason);
    view->navigation().gotoPageNoNoFocus(row->pageIndex);
    // The selection is made after the page change and before the centring, which works on what is
    // selected.
    view->selection().select({object});
    view->navigation().centerSelectionInVisibleArea();
    // The note is opened only on Return or a double click; moving through the list does not open
    // any.
    if (focus && object->kind() == Kind::AnnotationText)
        if (auto annotation = std::dynamic_pointer_cast<RZPDFAnnotation>(object))
            RZPDFDocDisplayNotes::of(*view).assignViews(annotation, false);
}

bool RZAnnotationsViewController::canCopy() const
{
    // One suitable object is enough; copy then takes the text of all selected rows.
    for (const auto &object : selectedImprints()) {
        if (object->kind() == Kind::Text)
            return true;
        if (const auto engine = engineAnnotation(*object)) {
            const int type = engine->annotationType();
            if (type == 1 || type == 3 || type == 9)
                return true;
        }
    }
    return false;
}

void RZAnnotationsViewController::copy(QAction *sender)
{
    RZPDFDocument *d = document();
    if (!d)
        return;
    // The lambda enters copy from the top again, so the document and the permission are checked
    // anew. The selection is read only after this point.
    if (!rzsidebar::permitOrAsk(this, d->canCopy(), sender, [this](QAction *item) { copy(item); }))
        return;
    QStringList texts;
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    // Takes the text kept in the row, not the object, so a row whose object is gone can still be
    // copied. Two rows "a" and "b" give "a", a blank line and "b".
    for (const QModelIndex &i : rows)
        if (const auto *row = m_model->row(i.row()))
            texts << KWPDFPage::stringByCombiningWhitespace(row->text);
    QApplication::clipboard()->setText(texts.join(QStringLiteral("\n\n")));
}

void RZAnnotationsViewController::deleteSelection(QAction *sender)
{
    RZPDFDocument *d = document();
    RZPDFDocDisplay *view = docDisplay();
    if (!d || !view)
        return;
    if (!rzsidebar::permitOrAsk(this, d->canModifyAnnotations(), sender,
                                [this](QAction *item) { deleteSelection(item); }))
        return;
    // One undoable removal across pages.
    std::map<RZPDFPage *, RZPDFDocDisplayInsertion::PageEntry> byPage;
    // The map is sorted by pointer address, so this list keeps the pages in the order in which the
    // sorted selection first meets them. Objects on pages 2, 2 and 5 give two entries, first page
    // 2 with two objects, then page 5 with one.
    std::vector<RZPDFPage *> order;
    for (const auto &object : selectedImprints()) {
        const RZPDFPagePtr page = object->page();
        if (!page)
            continue;
        auto &entry = byPage[page.get()];
        // operator[] has just made an empty entry if the page is new; its null page marks the
        // first visit.
        if (!entry.page) {
            entry.page = page;
            order.push_back(page.get());
        }
        entry.imprints.push_back(object);
    }
    if (order.empty())
        return;
    RZPDFDocDisplayInsertion::PagesRecord record;
    for (RZPDFPage *p : order)
        record.remove.push_back(byPage[p]);
    // The model is not touched here: rows leave the list when the next gathering rebuilds it.
    RZPDFDocDisplayInsertion::of(*view).addRemoveItemsInPages(record);
}

bool RZAnnotationsViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            selectionChangedAndSwitchFocus(true);
            return true;
        }
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            // With nothing selected the key is still consumed, so it does not travel on to the
            // list view. There is no action behind a key press, hence the null sender.
            if (!m_list->selectionModel()->selectedRows().isEmpty())
                deleteSelection(nullptr);
            return true;
        }
    }
    return RZViewController::eventFilter(watched, event);
}
