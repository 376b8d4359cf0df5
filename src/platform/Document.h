#pragma once

#include "platform/Error.h"
#include "platform/Responder.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QFileSystemWatcher;
class QTimer;

namespace platform {

class DocumentController;
class DocumentReader;
class DocumentWriter;
class UndoManager;

// One open file or untitled document: where it lives (file URL and type),
// how it is named, whether it has unsaved changes (a change count that
// follows its undo manager), saving with a safe write (Save, Save As, Save To
// and autosave run here, once, top down), autosave, revert, and the watch on
// its file for changes made by other programs. The contents are read and
// written by the reader and the writer the document's own parts install
// (DocumentReader, DocumentWriter).
//
// Main thread only.
class Document : public QObject, public Responder {
    Q_OBJECT
public:
    // Kinds of change passed to updateChangeCount; the numbers are the
    // platform's and callers may pass them as integers.
    enum ChangeKind { ChangeDone = 0, ChangeUndone = 1, ChangeCleared = 2, ChangeRedone = 5 };
    // Kinds of write; the numbers travel in notifications.
    enum SaveOperationType {
        SaveOperation = 0,
        SaveAsOperation = 1,
        SaveToOperation = 2,          // a copy elsewhere; the document stays as it is
        AutosaveInPlaceOperation = 3,
        AutosaveElsewhereOperation = 4,
    };

    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    // --- Location and name ---------------------------------------------
    QUrl fileUrl() const { return m_fileUrl; }
    // Also moves the watch on the file; the recorded state of the file is
    // forgotten until the next read or write.
    virtual void setFileUrl(const QUrl &url);
    QString filePath() const;
    QString fileType() const { return m_fileType; }
    virtual void setFileType(const QString &type);
    // The name set with setDisplayName, else the file's name, else
    // "Untitled" ("Untitled 2" and so on for later untitled documents).
    virtual QString displayName() const;
    virtual void setDisplayName(const QString &name); // empty: back to the default
    // The file an untitled document was copied from when it was kept apart
    // from it (a file other programs handed over): the window says it is a
    // copy and the first save panel opens in that file's folder. Empty for
    // every other document.
    QString copiedFromPath() const { return m_copiedFromPath; }
    void setCopiedFromPath(const QString &path) { m_copiedFromPath = path; }
    void setUntitledNumber(int number) { m_untitledNumber = number; }
    int untitledNumber() const { return m_untitledNumber; }
    // Modification date of the file as last read or written by this
    // document; invalid when unknown.
    QDateTime fileModificationDate() const { return m_fileModificationDate; }
    void setFileModificationDate(const QDateTime &date);

    // --- Changes and undo ------------------------------------------------
    UndoManager *undoManager() const { return m_undoManager; }
    // Done and redone add one, undone takes one, cleared marks the contents
    // as saved. A change done while the count is below zero (after undoing
    // past the saved state) makes the saved state unreachable: the document
    // then stays edited until it is saved.
    virtual void updateChangeCount(int kind);
    bool isDocumentEdited() const { return m_changeCount != 0 || m_savedStateUnreachable; }

    // --- Reading ---------------------------------------------------------
    // The part of the document that reads its format; not owned. Without
    // one nothing can be read.
    void setReader(DocumentReader *reader) { m_reader = reader; }
    // Sets the location and type, reads through readFromUrl and records the
    // file's state for the watch. Used by the document controller.
    bool loadFromUrl(const QUrl &url, const QString &type, Error *error);
    // Through the reader.
    bool readFromUrl(const QUrl &url, const QString &type, Error *error);
    bool readFromData(const QByteArray &data, const QString &type, Error *error);
    // The whole file `url` names, when it is a regular file on this computer
    // that can be read; nothing with the error otherwise.
    static std::optional<QByteArray> readFile(const QUrl &url, Error *error);

    // --- Writing ---------------------------------------------------------
    // The part of the document that writes its format; not owned. Without
    // one nothing can be written.
    void setWriter(DocumentWriter *writer) { m_writer = writer; }
    // The bytes of the document, as a Save To would write them; nothing
    // means they could not be made (an error need not be given).
    std::optional<QByteArray> dataOfType(const QString &type, Error *error);
    // The error of a failed write of this document, with a line saying
    // what went wrong.
    Error writeFailure(const QString &detail) const;
    // The one road of every write: asks the writer whether it may write
    // there, writes its bytes through a temporary file beside the target,
    // flushed to disk and renamed over it (SafeFileWrite: a failure leaves
    // the old file as it was and always answers false with an error), and
    // tells the writer. A target that is the document's own file (by its
    // path, a link to it or another name of it) is saved in place whatever
    // the operation says, and refused with FileNewerOnDiskCode while another
    // program's newer version is there and the user did not allow writing
    // over it. After Save, Save As and autosave in place the document lives
    // at the target with that type and has no unsaved changes; Save To and
    // autosave elsewhere leave the document as it was.
    bool saveToUrl(const QUrl &url, const QString &type, SaveOperationType operation, Error *error);
    // Whether `url` names the document's own file: the same file once links
    // are followed (the same device and inode), or, where neither is there,
    // the same place.
    bool isOwnFile(const QUrl &url) const;

