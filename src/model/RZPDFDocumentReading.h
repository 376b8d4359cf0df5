#pragma once

#include "model/RZExternalConverter.h"
#include "model/RZPDFPagesAhead.h"
#include "platform/DocumentReader.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class KWPDFDocument;
class KWPDFFileReading;
class RZPDFDocument;
namespace platform {
class WorkItem;
}

// Domain of the errors of reading that the user is told about; the codes
// are RZPDFDocumentReading::ErrorCode, or platform::Error's file codes.
inline const QString RZPDFDocumentReadingErrorDomain = QStringLiteral("RZPDFDocumentReadingErrorDomain");

// How a file becomes a document: the type read from the file's contents,
// files handed over in the temporary area opened untitled (unless a script
// named them), PDF through the engine (the repaired-file warning, the open
// password from a script, the stored one or the password sheet with three
// tries, unsupported security handlers refused; a script's wrong or missing
// password refused rather than asked for), images as one page per bitmap,
// Word and PostScript files through their outside converters, and large
// 72-dpi scans shrunk to a paper size. Installed as the document's reader;
// owned by the document; main thread.
class RZPDFDocumentReading : public QObject, public platform::DocumentReader {
    Q_OBJECT
public:
    enum ErrorCode : qint64 {
        // The file is encrypted by a security handler the engine lacks.
        UnsupportedSecurityHandler = 1,
        // A scripted open gave no password, or a wrong one, for a file that
        // needs one: a script cannot answer the password sheet.
        ScriptedPasswordRefused = 2,
        // A scripted open of a file that opens only after repair: a script
        // cannot answer whether to open it anyway.
        ScriptedRepairRefused = 3,
    };

    explicit RZPDFDocumentReading(RZPDFDocument &document);
    ~RZPDFDocumentReading() override;

    // The document's read operations.
    bool readFromUrl(const QUrl &url, const QString &type, platform::Error *error) override;
    bool readFromData(const QByteArray &data, const QString &type, platform::Error *error) override;

    // --- A file read at launch before its copy was in -----------------------------
    // Whether the engine still settles what it read (RZPDFEarlyReading):
    // until then nothing may edit the document.
    bool isSettlingReading() const { return bool(m_settling); }
    // Settles it now, waiting on this thread for the rest of the file's
    // copy; a read that cannot be kept (the file changed meanwhile, or
    // needs repair) is taken back, the file read again as a revert reads
    // it. Nothing when there is nothing to settle.
    void settleReadingNow();
    // The window's first pages are on screen: the settling (and the file's
    // copy it makes) begins, unless it has already.
    void firstPagesDrawn();

    // --- Open password ---------------------------------------------------------------
    // Asks for the open password (RZPDFDocumentQuestions).
    void askPassword();
    // Failed entries in the sheet; only grows.
    int passwordTries() const { return m_passwordTries; }
    // The prompt the next sheet shows; empty for the initial prompt.
    QString passwordPrompt() const { return m_passwordPrompt; }
    // Where the password of a scripted open comes from (taken once); the
    // shell sets it at start. Nothing (or an empty function): the read is
    // not a script's, and a locked file asks the user; a script's password,
    // even an empty one, must unlock the file or the read fails.
    using PasswordSource = std::function<std::optional<QString>()>;
    static void setScriptedPasswordSource(PasswordSource source);

    // --- Files handed over by other programs ------------------------------------------
    // Folders whose files open untitled, named after the file: the system's
    // temporary folder and the cache folder where mail programs keep
    // attachments, unless set (empty list: none).
    static QStringList handedOverFolders();
    static void setHandedOverFolders(const QStringList &folders);
    static bool isHandedOverFile(const QString &path);

    // --- Outside conversions -------------------------------------------------------------
    // The conversion running for this document, or null.
    RZExternalConverter *conversion() const { return m_conversion.data(); }

    // --- Large scans -------------------------------------------------------------------------
    // Tries the target of the first matching row of the reduction table for
    // a document of `size`; answers that target, or nothing.
    std::optional<QSizeF> diminishLargeScan(const QSizeF &size);
    // Replaces each page that holds nothing but one 72-pixel-per-inch image
    // by a page of `target` showing it; stops without a change at the first
    // page with text or with anything else on it. True when pages changed.
    bool reduceScanIfNeeded(const QSizeF &target);

signals:
    // An outside conversion ended: the pages are there (`error` null), or
    // the document closes, the error shown in its window unless a script
    // opened the file (the script is told instead).
    void conversionFinished(bool succeeded, const platform::Error &error);

private:
    // The file's bytes read whole (any refusal the plain read makes), then
    // readFromData.
    bool readWholeFile(const QUrl &url, const QString &type, platform::Error *error);
    bool readPDF(const QByteArray &data, bool madeFromImage, platform::Error *error);
    void startConversion(const QByteArray &data, const QString &type, bool word);
    void conversionDone(const QByteArray &pdf, const platform::Error &error);
    void unlockedWithPassword(const QString &password);
    // Whether the file read carries a valid signature, told to the document.
    void knowSignatures();
    void passwordAnswered(std::optional<QString> password);
    void scheduleAskPassword(int delayMs);
    std::optional<QString> takeScriptedPassword() const;
    void startSettling(const std::shared_ptr<KWPDFDocument> &engine);
    // Hands `work` to the road once, while it is still the settling's.
    void beginSettling(const std::shared_ptr<platform::WorkItem> &work);
    void settlingDone(const std::shared_ptr<KWPDFDocument> &engine);

    RZPDFDocument &m_document;
    int m_passwordTries = 0;
    QString m_passwordPrompt;
    // The password of a scripted open, taken when the read of its file
    // begins and handed to the PDF read.
    std::optional<QString> m_scriptedPassword;
    QPointer<RZExternalConverter> m_conversion;
    // The running conversion is of a file a script opened.
    bool m_conversionForScript = false;
    // The file as read at launch (RZPDFEarlyReading) while it is being
    // read again here: its engine is taken for these very bytes.
    QByteArray m_earlyData;
    std::shared_ptr<KWPDFDocument> m_earlyEngine;
    std::shared_ptr<KWPDFFileReading> m_earlyReading;
    RZPDFPagesAhead m_earlyPages;
    // The engine whose reading settles on the shared road, and that work
    // (handed to the road once begun).
    std::shared_ptr<KWPDFDocument> m_settling;
    std::shared_ptr<platform::WorkItem> m_settleWork;
    bool m_settleBegun = false;
};
