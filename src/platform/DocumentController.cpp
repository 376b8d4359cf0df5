/*
 * Keeps the list of open documents and carries each one from creation or loading, through windows,
 * to closing. Opening goes through a check for an already open file, a type lookup, the load, and
 * only then entry into the list. The settings store holds two lists, recent files and the
 * documents to bring back at the next launch; the second is rewritten as documents come, go or
 * change name or autosave copy, except while a hold flag is set. At quit, the review of unsaved
 * changes must come before the closing, because it marks which autosave copies the final record
 * may mention.
 */
#include "platform/DocumentController.h"

#include "platform/Alert.h"
#include "platform/Document.h"
#include "platform/UserDefaults.h"
#include "platform/WindowServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {
// Returns a reference to the pointer, so the constructor and destructor can assign to it as well
// as read it.
DocumentController *&shared()
{
    static DocumentController *controller = nullptr;
    return controller;
}

// One spelling per file: the canonical path when it exists.
QString pathKey(const QUrl &url)
{
    // An empty key stands for "no file on this machine"; callers take it as no match.
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() is empty for a missing file, so the path is then only tidied as text: a
    // missing /a/b/../c.txt gives /a/c.txt, with no links resolved.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// A file's stamp as the record of the last session keeps it. A record
// written before stamps had a digest has five fields.
QString stampText(const Document::FileStamp &stamp)
{
    // stampFromText() reads these fields by position, so their order must not change. Hex digits
    // hold no space, so the digest cannot break the split.
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(stamp.sec)
        .arg(stamp.nsec)
        .arg(stamp.size)
        .arg(stamp.inode)
        .arg(stamp.device)
        .arg(QString::fromLatin1(stamp.mark.toHex()));
}

// Reads back what stampText() wrote. A text with another number of fields, such as the empty one
// of an entry without a stamp, gives a default stamp.
Document::FileStamp stampFromText(const QString &text)
{
    Document::FileStamp stamp;
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 5 && parts.size() != 6)
        return stamp;
    bool ok[5] = {};
    stamp.sec = parts[0].toLongLong(&ok[0]);
    stamp.nsec = parts[1].toLongLong(&ok[1]);
    stamp.size = parts[2].toLongLong(&ok[2]);
    stamp.inode = parts[3].toULongLong(&ok[3]);
    stamp.device = parts[4].toULongLong(&ok[4]);
    // value(5) gives an empty string for a five-field record, where parts[5] would be out of
    // range; the digest is then empty.
    stamp.mark = QByteArray::fromHex(parts.value(5).toLatin1());
    // One field that is not a number makes the whole stamp invalid, and restoring then skips the
    // comparison with the file on disk.
    stamp.valid = std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; });
    // The text has no field for this flag, so it follows the validity of the rest.
    stamp.regular = stamp.valid;
    return stamp;
}
} // namespace

// Both names are keys in the user's stored settings: after a change here, lists already stored
// under the old names would no longer be found.
const QString DocumentController::RecentDocumentsKey = QStringLiteral("RecentDocuments");
const QString DocumentController::RestorableDocumentsKey = QStringLiteral("RestorableDocuments");

DocumentController::DocumentController(QObject *parent) : QObject(parent)
{
    // The first controller made becomes the shared one; a later one leaves it in place.
    if (!shared())
        shared() = this;
    addCommands({
        {QStringLiteral("newDocument:"), {[this](QAction *) { newDocument(); }, {}}},
        {QStringLiteral("openDocument:"), {[this](QAction *) { openDocument(); }, {}}},
        {QStringLiteral("clearRecentDocuments:"),
         {[this](QAction *) { clearRecentDocuments(); },
          [this](ActionState &s) { s.enabled = !recentDocumentUrls().isEmpty(); }}},
    });
}

DocumentController::~DocumentController()
{
    // Another controller going away must not clear the shared pointer. When the shared one goes,
    // no remaining controller takes its place.
    if (shared() == this)
        shared() = nullptr;
}

DocumentController *DocumentController::sharedDocumentController()
{
    return shared();
}

// --- Open documents ---------------------------------------------------------

