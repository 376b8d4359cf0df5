// Submitting a form: the encodings on the wire, the permission per
// address (again for a redirect to another origin), the replies by type
// and status, failures reported, a cancelled exchange, and mail.
#include <gtest/gtest.h>

#include "fieldscripts/FormTestSupport.h"
#include "fieldscripts/HttpStub.h"

#include "forms/RZPDFAnnotationSubmitter.h"
#include "foundation/RZLocalizedString.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "model/RZPDFDocumentExport.h"
#include "platform/Alert.h"
#include "platform/UserDefaults.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include "platform/Progress.h"
#include "platformwindow/ProgressSheet.h"
#include <QTemporaryDir>
#include <QTest>

namespace {

using scripttest::FieldDesc;
using scripttest::Form;
using scripttest::FormDesc;
using scripttest::HttpStub;
using scripttest::text;

// Runs each case without dialogs or outside programs: alerts are recorded and answered from a
// queue, and files meant for an opener are just noted. The responder, the openers and the limit
// are static settings, so TearDown puts them back for the tests that follow.
struct SubmitTest : ::testing::Test {
    // In the order raised, the permission question as well as the report of the result, so a test
    // can check that nothing was asked.
    std::vector<platform::Alert> alerts;
    // Pressed buttons for the alerts to come, in order (then the first).
    QList<int> answers;
    // Paths given to either opener. Tests clear this list between exchanges, which is why handed
    // keeps its own copy for the clean-up.
    QStringList opened;
    // Every answer saved for an opener: kept for the program that opens it,
    // so the test removes it.
    QStringList handed;

    void SetUp() override
    {
        viewtest::resetViewPreferences();
        KWPreferencesManager::sharedManager()->setEnableJavascript(true);
        RZPDFDocDisplayScripts::install();
        RZPDFAnnotationSubmitter::install();
        // Lets the scripts of each document run without asking.
        RZPDFDocDisplayScripts::setPermissionQuestion([](RZPDFDocument &) { return true; });
        // Starts without allowed addresses, so a case meets the permission question unless it
        // fills the list itself.
        platform::UserDefaults::standardUserDefaults().setObject(QStringLiteral("allowedSubmitURLs"), QVariant());
        // The number returned is the index of the pressed button. For the submit question 0 allows
        // this once, 1 allows for good and 2 cancels. When the queue is empty the answer is 0,
        // which also dismisses the alert that shows a reply.
        platform::Alert::setResponder([this](const platform::Alert &alert) {
            alerts.push_back(alert);
            return answers.isEmpty() ? 0 : answers.takeFirst();
        });
        RZPDFAnnotationSubmitter::setOpeners([this](const QString &path) { opened << path; handed << path; },
                                             [this](const QString &path) { opened << path; handed << path; });
    }
    void TearDown() override
    {
        // The callbacks from SetUp capture this fixture and must not outlive it.
        platform::Alert::setResponder([](const platform::Alert &) { return 0; });
        RZPDFDocDisplayScripts::setPermissionQuestion({});
        // Undoes the limit of 1000 bytes that the failure test sets.
        RZPDFAnnotationSubmitter::setReplyLimit(16 * 1024 * 1024);
        RZPDFAnnotationSubmitter::setOpeners({}, {});
        for (const QString &path : std::as_const(handed))
            QFile::remove(path);
    }

