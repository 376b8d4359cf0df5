/*
 * Drives the sidebar list of a PDF's outline and page bookmarks: it fills the tree from the engine
 * outline, turns user commands, drags and renames into RZPDFOutlineEdit calls, and follows the
 * selection in the document view. Edits come back as notifications, which select the affected
 * entries. m_skipNavigation is raised while code changes the selection, so that the document does
 * not jump. Apart from this, the list's entries are kept sorted by destination; each scroll walks
 * that order to mark the sections on screen. This order is rebuilt only while the sidebar is
 * visible, and again when it reappears.
 */
#include "sidebars/RZBookmarksViewController.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFOutlineEdit.h"
#include "platform/ActionInfo.h"
#include "platform/ActionState.h"
#include "platform/UndoManager.h"
#include "sidebars/RZBookmarksOutlineModel.h"
#include "sidebars/RZBookmarksOutlineView.h"
#include "sidebars/RZSidebarTabSupport.h"
#include "view/RZCenteringClipView.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextSelection.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// New selections keep the shallowest level; extending one keeps only
// siblings of what was selected; the bookmarks branch itself never is.
class SelectionRule : public QItemSelectionModel {
public:
    using QItemSelectionModel::QItemSelectionModel;

    // Works out the selection the command would give, drops what the rules forbid, and sets the
    // rest with one ClearAndSelect. The view's own flags are therefore used up here and not passed
    // on, except for NoUpdate.
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override
    {
        if (command == NoUpdate) {
            QItemSelectionModel::select(selection, command);
            return;
        }
        // Taken before anything changes: both the starting set for commands without Clear and the
        // later test for an extension depend on the old selection.
        const QModelIndexList current = selectedRows();
        QList<QPersistentModelIndex> proposed;
        if (!(command & Clear))
            for (const QModelIndex &i : current)
                proposed.append(i);
        // Rows are tracked by their column 0 index. A plain Select of a row already in the set
        // leaves it there; Toggle turns it over; Deselect takes it out.
        for (const QModelIndex &i : selection.indexes()) {
            if (i.column() != 0)
                continue;
            const bool has = proposed.contains(i);
            if ((command & Toggle) ? !has : (command & Select) && !has)
                proposed.append(i);
            else if ((command & Deselect) || (command & Toggle))
                proposed.removeAll(i);
        }
        // Asks the model which rows may be selected, so this rule needs no knowledge of the entry
        // types.
        proposed.erase(std::remove_if(proposed.begin(), proposed.end(),
                                      [this](const QPersistentModelIndex &i) {
                                          return !(model()->flags(i) & Qt::ItemIsSelectable);
                                      }),
                       proposed.end());
        // The command extends when every row selected before is still proposed. Toggling a row
        // off, or a click that clears the others, fails this test and is treated as a new
        // selection. An empty old selection is excluded first because all_of is true for an empty
        // range.
        const bool extending = !current.isEmpty() && std::all_of(current.begin(), current.end(), [&](const QModelIndex &i) {
            return proposed.contains(i);
        });
        QList<QPersistentModelIndex> kept;
        if (extending) {
            // Finds the topmost of the old rows that share the first one's parent. Its parent then
            // decides which rows may stay: with two children of A selected, a range that runs on
            // into A's next sibling keeps just the children of A.
            QModelIndex first = current.first();
            for (const QModelIndex &i : current)
                if (i.parent() == first.parent() && i.row() < first.row())
                    first = i;
            for (const QPersistentModelIndex &i : proposed)
                if (i.parent() == first.parent())
                    kept.append(i);
        } else {
            // Depth is the number of valid parents, so top rows have depth 0. A range over a top
            // row (0), its child (1) and the next top row (0) gives level 0 and drops the child.
            // With nothing proposed, level stays INT_MAX and the result is empty, which clears the
            // selection.
            int level = INT_MAX;
            for (const QPersistentModelIndex &i : proposed) {
                int depth = 0;
                for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
                    ++depth;
                level = std::min(level, depth);
            }
            for (const QPersistentModelIndex &i : proposed) {
                int depth = 0;
                for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
                    ++depth;
                if (depth == level)
                    kept.append(i);
            }
        }
        QItemSelection result;
        for (const QPersistentModelIndex &i : kept)
            result.select(i, i);
        QItemSelectionModel::select(result, ClearAndSelect | Rows);
    }
};

// Editing a title starts with the whole title selected.
class TitleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base call has to come first: it puts the title into the editor, and there is nothing to
    // select before that.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        QStyledItemDelegate::setEditorData(editor, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->selectAll();
    }
};

// Zero-based page index. An entry without a destination, with one that is not of PageType or
// without a page gives 0, the same as a real destination on the first page; topOf() returns 0 for
// the same cases, so the two together sort it last there.
int pageNumberOf(const KWPDFOutline &entry)
{
    const auto dest = entry.destination();
    const auto page = dest && dest->type() == KWPDFDestination::PageType ? dest->page() : nullptr;
    return page ? page->pageIndex() : 0;
}

// The destination's top in page points (the page's top when it names none).
double topOf(const KWPDFOutline &entry)
{
    const auto dest = entry.destination();
    const auto page = dest && dest->type() == KWPDFDestination::PageType ? dest->page() : nullptr;
    if (!page)
        return 0;
    return dest->hasTop() ? dest->top() : page->bounds().height();
}

