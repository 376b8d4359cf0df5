// A user saves the open document as a note from File ▸ Save to Evernote…:
// signs in through the browser (a fake service on 127.0.0.1 that agrees at
// once), picks a notebook and a title in the save sheet and watches the
// progress sheet; a cancelled upload says nothing, a refused one says why,
// and Change Account signs in anew.
#include <gtest/gtest.h>

#include "FakeNoteService.h"
#include "window/WindowTestSupport.h"

#include "app/KWPreferencesWindowController.h"
#include "app/KWUpdateController.h"
#include "app/RZPDFDocumentWindow.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/KWNetworkReachability.h"
#include "model/RZPDFDocument.h"
#include "notes/KWEvernoteController.h"
#include "notes/KWNoteSignIn.h"
#include "notes/NoteServiceConfiguration.h"
#include "notes/RZEvernoteUIController.h"
#include "notes/RZPDFDocDisplayEvernote.h"
#include "platform/Alert.h"
#include "platform/UserDefaults.h"
#include "platformwindow/ProgressSheet.h"
#include "security/RZSecretStore.h"
#include "support/OtherReaders.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using ledrin::NoteServiceConfiguration;

using namespace ledrintest;

namespace {

// Plays a user at the real document window: menu clicks, typed text and buttons on the sheets,
// with the fake service and an automatic browser at the other end. The constructor directs
// process-wide settings (user defaults, secret store, browser opener and alert responder) to this
// test's objects, and the destructor takes them back. A test opens a document with openWindow(),
// chooses the menu command, waits for the save sheet or an alert, and then compares what the
// service recorded with the texts gathered in alerts. Waiting comes before each check, as sign-in,
// listing and upload run while the event loop turns.
struct NoteExportScreen : windowtest::WithApplication {
    FakeNoteService service;
    // Holds both the secret store and the PDF files openWindow() writes. It is declared before
    // secrets, whose initializer uses it.
    QString folder = makeTempDir(QStringLiteral("noteexport"));
    std::shared_ptr<RZSecretStore> secrets = std::make_shared<RZSecretStore>(folder);
    QNetworkAccessManager browser;
    int browserVisits = 0;
    QStringList alerts;

    NoteExportScreen()
    {
        platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
        // Key and address go into the user defaults, the consumer secret into the secret store.
        // This is a complete configuration; tests that need a gap take a piece out again.
        defaults.setObject(NoteServiceConfiguration::ConsumerKeyKey, QString::fromLatin1(FakeNoteService::ConsumerKey));
        defaults.setObject(NoteServiceConfiguration::ServiceUrlKey, service.serviceUrl().toString());
        // The display code takes its store from here, so the consumer secret and the sign-in
        // record end up where the tests can read them.
        RZPDFDocDisplayEvernote::setSecretStore(secrets);
        NoteServiceConfiguration::storeConsumerSecret(secrets.get(), QString::fromLatin1(FakeNoteService::ConsumerSecret));
        KWNoteSignIn::setBrowserOpener([this](const QUrl &url) {
            ++browserVisits;
            // The reply is not waited for: the opener returns and the redirect reaches the
            // sign-in's listener later, while the test waits.
            QNetworkReply *reply = browser.get(QNetworkRequest(url));
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            return true;
        });
        // Answers alerts in the user's place, so none waits for a click; the tests read them from
        // the list afterwards.
        platform::Alert::setResponder([this](const platform::Alert &alert) {
            // Both texts are kept in one string, as in "Unable to Contact Server | Please
            // ensure…", so a test can check the start, the end or the whole.
            alerts.append(alert.messageText + QStringLiteral(" | ") + alert.informativeText);
            return 0;
        });
    }
    ~NoteExportScreen() override
    {
        // Cleared for all tests, though few set it: a check may hold a reference to a local of a
        // test that a failed assertion ended early.
        KWNetworkReachability::setCheck({});
        platform::Alert::setResponder({});
        KWNoteSignIn::setBrowserOpener({});
        RZPDFDocDisplayEvernote::setSecretStore(nullptr);
        platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
        // The secret's key in the settings is removed too, although the constructor never sets it:
        // a test below writes it and might stop before it has been moved.
        for (const QString &key : {NoteServiceConfiguration::ConsumerKeyKey, NoteServiceConfiguration::ConsumerSecretKey,
                                   NoteServiceConfiguration::ServiceUrlKey})
            defaults.removeObject(key);
    }

