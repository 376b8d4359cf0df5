/*
 * Drives the preference panes through their methods and widgets and checks what reaches the
 * manager, the defaults store and the notification centre. The fixture puts a manager and a window
 * controller over a fresh store; a pane made by its helper reports to that controller's change
 * notifier, which has the change notification posted that the fixture counts. The update pane is
 * different: its interval and check flag travel as notifications, so it is tested both with
 * hand-made posts and against a live controller. The window maker and the system sounds folder are
 * process-wide, so the tests that set them clear them again.
 */
#include "widgets/KWColorWell.h"
#include "app/KWPreferencesEditingViewController.h"
#include "app/KWPreferencesGeneralViewController.h"
#include "app/KWPreferencesOCRViewController.h"
#include "app/KWPreferencesWindowController.h"
#include "foundation/KWPreferencesManager.h"
#include "app/KWPreferencesTabViewController.h"
#include "app/KWPreferencesUpdateViewController.h"
#include "app/KWPreferencesViewControllerChangeNotifier.h"
#include "app/KWUpdateController.h"
#include "ocr/OCRSounds.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"
#include "AppTestSupport.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFontDialog>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

// Member order matters: the manager takes a raw pointer to the store and the window controller one
// to the manager, so each is built after, and destroyed before, what it points to. The observer
// token comes last and so goes first, while the counter its lambda uses still exists.
struct PanesTest : ::testing::Test {
    std::unique_ptr<platform::UserDefaults> defaults = apptest::freshDefaults();
    KWPreferencesManager prefs{defaults.get()};
    KWPreferencesWindowController window{&prefs};
    int changes = 0;
    platform::NotificationToken changeObserver = platform::NotificationCenter::defaultCenter().addObserver(
        KWPreferencesDidChangeNotification, nullptr, [this](const platform::Notification &n) {
            // The sender has to be this fixture's manager, so a pane that announced itself as the
            // sender would fail here.
            EXPECT_EQ(n.object(), &prefs);
            ++changes;
        });

    template <class Pane>
    std::unique_ptr<Pane> pane()
    {
        // The delegate is set only once the pane is built, so a report made inside the constructor
        // does not reach this notifier. The pane keeps using the fixture's manager and notifier
        // and must not outlive them.
        auto p = std::make_unique<Pane>(&prefs);
        p->setDelegate(window.changeNotifier());
        return p;
    }
};

// The values posted under one notification name while it lives.
struct Posted {
    // The lambda holds this, so an instance has to stay where it was built; a copy or a move would
    // leave the observer filling the old object.
    explicit Posted(const QString &name)
        : token(platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [this](const platform::Notification &n) {
                // A post that lacks the key still appends an invalid variant, so the length of the
                // list is the number of posts.
                values.append(n.userInfo.value(KWUpdateControllerValueKey));
            }))
    {
    }
    platform::NotificationToken token;
    QVariantList values;
};

TEST_F(PanesTest, HighlightColoursAreAlwaysStoredAtFortyPercent)
{
    auto editing = pane<KWPreferencesEditingViewController>();
    // Pairs a colour well with the getter of the preference it feeds, so a well wired to the wrong
    // colour shows up.
    struct Row {
        int well;
        QColor chosen;
        QColor (KWPreferencesManager::*stored)() const;
    };
    // The chosen alphas are 1, 0.1 and 0.4: one above the stored value, one below and one equal to
    // it. All three must come back as 0.4.
    const Row rows[] = {
        {0, QColor::fromRgbF(1, 0, 0, 1), &KWPreferencesManager::customHighlightColor},
        {1, QColor::fromRgbF(0, 0.5f, 1, 0.1f), &KWPreferencesManager::customHighlightColor2},
        {2, QColor::fromRgbF(0.2f, 0.8f, 0.2f, 0.4f), &KWPreferencesManager::customHighlightColor3},
    };
    for (const Row &r : rows) {
        KWColorWell *well = editing->highlightColorExample(r.well);
        well->setColor(r.chosen);
        // Taken after setColor(), so that only the report made by changeCustomHighlightColor() is
        // counted.
        const int before = changes;
        editing->changeCustomHighlightColor(well);
        const QColor stored = (prefs.*r.stored)();
        EXPECT_FLOAT_EQ(float(stored.alphaF()), 0.4f) << r.well;
        // rgb() gives the colour as opaque, so this compares red, green and blue and leaves the
        // altered alpha out.
        EXPECT_EQ(stored.rgb(), r.chosen.rgb()) << r.well;
        EXPECT_FLOAT_EQ(float(well->color().alphaF()), 0.4f) << r.well;
        EXPECT_EQ(changes, before + 1) << r.well;
    }
    // The others are untouched by a change of the first.
    EXPECT_EQ(prefs.customHighlightColor2().rgb(), rows[1].chosen.rgb());
}

