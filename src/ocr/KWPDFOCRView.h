#pragma once

#include "ocr/OCRFormItem.h"
#include "ocr/OCRTextRun.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace ledrin {
class OCRFrameReader;
class OCRTextMeasurer;
}
class QTemporaryDir;
namespace platform {
class Progress;
}

// The client of one recognition process (the helper program LedrinOCR).
// Used on the thread that made it (the helper ends with that thread): it
// launches the helper, sends recognition or conversion requests as framed
// CBOR over the helper's stdin/stdout, serves the helper's progress and
// cancel calls while it waits, and keeps the last reply's text runs or form
// items.
//
// Time-outs: a request fails when the helper stays silent for the request
// time-out; every progress call starts it again, so a large page that keeps
// reporting never times out while a hung helper always does.
class KWPDFOCRView
{
public:
    enum Result { NoReply = 0, Replied = 1, Failed = 2 };

    static constexpr int DefaultHandshakeTimeout = 30 * 1000;
    static constexpr int RecognizeTimeout = 120 * 1000;
    static constexpr int ConvertTimeout = 600 * 1000;
    // The largest converted file read back.
    static constexpr qint64 MaxConvertedFileSize = 256 * 1024 * 1024;

    explicit KWPDFOCRView(const QRectF &frame = {});
    ~KWPDFOCRView();
    KWPDFOCRView(const KWPDFOCRView &) = delete;
    KWPDFOCRView &operator=(const KWPDFOCRView &) = delete;

    // Where the helper's progress goes (the page's percent of 100, or the
    // pages converted of those sent) and whose Cancel it is answered; read
    // and written on this link's thread, so `progress` is one any thread
    // may use.
    void setProgress(platform::Progress *progress) { m_progress = progress; }
    // Called on this link's thread with the process number of each helper
    // that answered its handshake.
    void setLaunchObserver(std::function<void(qint64 processId)> observer) { m_launchObserver = std::move(observer); }
    void setBitmap(const QImage &bitmap) { m_bitmap = bitmap; }
    void setDetectFormFields(bool detect) { m_detectFormFields = detect; }
    // The quarter turns, clockwise as shown, that stand the page's picture
    // upright: the helper reads the bitmap so turned first.
    void setUprightTurns(int quarters) { m_uprightTurns = quarters & 3; }
    void setPageNumberInDocument(quint32 page) { m_pageNumberInDocument = page; }
    quint32 pageNumberInDocument() const { return m_pageNumberInDocument; }
    void setFrame(const QRectF &frame) { m_frame = frame; }
    void setTextMeasurer(std::shared_ptr<const ledrin::OCRTextMeasurer> measurer);
    // Limits in milliseconds: the wait for the helper's first call, and the
    // silence that fails a request (0 keeps 120 s / 600 s).
    void setTimeouts(int handshakeMs, int requestMs);

    // Runs one recognition request with the helper in `folder`.
    int recognizeUsingPluginsPath(const QString &folder);
    // 1 when a reply was read, 0 when none came or it was unreadable, 2 when
    // the exchange failed (time-out, broken link, helper gone).
    int recognize(const QRectF &rect = {});
    // One conversion of the PDF bytes to `format`; on 1 the converted file's
    // bytes go to `data` when it could be read.
    int convertDocument(const QByteArray &pdf, int pageCount, const QString &format,
                        const QString &pluginsPath, QByteArray *data);

    QList<ledrin::OCRTextRun> collectStringsAndRects() const { return m_stringsAndRects; }
    QList<ledrin::OCRFormItem> collectFormFields() const { return m_formFields; }
    int ocrResult() const { return m_ocrResult; }
    QByteArray ocrXMLData() const { return m_ocrXMLData; }
    double autoDeskewRotation() const { return m_autoDeskewRotation; }
    QSizeF bitmapSize() const { return m_bitmapSize; }
    // The quarter turns, clockwise as shown, of the bitmap as the helper
    // read it: the runs and items are in its points.
    int readingTurns() const { return m_readingTurns; }
    // The points of a bitmap of `size` points turned by `quarters` to the
    // bitmap's own (y up, both).
    static QTransform turnedToBitmap(int quarters, const QSizeF &size);

    // Whether the helper answered its handshake and still runs, the link
    // neither stopped nor aborted: it takes another request.
    bool isRunning() const;
    // Takes the link down (asks the helper to quit); true once stopped.
    bool stop();
    // stop(), then ends the helper if it still runs.
    void cancel();
    // From any thread: the request under way (or the launch) fails
    // within a fraction of a second, as if the link broke.
    void abort() { m_aborted.storeRelaxed(1); }

    QString connectionName() const { return m_connectionName; }
    // The private folder of this view's exchange files.
    QString exchangeFolder() const;
    // The launch failure, shown by the caller ("Unable to Launch OCR Process").
    QString launchError() const { return m_launchError; }

    static void beginOCRAction() {}

    // The bookkeeping of running helpers, so quitting can end them all.
    static void addOCRConnection(QProcess *process);
    static void removeOCRConnection(QProcess *process);
    static int openOCRConnectionCount();
    // Kills (signal 9) every helper that still runs and forgets them all;
    // processes that already ended are never signalled.
    static void killAllOCRConnections();

    // How many helpers may run at once (the width of the recognition road).
    static int maxProcessesFor(int processorCount);
    static int maxProcesses();

    // "convertLanguages" records with "languageEnum" added from the code.
    static QVariantList conversionLanguagePrefs(const QVariantList &records);
    static int languageEnum(const QString &code); // 0 when unknown

    static void OCRLog(const QString &text);

private:
    bool launchProcess();
    // Reads and serves frames until `done` holds; false on silence for
    // `silenceMs`, a broken stream or the helper's end.
    bool pump(const std::function<bool()> &done, int silenceMs);
    void serveCall(const QCborMap &call, bool *progressed);
    bool send(const QCborMap &frame);
    // doRecognize: with null: the helper quits.
    void sendQuit();
    // Sends `op` and waits for its reply.
    bool call(const QString &op, const QCborValue &args, QCborValue *result, int silenceMs);
    bool writeExchangeFile(const QString &name, const char *bytes, qint64 size);
    void eraseDataFile();
    void takeDown();
    QCborMap recognitionRequest(const QImage &image);
    bool readRecognitionReply(const QCborValue &reply);

    platform::Progress *m_progress = nullptr;
    std::function<void(qint64)> m_launchObserver;
    QImage m_bitmap;
    QRectF m_frame;
    QString m_pluginsPath;
    QString m_connectionName;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<ledrin::OCRFrameReader> m_reader;
    std::shared_ptr<const ledrin::OCRTextMeasurer> m_measurer;
    bool m_launched = false;
    bool m_linked = false;
    bool m_stopped = false;
    QAtomicInt m_aborted;
    QString m_launchError;
    qint64 m_nextCallId = 0;
    QCborValue m_reply;
    bool m_gotReply = false;
    int m_handshakeTimeout = DefaultHandshakeTimeout;
    int m_requestTimeout = 0;
    quint32 m_lastProgress = 0;
    quint32 m_lastPagesConverted = 0;
    quint32 m_pagesToConvert = 0;
    QSizeF m_bitmapSize;
    QString m_datafileName;
    bool m_detectFormFields = false;
    quint32 m_pageNumberInDocument = 0;
    QList<ledrin::OCRTextRun> m_stringsAndRects;
    int m_ocrResult = 0;
    QByteArray m_ocrXMLData;
    QList<ledrin::OCRFormItem> m_formFields;
    double m_autoDeskewRotation = 0;
    int m_uprightTurns = 0;
    int m_readingTurns = 0;
};
