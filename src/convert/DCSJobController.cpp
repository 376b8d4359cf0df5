/*
 * Runs a conversion as a chain of asynchronous requests, where the answer to one step starts the
 * next, directly or through a timer. The job steps go through jobRequest(), which adds the token
 * and parses the XML answer, while the token, block, commit and download requests are built by
 * hand; both kinds are registered by send() so that abortTransfers() can stop them. m_phase and
 * m_jobError are the shared state: the request steps check them on entry, because a cancel or an
 * error may come between two steps. Errors go through postError(), which announces the failure and
 * then calls cancel(). The order is fixed, since the token, job ID, upload address and block list
 * each come from an earlier step.
 */
#include "convert/DCSJobController.h"

#include "convert/DCSJobInfo.h"
#include "convert/DCSXmlElement.h"
#include "foundation/KWLogging.h"
#include "foundation/KWNetworkAccess.h"
#include "foundation/KWNetworkReply.h"
#include "foundation/RZLocalizedString.h"
#include "platform/FileWriting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>

const QString DCSJobController::DCSErrorDomain = QStringLiteral("QTVRX");

namespace {

// A job-endpoint reply larger than this is no reply of the service.
constexpr qint64 MaximumReplySize = 4 * 1024 * 1024;
// A poll interval the service asks for is honoured up to this.
constexpr double LongestPollInterval = 3600;

// Sent as x-ms-version with the block and the block-list requests, so both are handled under the
// same storage protocol version.
const QByteArray StorageVersion = "2009-09-19";

// The description is localized here, so callers pass the plain English key; the suggestion is
// taken as it is and has to arrive localized and with its arguments filled in.
platform::Error makeError(qint64 code, const QString &description, const QString &suggestion)
{
    return platform::Error(DCSJobController::DCSErrorDomain, code,
                           QVariantMap{{platform::Error::LocalizedDescriptionKey, RZLocalizedString(description)},
                                       {platform::Error::LocalizedRecoverySuggestionKey, suggestion}});
}

platform::Error conversionFailed(const QString &suggestion = RZLocalizedString(QStringLiteral("An unexpected error occurred")))
{
    return makeError(DCSJobController::DCSErrorCode, QStringLiteral("Conversion failed"), suggestion);
}

// A token goes into a quoted header value: printable ASCII without quotes.
bool isUsableToken(const QString &token)
{
    // The strict bounds leave 0x21 to 0x7e, so a space, a line break or a non-ASCII character
    // rejects the token too. That is also why the toLatin1() in jobRequest() loses nothing.
    return !token.isEmpty() && std::all_of(token.begin(), token.end(), [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') && c != QLatin1Char('\\');
    });
}

// The token endpoint's refusal, in words: what it said when that is a
// short plain text, else what to check.
platform::Error signInRefused(int status, const QByteArray &body)
{
    const QString description = status == 401 || status == 403
        ? QStringLiteral("The conversion service did not accept the account name or password.")
        : QStringLiteral("The conversion service could not be signed in to.");
    // simplified() turns line breaks and runs of blanks into single spaces, so a short answer of
    // several lines still passes the isPrint() test below. A '<' rules out HTML and XML pages, and
    // a text of more than 300 characters gives way to the status number.
    QString said = QString::fromUtf8(body).simplified();
    const bool plain = !said.isEmpty() && said.size() <= 300 && !said.contains(QLatin1Char('<'))
        && std::all_of(said.begin(), said.end(), [](QChar c) { return c.isPrint(); });
    const QString suggestion = plain
        ? RZLocalizedString(QStringLiteral("The service answered: %1")).arg(said)
        : RZLocalizedString(QStringLiteral("The service answered with status %1. Check the account with "
                                           "Service Account in the Export dialog."))
              .arg(status);
    return makeError(DCSJobController::DCSErrorCode, description, suggestion);
}

} // namespace

DCSJobController::DCSJobController(const DCSServiceConfiguration &configuration, QObject *parent)
    : QObject(parent),
      m_configuration(configuration),
      m_network(new KWNetworkAccess(this)),
      m_pollTimer(new QTimer(this)),
      m_commitRetryTimer(new QTimer(this)),
      m_elapsedTimer(new QTimer(this))
{
    // Single shot, because a poll is armed only when the previous answer has been handled; a
    // repeating timer could send a second GetJobInfo while the first is still open.
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer, &QTimer::timeout, this, &DCSJobController::updateStatus);
    m_commitRetryTimer->setSingleShot(true);
    connect(m_commitRetryTimer, &QTimer::timeout, this, &DCSJobController::commitUploadedBlocks);
    m_elapsedTimer->setInterval(1000);
    connect(m_elapsedTimer, &QTimer::timeout, this, &DCSJobController::elapsedTimerFired);
    // The progress object's Cancel and a direct call of cancel() take the same path, so both stop
    // the requests and the timers.
    m_runProgress.setCancellable(true);
    connect(&m_runProgress, &platform::Progress::cancelled, this, &DCSJobController::cancel);
}

