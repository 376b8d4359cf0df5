/*
 * Signs the user in to Evernote, lists notebooks and saves a document as a note with its PDF
 * attached. Sign-in yields a personal token and, where the account has one, a business token with
 * its own store. Listing the notebooks records which store and token belong to each, and saving
 * reads that record, so notebooks() has to come before a save. Remote calls all go through call(),
 * which makes one transport per request and hands the decoded reply to a handler. Results of
 * sign-in and saving are told by notification.
 */
#include "notes/KWEvernoteController.h"

#include "foundation/KWAppName.h"
#include "foundation/KWNetworkAccess.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "notes/KWNoteHTTPTransport.h"
#include "notes/KWNoteSignIn.h"
#include "notes/KWOAuthAuthentication.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "security/RZSecretStore.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>

using ledrin::NoteRpcCodec;
using ledrin::NoteRpcReply;
using ledrin::NoteServiceConfiguration;

const QString KWEvernoteController::ErrorDomain = QStringLiteral("QTVRX");
// Looked up in the sign-in response to find the address of the personal note store.
const QString KWEvernoteController::NoteStoreUrlKey = QStringLiteral("edam_noteStoreUrl");
const QString KWEvernoteController::ENMLDoctypeUrl = QStringLiteral("http://xml.evernote.com/pub/enml2.dtd");

