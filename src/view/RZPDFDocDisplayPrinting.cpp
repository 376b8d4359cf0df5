#include "view/RZPDFDocDisplayPrinting.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocumentPrinting.h"
#include "platform/ActionState.h"
#include "platform/Alert.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/Error.h"
#include "render/RZPDFPrintSheets.h"
#include "graphics/RZCanvas.h"
#include "view/PrintCommentsPDE.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>

namespace {

RZPDFDocDisplayPrinting::PanelRunner &panelRunner()
{
    static RZPDFDocDisplayPrinting::PanelRunner runner;
    return runner;
}

platform::Error printError(const QString &message)
{
    return platform::Error(RZPDFDocumentPrintingErrorDomain, platform::Error::FileWriteUnknown,
                           RZLocalizedString(message));
}

// Resolution of the pictures a print gets when the document may not be
// printed at full resolution.
constexpr int protectedResolution = 150;

bool writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

} // namespace

RZPDFDocDisplayPrinting::RZPDFDocDisplayPrinting(RZPDFDocDisplay &view) : QObject(&view), m_view(view) {}

RZPDFDocDisplayPrinting &RZPDFDocDisplayPrinting::of(RZPDFDocDisplay &view)
{
    return view.companions().of<RZPDFDocDisplayPrinting>([&view] { return new RZPDFDocDisplayPrinting(view); });
}

void RZPDFDocDisplayPrinting::validatePrintDocument(platform::ActionState &state) const
{
    const RZPDFDocument *document = m_view.document();
    state.enabled = document && !document->isPortfolio() && document->pageCount() > 0;
}

RZPDFDocDisplayPrinting::~RZPDFDocDisplayPrinting() = default;

void RZPDFDocDisplayPrinting::setPanelRunner(PanelRunner runner)
{
    panelRunner() = std::move(runner);
}

