/*
 * Runs the update controller against a feed served by the test itself. A check reads the feed
 * address from the defaults, fetches the feed, compares its version with the running one, stores
 * the outcome in the defaults and posts it as a status notification; an alert tells the user.
 * Alerts and opened addresses are recorded instead of shown, so a test can answer for the user and
 * see what would have been opened. Checks run asynchronously and end when isChecking() turns
 * false.
 */
#include "app/KWUpdateController.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"
#include "AppTestSupport.h"
#include "FeedServer.h"
#include "OpenedUrls.h"

#include <QDateTime>

namespace {

// Read from the bundle, so the rows for the same version stay right when the version is raised.
QString runningVersion()
{
    return platform::Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
}

QByteArray feed(const QString &version, const QString &page = QStringLiteral("https://example.org/download"))
{
    // Nothing is escaped, so version and page must not hold quotes or backslashes. Both are filled
    // in by one arg call, which leaves a percent sign in the first from being taken for a
    // placeholder of the second.
    return QStringLiteral(R"({"version": "%1", "downloadPage": "%2"})").arg(version, page).toUtf8();
}

// The controller gets a pointer to the defaults, so these are declared first: they exist before it
// and outlive it. The observer comes last because its callback uses both the controller and
// results.
struct UpdateTest : ::testing::Test {
    std::unique_ptr<platform::UserDefaults> defaults = apptest::freshDefaults();
    KWUpdateController controller{defaults.get()};
    std::vector<int> results;
    // Registered without a sender, it would hear any controller; the first check makes sure the
    // notification came from this one.
    platform::NotificationToken statusObserver = platform::NotificationCenter::defaultCenter().addObserver(
        KWUpdateControllerUpdateStatusNotification, nullptr, [this](const platform::Notification &n) {
            EXPECT_EQ(n.object(), &controller);
            EXPECT_TRUE(n.userInfo.value(QStringLiteral("time")).toDateTime().isValid());
            results.push_back(n.userInfo.value(QStringLiteral("result")).toInt());
        });

    void setFeed(const QUrl &url) { defaults->setObject(KWUpdateControllerFeedURLPreference, url.toString()); }

    // A check the user asked for, to its end.
    void check()
    {
        // Leaves only the results of this check, as several tests run more than one on the same
        // controller.
        results.clear();
        controller.checkForUpdates(nullptr);
        ASSERT_TRUE(ledrintest::waitUntil([this] { return !controller.isChecking(); }));
    }
};

TEST_F(UpdateTest, ChecksAFeedServedOnTheLoopback)
{
    // results is the whole sequence of notifications of one check, not only the last. A newer
    // version posts twice, first 0 and then 5; the other rows post once.
    struct Row {
        const char *what;
        QByteArray body;
        int status;
        std::vector<int> results;
        const char *alertTitle;
    };
    // The "too long" body would still be valid JSON with blanks behind it, so it is the size limit
    // alone that turns it down. The "not found" body is a good feed too and fails by its status.
    const Row rows[] = {
        {"newer", feed(QStringLiteral("99.0")), 200, {0, 5}, "A new version of Ulmex Vela Leaf is available!"},
        {"same", feed(runningVersion()), 200, {0}, "You’re up to date!"},
        {"older", feed(QStringLiteral("0.0.1")), 200, {0}, "You’re up to date!"},
        {"not a feed", "<html>hello</html>", 200, {-1}, "Update Error!"},
        {"bad version", feed(QStringLiteral("2.0 beta")), 200, {-1}, "Update Error!"},
        {"not found", feed(QStringLiteral("99.0")), 404, {-1}, "Update Error!"},
        {"too long", feed(QStringLiteral("99.0")) + QByteArray(KWUpdateController::MaximumFeedSize, ' '), 200, {-1},
         "Update Error!"},
    };
    for (const Row &r : rows) {
        // A new server for each row starts its request count at zero. The controller stays the
        // same, so it has to look up the feed address anew for each check.
        FeedServer server(r.body, r.status);
        setFeed(server.url());
        apptest::RecordedAlerts alerts;
        OpenedUrls opened;
        check();
        EXPECT_EQ(server.requests, 1) << r.what;
        EXPECT_EQ(results, r.results) << r.what;
        // The stored status is the last result posted, so 5 and not 0 for the newer version.
        EXPECT_EQ(defaults->integerForKey(KWUpdateControllerLastStatusPreference), r.results.back()) << r.what;
        EXPECT_TRUE(defaults->objectForKey(KWUpdateControllerLastUpdatePreference).toDateTime().isValid()) << r.what;
        // Stops the test here if there is no alert, since the next line reads the first one.
        ASSERT_EQ(alerts.alerts.size(), 1u) << r.what;
        EXPECT_EQ(alerts.alerts[0].messageText, QString::fromUtf8(r.alertTitle)) << r.what;
        // Nothing is opened without the user's word; the newer row said yes.
        EXPECT_EQ(opened.urls.size(), r.results.back() == 5 ? 1 : 0) << r.what;
    }

    // Nobody listening.
    setFeed(FeedServer::unreachableUrl());
    apptest::RecordedAlerts alerts;
    check();
    EXPECT_EQ(results, std::vector<int>{-1});
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("Update Error!"));
}