namespace {

// Serves both as the argument name in calls and as the key of the token in the business reply and
// in m_businessAuthentication.
const QString TokenKey = QStringLiteral("authenticationToken");

// Rejects an empty or relative address and other schemes, so a reply without a usable store
// address does not count as a business sign-in.
bool isWebUrl(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// What went wrong with a call, for the log: never the reply's bytes.
QString describe(const NoteRpcReply &reply)
{
    switch (reply.kind) {
    // Reached when the service did answer but the caller could not use it, for instance a listing
    // that is not a list.
    case NoteRpcReply::Result:
        return QStringLiteral("no usable result");
    case NoteRpcReply::UserException:
        return QStringLiteral("user exception %1").arg(reply.errorCode);
    case NoteRpcReply::SystemException:
        return QStringLiteral("system exception %1").arg(reply.errorCode);
    case NoteRpcReply::ProtocolError:
        break;
    }
    return QStringLiteral("no reply or an unreadable one");
}

} // namespace

// Storing, reading and removing the sign-in all use this name; if it changes, sign-ins stored
// earlier are no longer found.
QString KWEvernoteController::keychainItemName()
{
    return KWFamilyWord + QStringLiteral(": Evernote");
}

KWEvernoteController::KWEvernoteController(const NoteServiceConfiguration &configuration,
                                           std::shared_ptr<RZSecretStore> secrets, QObject *parent)
    : QObject(parent), m_configuration(configuration), m_secrets(std::move(secrets)),
      m_network(new KWNetworkAccess(this)), m_timeoutMs(KWNoteHTTPTransport::DefaultNoProgressTimeoutMs)
{
}

KWEvernoteController::~KWEvernoteController() = default;

KWNoteSignIn *KWEvernoteController::signIn() const
{
    return m_signIn;
}

std::shared_ptr<KWOAuthAuthentication> KWEvernoteController::authForEvernote() const
{
    // Null means that the key or secret is missing; callers take that as not configured.
    if (m_configuration.consumerKey.isEmpty() || m_configuration.consumerSecret.isEmpty())
        return nullptr;
    auto record = std::make_shared<KWOAuthAuthentication>(m_configuration.consumerKey, m_configuration.consumerSecret);
    record->setServiceProvider(KWFamilyWord);
    return record;
}

// --- Sign-in ----------------------------------------------------------------------------------------

void KWEvernoteController::login()
{
    // Tries the cheapest way first: a record that is already authorised, then the one in the
    // secret store, and only then the sign-in window. A record left from before is reused, so a
    // second login in the same session needs no stored secret.
    if (!m_authentication)
        m_authentication = authForEvernote();
    if (!m_authentication || !m_configuration.isConfigured()) {
        qWarning("Unexpected error: consumer key and secret for Evernote are missing");
        postNotConfigured();
        return;
    }
    if (m_authentication->canAuthorize()) {
        m_authToken = m_authentication->accessToken();
        postLoggedIn();
        return;
    }
    const QByteArray stored = m_secrets ? m_secrets->secret(keychainItemName()) : QByteArray();
    // The stored bytes are the response text that signInFinished() saved, so the record is rebuilt
    // as if the service had just answered.
    if (!stored.isEmpty())
        m_authentication->setKeysForResponseString(QString::fromUtf8(stored), true);
    if (!m_authentication->canAuthorize()) {
        signInToEvernote();
        return;
    }
    // The token has to be set before the business call, which sends it. Login is announced after
    // that call ends, whether or not it succeeded, so listeners already find the business store if
    // there is one.
    m_authToken = m_authentication->accessToken();
    authorizeEvernoteBusiness([this] { postLoggedIn(); });
}

void KWEvernoteController::signInToEvernote()
{
    // Removes the stored sign-in and drops the old record before the new attempt, so if the user
    // gives up, the earlier sign-in does not come back. A fresh record is therefore made right
    // after.
    signOut();
    m_authentication = authForEvernote();
    if (!m_authentication) {
        qWarning("Unexpected error: consumer key and secret for Evernote are missing");
        postNotConfigured();
        return;
    }
    // A repeated request replaces the earlier attempt instead of running beside it.
    if (m_signIn)
        m_signIn->deleteLater();
    m_signIn = new KWNoteSignIn(m_network, m_configuration, m_authentication, this);
    connect(m_signIn, &KWNoteSignIn::finished, this, &KWEvernoteController::signInFinished);
    m_signIn->start(m_window);
}

void KWEvernoteController::signOut()
{
    // Clears only the stored secret and the record; logoutIfLoggedIn() clears the token itself.
    if (m_secrets)
        m_secrets->removeSecret(keychainItemName());
    m_authentication.reset();
}

void KWEvernoteController::signInFinished(bool ok, const QString &status)
{
    const bool cancelled = m_signIn && status == QLatin1String("cancelled");
    // Deleted later, not at once, because this slot runs inside the object's own signal.
    if (m_signIn)
        m_signIn->deleteLater();
    m_signIn = nullptr;
    if (!ok || !m_authentication) {
        // The status only: a reply may hold tokens.
        qWarning("Authentication error: %s", qPrintable(status));
        m_authentication.reset();
        m_authToken.clear();
        // The extra "cancelled" entry lets a listener tell a user who closed the sign-in from a
        // real failure, though both arrive as the same error code.
        const QVariantMap info{{platform::Error::LocalizedDescriptionKey,
                                RZLocalizedString(QStringLiteral("An unexpected error occurred"))},
                               {platform::Error::LocalizedRecoverySuggestionKey,
                                RZLocalizedString(QStringLiteral("Unable to authenticate"))},
                               {QStringLiteral("cancelled"), cancelled}};
        postError(platform::Error(ErrorDomain, SignInErrorCode, info));
        return;
    }
    // Failing to store is only logged: the session goes on with the token in memory, and the next
    // start has to sign in again.
    if (m_secrets && !m_secrets->setSecret(keychainItemName(), m_authentication->persistenceResponseString().toUtf8()))
        qWarning("The Evernote sign-in could not be kept in the secret store");
    m_authToken = m_authentication->accessToken();
    authorizeEvernoteBusiness([this] { postLoggedIn(); });
}

void KWEvernoteController::postLoggedIn()
{
    platform::NotificationCenter::defaultCenter().postAsync(KWEvernoteControllerLoggedIn, this);
}

void KWEvernoteController::postNotConfigured()
{
    m_authentication.reset();
    m_authToken.clear();
    // Said as it is: no sign-in was tried, so none failed.
    const QVariantMap info{
        {platform::Error::LocalizedDescriptionKey, RZLocalizedString(QStringLiteral("Evernote is not configured"))},
        {platform::Error::LocalizedRecoverySuggestionKey,
         RZLocalizedString(QStringLiteral("EvernoteNotConfiguredDetails"))}};
    postError(platform::Error(ErrorDomain, NotConfiguredErrorCode, info));
}

void KWEvernoteController::postError(const platform::Error &error)
{
    platform::NotificationCenter::defaultCenter().postAsync(KWEvernoteControllerError, this,
                                                            {{QStringLiteral("error"), QVariant::fromValue(error)}});
}

// Swaps the personal token for a business one. An account without business access ends in the else
// branch, which is no error for the user: `done` runs either way.
void KWEvernoteController::authorizeEvernoteBusiness(std::function<void()> done)
{
    call(m_configuration.userStoreUrl(), QStringLiteral("authenticateToBusiness"), {{TokenKey, m_authToken}},
         [this, done = std::move(done)](const NoteRpcReply &reply) {
             const QVariantMap result = reply.result.toMap();
             const QString token = result.value(TokenKey).toString();
             const QUrl store(result.value(QStringLiteral("noteStoreUrl")).toString());
             // A reply that is not a map converts to an empty one, so it fails on the missing
             // token here.
             if (reply.kind == NoteRpcReply::Result && !token.isEmpty() && isWebUrl(store))
                 m_businessAuthentication = {{TokenKey, token}, {QStringLiteral("noteStoreUrl"), store.toString()}};
             else
                 qInfo("Encounted exception when authorizing for Evernote Business: %s", qPrintable(describe(reply)));
             done();
         });
}

void KWEvernoteController::logoutIfLoggedIn()
{
    // The token is copied into the arguments and the call is sent before the token is cleared
    // below. Logging out does not wait for the answer, so it works without a connection too.
    if (isLoggedIn())
        call(m_configuration.userStoreUrl(), QStringLiteral("revokeLongSession"), {{TokenKey, m_authToken}},
             [](const NoteRpcReply &) {});
    signOut();
    m_authToken.clear();
}

// --- Notebooks --------------------------------------------------------------------------------------

QUrl KWEvernoteController::personalNoteStoreUrl() const
{
    // Without a sign-in record the address is empty.
    return m_authentication ? QUrl(m_authentication->valueForResponseKey(NoteStoreUrlKey)) : QUrl();
}

// Asks the personal store first and, if that worked and a business sign-in exists, the business
// store after it. `done` gets a single list holding both.
void KWEvernoteController::notebooks(std::function<void(const QVariantList &)> done)
{
    // Shared, because the handlers run after this method has returned and both add to the same
    // list.
    auto list = std::make_shared<QVariantList>();
    // Appends a listing; a notebook listed twice keeps the later store.
    auto take = [this, list](const NoteRpcReply &reply, const QUrl &store, const QString &token) {
        if (reply.kind != NoteRpcReply::Result || reply.result.typeId() != QMetaType::QVariantList) {
            qWarning("Unable to enumerate notebooks: %s", qPrintable(describe(reply)));
            return false;
        }
        for (const QVariant &item : reply.result.toList()) {
            const QString guid = item.toMap().value(QStringLiteral("guid")).toString();
            // A notebook without an identifier could not be chosen for a save, so it is left out.
            if (guid.isEmpty())
                continue;
            const QVariantMap entry{{QStringLiteral("name"), item.toMap().value(QStringLiteral("name")).toString()},
                                    {QStringLiteral("guid"), guid}};
            auto same = std::find_if(list->begin(), list->end(), [&](const QVariant &v) {
                return v.toMap().value(QStringLiteral("guid")).toString() == guid;
            });
            // The entry is replaced in place, so it keeps its position. A notebook "A" found in
            // both stores appears once, under the name from the business listing.
            if (same != list->end())
                *same = entry;
            else
                list->append(entry);
            // saveNote() reads this to send the note to the right store with the matching token.
            // For "A" above the business address and token win, as insert() overwrites the earlier
            // value.
            m_guidToInfo.insert(guid, QVariantMap{{QStringLiteral("url"), store.toString()},
                                                  {QStringLiteral("token"), token}});
        }
        return true;
    };
    const QUrl personal = personalNoteStoreUrl();
    call(personal, QStringLiteral("listNotebooks"), {{TokenKey, m_authToken}},
         [this, list, take, personal, done = std::move(done)](const NoteRpcReply &reply) {
             // When the personal listing fails, `done` gets an empty list and the business store
             // is not asked.
             if (!take(reply, personal, m_authToken) || m_businessAuthentication.isEmpty()) {
                 done(*list);
                 return;
             }
             const QUrl business(m_businessAuthentication.value(QStringLiteral("noteStoreUrl")).toString());
             const QString token = m_businessAuthentication.value(TokenKey).toString();
             call(business, QStringLiteral("listNotebooks"), {{TokenKey, token}},
                  [list, take, business, token, done](const NoteRpcReply &businessReply) {
                      // The result is not checked: if the business listing fails, the personal
                      // notebooks are still delivered.
                      take(businessReply, business, token);
                      done(*list);
                  });
         });
}

// The transport is returned so that the caller can cancel the look-up; `done` gets an empty string
// on failure.
KWNoteHTTPTransport *KWEvernoteController::defaultNotebookGuid(std::function<void(const QString &)> done)
{
    return call(personalNoteStoreUrl(), QStringLiteral("getDefaultNotebook"), {{TokenKey, m_authToken}},
                [done = std::move(done)](const NoteRpcReply &reply) {
                    const QString guid = reply.result.toMap().value(QStringLiteral("guid")).toString();
                    if (reply.kind != NoteRpcReply::Result || guid.isEmpty())
                        qWarning("Cannot get default notebook guid: %s", qPrintable(describe(reply)));
                    done(reply.kind == NoteRpcReply::Result ? guid : QString());
                });
}

// --- Saving -----------------------------------------------------------------------------------------

QString KWEvernoteController::enml(const QByteArray &md5)
{
    // The note's text is only a reference to the attachment, matched by hash. The hash must be the
    // MD5 of the very bytes sent as the resource's body, written in hex.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<!DOCTYPE en-note SYSTEM \"%1\">"
                          "<en-note><en-media type=\"application/pdf\" hash=\"%2\"/></en-note>")
        .arg(ENMLDoctypeUrl, QString::fromLatin1(md5.toHex()));
}

