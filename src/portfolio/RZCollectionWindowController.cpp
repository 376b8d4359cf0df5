/*
 * Runs the window in which a portfolio is browsed, edited and extracted. Three views share one
 * model and one current folder, the first entry of m_stack; navigation changes that stack, keeps
 * snapshots of earlier ones in m_back and m_forward, and then brings pop-up, views and toolbar in
 * line. The selection of the view in sight is copied to m_selected, which extraction, removal and
 * preview work from. Edits go through RZPDFPortfolioEdit, and a change notification from the
 * document refreshes the model and the stack. Extraction pauses at a name conflict and goes on
 * from the alert's answer.
 */
#include "portfolio/RZCollectionWindowController.h"

#include "editing/RZPDFFileAttachmentUtilities.h"
#include "editing/RZPreviewPanel.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFCollection.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFFolder.h"
#include "model/edits/RZPDFPortfolioEdit.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/DocumentController.h"
#include "platform/Error.h"
#include "platform/UserDefaults.h"
#include "portfolio/RZCollectionTreeModel.h"
#include "portfolio/RZIconImageCacheManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColumnView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {
// Columns made by the column view get the window's keys (space) and its
// context menu too.
class ColumnView : public QColumnView {
public:
    // `keys` is the object that filters the events of the columns, and `newColumn` is called with
    // each column made. QColumnView makes columns as folders are entered, so setting up the view
    // once would not reach them.
    ColumnView(QObject *keys, std::function<void(QAbstractItemView *)> newColumn, QWidget *parent)
        : QColumnView(parent), m_keys(keys), m_newColumn(std::move(newColumn))
    {
    }

protected:
    QAbstractItemView *createColumn(const QModelIndex &rootIndex) override
    {
        QAbstractItemView *column = QColumnView::createColumn(rootIndex);
        column->installEventFilter(m_keys);
        // The viewport is filtered as well as the column, because mouse events go to the viewport
        // and key events to the view itself; eventFilter() needs both.
        column->viewport()->installEventFilter(m_keys);
        m_newColumn(column);
        return column;
    }

private:
    QObject *m_keys;
    std::function<void(QAbstractItemView *)> m_newColumn;
};

QString startFolder()
{
    const KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    return prefs ? prefs->startFolder() : QString();
}

// A panel of this window, a sheet that goes when it closes.
QFileDialog *makePanel(QWidget *window, const QString &title, const QString &name, const QString &prompt)
{
    auto *panel = new QFileDialog(window, RZLocalizedString(title), startFolder());
    panel->setObjectName(name);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The toolkit's own dialog is needed because addOpenAfterExtracting() puts a check box into
    // its layout, which a native dialog does not offer.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setLabelText(QFileDialog::Accept, RZLocalizedString(prompt));
    return panel;
}

// The check box under an extraction panel that opens what it writes; off
// until ticked.
QCheckBox *addOpenAfterExtracting(QFileDialog *panel)
{
    auto *box = new QCheckBox(RZLocalizedString(QStringLiteral("Open after extracting")), panel);
    box->setObjectName(QStringLiteral("autoOpenCheckbox"));
    // The box takes a new row below the others, across the full width: in a grid of four rows, 0
    // to 3, rowCount() is 4 and the box goes to row 4. A layout that is no grid gets it at its
    // end.
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
        grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
    else if (panel->layout())
        panel->layout()->addWidget(box);
    return box;
}
} // namespace

// Builds in an order the steps rely on: the model and the stack first, since views and pop-up read
// them; the actions and their commands next; the folder shown last, when the views exist and the
// stored mode is set. Without a document the model has no root, the stack stays empty and the
// window opens with nothing in it.
RZCollectionWindowController::RZCollectionWindowController(RZPDFDocument *document, QWidget *parent)
    : QMainWindow(parent), m_document(document)
{
    m_model = new RZCollectionTreeModel(document ? document->pdfDocument() : nullptr, this);
    // The model only reports an edited name; the rename itself is made here, on the document.
    // Without a document the edit is dropped.
    connect(m_model, &RZCollectionTreeModel::renameRequested, this,
            [this](const FolderPtr &folder, const QString &name) {
                if (m_document)
                    RZPDFPortfolioEdit(*m_document).renameFolder(folder, name);
            });
    if (const FolderPtr root = m_model->rootFolder())
        m_stack = {root};
    setUpViews();
    buildToolbar();
    registerCommands();
    resize(640, 420);
    platform::CommandDispatcher::instance().setWindowController(this, this);
    if (document) {
        setWindowTitle(document->displayName());
        connect(document, &platform::Document::displayNameChanged, this, [this] {
            setWindowTitle(m_document ? m_document->displayName() : QString());
            rebuildPopup();
        });
        m_changed = platform::NotificationCenter::defaultCenter().addObserver(
            RZPDFEditPortfolioChangedNotification, document, [this](const platform::Notification &) { refreshAfterChange(); });
    }
    rebuildPopup();
    // A stored mode that is none of the three shows icons.
    const qint64 stored = platform::UserDefaults::standardUserDefaults().integerForKey(RZCollectionCurrentViewModeKey);
    // Compared as a 64-bit number before the cast, so a value too large for an int cannot wrap
    // into the valid range. changeViewModeTo() also writes the mode back, which replaces a stored
    // value that was out of range.
    changeViewModeTo(stored >= Icons && stored <= Columns ? int(stored) : Icons);
    showFolderInViews(currentFolder());
    updateControls();
}

