#pragma once

#include "ocr/OCRProgressDelegate.h"
#include "platform/Progress.h"
#include "ocr/OCRStatus.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class KWPDFDocument;
class QLabel;
class QPushButton;
class QTableView;
class RZPDFDocument;

// The application's one batch recognition window: a list of PDF files
// (added with the open panel or dropped on the list) whose text is
// recognised file after file, each saved over itself through a temporary
// file beside it. Only files still waiting are processed; a locked file asks
// its password once, on this window. Each file opens as a document without
// a window on screen, with this window as its progress receiver.
class RZPDFBatchOCRWindowController : public QWidget, public OCRProgressDelegate
{
    Q_OBJECT
public:
    enum class State { idle, processing, cancelled };

    explicit RZPDFBatchOCRWindowController(QWidget *parent = nullptr);
    ~RZPDFBatchOCRWindowController() override;

    // For the application delegate's maker.
    static QWidget *makeBatchOCRWindow();

    State state() const { return m_state; }
    QList<QUrl> pdfURLs() const { return m_pdfURLs; }
    // The status a row shows (warning for a file without one).
    OCRStatus statusOf(const QUrl &url) const;

    // Files not yet listed are appended, waiting (refused while processing).
    void add(const QList<QUrl> &urls);
    // Hears the end of a batch (every file done, or cancelled and the file
    // in work ended): whether it was cancelled, and problems().
    using RunEnded = std::function<void(bool cancelled, const QStringList &problems)>;
    // Script entry: false, changing nothing, while a batch runs; otherwise
    // the list becomes `urls`, a batch starts and `ended` hears its end.
    bool batchOCRFromScriptWithURLs(const QList<QUrl> &urls, RunEnded ended = {});
    // One line for each listed file that is not recognised and saved: its
    // path and why.
    QStringList problems() const;

    // The buttons' actions.
    void addPDFsPressed();
    void removeSelectedButtonPressed();
    void performOCRPressed();

    QTableView *tableView() const { return m_tableView; }
    QPushButton *addPDFButton() const { return m_addPDFButton; }
    QPushButton *removeButton() const { return m_removeButton; }
    QPushButton *performOCRButton() const { return m_performOCRButton; }
    QLabel *addFilesPrompt() const { return m_addFilesPrompt; }

    // What ends a batch, replaceable (tests record it).
    struct Sounds {
        std::function<void()> completed;
        std::function<void()> failed;
    };
    static Sounds &sounds();

    // OCRProgressDelegate
    void resetForDetectingFormFields() override;
    void resetForOCRDocument() override;
    void resetForOCRPage() override;
    void resetForConvertingDocument() override;
    void close() override;
    void finishedDocument(const QString &displayName, bool success, int messageType, bool cancelled,
                          const QString &refusal) override;
    platform::Progress &runProgress() override { return m_progress; }
    QWidget *windowForSheet() override { return nullptr; }

signals:
    // A batch ended (every file done, or the last one after a cancel).
    void batchFinished(bool cancelled);
    void statusChanged(const QUrl &url);

private:
    class TableModel;
    class ProgressDelegate;

    // A batch runs, or the file in work has yet to end after a cancel.
    bool isBusy() const;
    void setPdfURLs(const QList<QUrl> &urls);
    void startRun();
    void OCRCurrentDocument();
    void processOCR(const QUrl &url);
    // Opens `url` as a document. Its first opening tells whether it is
    // locked, which asks for its password on this window, and whether it
    // opens only after repair, which opens it again asking its user.
    void openDocument(const QUrl &url, const QString &password, bool firstOpening);
    // The batch stops at a file it cannot open; `refusal` says why (empty:
    // it could not be opened).
    void couldNotOpen(const QUrl &url, const QString &refusal);
    // Asks for the password of `url`, which `engine` holds locked.
    void askPassword(const QUrl &url, const std::shared_ptr<KWPDFDocument> &engine);
    void fileFailed(const QUrl &url, const QString &line, const QString &reason);
    void endRun();
    void conclude(const QPointer<RZPDFDocument> &document, const QUrl &url, bool success, bool cancelled,
                  const QString &refusal);
    void cancelOCR();
    void updateButtons();
    void update(const OCRStatus &status, const QUrl &url);
    void reset(const char *what);

    QTableView *m_tableView = nullptr;
    TableModel *m_model = nullptr;
    QPushButton *m_removeButton = nullptr;
    QPushButton *m_performOCRButton = nullptr;
    QPushButton *m_addPDFButton = nullptr;
    QLabel *m_addFilesPrompt = nullptr;

    State m_state = State::idle;
    QList<QUrl> m_pdfURLs;
    QHash<QUrl, OCRStatus> m_pdfStatuses;
    int m_currentOCRedRow = 0;
    // The file in work and its document, from its opening to its verdict.
    QUrl m_currentURL;
    QPointer<RZPDFDocument> m_currentDocument;
    bool m_inWork = false;
    // The run of the file in work is to stop: read by its workers.
    // The file in work's: cancelled to stop it.
    platform::Progress m_progress;
    // A batch started and its end not yet told.
    bool m_running = false;
    RunEnded m_whenRunEnds;
};
