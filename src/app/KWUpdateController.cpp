/*
 * Runs the update check as a loop: a timer or a request starts a fetch, the reply is parsed and
 * compared with the running version, the outcome is stored and posted, and the timer is set again.
 * Settings, the last result and its date live in the user defaults, so the schedule is worked out
 * from stored data and carries on across launches. At most one fetch runs at a time, held in
 * m_reply. Requests and setting changes arrive as notifications or direct calls, and both end in
 * the same methods. The stored date must be written before the timer is set, because the wait is
 * counted from it.
 */
#include "app/KWUpdateController.h"

#include "foundation/KWAppName.h"
#include "foundation/KWLogging.h"
#include "foundation/KWNetworkAccess.h"
#include "foundation/KWNetworkReply.h"
#include "foundation/RZLocalizedString.h"
#include "platform/Alert.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <utility>

const QString KWUpdateControllerDoUpdateNotification = QStringLiteral("KWUpdateControllerDoUpdateNotification");
const QString KWUpdateControllerCheckNotification = QStringLiteral("KWUpdateControllerCheckNotification");
const QString KWUpdateControllerCheckIntervalNotification = QStringLiteral("KWUpdateControllerCheckIntervalNotification");
const QString KWUpdateControllerProfileNotification = QStringLiteral("KWUpdateControllerProfileNotification");
const QString KWUpdateControllerGetPrefsNotification = QStringLiteral("KWUpdateControllerGetPrefsNotification");
const QString KWUpdateControllerPrefsNotification = QStringLiteral("KWUpdateControllerPrefsNotification");
const QString KWUpdateControllerUpdateStatusNotification = QStringLiteral("KWUpdateControllerUpdateStatusNotification");
const QString KWUpdateControllerValueKey = QStringLiteral("value");

// Keys under which values stay in the user's defaults between launches; with a changed text,
// values stored earlier would no longer be found.
const QString KWUpdateControllerLastStatusPreference = QStringLiteral("applaststatus");
const QString KWUpdateControllerLastUpdatePreference = QStringLiteral("applastupdated");

const QString KWUpdateControllerFeedURLPreference = QStringLiteral("updateFeedURL");
const QString KWUpdateControllerAutomaticChecksPreference = QStringLiteral("updateAutomaticChecks");
const QString KWUpdateControllerCheckIntervalPreference = QStringLiteral("updateCheckInterval");
const QString KWUpdateControllerSendProfilePreference = QStringLiteral("updateSendProfile");

