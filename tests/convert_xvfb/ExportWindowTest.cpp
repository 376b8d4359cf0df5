// File ▸ Export in a real document window, as a user does it: the format
// chosen in the dialog, the options clicked, the result saved with the save
// panel; the cloud formats go to a fake conversion service.
#include "window/WindowTestSupport.h"

#include "ScanFixture.h"

#include "convert/DCSServiceAccountSheet.h"
#include "convert/DCSJobController.h"
#include "convert/DCSServiceConfiguration.h"
#include "convert/FakeConversionService.h"
#include "convert/KWVestrelDCSUIController.h"
#include "convert/RZLocalExport.h"
#include "convert/RZPDFDocDisplayVestrelDCS.h"
#include "foundation/KWPreferencesManager.h"
#include "app/RZPDFDocumentWindow.h"
#include "model/RZPDFDocument.h"
#include "platform/Alert.h"
#include "platform/Progress.h"
#include "platformwindow/ProgressSheet.h"
#include "platformwindow/Sheet.h"
#include "platform/UserDefaults.h"
#include "security/RZSecretStore.h"
#include "support/PdfFixtureBuilder.h"
#include "support/OtherReaders.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "widgets/RZMenu.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using UI = KWVestrelDCSUIController;

// Waits for a visible file dialog among the top-level widgets and returns null if none shows in
// time. If several are visible the last one found wins, so a test that expects a second panel must
// first see the earlier one hidden.
QFileDialog *shownSavePanel()
{
    QFileDialog *found = nullptr;
    ledrintest::waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QFileDialog *>(w);
            if (d && d->isVisible())
                found = d;
        }
        return found != nullptr;
    });
    return found;
}

// Drives one document window with real mouse and key events. openShown has to come first, as it
// fills document, window and folder, which the other helpers use; then clickExport,
// convertPanelChoosing, the Export button and saveAs follow in the order a user meets them.
struct ExportWindowTest : windowtest::WithApplication {
    // Taken before the constructor body clears the responder, so the destructor can put back the
    // one in use before.
    platform::Sheet::Responder sheets = platform::Sheet::responder();
    QTemporaryDir temp{ledrintest::testRoot() + QStringLiteral("/tmpXXXXXX")};
    QByteArray oldTmp = qgetenv("TMPDIR");
    // Receives what the application would have opened after a save; the opener set in the
    // constructor only notes the address.
    QList<QUrl> opened;
    RZPDFDocument *document = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    QString folder;

    ExportWindowTest()
    {
        // With no responder the sheets and alerts really appear, which the tests need in order to
        // find and click them.
        platform::Sheet::setResponder({});
        platform::Alert::setResponder({});
        // The opener keeps a pointer to this fixture, so the destructor has to replace it before
        // the fixture is gone.
        RZPDFDocDisplayVestrelDCS::setOpener([this](const QUrl &url) { opened.append(url); });
        platform::UserDefaults &d = platform::UserDefaults::standardUserDefaults();
        // Choices kept from an earlier test, such as the open box turned off, would change what
        // the dialogs show at first, so each test starts without them.
        for (const QString &key : accountAndExportKeys())
            d.removeObject(key);
        // The temporary results of this test in a folder of its own.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
    }
    ~ExportWindowTest() override
    {
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
        platform::Sheet::setResponder(sheets);
        // After the test an alert is answered with 0 instead of waiting on the screen for a click.
        platform::Alert::setResponder([](const platform::Alert &) { return 0; });
        RZPDFDocDisplayVestrelDCS::setOpener({});
        // The provider and the secret store are static and would carry a test's account over into
        // the next one.
        KWVestrelDCSUIController::setConfigurationProvider({});
        KWVestrelDCSUIController::setSecretStore(nullptr);
        for (const QString &key : accountAndExportKeys())
            platform::UserDefaults::standardUserDefaults().removeObject(key);
    }
    // One list for constructor and destructor, so whatever is cleared before a test is cleared
    // after it too. A new export or account setting that the tests touch belongs here.
    static QStringList accountAndExportKeys()
    {
        return {UI::ExportOptionKey,
                UI::ExportDPIKey,
                UI::ExportColorModeKey,
                UI::ExportSeparateImagesKey,
                RZPDFDocDisplayVestrelDCS::OpenImmediatelyKey,
                DCSServiceConfiguration::JobEndpointKey,
                DCSServiceConfiguration::TokenEndpointKey,
                DCSServiceConfiguration::AccountNameKey};
    }

