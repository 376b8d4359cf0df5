// The note export against a fake note service on 127.0.0.1: the OAuth 1
// sign-in with verified signatures and its record in the secret store, the
// notebooks of the personal and business accounts, the note sent for a
// document and what the user is told when the service refuses it, cancels
// and stalls.
#include <gtest/gtest.h>

#include "FakeNoteService.h"

#include "foundation/KWAppName.h"
#include "foundation/KWNetworkAccess.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "notes/KWEvernoteController.h"
#include "notes/KWNoteHTTPTransport.h"
#include "notes/KWNoteSignIn.h"
#include "notes/KWOAuthAuthentication.h"
#include "notes/NoteRpcCodec.h"
#include "notes/RZEvernoteUIController.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "security/RZSecretStore.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using ledrin::NoteRpcCodec;
using ledrin::NoteRpcReply;
using ledrin::NoteServiceConfiguration;

namespace {

using ledrintest::waitUntil;

// Takes the export controller through sign-in, notebook listing, saving and logout against a fake
// service in the same process, and checks both what the service received and what the controller
// reported. Results arrive as notifications or callbacks, so the fixture's helpers store them in
// members or locals and block in waitUntil until they are set. A test normally calls login(), then
// notebooks(), then save(), because a save needs the store address and token that the first two
// bring in. The last two tests do without the fixture: one reads a raw reply through transport and
// codec, the other checks the texts and choices of the save sheets.
struct NoteExportTest : ::testing::Test {
    FakeNoteService service;
    QTemporaryDir secretsFolder;
    // Shared with every controller makeController() builds, so a second controller finds the
    // record the first one kept. It must stay declared after secretsFolder, whose path its
    // initializer reads.
    std::shared_ptr<RZSecretStore> secrets = std::make_shared<RZSecretStore>(secretsFolder.path());
    QNetworkAccessManager browser;
    int browserVisits = 0;
    // Declared after the service, the secrets and the browser, so it is destroyed before them.
    std::unique_ptr<KWEvernoteController> controller;
    int loggedIn = 0;
    // Empty means that nothing was posted yet; login() and save() wait for these two to be filled,
    // which a default value could not show.
    std::optional<platform::Error> signInError;
    std::optional<QVariantMap> finished;
    // Replaced whenever makeController() or save() registers again, so each holds the token of the
    // latest registration.
    platform::NotificationToken loggedInToken, errorToken, finishedToken;

    NoteExportTest()
    {
        // A browser whose user agrees at once: it follows the service's
        // redirect back to the application's listener.
        KWNoteSignIn::setBrowserOpener([this](const QUrl &url) {
            // Lets a test tell a sign-in through the browser from one restored out of the secret
            // store.
            ++browserVisits;
            // get() returns at once, so the opener reports success before the service has
            // answered; the visit proceeds while login() waits.
            QNetworkReply *reply = browser.get(QNetworkRequest(url));
            // The caller of get() owns the reply. It is deleted later and not on the spot, because
            // a reply must not be destroyed inside its own finished signal.
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            return true;
        });
        // Built in the body and not in a member initializer: makeController() writes loggedIn,
        // signInError and the tokens, which are declared after controller and would not exist yet.
        controller = makeController();
    }
    // The opener is static and its lambda holds this fixture's address, so it has to be cleared
    // before the fixture is gone.
    ~NoteExportTest() override { KWNoteSignIn::setBrowserOpener({}); }

