/*
 * Checks the bitmap helpers on small images built in memory with known pixel values: the stored
 * form chosen for an image, round trips through the encoders, pixel reads, transparency, and
 * conversion to grey and 1 bit. Some of the functions tested change the image passed to them and
 * others return a new one, so several tests also look at the source afterwards. Equal cacheKey
 * values show that the very same image was handed back, not an equal copy. The builders write raw
 * scan lines, so each fits only the pixel layout it was written for.
 */
#include "graphics/RZImageRep.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QRegularExpression>

#include "support/TestSupport.h"

namespace {

// The compression tag (259) of a TIFF's first directory, 0 when absent.
int tiffCompression(const QByteArray &tiff)
{
    // The header takes 8 bytes; -1 keeps data that is too short apart from a missing tag.
    if (tiff.size() < 8)
        return -1;
    // A TIFF starts with II for little-endian or MM for big-endian, and all its numbers follow
    // that order.
    const bool little = tiff.startsWith("II");
    const auto u16 = [&](qsizetype at) -> quint32 {
        const auto b0 = quint8(tiff.at(at)), b1 = quint8(tiff.at(at + 1));
        return little ? (b0 | b1 << 8) : (b0 << 8 | b1);
    };
    // Joins two 16-bit halves, the low one first in little-endian files: 08 00 00 00 gives 8.
    const auto u32 = [&](qsizetype at) -> quint32 {
        return little ? (u16(at) | u16(at + 2) << 16) : (u16(at) << 16 | u16(at + 2));
    };
    // Bytes 4 to 7 hold the offset of the first directory, which starts with a 2-byte entry count.
    const qsizetype ifd = u32(4);
    const quint32 entries = u16(ifd);
    for (quint32 i = 0; i < entries; ++i) {
        // Entries are 12 bytes each. With the directory at 8, the third entry (i = 2) starts at 8
        // + 2 + 24 = 34.
        const qsizetype entry = ifd + 2 + 12 * i;
        // The value field starts 8 bytes into the entry. A short value sits at its front in both
        // byte orders, so a 16-bit read is enough.
        if (u16(entry) == 259)
            return int(u16(entry + 8));
    }
    return 0;
}

// A smooth colour ramp, the kind of picture JPEG keeps well.
QImage photo(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, QImage::Format_RGB32);
    // Red stays within 40 to 189, green within 60 to 179 and blue within 101 to 200, so no channel
    // clips.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(40 + x * 150 / w, 60 + y * 120 / h, 200 - (x + y) * 100 / (w + h)));
    // The ramp is painted in RGB32 and converted last, so all formats show the same picture.
    return image.convertToFormat(format);
}

// Builds a one-row image with a byte per pixel. Values must lie in 0 to 255, because the cast
// drops higher bits.
QImage greyRow(std::initializer_list<int> values)
{
    QImage image(int(values.size()), 1, QImage::Format_Grayscale8);
    int x = 0;
    for (int v : values)
        image.scanLine(0)[x++] = uchar(v);
    return image;
}

bool whiteAt(const QImage &mono, int x, int y)
{
    // Reads the index, not the colour, so it suits 1-bit images whose colour table has white at 1.
    return mono.pixelIndex(x, y) == 1;
}

// 72 dpi (as near as whole dots per meter come), so points ≈ pixels.
QImage at72dpi(QImage image)
{
    // The image is taken by value, so the caller's copy keeps its own resolution.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
}

QImage rgba(int w, int h, QColor fill)
{
    // In a premultiplied layout the fill stores colour times alpha: blue 255 at alpha 128 becomes
    // 128.
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    image.fill(fill);
    return image;
}

// Writes the four bytes as given, in R, G, B, A order and without premultiplying. For images from
// rgba() the caller must therefore keep each colour byte at or below the alpha, as in (100, 50,
// 25, 128).
void setRgba(QImage &image, int x, int y, uchar r, uchar g, uchar b, uchar a = 255)
{
    uchar *p = image.scanLine(y) + x * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

} // namespace

