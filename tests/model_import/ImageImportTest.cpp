#include "ImportFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZDocumentImport.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>

using namespace importtest;

namespace {

QImage filled(const QSize &size, QImage::Format format, const QColor &color)
{
    QImage image(size, format);
    if (format == QImage::Format_Mono) {
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        image.fill(color == Qt::black ? 0 : 1);
    } else {
        image.fill(color);
    }
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The colour at a point of a page (fractions of its width and height from
// the top left) as the engine draws it.
QColor colorAt(const KWPDFPage &page, double x = 0.5, double y = 0.5)
{
    const QImage image = page.image(1.0);
    return image.isNull() ? QColor() : image.pixelColor(int(image.width() * x), int(image.height() * y));
}

// A 1-bit bitmap, black on its left half and white on its right.
QImage halfBlack(const QSize &size)
{
    QImage image(size, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixel(x, y, 0);
    return image;
}

void expectColorNear(const QColor &actual, const QColor &expected)
{
    EXPECT_NEAR(actual.red(), expected.red(), 3) << qPrintable(actual.name());
    EXPECT_NEAR(actual.green(), expected.green(), 3) << qPrintable(actual.name());
    EXPECT_NEAR(actual.blue(), expected.blue(), 3) << qPrintable(actual.name());
}

} // namespace

TEST(ImageImport, MultiPageTiffGivesOnePagePerBitmapInOrder)
{
    // Three bitmaps of different kinds, sizes and resolutions.
    const QByteArray tiff = multiPageTiff({
        {filled({200, 100}, QImage::Format_RGB888, QColor(220, 30, 40)), 72},
        {filled({100, 300}, QImage::Format_Grayscale8, QColor(128, 128, 128)), 144},
        {halfBlack({64, 48}), 72, true},
    });
    ASSERT_FALSE(tiff.isEmpty());

    const std::optional<QByteArray> pdf = RZDocumentImport::makePDFDataFromImageData(tiff);
    ASSERT_TRUE(pdf.has_value());
    const KWPDFDocument::Ptr document = KWPDFDocument::initWithData(*pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 3);

    const QSizeF sizes[] = {{200, 100}, {50, 150}, {64, 48}};
    const QColor colors[] = {QColor(220, 30, 40), QColor(128, 128, 128), Qt::black};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto page = document->pageAtIndex(i);
        EXPECT_DOUBLE_EQ(page->mediaBox().width(), sizes[i].width());
        EXPECT_DOUBLE_EQ(page->mediaBox().height(), sizes[i].height());
        expectColorNear(colorAt(*page, 0.25), colors[i]);
    }
    // The 1-bit page keeps its black and white where they were.
    expectColorNear(colorAt(*document->pageAtIndex(2), 0.75), Qt::white);
}

TEST(ImageImport, SingleImageGivesOnePageOfItsSizeInPoints)
{
    // Blue on the left, transparent on the right; 200 dpi as a PNG stores it.
    QImage image = filled({101, 80}, QImage::Format_ARGB32, Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 50; ++x)
            image.setPixelColor(x, y, QColor(20, 60, 200));
    image.setDotsPerMeterX(7874);
    image.setDotsPerMeterY(7874);
    const std::optional<QByteArray> pdf = RZDocumentImport::makePDFDataFromImageData(png(image));
    ASSERT_TRUE(pdf.has_value());
    const KWPDFDocument::Ptr document = KWPDFDocument::initWithData(*pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 1);
    // Not rounded to whole points.
    EXPECT_NEAR(document->pageAtIndex(0)->mediaBox().width(), 101 * 72.0 / 200, 1e-4);
    EXPECT_NEAR(document->pageAtIndex(0)->mediaBox().height(), 80 * 72.0 / 200, 1e-4);
    expectColorNear(colorAt(*document->pageAtIndex(0), 0.25), QColor(20, 60, 200));
    expectColorNear(colorAt(*document->pageAtIndex(0), 0.75), Qt::white); // the paper shows through
    EXPECT_FALSE(pdf->contains("/DCTDecode")); // bitmaps are kept losslessly

    // A 72-dpi scan stays exactly its pixel size in points, although the
    // resolution is kept as 2835 dots per meter.
    QImage scan = filled({612, 792}, QImage::Format_Grayscale8, Qt::white);
    scan.setDotsPerMeterX(2835);
    scan.setDotsPerMeterY(2835);
    const std::optional<QByteArray> scanPdf = RZDocumentImport::makePDFDataFromImageData(png(scan));
    ASSERT_TRUE(scanPdf.has_value());
    const KWPDFDocument::Ptr scanDocument = KWPDFDocument::initWithData(*scanPdf);
    ASSERT_TRUE(scanDocument);
    EXPECT_EQ(scanDocument->pageAtIndex(0)->mediaBox(), QRectF(0, 0, 612, 792));
}

TEST(ImageImport, DataThatIsNoImageIsLeftToThePdfReader)
{
    int blankPagesAsked = 0;
    const auto blank = [&] {
        ++blankPagesAsked;
        return QByteArray("%PDF-blank");
    };
    EXPECT_FALSE(RZDocumentImport::makePDFDataFromImageData("%PDF-1.4\n1 0 obj\n", blank).has_value());
    EXPECT_FALSE(RZDocumentImport::makePDFDataFromImageData({}, blank).has_value());
    // A PNG signature with nothing after it is no readable image either.
    EXPECT_FALSE(RZDocumentImport::makePDFDataFromImageData(QByteArray("\x89PNG\r\n\x1a\n", 8), blank).has_value());
    EXPECT_EQ(blankPagesAsked, 0);
}

// A picture larger than Qt decodes in memory was read as no picture, then
// refused as "not a PDF document": it is refused as too large, naming its
// size.
TEST(ImageImport, APictureTooLargeToDecodeIsRefusedAsTooLarge)
{
    const QByteArray huge = ledrintest::blackPng(20000, 20000);
    ASSERT_LT(huge.size(), 4 << 20);
    platform::Error error;
    EXPECT_FALSE(RZDocumentImport::makePDFDataFromImageData(huge, {}, &error).has_value());
    EXPECT_EQ(error.code(), platform::Error::FileReadTooLarge);
    EXPECT_EQ(error.domain(), RZDocumentImportErrorDomain);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("too large"))) << qPrintable(error.localizedDescription());
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("20000 × 20000")))
        << qPrintable(error.localizedFailureReason());
    // One that Qt decodes opens as before, and data that is no picture says nothing.
    platform::Error none;
    EXPECT_TRUE(RZDocumentImport::makePDFDataFromImageData(ledrintest::blackPng(300, 200), {}, &none).has_value());
    EXPECT_FALSE(RZDocumentImport::makePDFDataFromImageData("%PDF-1.4\n", {}, &none).has_value());
    EXPECT_TRUE(none.isNull());
}

// A picture cut short was read as no picture, then refused as "not a PDF
// document": it is refused as a damaged picture.
TEST(ImageImport, APictureCutShortIsRefusedAsDamaged)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QByteArray whole = png(image);
    platform::Error error;
    EXPECT_FALSE(RZDocumentImport::makePDFDataFromImageData(whole.left(whole.size() / 2), {}, &error).has_value());
    EXPECT_EQ(error.code(), platform::Error::FileReadCorruptFile);
    EXPECT_EQ(error.domain(), RZDocumentImportErrorDomain);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The picture is damaged or incomplete."));
}
