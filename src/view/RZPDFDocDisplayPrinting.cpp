/*
 * Runs a print as a chain of steps spread over turns of the event loop. printDocument() makes the
 * checks and notes the view's position, runPanel() creates the printer and options and opens the
 * panel, finishPrint() takes the answer and starts the job, and stepPrint() advances it until
 * endPrint() lets go of everything and restores the view. m_running is set in runPanel() and
 * cleared in endPrint(), so a path that leaves the chain after runPanel() has to go through
 * endPrint(). The static print() drives the same kind of job in a blocking loop and touches none
 * of this state.
 */
#include "view/RZPDFDocDisplayPrinting.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocumentPrinting.h"
#include "platform/ActionState.h"
#include "platform/Alert.h"
#include "platformwindow/CommandDispatcher.h"
#include "platformwindow/ProgressSheet.h"
#include "platform/Error.h"
#include "platform/Progress.h"
#include "view/PrintCommentsPDE.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPrintingModule.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
// The printer is made and used by the printing module; here it is only held
// and deleted (through its virtual destructor).
#include <QPrinter>
#include <QTimer>

namespace {

// One runner shared by the views of the process, made on the first call. It is default-constructed
// until setPanelRunner() replaces it, and runPanel() passes it on as it is.
RZPDFDocDisplayPrinting::PanelRunner &panelRunner()
{
    static RZPDFDocDisplayPrinting::PanelRunner runner;
    return runner;
}

} // namespace

RZPDFDocDisplayPrinting::RZPDFDocDisplayPrinting(RZPDFDocDisplay &view) : QObject(&view), m_view(view) {}

void RZPDFDocDisplayPrinting::validatePrintDocument(platform::ActionState &state) const
{
    const RZPDFDocument *document = m_view.document();
    // A document that forbids printing still enables the command, because printDocument() answers
    // that case with the owner-password question.
    state.enabled = document && !document->isPortfolio() && document->pageCount() > 0;
}

RZPDFDocDisplayPrinting::~RZPDFDocDisplayPrinting()
{
    // A print dropped part way (the view going) leaves no partial output
    // and takes the summary out of a document that stays.
    m_job.reset();
    // The sheet is held by a QPointer, so this is null once the sheet has been deleted elsewhere.
    if (m_sheet)
        m_sheet->finish();
    // Null when endPrint() has already run or the document has gone, so didPrint() is not called a
    // second time for the same print.
    if (m_printed)
        RZPDFDocumentPrinting::of(*m_printed).didPrint();
}

void RZPDFDocDisplayPrinting::setPanelRunner(PanelRunner runner)
{
    panelRunner() = std::move(runner);
}

void RZPDFDocDisplayPrinting::printDocument(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    // One print at a time, and none while another job goes over the pages.
    if (!document || m_running || document->isHeldByPageJob())
        return;
    if (!document->canPrint()) {
        askForOwnerPassword(sender);
        return;
    }
    // Without the printing module (logged once) there is nothing to print with.
    if (!RZPrintingModule::load())
        return;
    m_view.resignViews();
    // Position and zoom are taken together, before the view is switched to printing; restoreView()
    // puts both back.
    m_prePrintVisible = m_view.visibleRect().topLeft();
    m_prePrintZoom = m_view.zooming().zoom();
    if (const auto engine = document->pdfDocument())
        engine->decryptDocDataIfNeeded();
    platform::Error error;
    // Leaving here needs no clean-up: neither the view's printing flag nor m_running has been set
    // yet.
    if (!RZPDFDocumentPrinting::of(*document).printOperation(&error))
        return;
    // The thumbnails' selection prints when the user started the print there.
    const bool selectionOnly = sender && m_selectedPages && m_view.isThumbsViewEarlierInResponderChain()
        && !m_selectedPages().empty();
    m_view.setInPrinting(true);
    runPanel(selectionOnly);
}

