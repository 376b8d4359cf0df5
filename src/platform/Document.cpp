/*
 * Runs the life of one document: reading through m_reader, writing through m_writer, counting
 * changes reported by the undo manager, autosaving, watching the file and closing. Saves of every
 * kind end in saveToUrl(), which records the file's new stamp and clears the change count when the
 * document itself was saved. That stamp links the parts: when the file on disk no longer matches
 * it, Save asks first and autosave turns to a private copy. Reader and writer are optional;
 * without them reading or writing fails with an error.
 */
#include "platform/Document.h"

#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platform/DocumentController.h"
#include "platform/DocumentReader.h"
#include "platform/DocumentWriter.h"
#include "platform/FileBytes.h"
#include "platform/FileKind.h"
#include "platform/SafeFileWrite.h"
#include "platform/UndoManager.h"
#include "platform/WindowServices.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
// Shared by the whole process and read each time an autosave is scheduled: a new value does not
// alter a timer already running.
int &autosavingDelayMs()
{
    static int ms = 30000;
    return ms;
}
} // namespace

Document::Document(QObject *parent)
    : QObject(parent), m_undoManager(new UndoManager(this)), m_autosaveTimer(new QTimer(this)),
      m_watchTimer(new QTimer(this))
{
    // A closed undo group counts one step forward, undo one back and redo one forward, so the
    // count is the distance from the saved state.
    connect(m_undoManager, &UndoManager::didCloseUndoGroup, this, [this] { updateChangeCount(ChangeDone); });
    connect(m_undoManager, &UndoManager::didUndo, this, [this] { updateChangeCount(ChangeUndone); });
    connect(m_undoManager, &UndoManager::didRedo, this, [this] { updateChangeCount(ChangeRedone); });

    m_autosaveTimer->setSingleShot(true);
    connect(m_autosaveTimer, &QTimer::timeout, this, [this] {
        autosaveWithImplicitCancellability(true, [self = QPointer<Document>(this)](const Error &e) {
            if (self && !e.isNull())
                self->presentError(e);
        });
    });
    // Several events arrive for one write by another program; look once.
    m_watchTimer->setSingleShot(true);
    // Each further event restarts the timer, so the check runs 100 ms after the last event of a
    // burst.
    m_watchTimer->setInterval(100);
    connect(m_watchTimer, &QTimer::timeout, this, &Document::checkFileOnDisk);

    // Builds the validator for both commands. The title passes through menuTitleShowing() because
    // an action name may hold an "&", which the menu would otherwise take for a mnemonic mark.
    auto undoState = [this](bool redo) {
        return [this, redo](ActionState &s) {
            s.enabled = redo ? m_undoManager->canRedo() : m_undoManager->canUndo();
            s.title = menuTitleShowing(redo ? m_undoManager->redoMenuItemTitle() : m_undoManager->undoMenuItemTitle());
        };
    };
    addCommands({
        {QStringLiteral("saveDocument:"), {[this](QAction *) { saveDocument(); }, {}}},
        {QStringLiteral("saveDocumentAs:"), {[this](QAction *) { saveDocumentAs(); }, {}}},
        {QStringLiteral("saveDocumentTo:"), {[this](QAction *) { saveDocumentTo(); }, {}}},
        {QStringLiteral("revertDocumentToSaved:"),
         {[this](QAction *) { revertDocumentToSaved(); },
          [this](ActionState &s) { s.enabled = !m_fileUrl.isEmpty() && isDocumentEdited(); }}},
        {QStringLiteral("duplicateDocument:"),
         {[this](QAction *) {
              Error e;
              if (!duplicateDocument(&e))
                  presentError(e);
          },
          {}}},
        {QStringLiteral("undo:"), {[this](QAction *) { m_undoManager->undo(); }, undoState(false)}},
        {QStringLiteral("redo:"), {[this](QAction *) { m_undoManager->redo(); }, undoState(true)}},
    });
}

Document::~Document() = default;

DocumentController *Document::documentController() const
{
    return m_controller.data();
}

// --- Location and name ----------------------------------------------------

void Document::setFileUrl(const QUrl &url)
{
    if (url == m_fileUrl)
        return;
    m_fileUrl = url;
    // The stamps describe the file at the old location. Until recordFileState() sets new ones
    // there is nothing to compare with, and isFileNewerOnDisk() answers false.
    m_stamp = m_lastSeen = FileStamp();
    watchFile();
    emit fileUrlChanged(url);
    emit displayNameChanged();
}

QString Document::filePath() const
{
    return m_fileUrl.isLocalFile() ? m_fileUrl.toLocalFile() : QString();
}

void Document::setFileType(const QString &type)
{
    m_fileType = type;
}

QString Document::displayName() const
{
    // A name set explicitly wins over the file's name. Untitled documents show their number from 2
    // on: 0 and 1 both give plain "Untitled".
    if (!m_displayName.isEmpty())
        return m_displayName;
    if (!m_fileUrl.isEmpty())
        return m_fileUrl.fileName();
    if (m_untitledNumber > 1)
        return tr("Untitled %1").arg(m_untitledNumber);
    return tr("Untitled");
}

void Document::setDisplayName(const QString &name)
{
    if (name == m_displayName)
        return;
    m_displayName = name;
    emit displayNameChanged();
}

void Document::setFileModificationDate(const QDateTime &date)
{
    m_fileModificationDate = date;
    // Without the stamp the check for a newer file on disk is off until the next load or save
    // records one.
    if (!date.isValid())
        m_stamp = FileStamp();
}

