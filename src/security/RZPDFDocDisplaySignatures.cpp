/*
 * Finds, validates and creates digital signatures for one document view.
 * updateForDigitalSignatures() collects the signatures and starts a timer; when it fires they are
 * validated, and the badge, the document's flag and a shared handler follow. To sign, the sheet
 * picks an identity, the engine is told to sign on the next save, and that save is started.
 * m_signing links the save to its notification, after which the file is read again and the
 * collecting starts over. The handlers and the identity store are program-wide.
 */
#include "security/RZPDFDocDisplaySignatures.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDigitalSignature.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "platform/NotificationCenter.h"
#include "security/RZCertificateDialog.h"
#include "security/RZDigitalSignatureIndicator.h"
#include "security/RZDigitalSignatureViewController.h"
#include "security/RZIdentityStore.h"
#include "security/RZSignatureTrustList.h"
#include "editing/RZPDFDocDisplayForms.h"
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "kwpdf/KWPDFIdentity.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/Alert.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySaving.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocScrollingView.h"

#include <algorithm>

namespace {

// This accessor and the two below hold what all the views share. Each value is built on first use,
// so a setter may be called before any view exists.
std::function<void(RZPDFDocument *)> &repointer()
{
    static std::function<void(RZPDFDocument *)> f;
    return f;
}

std::function<void(RZPDFDocDisplay &, const RZPDFDocDisplaySignatures::Signature &)> &presenter()
{
    static std::function<void(RZPDFDocDisplay &, const RZPDFDocDisplaySignatures::Signature &)> f;
    return f;
}

std::shared_ptr<RZIdentityStore> &sharedStore()
{
    static std::shared_ptr<RZIdentityStore> store;
    return store;
}

} // namespace

void RZPDFDocDisplaySignatures::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RZSignatureTrustList::load();
    RZPDFDocDisplayForms::setDigitalSigner([](RZPDFDocDisplay &view, const RZPDFImprintPtr &field) {
        of(view).presentDigitalSignatureSheet(field);
    });
    RZPDFDocDisplay::addCompanionMaker<RZPDFDocDisplaySignatures>(
        RZPDFDocDisplay::CompanionPlace::Panels, [](RZPDFDocDisplay &view) {
            auto *signatures = new RZPDFDocDisplaySignatures(view);
            // Called at once, because the view may be made for a document that is already loaded,
            // whose signatures would otherwise be looked for only after a save.
            signatures->updateForDigitalSignatures();
            return signatures;
        });
}

void RZPDFDocDisplaySignatures::setPermissionsRepointer(std::function<void(RZPDFDocument *)> repoint)
{
    repointer() = std::move(repoint);
}

void RZPDFDocDisplaySignatures::setCertificatePresenter(
    std::function<void(RZPDFDocDisplay &, const Signature &)> present)
{
    presenter() = std::move(present);
}

void RZPDFDocDisplaySignatures::setIdentityStore(std::shared_ptr<RZIdentityStore> store)
{
    sharedStore() = std::move(store);
}

std::shared_ptr<RZIdentityStore> RZPDFDocDisplaySignatures::identityStore()
{
    // Also reached after setIdentityStore(nullptr), which thus brings back the default store.
    if (!sharedStore())
        sharedStore() = std::make_shared<RZIdentityStore>();
    return sharedStore();
}

RZPDFDocDisplaySignatures::RZPDFDocDisplaySignatures(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplaySignatures"));
    // A newer request replaces the one still waiting.
    m_timer.setSingleShot(true);
    m_timer.setInterval(validationDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &RZPDFDocDisplaySignatures::processDigitalSignatures);
    m_saveToken = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFPostSaveNotification, view.document(), [this](const platform::Notification &note) {
            // m_signing is read and then cleared whatever the result, so a failed signing save
            // does not make a later ordinary save count as one that signed.
            const bool signedNow = m_signing && note.userInfo.value(QStringLiteral("result")).toBool();
            m_signing = false;
            // Put off to a later turn, so the document is not reloaded while its own save
            // notification is still being delivered.
            if (signedNow)
                QTimer::singleShot(0, this, &RZPDFDocDisplaySignatures::readSignedFile);
            updateForDigitalSignatures();
        });
}

RZDigitalSignatureViewController *RZPDFDocDisplaySignatures::signingSheet() const
{
    return m_sheet;
}

RZDigitalSignatureIndicator *RZPDFDocDisplaySignatures::indicator() const
{
    RZPDFDocScrollingView *scroll = m_view.enclosingScrollView();
    return scroll ? qobject_cast<RZDigitalSignatureIndicator *>(scroll->digitalSignatureIndicator()) : nullptr;
}

