// Field scripts of a document view: the sandbox and the time limit, the
// preference and the user's permission, the script objects, field events
// and the calculation pass, actions with their chains, and the console.
#include <gtest/gtest.h>

#include "fieldscripts/FormTestSupport.h"
#include "fieldscripts/ScriptFixtures.h"
#include "view/ViewTestSupport.h"

#include "editing/RZPDFDocDisplayForms.h"
#include "forms/RZPDFDocDisplayScripts.h"
#include "forms/RZPDFJavaScript.h"
#include "forms/RZPDFJavaScriptConsoleWindow.h"
#include "foundation/KWAppName.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/Alert.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {

using scripttest::FieldDesc;
using scripttest::FormDesc;
using scripttest::Form;
using scripttest::text;

// The fixture answers the two questions a script run can put to the user, the permission for a
// document and the alert box, and counts or records them. Both answers are read at the moment of
// the question, so a test may change them between two scripts or two forms.
struct FieldScriptsTest : ::testing::Test {
    int questions = 0;
    // What the permission question answers. It is captured through the fixture, so setting it
    // before a Form is built is enough to play a user who refuses.
    bool allow = true;
    std::vector<platform::Alert> alerts;
    // The index of the button that the alert responder presses; 0 is the first button.
    int answer = 0;

    // The hooks set here belong to the classes, not to a form, so they hold for every Form a test
    // builds afterwards. Install and preference come before any form exists, because a document's
    // own scripts may run as soon as it is opened.
    void SetUp() override
    {
        viewtest::resetViewPreferences();
        KWPreferencesManager::sharedManager()->setEnableJavascript(true);
        RZPDFDocDisplayScripts::install();
        RZPDFDocDisplayScripts::setPermissionQuestion([this](RZPDFDocument &) {
            ++questions;
            return allow;
        });
        platform::Alert::setResponder([this](const platform::Alert &alert) {
            alerts.push_back(alert);
            return answer;
        });
        // Only a guard against a hang: a script that must end is never
        // stopped for a slow or loaded machine. The tests of the limit set
        // their own.
        RZPDFJavaScript::setTimeLimit(ledrintest::hangBoundMs);
    }
    // The responder and the permission question capture the fixture's this pointer, so both have
    // to be replaced before the fixture is destroyed, or a later test would call into a dead
    // object. The preference and the time limit are reset too, since tests in this file change
    // them.
    void TearDown() override
    {
        platform::Alert::setResponder([](const platform::Alert &) { return 0; });
        RZPDFDocDisplayScripts::setPermissionQuestion({});
        RZPDFJavaScript::setTimeLimit(2000);
        KWPreferencesManager::sharedManager()->setEnableJavascript(true);
    }
};

// --- Sandbox and time limit ---------------------------------------------------------------------------------------

TEST_F(FieldScriptsTest, ScriptsReachNothingButTheScriptObjects)
{
    // The dotted name x.y also gives a parent field x, whose getArray() is needed further down to
    // send an array through the wrappers.
    Form form(FormDesc{{text(QStringLiteral("A"), 700), text(QStringLiteral("x.y"), 650)}});
    // No Qt object, no loading, no network, no files; the objects carry
    // only their listed members (no QObject slots such as deleteLater).
    EXPECT_EQ(form.eval(QStringLiteral(
                  "[typeof Qt, typeof XMLHttpRequest, typeof require, typeof print, typeof importScripts, "
                  "typeof gc, typeof fetch, typeof File].join()")),
              QStringLiteral("undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined"));
    // The whole list of names is compared, not just the presence of the two, so a member added to
    // app has to be added here as well. Sorting makes the check independent of the order of
    // definition.
    EXPECT_EQ(form.eval(QStringLiteral("Object.getOwnPropertyNames(app).sort().join()")), QStringLiteral("alert,beep"));
    EXPECT_EQ(form.eval(QStringLiteral("Object.getOwnPropertyNames(doc).join()")), QStringLiteral("getField"));
    EXPECT_EQ(form.eval(QStringLiteral("[typeof getField('A').deleteLater, typeof getField('A').objectName, "
                                       "typeof console.destroyed, Object.getPrototypeOf(util) === Object.prototype].join()")),
              QStringLiteral("undefined,undefined,undefined,true"));
    // Replacing the built-ins does not hand a script the objects behind the wrappers.
    EXPECT_EQ(form.eval(QStringLiteral("(function () { var seen = []; var keep = Array.prototype.map; "
                                       "Array.prototype.map = function (f) { seen.push(this); return keep.call(this, f); }; "
                                       "getField('x').getArray(); util.printf('%d', 1); Array.prototype.map = keep; "
                                       "return seen.length; })()")),
              QStringLiteral("0"));
    // Module loading is not even part of the language here.
    EXPECT_FALSE(form.run(QStringLiteral("import('file:///etc/hostname').then(function (m) { global.m = m; });")));
    // Qt is undefined in the script context, so the call throws and the run answers false.
    EXPECT_FALSE(form.run(QStringLiteral("Qt.include('/etc/hostname')")));
}

