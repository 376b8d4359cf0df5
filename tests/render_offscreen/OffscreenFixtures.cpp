/*
 * Makes small PDFs in memory and measures what the engine makes of them. Callers write content
 * streams or annotation entries, get PDF bytes back, and either open them as a document or hand
 * them to the helpers that render a page, extract its text or count its images. Those three
 * helpers parse the bytes afresh on each call, so they share no state and work equally on PDF data
 * the tests produced themselves.
 */
#include "OffscreenFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

namespace offscreentest {

QByteArray pagePdf(const QByteArray &content, const QSizeF &size, int rotate, const QRectF &cropBox)
{
    ledrintest::PdfFixtureBuilder builder;
    ledrintest::PdfFixtureBuilder::Page page;
    page.size = size;
    page.content = content;
    page.rotate = rotate;
    page.cropBox = cropBox;
    builder.addPage(page);
    return builder.data();
}

std::shared_ptr<KWPDFDocument> pageDocument(const QByteArray &content, const QSizeF &size, int rotate,
                                            const QRectF &cropBox)
{
    return KWPDFDocument::initWithData(pagePdf(content, size, rotate, cropBox));
}

QByteArray annotatedPdf(const std::vector<Annot> &annots, const QByteArray &content)
{
    std::vector<int> pages;
    ledrintest::RawPdfBuilder builder = ledrintest::RawPdfBuilder::withPages(1, &pages, nullptr, {content});
    QByteArray list = "[";
    for (const Annot &a : annots) {
        QByteArray entries = a.entries;
        if (!a.appearance.isEmpty()) {
            // The rectangle must be bracketed, with nothing outside the brackets, and hold four
            // numbers: the brackets are cut off and runs of spaces collapsed before the split.
            // "[20 300 120 400]" gives the box "[0 0 100 100]".
            const QList<QByteArray> r = a.rect.mid(1, a.rect.size() - 2).simplified().split(' ');
            const QByteArray box = "[0 0 " + QByteArray::number(r[2].toDouble() - r[0].toDouble()) + " "
                + QByteArray::number(r[3].toDouble() - r[1].toDouble()) + "]";
            // A /BBox given in `form` replaces the computed one, so the dictionary doesn't hold
            // the key twice.
            const QByteArray boxEntry = a.form.contains("/BBox") ? QByteArray() : " /BBox " + box;
            const int form
                = builder.addStream(a.appearance, "<< /Type /XObject /Subtype /Form" + boxEntry + " " + a.form + " >>");
            entries += " /AP << /N " + QByteArray::number(form) + " 0 R >>";
        }
        const int n = builder.add("<< /Type /Annot " + entries + " /Rect " + a.rect + " /P "
                                  + QByteArray::number(pages[0]) + " 0 R >>");
        list += QByteArray::number(n) + " 0 R ";
    }
    // Attached last, once the annotations have object numbers to list.
    builder.appendEntries(pages[0], "/Annots " + list + "]");
    return builder.data();
}

std::unique_ptr<RZPDFDocument> openDocument(const QByteArray &pdf)
{
    auto document = std::make_unique<RZPDFDocument>();
    if (!document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    // Alpha counts too: a transparent pixel doesn't match an opaque one of the same colour.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

int inkPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // One channel below 240 is enough: (239, 255, 255) is ink, (240, 240, 240) is paper.
            if (c.alpha() > 16 && (c.red() < 240 || c.green() < 240 || c.blue() < 240))
                ++count;
        }
    return count;
}

QImage renderPdf(const QByteArray &pdf, double scale, int page)
{
    const auto doc = KWPDFDocument::initWithData(pdf);
    const auto p = doc ? doc->pageAtIndex(page) : nullptr;
    return p ? p->image(scale, true) : QImage();
}

int imageObjectCount(const QByteArray &pdf)
{
    const auto doc = KWPDFDocument::initWithData(pdf);
    // Unreadable data must not look like data without images, or a test expecting 0 would pass on
    // a broken file.
    if (!doc)
        return -1;
    int count = 0;
    for (int n = 1; n < doc->objectCount(); ++n) {
        // Objects are scanned by number, not through the pages, so an image that no page uses
        // still counts, while one written inline in a content stream doesn't.
        const KWPDFObject object = doc->objectWithNumber(n);
        if (object.objectType() == KWPDFObject::Stream
            && object.dictionary().objectForKey("Subtype").nameValue() == "Image")
            ++count;
    }
    return count;
}

QString pageText(const QByteArray &pdf, int page)
{
    const auto doc = KWPDFDocument::initWithData(pdf);
    const auto p = doc ? doc->pageAtIndex(page) : nullptr;
    if (!p)
        return {};
    p->prepareForSelection();
    return p->pageString();
}

} // namespace offscreentest