    // The cloud formats go to `service`, with an account it knows.
    static void convertWith(FakeConversionService &service)
    {
        // Holds only a reference to the service, so the service must live for as long as the test
        // exports. The configuration is made anew on each call, from the addresses the service
        // then has.
        KWVestrelDCSUIController::setConfigurationProvider([&service] {
            DCSServiceConfiguration configuration;
            configuration.jobEndpoint = service.jobEndpoint();
            configuration.tokenEndpoint = service.tokenEndpoint();
            configuration.accountName = QStringLiteral("someone@example.org");
            configuration.password = QStringLiteral("secret");
            return configuration;
        });
    }
    void openShown(int pages) { openShown(windowtest::numberedPages(pages)); }
    // Each call uses a new folder and replaces document, window and folder, so the helpers then
    // work on the latest document. The file name Report.pdf is where the proposed names "Report",
    // "Report.txt" and so on come from. An ASSERT here ends only this function; the calling test
    // goes on.
    void openShown(const QByteArray &pdf)
    {
        folder = ledrintest::makeTempDir(QStringLiteral("export"));
        const QString path = windowtest::writeFile(pdf, QStringLiteral("Report.pdf"), folder);
        document = open(path);
        ASSERT_NE(document, nullptr);
        window = windowOf(document);
        ASSERT_NE(window, nullptr);
        // The window must be on the screen and active before menus are clicked or keys typed, or
        // the events may not reach it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
        ASSERT_NE(placedView(document), nullptr);
    }

    // File ▸ Export…: the menu opened and its item clicked.
    void clickExport()
    {
        // The document window in front, as after the last sheet closed.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
        // Returns once the item is clicked. The panel comes up later, and convertPanelChoosing
        // waits for it.
        ASSERT_TRUE(windowtest::popUpAndClick(delegate.mainMenu(), window, QStringLiteral("exportDocument:")));
    }

    // The convert panel shown on the window, its format chosen in the
    // pop-up with the mouse.
    QDialog *convertPanelChoosing(int tag)
    {
        // Stays null until a visible dialog with the format pop-up is found; that child tells the
        // convert panel from other dialogs of the window. Every step that fails returns null, so
        // the caller needs a single check.
        QDialog *panel = nullptr;
        ledrintest::waitUntil([&] {
            for (QDialog *d : window->findChildren<QDialog *>())
                if (d->isVisible() && d->findChild<QComboBox *>(QStringLiteral("convertOptionsPopUp")))
                    panel = d;
            return panel != nullptr;
        });
        if (!panel)
            return nullptr;
        if (!QTest::qWaitForWindowExposed(panel, ledrintest::hangBoundMs))
            return nullptr;
        auto *popup = panel->findChild<QComboBox *>(QStringLiteral("convertOptionsPopUp"));
        QTest::mouseClick(popup, Qt::LeftButton);
        QAbstractItemView *list = popup->view();
        // The list opens in a window of its own, and keys sent before it is visible would be lost.
        if (!ledrintest::waitUntil([&] { return list->isVisible(); }))
            return nullptr;
        // To the format with the arrow keys, then Return, as the
        // keyboard does in an open pop-up.
        const int steps = popup->findData(tag) - popup->currentIndex();
        // The distance between the rows decides key and count: from row 1 to row 4 it is 3, so
        // Down three times; from row 4 to row 1 it is -3, so Up three times. For an unknown tag
        // findData gives -1, and the comparison at the end then returns null.
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(list, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        ledrintest::waitUntil([&] { return !list->isVisible(); });
        // Checks the outcome and not the key presses, so a row the arrow keys skip is noticed here
        // and not in the result of the export.
        return popup->currentData().toInt() == tag ? panel : nullptr;
    }

    // The save panel of the result: `path` typed, the open box (on unless
    // the last save turned it off) clicked off.
    void saveAs(const QString &path, QString *proposed = nullptr, bool boxOn = true)
    {
        auto *panel = shownSavePanel();
        ASSERT_NE(panel, nullptr);
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // Has to be read before the field is typed over below.
        if (proposed)
            *proposed = name->text();
        auto *open = panel->findChild<QCheckBox *>(QStringLiteral("openImmediatelyButton"));
        ASSERT_NE(open, nullptr);
        // Also shows that the box remembers: it starts on, and a test's second save passes false
        // because the first one turned it off.
        EXPECT_EQ(open->isChecked(), boxOn);
        // Clicked only when on, since a second click would turn it on again. The point near the
        // left edge hits the box itself, where the middle of a wide widget could lie beside the
        // label.
        if (open->isChecked())
            QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(5, open->height() / 2));
        // Without the name completer, whose pop-up is filled from another
        // thread and would take the Return key when it shows.
        name->setCompleter(nullptr);
        // Back into the name field, as a click puts the user there.
        QTest::mouseClick(name, Qt::LeftButton);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return name->hasFocus(); }));
        // Selecting everything first makes the typed path replace the proposed name instead of
        // being added to it.
        name->selectAll();
        QTest::keyClicks(name, path);
        QTest::keyClick(name, Qt::Key_Return);
        // If the panel asks a question first, it stays open until that is answered, so a test that
        // expects one must arrange the answer before calling saveAs.
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !panel->isVisible(); }));
    }
    // Finds the button by its label. If there is none nothing is clicked, and the caller's wait
    // for the next window fails.
    void clickExportButton(QDialog *panel)
    {
        for (QPushButton *b : panel->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Export"))
                QTest::mouseClick(b, Qt::LeftButton);
    }
    // The visible window-modal dialog on the document window that `match` accepts.
    template <typename T>
    T *shownSheet(const std::function<bool(T *)> &match)
    {
        // Looks through all descendants of the window and ends with null when nothing fits in
        // time. QDialog also covers message boxes and the convert panel itself, so a search for a
        // plain dialog needs a match that excludes those.
        T *found = nullptr;
        ledrintest::waitUntil([&] {
            for (T *d : window->findChildren<T *>())
                if (d->isVisible() && match(d))
                    found = d;
            return found != nullptr;
        });
        return found;
    }
    QStringList leftInTemp() const
    {
        // Hidden entries are included so that a leftover dot file is seen too.
        return QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// Looks once without waiting, for the checks that no save panel came up. shownSavePanel would wait
// out its whole time limit in that case.
bool shownSavePanelNow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QFileDialog *>(w) && w->isVisible())
            return true;
    return false;
}

