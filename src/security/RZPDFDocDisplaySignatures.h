#pragma once

#include "platform/CompanionTable.h"
#include "platform/NotificationToken.h"
#include "platform/Responder.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class KWPDFDigitalSignature;
class RZDigitalSignatureIndicator;
class RZDigitalSignatureViewController;
class RZIdentityStore;
class RZPDFImprint;
class RZPDFDocDisplay;
class RZPDFDocument;

// The digital signatures of one document view: read when the view is made
// and after every save, validated half a second later against the file,
// recorded on the document (a valid one locks it against changes) and shown
// as the badge in the scroll view's corner. Reached as
// RZPDFDocDisplaySignatures::of(view); main thread only.
class RZPDFDocDisplaySignatures : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplaySignatures>
{
    Q_OBJECT
public:
    explicit RZPDFDocDisplaySignatures(RZPDFDocDisplay &view);
    using Signature = std::shared_ptr<KWPDFDigitalSignature>;
    static constexpr int validationDelayMs = 500;

    // Joins every new document view (once).
    static void install();
    // Points the permissions pane at a document (installed by the shell).
    static void setPermissionsRepointer(std::function<void(RZPDFDocument *)> repoint);
    // What a click on a signature opens; the default shows the certificate
    // dialog on the view's window.
    static void setCertificatePresenter(std::function<void(RZPDFDocDisplay &, const Signature &)> present);

    // The identities the signing sheet lists (the user's store by default).
    static void setIdentityStore(std::shared_ptr<RZIdentityStore> store);
    static std::shared_ptr<RZIdentityStore> identityStore();

    const std::vector<Signature> &digitalSignatures() const { return m_signatures; }
    // The signing sheet for a signature field; Sign signs it with the chosen
    // identity at a save made at once. A document with no file of its own
    // yet is saved first, when the user agrees, and the sheet follows.
    void presentDigitalSignatureSheet(const std::shared_ptr<RZPDFImprint> &field);
    RZDigitalSignatureViewController *signingSheet() const;
    // Re-reads the signatures and schedules their validation.
    void updateForDigitalSignatures();
    // Validates and shows.
    void processDigitalSignatures();
    void showDigitalSignatureIndicatorForSignatures(const std::vector<Signature> &signatures);
    void hideDigitalSignatureIndicator();
    // A validation is to come: its delay runs, or the file's pages are
    // still being listed.
    bool validationPending() const { return m_timer.isActive() || m_waitingForPages; }
    // How many validations ran (for the tests of the delay).
    int validationCount() const { return m_validations; }
    RZDigitalSignatureIndicator *indicator() const;

private:
    void presentCertificate(const Signature &signature);
    void askToSaveBeforeSigning(const std::shared_ptr<RZPDFImprint> &field);
    void readSignedFile();

    RZPDFDocDisplay &m_view;
    std::vector<Signature> m_signatures;
    QTimer m_timer;
    QPointer<RZDigitalSignatureViewController> m_sheet;
    int m_validations = 0;
    // A save started by Sign is under way.
    bool m_signing = false;
    platform::NotificationToken m_saveToken;
    platform::NotificationToken m_pagesToken;
    bool m_waitingForPages = false;
};
