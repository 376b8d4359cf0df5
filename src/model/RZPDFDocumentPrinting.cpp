/*
 * Carries a print from its permission check to its clean-up. beginPrint stores the panel's options
 * and marks the document as printing; prepareForPrinting then reads those options to put the
 * annotations summary behind the document's own pages or take it out. The summary pages are kept
 * between these calls, so turning the option off and on again reuses them. didPrint ends it all,
 * restoring the printing flag and dropping the pages.
 */
#include "model/RZPDFDocumentPrinting.h"

#include "foundation/KWLogging.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "model/RZAnnotationsSummary.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/Error.h"

#include <QGuiApplication>
#include <QScreen>

RZPDFDocumentPrinting::RZPDFDocumentPrinting(RZPDFDocument &document) : QObject(&document), m_document(document) {}

RZPDFDocumentPrinting::~RZPDFDocumentPrinting() = default;

bool RZPDFDocumentPrinting::printOperation(platform::Error *error)
{
    if (!m_document.canPrint()) {
        platform::Error::assign(error, platform::Error(platform::Error::CocoaDomain, PrintingNotAllowedError));
        return false;
    }
    // A null page counts as one without imprints. Only imprints whose engine imprint belongs to no
    // document yet are prepared.
    for (const RZPDFPagePtr &page : m_document.pages())
        for (const RZPDFImprintPtr &imprint : page ? page->imprints() : RZPDFImprintList())
            if (imprint && imprint->pdfImprint() && !imprint->pdfImprint()->document())
                imprint->prepareForDrawing(nullptr);
    return true;
}

void RZPDFDocumentPrinting::beginPrint(const RZPrintOptions &options)
{
    // A second beginPrint before didPrint only replaces the options: saving the flag again would
    // store the true set below, and didPrint would then leave the document printing.
    if (!m_panelOptions)
        m_printingBefore = m_document.printing();
    m_panelOptions = options;
    // Autosaving waits while a print runs.
    m_document.setPrinting(true);
}

void RZPDFDocumentPrinting::didPrint()
{
    // Without a beginPrint there is no saved flag to restore, but the summary is still discarded.
    if (m_panelOptions) {
        m_document.setPrinting(m_printingBefore);
    }
    m_panelOptions.reset();
    discardAnnotationsSummary();
}

RZPrintOptions RZPDFDocumentPrinting::printOptions() const
{
    return m_panelOptions ? *m_panelOptions : RZPrintOptions();
}

bool RZPDFDocumentPrinting::printProtected() const
{
    return !m_document.canPrintFullResolution();
}

void RZPDFDocumentPrinting::prepareForPrinting()
{
    prepareAnnotationsSummary();
}

void RZPDFDocumentPrinting::prepareAnnotationsSummary()
{
    if (printOptions().printAnnotationsSummary)
        appendAnnotationsSummary();
    else
        removeAnnotationsSummary();
}

void RZPDFDocumentPrinting::createAnnotationsSummary()
{
    if (m_hasCreatedAnnotationsSummary)
        return;
    // Laid out in memory: no file of the summary is ever written.
    const QByteArray pdf =
        RZAnnotationsSummary::summaryPDF(m_document, RZAnnotationsSummary::Preferences::fromUserDefaults());
    const std::shared_ptr<KWPDFDocument> engine = pdf.isEmpty() ? nullptr : KWPDFDocument::initWithData(pdf);
    if (!engine)
        KWLog(QStringLiteral("The annotations summary could not be made"));
    for (int i = 0; engine && i < engine->pageCount(); ++i)
        if (RZPDFPagePtr page = RZPDFPage::pageWith(engine->pageAtIndex(i), nullptr))
            m_summaryPages.push_back(std::move(page));
    if (!m_summaryPages.empty())
        m_summaryDocument = engine;
    // Set after a failure too, so an empty result is not laid out again until
    // discardAnnotationsSummary clears the flag.
    m_hasCreatedAnnotationsSummary = true;
}

void RZPDFDocumentPrinting::appendAnnotationsSummary()
{
    createAnnotationsSummary();
    // Already in the page list: appending again would double it.
    if (indexOfFirstAnnotationSummaryPage() != 0)
        return;
    // Taken before the loop, as each insertion lengthens the document: with 10 pages, three
    // summary pages go to 10, 11 and 12.
    const int count = m_document.pageCount();
    for (size_t i = 0; i < m_summaryPages.size(); ++i)
        if (!m_document.insertPage(m_summaryPages[i], count + int(i)))
            KWLog(QStringLiteral("A summary page could not be appended"));
}

int RZPDFDocumentPrinting::indexOfFirstAnnotationSummaryPage() const
{
    if (m_summaryPages.empty())
        return 0;
    // A page not in the list has a negative index, which becomes 0.
    return std::max(0, m_document.indexOfPage(m_summaryPages.front()));
}

std::pair<int, int> RZPDFDocumentPrinting::rangeOfAnnotationSummaryPages() const
{
    const int first = indexOfFirstAnnotationSummaryPage();
    // With 10 pages before a summary of three, first is 10 and the range is {11, 3}.
    if (first == 0)
        return {-1, 0};
    return {first + 1, int(m_summaryPages.size())};
}

void RZPDFDocumentPrinting::removeAnnotationsSummary()
{
    const int first = indexOfFirstAnnotationSummaryPage();
    if (first == 0)
        return;
    // Each removal moves the next page down to first, so the index stays: 13 pages with first 10
    // give three removals at 10.
    for (int n = m_document.pageCount() - first; n > 0; --n)
        m_document.removePageAtIndex(first);
}

void RZPDFDocumentPrinting::discardAnnotationsSummary()
{
    // Must come before the clear, since the summary is found in the document through
    // m_summaryPages.
    removeAnnotationsSummary();
    m_summaryPages.clear();
    m_summaryDocument.reset();
    m_hasCreatedAnnotationsSummary = false;
}

float RZPDFDocumentPrinting::printViewingScaleFactor(const QSizeF &points, const QSizeF &millimetres)
{
    // Written as !(x > 0) so that NaN is turned away along with zero and negative sizes.
    if (!(millimetres.width() > 0) || !(millimetres.height() > 0) || !(points.width() > 0) || !(points.height() > 0))
        return 1.0f;
    const float inch = 25.399999618530273f;
    // 1920 points over 508 mm are about 3.78 per mm, or 96 per inch; divided by 72 that gives
    // 1.33.
    const float x = float(points.width() / millimetres.width()) * inch / 72.0f;
    const float y = float(points.height() / millimetres.height()) * inch / 72.0f;
    return (x + y) / 2.0f;
}

float RZPDFDocumentPrinting::printViewingScaleFactor()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0f;
    return printViewingScaleFactor(screen->geometry().size().toSizeF(), screen->physicalSize());
}