RZCollectionWindowController::~RZCollectionWindowController()
{
    platform::CommandDispatcher::instance().setWindowController(this, nullptr);
}

// ---- set-up ----

void RZCollectionWindowController::setUpViews()
{
    m_box = new QStackedWidget(this);
    m_icons = new QListView(m_box);
    m_icons->setViewMode(QListView::IconMode);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setMovement(QListView::Static);
    m_icons->setIconSize(QSize(48, 48));
    m_icons->setGridSize(QSize(110, 86));
    m_icons->setWordWrap(true);
    m_list = new QTreeView(m_box);
    m_list->setUniformRowHeights(true);
    m_columns = new ColumnView(this, [this](QAbstractItemView *column) { addContextMenu(column); }, m_box);
    m_icons->setObjectName(QStringLiteral("portfolioIconView"));
    m_list->setObjectName(QStringLiteral("portfolioListView"));
    m_columns->setObjectName(QStringLiteral("portfolioColumnView"));
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_icons), static_cast<QAbstractItemView *>(m_list),
                                    static_cast<QAbstractItemView *>(m_columns)}) {
        // The model is set first: setModel() gives the view a new selection model, and the
        // selectionChanged connection below has to be made to that one.
        view->setModel(m_model);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A click into a selected folder's name or F2 edits it; files are
        // never editable (the model says so).
        view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        view->setDragEnabled(false);
        view->installEventFilter(this);
        // The pages are added in the order icons, list, columns, and changeViewModeTo() uses the
        // mode as the page number, so this order and the mode values belong together.
        m_box->addWidget(view);
        addContextMenu(view);
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, view] { reportSelection(view); });
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this, view](const QModelIndex &index) { itemActivated(view, index); });
    }
    m_icons->setModelColumn(RZCollectionTreeModel::NameColumn);
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(RZCollectionTreeModel::NameColumn, 260);
    // In columns a click on a folder enters it.
    connect(m_columns, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // A click on the folder that is already current must not enter it again: switchToFolder()
        // would record a history step and a second entry in the pop-up.
        const NodePtr node = m_model->nodeForIndex(index);
        if (node && node->isFolder() && node != currentFolder())
            switchToFolder(node->asFolder());
    });
    // After a reset the views show the current folder again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { showFolderInViews(currentFolder()); });
    setCentralWidget(m_box);
}