// Follows a local export with a folder as its result, from the menu to the pictures on disk.
TEST_F(ExportWindowTest, ThreePagesAsPngAt72DpiMakeAFolderOfPagePictures)
{
    openShown(3);
    clickExport();
    QDialog *panel = convertPanelChoosing(RZLocalExport::PNG);
    ASSERT_NE(panel, nullptr);
    // The first button only gives the variable its type and a start; the loop then picks the one
    // whose label begins with "72". The space in the compared text keeps a longer number from
    // matching.
    auto *dpi72 = panel->findChildren<QAbstractButton *>().value(0);
    for (QAbstractButton *b : panel->findChildren<QAbstractButton *>())
        if (b->text().startsWith(QStringLiteral("72 ")))
            dpi72 = b;
    ASSERT_TRUE(dpi72 && dpi72->isVisible());
    QTest::mouseClick(dpi72, Qt::LeftButton, {}, QPoint(5, dpi72->height() / 2));
    QPushButton *exportButton = nullptr;
    for (QPushButton *b : panel->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Export"))
            exportButton = b;
    ASSERT_NE(exportButton, nullptr);
    QTest::mouseClick(exportButton, Qt::LeftButton);

    QString proposed;
    const QString target = QDir(folder).filePath(QStringLiteral("Report pages"));
    saveAs(target, &proposed);
    // No extension is proposed, because this result is a folder.
    EXPECT_EQ(proposed, QStringLiteral("Report"));
    const QStringList pages = QDir(target).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(pages, (QStringList{QStringLiteral("Page 0001.png"), QStringLiteral("Page 0002.png"),
                                  QStringLiteral("Page 0003.png")}));
    // At 72 dpi a point becomes a pixel, so a page 300 points square gives 300 pixels. At twice
    // the resolution it would be 600, which shows that the click on the button took effect.
    EXPECT_EQ(QImage(QDir(target).filePath(QStringLiteral("Page 0002.png"))).size(), QSize(300, 300));
    // Clicked off: not opened, and remembered.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults().boolForKey(RZPDFDocDisplayVestrelDCS::OpenImmediatelyKey));
    // The temporary result may be removed a little after the panel has closed, so the check waits.
    // The list in the message shows what was left.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return leftInTemp().isEmpty(); })) << leftInTemp().join(u',').toStdString();
}

// Makes two exports in one window: a TIFF over an existing file, then text, whose panel must show
// the open box as the first save left it.
TEST_F(ExportWindowTest, OneTiffFileReplacesAnExistingOneAndTextFollows)
{
    openShown(3);
    const QString target = QDir(folder).filePath(QStringLiteral("Report.tiff"));
    // The name must exist beforehand, or the panel would have nothing to ask about.
    ASSERT_TRUE(ledrintest::writeFile(target, "an older export"));
    clickExport();
    QDialog *panel = convertPanelChoosing(RZLocalExport::TIFF);
    ASSERT_NE(panel, nullptr);
    for (QPushButton *b : panel->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Export"))
            QTest::mouseClick(b, Qt::LeftButton);
    // The save panel asks before replacing; the user says yes.
    ledrintest::answerWhenShown([] {
        // Set up before saveAs, which types the name and then waits for the panel to close; nobody
        // else would answer the question in between.
        auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (question && question->button(QMessageBox::Yes))
            QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
        // True tells the helper that its question was found; until then there is nothing to
        // answer.
        return question != nullptr;
    });
    saveAs(target);
    const QString info = ledrintest::tiffInfo(target);
    // The older file was plain text, so three TIFF directories show both that it was replaced and
    // that all three pages are in the new one.
    EXPECT_EQ(info.count(QStringLiteral("TIFF Directory at offset")), 3) << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("Compression Scheme: LZW")), 3) << info.toStdString();

    clickExport();
    panel = convertPanelChoosing(RZLocalExport::PlainText);
    ASSERT_NE(panel, nullptr);
    for (QPushButton *b : panel->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Export"))
            QTest::mouseClick(b, Qt::LeftButton);
    QString proposed;
    // Typed without an extension; the file opened below is "Report text.txt", so the suffix is
    // added on saving. The last argument is false because the TIFF save turned the box off.
    saveAs(QDir(folder).filePath(QStringLiteral("Report text")), &proposed, false);
    EXPECT_EQ(proposed, QStringLiteral("Report.txt"));
    QFile text(QDir(folder).filePath(QStringLiteral("Report text.txt")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.readAll().contains("1"));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return leftInTemp().isEmpty(); })) << leftInTemp().join(u',').toStdString();
}