    // Sends a mouse click to the middle of the widget and does not call its slot, so the button
    // has to react as it does for a user.
    static void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // Looks the button up by object name and gives null if the panel has none.
    static QPushButton *button(QDialog *panel, const char *name)
    {
        return panel->findChild<QPushButton *>(QString::fromLatin1(name));
    }
};

// What openWindow() hands to a test. The document, view and window are plain pointers that are not
// deleted here; only the menu bar is owned.
struct OpenWindow {
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    std::unique_ptr<QMenuBar> menus;
    // Asked for anew on each call, since the controller of the sheets may not exist before the
    // command has been chosen once.
    RZEvernoteUIController *sheets() const { return RZPDFDocDisplayEvernote::of(*view).evernoteUIController(); }
    bool chooseSaveToEvernote() const
    {
        // A closed sheet may leave no window in front; the user's click on
        // the menu bar brings this one forward.
        window->activateWindow();
        // Without an active window the menu click could go astray, so the caller gets false and
        // its assertion stops the test here.
        if (!QTest::qWaitForWindowActive(window, hangBoundMs))
            return false;
        return windowtest::clickMenuItem(window->menuBar(), QStringLiteral("File"), QStringLiteral("saveToEvernote:"));
    }
    bool waitForSaveSheet() const
    {
        // The null check comes first because the sheets may not have been made yet while the
        // sign-in is still running.
        return waitUntil([this] { return sheets() && sheets()->saveAsPanel()->isVisible(); });
    }
};

// Uses EXPECT and returns what it has, as ASSERT cannot be used in a function that returns a
// value. The callers therefore assert on view before going on.
OpenWindow openWindow(NoteExportScreen &test, const QString &name)
{
    OpenWindow w;
    // Two pages, each with its number; the first test looks for the "2" in the PDF the service
    // received.
    const QString path = windowtest::writeFile(windowtest::numberedPages(2), name, test.folder);
    EXPECT_TRUE(test.openAtActualSize(path, QRectF(0, 0, 100, 100), &w.document, &w.view, &w.window));
    if (w.window)
        w.menus = windowtest::installMainMenu(w.window);
    return w;
}

TEST_F(NoteExportScreen, SaveTheDocumentAsANoteFromTheFileMenu)
{
    OpenWindow w = openWindow(*this, QStringLiteral("Minutes.pdf"));
    ASSERT_TRUE(w.view);
    ASSERT_TRUE(w.chooseSaveToEvernote());
    ASSERT_TRUE(w.waitForSaveSheet());
    EXPECT_EQ(browserVisits, 1);
    EXPECT_EQ(service.badSignatures, 0);
    RZEvernoteUIController *sheets = w.sheets();
    // Both fields start with the document's name without its extension.
    EXPECT_EQ(sheets->saveAsTextField()->text(), QStringLiteral("Minutes"));
    EXPECT_EQ(sheets->titleTextField()->text(), QStringLiteral("Minutes"));
    // Sorted by name ("Work" before "home"), the default notebook chosen.
    QComboBox *popUp = sheets->notebookPopUp();
    ASSERT_EQ(popUp->count(), 2);
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("Work"));
    EXPECT_EQ(popUp->currentData().toString(), QStringLiteral("nb-home"));

