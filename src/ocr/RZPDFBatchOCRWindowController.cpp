/*
 * Runs text recognition over a list of PDF files, one at a time, and saves each recognised file in
 * place. startRun() enters OCRCurrentDocument(), which picks the next waiting file and hands it to
 * processOCR() and openDocument(); the recognition reports back through finishedDocument(),
 * conclude() saves and closes, and OCRCurrentDocument() is entered again until endRun(). m_pdfURLs
 * holds the order of the rows and m_pdfStatuses what became of each file, and the table reads both
 * directly. m_state says whether the batch goes on, m_inWork whether a file is still being
 * handled, and they can differ after a cancel.
 */
#include "ocr/RZPDFBatchOCRWindowController.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentQuestions.h"
#include "ocr/OCRSounds.h"
#include "ocr/RZPDFDocDisplayOCR.h"
#include "platform/DocumentController.h"
#include "platform/Error.h"
#include "platform/FileKind.h"
#include "platformwindow/Sheet.h"
#include "security/RZPasswordViewController.h"
#include "security/RZPasswordWindowController.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "platformwindow/DocumentWindows.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

const QString PDFType = QStringLiteral("application/pdf");

// The batch's account of what it does, one line each; never a password.
void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The one form of a file's URL, so a file is listed once however named.
QUrl normalised(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // For example /docs/old/../a.pdf and /docs/a.pdf both become /docs/a.pdf, the key under which
    // the status is stored.
    return QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()));
}

bool isPDFFile(const QUrl &url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    return !path.isEmpty() && QFileInfo(path).isFile()
        && QMimeDatabase().mimeTypeForFile(path).inherits(PDFType);
}

QString nameOf(const QUrl &url)
{
    return url.fileName();
}

// Private to this table: TableModel answers these roles and ProgressDelegate reads them to tell a
// bar row from a plain one.
constexpr int StatusRole = Qt::UserRole + 1;
constexpr int ProgressRole = Qt::UserRole + 2;

} // namespace

