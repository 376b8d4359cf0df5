/*
 * Keeps the list of embedded files in step with the document and runs the commands on it.
 * refresh() builds the rows in the order of attachedFiles(), and the row number is the only link
 * back: selectedFiles() and writeFilesForDrag() use it to index a freshly read vector. Adding and
 * removing go through RZPDFAttachmentEdit, and the rows follow when the change notification calls
 * refresh(). Menu items, keys and double clicks end in the same command methods, while dropped
 * files and those chosen in the panel meet in addFilesAtURLs().
 */
#include "sidebars/RZAttachmentsViewController.h"

#include "editing/RZPDFFileAttachmentUtilities.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationFileAttachment.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFAttachmentEdit.h"
#include "platform/ActionState.h"
#include "platform/Alert.h"
#include "platform/FileKind.h"
#include "sidebars/RZAttachmentPreviewDialog.h"
#include "sidebars/RZAttachmentsTableView.h"
#include "sidebars/RZSidebarTabSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

using FilePtr = std::shared_ptr<KWPDFFile>;

RZAttachmentsViewController::RZAttachmentsViewController(QWidget *parent) : RZViewController(parent)
{
    setTitle(RZLocalizedTitle(QStringLiteral("Embedded Files")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *table = new RZAttachmentsTableView(this);
    table->writeFiles = [this](const QList<int> &rows) { return writeFilesForDrag(rows); };
    m_table = table;
    m_table->setObjectName(QStringLiteral("attachmentsTable"));
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setAcceptDrops(true);
    m_table->viewport()->setAcceptDrops(true);
    // Key presses arrive at the list itself but drag and drop events at its viewport, so
    // eventFilter() has to watch both.
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_table, 1);

    auto *menu = new QMenu(this);
    using rzsidebar::addTargetedItem;
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Add Files…")), QStringLiteral("attachFiles:"), this);
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Open")), QStringLiteral("openAttachment:"), this);
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Extract…")), QStringLiteral("extractAttachments:"), this);
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Preview")), QStringLiteral("previewAttachments:"), this);
    addTargetedItem(menu, RZLocalizedTitle(QStringLiteral("Remove")), QStringLiteral("deleteAttachments:"), this);
    connect(menu, &QMenu::aboutToShow, menu, [menu] { rzsidebar::validateTargetedItems(menu); });
    // The position comes in viewport coordinates for a scroll area, so the viewport has to map it.
    connect(m_table, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(m_table->viewport()->mapToGlobal(at)); });
    connect(m_table, &QListWidget::itemDoubleClicked, this, [this] { openAttachment(nullptr); });
    // A visible preview follows the selection; a hidden one is left alone and gets its files when
    // togglePreviewPanel() shows it again.
    connect(m_table, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_preview && m_preview->isVisible())
            m_preview->setFiles(selectedFiles());
    });

    const auto withSelection = [this](platform::ActionState &s) { s.enabled = !m_table->selectedItems().isEmpty(); };
    // The extract and save-as names share one handler. togglePreviewPanel: has no selection test,
    // so the panel can also be hidden with nothing selected, whereas previewAttachments: needs a
    // selection.
    addCommands({
        {QStringLiteral("attachFiles:"), {[this](QAction *s) { attachFiles(s); }, {}}},
        {QStringLiteral("deleteAttachments:"), {[this](QAction *s) { deleteAttachments(s); }, withSelection}},
        {QStringLiteral("extractAttachments:"), {[this](QAction *s) { extractAttachments(s); }, withSelection}},
        {QStringLiteral("saveAttachmentAs:"), {[this](QAction *s) { extractAttachments(s); }, withSelection}},
        {QStringLiteral("openAttachment:"), {[this](QAction *s) { openAttachment(s); }, withSelection}},
        {QStringLiteral("previewAttachments:"), {[this](QAction *s) { togglePreviewPanel(s); }, withSelection}},
        {QStringLiteral("togglePreviewPanel:"), {[this](QAction *s) { togglePreviewPanel(s); }, {}}},
    });
}

// Defined here because the header only declares QTemporaryDir, and destroying the unique_ptr to it
// needs the full type.
RZAttachmentsViewController::~RZAttachmentsViewController() = default;

RZAttachmentPreviewDialog *RZAttachmentsViewController::previewPanel() const
{
    return m_preview;
}

RZPDFDocument *RZAttachmentsViewController::document() const
{
    return rzsidebar::pdfDocument(representedObject());
}

RZPDFDocDisplay *RZAttachmentsViewController::docDisplay() const
{
    return rzsidebar::docDisplayOf(this);
}

// The base class goes first because document() reads the represented object back. The old
// observers are dropped before new ones are made, so a former document no longer refreshes this
// list, and the final refresh() also runs without a document, which empties the rows.
void RZAttachmentsViewController::setRepresentedObject(platform::Document *doc)
{
    RZViewController::setRepresentedObject(doc);
    m_pagesObserver.reset();
    m_filesObserver.reset();
    if (RZPDFDocument *d = document()) {
        platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
        m_pagesObserver = center.addObserver(RZPDFPagesChangedNotification, d,
                                             [this](const platform::Notification &) { refresh(); });
        // Files added or removed by any caller, and their undo and redo.
        m_filesObserver = center.addObserver(RZPDFEditAttachmentsChangedNotification, d,
                                             [this](const platform::Notification &) { refresh(); });
    }
    refresh();
}