QList<Document *> DocumentController::documents() const
{
    return m_documents;
}

// Takes ownership by becoming the document's parent. Null or a document already in the list is
// ignored, which also keeps the signals from being connected twice.
void DocumentController::addDocument(Document *document)
{
    if (!document || m_documents.contains(document))
        return;
    m_documents.append(document);
    document->setParent(this);
    document->m_controller = this;
    // A new file always changes the display name too, so one signal covers both.
    const auto record = [this] { recordRestorableDocuments(); };
    connect(document, &Document::displayNameChanged, this, record);
    connect(document, &Document::autosavedContentsChanged, this, record);
    recordRestorableDocuments();
    emit documentAdded(document);
}

// Undoes addDocument() and gives up ownership: the document is not deleted here, and this
// controller will no longer delete it as a child. A document that is not in the list is left
// untouched.
void DocumentController::removeDocument(Document *document)
{
    if (!m_documents.removeOne(document))
        return;
    disconnect(document, nullptr, this, nullptr);
    // A document that was given another parent meanwhile keeps it.
    if (document->parent() == this)
        document->setParent(nullptr);
    document->m_controller = nullptr;
    recordRestorableDocuments();
    emit documentRemoved(document);
}

// Compares path keys rather than URLs, so a file reached through a symbolic link finds the
// document opened under its real path. A URL that is not a local file finds nothing.
Document *DocumentController::documentForUrl(const QUrl &url) const
{
    const QString key = pathKey(url);
    if (key.isEmpty())
        return nullptr;
    for (Document *d : m_documents) {
        if (!d->fileUrl().isEmpty() && pathKey(d->fileUrl()) == key)
            return d;
    }
    return nullptr;
}

Document *DocumentController::documentForWindow(const QObject *window) const
{
    if (!window)
        return nullptr;
    WindowServices *services = WindowServices::installed();
    // Documents list their windows, while the caller may hold something inside one, so the search
    // starts from the top-level window. The object passed in is compared too, and is the only
    // candidate when no window services are installed.
    const QObject *top = services ? services->topLevelWindow(const_cast<QObject *>(window)) : window;
    for (Document *d : m_documents) {
        for (QObject *w : d->windows()) {
            if (w == top || w == window)
                return d;
        }
    }
    return nullptr;
}

Document *DocumentController::currentDocument() const
{
    WindowServices *services = WindowServices::installed();
    // Without window services there is no active window, and documentForWindow() answers null for
    // null.
    return documentForWindow(services ? services->activeWindow() : nullptr);
}

bool DocumentController::hasEditedDocuments() const
{
    return std::any_of(m_documents.begin(), m_documents.end(),
                       [](const Document *d) { return d->isDocumentEdited(); });
}

// --- Making documents ---------------------------------------------------------

void DocumentController::setDocumentFactory(DocumentFactory factory)
{
    m_factory = std::move(factory);
}

Document *DocumentController::createDocument(const QString &type)
{
    // The new document has no owner until addDocument(). A factory may return null for a type; the
    // callers here turn that into an error.
    return m_factory ? m_factory(type) : new Document;
}

QString DocumentController::defaultType() const
{
    return m_defaultType;
}

void DocumentController::setDefaultType(const QString &type)
{
    m_defaultType = type;
}

// Goes by the file on disk, so a missing file or a URL that is not local gives an empty type and
// an error.
QString DocumentController::typeForContentsOfUrl(const QUrl &url, Error *error) const
{
    const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
    if (!url.isLocalFile() || !info.exists()) {
        Error::assign(error, Error(Error::CocoaDomain, Error::FileReadNoSuchFile,
                                   QVariantMap{{Error::LocalizedDescriptionKey,
                                                tr("The file “%1” couldn’t be opened because there is no such file.")
                                                    .arg(url.fileName())},
                                               {Error::UrlKey, url}}));
        return {};
    }
    return QMimeDatabase().mimeTypeForFile(info).name();
}