// One row per listed file: its name (the path as tool tip) and the image
// of its status, or its progress.
class RZPDFBatchOCRWindowController::TableModel : public QAbstractTableModel
{
public:
    // The model keeps no rows of its own and looks everything up in the owner, so a change to the
    // owner's lists has to be followed by reloadAll() or reloadRow().
    explicit TableModel(RZPDFBatchOCRWindowController &owner) : QAbstractTableModel(&owner), m_owner(owner) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_owner.m_pdfURLs.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // setPdfURLs() replaces the list before it resets the model, so a view may ask for a row
        // that has just gone.
        if (!index.isValid() || index.row() >= m_owner.m_pdfURLs.size())
            return {};
        const QUrl url = m_owner.m_pdfURLs.at(index.row());
        const OCRStatus status = m_owner.statusOf(url);
        switch (role) {
        case Qt::DisplayRole:
            // Why a file was not recognised and saved shows beside its name.
            return status.reason.isEmpty() ? nameOf(url) : nameOf(url) + QStringLiteral(" — ") + status.reason;
        case Qt::ToolTipRole:
            return status.reason.isEmpty() ? url.toLocalFile() : url.toLocalFile() + QLatin1Char('\n') + status.reason;
        case Qt::DecorationRole:
            return status.kind == OCRStatus::progress ? QVariant() : QVariant(iconFor(status.kind));
        case StatusRole:
            return int(status.kind);
        case ProgressRole:
            return status.value;
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The root alone takes drops: files can be let go between rows or in the empty area, but
        // not onto a row.
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    QStringList mimeTypes() const override { return {QStringLiteral("text/uri-list")}; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const override
    {
        return !m_owner.isBusy() && !pdfsIn(data).isEmpty();
    }
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override
    {
        // Checked again at the drop, since a batch may have begun while the files were being
        // dragged.
        if (!canDropMimeData(data, action, row, column, parent))
            return false;
        // Dropped files go after the last row, wherever they were let go.
        m_owner.add(pdfsIn(data));
        return true;
    }

    void reloadAll()
    {
        beginResetModel();
        endResetModel();
    }
    void reloadRow(int row) { emit dataChanged(index(row, 0), index(row, 0)); }

private:
    static QList<QUrl> pdfsIn(const QMimeData *data)
    {
        QList<QUrl> pdfs;
        if (data && data->hasUrls())
            for (const QUrl &url : data->urls())
                if (isPDFFile(url))
                    pdfs.append(url);
        return pdfs;
    }
    static QIcon iconFor(OCRStatus::Kind kind)
    {
        QStyle *style = QApplication::style();
        switch (kind) {
        case OCRStatus::success:
            return style->standardIcon(QStyle::SP_DialogApplyButton);
        case OCRStatus::error:
            return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case OCRStatus::stopped:
            return style->standardIcon(QStyle::SP_BrowserStop);
        case OCRStatus::warning:
            return style->standardIcon(QStyle::SP_MessageBoxWarning);
        default:
            return style->standardIcon(QStyle::SP_FileIcon);
        }
    }

    RZPDFBatchOCRWindowController &m_owner;
};

// A row in progress shows a bar beside the file's name.
class RZPDFBatchOCRWindowController::ProgressDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.data(StatusRole).toInt() != OCRStatus::progress) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // A third of the row, at most 120: a row 240 wide gets a bar of 80 and its name starts 86
        // from the left, a row 480 wide gets 120 and 126.
        const int barWidth = std::min(120, option.rect.width() / 3);
        QStyleOptionViewItem text = option;
        text.rect.setLeft(option.rect.left() + barWidth + 6);
        QStyledItemDelegate::paint(painter, text, index);
        QStyleOptionProgressBar bar;
        bar.rect = QRect(option.rect.left() + 2, option.rect.top() + 2, barWidth, option.rect.height() - 4);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = int(index.data(ProgressRole).toDouble());
        bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
    }
};

RZPDFBatchOCRWindowController::Sounds &RZPDFBatchOCRWindowController::sounds()
{
    static Sounds hooks{&KWPlayOCRCompletedSound, &KWPlayOCRFailedSound};
    return hooks;
}

QWidget *RZPDFBatchOCRWindowController::makeBatchOCRWindow()
{
    return new RZPDFBatchOCRWindowController;
}

RZPDFBatchOCRWindowController::RZPDFBatchOCRWindowController(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("RZPDFBatchOCRWindowController"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Recognize Text in Files")));
    m_model = new TableModel(*this);
    m_tableView = new QTableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new ProgressDelegate(m_tableView));
    m_tableView->horizontalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->setShowGrid(false);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setAcceptDrops(true);
    m_tableView->setDragDropMode(QAbstractItemView::DropOnly);
    m_tableView->setDropIndicatorShown(true);
    m_addFilesPrompt = new QLabel(RZLocalizedString(QStringLiteral("Drop PDF files here or click Add PDFs…")), this);
    m_addFilesPrompt->setObjectName(QStringLiteral("addFilesPrompt"));
    m_addFilesPrompt->setAlignment(Qt::AlignCenter);
    m_addPDFButton = new QPushButton(RZLocalizedString(QStringLiteral("Add PDFs…")), this);
    m_addPDFButton->setObjectName(QStringLiteral("addPDFButton"));
    m_removeButton = new QPushButton(RZLocalizedString(QStringLiteral("Remove")), this);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_performOCRButton = new QPushButton(this);
    m_performOCRButton->setObjectName(QStringLiteral("performOCRButton"));
    m_performOCRButton->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_addPDFButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    buttons->addWidget(m_performOCRButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_addFilesPrompt);
    layout->addWidget(m_tableView, 1);
    layout->addLayout(buttons);
    resize(480, 360);

    connect(m_addPDFButton, &QPushButton::clicked, this, &RZPDFBatchOCRWindowController::addPDFsPressed);
    connect(m_removeButton, &QPushButton::clicked, this, &RZPDFBatchOCRWindowController::removeSelectedButtonPressed);
    connect(m_performOCRButton, &QPushButton::clicked, this, &RZPDFBatchOCRWindowController::performOCRPressed);
    // The selection model exists from setModel() on, so this comes after it; giving the view
    // another model would replace it and leave Remove without updates.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RZPDFBatchOCRWindowController::updateButtons);
    // Brings the prompt and buttons to the state of an empty list; it needs all the widgets and
    // the model made above.
    setPdfURLs({});
    m_progress.setCancellable(true);
    connect(&m_progress, &platform::Progress::changed, this, [this] {
        // After a cancel the row no longer shows the file's progress.
        if (m_inWork && !m_progress.isCancelled())
            update(OCRStatus::inProgress(int(m_progress.count())), m_currentURL);
    });
}

