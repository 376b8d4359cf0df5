// Printing with Qt's print support: the printers, the print panel and the
// sheets drawn on a printer, for the document view (view/RZPrintingModule.h).
#include "printing/RZQtPrintJob.h"
#include "view/RZPrintingModule.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {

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

RZPrintJob *beginPrint(RZPDFDocument &document, QPrinter &printer, const RZPrintOptions &options,
                       const RZPDFPageList &selectedPages, float scalingFactor, platform::Progress *progress)
{
    return new RZQtPrintJob(document, printer, options, selectedPages, scalingFactor, progress);
}

} // namespace

// What the document view calls once it loaded this library.
extern "C" Q_DECL_EXPORT const RZPrintingModule *ledrin_printing_module()
{
    static const RZPrintingModule module{newPrinter, openPanel, printsSelection, beginPrint};
    return &module;
}