namespace {

// In seconds, like the check interval; a double because the interval is stored as one.
constexpr double kOneDay = 86400;
// Automatic checks never come closer together than this.
constexpr double kShortestInterval = 60;
// A timer waits at most this long before looking at the schedule again
// (QTimer cannot wait a month in one go).
constexpr qint64 kLongestWaitMs = qint64(kOneDay) * 1000;
constexpr int kTransferTimeoutMs = 30000;

bool isWebUrl(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// Empty when the bundle has no such entry; compareVersions then reads it as version 0.
QString runningVersion()
{
    return platform::Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
}

// Splits at the dots and drops zeros at the end, so "2.0.0" and "2" both give {2}. A part that is
// not a number counts as 0.
QList<qint64> versionParts(const QString &version)
{
    QList<qint64> parts;
    for (const QString &part : version.split(QLatin1Char('.')))
        parts.append(part.toLongLong());
    // The first part stays even when it is zero: "0.0" gives {0}, not an empty list.
    while (parts.size() > 1 && parts.last() == 0)
        parts.removeLast();
    return parts;
}

} // namespace

// A null `defaults` means the standard ones. The object passed in is not owned and must outlive
// the controller, while the network access and the timer are its children.
KWUpdateController::KWUpdateController(platform::UserDefaults *defaults, QObject *parent)
    : QObject(parent),
      m_defaults(defaults ? defaults : &platform::UserDefaults::standardUserDefaults()),
      m_network(new KWNetworkAccess(this)),
      m_timer(new QTimer(this))
{
    // Comes before anything reads a setting: a key the user has not set then yields these values
    // instead of false or 0.
    m_defaults->registerDefaults(defaultsDictionary());
    m_timer->setSingleShot(true);
    // The timer may fire before a check is due, since scheduleNextCheck cuts long waits to a day.
    // With a weekly interval it wakes daily, finds the last check plus seven days still ahead, and
    // sets itself again until that moment has passed.
    connect(m_timer, &QTimer::timeout, this, [this] {
        const QDateTime last = m_defaults->objectForKey(KWUpdateControllerLastUpdatePreference).toDateTime();
        const double interval = std::max(updateCheckInterval(), kShortestInterval);
        if (!last.isValid() || last.addMSecs(qint64(interval * 1000)) <= QDateTime::currentDateTime())
            startCheck(false);
        else
            scheduleNextCheck();
    });

    auto &center = platform::NotificationCenter::defaultCenter();
    // Without the value key this gives an invalid variant, which reads as false or 0: such a
    // notification turns a switch off, or stores an interval of 0 that counts as 60 seconds when
    // used.
    const auto value = [](const platform::Notification &n) { return n.userInfo.value(KWUpdateControllerValueKey); };
    // Asks as the user would, so the outcome is shown even when nothing newer is found.
    m_observers.push_back(center.addObserver(KWUpdateControllerDoUpdateNotification, nullptr,
                                             [this](const platform::Notification &) { startCheck(true); }));
    m_observers.push_back(center.addObserver(KWUpdateControllerCheckNotification, nullptr,
                                             [this, value](const platform::Notification &n) {
                                                 setAutomaticallyChecksForUpdates(value(n).toBool());
                                             }));
    m_observers.push_back(center.addObserver(KWUpdateControllerCheckIntervalNotification, nullptr,
                                             [this, value](const platform::Notification &n) {
                                                 setUpdateCheckInterval(value(n).toDouble());
                                             }));
    m_observers.push_back(center.addObserver(KWUpdateControllerProfileNotification, nullptr,
                                             [this, value](const platform::Notification &n) {
                                                 setSendsSystemProfile(value(n).toBool());
                                             }));
    m_observers.push_back(center.addObserver(KWUpdateControllerGetPrefsNotification, nullptr,
                                             [this](const platform::Notification &) { postPrefs(); }));
}

KWUpdateController::~KWUpdateController()
{
    // The pointer is null when no check runs, or once the reply has been destroyed elsewhere.
    if (m_reply)
        m_reply->abort();
}

QVariantMap KWUpdateController::defaultsDictionary()
{
    // Automatic checks are on from the start, yet scheduleNextCheck sets no timer until a usable
    // feed URL is stored.
    return {
        {KWUpdateControllerAutomaticChecksPreference, true},
        {KWUpdateControllerCheckIntervalPreference, kOneDay},
        {KWUpdateControllerSendProfilePreference, false},
    };
}

// --- Settings ---------------------------------------------------------------------

bool KWUpdateController::automaticallyChecksForUpdates() const
{
    return m_defaults->boolForKey(KWUpdateControllerAutomaticChecksPreference);
}

void KWUpdateController::setAutomaticallyChecksForUpdates(bool on)
{
    m_defaults->setBool(KWUpdateControllerAutomaticChecksPreference, on);
    // Before startAutomaticChecks the value is just stored. Afterwards the timer is set anew,
    // which also stops it when `on` is false; the timer's own handler does not look at this
    // setting.
    if (m_automaticScheduleStarted)
        scheduleNextCheck();
}

double KWUpdateController::updateCheckInterval() const
{
    return m_defaults->doubleForKey(KWUpdateControllerCheckIntervalPreference);
}

void KWUpdateController::setUpdateCheckInterval(double seconds)
{
    // Stored as given, even below the shortest interval; the limit is applied where the wait is
    // computed, so the pane gets back the number it sent.
    m_defaults->setDouble(KWUpdateControllerCheckIntervalPreference, seconds);
    if (m_automaticScheduleStarted)
        scheduleNextCheck();
}

bool KWUpdateController::sendsSystemProfile() const
{
    return m_defaults->boolForKey(KWUpdateControllerSendProfilePreference);
}

void KWUpdateController::setSendsSystemProfile(bool on)
{
    m_defaults->setBool(KWUpdateControllerSendProfilePreference, on);
}

QUrl KWUpdateController::feedURL() const
{
    // Surrounding blanks are cut first, because strict parsing would refuse an address pasted with
    // a space or line break. Callers test for an empty URL to learn that no usable feed is set.
    const QUrl url(m_defaults->stringForKey(KWUpdateControllerFeedURLPreference).trimmed(), QUrl::StrictMode);
    return isWebUrl(url) ? url : QUrl();
}

void KWUpdateController::postPrefs()
{
    // The answer to a GetPrefs notification, read fresh from the defaults at the time of asking.
    platform::NotificationCenter::defaultCenter().post(KWUpdateControllerPrefsNotification, nullptr,
                                                       {
                                                           {QStringLiteral("checkUpdates"), automaticallyChecksForUpdates()},
                                                           {QStringLiteral("checkInterval"), updateCheckInterval()},
                                                           {QStringLiteral("sendProfile"), sendsSystemProfile()},
                                                       });
}

// --- Schedule -----------------------------------------------------------------------

void KWUpdateController::startAutomaticChecks()
{
    // Set before the call, since scheduleNextCheck does nothing while it is false.
    m_automaticScheduleStarted = true;
    scheduleNextCheck();
}

// Replaces whatever wait is pending. It runs after each finished check and each change of the
// switch or interval, so the timer follows the current settings.
void KWUpdateController::scheduleNextCheck()
{
    m_timer->stop();
    if (!m_automaticScheduleStarted || !automaticallyChecksForUpdates() || feedURL().isEmpty())
        return;
    const QDateTime last = m_defaults->objectForKey(KWUpdateControllerLastUpdatePreference).toDateTime();
    const double interval = std::max(updateCheckInterval(), kShortestInterval);
    // With no earlier check on record the wait stays 0, and the first check starts as soon as the
    // event loop gets to it.
    qint64 wait = 0;
    if (last.isValid())
        wait = QDateTime::currentDateTime().msecsTo(last.addMSecs(qint64(interval * 1000)));
    // An overdue check gives a negative wait: last checked 30 hours ago with a daily interval is
    // minus 6 hours, raised to 0. The upper limit, 86,400,000 ms, fits an int.
    m_timer->start(int(std::clamp<qint64>(wait, 0, kLongestWaitMs)));
}

// --- Checking -------------------------------------------------------------------------

bool KWUpdateController::isChecking() const
{
    return !m_reply.isNull();
}

void KWUpdateController::checkForUpdates(QObject *)
{
    startCheck(true);
}

// Ends in reportResult on every path but the early return for a running check, whose own finish
// reports for both requests.
void KWUpdateController::startCheck(bool userInitiated)
{
    if (m_reply) {
        // One check at a time; a request meanwhile wants this one's outcome.
        m_userInitiated = m_userInitiated || userInitiated;
        return;
    }
    // Set before the feed is looked at, so a user's request without a feed still gets its alert
    // from reportResult.
    m_userInitiated = userInitiated;
    const QUrl url = feedURL();
    if (url.isEmpty()) {
        KWLog(QStringLiteral("No update feed is set"));
        reportResult(KWUpdateControllerResultCheckFailed, std::nullopt);
        return;
    }
    KWNetworkRequest request(url);
    request.setRedirectPolicy(KWNetworkRequest::RedirectPolicy::NoLessSafe);
    request.setMaximumRedirects(5);
    request.setTransferTimeout(kTransferTimeoutMs);
    // The two-argument arg() fills both places in one pass, so a percent sign in the identifier is
    // not taken for a place to fill.
    request.setUserAgent(
        QStringLiteral("%1/%2").arg(platform::Bundle::mainBundle().bundleIdentifier(), runningVersion()).toUtf8());
    KWNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    // Stops an oversized answer while it is loading: `total` catches one whose announced length is
    // too large, `received` one that grows past the limit.
    connect(reply, &KWNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > MaximumFeedSize || total > MaximumFeedSize)
            reply->abort();
    });
    connect(reply, &KWNetworkReply::finished, this, [this, reply] { finishCheck(reply); });
}

