/*
 * Builds small PDFs in memory for the image bar tests and answers two questions about results.
 * pageWithContentImage() and twoToneImage() differ only in the function that colours a pixel;
 * pagesDrawing() turns it into raw samples, an image object, a content stream and page objects.
 * vectorPicture() is painted through QPdfWriter instead, so it holds paths.
 */
#include "imageoverlays/ImageOverlayFixtures.h"

#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "support/RawPdfBuilder.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <functional>

namespace overlaytest {

namespace {

// Letter pages (two with shared resources) whose content draws a w x h RGB
// image, `pixel` giving the three bytes of each, into `placement`.
QByteArray pagesDrawing(int w, int h, const std::function<QByteArray(int x, int y)> &pixel, const QRectF &placement,
                        Resources resources)
{
    std::vector<int> pages;
    auto b = ledrintest::RawPdfBuilder::withPages(resources == Resources::Shared ? 2 : 1, &pages);
    QByteArray pixels;
    // Rows run from the top, as PDF image samples do. Each call has to give exactly three bytes,
    // or the stream would not match the width, height and colour space declared for it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.append(pixel(x, y));
    const int image = b.addStream(pixels, "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(w)
                                              + " /Height " + QByteArray::number(h)
                                              + " /BitsPerComponent 8 /ColorSpace /DeviceRGB >>");
    const auto n = [](double v) { return QByteArray::number(v, 'g', 10); };
    // An image fills the unit square, so the matrix scales it to the placement and moves it there.
    // A box of 150 x 100 at (100, 100) gives "q 150 0 0 100 100 100 cm /Im1 Do Q".
    const int content = b.addStream("q " + n(placement.width()) + " 0 0 " + n(placement.height()) + " "
                                    + n(placement.x()) + " " + n(placement.y()) + " cm /Im1 Do Q\n");
    const QByteArray dictionary = "<< /XObject << /Im1 " + ledrintest::ref(image) + " >> >>";
    // Indirect and Shared both store a separate object; only the number of pages that refer to it
    // differs.
    const QByteArray held = resources == Resources::Direct ? dictionary : ledrintest::ref(b.add(dictionary));
    for (const int page : pages)
        b.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + held + " /Contents "
                        + ledrintest::ref(content) + " >>");
    return b.data();
}

} // namespace

QByteArray pageWithContentImage(int w, int h, const QRectF &placement)
{
    // Both ramps run from 40 to at most 79, dark enough that a brighter result stands out.
    const auto ramp = [w, h](int x, int y) {
        return QByteArray().append(char(40 + x * 40 / w)).append(char(40 + y * 40 / h)).append(char(60));
    };
    return pagesDrawing(w, h, ramp, placement, Resources::Direct);
}

QByteArray twoToneImage(int w, int h, const QRectF &placement, Resources resources)
{
    const auto halves = [w](int x, int) { return QByteArray::fromHex(x < w / 2 ? "00a000" : "dc0000"); };
    return pagesDrawing(w, h, halves, placement, resources);
}

bool showsRed(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.red() > 150 && c.green() < 80)
                return true;
    return false;
}

QByteArray vectorPicture()
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    // The writer needs an open device to write to.
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    // At 72 dots per inch one painter unit is one point, so the two rectangles cover the page.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 100, 100), Qt::red);
    painter.fillRect(QRectF(100, 0, 100, 100), Qt::blue);
    // Ending the painter finishes the PDF; before that the bytes are incomplete.
    painter.end();
    return pdf;
}

RZPDFImprintPtr firstContentImage(RZPDFPage &page)
{
    page.processEmbeddedImages();
    for (const RZPDFImprintPtr &imprint : page.imprints())
        if (imprint->kind() == RZPDFImprint::Kind::ProxyImage)
            return imprint;
    return nullptr;
}

} // namespace overlaytest