RZPDFBatchOCRWindowController::~RZPDFBatchOCRWindowController()
{
    // A document still in work stops without being saved.
    m_progress.cancel();
    // finishedDocument() and fileFailed() tie their timers to this object, so no pending step runs
    // after it is gone; the document has to be closed here.
    if (m_currentDocument)
        m_currentDocument->close();
}

OCRStatus RZPDFBatchOCRWindowController::statusOf(const QUrl &url) const
{
    const auto found = m_pdfStatuses.constFind(url);
    // A listed file loses its record when cancelOCR() erases its progress, and shows as a warning
    // until its end is recorded.
    return found == m_pdfStatuses.constEnd() ? OCRStatus{OCRStatus::warning} : *found;
}

bool RZPDFBatchOCRWindowController::isBusy() const
{
    // Two conditions, for two gaps: after fileFailed() the batch is processing with no file in
    // work until the timer fires, and after a cancel a file may be in work with the batch no
    // longer processing.
    return m_state == State::processing || m_inWork;
}

void RZPDFBatchOCRWindowController::setPdfURLs(const QList<QUrl> &urls)
{
    m_pdfURLs = urls;
    m_addFilesPrompt->setVisible(urls.isEmpty());
    updateButtons();
    m_model->reloadAll();
    // A model reset clears the view's selection without selectionChanged being emitted, so Remove
    // has to be brought up to date by hand.
    updateButtons();
}

void RZPDFBatchOCRWindowController::add(const QList<QUrl> &urls)
{
    QList<QUrl> kept;
    for (const QUrl &given : urls) {
        const QUrl url = normalised(given);
        // Known files are recognised by their status, and `kept` catches a file named twice in the
        // same call: a.pdf, a.pdf, b.pdf adds two rows.
        if (!url.isEmpty() && !m_pdfStatuses.contains(url) && !kept.contains(url))
            kept.append(url);
    }
    if (kept.isEmpty())
        return;
    // Recorded before the rows appear: `none` is what OCRCurrentDocument() looks for, and a file
    // without a record would show as a warning and be passed over.
    for (const QUrl &url : std::as_const(kept))
        m_pdfStatuses.insert(url, OCRStatus{OCRStatus::none});
    setPdfURLs(m_pdfURLs + kept);
}

void RZPDFBatchOCRWindowController::addPDFsPressed()
{
    if (isBusy())
        return;
    auto *panel = new QFileDialog(this);
    panel->setObjectName(QStringLiteral("addPDFsPanel"));
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setMimeTypeFilters({PDFType});
    panel->setLabelText(QFileDialog::Accept, RZLocalizedString(QStringLiteral("Select")));
    const QPointer<RZPDFBatchOCRWindowController> self(this);
    const QPointer<QFileDialog> chosen(panel);
    platform::Sheet::begin(panel, this, [self, chosen](int response) {
        // The answer comes later: the window or the panel may be gone, and a script may have
        // started a batch in the meantime.
        if (self && chosen && response == QDialog::Accepted && !self->isBusy())
            self->add(chosen->selectedUrls());
    });
}