// --- Changes -----------------------------------------------------------------

void Document::updateChangeCount(int kind)
{
    // Taken before the count moves, so that the signal below goes out only when the edited state
    // really flips.
    const bool wasEdited = isDocumentEdited();
    switch (kind) {
    case ChangeDone:
        // Behind the saved state, a new change forks the history: the saved
        // contents can no longer be reached by undo or redo.
        if (m_changeCount < 0 && !m_undoManager->isRedoing())
            m_savedStateUnreachable = true;
        // Saved (0), undone once (-1), then edited: the count is 0 again although the contents
        // differ from the file. The flag set above remembers that.
        ++m_changeCount;
        m_unautosaved = true;
        break;
    case ChangeRedone:
        ++m_changeCount;
        m_unautosaved = true;
        break;
    case ChangeUndone:
        --m_changeCount;
        m_unautosaved = true;
        break;
    case ChangeCleared:
        m_changeCount = 0;
        m_savedStateUnreachable = false;
        m_unautosaved = false;
        m_autosaveTimer->stop();
        break;
    // Other kinds leave the count alone, yet the steps after the switch still run: an autosave may
    // be scheduled, or the private copy discarded.
    default:
        break;
    }
    const bool edited = isDocumentEdited();
    if (edited != wasEdited)
        emit documentEditedChanged(edited);
    if (edited)
        scheduleAutosaving();
    else
        discardAutosavedContents(); // it holds changes the document no longer has
}

// --- Reading -------------------------------------------------------------------

