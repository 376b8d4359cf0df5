// The HTML import dialog's settings: what it reads from and keeps in the
// user defaults, margins in the preferred unit, and the address it finds.

#include "foundation/KWPreferencesManager.h"
#include "htmlimport/RZImportFromHTML.h"
#include "htmlimport/RZImportFromHTMLDialog.h"
#include "platform/Alert.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

struct ImportDialogSettings : ::testing::Test {
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    int units = KWPreferencesManager::sharedManager()->measurementUnits();
    ImportDialogSettings()
    {
        for (const char *key : {"HTMLImportTopMargin", "HTMLImportLeftMargin", "HTMLImportBottomMargin",
                                "HTMLImportRightMargin", "HTMLImportMaxPages", "HTMLImportLevel"})
            defaults.removeObject(QString::fromLatin1(key));
    }
    ~ImportDialogSettings() override { KWPreferencesManager::sharedManager()->setMeasurementUnits(units); }
    static QDoubleSpinBox *margin(QWidget *dialog, int i)
    {
        return dialog->findChild<QDoubleSpinBox *>(QStringLiteral("margin%1").arg(i));
    }
};

TEST_F(ImportDialogSettings, MarginsShowInThePreferredUnitAndAreKeptInPoints)
{
    KWPreferencesManager::sharedManager()->setMeasurementUnits(2);
    {
        RZImportFromHTMLDialog dialog(QStringLiteral("t"));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(margin(&dialog, i)->value(), 12.7, 0.005);
        EXPECT_TRUE(margin(&dialog, 0)->suffix().contains("mm"));
        dialog.saveDefaults();
        EXPECT_NEAR(defaults.doubleForKey("HTMLImportTopMargin"), 36.0, 0.01);
    }
    KWPreferencesManager::sharedManager()->setMeasurementUnits(1);
    {
        RZImportFromHTMLDialog dialog(QStringLiteral("t"));
        EXPECT_NEAR(margin(&dialog, 1)->value(), 0.5, 0.005);
        margin(&dialog, 0)->setValue(1);
        dialog.findChild<QSpinBox *>(QStringLiteral("maxPages"))->setValue(5);
        dialog.findChild<QSpinBox *>(QStringLiteral("levels"))->setValue(3);
        dialog.saveDefaults();
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("HTMLImportTopMargin"), 72.0);
    }
    RZImportFromHTMLDialog again(QStringLiteral("t"));
    // The page limit typed is for one run only; the rest is remembered.
    EXPECT_EQ(again.findChild<QSpinBox *>(QStringLiteral("maxPages"))->value(), 200);
    EXPECT_EQ(again.findChild<QSpinBox *>(QStringLiteral("levels"))->value(), 3);
    EXPECT_DOUBLE_EQ(margin(&again, 0)->value(), 1.0);
}

TEST_F(ImportDialogSettings, UnitConversionTable)
{
    struct Case {
        double value;
        int from, measure;
        double shown;
    };
    const Case cases[] = {{36, 0, 0, 36}, {36, 0, 1, 0.5}, {36, 0, 2, 12.7}, {1, 1, 0, 72},
                          {1, 1, 2, 25.4}, {25.4, 2, 1, 1}, {25.4, 2, 0, 72}, {36, 0, 7, 12.7}};
    for (const Case &c : cases) {
        EXPECT_NEAR(RZImportFromHTMLDialog::convertToCurrentMeasure(c.value, c.from, c.measure), c.shown, 1e-9);
        EXPECT_NEAR(RZImportFromHTMLDialog::measureMultiplier(c.shown, c.measure),
                    RZImportFromHTMLDialog::convertToCurrentMeasure(c.value, c.from, 0), 1e-9);
    }
}

TEST_F(ImportDialogSettings, TheAddressIsTheLastLinkOfTheText)
{
    EXPECT_EQ(RZImportFromHTMLDialog::findURL("www.example.com"), "http://www.example.com");
    EXPECT_EQ(RZImportFromHTMLDialog::findURL("see a.example.org then https://b.example.net/x?y=1"),
              "https://b.example.net/x?y=1");
    EXPECT_EQ(RZImportFromHTMLDialog::findURL("file:///home/u/site/index.html"), "file:///home/u/site/index.html");
    EXPECT_EQ(RZImportFromHTMLDialog::findURL(""), "");
    EXPECT_EQ(RZImportFromHTMLDialog::findURL("no address here"), "");
    // A typed path is a file address; one relative to nothing is none.
    EXPECT_EQ(RZImportFromHTMLDialog::findURL(" /home/me/site/index.html "), "file:///home/me/site/index.html");
    EXPECT_EQ(RZImportFromHTMLDialog::findURL("~/my site/index.html"),
              RZImportFromHTMLDialog::fileURLString(QDir::homePath() + "/my site/index.html"));
    EXPECT_EQ(RZImportFromHTMLDialog::findURL("site/index.html"), "");
    EXPECT_EQ(RZImportFromHTMLDialog::findURL("example.com/site/index.html"), "http://example.com/site/index.html");
    EXPECT_EQ(RZImportFromHTMLDialog::fileURLString("/tmp/site dir/index.html"), "file:///tmp/site%20dir/index.html");
}

