#include "model/RZPDFDocumentSaving.h"

#include "foundation/KWLogging.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDigitalSignature.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/KWDocInfoController.h"
#include "model/RZDocumentTypes.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "model/RZPDFSaveProgress.h"
#include "model/RZPDFDocumentQuestions.h"
#include "model/RZSaveAccessory.h"
#include "model/RZSaveFilter.h"
#include "platform/FileKind.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowServices.h"

#include <QFileInfo>

#include <algorithm>

#include <mutex>

using platform::Error;

namespace {

constexpr qint64 ScriptQuietMs = 60 * 1000;
const QString TiffMime = QStringLiteral("image/tiff");

std::mutex &forcingMutex()
{
    static std::mutex mutex;
    return mutex;
}

qint64 &forcingCount()
{
    static qint64 count = 0;
    return count;
}

RZPDFDocumentSaving::Clock &clockSetting()
{
    static RZPDFDocumentSaving::Clock clock;
    return clock;
}

} // namespace

RZPDFDocumentSaving::RZPDFDocumentSaving(RZPDFDocument &document) : QObject(&document), m_document(document)
{
    m_document.setWriter(this);
    connect(&m_document, &platform::Document::fileChangedOnDisk, this, &RZPDFDocumentSaving::presentedItemDidChange);
    m_scriptingQuiet.setSingleShot(true);
    connect(&m_scriptingQuiet, &QTimer::timeout, this, [this] { m_document.scheduleAutosaving(); });
}

RZPDFDocumentSaving::~RZPDFDocumentSaving()
{
    m_document.setWriter(nullptr);
}

// --- The writer --------------------------------------------------------------------------------

RZPDFDocumentSaving::SaveOperationType RZPDFDocumentSaving::saveCommandBegins(SaveOperationType operation)
{
    platform::NotificationCenter::defaultCenter().post(RZPDFPreSaveNotification, &m_document);
    if (operation == platform::Document::SaveToOperation || !m_document.wasCreatedFromImage())
        return operation;
    // A picture or a converted file is not what the user will keep: the
    // first save asks where the PDF goes.
    m_document.setFileType(RZDocumentTypes::mimeTypeForType(PDFType));
    m_document.setWasCreatedFromImage(false);
    return platform::Document::SaveAsOperation;
}

bool RZPDFDocumentSaving::mayWrite(const Write &write, Error *error)
{
    // A valid signature covers the file as it is: writing the document over
    // it breaks the signature, whoever saves (the window, a script or
    // autosave). Another file may be written.
    if (write.inPlace && m_document.hasValidDigitalSignatures()) {
        Error::assign(error, Error(Error::CocoaDomain, WriteRefusedCode,
                                   RZLocalizedString(QStringLiteral("A signed document cannot be saved in place: "
                                                                    "saving would break its signature. Use Save As "
                                                                    "to save a copy."))));
        return false;
    }
    // Other kinds of path are refused by the safe write, which names them.
    const QString path = write.url.isLocalFile() ? write.url.toLocalFile() : QString();
    if (!path.isEmpty() && platform::FileKind::of(path) == platform::FileKind::Regular
        && !QFileInfo(path).isWritable()) {
        Error::assign(error, Error(Error::CocoaDomain, WriteRefusedCode,
                                   RZLocalizedString(QStringLiteral("The document could not be saved because the file "
                                                                    "is locked or you don’t have permission to change "
                                                                    "it."))));
        return false;
    }
    return true;
}

void RZPDFDocumentSaving::wasWritten(const Write &write, bool written)
{
    platform::NotificationCenter::defaultCenter().post(RZPDFPostSaveNotification, &m_document,
                                                       {{QStringLiteral("url"), write.url},
                                                        {QStringLiteral("typeName"), write.type},
                                                        {QStringLiteral("saveOperation"), uint(write.operation)},
                                                        {QStringLiteral("result"), written}});
}

int RZPDFDocumentSaving::tiffResolutionForFormat(int saveFormat)
{
    if (saveFormat == 3)
        return 200;
    if (saveFormat == 4)
        return 72;
    return 300;
}

bool RZPDFDocumentSaving::showsProgressSheet(int pageCount, int objectCount, bool windowIsKey)
{
    return windowIsKey && (pageCount > 30 || objectCount >= 1001);
}

