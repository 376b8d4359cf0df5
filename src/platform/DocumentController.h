#pragma once

#include "platform/Error.h"
#include "platform/Responder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QFileDialog;

namespace platform {

class Document;
class UserDefaults;

// Keeps the open documents, opens files and makes untitled documents
// (through a factory hook or an override of createDocument), runs the Open
// command and keeps the recent documents. The first controller made is the
// application's shared one. Main thread only.
class DocumentController : public QObject, public Responder {
    Q_OBJECT
public:
    using DocumentFactory = std::function<Document *(const QString &type)>;
    using OpenCompletion =
        std::function<void(Document *document, bool wasAlreadyOpen, const Error &error)>;

    // Recent documents: absolute paths, most recent first.
    static const QString RecentDocumentsKey;
    // The documents to reopen at the next launch: a list of maps, each with
    // "url" (a document file's path) and/or "autosave" (the path of its
    // autosaved copy), and for untitled documents "name" and "number".
    static const QString RestorableDocumentsKey;

    explicit DocumentController(QObject *parent = nullptr);
    ~DocumentController() override;
    static DocumentController *sharedDocumentController();

    // --- Open documents ----------------------------------------------------
    QList<Document *> documents() const;
    // Takes ownership; the document leaves again when it closes.
    virtual void addDocument(Document *document);
    virtual void removeDocument(Document *document);
    // The open document of that file, whatever path spelling reaches it.
    Document *documentForUrl(const QUrl &url) const;
    Document *documentForWindow(const QObject *window) const;
    // The document of the active window.
    Document *currentDocument() const;
    bool hasEditedDocuments() const;

    // --- Making documents ----------------------------------------------------
    void setDocumentFactory(DocumentFactory factory);
    // A new, empty document of `type`. Default: the factory, else a plain
    // Document.
    virtual Document *createDocument(const QString &type);
    // Type of new documents.
    virtual QString defaultType() const;
    void setDefaultType(const QString &type);
    // The type a file is read as. Default: its MIME type name by name and
    // contents; an error when the file cannot be examined.
    virtual QString typeForContentsOfUrl(const QUrl &url, Error *error) const;

    virtual Document *makeUntitledDocumentOfType(const QString &type, Error *error);
    virtual Document *makeDocumentWithContentsOfUrl(const QUrl &url, const QString &type, Error *error);
    // A document located at `url` (empty: untitled) with the contents of
    // `contentsUrl`.
    virtual Document *makeDocumentForUrl(const QUrl &url, const QUrl &contentsUrl,
                                         const QString &type, Error *error);
    // Makes an untitled document of the default type, adds it and, with
    // `display`, makes and shows its windows.
    virtual Document *openUntitledDocumentAndDisplay(bool display, Error *error);
    // Opens a file, or answers the document already open for it. Without a
    // completion a failure is presented to the user.
    virtual void openDocument(const QUrl &url, bool display, OpenCompletion completion = {});
    // An untitled document with the contents of `url` and the given name.
    virtual Document *duplicateDocumentWithContentsOfUrl(const QUrl &url, bool copying,
                                                         const QString &displayName, Error *error);

    // --- Restoring the last session ------------------------------------------------
    // The list of restorable documents is kept up to date as documents
    // open, close, move and autosave, so a crash leaves it behind too.
    //
    // Reopens the documents of the last session and shows them: files are
    // read again, from their autosaved copy when they had unsaved changes;
    // an untitled document comes back from its copy, untitled and with
    // unsaved changes. A file that is gone is skipped without a word (its
    // copy, if any, comes back as an untitled document); other failures are
    // presented.
    void restoreDocumentsOfLastSession();
    // Opens the document at `url` (empty: untitled) from `contentsUrl`; when
    // the two differ the contents are an autosaved copy, which the document
    // takes over, and it has unsaved changes. Answers the document already
    // open for `url`.
    virtual void reopenDocumentForUrl(const QUrl &url, const QUrl &contentsUrl, bool display,
                                      OpenCompletion completion);

    // --- Quitting ---------------------------------------------------------------------
    // Before quitting: a document that autosaves in place keeps its changes
    // through an autosave (untitled ones in their copy, reopened at the next
    // launch); any other edited document is asked about. `completion` gets
    // false when the user cancelled.
    void reviewUnsavedDocuments(std::function<void(bool)> completion);
    // Records the documents for the next launch, then closes them all.
    void closeAllDocuments();
    // Quitting without a word (the system asks the program to end): every
    // edited document keeps its changes as its autosave would, in its own
    // file or in a private copy that brings them back at the next launch
    // (also where its autosave would wait or fails), then all close.
    void closeAllKeepingChanges();

    // --- Commands --------------------------------------------------------------
    // New: openUntitledDocumentAndDisplay, errors presented.
    virtual void newDocument();
    // Open: the Open panel, then every chosen file is opened and displayed.
    virtual void openDocument();
    // Shows the Open panel (through platform::Sheet, so tests can answer
    // it); `completion` gets the panel's result (QDialog::Accepted or not).
    virtual void beginOpenPanel(QFileDialog *panel, const QStringList &types,
                                std::function<void(int)> completion);
    // Types offered by the Open panel; default: any.
    virtual QStringList readableTypes() const;

    // --- Recent documents ---------------------------------------------------
    QList<QUrl> recentDocumentUrls() const;
    void noteNewRecentDocumentUrl(const QUrl &url);
    void clearRecentDocuments();
    int maximumRecentDocumentCount() const { return m_maxRecent; }
    void setMaximumRecentDocumentCount(int count);
    // Store of the recent list; the standard user defaults unless set.
    void setUserDefaults(UserDefaults *defaults);
    UserDefaults *userDefaults() const;

    // Shows the error on `window` (application-modal without one).
    virtual void presentError(const Error &error, QObject *window = nullptr);
    // `error` of opening `url`, its description naming the file where it
    // does not already.
    static Error namingFile(const Error &error, const QUrl &url);

signals:
    void documentAdded(platform::Document *document);
    void documentRemoved(platform::Document *document);
    void recentDocumentsChanged();

private:
    int nextUntitledNumber() const;
    // The document open for `url`, brought forward with `display`.
    Document *showAlreadyOpen(const QUrl &url, bool display) const;
    // Reads a document for `url` from `contentsUrl`, of the type found there.
    Document *makeDocumentToOpen(const QUrl &url, const QUrl &contentsUrl, Error *error);
    void writeRecent(const QStringList &paths);
    void reviewNext(QList<QPointer<Document>> remaining, std::function<void(bool)> completion);
    void recordRestorableDocuments(bool quitting = false);

    QList<Document *> m_documents;
    DocumentFactory m_factory;
    QString m_defaultType;
    int m_maxRecent = 10;
    QPointer<UserDefaults> m_defaults;
    bool m_holdRecord = false; // while restoring or closing for quit
};

} // namespace platform