void KWUpdateController::finishCheck(KWNetworkReply *reply)
{
    // Deferred, because this runs inside the reply's own signal and the reply is still read below.
    reply->deleteLater();
    // Cleared before any result goes out: observers then see isChecking() as false, and a check
    // requested from one of them, or while an alert is open, starts instead of joining a finished
    // one.
    m_reply = nullptr;
    std::optional<FeedEntry> entry;
    const int status = reply->httpStatus();
    if (reply->error() != KWNetworkReply::NoError) {
        KWLog(QStringLiteral("Update check failed: %1").arg(reply->errorString()));
    } else if (status != 200) {
        KWLog(QStringLiteral("Update check failed: HTTP status %1").arg(status));
    } else {
        // Asks for one byte beyond the limit to tell a full feed from a longer one: 65,536 bytes
        // pass, 65,537 fail.
        const QByteArray data = reply->read(MaximumFeedSize + 1);
        if (data.size() <= MaximumFeedSize && reply->bytesAvailable() == 0)
            entry = parseFeed(data);
        if (!entry)
            KWLog(QStringLiteral("Update check failed: the feed is not readable"));
    }
    if (!entry) {
        reportResult(KWUpdateControllerResultCheckFailed, std::nullopt);
        return;
    }
    // Loading the feed is a result of its own; a newer version follows it.
    postStatus(KWUpdateControllerResultNoNewerVersion);
    const bool newer = compareVersions(entry->version, runningVersion()) > 0;
    reportResult(newer ? KWUpdateControllerResultNewerVersion : KWUpdateControllerResultNoNewerVersion, entry);
}

