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
#include "view/RZPDFDocDisplayOpening.h"

void CompositionRoot::install(platform::DocumentController *controller)
{
    RZPDFDocument::installDocumentFactory(controller);
    RZPDFDocumentRenderer::setShared(std::make_unique<RZPDFOffscreenDocumentRenderer>());
    RZPDFDocumentWindows::setWindowMaker(&RZPDFDocumentWindowMaker::makeWindowControllers);
    static RZPDFDocumentQuestionSheets questions;
    RZPDFDocumentQuestions::install(&questions);
    RZPDFDocumentReading::setScriptedPasswordSource([] {
        KWLedrinApplication *application = KWLedrinApplication::instance();
        return application ? application->takePasswordFromOpenScriptCommand() : QString();
    });
    RZPDFDocDisplayOpening::setWaitingDestinations([](const QString &path) {
        auto *documents = qobject_cast<RZPDFDocumentController *>(
            platform::DocumentController::sharedDocumentController());
        return documents ? documents->destinationToOpenDocumentAtPath(path) : QVariant();
    });
    KWPreferencesWindowController::setWindowMaker(&KWPreferencesTabViewController::makePreferencesWindow);
}
