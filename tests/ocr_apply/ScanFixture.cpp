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
    return value == double(qint64(value)) ? QByteArray::number(qint64(value)) : QByteArray::number(value, 'f', 4);
}

int addImagePage(RawPdfBuilder &pdf, int pages, const QImage &image, const QSizeF &pageSize, int rotate)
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
    const int content = pdf.addStream("q " + pdfNumber(pageSize.width()) + " 0 0 " + pdfNumber(pageSize.height())
                                      + " 0 0 cm /Im0 Do Q\n");
    pdf.set(page, "<< /Type /Page /Parent " + ledrintest::ref(pages) + " /MediaBox [0 0 "
                      + pdfNumber(pageSize.width()) + ' ' + pdfNumber(pageSize.height())
                      + "] /Resources << /XObject << /Im0 " + ledrintest::ref(picture) + " >> >> /Contents "
                      + ledrintest::ref(content) + (rotate ? " /Rotate " + QByteArray::number(rotate) : QByteArray())
                      + " >>");
    return page;
}

QByteArray scanDocument(const QList<QImage> &images, const QSizeF &pageSize, int rotate)
{
    RawPdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    QByteArray kids;
    for (const QImage &image : images)
        kids += ledrintest::ref(addImagePage(pdf, pages, image, pageSize, rotate)) + ' ';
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
    painter.translate(0, 792);
    painter.scale(1, -1);
    // Sharp corners, as printed boxes have.
    painter.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(box);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(rule);
    return image;
}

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
    QFont font(QStringLiteral("DejaVu Sans"));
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

} // namespace ocrtest
