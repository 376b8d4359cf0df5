// File ▸ Print in a real document window, driven with the keyboard and the
// mouse: the print panel opens with the options tab, a choice made there
// is printed and opens the next panel, and the print goes to a PDF file
// (the test answers the panel in place of the printer choice; no printer is
// ever used). The panel's screenshot is kept for a person to look at.
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"

#include "app/KWAppDelegate.h"
#include "app/MainMenu.h"
#include "app/RZPDFDocumentController.h"
#include "app/RZPDFDocumentWindow.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPrintOptions.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/UserDefaults.h"
#include "support/ScreenShot.h"
#include "support/TestSupport.h"
#include "view/PrintCommentsPDE.h"
#include "view/RZPDFDocDisplayPrinting.h"
#include "widgets/RZMenu.h"

#include <QAction>
#include <QCheckBox>
#include <QMenuBar>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

namespace {

struct PrintInWindow : windowtest::WithApplication {
    PrintInWindow()
    {
        for (int i = 0; i < RZPrintOptions::OptionCount; ++i)
            platform::UserDefaults::standardUserDefaults().removeObject(
                RZPrintOptions::defaultsKey(RZPrintOptions::Option(i)));
    }
    ~PrintInWindow() override { RZPDFDocDisplayPrinting::setPanelRunner({}); }
};

// Brings the options tab to the front of the panel.
void showOptionsTab(QPrintDialog *panel, PrintCommentsPDE *options)
{
    for (QWidget *w = options; w && w != panel; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            tabs->setCurrentWidget(w);
    if (options->isVisible())
        return;
    // The panel folds its option tabs away behind its "Options" button.
    for (QPushButton *button : panel->findChildren<QPushButton *>())
        if (button->text().contains(QStringLiteral("Options"))) {
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
}

} // namespace

TEST_F(PrintInWindow, FilePrintOpensThePanelWithTheOptionsTabAndTheChoicesPrintAndPersist)
{
    RZPDFDocument *document = open(windowtest::writeFile(windowtest::numberedPages(3), QStringLiteral("Report.pdf")));
    ASSERT_NE(document, nullptr);
    auto *window = qobject_cast<RZPDFDocumentWindow *>(document->windows().value(0));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));

    QAction *print = rzmenu::itemWithSelector(delegate.mainMenu(), QStringLiteral("printDocument:"));
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_TRUE(platform::CommandDispatcher::instance().validate(print, window));

    QPointer<QPrintDialog> panel;
    QPrinter *printer = nullptr;
    std::function<void(bool)> answer;
    RZPDFDocDisplayPrinting::setPanelRunner([&](QPrintDialog &shown, QPrinter &p, std::function<void(bool)> a) {
        panel = &shown;
        printer = &p;
        answer = std::move(a);
        shown.open();
    });

    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return panel && panel->isVisible(); }));
    auto *options = panel->findChild<PrintCommentsPDE *>();
    ASSERT_NE(options, nullptr);
    showOptionsTab(panel, options);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return options->isVisible(); }));
    QCheckBox *notes = options->checkBox(RZPrintOptions::Notes);
    QCheckBox *reduce = options->checkBox(RZPrintOptions::ReduceToFit);
    EXPECT_FALSE(notes->isChecked());
    EXPECT_TRUE(reduce->isChecked());
    // On the box itself: the check box runs the panel's width.
    QTest::mouseClick(notes, Qt::LeftButton, {}, QPoint(6, notes->height() / 2));
    EXPECT_TRUE(notes->isChecked());
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrintNotes")));
    ledrintest::keepScreenShot(ledrintest::grabScreen(panel), QStringLiteral("print-panel.png"));

    const QString path = ledrintest::makeTempDir() + QStringLiteral("/printed.pdf");
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    panel->close();
    answer(true);
    const auto printed = KWPDFDocument::initWithURL(path);
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(printed->pageCount(), 3);
    const QString pdftotext = ledrintest::requiredTool(QStringLiteral("pdftotext"));
    if (!pdftotext.isEmpty()) {
        QProcess process;
        process.start(pdftotext, {path, QStringLiteral("-")});
        process.waitForFinished(ledrintest::hangBoundMs);
        EXPECT_TRUE(process.readAllStandardOutput().contains("Page 2"));
    }
    EXPECT_EQ(document->pageCount(), 3);

    // The next panel opens with the choice made in this one.
    panel.clear();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
    // The menu item is enabled again once the window is back in front.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return print->isEnabled(); }));
    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return panel && panel->isVisible(); }));
    auto *next = panel->findChild<PrintCommentsPDE *>();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->checkBox(RZPrintOptions::Notes)->isChecked());
    EXPECT_TRUE(next->checkBox(RZPrintOptions::ReduceToFit)->isChecked());
    panel->close();
    answer(false);
}