TEST_F(FieldScriptsTest, AnEndlessScriptStopsAtTheTimeLimitAndTheNextOneRuns)
{
    // Overrides the long guard from SetUp for this test; TearDown puts the limit back. It is set
    // before the form is built so that it already holds for the first script.
    RZPDFJavaScript::setTimeLimit(400);
    Form form(FormDesc{{text(QStringLiteral("A"), 700)}});
    bool timerRan = false;
    // A zero timer fires only when the event loop gets a turn. It is queued before the endless
    // script so that its firing shows that events are still delivered after the stop.
    QTimer::singleShot(0, [&] { timerRan = true; });
    // The script keeps its own count of how long it has run: a watchdog
    // that stops it too early shows there. How late it stops depends on the
    // machine's load, so only its stopping at all is checked.
    EXPECT_FALSE(form.run(QStringLiteral("var t0 = Date.now(); while (true) { global.ran = Date.now() - t0; }")));
    // The loop writes global.ran on each turn, so the last value written before the stop survives
    // and can be read by a new script in the same context.
    const int ran = form.eval(QStringLiteral("global.ran")).toInt();
    // The bound lies 50 ms below the limit of 400, since t0 is taken by the script's own first
    // statement and not at the moment the limit starts to count.
    EXPECT_GE(ran, 350);
    EXPECT_EQ(form.lines(QStringLiteral("ran longer than 0.4 seconds and was stopped")), 1);
    EXPECT_TRUE(form.scripts().consoleHtml().contains(QStringLiteral("#ff0000")));
    // A catch does not keep it alive either.
    EXPECT_FALSE(form.run(QStringLiteral("for (;;) { try { while (true) {} } catch (e) {} }")));
    // The application goes on: events are delivered, the next script runs.
    QApplication::processEvents();
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(form.eval(QStringLiteral("1 + 1")), QStringLiteral("2"));
    // Runaway recursion ends with an error, not a crash.
    EXPECT_FALSE(form.run(QStringLiteral("function f() { return f() + 1; } f();")));
}

// --- Preference and permission ------------------------------------------------------------------------------------

TEST_F(FieldScriptsTest, NoScriptRunsWithThePreferenceOffOrWithoutTheUsersLeave)
{
    // One description serves three forms: scripts switched off, refused by the user, and allowed.
    // It offers two traces to look for, the line printed by the document script and the value that
    // B's calculation writes after a change of A.
    FormDesc desc{{text(QStringLiteral("A"), 700), text(QStringLiteral("B"), 650)}};
    desc.fields[1].actions["C"] = QStringLiteral("event.value = 'computed';");
    desc.calculationOrder = {QStringLiteral("B")};
    desc.documentScripts = {QStringLiteral("console.println('loaded');")};
    {
        // Set before the form is built, as the document script would otherwise have its chance to
        // run during opening.
        KWPreferencesManager::sharedManager()->setEnableJavascript(false);
        Form form(desc);
        EXPECT_EQ(form.scripts().javaScript(), nullptr);
        EXPECT_FALSE(form.run(QStringLiteral("console.println('ran')")));
        form.type(QStringLiteral("A"), QStringLiteral("1"));
        // The calculation pass is queued, not run within type(). That something does not happen
        // cannot be waited for, so the test gives a pass a fixed 50 ms to show up before it looks
        // at B.
        QTest::qWait(50);
        EXPECT_EQ(form.value(QStringLiteral("B")), QString());
        EXPECT_EQ(form.lines(QStringLiteral("loaded")), 0);
        EXPECT_EQ(questions, 0); // nothing to ask while scripts are off
    }
    KWPreferencesManager::sharedManager()->setEnableJavascript(true);
    {
        allow = false;
        Form form(desc);
        EXPECT_EQ(form.scripts().javaScript(), nullptr);
        form.type(QStringLiteral("A"), QStringLiteral("1"));
        QTest::qWait(50);
        EXPECT_EQ(form.value(QStringLiteral("B")), QString());
        EXPECT_EQ(form.lines(QStringLiteral("loaded")), 0);
        // The typed value and the call of javaScript() both need the answer, yet the count stays
        // at 1: a refusal is remembered for the document and not asked again at each script.
        EXPECT_EQ(questions, 1); // asked once for the document
    }
    {
        allow = true;
        Form form(desc);
        form.type(QStringLiteral("A"), QStringLiteral("1"));
        // Here the result is expected, so the test polls for it instead of relying on a fixed
        // wait.
        EXPECT_TRUE(ledrintest::waitUntil([&] { return form.value(QStringLiteral("B")) == QLatin1String("computed"); }));
        EXPECT_EQ(form.lines(QStringLiteral("loaded")), 1);
        // The counter runs on through the blocks: 0 with scripts off, 1 after the refused form, 2
        // now. The new form is a new document, so the earlier refusal does not carry over.
        EXPECT_EQ(questions, 2);
    }
}

