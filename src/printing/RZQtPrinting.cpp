// Printing with Qt's print support: the printers, the print panel and the
// sheets drawn on a printer, for the document view (view/RZPrintingModule.h).
#include "printing/RZQtPrintJob.h"
#include "foundation/RZLocalizedString.h"
#include "platform/Alert.h"
#include "platform/FileKind.h"
#include "view/RZPrintingModule.h"

#include <QDialogButtonBox>
#include <QLineEdit>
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

// Qt's panel opens the file named for Print to File as it accepts (to see
// whether it may be written there): a FIFO would hold the whole program
// until something reads it. The name is looked at first, and only a regular
// file or a new name goes on to the panel's own checks.
void checkTargetBeforeThePanel(QPrintDialog &panel)
{
    auto *buttons = panel.findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly);
    auto *file = panel.findChild<QLineEdit *>(QStringLiteral("filename"));
    if (!buttons || !file || !QObject::disconnect(buttons, SIGNAL(accepted()), &panel, SLOT(_q_checkFields())))
        return;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &panel, [&panel, file] {
        if (file->isEnabled()) {
            if (const QString refused = platform::FileKind::refusal(file->text(), true); !refused.isEmpty()) {
                platform::Alert alert;
                alert.messageText = RZLocalizedString(QStringLiteral("The printed file could not be written."));
                alert.informativeText = refused;
                alert.beginSheet(&panel, [](int) {});
                return;
            }
        }
        QMetaObject::invokeMethod(&panel, "_q_checkFields");
    });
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
    checkTargetBeforeThePanel(*panel);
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
