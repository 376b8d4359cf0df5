#pragma once

#include "model/RZPrintOptions.h"
#include "platform/CompanionTable.h"

#include <QObject>
#include <QSizeF>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KWPDFDocument;
class RZPDFDocument;
class RZPDFPage;

namespace platform {
class Error;
}

// Domain of the errors of printing; the codes are platform::Error's
// file codes. A refused or stopped print keeps the Cocoa domain and its code.
inline const QString RZPDFDocumentPrintingErrorDomain = QStringLiteral("RZPDFDocumentPrintingErrorDomain");

// The document's side of printing: whether it may print, the options of the
// running print (the defaults when no print panel is up), and the
// annotations summary, made once per print and appended to the page list
// (both sides) for the print, then removed. Owned by the document; main
// thread.
class RZPDFDocumentPrinting : public QObject, public platform::Companion<RZPDFDocumentPrinting> {
    Q_OBJECT
public:
    // The error code of a print the document's permissions refuse.
    static constexpr int PrintingNotAllowedError = 128;

    // Made with the document and gone with it.
    explicit RZPDFDocumentPrinting(RZPDFDocument &document);
    ~RZPDFDocumentPrinting() override;

    // --- The print ----------------------------------------------------------------------------
    // False with the Cocoa-domain error 128 when the document may not print;
    // otherwise the page objects are made ready for drawing and the answer
    // is true.
    bool printOperation(platform::Error *error);
    // A print panel is up (its options are the print's), until didPrint.
    bool performingPrint() const { return m_panelOptions.has_value(); }
    // The print panel's options are the print's (its sheets draw with them)
    // and autosaving waits.
    void beginPrint(const RZPrintOptions &options);
    // The panel went away: the summary is removed and forgotten, autosaving
    // is as before the print.
    void didPrint();
    // The running print's options, or every default without a print panel.
    RZPrintOptions printOptions() const;
    // The print must not hand out full-resolution output.
    bool printProtected() const;
    // When a print starts: the summary appended with its option, else removed.
    void prepareForPrinting();

    // --- The annotations summary -----------------------------------------------------------------
    void createAnnotationsSummary();
    void appendAnnotationsSummary();
    void removeAnnotationsSummary();
    void discardAnnotationsSummary();
    void prepareAnnotationsSummary();
    // The index of the first summary page in the page list; 0 when it is not
    // there (the summary never starts a document).
    int indexOfFirstAnnotationSummaryPage() const;
    // Location (a page number from 1) and length; location -1 and length 0
    // when the summary is not in the page list.
    std::pair<int, int> rangeOfAnnotationSummaryPages() const;
    bool hasCreatedAnnotationsSummary() const { return m_hasCreatedAnnotationsSummary; }
    int annotationsSummaryPageCount() const { return int(m_summaryPages.size()); }

    // The factor that shows a page at its physical size on a screen of
    // `points` whose display measures `millimetres`: the mean of both axes'
    // points per millimetre times 25.4 / 72. 1 when a size is unknown (0).
    static float printViewingScaleFactor(const QSizeF &points, const QSizeF &millimetres);
    // The same for the primary screen.
    static float printViewingScaleFactor();

private:
    RZPDFDocument &m_document;
    std::optional<RZPrintOptions> m_panelOptions;
    bool m_printingBefore = false;
    std::vector<std::shared_ptr<RZPDFPage>> m_summaryPages;
    std::shared_ptr<KWPDFDocument> m_summaryDocument;
    bool m_hasCreatedAnnotationsSummary = false;
};