TEST_F(PanesTest, TheFontExampleShrinksButNamesTheChosenSize)
{
    const QFont huge(QStringLiteral("DejaVu Sans"), 400);
    // The text carries family and size with two decimals, and it is made from the real font, not
    // from the shrunken one.
    const QString text = KWPreferencesEditingViewController::exampleText(huge);
    EXPECT_EQ(text, QStringLiteral("DejaVu Sans 400.00"));

    // Fits the text into a field 260 wide and 44 high, starting from 400 points and going down.
    const qreal fitted = KWPreferencesEditingViewController::fittedExampleSize(huge, text, 260, 44);
    EXPECT_LT(fitted, 400);
    EXPECT_GE(fitted, 1);
    QFont shown = huge;
    shown.setPointSizeF(fitted);
    // The height is checked with 6 to spare: in a field of 44 the line may be at most 38 high.
    EXPECT_LE(QFontMetricsF(shown).height() + 6, 44);
    // A field too small for any size: the loop ends at 1 point.
    EXPECT_EQ(KWPreferencesEditingViewController::fittedExampleSize(huge, text, 2, 2), 1);
    // A size that fits stays.
    const QFont small(QStringLiteral("DejaVu Sans"), 10);
    EXPECT_EQ(KWPreferencesEditingViewController::fittedExampleSize(small, QStringLiteral("DejaVu Sans 10.00"), 260, 44), 10);

    // Stored before the pane is made, because the pane fills its example from the preference while
    // it is being built.
    prefs.setDefaultFont(huge);
    auto editing = pane<KWPreferencesEditingViewController>();
    EXPECT_EQ(editing->fontExample()->text(), QStringLiteral("DejaVu Sans 400.00"));
    EXPECT_LT(editing->fontExample()->font().pointSizeF(), 400);
    // Shrinking is for display only; had the fitted size been written back, the user's 400 points
    // would be lost.
    EXPECT_EQ(prefs.defaultFont().pointSizeF(), 400);
}

TEST_F(PanesTest, ChoosingAFontStoresItAndTheDialogLeavesWithThePane)
{
    auto editing = pane<KWPreferencesEditingViewController>();
    // Shown first, so that the hide() at the end is a real change of visibility.
    editing->show();
    editing->selectFont();
    ASSERT_NE(editing->fontPanel(), nullptr);
    EXPECT_TRUE(editing->fontPanel()->isVisible());
    // Changing the dialog's current font is enough: the preference follows at once, without the
    // dialog being accepted.
    editing->fontPanel()->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 17));
    EXPECT_EQ(prefs.defaultFont().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(prefs.defaultFont().pointSizeF(), 17);
    EXPECT_EQ(editing->fontExample()->text(), QStringLiteral("DejaVu Serif 17.00"));
    EXPECT_GE(changes, 1);

    // The page-number font goes to its own preference.
    editing->selectPageNumberingFont();
    // The same panel accessor serves both fonts, so the last select call decides where a choice
    // goes. The 9 must land in the page-number font while the default font keeps its 17.
    editing->fontPanel()->setCurrentFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    EXPECT_EQ(prefs.pageNumberingFont().pointSizeF(), 9);
    EXPECT_EQ(prefs.defaultFont().pointSizeF(), 17);

    editing->hide();
    EXPECT_FALSE(editing->fontPanel()->isVisible());
}

