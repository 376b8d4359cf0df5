/*
 * Checks the delegate's commands for panels, support mail, help, scanning, batch recognition and
 * the About box. Commands mostly go in by selector through perform, and their effect is read back
 * from widget visibility, from the panel's category property and from validate, which fills in the
 * check mark and enabled state. Window makers, the command dispatcher and the main bundle are
 * shared by the program, so the tests that change them set them back.
 */
#include "app/KWPreferencesWindowController.h"
#include "app/KWAboutBox.h"
#include "app/KWAppDelegate.h"
#include "foundation/KWAppName.h"
#include "app/KWDocInfoPane.h"
#include "foundation/KWPreferencesManager.h"
#include "app/KWUpdateController.h"
#include "app/MainMenu.h"
#include "foundation/RZLocalizedString.h"
#include "widgets/RZMenu.h"
#include "app/RZPDFDocumentController.h"
#include "widgets/RZPlaceholderPanel.h"
#include "platform/ActionInfo.h"
#include "platform/Bundle.h"
#include "platformwindow/CommandDispatcher.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"
#include "AppTestSupport.h"
#include "FakePDFDocument.h"
#include "OpenedUrls.h"

#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QTextBrowser>

using ledrin::MainMenu;

namespace {

// The delegate loads its own panels here instead of being handed widgets. No main menu is set, so
// a test that needs one builds it and calls setMainMenu itself.
struct PanelsTest : ::testing::Test {
    std::unique_ptr<platform::UserDefaults> defaults = apptest::freshDefaults();
    KWPreferencesManager prefs{defaults.get()};
    RZPDFDocumentController controller;
    KWAppDelegate delegate{defaults.get()};

    PanelsTest()
    {
        controller.setUserDefaults(defaults.get());
        controller.setPreferencesManager(&prefs);
        delegate.setDocumentController(&controller);
        delegate.setPreferencesManager(&prefs);
        delegate.loadPanels();
    }