    // The form every case submits: text fields a, c, d, e, a check box b
    // that is on, a list with two rows selected, and the submit button.
    static FormDesc form(const QString &target, int flags, int programFlags = 0)
    {
        FieldDesc check;
        check.name = QStringLiteral("b");
        check.kind = QStringLiteral("check");
        check.value = QStringLiteral("YES");
        check.rect = QRectF(300, 700, 18, 18);
        FieldDesc list;
        list.name = QStringLiteral("l");
        list.kind = QStringLiteral("list");
        list.rect = QRectF(300, 600, 100, 60);
        list.options = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
        // 2097152 is the multiple selection bit of a choice field, without which two selected rows
        // would not be valid. The /V array selects the first and the third option.
        list.extra = "/Ff 2097152 /V [(x) (z)]";
        FieldDesc submit;
        submit.name = QStringLiteral("send");
        submit.kind = QStringLiteral("submit");
        submit.rect = QRectF(300, 500, 80, 20);
        // The action goes into the PDF as raw text, so the flags are read from the file as in a
        // real form. /RZ_Flags is left out when it is 0.
        submit.activation = "<< /S /SubmitForm /F " + ledrintest::RawPdfBuilder::literal(target) + " /Flags "
            + QByteArray::number(flags) + (programFlags ? " /RZ_Flags " + QByteArray::number(programFlags) : "") + " >>";
        // The values hold characters that are easily lost on the way: a space, a "%41" that must
        // not turn into "A", the separators "+", "=" and "&", and a letter that takes two bytes in
        // UTF-8.
        FieldDesc a = text(QStringLiteral("a"), 700, QStringLiteral("x y"));
        FieldDesc c = text(QStringLiteral("c"), 650, QStringLiteral("%41"));
        FieldDesc d = text(QStringLiteral("d"), 600, QStringLiteral("a+b=c"));
        FieldDesc e = text(QStringLiteral("e"), 550, QStringLiteral("&\u00e9"));
        return FormDesc{{a, check, c, d, e, list, submit}};
    }
    // Clicks the submit button (its action) and waits until the exchange ended.
    bool submit(Form &f, int timeoutMs = ledrintest::hangBoundMs)
    {
        const RZPDFImprintPtr button = f.field(QStringLiteral("send"));
        // Performs the button's mouse-up action directly, so no mouse event has to reach the
        // hidden view.
        f.scripts().performAction(dynamic_cast<RZPDFAnnotationWidget *>(button.get())->pdfWidget()->mouseUpAction(),
                                  button);
        // The submitter has to exist as a child of the view as soon as performAction returns,
        // otherwise the result is false. It may be deleted while the loop waits. The QPointer then
        // turns null, and that counts as ended too.
        QPointer<RZPDFAnnotationSubmitter> submitter = f.window->view()->findChild<RZPDFAnnotationSubmitter *>();
        return submitter && ledrintest::waitUntil([&] { return !submitter || submitter->isFinished(); }, timeoutMs);
    }
    // The alert titles in order, enough to tell the question from the result.
    QStringList messages() const
    {
        QStringList m;
        for (const platform::Alert &a : alerts)
            m << a.messageText;
        return m;
    }
};

// Fields come in the order of form(). The space is %20 rather than "+", "%41" becomes "%2541", and
// é becomes its two UTF-8 bytes %C3%A9. The list gives one pair per selected row, and the button
// takes part with an empty value.
const QByteArray encodedForm = "a=x%20y&b=YES&c=%2541&d=a%2Bb%3Dc&e=%26%C3%A9&l=x&l=z&send=";

TEST_F(SubmitTest, PostSendsTheFieldsUrlEncodedExactlyAsTyped)
{
    HttpStub server;
    // Flag 4 alone selects URL-encoded data sent by POST.
    Form f(form(server.url(), 4));
    ASSERT_TRUE(submit(f));
    ASSERT_EQ(server.requests.size(), 1);
    const HttpStub::Request &r = server.requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/submit");
    EXPECT_EQ(r.body, encodedForm);
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.header("Content-Length"), QByteArray::number(encodedForm.size()));
    // Asked first for this address; the plain-text reply is shown.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Submit Form Data via Internet"),
                                       QStringLiteral("Response to Form Submission")}));
    EXPECT_TRUE(alerts[0].informativeText.contains(server.url()));
    EXPECT_EQ(alerts[1].informativeText, QStringLiteral("Thanks"));
}