    popUp->setFocus();
    // One step up from "home" at index 1 reaches "Work" at index 0, so the choice is changed by
    // the keyboard as a user would do it.
    QTest::keyClick(popUp, Qt::Key_Up);
    EXPECT_EQ(popUp->currentData().toString(), QStringLiteral("nb-Work"));
    click(sheets->titleTextField());
    // Selects the suggested title so that the typed text replaces it and is not added to it.
    QTest::keyClick(sheets->titleTextField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(sheets->titleTextField(), QStringLiteral("Meeting of May"));
    click(button(sheets->saveAsPanel(), "saveButton"));

    ASSERT_TRUE(waitUntil([&] { return !service.calls(QStringLiteral("createNote")).isEmpty(); }));
    // The request reaching the service is not yet the end of the save. The progress sheet closes
    // once the answer has been handled, and only then does an empty alert list mean anything.
    ASSERT_TRUE(waitUntil([&] { return !sheets->openProgressSheet(); }));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
    const notestore::Note note = service.calls(QStringLiteral("createNote")).first().note;
    EXPECT_EQ(note.title, "Meeting of May");
    EXPECT_EQ(note.notebookGuid, "nb-Work");
    ASSERT_EQ(note.resources.size(), 1u);
    // Changing the title leaves the attachment's name alone: it still comes from the file name
    // field, with .pdf added.
    EXPECT_EQ(note.resources.front().attributes.fileName, "Minutes.pdf");
    const QByteArray pdf = QByteArray::fromStdString(note.resources.front().data.body);
    bool available = false;
    // The bytes are read by qpdf and Poppler and not by the application's own code, so a file that
    // only its writer understands would fail.
    EXPECT_FALSE(uncompressedWithQpdf(pdf, &available).isEmpty());
    EXPECT_TRUE(textWithPoppler(pdf, 2, &available).contains(QLatin1Char('2')));
}

TEST_F(NoteExportScreen, WithoutANetworkTheCommandSaysSoAndSignsNothingIn)
{
    QStringList askedHosts;
    // Stands in for the network check and reports every host as unreachable, noting which ones
    // were asked about.
    KWNetworkReachability::setCheck([&askedHosts](const QString &host) {
        askedHosts.append(host);
        return false;
    });
    OpenWindow w = openWindow(*this, QStringLiteral("Offline.pdf"));
    ASSERT_TRUE(w.view);
    ASSERT_TRUE(w.chooseSaveToEvernote());
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Unable to Contact Server | Please ensure you can connect to the "
                                                 "Internet and try again later.")});
    // The service's host was asked about once, and nothing else was.
    EXPECT_EQ(askedHosts, QStringList{service.serviceUrl().host()});
    // The check comes before the sign-in: neither the browser nor the service was touched.
    EXPECT_EQ(browserVisits, 0);
    EXPECT_TRUE(service.requests.isEmpty());

    // Back on the network, the same command signs in and offers the sheet.
    KWNetworkReachability::setCheck([](const QString &) { return true; });
    ASSERT_TRUE(w.chooseSaveToEvernote());
    ASSERT_TRUE(w.waitForSaveSheet());
    EXPECT_EQ(browserVisits, 1);
    // Still the one alert from before, so the second attempt raised none.
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(NoteExportScreen, ACancelledUploadSaysNothingARefusedOneSaysWhy)
{
    OpenWindow w = openWindow(*this, QStringLiteral("Report.pdf"));
    ASSERT_TRUE(w.view);
    // Keeps the upload unanswered, which leaves the progress sheet open long enough to be
    // cancelled.
    service.silentCall = QStringLiteral("createNote");
    ASSERT_TRUE(w.chooseSaveToEvernote());
    ASSERT_TRUE(w.waitForSaveSheet());
    RZEvernoteUIController *sheets = w.sheets();
    click(button(sheets->saveAsPanel(), "saveButton"));
    ASSERT_TRUE(waitUntil([&] { return !service.calls(QStringLiteral("createNote")).isEmpty(); }));
    // A guarded pointer, because the sheet is deleted when it closes; turning null is the sign
    // that it has gone.
    QPointer<platform::ProgressSheet> sheet = sheets->openProgressSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    click(sheet->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
    EXPECT_TRUE(RZPDFDocDisplayEvernote::of(*w.view).evernoteSaveCanceled());
    // Gives the event loop a turn, so an alert already queued would appear before the test claims
    // that there is none.
    QTest::qWait(0);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();

    // Ready again at once: signed in, so no browser this time.
    service.silentCall.clear();
    // From here the service answers, and refuses with a user exception that has its own message.
    service.createNoteErrorCode = 7;
    ASSERT_TRUE(w.chooseSaveToEvernote());
    ASSERT_TRUE(w.waitForSaveSheet());
    // The count is unchanged: the cancelled upload did not end the sign-in.
    EXPECT_EQ(browserVisits, 1);
    click(button(sheets->saveAsPanel(), "saveButton"));
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    // Only the end is compared, where the service's reason stands.
    EXPECT_TRUE(alerts.first().endsWith(QStringLiteral("Operation would exceed monthly upload allowance.")))
        << alerts.first().toStdString();
    // The progress sheet has already closed when the alert is seen, so the user is not left with
    // both.
    EXPECT_FALSE(sheets->openProgressSheet());
}

// Without the service's credentials or address nothing is sent, and the
// alert says what is missing, and where in Preferences it is entered,
// rather than that a sign-in failed.
TEST_F(NoteExportScreen, WithoutTheServiceSettingsTheAlertSaysItIsNotConfigured)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    // One name belongs to the secret store and the other to the settings, so each round removes
    // its piece from a different place and puts it back there.
    for (const QString &key : {NoteServiceConfiguration::consumerSecretName(), NoteServiceConfiguration::ServiceUrlKey}) {
        SCOPED_TRACE(key.toStdString());
        const bool secret = key == NoteServiceConfiguration::consumerSecretName();
        // Needed only in the settings round; the secret is restored from the fake's constant.
        const QVariant kept = defaults.objectForKey(key);
        if (secret)
            NoteServiceConfiguration::storeConsumerSecret(secrets.get(), {});
        else
            defaults.removeObject(key);
        OpenWindow w = openWindow(*this, QStringLiteral("Unsent.pdf"));
        ASSERT_TRUE(w.view);
        // The alert of the previous round would otherwise end the wait below at once.
        alerts.clear();
        ASSERT_TRUE(w.chooseSaveToEvernote());
        ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_TRUE(alerts.first().startsWith(QStringLiteral("Evernote is not configured | ")))
            << alerts.first().toStdString();
        EXPECT_TRUE(alerts.first().contains(QStringLiteral("Preferences ▸ Services"))) << alerts.first().toStdString();
        // That word would point to a failed sign-in, and none was attempted.
        EXPECT_FALSE(alerts.first().contains(QStringLiteral("authenticate"))) << alerts.first().toStdString();
        EXPECT_EQ(browserVisits, 0);
        EXPECT_TRUE(service.requests.isEmpty());
        // Restored before the next round, so exactly one setting is missing at a time and the
        // alert can be put down to it.
        if (secret)
            NoteServiceConfiguration::storeConsumerSecret(secrets.get(),
                                                          QString::fromLatin1(FakeNoteService::ConsumerSecret));
        else
            defaults.setObject(key, kept);
        // Closes this round's document and carries out the pending deletions, so the next round
        // opens the same file name with no old window left.
        w.document->close();
        windowtest::flushDeletes();
    }
}

