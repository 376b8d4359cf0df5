// A form that runs scripts, filled in a real document window as a user
// does: typing is checked key by key, validated, formatted and totalled;
// the console shows the document's messages; a submit button sends the
// form to a server on this machine. The saved file keeps the typed values
// and shows the formatted ones to other readers.
#include <gtest/gtest.h>

#include "fieldscripts/HttpStub.h"
#include "fieldscripts/ScriptFixtures.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "editing/RZPDFDocDisplayForms.h"
#include "forms/KWSubmitSheetViewController.h"
#include "forms/RZPDFDocDisplayScripts.h"
#include "forms/RZPDFJavaScriptConsoleWindow.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFAnnotationWidgetButtonSubmit.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/Alert.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "render/RZPDFViewGeometry.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Drives scripted forms through a real document window with mouse and key events, then reads back
// the stored and formatted values, the alerts, the console, the undo history and the saved file.
// Alerts go to a responder that records them and answers at once, so no test waits on a dialog.
// open() has to succeed first, because the other helpers use the view and document it fills in. A
// test then picks a tool, clicks page points, types into the editor that appears and commits with
// Return or Tab. The preferences and the responder outlive a single test, so the constructor sets
// both again.
struct FieldScriptsScreenTest : windowtest::WithApplication {
    // Kept in the order raised. The length also steers the replies: after a clear() the next alert
    // counts as the first again and gets 0.
    std::vector<platform::Alert> alerts;
    // Button index returned for the second alert and later ones. In the reset test 1 cancels and 0
    // goes ahead.
    int answer = 0;
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    QString path;

    FieldScriptsScreenTest()
    {
        KWPreferencesManager::sharedManager()->setEnableJavascript(true);
        // An empty QVariant replaces any stored list of allowed addresses, as the submit test
        // expects to be asked before anything is sent.
        platform::UserDefaults::standardUserDefaults().setObject(QStringLiteral("allowedSubmitURLs"), QVariant());
        // The first alert asks whether the document's scripts may run.
        platform::Alert::setResponder([this](const platform::Alert &alert) {
            alerts.push_back(alert);
            // The alert is already in the list here, so a size of 1 means the first one. With
            // answer = 1 the first alert still gets 0 and the second gets 1.
            return alerts.size() == 1 ? 0 : answer;
        });
    }
    ~FieldScriptsScreenTest() override
    {
        // The constructor's responder captures this, so it must not stay installed once the
        // fixture is gone. The replacement captures nothing.
        platform::Alert::setResponder([](const platform::Alert &) { return 0; });
    }

    bool open(const QByteArray &pdf)
    {
        path = windowtest::writeFile(pdf, QStringLiteral("Scripts.pdf"));
        // The rectangle spans x 40 to 440 and y 480 to 740, which takes in the points clicked
        // below: (120, 691), (120, 571) and (340, 691).
        return openAtActualSize(path, QRectF(40, 480, 400, 260), &document, &view, &window);
    }
    QPoint at(const QPointF &pagePoint) const { return windowtest::pagePixel(view, pagePoint); }
    void click(const QPointF &pagePoint) const
    {
        QTest::mouseClick(view, Qt::LeftButton, {}, at(pagePoint));
        // Lets work queued by the click run, so that a caller can look for the editor on its next
        // line.
        QApplication::processEvents();
    }
    // Null when no editor is open or when it is not a plain text one, so the tests also use it to
    // ask whether a field took the click. It is looked up on each call, since every commit may end
    // the editor's life.
    QPlainTextEdit *editor() const
    {
        return qobject_cast<QPlainTextEdit *>(RZPDFDocDisplayForms::of(*view).editor());
    }
    // Looks the widget up anew on each call and takes the first of that name. The result is null
    // if there is none or if it is not a text field; the first match must be an
    // RZPDFAnnotationWidget, as that cast is used at once.
    std::shared_ptr<KWPDFAnnotationWidgetText> text(const QString &name) const
    {
        const RZPDFImprintList found = RZPDFDocumentForms::widgetsNamed(*document, name);
        return found.empty() ? nullptr
                             : std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(
                                   dynamic_cast<RZPDFAnnotationWidget *>(found.front().get())->pdfWidget());
    }
    QStringList messages() const
    {
        QStringList m;
        for (const platform::Alert &a : alerts)
            m << a.messageText;
        return m;
    }
};