void RZCollectionWindowController::buildToolbar()
{
    QToolBar *bar = addToolBar(RZLocalizedString(QStringLiteral("Portfolio")));
    m_toolbar = bar;
    bar->setObjectName(QStringLiteral("portfolioToolbar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto &dispatcher = platform::CommandDispatcher::instance();
    // Captures `bar` by reference, so the same helper fills whichever toolbar `bar` points to: the
    // first one now, the editing toolbar once `bar` is reassigned below. The selector doubles as
    // the button's object name.
    auto button = [&](const QString &title, const QString &selector, int tag = 0) {
        QAction *action = dispatcher.makeAction(RZLocalizedString(title), selector, this, tag);
        bar->addAction(action);
        auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(action));
        if (b)
            b->setObjectName(selector);
        return b;
    };
    button(QStringLiteral("Back"), QStringLiteral("navigateBack:"));
    button(QStringLiteral("Forward"), QStringLiteral("navigateForward:"));
    m_popup = new QComboBox(bar);
    m_popup->setObjectName(QStringLiteral("foldersPopup"));
    m_popup->setMinimumContentsLength(16);
    m_popup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bar->addWidget(m_popup);
    connect(m_popup, &QComboBox::activated, this, [this](int index) { changeFolder(index); });
    bar->addSeparator();
    // Checkable, so that the mark the mode commands set in their state can show which view is in
    // use. The braces are evaluated from left to right, which gives the buttons their order on the
    // bar.
    for (QToolButton *mode : {button(QStringLiteral("as Icons"), QStringLiteral("changeViewModeAsIcons:"), 1000),
                              button(QStringLiteral("as List"), QStringLiteral("changeViewModeAsList:"), 1001),
                              button(QStringLiteral("as Columns"), QStringLiteral("changeViewModeAsColumns:"), 1002)})
        if (mode)
            mode->defaultAction()->setCheckable(true);
    // The editing commands take a row of their own: on one row with the
    // navigation they would not fit the window and hide in the overflow.
    addToolBarBreak();
    bar = addToolBar(RZLocalizedString(QStringLiteral("Portfolio Editing")));
    m_editingToolbar = bar;
    bar->setObjectName(QStringLiteral("portfolioEditingToolbar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button(QStringLiteral("Add Files…"), QStringLiteral("openAddFilesPanel:"));
    button(QStringLiteral("New Folder"), QStringLiteral("addNewFolder:"));
    button(QStringLiteral("Rename"), QStringLiteral("renameSelectedFolder:"));
    button(QStringLiteral("Remove"), QStringLiteral("removeFSNode:"));
    button(QStringLiteral("Extract As…"), QStringLiteral("extractAs:"));
    button(QStringLiteral("Extract To…"), QStringLiteral("extractTo:"));
    button(QStringLiteral("Open as New"), QStringLiteral("openAsNew:"));
}

void RZCollectionWindowController::registerCommands()
{
    using platform::ActionState;
    auto mode = [this](int m) {
        return Command{[this, m](QAction *) { changeViewModeTo(m); },
                       [this, m](ActionState &s) {
                           s.checked = m_viewMode == m ? Qt::Checked : Qt::Unchecked;
                       }};
    };
    // Tests m_selected, the same list the commands then act on, so they are enabled just when
    // there is something to work on.
    auto withSelection = [this](ActionState &s) { s.enabled = !m_selected.empty(); };
    addCommands({
        {QStringLiteral("performClose:"), {[this](QAction *) { close(); }, {}}},
        {QStringLiteral("navigateBack:"), {[this](QAction *) { navigateBack(); },
                                           [this](ActionState &s) { s.enabled = !m_back.isEmpty(); }}},
        {QStringLiteral("navigateForward:"), {[this](QAction *) { navigateForward(); },
                                              [this](ActionState &s) { s.enabled = !m_forward.isEmpty(); }}},
        {QStringLiteral("navigateToParentFolder:"),
         {[this](QAction *) { navigateToParentFolder(); },
          [this](ActionState &s) { s.enabled = currentFolder() && currentFolder()->parentFolder(); }}},
        {QStringLiteral("navigateToSelectedFolder:"),
         {[this](QAction *) { navigateToSelectedFolder(); },
          [this](ActionState &s) {
              // In the column view the folder entered is itself the current item, so being
              // selected is not enough: the folder already current is left out.
              const NodePtr node = selectedNode();
              s.enabled = node && node->isFolder() && node != currentFolder();
          }}},
        {QStringLiteral("changeViewModeAsIcons:"), mode(Icons)},
        {QStringLiteral("changeViewModeAsList:"), mode(List)},
        {QStringLiteral("changeViewModeAsColumns:"), mode(Columns)},
        {QStringLiteral("togglePreviewPanel:"), {[this](QAction *) { togglePreviewPanel(); }, {}}},
        {QStringLiteral("openAddFilesPanel:"), {[this](QAction *) { openAddFilesPanel(); }, {}}},
        {QStringLiteral("addNewFolder:"), {[this](QAction *) { addNewFolder(); }, {}}},
        {QStringLiteral("removeFSNode:"), {[this](QAction *) { removeSelected(); }, withSelection}},
        {QStringLiteral("renameSelectedFolder:"), {[this](QAction *) { renameSelectedFolder(); },
                                                   [this](ActionState &s) {
                                                       const NodePtr node = selectedNode();
                                                       s.enabled = node && node->isFolder();
                                                   }}},
        {QStringLiteral("extractAs:"), {[this](QAction *) { extractAs(); }, withSelection}},
        {QStringLiteral("extractTo:"), {[this](QAction *) { extractTo(); }, withSelection}},
        {QStringLiteral("openAsNew:"), {[this](QAction *) { openAsNew(); }, withSelection}},
        // The Edit menu's attachment commands act on the portfolio's files.
        {QStringLiteral("saveAttachmentAs:"), {[this](QAction *) { extractTo(); }, withSelection}},
        {QStringLiteral("openAttachment:"), {[this](QAction *) { openAsNew(); }, withSelection}},
        {QStringLiteral("previewAttachments:"), {[this](QAction *) { togglePreviewPanel(); },
                                                 [this](ActionState &s) { s.enabled = !selectedFiles().empty(); }}},
    });
}

void RZCollectionWindowController::addContextMenu(QAbstractItemView *view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &at) {
        // A press on an item selects it first; on empty space only the
        // commands that need no selection are offered.
        const bool onItem = view->indexAt(at).isValid();
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("portfolioContextMenu"));
        // popup() returns at once, so the menu has to live on the heap and outlast this handler;
        // it deletes itself when closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        auto item = [&](const QString &title, const QString &selector) {
            QAction *action = menu->addAction(RZLocalizedString(title));
            platform::setActionSelector(action, selector);
            connect(action, &QAction::triggered, this, [this, action, selector] {
                platform::CommandDispatcher::instance().perform(selector, action, this);
            });
        };
        if (onItem) {
            item(QStringLiteral("Open as New"), QStringLiteral("openAsNew:"));
            item(QStringLiteral("Quick Look"), QStringLiteral("previewAttachments:"));
            menu->addSeparator();
            item(QStringLiteral("Extract As…"), QStringLiteral("extractAs:"));
            item(QStringLiteral("Extract To…"), QStringLiteral("extractTo:"));
            menu->addSeparator();
            item(QStringLiteral("Rename"), QStringLiteral("renameSelectedFolder:"));
            item(QStringLiteral("Remove"), QStringLiteral("removeFSNode:"));
        } else {
            item(QStringLiteral("Add Files…"), QStringLiteral("openAddFilesPanel:"));
            item(QStringLiteral("New Folder"), QStringLiteral("addNewFolder:"));
        }
        platform::CommandDispatcher::instance().validateActions(menu->actions(), this);
        menu->popup(view->viewport()->mapToGlobal(at));
    });
}