DCSJobController::~DCSJobController()
{
    // Handlers hold a bare `this`, so open replies are disconnected while the members they use
    // still exist. A CancelJob request still under way is aborted here as well.
    abortTransfers();
}

// --- Tables and texts ----------------------------------------------------------------

namespace {

// The title is a localization key; the job type is the number sent as jobTypeId and also the index
// into the table of downloadExtension().
struct Conversion {
    const char *title;
    int jobType;
};
// Titles and tags are both read from these rows in order, which keeps the two lists aligned by
// index. The array size must follow the number of rows: a size too large would add rows with a
// null title and job type 0.
constexpr std::array<Conversion, 16> Conversions{{
    {"Word 2007 Document (DOCX)", 13},
    {"Quillfield: Interactive PDF Form", 27},
    {"Text", 6},
    {"Unicode Text", 7},
    {"Rich Text Document (RTF)", 24},
    {"Excel 2007 Spreadsheet (XLSX)", 14},
    {"PowerPoint 2007 Presentation (PPTX)", 15},
    {"Word Document (DOC)", 10},
    {"Excel Sheet (XLS)", 8},
    {"PowerPoint Presentation (PPT)", 11},
    {"WordPerfect Document", 12},
    {"Image PDF", 17},
    {"Searchable Image PDF", 18},
    {"Normal PDF/A-1b", 21},
    {"Image PDF/A-1b", 22},
    {"Searchable Image PDF/A-1b", 23},
}};

} // namespace

QStringList DCSJobController::conversionTitles()
{
    QStringList titles;
    for (const Conversion &c : Conversions)
        titles.append(RZLocalizedString(QString::fromLatin1(c.title)));
    return titles;
}

QList<int> DCSJobController::conversionTags()
{
    QList<int> tags;
    for (const Conversion &c : Conversions)
        tags.append(c.jobType);
    return tags;
}

QString DCSJobController::downloadExtension(int jobType)
{
    // The position in the table is the job type, so entries may not be moved: 13 gives "docx", 24
    // gives "rtf" and 27 gives "pdf". Type 0 gives an empty string like a type outside the table,
    // and writeResult() then leaves out the dot.
    static const std::array<const char *, 28> extensions{
        "",    "tif", "bmp", "jpg", "png", "gif", "txt", "txt", "xls", "rtf", "doc", "ppt", "wp",  "docx",
        "xlsx", "pptx", "pdf", "pdf", "pdf", "xps", "xps", "pdf", "pdf", "pdf", "rtf", "xml", "xml", "pdf"};
    if (jobType < 0 || jobType >= int(extensions.size()))
        return {};
    return QString::fromLatin1(extensions[size_t(jobType)]);
}