TEST_F(ExportWindowTest, ACloudFormatIsConvertedByTheServiceAndSaved)
{
    FakeConversionService service;
    // Not a real presentation: the bytes only have to come back unchanged in the saved file.
    service.result = "slides";
    convertWith(service);
    openShown(2);
    clickExport();
    QDialog *panel = convertPanelChoosing(15); // PPTX
    ASSERT_NE(panel, nullptr);
    for (QPushButton *b : panel->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Export"))
            QTest::mouseClick(b, Qt::LeftButton);
    // Cancelling the save panel asks before discarding; the second button
    // offers the same panel again.
    QFileDialog *first = shownSavePanel();
    ASSERT_NE(first, nullptr);
    // Escape cancels the panel, which leads to the question about discarding the result.
    QTest::keyClick(first, Qt::Key_Escape);
    // Any message box will do, since the text is checked right after.
    QMessageBox *question = shownSheet<QMessageBox>([](QMessageBox *) { return true; });
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Are you sure you want to discard the converted document?"));
    QAbstractButton *again = nullptr;
    for (QAbstractButton *b : question->buttons())
        if (b->text() == QStringLiteral("Save Converted Document"))
            again = b;
    ASSERT_NE(again, nullptr);
    QTest::mouseClick(again, Qt::LeftButton);
    // Both must be gone before saveAs, which takes any visible file dialog and could otherwise
    // pick up the panel that is just closing.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !first->isVisible() && !question->isVisible(); }));
    QString proposed;
    saveAs(QDir(folder).filePath(QStringLiteral("Slides.pptx")), &proposed);
    EXPECT_EQ(proposed, QStringLiteral("Report.pptx"));
    // The fake service notes the kinds of request it gets; a download shows that the file came
    // from there.
    EXPECT_TRUE(service.kinds().contains(QStringLiteral("download")));
    QFile saved(QDir(folder).filePath(QStringLiteral("Slides.pptx")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("slides"));
    // Neither the uploaded copy nor the download folder stays.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return leftInTemp().isEmpty(); })) << leftInTemp().join(u',').toStdString();
}

// Uses two encrypted documents, one that forbids printing and one that allows it only at low
// resolution, and checks that neither a local file nor an uploaded copy is made from them.
TEST_F(ExportWindowTest, WithoutFullPrintingNoFlattenedCopyAndEncryptedDocumentsNeverGoToTheService)
{
    // Flattened PDF: the owner password is asked for instead, nothing is
    // made, whether printing is forbidden or allowed at low resolution only.
    for (const char *printing : {"--print=none", "--print=low"}) {
        SCOPED_TRACE(printing);
        // The empty user password lets the document open without a question, while the owner
        // password keeps the printing limit in force.
        openShown(ledrintest::PdfFixtureBuilder::encryptWithQpdf(windowtest::numberedPages(1), QString(),
                                                                 QStringLiteral("owner"), 128, true,
                                                                 {QString::fromLatin1(printing)}));
        clickExport();
        QDialog *panel = convertPanelChoosing(RZLocalExport::FlattenedPDF);
        ASSERT_NE(panel, nullptr);
        clickExportButton(panel);
        // Recognised by a field that hides its input, since the convert panel is a QDialog of the
        // same window and would match as well.
        QDialog *password = shownSheet<QDialog>([](QDialog *d) {
            for (QLineEdit *field : d->findChildren<QLineEdit *>())
                if (field->echoMode() == QLineEdit::Password)
                    return true;
            return false;
        });
        ASSERT_NE(password, nullptr);
        QTest::keyClick(password, Qt::Key_Escape);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !password->isVisible(); }));
        // Checked once the password dialog has closed: cancelling it must end the export and not
        // lead on to saving.
        EXPECT_FALSE(shownSavePanelNow());
        EXPECT_EQ(leftInTemp(), QStringList());
    }

    // A service format: refused with the encrypted-document alert, no job.
    clickExport();
    // Works on the last document opened by the loop, the one that allows printing at low
    // resolution.
    QDialog *panel = convertPanelChoosing(21); // PDF/A-1b
    ASSERT_NE(panel, nullptr);
    clickExportButton(panel);
    QMessageBox *alert = shownSheet<QMessageBox>([](QMessageBox *) { return true; });
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("This document cannot be converted"));
    QTest::keyClick(alert, Qt::Key_Escape);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !alert->isVisible(); }));
    // Checked after the alert, so a copy written for the upload before the refusal would show
    // here.
    EXPECT_EQ(leftInTemp(), QStringList());
}