TEST_F(NoteExportScreen, EscapeInTheSignInWindowEndsTheSignInQuietly)
{
    // A user who never answers in the browser.
    KWNoteSignIn::setBrowserOpener([this](const QUrl &) { return ++browserVisits > 0; });
    OpenWindow w = openWindow(*this, QStringLiteral("Draft.pdf"));
    ASSERT_TRUE(w.view);
    ASSERT_TRUE(w.chooseSaveToEvernote());
    QDialog *waiting = nullptr;
    // The dialog being visible is not enough: the browser must have been opened as well, so that
    // Escape meets a sign-in that is really waiting for its answer.
    ASSERT_TRUE(waitUntil([&] {
        waiting = w.window->findChild<QDialog *>(QStringLiteral("noteSignInDialog"));
        return waiting && waiting->isVisible() && browserVisits == 1;
    }));
    QTest::keyClick(waiting, Qt::Key_Escape);
    KWEvernoteController *controller = RZPDFDocDisplayEvernote::of(*w.view).evernoteController();
    // The controller drops its sign-in object when the attempt is over, which shows the end
    // whether it succeeded or not; isLoggedIn() then tells which.
    ASSERT_TRUE(waitUntil([&] { return !controller->signIn(); }));
    EXPECT_FALSE(controller->isLoggedIn());
    // One more turn of the event loop, in case an alert was queued by the cancelled sign-in.
    QTest::qWait(0);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
    // A sign-in that was given up must not lead on to the save sheet.
    EXPECT_FALSE(w.sheets()->saveAsPanel()->isVisible());
}