bool RZPDFDocumentSaving::applySecurityForSave(Error *error)
{
    const RZPDFDocument::EnginePtr engine = m_document.pdfDocument();
    KWPDFError engineError;
    // Edited permissions go out under the password that unlocked the
    // document. Without it (or without owner rights) the engine keeps the
    // passwords it has, rather than writing the restrictions unprotected.
    // Passwords already set for this save carry the edited permissions;
    // setting them again here would make the open password the owner's.
    const QString password = m_document.documentPassword();
    if (engine->accessPermissionsChanged() && !engine->hasPendingSecurity() && !password.isEmpty() && engine->isOwner()
        && engine->encryptionType() != KWPDFEncryptionOther
        && !engine->setUserPassword(QString(), password, engine->userAccessPermissions(), false,
                                    engine->encryptionType(), true, QString(), &engineError)) {
        Error::assign(error, Error(RZPDFDocumentSavingErrorDomain, Error::FileWriteUnknown,
                                   RZLocalizedString(QStringLiteral("The document’s permissions could not be saved.")),
                                   engineError.message()));
        return false;
    }
    return true;
}

bool RZPDFDocumentSaving::filterForSave(KWPDFImageFilter *filter, Error *error) const
{
    const RZPDFDocument::EnginePtr engine = m_document.pdfDocument();
    // Filtering changes the content: a protected document needs its owner.
    if (engine->hasOwner() && !engine->isOwner()) {
        Error::assign(error, Error(RZPDFDocumentSavingErrorDomain, Error::FileWriteNoPermission,
                                   RZLocalizedString(QStringLiteral("The document’s permissions do not allow a "
                                                                    "filter without the owner password."))));
        return false;
    }
    const std::optional<RZSaveFilter> chosen = RZSaveFilter::load(m_quartzFilter);
    if (!chosen) {
        Error::assign(error, Error(RZPDFDocumentSavingErrorDomain, Error::FileReadCorruptFile,
                                   RZLocalizedString(QStringLiteral("The filter “%1” could not be read."))
                                       .arg(QFileInfo(m_quartzFilter).fileName())));
        return false;
    }
    *filter = chosen->filter;
    return true;
}