QString KWEvernoteController::messageForErrorCode(int code, const QString &parameter)
{
    switch (code) {
    case 2:
        return RZLocalizedString(QStringLiteral("The content is invalid."));
    case 3:
        return RZLocalizedString(QStringLiteral("Its notebook is not yours."));
    case 6:
        return RZLocalizedString(QStringLiteral("Too many notes."));
    case 7:
        return RZLocalizedString(QStringLiteral("Operation would exceed monthly upload allowance."));
    case 8:
    case 9:
    case 12:
        return RZLocalizedString(QStringLiteral(
            "Login failed because of an error communicating with the Evernote servers.  Please try again later."));
    default:
        // A code without a text of its own is shown with its parameter: code 5 with "Note.title"
        // reads, untranslated, "An unknown error occurred: Note.title (5)."
        return QStringLiteral("%1: %2 (%3).")
            .arg(RZLocalizedString(QStringLiteral("An unknown error occurred")), parameter)
            .arg(code);
    }
}

// Without a notebook it first looks up the default one and then calls itself with the answer. True
// means that the save was started, and its outcome comes by notification; a null document gives
// false and no notification.
bool KWEvernoteController::saveDocument(RZPDFDocument *document, const QString &notebookGuid, const QString &title,
                                        const QString &fileName)
{
    if (!document)
        return false;
    QPointer<RZPDFDocument> target(document);
    if (notebookGuid.isEmpty()) {
        // Holds the transport for the handler, which is created before the transport exists. The
        // pointer is still valid when the handler runs, as call() only schedules the deletion.
        auto lookup = std::make_shared<QPointer<KWNoteHTTPTransport>>();
        *lookup = defaultNotebookGuid([this, target, title, fileName, lookup](const QString &guid) {
            // The document was closed during the look-up, so there is nothing to save and no one
            // to tell.
            if (!target)
                return;
            // A cancelled look-up also gives an empty notebook, so this is tested first; the save
            // then ends without an error text.
            if (*lookup && (*lookup)->wasCancelled())
                finishSave(target, false, QString());
            else if (guid.isEmpty())
                finishSave(target, false, RZLocalizedString(QStringLiteral("The notebook could not be found.")));
            else
                saveDocument(target, guid, title, fileName);
        });
        // Drops look-ups whose transport is gone, so the list does not grow with each save.
        m_notebookLookups.removeIf([](const auto &pending) { return pending.first.isNull(); });
        // The owner is noted here because defaultNotebookGuid() passes no document to its
        // transport, so cancelSaves() could not find it by document.
        m_notebookLookups.append({*lookup, QPointer<QObject>(target.data())});
        return true;
    }

    platform::Error error;
    const QString path = document->exports().tempFile(&error);
    QByteArray body;
    bool read = false;
    if (!path.isEmpty()) {
        QFile file(path);
        read = file.open(QIODevice::ReadOnly);
        if (read)
            body = file.readAll();
        // readAll() returns what it got even when reading breaks off, so the file's error is
        // checked to keep a cut-off PDF from being sent.
        read = read && file.error() == QFileDevice::NoError;
        file.close();
        // Removed whether or not it could be read; from here on the bytes in memory are used.
        document->exports().removeTempFile(path);
    }
    // An empty file counts as a failure too. If the export itself reported no error, a general
    // text is shown instead.
    if (!read || body.isEmpty()) {
        qWarning("Cannot save note: %s", qPrintable(error.localizedDescription()));
        finishSave(document, false,
                   error.isNull() ? RZLocalizedString(QStringLiteral("The document could not be written."))
                                  : error.localizedDescription());
        return false;
    }
    // Used in two forms: the 16 raw bytes as bodyHash, and 32 hex digits in the note's text.
    const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5);
    const QVariantMap data{{QStringLiteral("body"), body},
                           {QStringLiteral("bodyHash"), md5},
                           {QStringLiteral("size"), body.size()}};
    const QVariantMap resource{
        {QStringLiteral("data"), data},
        {QStringLiteral("mime"), QStringLiteral("application/pdf")},
        {QStringLiteral("attributes"), QVariantMap{{QStringLiteral("fileName"), fileName + QStringLiteral(".pdf")}}}};
    const QVariantMap note{
        {QStringLiteral("title"), title},
        {QStringLiteral("notebookGuid"), notebookGuid},
        {QStringLiteral("content"), enml(md5)},
        {QStringLiteral("resources"), QVariantList{resource}},
        {QStringLiteral("attributes"), QVariantMap{{QStringLiteral("sourceApplication"), KWAppDelegateAppName}}}};
    saveNote(target, note);
    return true;
}