// Finds the lowest number not in use: with untitled documents 1 and 3 open it returns 2. A
// document that has been saved has a file URL and no longer holds its number.
int DocumentController::nextUntitledNumber() const
{
    int n = 1;
    for (;;) {
        const bool used = std::any_of(m_documents.begin(), m_documents.end(), [n](const Document *d) {
            return d->fileUrl().isEmpty() && d->untitledNumber() == n;
        });
        if (!used)
            return n;
        ++n;
    }
}

// The document is not in the list yet, and numbers are only compared with listed documents. Making
// two without adding the first would give both the same number.
Document *DocumentController::makeUntitledDocumentOfType(const QString &type, Error *error)
{
    Document *d = createDocument(type);
    if (!d) {
        Error::assign(error, Error(Error::CocoaDomain, Error::FileReadUnknown,
                                   tr("A new document could not be made.")));
        return nullptr;
    }
    d->setFileType(type);
    d->setUntitledNumber(nextUntitledNumber());
    return d;
}

Document *DocumentController::makeDocumentWithContentsOfUrl(const QUrl &url, const QString &type,
                                                             Error *error)
{
    return makeDocumentForUrl(url, url, type, error);
}

// Reads contentsUrl but makes the document stand for url, as needed when the contents lie in an
// autosave copy. An empty url makes it an untitled document with a number of its own.
Document *DocumentController::makeDocumentForUrl(const QUrl &url, const QUrl &contentsUrl,
                                                  const QString &type, Error *error)
{
    Document *d = createDocument(type);
    if (!d) {
        Error::assign(error, Error(Error::CocoaDomain, Error::FileReadUnknown,
                                   tr("Documents of type “%1” cannot be opened.").arg(type)));
        return nullptr;
    }
    // Nobody else has seen the document yet, so a failed load deletes it here; the error has been
    // handed to loadFromUrl().
    if (!d->loadFromUrl(contentsUrl, type, error)) {
        delete d;
        return nullptr;
    }
    if (url != contentsUrl) {
        d->setFileUrl(url);
        if (url.isEmpty())
            d->setUntitledNumber(nextUntitledNumber());
    }
    return d;
}

Document *DocumentController::openUntitledDocumentAndDisplay(bool display, Error *error)
{
    Document *d = makeUntitledDocumentOfType(defaultType(), error);
    if (!d)
        return nullptr;
    // Joins the list before its windows are made, so documentForWindow() can already find it when
    // they appear.
    addDocument(d);
    if (display) {
        d->makeWindowControllers();
        d->showWindows();
    }
    return d;
}

// Keeps one document per file: the open ways call this first and stop when it finds one, bringing
// up its windows if asked.
Document *DocumentController::showAlreadyOpen(const QUrl &url, bool display) const
{
    Document *open = documentForUrl(url);
    if (open && display)
        open->showWindows();
    return open;
}

Document *DocumentController::makeDocumentToOpen(const QUrl &url, const QUrl &contentsUrl, Error *error)
{
    Error e;
    const QString type = typeForContentsOfUrl(contentsUrl, &e);
    if (type.isEmpty()) {
        // An empty type must reach the caller as a failure, so a general error is used when the
        // lookup gave none.
        Error::assign(error, e.isNull() ? Error(Error::CocoaDomain, Error::FileReadUnknown,
                                                tr("The file “%1” couldn’t be opened.").arg(contentsUrl.fileName()))
                                        : e);
        return nullptr;
    }
    return url == contentsUrl ? makeDocumentWithContentsOfUrl(url, type, error)
                              : makeDocumentForUrl(url, contentsUrl, type, error);
}

// The result goes to completion, if there is one, with the error as it came. Without one, a
// failure is shown to the user with the file's name added.
void DocumentController::openDocument(const QUrl &url, bool display, OpenCompletion completion)
{
    auto finish = [this, completion, url](Document *d, bool already, const Error &e) {
        if (completion)
            completion(d, already, e);
        else if (!e.isNull())
            presentError(namingFile(e, url));
    };
    // An already open file ends here, so it is neither read again nor moved up in the recent list.
    if (Document *open = showAlreadyOpen(url, display)) {
        finish(open, true, {});
        return;
    }
    Error e;
    Document *d = makeDocumentToOpen(url, url, &e);
    if (!d) {
        finish(nullptr, false, e);
        return;
    }
    // From here on the load has succeeded, so a file that could not be opened never enters the
    // recent list.
    addDocument(d);
    noteNewRecentDocumentUrl(url);
    if (display) {
        d->makeWindowControllers();
        d->showWindows();
    }
    finish(d, false, {});
}