// A text selection as a title: trimmed, each line break one space.
QString titleFromText(QString text)
{
    // Trimming comes before the replacement, so breaks at either end vanish instead of turning
    // into spaces. The replacement goes character by character: a carriage return followed by a
    // line feed gives two spaces.
    text = text.trimmed();
    for (QChar &c : text)
        if (c == QChar(10) || c == QChar(13) || c == QChar(0x85))
            c = QLatin1Char(' ');
    return text;
}

} // namespace

// Builds the list, the menu button and the model callbacks, then connects the signals. The order
// matters around the model: setModel() gives the view a selection model of its own, so
// SelectionRule has to be installed after it, and selectionChanged has to be connected after that.
RZBookmarksViewController::RZBookmarksViewController(QWidget *parent) : RZViewController(parent)
{
    setTitle(RZLocalizedTitle(QStringLiteral("Bookmarks")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_model = new RZBookmarksOutlineModel(this);
    m_outline = new RZBookmarksOutlineView(this);
    m_outline->setObjectName(QStringLiteral("tocOutline"));
    m_outline->setModel(m_model);
    m_outline->setSelectionModel(new SelectionRule(m_model, m_outline));
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setItemDelegate(new TitleDelegate(m_outline));
    m_outline->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_outline->setDragEnabled(true);
    m_outline->setAcceptDrops(true);
    m_outline->setDropIndicatorShown(true);
    m_outline->setDragDropMode(QAbstractItemView::DragDrop);
    m_outline->setDefaultDropAction(Qt::MoveAction);
    m_outline->installEventFilter(this);
    layout->addWidget(m_outline, 1);

    m_actionButton = new QToolButton(this);
    m_actionButton->setObjectName(QStringLiteral("tocActionButton"));
    m_actionButton->setText(QStringLiteral("+"));
    m_actionButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_actionButton);
    using rzsidebar::addTargetedItem;
    // The numbers are tags. addBookmarkEntry() reads 1 as just after the selected entry, 2 as its
    // first child and 3 as just after its parent; validateCommand() disables 2 and 3 without a
    // suitable selection.
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Add Entry")), QStringLiteral("addBookmarkEntry:"), this, 1);
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Add Child Entry")), QStringLiteral("addBookmarkEntry:"), this, 2);
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Add Aunt Entry")), QStringLiteral("addBookmarkEntry:"), this, 3);
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Add Bookmark")), QStringLiteral("addBookmark:"), this, 8);
    menu->addSeparator();
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Promote Entry")), QStringLiteral("promoteBookmarkEntry:"), this);
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Demote Entry")), QStringLiteral("demoteBookmarkEntry:"), this);
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Remove Entry")), QStringLiteral("removeBookmarkEntry:"), this);
    menu->addSeparator();
    // These four go to the list itself, which carries the expand and collapse commands; the other
    // items are aimed at this controller.
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Expand Selected")), QStringLiteral("expandSelectedItems:"), m_outline);
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Collapse Selected")), QStringLiteral("collapseSelectedItems:"), m_outline);
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Expand All")), QStringLiteral("expandAllItems:"), m_outline);
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Collapse All")), QStringLiteral("collapseAllItems:"), m_outline);
    menu->addSeparator();
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Copy as Text")), QStringLiteral("copy:"), this);
    connect(menu, &QMenu::aboutToShow, menu, [menu] { rzsidebar::validateTargetedItems(menu); });
    m_actionButton->setMenu(menu);
    layout->addWidget(m_actionButton, 0, Qt::AlignLeft);

    // One bookmark, bookmarks branch or unknown row among the dragged ones refuses the whole drag.
    // m_dragItems is replaced only once every row has passed; validateDrop() and acceptDrop() read
    // the moved entries from it, since they are told just the target.
    m_model->startDrag = [this](const QModelIndexList &rows) {
        Entries dragged;
        for (const QModelIndex &i : rows) {
            const OutlinePtr e = m_model->entry(i);
            if (!e || e->isBookmark() || e->isBookmarksRoot())
                return false;
            dragged.push_back(e);
        }
        m_dragItems = dragged;
        return !dragged.empty();
    };
    m_model->canDrop = [this](const QModelIndex &parent, int row) { return validateDrop(parent, row); };
    m_model->drop = [this](const QModelIndex &parent, int row) { return acceptDrop(parent, row); };
    m_model->rename = [this](const OutlinePtr &entry, const QString &title) { renameEntry(entry, title); };

    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RZBookmarksViewController::selectionChanged);
    // Connected after setModel(), so the tree has already taken in the new rows when
    // rowsInserted() expands them; Qt calls slots in the order of connection.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &RZBookmarksViewController::rowsInserted);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &RZBookmarksViewController::cacheDestinations);
    connect(m_model, &QAbstractItemModel::modelReset, this, &RZBookmarksViewController::cacheDestinations);
    connect(m_outline, &RZBookmarksOutlineView::rowsChanged, this, &RZBookmarksViewController::cacheDestinations);
    // The open state is the entry's own: it is written with the outline.
    connect(m_outline, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        if (const OutlinePtr e = m_model->entry(i))
            e->setExpanded(true);
    });
    connect(m_outline, &QTreeView::collapsed, this, [this](const QModelIndex &i) {
        if (const OutlinePtr e = m_model->entry(i))
            e->setExpanded(false);
    });

    m_cacheTimer = new QTimer(this);
    // Each start() begins the 200 ms again, so a burst of row changes, such as expanding many
    // branches, ends in one sort after the last of them.
    m_cacheTimer->setSingleShot(true);
    m_cacheTimer->setInterval(200);
    connect(m_cacheTimer, &QTimer::timeout, this, &RZBookmarksViewController::performCacheDestinations);

    addCommandTable();
}