    // Only the secret can be varied. With another one the key and address still match the service,
    // so the request arrives and fails on its signature alone.
    NoteServiceConfiguration configuration(const QString &secret = QString::fromLatin1(FakeNoteService::ConsumerSecret))
    {
        return {QString::fromLatin1(FakeNoteService::ConsumerKey), secret, service.serviceUrl()};
    }
    // Gives back a controller without storing it; the caller assigns it to the member, which
    // destroys the previous one. The observers name the new controller as sender, and the results
    // of an earlier sign-in are cleared.
    std::unique_ptr<KWEvernoteController> makeController(const NoteServiceConfiguration &c = {})
    {
        // An empty consumer key selects the fake's own configuration. A test that wants something
        // missing must therefore still pass a key, as the one with an empty secret does.
        auto made = std::make_unique<KWEvernoteController>(c.consumerKey.isEmpty() ? configuration() : c, secrets);
        platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
        // A count left from an earlier controller would make login() return true before the new
        // one had done anything.
        loggedIn = 0;
        signInError.reset();
        loggedInToken = center.addObserver(KWEvernoteControllerLoggedIn, made.get(),
                                           [this](const platform::Notification &) { ++loggedIn; });
        errorToken = center.addObserver(KWEvernoteControllerError, made.get(), [this](const platform::Notification &n) {
            // The optional is filled even when userInfo holds no usable error, since value() then
            // yields a default one; login() ends in either case.
            signInError = n.userInfo.value(QStringLiteral("error")).value<platform::Error>();
        });
        return made;
    }
    // True only after a logged-in notification. An error ends the wait early, so a refused sign-in
    // does not have to run into the time limit. The counters are not reset here: to sign in twice
    // with one controller, a test must zero loggedIn first.
    bool login()
    {
        controller->login();
        return waitUntil([this] { return loggedIn > 0 || signInError; }) && loggedIn > 0;
    }
    // Turns the callback into a return value. The optional keeps an empty listing, which is a
    // valid answer, apart from no answer, which fails the expectation and then also returns an
    // empty list.
    QVariantList notebooks()
    {
        std::optional<QVariantList> list;
        controller->notebooks([&](const QVariantList &l) { list = l; });
        EXPECT_TRUE(waitUntil([&] { return list.has_value(); }));
        return list.value_or(QVariantList());
    }
    // Keeps the order of the list, so comparisons with it check the order of the notebooks as well
    // as their identity. An entry without a guid shows up as an empty string.
    static QStringList guids(const QVariantList &list)
    {
        QStringList out;
        for (const QVariant &v : list)
            out.append(v.toMap().value(QStringLiteral("guid")).toString());
        return out;
    }
    // A one-page document read from memory, so the save cannot simply send an existing file.
    std::unique_ptr<RZPDFDocument> document()
    {
        auto made = std::make_unique<RZPDFDocument>();
        ledrintest::PdfFixtureBuilder pdf;
        pdf.addTextPage(QStringLiteral("Minutes of the meeting"));
        EXPECT_TRUE(made->readFromData(pdf.data(), QStringLiteral("application/pdf"), nullptr));
        return made;
    }
    // Saves and waits for the DocumentFinished of the save.
    QVariantMap save(RZPDFDocument &doc, const QString &guid = {}, const QString &title = QStringLiteral("Minutes"),
                     const QString &name = QStringLiteral("minutes"))
    {
        // The result of an earlier save would otherwise satisfy the wait below at once.
        finished.reset();
        // Registered before saveDocument() is called, so a notification posted from inside that
        // call is caught too.
        finishedToken = platform::NotificationCenter::defaultCenter().addObserver(
            KWEvernoteControllerDocumentFinished, &doc,
            [this](const platform::Notification &n) { finished = n.userInfo; });
        controller->saveDocument(&doc, guid, title, name);
        EXPECT_TRUE(waitUntil([this] { return finished.has_value(); }));
        // If nothing arrived, the empty map reads as saved 0 with an empty message, after the
        // expectation above has already failed.
        return finished.value_or(QVariantMap());
    }
};

TEST_F(NoteExportTest, SignInSendsSignedTokenRequestsAndKeepsTheRecordInTheSecretStore)
{
    ASSERT_TRUE(login());
    EXPECT_EQ(browserVisits, 1);
    // OAuth 1 has two signed exchanges here: one for the temporary token before the browser opens,
    // one that trades the verifier for the access token.
    EXPECT_EQ(service.goodSignatures, 2);
    EXPECT_EQ(service.badSignatures, 0);
    // Store calls are recorded in the same list, so the token requests are picked out by their
    // path.
    const QList<FakeNoteService::Request> tokenRequests = [&] {
        QList<FakeNoteService::Request> out;
        for (const auto &r : service.requests)
            if (r.path == QLatin1String("/oauth"))
                out.append(r);
        return out;
    }();
    ASSERT_EQ(tokenRequests.size(), 2);
    // The names are compared in the order sent, which a lookup in the form map could not show.
    EXPECT_EQ(tokenRequests[0].formOrder, KWOAuthAuthentication::tokenRequestParameterNames());
    EXPECT_EQ(tokenRequests[0].form.value(QStringLiteral("scope")), service.serviceUrl().toString() + "/");
    // Only the part before the port is compared; the listener's port is not known to the test.
    EXPECT_TRUE(tokenRequests[0].form.value(QStringLiteral("oauth_callback")).startsWith("http://127.0.0.1:"));
    EXPECT_EQ(controller->authToken(), QStringLiteral("AT"));
    // The address comes with the token response. The controller has to hold on to it, since store
    // calls are sent there and not to the service address.
    EXPECT_EQ(controller->authentication()->valueForResponseKey(KWEvernoteController::NoteStoreUrlKey),
              service.personalStore().toString());
    // The record is a form-encoded string, and the store address has to be in it or a restored
    // sign-in would have a token and nowhere to use it.
    const QString kept = QString::fromUtf8(secrets->secret(KWEvernoteController::keychainItemName()));
    EXPECT_TRUE(kept.contains(QStringLiteral("oauth_token=AT")));
    EXPECT_TRUE(kept.contains(QStringLiteral("&edam_noteStoreUrl=")));
}

// Someone else's visit to the listener is turned away; the browser coming
// back from the service still ends the sign-in.
TEST_F(NoteExportTest, AStrayVisitToTheSignInListenerIsTurnedAway)
{
    int strayStatus = 0;
    // Replaces the fixture's opener. The callback address is asked for inside the lambda because
    // it belongs to the sign-in in progress, which does not exist before login().
    KWNoteSignIn::setBrowserOpener([this, &strayStatus](const QUrl &url) {
        ++browserVisits;
        QUrl stray = controller->signIn()->callbackUrl();
        // The stray visit has the right address and both parameters, so only the unknown token can
        // be the reason for turning it away.
        stray.setQuery(QStringLiteral("oauth_token=someone-else&oauth_verifier=v"));
        QNetworkReply *first = browser.get(QNetworkRequest(stray));
        // The real visit starts only when the stray one has been answered. Sent together, the real
        // one could finish the sign-in first and the test would prove nothing.
        QObject::connect(first, &QNetworkReply::finished, first, [this, first, url, &strayStatus] {
            strayStatus = first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            first->deleteLater();
            QNetworkReply *reply = browser.get(QNetworkRequest(url));
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        });
        return true;
    });
    ASSERT_TRUE(login());
    EXPECT_EQ(strayStatus, 404);
    EXPECT_EQ(controller->authToken(), QStringLiteral("AT"));
}

TEST_F(NoteExportTest, ASignInThatFailsPostsTheErrorAndKeepsNothing)
{
    // The request is signed with a secret the service does not share, so the service computes a
    // different HMAC and refuses it.
    controller = makeController(configuration(QStringLiteral("ffffffffffffffff")));
    EXPECT_FALSE(login());
    ASSERT_TRUE(signInError.has_value());
    EXPECT_EQ(signInError->domain(), QStringLiteral("QTVRX"));
    EXPECT_EQ(signInError->code(), 1000);
    // One bad signature and no more: the sign-in stops at the first refused request and does not
    // try again.
    EXPECT_EQ(service.badSignatures, 1);
    EXPECT_FALSE(controller->isLoggedIn());
    // Nothing may be left that a later controller would take for a sign-in to restore.
    EXPECT_TRUE(secrets->secret(KWEvernoteController::keychainItemName()).isEmpty());

    // No consumer credentials: an error, and nothing is sent.
    const qsizetype sent = service.requests.size();
    // The key is filled in so that makeController() uses this configuration and not its default;
    // the empty secret is the missing part.
    controller = makeController(NoteServiceConfiguration{QStringLiteral("ledrn"), QString(), service.serviceUrl()});
    controller->login();
    EXPECT_TRUE(waitUntil([this] { return signInError.has_value(); }));
    // The count is the same as before, so the error was raised before any request went out.
    EXPECT_EQ(service.requests.size(), sent);
}

TEST_F(NoteExportTest, ASignInRestoredFromTheSecretStoreStillKnowsTheNoteStore)
{
    ASSERT_TRUE(login());
    // Despite its name this counts all requests so far, store calls included.
    const qsizetype tokenRequests = service.requests.size();
    // Starts with no state of its own; what it knows of the sign-in can come only from the shared
    // secret store.
    controller = makeController();
    ASSERT_TRUE(login());
    // Still one visit and two signatures, both from the first sign-in, so no tokens were exchanged
    // again. The growing request count shows that the restored sign-in did contact the service.
    EXPECT_EQ(browserVisits, 1);
    EXPECT_EQ(service.goodSignatures, 2);
    EXPECT_GT(service.requests.size(), tokenRequests);
    EXPECT_EQ(guids(notebooks()), (QStringList{"nb-home", "nb-Work"}));
    ASSERT_FALSE(service.calls(QStringLiteral("listNotebooks")).isEmpty());
    // No token response arrived this time, so this path can only come from the address in the kept
    // record.
    EXPECT_EQ(service.calls(QStringLiteral("listNotebooks")).first().path, service.personalStore().path());
}

TEST_F(NoteExportTest, TheKeptRecordEndsWithTheNoteStoreAddressOnlyWhenTheServiceGaveOne)
{
    KWOAuthAuthentication with(QStringLiteral("k"), QStringLiteral("s"));
    with.setServiceProvider(QStringLiteral("Ledrin"));
    with.setKeysForResponseString(
        QStringLiteral("oauth_token=A%2BT&oauth_token_secret=&edam_noteStoreUrl=https%3A%2F%2Fh%2Fs%3Fa%3D1%26b%3D2"));
    const QString kept = with.persistenceResponseString();
    // The address must be encoded again when written, or reading the record back would cut it off
    // at its own ampersand.
    EXPECT_TRUE(kept.endsWith(QStringLiteral("&edam_noteStoreUrl=https%3A%2F%2Fh%2Fs%3Fa%3D1%26b%3D2"))) << kept.toStdString();
    KWOAuthAuthentication restored(QStringLiteral("k"), QStringLiteral("s"));
    restored.setKeysForResponseString(kept);
    // An empty oauth_token_secret does not prevent authorization; the token alone is enough.
    EXPECT_TRUE(restored.canAuthorize());
    EXPECT_EQ(restored.accessToken(), QStringLiteral("A+T"));
    EXPECT_EQ(restored.valueForResponseKey(QStringLiteral("edam_noteStoreUrl")), QStringLiteral("https://h/s?a=1&b=2"));

    KWOAuthAuthentication without(QStringLiteral("k"), QStringLiteral("s"));
    without.setServiceProvider(QStringLiteral("Ledrin"));
    without.setKeysForResponseString(QStringLiteral("oauth_token=AT&oauth_token_secret="));
    // Without an address the field is left out altogether, not written with an empty value, and
    // the record ends with the provider.
    EXPECT_EQ(without.persistenceResponseString(),
              QStringLiteral("oauth_token=AT&oauth_token_secret=&serviceProvider=Ledrin"));
}

TEST_F(NoteExportTest, NotebooksOfBothAccountsAreMergedAndAFailedBusinessListingKeepsThePersonalOnes)
{
    ASSERT_TRUE(login());
    EXPECT_TRUE(controller->businessAuthentication().isEmpty());
    EXPECT_EQ(guids(notebooks()), (QStringList{"nb-home", "nb-Work"}));

    service.hasBusiness = true;
    // nb-Work is in both accounts on purpose, to show which one wins.
    service.businessNotebooks = {QVariantMap{{"guid", "nb-team"}, {"name", "Team"}},
                                 QVariantMap{{"guid", "nb-Work"}, {"name", "Work (shared)"}}};
    // The first controller signed in while there was no business account; the business
    // authentication is present after the sign-in of a new one.
    controller = makeController();
    ASSERT_TRUE(login());
    EXPECT_FALSE(controller->businessAuthentication().isEmpty());
    const QVariantList both = notebooks();
    // Personal notebooks come first, then the business ones not yet listed. Two and two give
    // three, because nb-Work keeps its personal place and is not repeated.
    EXPECT_EQ(guids(both), (QStringList{"nb-home", "nb-Work", "nb-team"}));
    const QVariantMap work = controller->guidToInfo().value(QStringLiteral("nb-Work")).toMap();
    // For the shared guid the business entry replaces the personal one, so a save into nb-Work
    // would use the business store and its token BT.
    EXPECT_EQ(work.value(QStringLiteral("url")).toString(), service.businessStore().toString());
    EXPECT_EQ(work.value(QStringLiteral("token")).toString(), QStringLiteral("BT"));
    EXPECT_EQ(controller->guidToInfo().value(QStringLiteral("nb-home")).toMap().value(QStringLiteral("token")),
              QStringLiteral("AT"));

    service.businessListFails = true;
    // The controller still has its business authentication, but the failed listing only takes
    // nb-team away and does not empty the whole list.
    EXPECT_EQ(guids(notebooks()), (QStringList{"nb-home", "nb-Work"}));
}

TEST_F(NoteExportTest, TheNoteHoldsTheDocumentAsOnePdfWithItsDigest)
{
    ASSERT_TRUE(login());
    notebooks();
    std::unique_ptr<RZPDFDocument> doc = document();
    QList<QVariantMap> progress;
    const platform::NotificationToken progressToken = platform::NotificationCenter::defaultCenter().addObserver(
        KWEvernoteControllerDocumentProgress, doc.get(),
        [&](const platform::Notification &n) {
            // The connection is examined while the notification is being handled and only the
            // answer is kept, as the transport may be gone when the test looks at the list.
            QVariantMap info = n.userInfo;
            info.insert(QStringLiteral("fromTransport"),
                        qobject_cast<KWNoteHTTPTransport *>(info.value(QStringLiteral("connection")).value<QObject *>())
                            != nullptr);
            progress.append(info);
        });
    // No notebook chosen: the default one.
    const QVariantMap result = save(*doc, {}, QStringLiteral("Minutes.pdf"), QStringLiteral("minutes"));
    // The upload reported its progress up to the whole request, with the
    // transport that a cancel would end.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_FLOAT_EQ(progress.last().value(QStringLiteral("progress")).toFloat(), 1.0f);
    EXPECT_TRUE(progress.last().value(QStringLiteral("fromTransport")).toBool());
    EXPECT_EQ(result.value(QStringLiteral("saved")).toInt(), 1);
    EXPECT_EQ(result.value(QStringLiteral("errorMessage")).toString(), QString());
    const QList<FakeNoteService::Request> calls = service.calls(QStringLiteral("createNote"));
    ASSERT_EQ(calls.size(), 1);
    const FakeNoteService::Request &sent = calls.first();
    EXPECT_EQ(sent.headers.value("content-type"), "application/x-thrift");
    EXPECT_EQ(sent.headers.value("accept"), "application/x-thrift");
    EXPECT_EQ(sent.headers.value("user-agent"), KWNoteHTTPTransport::DefaultUserAgent);
    EXPECT_EQ(sent.headers.value("content-length").toLongLong(), sent.body.size());
    EXPECT_EQ(sent.token, QStringLiteral("AT"));
    const notestore::Note &note = sent.note;
    EXPECT_EQ(note.title, "Minutes.pdf");
    // The save was given no guid, so the controller had to ask for the default notebook and write
    // its guid into the note.
    EXPECT_EQ(note.notebookGuid, service.defaultGuid.toStdString());
    EXPECT_EQ(QString::fromStdString(note.attributes.sourceApplication), KWAppDelegateAppName);
    ASSERT_EQ(note.resources.size(), 1u);
    const notestore::Resource &resource = note.resources.front();
    EXPECT_EQ(resource.mime, "application/pdf");
    // Title and name are separate arguments: the title is sent as given, while the attachment's
    // file name is the name "minutes" with .pdf added.
    EXPECT_EQ(resource.attributes.fileName, "minutes.pdf");
    const QByteArray body = QByteArray::fromStdString(resource.data.body);
    const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5);
    EXPECT_TRUE(body.startsWith("%PDF-"));
    // The digest appears in two forms: as 16 raw bytes here, and as 32 hex digits in the note's
    // content below. The hash in en-media is what ties the content to this attachment, so the two
    // must agree.
    EXPECT_EQ(QByteArray::fromStdString(resource.data.bodyHash), md5);
    EXPECT_EQ(resource.data.size, body.size());
    EXPECT_EQ(QString::fromStdString(note.content),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE en-note SYSTEM "
                             "\"http://xml.evernote.com/pub/enml2.dtd\"><en-note><en-media type=\"application/pdf\" "
                             "hash=\"%1\"/></en-note>")
                  .arg(QString::fromLatin1(md5.toHex())));
    // The temporary copy is gone.
    EXPECT_TRUE(doc->exports().temporaryFolders().isEmpty());

    // A chosen notebook of the business account goes to its store.
    service.hasBusiness = true;
    service.businessNotebooks = {QVariantMap{{"guid", "nb-team"}, {"name", "Team"}}};
    // The present controller signed in without the business account. After the new sign-in the
    // notebooks are listed again, since a save finds the store of a chosen notebook through that
    // listing.
    controller = makeController();
    ASSERT_TRUE(login());
    notebooks();
    EXPECT_EQ(save(*doc, QStringLiteral("nb-team")).value(QStringLiteral("saved")).toInt(), 1);
    // The last call is examined because the first createNote of this test went to the personal
    // store.
    EXPECT_EQ(service.calls(QStringLiteral("createNote")).last().path, service.businessStore().path());
}

