/*
 * Recognizes the text of a page picture, or converts a PDF, in a helper process that each view
 * starts at most once. The bulk data goes through a file in a private temporary folder; requests,
 * answers and the helper's own calls travel as CBOR frames over its standard input and output. A
 * request launches the helper if needed, writes the file, sends a call and pumps frames until the
 * reply comes, serving progress and cancel queries meanwhile. Once stopped or taken down, a view
 * starts no other helper. The list of running helpers is shared by all views and guarded by a
 * mutex.
 */
#include "ocr/KWPDFOCRView.h"

#include "ocr/OCRFrameReader.h"
#include "ocr/OCRResultReader.h"
#include "ocr/OCRTextMeasurer.h"
#include "platform/Progress.h"
#include "platform/UserDefaults.h"

#include <QAtomicInt>
#include <QCborArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <climits>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using ledrin::OCRFrameReader;
using ledrin::OCRResultReader;
using ledrin::OCRTextMeasurer;

namespace {

// Numbers the views of this process, so that their connection names differ.
QAtomicInt connectionCount;

QMutex &connectionsMutex()
{
    static QMutex mutex;
    return mutex;
}

// Callers hold connectionsMutex() while they use the list. The guarded pointers turn null when a
// process object is deleted.
QList<QPointer<QProcess>> &connections()
{
    static QList<QPointer<QProcess>> list;
    return list;
}

// The order is part of the protocol: languageEnum() takes the position plus one as the number, so
// LANG_ENG is 1 and LANG_FRE is 2. Inserting or moving an entry renumbers those after it.
const QStringList &languageCodes()
{
    static const QStringList codes = {
        "LANG_ENG", "LANG_FRE", "LANG_DUT", "LANG_NOR", "LANG_SWE", "LANG_FIN", "LANG_DAN", "LANG_ICE", "LANG_POR",
        "LANG_SPA", "LANG_CAT", "LANG_GAL", "LANG_ITA", "LANG_MAL", "LANG_GRE", "LANG_POL", "LANG_CZH", "LANG_SLK",
        "LANG_HUN", "LANG_SLN", "LANG_CRO", "LANG_ROM", "LANG_ALB", "LANG_TUR", "LANG_EST", "LANG_LAT", "LANG_LIT",
        "LANG_ESP", "LANG_SRL", "LANG_SRB", "LANG_MAC", "LANG_MOL", "LANG_BUL", "LANG_BEL", "LANG_UKR", "LANG_RUS",
        "LANG_CHE", "LANG_KAB", "LANG_AFR", "LANG_AYM", "LANG_BAS", "LANG_BEM", "LANG_BLA", "LANG_BRE", "LANG_BRA",
        "LANG_BUG", "LANG_CHA", "LANG_CHU", "LANG_COR", "LANG_CRW", "LANG_ESK", "LANG_FAR", "LANG_FIJ", "LANG_FRI",
        "LANG_FRU", "LANG_GLI", "LANG_GLS", "LANG_GAN", "LANG_GUA", "LANG_HAN", "LANG_HAW", "LANG_IDO", "LANG_IND",
        "LANG_INT", "LANG_KAS", "LANG_KAW", "LANG_KIK", "LANG_KON", "LANG_KPE", "LANG_KUR", "LANG_LTN", "LANG_LUB",
        "LANG_LUX", "LANG_MLG", "LANG_MLY", "LANG_MLN", "LANG_MAO", "LANG_MAY", "LANG_MIA", "LANG_MIN", "LANG_MOH",
        "LANG_NAH", "LANG_NYA", "LANG_OCC", "LANG_OJI", "LANG_PAP", "LANG_PID", "LANG_PRO", "LANG_QUE", "LANG_RHA",
        "LANG_ROY", "LANG_RUA", "LANG_RUN", "LANG_SAM", "LANG_SAR", "LANG_SHO", "LANG_SIO", "LANG_SMI", "LANG_SML",
        "LANG_SMN", "LANG_SMS", "LANG_SOM", "LANG_SOT", "LANG_SUN", "LANG_SWA", "LANG_SWZ", "LANG_TAG", "LANG_TAH",
        "LANG_TIN", "LANG_TON", "LANG_TUN", "LANG_VIS", "LANG_WEL", "LANG_WEN", "LANG_WOL", "LANG_XHO", "LANG_ZAP",
        "LANG_ZUL", "LANG_JPN", "LANG_CHS", "LANG_CHT", "LANG_KRN", "LANG_ARB", "LANG_SIZE",
    };
    return codes;
}

bool ocrLogEnabled()
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("OCRLog"));
}

