// The permission-denied dialog of the document view: the owner password
// asked for after a refused command, its tries, the continuations, the
// signed-document alert and the Enter Owner Password command.
#include <gtest/gtest.h>

#include "SecurityTestSupport.h"
#include "view/ViewTestSupport.h"

#include "foundation/RZLocalizedString.h"
#include "editing/RZPDFDocDisplayContentText.h"
#include "editing/RZPDFDocDisplayForms.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFPageTextEdit.h"
#include "model/RZPDFDocument.h"
#include "platform/ActionState.h"
#include "platform/Alert.h"
#include "platformwindow/Sheet.h"
#include "security/RZOwnerPasswordController.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "editing/RZPDFDocDisplayPasteboard.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

using ledrin::RedactStyle;

using securitytest::Owner;

namespace {

// Drives the owner-password request of a document view from the refused command to its answer,
// mostly through a scripted prompt installed in place of the real dialog. A test queues answers,
// starts a request or a command, lets settle() run the event loop until the request is over, and
// then compares counters, titles and the owner state of the document. Answers have to be queued
// before the request, because each one is taken at the moment a dialog is asked for. One test
// installs the real controller instead and closes its dialogs itself.
const QStringList Restricted{QStringLiteral("--modify=none"), QStringLiteral("--extract=n"),
                             QStringLiteral("--print=none")};

// Stands for the user: answers each owner-password dialog from a script,
// once the dialog is up, as the real one answers after it closed.
struct ScriptedPrompt : RZOwnerPasswordPrompt {
    // Used up from the front, one for each dialog. std::nullopt is a cancel, while an empty string
    // is a password that gets tried.
    std::deque<std::optional<QString>> answers;
    QStringList titles, messages;
    int alerts = 0;
    int unlocked = 0;
    // What the document held when the panels were told to read it again.
    bool ownerWhenUnlocked = false;

    // Leaves titles alone, so a test can tell an alert from a request for a password.
    void showSignedDocumentAlert(QWidget *) override { ++alerts; }
    QObject *askOwnerPassword(QWidget *, const QString &title, const QString &message,
                              std::function<void(std::optional<QString>)> answer) override
    {
        titles << title;
        messages << message;
        // Stands for the open dialog and is also the context of the timer below: were it deleted
        // early, the answer would never be delivered.
        auto *dialog = new QObject;
        // Stays std::nullopt when the script has run out, so an unexpected extra dialog is
        // cancelled and the test does not hang.
        std::optional<QString> reply;
        if (!answers.empty()) {
            reply = answers.front();
            answers.pop_front();
        }
        // The answer waits for the event loop, so the caller already holds the returned object
        // when it arrives. Everything is captured by value because the locals are gone by then.
        QTimer::singleShot(0, dialog, [dialog, reply, answer] {
            answer(reply);
            dialog->deleteLater();
        });
        return dialog;
    }
    void documentUnlockedAsOwner(RZPDFDocument &document) override
    {
        ++unlocked;
        // Read during the call, because a look at the document afterwards could not show whether
        // it was already unlocked when the panels were told.
        ownerWhenUnlocked = document.pdfDocument()->isOwner();
    }
};

struct OwnerPasswordDialog : ::testing::Test {
    ScriptedPrompt prompt;
    OwnerPasswordDialog()
    {
        viewtest::resetViewPreferences();
        RZOwnerPasswordPrompt::install(&prompt);
    }
    // The body runs before the prompt member is destroyed, so the installed pointer does not
    // outlive it. It also takes out the real controller that one test installs.
    ~OwnerPasswordDialog() override { RZOwnerPasswordPrompt::install(nullptr); }

