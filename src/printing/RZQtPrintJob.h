#pragma once

#include "model/RZPrintOptions.h"
#include "platform/Error.h"
#include "view/RZPrintingModule.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class KWPDFDocument;
class QPainter;
class QTemporaryFile;
class RZPDFPrintSheets;

// A print with Qt's print support, a step at a time (RZPrintJob). Printed
// to a PDF file, the sheets are written as drawn, vector and text intact;
// a printer, or a document that may only print at low resolution, gets each
// sheet rendered at the device's resolution, a PDF file of them made aside
// and put in place whole at the end. Main thread.
class RZQtPrintJob final : public RZPrintJob {
public:
    RZQtPrintJob(RZPDFDocument &document, QPrinter &printer, const RZPrintOptions &options,
                 const RZPDFPageList &selectedPages, float scalingFactor, platform::Progress *progress);
    ~RZQtPrintJob() override;
    RZQtPrintJob(const RZQtPrintJob &) = delete;
    RZQtPrintJob &operator=(const RZQtPrintJob &) = delete;

    Step step(platform::Error *error) override;

private:
    bool begin(platform::Error *error);
    bool drawSheet(platform::Error *error);
    bool beginPainting(platform::Error *error);
    // Paints the next sheet; true once the last one is painted and the
    // output ended (`*ended` then says whether that went well).
    bool paintSheet(bool *ended, platform::Error *error);
    bool endPainting(platform::Error *error);
    // Whether the printer's job can no longer be taken back.
    bool committed() const;
    Step end(Step how);
    void discard();

    QPointer<RZPDFDocument> m_document;
    QPrinter &m_printer;
    RZPrintOptions m_options;
    RZPDFPageList m_selectedPages;
    float m_scalingFactor = 1.0f;
    platform::Progress *m_progress = nullptr;

    std::unique_ptr<RZPDFPrintSheets> m_sheets;
    std::vector<int> m_toPrint;
    std::shared_ptr<KWPDFDocument> m_drawn;
    bool m_protected = false;
    size_t m_drawnCount = 0;
    std::unique_ptr<QPainter> m_painter;
    size_t m_paintedCount = 0;
    // A PDF file painted aside, and the file it then replaces.
    std::unique_ptr<QTemporaryFile> m_aside;
    QString m_outputPath;
    bool m_held = false;
    Step m_end = Step::More;
    platform::Error m_failure;
};