void RZPDFBatchOCRWindowController::removeSelectedButtonPressed()
{
    if (isBusy())
        return;
    QList<int> rows;
    for (const QModelIndex &index : m_tableView->selectionModel()->selectedRows())
        rows.append(index.row());
    // From the bottom up, so a removal does not move rows still to come: of rows 1 and 3, taking 1
    // first would leave the old row 4 at 3.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    QList<QUrl> urls = m_pdfURLs;
    for (int row : std::as_const(rows)) {
        if (row < 0 || row >= urls.size())
            continue;
        // With its record gone the file can be added again; add() refuses one that has a status.
        m_pdfStatuses.remove(urls.at(row));
        urls.removeAt(row);
    }
    setPdfURLs(urls);
}

void RZPDFBatchOCRWindowController::performOCRPressed()
{
    // One button starts and stops the batch. After a cancel, with the file in work not yet ended,
    // a press does nothing.
    if (m_state == State::processing)
        cancelOCR();
    else if (!m_inWork)
        startRun();
}

bool RZPDFBatchOCRWindowController::batchOCRFromScriptWithURLs(const QList<QUrl> &urls, RunEnded ended)
{
    if (isBusy())
        return false;
    // Cleared first, so that files finished in an earlier batch are accepted by add() and run
    // again.
    m_pdfStatuses.clear();
    setPdfURLs({});
    add(urls);
    // Set before the start, because the run can be over before startRun() returns: an empty list
    // gets ended(false, {}) at once.
    m_whenRunEnds = std::move(ended);
    startRun();
    return true;
}

QStringList RZPDFBatchOCRWindowController::problems() const
{
    QStringList lines;
    for (const QUrl &url : m_pdfURLs) {
        const OCRStatus status = statusOf(url);
        if (status.kind == OCRStatus::success)
            continue;
        // The recorded reason goes first, and a text for the kind of ending fills in when there is
        // none. Files the batch did not reach are listed too, as not processed.
        QString why = status.reason;
        if (why.isEmpty() && status.kind == OCRStatus::stopped)
            why = RZLocalizedString(QStringLiteral("Stopped before the end; the file was left as it was."));
        else if (why.isEmpty())
            why = RZLocalizedString(status.kind == OCRStatus::error ? QStringLiteral("The text was not recognized.")
                                                                     : QStringLiteral("Not processed."));
        lines << QStringLiteral("%1: %2").arg(url.toLocalFile(), why);
    }
    return lines;
}

void RZPDFBatchOCRWindowController::startRun()
{
    m_running = true;
    m_currentOCRedRow = 0;
    m_state = State::processing;
    updateButtons();
    OCRCurrentDocument();
}

void RZPDFBatchOCRWindowController::OCRCurrentDocument()
{
    while (m_state == State::processing && m_currentOCRedRow < m_pdfURLs.size()) {
        const QUrl url = m_pdfURLs.at(m_currentOCRedRow);
        const auto found = m_pdfStatuses.constFind(url);
        // One file is started and the method returns; conclude() or fileFailed() moves the row on
        // and enters here again. With the statuses success, error, none, the third file is the
        // first to be processed.
        if (found != m_pdfStatuses.constEnd() && found->kind == OCRStatus::none) {
            processOCR(url);
            return;
        }
        ++m_currentOCRedRow;
    }
    if (m_currentOCRedRow < m_pdfURLs.size()) {
        // Cancelled before the end: over once no file is in work.
        if (!m_inWork)
            endRun();
        return;
    }
    // Every file had its turn (some may have failed).
    if (m_state == State::cancelled) {
        // The cancel came during the last turn: of three files, stopping the third brings the row
        // to 3 and leads here, while stopping the first leaves it at 1 and the run ends above.
        if (sounds().failed)
            sounds().failed();
        updateButtons();
        emit batchFinished(true);
        endRun();
        return;
    }
    if (sounds().completed)
        sounds().completed();
    // Idle before the signal and the callback, so isBusy() is already false for whoever they
    // reach.
    m_state = State::idle;
    updateButtons();
    emit batchFinished(false);
    endRun();
}

