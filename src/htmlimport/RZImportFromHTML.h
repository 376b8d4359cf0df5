#pragma once

#include "htmlimport/RZImportPageLoader.h"
#include "htmlimport/RZImportURLDoc.h"
#include "platform/Document.h"
#include "platform/Progress.h"

#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>


// One HTML import: from a start address (web or file), pages are loaded and
// printed (at most four at once), the links of printed pages followed as far
// as the levels, follow mode and exclusions allow, until the page limit; when
// every page has arrived the printed pages are merged into one PDF that opens
// as a new untitled document or is written to `outputFile`. Main thread;
// each page's result is handled there, one at a time.
class RZImportFromHTML : public QObject {
    Q_OBJECT
public:
    using LoaderFactory = std::function<RZImportPageLoader *(QObject *parent)>;
    static constexpr int maximumLoads = 4;

    explicit RZImportFromHTML(QObject *parent = nullptr);
    ~RZImportFromHTML() override;

    // Settings (the dialog's or a script's).
    QString urlString;
    int levels = 2;
    int followOption = RZImportURLDoc::UnderStartDirectory;
    int maximumPages = 200;
    bool includeURLs = true;
    QStringList excludeExtensions;
    QPageLayout pageLayout;       // paper, orientation, margins (points)
    QString outputFile;           // empty: the result opens as a document

    static QStringList defaultExcludeExtensions();

    // The least width and height of paper the margins (and the address
    // footer) must leave to print on: a page narrower than that breaks its
    // content into more pages than any import should make.
    static constexpr double minimumPrintableExtent = 72;
    // Why these settings cannot make an import, empty when they can: link
    // levels or a page limit below 0, a follow mode that is none of the
    // three, or margins that leave less than minimumPrintableExtent points
    // of the paper either way.
    QString settingsProblem() const;

    // Why `address` (an address, or a path from "/") cannot start an import,
    // empty when it can: longer than any name a script may hand in
    // (RZPDFDocumentScripting::longestName; a window titled with megabytes
    // ends the X11 connection), or a local one that names a folder, a device or a
    // FIFO, refused as opening them is (read as a page, a FIFO waited for
    // the page time-out, a device or a folder printed its address as text).
    // Asked before anything shows the address.
    static QString addressProblem(const QString &address);

    // Pages are loaded by these (web pages off-screen by default).
    void setLoaderFactory(LoaderFactory factory) { m_factory = std::move(factory); }

    // Starts the import; false when one is running. Settings that
    // settingsProblem() refuses end it at once without a result.
    bool doImport(const QString &startURL);
    // Stops every load at once; no document is made, and later arrivals
    // change nothing. Cancel of runProgress() does the same.
    void cancel();

    bool isRunning() const { return m_running; }
    bool wasCancelled() const { return m_cancelled; }
    // Why the import ended without a result (empty when it made one or was cancelled).
    QString failureMessage() const { return m_failure; }
    platform::Document *madeDocument() const { return m_document; }

    // What the progress window shows: the import's progress (the pages
    // processed of those found, then the merge's percent; its text the
    // page or the step at hand, its Cancel the import's), and the line
    // counting the pages, set before the progress changes.
    platform::Progress &runProgress() { return m_runProgress; }
    QString processedText() const { return m_processedText; }

    // For the tests: the most loads that ran at once, the beeps sounded.
    int highestLoadCount() const { return m_highestLoads; }
    int beepCount() const { return m_beeps; }
    const std::vector<RZImportURLDoc> &entries() const { return m_entries; }
    qint64 totalPages() const { return m_totalPages; }

signals:
    // The import is over: a document or file was made (ok), it failed, or it was cancelled.
    void importEnded(bool ok);

private:
    struct PendingStart {
        int index;
        int count;
    };
    void startPending();
    void start(int index, int count);
    void arrived(RZImportPageLoader *loader, int index, const std::shared_ptr<KWPDFDocument> &document);
    void setProgress(const QString &url, int number, int count);
    void postprocess();
    void end(bool ok, const QString &failure = {});
    bool makeResult(const QByteArray &pdf, QString *failure);

    LoaderFactory m_factory;
    std::vector<RZImportURLDoc> m_entries;
    std::deque<PendingStart> m_pending;
    std::vector<QPointer<RZImportPageLoader>> m_loaders;
    RZImportPrintSettings m_settings;
    qint64 m_totalPages = 0;
    bool m_pagesExceeded = false;
    bool m_cancelled = false;
    bool m_running = false;
    bool m_merged = false;
    int m_highestLoads = 0;
    int m_beeps = 0;
    QString m_failure;
    QString m_processedText;
    platform::Progress m_runProgress;
    QPointer<platform::Document> m_document;
};
