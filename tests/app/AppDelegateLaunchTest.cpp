/*
 * Takes the application delegate through its launch and quit hooks and checks what they leave in
 * the menus, the stored defaults, the panels and the open documents. A Launch object wires the
 * delegate to its own defaults, a document controller and a freshly built main menu but calls no
 * launch hook, so a test can first change the menu or the defaults and then call the hook it is
 * about. The command dispatcher is shared by the program, so the test that sets its delegate
 * clears it again at the end.
 */
#include "app/KWAppDelegate.h"
#include "foundation/KWAppName.h"
#include "foundation/KWPreferencesManager.h"
#include "app/MainMenu.h"
#include "widgets/RZMenu.h"
#include "app/RZPDFDocumentController.h"
#include "ocr/KWPDFOCRView.h"
#include "platform/ActionInfo.h"
#include "platform/Bundle.h"
#include "platformwindow/CommandDispatcher.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"
#include "AppTestSupport.h"
#include "FakePDFDocument.h"

#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QWidget>

using ledrin::MainMenu;

namespace {

// What the main interface makes, over a store of defaults of its own.
struct Launch {
    // Declared first because prefs and delegate take this raw pointer in their initialisers.
    // Members are destroyed in reverse order, so the store also outlives both of them and the
    // controller.
    std::unique_ptr<platform::UserDefaults> defaults = apptest::freshDefaults();
    KWPreferencesManager prefs{defaults.get()};
    RZPDFDocumentController controller;
    KWAppDelegate delegate{defaults.get()};
    QWidget library;
    QWidget properties;

    Launch()
    {
        controller.setUserDefaults(defaults.get());
        controller.setPreferencesManager(&prefs);
        controller.setDocumentFactory([](const QString &) { return new FakePDFDocument; });
        delegate.setDocumentController(&controller);
        delegate.setPreferencesManager(&prefs);
        delegate.setLibraryPanel(&library);
        delegate.setPropertiesPanel(&properties);
        MainMenu menu = MainMenu::build();
        menu.attachValidation();
        delegate.setMainMenu(menu);
    }