TEST(RZImageRep, StoredFormFollowsTheKindOfBitmap)
{
    QImage mono(20, 10, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    // The alpha channel is there but unused; its presence alone is enough for TIFF.
    QImage opaqueArgb(8, 8, QImage::Format_ARGB32);
    opaqueArgb.fill(qRgba(10, 20, 30, 255));
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(90);
    QImage indexed = photo(8, 8).convertToFormat(QImage::Format_Indexed8);
    QImage grey16(8, 8, QImage::Format_Grayscale16);
    grey16.fill(QColor(70, 70, 70));
    // JPEG has no room for more than 65500 pixels a side: the writer refuses.
    QImage tooWideForJpeg = photo(65501, 1);

    struct Case {
        const char *name;
        QImage image;
        rzimagerep::StoredForm form;
        const char *magic;
        const char *extension;
    };
    // 1-bit images become PDF. Images with an alpha channel or 8 bits a pixel become TIFF. The
    // other opaque ones become JPEG, with TIFF as the way out when the JPEG writer refuses.
    const Case cases[] = {
        {"1-bit", mono, rzimagerep::StoredForm::PDF, "%PDF-", "pdf"},
        {"alpha, all opaque", opaqueArgb, rzimagerep::StoredForm::TIFF, "II", "tiff"},
        {"RGBA half transparent", rgba(4, 4, QColor(0, 0, 255, 128)), rzimagerep::StoredForm::TIFF, "II", "tiff"},
        {"8-bit grey", grey, rzimagerep::StoredForm::TIFF, "II", "tiff"},
        {"8-bit indexed", indexed, rzimagerep::StoredForm::TIFF, "II", "tiff"},
        {"16-bit grey", grey16, rzimagerep::StoredForm::JPEG, "\xFF\xD8", "jpg"},
        {"16-bit RGB", photo(8, 8, QImage::Format_RGB16), rzimagerep::StoredForm::JPEG, "\xFF\xD8", "jpg"},
        {"24-bit RGB", photo(8, 8, QImage::Format_RGB888), rzimagerep::StoredForm::JPEG, "\xFF\xD8", "jpg"},
        {"32-bit RGB", photo(8, 8), rzimagerep::StoredForm::JPEG, "\xFF\xD8", "jpg"},
        {"JPEG fails", tooWideForJpeg, rzimagerep::StoredForm::TIFF, "II", "tiff"},
        {"null", QImage(), rzimagerep::StoredForm::None, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rzimagerep::StoredForm form = rzimagerep::StoredForm::None;
        const QByteArray data = rzimagerep::getImageData(c.image, &form);
        EXPECT_EQ(form, c.form);
        EXPECT_TRUE(data.startsWith(c.magic));
        // Data is empty exactly when no form was chosen.
        EXPECT_EQ(data.isEmpty(), c.form == rzimagerep::StoredForm::None);
        if (form == rzimagerep::StoredForm::TIFF) {
            EXPECT_EQ(tiffCompression(data), 5); // LZW
        }
        // The extension has to follow the form really stored: the too wide image must give tiff
        // although its pixel format would suit JPEG.
        EXPECT_EQ(rzimagerep::getImageFileExtension(c.image), QString::fromLatin1(c.extension));
    }
}

TEST(RZImageRep, OneBitBitmapBecomesAOnePagePdfOfItsPixelFrame)
{
    QImage mono(30, 12, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(0);
    // The form argument can be left out when the caller doesn't need it.
    const QByteArray pdf = rzimagerep::getImageData(mono);
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // The newline in the pattern keeps the page tree's /Pages entry from being counted.
    EXPECT_EQ(pdf.count("/Type /Page\n"), 1);
    // One pixel becomes one PDF unit, so the box is 30 by 12. The pattern also accepts decimals
    // such as 30.0.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/MediaBox \\[0 0 30(\\.0+)? 12(\\.0+)?\\]"))
                    .match(QString::fromLatin1(pdf))
                    .hasMatch());
    // Kept as a 1-bit image, not widened to grey or colour.
    EXPECT_TRUE(pdf.contains("/BitsPerComponent 1"));
}

TEST(RZImageRep, TiffRoundTripsKeepEveryPixel)
{
    QImage halfAlpha = rgba(5, 3, QColor(0, 0, 0, 0));
    setRgba(halfAlpha, 1, 1, 100, 50, 25, 128);
    setRgba(halfAlpha, 4, 2, 255, 255, 255, 255);
    QImage grey(7, 5, QImage::Format_Grayscale8);
    // The last pixel is 6 · 37 + 4 · 11 = 266, which wraps to 10 in a byte.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            grey.scanLine(y)[x] = uchar(x * 37 + y * 11);
    QImage argb = photo(9, 4, QImage::Format_ARGB32);
    argb.setPixel(3, 3, qRgba(1, 2, 3, 4));
    const QImage wide = photo(65501, 1);

    // All five are stored as TIFF, the wide one because JPEG refuses it. LZW loses nothing, so
    // equality can be exact.
    for (const QImage &image : {halfAlpha, grey, argb, photo(6, 6, QImage::Format_Indexed8), wide}) {
        SCOPED_TRACE(image.format());
        const QImage back = QImage::fromData(rzimagerep::getImageData(image));
        // Stops here on unreadable data, as the checks below would say little about a null image.
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), image.size());
        // Compared as drawn: the reader hands alpha back premultiplied, which
        // drops the colour of nearly transparent pixels that nothing shows.
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(RZImageRep, JpegRoundTripStaysCloseToThePicture)
{
    const QImage image = photo(64, 48);
    rzimagerep::StoredForm form {};
    const QImage back = QImage::fromData(rzimagerep::getImageData(image, &form)).convertToFormat(QImage::Format_RGB32);
    // Without this check a lossless TIFF would pass the limits below and prove nothing about JPEG.
    ASSERT_EQ(form, rzimagerep::StoredForm::JPEG);
    ASSERT_EQ(back.size(), image.size());
    int worst = 0;
    double total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y), b = back.pixel(x, y);
            // Channels are compared one by one, so an error in one cannot cancel an error in
            // another.
            for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                worst = std::max(worst, std::abs(d));
                total += std::abs(d);
            }
        }
    }
    // One limit catches a single bad spot, the other a slight shift of the whole picture, averaged
    // over 64 · 48 · 3 = 9216 values.
    EXPECT_LE(worst, 12);
    EXPECT_LT(total / (image.width() * image.height() * 3), 2.0);
}