void RZAttachmentsViewController::viewWillAppear()
{
    RZViewController::viewWillAppear();
    refresh();
}

std::vector<FilePtr> RZAttachmentsViewController::attachedFiles() const
{
    RZPDFDocument *d = document();
    return d && d->pdfDocument() ? d->pdfDocument()->attachedFiles() : std::vector<FilePtr>();
}

// Selected items come in no promised row order, so the rows are sorted to give the files in list
// order. Rows past the end are dropped, since the vector is read anew and may be shorter than the
// list: with rows 3 and 0 selected and three files left, only file 0 is returned.
std::vector<FilePtr> RZAttachmentsViewController::selectedFiles() const
{
    const std::vector<FilePtr> files = attachedFiles();
    std::vector<int> rows;
    for (QListWidgetItem *item : m_table->selectedItems())
        rows.push_back(m_table->row(item));
    std::sort(rows.begin(), rows.end());
    std::vector<FilePtr> out;
    for (int r : rows)
        if (r >= 0 && r < int(files.size()))
            out.push_back(files[size_t(r)]);
    return out;
}

// The selection is saved and restored by row number, not by file. If row 1 of three was selected
// and its file is removed, the file that moved up to row 1 is selected afterwards; a row that no
// longer exists is skipped because item() gives null for it.
void RZAttachmentsViewController::refresh()
{
    QList<int> selected;
    for (QListWidgetItem *item : m_table->selectedItems())
        selected << m_table->row(item);
    m_table->clear();
    QFileIconProvider icons;
    for (const FilePtr &file : attachedFiles()) {
        auto *item = new QListWidgetItem(file->name(), m_table);
        QIcon icon = icons.icon(QFileInfo(file->name()));
        const QImage thumb = file->thumbnailImage();
        if (!thumb.isNull())
            icon = QIcon(QPixmap::fromImage(thumb));
        item->setIcon(icon);
        // Files of annotations are marked and set in.
        if (file->annotation()) {
            item->setText(QStringLiteral("↳ ") + file->name());
            item->setToolTip(RZLocalizedString(QStringLiteral("Attached to an annotation")));
        }
    }
    for (int r : selected)
        if (QListWidgetItem *item = m_table->item(r))
            item->setSelected(true);
}

// True when the command may go on now; false without a document. The command's own pointer is
// handed to permitOrAsk() inside a callback, and calling that starts the command from the top,
// including this test.
bool RZAttachmentsViewController::permitted(QAction *sender, void (RZAttachmentsViewController::*command)(QAction *))
{
    const RZPDFDocument *d = document();
    return d && rzsidebar::permitOrAsk(this, d->canModify(), sender,
                                       [this, command](QAction *item) { (this->*command)(item); });
}

// The panel does not block: open() returns at once, and the chosen files arrive later through
// filesSelected. The panel deletes itself on closing, so no pointer to it is kept.
void RZAttachmentsViewController::attachFiles(QAction *sender)
{
    if (!permitted(sender, &RZAttachmentsViewController::attachFiles))
        return;
    const QString folder =
        KWPreferencesManager::sharedManager() ? KWPreferencesManager::sharedManager()->startFolder() : QString();
    auto *panel = new QFileDialog(window(), RZLocalizedTitle(QStringLiteral("Add Files")), folder);
    panel->setObjectName(QStringLiteral("attachFilesPanel"));
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setLabelText(QFileDialog::Accept, RZLocalizedString(QStringLiteral("Add Selected")));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<RZAttachmentsViewController> self(this);
    // Qt's own dialog announces the chosen files by path only.
    connect(panel, &QFileDialog::filesSelected, this, [self](const QStringList &paths) {
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        if (self)
            self->addFilesAtURLs(urls);
    });
    panel->open();
}

// Every failure answers an empty list, which makes the table's mimeData() return null, so no drag
// starts. The rows come from the list and are checked against the files read now.
QStringList RZAttachmentsViewController::writeFilesForDrag(const QList<int> &rows)
{
    const std::vector<FilePtr> files = attachedFiles();
    std::vector<FilePtr> chosen;
    for (int r : rows)
        if (r >= 0 && r < int(files.size()))
            chosen.push_back(files[size_t(r)]);
    if (chosen.empty())
        return {};
    // Made at the first drag and kept for later ones. QTemporaryDir deletes its content when
    // destroyed, so it must outlive the drag: the receiver may read the files after the drop.
    if (!m_dragFolder)
        m_dragFolder = std::make_unique<QTemporaryDir>();
    if (!m_dragFolder->isValid())
        return {};
    // A folder of its own per drag: names never meet older files.
    const QString folder = m_dragFolder->filePath(QString::number(++m_drags));
    if (!QDir().mkpath(folder))
        return {};
    QStringList paths;
    for (const QString &name : RZPDFFileAttachmentUtilities(chosen).saveFilesToFolder(folder, {}))
        paths << QDir(folder).filePath(name);
    return paths;
}