TEST_F(FieldScriptsTest, TurningScriptsOffAndOnGivesAFreshContext)
{
    FormDesc desc{{text(QStringLiteral("A"), 700)}};
    // The document script looks for the message constant twice. While it runs, typeof gives
    // undefined; when month() is called later, the same name is found. So the constants come into
    // the context after the document scripts, and such scripts may use them only inside functions
    // that are called later.
    desc.documentScripts = {QStringLiteral("console.println('loaded'); global.early = typeof IDS_INVALID_MONTH;"
                                           "function month() { return IDS_INVALID_MONTH; }")};
    Form form(desc);
    EXPECT_EQ(form.eval(QStringLiteral("global.early + '|' + month()")), QStringLiteral("undefined|Invalid month"));
    // A marker in the context: if it can still be read after the preference was off and on again,
    // the old context was reused.
    ASSERT_TRUE(form.run(QStringLiteral("global.kept = 5;")));
    KWPreferencesManager::sharedManager()->setEnableJavascript(false);
    EXPECT_EQ(form.scripts().javaScript(), nullptr);
    KWPreferencesManager::sharedManager()->setEnableJavascript(true);
    EXPECT_EQ(form.eval(QStringLiteral("typeof global.kept")), QStringLiteral("undefined"));
    // The fresh context runs the document scripts once more, hence the second line, while the
    // lines of the first context stay in the console. The permission is kept across the switch, so
    // the question count below is still 1.
    EXPECT_EQ(form.lines(QStringLiteral("loaded")), 2);
    EXPECT_EQ(questions, 1);
}

TEST_F(FieldScriptsTest, ExceptionsAreReportedInRedAndTheRunAnswersNo)
{
    FormDesc desc{{text(QStringLiteral("A"), 700)}};
    // The document script fails on purpose: a throwing script is reported but must not cost the
    // document its script context, which the next check requires.
    desc.documentScripts = {QStringLiteral("throw new Error('boom');")};
    Form form(desc);
    ASSERT_NE(form.scripts().javaScript(), nullptr);
    const QString name = form.document()->displayName();
    EXPECT_EQ(form.lines(QStringLiteral("JavaScript exception in ") + name + QStringLiteral(": Error: boom")), 1);
    EXPECT_FALSE(form.run(QStringLiteral("noSuchFunction();")));
    // Only the start of the message is compared, as the text after the error's kind comes from the
    // script engine. The earlier report reads "Error: boom" after the document name, so it is not
    // counted here.
    EXPECT_EQ(form.lines(QStringLiteral("JavaScript exception in ") + name + QStringLiteral(": ReferenceError")), 1);
    EXPECT_TRUE(form.run(QStringLiteral("")));
    // For a null string run answers false, the same as for a script that failed.
    EXPECT_FALSE(form.run(QString()));
}

// The page's open script hangs on painting, not on loading, so each part shows the window and
// waits until the view has settled before it counts the lines.
TEST_F(FieldScriptsTest, ThePageOpenScriptRunsOnceWhenThePageIsDrawnAndOnlyWithScriptsOn)
{
    FormDesc desc{{text(QStringLiteral("A"), 700)}};
    desc.pageOpen = QStringLiteral("console.println('page opened');");
    {
        KWPreferencesManager::sharedManager()->setEnableJavascript(false);
        Form form(desc);
        // The page is really drawn here, so a missing line is due to the preference and not to a
        // page that never opened.
        form.window->show();
        viewtest::paintSettled(form.window->view());
        QTest::qWait(50);
        EXPECT_EQ(form.lines(QStringLiteral("page opened")), 0);
    }
    KWPreferencesManager::sharedManager()->setEnableJavascript(true);
    Form form(desc);
    form.window->show();
    viewtest::paintSettled(form.window->view());
    EXPECT_TRUE(ledrintest::waitUntil([&] { return form.lines(QStringLiteral("page opened")) == 1; }));
    // Forces a second paint of the same page. The line count must stay at 1, so drawing a page
    // again is not opening it again.
    form.window->view()->update();
    viewtest::paintSettled(form.window->view());
    QTest::qWait(50);
    EXPECT_EQ(form.lines(QStringLiteral("page opened")), 1);
}

// --- Script objects ---------------------------------------------------------------------------------------------