QCborArray pair(double a, double b)
{
    return QCborArray{a, b};
}

} // namespace

// Starts nothing yet; the helper comes with the first request. The second view made in process
// 4711 is named "Ledrin.4711.2", which also names its exchange file.
KWPDFOCRView::KWPDFOCRView(const QRectF &frame)
    : m_frame(frame)
    , m_connectionName(QStringLiteral("Ledrin.%1.%2").arg(QCoreApplication::applicationPid())
                           .arg(connectionCount.fetchAndAddOrdered(1) + 1))
    , m_folder(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ledrin-ocr-XXXXXX")))
    , m_reader(std::make_unique<OCRFrameReader>())
    , m_measurer(OCRTextMeasurer::helvetica())
{
}

KWPDFOCRView::~KWPDFOCRView()
{
    eraseDataFile();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // stop() returns true at once for a view stopped before, and also when its wait ran out,
        // so the state is asked again before deciding to kill.
        if (!stop() || m_process->state() != QProcess::NotRunning)
            takeDown();
    }
    if (m_process)
        removeOCRConnection(m_process.get());
}

void KWPDFOCRView::setTextMeasurer(std::shared_ptr<const OCRTextMeasurer> measurer)
{
    m_measurer = std::move(measurer);
}

void KWPDFOCRView::setTimeouts(int handshakeMs, int requestMs)
{
    // A handshake time of 0 or less means the default. A request time of 0 or less is kept as 0,
    // which lets recognize() and convertDocument() each use their own default.
    m_handshakeTimeout = handshakeMs > 0 ? handshakeMs : DefaultHandshakeTimeout;
    m_requestTimeout = qMax(0, requestMs);
}

QString KWPDFOCRView::exchangeFolder() const
{
    return m_folder->isValid() ? m_folder->path() : QString();
}

void KWPDFOCRView::OCRLog(const QString &text)
{
    if (ocrLogEnabled())
        qInfo().noquote() << QStringLiteral("[OCR] ") + text;
}

// --- the limit and the bookkeeping of running helpers ---

int KWPDFOCRView::maxProcessesFor(int processorCount)
{
    // Leaves two processors to the rest of the system when there are more than two: 8 gives 6 and
    // 3 gives 1, while 2 stays 2. The result is at least 1, even for a count of 0.
    return qMax(1, processorCount > 2 ? processorCount - 2 : processorCount);
}

int KWPDFOCRView::maxProcesses()
{
    return maxProcessesFor(QThread::idealThreadCount());
}

void KWPDFOCRView::addOCRConnection(QProcess *process)
{
    QMutexLocker lock(&connectionsMutex());
    if (process && !connections().contains(process))
        connections().append(process);
}

void KWPDFOCRView::removeOCRConnection(QProcess *process)
{
    QMutexLocker lock(&connectionsMutex());
    connections().removeAll(process);
}

int KWPDFOCRView::openOCRConnectionCount()
{
    QMutexLocker lock(&connectionsMutex());
    int count = 0;
    // A deleted process adds 0; one that is still starting counts as open.
    for (const QPointer<QProcess> &p : connections())
        count += p && p->state() != QProcess::NotRunning;
    return count;
}

void KWPDFOCRView::killAllOCRConnections()
{
    {
        QMutexLocker lock(&connectionsMutex());
        // The list is emptied at once, so the count drops to 0 while the processes may still be
        // ending. No view is told: one that waits in pump() notices that its process has ended and
        // fails its request.
        const QList<QPointer<QProcess>> running = connections();
        connections().clear();
        for (const QPointer<QProcess> &p : running) {
            if (p && p->state() != QProcess::NotRunning)
                p->kill();
        }
    }
}

// --- languages of the conversion request ---

int KWPDFOCRView::languageEnum(const QString &code)
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        const QStringList &codes = languageCodes();
        // Numbers start at 1, so the 0 that the lookup below gives for an unknown code cannot be
        // mistaken for a language.
        for (int i = 0; i < codes.size(); ++i)
            t.insert(codes.at(i), i + 1);
        return t;
    }();
    return table.value(code);
}

