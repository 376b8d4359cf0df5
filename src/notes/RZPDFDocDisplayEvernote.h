#pragma once

#include "notes/KWEvernoteController.h"
#include "notes/KWNoteHTTPTransport.h"
#include "notes/RZEvernoteUIController.h"
#include "platform/CompanionTable.h"
#include "platform/NotificationToken.h"
#include "platform/Responder.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class RZPDFDocDisplay;
class RZSecretStore;
namespace ledrin {
struct NoteServiceConfiguration;
}

// File ▸ Save to Evernote… of one document view: says so when the service
// cannot be reached, else signs in through the view's own note-service
// controller, shows the save sheet with the notebooks, then the progress
// sheet while the note is created (its Cancel stops the upload), and an
// alert when the service refused it (not when the user cancelled). Reached
// as RZPDFDocDisplayEvernote::of(view); main thread.
class RZPDFDocDisplayEvernote : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayEvernote> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayEvernote(RZPDFDocDisplay &view);
    // Joins every new document view (once).
    static void install();
    // Where the sign-in and the consumer secret are kept (the user's secret
    // store by default).
    static void setSecretStore(std::shared_ptr<RZSecretStore> store);
    static std::shared_ptr<RZSecretStore> secretStore();

    void saveToEvernote(QObject *sender = nullptr);

    RZEvernoteUIController *evernoteUIController() const { return m_ui; }
    KWEvernoteController *evernoteController() const { return m_controller; }
    KWNoteHTTPTransport *lastEvernoteConnection() const { return m_lastConnection; }
    bool evernoteSaveCanceled() const { return m_canceled; }

private:
    void loggedInToEvernote();
    void handleEvernoteError(const QVariantMap &userInfo);
    void presentSaveToEvernoteInterface();
    void evernoteSaveDidEndWithReturnCode(int code);
    // The progress sheet's Cancel: the upload stops, and ends the sheet as
    // it finishes, not saved.
    void evernoteSaveCancelled();
    void evernoteProgress(const QVariantMap &userInfo);
    void evernoteFinished(const QVariantMap &userInfo);
    QWidget *window() const;

    RZPDFDocDisplay &m_view;
    QPointer<RZEvernoteUIController> m_ui;
    QPointer<KWEvernoteController> m_controller;
    QPointer<KWNoteHTTPTransport> m_lastConnection;
    bool m_canceled = false;
    bool m_presenting = false;
    platform::NotificationToken m_loggedInToken;
    platform::NotificationToken m_errorToken;
    platform::NotificationToken m_progressToken;
    platform::NotificationToken m_finishedToken;
};
