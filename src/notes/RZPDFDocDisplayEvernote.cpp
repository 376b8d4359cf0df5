/*
 * Carries one document view's save to the note service from the menu command to the closing alert.
 * The command checks the network, makes the sheet controller and the service controller if needed,
 * and signs in. The logged-in notification then fetches the notebooks and opens the save sheet,
 * whose return code either starts the upload, signs in anew or ends the matter. During an upload,
 * notifications about the document drive the progress sheet, and the finish notification closes
 * it. The steps are callbacks on the main thread, so the document and the sheets are looked up
 * again when an answer arrives.
 */
#include "notes/RZPDFDocDisplayEvernote.h"

#include "foundation/KWNetworkReachability.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "notes/KWEvernoteController.h"
#include "notes/KWNoteHTTPTransport.h"
#include "notes/NoteServiceConfiguration.h"
#include "notes/RZEvernoteUIController.h"
#include "platform/Alert.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "security/RZSecretStore.h"
#include "view/RZPDFDocDisplay.h"

#include <QAction>
#include <QDialog>
#include <QTimer>

using ledrin::NoteServiceConfiguration;

namespace {

// Returned by reference so that setSecretStore() can replace the shared pointer; it is null until
// a store is set or first asked for.
std::shared_ptr<RZSecretStore> &sharedSecrets()
{
    static std::shared_ptr<RZSecretStore> store;
    return store;
}

// Shows `panel` as a sheet on its window; `ended` gets its code once.
template <class Handler>
void beginSheet(QDialog *panel, QObject *context, Handler ended)
{
    panel->setWindowModality(Qt::WindowModal);
    // The same panel is shown again for later saves. A lasting connection would run the handlers
    // of earlier showings too, so one Save would upload twice the second time.
    QObject::connect(panel, &QDialog::finished, context, ended, Qt::SingleShotConnection);
    panel->open();
}

} // namespace

void RZPDFDocDisplayEvernote::install()
{
    static bool installed = false;
    // A second registration would add another maker for the same companion.
    if (installed)
        return;
    installed = true;
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplayEvernote>(RZPDFDocDisplay::CompanionPlace::Panels);
}

void RZPDFDocDisplayEvernote::setSecretStore(std::shared_ptr<RZSecretStore> store)
{
    sharedSecrets() = std::move(store);
}

std::shared_ptr<RZSecretStore> RZPDFDocDisplayEvernote::secretStore()
{
    // Made on first use, so a store set earlier is used instead. Setting null makes the next call
    // create the default again.
    if (!sharedSecrets())
        sharedSecrets() = std::make_shared<RZSecretStore>();
    return sharedSecrets();
}

RZPDFDocDisplayEvernote::RZPDFDocDisplayEvernote(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayEvernote"));
    addCommands({
        {QStringLiteral("saveToEvernote:"),
         {[this](QAction *sender) { saveToEvernote(sender); },
          [this](platform::ActionState &s) { s.enabled = m_view.document() && m_view.document()->pageCount() > 0; }}},
    });
}

QWidget *RZPDFDocDisplayEvernote::window() const
{
    return m_view.window();
}

void RZPDFDocDisplayEvernote::saveToEvernote(QObject *)
{
    const NoteServiceConfiguration configuration =
        NoteServiceConfiguration::fromDefaults(platform::UserDefaults::standardUserDefaults(), secretStore().get());
    // Without a network the sign-in and every call would only fail later.
    if (!KWNetworkReachability::isReachable(configuration.serviceUrl.host())) {
        platform::Alert alert;
        alert.messageText = RZLocalizedString(QStringLiteral("Unable to Contact Server"));
        alert.informativeText =
            RZLocalizedString(QStringLiteral("Please ensure you can connect to the Internet and try again later."));
        alert.runModal(window());
        return;
    }
    // Settings entered in Preferences since an earlier try apply to this one.
    if (m_controller && !m_controller->isLoggedIn() && !(m_controller->configuration() == configuration)) {
        // A signed-in controller is kept even if the settings differ. The pointer is cleared by
        // hand because deleteLater() leaves the object alive until the event loop runs, and the
        // check below must already see none.
        m_controller->deleteLater();
        m_controller = nullptr;
    }
    if (!m_ui) {
        // Made once and kept, so the notebook chosen last is remembered. The cancel connection
        // belongs here too: made per save, it would call evernoteSaveCancelled() several times.
        m_ui = new RZEvernoteUIController(window());
        connect(&m_ui->saveProgress(), &platform::Progress::cancelled, this,
                &RZPDFDocDisplayEvernote::evernoteSaveCancelled);
    }
    if (!m_controller) {
        m_controller = new KWEvernoteController(configuration, secretStore(), this);
        m_controller->setWindow(window());
    }
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // Both observers are in place before login(), so an answer posted from within that call is
    // still received.
    m_errorToken = center.addObserver(KWEvernoteControllerError, m_controller,
                                      [this](const platform::Notification &n) { handleEvernoteError(n.userInfo); });
    m_loggedInToken = center.addObserver(KWEvernoteControllerLoggedIn, m_controller,
                                         [this](const platform::Notification &) { loggedInToEvernote(); });
    m_controller->login();
}

