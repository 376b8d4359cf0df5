/*
 * Turns the questions of a document into alerts and sheets on its window. The question about a
 * repaired file blocks and returns its answer, while the password and modified-file questions
 * return at once and answer later through a callback. Save progress is tied to a handle instead:
 * the sheet stays up as long as the caller keeps it.
 */
#include "app/RZPDFDocumentQuestionSheets.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "platform/Alert.h"
#include "platform/Progress.h"
#include "platformwindow/ProgressSheet.h"
#include "platformwindow/Sheet.h"
#include "security/RZPasswordViewController.h"
#include "security/RZPasswordWindowController.h"
#include "platformwindow/DocumentWindows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

bool RZPDFDocumentQuestionSheets::shouldOpenRepairedFile(RZPDFDocument &document)
{
    platform::Alert alert;
    alert.style = platform::Alert::Style::Warning;
    alert.messageText = RZLocalizedString(QStringLiteral(
        "Ledrin was unable to process the original document. Would you like to try opening with an "
        "alternative method?"));
    alert.informativeText = RZLocalizedString(QStringLiteral(
        "Annotations and interactive form fields will be lost.\r\rPlease consider sending the original "
        "file to %@ for analysis."))
                                .replace(QStringLiteral("%@"), RZLocalizedString(QStringLiteral("SupportEmail")));
    // The order matters: the alert reports the index of the button, and the comparison with 0
    // below takes the first one as consent.
    alert.buttons = {RZLocalizedString(QStringLiteral("OK")), RZLocalizedString(QStringLiteral("Cancel"))};
    return alert.runModal(document.windowForSheet()) == 0;
}

void RZPDFDocumentQuestionSheets::askOpenPassword(RZPDFDocument &document, const QString &prompt,
                                                  std::function<void(std::optional<QString>)> answer)
{
    // One sheet serves every try, so the prompt of a wrong try stays put.
    RZPasswordWindowController *sheet = RZPasswordWindowController::sheetForWindow(platform::sheetWindow(document));
    RZPasswordViewController *view = sheet->contentViewController();
    // An empty prompt stands for a first try. Later tries bring a text, shown bold only if it
    // differs from the one on display, so two wrong passwords in a row with the same message
    // change nothing.
    if (prompt.isEmpty())
        view->showInitialPrompt();
    else if (view->askPasswordPrompt()->text() != prompt)
        view->showBoldPrompt(prompt);
    // Each try starts with an empty field, as the shared sheet may still hold the previous entry.
    view->askPasswordField()->clear();
    sheet->beginSheet([view, answer = std::move(answer)](int response) {
        // Taken in every case, so the typed text does not outlive the sheet.
        QString password = view->takePassword();
        // Cancelling answers with no value, which stays distinct from an empty password confirmed
        // with OK.
        if (response == RZPasswordViewController::OKResponse)
            answer(std::move(password));
        else
            answer(std::nullopt);
    });
}

void RZPDFDocumentQuestionSheets::askToLoadModifiedVersion(RZPDFDocument &document, std::function<void(bool)> answer)
{
    platform::Alert alert;
    alert.messageText = RZLocalizedString(QStringLiteral("Document was modified"));
    alert.informativeText = RZLocalizedString(
        QStringLiteral("This document has unsaved changes and it was just modified by another application. Would "
                       "you like to discard your changes and load the new version?"));
    alert.buttons = {RZLocalizedString(QStringLiteral("Load New Version")),
                     RZLocalizedString(QStringLiteral("Cancel"))};
    // Only the first button, index 0, discards the changes; any other result keeps them.
    alert.beginSheet(document.windowForSheet(), [answer = std::move(answer)](int button) { answer(button == 0); });
}

// The handle frees no memory itself: its deleter runs when the last copy is released and finishes
// the sheet.
std::shared_ptr<void> RZPDFDocumentQuestionSheets::showSaveProgress(RZPDFDocument &document, platform::Progress &progress)
{
    QWidget *window = platform::sheetWindow(document);
    // Without a window there is nothing to attach a sheet to, so the caller gets an empty handle.
    if (!window)
        return nullptr;
    // A save is never cut off half written: the sheet offers no Cancel.
    QPointer<platform::ProgressSheet> sheet =
        new platform::ProgressSheet(&progress, window, RZLocalizedString(QStringLiteral("Cancel")));
    sheet->setTitle(RZLocalizedString(QStringLiteral("Saving…")));
    sheet->present();
    // Ends on the next pass of the event loop, so the save's caller returns first.
    return std::shared_ptr<void>(sheet.data(), [sheet](void *) {
        // The sheet is also the timer's context, so if it is destroyed before the timer fires the
        // call is dropped.
        QTimer::singleShot(0, sheet, [sheet] {
            if (sheet)
                sheet->finish();
        });
    });
}