// ---- navigation ----

RZCollectionWindowController::FolderPtr RZCollectionWindowController::currentFolder() const
{
    return m_stack.isEmpty() ? nullptr : m_stack.first();
}

QString RZCollectionWindowController::rootTitle() const
{
    if (!m_document)
        return {};
    // A portfolio with a file goes by its file name including the extension, from which
    // rebuildPopup() finds the icon; one without a file goes by its display name.
    const QUrl url = m_document->fileUrl();
    return url.isEmpty() ? m_document->displayName() : QFileInfo(url.toLocalFile()).fileName();
}

void RZCollectionWindowController::rebuildPopup()
{
    if (!m_popup)
        return;
    QSignalBlocker block(m_popup);
    m_popup->clear();
    auto &icons = RZIconImageCacheManager::sharedManager();
    // Rows follow the stack, so row 0 is the current folder and a row number is an index into
    // m_stack, as changeFolder() assumes. A folder without a parent is taken for the root and
    // shows the document's title and icon instead of its own.
    for (const FolderPtr &folder : std::as_const(m_stack)) {
        if (!folder->parentFolder()) {
            const QString title = rootTitle();
            m_popup->addItem(icons.smallIconImageForExtension(QFileInfo(title).suffix()), title);
        } else {
            m_popup->addItem(icons.smallIcon(*folder), folder->name());
        }
    }
    m_popup->setCurrentIndex(0);
}

// Must run before m_stack changes, since it saves the stack as it is. A new step leaves the
// forward snapshots without meaning, so they are dropped.
void RZCollectionWindowController::pushHistory()
{
    m_back.append(m_stack);
    m_forward.clear();
}

// Puts the folder in front of the stack and keeps the rest, so the stack is the trail walked and
// not a path: from the root into A, into B and up to A again gives A, B, A, root.
void RZCollectionWindowController::switchToFolder(const FolderPtr &folder)
{
    if (!folder)
        return;
    pushHistory();
    m_stack.prepend(folder);
    rebuildPopup();
    showFolderInViews(folder);
    updateControls();
}

// Row 0 is the folder already shown, so nothing changes and the pop-up is just set back to it. For
// a later row everything in front of it is cut off: with B, A, root, row 1 leaves A, root. The
// full stack goes into the history first.
void RZCollectionWindowController::changeFolder(int index)
{
    if (index <= 0 || index >= m_stack.size()) {
        rebuildPopup();
        return;
    }
    pushHistory();
    m_stack = m_stack.mid(index);
    rebuildPopup();
    showFolderInViews(currentFolder());
    updateControls();
}

// Moves one step across: the last snapshot of one list becomes the stack, and the stack being left
// goes to the end of the other, so Back and Forward undo each other. pushHistory() is not used,
// because it would clear the forward list.
void RZCollectionWindowController::restoreFrom(QList<Stack> &from, QList<Stack> &to)
{
    if (from.isEmpty())
        return;
    Stack snapshot = from.takeLast();
    to.append(m_stack);
    m_stack = snapshot;
    rebuildPopup();
    showFolderInViews(currentFolder());
    updateControls();
}

void RZCollectionWindowController::navigateBack()
{
    restoreFrom(m_back, m_forward);
}

void RZCollectionWindowController::navigateForward()
{
    restoreFrom(m_forward, m_back);
}

void RZCollectionWindowController::navigateToParentFolder()
{
    const FolderPtr folder = currentFolder();
    if (const FolderPtr parent = folder ? folder->parentFolder() : nullptr)
        switchToFolder(parent);
}

void RZCollectionWindowController::navigateToSelectedFolder()
{
    const NodePtr node = selectedNode();
    if (node && node->isFolder() && node != currentFolder())
        switchToFolder(node->asFolder());
}

void RZCollectionWindowController::showFolderInViews(const FolderPtr &folder)
{
    // The flag keeps the selection signals of the calls below out of reportSelection(), which
    // would otherwise report half-finished states, and it turns away a nested call. One report at
    // the end covers the whole move.
    if (m_showingFolder)
        return;
    m_showingFolder = true;
    // The root folder gives the invalid index, and so does a folder no longer in the tree; both
    // show the top level.
    const QModelIndex index = m_model->indexForNode(folder);
    // What was selected in the folder left is out of sight: it goes. A
    // folder already shown stays as it is (with a name being edited).
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_icons), static_cast<QAbstractItemView *>(m_list)}) {
        if (view->rootIndex() == index)
            continue;
        view->selectionModel()->clear();
        view->setRootIndex(index);
    }
    // The columns always start at the root and show the folder's path.
    if (index.isValid()) {
        if (m_columns->currentIndex() != index)
            m_columns->setCurrentIndex(index);
    } else {
        m_columns->setRootIndex(QModelIndex());
    }
    m_showingFolder = false;
    reportSelection(currentView());
}