RZBookmarksViewController::~RZBookmarksViewController() = default;

// Binds selector names to the methods. Every edit command and copy share validateCommand(), which
// tells them apart by the selector; the two page commands are given no validator and do nothing
// without a document view.
void RZBookmarksViewController::addCommandTable()
{
    const auto cmd = [this](void (RZBookmarksViewController::*f)(QAction *)) {
        return Command{[this, f](QAction *sender) { (this->*f)(sender); },
                       [this](platform::ActionState &s) { validateCommand(s); }};
    };
    addCommands({
        {QStringLiteral("addBookmarkEntry:"), cmd(&RZBookmarksViewController::addBookmarkEntry)},
        {QStringLiteral("addBookmark:"), cmd(&RZBookmarksViewController::addBookmark)},
        {QStringLiteral("removeBookmarkEntry:"), cmd(&RZBookmarksViewController::removeBookmarkEntry)},
        {QStringLiteral("demoteBookmarkEntry:"), cmd(&RZBookmarksViewController::demoteBookmarkEntry)},
        {QStringLiteral("promoteBookmarkEntry:"), cmd(&RZBookmarksViewController::promoteBookmarkEntry)},
        {QStringLiteral("copy:"), cmd(&RZBookmarksViewController::copy)},
        {QStringLiteral("pageUp:"), {[this](QAction *s) {
                                         if (RZPDFDocDisplay *v = docDisplay())
                                             v->navigation().pageUp(s);
                                     },
                                     {}}},
        {QStringLiteral("pageDown:"), {[this](QAction *s) {
                                           if (RZPDFDocDisplay *v = docDisplay())
                                               v->navigation().pageDown(s);
                                       },
                                       {}}},
    });
}

// Sets the enabled state for one menu item, from the selection and from whether the view has a
// page being edited.
void RZBookmarksViewController::validateCommand(platform::ActionState &s)
{
    RZPDFDocDisplay *view = docDisplay();
    const bool editingPage = view && view->editingPage();
    const Entries selected = selectedBookmarkEntries();
    const OutlinePtr current = selectedBookmarkEntry();
    if (s.selector == QLatin1String("copy:")) {
        s.title = RZLocalizedTitle(QStringLiteral("Copy as Text"));
        s.enabled = m_model->root() && !selected.empty();
    } else if (s.selector == QLatin1String("addBookmarkEntry:")) {
        // Tags 2 and 3 need a selected entry to hang on, and it must not be a page bookmark. Tag 1
        // stays enabled without a selection, as the new entry is then placed by its page.
        s.enabled = editingPage && ((s.tag != 2 && s.tag != 3) || (!selected.empty() && !selected.front()->isBookmark()));
    } else if (s.selector == QLatin1String("addBookmark:")) {
        s.enabled = editingPage;
    } else if (s.selector == QLatin1String("demoteBookmarkEntry:")) {
        s.enabled = std::all_of(selected.begin(), selected.end(), [](const OutlinePtr &e) { return e->canDemote(); });
    } else if (s.selector == QLatin1String("promoteBookmarkEntry:")) {
        // The bookmarks branch can't be removed as an entry, though the bookmarks inside it can.
        s.enabled = current && current->canPromote();
    } else if (s.selector == QLatin1String("removeBookmarkEntry:")) {
        s.enabled = current && !current->isBookmarksRoot();
    }
}

// --- document and view ----------------------------------------------------------------------

RZPDFDocument *RZBookmarksViewController::document() const
{
    return rzsidebar::pdfDocument(representedObject());
}

RZPDFDocDisplay *RZBookmarksViewController::docDisplay() const
{
    return rzsidebar::docDisplayOf(this);
}

// Switches the list to another document, or to none with null. Everything tied to the old document
// goes first: the signal, the observers and the model's root.
void RZBookmarksViewController::setRepresentedObject(platform::Document *doc)
{
    // Has to run before the base call, because document() is derived from the represented object
    // and would give the new document afterwards. The null slot drops all of this controller's
    // connections to that signal, the lambda included.
    if (RZPDFDocument *old = document())
        disconnect(old, &RZPDFDocument::pdfDocumentChanged, this, nullptr);
    RZViewController::setRepresentedObject(doc);
    m_preSaveObserver.reset();
    m_postSaveObserver.reset();
    m_editObserver.reset();
    m_model->setRoot(nullptr);
    // Left set while the sidebar is hidden, so that viewWillAppear() loads the outline later;
    // updateBookmarks() clears it.
    m_outOfDate = true;
    if (RZPDFDocument *d = document()) {
        auto &center = platform::NotificationCenter::defaultCenter();
        // A save does not move the list.
        m_preSaveObserver = center.addObserver(RZPDFPreSaveNotification, d, [this](const platform::Notification &) {
            m_preSaveScroll = m_outline->verticalScrollBar()->value();
        });
        m_postSaveObserver = center.addObserver(RZPDFPostSaveNotification, d, [this](const platform::Notification &) {
            m_outline->verticalScrollBar()->setValue(m_preSaveScroll);
        });
        m_editObserver = center.addObserver(RZPDFEditOutlineChangedNotification, d,
                                            [this](const platform::Notification &n) { followEdit(n.userInfo); });
        // A read (Revert to Saved, a change on disk) brings another engine
        // document: the list shows and edits its outline, not the one gone.
        connect(d, &RZPDFDocument::pdfDocumentChanged, this, [this] {
            // The root is dropped even when the sidebar is hidden, so the model lets go of the old
            // outline at once and not at the next show.
            m_model->setRoot(nullptr);
            m_outOfDate = true;
            if (isVisible())
                updateBookmarks();
        });
        if (isVisible())
            updateBookmarks();
    }
}