TEST_F(UpdateTest, TheDownloadPageOpensOnlyWhenTheUserSaysSo)
{
    FeedServer server(feed(QStringLiteral("99.1"), QStringLiteral("https://example.org/get")));
    setFeed(server.url());
    OpenedUrls opened;
    {
        std::vector<platform::Alert> seen;
        // The returned number is the position of the pressed button: 0 is "Open Download Page", 1
        // is "Later".
        platform::Alert::setResponder([&seen](const platform::Alert &a) {
            seen.push_back(a);
            return 1; // Later
        });
        check();
        // Replaces the responder before seen goes out of scope, as the old one holds a reference
        // to it. The new one presses the first button for the check after the block.
        platform::Alert::setResponder([](const platform::Alert &) { return 0; });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].buttons, QStringList({QStringLiteral("Open Download Page"), QStringLiteral("Later")}));
        EXPECT_TRUE(seen[0].informativeText.contains(QStringLiteral("99.1")));
        EXPECT_TRUE(seen[0].informativeText.contains(QStringLiteral("https://example.org/get")));
        EXPECT_TRUE(opened.urls.isEmpty());
    }
    // Choosing "Later" is not remembered: the same version is offered again.
    check();
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/get"))});

    // A page that is not a web address is never offered.
    FeedServer local(feed(QStringLiteral("99.2"), QStringLiteral("file:///etc/passwd")));
    setFeed(local.url());
    opened.urls.clear();
    apptest::RecordedAlerts alerts;
    check();
    ASSERT_EQ(alerts.alerts.size(), 1u);
    // An alert without buttons of its own leaves the user nothing to open.
    EXPECT_TRUE(alerts.alerts[0].buttons.isEmpty());
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST_F(UpdateTest, WithoutAFeedNothingIsAskedAndTheUserIsTold)
{
    // The fresh defaults hold no feed address, so the check ends with an error without a server
    // being involved.
    apptest::RecordedAlerts alerts;
    check();
    EXPECT_EQ(results, std::vector<int>{-1});
    ASSERT_EQ(alerts.alerts.size(), 1u);
    // Named where a user enters it.
    EXPECT_TRUE(alerts.alerts[0].informativeText.contains(QStringLiteral("Preferences ▸ Update")));

    // Only web addresses count as a feed.
    defaults->setObject(KWUpdateControllerFeedURLPreference, QStringLiteral("file:///tmp/feed.json"));
    // An address with another scheme reads as empty, just like one that was not set.
    EXPECT_TRUE(controller.feedURL().isEmpty());
}