    // Starts from a fresh state on each call, so a check mark left by an earlier validation cannot
    // leak into the next result.
    platform::ActionState validated(const char *selector)
    {
        platform::ActionState state;
        state.selector = QString::fromLatin1(selector);
        delegate.validate(state.selector, state);
        return state;
    }
    // Reads a dynamic property of the panel. toInt gives 0 for an unset property too, which is
    // also the number of the Tools pane, so 0 alone does not prove that a pane was chosen.
    int category() const { return delegate.propertiesPanel()->property("category").toInt(); }
};

TEST_F(PanelsTest, PanelCommandTable)
{
    QWidget *properties = delegate.propertiesPanel();
    ASSERT_NE(properties, nullptr);
    struct Step {
        const char *command;
        bool visible;
        int category;
        const char *checkedPane; // the one pane command with a check mark, or ""
    };
    // The rows run in order on one panel, each starting from the state the row before left. The
    // category outlives hiding: doDocInfo: twice shows and then hides the panel but leaves 2,
    // doInspector: hides it at 3, and the last doInspector: brings back category 0, the pane
    // chosen before the panel was hidden.
    const Step steps[] = {
        {"doForms:", true, 1, "doForms:"},
        // Another pane shows without hiding the panel; the same pane again hides it.
        {"doDocInfo:", true, 2, "doDocInfo:"},
        {"doDocInfo:", false, 2, ""},
        {"doPermissions:", true, 3, "doPermissions:"},
        {"doInspector:", false, 3, ""},
        // Tools while the panel is hidden on Permissions shows Tools.
        {"doTools:", true, 0, "doTools:"},
        {"doTools:", false, 0, ""},
        {"doInspector:", true, 0, "doTools:"},
    };
    const char *panes[] = {"doTools:", "doForms:", "doDocInfo:", "doPermissions:"};
    for (const Step &s : steps) {
        delegate.perform(QString::fromLatin1(s.command), nullptr);
        EXPECT_EQ(properties->isVisible(), s.visible) << s.command;
        EXPECT_EQ(category(), s.category) << s.command;
        EXPECT_EQ(validated("doInspector:").checked, s.visible ? Qt::Checked : Qt::Unchecked) << s.command;
        for (const char *pane : panes) {
            // An empty checkedPane matches none of the four names, so a hidden panel must leave
            // all of them unmarked.
            const bool marked = qstrcmp(pane, s.checkedPane) == 0;
            EXPECT_EQ(validated(pane).checked, marked ? Qt::Checked : Qt::Unchecked) << s.command << " then " << pane;
            EXPECT_TRUE(validated(pane).enabled);
        }
    }
    // The panel shows the pane its category picks.
    delegate.perform(QStringLiteral("doDocInfo:"), nullptr);
    // The steps end with the panel visible on Tools, so doDocInfo: switches panes here instead of
    // hiding. isVisible is true only when the parents are shown as well, so this covers the panel
    // too.
    EXPECT_TRUE(delegate.docInfoView()->isVisible());

    QWidget *library = delegate.libraryPanel();
    delegate.perform(QStringLiteral("doLibrary:"), nullptr);
    EXPECT_TRUE(library->isVisible());
    EXPECT_EQ(validated("doLibrary:").checked, Qt::Checked);
    delegate.perform(QStringLiteral("doLibrary:"), nullptr);
    EXPECT_FALSE(library->isVisible());
    EXPECT_EQ(validated("doLibrary:").checked, Qt::Unchecked);
    // The two commands before this toggled the library on and off, so showLibrary starts from a
    // hidden panel.
    delegate.showLibrary();
    EXPECT_TRUE(library->isVisible());

    EXPECT_EQ(delegate.libraryPanelTitle(), QStringLiteral("Library"));
    EXPECT_EQ(delegate.docInfoPanelTitle(), QStringLiteral("Document Info"));
    EXPECT_EQ(delegate.toolsPanelTitle(), QStringLiteral("Tools"));
    EXPECT_EQ(delegate.textPropsPanelTitle(), QStringLiteral("Text Properties"));
}

TEST_F(PanelsTest, CloseIsDisabledWithoutDocuments)
{
    MainMenu menu = MainMenu::build();
    delegate.setMainMenu(menu);
    auto &dispatcher = platform::CommandDispatcher::instance();
    // Validation goes through the process-wide dispatcher, which reaches the delegate by this
    // pointer. It is cleared at the end because the delegate belongs to the fixture and goes away
    // with it.
    dispatcher.setApplicationDelegate(&delegate);
    QAction *close = rzmenu::itemWithSelector(delegate.mainMenu(), QStringLiteral("performClose:"));
    ASSERT_NE(close, nullptr);

    EXPECT_FALSE(dispatcher.validate(close));
    EXPECT_FALSE(close->isEnabled());
    auto *document = new FakePDFDocument;
    controller.addDocument(document);
    EXPECT_TRUE(dispatcher.validate(close));
    // Removing the document does not free it; the test does so afterwards, once the controller no
    // longer lists it.
    controller.removeDocument(document);
    delete document;
    EXPECT_FALSE(dispatcher.validate(close));

    // The other application commands are there and enabled.
    for (const char *selector : {"doPreferences:", "doEmailSupport:", "doAboutBox:", "doReadMe:"}) {
        QAction *item = rzmenu::itemWithSelector(delegate.mainMenu(), QString::fromLatin1(selector));
        ASSERT_NE(item, nullptr) << selector;
        EXPECT_TRUE(dispatcher.validate(item)) << selector;
    }
    dispatcher.setApplicationDelegate(nullptr);
}

TEST_F(PanelsTest, PreferencesAndUpdateCommandsReachTheirOwners)
{
    delegate.perform(QStringLiteral("doPreferences:"), nullptr);
    EXPECT_NE(delegate.preferencesWindowController()->windowController(), nullptr);

    // The update controller comes with the main menu.
    EXPECT_FALSE(validated("checkForUpdates:").enabled);
    // The menu has to be set before awakeFromNib, which works on the menu bar; after both calls
    // the update controller exists and its command becomes enabled.
    delegate.setMainMenu(MainMenu::build());
    delegate.awakeFromNib();
    ASSERT_NE(delegate.updateController(), nullptr);
    EXPECT_TRUE(validated("checkForUpdates:").enabled);
}

TEST(SupportMailTest, TheAddressFollowsTheLocale)
{
    struct Row {
        const char *locale;
        QStringList languages;
        const char *address;
    };
    // The second and third rows have the same locale and the same two languages in opposite order,
    // and the address changes with the order: British English in first place gives the UK address,
    // in second place it does not.
    const Row rows[] = {
        {"en_GB", {QStringLiteral("en-GB")}, "uksupport@ulmex.example"},
        {"en_US", {QStringLiteral("en-GB"), QStringLiteral("en-US")}, "uksupport@ulmex.example"},
        {"en_US", {QStringLiteral("en-US"), QStringLiteral("en-GB")}, "support@ulmex.example"},
        {"de_DE", {QStringLiteral("de-DE")}, "support@ulmex.example"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(KWAppDelegate::supportAddress(QLocale(QString::fromLatin1(r.locale)), r.languages),
                  QString::fromLatin1(r.address))
            << r.locale;
}

// Malformed text has to give an invalid QUrl, not a repaired one. QUrl's tolerant parsing would
// turn a lone percent sign, as in "a=%", into %25 and accept the result.
TEST(SupportMailTest, AddressesBecomeURLsWithoutTrustingTheirText)
{
    EXPECT_EQ(KWAppDelegate::supportURL(QStringLiteral("support@ulmex.example")).toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:support@ulmex.example?subject=Ulmex%20Vela%20Leaf"));
    EXPECT_EQ(KWAppDelegate::supportURL(QStringLiteral("https://ulmex.example/contact")).toString(),
              QStringLiteral("https://ulmex.example/contact"));

    // The markers %1, %2 and %3 stand for edition, version and system. %10 is a percent-encoded
    // byte that must survive: replacing each "%1" as plain text would turn "keep=%10" into
    // "keep=ledrinpro0".
    const QUrl filled =
        KWAppDelegate::supportURL(QStringLiteral("https://ulmex.example/redirect.pl?ed=%1&v=%2&os=%3&keep=%10"));
    ASSERT_TRUE(filled.isValid());
    // The edition is written out here, so %1 and %2 in this expected string are the version and
    // system that were %2 and %3 in the input.
    EXPECT_EQ(filled.toString(QUrl::FullyEncoded),
              QStringLiteral("https://ulmex.example/redirect.pl?ed=ledrinpro&v=%1&os=%2&keep=%10")
                  .arg(KWAppDelegate::appVersion(), KWAppDelegate::OSVersionString()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                    .match(KWAppDelegate::OSVersionString())
                    .hasMatch());

    // Format directives from a damaged table entry are neither run nor
    // turned into a URL.
    for (const char *bad : {"https://x.example/redirect.pl?%@%s%n%s", "https://x.example/redirect.pl?a=%", ":::"})
        EXPECT_FALSE(KWAppDelegate::supportURL(QString::fromLatin1(bad)).isValid()) << bad;
}

TEST_F(PanelsTest, SupportAndHelpOpenInOtherPrograms)
{
    OpenedUrls opened;
    delegate.doEmailSupport();
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(opened.urls[0].query(QUrl::FullyEncoded), QStringLiteral("subject=Ulmex%20Vela%20Leaf"));

    delegate.doReadMe();
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_TRUE(opened.urls[1].isLocalFile());
    EXPECT_EQ(opened.urls[1].fragment(), QStringLiteral("README"));
}

TEST_F(PanelsTest, ScannerAndBatchWindowsAreMadeOnDemand)
{
    EXPECT_FALSE(validated("importFromScanner:").enabled);
    EXPECT_FALSE(validated("ocrFiles:").enabled);

    int scanWindowsMade = 0;
    // Keeps the callback handed to the maker, so the test can report the end of a scan at a moment
    // of its choosing.
    std::function<void()> finish;
    // The makers are static and these lambdas capture locals by reference, so both are replaced by
    // empty ones at the end; a later call would otherwise reach variables that are gone.
    KWAppDelegate::setScanWindowMaker([&](std::function<void()> done) {
        ++scanWindowsMade;
        finish = done;
        return new QWidget;
    });
    int batchWindowsMade = 0;
    KWAppDelegate::setBatchOCRWindowMaker([&] {
        ++batchWindowsMade;
        return new QWidget;
    });
    EXPECT_TRUE(validated("importFromScanner:").enabled);

    delegate.perform(QStringLiteral("importFromScanner:"), nullptr);
    QWidget *scanner = delegate.scanWindowController();
    ASSERT_NE(scanner, nullptr);
    EXPECT_TRUE(scanner->isVisible());
    delegate.perform(QStringLiteral("importFromScanner:"), nullptr);
    EXPECT_EQ(scanWindowsMade, 1);
    EXPECT_EQ(delegate.scanWindowController(), scanner);
    // Done scanning: the next command makes a fresh window.
    finish();
    // The callback makes the delegate forget the window but does not delete it, which is why the
    // test still holds the pointer and frees the widget itself.
    EXPECT_EQ(delegate.scanWindowController(), nullptr);
    delete scanner;
    delegate.perform(QStringLiteral("importFromScanner:"), nullptr);
    EXPECT_EQ(scanWindowsMade, 2);
    delete delegate.scanWindowController();

    delegate.perform(QStringLiteral("ocrFiles:"), nullptr);
    delegate.perform(QStringLiteral("ocrFiles:"), nullptr);
    EXPECT_EQ(batchWindowsMade, 1);
    EXPECT_TRUE(delegate.batchOCRWindowController()->isVisible());

    KWAppDelegate::setScanWindowMaker({});
    KWAppDelegate::setBatchOCRWindowMaker({});
}

TEST_F(PanelsTest, TheAboutBoxShowsVersionAndCredits)
{
    delegate.perform(QStringLiteral("doAboutBox:"), nullptr);
    KWAboutBox *about = delegate.aboutBox();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About ") + KWAppNameAppName);
    EXPECT_EQ(about->productNameField()->text(), KWAppNameAppName);
    EXPECT_TRUE(about->credits()->toPlainText().contains(QStringLiteral("GNU Affero General Public License")));
    const QString version = KWAppDelegate::appVersion();
    EXPECT_EQ(about->versionField()->text(), version);
    // A click adds the build number in brackets: version 1.2 with build 34 would read "1.2 (34)".
    about->clickVersion();
    EXPECT_EQ(about->versionField()->text(),
              QStringLiteral("%1 (%2)").arg(version, platform::Bundle::mainBundle()
                                                         .objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion"))
                                                         .toString()));

    // Credits missing: the user is told, and the box stays, empty.
    RZLocalizedString(QStringLiteral("CreditsNotFoundTitle")); // the strings table is read before the move
    const QString resources = platform::Bundle::mainBundle().resourcePath();
    // An empty directory as resource path makes the search for the credits fail without touching
    // the real resources.
    platform::Bundle::mainBundle().setResourcePath(ledrintest::makeTempDir(QStringLiteral("noresources")));
    apptest::RecordedAlerts alerts;
    about->loadCredits();
    // Restored before the checks, because a failing ASSERT leaves the test at once and would keep
    // the empty path for the tests that follow.
    platform::Bundle::mainBundle().setResourcePath(resources);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("The credits could not be found."));
    EXPECT_TRUE(alerts.alerts[0].informativeText.contains(KWAppNameAppName));
    // The box held the licence text earlier in this test, so a failed load must clear the old
    // credits and not just skip filling them.
    EXPECT_TRUE(about->credits()->toPlainText().isEmpty());
}

} // namespace