TEST_F(NoteExportTest, ARefusedOrFailedNoteTellsWhy)
{
    ASSERT_TRUE(login());
    notebooks();
    std::unique_ptr<RZPDFDocument> doc = document();
    struct Case {
        int code;
        bool system;
        bool cut;
        QString message;
    };
    // Code 7 has a text of its own. Code 4 has none here, so the message names the parameter and
    // the number: "Note.title (4)". A system error and a cut connection leave the message empty,
    // and only saved 0 tells of the failure.
    const Case cases[] = {
        {7, false, false, QStringLiteral("Operation would exceed monthly upload allowance.")},
        {4, false, false, QStringLiteral("An unknown error occurred: Note.title (4).")},
        {0, true, false, QString()},
        {0, false, true, QString()},
    };
    for (const Case &c : cases) {
        // All four are set in each round, so no refusal from the previous case lingers; code 0
        // means no user exception.
        service.createNoteErrorCode = c.code;
        service.createNoteParameter = QStringLiteral("Note.title");
        service.createNoteSystemError = c.system;
        service.createNoteCutConnection = c.cut;
        const QVariantMap result = save(*doc, QStringLiteral("nb-Work"));
        EXPECT_EQ(result.value(QStringLiteral("saved")).toInt(), 0) << c.code;
        EXPECT_EQ(result.value(QStringLiteral("errorMessage")).toString(), c.message) << c.code;
    }
    EXPECT_EQ(KWEvernoteController::messageForErrorCode(2, {}), QStringLiteral("The content is invalid."));
    EXPECT_EQ(KWEvernoteController::messageForErrorCode(3, {}), QStringLiteral("Its notebook is not yours."));
    EXPECT_EQ(KWEvernoteController::messageForErrorCode(6, {}), QStringLiteral("Too many notes."));
    // These three codes share one message, double space included.
    for (int code : {8, 9, 12})
        EXPECT_EQ(KWEvernoteController::messageForErrorCode(code, {}),
                  QStringLiteral("Login failed because of an error communicating with the Evernote servers.  "
                                 "Please try again later."));

    // A notebook never listed: the save still ends, with a reason.
    const QVariantMap unknown = save(*doc, QStringLiteral("nb-gone"));
    EXPECT_EQ(unknown.value(QStringLiteral("saved")).toInt(), 0);
    EXPECT_FALSE(unknown.value(QStringLiteral("errorMessage")).toString().isEmpty());
}