TEST_F(PanesTest, RestoringAlertsShowsThemAgainWithoutReportingAChange)
{
    // Set straight on the manager, which posts nothing, so the count is still 0 when the pane goes
    // to work.
    prefs.setShowAutoFormAlert(false);
    prefs.setShowLockPDFArchiveDocumentsAlert(false);
    auto general = pane<KWPreferencesGeneralViewController>();
    general->restoreDisplayOfAllAlerts();
    EXPECT_TRUE(prefs.showAutoFormAlert());
    EXPECT_TRUE(prefs.showLockPDFArchiveDocumentsAlert());
    EXPECT_EQ(changes, 0);
}

TEST_F(PanesTest, TheUpdatePaneTradesSettingsOnlyThroughNotifications)
{
    // Both listeners exist before the pane does, so they also record what it posts while loading.
    // That is why the intervals are cleared before the first comparison.
    Posted intervals(KWUpdateControllerCheckIntervalNotification);
    Posted checks(KWUpdateControllerCheckNotification);
    auto update = pane<KWPreferencesUpdateViewController>();

    // A check interval just under a day reads as 0 days, and 0 days asks
    // for a minute.
    intervals.values.clear();
    // 86399 / 86400 is cut down to 0; rounding would have given 1. The pane answers with 60
    // seconds, and comparing the whole list proves that it posts just once.
    platform::NotificationCenter::defaultCenter().post(
        KWUpdateControllerPrefsNotification, nullptr,
        {{QStringLiteral("checkUpdates"), true},
         {QStringLiteral("checkInterval"), 86399.0},
         {QStringLiteral("sendProfile"), false}});
    EXPECT_EQ(update->checkIntervalTag(), 0);
    EXPECT_TRUE(update->checkUpdates());
    EXPECT_EQ(intervals.values, QVariantList{60.0});
    // This list was not cleared and may hold posts from loading, so only its last value is
    // compared.
    EXPECT_EQ(checks.values.last(), QVariant(true));

    intervals.values.clear();
    update->setCheckIntervalTag(7);
    // Tags count days and the notification carries seconds: 7 becomes 604800.
    EXPECT_EQ(intervals.values, QVariantList{7.0 * 86400});
    // The interval is not a change of the preferences; the check flag is.
    const int before = changes;
    update->setCheckIntervalTag(1);
    EXPECT_EQ(changes, before);
    update->setCheckUpdates(false);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(checks.values.last(), QVariant(false));
}

TEST_F(PanesTest, TheStatusLineFollowsTheLastResult)
{
    auto update = pane<KWPreferencesUpdateViewController>();
    EXPECT_EQ(update->lastCheckStatus(), QStringLiteral("Never Checked"));
    EXPECT_EQ(update->lastCheckTime(), QStringLiteral(""));

    // All parts of the moment differ, so the checks on the text below can tell the year and the
    // seconds from the rest.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 12));
    struct Row {
        int result;
        const char *status;
    };
    const Row rows[] = {
        {5, "Last check: Newer version available"},
        {0, "Last check: Using latest version"},
        {-1, "Last check: Unable to determine latest version"},
    };
    // One pane runs through all rows, so each result also has to replace the text of the one
    // before.
    for (const Row &r : rows) {
        update->updateStatusResult(r.result, when);
        EXPECT_EQ(update->lastCheckStatus(), QString::fromUtf8(r.status));
        EXPECT_EQ(update->lastCheckTime(), KWPreferencesUpdateViewController::statusTimeText(when));
    }
    // The loop compares the text with the pane's own formatter, which would accept any format.
    // These two lines pin down that the full year and the seconds, 12, are in it.
    EXPECT_TRUE(update->lastCheckTime().contains(QStringLiteral("2024")));
    EXPECT_TRUE(update->lastCheckTime().contains(QStringLiteral("12")));

    // A controller's finding reaches the pane, and the pane reads the stored
    // result when it appears again.
    platform::NotificationCenter::defaultCenter().post(KWUpdateControllerUpdateStatusNotification, nullptr,
                                                       {{QStringLiteral("result"), 0}, {QStringLiteral("time"), when}});
    EXPECT_EQ(update->lastCheckStatus(), QStringLiteral("Last check: Using latest version"));
    // The pane shows the text for 0 at this point, so storing 5 proves that updatePreferences()
    // reads the store and does not repeat the last notification.
    defaults->setInteger(KWUpdateControllerLastStatusPreference, 5);
    defaults->setObject(KWUpdateControllerLastUpdatePreference, when);
    update->updatePreferences();
    EXPECT_EQ(update->lastCheckStatus(), QStringLiteral("Last check: Newer version available"));
}