namespace {

// The stamp's fields a stat gives; the inode's own when `fd` is open.
Document::FileStamp statStamp(const QString &path, int fd = -1)
{
    Document::FileStamp s;
    struct stat st;
    if (fd >= 0 ? ::fstat(fd, &st) != 0
                : path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.valid = true;
    s.sec = st.st_mtim.tv_sec;
    s.nsec = st.st_mtim.tv_nsec;
    s.size = st.st_size;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    s.regular = S_ISREG(st.st_mode);
    return s;
}

// A digest of the first and last 64 KiB of the open file of `size` bytes
// (all of a small one); empty when it cannot be read.
QByteArray headAndTailMark(int fd, qint64 size)
{
    constexpr qint64 span = 64 * 1024;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(span, Qt::Uninitialized);
    const qint64 tail = std::max(span, size - span);
    // With 200 KiB the ranges are 0-64 and 136-200 KiB, and the middle is not read. With 100 KiB
    // they are 0-64 and 64-100, so nothing is hashed twice. With 10 KiB the second range starts at
    // 64, past the end, and its loop does not run.
    for (const auto &[from, to] : {std::pair{qint64(0), std::min(span, size)}, std::pair{tail, size}}) {
        for (qint64 at = from; at < to;) {
            const ssize_t got = ::pread(fd, buffer.data(), size_t(std::min(span, to - at)), off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means that the file became shorter after its size was taken. No mark is given
            // then, rather than one of half the data.
            if (got <= 0)
                return {};
            hash.addData(QByteArrayView(buffer.constData(), got));
            at += got;
        }
    }
    return hash.result();
}

// `count` letters and digits at random, for a name no file has yet.
QString randomLetters(int count)
{
    static const QLatin1String letters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString out;
    for (int i = 0; i < count; ++i)
        out += letters.at(QRandomGenerator::global()->bounded(int(letters.size())));
    return out;
}

} // namespace

Document::FileStamp Document::stampOf(const QString &path)
{
    const FileStamp seen = statStamp(path);
    // Only a regular file is opened: opening a device may do something.
    if (!seen.regular)
        return seen;
    // The path may name something else by now: O_NONBLOCK keeps the open from waiting on a pipe
    // without a writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return seen;
    // Asked again through the descriptor, so that size, inode and mark belong to one file even if
    // another program renamed a new one over the path since the first look.
    FileStamp s = statStamp(path, fd);
    if (s.regular)
        s.mark = headAndTailMark(fd, s.size);
    ::close(fd);
    return s.valid ? s : seen;
}

// Makes `stamp` the state the document is taken to match. m_lastSeen is set with it, so the
// watcher's next look does not announce this very state as a change.
void Document::recordFileState(const FileStamp &stamp)
{
    m_stamp = m_lastSeen = stamp;
    // An invalid stamp leaves the followed inode as it was, so a file that has vanished can still
    // be found under another name.
    if (stamp.valid) {
        m_followedInode = stamp.inode;
        m_followedDevice = stamp.device;
    }
    m_fileModificationDate = stamp.valid ? QFileInfo(filePath()).lastModified() : QDateTime();
    watchFile();
}


bool Document::loadFromUrl(const QUrl &url, const QString &type, Error *error)
{
    if (url.isLocalFile())
        SafeFileWrite::removeStaleTemporaries(url.toLocalFile());
    // Location and type are set before the read, so the reader finds them in place and may change
    // them. They stay set when the read fails.
    setFileUrl(url);
    setFileType(type);
    // Taken before reading, so a change made while reading is noticed.
    const FileStamp before = stampOf(filePath());
    Error e;
    if (!readFromUrl(url, type, &e)) {
        // A reader may fail without saying why; the caller still gets an error it can show.
        if (e.isNull())
            e = Error(Error::CocoaDomain, Error::FileReadCorruptFile,
                      tr("The document “%1” could not be opened.").arg(url.fileName()));
        Error::assign(error, e);
        return false;
    }
    // The read may have made the document untitled.
    if (m_fileUrl == url)
        recordFileState(before);
    return true;
}

namespace {
Error unreadableType(const QString &type)
{
    return Error(Error::CocoaDomain, Error::FileReadUnknown,
                 Document::tr("Documents of type “%1” cannot be read.").arg(type));
}
} // namespace

bool Document::readFromUrl(const QUrl &url, const QString &type, Error *error)
{
    if (m_reader)
        return m_reader->readFromUrl(url, type, error);
    Error::assign(error, unreadableType(type));
    return false;
}

bool Document::readFromData(const QByteArray &data, const QString &type, Error *error)
{
    if (m_reader)
        return m_reader->readFromData(data, type, error);
    Error::assign(error, unreadableType(type));
    return false;
}

std::optional<QByteArray> Document::readFile(const QUrl &url, Error *error)
{
    if (!url.isLocalFile()) {
        Error::assign(error, Error(Error::CocoaDomain, Error::FileReadUnknown,
                                   tr("Only files on this computer can be opened.")));
        return std::nullopt;
    }
    QFile file(url.toLocalFile());
    // The kind of file is looked up only after the open failed, to pick the error code: a regular
    // file that will not open counts as lacking permission, while a folder or device gives the
    // general read error.
    if (QString why; !FileKind::openForReading(file, &why)) {
        const FileKind::Kind kind = FileKind::of(file.fileName());
        const qint64 code = kind == FileKind::Missing ? Error::FileReadNoSuchFile
                            : kind == FileKind::Regular ? Error::FileReadNoPermission
                                                        : Error::FileReadUnknown;
        Error::assign(error, Error(Error::CocoaDomain, code,
                                   QVariantMap{{Error::LocalizedDescriptionKey,
                                                tr("The file “%1” couldn’t be opened.").arg(url.fileName())},
                                               {Error::LocalizedFailureReasonKey, why},
                                               {Error::FilePathKey, file.fileName()}}));
        return std::nullopt;
    }
    QByteArray data = readAllOfFile(file);
    // Data read before the error is dropped, so part of a file never passes for the whole.
    if (file.error() != QFileDevice::NoError) {
        Error::assign(error, Error(Error::CocoaDomain, Error::FileReadUnknown,
                                   QVariantMap{{Error::LocalizedDescriptionKey,
                                                tr("The file “%1” couldn’t be read.").arg(url.fileName())},
                                               {Error::LocalizedFailureReasonKey, file.errorString()}}));
        return std::nullopt;
    }
    return data;
}

// --- Writing -------------------------------------------------------------------

Error Document::writeFailure(const QString &detail) const
{
    return Error(Error::CocoaDomain, Error::FileWriteUnknown,
                 tr("The document “%1” could not be saved.").arg(displayName()), detail);
}

std::optional<QByteArray> Document::dataOfType(const QString &type, Error *error)
{
    if (!m_writer) {
        Error::assign(error, writeFailure(tr("Documents of type “%1” cannot be written.").arg(type)));
        return std::nullopt;
    }
    // The writer is asked as for a save of a copy, with no location and not in place, so nothing
    // here touches the document's file or its change count.
    std::optional<QByteArrayList> parts = m_writer->bytesToWrite({QUrl(), type, SaveToOperation, false}, error);
    if (!parts)
        return std::nullopt;
    return parts->size() == 1 ? parts->front() : parts->join();
}

// Records the file's new state when a write landed on the watched file, whichever link led there.
// Otherwise the watcher would report the document's own write as another program's.
void Document::noteOwnWrite(const QString &path)
{
    if (!m_watchedPath.isEmpty() && QFileInfo(m_watchedPath).canonicalFilePath() == QFileInfo(path).canonicalFilePath())
        recordFileState(stampOf(m_watchedPath));
}

bool Document::saveToUrl(const QUrl &url, const QString &type, SaveOperationType operation,
                         Error *error)
{
    // The order matters: settle whether this is the document's own file, refuse to cover a newer
    // version, ask the writer, write, report the result to the writer, and only then take over the
    // new location and clear the changes. Copies (SaveToOperation, AutosaveElsewhereOperation)
    // return before that last step, so the document keeps its file and its edits. Each failing
    // return sets an error.
    DocumentWriter::Write write{url, type, operation, isOwnFile(url)};
    if (write.inPlace) {
        // Whatever named it (a script's path, the save panel, a link or
        // another name of the file), the document's own file is saved in
        // place: written at the document's own path, with every check of a
        // save in place.
        write.url = m_fileUrl;
        // Save As or Save To aimed at the document's own file becomes a plain save, so it also
        // clears the change count; the autosave operations stay as they are.
        if (operation == SaveAsOperation || operation == SaveToOperation)
            write.operation = SaveOperation;
    }
    // Another program's newer version of the file is the user's to give
    // up: a save in place the user did not allow over it is refused.
    if (write.inPlace && !m_writesOverNewerFile && isFileNewerOnDisk()) {
        // Carries the texts of an ordinary write failure under a code of its own, so a caller can
        // tell this refusal from a write that went wrong.
        Error::assign(error, Error(Error::CocoaDomain, FileNewerOnDiskCode,
                                   writeFailure(tr("Another program changed the file since it was opened or last "
                                                   "saved: saving would replace that version."))
                                       .userInfo()));
        return false;
    }
    if (!m_writer) {
        Error::assign(error, writeFailure(tr("Documents of type “%1” cannot be written.").arg(type)));
        return false;
    }
    Error e;
    if (!m_writer->mayWrite(write, &e)) {
        Error::assign(error, e.isNull() ? writeFailure(QString()) : e);
        return false;
    }
    const auto failure = [this](const QString &detail) { return writeFailure(detail); };
    // A private copy not yet there is made whole under its name, never
    // put over a file that took the name meanwhile.
    const auto placing = write.operation == AutosaveElsewhereOperation && !stampOf(write.url.toLocalFile()).valid
        ? SafeFileWrite::Placing::NewFileOnly
        : SafeFileWrite::Placing::Replace;
    // The writer's parts go into a temporary file, which SafeFileWrite then puts in place. The
    // result is the path written, or nothing on failure.
    const std::optional<QString> written = SafeFileWrite::write(
        write.url,
        [&](const QString &temporary, Error *fillError) {
            const std::optional<QByteArrayList> parts = m_writer->bytesToWrite(write, fillError);
            return parts && SafeFileWrite::writeParts(temporary, *parts, failure, fillError);
        },
        failure, &e, placing);
    if (written)
        noteOwnWrite(*written);
    // Told of failure as well, so each write that mayWrite() agreed to is followed by one report
    // of how it ended.
    m_writer->wasWritten(write, written.has_value());
    if (!written) {
        Error::assign(error, e.isNull() ? writeFailure(QString()) : e);
        return false;
    }
    if (write.operation == SaveToOperation || write.operation == AutosaveElsewhereOperation)
        return true;
    if (write.url != m_fileUrl)
        m_displayName.clear(); // the name follows the new file
    setFileUrl(write.url);
    setFileType(type);
    // Must follow setFileUrl(), which wipes the stamps when the location changes.
    recordFileState(stampOf(filePath()));
    // The edits of this same event (made before the save, or committed by
    // it) are in the file: recorded as done now, they cannot mark the saved
    // document edited once the event ends.
    m_undoManager->closeEventGroup();
    // This also stops the autosave timer and, once the document counts as unedited, removes the
    // private copy, whose changes are now in the file.
    updateChangeCount(ChangeCleared);
    return true;
}

void Document::saveDocument(std::function<void(bool)> completion)
{
    runSaveCommand(SaveOperation, std::move(completion));
}

void Document::saveDocumentAs(std::function<void(bool)> completion)
{
    runSaveCommand(SaveAsOperation, std::move(completion));
}

void Document::saveDocumentTo(std::function<void(bool)> completion)
{
    runSaveCommand(SaveToOperation, std::move(completion));
}

void Document::runSaveCommand(SaveOperationType operation, std::function<void(bool)> completion)
{
    // The writer may turn the command into another one before the choice below, for instance a
    // Save into a Save As.
    if (m_writer)
        operation = m_writer->saveCommandBegins(operation);
    // Save writes straight to the known file; for a document without one it becomes Save As and
    // asks where.
    if (operation == SaveOperation && !m_fileUrl.isEmpty())
        saveAsking(m_fileUrl, m_fileType, SaveOperation, std::move(completion));
    else
        runModalSavePanel(operation == SaveOperation ? SaveAsOperation : operation, std::move(completion));
}

void Document::saveAsking(const QUrl &url, const QString &type, SaveOperationType operation,
                          std::function<void(bool)> completion)
{
    // The completion learns only whether the save worked; the error itself is presented here,
    // before the completion is called.
    const auto save = [this, url, type, operation](std::function<void(bool)> done) {
        Error e;
        const bool ok = saveToUrl(url, type, operation, &e);
        if (!ok)
            presentError(e);
        if (done)
            done(ok);
    };
    // Only the document's own file with a newer version on disk needs the question. Without a yes,
    // saveToUrl() would refuse that save.
    if (!isOwnFile(url) || !isFileNewerOnDisk()) {
        save(std::move(completion));
        return;
    }
    QPointer<Document> self(this);
    askToWriteOverNewerFile([self, save, completion](bool writeOver) {
        if (!self || !writeOver) {
            if (completion)
                completion(false);
            return;
        }
        // Lifts the refusal in saveToUrl() for this one save. The save calls back before it
        // returns, and the flag is down again before the completion runs, so nothing started from
        // there can write over a newer file unasked.
        self->m_writesOverNewerFile = true;
        save([self, completion](bool ok) {
            if (self)
                self->m_writesOverNewerFile = false;
            if (completion)
                completion(ok);
        });
    });
}

void Document::askToWriteOverNewerFile(std::function<void(bool)> answer)
{
    Alert a;
    a.messageText = tr("The file of the document “%1” was changed by another program since you opened or saved "
                       "it.")
                        .arg(displayName());
    a.informativeText = tr("If you save, the other program’s version of the file is lost.");
    // Keeping the other version is the default: a program with no window
    // to ask in never writes over it.
    a.buttons = {tr("Cancel"), tr("Save Anyway")};
    a.beginSheet(windowForSheet(), [answer = std::move(answer)](int button) { answer(button == 1); });
}

namespace {

// The writable type whose extensions end `name`, if any.
QString typeNamedBy(const QString &name, const QStringList &types)
{
    const QMimeDatabase db;
    // The order of `types` decides when two of them share an extension. The dot is part of the
    // comparison, so "mypdf" does not count as ending in "pdf".
    for (const QString &t : types) {
        for (const QString &suffix : db.mimeTypeForName(t).suffixes()) {
            if (name.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
                return t;
        }
    }
    return {};
}

} // namespace

void Document::runModalSavePanel(SaveOperationType operation, std::function<void(bool)> completion)
{
    WindowServices *services = WindowServices::installed();
    if (!services) {
        // No window to ask where: nothing is saved.
        if (completion)
            completion(false);
        return;
    }
    WindowServices::SavePanelRequest request;
    const QStringList types = writableTypes(operation);
    // Starts from the document's present type; if that cannot be written, the first writable type
    // is proposed.
    QString type = fileTypeFromLastRunSavePanel();
    if (!types.isEmpty() && !types.contains(type))
        type = types.first();
    // No default suffix: the type chosen in the panel gives the extension
    // of a name typed without a writable type's one (below).
    const QString extension = fileNameExtension(type, operation);
    // The file a converted document came from has another type: its name
    // is proposed without that type's extension.
    QString name = displayName();
    const QMimeDatabase db;
    const QString ownSuffix = db.suffixForFileName(name);
    // Where the extension to write is "pdf", "Scan.docx" loses five characters, the suffix and its
    // dot, and becomes "Scan.pdf" below. An ending the MIME database does not know is kept as part
    // of the name.
    if (!extension.isEmpty() && !ownSuffix.isEmpty() && ownSuffix.compare(extension, Qt::CaseInsensitive) != 0)
        name.chop(ownSuffix.size() + 1);
    if (!extension.isEmpty() && !name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
        name += QLatin1Char('.') + extension;
    if (!m_fileUrl.isEmpty())
        request.directory = QFileInfo(filePath()).absolutePath();
    else if (!m_copiedFromPath.isEmpty())
        request.directory = QFileInfo(m_copiedFromPath).absolutePath();
    request.fileName = name;
    // The panel answers with the text of the chosen filter; this leads back from it to the type.
    QHash<QString, QString> typeOfFilter;
    for (const QString &t : std::as_const(types)) {
        const QMimeType mime = db.mimeTypeForName(t);
        // A type without a known extension gets no filter, though it stays in `types` and can
        // still be the proposed one.
        if (!mime.isValid() || mime.suffixes().isEmpty())
            continue;
        request.nameFilters.append(mime.filterString());
        typeOfFilter.insert(request.nameFilters.last(), t);
    }
    if (!request.nameFilters.isEmpty())
        request.selectedNameFilter = db.mimeTypeForName(type).filterString();
    QPointer<Document> self(this);
    // The answer may come after this function has returned and the document is gone, so the lists
    // are captured by value and the document weakly.
    services->beginSavePanel(*this, request, [self, operation, completion, types, type, typeOfFilter](
                                                 const WindowServices::SavePanelAnswer &answer) {
        if (!self || !answer.accepted || answer.path.isEmpty()) {
            if (completion)
                completion(false);
            return;
        }
        QString path = answer.path;
        // A name ending in a writable type's extension is saved as that
        // type; any other name gets the extension of the type chosen in
        // the panel, so the file is what its name says.
        QString saveType = typeNamedBy(QFileInfo(path).fileName(), types);
        if (saveType.isEmpty()) {
            // A filter text not in the table falls back to the type proposed when the panel
            // opened.
            saveType = typeOfFilter.value(answer.nameFilter, type);
            QString suffix = self->fileNameExtension(saveType, operation);
            if (suffix.isEmpty())
                suffix = QMimeDatabase().mimeTypeForName(saveType).preferredSuffix();
            if (!suffix.isEmpty() && !path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
                path += QLatin1Char('.') + suffix;
        }
        // The document's own file chosen again is saved in place, asking
        // first as Save does over another program's newer version.
        self->m_savePanelType = saveType;
        // m_savePanelType holds the chosen type just while this save runs, so
        // fileTypeFromLastRunSavePanel() reports it to code called on the way. The callback clears
        // it after success, failure and refusal alike.
        self->saveAsking(QUrl::fromLocalFile(path), self->fileTypeFromLastRunSavePanel(), operation,
                         [self, completion](bool ok) {
                             if (self)
                                 self->m_savePanelType.clear();
                             if (completion)
                                 completion(ok);
                         });
    });
}

QObject *Document::savePanelOptions()
{
    return nullptr;
}

QString Document::fileTypeFromLastRunSavePanel() const
{
    return m_savePanelType.isEmpty() ? m_fileType : m_savePanelType;
}

QStringList Document::writableTypes(SaveOperationType) const
{
    return {m_fileType};
}

QString Document::fileNameExtension(const QString &, SaveOperationType) const
{
    return {};
}

// --- Autosave --------------------------------------------------------------------

bool Document::autosavesInPlace() const
{
    return m_writer && m_writer->autosavesInPlace();
}

int Document::autosavingDelay() const
{
    return autosavingDelayMs();
}

void Document::setDefaultAutosavingDelay(int milliseconds)
{
    // A negative delay counts as 0, which lets the autosave run as soon as the event loop is
    // reached.
    autosavingDelayMs() = std::max(0, milliseconds);
}

int Document::defaultAutosavingDelay()
{
    return autosavingDelayMs();
}

bool Document::hasUnautosavedChanges() const
{
    // False for an edited document whose latest changes are already in its private copy, so no
    // further autosave is scheduled for them.
    return isDocumentEdited() && m_unautosaved;
}

bool Document::isAutosaveScheduled() const
{
    return m_autosaveTimer->isActive();
}

void Document::scheduleAutosaving()
{
    if (m_writer && m_writer->autosaveWaitsToSchedule())
        return;
    if (m_closing || !hasUnautosavedChanges())
        return;
    // A running timer is left alone: restarted at each change, it would never fire during steady
    // typing.
    if (m_autosaveTimer->isActive())
        return;
    const int spacing = autosavingDelay();
    // Kept at or below the spacing, since std::clamp needs its lower bound not to exceed the upper
    // one.
    int wait = std::min(FirstAutosaveDelayMs, spacing);
    // With a spacing of 30000 ms and the last autosave 10000 ms ago, 20000 ms remain. After 50000
    // ms the difference is -20000, and the wait is the short first delay.
    if (m_sinceAutosave.isValid())
        wait = int(std::clamp<qint64>(spacing - m_sinceAutosave.elapsed(), wait, spacing));
    m_autosaveTimer->start(wait);
}

void Document::autosaveWithImplicitCancellability(bool, std::function<void(const Error &)> completion)
{
    Error e;
    // Nothing is lost: the changes stay for the next autosave.
    if (m_writer && m_writer->autosaveWaitsToSave()) {
        if (completion)
            completion(e);
        return;
    }
    // Over a newer file on disk the changes wait in the private copy until
    // the user saves, or loads the other version.
    const bool inPlace = autosavesInPlace() && !m_fileUrl.isEmpty() && !isFileNewerOnDisk();
    // Changes kept only in the private copy (recovered after a crash, or
    // made while autosave kept its copies aside) still owe the file.
    const bool owedToFile = inPlace && isDocumentEdited() && !m_autosavedContentsFileUrl.isEmpty();
    if (hasUnautosavedChanges() || owedToFile) {
        // Started before the attempt, so a failed autosave counts too and the next one keeps its
        // distance instead of repeating the failure at every change.
        m_sinceAutosave.start();
        if (inPlace)
            saveToUrl(m_fileUrl, m_fileType, AutosaveInPlaceOperation, &e);
        else
            autosaveElsewhere(&e);
    }
    // Called on success as well, then with a null error.
    if (completion)
        completion(e);
}

QString Document::autosavedContentsFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return {};
    const QString folder = base + QStringLiteral("/Autosave Information");
    // mkpath() also succeeds for a folder that exists, so the permissions below are set on every
    // call and narrow a folder made with wider access.
    if (!QDir().mkpath(folder))
        return {};
    // The copies are the user's unsaved work: nobody else may read them.
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return {};
    return folder;
}

bool Document::isAutosavedContentsPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A link inside the folder could lead to a file the user keeps, so links are never taken for a
    // copy.
    if (info.isSymLink() || info.isDir())
        return false;
    const QString folder = QFileInfo(autosavedContentsFolder()).canonicalFilePath();
    // The copy must lie directly in the folder; both sides are resolved, so a home folder reached
    // through a link still matches. The file itself need not exist: the path of a copy that has
    // vanished can be used again.
    return !folder.isEmpty() && QFileInfo(info.absolutePath()).canonicalFilePath() == folder;
}

bool Document::autosaveElsewhere(Error *error)
{
    QString path = m_autosavedContentsFileUrl.toLocalFile();
    // Later autosaves overwrite the same copy; a new name is made only when there is none yet, or
    // when the recorded path is not one of ours.
    const bool fresh = !isAutosavedContentsPath(path);
    if (fresh) {
        const QString folder = autosavedContentsFolder();
        if (folder.isEmpty()) {
            Error::assign(error, writeFailure(tr("The folder for autosaved documents could not be made.")));
            return false;
        }
        // What first copies that were killed half-way left there.
        SafeFileWrite::removeStaleTemporariesIn(folder);
        // A name no file has: the copy is written aside and appears there
        // whole (a kill while it is written leaves no empty copy), and
        // never over another document's copy.
        QString base = displayName();
        // A slash would split the name into folders, and leading dots would hide the file: "..a/b"
        // becomes "a-b".
        base.replace(QLatin1Char('/'), QLatin1Char('-'));
        while (base.startsWith(QLatin1Char('.')))
            base.remove(0, 1);
        const QString extension = fileNameExtension(m_fileType, AutosaveElsewhereOperation);
        // Gives names such as "Scan (Autosaved) x7Kq2Z.pdf". The link test is needed because a
        // link to nothing has no valid stamp and yet occupies the name.
        do {
            path = folder + QLatin1Char('/') + base + QStringLiteral(" (Autosaved) ") + randomLetters(6)
                + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
        } while (stampOf(path).valid || QFileInfo(path).isSymLink());
    }
    if (!saveToUrl(QUrl::fromLocalFile(path), m_fileType, AutosaveElsewhereOperation, error))
        return false;
    // The document stays edited, as its own file lacks the changes; this only tells the scheduler
    // that there is nothing new to copy.
    m_unautosaved = false;
    // Announced after the write succeeded, so the recorded location never names a copy that was
    // not made.
    if (fresh)
        setAutosavedContentsFileUrl(QUrl::fromLocalFile(path));
    return true;
}

void Document::setAutosavedContentsFileUrl(const QUrl &url)
{
    if (url == m_autosavedContentsFileUrl)
        return;
    m_autosavedContentsFileUrl = url;
    emit autosavedContentsChanged();
}

void Document::discardAutosavedContents()
{
    if (m_autosavedContentsFileUrl.isEmpty())
        return;
    const QString path = m_autosavedContentsFileUrl.toLocalFile();
    // Only ever a copy of our own: never a file the user keeps.
    if (isAutosavedContentsPath(path))
        QFile::remove(path);
    // The location is forgotten even when the file was not ours to remove.
    setAutosavedContentsFileUrl(QUrl());
}

// --- Revert ----------------------------------------------------------------------

bool Document::revertToContentsOfUrl(const QUrl &url, const QString &type, Error *error)
{
    // Taken before the read, as in loadFromUrl(): a change made meanwhile then differs from the
    // recorded state and is noticed.
    const FileStamp before = stampOf(url.isLocalFile() ? url.toLocalFile() : QString());
    Error e;
    // Raised only around the read, and lowered again whether it succeeds or fails.
    m_reverting = true;
    const bool read = readFromUrl(url, type, &e);
    m_reverting = false;
    if (!read) {
        Error::assign(error, e.isNull() ? Error(Error::CocoaDomain, Error::FileReadUnknown,
                                                tr("The document “%1” could not be reverted.")
                                                    .arg(displayName()))
                                        : e);
        return false;
    }
    // The undo steps belong to the contents just replaced. After a failed read this point is not
    // reached, and history and change count stay.
    m_undoManager->removeAllActions();
    if (url == m_fileUrl)
        recordFileState(before);
    updateChangeCount(ChangeCleared);
    return true;
}

void Document::revertDocumentToSaved()
{
    if (m_fileUrl.isEmpty())
        return;
    Alert a;
    a.messageText = tr("Do you want to revert to the most recently saved version of the document “%1”?")
                        .arg(displayName());
    a.informativeText = tr("Your current changes will be lost.");
    a.buttons = {tr("Revert"), tr("Cancel")};
    QPointer<Document> self(this);
    // The location and type are read when the answer arrives, so a file renamed while the sheet
    // was open is reverted from its new name.
    a.beginSheet(windowForSheet(), [self](int button) {
        if (!self || button != 0)
            return;
        Error e;
        if (!self->revertToContentsOfUrl(self->m_fileUrl, self->m_fileType, &e))
            self->presentError(e);
    });
}

// --- The file on disk --------------------------------------------------------------

void Document::watchFile()
{
    const QString path = filePath();
    // Called after every load and save; with the path unchanged, the running watcher is kept.
    if (path == m_watchedPath && m_watcher)
        return;
    if (m_watcher) {
        delete m_watcher;
        m_watcher = nullptr;
    }
    m_watchedPath = path;
    const FileStamp now = stampOf(path);
    // Inode 0 stands for no file to follow, which followRenamedFile() tests.
    m_followedInode = now.valid ? now.inode : 0;
    m_followedDevice = now.valid ? now.device : 0;
    if (path.isEmpty())
        return;
    m_watcher = new QFileSystemWatcher(this);
    // The folder is watched too: a program that saves by writing a new file
    // and renaming it over ours replaces the watched file.
    m_watcher->addPath(QFileInfo(path).absolutePath());
    // A file not there yet cannot be watched. The folder's event reports its appearance, and
    // checkFileOnDisk() then adds it.
    if (QFileInfo::exists(path))
        m_watcher->addPath(path);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_watchTimer, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_watchTimer, qOverload<>(&QTimer::start));
}

void Document::checkFileOnDisk()
{
    if (!m_watcher || m_closing)
        return;
    const FileStamp now = stampOf(m_watchedPath);
    if (!now.valid) {
        followRenamedFile();
        return;
    }
    // QFileSystemWatcher drops a file that was removed or replaced by a rename, so the path has to
    // be added again or later writes into the new file would go unnoticed.
    if (!m_watcher->files().contains(m_watchedPath))
        m_watcher->addPath(m_watchedPath);
    m_followedInode = now.inode;
    m_followedDevice = now.device;
    // Nothing recorded to compare with, or no news.
    if (!m_stamp.valid || now == m_stamp || now == m_lastSeen)
        return;
    // Each outside version is announced once. m_stamp stays unchanged, so isFileNewerOnDisk()
    // keeps answering true until the document is saved or loaded again.
    m_lastSeen = now;
    emit fileChangedOnDisk();
}

void Document::followRenamedFile()
{
    // Gone for now, or for good (it may come back when the other program's
    // save completes): only the same file under another name is followed.
    if (m_followedInode == 0)
        return;
    const QDir folder = QFileInfo(m_watchedPath).absoluteDir();
    // Only the folder the file was in is searched; a file moved elsewhere is not followed. The
    // device is compared too, since inode numbers are unique only within one file system.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const FileStamp there = statStamp(entry.absoluteFilePath());
        if (there.valid && there.inode == m_followedInode && there.device == m_followedDevice) {
            // This also clears the stamps and moves the watcher to the new name, so there is no
            // recorded state to compare with until the next load or save.
            setFileUrl(QUrl::fromLocalFile(entry.absoluteFilePath()));
            m_fileModificationDate = QDateTime();
            return;
        }
    }
}

bool Document::isFileNewerOnDisk() const
{
    if (!m_stamp.valid)
        return false;
    const FileStamp now = stampOf(filePath());
    // Any difference counts, even an older version put back by another program. A missing file
    // does not, so a save can simply create it again.
    return now.valid && !(now == m_stamp);
}

namespace {

// Where `path` puts a file: links followed (those to nothing too), the
// folder's own links resolved.
QString placeOf(QString path)
{
    // The limit of 40 ends the walk when links point at each other in a circle.
    for (int hops = 0; hops < 40 && QFileInfo(path).isSymLink(); ++hops)
        path = QFileInfo(path).symLinkTarget();
    const QFileInfo info(path);
    // The file may not exist, and canonicalFilePath() is empty for what is missing, so the folder
    // is resolved and the name added. If the folder is missing as well, its absolute path serves.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

} // namespace

bool Document::isOwnFile(const QUrl &url) const
{
    if (!url.isLocalFile() || !m_fileUrl.isLocalFile())
        return false;
    const FileStamp target = stampOf(url.toLocalFile());
    const FileStamp own = stampOf(filePath());
    // Device and inode settle it for two existing files, so symbolic links and hard links to the
    // document's file count as that file.
    if (target.valid && own.valid)
        return target.device == own.device && target.inode == own.inode;
    // With both missing, the places they would be created at are compared. If just one exists they
    // are different files.
    return !target.valid && !own.valid && placeOf(url.toLocalFile()) == placeOf(filePath());
}

// --- Windows -------------------------------------------------------------------------

void Document::lockDocument(std::function<void(bool)> completion)
{
    // The signal goes out only on a real change, whereas the completion is called each time and
    // always gets true.
    const bool changed = !m_locked;
    m_locked = true;
    if (changed)
        emit lockedChanged(true);
    if (completion)
        completion(true);
}

void Document::unlockDocument(std::function<void(bool)> completion)
{
    const bool changed = m_locked;
    m_locked = false;
    if (changed)
        emit lockedChanged(false);
    if (completion)
        completion(true);
}

void Document::makeWindowControllers() {}

void Document::showWindows()
{
    WindowServices *services = WindowServices::installed();
    for (QObject *w : windows()) {
        if (services)
            services->showWindow(w);
    }
}

void Document::addWindow(QObject *window)
{
    // Null and windows already listed are ignored, so close() handles each window once.
    if (window && !windows().contains(window))
        m_windows.append(window);
}

QList<QObject *> Document::windows() const
{
    QList<QObject *> list;
    // The list holds weak pointers: a window deleted elsewhere drops out here, and the first one
    // still alive carries the sheets.
    for (const QPointer<QObject> &w : m_windows) {
        if (w)
            list.append(w);
    }
    return list;
}

QObject *Document::windowForSheet() const
{
    const QList<QObject *> list = windows();
    return list.isEmpty() ? nullptr : list.first();
}

// --- Closing ----------------------------------------------------------------------------

void Document::canClose(std::function<void(bool)> completion)
{
    // The completion gets true when closing may go on: at once for an unedited document, after
    // Don't Save (button 2), or after a save that succeeded. Cancel (button 1) and a failed or
    // abandoned save give false.
    if (!isDocumentEdited()) {
        if (completion)
            completion(true);
        return;
    }
    Alert a;
    a.messageText = tr("Do you want to save the changes made to the document “%1”?").arg(displayName());
    a.informativeText = tr("Your changes will be lost if you don’t save them.");
    a.buttons = {tr("Save"), tr("Cancel"), tr("Don’t Save")};
    QPointer<Document> self(this);
    a.beginSheet(windowForSheet(), [self, completion](int button) {
        if (!self) {
            if (completion)
                completion(false);
            return;
        }
        // The save reports its own success to the completion, so a failed write keeps the document
        // open. This is also the answer when there is no window to ask in.
        if (button == 0) {
            self->saveDocument(completion);
            return;
        }
        if (completion)
            completion(button == 2);
    });
}

void Document::close()
{
    // The flag stops a second close() called from a willClose handler, and from here on
    // scheduleAutosaving() and checkFileOnDisk() do nothing either.
    if (m_closing)
        return;
    m_closing = true;
    // Sent while windows, controller and private copy are still in place, so handlers can use
    // them.
    emit willClose();
    m_autosaveTimer->stop();
    if (!m_keepsAutosaveAtClose)
        discardAutosavedContents();
    m_watchTimer->stop();
    delete m_watcher;
    m_watcher = nullptr;
    WindowServices *services = WindowServices::installed();
    for (QObject *w : windows()) {
        if (services)
            services->hideWindow(w);
        w->deleteLater();
    }
    m_windows.clear();
    if (m_controller)
        m_controller->removeDocument(this);
    // Deleted from the event loop, not here, so callers further up the stack can still finish with
    // the document.
    deleteLater();
}

Document *Document::duplicateDocument(Error *error)
{
    DocumentController *controller = m_controller ? m_controller.data()
                                                   : DocumentController::sharedDocumentController();
    if (!controller) {
        Error::assign(error, Error(Error::CocoaDomain, Error::FileWriteUnknown,
                                   tr("The document “%1” could not be duplicated.").arg(displayName())));
        return nullptr;
    }
    // The folder and the copy in it are removed when this function returns, so the new document
    // must have what it needs from the file by the end of the controller's call.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        Error::assign(error, writeFailure(folder.errorString()));
        return nullptr;
    }
    const QString name = m_fileUrl.isEmpty() ? QStringLiteral("Untitled") : m_fileUrl.fileName();
    const QUrl copy = QUrl::fromLocalFile(folder.filePath(name));
    // Saved as a copy: the document keeps its own location, its edits and its undo history.
    if (!saveToUrl(copy, m_fileType, SaveToOperation, error))
        return nullptr;
    QString base = displayName();
    // A document named by its file "Scan.pdf" is duplicated as "Scan copy"; a display name set
    // explicitly is used whole.
    if (m_displayName.isEmpty() && !m_fileUrl.isEmpty())
        base = QFileInfo(m_fileUrl.fileName()).completeBaseName();
    return controller->duplicateDocumentWithContentsOfUrl(copy, true, tr("%1 copy").arg(base), error);
}

void Document::presentError(const Error &error)
{
    // Only the user's own cancel goes unsaid: another domain's code 3072 is a failure.
    if (error.isNull() || (error.domain() == Error::CocoaDomain && error.code() == Error::UserCancelled))
        return;
    Alert::fromError(error).beginSheet(windowForSheet(), {});
}

} // namespace platform