void KWEvernoteController::saveNote(QPointer<RZPDFDocument> document, const QVariantMap &note)
{
    // The notebook must have been recorded by notebooks(), as the note itself does not say which
    // store holds it; an unknown one ends the save here.
    const QVariantMap info = m_guidToInfo.value(note.value(QStringLiteral("notebookGuid")).toString()).toMap();
    if (info.isEmpty()) {
        finishSave(document, false, RZLocalizedString(QStringLiteral("The notebook could not be found.")));
        return;
    }
    call(QUrl(info.value(QStringLiteral("url")).toString()), QStringLiteral("createNote"),
         {{TokenKey, info.value(QStringLiteral("token")).toString()}, {QStringLiteral("note"), note}},
         [this, document](const NoteRpcReply &reply) {
             // Filled only for an exception the service blames on the request; other failures are
             // reported without a text.
             QString message;
             if (reply.kind == NoteRpcReply::UserException) {
                 qWarning("saveNote encountered exception: %s", qPrintable(describe(reply)));
                 message = messageForErrorCode(reply.errorCode, reply.parameter);
             }
             // A result that is null does not count as saved, even if the reply was readable. If
             // the document has been closed meanwhile, finishSave() does nothing.
             finishSave(document, reply.kind == NoteRpcReply::Result && !reply.result.isNull(), message);
         },
         document);
}