// Subscribes to the document view's scrolling and page changes. It runs on each appearance, since
// the view may be another one by then, and returns early while it is the same, which keeps the
// present subscriptions.
void RZBookmarksViewController::observeView()
{
    RZPDFDocDisplay *view = docDisplay();
    if (view == m_observedView)
        return;
    m_observedView = view;
    m_scrollObserver.reset();
    m_pageObserver.reset();
    if (!view)
        return;
    auto &center = platform::NotificationCenter::defaultCenter();
    m_scrollObserver = center.addObserver(RZPDFClipViewScrolledNotification, view, [this](const platform::Notification &) {
        if (m_viewIsVisible)
            updateHighlightedOutlines();
    });
    // A page turn without scrolling: once the view has laid the page out.
    m_pageObserver = center.addObserver(RZPDFDocDisplayStartingPageInViewChanged, view,
                                        [this](const platform::Notification &) {
                                            if (m_viewIsVisible)
                                                QTimer::singleShot(0, this, &RZBookmarksViewController::updateHighlightedOutlines);
                                        });
}

// Brings the list up to date when it is shown. m_viewIsVisible must be set before the last step,
// because performCacheDestinations() returns without it, and the rows must be loaded by then,
// because the sort reads them from the list.
void RZBookmarksViewController::viewWillAppear()
{
    RZViewController::viewWillAppear();
    m_viewIsVisible = true;
    observeView();
    if (m_outOfDate || !m_model->root())
        updateBookmarks();
    // Called directly, so the marks are right at once; it also stops the timer that loading the
    // rows may have started.
    performCacheDestinations();
}

void RZBookmarksViewController::hideEvent(QHideEvent *event)
{
    RZViewController::hideEvent(event);
    // From here on scrolling and a pending timer change no marks. What is missed meanwhile is made
    // up by viewWillAppear(), which sorts again.
    m_viewIsVisible = false;
}

bool RZBookmarksViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Page keys scroll the document while the list has the focus.
    if (watched == m_outline && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown) && docDisplay()) {
            perform(key == Qt::Key_PageUp ? QStringLiteral("pageUp:") : QStringLiteral("pageDown:"), nullptr);
            // The key is used up here; passed on, the tree would also move its own current row by
            // a page. Without a document view the tree gets the key as usual.
            return true;
        }
    }
    return RZViewController::eventFilter(watched, event);
}

// Loads the current engine outline into the model, or empties it when there is no document, then
// opens the branches as the entries say.
void RZBookmarksViewController::updateBookmarks()
{
    RZPDFDocument *d = document();
    auto pdf = d ? d->pdfDocument() : nullptr;
    m_model->setRoot(pdf ? pdf->outlineRoot() : nullptr);
    restoreExpansion({});
    m_outOfDate = false;
}

// Opens or closes the rows below parent, at all levels, as their entries say. It does not touch
// parent's own row, which is why rowsInserted() sets that one itself. Entries without children are
// passed over.
void RZBookmarksViewController::restoreExpansion(const QModelIndex &parent, int depth)
{
    // Limits the recursion: counted from a call at depth 0, rows more than 64 levels down are left
    // as the view has them.
    if (depth > 64)
        return;
    for (int r = 0; r < m_model->rowCount(parent); ++r) {
        const QModelIndex i = m_model->index(r, 0, parent);
        const OutlinePtr e = m_model->entry(i);
        if (!e || e->childCount() == 0)
            continue;
        // Read before the view is changed, because setExpanded() on the view fires the expanded
        // and collapsed handlers, which write to this same entry.
        const bool open = e->isExpanded();
        restoreExpansion(i, depth + 1);
        m_outline->setExpanded(i, open);
        // Qt reports no collapse for a row that was never open.
        e->setExpanded(open);
    }
}

void RZBookmarksViewController::rowsInserted(const QModelIndex &parent, int first, int last)
{
    // A row put back (undo, a move) opens as its entry says.
    for (int r = first; r <= last; ++r) {
        const QModelIndex i = m_model->index(r, 0, parent);
        restoreExpansion(i);
        if (const OutlinePtr e = m_model->entry(i); e && e->childCount() > 0)
            m_outline->setExpanded(i, e->isExpanded());
    }
    cacheDestinations();
}

// --- selection ------------------------------------------------------------------------------------

RZBookmarksViewController::Entries RZBookmarksViewController::selectedBookmarkEntries() const
{
    // The entries come in the order selectedItems() gives. Several commands take the first one as
    // their reference, so that order decides where an entry is added or which branch removal
    // takes.
    Entries out;
    for (const QModelIndex &i : m_outline->selectedItems())
        if (OutlinePtr e = m_model->entry(i))
            out.push_back(e);
    return out;
}

// The single entry that stands for the selection: the current row if it is selected, otherwise the
// last of the selected rows, or null when nothing is selected. The check is needed because the
// current row can be one that isn't selected, for example after it was toggled off.
RZBookmarksViewController::OutlinePtr RZBookmarksViewController::selectedBookmarkEntry() const
{
    QItemSelectionModel *sel = m_outline->selectionModel();
    const QModelIndex current = sel->currentIndex();
    if (current.isValid() && sel->isRowSelected(current.row(), current.parent()))
        return m_model->entry(current);
    const QModelIndexList rows = sel->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->entry(rows.last());
}

