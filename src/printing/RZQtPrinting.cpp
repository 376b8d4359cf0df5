// Printing with Qt's print support: the printers, the print panel and the
// sheets drawn on a printer, for the document view (view/RZPrintingModule.h).
#include "foundation/RZLocalizedString.h"
#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocumentPrinting.h"
#include "platform/Error.h"
#include "platform/FileKind.h"
#include "platform/FileWriting.h"
#include "platform/Progress.h"
#include "render/RZPDFPrintSheets.h"
#include "view/RZPrintingModule.h"

#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

namespace {

platform::Error printError(const QString &message, const QString &reason = {})
{
    return platform::Error(RZPDFDocumentPrintingErrorDomain, platform::Error::FileWriteUnknown,
                           RZLocalizedString(message), reason);
}

// Resolution of the pictures a print gets when the document may not be
// printed at full resolution.
constexpr int protectedResolution = 150;

QPrinter *newPrinter(const QPageLayout &layout, const QString &documentName)
{
    auto *printer = new QPrinter(QPrinter::HighResolution);
    printer->setPageLayout(layout);
    printer->setDocName(documentName);
    return printer;
}

void openPanel(QPrinter &printer, QWidget *window, QWidget *optionsTab, int pageCount, bool selectionOnly,
               const RZPrintPanelRunner &runner, QObject *context, std::function<void(bool)> answer)
{
    auto *panel = new QPrintDialog(&printer, window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setObjectName(QStringLiteral("printPanel"));
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile
        | QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintShowPageSize
        | QAbstractPrintDialog::PrintCollateCopies;
    if (selectionOnly)
        options |= QAbstractPrintDialog::PrintSelection;
    panel->setOptions(options);
    panel->setMinMax(1, std::max(1, pageCount));
    if (selectionOnly)
        panel->setPrintRange(QAbstractPrintDialog::Selection);
    panel->setOptionTabs({optionsTab});
    if (runner) {
        runner(*panel, printer, std::move(answer));
        return;
    }
    QObject::connect(panel, &QDialog::finished, context, [answer](int result) { answer(result == QDialog::Accepted); });
    panel->open();
}

bool printsSelection(const QPrinter &printer)
{
    return printer.printRange() == QPrinter::Selection;
}

bool print(RZPDFDocument &document, QPrinter &printer, const RZPrintOptions &options,
           const RZPDFPageList &selectedPages, float scalingFactor, platform::Progress *progress,
           platform::Error *error)
{
    RZPDFDocumentPrinting &printing = RZPDFDocumentPrinting::of(document);
    if (!document.canPrint()) {
        platform::Error::assign(error, platform::Error(platform::Error::CocoaDomain,
                                                       RZPDFDocumentPrinting::PrintingNotAllowedError));
        return false;
    }
    // Printed to a file, only a regular file is written over, refused
    // before anything is drawn: a FIFO would hold the program until
    // something reads it, and a device would be replaced by a file.
    if (const QString path = printer.outputFileName(); !path.isEmpty()) {
        if (const QString refused = platform::FileKind::refusal(path, true); !refused.isEmpty()) {
            platform::Error::assign(error, printError(QStringLiteral("The printed file could not be written."), refused));
            return false;
        }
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
    const std::shared_ptr<KWPDFDocument> drawn = sheets.sheetsDocument(progress);
    const bool stopped = progress && progress->isCancelled();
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
        QString why;
        if (data.isEmpty() || !platform::FileWriting::replaceFile(printer.outputFileName(), {data}, &why)) {
            platform::Error::assign(error, printError(QStringLiteral("The printed file could not be written."), why));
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

} // namespace

// What the document view calls once it loaded this library.
extern "C" Q_DECL_EXPORT const RZPrintingModule *ledrin_printing_module()
{
    static const RZPrintingModule module{newPrinter, openPanel, printsSelection, print};
    return &module;
}