void RZPDFBatchOCRWindowController::endRun()
{
    // cancelOCR() and OCRCurrentDocument() can both get here for the same run; the first clears
    // m_running and the second finds nothing to do.
    if (!std::exchange(m_running, false))
        return;
    // Taken out of the member before the call, so the callback can start another batch with a
    // callback of its own.
    if (const RunEnded ended = std::exchange(m_whenRunEnds, {}))
        ended(m_state == State::cancelled, problems());
}

void RZPDFBatchOCRWindowController::processOCR(const QUrl &url)
{
    // Restarted before m_inWork is set: m_currentURL still names the previous file, and a change
    // signalled now must not put a progress bar on its row.
    m_progress.restart(100);
    m_inWork = true;
    m_currentURL = url;
    updateButtons();
    // Only a regular file is read: a device would be read without end.
    const QString refused = platform::FileKind::refusal(url.toLocalFile(), false);
    if (!refused.isEmpty()) {
        couldNotOpen(url, refused);
        return;
    }
    // The document's own opening tells whether the file is locked: a file
    // that is not is read once, not first by a check of the batch's own.
    openDocument(url, QString(), true);
}

// One file that cannot be read ends the whole batch. In a batch of three whose second is refused,
// the first keeps its success and the other two stay `none`, so the next run goes on from the
// second.
void RZPDFBatchOCRWindowController::couldNotOpen(const QUrl &url, const QString &refusal)
{
    say(QStringLiteral("Can't open document at %1. Canceling Batch OCR").arg(url.toLocalFile()));
    // Still waiting: a later batch tries it again.
    update(OCRStatus{OCRStatus::none, 0,
                     refusal.isEmpty() ? RZLocalizedString(QStringLiteral("The file could not be opened.")) : refusal},
           url);
    // Cleared first, or cancelOCR() would wait for a file that has no more to report and the run
    // would not end.
    m_inWork = false;
    cancelOCR();
}

// The password is tried on `engine`, which the callback keeps alive until the answer. When it
// fits, the file is opened afresh with it; a wrong or empty password, or a cancelled sheet, ends
// the batch and leaves the file waiting.
void RZPDFBatchOCRWindowController::askPassword(const QUrl &url, const std::shared_ptr<KWPDFDocument> &engine)
{
    RZPasswordWindowController *sheet = RZPasswordWindowController::sheetForWindow(this);
    RZPasswordViewController *asking = sheet->contentViewController();
    asking->askPasswordPrompt()->setText(nameOf(url));
    asking->askPasswordField()->clear();
    const QPointer<RZPDFBatchOCRWindowController> self(this);
    sheet->beginSheet([self, asking, engine, url](int response) {
        // Taken in every case, so the typed text does not outlive the sheet.
        QString password = asking->takePassword();
        const bool unlocked = response == RZPasswordViewController::OKResponse && !password.isEmpty()
            && engine->unlockWithPassword(password);
        if (self && unlocked) {
            self->openDocument(url, password, false);
        } else if (self) {
            say(QStringLiteral("No password to open %1. Canceling Batch OCR").arg(url.toLocalFile()));
            self->update(OCRStatus{OCRStatus::none, 0, RZLocalizedString(QStringLiteral("No password opened it."))},
                         url);
            self->m_inWork = false;
            self->cancelOCR();
        }
        password.fill(QChar(u'\0'));
    });
}