// Selects the entries without moving the document, opens the branches above them and scrolls to
// the last one found. Entries the model doesn't know are skipped; if none is left, the selection
// is cleared. The selection still passes through SelectionRule, so entries from different levels
// are not all kept.
void RZBookmarksViewController::selectEntries(const Entries &entries)
{
    // Saved and put back instead of set to false, because callers such as followEdit() raise the
    // flag themselves and need it to stay up after this returns.
    const bool skip = m_skipNavigation;
    m_skipNavigation = true;
    QItemSelection selection;
    QModelIndex last;
    for (const OutlinePtr &e : entries) {
        const QModelIndex i = m_model->indexOf(e);
        if (!i.isValid())
            continue;
        for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
            m_outline->expand(p);
        selection.select(i, i);
        last = i;
    }
    m_outline->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (last.isValid()) {
        // NoUpdate moves the current row alone; a selecting flag would cut several selected
        // entries down to this one.
        m_outline->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
        m_outline->scrollTo(last);
    }
    m_skipNavigation = skip;
}

// Shows the selected entry's destination in the document. It does nothing while code is changing
// the selection or during undo and redo, nor for destinations that are not pages.
void RZBookmarksViewController::selectionChanged()
{
    if (m_skipNavigation || isUndoingOrRedoing())
        return;
    const OutlinePtr e = selectedBookmarkEntry();
    RZPDFDocDisplay *view = docDisplay();
    if (!e || !view || !e->destination() || e->destination()->type() != KWPDFDestination::PageType)
        return;
    view->navigation().gotoDestination(e->destination(), false);
}

bool RZBookmarksViewController::isUndoingOrRedoing() const
{
    const RZPDFDocument *d = document();
    return d && (d->undoManager()->isUndoing() || d->undoManager()->isRedoing());
}

// Gate for the editing commands. The callback handed to permitOrAsk() runs the same command from
// its start, so a command has to call this before it changes anything. Without a document it is
// false.
bool RZBookmarksViewController::permitted(QAction *sender, void (RZBookmarksViewController::*command)(QAction *))
{
    const RZPDFDocument *d = document();
    return d && rzsidebar::permitOrAsk(this, d->canAssembleDocument(), sender,
                                       [this, command](QAction *item) { (this->*command)(item); });
}

void RZBookmarksViewController::editTitle(const OutlinePtr &entry)
{
    const QModelIndex i = m_model->indexOf(entry);
    if (!i.isValid())
        return;
    // Making the row current can change the selection and so move the document, unless the caller
    // holds m_skipNavigation.
    m_outline->setCurrentIndex(i);
    m_outline->edit(i);
}

// --- adding and removing ------------------------------------------------------------------------

void RZBookmarksViewController::addBookmarkEntry(QAction *sender)
{
    // Adds an outline entry for the page being edited: first the place from the tag and the
    // selection, then title and area from what is selected on the page, then the edit, and last
    // the title opened for typing.
    if (!permitted(sender, &RZBookmarksViewController::addBookmarkEntry))
        return;
    RZPDFDocDisplay *view = docDisplay();
    RZPDFDocument *d = document();
    const RZPDFPagePtr page = view ? view->editingPage() : nullptr;
    // The outline may not have been loaded yet if the command comes before the sidebar was shown.
    if (!m_model->root())
        updateBookmarks();
    const OutlinePtr root = m_model->root();
    if (!page || !root || !d)
        return;
    const int pageNo = page->pageIndex();

    Entries selected = selectedBookmarkEntries();
    // A page bookmark is no place for an outline entry, so it counts as no selection.
    if (!selected.empty() && selected.front()->isBookmark()) {
        m_outline->selectionModel()->clearSelection();
        selected.clear();
    }
    const OutlinePtr s = selected.empty() ? nullptr : selected.front();
    // While parent stays null, the entry is placed by page number through insertNewEntry(). That
    // happens for other tags, without a selection, and for tag 3 on a top entry, which has no
    // grandparent.
    OutlinePtr parent;
    int position = 0;
    const int tag = sender ? platform::actionTag(sender) : 0;
    if (s && tag == 1) {
        // With the selected entry as child 2 of its parent, the new one gets position 3.
        parent = s->outlineParentStartingAt(root);
        if (parent)
            position = parent->indexOfChild(s) + 1;
    } else if (s && tag == 2) {
        parent = s;
    } else if (s && tag == 3) {
        const OutlinePtr p1 = s->outlineParentStartingAt(root);
        const OutlinePtr p2 = p1 ? p1->outlineParentStartingAt(root) : nullptr;
        // With the selected entry's parent as child 1 of the grandparent, the new entry gets
        // position 2 there, right below the whole branch.
        if (p1 && p2) {
            parent = p2;
            position = p2->indexOfChild(p1) + 1;
        }
    }

    // The whole page is the fallback area. Selected text replaces it, and failing that a selection
    // rectangle, and failing that the bounds of the selection.
    QRectF rect = page->bounds();
    QString title;
    // Text gives the title only if its range starts or ends on this page. With a range from page
    // index 2 to 5 and page 3 being edited, the title becomes the page label.
    if (view->selection().textRange().isSet()
        && (view->selection().textRange().startPage == pageNo || view->selection().textRange().endPage == pageNo)) {
        auto &text = RZPDFDocDisplayTextSelection::of(*view);
        title = titleFromText(text.selectedText().string);
        if (!title.isEmpty()) {
            const QRectF r = text.pathForCharSelectionInPage(pageNo).boundingRect();
            if (!r.isEmpty())
                rect = r;
        }
    }
    if (title.isEmpty()) {
        const QRectF selectionRect = view->selection().selectionRect();
        const QRectF boundsRect = view->selection().selectionBoundsRectangle();
        if (!selectionRect.isNull())
            rect = selectionRect;
        else if (!boundsRect.isNull())
            rect = boundsRect;
        // The index counts from 0 and the label from 1, so index 4 gives 5 after the word for
        // page.
        title = QStringLiteral("%1 %2").arg(RZLocalizedString(QStringLiteral("Page"))).arg(pageNo + 1);
    }
    auto dest = std::make_shared<KWPDFDestination>();
    dest->setPage(page->pdfPage());
    dest->setBounds(rect);
    const OutlinePtr entry = KWPDFOutline::outlineWithTitle(title, 0, QColor(), dest);
    entry->setDocument(d->pdfDocument());
    // Keeps selection changes made during the edit from scrolling the document away from the page
    // the entry was just made for.
    m_skipNavigation = true;
    RZPDFOutlineEdit edit(*d);
    if (parent)
        edit.insertEntries({entry}, parent, {position});
    else
        edit.insertNewEntry(entry, pageNo);
    m_skipNavigation = false;
    // An entry without a parent did not get into the outline, so there is no row to edit.
    if (entry->parent())
        editTitle(entry);
}

