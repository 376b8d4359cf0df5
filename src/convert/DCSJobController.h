#pragma once

#include "convert/DCSServiceConfiguration.h"
#include "platform/Error.h"
#include "platform/Progress.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QFile;
class KWNetworkAccess;
class KWNetworkReply;
class QTimer;
struct DCSJobInfo;
struct DCSXmlElement;

// One conversion of one PDF by the cloud conversion service: a token, the
// job, the file uploaded in blocks and committed, the job started and polled
// until it ends, the result downloaded into a new temporary folder. Runs on
// the main thread; every request is asynchronous. Ends with saved() or with
// failed() (once), or silently after cancel(). Its status, detail and bar
// go to runProgress(), whose Cancel cancels the job.
class DCSJobController : public QObject {
    Q_OBJECT
public:
    enum Phase : int {
        NotStarted = 0,
        Preparing = 100,
        Uploading = 200,
        Converting = 300,
        Downloading = 400,
        Exporting = 500, // a local export shows its progress here
        Failing = 600,
        Cancelled = 700,
    };
    static const QString DCSErrorDomain; // "QTVRX"
    static constexpr qint64 DCSErrorCode = 1000;
    static constexpr qint64 DCSUploadMaxBlockSize = 1048576;
    static constexpr quint32 PasswordProtectedResultCode = 0xF00100;

    // Waits that tests shorten; the defaults are the service's own terms.
    struct Timing {
        int minimumPollIntervalMs = 3000;
        int requestTimeoutMs = 120000; // a request that makes no progress this long fails
        int commitRetryDelayMs = 1000;
        int commitAttempts = 3;
    };

    explicit DCSJobController(const DCSServiceConfiguration &configuration, QObject *parent = nullptr);
    ~DCSJobController() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    void setFileToUploadURL(const QUrl &url) { m_fileToUploadURL = url; }
    void setJobTypeID(int jobType) { m_jobTypeID = jobType; }
    void setPageCount(quint64 pages) { m_pageCount = pages; }

    // Begins the job; its end is announced by saved() or failed().
    bool start();
    // Ends the job at once; the service is asked to cancel it when it has one.
    void cancel();
    // Reports `error` (the first one only) and cancels.
    void postError(const platform::Error &error);
    // Shows a local export instead of a job: status "Exporting", progress
    // undetermined until the export counts its pages in runProgress();
    // cancel() stops it as a job.
    void doLocalExport();

    int phase() const { return m_phase; }
    QString jobID() const { return m_jobID; }
    platform::Error jobError() const { return m_jobError; }
    QString statusDetail() const { return m_statusDetail; }
    double progress() const { return m_progress; }
    bool progressIndeterminate() const { return m_progressIndeterminate; }
    double currentEstimate() const { return m_currentEstimate; }
    // What the job shows while it runs: the status with the detail on the
    // lines below, and the bar (a total of 0 while undetermined).
    platform::Progress &runProgress() { return m_runProgress; }

    // The conversions the service offers, titles (localized) and job types
    // pairwise by index.
    static QStringList conversionTitles();
    static QList<int> conversionTags();
    // Result file extension by service job type; empty outside the table.
    static QString downloadExtension(int jobType);
    // UTF-8 bytes, unreserved characters kept, the rest %XX in upper case.
    static QString urlEscape(const QString &text);
    // "P0Y0M0DT0H0M<max(60, 10 x pages)>S".
    static QString timeToLive(quint64 pages);
    // The enabled language codes joined by ",", or "LANG_ALL".
    static QString languageList(const QVariantList &convertLanguages);
    // "H:MM:SS", the hours unbounded.
    static QString elapsedTimeFor(double seconds);
    // The running estimate after a status reply: the first one raised to 10 s
    // a page, later ones only raising it.
    static double nextEstimate(double current, double estimated, quint64 pages);

    void setStatusDetail(const QString &text);
    void setProgress(double value);
    void setProgressIndeterminate(bool value);

signals:
    void saved(const QUrl &url);
    void failed(const platform::Error &error);

private:
    using XmlHandler = std::function<void(const DCSXmlElement &root)>;

    void getDCSWrapToken();
    void createJob();
    void getUploadURLs();
    void uploadNextBlock();
    void commitUploadedBlocks();
    void startJob();
    void updateStatus();
    void handleJobInfo(const DCSJobInfo &info);
    void getDownloadURLs();
    void downloadFile(const QUrl &url);
    void writeResult(const QByteArray &data);

    KWNetworkReply *send(KWNetworkReply *reply);
    // A job-endpoint request; `handler` gets the reply's root element. A
    // timeout of 0 is the job's own.
    void jobRequest(const QString &operation, const QList<std::pair<QString, QString>> &parameters,
                    const XmlHandler &handler, int timeoutMs = 0);
    // The error of a reply that got no HTTP answer; null when it got one.
    platform::Error transportError(KWNetworkReply *reply) const;
    // Reports that error; true when there was one.
    bool reportTransportError(KWNetworkReply *reply);
    void abortTransfers();
    void stopElapsedTimer();
    void elapsedTimerFired();
    void setStatusString(const QString &text);
    void showStatus();
    void showProgress();
    void dcsLog(const QString &message) const;
    bool isDone() const { return m_phase == Cancelled || !m_jobError.isNull(); }
    QString fileName() const;

    DCSServiceConfiguration m_configuration;
    Timing m_timing;
    KWNetworkAccess *m_network;
    QList<QPointer<KWNetworkReply>> m_transfers;
    QTimer *m_pollTimer;
    QTimer *m_commitRetryTimer;
    QTimer *m_elapsedTimer;

    QUrl m_fileToUploadURL;
    int m_jobTypeID = 0;
    quint64 m_pageCount = 0;
    QString m_wrapToken;
    QString m_jobID;
    QString m_baseUploadURLString;
    std::unique_ptr<QFile> m_uploadInput;
    QStringList m_blockIDs;
    int m_commitAttempts = 0;
    qint64 m_totalUploadSize = 0;
    qint64 m_bytesUploadedBefore = 0; // by finished upload requests
    QDateTime m_startTime;
    double m_currentEstimate = 0;

    int m_phase = NotStarted;
    platform::Error m_jobError;
    QString m_statusString;
    QString m_statusDetail;
    double m_progress = 0;
    bool m_progressIndeterminate = false;
    platform::Progress m_runProgress;
};