// The first opening is a trial without questions. A locked file goes to askPassword() and a
// repaired one is opened a second time with the questions back in place; a file with neither
// trouble carries on with the document from the trial. The second opening, with `firstOpening`
// false, skips these branches, so it cannot lead to a third.
void RZPDFBatchOCRWindowController::openDocument(const QUrl &url, const QString &password, bool firstOpening)
{
    platform::DocumentController *controller = platform::DocumentController::sharedDocumentController();
    platform::Document *made = controller ? controller->createDocument(PDFType) : nullptr;
    auto *document = qobject_cast<RZPDFDocument *>(made);
    if (!document)
        delete made;
    platform::Error failure;
    if (document) {
        // Given to this document only: the next file starts without it.
        document->setDocumentPassword(password);
        bool loaded = false;
        {
            // The first opening asks nothing (a file opened only after
            // repair opens, a locked one stays locked): a locked file's
            // password comes first, before the question about its repair.
            RZPDFDocumentQuestions *const questions = RZPDFDocumentQuestions::installed();
            if (firstOpening)
                RZPDFDocumentQuestions::install(nullptr);
            // Put back when the block ends, however it ends: the questions are installed for the
            // whole process, not for this document.
            const auto askAgain = qScopeGuard([questions] { RZPDFDocumentQuestions::install(questions); });
            loaded = document->loadFromUrl(url, PDFType, &failure);
        }
        if (!loaded) {
            delete document;
            document = nullptr;
        }
    }
    if (document && firstOpening) {
        // Held by shared pointer, so the engine outlives the document deleted below and can be
        // handed to askPassword().
        const std::shared_ptr<KWPDFDocument> engine = document->pdfDocument();
        // Locked: the password is asked for on this window (the document,
        // gone before its own question comes, asks nothing).
        if (engine && engine->isLocked()) {
            delete document;
            askPassword(url, engine);
            return;
        }
        // Opened only after repair: opened again, asking its user first.
        if (engine && engine->wasOpenedOnSecondTry()) {
            delete document;
            openDocument(url, password, false);
            return;
        }
    }
    if (!document && firstOpening) {
        // What the engine alone makes of the file decides, as for a file
        // that opens: unreadable, the batch stops; locked (by a kind of
        // lock it may not open), the password is asked for.
        const std::shared_ptr<KWPDFDocument> engine = KWPDFDocument::initWithURL(
            url.toLocalFile(),
            {{KWPDFDocumentOptionNoRemoveImprintsKey, true}, {KWPDFDocumentOptionNoRemoveRotationKey, true}});
        if (!engine) {
            couldNotOpen(url, QString());
            return;
        }
        if (engine->isLocked()) {
            askPassword(url, engine);
            return;
        }
    }
    // Here the engine can read the file but no document came of it, or the second opening failed.
    // Such a file fails alone and the batch goes on, unlike after couldNotOpen().
    if (!document) {
        const QString reason = failure.localizedDescription().isEmpty()
            ? RZLocalizedString(QStringLiteral("The file could not be opened."))
            : failure.localizedDescription();
        fileFailed(url, QStringLiteral("Couldn't process OCR for file at %1: %2").arg(url.toLocalFile(), reason),
                   reason);
        return;
    }
    document->makeWindowControllers();
    // From here on the document is ended with close() instead of delete, as the controller knows
    // it.
    controller->addDocument(document);
    RZPDFDocDisplay *view = nullptr;
    for (QWidget *window : platform::widgetWindows(*document))
        if ((view = window->findChild<RZPDFDocDisplay *>()))
            break;
    if (!view) {
        document->close();
        fileFailed(url, QStringLiteral("No document view for %1").arg(url.toLocalFile()),
                   RZLocalizedString(QStringLiteral("The file could not be opened.")));
        return;
    }
    // Both this and the receiver have to be set before recognition starts: finishedDocument()
    // ignores a verdict that comes without a current document.
    m_currentDocument = document;
    RZPDFDocDisplayOCR &ocr = RZPDFDocDisplayOCR::of(*view);
    ocr.setProgressReceiver(this);
    const QPointer<RZPDFBatchOCRWindowController> self(this);
    const QPointer<RZPDFDocument> opened(document);
    const QPointer<RZPDFDocDisplayOCR> recognition(&ocr);
    // May run much later, once the permissions dialog is answered, so each object is checked again
    // before use.
    const auto start = [self, opened, recognition, url] {
        if (!self || !opened || !recognition)
            return;
        if (!recognition->recognizePages(0, opened->pageCount(), false)) {
            // Cleared before the close, so a verdict sent while closing is ignored and
            // fileFailed() alone moves the row on.
            self->m_currentDocument = nullptr;
            opened->close();
            self->fileFailed(url, QStringLiteral("Document %1 failed OCR conversion").arg(url.toString()),
                             RZLocalizedString(QStringLiteral("The text recognition could not start.")));
        }
    };
    // Three cases: a changeable file starts at once, a signed one fails and the batch goes on, and
    // for other restrictions the user decides in a dialog: recognition starts, or the whole batch
    // ends.
    if (document->canModify()) {
        start();
    } else if (document->hasValidDigitalSignatures()) {
        // Signed: changing it would break the signatures.
        m_currentDocument = nullptr;
        document->close();
        fileFailed(url, QStringLiteral("Document %1 is signed and cannot be changed").arg(url.toString()),
                   RZLocalizedString(QStringLiteral("The file is signed and cannot be changed.")));
    } else {
        view->permissions().showPermissionsDisallowDialog(document->displayName(), this, start, [self, opened] {
            if (!self)
                return;
            self->m_currentDocument = nullptr;
            if (opened)
                opened->close();
            self->m_inWork = false;
            self->cancelOCR();
        });
    }
}

