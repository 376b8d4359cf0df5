/*
 * Runs a print as a state machine that the caller drives through step(). The chosen sheets are
 * first drawn one by one into a PDF document of their own, which is then either saved as it is or
 * painted page by page through the printer. m_end holds the state, and any value but More is
 * final. Finishing, failing and stopping all go through end(), which drops unfinished output and
 * lets go of the document.
 */
#include "printing/RZQtPrintJob.h"

#include "foundation/RZLocalizedString.h"
#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocumentPrinting.h"
#include "platform/FileKind.h"
#include "platform/FileWriting.h"
#include "platform/Progress.h"
#include "render/RZPDFPrintSheets.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

namespace {

platform::Error printError(const QString &message, const QString &reason = {})
{
    return platform::Error(RZPDFDocumentPrintingErrorDomain, platform::Error::FileWriteUnknown,
                           RZLocalizedString(message), reason);
}

// Resolution of the pictures a print gets when the document may not be
// printed at full resolution.
constexpr int protectedResolution = 150;

} // namespace

RZQtPrintJob::RZQtPrintJob(RZPDFDocument &document, QPrinter &printer, const RZPrintOptions &options,
                           const RZPDFPageList &selectedPages, float scalingFactor, platform::Progress *progress)
    : m_document(&document), m_printer(printer), m_options(options), m_selectedPages(selectedPages),
      m_scalingFactor(scalingFactor), m_progress(progress)
{
    // Held from here until end() lets go, with m_held making sure that happens once.
    document.holdForPageJob(true);
    m_held = true;
}

RZQtPrintJob::~RZQtPrintJob()
{
    // A printer's job already under way is sent whole rather than cut short.
    if (m_end == Step::More && committed()) {
        // Paints on from m_drawn as step() would; the error is null because no caller is left to
        // read it.
        bool ended = false;
        while (!paintSheet(&ended, nullptr)) {
        }
        m_end = ended ? Step::Done : Step::Failed;
    }
    end(m_end);
}

bool RZQtPrintJob::committed() const
{
    // A PDF is painted into a temporary file, so it can still be dropped at any point.
    return m_painter && m_printer.outputFormat() != QPrinter::PdfFormat;
}

// Does one piece of work a call. Three sheets of one page each sent to a printer take seven calls:
// one to begin, three to draw and three to paint, the first of these also opening the painter.
RZPrintJob::Step RZQtPrintJob::step(platform::Error *error)
{
    if (m_end == Step::More) {
        // The document may be destroyed between two calls, which clears the QPointer. Checking it
        // first is what lets begin() use it unchecked; once committed, neither this nor a cancel
        // stops the job.
        const bool stopped = !m_document || (m_progress && m_progress->isCancelled());
        bool ended = false;
        if (!committed() && stopped)
            m_end = end(Step::Stopped);
        else if (!m_sheets)
            m_end = begin(&m_failure) ? Step::More : end(Step::Failed);
        else if (m_drawnCount < m_toPrint.size())
            m_end = drawSheet(&m_failure) ? Step::More : end(Step::Failed);
        else if (m_printer.outputFormat() == QPrinter::PdfFormat && !m_protected)
            m_end = end(endPainting(&m_failure) ? Step::Done : Step::Failed);
        else if (!m_painter && !beginPainting(&m_failure))
            m_end = end(Step::Failed);
        else if (paintSheet(&ended, &m_failure))
            m_end = end(ended ? Step::Done : Step::Failed);
        // Cancelled during the step: nothing of it is kept.
        if (m_end == Step::More && !committed() && m_progress && m_progress->isCancelled())
            m_end = end(Step::Stopped);
    }
    // The failure is kept in a member, so further calls after it report the same error again.
    if (m_end == Step::Failed)
        platform::Error::assign(error, m_failure);
    return m_end;
}

bool RZQtPrintJob::begin(platform::Error *error)
{
    RZPDFDocument &document = *m_document;
    RZPDFDocumentPrinting &printing = RZPDFDocumentPrinting::of(document);
    if (!document.canPrint()) {
        *error = platform::Error(platform::Error::CocoaDomain, RZPDFDocumentPrinting::PrintingNotAllowedError);
        return false;
    }
    // Printed to a file, only a regular file is written over, refused
    // before anything is drawn: a FIFO would hold the program until
    // something reads it, and a device would be replaced by a file.
    if (const QString path = m_printer.outputFileName(); !path.isEmpty()) {
        if (const QString refused = platform::FileKind::refusal(path, true); !refused.isEmpty()) {
            *error = printError(QStringLiteral("The printed file could not be written."), refused);
            return false;
        }
    }
    printing.prepareForPrinting();
    RZPDFPrintSheets::Settings settings;
    settings.options = m_options;
    settings.paperSize = m_printer.pageLayout().fullRectPoints().size();
    settings.scalingFactor = m_scalingFactor;
    settings.selectionOnly = !m_selectedPages.empty();
    settings.selectedPages = m_selectedPages;
    // The printer's page range is taken as a range of sheets, not of the document's pages.
    if (m_printer.printRange() == QPrinter::PageRange) {
        settings.firstSheet = m_printer.fromPage();
        settings.lastSheet = m_printer.toPage();
    }
    m_sheets = std::make_unique<RZPDFPrintSheets>(document, settings);
    m_toPrint = m_sheets->sheetsToPrint();
    // With no sheet to print there is no document either, and the job fails below instead of
    // printing nothing.
    m_drawn = m_toPrint.empty() ? nullptr : KWPDFDocument::emptyDocument();
    if (!m_drawn) {
        *error = printError(QStringLiteral("The document could not be printed."));
        return false;
    }
    // Sends even a PDF file through the painter, where the drawn document would otherwise be saved
    // directly.
    m_protected = printing.printProtected();
    return true;
}

