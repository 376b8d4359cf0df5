#pragma once

#include "graphics/RZDrawingOptions.h"

#include <QString>

// The application's own print options, the seven check boxes and the scale
// of the print panel's options tab. Each print panel starts from the user
// defaults and writes every check box's change back, so the next print
// starts with the same choices;
// the printing code of the document and of the document view reads them
// from the options of the running print.
struct RZPrintOptions {
    // A page larger than the paper is scaled down to fit.
    bool printReduceToFit = true;
    // A page whose orientation differs from the paper's is turned by 90 degrees.
    bool printOrientationAdjust = true;
    // The annotations summary pages are appended for the print.
    bool printAnnotationsSummary = false;
    // With the summary on, only the summary pages are printed.
    bool printAnnotationsSummaryOnly = false;
    // Free-text annotations are printed.
    bool printComments = false;
    // Note annotations are printed, with their texts in a table under the page.
    bool printNotes = false;
    // Only the page objects are printed, not the page content.
    bool printImprintsOnly = false;
    // The size the pages print at (1 is their own size), before any
    // reduction to fit. Chosen for each print: not kept in the user defaults.
    float scalingFactor = 1.0f;

    enum Option {
        ReduceToFit,
        OrientationAdjust,
        AnnotationsSummary,
        AnnotationsSummaryOnly,
        Comments,
        Notes,
        ImprintsOnly,
        OptionCount
    };
    // The user-defaults key of an option ("PrintReduceToFit", ...).
    static QString defaultsKey(Option option);
    // The key of the option in a print's own settings ("printReduceToFit", ...).
    static QString printInfoKey(Option option);
    static bool defaultValue(Option option);

    bool value(Option option) const;
    void setValue(Option option, bool on);

    // The options as the user defaults hold them: an absent key gives the
    // option's default (YES for the first two, NO for the rest).
    static RZPrintOptions fromUserDefaults();
    // Stores one option in the user defaults.
    static void storeInUserDefaults(Option option, bool on);

    // What the page objects of a printed sheet draw.
    RZDrawingOptions drawingOptions() const
    {
        RZDrawingOptions drawing;
        drawing.printComments = printComments;
        drawing.printNotes = printNotes;
        drawing.imprintsOnly = printImprintsOnly;
        return drawing;
    }

    bool operator==(const RZPrintOptions &) const = default;
};