void RZBookmarksViewController::followEdit(const QVariantMap &info)
{
    // Runs after an outline edit, with the affected entries in the notification's user info. The
    // list selects them without navigating; with no entries named the selection stays as it is.
    const bool skip = m_skipNavigation;
    m_skipNavigation = true;
    Entries entries;
    for (const QVariant &v : info.value(RZPDFEditOutlineEntriesKey).toList())
        if (const auto e = v.value<OutlinePtr>())
            entries.push_back(e);
    if (!entries.empty())
        selectEntries(entries);
    // Entries brought back open whole.
    if (info.value(RZPDFEditRestoredKey).toBool())
        for (const OutlinePtr &e : entries)
            if (const QModelIndex i = m_model->indexOf(e); i.isValid())
                m_outline->expandRecursively(i);
    m_skipNavigation = skip;
}

void RZBookmarksViewController::removeBookmarkEntry(QAction *sender)
{
    if (!permitted(sender, &RZBookmarksViewController::removeBookmarkEntry))
        return;
    const Entries selected = selectedBookmarkEntries();
    if (selected.empty())
        return;
    // The first selected entry decides: bookmarks and outline entries are removed by different
    // edits.
    if (selected.front()->isBookmark()) {
        if (RZPDFDocument *d = document())
            RZPDFOutlineEdit(*d).removeBookmarks(selected);
        return;
    }
    if (RZPDFDocument *d = document())
        RZPDFOutlineEdit(*d).removeEntries(selected);
}

// --- moving ------------------------------------------------------------------------------------------

void RZBookmarksViewController::placeEntries(const std::vector<Place> &places, const QString &actionName)
{
    // Common end of promote, demote and move. Each place names an entry, its new parent and its
    // index there; the indexes count the new parent's children without the entries being moved, as
    // moveBookmarkEntries() works them out. Navigation is held off, as the moves disturb the
    // selection.
    RZPDFDocument *d = document();
    if (!d || places.empty())
        return;
    const bool skip = m_skipNavigation;
    m_skipNavigation = true;
    RZPDFOutlineEdit(*d).placeEntries(places, actionName);
    m_skipNavigation = skip;
}

void RZBookmarksViewController::demoteBookmarkEntry(QAction *sender)
{
    // Makes each selected entry a child of the nearest sibling above it that isn't selected
    // itself. With siblings A, B, C and both B and C selected, both go under A; if A has 2
    // children they get indexes 2 and 3.
    if (!permitted(sender, &RZBookmarksViewController::demoteBookmarkEntry))
        return;
    const Entries entries = selectedBookmarkEntries();
    std::vector<Place> places;
    // Needed in full before the next loop, so that a selected entry isn't taken as the new parent
    // of another.
    std::set<const KWPDFOutline *> moving;
    for (const OutlinePtr &e : entries)
        moving.insert(e.get());
    // Counts the entries already given to each new parent, because childCount() does not change
    // until the edit runs.
    std::map<const KWPDFOutline *, int> added;
    for (const OutlinePtr &e : entries) {
        const OutlinePtr p = e->parent();
        if (!p)
            return;
        // The nearest earlier sibling that stays where it is.
        OutlinePtr previous;
        for (int i = p->indexOfChild(e) - 1; i >= 0 && !previous; --i)
            if (!moving.count(p->childAtIndex(i).get()))
                previous = p->childAtIndex(i);
        // One entry without a sibling to go under cancels the whole command; nothing has been
        // moved by then.
        if (!previous)
            return;
        places.push_back({e, previous, previous->childCount() + added[previous.get()]++});
    }
    placeEntries(places, QStringLiteral("Demote TOC Entry"));
}

