#pragma once

#include "platform/Document.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class RZPDFDocument;
class RZSaveAccessory;
struct KWPDFImageFilter;

// Domain of the errors of writing a document; the codes are
// platform::Error's file codes. A refused target keeps the Cocoa domain
// (WriteRefusedCode).
inline const QString RZPDFDocumentSavingErrorDomain = QStringLiteral("RZPDFDocumentSavingErrorDomain");

// How a document is written: the Save and Save As commands, the guarded
// write with its post-save notification, the bytes (passwords and
// permissions handed to the engine, the information stamps, the scripted
// save password used once, page objects written into their engine objects,
// PDF or TIFF), the progress sheet of long saves, the page list rebuilt from
// the engine after a save, the autosave policy and its postponements, and
// following the file when it is moved or changed by another program.
// Owned by the document; main thread.
class RZPDFDocumentSaving : public QObject {
    Q_OBJECT
public:
    using SaveOperationType = platform::Document::SaveOperationType;
    using Clock = std::function<QDateTime()>;

    explicit RZPDFDocumentSaving(RZPDFDocument &document);
    ~RZPDFDocumentSaving() override;

    // --- Commands ---------------------------------------------------------------------
    // Both post the pre-save notification. A document made from a picture or
    // a converted file is saved through Save As once.
    void saveDocument(std::function<void(bool)> completion);
    void saveDocumentAs(std::function<void(bool)> completion);

    // --- Writing ------------------------------------------------------------------------
    // Refuses an existing target that may not be written, and the
    // document's own file while it holds a valid signature (error code
    // WriteRefusedCode, no post-save notification); otherwise writes safely
    // and posts "postSave" with the result, whatever it is.
    bool writeSafelyToUrl(const QUrl &url, const QString &type, SaveOperationType operation,
                          platform::Error *error);
    // The parts of the saved file, written one after another (the file's
    // own bytes and the update appended to them are not joined). A
    // document with a valid signature gives its file's bytes unchanged for
    // a PDF, and nothing (with the error) when it holds changes.
    std::optional<QByteArrayList> partsOfType(const QString &type, platform::Error *error);
    static constexpr qint64 WriteRefusedCode = -3003;

    // The options of the Save As panel; none means PDF with the document's
    // own security. Not owned.
    RZSaveAccessory *saveAccessory() const { return m_saveAccessory; }
    void setSaveAccessory(RZSaveAccessory *accessory) { m_saveAccessory = accessory; }
    // Pixels per inch of a TIFF save format tag: 3 → 200, 4 → 72, others 300.
    static int tiffResolutionForFormat(int saveFormat);
    // Whether a save shows the progress sheet: more than 30 pages, or else
    // at least 1001 objects, and only while the document window is key.
    static bool showsProgressSheet(int pageCount, int objectCount, bool windowIsKey);
    // The filter file chosen for the last save (see RZSaveFilter); empty
    // for none.
    QString quartzFilter() const { return m_quartzFilter; }

    // --- Autosave ------------------------------------------------------------------------
    // In place while forced, else as the preference says.
    static bool autosavesInPlace();
    static void beginForcingAutosaveInPlace();
    static void endForcingAutosaveInPlace();
    // Postponed for 60 s after a scripted page change (and asked for again
    // once they are over), and while text recognition, printing or an
    // export runs.
    void scheduleAutosaving();
    // Skipped (reported as done) within 60 s of a scripted page change (and
    // asked for again once they are over) and while text recognition runs.
    void autosaveWithImplicitCancellability(bool implicitlyCancellable,
                                            std::function<void(const platform::Error &)> completion);
    // The wait, from when it began, after which autosaving is asked for
    // again once a scripted page change postponed it; -1 when it is not
    // waiting.
    int scriptingQuietWaitMs() const;
    // The time the autosave rules read; tests set their own clock (an empty
    // function restores the real one).
    static QDateTime now();
    static void setClock(Clock clock);

    // --- Revert and the file on disk ---------------------------------------------------------
    bool revertToContentsOfUrl(const QUrl &url, const QString &type, platform::Error *error);
    // Reverts to the file at `url`; a failure is only logged.
    void revertToSavedWithURL(const QUrl &url);
    // The file changed on disk: reverted silently, or the user is asked when
    // there are unsaved changes.
    void presentedItemDidChange();
    // The file now lives at `url`.
    void presentedItemDidMoveToURL(const QUrl &url);
    // The "Document was modified" sheet.
    void askToRevertFileWithURL(const QUrl &url);
    bool showingLoadModifiedDialog() const { return m_showingLoadModifiedDialog; }
    // Starts following the file's renames within its folder (called when the
    // document's location or file changes).
    void followFile();

private:
    void rewrapAfterSave();
    // What another file gets of a document with a valid signature: its
    // file's bytes as they are, or nothing (with the error) when a save
    // would change them.
    std::optional<QByteArray> signedFileBytes(platform::Error *error) const;
    bool applySecurityForSave(platform::Error *error);
    bool filterForSave(KWPDFImageFilter *filter, platform::Error *error) const;
    void checkForMove();
    // Asks for autosaving again once 60 s have passed since the scripted
    // page change at `lastScriptChange`.
    void waitForScriptingQuiet(const QDateTime &lastScriptChange);

    RZPDFDocument &m_document;
    RZSaveAccessory *m_saveAccessory = nullptr;
    QString m_quartzFilter;
    bool m_showingLoadModifiedDialog = false;
    QTimer m_scriptingQuiet;
    // The file as last read or written, to find it again after a rename.
    QPointer<QFileSystemWatcher> m_folderWatcher;
    QString m_followedPath;
    quint64 m_followedInode = 0;
    quint64 m_followedDevice = 0;
};
