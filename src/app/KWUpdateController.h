#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

#include "platform/NotificationToken.h"

class KWNetworkAccess;
class KWNetworkReply;
class QTimer;

namespace platform {
class UserDefaults;
}

// The notifications the Update preference pane and this controller trade;
// the pane never touches the settings itself. The three that carry a
// setting (check, interval, profile) carry it in the user info under
// KWUpdateControllerValueKey.
extern const QString KWUpdateControllerDoUpdateNotification;
extern const QString KWUpdateControllerCheckNotification;
extern const QString KWUpdateControllerCheckIntervalNotification;
extern const QString KWUpdateControllerProfileNotification;
extern const QString KWUpdateControllerGetPrefsNotification;
// User info: "checkUpdates" (bool), "checkInterval" (seconds, double),
// "sendProfile" (bool).
extern const QString KWUpdateControllerPrefsNotification;
// Object: the controller. User info: "result" (int), "time" (QDateTime).
extern const QString KWUpdateControllerUpdateStatusNotification;
extern const QString KWUpdateControllerValueKey; // "value"

// The last check's result and date, read by the preference pane.
extern const QString KWUpdateControllerLastStatusPreference; // "applaststatus"
extern const QString KWUpdateControllerLastUpdatePreference; // "applastupdated"

// Settings of the checker. There is no built-in feed: without a feed URL
// nothing is ever asked of the network.
extern const QString KWUpdateControllerFeedURLPreference;        // "updateFeedURL"
extern const QString KWUpdateControllerAutomaticChecksPreference; // "updateAutomaticChecks"
extern const QString KWUpdateControllerCheckIntervalPreference;  // "updateCheckInterval", seconds
extern const QString KWUpdateControllerSendProfilePreference;    // "updateSendProfile"

// Result codes of a check as stored and posted.
enum KWUpdateControllerResult : int {
    KWUpdateControllerResultCheckFailed = -1,
    KWUpdateControllerResultNoNewerVersion = 0,
    KWUpdateControllerResultNewerVersion = 5,
};

// Checks a version feed for a newer release of the application. It only
// reads a small JSON document, {"version": "1.2.3", "downloadPage":
// "https://..."}; it never downloads or runs anything. When a newer version
// is found the user is told and may open the download page in the browser.
// Checks run on request (the menu command, the pane's Check Now) and, when
// automatic checks are on, once per check interval.
class KWUpdateController : public QObject {
    Q_OBJECT
public:
    explicit KWUpdateController(platform::UserDefaults *defaults = nullptr, QObject *parent = nullptr);
    ~KWUpdateController() override;

    static QVariantMap defaultsDictionary();

    // A check the user asked for: its outcome is always reported.
    void checkForUpdates(QObject *sender = nullptr);
    bool isChecking() const;

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    double updateCheckInterval() const;
    void setUpdateCheckInterval(double seconds);
    // Kept for the pane; the checker sends no system profile.
    bool sendsSystemProfile() const;
    void setSendsSystemProfile(bool on);
    QUrl feedURL() const;

    // Starts the schedule of automatic checks (at launch).
    void startAutomaticChecks();

    struct FeedEntry {
        QString version;
        QUrl downloadPage; // empty unless http or https
    };
    // The feed's entry, or nothing for anything but a well-formed feed.
    static std::optional<FeedEntry> parseFeed(const QByteArray &data);
    // Numeric comparison part by part ("1.10" > "1.9"; "2" == "2.0"):
    // negative, zero or positive.
    static int compareVersions(const QString &a, const QString &b);
    // The largest feed read; a longer answer fails the check.
    static constexpr qint64 MaximumFeedSize = 64 * 1024;

private:
    void startCheck(bool userInitiated);
    void finishCheck(KWNetworkReply *reply);
    void reportResult(int result, const std::optional<FeedEntry> &entry);
    void postStatus(int result);
    void postPrefs();
    void scheduleNextCheck();

    platform::UserDefaults *m_defaults = nullptr;
    KWNetworkAccess *m_network = nullptr;
    QPointer<KWNetworkReply> m_reply;
    QTimer *m_timer = nullptr;
    bool m_userInitiated = false;
    bool m_automaticScheduleStarted = false;
    std::vector<platform::NotificationToken> m_observers;
};