// Adds the language number to records that lack it: a languageCode of " LANG_DUT " is trimmed and
// gets 3. A number already present is kept, a record with an unknown code passes unchanged, and
// entries that are not maps are dropped.
QVariantList KWPDFOCRView::conversionLanguagePrefs(const QVariantList &records)
{
    QVariantList out;
    for (const QVariant &v : records) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap record = v.toMap();
        if (!record.contains(QStringLiteral("languageEnum"))) {
            const int number = languageEnum(record.value(QStringLiteral("languageCode")).toString().trimmed());
            if (number > 0)
                record.insert(QStringLiteral("languageEnum"), number);
        }
        out.append(record);
    }
    return out;
}

// --- the link ---

bool KWPDFOCRView::send(const QCborMap &frame)
{
    if (!m_process || m_process->state() != QProcess::Running)
        return false;
    // True means that QProcess took the bytes into its buffer, not that the helper has read them.
    return m_process->write(OCRFrameReader::encode(frame)) > 0;
}

bool KWPDFOCRView::launchProcess()
{
    // One attempt per view: a failed launch is not repeated, and later requests share the first
    // helper. m_linked stays set after the helper has been taken down, which is why callers test
    // m_stopped as well.
    if (m_launched)
        return m_linked;
    m_launched = true;
    if (!m_folder->isValid()) {
        m_launchError = QStringLiteral("no private temporary folder: %1").arg(m_folder->errorString());
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(QDir(m_pluginsPath).filePath(QStringLiteral("LedrinOCR")));
    // Launch arguments: the connection name, "0" (left to the helper) and the
    // port, which the pipes do not need.
    m_process->setArguments({m_connectionName, QStringLiteral("0"), QStringLiteral("-")});
    // Standard output carries the frames, so it is kept apart; what the helper writes to standard
    // error goes to the editor's own.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // One helper runs per worker already: no thread pool inside it (the
    // OpenMP runtime reads this before the helper's main starts).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    m_process->setProcessEnvironment(environment);
    // A helper whose editor is gone, killed included, has no one to answer
    // and ends at once instead of finishing a recognition. The signal comes
    // when the thread that started it ends, which is fine: the helper never
    // outlives the run's work or the conversion that thread runs. An editor
    // that died before the signal was asked for shows as another parent.
    const pid_t editor = ::getpid();
    // Runs in the child between fork and exec, so it makes plain system calls only. The signal is
    // requested before the parent is checked: in the other order, an editor dying between the two
    // steps would go unnoticed.
    m_process->setChildProcessModifier([editor] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != editor)
            ::_exit(127);
    });
    m_process->start();
    if (!m_process->waitForStarted(m_handshakeTimeout)) {
        m_launchError = m_process->errorString();
        OCRLog(QStringLiteral("Failed to launch OCR process due to exception: %1").arg(m_launchError));
        // With no process object left, send(), pump() and the destructor see that there is nothing
        // to talk to or end.
        m_process.reset();
        return false;
    }
    // Registered before the handshake, so killAllOCRConnections() also reaches a helper that has
    // started but not answered yet.
    addOCRConnection(m_process.get());
    // The helper speaks first: its setOCRAppDelegate: call, served inside pump(), sets m_linked.
    // This wait has its own full timeout, so a launch may take up to twice the handshake time.
    if (!pump([this] { return m_linked; }, m_handshakeTimeout)) {
        m_launchError = QStringLiteral("the recognition process did not answer");
        OCRLog(m_launchError);
        takeDown();
        return false;
    }
    if (m_launchObserver)
        m_launchObserver(m_process->processId());
    return true;
}

