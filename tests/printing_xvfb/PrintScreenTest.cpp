// File ▸ Print in a real document window, driven with the keyboard and the
// mouse: the print panel opens with the options tab, a choice made there
// is printed and opens the next panel, and the print goes to a PDF file
// (the test answers the panel in place of the printer choice; no printer is
// ever used). The panel's screenshot is kept for a person to look at.
#include <gtest/gtest.h>

#include "PrintFixtures.h"
#include "window/WindowTestSupport.h"

#include "app/KWAppDelegate.h"
#include "app/MainMenu.h"
#include "app/RZPDFDocumentController.h"
#include "app/RZPDFDocumentWindow.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentPrinting.h"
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
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

namespace {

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

struct PrintInWindow : windowtest::WithApplication {
    // The panel shown last, its printer and its answer: the test answers in
    // place of the printer choice.
    QPointer<QPrintDialog> panel;
    QPrinter *printer = nullptr;
    std::function<void(bool)> answer;

    PrintInWindow()
    {
        for (int i = 0; i < RZPrintOptions::OptionCount; ++i)
            platform::UserDefaults::standardUserDefaults().removeObject(
                RZPrintOptions::defaultsKey(RZPrintOptions::Option(i)));
        RZPDFDocDisplayPrinting::setPanelRunner([this](QPrintDialog &shown, QPrinter &p, std::function<void(bool)> a) {
            panel = &shown;
            printer = &p;
            answer = std::move(a);
            shown.open();
        });
    }
    ~PrintInWindow() override { RZPDFDocDisplayPrinting::setPanelRunner({}); }

    // The window of the file at `path`, shown and active; null when it is not.
    RZPDFDocumentWindow *openShown(const QString &path, RZPDFDocument **document)
    {
        *document = open(path);
        auto *window = *document ? qobject_cast<RZPDFDocumentWindow *>((*document)->windows().value(0)) : nullptr;
        if (!window || !QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs))
            return nullptr;
        window->activateWindow();
        return QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs) ? window : nullptr;
    }
    // Ctrl+P on the window, then the panel's options tab to the front; null
    // when either did not show.
    PrintCommentsPDE *printWithOptionsShown(QWidget *window)
    {
        panel.clear();
        QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
        if (!ledrintest::waitUntil([&] { return panel && panel->isVisible(); }))
            return nullptr;
        auto *options = panel->findChild<PrintCommentsPDE *>();
        if (!options)
            return nullptr;
        showOptionsTab(panel, options);
        return ledrintest::waitUntil([&] { return options->isVisible(); }) ? options : nullptr;
    }
    // Answers the panel with printing `document` into a new PDF file, named
    // `name`; its path, once the print has ended.
    QString printToFile(RZPDFDocument *document, const QString &name)
    {
        const QString path = ledrintest::makeTempDir() + QLatin1Char('/') + name;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        panel->close();
        answer(true);
        EXPECT_TRUE(ledrintest::waitUntil(
            [&] { return !RZPDFDocumentPrinting::of(*document).performingPrint(); }));
        return path;
    }
};

} // namespace

TEST_F(PrintInWindow, FilePrintOpensThePanelWithTheOptionsTabAndTheChoicesPrintAndPersist)
{
    RZPDFDocument *document = nullptr;
    RZPDFDocumentWindow *window =
        openShown(windowtest::writeFile(windowtest::numberedPages(3), QStringLiteral("Report.pdf")), &document);
    ASSERT_NE(window, nullptr);

    QAction *print = rzmenu::itemWithSelector(delegate.mainMenu(), QStringLiteral("printDocument:"));
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_TRUE(platform::CommandDispatcher::instance().validate(print, window));

    PrintCommentsPDE *options = printWithOptionsShown(window);
    ASSERT_NE(options, nullptr);
    QCheckBox *notes = options->checkBox(RZPrintOptions::Notes);
    QCheckBox *reduce = options->checkBox(RZPrintOptions::ReduceToFit);
    EXPECT_FALSE(notes->isChecked());
    EXPECT_TRUE(reduce->isChecked());
    // On the box itself: the check box runs the panel's width.
    QTest::mouseClick(notes, Qt::LeftButton, {}, QPoint(6, notes->height() / 2));
    EXPECT_TRUE(notes->isChecked());
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrintNotes")));
    ledrintest::keepScreenShot(ledrintest::grabScreen(panel), QStringLiteral("print-panel.png"));

    const QString path = printToFile(document, QStringLiteral("printed.pdf"));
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
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
    // The menu item is enabled again once the window is back in front.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return print->isEnabled(); }));
    PrintCommentsPDE *next = printWithOptionsShown(window);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->checkBox(RZPrintOptions::Notes)->isChecked());
    EXPECT_TRUE(next->checkBox(RZPrintOptions::ReduceToFit)->isChecked());
    panel->close();
    answer(false);
}

// The scale typed in the options tab is the size the pages print at: at
// 50 % a word is half as wide and half as far from the sheet's centre as
// from its page's.
TEST_F(PrintInWindow, TheScaleTypedInTheOptionsTabIsTheSizeThePagesPrintAt)
{
    const QString source = windowtest::writeFile(windowtest::numberedPages(1), QStringLiteral("Scaled.pdf"));
    RZPDFDocument *document = nullptr;
    RZPDFDocumentWindow *window = openShown(source, &document);
    ASSERT_NE(window, nullptr);
    PrintCommentsPDE *options = printWithOptionsShown(window);
    ASSERT_NE(options, nullptr);
    QSpinBox *scale = options->scaleField();
    EXPECT_EQ(scale->value(), 100);
    QTest::mouseClick(scale, Qt::LeftButton, {}, QPoint(10, scale->height() / 2));
    QTest::keyClick(scale, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(scale, QStringLiteral("50"));
    ASSERT_EQ(scale->value(), 50);

    const QString path = printToFile(document, QStringLiteral("scaled.pdf"));
    ASSERT_FALSE(ledrintest::requiredTool(QStringLiteral("pdftotext")).isEmpty());
    QSizeF page, sheet;
    const QRectF word = printtest::wordBox(source, QStringLiteral("Page"), 1, &page);
    const QRectF printed = printtest::wordBox(path, QStringLiteral("Page"), 1, &sheet);
    ASSERT_FALSE(word.isEmpty());
    ASSERT_FALSE(printed.isEmpty()) << "nothing printed";
    EXPECT_NEAR(printed.width(), word.width() / 2, 1);
    EXPECT_NEAR(printed.height(), word.height() / 2, 1);
    const QPointF fromCentre = word.center() - QPointF(page.width(), page.height()) / 2;
    const QPointF printedFromCentre = printed.center() - QPointF(sheet.width(), sheet.height()) / 2;
    EXPECT_NEAR(printedFromCentre.x(), fromCentre.x() / 2, 1);
    EXPECT_NEAR(printedFromCentre.y(), fromCentre.y() / 2, 1);
}