TEST_F(ExportWindowTest, WordOfAScannedDocumentHoldsTheWordsOfItsPages)
{
    // Pages that are nothing but pictures of text, opened without the offer
    // to recognise them: the export reads them itself.
    KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    const bool offered = preferences->ocrOnOpenDocument();
    preferences->setOcrOnOpenDocument(false);
    // Puts the preference back even when an ASSERT ends the test early; the manager is shared, so
    // a change would otherwise reach later tests.
    const auto restore = qScopeGuard([&] { preferences->setOcrOnOpenDocument(offered); });
    // One line goes on each page, which makes the order of the pages visible in the exported text.
    const QStringList lines{QStringLiteral("Quarterly report draft"), QStringLiteral("Invoice number 4711")};
    openShown(ocrtest::imagePages({ocrtest::scanOfLines({lines[0]}, 0), ocrtest::scanOfLines({lines[1]}, 0)}));
    clickExport();
    QDialog *panel = convertPanelChoosing(13); // DOCX
    ASSERT_NE(panel, nullptr);
    clickExportButton(panel);
    const QString target = QDir(folder).filePath(QStringLiteral("Scanned words"));
    saveAs(target);
    bool available = false;
    // The document is read by LibreOffice, so the check does not depend on the code that wrote it.
    // The suffix is added here because the save panel added it to the name typed without one.
    const QString text = ledrintest::textWithLibreOffice(target + QStringLiteral(".docx"), &available);
    // Without the program the test fails instead of passing unchecked.
    ASSERT_TRUE(available) << "soffice is needed";
    // Folds line breaks and runs of spaces into single spaces, so a line that was wrapped
    // differently still matches.
    const QString simplified = text.simplified();
    EXPECT_TRUE(simplified.contains(lines[0])) << text.toStdString();
    // indexOf gives -1 for text that is not found. As the first line was found at 0 or later, this
    // fails both when the second line is absent and when it comes first.
    EXPECT_GT(simplified.indexOf(lines[1]), simplified.indexOf(lines[0])) << text.toStdString();
    EXPECT_TRUE(ledrintest::waitUntil([&] { return leftInTemp().isEmpty(); })) << leftInTemp().join(u',').toStdString();
}