TEST_F(PanesTest, TheUpdatePaneAndTheControllerAgree)
{
    // The controller must exist before the pane, since it is what answers the pane's question at
    // load. Its interval of 604800 seconds is read back as tag 7.
    KWUpdateController controller(defaults.get());
    controller.setUpdateCheckInterval(7 * 86400.0);
    controller.setAutomaticallyChecksForUpdates(false);
    auto update = pane<KWPreferencesUpdateViewController>();
    // Asked at load; the answer came before the pane was made.
    EXPECT_EQ(update->checkIntervalTag(), 7);
    EXPECT_FALSE(update->checkUpdates());
    update->setCheckIntervalTag(0);
    // Tag 0 goes out as 60 seconds, so the controller ends up with a minute and not with an
    // interval of zero.
    EXPECT_EQ(controller.updateCheckInterval(), 60.0);
    update->setCheckUpdates(true);
    EXPECT_TRUE(controller.automaticallyChecksForUpdates());
}

TEST_F(PanesTest, TheWindowIsTitledAfterTheSelectedTab)
{
    KWPreferencesWindowController::setWindowMaker(&KWPreferencesTabViewController::makePreferencesWindow);
    this->window.showPreferencesWindow();
    // The maker is needed only for the first showing, since the window is kept afterwards. It is
    // cleared before the first ASSERT, which could leave the test early and hand the maker on to
    // other tests.
    KWPreferencesWindowController::setWindowMaker({});
    // This local hides the fixture's member of the same name, hence the this-> in the rest of the
    // test.
    QWidget *window = this->window.windowController();
    ASSERT_NE(window, nullptr);
    auto *tabs = window->findChild<KWPreferencesTabViewController *>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->tabView()->count(), 5);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("General"));
    // Switching the tab in code must rename the window as well: index 3 is the update pane.
    tabs->tabView()->setCurrentIndex(3);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Update"));
    EXPECT_EQ(tabs->tabView()->tabText(1), QStringLiteral("Editing"));
    EXPECT_EQ(tabs->tabView()->tabText(2), QStringLiteral("Text Recognition"));
    EXPECT_EQ(tabs->tabView()->tabText(4), QStringLiteral("Services"));

    // Every pane reports to the manager's notifier.
    auto *general = tabs->tabViewItemAtIndex<KWPreferencesGeneralViewController>(0);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->delegate(), this->window.changeNotifier());
    // Showing again shows the same window.
    this->window.showPreferencesWindow();
    EXPECT_EQ(this->window.windowController(), window);
}

