/*
 * Builds small PDFs from lists of pages and annotations, opens them as documents, and turns pages
 * into images whose pixels can be counted or read. The pdfWith functions give bytes, openDocument
 * makes a document of them or returns null, and saveAndReopen sends a document through its own
 * saving code and back through openDocument. While a PDF is built, numbers are reserved for the
 * catalog, the page tree and each page before their contents are known, because these objects
 * refer to one another.
 */
#include "AnnotationFixtures.h"

#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QPainter>

namespace annotationtest {

namespace {

QByteArray num(double v)
{
    return QByteArray::number(v, 'g', 10);
}

QByteArray rectArray(const QRectF &r)
{
    // QRectF(100, 100, 50, 50) gives [100 100 150 150]. In PDF coordinates y grows upwards, so
    // top(), the smaller y, is the lower edge.
    return "[" + num(r.left()) + " " + num(r.top()) + " " + num(r.right()) + " " + num(r.bottom()) + "]";
}

} // namespace

QByteArray pdfWithPages(const std::vector<Page> &pages)
{
    ledrintest::RawPdfBuilder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray kids;
    for (const Page &page : pages) {
        // The annotations name their page in /P before its dictionary can be written, so its
        // number is taken now and filled in by set() below.
        const int pageNumber = b.reserve();
        QByteArray annots;
        for (const Annot &a : page.annots) {
            QByteArray entries = a.entries;
            // The form's /BBox starts at 0 0 and has the annotation's width and height, so an
            // appearance is written in coordinates of its own. Resources without an appearance are
            // ignored.
            if (!a.appearance.isEmpty()) {
                QByteArray dict = "<< /Type /XObject /Subtype /Form /BBox [0 0 " + num(a.rect.width()) + " "
                    + num(a.rect.height()) + "]";
                if (!a.appearanceResources.isEmpty())
                    dict += " /Resources " + a.appearanceResources;
                dict += " >>";
                const int form = b.addStream(a.appearance, dict);
                entries += " /AP << /N " + QByteArray::number(form) + " 0 R >>";
            }
            const int n = b.add("<< /Type /Annot " + entries + " /Rect " + rectArray(a.rect) + " /P "
                                + QByteArray::number(pageNumber) + " 0 R >>");
            annots += QByteArray::number(n) + " 0 R ";
        }
        const int contents = b.addStream(page.content);
        QByteArray dict = "<< /Type /Page /Parent " + QByteArray::number(tree) + " 0 R /MediaBox [0 0 "
            + num(page.size.width()) + " " + num(page.size.height()) + "] /Resources << /Font << /F1 "
            + QByteArray::number(font) + " 0 R >> >> /Contents " + QByteArray::number(contents) + " 0 R";
        if (page.rotate)
            dict += " /Rotate " + QByteArray::number(page.rotate);
        if (!page.cropBox.isNull())
            dict += " /CropBox " + rectArray(page.cropBox);
        if (!annots.isEmpty())
            dict += " /Annots [" + annots + "]";
        b.set(pageNumber, dict + " >>");
        kids += QByteArray::number(pageNumber) + " 0 R ";
    }
    b.set(tree, "<< /Type /Pages /Count " + QByteArray::number(int(pages.size())) + " /Kids [" + kids + "] >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
    b.setRoot(catalog);
    const QByteArray raw = b.data();
    bool available = false;
    const QByteArray normalised
        = ledrintest::PdfFixtureBuilder::toolOutput(QStringLiteral("qpdf"), {QStringLiteral("{}"), QStringLiteral("-")},
                                                    raw, &available);
    // The output of qpdf is used only when the tool was there and its result begins like a PDF.
    // Otherwise the bytes as built are returned, so the tests also run without qpdf.
    return available && normalised.startsWith("%PDF") ? normalised : raw;
}

QByteArray pdfWithAnnots(const std::vector<Annot> &annots, const QByteArray &content)
{
    return pdfWithPages({Page{annots, content}});
}

std::unique_ptr<RZPDFDocument> openDocument(const QByteArray &pdf)
{
    auto document = std::make_unique<RZPDFDocument>();
    if (!document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

std::unique_ptr<RZPDFDocument> blankDocument(const QRectF &cropBox)
{
    Page page;
    page.cropBox = cropBox;
    return openDocument(pdfWithPages({page}));
}

std::unique_ptr<RZPDFDocument> saveAndReopen(RZPDFDocument &document, QByteArray *saved)
{
    const std::optional<QByteArray> data = document.dataOfType(QStringLiteral("application/pdf"), nullptr);
    if (!data)
        return nullptr;
    // Filled before the bytes are opened again, so the caller has them even when that fails and
    // null is returned.
    if (saved)
        *saved = *data;
    return openDocument(*data);
}

std::vector<std::shared_ptr<RZPDFAnnotation>> annotationsOf(RZPDFPage &page)
{
    std::vector<std::shared_ptr<RZPDFAnnotation>> found;
    // Keeps the page's order but passes over other objects, so an index into the result need not
    // be one into imprints().
    for (const auto &o : page.imprints())
        if (auto a = std::dynamic_pointer_cast<RZPDFAnnotation>(o))
            found.push_back(a);
    return found;
}

QImage ourRendering(RZPDFPage &page, bool toScreen)
{
    // The objects are drawn in the page as shown, as the view draws them.
    QImage image = page.pdfPage()->image(1, false).convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setTransform(RZCanvas::transformForArea(QRectF(QPointF(0, 0), image.size()), image.size()));
    RZCanvas canvas(painter, toScreen ? RZCanvas::Target::Screen : RZCanvas::Target::Bitmap);
    for (const auto &o : page.imprints())
        o->drawIn(canvas);
    // The painter is still alive at the return, so painting is ended before the image is handed
    // out.
    painter.end();
    return image;
}

int inked(const QImage &image)
{
    // White has a grey of 255 and does not count, nor does a very light tint; pure blue has a grey
    // of 39 and does.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 220)
                ++count;
    return count;
}

QColor pixelAt(const QImage &image, double x, double yFromBottom)
{
    // Image rows run downwards, so y is turned over: in an image 100 pixels high, 0 from the
    // bottom reads row 99 and 99 reads row 0.
    return QColor(image.pixel(int(x), int(image.height() - 1 - yFromBottom)));
}

} // namespace annotationtest
