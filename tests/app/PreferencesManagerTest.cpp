/*
 * Checks the preference manager against a fresh defaults store, and the window controller that
 * announces changes and shows the preferences window. The manager works directly on the store, so
 * a test can write on one side and read on the other. Its setters post nothing; the change
 * notification comes from a report through the window controller's notifier. Some tests change
 * process-wide state, namely the window maker and two environment variables, and put it back at
 * their end.
 */
#include "foundation/KWPreferencesManager.h"
#include "app/KWPreferencesViewControllerChangeNotifier.h"
#include "app/KWPreferencesWindowController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"
#include "AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <pwd.h>
#include <unistd.h>

namespace {

// The store is declared first because the manager is built on a raw pointer to it.
struct PreferencesTest : ::testing::Test {
    std::unique_ptr<platform::UserDefaults> defaults = apptest::freshDefaults();
    KWPreferencesManager prefs{defaults.get()};
};

bool sameColor(const QColor &c, double r, double g, double b, double a)
{
    // QColor keeps each component in 16 bits, a step of about 0.000015, so a value such as 0.7647
    // does not come back exactly. The tolerance is several steps wide but far finer than one of
    // 255 levels.
    const double eps = 1e-4;
    return std::abs(c.redF() - r) < eps && std::abs(c.greenF() - g) < eps && std::abs(c.blueF() - b) < eps
        && std::abs(c.alphaF() - a) < eps;
}

TEST_F(PreferencesTest, FreshAccountReadsTheRegisteredDefaults)
{
    // Integers and floats are all widened to double, so one table can hold them.
    struct Row {
        const char *what;
        double got;
        double expected;
    };
    const Row rows[] = {
        {"viewingScaleFactor", double(prefs.viewingScaleFactor()), 1},
        {"windowHeight", double(prefs.windowHeight()), 1},
        {"defaultSidebar", double(prefs.defaultSidebar()), 0},
        {"defaultView", double(prefs.defaultView()), 1},
        {"facingPagesStart", double(prefs.facingPagesStart()), 0},
        {"keyboardIncrement", prefs.keyboardIncrement(), 1.0},
        {"gridlineEvery", prefs.gridlineEvery(), 18.0},
        {"measurementUnits", double(prefs.measurementUnits()), 0},
        {"lockImages", double(prefs.lockImages()), 1},
        {"defaultLinkType", double(prefs.defaultLinkType()), 2},
        {"ocrCompletedSoundTag", double(prefs.ocrCompletedSoundTag()), 1},
        {"ocrFailedSoundTag", double(prefs.ocrFailedSoundTag()), 1},
        {"checkFrequency", double(prefs.checkFrequency()), 1},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.got, r.expected) << r.what;

    const bool booleans[] = {
        prefs.rememberDocs(), prefs.enableAutosaves(), prefs.showAutoFormAlert(), prefs.showOpenFileOnLaunch(),
        prefs.continuousScrolling(), prefs.lockPDFArchiveDocuments(), prefs.enableJavascript(),
        prefs.showLockPDFArchiveDocumentsAlert(), prefs.autoSwitchSelectionTool(), prefs.keepToolsSelected(),
        prefs.addNameToAnnotations(), prefs.ocrOnOpenDocument(), prefs.ocrOnTextSelection(),
        prefs.ocrDeskewAutomatically(),
    };
    // Reports the position in the list above, so keep the order in mind when adding a switch: the
    // index is the only clue to which one failed.
    for (size_t i = 0; i < std::size(booleans); ++i)
        EXPECT_TRUE(booleans[i]) << "boolean " << i;

    for (const QFont &font : {prefs.defaultFont(), prefs.pageNumberingFont()}) {
        EXPECT_EQ(font.family(), QStringLiteral("Helvetica"));
        EXPECT_EQ(font.pointSizeF(), 12.0);
    }
    EXPECT_EQ(prefs.pageNumberingColor(), QColor(Qt::black));
    // The three highlight colours start out alike, which is why later tests change one and look at
    // another.
    for (const QColor &c : {prefs.customHighlightColor(), prefs.customHighlightColor2(), prefs.customHighlightColor3()})
        EXPECT_TRUE(sameColor(c, 1, 0.7647, 0.004, 0.784)) << qPrintable(c.name(QColor::HexArgb));

    // The default name is the first comma-separated part of the account's full-name field: "First
    // Last,Room 1" gives "First Last". If that part is blank, the login name is expected.
    const passwd *pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    const QString gecos = QString::fromLocal8Bit(pw->pw_gecos).section(QLatin1Char(','), 0, 0);
    EXPECT_EQ(prefs.name(), gecos.trimmed().isEmpty() ? QString::fromLocal8Bit(pw->pw_name) : gecos);
    // No default is registered for this path, so the getter gives a null string and not merely an
    // empty one.
    EXPECT_TRUE(prefs.localDocumentsPath().isNull());
}

TEST_F(PreferencesTest, RegistersThirtyFourKeysUnderTheirStoredSpellings)
{
    const QVariantMap registered = KWPreferencesManager::defaultsDictionary();
    EXPECT_EQ(registered.size(), 34);
    EXPECT_FALSE(registered.contains(KWLocalDocumentsPathKey));
    // Several spellings differ from the getter's name or are misspelt. They are the keys in users'
    // stored settings, so correcting one would make the value saved under it unreadable.
    for (const char *key : {"continousScrolling", "rememberdocs", "defaultSidebarMode", "showOpenFileDialogAtStart",
                            "showLockPDFArchiveDocuments", "lockLargeImages", "ocrCompletedSound", "ocrFailedSound"})
        EXPECT_TRUE(registered.contains(QString::fromLatin1(key))) << key;
    // Settings written under the stored spelling are what the getter reads.
    defaults->setBool(QStringLiteral("continousScrolling"), false);
    // Both values written here differ from the registered defaults, true and 1, so reading them
    // back proves that the getters use these very keys.
    defaults->setInteger(QStringLiteral("lockLargeImages"), 0);
    EXPECT_FALSE(prefs.continuousScrolling());
    EXPECT_EQ(prefs.lockImages(), 0);
}

TEST_F(PreferencesTest, DefaultLinkTypeKeepsTheLowByteAndReadsZeroAsTwo)
{
    // Only the low eight bits count: 256 leaves 0, which is read as 2; 258 leaves 2; -1 has all
    // bits set and leaves 255.
    const std::pair<qint64, int> cases[] = {{0, 2}, {256, 2}, {258, 2}, {5, 5}, {255, 255}, {-1, 255}};
    for (const auto &[stored, read] : cases) {
        defaults->setInteger(KWDefaultLinkTypeKey, stored);
        EXPECT_EQ(prefs.defaultLinkType(), read) << stored;
    }
    prefs.setDefaultLinkType(7);
    EXPECT_EQ(defaults->integerForKey(KWDefaultLinkTypeKey), 7);
}

TEST_F(PreferencesTest, SettersWriteThroughAndPostNothing)
{
    int posted = 0;
    QObject *sender = nullptr;
    const platform::NotificationToken token = platform::NotificationCenter::defaultCenter().addObserver(
        KWPreferencesDidChangeNotification, nullptr, [&](const platform::Notification &n) {
            ++posted;
            sender = n.object();
        });

    // Each of these differs from its default, so a setter that did nothing would be noticed.
    prefs.setViewingScaleFactor(3);
    prefs.setShowOpenFileOnLaunch(false);
    // 9.5 has an exact float form, so it can be compared for equality afterwards.
    prefs.setGridlineEvery(9.5f);
    prefs.setDefaultFont(QFont(QStringLiteral("DejaVu Serif"), 17));
    prefs.setPageNumberingColor(QColor(10, 20, 30, 40));
    prefs.setCustomHighlightColor2(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1.0f));
    prefs.setLocalDocumentsPath(QStringLiteral("/home/someone/Documents"));
    EXPECT_EQ(prefs.viewingScaleFactor(), 3);
    EXPECT_FALSE(prefs.showOpenFileOnLaunch());
    EXPECT_EQ(prefs.gridlineEvery(), 9.5f);
    EXPECT_EQ(prefs.defaultFont().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(prefs.defaultFont().pointSize(), 17);
    EXPECT_EQ(prefs.pageNumberingColor(), QColor(10, 20, 30, 40));
    EXPECT_TRUE(sameColor(prefs.customHighlightColor2(), 0.25, 0.5, 0.75, 1.0));
    // The first highlight colour must still have its default, which shows that the second one is
    // stored under a key of its own.
    EXPECT_TRUE(sameColor(prefs.customHighlightColor(), 1, 0.7647, 0.004, 0.784));
    EXPECT_EQ(prefs.localDocumentsPath(), QStringLiteral("/home/someone/Documents"));
    // Another manager over the same store sees the values at once.
    KWPreferencesManager other(defaults.get());
    EXPECT_EQ(other.viewingScaleFactor(), 3);
    EXPECT_EQ(posted, 0);

    // Only a pane's report through the change notifier announces a change.
    QObject pane;
    KWPreferencesWindowController window(&prefs);
    // Any QObject will do as the reporting pane. The notification names the manager as its sender,
    // so observers need not know which pane it was.
    window.changeNotifier()->viewController(&pane, &pane);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(sender, &prefs);
}

TEST_F(PreferencesTest, NameToAddToAnnotationFollowsTheSwitch)
{
    prefs.setName(QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(prefs.nameToAddToAnnotation(), QStringLiteral("Ada Lovelace"));
    prefs.setAddNameToAnnotations(false);
    // With the switch off the name is empty but not null, and callers can tell the two apart. The
    // stored name itself is not what changes.
    EXPECT_EQ(prefs.nameToAddToAnnotation(), QString(QLatin1String("")));
    EXPECT_FALSE(prefs.nameToAddToAnnotation().isNull());
}

TEST_F(PreferencesTest, PreferencesWindowIsMadeOnce)
{
    int made = 0;
    // The maker counts its calls, so a second window would show in the count as well as in the
    // pointer.
    KWPreferencesWindowController::setWindowMaker([&made](KWPreferencesWindowController *) {
        ++made;
        return new QWidget(nullptr, Qt::Window);
    });
    KWPreferencesWindowController window(&prefs);
    window.showPreferencesWindow();
    QWidget *first = window.windowController();
    ASSERT_NE(first, nullptr);
    // Closing a QWidget only hides it unless it is set to delete itself, so the pointer stays good
    // and the second showing can reuse it.
    first->close();
    window.showPreferencesWindow();
    EXPECT_EQ(window.windowController(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(made, 1);
    // The maker refers to a local counter, so it must not stay installed after this test returns.
    KWPreferencesWindowController::setWindowMaker({});
}

// A file panel given a folder that does not exist shows its name as the
// file's ("Documents" in the name field of Insert Image).
TEST_F(PreferencesTest, FilePanelsStartInAFolderThatExists)
{
    const QString home = ledrintest::makeTempDir(QStringLiteral("home"));
    // Kept to be restored at the end. The config folder is moved along with HOME because a
    // user-dirs file in the real one could name a different documents folder.
    const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    const QString documents = home + QStringLiteral("/Documents");
    const QString last = home + QStringLiteral("/last");
    const struct {
        const char *name;
        bool lastExists, documentsExists;
        QString expected;
    } cases[] = {
        {"last folder", true, true, last},
        {"last folder gone", false, true, documents},
        {"no documents folder", false, false, home},
    };
    // The expected order is the remembered folder, then Documents, then the home folder itself.
    prefs.setLocalDocumentsPath(last);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row creates or removes both folders, since the rows share one home and would
        // otherwise inherit what the row before left.
        c.lastExists ? QDir().mkpath(last) : QDir(last).removeRecursively();
        c.documentsExists ? QDir().mkpath(documents) : QDir(documents).removeRecursively();
        EXPECT_EQ(prefs.startFolder(), c.expected);
    }
    qputenv("HOME", savedHome);
    // An unset variable and an empty one are different things: a null saved value means there was
    // none, so it is removed instead of being set to nothing.
    savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
}

} // namespace