void RZPDFDocDisplayPrinting::printDocument(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document || m_running)
        return;
    if (!document->canPrint()) {
        askForOwnerPassword(sender);
        return;
    }
    m_view.resignViews();
    m_prePrintVisible = m_view.visibleRect().topLeft();
    m_prePrintZoom = m_view.zooming().zoom();
    if (const auto engine = document->pdfDocument())
        engine->decryptDocDataIfNeeded();
    platform::Error error;
    if (!RZPDFDocumentPrinting::of(*document).printOperation(&error))
        return;
    // The thumbnails' selection prints when the user started the print there.
    const bool selectionOnly = sender && m_selectedPages && m_view.isThumbsViewEarlierInResponderChain()
        && !m_selectedPages().empty();
    m_view.setInPrinting(true);
    runPanel(selectionOnly);
}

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
    QPointer<QAction> action(sender);
    QPointer<RZPDFDocument> doc(document);
    connect(dialog, &QInputDialog::textValueSelected, this, [this, action, doc](const QString &password) {
        const auto engine = doc ? doc->pdfDocument() : nullptr;
        // The password is used once here and kept nowhere.
        if (engine && engine->unlockWithPassword(password) && doc->canPrint()) {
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
    m_running = true;
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPageLayout(document->printInfo());
    m_printer->setDocName(document->displayName());
    m_options = std::make_unique<RZPrintOptions>(RZPrintOptions::fromUserDefaults());
    RZPDFDocumentPrinting::of(*document).beginPrint(*m_options);

    auto *panel = new QPrintDialog(m_printer.get(), m_view.window());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setObjectName(QStringLiteral("printPanel"));
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile
        | QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintShowPageSize
        | QAbstractPrintDialog::PrintCollateCopies;
    if (selectionOnly)
        options |= QAbstractPrintDialog::PrintSelection;
    panel->setOptions(options);
    panel->setMinMax(1, std::max(1, document->pageCount()));
    if (selectionOnly)
        panel->setPrintRange(QAbstractPrintDialog::Selection);
    auto *accessory = new PrintCommentsPDE();
    accessory->setRepresentedObject(m_options.get());
    panel->setOptionTabs({accessory});

    QPointer<RZPDFDocDisplayPrinting> self(this);
    auto answer = [self, selectionOnly](bool accepted) {
        if (self)
            self->finishPrint(accepted, selectionOnly);
    };
    if (panelRunner()) {
        panelRunner()(*panel, *m_printer, answer);
        return;
    }
    connect(panel, &QDialog::finished, this, [answer](int result) { answer(result == QDialog::Accepted); });
    panel->open();
}

void RZPDFDocDisplayPrinting::finishPrint(bool accepted, bool selectionOnly)
{
    if (!m_running)
        return;
    QPointer<RZPDFDocument> document(m_view.document());
    if (accepted && document) {
        RZPDFDocumentPrinting::of(*document).beginPrint(*m_options);
        const bool selection = selectionOnly && m_printer->printRange() == QPrinter::Selection;
        QProgressDialog progress(RZLocalizedString(QStringLiteral("Printing…")), QString(), 0, 0, m_view.window());
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        progress.setCancelButtonText(RZLocalizedString(QStringLiteral("Cancel")));
        auto step = [&](int done, int total) {
            progress.setMaximum(total);
            progress.setLabelText(RZLocalizedString(QStringLiteral("Printing page %1 of %2")).arg(done).arg(total));
            progress.setValue(done);
            return !progress.wasCanceled() && document;
        };
        platform::Error error;
        const bool printed = print(*document, *m_printer, *m_options,
                                   selection ? m_selectedPages() : RZPDFPageList(), 1.0f, step, &error);
        progress.reset();
        if (!printed
            && (error.domain() != platform::Error::CocoaDomain || error.code() != platform::Error::UserCancelled))
            platform::Alert::fromError(error).beginSheet(m_view.window(), [](int) {});
    }
    if (document)
        RZPDFDocumentPrinting::of(*document).didPrint();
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
    if (m_view.zooming().zoom() != m_prePrintZoom)
        m_view.zooming().setZoom(m_prePrintZoom);
    m_view.scrollToPoint(m_prePrintVisible);
}

bool RZPDFDocDisplayPrinting::print(RZPDFDocument &document, QPrinter &printer, const RZPrintOptions &options,
                                    const RZPDFPageList &selectedPages, float scalingFactor,
                                    const std::function<bool(int, int)> &progress, platform::Error *error)
{
    RZPDFDocumentPrinting &printing = RZPDFDocumentPrinting::of(document);
    if (!document.canPrint()) {
        platform::Error::assign(error, platform::Error(platform::Error::CocoaDomain,
                                                       RZPDFDocumentPrinting::PrintingNotAllowedError));
        return false;
    }
    printing.prepareForPrinting();
    RZPDFPrintSheets::Settings settings;
    settings.options = options;
    settings.paperSize = printer.pageLayout().fullRectPoints().size();
    settings.scalingFactor = scalingFactor;
    settings.selectionOnly = !selectedPages.empty();
    settings.selectedPages = selectedPages;
    if (printer.printRange() == QPrinter::PageRange) {
        settings.firstSheet = printer.fromPage();
        settings.lastSheet = printer.toPage();
    }
    const RZPDFPrintSheets sheets(document, settings);
    if (sheets.sheetsToPrint().empty()) {
        platform::Error::assign(error, printError(QStringLiteral("The document could not be printed.")));
        return false;
    }
    bool stopped = false;
    const std::shared_ptr<KWPDFDocument> drawn = sheets.sheetsDocument([&](int done, int total) {
        stopped = progress && !progress(done, total);
        return !stopped;
    });
    if (!drawn) {
        platform::Error::assign(error, stopped ? platform::Error(platform::Error::CocoaDomain,
                                                                  platform::Error::UserCancelled)
                                               : printError(QStringLiteral("The document could not be printed.")));
        return false;
    }
    const bool protectedOutput = printing.printProtected();
    if (printer.outputFormat() == QPrinter::PdfFormat && !protectedOutput) {
        // Printed to a file: the sheets as drawn, vector and text intact.
        const QByteArray data = drawn->dataRepresentation();
        if (data.isEmpty() || !writeFile(printer.outputFileName(), data)) {
            platform::Error::assign(error, printError(QStringLiteral("The printed file could not be written.")));
            return false;
        }
        return true;
    }
    // A printer, or a document that may only print at low resolution: each
    // sheet rendered at the device's resolution.
    if (protectedOutput)
        printer.setResolution(protectedResolution);
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        platform::Error::assign(error, printError(QStringLiteral("The document could not be printed.")));
        return false;
    }
    const QSizeF paper = settings.paperSize;
    for (int i = 0; i < drawn->pageCount(); ++i) {
        if (i > 0 && !printer.newPage())
            break;
        RZCanvas canvas(painter, RZCanvas::Target::Print);
        painter.setTransform(RZCanvas::transformForArea(QRectF(QPointF(0, 0), paper),
                                                        QSizeF(printer.width(), printer.height())));
        canvas.drawPDFPage(drawn, i);
    }
    return painter.end();
}