    // The further 50 ms catch a dialog that comes up just after the request seemed finished. Where
    // no request was made this still returns true, so it also serves tests which expect that
    // nothing is asked.
    static bool settle(RZPDFDocDisplayPermissions &p)
    {
        // Between two tries no dialog is up while the password is checked,
        // which takes long on a loaded machine: a request has settled when
        // its continuations ran (or were dropped) and no dialog is up.
        return ledrintest::waitUntil([&] { return !p.isPending() && !p.hasContinuations(); })
            && (QTest::qWait(50), !p.isPending());
    }
};

TEST_F(OwnerPasswordDialog, WrongTwiceThenRightRunsTheSuccessOnceForEveryCipher)
{
    if (!securitytest::qpdfAvailable())
        FAIL() << "qpdf is needed";
    for (const securitytest::Cipher &cipher : securitytest::ciphers()) {
        SCOPED_TRACE(cipher.name);
        // Owner-only with restrictions, and with an open password too.
        for (const QString &user : {QString(), QStringLiteral("us3r")}) {
            const QByteArray pdf = securitytest::encrypted(cipher, user, Owner, Restricted);
            ASSERT_FALSE(pdf.isEmpty());
            viewtest::ViewWindow w(securitytest::open(pdf, user), 0, QSize(400, 300), false);
            ASSERT_NE(w.document(), nullptr);
            RZPDFDocDisplayPermissions &p = w.view()->permissions();
            ASSERT_FALSE(w.document()->canModify());
            EXPECT_TRUE(p.canEnterOwnerPassword());

            // Clears the counters and titles of the previous round. The object keeps its address,
            // so it stays installed.
            prompt = {};
            // Three answers for three tries. The second is the open password, which opens the
            // document but gives no owner rights, so it has to count as a failed try. With an
            // empty user it is an empty string and not std::nullopt, which would end the request
            // as a cancel.
            prompt.answers = {QStringLiteral("wrong"), user.isEmpty() ? QStringLiteral("") : user, Owner};
            int successes = 0, cancels = 0;
            bool passwordStoredFirst = false, panelsFirst = false;
            p.showPermissionsDisallowDialog(
                QStringLiteral("Rotate Left"), nullptr,
                [&] {
                    ++successes;
                    // Both flags are taken inside the continuation because the order is what
                    // counts: the password has to be stored, and the panels told exactly once,
                    // before the refused command resumes.
                    passwordStoredFirst = w.document()->documentPassword() == Owner;
                    panelsFirst = prompt.unlocked == 1 && prompt.ownerWhenUnlocked;
                    // The resumed command now finds its permission.
                    EXPECT_TRUE(w.document()->canModify());
                },
                [&] { ++cancels; });
            ASSERT_TRUE(settle(p));
            EXPECT_EQ(successes, 1);
            EXPECT_EQ(cancels, 0);
            EXPECT_TRUE(passwordStoredFirst);
            EXPECT_TRUE(panelsFirst);
            // Asked three times, each time with the same title and message.
            EXPECT_EQ(prompt.titles,
                      QStringList(3, QStringLiteral("Rotate Left")));
            EXPECT_EQ(prompt.messages.size(), 3);
            EXPECT_FALSE(p.hasContinuations());
            EXPECT_FALSE(p.canEnterOwnerPassword());
        }
    }
}

TEST_F(OwnerPasswordDialog, CancelRunsTheCancelOnceAndALaterMenuUnlockRunsNothing)
{
    const securitytest::Cipher &aes = securitytest::ciphers()[2];
    const QByteArray pdf = securitytest::encrypted(aes, QString(), Owner, Restricted);
    if (pdf.isEmpty())
        FAIL() << "qpdf is needed";
    viewtest::ViewWindow w(pdf, 0, QSize(400, 300), false);
    RZPDFDocDisplayPermissions &p = w.view()->permissions();

    // Both continuations, cancelled after a wrong try.
    int successes = 0, cancels = 0;
    // The cancel answers the second dialog. The wrong try before it must run neither continuation,
    // so the request ends with one cancel and no success.
    prompt.answers = {QStringLiteral("wrong"), std::nullopt};
    p.showPermissionsDisallowDialog(QString(), nullptr, [&] { ++successes; }, [&] { ++cancels; });
    ASSERT_TRUE(settle(p));
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(p.hasContinuations());

    // Only a success continuation, cancelled: nothing runs.
    prompt.answers = {std::nullopt};
    // The counters are not reset between the requests of this test, so successes must still be 0
    // and cancels still 1 at the end.
    p.showPermissionsDisallowDialog(QString(), [&] { ++successes; });
    ASSERT_TRUE(settle(p));
    EXPECT_EQ(successes, 0);

    // The menu command unlocks with its own title and runs nobody's block.
    prompt.titles.clear();
    prompt.answers = {Owner};
    ASSERT_TRUE(w.view()->respondsTo(QStringLiteral("enterOwnerPassword:")));
    // The command brings no continuation of its own. One kept from the cancelled requests would
    // run on this unlock and raise a counter.
    w.view()->perform(QStringLiteral("enterOwnerPassword:"), nullptr);
    ASSERT_TRUE(settle(p));
    EXPECT_EQ(prompt.titles, QStringList{RZLocalizedString(QStringLiteral("PDFOwnerPasswordPromptTitle"))});
    EXPECT_TRUE(w.document()->pdfDocument()->isOwner());
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(cancels, 1);
}

TEST_F(OwnerPasswordDialog, AnEmptyTitleShowsTheProductNameAndASignedDocumentOnlyTheAlert)
{
    const QByteArray pdf = securitytest::encrypted(securitytest::ciphers()[3], QString(), Owner, Restricted);
    if (pdf.isEmpty())
        FAIL() << "qpdf is needed";
    viewtest::ViewWindow w(pdf, 0, QSize(400, 300), false);
    RZPDFDocDisplayPermissions &p = w.view()->permissions();
    prompt.answers = {std::nullopt, std::nullopt};
    p.showPermissionsDisallowDialog(QString());
    ASSERT_TRUE(settle(p));
    // A null QString and an empty one are different values in Qt, so each gets its own request,
    // and both must show the product name.
    p.showPermissionsDisallowDialog(QStringLiteral(""));
    ASSERT_TRUE(settle(p));
    const QString product = perhapsProString(QStringLiteral("Ledrin"));
    EXPECT_EQ(prompt.titles, QStringList({product, product}));
    EXPECT_EQ(prompt.messages.first(), RZLocalizedString(QStringLiteral("PDFPermissionsDisallowAlertMessage")));

    w.document()->setHasValidDigitalSignatures(true);
    prompt.titles.clear();
    // The right password is queued on purpose: if a signed document still led to a password
    // dialog, this answer would unlock it and the checks below would fail.
    prompt.answers = {Owner};
    // One counter serves both continuations, since neither may run.
    int ran = 0;
    p.showPermissionsDisallowDialog(QStringLiteral("Delete"), nullptr, [&] { ++ran; }, [&] { ++ran; });
    ledrintest::waitUntil([&] { return prompt.alerts >= 1; });
    // Gives a second alert or a late password dialog time to appear before the counts are
    // compared.
    QTest::qWait(50);
    EXPECT_EQ(prompt.alerts, 1);
    EXPECT_TRUE(prompt.titles.isEmpty());
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(p.hasContinuations());
    EXPECT_FALSE(w.document()->pdfDocument()->isOwner());
}

TEST_F(OwnerPasswordDialog, EnterOwnerPasswordIsEnabledOnlyWhileItCanUnlockSomething)
{
    if (!securitytest::qpdfAvailable())
        FAIL() << "qpdf is needed";
    const securitytest::Cipher &aes = securitytest::ciphers()[2];
    // The last two cases are encrypted alike and differ only in the password used to open them:
    // with the owner password nothing is left to unlock, without one the command has to be
    // enabled.
    struct Case {
        const char *what;
        QByteArray pdf;
        QString openWith;
        bool enabled;
    } cases[] = {
        {"unencrypted", securitytest::plainPdf(), QString(), false},
        // The owner password is the open password: no owner of its own.
        {"no owner password", securitytest::encrypted(aes, QStringLiteral("same"), QStringLiteral("same")),
         QStringLiteral("same"), false},
        {"opened as owner", securitytest::encrypted(aes, QString(), Owner, Restricted), Owner, false},
        {"opened as user", securitytest::encrypted(aes, QString(), Owner, Restricted), QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        viewtest::ViewWindow w(securitytest::open(c.pdf, c.openWith), 0, QSize(400, 300), false);
        ASSERT_NE(w.document(), nullptr);
        platform::ActionState state;
        // Only the state of the command is asked for, so the script needs no answers here.
        w.view()->validate(QStringLiteral("enterOwnerPassword:"), state);
        EXPECT_EQ(state.enabled, c.enabled);
    }
}

TEST_F(OwnerPasswordDialog, ANewerRequestReplacesThePendingOneAndTwoWindowsGetTwoDialogs)
{
    const QByteArray pdf = securitytest::encrypted(securitytest::ciphers()[2], QString(), Owner, Restricted);
    if (pdf.isEmpty())
        FAIL() << "qpdf is needed";
    // The real dialogs, answered by hand.
    RZOwnerPasswordPrompt::install(&RZOwnerPasswordController::ownerPasswordController());
    const platform::Sheet::Responder responder = platform::Sheet::responder();
    // With an empty responder the dialogs stay up until the test closes them.
    platform::Sheet::setResponder({});
    // Puts the old responder back on every way out, including the early return of a failed ASSERT,
    // so that later tests find it unchanged.
    struct Restore {
        platform::Sheet::Responder r;
        ~Restore() { platform::Sheet::setResponder(r); }
    } restore{responder};
    viewtest::ViewWindow a(pdf, 0, QSize(400, 300), true);
    viewtest::ViewWindow b(pdf, 0, QSize(400, 300), true);
    // The success and the cancel of a request share one counter, so 1 means that the request ended
    // exactly once, whichever way it went.
    int firstRan = 0, secondRan = 0, otherRan = 0;
    a.view()->permissions().showPermissionsDisallowDialog(QStringLiteral("One"), nullptr, [&] { ++firstRan; },
                                                          [&] { ++firstRan; });
    // Follows on the same view before the event loop has run. The replaced request must run
    // neither its success nor its cancel, which is why firstRan has to stay 0.
    a.view()->permissions().showPermissionsDisallowDialog(QStringLiteral("Two"), nullptr, [&] { ++secondRan; },
                                                          [&] { ++secondRan; });
    b.view()->permissions().showPermissionsDisallowDialog(QStringLiteral("Other"), nullptr, [&] { ++otherRan; },
                                                          [&] { ++otherRan; });
    // One dialog on window a is not enough, as it could still be the one titled One, so the title
    // is part of the condition.
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        const auto onA = a.window()->findChildren<RZOwnerPasswordDialog *>();
        return onA.size() == 1 && onA.first()->titleLabel()->text() == QLatin1String("Two")
            && b.window()->findChildren<RZOwnerPasswordDialog *>().size() == 1;
    }));
    QTest::qWait(50);
    // Looked up again after the pause, so that a dialog which came up late is counted too.
    QList<RZOwnerPasswordDialog *> onA = a.window()->findChildren<RZOwnerPasswordDialog *>();
    QList<RZOwnerPasswordDialog *> onB = b.window()->findChildren<RZOwnerPasswordDialog *>();
    ASSERT_EQ(onA.size(), 1);
    ASSERT_EQ(onB.size(), 1);
    EXPECT_NE(onA.first(), onB.first());
    EXPECT_EQ(onA.first()->titleLabel()->text(), QStringLiteral("Two"));
    EXPECT_EQ(onA.first()->passwordField()->echoMode(), QLineEdit::Password);

    // Each window's answer goes to its own request.
    onB.first()->passwordField()->setText(Owner);
    // done(1) hands in the typed password and done(0) cancels. So otherRan comes from a success
    // and secondRan from a cancel, and only b's document ends up unlocked although both windows
    // were opened from the same bytes.
    onB.first()->done(1);
    onA.first()->done(0);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return secondRan == 1 && otherRan == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(firstRan, 0);
    EXPECT_EQ(secondRan, 1);
    EXPECT_EQ(otherRan, 1);
    EXPECT_TRUE(b.document()->pdfDocument()->isOwner());
    EXPECT_FALSE(a.document()->pdfDocument()->isOwner());
}