TEST_F(FieldScriptsTest, FieldObjectsReadAndWriteAsFormScriptsExpect)
{
    FieldDesc list;
    list.name = QStringLiteral("L");
    list.kind = QStringLiteral("list");
    list.rect = QRectF(300, 600, 100, 60);
    // setItems replaces these two entries rather than adding to them. Of the three items passed
    // below, the number 3 is skipped, which leaves numItems at 2 with One at index 0. One has no
    // export value, so asking for it gives an empty text, while the pair answers Two or 2.
    list.options = {QStringLiteral("x"), QStringLiteral("y")};
    FieldDesc check;
    check.name = QStringLiteral("chk");
    check.kind = QStringLiteral("check");
    check.rect = QRectF(300, 700, 18, 18);
    Form form(FormDesc{{text(QStringLiteral("a.b"), 700, QStringLiteral("one")), text(QStringLiteral("a.c"), 650),
                        text(QStringLiteral("z"), 600, QStringLiteral("0012")), list, check}});
    // A partial name gives a parent over its children; its value is its own.
    EXPECT_EQ(form.eval(QStringLiteral("(function () { var p = getField('a'); p.value = 5; return [p.name, "
                                       "p.getArray().map(function (f) { return f.name; }).join('+'), p.value, "
                                       "getField('a.b').value, typeof getField('nothing')].join('|'); })()")),
              QStringLiteral("a|a.b+a.c|5|one|undefined"));
    // A stored text that looks like a number reads as a number through value, which loses the
    // leading zeros: 0012 becomes 12. Scripts that need the text as stored have to use
    // valueAsString.
    EXPECT_EQ(form.eval(QStringLiteral("[typeof getField('z').value, getField('z').value, getField('z').valueAsString].join()")),
              QStringLiteral("number,12,0012"));
    // Writing a number stores its text.
    ASSERT_TRUE(form.run(QStringLiteral("getField('a.c').value = 2.5;")));
    EXPECT_EQ(form.value(QStringLiteral("a.c")), QStringLiteral("2.5"));
    // setItems: texts and pairs; anything else is passed over.
    EXPECT_EQ(form.eval(QStringLiteral("(function () { var l = getField('L'); l.setItems(['One', ['Two', '2'], 3]); "
                                       "return [l.numItems, l.getItemAt(0, false), l.getItemAt(0, true), "
                                       "l.getItemAt(1, false), l.getItemAt(1, true), typeof l.getItemAt(9)].join('|'); })()")),
              QStringLiteral("2|One||Two|2|undefined"));
    // Values and items written by a script count as edits of the document, unlike the hiding of
    // fields by an action, which is checked further down.
    EXPECT_TRUE(form.document()->isDocumentEdited());
    // checkThisBox checks a box, whatever the index; on a text field it does nothing.
    EXPECT_EQ(form.eval(QStringLiteral("(function () { getField('chk').checkThisBox(5, true); "
                                       "getField('z').checkThisBox(0, true); return [getField('chk').isBoxChecked, "
                                       "getField('chk').value, getField('z').isBoxChecked, getField('z').valueAsString].join(); })()")),
              QStringLiteral("true,YES,false,0012"));
}

