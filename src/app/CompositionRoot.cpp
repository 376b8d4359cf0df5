#include "app/CompositionRoot.h"

#include "app/KWLedrinApplication.h"
#include "app/KWPreferencesTabViewController.h"
#include "app/KWPreferencesWindowController.h"
#include "app/RZPDFDocumentController.h"
#include "app/RZPDFDocumentQuestionSheets.h"
#include "app/RZPDFDocumentWindowMaker.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFDocumentRenderer.h"
#include "model/RZPDFDocumentWindows.h"
#include "render/RZPDFOffscreenDocumentRenderer.h"
#include "app/KWAppDelegate.h"
#include "app/KWDesktopUrlHandler.h"
#include "convert/RZSaveAccessoryViewController.h"
#include "model/RZSaveAccessory.h"
#include "model/KWDocInfoController.h"
#include "security/KWPermissionsController.h"
#include "security/RZPDFDocDisplaySignatures.h"
#include "inspector/RZSignatureViewController.h"
#include "notes/RZPDFDocDisplayEvernote.h"
#include "scripting/RZScriptingHooks.h"
#include "app/RZPDFDocumentWindow.h"
#include "security/RZOwnerPasswordController.h"
#include "view/RZPDFDocDisplayOpening.h"
#include "editing/RZPDFDocDisplayLinksAndFiles.h"
#include "editing/RZPDFDocDisplayContextMenu.h"
#include "editing/RZPDFDocDisplayEditing.h"
#include "forms/RZPDFAnnotationSubmitter.h"
#include "convert/RZPDFDocDisplayVestrelDCS.h"
#include "decorations/RZPDFDocDisplayDecorations.h"
#include "forms/RZPDFDocDisplayScripts.h"
#include "ocr/RZOCRProgressSheet.h"
#include "ocr/RZPDFBatchOCRWindowController.h"
#include "ocr/RZPDFDocDisplayOCR.h"
#include "imageoverlays/RZPDFDocDisplayImageOverlays.h"
#include "scan/KWScanWindowController.h"
#include "app/RZLazyAudioDevice.h"
#include "kwpdf/KWPDFDestination.h"
#include "platformwindow/WidgetWindowServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>