// Both exchanges use one server, so the second request is found at index 1.
TEST_F(SubmitTest, GetPutsTheDataInTheQueryAndXfdfGoesAsXml)
{
    HttpStub server;
    {
        // Adding 8 switches the same data from POST to GET.
        Form f(form(server.url(), 4 | 8));
        ASSERT_TRUE(submit(f));
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests[0].method, "GET");
        EXPECT_EQ(server.requests[0].target, "/submit?" + encodedForm);
        EXPECT_TRUE(server.requests[0].body.isEmpty());
        // A GET carries no body, so it must not announce a length either.
        EXPECT_TRUE(server.requests[0].header("Content-Length").isEmpty());
    }
    {
        // The charset parameter must not keep the reply from being taken as HTML.
        server.reply.contentType = "text/html; charset=utf-8";
        server.reply.body = "<html><body>Received</body></html>";
        // 0x20 selects XFDF. Without 8 it is sent by POST.
        Form f(form(server.url(), 0x20));
        // Drops the question and the reply of the first exchange, so that the last check of this
        // block sees the second one alone.
        alerts.clear();
        ASSERT_TRUE(submit(f));
        ASSERT_EQ(server.requests.size(), 2);
        const HttpStub::Request &r = server.requests[1];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("Content-Type"), "application/vnd.adobe.xfdf");
        QDomDocument xml;
        ASSERT_TRUE(xml.setContent(r.body));
        const QDomElement root = xml.documentElement();
        EXPECT_EQ(root.tagName(), QStringLiteral("xfdf"));
        EXPECT_TRUE(r.body.contains("xmlns:xfdf=\"http://ns.adobe.com/xfdf/\""));
        // Compares the names as a list, so the order of the elements counts as well as their
        // presence.
        QStringList children;
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            children << e.tagName();
        EXPECT_EQ(children, (QStringList{QStringLiteral("f"), QStringLiteral("ids"), QStringLiteral("fields")}));
        // Values of the list "l" are kept apart. Those of all other fields end up in cValue, so
        // that one is searched and not compared whole.
        QStringList listValues, cValue;
        for (QDomElement field = root.firstChildElement(QStringLiteral("fields")).firstChildElement(); !field.isNull();
             field = field.nextSiblingElement()) {
            for (QDomElement v = field.firstChildElement(QStringLiteral("value")); !v.isNull(); v = v.nextSiblingElement())
                (field.attribute(QStringLiteral("name")) == QLatin1String("l") ? listValues : cValue) << v.text();
        }
        EXPECT_EQ(listValues, (QStringList{QStringLiteral("x"), QStringLiteral("z")}));
        // XML needs no percent encoding, so the text arrives as typed and not as "%2541".
        EXPECT_TRUE(cValue.contains(QStringLiteral("%41")));
        // The HTML reply is opened as a file (no alert about it).
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].endsWith(QStringLiteral(".html")));
        QFile file(opened[0]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file has to hold the reply body byte for byte.
        EXPECT_EQ(file.readAll(), server.reply.body);
        EXPECT_FALSE(messages().contains(QStringLiteral("Response to Form Submission")));
    }
}

TEST_F(SubmitTest, RepliesAreHandledByTypeAndStatus)
{
    // A row with an empty message stands for a reply that is opened as a file. The other rows
    // expect one alert with this title and text.
    struct Case {
        int status;
        QByteArray reason, type;
        QString message, informative;
        QString openedSuffix;
    };
    const Case cases[] = {
        {200, "OK", "application/pdf", {}, {}, QStringLiteral(".pdf")},
        {200, "OK", "application/json", QStringLiteral("Unexpected Response"),
         RZLocalizedString(QStringLiteral("Received content of type '%1'. Please contact the form author or Ledrin support."))
             .arg(QStringLiteral("application/json")),
         {}},
        {404, "Not Found", "text/plain", QStringLiteral("Form Submit Failed"),
         QStringLiteral("Received response of:\r\rHTTP/1.1 404 Not Found\r"), {}},
    };
    HttpStub server;
    // The address was allowed for good before: no question.
    platform::UserDefaults::standardUserDefaults().setObject(QStringLiteral("allowedSubmitURLs"),
                                                            QStringList{server.url()});
    for (const Case &c : cases) {
        alerts.clear();
        opened.clear();
        server.reply.status = c.status;
        server.reply.reason = c.reason;
        server.reply.contentType = c.type;
        // The 404 row gets the body "{}" too, yet its alert is expected to hold the status line
        // alone.
        server.reply.body = c.type == "application/pdf" ? QByteArray("%PDF-1.4\n%%EOF\n") : QByteArray("{}");
        Form f(form(server.url(), 4));
        ASSERT_TRUE(submit(f)) << c.type.constData();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(alerts.empty()) << c.type.constData();
            ASSERT_EQ(opened.size(), 1);
            EXPECT_TRUE(opened[0].endsWith(c.openedSuffix));
        } else {
            // Exactly one alert also proves that the allowed address brought up no question.
            ASSERT_EQ(alerts.size(), 1u) << c.type.constData();
            EXPECT_EQ(alerts[0].messageText, c.message);
            EXPECT_EQ(alerts[0].informativeText, c.informative);
            EXPECT_TRUE(opened.isEmpty());
        }
    }
}