// Serves a call the helper makes while a request of ours is pending. `progressed` is set for
// progress reports, and pump() then restarts its silence limit.
void KWPDFOCRView::serveCall(const QCborMap &call, bool *progressed)
{
    const QString op = call.value(QStringLiteral("op")).toString();
    const QCborValue id = call.value(QStringLiteral("id"));
    const QCborValue args = call.value(QStringLiteral("args"));
    const auto cancelled = [this] { return m_progress && m_progress->isCancelled(); };
    // Progress outside its range is ignored rather than shown.
    const auto count = [&](qint64 max, quint32 *value) {
        // A value that is no number becomes -1 and is refused, and the negated test below refuses
        // NaN too. With a maximum of 100, 42.7 is taken as 42 and 101 is ignored.
        const double d = args.isInteger() ? double(args.toInteger()) : args.toDouble(-1);
        if (!(d >= 0 && d <= double(max)))
            return false;
        *value = quint32(d);
        return true;
    };
    QCborValue answer;
    if (op == QLatin1String("setOCRAppDelegate:")) {
        // This is the handshake launchProcess() waits for; it gets no answer.
        m_linked = true;
        return;
    } else if (op == QLatin1String("updateProgressPercent:")) {
        *progressed = true;
        quint32 value = 0;
        // Progress moves forward only: after 40, a report of 35 changes nothing shown, though it
        // still counts as a sign of life.
        if (count(100, &value) && value > m_lastProgress) {
            if (m_progress)
                m_progress->setCountOfTotal(value, 100);
            m_lastProgress = value;
        }
        // Cancelling reaches the helper this way: each progress report is answered with whether
        // the user has cancelled.
        answer = cancelled();
    } else if (op == QLatin1String("updatePagesConverted:")) {
        *progressed = true;
        quint32 value = 0;
        // The limit is the page count given to convertDocument(); with 0 pages no report gets
        // through.
        if (count(m_pagesToConvert, &value) && value > m_lastPagesConverted) {
            if (m_progress)
                m_progress->setCountOfTotal(value, m_pagesToConvert);
            m_lastPagesConverted = value;
        }
        answer = cancelled();
    } else if (op == QLatin1String("isCanceled")) {
        answer = cancelled();
    }
    // An operation not known here is answered with an undefined result, so that the helper is not
    // left waiting. A call without an integer id gets no answer.
    if (id.isInteger())
        send(QCborMap{{QStringLiteral("re"), id}, {QStringLiteral("result"), answer}});
}

// Handles incoming frames until `done` holds. Returns false on unreadable data, when the helper
// ends, on an abort, or after `silenceMs` without a progress report; the limit is on silence, not
// on the whole run.
bool KWPDFOCRView::pump(const std::function<bool()> &done, int silenceMs)
{
    QDeadlineTimer deadline(silenceMs);
    for (;;) {
        // Frames already received are handled before the failure checks below, so a reply that
        // arrived just before the helper ended still counts.
        while (m_reader->hasFrame()) {
            const QCborMap frame = m_reader->takeFrame();
            if (frame.contains(QStringLiteral("op"))) {
                bool progressed = false;
                serveCall(frame, &progressed);
                if (progressed)
                    deadline.setRemainingTime(silenceMs);
            } else if (frame.value(QStringLiteral("re")).toInteger(-1) == m_nextCallId && m_nextCallId > 0) {
                // Only the reply to the current call is taken; a late one to an earlier call is
                // dropped. During the handshake the id is still 0 and no reply matches.
                m_reply = frame.value(QStringLiteral("result"));
                m_gotReply = true;
            }
            if (done())
                return true;
        }
        if (done())
            return true;
        if (m_reader->failed()) {
            OCRLog(QStringLiteral("unreadable data from the recognition process: %1").arg(m_reader->error()));
            return false;
        }
        if (!m_process || m_process->state() == QProcess::NotRunning) {
            // The pipe may still hold output written before the helper ended. It is worth another
            // round only if it completes a frame.
            if (m_process && m_reader->feed(m_process->readAllStandardOutput()) && m_reader->hasFrame())
                continue;
            OCRLog(QStringLiteral("the recognition process ended"));
            return false;
        }
        if (m_aborted.loadRelaxed()) {
            OCRLog(QStringLiteral("the link to the recognition process was cancelled"));
            return false;
        }
        if (deadline.hasExpired()) {
            OCRLog(QStringLiteral("the recognition process was silent for %1 seconds").arg(silenceMs / 1000.0));
            return false;
        }
        // Waits in slices of at most 200 ms, so that the abort flag and the deadline are looked at
        // again: 5000 ms left waits 200, 120 waits 120. The lower bound keeps 0 or a negative rest
        // from becoming no wait or an endless one.
        m_process->waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 200)));
        m_reader->feed(m_process->readAllStandardOutput());
    }
}