// Failures are dated as well, so after a failed check the next automatic one waits a whole
// interval instead of trying again at once.
void KWUpdateController::postStatus(int result)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Stored before the post, so an observer that reads the defaults finds the same result and
    // time it is being told.
    m_defaults->setInteger(KWUpdateControllerLastStatusPreference, result);
    m_defaults->setObject(KWUpdateControllerLastUpdatePreference, now);
    platform::NotificationCenter::defaultCenter().post(KWUpdateControllerUpdateStatusNotification, this,
                                                       {{QStringLiteral("result"), result},
                                                        {QStringLiteral("time"), now}});
}

// `entry` must hold a value when the result is NewerVersion; for the other results it is not read.
// A newer version is shown even after an automatic check, the other outcomes only when the user
// asked.
void KWUpdateController::reportResult(int result, const std::optional<FeedEntry> &entry)
{
    // "No newer version" went out when the feed loaded.
    if (result != KWUpdateControllerResultNoNewerVersion)
        postStatus(result);
    // Both steps come before the modal alert, which runs an event loop of its own: a check started
    // meanwhile sets its own flag, and the schedule goes on however long the alert stays open.
    const bool userInitiated = std::exchange(m_userInitiated, false);
    scheduleNextCheck();

    platform::Alert alert;
    if (result == KWUpdateControllerResultNewerVersion) {
        alert.style = platform::Alert::Style::Informational;
        alert.messageText = RZLocalizedString(QStringLiteral("UpdateAvailableTitle"));
        alert.informativeText = RZLocalizedString(QStringLiteral("UpdateAvailableDetails"))
                                    .arg(KWAppNameAppName, entry->version, runningVersion());
        if (!entry->downloadPage.isEmpty()) {
            alert.informativeText += QLatin1Char(' ')
                + RZLocalizedString(QStringLiteral("UpdateDownloadPage")).arg(entry->downloadPage.toDisplayString());
            alert.buttons = {RZLocalizedString(QStringLiteral("Open Download Page")), RZLocalizedString(QStringLiteral("Later"))};
        }
        // The page opens only on the user's word.
        if (alert.runModal() == 0 && !entry->downloadPage.isEmpty())
            QDesktopServices::openUrl(entry->downloadPage);
        return;
    }
    if (!userInitiated)
        return;
    if (result == KWUpdateControllerResultNoNewerVersion) {
        alert.style = platform::Alert::Style::Informational;
        alert.messageText = RZLocalizedString(QStringLiteral("UpdateNoneTitle"));
        alert.informativeText = RZLocalizedString(QStringLiteral("UpdateNoneDetails")).arg(KWAppNameAppName, runningVersion());
    } else {
        alert.messageText = RZLocalizedString(QStringLiteral("UpdateErrorTitle"));
        // Reads the setting again to tell a missing or unusable feed address from a check that
        // failed on the way.
        alert.informativeText = feedURL().isEmpty()
            ? RZLocalizedString(QStringLiteral("UpdateNoFeedDetails"))
            : RZLocalizedString(QStringLiteral("UpdateErrorDetails"));
    }
    alert.runModal();
}

// --- Feed -------------------------------------------------------------------------------

std::optional<KWUpdateController::FeedEntry> KWUpdateController::parseFeed(const QByteArray &data)
{
    // Repeated here because the method is public and may be given data that did not come through
    // finishCheck.
    if (data.size() > MaximumFeedSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    // A missing version, or one that is not a string, becomes empty and fails the pattern below.
    const QString version = object.value(QLatin1String("version")).toString();
    // Asks for one to six parts of up to nine digits, so each fits a qint64: "1.2.3" passes,
    // "v1.2" and "1.2-beta" do not.
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,5}$"));
    if (!shape.match(version).hasMatch())
        return std::nullopt;
    FeedEntry entry;
    entry.version = version;
    const QUrl page(object.value(QLatin1String("downloadPage")).toString(), QUrl::StrictMode);
    // A missing or unsuitable page does not fail the feed; the new version is then announced
    // without a button to open it.
    if (isWebUrl(page))
        entry.downloadPage = page;
    return entry;
}

int KWUpdateController::compareVersions(const QString &a, const QString &b)
{
    const QList<qint64> x = versionParts(a);
    const QList<qint64> y = versionParts(b);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        // value() gives 0 past the end of the shorter list: "1.2" against "1.2.1" compares 0 with
        // 1 in the third place and returns -1.
        const qint64 p = x.value(i), q = y.value(i);
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}