// Asks without blocking: the dialog is opened and the method returns. The right password starts
// the command again from the top, any other answer ends in an alert.
void RZPDFDocDisplayPrinting::askForOwnerPassword(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    auto *dialog = new QInputDialog(m_view.window());
    dialog->setObjectName(QStringLiteral("ownerPasswordDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(RZLocalizedString(QStringLiteral("This document does not allow printing.")));
    dialog->setLabelText(
        RZLocalizedString(QStringLiteral("Enter the owner password to print “%1”.")).arg(document->displayName()));
    dialog->setTextEchoMode(QLineEdit::Password);
    // The sender and the document can both go while the dialog is open, so the handler holds them
    // weakly.
    QPointer<QAction> action(sender);
    QPointer<RZPDFDocument> doc(document);
    connect(dialog, &QInputDialog::textValueSelected, this, [this, action, doc](const QString &password) {
        // Unlocking is not enough: a password that is accepted but leaves canPrint() false ends in
        // the alert too.
        const auto engine = doc ? doc->pdfDocument() : nullptr;
        // The password is used once here and kept nowhere.
        if (engine && engine->unlockWithPassword(password) && doc->canPrint()) {
            // Queued so that this handler returns before the print starts. printDocument() repeats
            // its checks, and takes a null sender if the action has gone meanwhile.
            QMetaObject::invokeMethod(this, [this, action] { printDocument(action); }, Qt::QueuedConnection);
            return;
        }
        platform::Alert alert;
        alert.messageText = RZLocalizedString(QStringLiteral("The password is not the owner password."));
        alert.beginSheet(m_view.window(), [](int) {});
    });
    dialog->open();
}

void RZPDFDocDisplayPrinting::runPanel(bool selectionOnly)
{
    RZPDFDocument *document = m_view.document();
    const RZPrintingModule *printing = RZPrintingModule::load();
    // Set before the panel opens, so that a second Print command is turned away while the first
    // waits for its answer.
    m_running = true;
    m_printer.reset(printing->newPrinter(document->printInfo(), document->displayName()));
    m_options = std::make_unique<RZPrintOptions>(RZPrintOptions::fromUserDefaults());
    // Begun already for the panel with the default options; finishPrint() begins again with the
    // options as they stand when the panel is accepted.
    RZPDFDocumentPrinting::of(*document).beginPrint(*m_options);
    m_printed = document;

    auto *accessory = new PrintCommentsPDE();
    // The accessory gets a raw pointer to the very options finishPrint() prints with, so m_options
    // must not be replaced or reset while the panel is in use.
    accessory->setRepresentedObject(m_options.get());
    QPointer<RZPDFDocDisplayPrinting> self(this);
    // The answer may come after this object has gone, hence the weak pointer.
    auto answer = [self, selectionOnly](bool accepted) {
        if (self)
            self->finishPrint(accepted, selectionOnly);
    };
    printing->openPanel(*m_printer, m_view.window(), accessory, document->pageCount(), selectionOnly, panelRunner(),
                        this, answer);
}

void RZPDFDocDisplayPrinting::finishPrint(bool accepted, bool selectionOnly)
{
    // An answer counts only while a print is under way. After endPrint() the printer and options
    // are null and the code below would dereference them.
    if (!m_running)
        return;
    RZPDFDocument *document = m_view.document();
    // Refusal, or a view left without a document, still goes through endPrint(), so that the
    // beginPrint() of runPanel() gets its didPrint().
    if (!accepted || !document) {
        endPrint();
        return;
    }
    RZPDFDocumentPrinting::of(*document).beginPrint(*m_options);
    const RZPrintingModule *printing = RZPrintingModule::load();
    // Selected pages are used only if the print started from the thumbnails and the printer is
    // still set to the selection. selectionOnly also implies that m_selectedPages is set, which
    // makes the call below valid. In other cases an empty list is passed.
    const bool selection = selectionOnly && printing->printsSelection(*m_printer);
    m_progress = std::make_unique<platform::Progress>();
    m_progress->setCancellable(true);
    connect(m_progress.get(), &platform::Progress::changed, this, [this] {
        const QString text = RZLocalizedString(QStringLiteral("Printing page %1 of %2"))
                                 .arg(m_progress->count())
                                 .arg(m_progress->total());
        // Its own change of the text comes back here once, then stops.
        if (m_progress->text() != text)
            m_progress->setText(text);
    });
    // Shown at once: window-modal, it keeps the person's edits out of the
    // document while sheets are drawn between turns.
    m_sheet = new platform::ProgressSheet(m_progress.get(), m_view.window(), RZLocalizedString(QStringLiteral("Cancel")));
    m_sheet->setTitle(RZLocalizedString(QStringLiteral("Printing…")));
    m_sheet->present();
    m_job.reset(printing->beginPrint(*document, *m_printer, *m_options, selection ? m_selectedPages() : RZPDFPageList(),
                                     m_options->scalingFactor, m_progress.get()));
    // With this object as context, a pending step is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, &RZPDFDocDisplayPrinting::stepPrint);
}

void RZPDFDocDisplayPrinting::stepPrint()
{
    if (!m_job)
        return;
    platform::Error error;
    // One step per call. Returning to the event loop after More is what lets the sheet repaint and
    // a click on Cancel arrive.
    const RZPrintJob::Step step = m_job->step(&error);
    if (step == RZPrintJob::Step::More) {
        QTimer::singleShot(0, this, &RZPDFDocDisplayPrinting::stepPrint);
        return;
    }
    // The job goes first, while the printer and progress it was started with still exist. The
    // sheet is then detached from the progress before that is deleted.
    m_job.reset();
    if (m_sheet) {
        m_sheet->setProgress(nullptr);
        m_sheet->finish();
    }
    m_progress.reset();
    // Only a failure is reported; a stopped print ends as quietly as a finished one.
    if (step == RZPrintJob::Step::Failed)
        platform::Alert::fromError(error).beginSheet(m_view.window(), [](int) {});
    endPrint();
}

void RZPDFDocDisplayPrinting::endPrint()
{
    if (m_printed)
        RZPDFDocumentPrinting::of(*m_printed).didPrint();
    // Cleared so that the destructor does not report the end of this print again.
    m_printed.clear();
    m_printer.reset();
    m_options.reset();
    m_running = false;
    restoreView();
    // Menus and toolbars validated while the print ran see it gone.
    platform::CommandDispatcher::instance().scheduleValidation();
}

void RZPDFDocDisplayPrinting::restoreView()
{
    m_view.setInPrinting(false);
    // Zoom comes before the scroll position, since the saved point was read at the saved zoom.
    if (m_view.zooming().zoom() != m_prePrintZoom)
        m_view.zooming().setZoom(m_prePrintZoom);
    m_view.scrollToPoint(m_prePrintVisible);
}

bool RZPDFDocDisplayPrinting::print(RZPDFDocument &document, QPrinter &printer, const RZPrintOptions &options,
                                    const RZPDFPageList &selectedPages, float scalingFactor,
                                    platform::Progress *progress, platform::Error *error)
{
    // Blocks until the job ends and shows no sheet or alert; the outcome is in the result and in
    // `error`.
    const RZPrintingModule *printing = RZPrintingModule::load();
    if (!printing) {
        platform::Error::assign(error,
                                platform::Error(RZPDFDocumentPrintingErrorDomain, platform::Error::FileWriteUnknown,
                                                RZLocalizedString(QStringLiteral("The document could not be printed."))));
        return false;
    }
    const std::unique_ptr<RZPrintJob> job(
        printing->beginPrint(document, printer, options, selectedPages, scalingFactor, progress));
    RZPrintJob::Step step = RZPrintJob::Step::More;
    // The work is done in the condition: step() is called until it gives something other than
    // More. Results of More, More, Done mean three calls.
    while ((step = job->step(error)) == RZPrintJob::Step::More) {
    }
    // A cancelled print gets its error here, while for Failed `error` is left as step() set it.
    if (step == RZPrintJob::Step::Stopped)
        platform::Error::assign(error, platform::Error(platform::Error::CocoaDomain, platform::Error::UserCancelled));
    return step == RZPrintJob::Step::Done;
}