// What each missing permission refuses: copying and changing the page's
// text need the extract permission even where modifying is allowed; the
// refusal asks for the owner password; with the permissions there nothing
// is asked.
TEST_F(OwnerPasswordDialog, EachMissingPermissionRefusesItsCommandsAndAsks)
{
    if (!securitytest::qpdfAvailable())
        FAIL() << "qpdf is needed";
    struct Case {
        const char *name;
        QStringList restrictions;
        std::function<bool(RZPDFDocDisplay &)> command; // whether it went ahead
        bool goesAhead;
        int asked; // owner-password dialogs (the document's own edits ask nobody)
    };
    // The question whether the edit is allowed brings up the dialog itself when the answer is no,
    // so no edit has to be started.
    const auto correctText = [](RZPDFDocDisplay &view) { return RZPDFDocDisplayContentText::of(view).allowed(); };
    // Works on the document without going through the view's permissions, so a refusal shows only
    // as a null result and no dialog is expected.
    const auto redactWord = [](RZPDFDocDisplay &view) {
        RZPDFDocument &document = *view.document();
        return RZPDFPageTextEdit(document).redact(document.pageAtIndex(0), {{0, 5}}, RedactStyle::BlackBox)
               != nullptr;
    };
    // What the command did is not read from copy(). The permission is reported in its place, and
    // the number of dialogs shows whether the command was refused.
    const auto copy = [](RZPDFDocDisplay &view) {
        RZPDFDocDisplayPasteboard::of(view).copy(nullptr);
        return view.document()->canCopy();
    };
    // The cases "with both" forbid only printing: the document is still encrypted with an owner
    // password, but modifying and extracting stay allowed.
    const Case cases[] = {
        {"copy without extracting", {QStringLiteral("--extract=n")}, copy, false, 1},
        {"correct text without extracting", {QStringLiteral("--extract=n")}, correctText, false, 1},
        {"correct text without modifying", {QStringLiteral("--modify=none")}, correctText, false, 1},
        {"correct text with both", {QStringLiteral("--print=none")}, correctText, true, 0},
        {"redact without extracting", {QStringLiteral("--extract=n")}, redactWord, false, 0},
        {"redact with both", {QStringLiteral("--print=none")}, redactWord, true, 0},
    };
    const securitytest::Cipher &cipher = securitytest::ciphers().back();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        viewtest::ViewWindow w(securitytest::open(securitytest::encrypted(cipher, QString(), Owner, c.restrictions)),
                               0, QSize(400, 300), false);
        ASSERT_NE(w.document(), nullptr);
        const QString textBefore = w.document()->pageAtIndex(0)->pdfPage()->pageString();
        // No answers are queued, so a dialog that comes up is cancelled and the command stays
        // refused.
        prompt = {};
        EXPECT_EQ(c.command(*w.view()), c.goesAhead);
        ASSERT_TRUE(settle(w.view()->permissions()));
        EXPECT_EQ(prompt.titles.size(), c.asked);
        // The page's own text changes only where the command went ahead.
        if (!c.goesAhead) {
            EXPECT_EQ(w.document()->pageAtIndex(0)->pdfPage()->pageString(), textBefore);
        }
    }
}