TEST_F(NoteExportScreen, ChangeAccountSignsOutAndSignsInAnew)
{
    OpenWindow w = openWindow(*this, QStringLiteral("Plan.pdf"));
    ASSERT_TRUE(w.view);
    ASSERT_TRUE(w.chooseSaveToEvernote());
    ASSERT_TRUE(w.waitForSaveSheet());
    EXPECT_FALSE(secrets->secret(KWEvernoteController::keychainItemName()).isEmpty());
    RZEvernoteUIController *sheets = w.sheets();
    click(button(sheets->saveAsPanel(), "changeSignInButton"));
    // The old token is revoked at the service and not just forgotten here.
    ASSERT_TRUE(waitUntil([&] { return !service.revokedTokens.isEmpty(); }));
    EXPECT_EQ(service.revokedTokens, QStringList{QStringLiteral("AT")});
    // Waited for before the sheet: the save sheet from the first sign-in could otherwise pass for
    // the new one.
    ASSERT_TRUE(waitUntil([&] { return browserVisits == 2; }));
    ASSERT_TRUE(w.waitForSaveSheet());
    // The store was filled before the change as well; after the logout and the second sign-in it
    // has to hold a record again.
    EXPECT_FALSE(secrets->secret(KWEvernoteController::keychainItemName()).isEmpty());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

// The progress sheet while the service takes the note in (the note sent
// whole, no answer yet) or, with no notebook in the pop-up, while it looks
// up the default notebook: Cancel clicked there lets go of the service
// before it makes the note, and nothing is said; left alone, the sheet ends
// with the note made. Either way the document stays as it was.
TEST_F(NoteExportScreen, TheProgressSheetEndsWithTheNoteOrItsCancel)
{
    OpenWindow w = openWindow(*this, QStringLiteral("Ledger.pdf"));
    ASSERT_TRUE(w.view);
    // Reads the file from disk at each call, so later calls see any change. A file that cannot be
    // opened gives an empty array.
    const auto fileBytes = [&] {
        QFile file(w.document->fileUrl().toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    // Without this, two failed reads would compare equal at the end and hide a problem.
    ASSERT_FALSE(before.isEmpty());
    enum class Held { Note, DefaultNotebook };
    const struct {
        const char *name;
        Held held;
        bool cancel;
    } cases[] = {{"cancelled during the upload", Held::Note, true},
                 {"left to finish", Held::Note, false},
                 // Last: the notebooks listed before stay known, so the
                 // save could go on to upload into the default one.
                 {"cancelled while the default notebook is looked up", Held::DefaultNotebook, true}};
    // The rounds share one window and one service, so what each leaves behind (the sign-in, known
    // notebooks, recorded calls) is there for the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With no notebook to choose, the save has to ask for the default one first and is held at
        // that step, before any note is sent.
        const bool lookUp = c.held == Held::DefaultNotebook;
        if (lookUp)
            service.personalNotebooks.clear();
        // Switched off for the look-up round: should a createNote follow the cancel after all, it
        // would be answered at once and show up in the counts.
        service.holdCreateNote = !lookUp;
        ASSERT_TRUE(w.chooseSaveToEvernote());
        ASSERT_TRUE(w.waitForSaveSheet());
        RZEvernoteUIController *sheets = w.sheets();
        EXPECT_EQ(sheets->notebookPopUp()->count(), lookUp ? 0 : 2);
        // Held only now: the save sheet looked the default notebook up too.
        service.holdDefaultNotebook = lookUp;
        // The service's lists grow over the rounds, so each round compares with the counts taken
        // at its start.
        const qsizetype notesBefore = service.madeNotes.size();
        const qsizetype createsBefore = service.calls(QStringLiteral("createNote")).size();
        click(button(sheets->saveAsPanel(), "saveButton"));
        // Held calls whose client has gone are not counted, so a cancelled call from an earlier
        // round does not disturb the 1 expected here.
        ASSERT_TRUE(waitUntil([&] { return service.heldCallsWaiting() == 1; }));
        QPointer<platform::ProgressSheet> sheet = sheets->openProgressSheet();
        ASSERT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet, hangBoundMs));
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Save to Evernote"));
        EXPECT_EQ(sheet->textLabel()->text(), QStringLiteral("Saving “Ledger” to Evernote…"));
        QProgressBar *bar = sheet->progressIndicator();
        if (!lookUp) {
            // The bar is full once the whole request has been sent, though the service has not
            // replied. The look-up sends no note, so there is no upload to fill it.
            EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
        }
        if (c.cancel) {
            ASSERT_TRUE(sheet->cancelButton()->isVisible());
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
            // The service must see the note's connection closed, or it would
            // still make the note when let go.
            if (!lookUp) {
                ASSERT_TRUE(waitUntil([&] { return service.heldCallsWaiting() == 0; }));
            }
        }
        // A cancelled note has no client left here, so none is made. For the look-up the answer
        // may still go out after the cancel, which is the moment when a save that ignored it would
        // carry on.
        service.letHeldCallsGo();
        ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
        // Expected calls and notes per round: 1 and 0 when the upload is cancelled, 1 and 1 when
        // left alone, 0 and 0 when the look-up is cancelled. The cancelled upload did reach the
        // service, so its call counts.
        EXPECT_EQ(service.calls(QStringLiteral("createNote")).size(), createsBefore + (lookUp ? 0 : 1));
        EXPECT_EQ(service.madeNotes.size(), notesBefore + (c.cancel ? 0 : 1));
        // Must be false in the second round although the first one set it, so a new save has to
        // clear it.
        EXPECT_EQ(RZPDFDocDisplayEvernote::of(*w.view).evernoteSaveCanceled(), c.cancel);
        QTest::qWait(0);
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
        // Saving as a note is an export: it neither marks the document as changed nor writes to
        // its file, even when cancelled.
        EXPECT_FALSE(w.document->isDocumentEdited());
        EXPECT_EQ(fileBytes(), before);
    }
}