void RZPDFDocDisplayEvernote::loggedInToEvernote()
{
    presentSaveToEvernoteInterface();
}

void RZPDFDocDisplayEvernote::handleEvernoteError(const QVariantMap &userInfo)
{
    const platform::Error error = userInfo.value(QStringLiteral("error")).value<platform::Error>();
    qWarning("Evernote error: %s %lld", qPrintable(error.domain()), error.code());
    // A sign-in that failed would otherwise end without a word.
    if (!error.userInfo().value(QStringLiteral("cancelled")).toBool())
        platform::Alert::fromError(error).beginSheet(window(), [](int) {});
}

void RZPDFDocDisplayEvernote::presentSaveToEvernoteInterface()
{
    // A repeated logged-in notification must not open a second sheet: m_presenting covers the wait
    // for the notebooks, isVisible() the time the sheet is up.
    if (m_presenting || !m_ui || m_ui->saveAsPanel()->isVisible())
        return;
    m_presenting = true;
    m_controller->defaultNotebookGuid([this](const QString &defaultGuid) {
        m_controller->notebooks([this, defaultGuid](const QVariantList &notebooks) {
            m_presenting = false;
            // Two answers have been awaited since the sign-in, so the view may have lost its
            // document meanwhile.
            RZPDFDocument *document = m_view.document();
            if (!document || !m_ui)
                return;
            m_ui->setNotebooks(notebooks, defaultGuid);
            m_ui->beginSave(document->displayName());
            beginSheet(m_ui->saveAsPanel(), this, [this](int code) { evernoteSaveDidEndWithReturnCode(code); });
        });
    });
}

void RZPDFDocDisplayEvernote::evernoteSaveDidEndWithReturnCode(int code)
{
    RZPDFDocument *document = m_view.document();
    if (code == RZEvernoteUIController::ChangeAccountCode) {
        m_controller->logoutIfLoggedIn();
        // The observers set in saveToEvernote() are still there, so this sign-in leads back to the
        // save sheet with the new account's notebooks. With the controller as context, the timer
        // does nothing if the controller is gone by then.
        QTimer::singleShot(10, m_controller.data(), [controller = m_controller.data()] { controller->login(); });
        return;
    }
    if (code != RZEvernoteUIController::SaveCode || !document)
        return;
    // evernoteFinished() reads this flag, so a cancel of an earlier save must not silence this
    // one's failure.
    m_canceled = false;
    m_ui->setProgressFileName(m_ui->saveAsString());
    m_ui->progressSheet(window())->present();
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // These observe the document, not the controller as the sign-in observers do, and are
    // registered before saveDocument() can report.
    m_progressToken = center.addObserver(KWEvernoteControllerDocumentProgress, document,
                                         [this](const platform::Notification &n) { evernoteProgress(n.userInfo); });
    m_finishedToken = center.addObserver(KWEvernoteControllerDocumentFinished, document,
                                         [this](const platform::Notification &n) { evernoteFinished(n.userInfo); });
    m_controller->saveDocument(document, m_ui->saveToNotebookGuid(), m_ui->titleString(),
                               RZEvernoteUIController::nameWithoutExtension(m_ui->saveAsString()));
}

void RZPDFDocDisplayEvernote::evernoteProgress(const QVariantMap &userInfo)
{
    if (m_ui)
        m_ui->setProgress(userInfo.value(QStringLiteral("progress")).toDouble());
    // The cast gives null for a missing or different object, and evernoteSaveCancelled() then
    // relies on cancelSaves() alone.
    m_lastConnection = qobject_cast<KWNoteHTTPTransport *>(userInfo.value(QStringLiteral("connection")).value<QObject *>());
}

void RZPDFDocDisplayEvernote::evernoteSaveCancelled()
{
    // Set before anything is stopped: the cancel may report the end at once, and
    // evernoteFinished() must then know it was wanted.
    m_canceled = true;
    if (m_lastConnection)
        m_lastConnection->cancel();
    // The upload may not have reported progress yet.
    if (m_controller)
        m_controller->cancelSaves(m_view.document());
}

void RZPDFDocDisplayEvernote::evernoteFinished(const QVariantMap &userInfo)
{
    // A missing value converts to 0 and so counts as not saved.
    const bool saved = userInfo.value(QStringLiteral("saved")).toInt() == 1;
    const QString message = userInfo.value(QStringLiteral("errorMessage")).toString();
    if (m_ui && m_ui->openProgressSheet())
        m_ui->openProgressSheet()->finish();
    m_lastConnection = nullptr;
    m_progressToken.reset();
    m_finishedToken.reset();
    // A cancelled upload also ends as not saved, but needs no alert.
    if (saved || m_canceled)
        return;
    platform::Alert alert;
    alert.messageText = RZLocalizedString(QStringLiteral("SaveEvernoteFailed"));
    alert.informativeText = message;
    alert.beginSheet(window(), [](int) {});
}
