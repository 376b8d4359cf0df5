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
#include "platform/SafeFileWrite.h"
#include "platform/WindowServices.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <algorithm>

#include <mutex>
#include <sys/stat.h>

using platform::Error;

namespace {

constexpr qint64 ScriptQuietMs = 60 * 1000;
// Every permission bit set except the two lowest.
constexpr quint32 AllPermissions = 0xFFFFFFFCu;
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

bool statFile(const QString &path, quint64 *inode, quint64 *device)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *inode = st.st_ino;
    *device = st.st_dev;
    return true;
}

} // namespace

RZPDFDocumentSaving::RZPDFDocumentSaving(RZPDFDocument &document) : QObject(&document), m_document(document)
{
    connect(&m_document, &platform::Document::fileUrlChanged, this, &RZPDFDocumentSaving::followFile);
    m_scriptingQuiet.setSingleShot(true);
    connect(&m_scriptingQuiet, &QTimer::timeout, this, [this] { m_document.scheduleAutosaving(); });
}

RZPDFDocumentSaving::~RZPDFDocumentSaving() = default;

// --- Commands -----------------------------------------------------------------------------

void RZPDFDocumentSaving::saveDocument(std::function<void(bool)> completion)
{
    platform::NotificationCenter::defaultCenter().post(RZPDFPreSaveNotification, &m_document);
    if (m_document.wasCreatedFromImage()) {
        // A picture or a converted file is not what the user will keep: the
        // first save asks where the PDF goes.
        m_document.setFileType(RZDocumentTypes::mimeTypeForType(PDFType));
        m_document.setWasCreatedFromImage(false);
        m_document.platform::Document::saveDocumentAs(std::move(completion));
        return;
    }
    m_document.platform::Document::saveDocument(std::move(completion));
}

void RZPDFDocumentSaving::saveDocumentAs(std::function<void(bool)> completion)
{
    platform::NotificationCenter::defaultCenter().post(RZPDFPreSaveNotification, &m_document);
    if (m_document.wasCreatedFromImage()) {
        m_document.setFileType(RZDocumentTypes::mimeTypeForType(PDFType));
        m_document.setWasCreatedFromImage(false);
    }
    m_document.platform::Document::saveDocumentAs(std::move(completion));
}

// --- Writing ------------------------------------------------------------------------------------

bool RZPDFDocumentSaving::writeSafelyToUrl(const QUrl &url, const QString &type, SaveOperationType operation,
                                           Error *error)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (const RZPDFDocument::EnginePtr engine = m_document.pdfDocument(); engine && engine->fileURL() != path)
        engine->setFileURL(path);
    // A valid signature covers the file as it is: writing the document over
    // it breaks the signature, whoever saves (the window, a script or
    // autosave). Another file may be written.
    quint64 inode = 0, device = 0, ownInode = 0, ownDevice = 0;
    if (m_document.hasValidDigitalSignatures() && statFile(path, &inode, &device)
        && statFile(m_document.filePath(), &ownInode, &ownDevice) && inode == ownInode && device == ownDevice) {
        Error::assign(error, Error(Error::CocoaDomain, WriteRefusedCode,
                                   RZLocalizedString(QStringLiteral("A signed document cannot be saved in place: "
                                                                    "saving would break its signature. Use Save As "
                                                                    "to save a copy."))));
        return false;
    }
    // Other kinds of path are refused by the safe write, which names them.
    const QFileInfo target(path);
    if (!path.isEmpty() && platform::FileKind::of(path) == platform::FileKind::Regular && !target.isWritable()) {
        Error::assign(error, Error(Error::CocoaDomain, WriteRefusedCode,
                                   RZLocalizedString(QStringLiteral("The document could not be saved because the file "
                                                                    "is locked or you don’t have permission to change "
                                                                    "it."))));
        return false;
    }
    m_document.setCurrentSaveOperationType(operation);
    // The bytes are made here and written by the safe write, straight into
    // its temporary file: a save goes down once.
    const auto failed = [this](const QString &detail) { return m_document.writeFailure(detail); };
    Error failure;
    const std::optional<QString> written = platform::SafeFileWrite::write(
        url,
        [&](const QString &temporary, Error *e) {
            const std::optional<QByteArrayList> parts = partsOfType(type, e);
            return parts && platform::SafeFileWrite::writeParts(temporary, *parts, failed, e);
        },
        failed, &failure);
    if (written)
        m_document.noteOwnWrite(*written);
    const bool ok = written.has_value();
    platform::NotificationCenter::defaultCenter().post(RZPDFPostSaveNotification, &m_document,
                                                       {{QStringLiteral("url"), url},
                                                        {QStringLiteral("typeName"), type},
                                                        {QStringLiteral("saveOperation"), uint(operation)},
                                                        {QStringLiteral("result"), ok}});
    if (!ok)
        Error::assign(error, failure);
    else if (path == m_document.filePath())
        followFile(); // the safe write put a new file in place
    return ok;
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