// The note service is set up in the Preferences window, where the alert
// sends the user: the address and the consumer key go to the settings, the
// consumer secret to the secret store only, and Save to Evernote then signs
// in. A secret an earlier version kept in the settings file moves to the
// secret store. The Update pane takes the update feed's address likewise.
TEST_F(NoteExportScreen, ThePreferencesWindowSetsUpTheNoteServiceAndTheUpdateFeed)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    // Undoes what the constructor configured, so the application starts as if the service had
    // never been set up.
    for (const QString &key : {NoteServiceConfiguration::ConsumerKeyKey, NoteServiceConfiguration::ServiceUrlKey,
                               KWUpdateControllerFeedURLPreference})
        defaults.removeObject(key);
    NoteServiceConfiguration::storeConsumerSecret(secrets.get(), {});
    OpenWindow w = openWindow(*this, QStringLiteral("Agenda.pdf"));
    ASSERT_TRUE(w.view);
    ASSERT_TRUE(w.chooseSaveToEvernote());
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_TRUE(alerts.first().contains(QStringLiteral("Preferences ▸ Services"))) << alerts.first().toStdString();

    KWPreferencesWindowController preferences(KWPreferencesManager::sharedManager());
    preferences.showPreferencesWindow();
    QWidget *window = preferences.windowController();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, hangBoundMs));
    auto *tabs = window->findChild<QTabWidget *>();
    ASSERT_TRUE(tabs);
    // Types into the field of the tab named `tab`, then Return.
    const auto enter = [&](const QString &tab, const QString &field, const QString &text) {
        QWidget *pane = window->findChild<QWidget *>(tab);
        ASSERT_TRUE(pane);
        // The field is visible only while its tab is the current one, and the assertion below
        // requires that.
        tabs->setCurrentWidget(pane);
        auto *edit = pane->findChild<QLineEdit *>(field);
        ASSERT_TRUE(edit && edit->isVisible());
        window->activateWindow();
        // Key events need the window active, and the document window may still be in front.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, hangBoundMs));
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        // Replaces whatever the field already shows, so the stored value is exactly the typed
        // text.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    enter(QStringLiteral("Services"), QStringLiteral("noteServiceAddress"), service.serviceUrl().toString());
    enter(QStringLiteral("Services"), QStringLiteral("noteServiceConsumerKey"),
          QString::fromLatin1(FakeNoteService::ConsumerKey));
    enter(QStringLiteral("Services"), QStringLiteral("noteServiceConsumerSecret"),
          QString::fromLatin1(FakeNoteService::ConsumerSecret));
    enter(QStringLiteral("Update"), QStringLiteral("updateFeed"), QStringLiteral("https://updates.example/feed.json"));
    window->close();

    EXPECT_EQ(defaults.stringForKey(NoteServiceConfiguration::ServiceUrlKey), service.serviceUrl().toString());
    EXPECT_EQ(defaults.stringForKey(NoteServiceConfiguration::ConsumerKeyKey),
              QString::fromLatin1(FakeNoteService::ConsumerKey));
    EXPECT_EQ(defaults.stringForKey(KWUpdateControllerFeedURLPreference), QStringLiteral("https://updates.example/feed.json"));
    EXPECT_EQ(secrets->secret(NoteServiceConfiguration::consumerSecretName()), QByteArray(FakeNoteService::ConsumerSecret));
    // Written out first, so the file read below holds the values just entered.
    defaults.synchronize();
    QFile settings(defaults.fileName());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the whole file, so the secret would be found under any key.
    EXPECT_FALSE(settings.readAll().contains(FakeNoteService::ConsumerSecret));

    // Drops the alert from the unconfigured attempt, so the failure message below would show only
    // new ones.
    alerts.clear();
    ASSERT_TRUE(w.chooseSaveToEvernote());
    ASSERT_TRUE(w.waitForSaveSheet()) << alerts.join(QLatin1Char('\n')).toStdString();
    // The first visit of this test: the earlier attempt ended at the alert without opening the
    // browser.
    EXPECT_EQ(browserVisits, 1);
    w.sheets()->saveAsPanel()->reject();

    // A secret left in the settings file by an earlier version moves out.
    NoteServiceConfiguration::storeConsumerSecret(secrets.get(), {});
    // The secret store has just been emptied, so the settings are the only place this value can
    // come from.
    defaults.setObject(NoteServiceConfiguration::ConsumerSecretKey, QStringLiteral("from-the-file"));
    // Reading the configuration does the move: the same call returns the secret, takes it out of
    // the settings and puts it in the store, as the next two checks show.
    EXPECT_EQ(NoteServiceConfiguration::fromDefaults(defaults, secrets.get()).consumerSecret,
              QStringLiteral("from-the-file"));
    EXPECT_FALSE(defaults.objectForKey(NoteServiceConfiguration::ConsumerSecretKey).isValid());
    EXPECT_EQ(secrets->secret(NoteServiceConfiguration::consumerSecretName()), QByteArray("from-the-file"));
    // Removed here because the destructor clears only the note service's keys; left in place, the
    // address would reach later tests.
    defaults.removeObject(KWUpdateControllerFeedURLPreference);
}

} // namespace
