/*
 * Builds the pictures and PDF bytes the recognition tests feed in, and measures pictures against
 * each other. The page makers all end in scanDocument, which writes one catalog and page tree and
 * has addImagePage append the objects of each page. The scan makers paint with QPainter on a white
 * grey image whose resolution is set, so that page points and pixels stay in a known ratio. PDF
 * space runs y up and QImage y down, so code that mixes them has to flip y. Nothing is kept
 * between calls.
 */
#include "ScanFixture.h"

#include "support/RawPdfBuilder.h"

#include <QFont>
#include <QPainter>

using ledrintest::RawPdfBuilder;

namespace ocrtest {

namespace {

// Adds a page whose only content is `image` over the whole page; answers its object.
// A number as PDF reads it: 2000000, never "2e+06".
QByteArray pdfNumber(double value)
{
    // A whole value goes out as an integer, 612.0 as "612"; anything else gets four fixed
    // decimals, 0.5 as "0.5000", since PDF numbers have no exponent form.
    return value == double(qint64(value)) ? QByteArray::number(qint64(value)) : QByteArray::number(value, 'f', 4);
}

// Appends three objects to `pdf`: the picture, the content stream that draws it and the page
// naming both. `pages` is the object number of the page tree node, which the caller still has to
// fill and list the page in.
int addImagePage(RawPdfBuilder &pdf, int pages, const QImage &image, const QSizeF &pageSize, int rotate,
                 const QTransform &placement)
{
    const bool grey = image.isGrayscale();
    const QImage samples = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int perPixel = grey ? 1 : 3;
    QByteArray raw;
    for (int y = 0; y < samples.height(); ++y)
        raw.append(reinterpret_cast<const char *>(samples.constScanLine(y)), samples.width() * perPixel);
    const int page = pdf.reserve();
    // zlib data without Qt's length prefix.
    const int picture = pdf.addStream(
        qCompress(raw).mid(4),
        "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(samples.width()) + " /Height "
            + QByteArray::number(samples.height()) + " /ColorSpace " + (grey ? "/DeviceGray" : "/DeviceRGB")
            + " /BitsPerComponent 8 /Filter /FlateDecode >>");
    // An identity placement stands for "fill the page": on a Letter page the content becomes "q
    // 612 0 0 792 0 0 cm /Im0 Do Q". A picture one point wide and high at the origin can therefore
    // not be asked for with the identity.
    const QTransform m = placement.isIdentity() ? QTransform::fromScale(pageSize.width(), pageSize.height()) : placement;
    const int content = pdf.addStream("q " + pdfNumber(m.m11()) + ' ' + pdfNumber(m.m12()) + ' ' + pdfNumber(m.m21())
                                      + ' ' + pdfNumber(m.m22()) + ' ' + pdfNumber(m.dx()) + ' ' + pdfNumber(m.dy())
                                      + " cm /Im0 Do Q\n");
    pdf.set(page, "<< /Type /Page /Parent " + ledrintest::ref(pages) + " /MediaBox [0 0 "
                      + pdfNumber(pageSize.width()) + ' ' + pdfNumber(pageSize.height())
                      + "] /Resources << /XObject << /Im0 " + ledrintest::ref(picture) + " >> >> /Contents "
                      + ledrintest::ref(content) + (rotate ? " /Rotate " + QByteArray::number(rotate) : QByteArray())
                      + " >>");
    return page;
}

// The catalog and the page tree get their numbers before any page exists, because each page names
// its parent; their dictionaries are set once the pages' references are gathered in `kids`.
QByteArray scanDocument(const QList<QImage> &images, const QSizeF &pageSize, int rotate,
                        const QTransform &placement = QTransform())
{
    RawPdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    QByteArray kids;
    for (const QImage &image : images)
        kids += ledrintest::ref(addImagePage(pdf, pages, image, pageSize, rotate, placement)) + ' ';
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ledrintest::ref(pages) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(images.size())
                       + " >>");
    pdf.setRoot(catalog);
    return pdf.data();
}

} // namespace

QByteArray imagePage(const QImage &image, const QSizeF &pageSize, int rotate)
{
    return scanDocument({image}, pageSize, rotate);
}

QByteArray imagePageDrawnBy(const QImage &image, const QSizeF &pageSize, const QTransform &placement, int rotate)
{
    return scanDocument({image}, pageSize, rotate, placement);
}

QByteArray imagePages(const QList<QImage> &images)
{
    return scanDocument(images, QSizeF(612, 792), 0);
}

QPointF lineOrigin(int index)
{
    return QPointF(72, 792 - 72 - 56 * index);
}