void RZBookmarksViewController::promoteBookmarkEntry(QAction *sender)
{
    // Moves the selected entries out of their parent to just below it, in their order. With the
    // parent at index 1, two entries get indexes 2 and 3 in the grandparent. All must share one
    // parent, otherwise none is moved.
    if (!permitted(sender, &RZBookmarksViewController::promoteBookmarkEntry))
        return;
    const Entries entries = selectedBookmarkEntries();
    // The lines below use the parent and the grandparent without testing them, so canPromote() has
    // to imply that both exist.
    if (entries.empty() || !entries.front()->canPromote())
        return;
    const OutlinePtr former = entries.front()->parent();
    const OutlinePtr destination = former->parent();
    const int after = destination->indexOfChild(former) + 1;
    std::vector<Place> places;
    for (size_t k = 0; k < entries.size(); ++k) {
        if (entries[k]->parent() != former)
            return;
        places.push_back({entries[k], destination, after + int(k)});
    }
    placeEntries(places, QStringLiteral("Promote TOC Entry"));
}

void RZBookmarksViewController::moveBookmarkEntries(const Entries &entries, const OutlinePtr &parent, int index)
{
    // Puts the entries next to each other under parent. The index counts the children as they
    // stand before the move.
    if (entries.empty() || !parent)
        return;
    // Each moved entry that now lies above the target in the same parent leaves a gap, so the
    // target slides up by one. With A, B, C, D and A and B dropped at 3, it becomes 1; the places
    // 1 and 2 give C, A, B, D.
    int destination = index;
    for (const OutlinePtr &e : entries)
        if (e->parent() == parent && parent->indexOfChild(e) < index)
            --destination;
    std::vector<Place> places;
    for (size_t k = 0; k < entries.size(); ++k)
        places.push_back({entries[k], parent, destination + int(k)});
    placeEntries(places, QStringLiteral("Move TOC Entry"));
}

// Tells whether the dragged entries may be dropped at this place. A row of -1 is Qt's way of
// saying onto the item and not between two rows; a null item stands for the top level.
bool RZBookmarksViewController::validateDrop(const QModelIndex &parentIndex, int row) const
{
    if (m_dragItems.empty())
        return false;
    const OutlinePtr root = m_model->root();
    const OutlinePtr item = m_model->entry(parentIndex);
    const auto dragged = [this](const OutlinePtr &e) {
        return std::find(m_dragItems.begin(), m_dragItems.end(), e) != m_dragItems.end();
    };
    if (item && dragged(item))
        return false;
    // Bookmarks and outline entries never mix, nor do entries go into the bookmarks branch.
    if ((item && item->isBookmark()) != m_dragItems.front()->isBookmark() || (item && item->isBookmarksRoot()))
        return false;
    // Row 0 lies above the bookmarks branch when that comes first, so this keeps the branch at the
    // top.
    if (!item && row == 0 && root->childCount() > 0 && root->childAtIndex(0)->isBookmarksRoot())
        return false;
    // Into itself or its own descendants.
    if (item)
        for (OutlinePtr p = item->parent(); p; p = p->parent())
            if (dragged(p))
                return false;
    // The first dragged entry's parent stands for all of them here. Dropping onto the parent they
    // already have is refused, both for an item and for the empty area of the top level.
    const OutlinePtr q = m_dragItems.front()->parent();
    const OutlinePtr target = item ? item : root;
    if (row == -1 && q == target && (item || parentIndex.isValid()))
        return false;
    if (row == -1 && !item && q == root)
        return false;
    // The row below the last child has no child of its own, so the last child is looked at: with 3
    // children, row 3 checks child 2. As the target is the dragged entry's parent, it has at least
    // one child and the index doesn't fall below 0.
    if (row >= 0 && q == target) {
        // Onto its own place: just above or just below itself.
        const OutlinePtr child = target->childAtIndex(row < target->childCount() ? row : row - 1);
        if (child && dragged(child))
            return false;
    }
    return true;
}

bool RZBookmarksViewController::acceptDrop(const QModelIndex &parentIndex, int row)
{
    const OutlinePtr root = m_model->root();
    if (!root || m_dragItems.empty())
        return false;
    const OutlinePtr parent = parentIndex.isValid() ? m_model->entry(parentIndex) : root;
    // A drop onto an item appends to its children. The index still counts dragged entries that are
    // already there; moveBookmarkEntries() corrects for them.
    const int index = row < 0 ? parent->childCount() : std::clamp(row, 0, parent->childCount());
    const Entries entries = m_dragItems;
    moveBookmarkEntries(entries, parent, index);
    return true;
}

void RZBookmarksViewController::renameEntry(const OutlinePtr &entry, const QString &title)
{
    // The title goes through the edit object, like the other outline changes, and is not written
    // to the entry here.
    if (RZPDFDocument *d = document())
        RZPDFOutlineEdit(*d).renameEntry(entry, title);
}

// --- page bookmarks -------------------------------------------------------------------------------

RZBookmarksViewController::OutlinePtr RZBookmarksViewController::bookmarksRoot() const
{
    const RZPDFDocument *d = document();
    return d && d->pdfDocument() ? d->pdfDocument()->bookmarksOutlineRoot() : nullptr;
}

void RZBookmarksViewController::addBookmark(QAction *sender)
{
    // Bookmarks the page being edited. The empty title leaves the naming to the edit; afterwards
    // the title is opened for typing.
    if (!permitted(sender, &RZBookmarksViewController::addBookmark))
        return;
    RZPDFDocDisplay *view = docDisplay();
    const RZPDFPagePtr page = view ? view->editingPage() : nullptr;
    if (page)
        addBookmarkToPage(page->pdfPage(), QString());
}