bool KWPDFOCRView::call(const QString &op, const QCborValue &args, QCborValue *result, int silenceMs)
{
    // The new id comes first and the old reply is cleared, so pump() cannot finish on an answer
    // from before. The call blocks until the reply is there, and `result` is left alone on
    // failure.
    const qint64 id = ++m_nextCallId;
    m_gotReply = false;
    m_reply = QCborValue();
    if (!send(QCborMap{{QStringLiteral("op"), op}, {QStringLiteral("id"), id}, {QStringLiteral("args"), args}}))
        return false;
    if (!pump([this] { return m_gotReply; }, silenceMs))
        return false;
    *result = m_reply;
    return true;
}

bool KWPDFOCRView::writeExchangeFile(const QString &name, const char *bytes, qint64 size)
{
    // The views' file names repeat from request to request, so the previous file has to go before
    // NewOnly can succeed.
    eraseDataFile();
    const QString path = QDir(m_folder->path()).filePath(name);
    QFile file(path);
    // The folder is ours alone (0700); NewOnly refuses anything already there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // Noted after the open, so eraseDataFile() does not remove a file that was already there, but
    // before the write, so a half-written one is removed.
    m_datafileName = path;
    return file.write(bytes, size) == size && file.flush();
}

void KWPDFOCRView::eraseDataFile()
{
    if (!m_datafileName.isEmpty())
        QFile::remove(m_datafileName);
    m_datafileName.clear();
}

void KWPDFOCRView::takeDown()
{
    // Final for this view: later requests return NoReply. The process object stays, and its state
    // then reads NotRunning.
    m_stopped = true;
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            // Waits without a limit, since a killed process cannot refuse to end.
            m_process->waitForFinished(-1);
        }
        removeOCRConnection(m_process.get());
    }
}

bool KWPDFOCRView::isRunning() const
{
    return m_linked && !m_stopped && !m_aborted.loadRelaxed() && m_process
           && m_process->state() == QProcess::Running;
}

void KWPDFOCRView::sendQuit()
{
    // A doRecognize: with null arguments asks the helper to quit; a real request sends a map, even
    // if empty. Nobody waits for a reply, and the new id keeps one from being taken for the
    // previous call's.
    ++m_nextCallId;
    send(QCborMap{{QStringLiteral("op"), QStringLiteral("doRecognize:")},
                  {QStringLiteral("id"), m_nextCallId},
                  {QStringLiteral("args"), QCborValue(nullptr)}});
}

bool KWPDFOCRView::stop()
{
    if (m_stopped)
        return true;
    m_stopped = true;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        sendQuit();
        // Closes the helper's input once the quit request is written, so the helper also sees the
        // end of its input.
        m_process->closeWriteChannel();
        m_process->waitForFinished(m_handshakeTimeout);
    }
    // A helper still running after the wait stays listed, so that it is counted and
    // killAllOCRConnections() can end it.
    if (m_process && m_process->state() == QProcess::NotRunning)
        removeOCRConnection(m_process.get());
    return true;
}

void KWPDFOCRView::cancel()
{
    // No wait for a helper that may be busy or hung: ask it to quit, then end it.
    if (!m_stopped && m_process && m_process->state() == QProcess::Running) {
        sendQuit();
        // QProcess writes its buffer from the event loop or from a wait; a wait of 0 gives the
        // quit request one chance to leave without blocking.
        m_process->waitForBytesWritten(0);
    }
    takeDown();
}

// --- requests ---

QCborMap KWPDFOCRView::recognitionRequest(const QImage &image)
{
    // A picture without a resolution counts as 72 dots per inch, one point per pixel; a missing
    // vertical resolution follows the horizontal one.
    const double dpm = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 72 / 0.0254;
    const double dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : dpm;
    // Pixels to metres to inches to points: 2480 pixels at 11811 dots per metre are about 595
    // points. Kept in a member because readRecognitionReply() needs the height.
    m_bitmapSize = QSizeF(image.width() / dpm / 0.0254 * 72, image.height() / dpmY / 0.0254 * 72);
    const QVariantList languages =
        platform::UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("ocrLanguages"));
    QCborMap request;
    request.insert(QStringLiteral("frame"), QCborArray{m_frame.x(), m_frame.y(), m_frame.width(), m_frame.height()});
    // The path of the exchange file, not the samples, so writeExchangeFile() must have run before.
    request.insert(QStringLiteral("data"), m_datafileName.toUtf8());
    request.insert(QStringLiteral("bitmapsize"), pair(m_bitmapSize.width(), m_bitmapSize.height()));
    request.insert(QStringLiteral("pixelsize"), QCborArray{image.width(), image.height()});
    // The true row length with QImage's padding, which can exceed width times bytes per pixel.
    request.insert(QStringLiteral("bytesperrow"), image.bytesPerLine());
    request.insert(QStringLiteral("bitsperpixel"), image.depth());
    request.insert(QStringLiteral("ocrLanguagePrefs"), QCborArray::fromVariantList(languages));
    request.insert(QStringLiteral("detectFormFields"), m_detectFormFields);
    request.insert(QStringLiteral("uprightTurns"), m_uprightTurns);
    request.insert(QStringLiteral("pageNumberInDocument"), qint64(m_pageNumberInDocument));
    request.insert(QStringLiteral("ocrLogEnabled"), ocrLogEnabled());
    return request;
}

