/*
 * Takes one document view from the export command to a saved file. The dialog's closing code picks
 * a local export run one step per event-loop turn, a conversion by the recognition view, or an
 * upload job; each road that succeeds packs its output into a PendingResult and calls saveStep.
 * The save panel then leads to replaceItem, or to discardResult when the user declines. The
 * controller in m_ui is shared state: exportDocument makes it, the roads read their options from
 * it, and cleanup lets it go, except while m_exporting holds it for a local export.
 */
#include "convert/RZPDFDocDisplayVestrelDCS.h"

#include "convert/DCSJobController.h"
#include "convert/KWVestrelDCSUIController.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "ocr/KWPDFOCRView.h"
#include "ocr/RZPDFDocDisplayOCR.h"
#include "platform/Alert.h"
#include "platform/FileKind.h"
#include "platform/FileWriting.h"
#include "platform/FileModes.h"
#include "platform/NotificationCenter.h"
#include "platform/Progress.h"
#include "platformwindow/Sheet.h"
#include "platform/UserDefaults.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

using platform::Error;

const QString RZPDFDocDisplayVestrelDCS::OpenImmediatelyKey = QStringLiteral("DCSOpenImmediately");

namespace {

// Built on first use, so it does not depend on the order in which global objects are initialised.
// As long as the function is empty, saveAt falls back on QDesktopServices.
std::function<void(const QUrl &)> &opener()
{
    static std::function<void(const QUrl &)> open;
    return open;
}

// The failures replaceItem reports all share this description; only the reason tells them apart,
// for instance the text of a failed rename.
Error saveError(const QString &reason)
{
    return Error(RZLocalExportErrorDomain, Error::FileWriteUnknown,
                 RZLocalizedString(QStringLiteral("The converted document could not be saved.")), reason);
}

bool removeItem(const QString &path)
{
    // QFileInfo looks through links, so both tests also ask isSymLink. A link to a folder is
    // removed as a link, leaving the folder's contents alone, and a dangling link, for which
    // exists() is false, is still deleted. An item that is already gone counts as success.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return !info.exists() && !info.isSymLink() ? true : QFile::remove(path);
}

// A name not in use beside `target`, for an item on its way there.
QString besideName(const QString &target, const QString &purpose)
{
    // Staying in the target's own folder keeps the later rename within one file system. For a
    // target /docs/Report.docx and the purpose "new" the template is /docs/.Report.docx.newXXXXXX;
    // the leading dot hides it on Unix. Callers treat an empty answer as failure.
    const QFileInfo info(target);
    return RZLocalExport::unusedPath(info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QLatin1Char('.')
                                                                 + purpose + QStringLiteral("XXXXXX")));
}

// False with `reason` naming what stopped the copy (a full disk, say).
bool copyRecursively(const QString &source, const QString &target, QString *reason)
{
    const QFileInfo info(source);
    if (!info.isDir())
        return platform::FileWriting::copyFile(source, target, reason);
    // mkpath also succeeds when the folder already exists, so only a real inability to create it
    // ends here.
    if (!QDir().mkpath(target)) {
        *reason = RZLocalizedString(QStringLiteral("The folder cannot be written to."));
        return false;
    }
    const QDir folder(source);
    // Hidden brings dot files along, which a plain listing would drop. NoDotAndDotDot is
    // essential: with "." in the list the recursion would descend into the same folder again and
    // again.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // The first failure ends the whole copy and leaves what was already written; replaceItem
        // removes that partial tree.
        if (!copyRecursively(entry.filePath(), QDir(target).filePath(entry.fileName()), reason))
            return false;
    }
    return true;
}

// rename(2): replaces a file in one step; fails between file systems.
bool renameOver(const QString &from, const QString &to, QString *reason)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // Undo steps pass a null reason because the error worth reporting is the one that came before
    // them.
    if (reason)
        *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

void RZPDFDocDisplayVestrelDCS::install()
{
    // A second call must not register another maker, or views would get the companion twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayVestrelDCS>(RZPDFDocDisplay::CompanionPlace::Panels);
}