// A form that may not be filled: the first click in a field asks for the
// owner password, a later one only beeps; no editor opens either time.
TEST_F(OwnerPasswordDialog, AFormThatMayNotBeFilledAsksOnceThenRefusesQuietly)
{
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(1, &pages, &catalog);
    const int field = b.add("<< /Type /Annot /Subtype /Widget /F 4 /P " + QByteArray::number(pages[0])
                            + " 0 R /Rect [100 600 300 630] /FT /Tx /T (name) /DA (/Helv 12 Tf 0 g) >>");
    // The widget and the field are one dictionary, so the same reference goes into the page's
    // /Annots, where it can be clicked, and into the form's /Fields.
    const QByteArray ref = QByteArray::number(field) + " 0 R";
    b.appendEntries(pages[0], "/Annots [" + ref + "]");
    // The field's /DA names the font /Helv, and /DR is where that name is looked up.
    b.appendEntries(catalog, "/AcroForm << /Fields [" + ref + "] /DR << /Font << /Helv 3 0 R >> >> >>");
    // In PDF the right to annotate also covers filling in form fields, so --form=n is not enough
    // and annotating is forbidden as well.
    const QByteArray pdf = ledrintest::PdfFixtureBuilder::encryptWithQpdf(b.data(), QString(), Owner, 256, true,
                                                                          {QStringLiteral("--form=n"),
                                                                           QStringLiteral("--annotate=n"),
                                                                           QStringLiteral("--modify-other=n")});
    if (pdf.isEmpty())
        FAIL() << "qpdf is needed";
    viewtest::ViewWindow w(securitytest::open(pdf), 0, QSize(800, 900));
    ASSERT_NE(w.document(), nullptr);
    ASSERT_FALSE(w.document()->canFillForm());
    prompt = {};
    for (int click = 0; click < 2; ++click) {
        // The point is the middle of the field's /Rect: (100 + 300) / 2 = 200 and (600 + 630) / 2
        // = 615, in page coordinates that widgetPoint() turns into a place in the view.
        QTest::mouseClick(w.view(), Qt::LeftButton, {}, viewtest::widgetPoint(w.view(), QPointF(200, 615), 0));
        ASSERT_TRUE(settle(w.view()->permissions()));
        EXPECT_EQ(RZPDFDocDisplayForms::of(*w.view()).editor(), nullptr) << click;
    }
    // The empty script cancelled the first dialog, so the form was still locked at the second
    // click, and yet no second title may appear.
    EXPECT_EQ(prompt.titles.size(), 1);
}

} // namespace