std::optional<QByteArrayList> RZPDFDocumentSaving::bytesToWrite(const Write &write, Error *error)
{
    const QString &type = write.type;
    const RZPDFDocument::EnginePtr engine = m_document.pdfDocument();
    // Signatures are checked against the file the engine's bytes are in.
    if (engine && write.url.isLocalFile())
        engine->setFileURL(write.url.toLocalFile());
    // A file without pages is no PDF other readers open: whoever saves
    // (the window, a script, autosave) is refused alike.
    if (!engine || engine->isLocked() || engine->pageCount() == 0) {
        Error::assign(error, Error(RZPDFDocumentSavingErrorDomain, Error::FileWriteUnknown,
                                   RZLocalizedString(QStringLiteral("The document has no pages to save."))));
        return std::nullopt;
    }
    // The panel shows its own message for passwords that do not agree.
    if (m_saveAccessory && (!m_saveAccessory->passwordVerified() || m_saveAccessory->encryptionVerificationFails()))
        return std::nullopt;
    const int format = m_saveAccessory ? m_saveAccessory->saveFormat() : 1;
    const bool tiff =
        format != 1 || RZDocumentTypes::mimeTypeForType(RZDocumentTypes::typeForMimeType(type)) == TiffMime;
    if (!tiff && m_document.hasValidDigitalSignatures()) {
        std::optional<QByteArray> bytes = signedFileBytes(error);
        if (!bytes)
            return std::nullopt;
        return QByteArrayList{std::move(*bytes)};
    }
    if (!applySecurityForSave(error))
        return std::nullopt;
    platform::NotificationCenter::defaultCenter().post(RZPDFPreSaveNotification, &m_document);

    QObject *window = m_document.windowForSheet();
    platform::WindowServices *services = platform::WindowServices::installed();
    const bool windowActive = window && services && services->activeWindow() == services->topLevelWindow(window);
    RZPDFSaveProgress saveProgress;
    RZPDFDocumentQuestions *questions = RZPDFDocumentQuestions::installed();
    // Shown for as long as the write takes.
    std::shared_ptr<void> progress;
    if (questions && showsProgressSheet(engine->pageCount(), engine->objectCount(), windowActive))
        progress = questions->showSaveProgress(m_document, saveProgress.progress());

    // Every save records its time; entries other programs wrote are kept.
    KWDocInfoController::prepareToSave(&m_document);

    if (tiff) {
        const QByteArray tiff = m_document.exports().makeTIFFppi(tiffResolutionForFormat(format), error);
        if (tiff.isEmpty())
            return std::nullopt;
        return QByteArrayList{tiff};
    }

    for (const RZPDFPagePtr &page : m_document.pages()) {
        if (!page->hasProcessedImprints())
            continue;
        for (const RZPDFImprintPtr &imprint : page->imprintsForSaving())
            imprint->prepareToSave();
    }
    // A filter changes the saved copy's images, never the document's own.
    m_quartzFilter = m_saveAccessory ? m_saveAccessory->quartzFilterPath() : QString();
    KWPDFImageFilter imageFilter;
    if (!m_quartzFilter.isEmpty() && !filterForSave(&imageFilter, error))
        return std::nullopt;
    KWPDFError engineError;
    const QByteArrayList parts = engine->partsForSave(imageFilter, &engineError, &saveProgress);
    if (parts.isEmpty() && engineError.code() == KWPDFError::Cancelled) {
        // The safe write leaves the file as it was.
        Error::assign(error, Error(Error::CocoaDomain, Error::UserCancelled,
                                   RZLocalizedString(QStringLiteral("The save was cancelled."))));
        return std::nullopt;
    }
    if (parts.isEmpty()) {
        Error::assign(error, Error(RZPDFDocumentSavingErrorDomain, Error::FileWriteUnknown,
                                   RZLocalizedString(QStringLiteral("The document could not be written.")),
                                   engineError.message()));
        return std::nullopt;
    }
    // The saved engine document now holds every page itself.
    m_document.extraDocuments().clear();
    if (!m_document.saveTempFile() && write.operation != platform::Document::AutosaveInPlaceOperation
        && write.operation != platform::Document::AutosaveElsewhereOperation)
        rewrapAfterSave();
    return parts;
}

std::optional<QByteArray> RZPDFDocumentSaving::signedFileBytes(Error *error) const
{
    // A valid signature signs the file's bytes, which only a copy of them
    // keeps: anything that would write other bytes (an edit, a password,
    // permissions, a filter, a signature to add) is refused, and the changes
    // stay in the open document.
    const RZPDFDocument::EnginePtr engine = m_document.pdfDocument();
    const bool changed = m_document.isDocumentEdited() || engine->hasPendingSecurity()
        || engine->accessPermissionsChanged() || kwpdf::hasPendingSignature(*engine)
        || (m_saveAccessory && !m_saveAccessory->quartzFilterPath().isEmpty());
    if (changed) {
        Error::assign(error, Error(Error::CocoaDomain, WriteRefusedCode,
                                   RZLocalizedString(QStringLiteral("A signed document cannot be saved with changes: "
                                                                    "saving would break its signature."))));
        return std::nullopt;
    }
    QFile file(m_document.filePath());
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (bytes.isEmpty() || file.error() != QFileDevice::NoError) {
        Error::assign(error, Error(RZPDFDocumentSavingErrorDomain, Error::FileReadUnknown,
                                   RZLocalizedString(QStringLiteral("The signed file could not be read.")),
                                   file.errorString()));
        return std::nullopt;
    }
    return bytes;
}

void RZPDFDocumentSaving::rewrapAfterSave()
{
    // The list is rebuilt from the engine's pages, keeping the wrappers that
    // still match, so no page is listed twice and none is lost.
    m_document.rewrapPagesFromEngine();
    m_document.somePagesChanged();
    m_document.pagesSavedOrReverted();
    m_document.documentLoaded();
    emit m_document.pdfDocumentChanged();
}

// --- Autosave ------------------------------------------------------------------------------------

bool RZPDFDocumentSaving::autosavesInPlace() const
{
    return prefersAutosaveInPlace();
}