RZPDFDocDisplayVestrelDCS::RZPDFDocDisplayVestrelDCS(RZPDFDocDisplay &view) : QObject(&view), m_view(view) {}

RZPDFDocDisplayVestrelDCS::~RZPDFDocDisplayVestrelDCS()
{
    // A view closed in the middle of an upload reaches none of the job's handlers, so the
    // temporary copy is taken away here.
    removeUploadCopy();
}

void RZPDFDocDisplayVestrelDCS::setOpener(std::function<void(const QUrl &)> open)
{
    // Passing an empty function brings the desktop's handler back.
    opener() = std::move(open);
}

RZPDFDocument *RZPDFDocDisplayVestrelDCS::document() const
{
    return m_view.document();
}

QWidget *RZPDFDocDisplayVestrelDCS::window() const
{
    return m_view.window();
}

// --- Start and the dialog's end -------------------------------------------------------------------------------

void RZPDFDocDisplayVestrelDCS::exportDocument()
{
    RZPDFDocument *doc = document();
    // m_exporting is raised by the local export alone, which runs over many turns and keeps using
    // the controller and its job.
    if (!doc || m_exporting)
        return;
    if (!m_ui)
        m_ui = std::make_unique<KWVestrelDCSUIController>();
    // Both print rights are needed: a document that allows only low-resolution printing counts as
    // not printable here.
    const bool mayPrint = doc->canPrint() && doc->canPrintFullResolution();
    QDialog *panel = m_ui->convertPanel(mayPrint, doc->canCopy(), window());
    // The sheet's callback may run after this object has gone with its view, hence the guarded
    // pointer instead of a captured this.
    const QPointer<RZPDFDocDisplayVestrelDCS> self(this);
    platform::Sheet::begin(panel, window(), [self](int code) {
        // In a later turn, once the sheet is gone.
        QTimer::singleShot(0, self, [self, code] {
            if (self)
                self->selectConversionDidEnd(code);
        });
    });
}

void RZPDFDocDisplayVestrelDCS::selectConversionDidEnd(int code)
{
    RZPDFDocument *doc = document();
    // The dialog's end arrives a turn late, so the document or the controller may have gone in
    // between.
    if (!m_ui || !doc)
        return;
    if (code == KWVestrelDCSUIController::CancelCode) {
        cleanup();
        return;
    }
    if (code == KWVestrelDCSUIController::PrintingNotAllowedCode) {
        cleanup();
        m_view.permissions().showPermissionsDisallowDialog(QString());
        return;
    }
    if (code != KWVestrelDCSUIController::ExportCode)
        return;
    // The file gets the changes first; the conversion reads the document
    // as it is now either way.
    if (!doc->fileUrl().isEmpty() && doc->isDocumentEdited())
        doc->saveDocument();
    // The order of the tests matters: the local export branches off before the encryption check,
    // so that check holds back only the helper and the cloud service.
    if (m_ui->localExport()) {
        performLocalExport();
        return;
    }
    const RZPDFDocument::EnginePtr engine = doc->pdfDocument();
    if (engine && engine->encryptKey()) {
        platform::Alert alert;
        alert.style = platform::Alert::Style::Warning;
        alert.messageText = RZLocalizedString(QStringLiteral("LedrinCannotConvertEncryptedTitle"));
        alert.informativeText = perhapsProString(RZLocalizedString(QStringLiteral("LedrinCannotConvertEncryptedMessage")));
        alert.buttons = {RZLocalizedString(QStringLiteral("Cancel"))};
        alert.beginSheet(window(), [](int) {});
        return;
    }
    if (m_ui->localConversion()) {
        performLocalConversion();
        return;
    }
    doDCSExport();
}

// --- Local export --------------------------------------------------------------------------------------------------