    // The Save, Save As and Save To commands: a save panel where a place is
    // needed, the user asked before another program's newer version of the
    // document's own file is written over, errors presented to the user.
    // `completion` gets whether the document was written.
    void saveDocument(std::function<void(bool)> completion = {});
    void saveDocumentAs(std::function<void(bool)> completion = {});
    void saveDocumentTo(std::function<void(bool)> completion = {});
    // Shows the save panel as a sheet and saves to the chosen place.
    virtual void runModalSavePanel(SaveOperationType operation, std::function<void(bool)> completion);
    // The options the save panel shows, for the window part to reach
    // (platformwindow/SavePanelOptions.h); null (the default) for a plain
    // panel.
    virtual QObject *savePanelOptions();
    // Type written by the panel's save: the type chosen in the last save
    // panel, else fileType().
    virtual QString fileTypeFromLastRunSavePanel() const;
    // Types (MIME type names) the save panel offers for the operation, the
    // document's own type first. Default: fileType() alone.
    virtual QStringList writableTypes(SaveOperationType operation) const;
    // Extension (without dot) given to names typed without one; default none.
    virtual QString fileNameExtension(const QString &type, SaveOperationType operation) const;

    // --- Autosave ----------------------------------------------------------
    // Whether edits are saved into the document's own file on a timer, as
    // the writer says. Untitled documents, and documents that do not
    // autosave in place, are autosaved to a private copy instead (the
    // AutosaveElsewhereOperation kind), so the user's file is only written
    // when the user saves.
    bool autosavesInPlace() const;
    // The shortest time between two autosaves. The first change after a
    // quiet spell is autosaved within a few seconds (at most this delay),
    // so a crash soon after an edit loses little.
    virtual int autosavingDelay() const;
    static constexpr int FirstAutosaveDelayMs = 3000;
    static void setDefaultAutosavingDelay(int milliseconds);
    static int defaultAutosavingDelay();
    // Starts the autosave timer when there is something to autosave and
    // the writer does not wait; called on every change.
    void scheduleAutosaving();
    // Saves in place, or to the private copy, when there are changes not yet
    // autosaved and the writer does not wait; `completion` gets a null
    // error on success, when nothing needed saving and when it waits.
    void autosaveWithImplicitCancellability(bool implicitlyCancellable,
                                            std::function<void(const Error &)> completion);
    // Edited, with changes made since the last autosave.
    bool hasUnautosavedChanges() const;
    bool isAutosaveScheduled() const;
    // The private copy the last autosave elsewhere wrote; empty when there
    // is none. It goes when the document has no unsaved changes any more
    // (saved, reverted, undone to the saved state) and when it is closed.
    QUrl autosavedContentsFileUrl() const { return m_autosavedContentsFileUrl; }
    // The private folder (mode 0700) of the copies, made when missing;
    // empty when it cannot be made.
    static QString autosavedContentsFolder();
    // Whether `path` names a file directly in that folder (never through a
    // link), so it may be written over and removed as a copy.
    static bool isAutosavedContentsPath(const QString &path);

    // --- Revert ------------------------------------------------------------
    // Reads the file again; on success the undo history is emptied and the
    // document has no unsaved changes.
    bool revertToContentsOfUrl(const QUrl &url, const QString &type, Error *error);
    // While revertToContentsOfUrl reads.
    bool isReverting() const { return m_reverting; }
    // The Revert command: asks, then reverts to the file; errors presented.
    virtual void revertDocumentToSaved();

    // --- The file on disk ------------------------------------------------
    // The file is watched: a change by someone else (its stamp differs from
    // the one recorded at the last read or write) emits fileChangedOnDisk,
    // once per change; the file renamed within its folder is followed there.
    // The file at the document's location is not the one it last read or
    // wrote: another program wrote it, or put another file in its place,
    // since. False when either is unknown (no file, or none recorded).
    // While it holds, neither Save nor autosave writes over that file
    // without the user's word (saveDocument asks; autosave keeps the
    // changes in the private copy), and any other save in place is refused
    // with FileNewerOnDiskCode.
    bool isFileNewerOnDisk() const;
    // Code of that refusal, in the general domain.
    static constexpr qint64 FileNewerOnDiskCode = -3004;

    // --- Locking -----------------------------------------------------------
    // A locked document is read-only until it is unlocked. The lock belongs
    // to the open document; its file is left as it is. The completion gets
    // whether the document is now in the state asked for.
    bool isLocked() const { return m_locked; }
    virtual void lockDocument(std::function<void(bool)> completion = {});
    virtual void unlockDocument(std::function<void(bool)> completion = {});