// One bad file does not stop the others. Given a readable local file, an unreadable one and a web
// address, the first is added, the second gets a line in the alert and the third is passed over
// silently.
void RZAttachmentsViewController::addFilesAtURLs(const QList<QUrl> &urls)
{
    std::vector<FilePtr> files;
    QStringList failed;
    for (const QUrl &url : urls) {
        FilePtr file = url.isLocalFile() ? KWPDFFile::fileWithURL(url.toLocalFile()) : nullptr;
        if (file) {
            files.push_back(file);
            continue;
        }
        // Only files on this computer are attached; a folder, a FIFO or a
        // device is said to be that.
        if (!url.isLocalFile())
            continue;
        const QString refused = platform::FileKind::refusal(url.toLocalFile(), false);
        failed << (refused.isEmpty()
                       ? RZLocalizedString(QStringLiteral("“%1” could not be read.")).arg(url.fileName())
                       : refused);
    }
    addFiles(files);
    if (failed.isEmpty())
        return;
    platform::Alert alert;
    alert.style = platform::Alert::Style::Warning;
    alert.messageText = RZLocalizedString(QStringLiteral("Some files could not be attached."));
    alert.informativeText = failed.join(QLatin1Char('\n'));
    alert.runModal(window());
}

// No permission is tested here: attachFiles() asks permitted() and eventFilter() asks canModify()
// before files get this far. The rows are not touched either; the observer set in
// setRepresentedObject() refreshes them.
void RZAttachmentsViewController::addFiles(const std::vector<FilePtr> &files)
{
    if (RZPDFDocument *d = document(); d && !files.empty())
        RZPDFAttachmentEdit(*d).addFiles(files);
}

void RZAttachmentsViewController::deleteAttachments(QAction *sender)
{
    if (!permitted(sender, &RZAttachmentsViewController::deleteAttachments))
        return;
    removeFiles(selectedFiles());
}

void RZAttachmentsViewController::removeFiles(const std::vector<FilePtr> &files)
{
    RZPDFDocument *d = document();
    if (files.empty() || !d)
        return;
    const QStringList failed = RZPDFAttachmentEdit(*d).removeFiles(files);
    if (!failed.isEmpty())
        qWarning("Could not remove the following files: %s", qPrintable(failed.join(QStringLiteral(", "))));
}

void RZAttachmentsViewController::extractAttachments(QAction *)
{
    const auto files = selectedFiles();
    if (!files.empty())
        RZPDFFileAttachmentUtilities(files).saveToUserSelectedLocationInWindow(window());
}

void RZAttachmentsViewController::openAttachment(QAction *)
{
    const auto files = selectedFiles();
    if (!files.empty())
        RZPDFFileAttachmentUtilities(files).openInDefaultApplications(window());
}

// Hiding keeps the dialog for reuse, while closing it deletes it through WA_DeleteOnClose and
// clears the QPointer, so the next call makes a new one. The files are set before every show
// because a hidden panel does not follow the selection.
void RZAttachmentsViewController::togglePreviewPanel(QAction *)
{
    if (m_preview && m_preview->isVisible()) {
        m_preview->hide();
        return;
    }
    if (!m_preview) {
        m_preview = new RZAttachmentPreviewDialog(window());
        m_preview->setObjectName(QStringLiteral("attachmentPreview"));
        m_preview->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_preview->setFiles(selectedFiles());
    m_preview->show();
}

// One non-local URL refuses the whole drop, which is stricter than addFilesAtURLs(), where it is
// just skipped.
bool RZAttachmentsViewController::acceptableDrop(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::all_of(urls.begin(), urls.end(), [](const QUrl &u) { return u.isLocalFile(); });
}

// Returning true keeps the event from the list, so its built-in drop and key handling does not run
// as well. A document that may not be changed refuses the drop outright instead of asking through
// permitted().
bool RZAttachmentsViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Enter and move events both derive from QDropEvent, which has all that is read here.
            auto *drag = static_cast<QDropEvent *>(event);
            RZPDFDocument *d = document();
            // Rows dragged from this list carry local file URLs too; without the source test they
            // could be attached a second time.
            if (d && d->canModify() && drag->source() != m_table && acceptableDrop(drag->mimeData())) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            RZPDFDocument *d = document();
            if (d && d->canModify() && drop->source() != m_table && acceptableDrop(drop->mimeData())) {
                addFilesAtURLs(drop->mimeData()->urls());
                drop->acceptProposedAction();
            } else {
                drop->ignore();
            }
            return true;
        }
    }
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->text() == QLatin1String(" ")) {
            togglePreviewPanel(nullptr);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            openAttachment(nullptr);
            return true;
        }
    }
    return RZViewController::eventFilter(watched, event);
}