TEST_F(FieldScriptsTest, AlertsTakeBothArgumentFormsAndAnswerByButtonKind)
{
    Form form(FormDesc{{text(QStringLiteral("A"), 700)}});
    // One row per call: the script text, the index of the button pressed, the answer the script
    // gets as text, and how many alerts were shown.
    struct Case {
        const char *call;
        int pressed;
        const char *result;
        int shown;
    };
    // The answer depends on the kind of the pressed button, not on its index: 1 is OK, 2 Cancel, 3
    // No and 4 Yes. So the first button gives 1 in a plain alert but 4 with nType 2, and the
    // second gives 3 there but 2 with nType 1. A message that is not a string shows nothing and
    // gives 0; the unknown type 7 still shows an alert and gives 1000.
    const Case cases[] = {
        {"app.alert('hi')", 0, "1", 1},
        {"app.alert({cMsg: 'q', nType: 2})", 0, "4", 1},
        {"app.alert({cMsg: 'q', nType: 2})", 1, "3", 1},
        {"app.alert('q', 1, 3)", 2, "2", 1},
        {"app.alert('q', 1, 1)", 1, "2", 1},
        {"app.alert({cMsg: 5})", 0, "0", 0},
        {"app.alert('q', 1, 7)", 0, "1000", 1},
    };
    // The recorded alerts are cleared for each row because the count is compared per row. The call
    // is added to the failure text, since every row fails at the same line.
    for (const Case &c : cases) {
        alerts.clear();
        answer = c.pressed;
        EXPECT_EQ(form.eval(QString::fromLatin1(c.call)), QString::fromLatin1(c.result)) << c.call;
        EXPECT_EQ(int(alerts.size()), c.shown) << c.call;
    }
    alerts.clear();
    answer = 0;
    // With only a message given, the title falls back to the application's name, the icon to the
    // critical style and the buttons to a single one.
    form.eval(QStringLiteral("app.alert('message')"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, KWAppDelegateAppName);
    EXPECT_EQ(alerts[0].informativeText, QStringLiteral("message"));
    EXPECT_EQ(alerts[0].style, platform::Alert::Style::Critical);
    EXPECT_EQ(alerts[0].buttons.size(), 1);
    alerts.clear();
    // In the positional form the arguments are message, icon, type and title; icon 1 gives the
    // warning style.
    form.eval(QStringLiteral("app.alert('m', 1, 0, 'Title')"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, QStringLiteral("Title"));
    EXPECT_EQ(alerts[0].style, platform::Alert::Style::Warning);
    // A script that keeps alerting offers to be stopped from the fourth alert on.
    alerts.clear();
    // This responder presses the last button as soon as Stop Script is offered, and the first one
    // otherwise. It replaces the fixture's responder for the rest of the test, so the answer
    // member no longer has an effect.
    platform::Alert::setResponder([this](const platform::Alert &alert) {
        alerts.push_back(alert);
        return alert.buttons.contains(QStringLiteral("Stop Script")) ? int(alert.buttons.size()) - 1 : 0;
    });
    EXPECT_FALSE(form.run(QStringLiteral("for (;;) app.alert('again');")));
    // Three alerts are answered normally and the fourth is answered with Stop Script, which ends
    // the endless loop. No fifth alert may follow.
    EXPECT_EQ(alerts.size(), 4u);
    EXPECT_EQ(form.lines(QStringLiteral("the script was stopped")), 1);
    // The count of alerts starts again with each run. If it went on, this alert would offer Stop
    // Script, the responder would press it and the script would not get its 1.
    EXPECT_EQ(form.eval(QStringLiteral("app.alert('once more')")), QStringLiteral("1"));
    // While the user looks at an alert the time limit waits; after it the
    // script has the time it had left (400 ms), neither a new limit (2 s)
    // nor none. The gap between the two is wide enough for a loaded machine.
    RZPDFJavaScript::setTimeLimit(2000);
    // The user takes 2500 ms, longer than the whole limit of 2000. If the clock ran on during the
    // alert, the script would be stopped before its second loop could write global.after.
    platform::Alert::setResponder([](const platform::Alert &) {
        QTest::qWait(2500);
        return 0;
    });
    // The first loop uses up 1600 of the 2000 ms before the alert. The second loop never ends by
    // itself and keeps writing its own running time, so the last value tells how much time was
    // left.
    EXPECT_FALSE(form.run(QStringLiteral(
        "var t0 = Date.now(); while (Date.now() - t0 < 1600) {} app.alert('slow user'); "
        "var t1 = Date.now(); while (true) { global.after = Date.now() - t1; }")));
    const int after = form.eval(QStringLiteral("global.after")).toInt();
    EXPECT_GT(after, 200);
    // About 400 is expected. A limit that started afresh after the alert would let the loop reach
    // about 2000, well above this bound.
    EXPECT_LT(after, 1600);
}

TEST_F(FieldScriptsTest, UtilFormatsNumbersAndDates)
{
    Form form(FormDesc{{text(QStringLiteral("A"), 700)}});
    // The 0 after the comma picks the style with a comma between thousands and a point before the
    // decimals; .2 pads 1234.5 to 1,234.50.
    EXPECT_EQ(form.eval(QStringLiteral("util.printf('%,0.2f and %s', 1234.5, 'x')")), QStringLiteral("1,234.50 and x"));
    // The date is built in UTC and printed with the same hour, so the helpers work in UTC and the
    // result does not depend on the machine's time zone. In the pattern mm is the month and MM the
    // minutes; month 0 of Date.UTC is January and prints as 01.
    EXPECT_EQ(form.eval(QStringLiteral("util.printd('yyyy-mm-dd HH:MM', new Date(Date.UTC(2024, 0, 31, 13, 45)))")),
              QStringLiteral("2024-01-31 13:45"));
    EXPECT_EQ(form.eval(QStringLiteral("util.scand('dd.mm.yyyy', '31.01.2024').getTime() === Date.UTC(2024, 0, 31)")),
              QStringLiteral("true"));
    // Text that does not fit the pattern gives undefined and throws nothing, so form scripts can
    // test the result.
    EXPECT_EQ(form.eval(QStringLiteral("typeof util.scand('yyyy', 'never')")), QStringLiteral("undefined"));
}

// --- Events and calculation ---------------------------------------------------------------------------------------

TEST_F(FieldScriptsTest, OneCalculationPassRunsTheOrderFrontToBack)
{
    FormDesc desc = scripttest::windowFixture();
    // The script counts its own runs, since the final value alone could not tell one pass from
    // two. It reads B as well as A, so its result also depends on B having been calculated first.
    desc.fields[2].actions["C"] = QStringLiteral(
        "global.runs = (global.runs || 0) + 1; event.value = Number(getField('A').value) + Number(getField('B').value);");
    Form form(desc);
    form.type(QStringLiteral("A"), QStringLiteral("10"));
    // Changed again before the queued pass ran: still one pass.
    form.type(QStringLiteral("A"), QStringLiteral("12"));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return form.value(QStringLiteral("C")) == QLatin1String("36"); }));
    // With A at 12 the pass sets B to 24 and then C to 12 + 24 = 36. Had C run before B, it would
    // have added B's earlier value.
    EXPECT_EQ(form.value(QStringLiteral("B")), QStringLiteral("24"));
    // C is already right at this point; the wait gives a surplus second pass time to raise the
    // counter before it is read.
    QTest::qWait(50);
    EXPECT_EQ(form.eval(QStringLiteral("global.runs")), QStringLiteral("1"));
    // The formatted A shows beside its stored value.
    const auto a = std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(
        dynamic_cast<RZPDFAnnotationWidget *>(form.field(QStringLiteral("A")).get())->pdfWidget());
    // Formatting changes only what is shown. The stored value stays as typed, so that calculations
    // read 12 and not the text 12.00.
    EXPECT_EQ(a->stringValue(), QStringLiteral("12"));
    EXPECT_EQ(a->formattedValue(), QStringLiteral("12.00"));
}

