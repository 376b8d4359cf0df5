#include "model/RZPDFDocumentReading.h"

#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDigitalSignature.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFileReading.h"
#include "kwpdf/KWPDFKit.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZDocumentImport.h"
#include "model/RZDocumentTypes.h"
#include "model/RZExternalConverter.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentQuestions.h"
#include "model/RZPDFDocumentSaving.h"
#include "model/RZPDFEarlyReading.h"
#include "model/RZPDFOpeningCookie.h"
#include "model/RZPDFReadingSettleGuard.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "model/RZSaveAccessory.h"
#include "platform/Alert.h"
#include "platform/DocumentController.h"
#include "platform/FileBytes.h"
#include "platform/FileKind.h"
#include "platform/WorkItem.h"
#include "platform/WorkRoad.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <utility>

using platform::Error;

namespace {

RZPDFDocumentReading::PasswordSource &passwordSource()
{
    static RZPDFDocumentReading::PasswordSource source;
    return source;
}

std::optional<QStringList> &handedOverSetting()
{
    static std::optional<QStringList> folders;
    return folders;
}

QString supportEmail()
{
    return RZLocalizedString(QStringLiteral("SupportEmail"));
}

QByteArray blankPageData()
{
    QFile file(KWPDFURLForBundleResource(QStringLiteral("blankpage"), QStringLiteral("pdf")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString notAPDFMessage()
{
    return RZLocalizedString(QStringLiteral("The file is not a PDF document that Ledrin can open."));
}

// Whether the file at `path` reads and does not begin as a PDF (its header
// within the first kilobyte, as readers accept it). One that cannot be read
// is left to the reading, which says why.
bool readsAsNoPDF(const QString &path)
{
    QFile file(path);
    return platform::FileKind::openForReading(file) && !RZDocumentTypes::isPDFData(file.read(1024));
}

// An SVG drawing (compressed or not), told by the type its name gives or
// by its contents.
bool isSVGDrawing(const QString &type, const QByteArray &data)
{
    const QMimeDatabase types;
    const QMimeType named = types.mimeTypeForName(type);
    const QMimeType read = types.mimeTypeForData(data);
    for (const QString &svg : {QStringLiteral("image/svg+xml"), QStringLiteral("image/svg+xml-compressed")})
        if (named.inherits(svg) || read.inherits(svg))
            return true;
    return false;
}

} // namespace

RZPDFDocumentReading::RZPDFDocumentReading(RZPDFDocument &document) : QObject(&document), m_document(document)
{
    m_document.setReader(this);
}

RZPDFDocumentReading::~RZPDFDocumentReading()
{
    m_document.setReader(nullptr);
    RZPDFReadingSettleGuard::release(this);
}

// --- Reading from a file ---------------------------------------------------------------

QStringList RZPDFDocumentReading::handedOverFolders()
{
    if (handedOverSetting())
        return *handedOverSetting();
    return {QDir::tempPath(), QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)};
}

void RZPDFDocumentReading::setHandedOverFolders(const QStringList &folders)
{
    handedOverSetting() = folders;
}

bool RZPDFDocumentReading::isHandedOverFile(const QString &path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    for (const QString &folder : handedOverFolders()) {
        if (folder.isEmpty())
            continue;
        const QString prefix = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + QLatin1Char('/');
        if (file.startsWith(prefix))
            return true;
    }
    return false;
}

bool RZPDFDocumentReading::readFromUrl(const QUrl &url, const QString &type, Error *error)
{
    // Only a regular file is read: the plain read refuses anything else
    // and says what the path is.
    if (!url.isLocalFile() || platform::FileKind::of(url.toLocalFile()) != platform::FileKind::Regular)
        return readWholeFile(url, type, error);
    const QString path = url.toLocalFile();
    const QString given = RZDocumentTypes::typeForMimeType(type);
    const QString sniffed = RZDocumentTypes::sniffedTypeForFile(path, given);
    if (sniffed == LocalizedPDFType) {
        Error::assign(error, Error(RZPDFDocumentReadingErrorDomain, Error::FileReadUnknown,
                                   RZLocalizedString(QStringLiteral("Documents of this kind cannot be opened."))));
        return false;
    }
    // A PDF under another name is a PDF from now on.
    if (sniffed == PDFType && given != PDFType)
        m_document.setFileType(RZDocumentTypes::mimeTypeForType(PDFType));
    // Told by its first kilobyte, before anything is copied: a sparse
    // gigabyte of nothing was copied whole (1 GB of memory and of disk) to
    // be refused as no PDF.
    if (sniffed == PDFType && readsAsNoPDF(path)) {
        Error::assign(error, Error(RZPDFDocumentReadingErrorDomain, Error::FileReadCorruptFile, notAPDFMessage()));
        return false;
    }

    // A script names the file it opens and saves: it is not handed over.
    m_scriptedPassword = takeScriptedPassword();
    // Read already at launch, the file's bytes and engine are taken as they are.
    std::optional<RZPDFEarlyReading::Read> early = RZPDFEarlyReading::take(path);
    // The program is ending (the wait for the read at launch stops then):
    // nothing more is read, nothing to report.
    if (RZPDFOpeningCookie().isCancelled()) {
        m_scriptedPassword.reset();
        Error::assign(error, Error(Error::CocoaDomain, Error::UserCancelled));
        return false;
    }
    if (early) {
        m_earlyData = early->data;
        m_earlyEngine = std::move(early->engine);
        m_earlyReading = std::move(early->reading);
        m_earlyPages = std::move(early->ahead);
    }
    const auto forget = qScopeGuard([this] {
        m_scriptedPassword.reset();
        m_earlyData.clear();
        m_earlyEngine.reset();
        m_earlyReading.reset();
        m_earlyPages = {};
    });
    if (!m_scriptedPassword && isHandedOverFile(path)) {
        // Mail attachments and files other programs hand over live in a
        // folder that is cleaned behind the user's back: such a file opens
        // untitled, so its first save asks for a place. Opened from its
        // bytes, it waits for the file's copy, and reads the file again
        // unless the engine read what was copied.
        if (m_earlyEngine && m_earlyData.isEmpty()) {
            if (m_earlyReading && m_earlyEngine->settleReading() == KWPDFDocument::Settled::Kept)
                m_earlyData = m_earlyReading->copy();
            else
                m_earlyEngine.reset();
        }
        QByteArray data = m_earlyData;
        if (!m_earlyEngine) {
            QFile file(path);
            if (QString why; !platform::FileKind::openForReading(file, &why)) {
                Error::assign(error, Error(RZPDFDocumentReadingErrorDomain,
                                           file.exists() ? Error::FileReadNoPermission : Error::FileReadNoSuchFile,
                                           RZLocalizedString(QStringLiteral("The file could not be read.")), why));
                return false;
            }
            data = platform::readAllOfFile(file);
        }
        if (data.isEmpty()) {
            Error::assign(error, Error(RZPDFDocumentReadingErrorDomain, Error::FileReadCorruptFile,
                                       RZLocalizedString(QStringLiteral("The file is empty."))));
            return false;
        }
        m_document.setFileModificationDate(QDateTime());
        m_document.setFileUrl(QUrl());
        const bool ok = m_document.readFromData(data, sniffed, error);
        m_document.setCopiedFromPath(path);
        m_document.setDisplayName(QFileInfo(path).fileName());
        return ok;
    }
    const bool ok = m_earlyEngine ? m_document.readFromData(m_earlyData, sniffed, error)
                                  : readWholeFile(url, sniffed, error);
    // Pictures and converted files open untitled under their own name.
    if (ok && m_document.fileUrl().isEmpty())
        m_document.setDisplayName(QFileInfo(path).completeBaseName());
    return ok;
}

bool RZPDFDocumentReading::readWholeFile(const QUrl &url, const QString &type, Error *error)
{
    const std::optional<QByteArray> data = platform::Document::readFile(url, error);
    return data && readFromData(*data, type, error);
}

// --- Reading data -------------------------------------------------------------------------

bool RZPDFDocumentReading::readFromData(const QByteArray &data, const QString &type, Error *error)
{
    const QString name = RZDocumentTypes::typeForMimeType(type);
    if (m_conversion)
        m_conversion->cancel();
    // What the document showed stays until the new contents are in, so a
    // failed revert loses nothing.
    RZPDFDocument::ReadSnapshot before = m_document.takeContentsForRead();

    bool ok = false;
    switch (RZDocumentImport::routeForType(name, data)) {
    case RZDocumentImport::Route::Word:
    case RZDocumentImport::Route::PostScript:
        startConversion(data, name, RZDocumentImport::routeForType(name, data) == RZDocumentImport::Route::Word);
        return true;
    case RZDocumentImport::Route::Image: {
        Error pictureError;
        const std::optional<QByteArray> pdf
            = RZDocumentImport::makePDFDataFromImageData(data, blankPageData, &pictureError);
        if (pdf && !pdf->isEmpty() && readPDF(*pdf, true, nullptr)) {
            ok = true;
            break;
        }
        // A picture too large to open is that, not a damaged PDF.
        if (!pictureError.isNull()) {
            Error::assign(error, pictureError);
            break;
        }
        // A drawing is neither a picture decoded here nor a PDF.
        if (isSVGDrawing(type, data)) {
            Error::assign(error, Error(RZPDFDocumentReadingErrorDomain, Error::FileReadUnknown,
                                       RZLocalizedString(QStringLiteral("The file is an SVG drawing: drawings of "
                                                                        "this kind cannot be opened."))));
            break;
        }
        // Not a picture after all: perhaps a PDF.
        ok = readPDF(data, false, error);
        break;
    }
    case RZDocumentImport::Route::PDF:
        ok = readPDF(data, false, error);
        break;
    }
    if (!ok) {
        m_document.restoreContentsAfterFailedRead(std::move(before));
        return false;
    }
    // The pages of the old contents belong to no document now.
    for (const RZPDFPagePtr &page : before.pages)
        if (page->document() == &m_document && m_document.indexOfPage(page) < 0)
            page->setDocument(nullptr);
    return true;
}

bool RZPDFDocumentReading::readPDF(const QByteArray &data, bool madeFromImage, Error *error)
{
    KWPDFError engineError;
    // The engine opened at launch from these same bytes is the one this
    // read would make (no bytes yet: those of its file once copied).
    const bool early = m_earlyEngine
                       && (m_earlyReading ? data.isEmpty()
                                          : !m_earlyData.isEmpty() && data.constData() == m_earlyData.constData()
                                                && data.size() == m_earlyData.size());
    const RZPDFOpeningCookie cookie;
    // A sparse file's holes are never read (each page of them would take
    // memory): the engine reads what the cross-reference points to.
    QVariantMap options;
    if (const auto runs = platform::dataRunsOf(data); runs.size() != 1 || runs.front().second != data.size()) {
        QVariantList given;
        for (const auto &[start, end] : runs)
            given << start << end;
        options.insert(KWPDFDocumentOptionDataRunsKey, given);
    }
    const RZPDFDocument::EnginePtr engine = early ? std::exchange(m_earlyEngine, nullptr)
                                                  : KWPDFDocument::initWithData(data, options, &engineError, &cookie);
    if (!engine && engineError.code() == KWPDFError::Cancelled) {
        // The program is ending: nothing to report.
        Error::assign(error, Error(Error::CocoaDomain, Error::UserCancelled));
        return false;
    }
    if (!engine) {
        // Past the memory a file may take while it opens (a damaged one
        // rebuilt, say), it is too large, not unreadable.
        const bool tooLarge = engineError.code() == KWPDFError::Memory;
        // A file that begins as a PDF is a damaged one, whichever step of
        // the reading (repair included) gave up on it.
        const QString why = tooLarge ? RZLocalizedString(QStringLiteral("The file is too large to open."))
                            : RZDocumentTypes::isPDFData(data)
                                ? RZLocalizedString(QStringLiteral("The file is damaged: it cannot be opened, even "
                                                                   "after repair."))
                                : notAPDFMessage();
        Error::assign(error, Error(RZPDFDocumentReadingErrorDomain, tooLarge ? Error::FileReadTooLarge : Error::FileReadCorruptFile,
                                   why, engineError.message()));
        return false;
    }
    m_document.setPdfDocument(engine);
    engine->setFileURL(m_document.filePath());
    knowSignatures();
    if (early && !engine->readingSettled())
        startSettling(engine);
    if (madeFromImage) {
        m_document.setWasCreatedFromImage(true);
        m_document.setFileUrl(QUrl());
    }

    const std::optional<QString> scripted
        = m_scriptedPassword ? std::exchange(m_scriptedPassword, std::nullopt) : takeScriptedPassword();
    RZPDFDocumentQuestions *questions = RZPDFDocumentQuestions::installed();
    if (engine->wasOpenedOnSecondTry() && scripted) {
        // A script cannot answer the question: it is told at once.
        m_document.setPdfDocument(nullptr);
        Error::assign(error, Error(RZPDFDocumentReadingErrorDomain, RZPDFDocumentReading::ScriptedRepairRefused,
                                   RZLocalizedString(QStringLiteral("The file is damaged: it opens only after "
                                                                    "repair, which loses its annotations and form "
                                                                    "fields."))));
        return false;
    }
    if (engine->wasOpenedOnSecondTry() && questions && !questions->shouldOpenRepairedFile(m_document)) {
        m_document.setPdfDocument(nullptr);
        // The user chose not to open it: nothing to report.
        Error::assign(error, Error(Error::CocoaDomain, Error::UserCancelled));
        return false;
    }

    if (engine->isLocked() && !engine->canUnlock()) {
        m_document.setPdfDocument(nullptr);
        Error::assign(error,
                      Error(RZPDFDocumentReadingErrorDomain, RZPDFDocumentReading::UnsupportedSecurityHandler,
                            RZLocalizedString(QStringLiteral("Unsupported Security Handler")),
                            RZLocalizedString(QStringLiteral("Ledrin does not support the security handler used for "
                                                             "this PDF document. Please contact %@ with a feature "
                                                             "request."))
                                .replace(QStringLiteral("%@"), supportEmail())));
        return false;
    }
    if (engine->isLocked()) {
        const bool tryScripted = m_document.documentPassword().isEmpty() && scripted && !scripted->isEmpty();
        if (tryScripted)
            m_document.setDocumentPassword(*scripted);
        const QString password = m_document.documentPassword();
        if (!password.isEmpty() && engine->unlockWithPassword(password)) {
            knowSignatures();
            m_document.buildPagesFromEngine();
            m_document.somePagesChanged();
            m_document.pagesSavedOrReverted();
            m_document.documentLoaded();
        } else if (scripted) {
            // A script cannot answer the sheet: it is told at once.
            const bool given = !scripted->isEmpty();
            if (tryScripted)
                m_document.setDocumentPassword(QString());
            m_document.setPdfDocument(nullptr);
            Error::assign(error, Error(RZPDFDocumentReadingErrorDomain, RZPDFDocumentReading::ScriptedPasswordRefused,
                                       given ? RZLocalizedString(QStringLiteral("The password is not correct."))
                                             : RZLocalizedString(QStringLiteral("The document needs a password "
                                                                                "to open."))));
            return false;
        } else {
            // The sheet comes up once the document window is there.
            m_passwordPrompt.clear();
            scheduleAskPassword(10);
        }
        return true;
    }
    // Opens without a password: a scripted one may still give owner rights.
    if (scripted && !scripted->isEmpty() && engine->encryptKey() && engine->unlockWithPassword(*scripted))
        m_document.setDocumentPassword(*scripted);

    // The engine read at launch comes with its pages made beside it.
    m_document.buildPagesFromEngine(early ? std::exchange(m_earlyPages, {}) : RZPDFPagesAhead());
    m_document.somePagesChanged();
    m_document.pagesSavedOrReverted();
    m_document.documentLoaded();
    if (engine->pageCount() > 0 && m_document.pageCount() > 0)
        diminishLargeScan(m_document.bounds().size());
    // The opening's checks read every byte; from now on the pages drawn
    // read only their own parts of the file.
    m_document.letReadPagesGo(data);
    return true;
}

// --- A file read at launch before its copy was in --------------------------------------------

void RZPDFDocumentReading::startSettling(const std::shared_ptr<KWPDFDocument> &engine)
{
    m_settling = engine;
    // The work holds the engine until it is settled; it makes the file's
    // copy unless someone needed it before.
    m_settleWork = platform::WorkItem::create([engine, reading = m_earlyReading] { engine->settleReading(); },
                                              platform::WorkItem::QoS::UserInitiated);
    m_settleBegun = false;
    m_settleWork->notify(this, [this, engine, reading = m_earlyReading] {
        m_settleWork.reset();
        // The pass over every byte is done once the copy is settled; from
        // then on the pages drawn read only their own parts of it.
        if (reading && engine->settleReading() == KWPDFDocument::Settled::Kept && m_document.pdfDocument() == engine)
            m_document.letReadPagesGo(reading->copy());
        settlingDone(engine);
    });
    // The copy passes over all of a long file's bytes, and the memory they
    // take: made while the window was built and drawn, a 170 MB file's held
    // the first frame back by a fifth. So it begins once the window's first
    // pages are on screen; for a document no window shows (a script's)
    // once the event loop runs; and a second after the reading at the
    // latest (a window that draws nothing). Whoever needs it before (the
    // first input, a save) makes it then.
    QTimer::singleShot(0, this, [this, work = std::weak_ptr<platform::WorkItem>(m_settleWork)] {
        if (!m_document.windowForSheet())
            beginSettling(work.lock());
    });
    QTimer::singleShot(1000, this, [this, work = std::weak_ptr<platform::WorkItem>(m_settleWork)] {
        beginSettling(work.lock());
    });
    RZPDFReadingSettleGuard::hold(this);
}

void RZPDFDocumentReading::firstPagesDrawn()
{
    beginSettling(m_settleWork);
}

void RZPDFDocumentReading::beginSettling(const std::shared_ptr<platform::WorkItem> &work)
{
    if (!work || work != m_settleWork || m_settleBegun)
        return;
    m_settleBegun = true;
    platform::WorkRoad::shared().enqueue(work);
}

void RZPDFDocumentReading::settleReadingNow()
{
    // A copy: settling lets go of the member.
    if (const std::shared_ptr<KWPDFDocument> engine = m_settling)
        settlingDone(engine);
}

void RZPDFDocumentReading::settlingDone(const std::shared_ptr<KWPDFDocument> &engine)
{
    if (!m_settling || m_settling != engine)
        return;
    m_settling.reset();
    RZPDFReadingSettleGuard::release(this);
    // Answered at once once the road settled it; otherwise waited for here.
    if (engine->settleReading() == KWPDFDocument::Settled::Kept || m_document.pdfDocument() != engine
        || m_document.isClosing())
        return;
    // What the window shows may mix two files, or needs the repair only an
    // opening from the whole file makes: the file is read again, as it is
    // now, without a question (the user cannot have edited it yet).
    KWLog(QStringLiteral("The file changed while it was read at launch, or needs repair: reading it again"));
    Error error;
    if (m_document.revertToContentsOfUrl(m_document.fileUrl(), m_document.fileType(), &error))
        return;
    // What was read cannot be written (it may mix two files), and the file
    // as it is now cannot be read: left open, the document would take edits
    // nothing can save. It closes, and says why once its window is gone.
    // Declining to open the file repaired declines to open it at all.
    platform::DocumentController *controller = m_document.documentController();
    const QString name = m_document.displayName();
    m_document.close();
    if (error.domain() == Error::CocoaDomain && error.code() == Error::UserCancelled)
        return;
    const QString why = QStringList{error.localizedDescription(), error.localizedFailureReason()}
                            .filter(QRegularExpression(QStringLiteral("\\S")))
                            .join(QLatin1Char(' '));
    const Error closed(RZPDFDocumentReadingErrorDomain, error.code(),
                       RZLocalizedString(QStringLiteral("“%1” was closed: another program changed the file while it "
                                                        "was being opened, and the file as it is now cannot be "
                                                        "read."))
                           .arg(name),
                       why);
    if (controller)
        controller->presentError(closed);
    else
        platform::Alert::fromError(closed).runModal();
}

// --- Outside conversions ---------------------------------------------------------------------

void RZPDFDocumentReading::startConversion(const QByteArray &data, const QString &type, bool word)
{
    // The converted document has no file of its own: its first save asks
    // for a place.
    m_document.setFileUrl(QUrl());
    m_document.setWasCreatedFromImage(true);
    m_conversionForScript = m_scriptedPassword.has_value();
    QPointer<RZPDFDocumentReading> self(this);
    auto completion = [self](const QByteArray &pdf, const Error &error) {
        if (self)
            self->conversionDone(pdf, error);
    };
    // Owned by this companion, so closing the document stops the program.
    m_conversion = word ? RZDocumentImport::makePDFDataFromWordDocumentData(data, type, this, completion)
                        : RZDocumentImport::makePDFDataFromPostScriptData(data, type, this, completion);
}

void RZPDFDocumentReading::conversionDone(const QByteArray &pdf, const Error &error)
{
    m_conversion = nullptr;
    Error failure = error;
    if (failure.isNull() && readPDF(pdf, true, &failure)) {
        emit conversionFinished(true, Error());
        return;
    }
    // One error, shown once (a script is told it instead); the empty
    // document goes away.
    if (!m_conversionForScript)
        m_document.presentError(failure);
    emit conversionFinished(false, failure);
    m_document.close();
}

// --- Open password ----------------------------------------------------------------------------

void RZPDFDocumentReading::setScriptedPasswordSource(PasswordSource source)
{
    passwordSource() = std::move(source);
}

std::optional<QString> RZPDFDocumentReading::takeScriptedPassword() const
{
    return passwordSource() ? passwordSource()() : std::nullopt;
}

void RZPDFDocumentReading::scheduleAskPassword(int delayMs)
{
    QTimer::singleShot(delayMs, this, &RZPDFDocumentReading::askPassword);
}

void RZPDFDocumentReading::askPassword()
{
    const RZPDFDocument::EnginePtr engine = m_document.pdfDocument();
    RZPDFDocumentQuestions *questions = RZPDFDocumentQuestions::installed();
    if (!questions || !engine || !engine->isLocked() || m_document.isClosing())
        return;
    QPointer<RZPDFDocumentReading> self(this);
    questions->askOpenPassword(m_document, m_passwordPrompt, [self](std::optional<QString> password) {
        if (self)
            self->passwordAnswered(std::move(password));
    });
}

void RZPDFDocumentReading::passwordAnswered(std::optional<QString> password)
{
    const RZPDFDocument::EnginePtr engine = m_document.pdfDocument();
    if (!password) {
        m_document.close();
        return;
    }
    if (engine && !password->isEmpty() && engine->unlockWithPassword(*password)) {
        unlockedWithPassword(*password);
        return;
    }
    ++m_passwordTries;
    if (m_passwordTries == 1)
        m_passwordPrompt = RZLocalizedString(QStringLiteral("Password Incorrect. Try Again."));
    if (m_passwordTries < 3)
        scheduleAskPassword(10);
    else
        QTimer::singleShot(1000, this, [this] { m_document.close(); });
}

void RZPDFDocumentReading::knowSignatures()
{
    // Known before anything may change or save the document, whoever would
    // (the window, a script, autosave, a batch): a save over a signed file
    // breaks its signature. The window's badge tells more once it looked.
    const RZPDFDocument::EnginePtr engine = m_document.pdfDocument();
    m_document.setHasValidDigitalSignatures(engine && !engine->isLocked() && kwpdf::holdsValidSignature(*engine));
}

void RZPDFDocumentReading::unlockedWithPassword(const QString &password)
{
    knowSignatures();
    m_document.buildPagesFromEngine();
    m_document.somePagesChanged();
    m_document.setDocumentPassword(password);
    m_document.documentLoaded();
    m_document.pagesSavedOrReverted();
    if (RZSaveAccessory *accessory = m_document.saving().saveAccessory())
        accessory->setEncryptionTypeSetting(m_document.pdfDocument()->encryptionType());
    emit m_document.pdfDocumentChanged();
}

// --- Large scans --------------------------------------------------------------------------------

std::optional<QSizeF> RZPDFDocumentReading::diminishLargeScan(const QSizeF &size)
{
    const std::optional<QSizeF> target = RZDocumentImport::scanReductionTargetSize(size);
    if (target)
        reduceScanIfNeeded(*target);
    return target;
}

bool RZPDFDocumentReading::reduceScanIfNeeded(const QSizeF &target)
{
    RZPDFPageList pages = m_document.pages();
    bool replaced = false;
    for (int i = 0; i < m_document.pageCount(); ++i) {
        const RZPDFPagePtr page = m_document.pageAtIndex(i);
        const RZPDFPage::EnginePage engine = page->pdfPage();
        engine->prepareForSelection();
        if (!engine->baselines().empty())
            return false;
        engine->processAnnotations();
        page->processEmbeddedImages();
        const RZPDFImprintList objects = page->imprints();
        if (objects.size() != 1)
            return false;
        const RZPDFImprintPtr &object = objects.front();
        if (object->kind() != RZPDFImprint::Kind::ProxyImage)
            continue;
        const QImage image = object->imageRep().isNull() ? object->computeImageRep() : object->imageRep();
        const QRectF media = engine->mediaBox();
        if (image.isNull() || image.width() != int(media.width()) || image.height() != int(media.height()))
            continue;
        KWLog(QStringLiteral("Reducing 72dpi image page: %1, (%2,%3)").arg(i).arg(image.width()).arg(image.height()));
        if (RZPDFPagePtr smaller = RZPDFPage::pageWithImageRepDocumentPageRect(
                image, &m_document, QRectF(QPointF(0, 0), target))) {
            pages[size_t(i)] = smaller;
            replaced = true;
        }
    }
    if (!replaced)
        return false;
    m_document.setPages(pages, {});
    m_document.resetDocumentBounds();
    return true;
}