TEST_F(ExportWindowTest, WordAndSpreadsheetsAreMadeByTheRecognitionHelper)
{
    // Under the heading a table of two columns in invisible text, as
    // recognition leaves it on a scanned page.
    using Builder = ledrintest::PdfFixtureBuilder;
    Builder pdf;
    Builder::Page first;
    // The columns start at x 72 and x 272 and the rows lie 18 points apart, at y 690 and 672. The
    // final 3 is the PDF text rendering mode that paints nothing; the heading leaves it out and is
    // drawn.
    first.content = Builder::textOp(QStringLiteral("Quarterly report draft"), 72, 720)
        + Builder::textOp(QStringLiteral("Fruit"), 72, 690, 12, 3) + Builder::textOp(QStringLiteral("Amount"), 272, 690, 12, 3)
        + Builder::textOp(QStringLiteral("Green apples"), 72, 672, 12, 3)
        + Builder::textOp(QStringLiteral("12"), 272, 672, 12, 3);
    pdf.addPage(first);
    pdf.addTextPage(QStringLiteral("Invoice number 4711"));
    openShown(pdf.data());
    clickExport();
    QDialog *panel = convertPanelChoosing(13); // DOCX
    ASSERT_NE(panel, nullptr);
    clickExportButton(panel);
    QString proposed;
    const QString target = QDir(folder).filePath(QStringLiteral("Report words"));
    saveAs(target, &proposed);
    EXPECT_EQ(proposed, QStringLiteral("Report.docx"));
    bool available = false;
    const QString text = ledrintest::textWithLibreOffice(target + QStringLiteral(".docx"), &available);
    ASSERT_TRUE(available) << "soffice is needed";
    // The words of both pages are looked for, so a document made from the first page alone would
    // fail.
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("Quarterly report draft"))) << text.toStdString();
    EXPECT_TRUE(text.simplified().contains(QStringLiteral("Invoice number 4711"))) << text.toStdString();
    EXPECT_TRUE(ledrintest::waitUntil([&] { return leftInTemp().isEmpty(); })) << leftInTemp().join(u',').toStdString();

    // A spreadsheet, a sheet a page: a spreadsheet program reads the
    // table's two columns.
    clickExport();
    panel = convertPanelChoosing(14); // XLSX
    ASSERT_NE(panel, nullptr);
    clickExportButton(panel);
    const QString table = QDir(folder).filePath(QStringLiteral("Report table"));
    // The Word export saved just before turned the open box off, hence the false.
    saveAs(table, &proposed, false);
    EXPECT_EQ(proposed, QStringLiteral("Report.xlsx"));
    const QString csv = ledrintest::csvWithLibreOffice(table + QStringLiteral(".xlsx"), &available);
    // Carriage returns and blank lines are dropped so that only rows are compared. The heading
    // fills one of two columns, hence its trailing comma. The invoice line of page two is not in
    // the list, as the pages are separate sheets and the CSV holds the first one.
    EXPECT_EQ(QString(csv).remove(QLatin1Char('\r')).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("Quarterly report draft,"), QStringLiteral("Fruit,Amount"),
                           QStringLiteral("Green apples,12")}))
        << csv.toStdString();
    EXPECT_TRUE(ledrintest::waitUntil([&] { return leftInTemp().isEmpty(); })) << leftInTemp().join(u',').toStdString();
}

