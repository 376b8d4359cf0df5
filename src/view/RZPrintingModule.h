#pragma once

#include "model/RZPDFDocument.h"

#include <functional>

class QObject;
class QPageLayout;
class QPrintDialog;
class QPrinter;
class QString;
class QWidget;
struct RZPrintOptions;

namespace platform {
class Error;
class Progress;
}

// How the print panel's answer is obtained: the panel opened on the window
// and answered with its result, or, in tests, answered for the user.
using RZPrintPanelRunner =
    std::function<void(QPrintDialog &panel, QPrinter &printer, std::function<void(bool)> answer)>;

// A print under way, made a step at a time so that the window answers and
// Cancel is heard between steps: the first step checks and lays out the
// sheets, then each step draws one sheet (telling the progress the sheets
// done of all), then a PDF file is written whole, or each step paints one
// sheet on the printer. Printed to a file, a stopped, failed or dropped
// print leaves the file as it was. Once a printer's painting has begun,
// the print can no longer be taken back: the progress stops offering
// Cancel, and a print dropped then paints its last sheets at once. While it
// lives, the document is held for a page job (scripts change nothing).
class RZPrintJob {
public:
    enum class Step { More, Done, Stopped, Failed };
    virtual ~RZPrintJob() = default;
    // The next step. Stopped (nothing sent or written) when the progress is
    // cancelled before or during the step, or the document went; Failed
    // with *error. Once ended, it answers how it ended again.
    virtual Step step(platform::Error *error) = 0;
};

// What the document view prints with: the printers, the print panel and
// drawing sheets on a printer, in a module of their own loaded by the first
// print (Qt's print support and the printing system's libraries are not
// loaded at start).
struct RZPrintingModule {
    // A printer at high resolution for the document named, laid out as given.
    QPrinter *(*newPrinter)(const QPageLayout &layout, const QString &documentName);
    // Builds the print panel for `printer` on `window` with `optionsTab`
    // (taken) for `pageCount` pages, the selection offered and chosen when
    // `selectionOnly`; `runner`, when set, answers it, else it opens.
    // `answer` gets whether the user accepted, while `context` lives.
    void (*openPanel)(QPrinter &printer, QWidget *window, QWidget *optionsTab, int pageCount, bool selectionOnly,
                      const RZPrintPanelRunner &runner, QObject *context,
                      std::function<void(bool)> answer);
    // Whether the user chose to print the selection.
    bool (*printsSelection)(const QPrinter &printer);
    // A print of the document on `printer` (the document's print must have
    // begun; `printer` and `progress`, when given, outlive the job), taken
    // by the caller.
    RZPrintJob *(*beginPrint)(RZPDFDocument &document, QPrinter &printer, const RZPrintOptions &options,
                              const RZPDFPageList &selectedPages, float scalingFactor,
                              platform::Progress *progress);

    // The module's functions, loading it on the first call; null (logged
    // once) when it is missing.
    static const RZPrintingModule *load();
};