bool RZQtPrintJob::drawSheet(platform::Error *error)
{
    if (!m_sheets->appendSheet(*m_drawn, m_toPrint[m_drawnCount])) {
        *error = printError(QStringLiteral("The document could not be printed."));
        return false;
    }
    ++m_drawnCount;
    // Painting counts from one again, so on a printer three sheets report 1 to 3 twice.
    if (m_progress)
        m_progress->setCountOfTotal(qint64(m_drawnCount), qint64(m_toPrint.size()));
    return true;
}

bool RZQtPrintJob::beginPainting(platform::Error *error)
{
    // Has to come before the painter begins, as a printer's resolution cannot change while it is
    // painted on.
    if (m_protected)
        m_printer.setResolution(protectedResolution);
    // Puts the origin at the paper's corner, so that width() and height() span the whole sheet,
    // margins included.
    m_printer.setFullPage(true);
    if (m_printer.outputFormat() == QPrinter::PdfFormat) {
        // Remembered before the printer is pointed at the temporary file; endPainting() or
        // discard() gives the name back.
        m_outputPath = m_printer.outputFileName();
        m_aside = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/ledrin-print-XXXXXX.pdf"));
        if (!m_aside->open()) {
            *error = printError(QStringLiteral("The printed file could not be written."), m_aside->errorString());
            return false;
        }
        // Closing keeps the file on disk until m_aside is destroyed, so the printer can write to
        // it by name.
        m_aside->close();
        m_printer.setOutputFileName(m_aside->fileName());
    }
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(&m_printer)) {
        // A painter left here would make committed() true for a job that never started.
        m_painter.reset();
        *error = printError(QStringLiteral("The document could not be printed."));
        return false;
    }
    // From here a printer's job cannot be taken back.
    if (m_progress && committed())
        m_progress->setCancellable(false);
    return true;
}

bool RZQtPrintJob::paintSheet(bool *ended, platform::Error *error)
{
    const int count = m_drawn->pageCount();
    const int i = int(m_paintedCount);
    // The painter starts on a first page of its own, so a new one is asked for only from the
    // second sheet on: twice for three sheets.
    if (i >= count || (i > 0 && !m_printer.newPage())) {
        *ended = endPainting(error);
        return true;
    }
    const QSizeF paper = m_printer.pageLayout().fullRectPoints().size();
    RZCanvas canvas(*m_painter, RZCanvas::Target::Print);
    // Maps the paper in points onto the device's pixels; at 150 dots per inch a point is about
    // 2.08 pixels.
    m_painter->setTransform(RZCanvas::transformForArea(QRectF(QPointF(0, 0), paper),
                                                       QSizeF(m_printer.width(), m_printer.height())));
    canvas.drawPDFPage(m_drawn, i);
    ++m_paintedCount;
    if (m_progress)
        m_progress->setCountOfTotal(qint64(m_paintedCount), qint64(count));
    // The last sheet ends the output in the same call.
    if (int(m_paintedCount) < count)
        return false;
    *ended = endPainting(error);
    return true;
}

bool RZQtPrintJob::endPainting(platform::Error *error)
{
    QByteArray data;
    // No painter means the drawn document itself is the output, and its bytes go to the file
    // unpainted.
    if (!m_painter) {
        data = m_drawn->dataRepresentation();
        m_outputPath = m_printer.outputFileName();
    } else {
        // Ending the painter completes the PDF, so it must come before the file is read back.
        const bool painted = m_painter->end();
        m_painter.reset();
        // On a printer there is no file to put in place, and the painter's result is the whole
        // answer.
        if (!m_aside) {
            if (!painted)
                platform::Error::assign(error, printError(QStringLiteral("The document could not be printed.")));
            return painted;
        }
        m_printer.setOutputFileName(m_outputPath);
        QFile aside(m_aside->fileName());
        if (painted && aside.open(QIODevice::ReadOnly))
            data = aside.readAll();
        // Deletes the temporary file, so its bytes have to be in `data` by now.
        m_aside.reset();
    }
    QString why;
    // Failed painting and an unreadable temporary file both leave `data` empty; the target is then
    // not touched and `why` stays empty.
    if (data.isEmpty() || !platform::FileWriting::replaceFile(m_outputPath, {data}, &why)) {
        platform::Error::assign(error, printError(QStringLiteral("The printed file could not be written."), why));
        return false;
    }
    return true;
}

// Runs again from the destructor after step() has ended the job; by then the painter, the
// temporary file and the hold are gone, and nothing is left to undo.
RZPrintJob::Step RZQtPrintJob::end(Step how)
{
    discard();
    if (m_held && m_document)
        m_document->holdForPageJob(false);
    m_held = false;
    return how;
}

void RZQtPrintJob::discard()
{
    // Only a PDF painted aside is still open here: it goes, the file it was
    // to replace left as it was.
    if (m_painter) {
        // The painter ends before the temporary file it writes to is removed.
        m_painter->end();
        m_painter.reset();
    }
    if (m_aside) {
        m_aside.reset();
        m_printer.setOutputFileName(m_outputPath);
    }
}