void RZPDFDocDisplaySignatures::updateForDigitalSignatures()
{
    RZPDFDocument *document = m_view.document();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    // Every page's annotations are looked at: a long file whose pages are
    // still being listed is asked again once they are (before, the window's
    // first frame would wait for the whole list).
    m_waitingForPages = engine && !engine->pageListComplete();
    if (m_waitingForPages)
        m_pagesToken = platform::NotificationCenter::defaultCenter().addObserver(
            RZPDFPagesListedNotification, document, [this](const platform::Notification &) {
                // Each update works the flag out anew, so a notice that comes after the wait has
                // ended is ignored.
                if (m_waitingForPages)
                    updateForDigitalSignatures();
            });
    // While pages are still being listed the list stays empty and no validation is started; the
    // notice above leads back here.
    m_signatures = engine && !m_waitingForPages ? engine->digitalSignatures() : std::vector<Signature>();
    // start() on a running timer begins the delay anew, so several updates close together end in
    // one validation.
    if (!m_signatures.empty())
        m_timer.start();
}

void RZPDFDocDisplaySignatures::processDigitalSignatures()
{
    ++m_validations;
    RZPDFDocument *document = m_view.document();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    if (!engine)
        return;
    // A copy, so an update that replaces m_signatures during the validation does not disturb the
    // loops.
    const std::vector<Signature> signatures = m_signatures;
    engine->setFileURL(document->filePath());
    // Validated first: the file, not the document in memory, says which
    // fields are signed (a signature made by the last save lives only there).
    bool someValid = false;
    for (const Signature &signature : signatures) {
        signature->setPdfDocument(engine);
        // The lambda writes to a local variable through a reference, so it may only be called
        // before this method returns. One valid signature is enough: with results no, yes, no,
        // someValid ends true.
        signature->validateWithCallback([&someValid](KWPDFDigitalSignature &s) {
            if (s.signatureValid)
                someValid = true;
        });
    }
    // True for an empty list as well, so a timer that fires after the signatures have gone hides
    // the badge.
    const bool allEmpty = std::all_of(signatures.begin(), signatures.end(),
                                      [](const Signature &s) { return s->isEmpty(); });
    if (allEmpty) {
        hideDigitalSignatureIndicator();
        return;
    }
    document->setHasValidDigitalSignatures(someValid);
    showDigitalSignatureIndicatorForSignatures(signatures);
    if (repointer())
        repointer()(document);
}

// Builds a fresh badge on each call instead of changing the old one. For two signatures the
// tooltip is the count, then both descriptions with a blank line between; for one it is the
// description alone.
void RZPDFDocDisplaySignatures::showDigitalSignatureIndicatorForSignatures(const std::vector<Signature> &signatures)
{
    QString tooltip;
    if (signatures.size() > 1)
        tooltip += RZLocalizedString(QStringLiteral("This document contains %1 signatures\n\n"))
                       .arg(signatures.size());
    for (const Signature &signature : signatures)
        tooltip += signature->description() + QStringLiteral("\n\n");
    auto *badge = RZDigitalSignatureIndicator::indicatorWithSignatures(signatures);
    badge->setToolTip(tooltip.trimmed());
    RZPDFDocScrollingView *scroll = m_view.enclosingScrollView();
    if (!scroll) {
        // Without a scroll view nothing takes the badge over, so it has to be deleted here.
        delete badge;
        return;
    }
    QWidget *old = scroll->digitalSignatureIndicator();
    scroll->setDigitalSignatureIndicator(badge);
    // Deleted on a later turn, once the new badge is in place, in case the old one is still
    // handling an event.
    if (old && old != badge)
        old->deleteLater();
    badge->setClickHandler([this](const Signature &signature) { presentCertificate(signature); });
}

void RZPDFDocDisplaySignatures::hideDigitalSignatureIndicator()
{
    RZPDFDocScrollingView *scroll = m_view.enclosingScrollView();
    if (!scroll)
        return;
    QWidget *old = scroll->digitalSignatureIndicator();
    scroll->setDigitalSignatureIndicator(nullptr);
    if (old)
        old->deleteLater();
}