TEST_F(NoteExportTest, ACancelledUploadEndsAtOnceAndAStalledServiceTimesOut)
{
    ASSERT_TRUE(login());
    notebooks();
    std::unique_ptr<RZPDFDocument> doc = document();
    // The service records the call but never answers it, so the upload stays open until something
    // ends it.
    service.silentCall = QStringLiteral("createNote");
    finished.reset();
    // Registered by hand and not through save(), which would block waiting for an end that comes
    // only with the cancel.
    finishedToken = platform::NotificationCenter::defaultCenter().addObserver(
        KWEvernoteControllerDocumentFinished, doc.get(), [this](const platform::Notification &n) { finished = n.userInfo; });
    ASSERT_TRUE(controller->saveDocument(doc.get(), QStringLiteral("nb-Work"), QStringLiteral("t"), QStringLiteral("n")));
    // Makes sure that the cancel meets a request already at the service and not one still being
    // prepared.
    ASSERT_TRUE(waitUntil([this] { return !service.calls(QStringLiteral("createNote")).isEmpty(); }));
    EXPECT_FALSE(finished.has_value());
    controller->cancelSaves(doc.get());
    // Checked without waiting: cancelSaves() has to post the end of the save before it returns.
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->value(QStringLiteral("saved")).toInt(), 0);
    EXPECT_EQ(finished->value(QStringLiteral("errorMessage")).toString(), QString());

    // Nobody cancels: the exchange ends when nothing moved for the time-out.
    controller->setNoProgressTimeout(300);
    // createNote is still silent, so save() can return a result only through the time-out.
    const QVariantMap stalled = save(*doc, QStringLiteral("nb-Work"));
    EXPECT_EQ(stalled.value(QStringLiteral("saved")).toInt(), 0);
    EXPECT_EQ(stalled.value(QStringLiteral("errorMessage")).toString(), QString());
}