// Goes through three exchanges: the second address refused, then allowed, then a redirect that
// stays on the first server.
TEST_F(SubmitTest, ARedirectToAnotherOriginAsksAgain)
{
    // The two stubs listen on different ports, which is enough to make them different origins.
    HttpStub first, second;
    // 307 tells the client to repeat the request with the same method and body, so the form data
    // has to arrive again at the new address.
    first.reply.status = 307;
    first.reply.reason = "Temporary Redirect";
    first.reply.extraHeaders = "Location: " + second.url(QStringLiteral("/elsewhere")).toLatin1() + "\r\n";
    // Allowed the first address, then refused the second: nothing reaches it.
    answers = {0, 2};
    {
        Form f(form(first.url(), 4));
        ASSERT_TRUE(submit(f));
    }
    // The first server has already received the form when the second question comes up, so
    // refusing stops just the second request.
    EXPECT_EQ(first.requests.size(), 1);
    EXPECT_EQ(second.requests.size(), 0);
    ASSERT_EQ(alerts.size(), 2u);
    // The new question has to name the address the form would go to now, not the one in the form.
    EXPECT_TRUE(alerts[1].informativeText.contains(second.url(QStringLiteral("/elsewhere"))));
    // Allowed both: the form arrives at the second, which answers.
    alerts.clear();
    // Two answers for the two questions. The third alert shows the reply and gets the default 0.
    answers = {0, 0};
    {
        Form f(form(first.url(), 4));
        ASSERT_TRUE(submit(f));
    }
    ASSERT_EQ(second.requests.size(), 1);
    EXPECT_EQ(second.requests[0].body, encodedForm);
    EXPECT_EQ(messages().last(), QStringLiteral("Response to Form Submission"));
    // A redirect on the same server is followed without a question.
    alerts.clear();
    // Answer 0 allowed the address once without keeping it, so it is put on the list here to have
    // no question at all.
    platform::UserDefaults::standardUserDefaults().setObject(QStringLiteral("allowedSubmitURLs"), QStringList{first.url()});
    first.requests.clear();
    // The redirect moves from the general reply to the path "/submit", and the general reply goes
    // back to a plain 200. The copy has to be made before that reset. Without the split, "/again"
    // would be redirected to itself over and over.
    first.replies["/submit"] = first.reply;
    first.replies["/submit"].extraHeaders = "Location: " + first.url(QStringLiteral("/again")).toLatin1() + "\r\n";
    first.reply = HttpStub::Reply();
    {
        Form f(form(first.url(), 4));
        ASSERT_TRUE(submit(f));
    }
    // One request for "/submit" and one for "/again", both on this server.
    ASSERT_EQ(first.requests.size(), 2);
    EXPECT_EQ(first.requests[1].target, "/again");
    EXPECT_EQ(first.requests[1].body, encodedForm);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Response to Form Submission")});
}

// Checks the decision on pairs of URLs alone, without any network.
TEST_F(SubmitTest, RedirectsStayOnTheServerTheUserAllowedOrAsk)
{
    using R = RZPDFAnnotationSubmitter::Redirect;
    struct Case {
        const char *from, *to;
        R verdict;
    };
    // Scheme, host and port together decide. Host names match in any case, and port 80 equals no
    // port for http, so the second row is followed. A move from http to https on the same host
    // still asks, because the scheme differs. Going from https to http is refused even on the same
    // host, and so is a target that is neither http nor https.
    const Case cases[] = {
        {"http://a.example/form", "http://a.example/other", R::Follow},
        {"http://a.example/form", "http://A.EXAMPLE:80/other", R::Follow},
        {"http://a.example/form", "https://a.example/form", R::Ask},
        {"http://a.example/form", "http://b.example/form", R::Ask},
        {"http://a.example/form", "http://a.example:8080/form", R::Ask},
        {"https://a.example/form", "https://a.example/next", R::Follow},
        {"https://a.example/form", "https://b.example/next", R::Ask},
        {"https://a.example/form", "http://a.example/form", R::Refuse},
        {"https://a.example/form", "http://b.example/form", R::Refuse},
        {"http://a.example/form", "ftp://a.example/form", R::Refuse},
        {"http://a.example/form", "file:///etc/passwd", R::Refuse},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RZPDFAnnotationSubmitter::redirectVerdict(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))),
                  c.verdict)
            << c.from << " -> " << c.to;
}