bool KWPDFOCRView::readRecognitionReply(const QCborValue &reply)
{
    if (!reply.isMap())
        return false;
    const QCborMap map = reply.toMap();
    const QCborValue result = map.value(QStringLiteral("ocrResult"));
    const QCborValue xml = map.value(QStringLiteral("ocrXMLData"));
    const QCborValue slope = map.value(QStringLiteral("slope"));
    const QCborValue orientation = map.value(QStringLiteral("orientation"));
    // The whole reply is checked before anything is stored, so a refused one changes no member.
    // The result code is required; XML, slope and orientation may be missing, and orientation
    // counts quarter turns from 0 to 3.
    if (!result.isInteger() || !(xml.isByteArray() || xml.isString() || xml.isUndefined())
        || !(slope.isDouble() || slope.isInteger() || slope.isUndefined())
        || !(orientation.isUndefined() || (orientation.isInteger() && orientation.toInteger() >= 0
                                           && orientation.toInteger() <= 3)))
        return false;
    m_ocrResult = int(std::clamp<qint64>(result.toInteger(), INT_MIN, INT_MAX));
    // Accepts an integer as well as a double; a missing slope gives 0.
    m_autoDeskewRotation = slope.toDouble(slope.toInteger());
    m_readingTurns = int(orientation.toInteger(0));
    m_ocrXMLData = xml.isString() ? xml.toString().toUtf8() : xml.toByteArray();
    // The height of the bitmap as it was read.
    const double height = m_readingTurns % 2 ? m_bitmapSize.width() : m_bitmapSize.height();
    // An odd number of quarter turns swaps the sides: a bitmap of 595 by 842 points read after one
    // turn is 595 high. The reader gets that height, and the XML is read either for form fields or
    // for text, not both.
    if (m_detectFormFields)
        m_formFields = OCRResultReader::collectFormFieldsFromData(m_ocrXMLData, height);
    else
        m_stringsAndRects = OCRResultReader::collectStringsAndRectsFromData(m_ocrXMLData, height, *m_measurer);
    return true;
}

// Maps points of the turned picture back to the bitmap as it was. For one turn of a 595 by 842
// bitmap, the turned origin (0, 0) maps to (595, 0). The mask takes any count: 5 is 1 and -1 is 3.
QTransform KWPDFOCRView::turnedToBitmap(int quarters, const QSizeF &size)
{
    // Clockwise as shown is clockwise in points, y up, too.
    const QTransform turn = QTransform().rotate(-90.0 * (quarters & 3));
    // The turn about the origin moves the page to negative coordinates, here y from -595 to 0;
    // shifting by the box's corner brings it back to start at (0, 0) before inverting.
    const QRectF box = turn.mapRect(QRectF(QPointF(0, 0), size));
    return (turn * QTransform::fromTranslate(-box.x(), -box.y())).inverted();
}

int KWPDFOCRView::recognizeUsingPluginsPath(const QString &folder)
{
    // Takes effect only before the first launch; a helper already running is kept.
    m_pluginsPath = folder;
    return recognize(m_frame);
}

