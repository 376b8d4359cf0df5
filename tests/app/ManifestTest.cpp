/*
 * Checks the launch check that every file listed in the bundle's manifest exists. Each test writes
 * files and a manifest into a temporary bundle folder, then calls check, which runs the delegate
 * and gathers its result, its log lines and its alerts in one Outcome. A passed check stores the
 * bundle version in the preferences, and the same version is then not checked again. That stored
 * value carries over between calls within a test, so the order of the calls matters.
 */
#include "app/KWAppDelegate.h"
#include "foundation/KWAppName.h"
#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"
#include "AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// A bundle folder of its own: files relative to it, the manifest among its
// resources. The main bundle points at it while the test runs.
struct ManifestTest : ::testing::Test {
    QString root = ledrintest::makeTempDir(QStringLiteral("bundle"));
    // Member initialisers run before the constructor body, so this still holds the original path
    // when the body changes it.
    QString savedResources = platform::Bundle::mainBundle().resourcePath();
    std::unique_ptr<platform::UserDefaults> defaults = apptest::freshDefaults();
    KWAppDelegate delegate{defaults.get()};

    ManifestTest()
    {
        QDir(root).mkpath(QStringLiteral("resources"));
        platform::Bundle::mainBundle().setResourcePath(root + QStringLiteral("/resources"));
    }
    // The main bundle is shared by the whole process; without this, later tests would look for
    // resources in the temporary folder.
    ~ManifestTest() override { platform::Bundle::mainBundle().setResourcePath(savedResources); }

    // Creates the parent folders as needed. The file is flushed and closed when it goes out of
    // scope, before the manifest is checked.
    void write(const QString &relative, const QByteArray &bytes = "x")
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void writeManifest(const QByteArray &text) { write(QStringLiteral("resources/MANIFEST"), text); }
    // The value a passed check is expected to leave in the preferences.
    QString version() const
    {
        return platform::Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString();
    }

    struct Outcome {
        bool passed;
        QStringList missing; // paths logged as missing
        bool readError;
        std::vector<platform::Alert> alerts;
    };
    // Both recorders must exist before the delegate is called, so that its alerts and log lines
    // end up in them.
    Outcome check()
    {
        apptest::RecordedAlerts alerts;
        apptest::StderrCapture capture;
        // Braced initialisers are evaluated in order and finish before the log is read, so the
        // capture already holds what the check wrote.
        Outcome out{delegate.checkManifest(), {}, false, {}};
        const QString log = capture.text();
        // The dot does not match a line break, so each match ends with its own line and yields one
        // path.
        static const QRegularExpression missing(QStringLiteral("Manifest: Missing expected file: (.*)"));
        for (auto it = missing.globalMatch(log); it.hasNext();)
            out.missing << it.next().captured(1);
        out.readError = log.contains(QStringLiteral("Error reading manifest: "));
        out.alerts = alerts.alerts;
        return out;
    }
};

TEST_F(ManifestTest, EveryListedFileMustExist)
{
    struct Row {
        const char *what;
        QByteArray manifest;
        int missing;
    };
    // Listed paths are relative to the bundle root and may name a folder, as data does. An empty
    // line resolves to the root itself, which exists, so neither a trailing newline nor an empty
    // manifest counts as missing.
    const Row rows[] = {
        {"all there", "resources/MANIFEST\ndata/a.txt\ndata", 0},
        {"trailing newline", "data/a.txt\n", 0},
        {"CR LF and Unicode separators", "data/a.txt\r\ndata/b.txt\u2028data\u2029", 0},
        {"empty manifest names the bundle", "", 0},
        {"three missing", "gone/one\ndata/a.txt\ngone/two\ngone/three\n", 3},
    };
    write(QStringLiteral("data/a.txt"));
    write(QStringLiteral("data/b.txt"));
    for (const Row &r : rows) {
        // A row that passes records the version; unless it is removed, the next row would be
        // skipped and pass without being read.
        defaults->removeObject(KWAppLastManifestCheckVersionPref);
        writeManifest(r.manifest);
        const Outcome out = check();
        EXPECT_EQ(out.passed, r.missing == 0) << r.what;
        EXPECT_EQ(out.missing.size(), r.missing) << r.what;
        EXPECT_FALSE(out.readError) << r.what;
        EXPECT_EQ(out.alerts.size(), r.missing ? 1u : 0u) << r.what;
        // The version is stored only after a pass; otherwise the preference stays empty.
        EXPECT_EQ(defaults->stringForKey(KWAppLastManifestCheckVersionPref), r.missing ? QString() : version())
            << r.what;
    }
}

TEST_F(ManifestTest, MissingFilesAreAllLoggedThenOneCriticalAlertWithQuit)
{
    writeManifest("gone/one\ngone/two\n");
    const Outcome out = check();
    EXPECT_FALSE(out.passed);
    EXPECT_EQ(out.missing, (QStringList{root + QStringLiteral("/gone/one"), root + QStringLiteral("/gone/two")}));
    ASSERT_EQ(out.alerts.size(), 1u);
    const platform::Alert &alert = out.alerts.front();
    EXPECT_EQ(alert.style, platform::Alert::Style::Critical);
    EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("Quit")});
    EXPECT_FALSE(alert.messageText.isEmpty());
    // The alert must show the product name, with the family word already replaced.
    EXPECT_FALSE(alert.messageText.contains(KWFamilyWord));
    EXPECT_FALSE(alert.informativeText.contains(KWFamilyWord));
    EXPECT_TRUE(alert.messageText.contains(KWAppNameAppName));

    // Not recorded as checked: the next launch checks again.
    EXPECT_EQ(check().missing.size(), 2);
}

TEST_F(ManifestTest, UnreadableManifestIsLoggedAndEndsTheLaunch)
{
    // The bytes FF and FE never occur in UTF-8, so the second file can be opened but not decoded.
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"no manifest", [] {}},
        {"not UTF-8", [this] { writeManifest("data/\xff\xfe"); }},
    };
    for (const auto &[what, prepare] : cases) {
        // Removed first, so that no manifest from an earlier case is left to be read.
        QFile::remove(root + QStringLiteral("/resources/MANIFEST"));
        prepare();
        const Outcome out = check();
        EXPECT_FALSE(out.passed) << what;
        EXPECT_TRUE(out.readError) << what;
        EXPECT_EQ(out.alerts.size(), 1u) << what;
        EXPECT_FALSE(delegate.applicationWillFinishLaunching()) << what;
    }
}

TEST_F(ManifestTest, SameVersionIsNotCheckedAgain)
{
    writeManifest("data/a.txt\n");
    write(QStringLiteral("data/a.txt"));
    ASSERT_TRUE(check().passed);

    // Even a manifest that would now fail is not read for this version.
    writeManifest("gone/one\n");
    // The pass above stored the version, so the new manifest has no effect yet.
    Outcome out = check();
    EXPECT_TRUE(out.passed);
    EXPECT_TRUE(out.missing.isEmpty());
    EXPECT_TRUE(out.alerts.empty());

    // Another version checks again.
    defaults->setObject(KWAppLastManifestCheckVersionPref, QStringLiteral("0.0.0-older"));
    out = check();
    EXPECT_FALSE(out.passed);
    EXPECT_EQ(out.missing.size(), 1);
}

} // namespace