void RZPDFDocDisplayVestrelDCS::performLocalExport()
{
    RZPDFDocument *doc = document();
    DCSJobController *job = m_ui->jobController();
    // Everything the export needs from the dialog is copied into the options up front; the later
    // steps do not go back to the controls.
    RZLocalExport::Options options;
    options.tag = m_ui->selectedConversionType();
    options.dpi = double(m_ui->dpi());
    options.colorMode = m_ui->colorMode();
    options.separateFiles = m_ui->exportToSeparateFiles();
    job->doLocalExport();
    // Window-modal: the document and its window stay while pages are made.
    showProgress(platform::ProgressSheet::UnitsOfTotal);
    // From here until the last step cleanup() does nothing and exportDocument() refuses to start,
    // which keeps m_ui and its progress sheet in place between turns.
    m_exporting = true;
    // The export's own progress, told to the job's (which its sheet shows)
    // while the job lives.
    m_exportProgress = std::make_unique<platform::Progress>();
    const QPointer<DCSJobController> guardJob(job);
    const RZPDFDocument::EnginePtr engine = doc->pdfDocument();
    QObject::connect(m_exportProgress.get(), &platform::Progress::changed, this, [this, guardJob, engine] {
        if (!guardJob)
            return;
        // Each change goes two ways: as count and total to the progress the sheet shows, and as a
        // fraction in a notification for observers of the engine.
        guardJob->runProgress().setCountOfTotal(m_exportProgress->count(), m_exportProgress->total());
        platform::NotificationCenter::defaultCenter().post(KWPDFDocumentSaveProgressNotification, engine.get(),
                                                           {{KWPDFDocumentSavePercentage, m_exportProgress->fraction()}});
    });
    // The exporter gets m_exportProgress as a plain pointer, so the progress must outlive it: it
    // is made first and reset second. Its earlier place among the class members gives the same
    // order when this object is destroyed during an export.
    m_export = std::make_unique<RZLocalExport>(*doc, options, m_exportProgress.get());
    // A page a turn: the sheet redraws and its Cancel acts between pages.
    QTimer::singleShot(0, this, [this, guardJob] { stepLocalExport(guardJob); });
}

void RZPDFDocDisplayVestrelDCS::stepLocalExport(const QPointer<DCSJobController> &job)
{
    // A turn that was queued earlier may still arrive after the export has ended.
    if (!m_export)
        return;
    // A cancel, a closed document and a vanished job are treated alike. There is no early return:
    // step() still runs once more, so that every ending goes through the same teardown below.
    if (!job || !document() || job->runProgress().isCancelled())
        m_exportProgress->cancel();
    Error error;
    const RZLocalExport::Step step = m_export->step(&error);
    if (step == RZLocalExport::Step::More) {
        QTimer::singleShot(0, this, [this, job] { stepLocalExport(job); });
        return;
    }
    // The result has to be taken out before the exporter that holds it is reset.
    const std::optional<RZLocalExport::Result> result = m_export->takeResult();
    // Stopped or failed: nothing of it is left.
    m_export.reset();
    m_exportProgress.reset();
    // Lowered before endProgress(), whose cleanup() returns at once while the flag is up; the
    // other way round the controller would stay behind.
    m_exporting = false;
    endProgress();
    // showError ignores a null error, so an ending that sets none passes without an alert.
    if (!result) {
        showError(error);
        return;
    }
    // removeWithResult stays empty on this road, so discarding the result removes its path and
    // nothing more.
    PendingResult pending;
    pending.kind = PendingResult::LocalExport;
    pending.path = result->path;
    pending.folder = result->folder;
    pending.extension = result->extension;
    pending.mimeType = result->mimeType;
    saveStep(pending);
}

// --- Conversion by the recognition helper ----------------------------------------------------------------------------

void RZPDFDocDisplayVestrelDCS::performLocalConversion()
{
    // The tag is read now and carried by the callback, because the controller may be released
    // before the conversion ends.
    const int tag = m_ui->selectedConversionType();
    const QPointer<RZPDFDocDisplayVestrelDCS> self(this);
    const bool started = RZPDFDocDisplayOCR::of(m_view).convertDocumentUsing(
        KWVestrelDCSUIController::localConverter(tag), [self, tag](int result, const QByteArray &data) {
            if (self)
                self->localConversionDidEnd(tag, result, data);
        });
    // A conversion that could not start ends in the same method as one that did, with empty data,
    // so the controller is released there as well.
    if (!started)
        localConversionDidEnd(tag, KWPDFOCRView::NoReply, {});
}

