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
    // RZPDFDocDisplayPrinting::print.
    bool (*print)(RZPDFDocument &document, QPrinter &printer, const RZPrintOptions &options,
                  const RZPDFPageList &selectedPages, float scalingFactor,
                  platform::Progress *progress, platform::Error *error);

    // The module's functions, loading it on the first call; null (logged
    // once) when it is missing.
    static const RZPrintingModule *load();
};