void RZCollectionWindowController::refreshAfterChange()
{
    // The model comes first. If it resets, its signal shows the current folder of the old stack; a
    // folder removed from the tree has no index, so the views drop to the root until the stack is
    // put right below.
    m_model->treeChanged();
    const FolderPtr root = m_model->rootFolder();
    if (!root)
        return;
    // Folders of the pop-up that are gone are dropped; a removed current
    // folder gives way to its nearest folder still in the tree.
    const FolderPtr current = currentFolder();
    Stack kept;
    // Matched by object as well as by id: a different folder that now carries the same id does not
    // count as the one visited.
    for (const FolderPtr &folder : std::as_const(m_stack))
        if (root->folderWithId(folder->folderId()) == folder)
            kept.append(folder);
    // Say B lies in A and was entered straight from the root through the list, so the stack is B,
    // root. When B is removed, root is kept, the parent A is found by its id and put in front: A,
    // root. With the stack B, A, root, A is already first and is not added twice. If A is gone as
    // well, the root takes its place.
    if (current && !kept.contains(current)) {
        FolderPtr nearest = root->folderWithId(current->parentFolderId());
        if (!nearest)
            nearest = root;
        if (kept.isEmpty() || kept.first() != nearest)
            kept.prepend(nearest);
    }
    if (kept.isEmpty())
        kept = {root};
    m_stack = kept;
    rebuildPopup();
    showFolderInViews(currentFolder());
    updateControls();
}

// ---- views ----

QAbstractItemView *RZCollectionWindowController::currentView() const
{
    switch (m_viewMode) {
    case List:
        return m_list;
    case Columns:
        return m_columns;
    default:
        return m_icons;
    }
}

// The mode is set first because currentView() depends on it. The report is needed because the view
// now in sight can have a selection of its own, which has to replace the old view's in m_selected.
void RZCollectionWindowController::changeViewModeTo(int mode)
{
    m_viewMode = std::clamp(mode, int(Icons), int(Columns));
    m_box->setCurrentIndex(m_viewMode);
    currentView()->setFocus();
    reportSelection(currentView());
    platform::UserDefaults::standardUserDefaults().setInteger(RZCollectionCurrentViewModeKey, m_viewMode);
    updateControls();
}

std::vector<RZCollectionWindowController::NodePtr> RZCollectionWindowController::selectedFiles() const
{
    std::vector<NodePtr> out;
    for (const NodePtr &node : m_selected)
        if (node->isFile())
            out.push_back(node);
    return out;
}

namespace {
// The view's selected nodes in tree order.
std::vector<std::shared_ptr<KWPDFFSNode>> selectedIn(QAbstractItemView *view, const RZCollectionTreeModel &model)
{
    std::vector<std::shared_ptr<KWPDFFSNode>> nodes;
    QAbstractItemView *at = view;
    // The column view's selection lives in its model's selection model.
    if (!at || !at->selectionModel())
        return nodes;
    // In the list a selected row yields an index for each of its columns, so only the name column
    // is counted.
    for (const QModelIndex &index : at->selectionModel()->selectedIndexes())
        if (index.column() == RZCollectionTreeModel::NameColumn)
            if (auto node = model.nodeForIndex(index); node && index.isValid())
                nodes.push_back(node);
    const auto root = model.rootFolder();
    // Index paths are compared step by step: 0, 2 sorts before 1, and 1 before 1, 0, so a folder
    // comes ahead of what it holds. Equal nodes end up side by side, which std::unique needs to
    // drop the repeats.
    std::sort(nodes.begin(), nodes.end(), [&](const auto &a, const auto &b) {
        const QList<int> pa = root->indexPathForChildItem(a), pb = root->indexPathForChildItem(b);
        return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end());
    });
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    return nodes;
}
} // namespace

// Reads the view at the time of the call and not m_selected. With several items selected it is the
// first in tree order, so a file ahead of a folder leaves the folder commands disabled.
RZCollectionWindowController::NodePtr RZCollectionWindowController::selectedNode() const
{
    const auto nodes = selectedIn(currentView(), *m_model);
    return nodes.empty() ? nullptr : nodes.front();
}

void RZCollectionWindowController::reportSelection(QAbstractItemView *view)
{
    // Only the view in sight speaks for the window, and not while the
    // window itself moves the views to another folder.
    if (m_showingFolder || view != currentView())
        return;
    // Filled before the panel and the controls are told, since the panel's data source and the
    // command checks both read m_selected.
    m_selected = selectedIn(view, *m_model);
    if (RZPreviewPanel *panel = RZPreviewPanel::sharedPreviewPanel(false); panel && panel->isVisible())
        panel->reloadData();
    updateControls();
    emit selectedItemsChanged();
}

void RZCollectionWindowController::itemActivated(QAbstractItemView *, const QModelIndex &index)
{
    const NodePtr node = m_model->nodeForIndex(index);
    if (!index.isValid() || !node)
        return;
    // The folder already shown stays; another one is entered; a file opens
    // with the rest of the selection.
    if (node->isFolder()) {
        // In the columns the first click of a double click has already entered the folder; this
        // test keeps it from being entered twice.
        if (node != currentFolder())
            switchToFolder(node->asFolder());
        return;
    }
    openAsNew();
}