TEST_F(PanesTest, RecognitionLanguagesShowSortedAndAreStoredAtEachClick)
{
    // Stored earlier, in an order of its own, with one language on.
    defaults->setObject(QStringLiteral("ocrLanguages"),
                        QVariantList{QVariantMap{{"languageName", "Welsh"}, {"languageEnum", 113}, {"languageEnabled", true}},
                                     QVariantMap{{"languageName", "Danish"}, {"languageEnum", 7}, {"languageEnabled", false}}});
    auto ocr = pane<KWPreferencesOCRViewController>();
    QListWidget *list = ocr->languageList();
    // Two languages were stored and 19 are shown, so the pane fills the stored list up with those
    // it lacks.
    ASSERT_EQ(list->count(), 19);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    // Sorting a copy of the shown names must change nothing. The comparison ignores case, as the
    // pane's order does.
    QStringList sorted = shown;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(shown, sorted);
    // value(0) gives a null pointer when no item matches, so the result is checked before it is
    // first used.
    const auto row = [&](const QString &name) { return list->findItems(name, Qt::MatchExactly).value(0); };
    ASSERT_TRUE(row(QStringLiteral("Welsh")));
    EXPECT_EQ(row(QStringLiteral("Welsh"))->checkState(), Qt::Checked);
    EXPECT_EQ(changes, 0) << "loading stores nothing";

    // Each click stores the whole list, in the order it was loaded, and reports it.
    row(QStringLiteral("Danish"))->setCheckState(Qt::Checked);
    row(QStringLiteral("Welsh"))->setCheckState(Qt::Unchecked);
    EXPECT_EQ(changes, 2);
    // Read from the store, not from the widget: Welsh and Danish keep places 0 and 1 although the
    // list shows them by name, and the languages that were added follow, beginning with English.
    const QVariantList stored = defaults->objectForKey(QStringLiteral("ocrLanguages")).toList();
    ASSERT_EQ(stored.size(), 19);
    EXPECT_EQ(stored[0].toMap().value("languageEnum").toInt(), 113);
    EXPECT_FALSE(stored[0].toMap().value("languageEnabled").toBool());
    EXPECT_EQ(stored[1].toMap().value("languageEnum").toInt(), 7);
    EXPECT_TRUE(stored[1].toMap().value("languageEnabled").toBool());
    EXPECT_EQ(stored[2].toMap().value("languageName").toString(), QStringLiteral("English"));
}

TEST_F(PanesTest, RecognitionSoundChoicesSelectAndStoreTags)
{
    QTemporaryDir sounds;
    // The files stay empty, because the list of choices is built from their names.
    for (const char *name : {"message.wav", "bell.wav"}) {
        QFile file(sounds.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    KWSetSystemSoundsFolder(sounds.path());
    // File sounds are numbered from 101 in order of name, so bell is 101 and message 102, whatever
    // order they were created in.
    prefs.setOcrCompletedSoundTag(102);
    prefs.setOcrFailedSoundTag(150); // a sound that is gone
    auto ocr = pane<KWPreferencesOCRViewController>();
    // The pane has read the folder by now, so the process-wide setting can go back before any
    // check fails.
    KWSetSystemSoundsFolder({});
    QComboBox *completed = ocr->ocrCompletedSound();
    QStringList titles;
    QList<int> tags;
    for (int i = 0; i < completed->count(); ++i) {
        // An entry without data has no tag to store and is no choice, so it is left out of the
        // comparison.
        if (completed->itemData(i).isValid()) {
            titles << completed->itemText(i);
            tags << completed->itemData(i).toInt();
        }
    }
    EXPECT_EQ(titles, (QStringList{"No Sound", "Built-in Sound", "bell", "message"}));
    EXPECT_EQ(tags, (QList<int>{0, 1, 101, 102}));
    EXPECT_EQ(completed->currentText(), QStringLiteral("message"));
    // A tag that matches nothing leaves the box without a selection; it does not fall back to
    // another sound.
    EXPECT_EQ(ocr->ocrFailedSound()->currentIndex(), -1) << "no item has the stored tag";

    // Choosing stores the item's tag and reports the change.
    struct Case {
        QComboBox *choice;
        int tag;
        int (KWPreferencesManager::*stored)() const;
    };
    for (const Case &c : {Case{completed, 0, &KWPreferencesManager::ocrCompletedSoundTag},
                          Case{ocr->ocrFailedSound(), 101, &KWPreferencesManager::ocrFailedSoundTag},
                          Case{ocr->ocrFailedSound(), 1, &KWPreferencesManager::ocrFailedSoundTag}}) {
        const int before = changes;
        const int index = c.choice->findData(c.tag);
        ASSERT_GE(index, 0);
        c.choice->setCurrentIndex(index);
        // Qt sends activated() only when a user picks an item, not from setCurrentIndex(), so the
        // test has to emit it.
        emit c.choice->activated(index);
        EXPECT_EQ((prefs.*c.stored)(), c.tag);
        EXPECT_EQ(changes, before + 1);
    }
}

} // namespace
