#pragma once

#include "htmlimport/RZImportPageLoader.h"

#include <QPointer>
#include <QTimer>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// Loads one page off-screen in a private web engine profile (JavaScript and
// plug-ins off, nothing stored, no local file read from outside a local
// page's own folder), waits for the main frame, prints it to PDF
// and hands over the engine document. A load that fails or does not end in
// time is tried once more; content that is neither text nor an image, and
// pages that ask for a password, fail.
class RZImportWebViewLoader : public RZImportPageLoader {
    Q_OBJECT
public:
    struct Timing {
        int timeoutMs = 60000;   // per attempt, and for printing
        int settleMs = 1000;     // between the end of a load and printing or the retry
    };
    explicit RZImportWebViewLoader(QObject *parent = nullptr);
    ~RZImportWebViewLoader() override;

    // The timings of loaders made from now on (tests shorten them).
    static Timing &defaultTiming();

    void load(const QString &url, const RZImportPrintSettings &settings) override;
    void stop() override;

    // The page's title as the import keeps it: empty when the page has none.
    QString title() const;

private:
    void attempt();
    void loadEnded(bool ok);
    void failedAttempt();
    void printPage();
    void deliver(const std::shared_ptr<KWPDFDocument> &document);
    void tearDown();

    Timing m_timing;
    QString m_url;
    RZImportPrintSettings m_settings;
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
    QTimer m_timeout;
    int m_attempt = 0;
    bool m_done = false;
    bool m_refused = false;        // a download or a password challenge
    bool m_loadEnded = false;
    quint64 m_generation = 0;      // steps of an older attempt do nothing
};