// For a file whose recognition did not run: the error stays with it and the batch moves to the
// next row.
void RZPDFBatchOCRWindowController::fileFailed(const QUrl &url, const QString &line, const QString &reason)
{
    say(line);
    update(OCRStatus{OCRStatus::error, 0, reason}, url);
    m_inWork = false;
    m_currentDocument = nullptr;
    ++m_currentOCRedRow;
    updateButtons();
    // In a later turn: a list of failing files does not nest.
    QTimer::singleShot(0, this, &RZPDFBatchOCRWindowController::OCRCurrentDocument);
}

void RZPDFBatchOCRWindowController::finishedDocument(const QString &, bool success, int, bool cancelled,
                                                     const QString &refusal)
{
    if (!m_inWork || !m_currentDocument)
        return;
    say(QStringLiteral("Finished OCR (Success: %1) for document: %2")
            .arg(success ? QStringLiteral("true") : QStringLiteral("false"), nameOf(m_currentURL)));
    // Copies for the later turn, by which time the document may have been closed; the pointer is
    // then null and conclude() records that.
    const QPointer<RZPDFDocument> document = m_currentDocument;
    const QUrl url = m_currentURL;
    // Once the run's own ending is over: closing the document takes its view.
    QTimer::singleShot(0, this, [this, document, url, success, cancelled, refusal] {
        conclude(document, url, success, cancelled, refusal);
    });
}

void RZPDFBatchOCRWindowController::conclude(const QPointer<RZPDFDocument> &document, const QUrl &url, bool success,
                                             bool cancelled, const QString &refusal)
{
    // The order decides: a cancel outranks `success`, so a document that was stopped is not saved
    // even if it is reported as successful.
    if (!document) {
        update(OCRStatus{OCRStatus::error, 0, RZLocalizedString(QStringLiteral("The file was closed before it was saved."))},
               url);
    } else if (cancelled) {
        // Only some pages may have been recognised: the file stays as it was.
        say(QStringLiteral("Document %1 was stopped before the end and not saved").arg(url.toString()));
        update(OCRStatus{OCRStatus::stopped}, url);
    } else if (!success) {
        say(QStringLiteral("Document %1 failed OCR conversion").arg(url.toString()));
        update(OCRStatus{OCRStatus::error, 0,
                         refusal.isEmpty() ? RZLocalizedString(QStringLiteral("The text was not recognized.")) : refusal},
               url);
    } else {
        // Written whole beside the file and put in its place, before the
        // document closes: a failed save leaves the file as it was. Saved
        // to the file listed, which is the document's own file: a file in a
        // folder other programs hand files over in (the temporary folder)
        // opens untitled, without one.
        platform::Error failure;
        // The save has its own verdict: a file that was recognised but could not be written ends
        // as an error, with the cause in its row.
        if (document->saveToUrl(url, PDFType, platform::Document::SaveOperation, &failure)) {
            update(OCRStatus{OCRStatus::success}, url);
        } else {
            say(QStringLiteral("Error saving PDF %1: %2").arg(url.toString(), failure.localizedDescription()));
            update(OCRStatus{OCRStatus::error, 0,
                             RZLocalizedString(QStringLiteral("Recognized but not saved: %1"))
                                 .arg(failure.localizedDescription())},
                   url);
        }
    }
    if (document)
        document->close();
    m_currentDocument = nullptr;
    // Cleared before OCRCurrentDocument(): after a cancel with files left, that method ends the
    // run only when no file is in work.
    m_inWork = false;
    ++m_currentOCRedRow;
    updateButtons();
    OCRCurrentDocument();
}