TEST_F(FieldScriptsTest, CalculationResultsSetOnlyWhenTheScriptSucceededAndChangedTheValue)
{
    // Each calculated field stands for one outcome of a script. A is not in the calculation order;
    // it only starts the pass.
    FormDesc desc{{text(QStringLiteral("A"), 700), text(QStringLiteral("Same"), 650, QStringLiteral("10")),
                   text(QStringLiteral("Thrower"), 600, QStringLiteral("keep")),
                   text(QStringLiteral("Refused"), 550, QStringLiteral("keep")),
                   text(QStringLiteral("Text10"), 500, QStringLiteral("10")), text(QStringLiteral("Last"), 450)}};
    // The value handed to the script is written back untouched, so there is nothing to store.
    desc.fields[1].actions["C"] = QStringLiteral("event.value = event.value;");
    // The value is assigned before the throw. An error drops the whole result, including what was
    // assigned up to then.
    desc.fields[2].actions["C"] = QStringLiteral("event.value = 'lost'; throw new Error('calc');");
    // Setting event.rc to false refuses the result even though the script ended normally.
    desc.fields[3].actions["C"] = QStringLiteral("event.value = 'lost'; event.rc = false;");
    desc.fields[4].actions["C"] = QStringLiteral("global.start = typeof event.value; event.value = '10';");
    // Last proves two things: the pass goes on after a script that threw and one that refused, and
    // event.source is the field whose change started the pass, not the field being calculated.
    desc.fields[5].actions["C"] = QStringLiteral("event.value = 'reached ' + event.source.name;");
    desc.calculationOrder = {QStringLiteral("Same"), QStringLiteral("Thrower"), QStringLiteral("Refused"),
                             QStringLiteral("Text10"), QStringLiteral("Last")};
    Form form(desc);
    // Created after the form, so notifications sent while the document opens are not in the count.
    viewtest::Recorder changes(RZPDFDocDisplayForms::fieldChangedNotification);
    form.type(QStringLiteral("A"), QStringLiteral("1"));
    // Last is at the end of the calculation order, so once it has its value the scripts before it
    // have run and the checks below need no further waiting.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return form.value(QStringLiteral("Last")) == QLatin1String("reached A"); }));
    EXPECT_EQ(form.value(QStringLiteral("Thrower")), QStringLiteral("keep"));
    EXPECT_EQ(form.value(QStringLiteral("Refused")), QStringLiteral("keep"));
    EXPECT_EQ(form.lines(QStringLiteral("Error: calc")), 1);
    // The text "10" starts as the number 10: setting the text "10" is a
    // change (the stored text stays the same, so no notification).
    EXPECT_EQ(form.eval(QStringLiteral("global.start")), QStringLiteral("number"));
    EXPECT_EQ(changes.count(), 2); // A, then Last
}

TEST_F(FieldScriptsTest, FieldEventsAnswerFromTheirScripts)
{
    FormDesc desc{{text(QStringLiteral("A"), 700, QStringLiteral("abc")), text(QStringLiteral("Plain"), 650)}};
    // The script notes the event's fields before it alters them, so global.k shows the change as
    // it came in. It then turns the change to upper case and only afterwards compares it, which is
    // why a typed small x is refused.
    desc.fields[0].actions["K"] = QStringLiteral(
        "global.k = [event.name, event.type, event.change, event.value, event.selStart, event.selEnd, "
        "event.willCommit, event.commitKey, event.fieldFull, event.keyDown, event.targetName].join('|'); "
        "event.change = event.change.toUpperCase(); if (event.change === 'X') event.rc = false;");
    desc.fields[0].actions["V"] = QStringLiteral("event.rc = event.value !== 'bad';");
    desc.fields[0].actions["Fo"] = QStringLiteral("global.focus = event.name + ':' + typeof event.value;");
    desc.fields[0].actions["Bl"] = QStringLiteral("global.blur = event.name + ':' + event.value;");
    desc.fields[0].actions["F"] = QStringLiteral("event.value = '[' + event.value + ']';");
    Form form(desc);
    RZPDFDocDisplayScripts &scripts = form.scripts();
    const RZPDFImprintPtr a = form.field(QStringLiteral("A"));
    const RZPDFImprintPtr plain = form.field(QStringLiteral("Plain"));
    // The keystroke call takes the change by reference: the text goes in as typed and comes back
    // as the script left it.
    QString change = QStringLiteral("q");
    EXPECT_TRUE(scripts.executeKeystrokeEvent(a, change, QStringLiteral("abcde"), 3, 5, false));
    EXPECT_EQ(change, QStringLiteral("Q"));
    EXPECT_EQ(form.eval(QStringLiteral("global.k")), QStringLiteral("Keystroke|Field|q|abcde|3|5|false|0|false|false|A"));
    change = QStringLiteral("x");
    EXPECT_FALSE(scripts.executeKeystrokeEvent(a, change, QStringLiteral("abc"), -1, -1, false));
    QString none;
    // The commit form of the event: no change and no selection, willCommit true. The script sees
    // commitKey 1 here, where the plain keystroke above had 0.
    EXPECT_TRUE(scripts.executeKeystrokeEvent(a, none, QStringLiteral("abc"), -1, -1, true));
    EXPECT_EQ(form.eval(QStringLiteral("global.k")), QStringLiteral("Keystroke|Field||abc|-1|-1|true|1|false|false|A"));
    QString value = QStringLiteral("bad");
    EXPECT_FALSE(scripts.executeValidateEvent(a, value));
    value = QStringLiteral("good");
    EXPECT_TRUE(scripts.executeValidateEvent(a, value));
    // A field without a validate script accepts the value that is passed.
    EXPECT_TRUE(scripts.executeValidateEvent(plain, value));
    EXPECT_EQ(scripts.executeFormatEvent(a), QStringLiteral("[abc]"));
    // Without a format script the answer is a null string, so a caller can tell "no format" from a
    // text made by a script.
    EXPECT_TRUE(scripts.executeFormatEvent(plain).isNull());
    scripts.executeFocusEvent(a);
    scripts.executeBlurEvent(a);
    // The focus event carries no value, so its type is undefined, while the blur event has the
    // field's value, abc.
    EXPECT_EQ(form.eval(QStringLiteral("global.focus + ' ' + global.blur")), QStringLiteral("Focus:undefined Blur:abc"));
    // The event object exists only during an event; a script run on its own afterwards must not
    // find a stale one.
    EXPECT_EQ(form.eval(QStringLiteral("typeof event")), QStringLiteral("undefined"));
}