    // --- Windows -----------------------------------------------------------
    // Makes the document's windows; called by the controller when a document
    // is opened for display. Default: nothing.
    virtual void makeWindowControllers();
    virtual void showWindows();
    // A window shown for this document; close() closes and deletes it.
    void addWindow(QObject *window);
    QList<QObject *> windows() const;
    // The window sheets of this document attach to, or null.
    virtual QObject *windowForSheet() const;

    // --- Closing -----------------------------------------------------------
    // Asks about unsaved changes ("Save", "Cancel", "Don't Save") and
    // answers whether the document may close.
    virtual void canClose(std::function<void(bool)> completion);
    // Closes the windows, leaves the controller and deletes the document
    // later.
    virtual void close();
    bool isClosing() const { return m_closing; }

    // Makes an untitled copy through the controller (a Save To into a
    // private temporary folder, read back); null with an error on failure.
    virtual Document *duplicateDocument(Error *error);

    // Shows the error as a sheet on windowForSheet().
    virtual void presentError(const Error &error);

    DocumentController *documentController() const;

signals:
    void documentEditedChanged(bool edited);
    void fileUrlChanged(const QUrl &url);
    // Also after every fileUrlChanged.
    void displayNameChanged();
    void fileChangedOnDisk();
    void willClose();
    void lockedChanged(bool locked);
    void autosavedContentsChanged();

public:
    // A file as last seen: the same device, inode, size, modification time
    // and digest of its head and tail say it was neither replaced nor
    // written since (another program may write as many bytes and put the
    // time back; a PDF's trailer is at its end). A digest not known (the
    // file could not be read) is not compared. Not valid when the file
    // cannot be looked at.
    struct FileStamp {
        bool valid = false;
        bool regular = false;
        qint64 sec = 0, nsec = 0, size = 0;
        quint64 inode = 0, device = 0;
        QByteArray mark;
        bool operator==(const FileStamp &o) const
        {
            return valid == o.valid && sec == o.sec && nsec == o.nsec && size == o.size && inode == o.inode
                && device == o.device && (mark.isEmpty() || o.mark.isEmpty() || mark == o.mark);
        }
    };
    static FileStamp stampOf(const QString &path);

private:
    friend class DocumentController;
    void recordFileState(const FileStamp &stamp);
    void watchFile();
    void checkFileOnDisk();
    // The file is gone from its place: found again in its folder under
    // another name (the same device and inode), the document follows it.
    void followRenamedFile();
    // The document itself just wrote the file at `path`: when it is the
    // document's own file, its new state is no change by someone else.
    void noteOwnWrite(const QString &path);
    // A save command: asks the writer, then saves in place or asks where.
    void runSaveCommand(SaveOperationType operation, std::function<void(bool)> completion);
    // Saves, first asking the user when the target is the document's own
    // file and another program's newer version is there; errors presented.
    void saveAsking(const QUrl &url, const QString &type, SaveOperationType operation,
                    std::function<void(bool)> completion);
    // Asks whether the newer file on disk may be written over.
    void askToWriteOverNewerFile(std::function<void(bool)> answer);
    bool autosaveElsewhere(Error *error);
    void setAutosavedContentsFileUrl(const QUrl &url);
    void discardAutosavedContents();

    DocumentReader *m_reader = nullptr;
    DocumentWriter *m_writer = nullptr;
    QUrl m_fileUrl;
    QString m_fileType;
    QString m_savePanelType; // chosen in the save panel on screen
    QString m_displayName;
    QString m_copiedFromPath;
    int m_untitledNumber = 0;
    QDateTime m_fileModificationDate;
    UndoManager *m_undoManager = nullptr;
    int m_changeCount = 0;
    bool m_savedStateUnreachable = false;
    bool m_unautosaved = false; // a change since the last autosave
    QUrl m_autosavedContentsFileUrl;
    // Set while quitting for a document whose changes its autosave keeps:
    // closing then leaves the copy for the next launch.
    bool m_keepsAutosaveAtClose = false;
    QTimer *m_autosaveTimer = nullptr;
    QElapsedTimer m_sinceAutosave; // since the last autosave; invalid before the first
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_watchTimer = nullptr;
    QString m_watchedPath;
    FileStamp m_stamp;    // the file as this document last read or wrote it
    FileStamp m_lastSeen; // the file as last reported, so one change is reported once
    // The file last seen at the document's place, found again after a rename.
    quint64 m_followedInode = 0, m_followedDevice = 0;
    // Set while a save the user allowed writes over a newer file on disk.
    bool m_writesOverNewerFile = false;
    QList<QPointer<QObject>> m_windows;
    QPointer<DocumentController> m_controller;
    bool m_closing = false;
    bool m_locked = false;
    bool m_reverting = false;
};

} // namespace platform