namespace {

constexpr double scanDPI = 150;

// At 150 dots per inch 612 by 792 points make 1275 by 1650 pixels. The resolution is stored per
// metre, hence the division by 0.0254 metres to the inch.
QImage blankScan()
{
    constexpr double scale = scanDPI / 72;
    QImage image(int(612 * scale), int(792 * scale), QImage::Format_Grayscale8);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(scanDPI / 0.0254));
    image.setDotsPerMeterY(int(scanDPI / 0.0254));
    return image;
}

} // namespace

QImage scanOfForm(const QRectF &box, const QLineF &rule)
{
    QImage image = blankScan();
    QPainter painter(&image);
    // Page space, y up.
    painter.scale(scanDPI / 72, scanDPI / 72);
    // With the scale before it and the flip after it, a page point at height y lands 792 - y
    // points below the top edge: y = 720 comes out at pixel row 150.
    painter.translate(0, 792);
    painter.scale(1, -1);
    // Sharp corners, as printed boxes have.
    painter.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(box);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(rule);
    return image;
}

// Works in points from the top left, y down, so no flip is needed. On a Letter page with `points`
// 12 the baselines lie at 99 + 12 = 111, then 135, 159 and so on.
QImage scanOfPage(const QSizeF &pageSize, double dpi, const QStringList &lines, double points)
{
    const double scale = dpi / 72;
    QImage image(qRound(pageSize.width() * scale), qRound(pageSize.height() * scale), QImage::Format_Grayscale8);
    image.fill(Qt::white);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    QFont font(QStringLiteral("Helvetica"));
    // The painter is already scaled to points, so a font pixel is a point here. Font sizes are
    // whole: 11.5 gives a face of 12, while the line distance keeps 11.5.
    font.setPixelSize(qRound(points));
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPointF(pageSize.width() / 8, pageSize.height() / 8 + points * (1 + 2 * i)), lines.at(i));
    painter.end();
    return image;
}

QImage scanOfLines(const QStringList &lines, double degrees, int points)
{
    constexpr double scale = scanDPI / 72;
    QImage image = blankScan();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Turned counter-clockwise as shown: y runs down here.
    painter.translate(image.width() / 2.0, image.height() / 2.0);
    // QPainter turns clockwise for positive angles, hence the minus. The turn is made about the
    // picture's centre in pixels, before the scale to points.
    painter.rotate(-degrees);
    painter.translate(-image.width() / 2.0, -image.height() / 2.0);
    painter.scale(scale, scale);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(points);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) {
        const QPointF origin = lineOrigin(i);
        painter.drawText(QPointF(origin.x(), 792 - origin.y()), lines.at(i));
    }
    painter.end();
    return image;
}

// The result has the size of `area`, with its top left corner at (0, 0). Parts of `area` outside
// the drawing stay white, and a pixel exactly at `threshold` does not count as dark.
QImage darkPixels(const QImage &drawing, const QRect &area, int threshold)
{
    QImage dark(area.size(), QImage::Format_Grayscale8);
    dark.fill(255);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QPoint at = area.topLeft() + QPoint(x, y);
            if (drawing.valid(at) && qGray(drawing.pixel(at)) < threshold)
                dark.setPixel(x, y, qRgb(0, 0, 0));
        }
    return dark;
}

// Both pictures are compared pixel by pixel at the same coordinates over the size of `drawn`; ink
// beyond that size is not counted.
InkMatch matchWithInk(const QImage &drawn, const QImage &ink)
{
    InkMatch match;
    const auto isDark = [](const QImage &image, int x, int y) { return image.valid(x, y) && qGray(image.pixel(x, y)) < 128; };
    // Looks at the pixel and its eight neighbours, so a shift of one pixel from smoothing or
    // rounding still counts as on the ink.
    const auto nearInk = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (isDark(ink, x + dx, y + dy))
                    return true;
        return false;
    };
    int onInk = 0, across = 0, upDown = 0;
    const int w = drawn.width(), h = drawn.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            match.ink += isDark(ink, x, y);
            if (!isDark(drawn, x, y))
                continue;
            ++match.drawn;
            onInk += nearInk(x, y);
            // Instead of mirroring a picture, the mirrored position is looked up in the ink: in an
            // area 10 wide, a drawn pixel at x = 2 is compared with x = 7.
            across += nearInk(w - 1 - x, y);
            upDown += nearInk(x, h - 1 - y);
        }
    // With nothing drawn the shares stay 0, which also avoids dividing by zero.
    if (match.drawn > 0) {
        match.asDrawn = double(onInk) / match.drawn;
        match.mirroredAcross = double(across) / match.drawn;
        match.mirroredUpDown = double(upDown) / match.drawn;
    }
    return match;
}

} // namespace ocrtest