TEST_F(NoteExportTest, LogoutRevokesTheSessionAndForgetsTheSignIn)
{
    ASSERT_TRUE(login());
    controller->logoutIfLoggedIn();
    EXPECT_FALSE(controller->isLoggedIn());
    EXPECT_TRUE(secrets->secret(KWEvernoteController::keychainItemName()).isEmpty());
    // The local sign-in is forgotten by the time logoutIfLoggedIn() returns, but the revocation
    // travels to the service and has to be waited for.
    EXPECT_TRUE(waitUntil([this] { return !service.revokedTokens.isEmpty(); }));
    EXPECT_EQ(service.revokedTokens, QStringList{QStringLiteral("AT")});
    // Signing in again goes through the browser.
    loggedIn = 0;
    // Had loggedIn kept its 1 from the first sign-in, login() would have returned at once without
    // a second visit to the browser.
    ASSERT_TRUE(login());
    EXPECT_EQ(browserVisits, 2);
}

TEST_F(NoteExportTest, CallsWithoutANoteStoreEndAtOnce)
{
    // Not signed in: no note-store address, yet every call answers.
    EXPECT_TRUE(notebooks().isEmpty());
    std::optional<QString> guid;
    // The answer is an empty guid, and the optional shows that the callback did run.
    controller->defaultNotebookGuid([&](const QString &g) { guid = g; });
    ASSERT_TRUE(waitUntil([&] { return guid.has_value(); }));
    EXPECT_TRUE(guid->isEmpty());
    EXPECT_TRUE(service.requests.isEmpty());
}