QString DCSJobController::urlEscape(const QString &text)
{
    QString escaped;
    for (const char byte : text.toUtf8()) {
        // Where char is signed, a byte above 0x7f is negative and would print as a long hex number
        // without this cast. With it, "é" becomes "%C3%A9" and a space "%20".
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~')
            escaped += QLatin1Char(char(c));
        else
            escaped += QStringLiteral("%%1").arg(uint(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return escaped;
}

QString DCSJobController::timeToLive(quint64 pages)
{
    // Ten seconds a page with a floor of one minute: 5 pages give 60 seconds, 42 pages give 420,
    // and an unset page count of 0 gives 60.
    return DCSJobInfo::timeSpanFromTimeInterval(double(std::max<quint64>(60, 10 * pages)));
}

QString DCSJobController::languageList(const QVariantList &convertLanguages)
{
    QStringList codes;
    for (const QVariant &entry : convertLanguages) {
        const QVariantMap language = entry.toMap();
        if (language.value(QStringLiteral("languageEnabled")).toBool())
            codes.append(language.value(QStringLiteral("languageCode")).toString());
    }
    // An empty list and a list with no enabled language both end here with no codes, and the
    // service is then asked for all languages instead of none.
    return codes.isEmpty() ? QStringLiteral("LANG_ALL") : codes.join(QLatin1Char(','));
}

QString DCSJobController::elapsedTimeFor(double seconds)
{
    // Negative input is raised to 0 first, since converting a negative double to an unsigned
    // integer is undefined. Fractions are dropped: 3725.9 becomes 3725 and is shown as "1:02:05".
    const auto whole = quint64(std::max(0.0, seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

double DCSJobController::nextEstimate(double current, double estimated, quint64 pages)
{
    // A current value of 0 means that there is no estimate yet. For 12 pages a first reply of 45
    // seconds gives 120; a later 90 leaves 120, and a later 200 raises it to 200, so the time
    // shown does not shrink.
    if (current == 0)
        return std::max(estimated, 10.0 * double(pages));
    return std::max(current, estimated);
}

QString DCSJobController::fileName() const
{
    return QFileInfo(m_fileToUploadURL.toLocalFile()).fileName();
}

// --- Properties -------------------------------------------------------------------------

void DCSJobController::setStatusString(const QString &text)
{
    m_statusString = text;
    showStatus();
}

void DCSJobController::setStatusDetail(const QString &text)
{
    m_statusDetail = text;
    showStatus();
}

void DCSJobController::showStatus()
{
    // The two texts are kept apart so that the detail can change every second while the status
    // line stays. Without a detail no line break is added.
    m_runProgress.setText(m_statusDetail.isEmpty() ? m_statusString
                                                   : m_statusString + QLatin1Char('\n') + m_statusDetail);
}

void DCSJobController::setProgress(double value)
{
    // The value is stored even while the bar is undetermined; it becomes visible once
    // setProgressIndeterminate(false) is called.
    m_progress = value;
    showProgress();
}

void DCSJobController::setProgressIndeterminate(bool value)
{
    m_progressIndeterminate = value;
    showProgress();
}

void DCSJobController::showProgress()
{
    // The fraction is shown in thousandths: 0.4567 becomes 457 of 1000. The clamp holds for the
    // bar alone, m_progress keeps the value as it was set.
    constexpr qint64 steps = 1000;
    if (m_progressIndeterminate)
        m_runProgress.setCountOfTotal(0, 0);
    else
        m_runProgress.setCountOfTotal(std::clamp<qint64>(std::llround(m_progress * steps), 0, steps), steps);
}

void DCSJobController::dcsLog(const QString &message) const
{
    // These messages depend on the configuration's log switch; postError() calls KWLog() itself,
    // so errors are logged even with the switch off.
    if (m_configuration.log)
        KWLog(QStringLiteral("[DCS] ") + message);
}

// --- Requests ------------------------------------------------------------------------------

KWNetworkReply *DCSJobController::send(KWNetworkReply *reply)
{
    // This finished slot is connected before the caller's and therefore runs first. The reply is
    // still usable in the caller's slot, because deleteLater() waits for the event loop; a plain
    // delete here would leave that slot with a dangling pointer.
    m_transfers.append(reply);
    connect(reply, &KWNetworkReply::finished, this, [this, reply] {
        m_transfers.removeAll(reply);
        reply->deleteLater();
    });
    return reply;
}

platform::Error DCSJobController::transportError(KWNetworkReply *reply) const
{
    // Having an HTTP status is enough to count as an answer, even a 404 or 500. Callers that care
    // about the status have to test it themselves.
    if (reply->hasHttpStatus())
        return {};
    const QString description = reply->error() == KWNetworkReply::Timeout
        ? RZLocalizedString(QStringLiteral("The conversion service did not answer in time."))
        : reply->errorString();
    return platform::Error(QStringLiteral("KWNetworkReply"), reply->error(), description);
}

bool DCSJobController::reportTransportError(KWNetworkReply *reply)
{
    // postError() cancels the job, so a caller that gets true must return at once and not start
    // another step.
    const platform::Error error = transportError(reply);
    if (!error.isNull())
        postError(error);
    return !error.isNull();
}

void DCSJobController::abortTransfers()
{
    // Works on a copy with the member already emptied, so nothing that abort() sets off can change
    // the list during the loop.
    const auto transfers = m_transfers;
    m_transfers.clear();
    for (const QPointer<KWNetworkReply> &reply : transfers) {
        if (!reply)
            continue;
        // Disconnecting comes before abort(), so an aborted reply does not reach the finished
        // handlers and is not reported as an error. It also removes the cleanup slot of send(),
        // which is why deleteLater() is called here.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void DCSJobController::jobRequest(const QString &operation, const QList<std::pair<QString, QString>> &parameters,
                                  const XmlHandler &handler, int timeoutMs)
{
    // Builds endpoint, slash, operation and query as one encoded string, as in
    // ".../GetUploadUrls?jobId=7&count=1". Keys and values are escaped one by one, so an '&' or
    // '=' inside a value cannot split it.
    QString url = m_configuration.jobEndpoint.toString(QUrl::FullyEncoded);
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    url += operation;
    for (const auto &[key, value] : parameters)
        url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + urlEscape(key)
            + QLatin1Char('=') + urlEscape(value);
    // The text is already percent-encoded, so it is parsed as such; this keeps an escaped "%26" in
    // a value from being taken for a separator.
    KWNetworkRequest request(QUrl::fromEncoded(url.toUtf8()));
    request.setTransferTimeout(timeoutMs > 0 ? timeoutMs : m_timing.requestTimeoutMs);
    request.setRawHeader("Authorization", "WRAP access_token=\"" + m_wrapToken.toLatin1() + '"');
    dcsLog(QStringLiteral("Request %1").arg(operation));
    KWNetworkReply *reply = send(m_network->get(request));
    // An oversized answer ends the job while it is still arriving. postError() leads to
    // abortTransfers(), which disconnects this reply, so the handler below does not see the
    // partial data.
    connect(reply, &KWNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > MaximumReplySize)
            postError(conversionFailed());
    });
    // CancelJob is sent with the phase already at Cancelled, so its branch has to stand before the
    // phase test, or the job ID would not be cleared. It also passes an empty handler, and calling
    // that would throw.
    connect(reply, &KWNetworkReply::finished, this, [this, reply, operation, handler] {
        // After a cancel only the cancel's own answer counts, whatever it says.
        if (operation == QLatin1String("CancelJob")) {
            dcsLog(QStringLiteral("Cancelling job %1 %2").arg(m_jobID, transportError(reply).isNull()
                                                                          ? QStringLiteral("succeeded")
                                                                          : QStringLiteral("failed")));
            m_jobID.clear();
            return;
        }
        if (m_phase == Cancelled)
            return;
        // Whatever its HTTP status, an answer goes on to the XML parser, so a handler that needs a
        // result element has to check for it.
        if (reportTransportError(reply))
            return;
        QString xmlError;
        const std::optional<DCSXmlElement> root = DCSXmlElement::parse(reply->readAll(), &xmlError);
        if (!root) {
            // A status reply that cannot be read says no more than a missing one.
            postError(operation == QLatin1String("GetJobInfo")
                          ? conversionFailed()
                          : platform::Error(QStringLiteral("QXmlStreamReader"), 1, xmlError));
            return;
        }
        handler(*root);
    });
}

// --- The steps of a job -----------------------------------------------------------------------

bool DCSJobController::start()
{
    // The phase does not return to NotStarted, so a controller serves one job or one local export.
    // File, job type, page count and timing are to be set before this call.
    if (m_phase != NotStarted)
        return true;
    if (!m_configuration.isConfigured()) {
        // Failures here are told by failed(), emitted before start() returns, and not by the
        // return value, which is true on each path. Receivers must be connected beforehand.
        postError(DCSServiceConfiguration::notConfiguredError());
        return true;
    }
    const QFileInfo info(m_fileToUploadURL.toLocalFile());
    auto input = std::make_unique<QFile>(info.filePath());
    if (!m_fileToUploadURL.isLocalFile() || !info.isFile() || !input->open(QIODevice::ReadOnly)) {
        postError(makeError(DCSErrorCode, QStringLiteral("An unexpected error occurred"),
                            RZLocalizedString(QStringLiteral("Unexpected error getting file size for %1: %2"))
                                .arg(m_fileToUploadURL.toString(), input->errorString())));
        return true;
    }
    // Taken once as the base for the upload progress. The upload itself reads until the end of the
    // file and does not stop at this size.
    m_totalUploadSize = info.size();
    setStatusString(RZLocalizedString(QStringLiteral("Preparing to convert %1")).arg(fileName()));
    setStatusDetail({});
    m_phase = Preparing;
    // The open file moves to the controller, because its blocks are read one at a time over many
    // turns of the event loop.
    m_uploadInput = std::move(input);
    m_blockIDs.clear();
    getDCSWrapToken();
    return true;
}

void DCSJobController::getDCSWrapToken()
{
    if (m_phase == Cancelled)
        return;
    KWNetworkRequest request(m_configuration.tokenEndpoint);
    request.setTransferTimeout(m_timing.requestTimeoutMs);
    request.setContentType("application/x-www-form-urlencoded");
    // The three values are filled in by one arg() call on purpose. With chained calls, a "%20"
    // from an escaped password would be taken for a place marker by the next call.
    const QString body = QStringLiteral("wrap_name=%1&wrap_password=%2&wrap_scope=%3")
                             .arg(urlEscape(m_configuration.accountName), urlEscape(m_configuration.password),
                                  urlEscape(m_configuration.jobEndpoint.toString()));
    dcsLog(QStringLiteral("Sending request to get wrap token."));
    KWNetworkReply *reply = send(m_network->post(request, body.toUtf8()));
    connect(reply, &KWNetworkReply::finished, this, [this, reply] {
        if (m_phase == Cancelled)
            return;
        if (reportTransportError(reply))
            return;
        if (reply->httpStatus() < 200 || reply->httpStatus() > 299) {
            postError(signInRefused(reply->httpStatus(), reply->read(MaximumReplySize)));
            return;
        }
        QString token;
        // Split first and decoded afterwards, so an escaped '&' or '=' inside the token survives:
        // "wrap_access_token=a%26b" gives "a&b". The whole name is compared, so a longer name that
        // merely begins the same is passed over. Without a match the token stays empty and is
        // refused below.
        for (const QByteArray &pair : reply->read(MaximumReplySize).split('&')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0 && pair.left(equals) == "wrap_access_token") {
                token = QUrl::fromPercentEncoding(pair.mid(equals + 1));
                break;
            }
        }
        if (!isUsableToken(token)) {
            postError(conversionFailed());
            return;
        }
        // The token itself never goes to the log.
        dcsLog(QStringLiteral("Got wrap token"));
        m_wrapToken = token;
        createJob();
    });
}

void DCSJobController::createJob()
{
    if (m_phase == Cancelled)
        return;
    const QList<std::pair<QString, QString>> parameters{{QStringLiteral("jobTypeId"), QString::number(m_jobTypeID)},
                                                        {QStringLiteral("title"), fileName()},
                                                        {QStringLiteral("metadata"), QString()},
                                                        {QStringLiteral("description"), QStringLiteral("QTVRX Conversion")}};
    jobRequest(QStringLiteral("CreateJob"), parameters, [this](const DCSXmlElement &root) {
        const QString id = root.childText(QStringLiteral("CreateJobResult")).trimmed();
        if (id.isEmpty()) {
            postError(conversionFailed());
            return;
        }
        // From here on cancel() has something to cancel at the service; while the ID is empty it
        // ends the job locally.
        m_jobID = id;
        dcsLog(QStringLiteral("Created job with ID: %1").arg(id));
        getUploadURLs();
    });
}

void DCSJobController::getUploadURLs()
{
    if (isDone())
        return;
    // One address is enough, since the blocks and the commit all go to it and differ just in the
    // parameters added.
    jobRequest(QStringLiteral("GetUploadUrls"), {{QStringLiteral("jobId"), m_jobID}, {QStringLiteral("count"), QStringLiteral("1")}},
               [this](const DCSXmlElement &root) {
                   const QString url = root.childText(QStringLiteral("GetUploadUrlsResult")).trimmed();
                   // Blocks and the commit add their parameters to its query.
                   if (!DCSServiceConfiguration::isWebUrl(QUrl(url, QUrl::StrictMode)) || !url.contains(QLatin1Char('?'))) {
                       postError(conversionFailed());
                       return;
                   }
                   m_baseUploadURLString = url;
                   // commitUploadedBlocks() does nothing in another phase, so this has to be set
                   // before the upload begins.
                   m_phase = Uploading;
                   setStatusString(RZLocalizedString(QStringLiteral("Uploading %1")).arg(fileName()));
                   // Nothing to count for an empty file.
                   setProgressIndeterminate(m_totalUploadSize == 0);
                   // The first read happens from the event loop, after this reply's handler has
                   // returned. A cancel may come in between, hence the isDone() test at the start
                   // of uploadNextBlock().
                   QTimer::singleShot(0, this, &DCSJobController::uploadNextBlock);
               });
}

void DCSJobController::uploadNextBlock()
{
    if (isDone())
        return;
    // One block is under way at a time. A file of 2,500,000 bytes goes out as 1,048,576, 1,048,576
    // and 402,848 bytes, and the fourth read comes back empty.
    const QByteArray block = m_uploadInput->read(DCSUploadMaxBlockSize);
    // An empty read means the end of the file or a read error, and error() tells them apart;
    // without that test a file read in part would be committed as if complete. An empty file comes
    // here at once and commits an empty list.
    if (block.isEmpty()) {
        if (m_uploadInput->error() != QFileDevice::NoError) {
            postError(platform::Error(platform::Error::CocoaDomain, platform::Error::FileReadUnknown,
                                      m_uploadInput->errorString()));
            return;
        }
        QTimer::singleShot(0, this, &DCSJobController::commitUploadedBlocks);
        return;
    }
    // Sixteen UUID bytes make 24 Base64 characters, so the IDs all have the same length, as block
    // storage requires within one blob. Base64 may hold '+', '/' and '=', so the ID is escaped in
    // the address but goes into the block list as it is.
    const QString blockID = QString::fromLatin1(QUuid::createUuid().toRfc4122().toBase64());
    m_blockIDs.append(blockID);
    KWNetworkRequest request(
        QUrl::fromEncoded((m_baseUploadURLString + QStringLiteral("&comp=block&blockid=") + urlEscape(blockID)).toUtf8()));
    request.setTransferTimeout(m_timing.requestTimeoutMs);
    request.setRawHeader("x-ms-version", StorageVersion);
    KWNetworkReply *reply = send(m_network->put(request, block));
    // `sent` counts this block alone, so the bytes of the finished blocks are added. Halfway
    // through the second block of a 2,500,000 byte file this gives (1,048,576 + 524,288) /
    // 2,500,000, about 0.63.
    connect(reply, &KWNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (m_totalUploadSize > 0)
            setProgress(double(m_bytesUploadedBefore + sent) / double(m_totalUploadSize));
    });
    const qint64 size = block.size();
    connect(reply, &KWNetworkReply::finished, this, [this, reply, size] {
        if (isDone())
            return;
        if (reportTransportError(reply))
            return;
        if (reply->httpStatus() / 100 != 2) {
            postError(conversionFailed(RZLocalizedString(QStringLiteral("The storage refused part of the file."))));
            return;
        }
        m_bytesUploadedBefore += size;
        // Progress events may stop short of a block's last bytes.
        if (m_totalUploadSize > 0)
            setProgress(double(m_bytesUploadedBefore) / double(m_totalUploadSize));
        uploadNextBlock();
    });
}

void DCSJobController::commitUploadedBlocks()
{
    // The retry timer calls this too, so the phase test keeps a late call from committing again
    // once the job has moved on.
    if (isDone() || m_phase != Uploading)
        return;
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    if (m_blockIDs.isEmpty()) {
        body += "<BlockList/>";
    } else {
        body += "<BlockList>";
        // The order of the IDs is the order of the blocks in the stored file, so they are listed
        // just as uploadNextBlock() appended them.
        for (const QString &id : std::as_const(m_blockIDs))
            body += "<Latest>" + id.toLatin1() + "</Latest>";
        body += "</BlockList>";
    }
    KWNetworkRequest request(QUrl::fromEncoded((m_baseUploadURLString + QStringLiteral("&comp=blocklist")).toUtf8()));
    request.setTransferTimeout(m_timing.requestTimeoutMs);
    request.setContentType("text/plain; charset=UTF-8");
    request.setRawHeader("x-ms-version", StorageVersion);
    dcsLog(QStringLiteral("Committing uploaded blocks"));
    // Counts requests, the first included. With the default of 3, the first and second refusal
    // each start the retry timer and the third ends the job. A commit without any HTTP answer is
    // not retried.
    ++m_commitAttempts;
    KWNetworkReply *reply = send(m_network->put(request, body));
    connect(reply, &KWNetworkReply::finished, this, [this, reply] {
        if (isDone())
            return;
        if (reportTransportError(reply))
            return;
        if (reply->httpStatus() != 201) {
            // A refused commit is tried again a few times, not forever.
            if (m_commitAttempts < m_timing.commitAttempts)
                m_commitRetryTimer->start(m_timing.commitRetryDelayMs);
            else
                postError(conversionFailed(RZLocalizedString(QStringLiteral("The storage did not accept the uploaded file."))));
            return;
        }
        // The list is kept until the storage has accepted it, because a retry builds its body from
        // it again.
        m_blockIDs.clear();
        // Elapsed time counts from the accepted commit, so the upload is not part of it.
        m_startTime = QDateTime::currentDateTime();
        m_phase = Converting;
        setStatusString(RZLocalizedString(QStringLiteral("Converting %1")).arg(fileName()));
        setProgress(0);
        // The bar stays undetermined until a status reply brings a completeness other than 0.
        setProgressIndeterminate(true);
        startJob();
    });
}

void DCSJobController::startJob()
{
    if (isDone())
        return;
    // This XML document travels as a query value, so it is escaped twice: the language codes for
    // XML here, and the whole text for the address in jobRequest().
    const QString parameters =
        QStringLiteral("<ConversionParameters xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"        "
                       "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"        "
                       "xmlns=\"http://schemas.ledrinpro.org/conversion/ConversionParameters\">        "
                       "<Language>%1</Language>        </ConversionParameters>")
            .arg(languageList(m_configuration.convertLanguages).toHtmlEscaped());
    // The answer leads straight to the first status request; the poll timer comes into play from
    // the second one on.
    jobRequest(QStringLiteral("StartJob"),
               {{QStringLiteral("jobId"), m_jobID},
                {QStringLiteral("timeToLive"), timeToLive(m_pageCount)},
                {QStringLiteral("priority"), QStringLiteral("High")},
                {QStringLiteral("conversionParameters"), parameters}},
               [this](const DCSXmlElement &) { updateStatus(); });
}

// --- Polling ---------------------------------------------------------------------------------

void DCSJobController::updateStatus()
{
    if (isDone())
        return;
    jobRequest(QStringLiteral("GetJobInfo"), {{QStringLiteral("jobId"), m_jobID}}, [this](const DCSXmlElement &root) {
        // `result` points into the parsed tree, which jobRequest() holds just for the duration of
        // this handler, so it must not be kept for later.
        const DCSXmlElement *result = root.child(QStringLiteral("GetJobInfoResult"));
        if (!result) {
            postError(conversionFailed());
            return;
        }
        handleJobInfo(DCSJobInfo::DCSJobInfoFrom(*result));
    });
}

void DCSJobController::handleJobInfo(const DCSJobInfo &info)
{
    dcsLog(QStringLiteral("Received update: %1").arg(info.description()));
    // The service's own result code becomes the code of the error, unlike other failures, which
    // mostly use DCSErrorCode.
    if (info.State == DCSJobStateFailed) {
        postError(makeError(info.ResultCode, QStringLiteral("Conversion failed"),
                            RZLocalizedString(info.ResultCode == PasswordProtectedResultCode
                                                  ? QStringLiteral("The PDF to convert was password protected")
                                                  : QStringLiteral("An unexpected error occurred"))));
        return;
    }
    // Ended at the service without a result: said, not left waiting.
    if (info.State == DCSJobStateCancelled || info.State == DCSJobStateAbandoned) {
        postError(conversionFailed(
            RZLocalizedString(QStringLiteral("The conversion service ended the job (%1).")).arg(info.State)));
        return;
    }
    // This just sends the request. The rest of the method still runs for the completed job and
    // updates estimate and bar before the answer arrives.
    if (info.State == DCSJobStateCompleted)
        getDownloadURLs();
    m_currentEstimate = nextEstimate(m_currentEstimate, info.EstimatedWorkTime, m_pageCount);
    // Started by the first status reply of the conversion. The direct call fills in the detail at
    // once instead of a second later.
    if (!m_elapsedTimer->isActive() && m_phase == Converting) {
        m_elapsedTimer->start();
        elapsedTimerFired();
    }
    // Completeness is a percentage, so 37 becomes 0.37. A 0 is taken as "nothing known yet" and
    // leaves the bar as it is.
    if (info.Completeness != 0) {
        if (m_progressIndeterminate)
            setProgressIndeterminate(false);
        setProgress(info.Completeness / 100.0);
    }
    if (!info.isEndState()) {
        // Seconds become milliseconds, and the cap is applied before the conversion to int, which
        // a huge interval would overflow; the largest result is 3,600,000. With the default
        // minimum, 1.5 seconds is raised to 3000 ms while 10 seconds gives 10,000.
        const double interval = std::min(info.PollInterval, LongestPollInterval) * 1000;
        m_pollTimer->start(std::max(m_timing.minimumPollIntervalMs, int(interval)));
    }
}

void DCSJobController::elapsedTimerFired()
{
    // Uses the wall clock, so setting the clock back can make the difference negative;
    // elapsedTimeFor() then shows "0:00:00".
    setStatusDetail(RZLocalizedString(QStringLiteral("Elapsed time: %1\nEstimated time: %2 (actual time may vary)"))
                        .arg(elapsedTimeFor(m_startTime.msecsTo(QDateTime::currentDateTime()) / 1000.0),
                             elapsedTimeFor(m_currentEstimate)));
}

void DCSJobController::stopElapsedTimer()
{
    m_elapsedTimer->stop();
}

void DCSJobController::getDownloadURLs()
{
    if (isDone())
        return;
    jobRequest(QStringLiteral("GetDownloadUrls"), {{QStringLiteral("jobId"), m_jobID}}, [this](const DCSXmlElement &root) {
        // Exactly one result is accepted, since writeResult() produces a single file.
        const qsizetype results = root.childCount(QStringLiteral("GetDownloadUrlsResult"));
        if (results == 0) {
            postError(conversionFailed());
            return;
        }
        if (results > 1) {
            postError(makeError(DCSErrorCode, QStringLiteral("An unexpected error occurred"),
                                RZLocalizedString(QStringLiteral("Multiple download URLs"))));
            return;
        }
        const QUrl url(root.childText(QStringLiteral("GetDownloadUrlsResult")).trimmed(), QUrl::StrictMode);
        if (!DCSServiceConfiguration::isWebUrl(url)) {
            postError(conversionFailed());
            return;
        }
        m_phase = Downloading;
        setProgress(0);
        setProgressIndeterminate(false);
        setStatusString(RZLocalizedString(QStringLiteral("Downloading %1")).arg(fileName()));
        setStatusDetail({});
        // The address is captured by value, because the parsed answer it came from is gone by the
        // time the download starts.
        QTimer::singleShot(0, this, [this, url] { downloadFile(url); });
    });
}

// --- The result -----------------------------------------------------------------------------

void DCSJobController::downloadFile(const QUrl &url)
{
    if (isDone())
        return;
    KWNetworkRequest request(url);
    request.setTransferTimeout(m_timing.requestTimeoutMs);
    KWNetworkReply *reply = send(m_network->get(request));
    // The total may become known or unknown between events, so the bar is switched in both
    // directions, and just when its state differs.
    connect(reply, &KWNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // Without a length the bar can only say that something happens.
        if (total > 0) {
            if (m_progressIndeterminate)
                setProgressIndeterminate(false);
            setProgress(double(received) / double(total));
        } else if (!m_progressIndeterminate) {
            setProgressIndeterminate(true);
        }
    });
    connect(reply, &KWNetworkReply::finished, this, [this, reply] {
        // The timer has run on since the conversion, so it is stopped before the checks below,
        // whatever the download's outcome.
        stopElapsedTimer();
        if (isDone())
            return;
        if (reportTransportError(reply))
            return;
        // An error page is no converted file.
        if (const int status = reply->httpStatus(); status / 100 != 2) {
            postError(conversionFailed(
                RZLocalizedString(QStringLiteral("The converted file could not be downloaded (HTTP status %1)."))
                    .arg(status)));
            return;
        }
        writeResult(reply->readAll());
    });
}

void DCSJobController::writeResult(const QByteArray &data)
{
    // The folder object removes the folder when it goes out of scope, so the early returns below
    // leave nothing behind.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tempXXXXXX"));
    if (!folder.isValid()) {
        postError(conversionFailed());
        return;
    }
    const QString extension = downloadExtension(m_jobTypeID);
    // Drops just the last suffix: "report.v2.pdf" converted with job type 13 becomes
    // "report.v2.docx".
    QString name = QFileInfo(fileName()).completeBaseName();
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    const QString path = QDir(folder.path()).filePath(name);
    if (QString why; !platform::FileWriting::replaceFile(path, {data}, &why)) {
        postError(platform::Error(platform::Error::CocoaDomain, platform::Error::FileWriteUnknown, why));
        return;
    }
    // The folder stays for whoever takes the file.
    folder.setAutoRemove(false);
    dcsLog(QStringLiteral("file downloaded"));
    // No phase stands for success, it stays at Downloading; listeners go by this signal.
    emit saved(QUrl::fromLocalFile(path));
}

void DCSJobController::doLocalExport()
{
    if (m_phase != NotStarted)
        return;
    // Leaving NotStarted also makes a later start() do nothing. No job ID exists in this mode, so
    // cancel() sends no request to the service.
    m_phase = Exporting;
    setStatusString(RZLocalizedString(QStringLiteral("Exporting")));
    setStatusDetail({});
    setProgressIndeterminate(true);
}

// --- Ending ------------------------------------------------------------------------------------

void DCSJobController::postError(const platform::Error &error)
{
    if (m_phase == Cancelled || m_phase == Failing)
        return;
    // Phase and error are stored before the signal goes out, so a receiver that causes another
    // error is turned away above, and one that reads jobError() finds this error.
    m_phase = Failing;
    m_jobError = error;
    const QString text = error.localizedDescription().isEmpty()
        ? RZLocalizedString(QStringLiteral("An unexpected error occurred"))
        : error.localizedDescription();
    KWLog(QStringLiteral("DCS Error: %1 %2: %3").arg(error.domain()).arg(error.code()).arg(text));
    // Receivers run before the cleanup in cancel(). They may call cancel() themselves, as the
    // second call then returns at once, but must not delete the controller directly, because this
    // method goes on using it.
    emit failed(error);
    cancel();
}

void DCSJobController::cancel()
{
    if (m_phase == Cancelled)
        return;
    setStatusString(RZLocalizedString(QStringLiteral("Cancelling conversion")));
    setStatusDetail({});
    // Set before the transfers are aborted, so a step that is entered from now on stops at its own
    // check.
    m_phase = Cancelled;
    abortTransfers();
    m_pollTimer->stop();
    m_commitRetryTimer->stop();
    stopElapsedTimer();
    // An empty ID means that no job is known at the service. The CancelJob request has to come
    // after abortTransfers(), or it would be aborted with the others.
    if (m_jobID.isEmpty())
        return;
    // Nobody waits for the cancel: it has the service's whole time to arrive.
    jobRequest(QStringLiteral("CancelJob"), {{QStringLiteral("jobId"), m_jobID}}, {}, Timing().requestTimeoutMs);
}