// Puts the file name in front of the message: "Permission denied" for a.txt becomes “a.txt” could
// not be opened: Permission denied. A message that already contains the name is returned
// unchanged.
Error DocumentController::namingFile(const Error &error, const QUrl &url)
{
    const QString name = url.fileName();
    if (error.isNull() || name.isEmpty() || error.localizedDescription().contains(name))
        return error;
    // Several files may be opened at once (from the command line, say):
    // the alert says which one failed.
    QVariantMap info = error.userInfo();
    info.insert(Error::LocalizedDescriptionKey,
                tr("“%1” could not be opened: %2").arg(name, error.localizedDescription()));
    // Domain and code stay the same, so presentError() can still recognize the user's own cancel.
    return Error(error.domain(), error.code(), info);
}

Document *DocumentController::duplicateDocumentWithContentsOfUrl(const QUrl &url, bool,
                                                                 const QString &displayName,
                                                                 Error *error)
{
    Error e;
    const QString type = typeForContentsOfUrl(url, &e);
    if (type.isEmpty()) {
        Error::assign(error, e);
        return nullptr;
    }
    // The contents are read at once, so the source may go away afterwards.
    Document *d = makeDocumentForUrl(QUrl(), url, type, error);
    if (!d)
        return nullptr;
    // Set before addDocument(), so listeners of documentAdded find the final name.
    d->setDisplayName(displayName);
    addDocument(d);
    d->makeWindowControllers();
    d->showWindows();
    return d;
}

// --- Restoring the last session ---------------------------------------------------

void DocumentController::recordRestorableDocuments(bool quitting)
{
    // Set while restoring and while closing all, when the list of documents is only partly filled
    // and would overwrite the full record.
    if (m_holdRecord)
        return;
    QVariantList entries;
    for (const Document *d : std::as_const(m_documents)) {
        QVariantMap entry;
        if (d->fileUrl().isLocalFile())
            entry.insert(QStringLiteral("url"), d->filePath());
        // At quit a copy only lives on when the document's autosave kept
        // its changes; any other is removed as its document closes.
        if (!d->autosavedContentsFileUrl().isEmpty() && (!quitting || d->m_keepsAutosaveAtClose)) {
            entry.insert(QStringLiteral("autosave"), d->autosavedContentsFileUrl().toLocalFile());
            // The file the changes were made to: one another program
            // replaced meanwhile is not written over at the next launch.
            if (d->fileUrl().isLocalFile() && d->m_stamp.valid)
                entry.insert(QStringLiteral("stamp"), stampText(d->m_stamp));
        }
        // With neither a local file nor a copy there is nothing to reopen, so an untitled document
        // without an autosave copy is left out.
        if (entry.isEmpty())
            continue;
        if (d->fileUrl().isEmpty()) {
            entry.insert(QStringLiteral("name"), d->displayName());
            entry.insert(QStringLiteral("number"), d->untitledNumber());
        }
        entries.append(entry);
    }
    // Name and autosave signals may arrive without changing any entry; the settings are then not
    // written again.
    if (userDefaults()->arrayForKey(RestorableDocumentsKey) == entries)
        return;
    // Written at once off this thread: after a crash this is what brings the
    // work back.
    userDefaults()->setObject(RestorableDocumentsKey, entries);
}