TEST_F(UpdateTest, AutomaticChecksRunWhenDueAndTellOnlyOfNewVersions)
{
    FeedServer server(feed(runningVersion()));
    setFeed(server.url());
    // Two days back makes a check due under the default interval of a day.
    defaults->setObject(KWUpdateControllerLastUpdatePreference, QDateTime::currentDateTime().addDays(-2));
    apptest::RecordedAlerts alerts;
    controller.startAutomaticChecks();
    // The request is counted before the answer has been dealt with, so the wait also needs the end
    // of the check; otherwise results could still be empty.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return server.requests == 1 && !controller.isChecking(); }));
    EXPECT_EQ(results, std::vector<int>{0});
    // The same outcome brings up an alert when the user asked for the check.
    EXPECT_TRUE(alerts.alerts.empty());

    // Just checked: the next one waits a day.
    QCoreApplication::processEvents();
    // Proves no more than that no request came within 300 milliseconds; the wait uses up that time
    // on each good run.
    EXPECT_FALSE(ledrintest::waitUntil([&] { return server.requests > 1; }, 300));

    // Turned off, nothing more is asked even when due.
    platform::NotificationCenter::defaultCenter().post(KWUpdateControllerCheckNotification, nullptr,
                                                       {{KWUpdateControllerValueKey, false}});
    // Makes a check due again, so that the switch is the one thing left to hold it back.
    defaults->setObject(KWUpdateControllerLastUpdatePreference, QDateTime::currentDateTime().addDays(-2));
    controller.startAutomaticChecks();
    EXPECT_FALSE(ledrintest::waitUntil([&] { return server.requests > 1; }, 300));
}

TEST_F(UpdateTest, SettingsAreTradedThroughNotifications)
{
    auto &center = platform::NotificationCenter::defaultCenter();
    // Posting calls the observers directly: the getters below show the new values without an event
    // loop turn in between.
    center.post(KWUpdateControllerCheckNotification, nullptr, {{KWUpdateControllerValueKey, false}});
    center.post(KWUpdateControllerCheckIntervalNotification, nullptr, {{KWUpdateControllerValueKey, 60.0}});
    center.post(KWUpdateControllerProfileNotification, nullptr, {{KWUpdateControllerValueKey, true}});
    EXPECT_FALSE(controller.automaticallyChecksForUpdates());
    EXPECT_EQ(controller.updateCheckInterval(), 60.0);
    EXPECT_TRUE(controller.sendsSystemProfile());

    // The answer to Get Prefs arrives before the request returns.
    QVariantMap answer;
    platform::NotificationToken token = center.addObserver(
        KWUpdateControllerPrefsNotification, nullptr, [&answer](const platform::Notification &n) { answer = n.userInfo; });
    // Posted without values; the controller answers with a notification of its own that carries
    // all three settings.
    center.post(KWUpdateControllerGetPrefsNotification);
    EXPECT_EQ(answer.value(QStringLiteral("checkUpdates")), QVariant(false));
    EXPECT_EQ(answer.value(QStringLiteral("checkInterval")).toDouble(), 60.0);
    EXPECT_EQ(answer.value(QStringLiteral("sendProfile")), QVariant(true));
}

// Needs no fixture, as the comparison is a static function.
TEST(UpdateFeedTest, VersionsCompareNumerically)
{
    struct Row {
        const char *a, *b;
        int sign;
    };
    // Parts are compared as numbers, so 10 comes after 9 in "1.10" and "1.9". A missing part
    // counts as 0, which makes "2" equal to "2.0".
    const Row rows[] = {
        {"1.10", "1.9", 1}, {"10.0", "9.4", 1}, {"2", "2.0", 0}, {"0.1.0", "0.1", 0}, {"1.2.3", "1.2.4", -1},
    };
    for (const Row &r : rows) {
        const int c = KWUpdateController::compareVersions(QString::fromLatin1(r.a), QString::fromLatin1(r.b));
        // Brings any positive or negative result down to 1 or -1, since only the sign of the
        // comparison matters.
        EXPECT_EQ((c > 0) - (c < 0), r.sign) << r.a << " vs " << r.b;
    }
}

} // namespace