    QMenuBar *bar() const { return delegate.mainMenu(); }
};

struct LaunchTest : ::testing::Test, Launch {
};

// Gives -1 both for a null menu and for an item the menu does not hold. Checks against at - 1
// still fail for a missing item: with at being -1 they expect -2, which this function cannot
// return.
int indexIn(QMenu *menu, QAction *item)
{
    return menu ? int(menu->actions().indexOf(item)) : -1;
}

// Looks through the objects the action was added to and takes the first menu among them; an action
// that sits in no menu gives null. The item itself must not be null, as it is dereferenced at
// once.
QMenu *menuOf(QAction *item)
{
    for (QObject *o : item->associatedObjects()) {
        if (auto *m = qobject_cast<QMenu *>(o))
            return m;
    }
    return nullptr;
}

// Walks depth first, appending a submenu's own title before the titles inside it, and does not
// clear the list. Taking a QWidget lets the same function start at the menu bar and recurse into
// menus.
void allTitles(QWidget *menu, QStringList &into)
{
    for (QAction *a : menu->actions()) {
        into << a->text();
        if (a->menu())
            allTitles(a->menu(), into);
    }
}

// Answers doCreateFormFields: and records the sender's tag.
class TagRecorder : public platform::Responder {
public:
    TagRecorder()
    {
        addCommand(QStringLiteral("doCreateFormFields:"), {[this](QAction *a) { tags.push_back(platform::actionTag(a)); }, {}});
    }
    std::vector<int> tags;
};

TEST_F(LaunchTest, MenuChangesInsertFiveItemsRemoveWelcomeAndNameTheProduct)
{
    // A title of the family word deep in a submenu, as the interface file may hold.
    QMenu *shapes = menuOf(rzmenu::itemWithSelector(bar(), QStringLiteral("toolShapeItem:")));
    ASSERT_NE(shapes, nullptr);
    shapes->addAction(QStringLiteral("Ledrin Shapes of Ledrin"));
    QMenu *deeper = shapes->addMenu(QStringLiteral("More from Ledrin"));
    deeper->addAction(QStringLiteral("Ledrin"));
    ASSERT_NE(rzmenu::itemWithSelector(bar(), QStringLiteral("openWelcomeWindow:")), nullptr);

    ASSERT_TRUE(delegate.applicationWillFinishLaunching());

    QAction *pageNumbers = delegate.pageNumbersMenuItem();
    QMenu *view = menuOf(pageNumbers);
    // The expected run is Highlight Links, Highlight Form Fields, then the page numbers item: if
    // the last sits at 7, the other two must be at 5 and 6.
    const int at = indexIn(view, pageNumbers);
    EXPECT_EQ(indexIn(view, delegate.highlightFormFieldsMenuItem()), at - 1);
    EXPECT_EQ(indexIn(view, delegate.highlightLinksMenuItem()), at - 2);
    EXPECT_EQ(platform::actionSelector(delegate.highlightFormFieldsMenuItem()), QStringLiteral("highlightFormFields:"));
    EXPECT_EQ(platform::actionSelector(delegate.highlightLinksMenuItem()), QStringLiteral("highlightLinks:"));
    EXPECT_EQ(delegate.highlightLinksMenuItem()->text(), QStringLiteral("Highlight Links"));
    EXPECT_TRUE(delegate.highlightFormFieldsMenuItem()->shortcut().isEmpty());

    QAction *reset = delegate.resetFormMenuItem();
    QMenu *forms = menuOf(reset);
    const QList<QAction *> formItems = forms->actions();
    const int resetAt = indexIn(forms, reset);
    // Both new items stand directly before the reset item, so with reset at 4 they are at 2 and 3.
    // QList::at needs a valid index, hence reset must be at 2 or later.
    QAction *onPage = formItems.at(resetAt - 2);
    QAction *inDocument = formItems.at(resetAt - 1);
    EXPECT_EQ(platform::actionSelector(onPage), QStringLiteral("doCreateFormFields:"));
    EXPECT_EQ(platform::actionTag(onPage), 2);
    EXPECT_EQ(platform::actionSelector(inDocument), QStringLiteral("doCreateFormFields:"));
    EXPECT_EQ(platform::actionTag(inDocument), 1);
    // The two items share one selector and differ by tag: 2 for the visible one, 1 for the hidden
    // one, which is registered as its alternate.
    EXPECT_TRUE(onPage->isVisible());
    EXPECT_FALSE(inDocument->isVisible());
    EXPECT_EQ(MainMenu::alternateOf(onPage), inDocument);

    // The title is compared through iconText, which derives from text() when not set itself and
    // drops mnemonic markers: a doubled ampersand comes out as one, a lone one would vanish.
    QAction *headerFooter = delegate.headerFooterMenuItem();
    QMenu *tools = menuOf(headerFooter);
    EXPECT_EQ(platform::actionSelector(tools->actions().at(indexIn(tools, headerFooter) - 1)),
              QStringLiteral("createLinksFromURLs:"));

    // An ampersand in a title is shown, not taken as a mnemonic.
    EXPECT_EQ(headerFooter->iconText(), QStringLiteral("Header & Footer…"));

    EXPECT_EQ(rzmenu::itemWithSelector(bar(), QStringLiteral("openWelcomeWindow:")), nullptr);

    QStringList titles;
    allTitles(bar(), titles);
    for (const QString &t : titles)
        EXPECT_FALSE(t.contains(KWFamilyWord)) << qPrintable(t);
    EXPECT_TRUE(titles.contains(QStringLiteral("About ") + KWAppNameAppName));
    EXPECT_TRUE(titles.contains(KWAppNameAppName + QStringLiteral(" Shapes of ") + KWAppNameAppName));
    EXPECT_TRUE(titles.contains(QStringLiteral("More from ") + KWAppNameAppName));
    EXPECT_TRUE(titles.contains(KWAppNameAppName));
}

// Triggers the same menu item three times while just the state of the Alt key changes. Tag 2
// arrives without Alt, tag 1 of the alternate while Alt is held, and tag 2 again after the
// release.
TEST_F(LaunchTest, CreateFormFieldsSendsTheDocumentScopeWithAltHeld)
{
    ASSERT_TRUE(delegate.applicationWillFinishLaunching());
    TagRecorder recorder;
    // The dispatcher is a process-wide instance that now points at this local recorder, so it is
    // set back to null once the triggers are done.
    platform::CommandDispatcher::instance().setApplicationDelegate(&recorder);
    QAction *onPage = menuOf(delegate.resetFormMenuItem())->actions().at(
        indexIn(menuOf(delegate.resetFormMenuItem()), delegate.resetFormMenuItem()) - 2);

    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, ledrintest::hangBoundMs));
    onPage->trigger();
    QTest::keyPress(&window, Qt::Key_Alt, Qt::AltModifier);
    onPage->trigger();
    QTest::keyRelease(&window, Qt::Key_Alt, Qt::NoModifier);
    onPage->trigger();
    platform::CommandDispatcher::instance().setApplicationDelegate(nullptr);
    EXPECT_EQ(recorder.tags, (std::vector<int>{2, 1, 2}));
}