TEST(RZImageRep, ColourAdjustmentMakesOnlyDeepNonRgbImagesRgba)
{
    QImage grey16(4, 2, QImage::Format_Grayscale16);
    grey16.fill(QColor(100, 100, 100));
    grey16.setDotsPerMeterX(11811); // 300 dpi
    grey16.setDotsPerMeterY(11811);
    QByteArray greyData;
    {
        // The inner scope closes the buffer before its bytes are used.
        QBuffer buffer(&greyData);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "tiff").write(grey16));
    }
    const QImage adjusted = rzimagerep::colorAdjustedImageRepFromData(grey16, greyData);
    EXPECT_EQ(adjusted.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(adjusted.pixelColor(2, 1).rgba(), qRgba(100, 100, 100, 255));
    // The resolution has to survive the conversion, or the image would change its size in points.
    EXPECT_EQ(adjusted.dotsPerMeterX(), 11811);

    const QImage rgb = photo(4, 4);
    // An RGB image needs no adjustment and comes back as the same object.
    EXPECT_EQ(rzimagerep::colorAdjustedImageRepFromData(rgb, rzimagerep::tiffData(rgb)).cacheKey(), rgb.cacheKey());
    const QImage grey8 = grey16.convertToFormat(QImage::Format_Grayscale8);
    // The depth of the image decides, not that of the data: 8-bit grey is left alone even though
    // the data holds 16-bit grey.
    EXPECT_EQ(rzimagerep::colorAdjustedImageRepFromData(grey8, greyData).cacheKey(), grey8.cacheKey());
    // Data that cannot be decoded leaves the image as it was.
    EXPECT_EQ(rzimagerep::colorAdjustedImageRepFromData(grey16, "not an image").cacheKey(), grey16.cacheKey());

    // From a file: the path is let go only when the file's data was used.
    const QString file = ledrintest::makeTempDir() + QStringLiteral("/grey.tiff");
    {
        // The scope closes the file, so all bytes are on disk before it is read by path.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(greyData);
    }
    QString path = file;
    // The path is passed by pointer because the call may clear it; it is set again before the next
    // check.
    EXPECT_EQ(rzimagerep::colorAdjustedImageRep(grey16, &path).format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_TRUE(path.isEmpty());
    path = file;
    const QImage withAlpha = rgba(2, 2, Qt::red);
    EXPECT_EQ(rzimagerep::colorAdjustedImageRep(withAlpha, &path).cacheKey(), withAlpha.cacheKey());
    EXPECT_EQ(path, file);
    EXPECT_EQ(rzimagerep::colorAdjustedImageRep(grey8, &path).cacheKey(), grey8.cacheKey());
    EXPECT_EQ(path, file);
}

TEST(RZImageRep, PixelReadsClampAndHonourTheFormat)
{
    // 4 × 2 pixels shown at 8 × 4 points: each pixel is 2 points wide.
    QImage image(4, 2, QImage::Format_ARGB32);
    // Red tells the column (0, 60, 120, 180) and green the row (0, 200), so a read shows which
    // pixel it hit.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgba(x * 60, y * 200, 7, 255));
    image.setDotsPerMeterX(1417); // 36 dpi
    image.setDotsPerMeterY(1417);
    const QSizeF points = rzimagerep::size(image);
    EXPECT_NEAR(points.width(), 8, 0.01);
    EXPECT_NEAR(points.height(), 4, 0.01);

    struct Case {
        QPointF point;
        int column, row;
    };
    // A point is divided by the 2-point pixel size, rounded to the nearest pixel and clamped to
    // the image. So 3.2 / 2 = 1.6 gives column 2, and 0.9 / 2 = 0.45 gives column 0. For x = 7.9
    // the result 3.95 rounds to 4 and is clamped to 3.
    for (const Case &c : {Case {{0, 0}, 0, 0}, Case {{0.9, 0.9}, 0, 0}, Case {{1.1, 0.9}, 1, 0}, Case {{3.2, 1.2}, 2, 1},
                          Case {{-50, -50}, 0, 0}, Case {{100, 100}, 3, 1}, Case {{7.9, -3}, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        uchar r = 0, g = 0, b = 0, a = 0;
        ASSERT_TRUE(rzimagerep::pixelValueAtPoint(image, c.point, &r, &g, &b, &a));
        EXPECT_EQ(r, c.column * 60);
        EXPECT_EQ(g, c.row * 200);
        EXPECT_EQ(b, 7);
        EXPECT_EQ(a, 255);
    }

    // An 8-bit grey bitmap has one byte a pixel: the read gives that grey,
    // not three bytes of its neighbours.
    const QImage grey = at72dpi(greyRow({10, 20, 30}));
    uchar r = 0, g = 0, b = 0, a = 0, v = 0;
    // At 72 dpi a point is a pixel, so x = 2 reads the third value, with alpha filled in as 255.
    ASSERT_TRUE(rzimagerep::pixelValueAtPoint(grey, QPointF(2, 0), &r, &g, &b, &a));
    EXPECT_EQ(std::vector<int>({r, g, b, a}), std::vector<int>({30, 30, 30, 255}));
    ASSERT_TRUE(rzimagerep::grayscaleValueAtPoint(grey, QPointF(1, 0), &v));
    EXPECT_EQ(v, 20);
    // A null image has no pixel to clamp to, so the read reports failure.
    EXPECT_FALSE(rzimagerep::pixelValueAtPoint(QImage(), QPointF(), &r, &g, &b, &a));
}

TEST(RZImageRep, ColourBecomesTransparentWithinTheWeightedTolerance)
{
    // Distances against (100, 100, 100) with weights 3, 4 and 2.
    struct Case {
        const char *name;
        uchar r, g, b;
        float tolerance;
        bool transparent;
    };
    // A pixel matches when 3·dr² + 4·dg² + 2·db² is strictly less than the squared tolerance. That
    // is why tolerance 0 does not even match the colour itself: 0 < 0 is false.
    const Case cases[] = {
        {"the colour itself, tolerance 0", 100, 100, 100, 0, false},
        {"the colour itself", 100, 100, 100, 1, true},
        {"green exactly at the tolerance", 100, 115, 100, 30, false}, // 4·15² = 900 = 30²
        {"green just inside", 100, 114, 100, 30, true},
        {"red weighs 3", 117, 100, 100, 30, true},                    // 3·17² = 867
        {"red just outside", 118, 100, 100, 30, false},               // 3·18² = 972
        {"blue weighs 2", 100, 100, 121, 30, true},                   // 2·21² = 882
        {"all three", 110, 110, 110, 30, false},                      // 9·100 = 900
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first pixel stays black as a control: its distance is 9 · 100² = 90000, far above
        // 900.
        QImage image = rgba(2, 1, Qt::black);
        setRgba(image, 1, 0, c.r, c.g, c.b);
        rzimagerep::makeColorTransparentWithRed(image, 100, 100, 100, c.tolerance);
        const uchar *p = image.constScanLine(0) + 4;
        // All four bytes must be 0, since a premultiplied pixel without alpha can hold no colour.
        EXPECT_EQ(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0, c.transparent);
        EXPECT_EQ(image.constScanLine(0)[3], 255); // black is far away
    }

    // A bitmap in another layout is brought into RGBA rather than misread.
    QImage argb(3, 1, QImage::Format_ARGB32);
    argb.fill(qRgb(0, 0, 255));
    argb.setPixel(1, 0, qRgb(255, 0, 0));
    rzimagerep::makeColorTransparentWithRed(argb, 255, 0, 0, 10);
    // The conversion happens in the caller's image, whose format has changed after the call.
    EXPECT_EQ(argb.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(argb.pixelColor(1, 0).alpha(), 0);
    EXPECT_EQ(argb.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(argb.pixelColor(2, 0), QColor(0, 0, 255));
}

TEST(RZImageRep, AlphaTwoValuesAndBlackShare)
{
    QImage argb(3, 3, QImage::Format_ARGB32);
    argb.fill(qRgba(10, 10, 10, 255));
    EXPECT_FALSE(rzimagerep::reallyHasAlpha(argb));
    // One pixel a single step below opaque is enough, even the last one in the image.
    argb.setPixel(2, 2, qRgba(10, 10, 10, 254));
    EXPECT_TRUE(rzimagerep::reallyHasAlpha(argb));
    QImage rgbaImage = rgba(3, 3, Qt::white);
    EXPECT_FALSE(rzimagerep::reallyHasAlpha(rgbaImage));
    setRgba(rgbaImage, 0, 2, 0, 0, 0, 0);
    EXPECT_TRUE(rzimagerep::reallyHasAlpha(rgbaImage));
    EXPECT_FALSE(rzimagerep::reallyHasAlpha(photo(3, 3)));
    QImage indexed(2, 1, QImage::Format_Indexed8);
    // A transparent entry in the colour table counts only once a pixel uses it.
    indexed.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 255, 255)});
    indexed.fill(1);
    EXPECT_FALSE(rzimagerep::reallyHasAlpha(indexed));
    indexed.setPixel(0, 0, 0);
    EXPECT_TRUE(rzimagerep::reallyHasAlpha(indexed));

    QImage blackWhite = greyRow({0, 255, 255, 0, 0});
    EXPECT_TRUE(rzimagerep::isBitmapReally(blackWhite));
    // One value other than 0 and 255 ends the black and white status.
    blackWhite.scanLine(0)[2] = 128;
    EXPECT_FALSE(rzimagerep::isBitmapReally(blackWhite));

    // The plain share of zero bytes: 30 of 100 is 0.3, and 60 of 100 is 0.6
    // (not rounded up to 1 as a reciprocal of the integer ratio would).
    QImage hundred(10, 10, QImage::Format_Grayscale8);
    hundred.fill(200);
    // Blackens whole rows from the top: i / 10 is the row and i % 10 the column.
    for (int i = 0; i < 30; ++i)
        hundred.scanLine(i / 10)[i % 10] = 0;
    EXPECT_FLOAT_EQ(rzimagerep::proportionBlack(hundred), 0.3f);
    for (int i = 30; i < 60; ++i)
        hundred.scanLine(i / 10)[i % 10] = 0;
    EXPECT_FLOAT_EQ(rzimagerep::proportionBlack(hundred), 0.6f);
    // A null image has no bytes to divide by and gives 0.
    EXPECT_FLOAT_EQ(rzimagerep::proportionBlack(QImage()), 0.0f);
}

TEST(RZImageRep, ScreenshotWhiteBecomesTransparent)
{
    QImage shot(3, 1, QImage::Format_RGB32);
    // White means that all three channels are above 245. The first pixel passes with 246 as its
    // lowest; the second fails on red alone, at exactly 245.
    shot.setPixel(0, 0, qRgb(246, 250, 255));
    shot.setPixel(1, 0, qRgb(245, 255, 255));
    shot.setPixel(2, 0, qRgb(12, 34, 56));
    const QImage result = rzimagerep::bitmapWithWhiteTransparentInScreenshot(shot);
    // This layout is not premultiplied, so the cleared pixel can keep 255, 255, 255 next to an
    // alpha of 0.
    ASSERT_EQ(result.format(), QImage::Format_RGBA8888);
    const uchar *p = result.constScanLine(0);
    EXPECT_EQ(std::vector<int>(p, p + 12), std::vector<int>({255, 255, 255, 0, 245, 255, 255, 255, 12, 34, 56, 255}));
}

TEST(RZImageRep, GreyAndOneBitConversion)
{
    // Grey: drawn over white, so transparency becomes white; colours by
    // their luminance (blue darkest, green lightest).
    QImage colour = rgba(5, 1, Qt::transparent);
    // The row now reads transparent, blue, black, red, green; the checks below refer to these
    // positions.
    setRgba(colour, 1, 0, 0, 0, 255);
    setRgba(colour, 2, 0, 0, 0, 0);
    setRgba(colour, 3, 0, 255, 0, 0);
    setRgba(colour, 4, 0, 0, 255, 0);
    colour.setDotsPerMeterX(5000);
    const QImage grey = rzimagerep::convertToGrayScale(colour);
    ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(grey.dotsPerMeterX(), 5000);
    const uchar *g = grey.constScanLine(0);
    EXPECT_EQ(g[0], 255);
    EXPECT_EQ(g[2], 0);
    // Blue is the darkest of the three colours but must still differ from black.
    EXPECT_GT(g[1], 20);
    EXPECT_LT(g[1], g[3]);
    EXPECT_LT(g[3], g[4]);
    EXPECT_LT(g[4], 255);

    // 1 bit: 128 and above are white, the leftmost pixel in the high bit.
    const QImage row = greyRow({127, 128, 0, 255, 200, 0, 0, 0, 129});
    const QImage mono = rzimagerep::convertToBitmap(row);
    ASSERT_EQ(mono.format(), QImage::Format_Mono);
    EXPECT_EQ(mono.color(0), qRgb(0, 0, 0));
    EXPECT_EQ(mono.color(1), qRgb(255, 255, 255));
    // Read from the left, the bits are 127 black, 128 white, 0 black, 255 and 200 white, then
    // three black.
    EXPECT_EQ(mono.constScanLine(0)[0], 0b01011000);
    // Only the high bit belongs to a pixel; the other seven are padding and are masked out.
    EXPECT_EQ(mono.constScanLine(0)[1] & 0x80, 0x80);

    // Colour and 1-bit sources go through grey: a 1-bit source keeps its pixels.
    const QImage again = rzimagerep::convertToBitmap(mono);
    for (int x = 0; x < row.width(); ++x)
        EXPECT_EQ(whiteAt(again, x, 0), whiteAt(mono, x, 0)) << x;
    // The transparent pixel turns white on the way through grey, while blue and black fall below
    // 128.
    const QImage fromColour = rzimagerep::convertToBitmap(colour);
    EXPECT_TRUE(whiteAt(fromColour, 0, 0));
    EXPECT_FALSE(whiteAt(fromColour, 1, 0));
    EXPECT_FALSE(whiteAt(fromColour, 2, 0));
}

TEST(RZImageRep, DitheringSpreadsTheErrorToTheNeighbours)
{
    // A light pixel pushes its neighbour darker, a dark one lighter.
    struct Case {
        std::initializer_list<int> row;
        bool plainSecond, ditheredSecond;
    };
    // With the cut at 128, 60 turns black and leaves 60 over, of which 125 needs at least 3 to
    // turn white. 200 turns white and leaves 55 too little; 140 stays white, so it takes over at
    // most 12 of that. In the last case 255 leaves no error and 128 stays white.
    for (const Case &c : {Case {{200, 125}, false, false}, Case {{60, 125}, false, true},
                          Case {{200, 140}, true, true}, Case {{255, 128}, true, true}}) {
        const QImage row = greyRow(c.row);
        EXPECT_EQ(whiteAt(rzimagerep::convertToBitmap(row), 1, 0), c.plainSecond) << *c.row.begin();
        EXPECT_EQ(whiteAt(rzimagerep::convertToBitmapDither(row), 1, 0), c.ditheredSecond) << *c.row.begin();
        EXPECT_EQ(row.constScanLine(0)[1], *(c.row.begin() + 1)); // the source is left alone
    }

    // A mid-grey field becomes a mix; black and white fields stay as they are.
    QImage field(40, 40, QImage::Format_Grayscale8);
    // 100 is below the cut, so the plain conversion gives no white at all. Dithering should keep
    // the average brightness: 100 / 255 of 1600 pixels is about 627, between the limits of 320 and
    // 800.
    field.fill(100);
    const QImage plain = rzimagerep::convertToBitmap(field);
    const QImage dithered = rzimagerep::convertToBitmapDither(field);
    int plainWhite = 0, ditheredWhite = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            plainWhite += whiteAt(plain, x, y);
            ditheredWhite += whiteAt(dithered, x, y);
        }
    EXPECT_EQ(plainWhite, 0);
    EXPECT_GT(ditheredWhite, 1600 * 0.2);
    EXPECT_LT(ditheredWhite, 1600 * 0.5);
    for (int value : {0, 255}) {
        QImage flat(9, 9, QImage::Format_Grayscale8);
        flat.fill(value);
        // Dithering works in place, so it gets a deep copy and the original remains for
        // comparison. Pure black and pure white leave no error to spread.
        QImage copy = flat.copy();
        EXPECT_TRUE(rzimagerep::dither(copy));
        EXPECT_EQ(copy, flat);
    }
    QImage colour = photo(2, 2);
    // Only grey images are dithered here; a colour image is refused with false.
    EXPECT_FALSE(rzimagerep::dither(colour));
}

TEST(RZImageRep, ByteOperationsAndTopLineTransitions)
{
    // The cut lies between 216 and 217, so these two neighbours part to 0 and 255.
    QImage row = greyRow({0, 216, 217, 255, 10});
    rzimagerep::forceAdjustContrastGrayscale(row);
    EXPECT_EQ(std::vector<int>(row.constScanLine(0), row.constScanLine(0) + 5), std::vector<int>({0, 0, 255, 255, 0}));
    // This works on the result of the contrast step in the same image, so the order of the two
    // calls matters.
    rzimagerep::invert(row);
    EXPECT_EQ(std::vector<int>(row.constScanLine(0), row.constScanLine(0) + 5),
              std::vector<int>({255, 255, 0, 0, 255}));

    // Rows from the bottom: the top edge at y + height = 2 of a 3-row image
    // is the first row in memory.
    QImage grid = at72dpi(QImage(6, 3, QImage::Format_Grayscale8));
    grid.fill(255);
    // Neighbours differ at 0–255, 255–0, 0–255 and 255–0, which makes four transitions; the equal
    // pair in the middle adds none.
    const uchar top[] = {0, 255, 0, 0, 255, 0};
    std::copy(std::begin(top), std::end(top), grid.scanLine(0));
    EXPECT_EQ(rzimagerep::numberOfTransitionsInTopLineOfRect(grid, QRectF(0, 0, 6, 2)), 4);
    // One point lower, the top edge falls on the middle row, which is all white.
    EXPECT_EQ(rzimagerep::numberOfTransitionsInTopLineOfRect(grid, QRectF(0, 0, 6, 1)), 0);
    // From x = 2 to 3.9 only pixels 2 and 3 are covered, both black. The changes at either side of
    // them lie outside the rectangle and do not count.
    EXPECT_EQ(rzimagerep::numberOfTransitionsInTopLineOfRect(grid, QRectF(2, 0, 1.9, 2)), 0);
    // A rectangle reaching past the right edge counts within the row only.
    EXPECT_EQ(rzimagerep::numberOfTransitionsInTopLineOfRect(grid, QRectF(3, 0, 50, 2)), 2);
}