// The account is entered in the export dialog; its password goes to the
// secret store (a file store here, the keyring in use), never to the
// settings. A wrong one is refused in the service's words.
TEST_F(ExportWindowTest, TheServiceAccountIsEnteredInTheExportDialog)
{
    FakeConversionService service;
    service.result = "slides";
    // The service accepts only this password. No configuration provider is set in this test, so
    // the account can only come from what is typed and kept.
    service.acceptedPassword = QStringLiteral("right horse");
    // The test keeps its own handle on the store so that it can read the password back at the end.
    const auto secrets = std::make_shared<RZSecretStore>(ledrintest::makeTempDir(QStringLiteral("secrets")));
    KWVestrelDCSUIController::setSecretStore(secrets);
    openShown(2);

    // Export as PowerPoint with the account sheet filled in: the fields
    // that are empty get `typed`, in order.
    const auto exportWith = [&](const QStringList &typed) {
        // Each round goes through the menu again. An ASSERT in here leaves only the lambda, and
        // the test then fails at its next wait.
        clickExport();
        QDialog *panel = convertPanelChoosing(15); // PPTX
        ASSERT_NE(panel, nullptr);
        auto *account = panel->findChild<QPushButton *>(QStringLiteral("serviceAccountButton"));
        ASSERT_TRUE(account && account->isVisible());
        QTest::mouseClick(account, Qt::LeftButton);
        QDialog *sheet = shownSheet<QDialog>([](QDialog *d) { return d->objectName() == "serviceAccountSheet"; });
        ASSERT_NE(sheet, nullptr);
        // A copy, as the values are taken off one by one. In the first round all four fields are
        // empty and get all four values. In the second the first three are already filled, so the
        // only value lands in the password field.
        QStringList values = typed;
        // This order must match the order of the values passed in, since nothing else links a
        // value to its field.
        for (const char *name : {"jobEndpoint", "tokenEndpoint", "accountName", "password"}) {
            auto *field = sheet->findChild<QLineEdit *>(QString::fromLatin1(name));
            ASSERT_NE(field, nullptr);
            if (field->text().isEmpty() && !values.isEmpty())
                QTest::keyClicks(field, values.takeFirst());
        }
        for (QPushButton *b : sheet->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Save"))
                QTest::mouseClick(b, Qt::LeftButton);
        // The account sheet has to be closed before Export is clicked in the panel beneath it.
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !sheet->isVisible(); }));
        clickExportButton(panel);
    };

    exportWith({service.jobEndpoint().toString(), service.tokenEndpoint().toString(),
                QStringLiteral("someone@example.org"), QStringLiteral("wrong horse")});
    QMessageBox *alert = shownSheet<QMessageBox>([](QMessageBox *) { return true; });
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("The conversion service did not accept the account name or password."));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("The service answered: Authentication failed: unknown account name or wrong password"));
    QTest::keyClick(alert, Qt::Key_Escape);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !alert->isVisible(); }));
    // The request for a token is the only one made, so the document was not sent before the
    // account was accepted.
    EXPECT_EQ(service.kinds(), QStringList{QStringLiteral("token")});

    // The addresses and the account are kept; only the password is typed.
    exportWith({QStringLiteral("right horse")});
    saveAs(QDir(folder).filePath(QStringLiteral("Slides.pptx")));
    QFile saved(QDir(folder).filePath(QStringLiteral("Slides.pptx")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("slides"));
    // The name of the secret is derived from the account name, so each account has an entry of its
    // own.
    EXPECT_EQ(secrets->secret(DCSServiceAccountSheet::passwordSecretName(QStringLiteral("someone@example.org"))),
              QByteArray("right horse"));
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey(DCSServiceConfiguration::AccountNameKey), QStringLiteral("someone@example.org"));
    // Writes pending changes to disk; the file read below could otherwise lack them.
    ASSERT_TRUE(defaults.synchronize());
    QFile settings(defaults.fileName());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray stored = settings.readAll();
    // Shows that the right file is being read, which gives the next check its meaning. "horse"
    // occurs in the wrong password as well as the right one, so that check covers both.
    EXPECT_TRUE(stored.contains("someone@example.org"));
    EXPECT_FALSE(stored.contains("horse"));
}

