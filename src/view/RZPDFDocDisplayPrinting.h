#pragma once

#include "model/RZPDFDocument.h"
#include "model/RZPrintOptions.h"
#include "platform/CompanionTable.h"
#include "view/RZPrintingModule.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QPrintDialog;
class QPrinter;
class RZPDFDocDisplay;
class RZPDFPrintSheets;

namespace platform {
class Error;
class Progress;
class ProgressSheet;
struct ActionState;
}

// The document view's printing: the Print command (File ▸ Print), the
// owner-password question when the document forbids printing, the print
// panel with the options tab, the print itself a sheet a turn of the event
// loop under the progress sheet (its Cancel heard between sheets), and the
// view's zoom and scroll position restored afterwards.
// Sheets are drawn as vector PDF: printed to a PDF file they are written as
// they are (text stays text); a printer gets them rendered at its own
// resolution. Made for a view on first use and gone with it; main thread,
// since the sheets are drawn from the model.
class RZPDFDocDisplayPrinting : public QObject, public platform::Companion<RZPDFDocDisplayPrinting> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayPrinting(RZPDFDocDisplay &view);
    ~RZPDFDocDisplayPrinting() override;

    // The Print command: `sender` is the menu item or button (null when a
    // script prints); a print started by the user from the thumbnails prints
    // their selected pages.
    void printDocument(QAction *sender);
    // Enabled with pages to print, outside portfolios.
    void validatePrintDocument(platform::ActionState &state) const;

    // How the print panel's answer is obtained. The default opens the panel
    // on the window and answers with its result; tests replace it to answer
    // for the user (the panel is fully built, options tab included).
    using PanelRunner = RZPrintPanelRunner;
    static void setPanelRunner(PanelRunner runner);

    // The pages the thumbnails have selected, in page order (none until the
    // thumbnails sidebar supplies them).
    void setSelectedPagesProvider(std::function<RZPDFPageList()> provider) { m_selectedPages = std::move(provider); }

    // Prints the document on `printer` with `options` in one go (the
    // document's print must have begun): the summary appended or removed,
    // every sheet drawn, the output written, telling `progress` (when given)
    // the sheets drawn of all; cancelling it stops the print.
    // False with an error when nothing (or not all) was printed.
    static bool print(RZPDFDocument &document, QPrinter &printer, const RZPrintOptions &options,
                      const RZPDFPageList &selectedPages, float scalingFactor,
                      platform::Progress *progress, platform::Error *error);

private:
    void askForOwnerPassword(QAction *sender);
    void runPanel(bool selectionOnly);
    void finishPrint(bool accepted, bool selectionOnly);
    // The print's next step, then the next turn's, until it ends.
    void stepPrint();
    void endPrint();
    void restoreView();

    RZPDFDocDisplay &m_view;
    std::function<RZPDFPageList()> m_selectedPages;
    // The print being set up or run; one at a time.
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<RZPrintOptions> m_options;
    QPointer<RZPDFDocument> m_printed;
    std::unique_ptr<platform::Progress> m_progress;
    QPointer<platform::ProgressSheet> m_sheet;
    // After the printer and the progress it uses, so that it goes first.
    std::unique_ptr<RZPrintJob> m_job;
    QPointF m_prePrintVisible;
    float m_prePrintZoom = 1.0f;
    bool m_running = false;
};