std::optional<QByteArrayList> RZPDFDocumentSaving::partsOfType(const QString &type, Error *error)
{
    const RZPDFDocument::EnginePtr engine = m_document.pdfDocument();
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

    // A password given by a scripted save protects this save, once.
    const QString scripted = m_document.passwordFromSaveScriptCommand();
    if (!scripted.isEmpty()) {
        m_document.setPasswordFromSaveScriptCommand(QString());
        m_document.setDocumentPassword(scripted);
        int method = m_saveAccessory ? m_saveAccessory->encryptionTypeSetting() : RZSaveAccessory::KeepEncryption;
        if (method == RZSaveAccessory::KeepEncryption)
            method = engine->encryptionType();
        if (method == KWPDFEncryptionNone || method == KWPDFEncryptionOther)
            method = KWPDFEncryptionAES256;
        KWPDFError engineError;
        if (!engine->setUserPassword(scripted, QString(), AllPermissions, false, method, true, QString(),
                                     &engineError)) {
            Error::assign(error,
                          Error(RZPDFDocumentSavingErrorDomain, Error::FileWriteUnknown,
                                RZLocalizedString(QStringLiteral("The document could not be protected with "
                                                                 "the password.")),
                                engineError.message()));
            return std::nullopt;
        }
    }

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
    const SaveOperationType operation = m_document.currentSaveOperationType();
    if (!m_document.saveTempFile() && operation != platform::Document::AutosaveInPlaceOperation
        && operation != platform::Document::AutosaveElsewhereOperation)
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
        || !m_document.passwordFromSaveScriptCommand().isEmpty()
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

bool RZPDFDocumentSaving::autosavesInPlace()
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

void RZPDFDocumentSaving::scheduleAutosaving()
{
    if (!autosavesInPlace()) {
        m_document.platform::Document::scheduleAutosaving();
        return;
    }
    const QDateTime lastScriptChange = m_document.timeOfLastAppleScriptPagesChange();
    if (lastScriptChange.isValid()) {
        if (lastScriptChange.msecsTo(now()) > ScriptQuietMs) {
            m_document.setTimeOfLastAppleScriptPagesChange(QDateTime());
            m_document.platform::Document::scheduleAutosaving();
        } else {
            KWLog(QStringLiteral("Postponing autosave due to scripting activity"));
            waitForScriptingQuiet(lastScriptChange);
        }
        return;
    }
    if (m_document.performingOCR()) {
        KWLog(QStringLiteral("Postponing autosave due to OCR"));
        return;
    }
    if (m_document.printing() || m_document.performingExport() || m_document.isHeldByPageJob()) {
        KWLog(QStringLiteral("Postponing autosave due to Printing or export"));
        return;
    }
    m_document.platform::Document::scheduleAutosaving();
}

void RZPDFDocumentSaving::autosaveWithImplicitCancellability(bool implicitlyCancellable,
                                                             std::function<void(const Error &)> completion)
{
    const QDateTime lastScriptChange = m_document.timeOfLastAppleScriptPagesChange();
    const bool scriptActive = lastScriptChange.isValid() && lastScriptChange.msecsTo(now()) < ScriptQuietMs;
    if (scriptActive || m_document.performingOCR()) {
        // Nothing is lost: the changes stay and the next autosave takes them.
        KWLog(QStringLiteral("Autosave skipped while scripting or text recognition runs"));
        if (scriptActive)
            waitForScriptingQuiet(lastScriptChange);
        if (completion)
            completion(Error());
        return;
    }
    m_document.platform::Document::autosaveWithImplicitCancellability(implicitlyCancellable, std::move(completion));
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

// --- Revert and the file on disk -------------------------------------------------------------------

bool RZPDFDocumentSaving::revertToContentsOfUrl(const QUrl &url, const QString &type, Error *error)
{
    m_document.setIsReverting(true);
    const bool ok = m_document.platform::Document::revertToContentsOfUrl(url, type, error);
    m_document.setIsReverting(false);
    followFile();
    return ok;
}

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

void RZPDFDocumentSaving::presentedItemDidMoveToURL(const QUrl &url)
{
    if (url == m_document.fileUrl())
        return;
    m_document.setFileUrl(url);
    m_document.setFileModificationDate(QDateTime());
}

void RZPDFDocumentSaving::followFile()
{
    const QString path = m_document.filePath();
    m_followedPath.clear();
    if (path.isEmpty() || !statFile(path, &m_followedInode, &m_followedDevice)) {
        delete m_folderWatcher;
        return;
    }
    m_followedPath = path;
    const QString folder = QFileInfo(path).absolutePath();
    if (!m_folderWatcher) {
        m_folderWatcher = new QFileSystemWatcher(this);
        connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, this, &RZPDFDocumentSaving::checkForMove);
    }
    if (m_folderWatcher->directories() != QStringList{folder}) {
        if (!m_folderWatcher->directories().isEmpty())
            m_folderWatcher->removePaths(m_folderWatcher->directories());
        m_folderWatcher->addPath(folder);
    }
}

void RZPDFDocumentSaving::checkForMove()
{
    // Only a file that is gone from its place can have been moved; a file
    // replaced at its place is a change, which the document hears of itself.
    if (m_followedPath.isEmpty() || QFileInfo::exists(m_followedPath) || m_document.isClosing())
        return;
    const QDir folder = QFileInfo(m_followedPath).absoluteDir();
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        quint64 inode = 0;
        quint64 device = 0;
        if (statFile(entry.absoluteFilePath(), &inode, &device) && inode == m_followedInode
            && device == m_followedDevice) {
            presentedItemDidMoveToURL(QUrl::fromLocalFile(entry.absoluteFilePath()));
            return;
        }
    }
}