bool RZCollectionWindowController::isOpenable(const QString &name)
{
    static const QStringList documents{QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xml"),
                                       QStringLiteral("pdf")};
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension.isEmpty())
        return false;
    if (documents.contains(extension))
        return true;
    // The made-up name keeps the rest of the file name out of the lookup: "Scan.JPG" is looked up
    // as "x.jpg", and "a.tar.gz" as "x.gz".
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    const QByteArray typeName = type.name().toLatin1();
    // PostScript and EPS are refused even where an image plugin lists them as readable.
    return typeName != "image/x-eps" && typeName != "application/postscript"
           && QImageReader::supportedMimeTypes().contains(typeName);
}

void RZCollectionWindowController::openAsNew()
{
    platform::DocumentController *controller = platform::DocumentController::sharedDocumentController();
    for (const NodePtr &node : m_selected) {
        const auto file = node->asFile();
        if (!file || !isOpenable(node->name())) {
            platform::Alert alert;
            alert.style = platform::Alert::Style::Critical;
            alert.messageText = RZLocalizedString(QStringLiteral("RZCollectionOpenAlertMessageText")).arg(node->name());
            alert.informativeText = RZLocalizedString(QStringLiteral("RZCollectionOpenAlertInformativeText"));
            alert.runModal(this);
            continue;
        }
        if (!controller)
            continue;
        const QString type = QMimeDatabase().mimeTypeForFile(node->name(), QMimeDatabase::MatchExtension).name();
        platform::Error error;
        platform::Document *opened = controller->makeUntitledDocumentOfType(type, &error);
        // Filled from memory before it is added to the controller, so a document that cannot read
        // its data is deleted here and only the error is shown.
        if (opened && !opened->readFromData(file->fileData(), type, &error)) {
            delete opened;
            opened = nullptr;
        }
        if (!opened) {
            platform::Alert::fromError(error).runModal(this);
            continue;
        }
        controller->addDocument(opened);
        opened->makeWindowControllers();
        opened->showWindows();
        // Counts a change though the user has made none, as the content has not been saved as a
        // document of its own.
        opened->updateChangeCount(platform::Document::ChangeDone);
    }
}

void RZCollectionWindowController::togglePreviewPanel()
{
    RZPreviewPanel *panel = RZPreviewPanel::sharedPreviewPanel();
    if (panel->isVisible()) {
        panel->hide();
        return;
    }
    // Shown from memory: the panel writes no copies of the files.
    QPointer<RZCollectionWindowController> self(this);
    // The panel is shared and may outlast this window, so both functions hold a guarded pointer
    // and give an empty list or false once the window is gone.
    panel->setDataSource(
        [self] {
            std::vector<RZPreviewPanel::Item> items;
            if (self)
                for (const NodePtr &node : self->selectedFiles())
                    items.push_back({node->name(), node->asFile()->fileData()});
            return items;
        },
        [self](QKeyEvent *key) {
            if (!self)
                return false;
            // The arrow keys move the selection of the view (of the column
            // last used) while the preview stays in front, and it follows.
            QAbstractItemView *view = self->currentView();
            QWidget *focus = self->focusWidget();
            QWidget *target = focus && view->isAncestorOf(focus) ? focus : view;
            // A new event is sent because the one received belongs to its own delivery to the
            // panel. A changed selection then comes back through reportSelection(), which reloads
            // the panel.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                           ushort(key->count()));
            QApplication::sendEvent(target, &copy);
            return true;
        });
    panel->show();
    panel->raise();
}