namespace ledrin {

void CompositionRoot::install(platform::DocumentController *controller)
{
    platform::WidgetWindowServices::install();
    // Every document view edits with the editing tools.
    RZPDFDocDisplayEditing::install();
    RZPDFDocument::installDocumentFactory(controller);
    RZPDFDocumentRenderer::setShared(std::make_unique<RZPDFOffscreenDocumentRenderer>());
    RZPDFDocumentWindows::setWindowMaker(&RZPDFDocumentWindowMaker::makeWindowControllers);
    static RZPDFDocumentQuestionSheets questions;
    RZPDFDocumentQuestions::install(&questions);
    RZPDFDocumentReading::setScriptedPasswordSource([]() -> std::optional<QString> {
        KWLedrinApplication *application = KWLedrinApplication::instance();
        return application ? application->takePasswordFromOpenScriptCommand() : std::nullopt;
    });
    RZPDFDocDisplayOpening::setWaitingDestinations([](const QString &path) {
        auto *documents = qobject_cast<RZPDFDocumentController *>(
            platform::DocumentController::sharedDocumentController());
        return documents ? documents->destinationToOpenDocumentAtPath(path) : QVariant();
    });
    // The context menu's Highlight submenu copies the main menu's.
    RZPDFDocDisplayContextMenu::setSharedHighlightMenu([]() -> QMenu * {
        KWAppDelegate *delegate = KWAppDelegate::sharedDelegate();
        return delegate ? delegate->mainMenuOutlets().highlightMenu : nullptr;
    });
    // Field scripts, actions and the script console of every document view.
    RZPDFDocDisplayScripts::install();
    // Digital signatures: validated in every view, signed from the field.
    RZPDFDocDisplaySignatures::install();
    RZPDFDocDisplaySignatures::setPermissionsRepointer([](RZPDFDocument *document) {
        KWAppDelegate *delegate = KWAppDelegate::sharedDelegate();
        if (KWPermissionsController *permissions = delegate ? delegate->permissionsController() : nullptr)
            permissions->setDocument(document);
    });
    // A click on a signature field opens the signature sheet.
    RZSignatureViewController::install();
    // Text recognition of the current page and the recognised-text layers.
    RZPDFDocDisplayOCR::install();
    // Recognition's completion notices go to the desktop's notification service.
    RZOCRProgressSheet::feedback().notify = [](const QString &title, const QString &info) {
        QDBusMessage notice = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        notice << QGuiApplication::applicationDisplayName() << uint(0) << QString() << title << info << QStringList()
               << QVariantMap() << -1;
        QDBusConnection::sessionBus().call(notice, QDBus::NoBlock);
    };
    // The resample, crop and straighten bars of every document view.
    RZPDFDocDisplayImageOverlays::install();
    // Headers, footers and page numbers of every document view.
    RZPDFDocDisplayDecorations::install();
    // File ▸ Save to Evernote… in every view.
    RZPDFDocDisplayEvernote::install();
    // File ▸ Export… in every view.
    RZPDFDocDisplayVestrelDCS::install();
    // Submit buttons: a PDF reply opens in this application.
    RZPDFAnnotationSubmitter::install();
    RZPDFAnnotationSubmitter::setOpeners({}, [](const QString &path) {
        if (auto *documents = qobject_cast<RZPDFDocumentController *>(
                platform::DocumentController::sharedDocumentController()))
            documents->openPDFAtPath(path, QVariant());
    });
    if (!RZAudioDevice::shared())
        RZAudioDevice::setShared(std::make_unique<RZLazyAudioDevice>());
    RZPDFDocDisplayLinksAndFiles::setPDFOpener([](const QString &path, const std::shared_ptr<KWPDFDestination> &to) {
        if (auto *documents = qobject_cast<RZPDFDocumentController *>(
                platform::DocumentController::sharedDocumentController()))
            documents->openPDFAtPath(path, QVariant::fromValue(to));
    });
    // Addresses and files handed to the desktop say so when nothing took them.
    KWDesktopUrlHandler::install();
    KWPreferencesWindowController::setWindowMaker(&KWPreferencesTabViewController::makePreferencesWindow);
    // File ▸ Import from Scanner… opens the scanner window.
    KWAppDelegate::setScanWindowMaker(&KWScanWindowController::makeScanWindow);
    // File ▸ Recognize Text in Files… opens the batch recognition window.
    KWAppDelegate::setBatchOCRWindowMaker(&RZPDFBatchOCRWindowController::makeBatchOCRWindow);
    RZSaveAccessory::setMaker([](RZPDFDocument &document) { return new RZSaveAccessoryViewController(document); });
    RZOwnerPasswordPrompt::install(&RZOwnerPasswordController::ownerPasswordController());
    // Unlocked as owner: the information and permissions panes read the
    // document again.
    RZScriptingHooks &scripting = RZScriptingHooks::shared();
    scripting.giveOpenPassword = [](const QString &password) {
        if (KWLedrinApplication *application = KWLedrinApplication::instance())
            application->setPasswordFromOpenScriptCommand(password);
    };
    scripting.takeOpenPassword = [] {
        KWLedrinApplication *application = KWLedrinApplication::instance();
        return application ? application->takePasswordFromOpenScriptCommand().value_or(QString()) : QString();
    };
    scripting.batchOCR = [](const QList<QUrl> &files, RZScriptingHooks::BatchEnded ended) {
        KWAppDelegate *delegate = KWAppDelegate::sharedDelegate();
        return delegate && delegate->batchOCR(files, std::move(ended));
    };
    scripting.securityChanged = [](RZPDFDocument *document) {
        KWAppDelegate *delegate = KWAppDelegate::sharedDelegate();
        KWPermissionsController *permissions = delegate ? delegate->permissionsController() : nullptr;
        if (permissions && permissions->document() == document)
            permissions->setDocument(document);
    };
    scripting.metadataChanged = [](RZPDFDocument *document) {
        KWAppDelegate *delegate = KWAppDelegate::sharedDelegate();
        if (KWDocInfoController *info = delegate ? delegate->docInfoController() : nullptr;
            info && info->document() == document)
            info->documentLoaded();
    };
    RZOwnerPasswordController::setUnlockedHandler([](RZPDFDocument &document) {
        KWAppDelegate *delegate = KWAppDelegate::sharedDelegate();
        if (!delegate)
            return;
        if (KWDocInfoController *info = delegate->docInfoController(); info && info->document() == &document)
            info->documentLoaded();
        if (KWPermissionsController *permissions = delegate->permissionsController())
            permissions->setDocument(&document);
    });
}

} // namespace ledrin