TEST_F(ImportDialogSettings, CreateWithoutAnAddressSaysSoAndStays)
{
    QStringList alerts;
    platform::Alert::setResponder([&](const platform::Alert &alert) {
        alerts << alert.messageText;
        return 0;
    });
    RZImportFromHTMLDialog dialog(QStringLiteral("t"));
    dialog.findChild<QLineEdit *>(QStringLiteral("url"))->setText(QStringLiteral("   "));
    dialog.findChild<QSpinBox *>(QStringLiteral("levels"))->setValue(4);
    dialog.doCreate();
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });
    EXPECT_EQ(alerts, QStringList({"No web address was found."}));
    EXPECT_FALSE(dialog.job()->isRunning());
    EXPECT_TRUE(dialog.findChild<QPushButton *>(QStringLiteral("create"))->isEnabled());
    // The settings were kept all the same.
    EXPECT_EQ(defaults.integerForKey("HTMLImportLevel"), 4);
}

// Margins that leave the paper no room to print on are said at Create, and
// the dialog stays for them to be changed.
TEST_F(ImportDialogSettings, MarginsThatLeaveNoRoomAreRefusedAtCreate)
{
    KWPreferencesManager::sharedManager()->setMeasurementUnits(0);
    QStringList alerts;
    platform::Alert::setResponder([&](const platform::Alert &alert) {
        alerts << alert.informativeText;
        return 0;
    });
    RZImportFromHTMLDialog dialog(QStringLiteral("t"));
    dialog.findChild<QLineEdit *>(QStringLiteral("url"))->setText(QStringLiteral("http://127.0.0.1:9/"));
    margin(&dialog, 1)->setValue(5000);
    dialog.doCreate();
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });
    EXPECT_EQ(alerts, QStringList({"The margins leave less than an inch of the paper to print on."}));
    EXPECT_FALSE(dialog.job()->isRunning());
    EXPECT_TRUE(dialog.findChild<QPushButton *>(QStringLiteral("create"))->isEnabled());
    // Create kept the margin; the other tests' dialogs must not start with it.
    defaults.removeObject(QStringLiteral("HTMLImportLeftMargin"));
}

TEST_F(ImportDialogSettings, AnIndexFileIsChosenThroughItsFolder)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("site"));
    const QString index = folder + QStringLiteral("/index page.html");
    ASSERT_TRUE(ledrintest::writeFile(index, "<html><body>x</body></html>"));
    RZImportFromHTMLDialog dialog(QStringLiteral("t"));
    dialog.show();
    // The folder panel, then the file panel, each answered as it opens.
    QStringList asked;
    QStringList answers{folder, index};
    QPointer<QFileDialog> answered;
    QString chosen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // A panel's own warning (a name it could not find yet) is closed and
        // the same answer given again.
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            box->reject();
            return;
        }
        auto *panel = qobject_cast<QFileDialog *>(modal);
        if (!panel || !panel->isVisible())
            return;
        if (panel != answered) {
            if (answers.isEmpty())
                return;
            asked << panel->windowTitle();
            chosen = answers.takeFirst();
            answered = panel;
        }
        // The whole path typed into the name field, as a user may; the
        // panel is accepted once it reads that path back, since it lists
        // its folder on another thread.
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name)
            return;
        const QStringList read = panel->selectedFiles();
        if (read.size() != 1 || QFileInfo(read.first()).canonicalFilePath() != QFileInfo(chosen).canonicalFilePath()) {
            if (auto *list = panel->findChild<QAbstractItemView *>(QStringLiteral("listView")))
                list->clearSelection();
            name->setText(chosen);
            return;
        }
        // Queued: a message the panel raises runs its own loop, and this
        // timer only fires again once its slot has returned.
        QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
    });
    answer.start(50);
    dialog.doSelectIndexFile();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("url"))->text(),
              QUrl::fromLocalFile(index).toString(QUrl::FullyEncoded));
    EXPECT_TRUE(dialog.findChild<QLineEdit *>(QStringLiteral("url"))->text().startsWith("file:///"));
    EXPECT_EQ(KWPreferencesManager::sharedManager()->localDocumentsPath(), folder);
}

} // namespace