bool RZCollectionWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // A click on empty space of the first column goes back to the root.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *column = qobject_cast<QAbstractItemView *>(watched->parent());
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A column sits in the column view's viewport, hence the two steps up to m_columns. The
        // first column is the one with an invalid root index, and an invalid index under the mouse
        // means empty space. The event is not consumed, so the column still handles the release
        // itself.
        if (column && column->parent() && column->parent()->parent() == m_columns && column->viewport() == watched
            && !column->rootIndex().isValid() && !column->indexAt(mouse->position().toPoint()).isValid()) {
            m_columns->selectionModel()->clear();
            if (currentFolder() && currentFolder()->parentFolder())
                switchToFolder(m_model->rootFolder());
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out, so a space that carries it still counts; with Shift, Ctrl
        // or Alt the key goes on to the view.
        if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            togglePreviewPanel();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void RZCollectionWindowController::updateControls()
{
    // The toolbar follows at once; the menus when they open.
    for (QToolBar *bar : {m_toolbar, m_editingToolbar})
        if (bar)
            platform::CommandDispatcher::instance().validateActions(bar->actions(), this);
}

// ---- editing ----

void RZCollectionWindowController::openAddFilesPanel()
{
    QFileDialog *panel = makePanel(this, QStringLiteral("Add Files"), QStringLiteral("addFilesPanel"), QStringLiteral("Add Selected"));
    panel->setFileMode(QFileDialog::ExistingFiles);
    // open() returns at once and the paths arrive later, so the files go into the folder that is
    // current when they are chosen.
    connect(panel, &QFileDialog::filesSelected, this, [this](const QStringList &paths) { addFilesAtURLs(paths); });
    panel->open();
}

void RZCollectionWindowController::addFilesAtURLs(const QStringList &paths)
{
    if (m_document)
        RZPDFPortfolioEdit(*m_document).addFilesAtURLs(paths, currentFolder());
}

RZCollectionWindowController::FolderPtr RZCollectionWindowController::addNewFolder()
{
    if (!m_document)
        return nullptr;
    const FolderPtr folder = RZPDFPortfolioEdit(*m_document).addNewFolder(currentFolder());
    if (!folder)
        return nullptr;
    // The columns enter the new folder; icons and list stay where it was made.
    if (m_viewMode == Columns)
        switchToFolder(folder);
    QAbstractItemView *view = currentView();
    const QModelIndex index = m_model->indexForNode(folder);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view->setFocus();
    // The text typed goes to the model's setData(), which emits renameRequested, and the
    // connection made in the constructor renames the folder. The folder exists already, so giving
    // up the edit leaves it with the name it was made with.
    view->edit(index);
    return folder;
}

void RZCollectionWindowController::removeSelected()
{
    if (m_document && !m_selected.empty())
        RZPDFPortfolioEdit(*m_document).removeFiles(m_selected);
}

void RZCollectionWindowController::renameSelectedFolder()
{
    const NodePtr node = selectedNode();
    if (node && node->isFolder())
        currentView()->edit(m_model->indexForNode(node));
}

// Shows the question as a sheet and returns at once; the answer arrives in the finished handler,
// which hands it to the extraction and carries on. m_extraction must be set, since it is read
// straight away.
void RZCollectionWindowController::askAboutConflict(const KWPDFFSNode &node)
{
    const bool several = m_extraction->several();
    auto *alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("extractConflictAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Critical);
    alert->setIconPixmap(RZIconImageCacheManager::sharedManager().largeIcon(node));
    alert->setText(RZLocalizedString(QStringLiteral("RZCollectionPanelExtractToAlertMessageText")).arg(node.name()));
    alert->setInformativeText(RZLocalizedString(QStringLiteral("RZCollectionPanelExtractToAlertInformativeText")));
    QPushButton *keep = alert->addButton(RZLocalizedString(QStringLiteral("Don't Replace")), QMessageBox::RejectRole);
    QPushButton *replace = alert->addButton(RZLocalizedString(QStringLiteral("Replace")), QMessageBox::AcceptRole);
    keep->setObjectName(QStringLiteral("dontReplace"));
    replace->setObjectName(QStringLiteral("replace"));
    QPushButton *stop = nullptr;
    if (several) {
        stop = alert->addButton(RZLocalizedString(QStringLiteral("Stop")), QMessageBox::DestructiveRole);
        stop->setObjectName(QStringLiteral("stop"));
        auto *all = new QCheckBox(RZLocalizedString(QStringLiteral("Apply to All")), alert);
        all->setObjectName(QStringLiteral("applyToAll"));
        alert->setCheckBox(all);
    }
    alert->setDefaultButton(keep);
    connect(alert, &QMessageBox::finished, this, [this, alert, replace, stop] {
        if (!m_extraction)
            return;
        using Answer = RZCollectionExtraction::Answer;
        // clickedButton() is null when a box finishes without a button, and with a single node
        // `stop` is null too; without the test of `stop` the two would match and read as Stop.
        // Whatever is neither Replace nor Stop counts as Don't Replace.
        const Answer answer = alert->clickedButton() == replace                 ? Answer::Replace
                              : stop && alert->clickedButton() == stop ? Answer::Stop
                                                                              : Answer::DontReplace;
        m_extraction->answer(answer, alert->checkBox() && alert->checkBox()->isChecked());
        continueExtraction();
    });
    alert->open();
}

void RZCollectionWindowController::extractToFolder(const QString &folder, bool openAfter)
{
    // One extraction at a time: m_extraction stays set while an alert waits for its answer. The
    // nodes are copied into it, so a later change of the selection does not affect the run.
    if (m_selected.empty() || m_extraction)
        return;
    m_extraction = std::make_unique<RZCollectionExtraction>(m_selected, folder);
    m_openExtracted = openAfter;
    continueExtraction();
}

void RZCollectionWindowController::openExtracted(const QStringList &paths)
{
    platform::DocumentController *controller = platform::DocumentController::sharedDocumentController();
    if (!controller)
        return;
    QPointer<RZCollectionWindowController> self(this);
    for (const QString &path : paths) {
        const QUrl url = QUrl::fromLocalFile(path);
        // The window may be gone by the time the callback runs, so it is held by a guarded
        // pointer; an error is then passed on with a null window.
        controller->openDocument(url, true, [self, controller, url](platform::Document *opened, bool,
                                                                    const platform::Error &error) {
            if (!opened) {
                controller->presentError(platform::DocumentController::namingFile(error, url), self.data());
                return;
            }
            // The portfolio stays the window being worked in.
            if (self) {
                self->raise();
                self->activateWindow();
            }
        });
    }
}

void RZCollectionWindowController::continueExtraction()
{
    if (!m_extraction)
        return;
    // Returning here leaves m_extraction in place. The alert's handler calls this method again
    // once there is an answer, until run() gives null.
    if (const NodePtr node = m_extraction->run()) {
        askAboutConflict(*node);
        return;
    }
    // Copied, because reset() destroys the object the result belongs to. The extraction and its
    // flag are cleared before the alerts below, which run modally and let events in, so an
    // extraction started meanwhile does not meet the finished one.
    const RZCollectionExtraction::Result result = m_extraction->result();
    m_extraction.reset();
    const bool open = std::exchange(m_openExtracted, false);
    QStringList names;
    for (const QString &path : result.written)
        names << QFileInfo(path).fileName();
    const QString report = RZPDFFileAttachmentUtilities::extractionReport(names, result.failures);
    if (!result.failures.isEmpty()) {
        presentFailure(report);
    } else if (!report.isEmpty()) {
        platform::Alert alert;
        alert.style = platform::Alert::Style::Informational;
        alert.messageText = RZLocalizedString(QStringLiteral("The files were extracted."));
        alert.informativeText = report;
        alert.runModal(this);
    }
    if (!open)
        return;
    QStringList openable;
    // A folder written out is never opened, whatever its name.
    for (const QString &path : result.written)
        if (QFileInfo(path).isFile() && isOpenable(QFileInfo(path).fileName()))
            openable << path;
    openExtracted(openable);
}

void RZCollectionWindowController::presentFailure(const QString &message)
{
    platform::Alert alert;
    alert.style = platform::Alert::Style::Warning;
    alert.messageText = RZLocalizedString(QStringLiteral("The file could not be extracted."));
    alert.informativeText = message;
    alert.runModal(this);
}

void RZCollectionWindowController::extractTo()
{
    if (m_selected.empty() || m_extraction)
        return;
    QFileDialog *panel = makePanel(this, QStringLiteral("Extract To"), QStringLiteral("extractToPanel"), QStringLiteral("Extract"));
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    QCheckBox *open = addOpenAfterExtracting(panel);
    connect(panel, &QFileDialog::fileSelected, this, [this, open](const QString &folder) {
        if (KWPreferencesManager *prefs = KWPreferencesManager::sharedManager())
            prefs->setLocalDocumentsPath(folder);
        // The nodes written are those selected when the folder is chosen, not when the panel was
        // opened, which is why extractToFolder() tests the selection again.
        extractToFolder(folder, open->isChecked());
    });
    panel->open();
}

bool RZCollectionWindowController::extractAsFile(const QString &path, bool openAfter)
{
    const NodePtr node = m_selected.empty() ? nullptr : m_selected.front();
    return node && extractNodeAs(*node, path, openAfter);
}

bool RZCollectionWindowController::extractNodeAs(const KWPDFFSNode &node, const QString &path, bool openAfter)
{
    QString message;
    // The path written can differ from the one chosen, as an extension may be added: "Q1" for a
    // stored "Scan.PDF" becomes "Q1.pdf". This is the path that has to be opened.
    const QString written = RZCollectionExtraction::extractAsPath(path, node.name());
    if (!RZCollectionExtraction::writeNode(node, written, &message)) {
        presentFailure(message);
        return false;
    }
    // Whether it opens is the node's kind, whatever name it was given.
    if (openAfter && isOpenable(node.name()))
        openExtracted({written});
    return true;
}

void RZCollectionWindowController::extractAs()
{
    // The panel's handler holds this shared pointer, so the node picked here is the one written
    // even if the selection changes while the panel is open.
    const NodePtr node = m_selected.empty() ? nullptr : m_selected.front();
    if (!node)
        return;
    // The name offered is the stored one made safe, without its extension.
    const QFileInfo safe(RZCollectionExtraction::destinationInFolder(startFolder(), node->name()));
    QFileDialog *panel = makePanel(this, QStringLiteral("Extract As"), QStringLiteral("extractAsPanel"), QStringLiteral("Extract"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // A folder keeps its whole name, where a dot starts no extension. For a file "Scan.PDF" the
    // panel offers "Scan", and extractAsPath() later adds ".pdf".
    panel->selectFile(node->isFolder() ? safe.fileName() : safe.completeBaseName());
    // Opening is offered only for what the application reads.
    QCheckBox *open = node->isFile() && isOpenable(node->name()) ? addOpenAfterExtracting(panel) : nullptr;
    connect(panel, &QFileDialog::fileSelected, this, [this, panel, node, open](const QString &path) {
        if (KWPreferencesManager *prefs = KWPreferencesManager::sharedManager())
            prefs->setLocalDocumentsPath(panel->directory().absolutePath());
        extractNodeAs(*node, path, open && open->isChecked());
    });
    panel->open();
}

void RZCollectionWindowController::closeEvent(QCloseEvent *event)
{
    // Only a shell document is asked, and it can keep the window open by answering false. For
    // another kind of document, or none, the cast gives null and the event goes straight to the
    // base class.
    auto *shell = dynamic_cast<RZPDFShellDocument *>(m_document.data());
    if (shell && !shell->shouldCloseWindow(this)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