TEST_F(FieldScriptsScreenTest, TypingFormatsValidatesAndRecalculates)
{
    scripttest::FormDesc desc = scripttest::windowFixture();
    scripttest::HttpStub *server = nullptr;
    // Must exist before the form is built, because its address is written into the button's
    // action, and must live until the request has arrived.
    scripttest::HttpStub stub;
    server = &stub;
    scripttest::FieldDesc send;
    send.name = QStringLiteral("Send");
    send.kind = QStringLiteral("submit");
    // Covers x 300 to 380 and y 680 to 702, so the later click at (340, 691) lands in its centre.
    send.rect = QRectF(300, 680, 80, 22);
    // In a PDF submit action the flag value 4 selects HTML form encoding, hence the name=value
    // pairs expected in the request body.
    send.activation = "<< /S /SubmitForm /F " + ledrintest::RawPdfBuilder::literal(server->url()) + " /Flags 4 >>";
    desc.fields.push_back(send);
    ASSERT_TRUE(open(scripttest::scriptsFixture(desc)));
    // With this tool a click on a field opens its editor. The submit sheet test picks the edit
    // tool instead, to work on the button itself.
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("toolSelectText:"), 1001));

    // A letter is refused by the keystroke script, digits go in.
    click({120, 691});
    ASSERT_TRUE(editor());
    QTest::keyClicks(editor(), QStringLiteral("12x34.5"));
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("1234.5"));
    // Too big: the validate script says so and the value is not taken.
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_FALSE(messages().isEmpty());
    // Looks at the last alert, as the question about running scripts may stand before it.
    EXPECT_EQ(alerts.back().informativeText, QStringLiteral("Too big: 1234.5"));
    EXPECT_EQ(text(QStringLiteral("A"))->stringValue(), QString());

    click({120, 691});
    ASSERT_TRUE(editor());
    // The refused entry left the stored value empty, so these keys make up the whole new value.
    QTest::keyClicks(editor(), QStringLiteral("250.5"));
    QTest::keyClick(editor(), Qt::Key_Tab);
    // Stored as typed, shown formatted; B and C follow in one pass.
    EXPECT_EQ(text(QStringLiteral("A"))->stringValue(), QStringLiteral("250.5"));
    EXPECT_EQ(text(QStringLiteral("A"))->formattedValue(), QStringLiteral("250.50"));
    // Recalculation may finish after the key event returns, so the test waits for C before reading
    // the others. From 250.5, B becomes 501 (twice A) and C 751.5 (A plus B).
    ASSERT_TRUE(ledrintest::waitUntil([&] { return text(QStringLiteral("C"))->stringValue() == QLatin1String("751.5"); }));
    EXPECT_EQ(text(QStringLiteral("B"))->stringValue(), QStringLiteral("501"));
    EXPECT_EQ(text(QStringLiteral("Count"))->stringValue(), QStringLiteral("2"));

    // A date typed into D is shown in words.
    click({120, 571});
    ASSERT_TRUE(editor());
    QTest::keyClicks(editor(), QStringLiteral("2024-01-31"));
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(text(QStringLiteral("D"))->formattedValue(), QStringLiteral("Wednesday, 31 January 2024"));

    // The console, from the menu, shows what the document's script said.
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("showJavaScriptConsole:")));
    RZPDFJavaScriptConsoleWindow *console = RZPDFDocDisplayScripts::of(*view).consoleWindow();
    ASSERT_TRUE(console);
    EXPECT_TRUE(console->isVisible());
    // Matches from the colon on, so whatever the console puts before it does not matter.
    EXPECT_TRUE(console->consoleText().contains(QStringLiteral(": ready")));
    // A script typed and run there reaches the form.
    QTest::mouseClick(console->scriptView()->viewport(), Qt::LeftButton);
    // Also shows that a script sees C as a number: 751.5 + 1 gives 752.5, where a string would
    // have become 751.51.
    QTest::keyClicks(console->scriptView(), QStringLiteral("console.println(getField('C').value + 1)"));
    QTest::mouseClick(console->findChild<QPushButton *>(QStringLiteral("run")), Qt::LeftButton);
    EXPECT_TRUE(console->consoleText().contains(QStringLiteral(": 752.5")));
    console->close();

    // The submit button sends the values once the user allowed the address.
    alerts.clear();
    QTest::mouseClick(view, Qt::LeftButton, {}, at({340, 691}));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return messages().contains(QStringLiteral("Response to Form Submission")); }));
    EXPECT_EQ(messages().front(), QStringLiteral("Submit Form Data via Internet"));
    ASSERT_EQ(server->requests.size(), 1);
    // The typed values are sent, not the formatted ones: 250.5 rather than 250.50, and the date as
    // entered. Empty fields and the button itself go along with empty values.
    EXPECT_EQ(server->requests[0].body, "A=250.5&B=501&C=751.5&D=2024-01-31&line.1=&line.2=&Count=2&Send=");

    // Saved: other readers find the typed value and see the formatted one.
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("saveDocument:")));
    // The edited mark goes away once the save is done; reading the file sooner could yield the old
    // content.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    bool available = false;
    const QString drawn = QString::fromUtf8(ledrintest::PdfFixtureBuilder::toolOutput(
        QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"), QStringLiteral("-o"),
                                   QStringLiteral("-"), QStringLiteral("{}")},
        saved, &available));
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    // The trailing zero matters: the stored 250.5 would not match, so this finds only the
    // formatted text.
    EXPECT_TRUE(drawn.contains(QStringLiteral("250.50"))) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains(QStringLiteral("751.5"))) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains(QStringLiteral("Wednesday, 31 January 2024"))) << drawn.toStdString();
    const QString value = QString::fromUtf8(ledrintest::PdfFixtureBuilder::toolOutput(
        QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("{}"), QStringLiteral("trailer/Root/AcroForm/Fields/1/V")},
        saved));
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    // The parentheses belong to PDF string syntax, and simplified() removes the line end the tool
    // prints.
    EXPECT_EQ(value.simplified(), QStringLiteral("(250.5)"));
}