TEST_F(FieldScriptsTest, TheShippedHelpersTotalFormatAndCheck)
{
    FormDesc desc{{text(QStringLiteral("q.1"), 700, QStringLiteral("2")), text(QStringLiteral("q.2"), 650, QStringLiteral("3.5")),
                   text(QStringLiteral("Total"), 600), text(QStringLiteral("Pct"), 550, QStringLiteral("0.125"))}};
    // The list names only the parent q. The helper adds up the fields below it, so typing 1000
    // into q.1 gives 1000 + 3.5 = 1003.5.
    desc.fields[2].actions["C"] = QStringLiteral("AFSimple_Calculate('SUM', ['q']);");
    // Two decimals, separator style 0 with a comma for thousands, and the dollar sign placed in
    // front: 1003.5 shows as $1,003.50.
    desc.fields[2].actions["F"] = QStringLiteral("AFNumber_Format(2, 0, 0, 0, '$', true);");
    // One decimal after multiplying by 100: 0.125 becomes 12.5%.
    desc.fields[3].actions["F"] = QStringLiteral("AFPercent_Format(1, 0);");
    desc.fields[3].actions["V"] = QStringLiteral("AFRange_Validate(true, 0, true, 1);");
    desc.calculationOrder = {QStringLiteral("Total")};
    Form form(desc);
    form.type(QStringLiteral("q.1"), QStringLiteral("1000"));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return form.value(QStringLiteral("Total")) == QLatin1String("1003.5"); }));
    const auto total = std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(
        dynamic_cast<RZPDFAnnotationWidget *>(form.field(QStringLiteral("Total")).get())->pdfWidget());
    EXPECT_EQ(total->formattedValue(), QStringLiteral("$1,003.50"));
    RZPDFDocDisplayScripts &scripts = form.scripts();
    EXPECT_EQ(scripts.executeFormatEvent(form.field(QStringLiteral("Pct"))), QStringLiteral("12.5%"));
    QString value = QStringLiteral("2");
    // Cleared so that the one alert expected below is surely the one raised by the range check.
    alerts.clear();
    EXPECT_FALSE(scripts.executeValidateEvent(form.field(QStringLiteral("Pct")), value));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].informativeText,
              QStringLiteral("Invalid value: must be greater than or equal to 0 and less than or equal to 1."));
    value = QStringLiteral("0.5");
    // A value inside the range 0 to 1 passes; the bounds themselves belong to the range, as the
    // message says.
    EXPECT_TRUE(scripts.executeValidateEvent(form.field(QStringLiteral("Pct")), value));
}

// --- Actions -----------------------------------------------------------------------------------------------------