void RZPDFDocDisplayVestrelDCS::localConversionDidEnd(int tag, int result, const QByteArray &data)
{
    // Nothing further down reads m_ui, since the tag came as an argument, so the controller can go
    // before the outcome is examined.
    cleanup();
    // Cancelled in the progress sheet: nothing to say.
    if (result == 3)
        return;
    const Error unavailable(RZLocalExportErrorDomain, Error::FileWriteUnknown,
                            RZLocalizedString(QStringLiteral("This conversion is not available on this computer.")),
                            RZLocalizedString(QStringLiteral("Choose another format.")));
    // A reply without data is a failure too; saving it would give the user an empty file.
    if (result != KWPDFOCRView::Replied || data.isEmpty()) {
        showError(unavailable);
        return;
    }
    // A private folder of its own until the user has chosen the place.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ledrin-convert-XXXXXX"));
    // Tag 13 leads to converted.docx with the Word type; any other tag leads to converted.xlsx
    // with the spreadsheet type.
    const bool word = tag == 13;
    PendingResult pending;
    pending.kind = PendingResult::LocalConversion;
    pending.extension = word ? QStringLiteral("docx") : QStringLiteral("xlsx");
    pending.mimeType = word ? QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")
                            : QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    if (!folder.isValid()) {
        showError(unavailable);
        return;
    }
    pending.path = QDir(folder.path()).filePath(QStringLiteral("converted.") + pending.extension);
    QFile file(pending.path);
    // NewOnly refuses a file that already exists, and a short write or a failed flush, as on a
    // full disk, counts as failure. Returning here lets the QTemporaryDir delete the folder with
    // the partial file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size() || !file.flush()) {
        showError(unavailable);
        return;
    }
    file.close();
    // Switched off only when the file is complete. Up to this line each early return removes the
    // folder through the destructor; from here removeWithResult passes that duty to discardResult.
    folder.setAutoRemove(false);
    pending.removeWithResult = folder.path();
    saveStep(pending);
}

// --- Cloud conversion ----------------------------------------------------------------------------------------------

void RZPDFDocDisplayVestrelDCS::doDCSExport()
{
    RZPDFDocument *doc = document();
    Error error;
    // m_uploadCopy remembers a single path, so a copy left from an earlier run has to go before
    // the new one takes its place.
    removeUploadCopy();
    m_uploadCopy = doc->exports().tempFile(&error);
    if (m_uploadCopy.isEmpty()) {
        showError(error);
        cleanup();
        return;
    }
    DCSJobController *job = m_ui->jobController();
    job->setFileToUploadURL(QUrl::fromLocalFile(m_uploadCopy));
    job->setJobTypeID(m_ui->selectedConversionType());
    job->setPageCount(quint64(doc->pageCount()));
    // The three outcomes are connected before start(), so a job that ends at once is still heard.
    // In each handler the job or its progress is the sender, which is why the controller owning
    // them is released with deleteLater.
    connect(job, &DCSJobController::saved, this, [this](const QUrl &url) {
        removeUploadCopy();
        endProgress();
        PendingResult pending;
        pending.kind = PendingResult::Cloud;
        pending.path = url.toLocalFile();
        // The folder holding the download goes with it: a file /tmp/dl/report.docx records
        // /tmp/dl, and discardResult later removes that whole folder.
        pending.removeWithResult = QFileInfo(pending.path).absolutePath();
        saveStep(pending);
    });
    connect(job, &DCSJobController::failed, this, [this](const Error &failure) {
        removeUploadCopy();
        // The progress sheet is finished before the alert begins on the same window.
        endProgress();
        showError(failure);
    });
    // Cancel has stopped the job (its requests are gone): the upload copy
    // goes and the flow ends.
    connect(&job->runProgress(), &platform::Progress::cancelled, this, [this] {
        removeUploadCopy();
        endProgress();
    });
    showProgress(platform::ProgressSheet::Percents);
    job->start();
}