// The first export ends late, after its panel has closed. A second one started in between must
// keep its own controller and panel when the first is cleaned up.
TEST_F(ExportWindowTest, ExportChosenAgainRightAfterACancelKeepsItsPanel)
{
    openShown(1);
    clickExport();
    QDialog *first = convertPanelChoosing(RZLocalExport::FlattenedPDF);
    ASSERT_NE(first, nullptr);
    RZPDFDocDisplayVestrelDCS &dcs = RZPDFDocDisplayVestrelDCS::of(*placedView(document));
    // Becomes null by itself when the controller is destroyed, which is how the test learns that
    // the first flow is over.
    const QPointer<QObject> firstController(dcs.uiController());
    // Export chosen again in the very turn in which the cancel is handled,
    // before the first flow's controller is let go.
    bool again = false;
    // finished comes while the cancel is being handled. The zero timer puts the new export into
    // the event queue right behind it, as close to the cancel as it can come.
    QObject::connect(first, &QDialog::finished, first, [&](int) {
        QTimer::singleShot(0, &dcs, [&] {
            again = true;
            dcs.exportDocument();
        });
    });
    QTest::keyClick(first, Qt::Key_Escape);
    // Waits for both events, the second export started and the first controller gone, so the panel
    // looked for next has outlived the clean-up.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return again && firstController.isNull(); }));
    QPointer<QDialog> second = convertPanelChoosing(RZLocalExport::FlattenedPDF);
    ASSERT_FALSE(second.isNull());
    // A clean-up that dropped whichever controller is current would leave null here.
    EXPECT_NE(dcs.uiController(), nullptr);
    QTest::keyClick(second, Qt::Key_Escape);
    // The dialog may be hidden or already deleted; the guarded pointer covers both.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return second.isNull() || !second->isVisible(); }));
}

// Cancel clicked in the progress sheet part way, as soon as the work has
// reported a step: a local export stops after its first page, a cloud job
// while the service converts. Nothing of either is offered or left behind.
TEST_F(ExportWindowTest, CancelInTheProgressSheetLeavesNoResult)
{
    FakeConversionService service;
    service.silentKind = QStringLiteral("GetJobInfo"); // the service converts for ever
    convertWith(service);
    const struct {
        int tag;
        // Tells when the work has got far enough to be cancelled: after the first page for the
        // pictures, or once the service's job is reported as converting.
        std::function<bool(const platform::Progress &)> reported;
    } cases[] = {
        {RZLocalExport::PNG, [](const platform::Progress &p) { return p.count() >= 1; }},
        {15 /* PPTX */, [](const platform::Progress &p) { return p.text().startsWith(QStringLiteral("Converting")); }},
    };
    openShown(5);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        clickExport();
        QDialog *panel = convertPanelChoosing(c.tag);
        ASSERT_NE(panel, nullptr);
        // Fetched after the panel is shown and before Export is clicked, so the connection below
        // is in place when the first progress arrives.
        KWVestrelDCSUIController *ui = RZPDFDocDisplayVestrelDCS::of(*placedView(document)).uiController();
        ASSERT_NE(ui, nullptr);
        // The job's progress goes with the flow's controller: all is noted here.
        platform::Progress &progress = ui->jobController()->runProgress();
        // Becomes null when the sheet is deleted, which the wait below uses as the sign that the
        // flow has closed.
        QPointer<platform::ProgressSheet> sheet;
        bool clicked = false;
        bool cancelledByClick = false;
        qint64 countAtCancel = -1;
        // The controller as context ends the connection when the controller goes, so the lambda
        // cannot be called for a flow that is over.
        QObject::connect(&progress, &platform::Progress::changed, ui, [&] {
            if (clicked || !c.reported(progress))
                return;
            // Set before the wait for the sheet: that wait handles events, so further changes can
            // arrive inside it, and the check above then turns them away.
            clicked = true;
            sheet = ui->openProgressSheet();
            ASSERT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet, ledrintest::hangBoundMs));
            ASSERT_TRUE(sheet->cancelButton()->isVisible());
            // Read before the click, so it is the number of pages done when the user cancels.
            countAtCancel = progress.count();
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
            // Noted at once, because the progress object may be gone by the time the outer checks
            // run.
            cancelledByClick = progress.isCancelled();
        });
        clickExportButton(panel);
        // The pointer is also null before the sheet opens, so clicked is needed to tell "closed
        // again" from "not yet shown".
        ASSERT_TRUE(ledrintest::waitUntil([&] { return clicked && sheet.isNull(); }));
        EXPECT_TRUE(cancelledByClick);
        if (c.tag == RZLocalExport::PNG) {
            // One page of five: the export waited for the cancel and did not run on. The service's
            // job is left out, as its count does not stand for pages made here.
            EXPECT_EQ(countAtCancel, 1);
        }
        EXPECT_FALSE(shownSavePanelNow());
        EXPECT_TRUE(ledrintest::waitUntil([&] { return leftInTemp().isEmpty(); }))
            << leftInTemp().join(u',').toStdString();
        // Only the document itself stays in its folder, so nothing was saved beside it either.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Report.pdf")});
    }
}

} // namespace