TEST(NoteTransport, AReadPastTheReplyIsRefused)
{
    FakeNoteService service;
    KWNetworkAccess network;
    const QString call = QStringLiteral("getDefaultNotebook");
    KWNoteHTTPTransport transport(&network, service.personalStore(), NoteRpcCodec::MediaType);
    transport.write(NoteRpcCodec::encodeCall(call, {{QStringLiteral("authenticationToken"), QStringLiteral("AT")}}));
    transport.flush();
    ASSERT_TRUE(waitUntil([&] { return transport.isDone(); }));
    ASSERT_FALSE(transport.failed());
    const qsizetype length = transport.bytesAvailable();
    // Guarantees that the split at 10 bytes below leaves something for the second part.
    ASSERT_GT(length, 10);
    QByteArray head, tail;
    EXPECT_TRUE(transport.read(10, &head));
    // Ten bytes are already taken, so asking for the full length is ten too many. The refused read
    // must take nothing: the next one gets exactly the remaining length - 10 bytes, and the joined
    // parts still decode.
    EXPECT_FALSE(transport.read(length, &tail));
    EXPECT_TRUE(transport.read(length - 10, &tail));
    const NoteRpcReply reply = NoteRpcCodec::decodeReply(call, head + tail);
    EXPECT_EQ(reply.kind, NoteRpcReply::Result);
    EXPECT_EQ(reply.result.toMap().value(QStringLiteral("guid")), QStringLiteral("nb-home"));
    EXPECT_FALSE(transport.read(1, &tail));
    // A cut reply, or one to another call, is not taken for a result.
    EXPECT_EQ(NoteRpcCodec::decodeReply(call, head).kind, NoteRpcReply::ProtocolError);
    // The same bytes decoded correctly above under the name of their own call; only the expected
    // name differs.
    EXPECT_EQ(NoteRpcCodec::decodeReply(QStringLiteral("listNotebooks"), head + tail).kind,
              NoteRpcReply::ProtocolError);
}