// Needs a live m_ui; both callers have just read their options from it.
void RZPDFDocDisplayVestrelDCS::showProgress(platform::ProgressSheet::Display display)
{
    m_ui->progressSheet(window(), display)->present();
}

void RZPDFDocDisplayVestrelDCS::endProgress()
{
    // The sheet is reached through the controller, so it is finished before cleanup() lets the
    // controller go.
    if (m_ui && m_ui->openProgressSheet())
        m_ui->openProgressSheet()->finish();
    cleanup();
}

void RZPDFDocDisplayVestrelDCS::removeUploadCopy()
{
    // The path is cleared at the end, which makes repeated calls harmless: a handler may have run
    // already when the destructor calls this again.
    if (m_uploadCopy.isEmpty())
        return;
    // With the document gone its export object can no longer remove the copy, so the folder around
    // it is deleted: /tmp/a for /tmp/a/doc.pdf. This relies on the copy having that folder to
    // itself.
    if (RZPDFDocument *doc = document())
        doc->exports().removeTempFile(m_uploadCopy);
    else
        QDir(QFileInfo(m_uploadCopy).absolutePath()).removeRecursively();
    m_uploadCopy.clear();
}

void RZPDFDocDisplayVestrelDCS::cleanup()
{
    // A local export under way lets it go as it ends.
    if (m_exporting)
        return;
    // Handed over at once, so an export chosen again makes a controller of
    // its own, and deleted later, as it may be the sender of what brought us
    // here.
    if (m_ui)
        m_ui.release()->deleteLater();
}

void RZPDFDocDisplayVestrelDCS::showError(const Error &error)
{
    if (error.isNull())
        return;
    platform::Alert::fromError(error).beginSheet(window(), [](int) {});
}

// --- Save step ---------------------------------------------------------------------------------------------------------

QString RZPDFDocDisplayVestrelDCS::proposedName(const PendingResult &result, const QString &documentPath,
                                                const QString &displayName)
{
    // The service's file keeps the name it was downloaded under, extension included.
    if (result.kind == PendingResult::Cloud)
        return QFileInfo(result.path).fileName();
    // completeBaseName drops only the last suffix: /docs/report.v2.pdf gives report.v2, and with
    // the extension docx the proposal is report.v2.docx. A document without a file offers its
    // display name unchanged.
    const QString base = documentPath.isEmpty() ? displayName : QFileInfo(documentPath).completeBaseName();
    if (result.folder || result.extension.isEmpty())
        return base;
    return base + QLatin1Char('.') + result.extension;
}