void DocumentController::restoreDocumentsOfLastSession()
{
    const QVariantList entries = userDefaults()->arrayForKey(RestorableDocumentsKey);
    // Each reopened document would otherwise record a list of only those opened so far, and a
    // crash halfway would lose the entries still waiting.
    m_holdRecord = true;
    for (const QVariant &value : entries) {
        const QVariantMap entry = value.toMap();
        const QString path = entry.value(QStringLiteral("url")).toString();
        const QString copy = entry.value(QStringLiteral("autosave")).toString();
        // The list comes from a settings file: only a copy in our own
        // folder is taken, never some other file.
        const bool hasCopy = Document::isAutosavedContentsPath(copy) && QFileInfo(copy).isFile();
        // A missing or relative path gives an empty URL, which from here on means an untitled
        // document.
        QUrl url = QFileInfo(path).isAbsolute() ? QUrl::fromLocalFile(path) : QUrl();
        QString name = entry.value(QStringLiteral("name")).toString();
        int number = entry.value(QStringLiteral("number")).toInt();
        // For example, /a/x.txt is gone but its copy exists: the document comes back untitled with
        // the name x.txt and the changes from the copy. Without a copy the entry is dropped.
        if (!url.isEmpty() && !QFileInfo(path).isFile()) {
            if (!hasCopy)
                continue;
            // The file went while its changes waited in the copy: they come
            // back untitled, under the file's name.
            name = url.fileName();
            number = 0;
            url = QUrl();
        }
        if (url.isEmpty() && !hasCopy)
            continue;
        const Document::FileStamp madeTo = hasCopy ? stampFromText(entry.value(QStringLiteral("stamp")).toString())
                                                   : Document::FileStamp();
        // With a copy, the contents come from it while the document still stands for url. Without
        // one, both are the same and the file is simply opened.
        reopenDocumentForUrl(url, hasCopy ? QUrl::fromLocalFile(copy) : url, true,
                             [this, name, number, madeTo](Document *d, bool already, const Error &error) {
                                 if (!d) {
                                     presentError(error);
                                     return;
                                 }
                                 if (!d->fileUrl().isEmpty()) {
                                     // Changes made to a file that was replaced since: as
                                     // when it is replaced while they are open.
                                     if (!already && madeTo.valid) {
                                         // Puts the recorded stamp in place of the one taken on
                                         // reopening, so the check starts from the file as the
                                         // changes knew it.
                                         d->m_stamp = d->m_lastSeen = madeTo;
                                         d->checkFileOnDisk();
                                     }
                                     return;
                                 }
                                 // The number goes first because the display name may follow from
                                 // it. The name is then set only if it still differs, so a plain
                                 // untitled name is not fixed as a custom one.
                                 if (number > 0)
                                     d->setUntitledNumber(number);
                                 if (!name.isEmpty() && d->displayName() != name)
                                     d->setDisplayName(name);
                             });
    }
    m_holdRecord = false;
    // Writes the record once for all that came back; entries that were skipped or failed drop out
    // of it.
    recordRestorableDocuments();
}

// Like openDocument(), but the contents may come from elsewhere, the recent list is left alone,
// and an error goes only to completion, with no alert from here.
void DocumentController::reopenDocumentForUrl(const QUrl &url, const QUrl &contentsUrl, bool display,
                                              OpenCompletion completion)
{
    auto finish = [completion](Document *d, bool already, const Error &e) {
        if (completion)
            completion(d, already, e);
    };
    if (Document *open = showAlreadyOpen(url, display)) {
        finish(open, true, {});
        return;
    }
    Error e;
    Document *d = makeDocumentToOpen(url, contentsUrl, &e);
    if (!d) {
        finish(nullptr, false, e);
        return;
    }
    if (contentsUrl != url) {
        // The contents are changes the user has not saved.
        d->updateChangeCount(Document::ChangeDone);
        // The document was read from the copy, so the state of the file it stands for is taken
        // separately.
        if (!url.isEmpty())
            d->recordFileState(Document::stampOf(d->filePath()));
        // A copy may belong to one document only. The new document is not in the list yet, so it
        // is not compared with itself.
        const bool taken = std::any_of(m_documents.begin(), m_documents.end(), [&](const Document *o) {
            return o->autosavedContentsFileUrl() == contentsUrl || pathKey(o->fileUrl()) == pathKey(contentsUrl);
        });
        if (!taken && Document::isAutosavedContentsPath(contentsUrl.toLocalFile())) {
            // The copy already holds them; it stays the document's copy
            // until they are saved. A document that autosaves into its file
            // still owes them to the file, as it would any other change.
            d->setAutosavedContentsFileUrl(contentsUrl);
            if (url.isEmpty() || !d->autosavesInPlace()) {
                d->m_unautosaved = false;
                d->m_autosaveTimer->stop();
            }
        }
    }
    // Added last, so that the record made by addDocument() already has the copy and the stamp.
    addDocument(d);
    if (display) {
        d->makeWindowControllers();
        d->showWindows();
    }
    finish(d, false, {});
}

