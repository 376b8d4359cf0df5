/*
 * Builds small PDFs in memory, prints documents to temporary PDF files and reads facts back out of
 * the results. Page descriptions become bytes, plain or encrypted; a document opened from them is
 * printed to a file, and the returned path goes to the readers for text, word positions, image
 * counts or raw bytes. Apart from the raw read, the readers run command-line tools and parse their
 * output. A missing tool gives an empty value or -1 instead of an error, so callers must check for
 * it.
 */
#include "PrintFixtures.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentPrinting.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplayPrinting.h"
#include "platform/Error.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace printtest {

// Catalog and page tree get their object numbers first, because each page names the tree as its
// parent while the tree's list of pages is known only after the loop.
QByteArray pdfWithPages(const std::vector<Page> &pages)
{
    ledrintest::RawPdfBuilder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray kids;
    for (const Page &page : pages) {
        // The text sits 100 units below the top edge, as PDF measures y from the bottom: on a page
        // 792 high it is placed at 692.
        const QByteArray content = ledrintest::PdfFixtureBuilder::textOp(page.text, 72, page.size.height() - 100, 24);
        const int stream = b.addStream(content);
        QByteArray annots;
        for (size_t i = 0; i < page.annotations.size(); ++i) {
            QByteArray annotation = page.annotations[i];
            // The appearance list may be shorter than the annotation list; a missing or empty
            // entry leaves that annotation without an /AP key.
            if (i < page.appearances.size() && !page.appearances[i].isEmpty()) {
                const int form = b.addStream(page.appearances[i],
                                             "<< /Type /XObject /Subtype /Form /BBox [0 0 150 20] /Resources << /Font << /F1 "
                                                 + QByteArray::number(font) + " 0 R >> >> >>");
                // Inserts before the last closing brackets, which end the outer dictionary, so
                // nested dictionaries stay whole. With form 7, << /Type /Annot >> becomes << /Type
                // /Annot /AP << /N 7 0 R >> >>.
                annotation.insert(annotation.lastIndexOf(">>"), " /AP << /N " + QByteArray::number(form) + " 0 R >> ");
            }
            annots += QByteArray::number(b.add(annotation)) + " 0 R ";
        }
        const int number = b.add("<< /Type /Page /Parent " + QByteArray::number(tree) + " 0 R /MediaBox [0 0 "
                                 + QByteArray::number(page.size.width()) + " "
                                 + QByteArray::number(page.size.height()) + "] /Resources << /Font << /F1 "
                                 + QByteArray::number(font) + " 0 R >> >> /Contents " + QByteArray::number(stream)
                                 + " 0 R" + (annots.isEmpty() ? QByteArray() : " /Annots [" + annots + "]") + " >>");
        kids += QByteArray::number(number) + " 0 R ";
    }
    // Fills in the number reserved at the start. The count must agree with the kids gathered
    // above, one for each page.
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(int(pages.size())) + " >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
    b.setRoot(catalog);
    return b.data();
}

// Sizes are left at the default of Page; only the text is set, counted from 1, so index 0 reads
// "Page 1".
std::vector<Page> letterPages(int count)
{
    std::vector<Page> pages(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        pages[size_t(i)].text = QStringLiteral("Page %1").arg(i + 1);
    return pages;
}

// Returns the path of the printed file, or a null string when printing failed; the error itself is
// not passed on.
QString printToPDF(RZPDFDocument &document, const RZPrintOptions &options, QSizeF paper,
                   const std::vector<int> &selectedPages, float scalingFactor)
{
    // Numbers the files across calls, so two prints in one test run never share a name.
    static int serial = 0;
    const QString path = ledrintest::makeTempDir() + QStringLiteral("/printed%1.pdf").arg(++serial);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    const bool landscape = paper.width() > paper.height();
    // QPageLayout wants the upright size plus an orientation: 792 x 612 is passed as 612 x 792
    // with Landscape. A square sheet counts as portrait. ExactMatch keeps Qt from swapping in a
    // standard size that is merely close.
    const QSizeF portrait = landscape ? paper.transposed() : paper;
    printer.setPageLayout(QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                      landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    RZPDFPageList selected;
    for (int index : selectedPages)
        selected.push_back(document.pageAtIndex(index));
    RZPDFDocumentPrinting &printing = RZPDFDocumentPrinting::of(document);
    printing.beginPrint(options);
    platform::Error error;
    const bool printed = RZPDFDocDisplayPrinting::print(document, printer, options, selected, scalingFactor, {}, &error);
    // Pairs with beginPrint and runs whether or not the print succeeded, so a failed print also
    // ends the document's printing state.
    printing.didPrint();
    return printed ? path : QString();
}

QString pdfText(const QString &path, bool *available)
{
    const QString tool = ledrintest::requiredTool(QStringLiteral("pdftotext"));
    // Lets the caller tell a missing tool from a file that has no text, since both give an empty
    // string.
    if (available)
        *available = !tool.isEmpty();
    if (tool.isEmpty())
        return {};
    QProcess process;
    // The last argument, a dash, makes pdftotext write to standard output, from which the text is
    // read below.
    process.start(tool, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    process.waitForFinished(ledrintest::hangBoundMs);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Pages count from 1 here, as pdftotext counts them, and the box is in points from the top left
// corner. A missing tool or an absent word gives a null rectangle.
QRectF wordBox(const QString &path, const QString &word, int page, QSizeF *pageSize)
{
    const QString tool = ledrintest::requiredTool(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess process;
    const QString number = QString::number(page);
    process.start(tool, {QStringLiteral("-bbox"), QStringLiteral("-f"), number, QStringLiteral("-l"), number, path,
                         QStringLiteral("-")});
    process.waitForFinished(ledrintest::hangBoundMs);
    const QString boxes = QString::fromUtf8(process.readAllStandardOutput());
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"")).match(boxes);
    // The page size is stored even when the word is not found; without a page element in the
    // output it is left untouched.
    if (pageSize && size.hasMatch())
        *pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    // The brackets around the escaped word demand a whole-word match, so "Page" does not match
    // "Pages". If the word occurs more than once, the first box is taken.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                                          "yMax=\"([0-9.]+)\">%1<")
                               .arg(QRegularExpression::escape(word)))
            .match(boxes);
    if (!m.hasMatch())
        return {};
    return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
}

// Gives -1 when the tool is missing, so that it cannot be confused with a file holding 0 images.
int imageCount(const QString &path)
{
    const QString tool = ledrintest::requiredTool(QStringLiteral("pdfimages"));
    if (tool.isEmpty())
        return -1;
    QProcess process;
    process.start(tool, {QStringLiteral("-list"), path});
    process.waitForFinished(ledrintest::hangBoundMs);
    // Two header lines, then one line per image.
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    // Five lines mean 3 images. Empty output still splits into one empty piece, which would give
    // -1, so the result is held at 0.
    return std::max(0, int(lines.size()) - 2);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The print value is handed to qpdf as it is. "owner" is the password that the password test types
// to lift the restriction.
QByteArray restrictedPages(int count, const QString &print)
{
    return ledrintest::PdfFixtureBuilder::encryptWithQpdf(pdfWithPages(letterPages(count)), QString(),
                                                          QStringLiteral("owner"), 128, true,
                                                          {QStringLiteral("--print=") + print});
}

} // namespace printtest
