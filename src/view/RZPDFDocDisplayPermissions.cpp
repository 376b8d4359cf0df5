/*
 * Asks for the owner password when a command was refused, and runs the waiting continuation once
 * the outcome is known. A request stores its continuations, enterOwnerPasswordInWindow shows the
 * installed prompt's dialog, and didEnd takes the answer: cancel, unlock, or ask again after a
 * short delay. A request counter ties each answer to its dialog, so only the newest can act. The
 * prompt is one pointer shared by all views, while dialog, counter and continuations belong to one
 * view.
 */
#include "view/RZPDFDocDisplayPermissions.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "view/RZPDFDocDisplay.h"

#include <QTimer>

#include <memory>
#include <QWidget>

namespace {
// Returns a reference so that install can write the same pointer installed reads. Being local, it
// is set to null on first use, whatever the order of static initialisation.
RZOwnerPasswordPrompt *&installedPrompt()
{
    static RZOwnerPasswordPrompt *prompt = nullptr;
    return prompt;
}

// Runs a continuation taken out of its slot first, so that what it starts
// (a new refused command, another dialog) finds the slot free.
void runOnce(RZPDFDocDisplayPermissions::Continuation &slot)
{
    RZPDFDocDisplayPermissions::Continuation run = std::move(slot);
    // A moved-from std::function has an unspecified value, so the slot is emptied explicitly.
    slot = nullptr;
    if (run)
        run();
}
} // namespace

RZOwnerPasswordPrompt::~RZOwnerPasswordPrompt() = default;

void RZOwnerPasswordPrompt::install(RZOwnerPasswordPrompt *prompt)
{
    installedPrompt() = prompt;
}

RZOwnerPasswordPrompt *RZOwnerPasswordPrompt::installed()
{
    return installedPrompt();
}

RZPDFDocDisplayPermissions::RZPDFDocDisplayPermissions(RZPDFDocDisplay &view) : m_view(view)
{
    addCommands({
        {QStringLiteral("enterOwnerPassword:"),
         {[this](QAction *sender) { enterOwnerPassword(sender); },
          [this](platform::ActionState &s) { s.enabled = canEnterOwnerPassword(); }}},
    });
}

RZPDFDocDisplayPermissions::~RZPDFDocDisplayPermissions()
{
    // A dialog still up for a closing view has nobody to answer.
    ++m_request;
    if (m_dialog)
        m_dialog->deleteLater();
}

void RZPDFDocDisplayPermissions::showPermissionsDisallowDialog(const QString &title, QWidget *window,
                                                               Continuation success, Continuation cancel)
{
    RZPDFDocument *document = m_view.document();
    if (document && document->hasValidDigitalSignatures()) {
        m_success = nullptr;
        m_cancel = nullptr;
        showCantModifySignedDocumentAlert();
        return;
    }
    // Stored before the dialog is asked for, because the answer can come before that call returns,
    // and does when no prompt is installed.
    m_success = std::move(success);
    m_cancel = std::move(cancel);
    const QString shownTitle = title.isEmpty() ? perhapsProString(QStringLiteral("Ledrin")) : title;
    enterOwnerPasswordInWindow(window ? window : m_view.window(), shownTitle,
                               RZLocalizedString(QStringLiteral("PDFPermissionsDisallowAlertMessage")));
}

void RZPDFDocDisplayPermissions::showPermissionsDisallowDialog(const QString &title, Continuation success)
{
    showPermissionsDisallowDialog(title, nullptr, std::move(success), nullptr);
}

void RZPDFDocDisplayPermissions::showCantModifySignedDocumentAlert()
{
    if (RZOwnerPasswordPrompt *prompt = RZOwnerPasswordPrompt::installed())
        prompt->showSignedDocumentAlert(m_view.window());
}

bool RZPDFDocDisplayPermissions::canEnterOwnerPassword() const
{
    RZPDFDocument *document = m_view.document();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    return engine && engine->encryptKey() && engine->hasOwner() && !engine->isOwner();
}

// Leaves m_success and m_cancel untouched, so continuations of a request still pending are run by
// the answer to this dialog.
void RZPDFDocDisplayPermissions::enterOwnerPassword(QAction *)
{
    enterOwnerPasswordInWindow(m_view.window(), RZLocalizedString(QStringLiteral("PDFOwnerPasswordPromptTitle")),
                               RZLocalizedString(QStringLiteral("PDFOwnerPasswordPromptMessage")));
}

void RZPDFDocDisplayPermissions::enterOwnerPasswordInWindow(QWidget *window, const QString &title,
                                                            const QString &message)
{
    RZOwnerPasswordPrompt *prompt = RZOwnerPasswordPrompt::installed();
    // One dialog per request: an older one still up is closed unanswered.
    const quint64 request = ++m_request;
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = nullptr;
    if (!prompt) {
        // No prompt counts as a cancelled dialog: the cancel continuation runs at once.
        didEnd(std::nullopt, window, title, message);
        return;
    }
    // The window may be destroyed while the dialog is up; the guarded pointer then passes null on.
    QPointer<QWidget> shownOn(window);
    // Shared with the callback, which can outlive this call, so a plain local captured by
    // reference would dangle.
    auto answered = std::make_shared<bool>(false);
    QObject *dialog = prompt->askOwnerPassword(
        window, title, message, [this, request, answered, shownOn, title, message](std::optional<QString> password) {
            *answered = true;
            // If request 4 was replaced by 5, a late answer to 4 stops here and leaves the newer
            // dialog and the continuations alone.
            if (request != m_request)
                return;
            // Cleared before didEnd, so isPending is already false when a continuation runs.
            m_dialog = nullptr;
            didEnd(std::move(password), shownOn, title, message);
        });
    // A dialog answered before it was handed back is over already.
    if (!*answered && request == m_request)
        m_dialog = dialog;
}

void RZPDFDocDisplayPermissions::didEnd(std::optional<QString> password, QWidget *window, const QString &title,
                                        const QString &message)
{
    if (!password) {
        // Dropped before the cancel continuation runs, so no later answer can start the refused
        // command.
        m_success = nullptr;
        runOnce(m_cancel);
        return;
    }
    RZPDFDocument *document = m_view.document();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    // Opening the document is not enough: a password that unlocks it without owner rights is
    // treated as wrong and asked for again.
    if (engine && engine->unlockWithPassword(*password) && engine->isOwner()) {
        if (RZOwnerPasswordPrompt *prompt = RZOwnerPasswordPrompt::installed())
            prompt->documentUnlockedAsOwner(*document);
        // The password is stored before the success continuation runs, so the repeated command
        // finds the document unlocked and its password set.
        document->setDocumentPassword(*password);
        m_cancel = nullptr;
        runOnce(m_success);
        return;
    }
    // Asked again once the dialog has left the window; the continuations
    // wait for the next answer.
    QPointer<QWidget> shownOn(window);
    // The view is the timer's context object, so nothing is called if the view is destroyed during
    // the 10 ms.
    QTimer::singleShot(RetryDelayMs, &m_view, [this, shownOn, title, message] {
        enterOwnerPasswordInWindow(shownOn, title, message);
    });
}