TEST(NoteSheets, NamesNotebooksAndProgress)
{
    QWidget window;
    RZEvernoteUIController sheets(&window);
    sheets.beginSave(QStringLiteral("Quarterly.pdf"));
    EXPECT_EQ(sheets.saveAsString(), QStringLiteral("Quarterly"));
    EXPECT_EQ(sheets.titleString(), QStringLiteral("Quarterly"));
    // Only the last extension goes: "Draft.v2.txt" keeps its ".v2", and a name without a dot stays
    // whole.
    EXPECT_EQ(RZEvernoteUIController::nameWithoutExtension(QStringLiteral("Draft.v2.txt")), QStringLiteral("Draft.v2"));
    EXPECT_EQ(RZEvernoteUIController::nameWithoutExtension(QStringLiteral("Plain")), QStringLiteral("Plain"));

    const QVariantList list{QVariantMap{{"guid", "g-home"}, {"name", "home"}},
                            QVariantMap{{"guid", "g-Work"}, {"name", "Work"}},
                            QVariantMap{{"guid", "g-Archive"}, {"name", "Archive"}}};
    sheets.setNotebooks(list, QStringLiteral("g-home"));
    QComboBox *popUp = sheets.notebookPopUp();
    ASSERT_EQ(popUp->count(), 3);
    // Sorted by character code, so capitals come before small letters: Archive, Work, home, though
    // home was given first.
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("Archive"));
    EXPECT_EQ(popUp->itemText(1), QStringLiteral("Work"));
    EXPECT_EQ(popUp->itemText(2), QStringLiteral("home"));
    // The default is found by its guid at index 2 after sorting, not by its position in the list
    // passed in.
    EXPECT_EQ(popUp->currentData().toString(), QStringLiteral("g-home"));
    popUp->setCurrentIndex(1);
    EXPECT_EQ(sheets.saveToNotebookGuid(), QStringLiteral("g-Work"));
    // The next save offers the notebook chosen last over the default.
    sheets.setNotebooks(list, QStringLiteral("g-home"));
    EXPECT_EQ(popUp->currentData().toString(), QStringLiteral("g-Work"));

    sheets.setProgressFileName(QStringLiteral("Quarterly"));
    EXPECT_EQ(sheets.saveProgress().text(), QStringLiteral("Saving “Quarterly” to Evernote…"));
    sheets.setProgress(1.7);
    // A fraction above 1 is held at 1.
    EXPECT_EQ(sheets.saveProgress().fraction(), 1.0);
}

} // namespace