void RZPDFDocDisplayVestrelDCS::saveStep(const PendingResult &result)
{
    RZPDFDocument *doc = document();
    // With no document there is nobody to ask for a place, and the temporary result would stay on
    // disk if it were not removed here.
    if (!doc) {
        discardResult(result);
        return;
    }
    auto *panel = new QFileDialog(window());
    // The check box added below needs the dialog's Qt layout, which a native panel does not offer.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setWindowTitle(RZLocalizedString(QStringLiteral("Save Converted Document")));
    if (result.kind != PendingResult::Cloud && !result.folder && !result.extension.isEmpty()) {
        // The MIME database may not know the type; its comment is then empty and the filter falls
        // back on the extension, as in "docx (*.docx)".
        const QString comment = QMimeDatabase().mimeTypeForName(result.mimeType).comment();
        panel->setNameFilter(QStringLiteral("%1 (*.%2)").arg(comment.isEmpty() ? result.extension : comment,
                                                            result.extension));
        panel->setDefaultSuffix(result.extension);
    } else if (result.folder) {
        panel->setNameFilter(RZLocalizedString(QStringLiteral("Folders")) + QStringLiteral(" (*)"));
    }
    if (!doc->fileUrl().isEmpty())
        panel->setDirectory(QFileInfo(doc->filePath()).absolutePath());
    panel->selectFile(proposedName(result, doc->filePath(), doc->displayName()));
    auto *box = new QCheckBox(RZLocalizedString(QStringLiteral("Open immediately")), panel);
    box->setObjectName(QStringLiteral("openImmediatelyButton"));
    const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(OpenImmediatelyKey);
    // A missing value means on, so a user who never touched the box gets it checked.
    box->setChecked(!stored.isValid() || stored.toBool());
    // The box takes a new last row across all columns of the dialog's grid.
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
        grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
    else if (panel->layout())
        panel->layout()->addWidget(box);

    const QPointer<RZPDFDocDisplayVestrelDCS> self(this);
    platform::Sheet::begin(panel, window(), [self, panel, box, result](int code) {
        // discardResult is static, so the temporary result can be removed even when this object no
        // longer exists.
        if (!self) {
            discardResult(result);
            return;
        }
        const QString chosen = panel->selectedFiles().value(0);
        if (code != QDialog::Accepted || chosen.isEmpty()) {
            // A local export is dropped without a question; a helper or cloud result first goes
            // through askDiscard.
            if (result.kind == PendingResult::LocalExport)
                discardResult(result);
            else
                self->askDiscard(result);
            return;
        }
        const bool openAfter = box->isChecked();
        platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
        // Only the answer "off" is stored. Checking the box removes the key, which saveStep reads
        // as on.
        if (openAfter)
            defaults.removeObject(OpenImmediatelyKey);
        else
            defaults.setBool(OpenImmediatelyKey, false);
        QString target = chosen;
        // The comparison ignores case, so Report.DOCX stays as typed, while report.v2, whose
        // suffix is v2, becomes report.v2.docx.
        if (result.kind != PendingResult::Cloud && !result.folder && !result.extension.isEmpty()
            && QFileInfo(target).suffix().compare(result.extension, Qt::CaseInsensitive) != 0)
            target += QLatin1Char('.') + result.extension;
        self->saveAt(result, target, openAfter);
    });
}

void RZPDFDocDisplayVestrelDCS::saveAt(const PendingResult &result, const QString &target, bool openAfter)
{
    Error error;
    // After a move result.path no longer exists, which removeItem accepts; after a failure the
    // discard below is what removes the result.
    const bool saved = replaceItem(result.path, target, &error);
    // Moved or not, nothing of the result stays in the temporary folder.
    discardResult(result);
    if (!saved) {
        showError(error);
        return;
    }
    if (openAfter) {
        const QUrl url = QUrl::fromLocalFile(target);
        if (opener())
            opener()(url);
        else
            QDesktopServices::openUrl(url);
    }
}

void RZPDFDocDisplayVestrelDCS::askDiscard(const PendingResult &result)
{
    platform::Alert alert;
    alert.style = platform::Alert::Style::Warning;
    alert.messageText = RZLocalizedString(QStringLiteral("Are you sure you want to discard the converted document?"));
    alert.informativeText =
        RZLocalizedString(QStringLiteral("If you don't save the converted document, it will be discarded."));
    alert.buttons = {RZLocalizedString(QStringLiteral("Discard")),
                     RZLocalizedString(QStringLiteral("Save Converted Document"))};
    const QPointer<RZPDFDocDisplayVestrelDCS> self(this);
    alert.beginSheet(window(), [self, result](int button) {
        // Buttons count from 0 in the order listed, so 1 is the save button. Any other answer
        // discards, as does a view that has gone.
        if (button != 1 || !self) {
            discardResult(result);
            return;
        }
        // The panel opens from a later turn, not inside the alert's own callback. Cancelling it
        // again leads back here, until the result is saved or discarded.
        QTimer::singleShot(10, self, [self, result] {
            if (self)
                self->saveStep(result);
            else
                discardResult(result);
        });
    });
}