// --- Quitting ------------------------------------------------------------------------

void DocumentController::reviewUnsavedDocuments(std::function<void(bool)> completion)
{
    // Guarded pointers, because the review may wait for the user and documents can be deleted
    // meanwhile.
    QList<QPointer<Document>> documents;
    for (Document *d : std::as_const(m_documents)) {
        // Clears marks left by an earlier review that did not end in quitting.
        d->m_keepsAutosaveAtClose = false;
        documents.append(d);
    }
    reviewNext(documents, std::move(completion));
}

// Handles one document and calls itself with the rest from that one's callback, so questions come
// one after another. The completion gets true once none remain, or false as soon as one document
// may not close.
void DocumentController::reviewNext(QList<QPointer<Document>> remaining, std::function<void(bool)> completion)
{
    while (!remaining.isEmpty() && !remaining.first())
        remaining.removeFirst();
    if (remaining.isEmpty()) {
        if (completion)
            completion(true);
        return;
    }
    QPointer<Document> document = remaining.takeFirst();
    QPointer<DocumentController> self(this);
    auto ask = [self, document, remaining, completion] {
        document->canClose([self, remaining, completion](bool mayClose) {
            if (self && mayClose) {
                self->reviewNext(remaining, completion);
                return;
            }
            if (self) {
                // The quit is called off, so copies kept for documents already reviewed no longer
                // count as kept at close.
                for (Document *d : std::as_const(self->m_documents))
                    d->m_keepsAutosaveAtClose = false;
            }
            if (completion)
                completion(false);
        });
    };
    // Only edited documents that autosave into their file try a silent autosave first; for the
    // others canClose() decides at once.
    if (!document->isDocumentEdited() || !document->autosavesInPlace()) {
        ask();
        return;
    }
    document->autosaveWithImplicitCancellability(false, [self, document, remaining, completion, ask](const Error &e) {
        if (!self || !document) {
            // A document that has gone needs no answer, so the review goes on with the rest. If
            // the controller itself has gone, the answer is false.
            if (self)
                self->reviewNext(remaining, completion);
            else if (completion)
                completion(false);
            return;
        }
        // A postponed or failed autosave kept nothing: the user decides.
        if (!e.isNull() || document->hasUnautosavedChanges()) {
            ask();
            return;
        }
        // recordRestorableDocuments(true) reads this mark to decide whether the copy goes into the
        // final record.
        document->m_keepsAutosaveAtClose = true;
        self->reviewNext(remaining, completion);
    });
}

// Closes everything without asking the user: each edited document is autosaved the usual way, and
// elsewhere if that leaves changes unkept.
void DocumentController::closeAllKeepingChanges()
{
    for (Document *d : std::as_const(m_documents)) {
        d->m_keepsAutosaveAtClose = false;
        if (!d->isDocumentEdited())
            continue;
        Error e;
        d->autosaveWithImplicitCancellability(false, [&e](const Error &error) { e = error; });
        if (!e.isNull() || d->hasUnautosavedChanges()) {
            // The first error is cleared, since it would otherwise make the document count as not
            // kept even after the second try worked.
            e = Error();
            d->autosaveElsewhere(&e);
        }
        d->m_keepsAutosaveAtClose = e.isNull() && !d->hasUnautosavedChanges();
    }
    closeAllDocuments();
}

void DocumentController::closeAllDocuments()
{
    // The record must be written while all documents are still listed. Closing removes them one by
    // one, and without the hold below each removal would shorten the list until nothing came back
    // at the next launch.
    recordRestorableDocuments(true);
    m_holdRecord = true;
    const QList<Document *> documents = m_documents;
    // Runs over a guarded copy, because closing changes m_documents and one document's closing may
    // delete another.
    for (const QPointer<Document> &d : QList<QPointer<Document>>(documents.begin(), documents.end())) {
        if (d)
            d->close();
    }
    m_holdRecord = false;
}