TEST_F(FieldScriptsScreenTest, WithThePreferenceOffTypingRunsNoScript)
{
    // Has to come before open(), so that the document's own script does not run or raise the
    // question about scripts.
    KWPreferencesManager::sharedManager()->setEnableJavascript(false);
    ASSERT_TRUE(open(scripttest::scriptsFixture(scripttest::windowFixture())));
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("toolSelectText:"), 1001));
    click({120, 691});
    ASSERT_TRUE(editor());
    QTest::keyClicks(editor(), QStringLiteral("12x"));
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_TRUE(ledrintest::waitUntil([&] { return text(QStringLiteral("A"))->stringValue() == QLatin1String("12x"); }));
    // The checks below expect nothing to have happened, so a late script gets time to show itself
    // first.
    QTest::qWait(100);
    EXPECT_EQ(text(QStringLiteral("A"))->formattedValue(), QString());
    EXPECT_EQ(text(QStringLiteral("B"))->stringValue(), QString());
    EXPECT_TRUE(alerts.empty());
    // The shared manager would carry the setting beyond this test.
    KWPreferencesManager::sharedManager()->setEnableJavascript(true);
}

TEST_F(FieldScriptsScreenTest, ResetFormAsksAndThenEmptiesTheFieldsAndTheUndoHistory)
{
    ASSERT_TRUE(open(scripttest::scriptsFixture(scripttest::windowFixture())));
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("toolSelectText:"), 1001));
    click({120, 571});
    ASSERT_TRUE(editor());
    QTest::keyClicks(editor(), QStringLiteral("kept"));
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_EQ(text(QStringLiteral("D"))->stringValue(), QStringLiteral("kept"));
    ASSERT_TRUE(document->undoManager()->canUndo());
    // Cancel: nothing changes.
    answer = 1;
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("resetForm:")));
    EXPECT_EQ(alerts.back().messageText, QStringLiteral("Do you want to reset the form?"));
    EXPECT_EQ(text(QStringLiteral("D"))->stringValue(), QStringLiteral("kept"));
    EXPECT_TRUE(document->undoManager()->canUndo());
    // Reset: emptied, nothing left to undo, the document changed.
    answer = 0;
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("resetForm:")));
    EXPECT_EQ(text(QStringLiteral("D"))->stringValue(), QString());
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(FieldScriptsScreenTest, TheSubmitSheetSetsTheButtonsTarget)
{
    scripttest::FieldDesc send;
    send.name = QStringLiteral("Send");
    send.kind = QStringLiteral("submit");
    send.rect = QRectF(300, 680, 80, 22);
    send.activation = "<< /S /SubmitForm /F (https://example.invalid/form) /Flags 4 >>";
    // The form holds just this button, which makes the change made in the sheet the only edit to
    // undo.
    ASSERT_TRUE(open(scripttest::scriptsFixture(scripttest::FormDesc{{send}})));
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("toolEdit:"), 1000));
    windowtest::doubleClick(view, at({340, 691}));
    QApplication::processEvents();
    auto *sheet = window->findChild<KWSubmitSheetViewController *>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return sheet->isVisible(); }));
    // It opens on the web address the button has.
    EXPECT_EQ(sheet->submitType(), 2);
    EXPECT_EQ(sheet->URLString(), QStringLiteral("https://example.invalid/form"));
    // Clicking into the e-mail field chooses e-mail.
    auto *email = sheet->findChild<QLineEdit *>(QStringLiteral("emailField"));
    QTest::mouseClick(email, Qt::LeftButton);
    EXPECT_EQ(sheet->submitType(), 1);
    QTest::keyClicks(email, QStringLiteral("me@example.com"));
    auto *includePDF = sheet->findChild<QCheckBox *>(QStringLiteral("includePDFCheckbox"));
    // A check box reacts only over its indicator and label, so the click goes near the left edge
    // instead of the centre, which may be blank in a wide sheet.
    QTest::mouseClick(includePDF, Qt::LeftButton, {}, QPoint(8, includePDF->height() / 2));
    EXPECT_TRUE(includePDF->isChecked());
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !sheet->isVisible(); }));
    const RZPDFImprintList found = RZPDFDocumentForms::widgetsNamed(*document, QStringLiteral("Send"));
    ASSERT_EQ(found.size(), 1u);
    // The same pointer is read again after undo and redo, so those must change this widget in
    // place rather than swap in a new one.
    const auto submit = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButtonSubmit>(
        dynamic_cast<RZPDFAnnotationWidget *>(found.front().get())->pdfWidget());
    ASSERT_TRUE(submit);
    // The sheet was given a bare address; the mailto: scheme is added when it is turned into the
    // button's target.
    EXPECT_EQ(submit->submitURLString(), QStringLiteral("mailto:me@example.com"));
    EXPECT_EQ(submit->LedrinFlags(), 3);
    // Edited once the sheet's event is over.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return document->isDocumentEdited(); }));
    // One step of Undo gives the button the action it had, flags and all.
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Change Submit Action"));
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("undo:")));
    EXPECT_EQ(submit->submitURLString(), QStringLiteral("https://example.invalid/form"));
    EXPECT_EQ(submit->flags(), 4);
    // The undone step was the only change, so the document counts as unedited again.
    EXPECT_FALSE(document->isDocumentEdited());
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("redo:")));
    EXPECT_EQ(submit->submitURLString(), QStringLiteral("mailto:me@example.com"));
}

