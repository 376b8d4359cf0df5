#pragma once

#include "platform/Document.h"
#include "platform/DocumentWriter.h"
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

class RZPDFDocument;
class RZSaveAccessory;
struct KWPDFImageFilter;

// Domain of the errors of writing a document; the codes are
// platform::Error's file codes. A refused target keeps the Cocoa domain
// (WriteRefusedCode).
inline const QString RZPDFDocumentSavingErrorDomain = QStringLiteral("RZPDFDocumentSavingErrorDomain");

// How a document is written, installed as its writer: the save commands
// beginning (the pre-save notification; a document made from a picture or a
// converted file asked for a place), the refusals of a target (a signed
// file in place, a file that may not be written), the bytes (passwords and
// permissions handed to the engine, the information stamps, page objects
// written into their engine objects, PDF or TIFF), the post-save
// notification, the progress sheet of long saves, the page list rebuilt
// from the engine after a save, the autosave policy and its postponements,
// and what follows another program's change of the file. Owned by the
// document; main thread.
class RZPDFDocumentSaving : public QObject, public platform::DocumentWriter {
    Q_OBJECT
public:
    using SaveOperationType = platform::Document::SaveOperationType;
    using Clock = std::function<QDateTime()>;

    explicit RZPDFDocumentSaving(RZPDFDocument &document);
    ~RZPDFDocumentSaving() override;

    // --- The writer -------------------------------------------------------------------------
    // Posts the pre-save notification. A document made from a picture or a
    // converted file is saved as a PDF, through Save As once.
    SaveOperationType saveCommandBegins(SaveOperationType operation) override;
    // Refuses an existing target that may not be written, and the
    // document's own file while it holds a valid signature (error code
    // WriteRefusedCode, no post-save notification).
    bool mayWrite(const Write &write, platform::Error *error) override;
    // The parts of the saved file, written one after another (the file's
    // own bytes and the update appended to them are not joined). A
    // document with a valid signature gives its file's bytes unchanged for
    // a PDF, and nothing (with the error) when it holds changes.
    std::optional<QByteArrayList> bytesToWrite(const Write &write, platform::Error *error) override;
    // Posts "postSave" with the result, whatever it is.
    void wasWritten(const Write &write, bool written) override;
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
    bool autosavesInPlace() const override;
    static bool prefersAutosaveInPlace();
    static void beginForcingAutosaveInPlace();
    static void endForcingAutosaveInPlace();
    // In place, not scheduled for 60 s after a scripted page change (and
    // asked for again once they are over), nor while text recognition,
    // printing or an export runs.
    bool autosaveWaitsToSchedule() override;
    // Skipped (reported as done) within 60 s of a scripted page change (and
    // asked for again once they are over) and while text recognition runs.
    bool autosaveWaitsToSave() override;
    // The wait, from when it began, after which autosaving is asked for
    // again once a scripted page change postponed it; -1 when it is not
    // waiting.
    int scriptingQuietWaitMs() const;
    // The time the autosave rules read; tests set their own clock (an empty
    // function restores the real one).
    static QDateTime now();
    static void setClock(Clock clock);

    // --- The file changed on disk ---------------------------------------------------------------
    // Reverts to the file at `url`; a failure is presented.
    void revertToSavedWithURL(const QUrl &url);
    // The "Document was modified" sheet.
    void askToRevertFileWithURL(const QUrl &url);
    bool showingLoadModifiedDialog() const { return m_showingLoadModifiedDialog; }

private:
    // The file changed on disk: reverted silently, or the user is asked when
    // there are unsaved changes.
    void presentedItemDidChange();
    void rewrapAfterSave();
    // What another file gets of a document with a valid signature: its
    // file's bytes as they are, or nothing (with the error) when a save
    // would change them.
    std::optional<QByteArray> signedFileBytes(platform::Error *error) const;
    bool applySecurityForSave(platform::Error *error);
    bool filterForSave(KWPDFImageFilter *filter, platform::Error *error) const;
    // Asks for autosaving again once 60 s have passed since the scripted
    // page change at `lastScriptChange`.
    void waitForScriptingQuiet(const QDateTime &lastScriptChange);

    RZPDFDocument &m_document;
    RZSaveAccessory *m_saveAccessory = nullptr;
    QString m_quartzFilter;
    bool m_showingLoadModifiedDialog = false;
    QTimer m_scriptingQuiet;
};