// --- Commands -----------------------------------------------------------------

void DocumentController::newDocument()
{
    Error e;
    if (!openUntitledDocumentAndDisplay(true, &e))
        presentError(e);
}

void DocumentController::openDocument()
{
    WindowServices *services = WindowServices::installed();
    QFileDialog *panel = services ? services->makeOpenPanel() : nullptr;
    if (!panel)
        return; // no window to choose files in
    beginOpenPanel(panel, readableTypes(), [this, panel](int result) {
        // Looked up again, since the services may have gone while the panel was open.
        WindowServices *services = WindowServices::installed();
        if (result != WindowServices::Accepted || !services)
            return;
        // Each file is opened without a completion, so every failure gets its own alert and the
        // other files still open.
        for (const QString &path : services->selectedFiles(panel))
            openDocument(QUrl::fromLocalFile(path), true);
    });
}

void DocumentController::beginOpenPanel(QFileDialog *panel, const QStringList &types,
                                        std::function<void(int)> completion)
{
    // Without window services no panel can be shown; the completion is still called, with 0, so a
    // caller is not left waiting.
    if (WindowServices *services = WindowServices::installed())
        services->beginOpenPanel(panel, types, std::move(completion));
    else if (completion)
        completion(0);
}

QStringList DocumentController::readableTypes() const
{
    return {};
}

// --- Recent documents ----------------------------------------------------------

void DocumentController::setUserDefaults(UserDefaults *defaults)
{
    m_defaults = defaults;
}

UserDefaults *DocumentController::userDefaults() const
{
    return m_defaults ? m_defaults.data() : &UserDefaults::standardUserDefaults();
}

// Entries that are not absolute paths are skipped. Files are not checked for existence, so one
// that has been moved or deleted stays in the list.
QList<QUrl> DocumentController::recentDocumentUrls() const
{
    QList<QUrl> urls;
    for (const QVariant &v : userDefaults()->arrayForKey(RecentDocumentsKey)) {
        const QString path = v.toString();
        if (QFileInfo(path).isAbsolute())
            urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

// The recent list is written only through here, so listeners hear of each change.
void DocumentController::writeRecent(const QStringList &paths)
{
    userDefaults()->setObject(RecentDocumentsKey, QVariant(paths));
    emit recentDocumentsChanged();
}

void DocumentController::noteNewRecentDocumentUrl(const QUrl &url)
{
    const QString key = pathKey(url);
    if (key.isEmpty())
        return;
    // The new file goes first and its older entry is dropped: noting a in the list b, a, c gives
    // a, b, c.
    QStringList paths{key};
    for (const QUrl &u : recentDocumentUrls()) {
        // Old entries are turned into keys again, so two spellings that now lead to the same file
        // become one.
        const QString p = pathKey(u);
        if (p != key && !paths.contains(p))
            paths.append(p);
    }
    // With a maximum of 0 even the file just noted is removed, and an empty list is written.
    while (paths.size() > m_maxRecent)
        paths.removeLast();
    writeRecent(paths);
}

void DocumentController::clearRecentDocuments()
{
    writeRecent({});
}

void DocumentController::setMaximumRecentDocumentCount(int count)
{
    // A negative count becomes 0. A list that is too long is cut from its end, dropping the oldest
    // entries; one that fits is not rewritten.
    m_maxRecent = std::max(0, count);
    QStringList paths;
    for (const QUrl &u : recentDocumentUrls())
        paths.append(u.toLocalFile());
    if (paths.size() > m_maxRecent)
        writeRecent(paths.mid(0, m_maxRecent));
}

// A null error shows nothing, so callers may pass on what they got without checking it first.
void DocumentController::presentError(const Error &error, QObject *window)
{
    // Only the user's own cancel goes unsaid: another domain's code 3072 is a failure.
    if (error.isNull() || (error.domain() == Error::CocoaDomain && error.code() == Error::UserCancelled))
        return;
    Alert::fromError(error).beginSheet(window, {});
}

} // namespace platform