TEST_F(LaunchTest, AwakeFromNibRunsOnceAndPreparesTheDeleteKey)
{
    delegate.awakeFromNib();
    // Counted after the first call, which puts the scripts menu at the end of the bar. A second
    // call that added the menu again would raise this number by one.
    const int menus = int(bar()->actions().size());
    ASSERT_NE(delegate.scriptsMenu(), nullptr);
    EXPECT_EQ(bar()->actions().last(), delegate.scriptsMenu()->menuAction());
    EXPECT_TRUE(delegate.deleteMenuItem()->shortcuts().contains(QKeySequence(Qt::Key_Delete)));
    delegate.awakeFromNib();
    EXPECT_EQ(int(bar()->actions().size()), menus);
}

TEST_F(LaunchTest, ToolbarLayoutIsDroppedOnlyWithoutAnEarlierLaunch)
{
    // This stored layout serves both halves of the test: the first check must keep it, or the
    // second could not show that it gets dropped.
    defaults->setObject(KWAppDocToolbarConfigurationPref, QStringLiteral("custom"));
    defaults->setObject(KWAppLastVersionLaunchedPref, QStringLiteral("0.1"));
    delegate.checkForNewVersionLaunched();
    EXPECT_EQ(defaults->stringForKey(KWAppDocToolbarConfigurationPref), QStringLiteral("custom"));

    defaults->removeObject(KWAppLastVersionLaunchedPref);
    delegate.checkForNewVersionLaunched();
    EXPECT_FALSE(defaults->objectForKey(KWAppDocToolbarConfigurationPref).isValid());
}

TEST(AppDelegateLaunch, LaunchWithoutFilesShowsTheOpenPanelAndNeverAnUntitledDocument)
{
    for (const bool preference : {true, false}) {
        Launch f;
        ASSERT_EQ(KWAppDelegate::sharedDelegate(), &f.delegate);
        f.prefs.setShowOpenFileOnLaunch(preference);
        f.defaults->setObject(KWAppDownloadURLPref, QStringLiteral("https://example.invalid/x"));

        apptest::AnsweredSheets sheets;
        // Asked before the launch is finished, the delegate refuses and shows nothing yet; showing
        // the panel is left to applicationDidFinishLaunching.
        EXPECT_FALSE(f.delegate.applicationShouldOpenUntitledFile());
        EXPECT_EQ(sheets.count, 0);
        f.delegate.applicationDidFinishLaunching();
        EXPECT_TRUE(f.delegate.initialDialogsDone());
        EXPECT_EQ(sheets.count, preference ? 1 : 0) << preference;
        EXPECT_TRUE(f.controller.documents().isEmpty());
        EXPECT_TRUE(f.delegate.fullyLaunched());
        EXPECT_EQ(f.defaults->objectForKey(KWAppLastVersionLaunchedPref),
                  platform::Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")));
        EXPECT_FALSE(f.defaults->objectForKey(KWAppDownloadURLPref).isValid());

        // Started again later with no window: the Open panel, whatever the preference.
        EXPECT_FALSE(f.delegate.applicationShouldOpenUntitledFile());
        // The count runs on from the launch: with the preference on, 1 + 1 gives 2; with it off, 0
        // + 1 gives 1.
        EXPECT_EQ(sheets.count, preference ? 2 : 1);
        EXPECT_TRUE(f.controller.documents().isEmpty());
    }
}

TEST_F(LaunchTest, FilesHandedOverOpenInOrderAndFailuresDoNotStopTheRest)
{
    apptest::RecordedAlerts alerts;
    apptest::AnsweredSheets sheets;
    const QString dir = ledrintest::makeTempDir(QStringLiteral("handed"));
    for (const char *name : {"one.pdf", "two.pdf"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file object goes out of scope at the end of each round, which flushes and closes it
        // before openFiles is given the path.
        f.write("%PDF-1.4\n");
    }
    delegate.openFiles({dir + QStringLiteral("/one.pdf"), dir + QStringLiteral("/missing.pdf"), dir + QStringLiteral("/two.pdf")});
    ASSERT_EQ(controller.documents().size(), 2);
    EXPECT_EQ(controller.documents()[0]->fileUrl().fileName(), QStringLiteral("one.pdf"));
    EXPECT_EQ(controller.documents()[1]->fileUrl().fileName(), QStringLiteral("two.pdf"));
    EXPECT_EQ(alerts.alerts.size(), 1u);

    // With documents open no Open panel comes at the end of the launch.
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(sheets.count, 0);
    EXPECT_FALSE(delegate.initialDialogsDone());
}

TEST(AppDelegateLaunch, LastSessionComesBackWithoutAnOpenPanel)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("session"));
    const QString kept = dir + QStringLiteral("/kept.pdf");
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n%%EOF\n");
    file.close();
    const QVariantMap keptEntry{{QStringLiteral("url"), kept}};
    const QVariantMap goneEntry{{QStringLiteral("url"), dir + QStringLiteral("/gone.pdf")}};
    // Whether anything came back decides whether the Open panel shows.
    struct Row { QVariantList record; int documents; int panels; };
    // In the first row one of two files is left, so one document opens and no panel shows. In the
    // second nothing comes back, so there is no document and one panel.
    const Row rows[] = {{{goneEntry, keptEntry}, 1, 0}, {{goneEntry}, 0, 1}};
    for (const Row &r : rows) {
        Launch f;
        // The preference is on for both rows, so the absence of a panel in the first comes from
        // the restored document.
        f.prefs.setShowOpenFileOnLaunch(true);
        f.defaults->setObject(platform::DocumentController::RestorableDocumentsKey, r.record);
        apptest::RecordedAlerts alerts;
        apptest::AnsweredSheets sheets;
        f.controller.restoreDocumentsOfLastSession();
        EXPECT_EQ(f.controller.reopenDocumentRequested(), r.documents > 0);
        EXPECT_FALSE(f.delegate.applicationShouldOpenUntitledFile());
        f.delegate.applicationDidFinishLaunching();
        EXPECT_EQ(f.controller.documents().size(), r.documents);
        EXPECT_EQ(sheets.count, r.panels);
        // A vanished file of the last session is skipped without an alert, unlike a missing path
        // handed to openFiles.
        EXPECT_TRUE(alerts.alerts.empty());

        // Launching is over: the user's Open command shows the panel.
        EXPECT_FALSE(f.controller.reopenDocumentRequested());
        f.controller.openDocument();
        EXPECT_EQ(sheets.count, r.panels + 1);
    }
}