void RZPDFDocDisplaySignatures::presentCertificate(const Signature &signature)
{
    if (!signature)
        return;
    if (presenter()) {
        presenter()(m_view, signature);
        return;
    }
    // A sheet on the document window; the badge is not refreshed when it ends.
    auto *dialog = new RZCertificateDialog(signature->certificateChain, signature->trusted, m_view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

void RZPDFDocDisplaySignatures::presentDigitalSignatureSheet(const std::shared_ptr<RZPDFImprint> &field)
{
    RZPDFDocument *document = m_view.document();
    const auto *widget = dynamic_cast<const RZPDFAnnotationWidget *>(field.get());
    const auto engineWidget = widget ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetSignature>(widget->pdfWidget())
                                     : nullptr;
    // Only an unsigned signature field gets further. A null field or another kind of imprint ends
    // here too, since the casts then give null.
    if (!document || !engineWidget || engineWidget->isSigned())
        return;
    // The save that signs rewrites the file, which would break the
    // signatures it holds.
    if (document->hasValidDigitalSignatures()) {
        m_view.permissions().showCantModifySignedDocumentAlert();
        return;
    }
    // The signature is written by a save in place, which a document without
    // a file of its own yet (untitled, or made from a picture) cannot do.
    if (document->fileUrl().isEmpty() || document->wasCreatedFromImage()) {
        askToSaveBeforeSigning(field);
        return;
    }
    // One sheet serves repeated signings in this view, so it remembers the last chosen index. It
    // also keeps the identity store it was made with.
    if (!m_sheet) {
        m_sheet = new RZDigitalSignatureViewController(identityStore(), m_view.window());
        m_sheet->setWindowModality(Qt::WindowModal);
    }
    // Held weakly, so a field removed while the sheet is open is not kept alive; lock() then gives
    // null and nothing is signed.
    std::weak_ptr<KWPDFAnnotationWidgetSignature> weak = engineWidget;
    QPointer<RZPDFDocDisplay> view(&m_view);
    // Drops the handler of an opening that has not finished yet. With two handlers, one Sign would
    // be acted on twice, once for the older field.
    m_sheet->disconnect(this);
    connect(m_sheet, &QDialog::finished, this, [this, weak, view](int code) {
        m_sheet->disconnect(this);
        const auto target = weak.lock();
        // chosenIdentity() and not selectedIdentity(): finished is emitted after the sheet is
        // hidden, when its list is already empty.
        const auto identity = m_sheet->chosenIdentity();
        RZPDFDocument *document = view ? view->document() : nullptr;
        if (code != 1 || !target || !identity || !document || !document->pdfDocument())
            return;
        KWPDFError error;
        // This prepares the signing and the save below carries it out. A refusal is shown and no
        // save is started.
        if (!document->pdfDocument()->signDigitallyOnNextSaveWithIdentity(identity, target, &error)) {
            platform::Alert alert;
            alert.messageText = RZLocalizedString(QStringLiteral("The field cannot be signed."));
            alert.informativeText = error.message();
            alert.beginSheet(view->window(), [](int) {});
            return;
        }
        document->updateChangeCount(platform::Document::ChangeDone);
        // Set before the save begins, as the observer in the constructor may be told of its end
        // before saveDocument() returns.
        m_signing = true;
        view->saving().saveDocument(nullptr);
    });
    m_sheet->open();
}

void RZPDFDocDisplaySignatures::askToSaveBeforeSigning(const std::shared_ptr<RZPDFImprint> &field)
{
    platform::Alert alert;
    alert.style = platform::Alert::Style::Informational;
    alert.messageText =
        RZLocalizedString(QStringLiteral("Document should be saved before a digital signature can be applied"));
    // What the drawing becomes either way, so that Don't Save is not taken
    // for Cancel.
    alert.informativeText = RZLocalizedString(QStringLiteral("SaveBeforeSigningDetails"));
    alert.buttons = {RZLocalizedString(QStringLiteral("Save Document")), RZLocalizedString(QStringLiteral("Don't Save"))};
    const QPointer<RZPDFDocDisplaySignatures> self(this);
    const std::weak_ptr<RZPDFImprint> weak = field;
    alert.beginSheet(m_view.window(), [self, weak](int button) {
        RZPDFDocument *document = self ? self->m_view.document() : nullptr;
        // Button 0 is Save Document, the first in the list above; any other answer ends the
        // signing.
        if (button != 0 || !document)
            return;
        // The signing sheet follows a save that wrote a file; a cancelled
        // or failed save ends the signing.
        document->saveDocument([self, weak](bool saved) {
            // The field may have gone while the alert or the save was running. If it is still
            // there, the signing method runs from its start and checks field and document again.
            const auto target = weak.lock();
            if (saved && self && target)
                self->presentDigitalSignatureSheet(target);
        });
    });
}

void RZPDFDocDisplaySignatures::readSignedFile()
{
    // The signature lives in the update appended to the file: the document
    // is read again so the field shows it as every other reader does.
    RZPDFDocument *document = m_view.document();
    // Reading the file again would lose edits made since the save, so an edited document is left
    // as it is.
    if (!document || document->fileUrl().isEmpty() || document->isDocumentEdited())
        return;
    platform::Error error;
    // The signatures collected before belong to the replaced contents, so they are collected
    // again; if the reading fails, the list is left alone.
    if (document->revertToContentsOfUrl(document->fileUrl(), document->fileType(), &error))
        updateForDigitalSignatures();
}