TEST_F(FieldScriptsTest, ActionChainsRunDepthFirstAndHideShowsFields)
{
    FormDesc desc{{text(QStringLiteral("T"), 700, QStringLiteral("keep")), text(QStringLiteral("U"), 650)}};
    // Makes a push button whose activation is raw PDF text, so that action dictionaries can be
    // nested freely.
    auto push = [](const QString &name, double y, const QByteArray &activation) {
        FieldDesc f;
        f.name = name;
        f.kind = QStringLiteral("push");
        f.rect = QRectF(300, y, 80, 20);
        f.activation = activation;
        return f;
    };
    // The dictionary is left open on purpose: the caller may append a /Next entry and has to add
    // the closing brackets itself.
    auto js = [](const char *code) { return QByteArray("<< /S /JavaScript /JS (") + code + ") "; };
    // The tree is Hide, then js1, whose /Next is a list of js2 and js4, with js3 hanging below
    // js2. Depth first gives js1, js2, js3, js4; going level by level would run js4 before js3.
    desc.fields.push_back(push(QStringLiteral("Hide"), 700,
                               "<< /S /Hide /T (T) /H true /Next " + js("global.order = ['js1'];") + "/Next ["
                                   + js("global.order.push('js2');") + "/Next " + js("global.order.push('js3');")
                                   + ">> >> " + js("global.order.push('js4');") + ">> ] >> >>"));
    // The target list mixes a reference to the field T with names, one of which belongs to no
    // field. Targets that cannot be found must not keep T and U from being shown.
    desc.fields.push_back(push(QStringLiteral("Show"), 650, "<< /S /Hide /T [@T@ (U) (nobody) ()] /H false >>"));
    // Without an /H entry the action hides, as the PDF format sets true as its default.
    desc.fields.push_back(push(QStringLiteral("Default"), 600, "<< /S /Hide /T [@T@ (U)] >>"));
    desc.fields.push_back(push(QStringLiteral("Loop"), 550, "@obj0@"));
    desc.fields.push_back(push(QStringLiteral("Reset"), 500, "<< /S /ResetForm /Next " + js("global.after = 1;") + ">> >>"));
    // The first object leads to itself and to the second, and the second leads back. Run once
    // each, they give 0 + 1 and then + 10, so 11; a repeated first action would add another 1.
    desc.objects = {"<< /S /JavaScript /JS (global.loops = (global.loops || 0) + 1;) /Next [@obj0@ @obj1@] >>",
                    "<< /S /JavaScript /JS (global.loops += 10;) /Next @obj0@ >>"};
    Form form(desc);
    RZPDFDocDisplayScripts &scripts = form.scripts();
    // Hands the button's mouse-up action straight to the scripts object, so the test needs neither
    // a window nor mouse events.
    auto click = [&](const QString &name) {
        const RZPDFImprintPtr button = form.field(name);
        scripts.performAction(dynamic_cast<RZPDFAnnotationWidget *>(button.get())->pdfWidget()->mouseUpAction(), button);
    };
    auto hidden = [&](const QString &name) {
        return dynamic_cast<RZPDFAnnotationWidget *>(form.field(name).get())->pdfWidget()->isHidden();
    };
    click(QStringLiteral("Hide"));
    EXPECT_TRUE(hidden(QStringLiteral("T")));
    // U is not a target of this button, so only the named field may vanish.
    EXPECT_FALSE(hidden(QStringLiteral("U")));
    EXPECT_EQ(form.eval(QStringLiteral("global.order.join()")), QStringLiteral("js1,js2,js3,js4"));
    click(QStringLiteral("Show"));
    EXPECT_FALSE(hidden(QStringLiteral("T")));
    click(QStringLiteral("Default"));
    EXPECT_TRUE(hidden(QStringLiteral("T")));
    EXPECT_TRUE(hidden(QStringLiteral("U")));
    // A chain that leads back to itself runs each action once.
    click(QStringLiteral("Loop"));
    EXPECT_EQ(form.eval(QStringLiteral("global.loops")), QStringLiteral("11"));
    // Reset Form as an action resets nothing; the chain goes on.
    click(QStringLiteral("Reset"));
    // T still has its text, so the reset did not touch the field, and the script after it in the
    // chain has run.
    EXPECT_EQ(form.value(QStringLiteral("T")), QStringLiteral("keep"));
    EXPECT_EQ(form.eval(QStringLiteral("global.after")), QStringLiteral("1"));
    // Hiding is not an edit of the document.
    EXPECT_FALSE(form.document()->isDocumentEdited());
}

// --- The console ---------------------------------------------------------------------------------------------------

TEST_F(FieldScriptsTest, TheConsoleKeepsLinesUntilItOpensAndThenInItsWindow)
{
    FormDesc desc{{text(QStringLiteral("A"), 700)}};
    // Three statements before any window exists: a line, a clear and a call that throws. The two
    // lines found later show that the clear does not drop the lines kept so far.
    desc.documentScripts = {QStringLiteral("console.println('first'); console.clear(); undefinedAtOpen();")};
    Form form(desc);
    RZPDFDocDisplayScripts &scripts = form.scripts();
    ASSERT_NE(scripts.javaScript(), nullptr);
    // Neither printing nor a reported exception opens the console window; it is created when the
    // console is first shown.
    EXPECT_EQ(scripts.consoleWindow(), nullptr);
    scripts.showJavaScriptConsole();
    RZPDFJavaScriptConsoleWindow *window = scripts.consoleWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowTitle().startsWith(form.document()->displayName() + QStringLiteral(": JavaScript Console")));
    const QStringList lines = window->consoleText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Each printed line gets a date and time in front, so the text is matched by pattern and not
    // by its full content.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: first$")).match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("JavaScript exception in")));
    EXPECT_TRUE(window->consoleView()->toHtml().contains(QStringLiteral("#ff0000")));
    // Closed, it keeps collecting; shown again, everything is there in order.
    ASSERT_TRUE(form.run(QStringLiteral("console.hide(); console.println('two'); console.println('three');")));
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(form.run(QStringLiteral("console.show();")));
    // Showing the console again reuses the same window. The lines printed while it was hidden are
    // therefore in its text along with the older ones.
    EXPECT_EQ(scripts.consoleWindow(), window);
    const QString all = window->consoleText();
    EXPECT_LT(all.indexOf(QStringLiteral("two")), all.indexOf(QStringLiteral("three")));
    EXPECT_GT(all.indexOf(QStringLiteral("two")), all.indexOf(QStringLiteral("first")));
    // The script area runs its text; the buttons clear.
    window->scriptView()->setPlainText(QStringLiteral("console.println(\"from the console\")"));
    // The buttons are looked up by object name, so renaming one in the window makes the lookup
    // return null here. The click runs the script before it returns, and its output can be checked
    // at once.
    window->findChild<QPushButton *>(QStringLiteral("run"))->click();
    EXPECT_TRUE(window->consoleText().contains(QStringLiteral("from the console")));
    window->findChild<QPushButton *>(QStringLiteral("clearConsole"))->click();
    EXPECT_TRUE(window->consoleText().isEmpty());
    window->findChild<QPushButton *>(QStringLiteral("clearScript"))->click();
    EXPECT_TRUE(window->scriptView()->toPlainText().isEmpty());
    // Closed at the end so that no console window stays open into the next test.
    window->close();
}

} // namespace