TEST_F(LaunchTest, FinishLaunchingTitlesTheBookmarksItems)
{
    delegate.bookmarksMenuItem()->setText(QStringLiteral("x"));
    QAction *add = rzmenu::itemWithSelector(bar(), QStringLiteral("addBookmarkEntry:"));
    ASSERT_EQ(platform::actionTag(add), 8);
    add->setText(QStringLiteral("y"));
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.bookmarksMenuItem()->text(), QStringLiteral("Bookmarks"));
    EXPECT_EQ(add->text(), QStringLiteral("Add Bookmark"));
}

TEST_F(LaunchTest, PanelsVisibleAtQuitComeBackAtLaunch)
{
    // Pairs a stored value with the visibility it must give. Three capitalisations of true show
    // the panels, while "yes" and an invalid QVariant leave them hidden.
    const std::pair<QVariant, bool> stored[] = {
        {QStringLiteral("TRUE"), true}, {QStringLiteral("true"), true},  {QStringLiteral("True"), true},
        {QStringLiteral("FALSE"), false}, {QStringLiteral("yes"), false}, {QVariant(), false},
    };
    for (const auto &[value, visible] : stored) {
        library.hide();
        properties.hide();
        defaults->setObject(KWAppLibraryVisiblePref, value);
        defaults->setObject(KWAppPropertiesVisiblePref, value);
        apptest::AnsweredSheets sheets;
        delegate.openVisibleUtilityWindows();
        EXPECT_EQ(library.isVisible(), visible) << qPrintable(value.toString());
        EXPECT_EQ(properties.isVisible(), visible) << qPrintable(value.toString());
    }

    library.show();
    properties.hide();
    delegate.applicationWillTerminate();
    EXPECT_EQ(defaults->stringForKey(KWAppLibraryVisiblePref), QStringLiteral("TRUE"));
    EXPECT_EQ(defaults->stringForKey(KWAppPropertiesVisiblePref), QStringLiteral("FALSE"));
    // Quitting also hides the library, so its visibility has to be written before that; the other
    // way round, FALSE would be stored.
    EXPECT_FALSE(library.isVisible());
}

TEST_F(LaunchTest, QuitEndsEveryRecognitionProcess)
{
    QProcess a;
    QProcess b;
    for (QProcess *p : {&a, &b}) {
        // Left alone, this runs for 30 seconds and then exits normally, so the crash exit status
        // checked below tells that quitting ended it.
        p->start(QStringLiteral("sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(p->waitForStarted(ledrintest::hangBoundMs));
        KWPDFOCRView::addOCRConnection(p);
    }
    EXPECT_EQ(KWPDFOCRView::openOCRConnectionCount(), 2);
    delegate.applicationWillTerminate();
    // waitForFinished returns false for a process Qt already knows to be finished, so this check
    // relies on quitting to end the processes without waiting for them itself.
    EXPECT_TRUE(a.waitForFinished(ledrintest::hangBoundMs));
    EXPECT_TRUE(b.waitForFinished(ledrintest::hangBoundMs));
    EXPECT_EQ(a.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(KWPDFOCRView::openOCRConnectionCount(), 0);
}

} // namespace