void KWEvernoteController::cancelSaves(QObject *document)
{
    if (!document)
        return;
    // Copied: a cancelled look-up finishes its save at once.
    const auto lookups = m_notebookLookups;
    // A save is in one of two stages: still looking up its notebook, found in this list, or
    // sending its note, found among the transports below.
    for (const auto &[lookup, owner] : lookups) {
        if (lookup && owner == document)
            lookup->cancel();
    }
    // Transports are made as children of this controller, so this reaches the running ones; those
    // of other documents, and listings without one, are left alone.
    for (KWNoteHTTPTransport *transport : findChildren<KWNoteHTTPTransport *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (transport->document() == document)
            transport->cancel();
    }
}

void KWEvernoteController::finishSave(QObject *document, bool saved, const QString &message)
{
    if (!document)
        return;
    // Sent with the document as sender, so a listener can follow just its own document. A text
    // passed along with a successful save is dropped.
    platform::NotificationCenter::defaultCenter().post(
        KWEvernoteControllerDocumentFinished, document,
        {{QStringLiteral("saved"), saved ? 1 : 0}, {QStringLiteral("errorMessage"), saved ? QString() : message}});
}

// --- Remote calls -----------------------------------------------------------------------------------

KWNoteHTTPTransport *KWEvernoteController::call(const QUrl &store, const QString &method, const QVariantMap &args,
                                                const ReplyHandler &done, QObject *document)
{
    // Sends one request and returns its transport, which deletes itself after finishing; a caller
    // that keeps the pointer needs a guarded one.
    auto *transport = new KWNoteHTTPTransport(m_network, store, NoteRpcCodec::MediaType, {}, this);
    transport->setNoProgressTimeout(m_timeoutMs);
    // The mark by which cancelSaves() finds the requests of a document.
    transport->setDocument(document);
    transport->write(NoteRpcCodec::encodeCall(method, args));
    // Connected before flush() so that an early end is not missed. With this controller as
    // context, the handler no longer runs once the controller is gone, so handlers may use it.
    connect(transport, &KWNoteHTTPTransport::finished, this, [transport, method, done] {
        NoteRpcReply reply;
        QByteArray bytes;
        // A failed transport leaves the reply as constructed, so `done` still runs and each
        // handler has to check the kind.
        if (!transport->failed() && transport->read(transport->bytesAvailable(), &bytes))
            reply = NoteRpcCodec::decodeReply(method, bytes);
        // Deferred, since this runs inside the transport's own signal and `done` may still ask it
        // whether it was cancelled.
        transport->deleteLater();
        done(reply);
    });
    transport->flush();
    return transport;
}
