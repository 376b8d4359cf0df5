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
#include "platform/Alert.h"
#include "platform/FileKind.h"
#include "platform/UserDefaults.h"
#include "support/NonFilePaths.h"
#include "support/ScreenShot.h"
#include "support/TestSupport.h"
#include "view/PrintCommentsPDE.h"
#include "view/RZPDFDocDisplayPrinting.h"
#include "widgets/RZMenu.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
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

// Print to File onto a FIFO: the print panel opened the file as its Print
// button was pressed, to see whether it could write there, and the whole
// program (window and scripts) waited until something read the pipe. The
// name is now looked at first: a FIFO, a link to one, a folder or a device
// is named in an alert on the panel, which stays open, and nothing is
// printed or changed; a new name then prints.
TEST_F(PrintInWindow, PrintToFileNamesATargetThatIsNoRegularFileBeforeAnythingOpensIt)
{
    RZPDFDocument *document = nullptr;
    RZPDFDocumentWindow *window =
        openShown(windowtest::writeFile(windowtest::numberedPages(1), QStringLiteral("Piped.pdf")), &document);
    ASSERT_NE(window, nullptr);
    // The panel as the user meets it, answered by its own buttons.
    RZPDFDocDisplayPrinting::setPanelRunner({});
    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    QPrintDialog *shown = nullptr;
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QPrintDialog *>(w); d && d->isVisible())
                shown = d;
        return shown != nullptr;
    }));
    auto *printers = shown->findChild<QComboBox *>(QStringLiteral("printers"));
    auto *fileName = shown->findChild<QLineEdit *>(QStringLiteral("filename"));
    auto *buttons = shown->findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(printers && fileName && buttons);
    printers->setCurrentIndex(printers->count() - 1); // Print to File (PDF)
    ASSERT_TRUE(fileName->isEnabled());

    QStringList alerts;
    platform::Alert::setResponder([&](const platform::Alert &alert) {
        alerts << alert.messageText + QLatin1Char(' ') + alert.informativeText;
        return 0;
    });
    // The panel's own questions, where a fault lets the name through to
    // them, are answered No so that the test goes on.
    QStringList panelQuestions;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                panelQuestions << box->text();
                box->done(QMessageBox::No);
            }
    });
    answer.start(50);
    ledrintest::forEachNonFilePath(QStringLiteral("printed"), QStringLiteral(".pdf"),
                                   [&](const ledrintest::NonFilePath &special) {
                                       const platform::FileKind::Kind kind = platform::FileKind::of(special.path);
                                       alerts.clear();
                                       panelQuestions.clear();
                                       fileName->setText(special.path);
                                       buttons->button(QDialogButtonBox::Ok)->click();
                                       ASSERT_EQ(alerts.size(), 1) << panelQuestions.join(u' ').toStdString();
                                       EXPECT_TRUE(alerts.first().contains(QLatin1String(special.named)))
                                           << alerts.first().toStdString();
                                       EXPECT_TRUE(alerts.first().contains(QFileInfo(special.path).fileName()))
                                           << alerts.first().toStdString();
                                       EXPECT_TRUE(shown->isVisible());
                                       EXPECT_EQ(platform::FileKind::of(special.path), kind);
                                   });
    answer.stop();
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });

    // A new name goes through the panel's own checks and prints.
    const QString path = ledrintest::makeTempDir() + QStringLiteral("/printed.pdf");
    fileName->setText(path);
    buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(ledrintest::waitUntil(
        [&] { return QFile::exists(path) && !RZPDFDocumentPrinting::of(*document).performingPrint(); }));
    EXPECT_NE(KWPDFDocument::initWithURL(path), nullptr);
}

} // namespace