void RZBookmarksViewController::addBookmarkToPage(const std::shared_ptr<KWPDFPage> &page, const QString &title)
{
    // Gives a page at most one bookmark through this path: if the edit finds one for the page, it
    // is selected and shown instead of a second being added.
    RZPDFDocument *d = document();
    if (!d || !page || !d->pdfDocument())
        return;
    if (!m_model->root())
        updateBookmarks();
    RZPDFOutlineEdit edit(*d);
    if (const OutlinePtr existing = edit.bookmarkOf(page)) {
        selectEntries({existing});
        // Called here because selectEntries() holds back the navigation a selection would normally
        // cause.
        if (RZPDFDocDisplay *view = docDisplay())
            view->navigation().gotoDestination(existing->destination(), false);
        return;
    }
    const bool skip = m_skipNavigation;
    m_skipNavigation = true;
    if (const OutlinePtr bookmark = edit.addBookmark(page, title))
        editTitle(bookmark);
    m_skipNavigation = skip;
}

// --- copy -------------------------------------------------------------------------------------------------

void RZBookmarksViewController::copy(QAction *)
{
    QString text;
    // The texts are joined with nothing between them, so any line break has to come from
    // textRepresentation() itself.
    for (const OutlinePtr &e : selectedBookmarkEntries())
        text += e->textRepresentation();
    QApplication::clipboard()->setText(text);
}

// --- the mark of the sections on screen ---------------------------------------------------------------

void RZBookmarksViewController::cacheDestinations()
{
    // Starting a timer that is already running begins its interval again, so the sort waits until
    // the changes pause.
    m_cacheTimer->start();
}

// Rebuilds the sorted entries from the rows now in the list, then the marks. Entries inside
// collapsed branches have no row and so take no part.
void RZBookmarksViewController::performCacheDestinations()
{
    m_cacheTimer->stop();
    if (!m_viewIsVisible)
        return;
    m_sortedOutlines.clear();
    // The shared pointers keep the entries alive until the next rebuild, even if they are removed
    // from the outline meanwhile; the marks are plain pointers to them. The sort is stable, so
    // entries with equal destinations stay in row order.
    for (const KWPDFOutline *e : m_outline->rowEntries())
        m_sortedOutlines.push_back(const_cast<KWPDFOutline *>(e)->shared_from_this());
    // Page, then from the top of the page down; no destination counts as
    // the bottom of the first page.
    std::stable_sort(m_sortedOutlines.begin(), m_sortedOutlines.end(), [](const OutlinePtr &a, const OutlinePtr &b) {
        const int pa = pageNumberOf(*a), pb = pageNumberOf(*b);
        if (pa != pb)
            return pa < pb;
        return topOf(*a) > topOf(*b);
    });
    updateHighlightedOutlines();
}

// Uses the order as last sorted, so it is cheap enough to run on each scroll. Without a view or
// visible pages the list is empty, which removes the marks.
void RZBookmarksViewController::updateHighlightedOutlines()
{
    m_outline->setOutlinesToHighlight(outlineItemsCurrentlyOnScreen());
}

// Walks the sorted entries from the end of the document back and collects those whose sections
// touch the visible area. A section reaches from its entry to the next one, so the last entry
// above the screen belongs to it too, and the walk stops there.
std::vector<const KWPDFOutline *> RZBookmarksViewController::outlineItemsCurrentlyOnScreen() const
{
    std::vector<const KWPDFOutline *> out;
    RZPDFDocDisplay *view = docDisplay();
    if (m_sortedOutlines.empty() || !view)
        return out;
    const QRectF visible = view->visibleRect();
    std::set<int> shown;
    for (const RZPDFPagePtr &p : view->reallyVisiblePages())
        shown.insert(p->pageIndex());
    if (shown.empty())
        return out;
    const int first = *shown.begin(), last = *shown.rbegin();
    bool edge = false;
    for (auto it = m_sortedOutlines.rbegin(); it != m_sortedOutlines.rend(); ++it) {
        const KWPDFOutline &e = **it;
        const int p = pageNumberOf(e);
        const double t = topOf(e);
        if (!shown.count(p)) {
            // The first entry met on a page before the screen is the one whose section runs into
            // it. It is left out if another entry starts exactly at the upper edge, since nothing
            // of the earlier section is then in view.
            if (p < first) {
                if (!edge)
                    out.push_back(&e);
                break;
            }
            continue;
        }
        // The part of the page that is really on screen. A page listed as visible but without any
        // overlap in height is skipped.
        const QRectF r = view->viewRectForPageNo(p);
        const QRectF i = visible.intersected(r);
        if (i.height() <= 0)
            continue;
        // View coordinates grow upward: a rectangle's top() is its lower edge.
        const double y = t + r.top();
        const double lo = std::floor(i.top()), hi = std::floor(i.top() + i.height());
        // On the last visible page, an entry below the lower edge has not been reached yet. With
        // 200 to 600 visible on a single page at 0 and entries at 700, 500, 300 and 100, the one
        // at 100 is skipped here.
        if (lo > y && p == last)
            continue;
        out.push_back(&e);
        // The entry at 700 in that example starts above the screen, but its section runs down to
        // 500. It is added as the last one, because the sections before it end above the screen.
        if (y > hi && p == first)
            break;
        if (y == hi && p == first)
            edge = true;
    }
    return out;
}