bool RZPDFDocumentSaving::prefersAutosaveInPlace()
{
    {
        std::lock_guard<std::mutex> lock(forcingMutex());
        if (forcingCount() != 0)
            return true;
    }
    KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    return preferences && preferences->enableAutosaves();
}

void RZPDFDocumentSaving::beginForcingAutosaveInPlace()
{
    std::lock_guard<std::mutex> lock(forcingMutex());
    ++forcingCount();
}

void RZPDFDocumentSaving::endForcingAutosaveInPlace()
{
    std::lock_guard<std::mutex> lock(forcingMutex());
    --forcingCount();
}

QDateTime RZPDFDocumentSaving::now()
{
    return clockSetting() ? clockSetting()() : QDateTime::currentDateTimeUtc();
}

void RZPDFDocumentSaving::setClock(Clock clock)
{
    clockSetting() = std::move(clock);
}

bool RZPDFDocumentSaving::autosaveWaitsToSchedule()
{
    if (!prefersAutosaveInPlace())
        return false;
    const QDateTime lastScriptChange = m_document.timeOfLastAppleScriptPagesChange();
    if (lastScriptChange.isValid()) {
        if (lastScriptChange.msecsTo(now()) > ScriptQuietMs) {
            m_document.setTimeOfLastAppleScriptPagesChange(QDateTime());
            return false;
        }
        KWLog(QStringLiteral("Postponing autosave due to scripting activity"));
        waitForScriptingQuiet(lastScriptChange);
        return true;
    }
    if (m_document.performingOCR()) {
        KWLog(QStringLiteral("Postponing autosave due to OCR"));
        return true;
    }
    if (m_document.printing() || m_document.performingExport() || m_document.isHeldByPageJob()) {
        KWLog(QStringLiteral("Postponing autosave due to Printing or export"));
        return true;
    }
    return false;
}

bool RZPDFDocumentSaving::autosaveWaitsToSave()
{
    const QDateTime lastScriptChange = m_document.timeOfLastAppleScriptPagesChange();
    const bool scriptActive = lastScriptChange.isValid() && lastScriptChange.msecsTo(now()) < ScriptQuietMs;
    if (!scriptActive && !m_document.performingOCR())
        return false;
    KWLog(QStringLiteral("Autosave skipped while scripting or text recognition runs"));
    if (scriptActive)
        waitForScriptingQuiet(lastScriptChange);
    return true;
}

void RZPDFDocumentSaving::waitForScriptingQuiet(const QDateTime &lastScriptChange)
{
    // Nothing else asks again once the scripts are quiet: the changes they
    // made would wait for the next change after the minute.
    const qint64 left = ScriptQuietMs - lastScriptChange.msecsTo(now());
    m_scriptingQuiet.start(int(std::clamp<qint64>(left + 1, 1, ScriptQuietMs + 1)));
}

int RZPDFDocumentSaving::scriptingQuietWaitMs() const
{
    return m_scriptingQuiet.isActive() ? m_scriptingQuiet.interval() : -1;
}

// --- The file changed on disk -------------------------------------------------------------------

void RZPDFDocumentSaving::revertToSavedWithURL(const QUrl &url)
{
    Error error;
    // The user asked for the new version or did not know of it: either way
    // a version that cannot be read is theirs to hear about.
    if (!m_document.revertToContentsOfUrl(url, m_document.fileType(), &error))
        m_document.presentError(error);
}

void RZPDFDocumentSaving::presentedItemDidChange()
{
    if (m_showingLoadModifiedDialog || m_document.fileUrl().isEmpty())
        return;
    const QUrl url = m_document.fileUrl();
    if (m_document.isDocumentEdited())
        askToRevertFileWithURL(url);
    else
        revertToSavedWithURL(url);
}

void RZPDFDocumentSaving::askToRevertFileWithURL(const QUrl &url)
{
    RZPDFDocumentQuestions *questions = RZPDFDocumentQuestions::installed();
    if (!questions)
        return;
    m_showingLoadModifiedDialog = true;
    QPointer<RZPDFDocumentSaving> self(this);
    questions->askToLoadModifiedVersion(m_document, [self, url](bool load) {
        if (!self)
            return;
        self->m_showingLoadModifiedDialog = false;
        if (load)
            self->revertToSavedWithURL(url);
    });
}