TEST_F(FieldScriptsScreenTest, AButtonsActionChainHidesAFieldAndRunsItsScript)
{
    scripttest::FormDesc desc = scripttest::windowFixture();
    scripttest::FieldDesc hide;
    hide.name = QStringLiteral("Hide");
    hide.kind = QStringLiteral("push");
    hide.rect = QRectF(300, 680, 80, 22);
    // The script hangs on the Hide action through /Next, so its console line shows that the chain
    // went on past the first action.
    hide.activation = "<< /S /Hide /T (A) /Next << /S /JavaScript /JS (console.println('hidden A')) >> >>";
    desc.fields.push_back(hide);
    ASSERT_TRUE(open(scripttest::scriptsFixture(desc)));
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("toolSelectText:"), 1001));
    click({120, 691});
    // Proves that A takes an editor while visible, which gives the last check its meaning. Escape
    // then closes it, so none is left open when A is hidden.
    ASSERT_TRUE(editor());
    QTest::keyClick(editor(), Qt::Key_Escape);
    click({340, 691});
    EXPECT_TRUE(text(QStringLiteral("A"))->isHidden());
    EXPECT_TRUE(RZPDFDocDisplayScripts::of(*view).consoleText().contains(QStringLiteral("hidden A")));
    // A hidden field takes no editor any more.
    click({120, 691});
    EXPECT_FALSE(editor());
}

} // namespace