// The first three blocks end with the same title for different reasons: a dropped connection, a
// port without a listener and an oversized reply. The last one cancels a running exchange.
TEST_F(SubmitTest, FailuresAreReportedAndCancelShowsNothing)
{
    {
        HttpStub server;
        server.reply.close = true;
        Form f(form(server.url(), 4));
        ASSERT_TRUE(submit(f));
        EXPECT_EQ(messages().last(), QStringLiteral("Form Submit Failed"));
    }
    {
        // Nobody listens there any more.
        quint16 port = 0;
        {
            // The stub takes a free port and gives it up at the end of this scope, so the address
            // is well formed but connecting to it fails.
            HttpStub gone;
            port = gone.port();
        }
        alerts.clear();
        Form f(form(QStringLiteral("http://127.0.0.1:%1/submit").arg(port), 4));
        ASSERT_TRUE(submit(f));
        EXPECT_EQ(messages().last(), QStringLiteral("Form Submit Failed"));
    }
    {
        HttpStub server;
        // 5000 bytes against a limit of 1000. The limit stays in force until TearDown, which does
        // not matter below, where no reply is sent.
        server.reply.body = QByteArray(5000, 'x');
        RZPDFAnnotationSubmitter::setReplyLimit(1000);
        alerts.clear();
        Form f(form(server.url(), 4));
        ASSERT_TRUE(submit(f));
        EXPECT_EQ(messages().last(), QStringLiteral("Form Submit Failed"));
        // The title is shared with the other failures, so the word in the text shows that the size
        // was the reason.
        EXPECT_TRUE(alerts.back().informativeText.contains(QStringLiteral("larger")));
    }
    {
        HttpStub server;
        server.reply.never = true;
        alerts.clear();
        Form f(form(server.url(), 4));
        const RZPDFImprintPtr button = f.field(QStringLiteral("send"));
        // submit() would wait for the end of an exchange that ends only through the cancel below,
        // so the action is performed here directly.
        f.scripts().performAction(dynamic_cast<RZPDFAnnotationWidget *>(button.get())->pdfWidget()->mouseUpAction(),
                                  button);
        // Waits until the request has reached the server, so the cancel hits an exchange under way
        // and not one still starting.
        ASSERT_TRUE(ledrintest::waitUntil([&] { return server.requests.size() == 1; }));
        auto *progress = f.window->window()->findChild<platform::ProgressSheet *>(QStringLiteral("RZSubmitProgress"));
        ASSERT_TRUE(progress && progress->progress());
        progress->progress()->cancel();
        // Leaves time for a late failure alert, which would then show up in the list.
        QTest::qWait(100);
        // The question from the start is all there is: a cancel by the user is not reported as a
        // failure.
        EXPECT_EQ(messages(), QStringList{QStringLiteral("Submit Form Data via Internet")});
    }
}