void RZPDFBatchOCRWindowController::cancelOCR()
{
    // The state keeps further files from starting, and the progress asks the one in recognition to
    // stop.
    m_state = State::cancelled;
    m_progress.cancel();
    updateButtons();
    // Waiting files keep `none` and are taken up by a later run. erase() returns the next entry,
    // so the iterator is advanced by hand in the other branch.
    for (auto it = m_pdfStatuses.begin(); it != m_pdfStatuses.end();) {
        if (it->kind == OCRStatus::progress)
            it = m_pdfStatuses.erase(it);
        else
            ++it;
    }
    m_model->reloadAll();
    updateButtons();
    // With no file in work the batch is over now; otherwise once that file ends.
    if (!m_inWork)
        endRun();
}

void RZPDFBatchOCRWindowController::updateButtons()
{
    // Three states: idle enables adding and Perform OCR, and Remove with a selection; processing
    // leaves Cancel alone; a cancelled batch with a file still in work disables all three buttons.
    const bool processing = m_state == State::processing;
    // After a cancel the file in work still ends by itself: the list stays
    // as it is until then.
    const bool busy = isBusy();
    m_addPDFButton->setEnabled(!busy);
    m_removeButton->setEnabled(!busy && m_tableView->selectionModel()->hasSelection());
    m_performOCRButton->setText(processing ? RZLocalizedString(QStringLiteral("Cancel"))
                                           : RZLocalizedString(QStringLiteral("Perform OCR")));
    m_performOCRButton->setEnabled(processing || !busy);
}

void RZPDFBatchOCRWindowController::update(const OCRStatus &status, const QUrl &url)
{
    if (url.isEmpty())
        return;
    m_pdfStatuses.insert(url, status);
    if (const qsizetype row = m_pdfURLs.indexOf(url); row >= 0)
        m_model->reloadRow(int(row));
    emit statusChanged(url);
}

void RZPDFBatchOCRWindowController::reset(const char *what)
{
    say(QStringLiteral("%1 for document: %2").arg(QLatin1String(what), nameOf(m_currentURL)));
    // Turns the row from waiting into an empty bar, even before the first progress is reported.
    if (m_inWork)
        update(OCRStatus::inProgress(0), m_currentURL);
}

void RZPDFBatchOCRWindowController::resetForDetectingFormFields()
{
    reset("resetForDetectingFormFields");
}

void RZPDFBatchOCRWindowController::resetForOCRDocument()
{
    reset("resetForOCRDocument");
}

void RZPDFBatchOCRWindowController::resetForOCRPage()
{
    reset("resetForOCRPage");
}

void RZPDFBatchOCRWindowController::resetForConvertingDocument()
{
    reset("resetForConvertingDocument");
}

void RZPDFBatchOCRWindowController::close()
{
    // Qualified, because the bare name would call this method again without end.
    QWidget::close();
}