// Returns NoReply when there is no usable helper or its answer has the wrong form, Failed when the
// file or the call failed, else Replied. The recognition's own result code is in m_ocrResult.
int KWPDFOCRView::recognize(const QRectF &)
{
    m_lastProgress = 0;
    if (!launchProcess() || m_stopped)
        return NoReply;
    QCborMap request;
    if (!m_bitmap.isNull()) {
        // Grey stays 8 bits; anything else goes as 32 bits, R G B X in memory order.
        const QImage image = m_bitmap.depth() == 8 && m_bitmap.isGrayscale()
                                 ? m_bitmap.convertToFormat(QImage::Format_Grayscale8)
                                 : m_bitmap.convertToFormat(QImage::Format_RGBX8888);
        // Written from the picture itself: a copy of a page's samples is
        // megabytes of fresh memory for nothing.
        const qint64 size = qint64(image.bytesPerLine()) * image.height();
        // The size is multiplied in 64 bits: 20000 rows of 160000 bytes make 3200000000, more than
        // an int holds.
        if (!writeExchangeFile(m_connectionName, reinterpret_cast<const char *>(image.constBits()), size)) {
            OCRLog(QStringLiteral("failed on OCR recognize: creating bitmap copy and writing data for process %1")
                       .arg(size));
            eraseDataFile();
            return Failed;
        }
        request = recognitionRequest(image);
    }
    // Cleared before the call, so that a failure does not leave the text or fields of an earlier
    // page.
    m_stringsAndRects.clear();
    m_formFields.clear();
    m_readingTurns = 0;
    QCborValue reply;
    const int timeout = m_requestTimeout > 0 ? m_requestTimeout : RecognizeTimeout;
    if (!call(QStringLiteral("doRecognize:"), request, &reply, timeout)) {
        OCRLog(QStringLiteral("failed on OCR recognize: collecting data from external process %1")
                   .arg(m_bitmap.isNull() ? -1 : m_bitmap.sizeInBytes()));
        eraseDataFile();
        // After a failed call the helper may be hung or still busy with this page, so it is ended
        // rather than given another request.
        takeDown();
        return Failed;
    }
    const bool read = readRecognitionReply(reply);
    // Erased only now, because the helper may read the file at any time until it replies.
    eraseDataFile();
    return read ? Replied : NoReply;
}

int KWPDFOCRView::convertDocument(const QByteArray &pdf, int pageCount, const QString &format,
                                  const QString &pluginsPath, QByteArray *data)
{
    // Upper bound for the helper's page reports; a negative count becomes 0.
    m_pagesToConvert = quint32(qMax(0, pageCount));
    m_lastPagesConverted = 0;
    if (!pluginsPath.isEmpty())
        m_pluginsPath = pluginsPath;
    m_lastProgress = 0;
    if (!launchProcess() || m_stopped || format.isEmpty())
        return NoReply;
    if (!writeExchangeFile(m_connectionName + QStringLiteral(".pdf"), pdf.constData(), pdf.size())) {
        eraseDataFile();
        return Failed;
    }
    const QVariantList languages =
        platform::UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("convertLanguages"));
    QCborMap request;
    request.insert(QStringLiteral("data"), m_datafileName.toUtf8());
    // Conversion has its own language setting, and its records are completed with language
    // numbers, unlike those sent for recognition.
    request.insert(QStringLiteral("ocrLanguagePrefs"), QCborArray::fromVariantList(conversionLanguagePrefs(languages)));
    request.insert(QStringLiteral("ocrLogEnabled"), ocrLogEnabled());
    request.insert(QStringLiteral("conversion"), format);
    QCborValue reply;
    const int timeout = m_requestTimeout > 0 ? m_requestTimeout : ConvertTimeout;
    if (!call(QStringLiteral("doConvertDocument:"), request, &reply, timeout)) {
        eraseDataFile();
        takeDown();
        return Failed;
    }
    eraseDataFile();
    if (!reply.isMap())
        return NoReply;
    // The helper names the converted file: read it only from our own folder.
    const QString path = reply.toMap().value(QStringLiteral("convertedDataPath")).toString();
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        // Canonical paths on both sides resolve links and "..", so a temporary folder reached
        // through a link still matches. A file anywhere else is neither read nor removed.
        const bool ours = info.isFile() && !info.isSymLink()
                          && info.canonicalPath() == QFileInfo(m_folder->path()).canonicalFilePath();
        if (ours) {
            QFile file(path);
            // A file over the size limit, or one nobody asked the data of, is not read but still
            // removed below.
            if (data && info.size() <= MaxConvertedFileSize && file.open(QIODevice::ReadOnly))
                *data = file.readAll();
            file.close();
            QFile::remove(path);
        }
    }
    // Says that the helper answered with a map, not that a file came: `data` is left as it was
    // when none was read.
    return Replied;
}