TEST_F(SubmitTest, TargetsAndFlagsThatCannotBeSentAreRefused)
{
    struct Case {
        QString target;
        int flags;
        QString informative;
    };
    // The first row has flags 0, a format that is not supported, so its valid address does not
    // help. The scheme is compared as written: "HTTP" in capitals is refused, and the message
    // repeats it unchanged.
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:1/x"), 0,
         RZLocalizedString(QStringLiteral("Ledrin does not support this submission method. Please contact Ledrin support."))},
        {QStringLiteral("ftp://127.0.0.1/x"), 4, QStringLiteral("URL scheme of 'ftp' is not supported.")},
        {QStringLiteral("HTTP://127.0.0.1:1/x"), 4, QStringLiteral("URL scheme of 'HTTP' is not supported.")},
        {QStringLiteral("file:///etc/passwd"), 4, QStringLiteral("URL scheme of 'file' is not supported.")},
    };
    for (const Case &c : cases) {
        alerts.clear();
        Form f(form(c.target, c.flags));
        ASSERT_TRUE(submit(f));
        // A single alert means the refusal came before the permission question. submit() still
        // returns true, as a refused submission counts as finished.
        ASSERT_EQ(alerts.size(), 1u) << c.target.toStdString();
        EXPECT_EQ(alerts[0].messageText, QStringLiteral("Unable To Submit Form"));
        EXPECT_EQ(alerts[0].informativeText, c.informative);
    }
    // "Always Allow This URL" keeps the address; the next time nobody asks.
    HttpStub server;
    alerts.clear();
    // 1 is the button that keeps the address. The alert with the reply then gets the default 0.
    answers = {1};
    {
        Form f(form(server.url(), 4));
        ASSERT_TRUE(submit(f));
    }
    // The address is stored in full, path included.
    EXPECT_EQ(RZPDFAnnotationSubmitter::allowedSubmitURLs(), QStringList{server.url()});
    alerts.clear();
    {
        Form f(form(server.url(), 4));
        ASSERT_TRUE(submit(f));
    }
    // The list was cleared after the first exchange, so this is the second one alone: the reply
    // without a question before it.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Response to Form Submission")});
    EXPECT_EQ(server.requests.size(), 2);
    // Cancel sends nothing.
    alerts.clear();
    answers = {2};
    // A new stub has another port, so the address kept above does not cover it and the question
    // comes up again.
    HttpStub other;
    {
        Form f(form(other.url(), 4));
        ASSERT_TRUE(submit(f));
    }
    EXPECT_EQ(other.requests.size(), 0);
}

// Puts a small shell script in place of the mail program and checks the arguments it gets and the
// file it is told to attach.
TEST_F(SubmitTest, MailtoHandsTheDataFileToTheMailProgram)
{
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("args"));
    const QString stub = folder.filePath(QStringLiteral("xdg-email"));
    {
        QFile script(stub);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writes one argument per line to a ".part" file and renames it at the end. The rename
        // makes the log appear in one step, so a test that sees it can read it whole.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + log.toUtf8() + ".part\" && mv \""
                     + log.toUtf8() + ".part\" \"" + log.toUtf8() + "\"\n");
        // Closing writes the buffered text to disk, which has to happen before the script is
        // started.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The setting is static, so it is cleared again at the end of the test.
    RZPDFDocumentExport::setMailProgram(stub);
    struct Case {
        int flags, programFlags;
        QString suffix;
        QByteArray contains;
    };
    // Flag 4 attaches the URL-encoded text and 0x20 the XFDF. 0x100 attaches the PDF itself, and
    // so does a program flag of 1, which wins over the 4 next to it.
    const Case cases[] = {
        {4, 0, QStringLiteral("_data.tmp"), encodedForm},
        {0x20, 0, QStringLiteral("_data.xfdf"), "<xfdf"},
        {4, 1, QStringLiteral(".pdf"), "%PDF"},
        {0x100, 0, QStringLiteral(".pdf"), "%PDF"},
    };
    for (const Case &c : cases) {
        // A log left from the previous row would end the wait below too early.
        QFile::remove(log);
        Form f(form(QStringLiteral("mailto:someone@example.com"), c.flags, c.programFlags));
        ASSERT_TRUE(submit(f));
        // The mail program is a process of its own, so the exchange can be over before its log
        // exists.
        ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo::exists(log); }));
        QFile args(log);
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The arguments are the option, the path of the data file and the address, in that order.
        ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("--attach"));
        EXPECT_TRUE(lines[1].endsWith(c.suffix)) << lines[1].toStdString();
        EXPECT_EQ(lines[2], QStringLiteral("someone@example.com"));
        // The file has to be there after the submission has ended, because the mail program reads
        // it in its own time.
        QFile sent(lines[1]);
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
        EXPECT_TRUE(sent.readAll().contains(c.contains)) << lines[1].toStdString();
    }
    // An address that would be an option of the mail program is left out.
    QFile::remove(log);
    // The part after "mailto:" starts with "--", so passed on it would be read as a second
    // attachment.
    Form f(form(QStringLiteral("mailto:--attach=/etc/passwd"), 4));
    ASSERT_TRUE(submit(f));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo::exists(log); }));
    QFile args(log);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // Two arguments instead of three: the attachment is still handed over, but without a
    // recipient.
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);
    RZPDFDocumentExport::setMailProgram({});
}

} // namespace