void RZPDFDocDisplayVestrelDCS::discardResult(const PendingResult &result)
{
    if (!result.path.isEmpty())
        removeItem(result.path);
    // The check is vital: QDir takes an empty path for the current directory, and the recursive
    // removal would start there.
    if (!result.removeWithResult.isEmpty())
        QDir(result.removeWithResult).removeRecursively();
}

// --- Replacing safely -------------------------------------------------------------------------------------------------

bool RZPDFDocDisplayVestrelDCS::replaceItem(const QString &source, const QString &target, Error *error)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists()) {
        Error::assign(error, saveError(RZLocalizedString(QStringLiteral("The converted document is missing."))));
        return false;
    }
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return true;
    // Only a file or a folder is replaced: the rename would put the result
    // in the place of a device or a FIFO.
    if (const platform::FileKind::Kind kind = platform::FileKind::of(target);
        kind != platform::FileKind::Missing && kind != platform::FileKind::Regular
        && kind != platform::FileKind::Folder) {
        Error::assign(error, saveError(platform::FileKind::refusal(target, true)));
        return false;
    }
    // 1. The new item beside the target, under a name of its own.
    const QString staged = besideName(target, QStringLiteral("new"));
    QString reason;
    // A rename is tried first because it moves even a large folder without copying. Past the check
    // below exactly one of moved and copied is true, and the undo and the final removal of the
    // source depend on which.
    bool moved = !staged.isEmpty() && renameOver(source, staged, &reason);
    bool copied = false;
    if (!moved && !staged.isEmpty()) {
        // Another file system: copy, and take the source away only at the end.
        copied = copyRecursively(source, staged, &reason);
        if (!copied)
            removeItem(staged);
    }
    if (!moved && !copied) {
        Error::assign(error, saveError(reason));
        return false;
    }
    // The result was made private while it was written; in its place it
    // takes what a save gives: the replaced file's modes, or the umask's.
    struct stat replaced;
    // Done while the item is still staged, so it never appears under its final name with private
    // modes. The mask strips the file type bits: 0100644 & 07777 leaves 0644.
    if (!sourceInfo.isDir() && ::stat(QFile::encodeName(target).constData(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        ::chmod(QFile::encodeName(staged).constData(), replaced.st_mode & 07777);
    else
        platform::FileModes::giveNewModes(staged);
    // A moved item is the only one there is and has to travel back to the source; a copied one can
    // be deleted, as the source is still there.
    const auto undoStaging = [&] {
        if (moved)
            renameOver(staged, source, nullptr);
        else
            removeItem(staged);
    };
    // 2. Into its place: a file replaces a file in one step; otherwise the
    // old item steps aside until the new one is there.
    const QFileInfo targetInfo(target);
    // exists() is false for a dangling link, yet the name is taken, so isSymLink is asked too.
    const bool targetExists = targetInfo.exists() || targetInfo.isSymLink();
    // A link to a folder counts as a file here, because rename replaces the link itself and not
    // what it points to.
    const bool bothFiles = !sourceInfo.isDir() && (!targetInfo.isDir() || targetInfo.isSymLink());
    if (!targetExists || bothFiles) {
        if (!renameOver(staged, target, &reason)) {
            undoStaging();
            Error::assign(error, saveError(reason));
            return false;
        }
    } else {
        // rename cannot put a file over a folder, nor a folder over a file or a filled folder, so
        // the old item is moved out of the way first.
        const QString aside = besideName(target, QStringLiteral("old"));
        if (aside.isEmpty() || !renameOver(target, aside, &reason)) {
            undoStaging();
            Error::assign(error, saveError(reason));
            return false;
        }
        // Between the two renames nothing stands under the target's name. If the second one fails,
        // the old item returns first and the staged one is undone after it.
        if (!renameOver(staged, target, &reason)) {
            renameOver(aside, target, nullptr);
            undoStaging();
            Error::assign(error, saveError(reason));
            return false;
        }
        // The old item is deleted only now, when the new one already holds its name.
        removeItem(aside);
    }
    // Only the copy leaves a source behind; a move has already used it up.
    if (copied)
        removeItem(source);
    return true;
}
