/*
 * Tests recognised text on PDF pages from end to end: the picture made of a page for recognition,
 * the invisible text layer laid from the result, and the form fields made from detected boxes. The
 * tests build a small PDF in memory, open it, act on its first page, then read the page back
 * through the engine's text, drawing or dictionary entries. Where the saved file matters, it is
 * also given to qpdf, Poppler, pdftotext or mutool, so that the engine is not the only judge of
 * its own output. Places come in two spaces, the page as shown and the engine's own, and they part
 * on turned pages.
 */
#include "ScanFixture.h"

#include "edits/EditsTestSupport.h"

#include "kwpdf/KWPDFDisplayList.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFOCRLayer.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFTextPage.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/RZPDFPageOCRImage.h"
#include "model/edits/RZPDFOCRLayerEdit.h"
#include "model/edits/RZPDFPageTextEdit.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "model/imprints/RZPDFImprint.h"
#include "ocr/KWPDFOCRView.h"
#include "ocr/OCRTextMeasurer.h"
#include "ocr/RZPDFDocDisplayOCR.h"
#include "ocr/RZPDFDocDisplayOCRCorrection.h"
#include "platform/DocumentController.h"
#include "platform/UndoManager.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/PdfTextTools.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <QPainter>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using ledrin::OCRFormItem;
using ledrin::OCRTextMeasurer;
using ledrin::OCRTextRun;

using ledrintest::PdfFixtureBuilder;

namespace {

using editstest::open;
using editstest::saved;

// The string is read from the page as it stands, so tests call this again after each edit instead
// of keeping an earlier result.
QString pageText(const RZPDFPagePtr &page)
{
    page->pdfPage()->prepareForSelection();
    return page->pdfPage()->pageString();
}

// A value as written, references as numbers.
QString described(const KWPDFObject &value)
{
    // A reference is written as its number and not followed, so object 12 gives "12R". That ends
    // the recursion at indirect objects, and it means two equal descriptions name the same objects
    // without saying that their contents are equal.
    switch (value.objectType()) {
    case KWPDFObject::Reference:
        return QString::number(value.objectNumber()) + QStringLiteral("R");
    case KWPDFObject::Array: {
        QString out = QStringLiteral("[");
        for (const KWPDFObject &item : value.arrayValue())
            out += described(item) + ' ';
        return out + ']';
    }
    case KWPDFObject::Dictionary: {
        QString out = QStringLiteral("<<");
        // Entries are written in the order the dictionary gives them, so two descriptions match
        // only when that order matches too.
        for (const auto &[key, item] : value.entries())
            out += '/' + QString::fromLatin1(key) + ' ' + described(item) + ' ';
        return out + QStringLiteral(">>");
    }
    default:
        return KWPDFStringValueOf(value);
    }
}

// The page dictionary's /Contents and /Resources as written.
QString pageEntries(const RZPDFPagePtr &page)
{
    // The dictionary is looked up by object number on each call, so a string taken after an edit
    // shows the entries of that moment. The tests compare drawings as well, because a stream
    // reached by reference could change without changing this string.
    const auto engine = page->pdfPage();
    const KWPDFObject dictionary = engine->document()->objectWithNumber(engine->pageObjectNumber());
    return described(dictionary.objectForKey("Contents")) + ' ' + described(dictionary.objectForKey("Resources"));
}

// The black block covers the middle half of each side: for 200 by 260 it runs from (50, 65) and is
// 100 by 130 pixels. An off-centre or turned drawing therefore differs visibly from a straight
// one, and the one-channel format makes the page a grey scan.
QImage greyPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(w / 4, h / 4, w / 2, h / 2), Qt::black);
    return image;
}

// A recognised line of text at `origin`, its characters 8 points apart.
KWPDFOCRLine line(const QString &text, QPointF origin, double size = 12)
{
    // Only text, origin and size are given here; a test that needs the places of single words
    // fills `starts` afterwards.
    KWPDFOCRLine l{text, origin, size, {}, {}};
    return l;
}

// Where the page's text draws the first character of `word` (engine space).
QPointF originOf(const RZPDFPagePtr &page, const QString &word)
{
    // The index found in the string is used directly as an index into the characters, which relies
    // on the text page keeping one character entry for each QChar of its string. The first
    // occurrence wins, so tests look for words that occur once.
    const auto text = page->pdfPage()->textPage();
    const qsizetype at = text->string.indexOf(word);
    // A missing word gives a point far off the page, so the caller's EXPECT_NEAR fails with a
    // readable value instead of an index of -1 being used.
    if (at < 0)
        return QPointF(-1000, -1000);
    return text->characters[size_t(at)].origin;
}

} // namespace

// --- Page images -------------------------------------------------------------------------------------------------

TEST(OCRPageImage, RenderSizesAtThreeHundredDotsPerInchAreAtMost2550PixelsWide)
{
    struct Case {
        QSizeF points;
        bool limit;
        QSize pixels;
    } cases[] = {
        {QSizeF(612, 792), true, QSize(2550, 3300)},   // Letter, unscaled
        {QSizeF(842, 1191), true, QSize(2550, 3606)},  // A3: 3509 x 4963 scaled down
        {QSizeF(842, 1191), false, QSize(3509, 4963)},
        {QSizeF(1224, 1584), true, QSize(2550, 3300)}, // 5100 wide: the height halved too
        {QSizeF(792, 612), true, QSize(2550, 1970)},   // Letter on its side
    };
    for (const Case &c : cases) {
        double scale = 0;
        // Without the limit a side rounds up: 842 points are 3508.3 pixels at 300 dots per inch,
        // so 3509. With it, the other side is scaled by the same factor and cut down: 4962.5 *
        // 2550 / 3508.3 is 3606.9, which gives 3606.
        EXPECT_EQ(RZPDFPageOCRImage::pixelSize(c.points, 300, c.limit, &scale), c.pixels) << c.points.width();
        // The scale handed back must belong to the size returned, limit included. Whole pixels can
        // differ from the exact product by a fraction, hence the tolerance of one.
        EXPECT_NEAR(c.points.width() * scale, c.pixels.width(), 1.0) << c.points.width();
    }
}

// The helper takes pictures up to 30000 pixels high: a taller page is drawn
// smaller to fit while its text stays readable (150 dots per inch), and is
// refused before anything is drawn when it would not.
TEST(OCRPageImage, TallPagesAreDrawnToTheHelpersHeightOrRefusedUndrawn)
{
    // At 300 dots per inch 8640 points would be 36000 pixels, so both sides shrink by 5/6 and 2550
    // becomes 2125. 14400 points shrink by half to exactly 150 dots per inch, which is still
    // accepted; 14500 points come to about 149 and are refused. The last case would be 0.15 pixels
    // wide and shows that a side does not fall below one pixel.
    struct Case {
        QSizeF points;
        QSize pixels;
        bool tooTall;
    } cases[] = {
        {QSizeF(612, 792), QSize(2550, 3300), false},
        {QSizeF(612, 8640), QSize(2125, 30000), false},  // 120 inches: 250 dots per inch
        {QSizeF(612, 14400), QSize(1275, 30000), false}, // 200 inches, the tallest page PDF allows
        {QSizeF(612, 14500), QSize(1266, 30000), true},
        {QSizeF(10, 2000000), QSize(1, 30000), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.points.height());
        EXPECT_EQ(RZPDFPageOCRImage::pixelSize(c.points, 300, true), c.pixels);
        // The size is still worked out for a refused page; whether to refuse is a separate
        // question that a caller has to ask.
        EXPECT_EQ(RZPDFPageOCRImage::isTooTallToRecognise(c.points), c.tooTall);
    }
    // A page 10 points wide and 2,000,000 high is refused, and says why.
    QImage picture(10, 100, QImage::Format_Grayscale8);
    picture.fill(255);
    // The picture itself stays at 10 by 100 pixels and is stretched over the page, so the fixture
    // is small although the page is huge.
    auto document = open(ocrtest::imagePage(picture, QSizeF(10, 2000000)));
    ASSERT_TRUE(document);
    // Makes sure the page kept its great height when opened. Had it been cut to a usual limit, the
    // refusal below would be tested on an ordinary page.
    ASSERT_GT(document->pageAtIndex(0)->bounds().height(), 1000000);
    QString refusal;
    EXPECT_TRUE(RZPDFPageOCRImage::image(*document->pageAtIndex(0), 8, RZPDFPageOCRImage::RecognitionDPI, true,
                                         &refusal)
                    .isNull());
    EXPECT_TRUE(refusal.contains(QLatin1String("too tall"))) << refusal.toStdString();
}

TEST(OCRPageImage, ARotatedPageIsDrawnUprightAsShownWithItsSidesSwapped)
{
    // A black strip along the left edge of the unturned page comes out on
    // top once the page is turned a quarter clockwise.
    QImage picture(300, 200, QImage::Format_Grayscale8);
    picture.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // picture is handed to the fixture.
    QPainter(&picture).fillRect(QRect(0, 0, 50, 200), Qt::black);
    auto document = open(ocrtest::imagePage(picture, QSizeF(300, 200), 90));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QImage image = RZPDFPageOCRImage::image(*page, 8);
    ASSERT_FALSE(image.isNull());
    // The 300 by 200 page is shown as 200 by 300 points: 200 * 300 / 72 is 833.3, rounded up to
    // 834, and 300 * 300 / 72 is 1250.
    EXPECT_EQ(image.size(), QSize(834, 1250));
    EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
    // Its size in points is the page as shown.
    EXPECT_NEAR(image.width() / (image.dotsPerMeterX() * 0.0254) * 72, 200, 0.5);
    // Dots per metre times 0.0254 is dots per inch, so the result is the height in points that a
    // reader of the image's resolution would work out. The half point allows for the side rounded
    // up to a whole pixel and for the resolution being kept as a whole number.
    EXPECT_NEAR(image.height() / (image.dotsPerMeterY() * 0.0254) * 72, 300, 0.5);
    // The strip is 50 points deep, about 208 rows at this size, so row 40 lies well inside it.
    EXPECT_LT(qGray(image.pixel(417, 40)), 64);
    EXPECT_GT(qGray(image.pixel(417, 1200)), 192);
    // The left edge is where the strip would still be if the page had been drawn unturned.
    EXPECT_GT(qGray(image.pixel(20, 600)), 192);
}

// Recognition reads text upright only: the page is read first turned so
// that its picture's top is at the top, whatever the page's turn and the
// matrix the picture is drawn with.
TEST(OCRPageImage, ThePageIsReadFirstWithItsPictureUprightWhateverThePageAndTheMatrixTurn)
{
    // 300 by 200, black in its top left corner.
    QImage picture(300, 200, QImage::Format_Grayscale8);
    picture.fill(Qt::white);
    QPainter(&picture).fillRect(QRect(0, 0, 100, 100), Qt::black);
    // Each matrix carries an offset that brings the turned unit square back onto the page. The
    // quarter turn sends (1, 0) to (200, 300) and (0, 1) to (0, 0), so the picture fills a page of
    // 200 by 300, its sides swapped.
    const struct Placement {
        const char *what;
        QTransform matrix; // the unit square to the page's own space
        QSizeF page;
        bool mirrored;
    } placements[] = {
        {"upright", QTransform(300, 0, 0, 200, 0, 0), QSizeF(300, 200), false},
        {"a quarter turn", QTransform(0, 300, -200, 0, 200, 0), QSizeF(200, 300), false},
        {"a half turn", QTransform(-300, 0, 0, -200, 300, 200), QSizeF(300, 200), false},
        {"three quarter turns", QTransform(0, -300, 200, 0, 0, 300), QSizeF(200, 300), false},
        {"mirrored across", QTransform(-300, 0, 0, 200, 300, 0), QSizeF(300, 200), true},
        {"upside down", QTransform(300, 0, 0, -200, 0, 200), QSizeF(300, 200), true},
    };
    for (const Placement &p : placements)
        for (const int rotate : {0, 90, 180, 270}) {
            SCOPED_TRACE(QStringLiteral("%1, /Rotate %2").arg(QLatin1String(p.what)).arg(rotate).toStdString());
            auto document = open(ocrtest::imagePageDrawnBy(picture, p.page, p.matrix, rotate));
            ASSERT_TRUE(document);
            RZPDFPage &page = *document->pageAtIndex(0);
            // The answer counts quarter turns clockwise, to be applied to the picture of the page
            // as shown; it has to make up for the page's /Rotate and the matrix together.
            const int turns = RZPDFPageOCRImage::uprightTurns(page);
            // At 72 dots per inch one pixel is one point, so the upright picture comes back at its
            // own 300 by 200 and can be sampled at the coordinates it was painted with.
            const QImage read =
                RZPDFPageOCRImage::image(page, 8, 72).transformed(QTransform().rotate(90.0 * turns));
            // A result off by one quarter turn fails here with its sides swapped. One off by a
            // half turn has the right size and is caught by the corner checks instead.
            ASSERT_EQ(read.size(), QSize(300, 200));
            // The black corner at the top, on its own side unless mirrored.
            EXPECT_LT(qGray(read.pixel(p.mirrored ? 250 : 50, 50)), 64);
            // Turning cannot undo mirroring. For a mirrored picture the best reading has its top
            // at the top with left and right exchanged, so the black corner is expected at the
            // right.
            EXPECT_GT(qGray(read.pixel(p.mirrored ? 50 : 250, 50)), 192);
            EXPECT_GT(qGray(read.pixel(50, 150)), 192);
            EXPECT_GT(qGray(read.pixel(250, 150)), 192);
        }
    // A page without a picture is read as shown.
    auto text = open(PdfFixtureBuilder().addTextPage(QStringLiteral("Words")).data());
    // With no picture there is nothing to take a direction from, so the answer is no turn at all.
    ASSERT_TRUE(text);
    EXPECT_EQ(RZPDFPageOCRImage::uprightTurns(*text->pageAtIndex(0)), 0);
}

TEST(OCRPageImage, GreyScansAreSentAsEightBitsAndColourOrTextAsThirtyTwo)
{
    auto grey = open(ocrtest::imagePage(greyPicture(60, 80)));
    QImage colourPicture(60, 80, QImage::Format_RGB32);
    colourPicture.fill(QColor(200, 30, 30));
    auto colour = open(ocrtest::imagePage(colourPicture));
    auto text = open(PdfFixtureBuilder().addTextPage(QStringLiteral("Words")).data());
    ASSERT_TRUE(grey && colour && text);
    // The depth follows the kind of content: the scan is a one-channel picture, while the text
    // page gets 32 bits although its words need not be coloured.
    EXPECT_EQ(RZPDFPageOCRImage::preferredOCRBitDepth(*grey->pageAtIndex(0)), 8);
    EXPECT_EQ(RZPDFPageOCRImage::preferredOCRBitDepth(*colour->pageAtIndex(0)), 32);
    EXPECT_EQ(RZPDFPageOCRImage::preferredOCRBitDepth(*text->pageAtIndex(0)), 32);
    EXPECT_EQ(RZPDFPageOCRImage::image(*colour->pageAtIndex(0), 32).format(), QImage::Format_RGBA8888);
}

TEST(OCRPageImage, ThePictureForRecognitionIsThePageDrawnOnWhiteConverted)
{
    // What a page's picture for recognition must be, made the long way: the
    // engine's drawing painted over white in a bitmap of the picture's size
    // (a pixel wider or taller where the two round apart), then converted.
    const auto composited = [](RZPDFPage &page, int bits) {
        // The size is taken from the display list rather than the page, so the reference bitmap
        // and the drawing painted into it start from the same measure.
        const KWPDFDisplayList list = page.pdfPage()->displayList(false);
        double scale = 0;
        const QSize size = RZPDFPageOCRImage::pixelSize(list.size(), RZPDFPageOCRImage::RecognitionDPI, true, &scale);
        QImage bitmap(size, QImage::Format_RGBA8888);
        // White has to be there before the drawing goes on. Translucent parts then blend with
        // white, and a column or row the drawing does not reach stays white rather than undefined.
        bitmap.fill(Qt::white);
        QPainter(&bitmap).drawImage(QPoint(0, 0), list.render(scale));
        return bitmap.convertToFormat(bits == 8 ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888);
    };
    // With an alpha of 90 the page's white shows through, so an image that dropped transparency or
    // blended it with black would differ in the rows compared below.
    QImage translucent(60, 80, QImage::Format_ARGB32);
    translucent.fill(QColor(20, 120, 200, 90));
    const struct Case {
        const char *what;
        QByteArray pdf;
        int bits;
    } cases[] = {
        {"a grey scan", ocrtest::imagePage(ocrtest::scanOfLines({QStringLiteral("Grey words")}, 2)), 8},
        {"text", PdfFixtureBuilder().addTextPage(QStringLiteral("Words")).data(), 32},
        {"a translucent colour picture", ocrtest::imagePage(translucent), 32},
        // 1250.004 pixels wide: 1251 for recognition, drawn 1250.
        {"a width the drawing rounds down", ocrtest::imagePage(greyPicture(60, 80), QSizeF(300.001, 200)), 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto document = open(c.pdf);
        ASSERT_TRUE(document);
        RZPDFPage &page = *document->pageAtIndex(0);
        const QImage expected = composited(page, c.bits);
        const QImage image = RZPDFPageOCRImage::image(page, c.bits);
        ASSERT_EQ(image.format(), expected.format());
        // The rows are compared as raw bytes, so format and size must agree first. These checks
        // end the test before the loop could read past a smaller image.
        ASSERT_EQ(image.size(), expected.size());
        // Rows are compared one at a time, over their used bytes only, because QImage pads each
        // row to a multiple of four bytes. An 8-bit row of 1251 pixels takes 1252 bytes, and the
        // last one has no defined value.
        for (int y = 0; y < image.height(); ++y)
            ASSERT_EQ(std::memcmp(image.constScanLine(y), expected.constScanLine(y), size_t(image.width() * image.depth() / 8)), 0)
                << "row " << y;
    }
}

namespace {

// A picture object the user placed on the page, filling `rect` (page
// space as shown, y up).
RZPDFImprintPtr placePicture(const RZPDFPagePtr &page, const QImage &picture, const QRectF &rect)
{
    // The imprint is made for the page, inserted, and only then stretched to its place. Null is
    // returned when either of the first two steps fails, which callers assert on.
    RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(picture, page.get());
    if (!object || !page->insertImprint(object))
        return nullptr;
    // QRectF's top left is the corner with the smallest x and y, which in a space with y up is the
    // lower left one. QRectF(100, 100, 80, 60) thus reaches from (100, 100) up to (180, 160).
    object->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
    return object;
}

QImage filled(QImage::Format format, const QColor &color)
{
    QImage image(40, 30, format);
    image.fill(color);
    return image;
}

} // namespace

TEST(OCRPageImage, PlacedPicturesDecideTheDepthByTheirColour)
{
    struct Case {
        const char *what;
        QImage picture; // null: nothing placed
        int depth;
    } cases[] = {
        {"the scan alone", QImage(), 8},
        {"a colour logo placed", filled(QImage::Format_RGB32, QColor(200, 30, 30)), 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The document is opened anew for each case, so a picture placed in one case cannot affect
        // the depth found in another.
        auto document = open(ocrtest::imagePage(greyPicture(60, 80)));
        ASSERT_TRUE(document);
        const RZPDFPagePtr page = document->pageAtIndex(0);
        if (!c.picture.isNull()) {
            ASSERT_TRUE(placePicture(page, c.picture, QRectF(100, 100, 80, 60)));
        }
        // The page's own scan is the same grey picture in both cases, so a change to 32 can only
        // come from the placed logo.
        EXPECT_EQ(RZPDFPageOCRImage::preferredOCRBitDepth(*page), c.depth);
    }
}

TEST(OCRPageImage, APlacedDarkPictureOverTheScanMakesThePageNoCandidate)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        auto document = open(ocrtest::imagePage(ocrtest::scanOfLines({QStringLiteral("Light text")}, 0)));
        ASSERT_TRUE(document);
        const RZPDFPagePtr page = document->pageAtIndex(0);
        if (dark) {
            // The black picture leaves a margin of 36 points on a page of 612 by 792 and covers
            // about four fifths of it, hiding the scan's text.
            ASSERT_TRUE(placePicture(page, filled(QImage::Format_RGB32, Qt::black), QRectF(36, 36, 540, 720)));
        }
        // The expectation turns on the placed picture alone: the same scan is a candidate without
        // it and none with it.
        EXPECT_EQ(page->isOCRCandidateComputed(), !dark);
    }
}

TEST(OCRPageImage, PlacedPicturesAreDrawnWhereThePageShowsThemOnTurnedPagesToo)
{
    for (int rotate : {0, 90}) {
        SCOPED_TRACE(rotate);
        // A white scan, so that only the placed picture leaves ink.
        QImage white(300, 200, QImage::Format_Grayscale8);
        white.fill(Qt::white);
        auto document = open(ocrtest::imagePage(white, QSizeF(300, 200), rotate));
        ASSERT_TRUE(document);
        const RZPDFPagePtr page = document->pageAtIndex(0);
        // The rectangle is given in the space of the page as shown, so the same numbers must put
        // the logo at the same visible place whether or not the page is turned.
        const RZPDFImprintPtr logo =
            placePicture(page, filled(QImage::Format_RGB32, QColor(0, 0, 220)), QRectF(40, 60, 50, 30));
        ASSERT_TRUE(logo);
        // The blue logo raises a grey scan to 32 bits; at 8 bits its colour could not be compared
        // below.
        ASSERT_EQ(RZPDFPageOCRImage::preferredOCRBitDepth(*page), 32);
        const QImage image = RZPDFPageOCRImage::image(*page, 32);
        ASSERT_FALSE(image.isNull());
        const QRectF shown = page->bounds();
        const double s = 300.0 / 72;
        // For the turned page the shown bounds are 200 by 300, so the sides of the picture swap
        // along with them.
        EXPECT_EQ(image.size(), QSize(int(std::ceil(shown.width() * s)), int(std::ceil(shown.height() * s))));
        // Page space (y up) to the bitmap's pixels (y down).
        const auto pixel = [&](QPointF p) { return QPoint(int(p.x() * s), int((shown.height() - p.y()) * s)); };
        // The probes are set around the bounds the object says it draws in, which ties what it
        // reports to what recognition is given. Three points are 12.5 pixels here, far enough out
        // to miss softened edges.
        const QRectF at = logo->drawnBounds();
        EXPECT_EQ(QColor(image.pixel(pixel(at.center()))), QColor(0, 0, 220));
        // Just outside each side the page stays white.
        for (const QPointF &outside : {QPointF(at.left() - 3, at.center().y()), QPointF(at.right() + 3, at.center().y()),
                                       QPointF(at.center().x(), at.top() - 3), QPointF(at.center().x(), at.bottom() + 3)})
            EXPECT_EQ(QColor(image.pixel(pixel(outside))), QColor(Qt::white)) << outside.x() << ' ' << outside.y();
    }
}

// --- The recognised-text layer ---------------------------------------------------------------------------------

TEST(OCRLayer, TextGoesOnInvisiblyOnceAndComesOffLeavingThePageAsItWas)
{
    const QByteArray scan = ocrtest::imagePage(greyPicture(200, 260));
    auto document = open(scan);
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    // Kept as the state that taking the layer off must bring back, object numbers included.
    const QString before = pageEntries(page);
    const QImage pictureBefore = page->pdfPage()->image(1, false);
    bool available = false;
    // Poppler's drawing is taken from a file saved before any layer, so the later comparison
    // differs only in what the layer added.
    const QImage popplerBefore = ledrintest::renderWithPoppler(saved(*document), 1, &available);
    // The comparison means something only if Poppler really drew the page, so a missing renderer
    // fails the test instead of passing it quietly.
    ASSERT_TRUE(available);

    RZPDFOCRLayerEdit edit(*document);
    // The last argument is the angle in degrees by which the page is straightened; zero leaves the
    // picture as it is. The second line adds an accented letter and a euro sign, which lie outside
    // ASCII.
    ASSERT_TRUE(edit.applyLayer(page, {line(QStringLiteral("Invoice total"), QPointF(100, 700)),
                                       line(QStringLiteral("Café 12€"), QPointF(100, 650))},
                                0));
    EXPECT_TRUE(RZPDFOCRLayerEdit::hasLayer(page));
    EXPECT_EQ(pageText(page).count(QStringLiteral("Invoice total")), 1);
    EXPECT_TRUE(pageText(page).contains(QStringLiteral("Café 12€")));
    // Finding the words is not enough, since selection and search marks depend on where the text
    // lies. The first character must start at the origin that was given.
    const QPointF origin = originOf(page, QStringLiteral("Invoice"));
    EXPECT_NEAR(origin.x(), 100, 0.5);
    EXPECT_NEAR(origin.y(), 700, 0.5);
    // Invisible: the page looks as before, here and to other readers.
    EXPECT_EQ(page->pdfPage()->image(1, false), pictureBefore);
    const QByteArray layered = saved(*document);
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(layered));
    EXPECT_EQ(ledrintest::renderWithPoppler(layered, 1, &available), popplerBefore);
    EXPECT_TRUE(ledrintest::textWithPdftotext(layered, 1, &available).contains(QStringLiteral("Invoice total")));

    // Recognising again replaces the layer.
    ASSERT_TRUE(edit.applyLayer(page, {line(QStringLiteral("Invoice total"), QPointF(100, 700))}, 0));
    // One occurrence rules out a second layer on top of the first, and the missing second line
    // rules out a merge of old and new.
    EXPECT_EQ(pageText(page).count(QStringLiteral("Invoice")), 1);
    EXPECT_FALSE(pageText(page).contains(QStringLiteral("Café")));

    ASSERT_TRUE(edit.removeLayer(page, false));
    EXPECT_FALSE(RZPDFOCRLayerEdit::hasLayer(page));
    // The layer was laid twice before this, so the entries must go back to those from before the
    // first layer, not to those in between.
    EXPECT_EQ(pageEntries(page), before);
    EXPECT_TRUE(pageText(page).trimmed().isEmpty());
    // Nothing to take off a page without a layer.
    EXPECT_FALSE(edit.removeLayer(page, false));
}

TEST(OCRLayer, OnlyInvisiblyDrawnCharactersCountAsRecognisedText)
{
    // The last argument of the second textOp is the PDF text rendering mode, and 3 neither fills
    // nor strokes. The page thus has visible text and invisible text of its own before a layer
    // adds more.
    PdfFixtureBuilder pdf;
    pdf.addPage({QSizeF(612, 792), PdfFixtureBuilder::textOp(QStringLiteral("Printed heading"), 72, 100)
                                       + PdfFixtureBuilder::textOp(QStringLiteral("Hidden note"), 72, 300, 12, 3)});
    auto document = open(pdf.data());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    ASSERT_TRUE(RZPDFOCRLayerEdit(*document).applyLayer(page, {line(QStringLiteral("Invoice total"), QPointF(100, 700))}, 0));
    const QString text = pageText(page);
    const auto at = [&](const char *word) { return int(text.indexOf(QLatin1String(word))); };
    // A word that is not found gives -1, which would quietly turn the cases below into other ones,
    // so the words they are built on are checked first.
    ASSERT_GE(at("Invoice total"), 0) << text.toStdString();
    ASSERT_GE(at("Printed"), 0) << text.toStdString();

    struct Case {
        const char *what;
        int from, length;
        bool recognised;
    };
    // A range counts only when it is not empty, lies within the page string and holds nothing
    // visible. The mixed case works in either order of the two words: from the smaller index to
    // seven characters past the larger, as both have seven letters. With 0 and 30 that is 37
    // characters. The last case starts two characters before the end and asks for five.
    const Case cases[] = {
        {"a recognised word", at("Invoice"), 7, true},
        {"a recognised line", at("Invoice total"), 13, true},
        {"one recognised character", at("total") + 4, 1, true},
        {"other invisible text", at("Hidden"), 6, true},
        {"printed text", at("Printed"), 7, false},
        {"recognised and printed", std::min(at("Invoice"), at("Printed")),
         std::abs(at("Invoice") - at("Printed")) + 7, false},
        {"nothing", at("Invoice"), 0, false},
        {"before the page string", -1, 3, false},
        {"past the page string", int(text.size()) - 2, 5, false},
    };
    const auto engine = page->pdfPage();
    for (const Case &c : cases)
        EXPECT_EQ(KWPDFOCRLayer::isOCRTextInRange(*engine, c.from, c.length), c.recognised) << c.what;
}

// Recognising a page that has text already (printed, or another program's
// recognised text) reads that text off its picture too: it stays on the
// page once, and only the words it lacks are added.
TEST(OCRLayer, WordsThePageHasAsTextAreNotLaidASecondTime)
{
    // Mode 0 is filled, visible text and 3 is invisible text, such as other recognition programs
    // leave behind.
    for (const int mode : {0, 3}) {
        SCOPED_TRACE(mode);
        PdfFixtureBuilder::Page printed;
        printed.content = PdfFixtureBuilder::textOp(QStringLiteral("Printed heading"), 72, 700, 12, mode);
        auto document = open(PdfFixtureBuilder().addPage(printed).data());
        ASSERT_TRUE(document);
        const RZPDFPagePtr page = document->pageAtIndex(0);
        // The heading as recognition reads it, a word at a time, and a
        // stamp the picture shows beside it.
        KWPDFOCRLine heading = line(QStringLiteral("Printed heading"), QPointF(72, 700));
        // Each entry pairs an index into the text with the place of that character. "Printed " has
        // eight characters, so index 8 is the start of "heading", 42 points further right.
        heading.starts = {{0, QPointF(72, 700)}, {8, QPointF(114, 700)}};
        // The second round meets a page that already has a layer. The earlier "Paid" must neither
        // stay beside the new one nor make the new one be left out as text the page has; the
        // counts below would be 2 or 0.
        for (int again = 0; again < 2; ++again)
            ASSERT_TRUE(RZPDFOCRLayerEdit(*document).applyLayer(
                page, {heading, line(QStringLiteral("Paid"), QPointF(400, 700))}, 0));
        const QString text = pageText(page);
        EXPECT_EQ(text.count(QStringLiteral("Printed")), 1) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("heading")), 1) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("Paid")), 1) << text.toStdString();
        bool available = false;
        const QString read = ledrintest::textWithPdftotext(saved(*document), 1, &available);
        // The same counts are taken from the saved file, as a second copy could be written there
        // even if the engine's page string showed one.
        EXPECT_EQ(read.count(QStringLiteral("heading")), 1) << read.toStdString();
        EXPECT_EQ(read.count(QStringLiteral("Paid")), 1) << read.toStdString();
    }
}

TEST(OCRCorrection, ThePopoverIsAsWideAsTheSelectionShownButAtLeast150)
{
    struct Case {
        double scale, width;
        int expected;
    };
    // The selection's width times the zoom, with 150 as the floor: 2 * 40 is 80 and becomes 150, 5
    // * 40 is 200 and stays, and 1.5 * 101 is 151.5, which becomes 152.
    for (const Case &c : {Case{2.0, 40, 150}, Case{5.0, 40, 200}, Case{1.0, 150, 150}, Case{1.5, 101, 152}})
        EXPECT_EQ(RZPDFDocDisplayOCRCorrection::popoverWidth(c.scale, c.width), c.expected) << c.scale << ' ' << c.width;
}

TEST(OCRLayer, TextWinAnsiCannotHoldIsKeptAsItWasRecognised)
{
    auto document = open(ocrtest::imagePage(greyPicture(200, 260)));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    // These letters have no code in WinAnsi, so the line needs another encoding to come back as
    // the same characters instead of substitutes.
    const QString greek = QStringLiteral("Καλημέρα κόσμε");
    ASSERT_TRUE(RZPDFOCRLayerEdit(*document).applyLayer(
        page, {line(QStringLiteral("Latin line"), QPointF(100, 700)), line(greek, QPointF(100, 650))}, 0));
    EXPECT_TRUE(pageText(page).contains(greek)) << pageText(page).toStdString();
    EXPECT_TRUE(pageText(page).contains(QStringLiteral("Latin line")));
    // The Greek line is also checked for its place, because it is written by another route than
    // the Latin one beside it.
    const QPointF origin = originOf(page, greek);
    EXPECT_NEAR(origin.x(), 100, 0.5);
    EXPECT_NEAR(origin.y(), 650, 0.5);
    const QByteArray layered = saved(*document);
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(layered));
    bool available = false;
    const QString read = ledrintest::textWithPdftotext(layered, 1, &available);
    // Another reader has only what the file tells it about the codes used, so finding the Greek
    // here shows that their meaning was saved too.
    EXPECT_TRUE(read.contains(greek)) << read.toStdString();
}

// Every character 0.6 of the size wide.
class EvenMeasurer : public OCRTextMeasurer {
public:
    QSizeF size(const QString &text, const QList<QString> &, const QList<double> &kerning, double size) const override
    {
        // Each QChar counts as one character, and the kerning values are added to the total as
        // they are, in points.
        double width = 0.6 * size * double(text.size());
        for (double k : kerning)
            width += k;
        return QSizeF(width, size);
    }
    double descender(const QString &, double size) const override { return -0.2 * size; }
};

TEST(OCRLayer, CharactersInTheUnicodeFontKeepTheirMeasuredPlaces)
{
    auto document = open(ocrtest::imagePage(greyPicture(200, 260)));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    // The kerning of 1 belongs to the second character. Each run measures 3 * 12 + 1 = 37 points,
    // more than the 30 of its rectangle, so text squeezed to fit the rectangle would miss the
    // place checked at the end.
    OCRTextRun latin{QStringLiteral("abc"), QRectF(100, 696, 30, 12), 20, {}, {0, 1, 0}, {}};
    OCRTextRun greek{QStringLiteral("αβγ"), QRectF(100, 496, 30, 12), 20, {}, {0, 1, 0}, {}};
    const std::vector<KWPDFOCRLine> lines = RZPDFDocDisplayOCR::linesFromRuns({latin, greek}, EvenMeasurer());
    ASSERT_EQ(lines.size(), 2u);
    // On the baseline, above the descent.
    EXPECT_DOUBLE_EQ(lines[1].origin.y(), 500);
    ASSERT_TRUE(RZPDFOCRLayerEdit(*document).applyLayer(page, lines, 0));
    // The third character: two measured advances and the kerning in.
    const auto text = page->pdfPage()->textPage();
    const qsizetype third = text->string.indexOf(QStringLiteral("γ"));
    ASSERT_GE(third, 0) << text->string.toStdString();
    // That makes x = 125. The letter looked up is the Greek one, so the check covers the text that
    // WinAnsi cannot hold.
    EXPECT_NEAR(text->characters[size_t(third)].origin.x(), 100 + 2 * 12 + 1, 0.05);
}

TEST(OCRLayer, ALayerSurvivesSavingAndComesOffTheReopenedFile)
{
    const QByteArray scan = ocrtest::imagePage(greyPicture(200, 260));
    auto document = open(scan);
    ASSERT_TRUE(document);
    // An angle of 2 degrees is used so that taking the layer off later has to undo a turned
    // picture as well as remove text.
    ASSERT_TRUE(RZPDFOCRLayerEdit(*document).applyLayer(document->pageAtIndex(0),
                                                        {line(QStringLiteral("Kept"), QPointF(80, 500))}, 2));
    // The new document shares nothing in memory with the first, so the layer and the way back from
    // it must be found in the file itself.
    auto reopened = open(saved(*document));
    ASSERT_TRUE(reopened);
    const RZPDFPagePtr page = reopened->pageAtIndex(0);
    EXPECT_TRUE(RZPDFOCRLayerEdit::hasLayer(page));
    ASSERT_TRUE(RZPDFOCRLayerEdit(*reopened).removeLayer(page, false));
    EXPECT_TRUE(pageText(page).trimmed().isEmpty());
    // The picture is straight again: as the scan draws it.
    EXPECT_EQ(page->pdfPage()->image(1, false), open(scan)->pageAtIndex(0)->pdfPage()->image(1, false));
}

// Redacting a recognised word paints the scan where the page shows the
// word, on a turned page too; the layer keeps nothing of the page as it
// came, so the saved file holds the picture only as painted.
TEST(OCRLayer, ARedactedScanIsSavedPaintedUnderTheWordOnly)
{
    QImage grey(200, 260, QImage::Format_Grayscale8);
    // An even mid grey has no dark pixel of its own, so any found in the saved picture was painted
    // by the redaction.
    grey.fill(160);
    for (const int rotate : {0, 90, 270}) {
        SCOPED_TRACE(rotate);
        auto document = open(ocrtest::imagePage(grey, QSizeF(612, 792), rotate));
        ASSERT_TRUE(document);
        const RZPDFPagePtr page = document->pageAtIndex(0);
        ASSERT_TRUE(RZPDFOCRLayerEdit(*document).applyLayer(
            page, {line(QStringLiteral("Secret word"), QPointF(200, 300), 24)}, 0));
        const int at = int(pageText(page).indexOf(QStringLiteral("Secret")));
        ASSERT_GE(at, 0);
        const QTransform toShown = page->engineToPageTransform();
        QRectF word;
        // The union of the six letters' bounds, each mapped to the page as shown. This is done
        // before redacting, while the characters are still there to be measured.
        for (int i = at; i < at + 6; ++i)
            word |= toShown.mapRect(page->pdfPage()->characterBounds(i));
        // The range covers "Secret" alone, without the word after it, so the painted box has a
        // narrow target to match.
        ASSERT_TRUE(RZPDFPageTextEdit(*document).redact(page, {{at, 6}}, ledrin::RedactStyle::BlackBox));
        editstest::endOfEvent();
        // Saved as the Save command writes it.
        const QString path = ledrintest::makeTempDir(QStringLiteral("redacted")) + QStringLiteral("/Scan.pdf");
        platform::Error error;
        ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(path), QStringLiteral("application/pdf"),
                                        platform::Document::SaveToOperation, &error));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray redacted = file.readAll();
        bool available = false;
        // Text and picture are checked separately: a box over the scan would not remove the word
        // from the text layer.
        EXPECT_FALSE(ledrintest::textWithPdftotext(redacted, 1, &available).contains(QStringLiteral("Secret")));
        // The scan as painted, and never as it came (grey all over); where
        // it is painted, the page as shown has the word.
        const std::vector<QImage> pictures = ledrintest::imagesExtractedByMutool(redacted, &available);
        ASSERT_TRUE(available) << "mutool is needed";
        // Qt applies these from left to right: pixels with y down become the unit square with y
        // up, then the page's own 612 by 792 points, then the page as shown. Pixel (100, 130) goes
        // to (0.5, -0.5), (0.5, 0.5) and (306, 396), the centre.
        const QTransform pictureToShown = QTransform::fromScale(1.0 / grey.width(), -1.0 / grey.height())
                                          * QTransform::fromTranslate(0, 1) * QTransform::fromScale(612, 792)
                                          * toShown;
        int painted = 0, asItCame = 0;
        for (const QImage &picture : pictures) {
            const QImage samples = picture.convertToFormat(QImage::Format_Grayscale8);
            QRectF black;
            int grey160 = 0;
            for (int y = 0; y < samples.height(); ++y)
                for (int x = 0; x < samples.width(); ++x) {
                    if (qGray(samples.pixel(x, y)) < 40)
                        black |= QRectF(x, y, 1, 1);
                    // Counts pixels close to the original grey, with some room for values that
                    // shifted slightly on the way through the file.
                    grey160 += std::abs(qGray(samples.pixel(x, y)) - 160) < 8;
                }
            // A picture counts as untouched only when each of its pixels is still grey; one
            // painted pixel is enough to leave it out.
            asItCame += grey160 == samples.width() * samples.height();
            if (black.isEmpty())
                continue;
            ++painted;
            const QRectF shown = pictureToShown.mapRect(black);
            // One pixel of the scan covers about 3 by 3 points of the page, so the painted box can
            // end up to a pixel off the word's edge; 4 points allow for that.
            EXPECT_TRUE(shown.adjusted(-4, -4, 4, 4).contains(word))
                << "painted " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
            // Sets the upper bound: painting the whole line or the whole scan would contain the
            // word as well, but would exceed twice its area.
            EXPECT_LT(shown.width() * shown.height(), 2 * word.width() * word.height());
        }
        // Just one picture carries the paint, and it is the one the page keeps. None at all would
        // mean that the word was still readable in the scan.
        EXPECT_EQ(painted, 1);
        EXPECT_EQ(asItCame, 0) << "the picture as it came is in the file";
    }
}

TEST(OCRLayer, ContentsGivenAsAnArrayObjectStayValid)
{
    // /Contents may name an array object rather than a stream.
    ledrintest::RawPdfBuilder b;
    // Numbers are reserved first because the objects name each other: the page tree lists the page
    // and the page names the tree as its parent.
    const int catalog = b.reserve(), pages = b.reserve(), page = b.reserve();
    const int stream = b.addStream("0 0 1 rg 100 100 200 200 re f\n");
    // The array becomes an object of its own, so /Contents below is a reference that leads to an
    // array and not straight to a stream.
    const int array = b.add("[" + ledrintest::ref(stream) + "]");
    b.set(catalog, "<< /Type /Catalog /Pages " + ledrintest::ref(pages) + " >>");
    b.set(pages, "<< /Type /Pages /Kids [" + ledrintest::ref(page) + "] /Count 1 >>");
    // The page has no /Resources, so the comparison at the end also covers an entry that was not
    // there before the layer.
    b.set(page, "<< /Type /Page /Parent " + ledrintest::ref(pages) + " /MediaBox [0 0 612 792] /Contents "
                    + ledrintest::ref(array) + " >>");
    b.setRoot(catalog);
    auto document = open(b.data());
    ASSERT_TRUE(document);
    const RZPDFPagePtr first = document->pageAtIndex(0);
    const QString before = pageEntries(first);
    const QImage drawn = first->pdfPage()->image(1, false);
    ASSERT_TRUE(RZPDFOCRLayerEdit(*document).applyLayer(first, {line(QStringLiteral("Boxed"), QPointF(120, 150))}, 0));
    const QByteArray layered = saved(*document);
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(layered));
    bool available = false;
    EXPECT_TRUE(ledrintest::textWithPdftotext(layered, 1, &available).contains(QStringLiteral("Boxed")));
    // The blue square must still be drawn, which shows that the stream inside the array was kept
    // when the layer's content was added.
    EXPECT_EQ(first->pdfPage()->image(1, false), drawn);
    ASSERT_TRUE(RZPDFOCRLayerEdit(*document).removeLayer(first, false));
    EXPECT_EQ(pageEntries(first), before);
}

TEST(OCRLayer, OnATurnedPageTheTextLiesLevelWhereThePageAsShownHasIt)
{
    auto document = open(ocrtest::imagePage(greyPicture(200, 260), QSizeF(612, 792), 90));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    ASSERT_TRUE(RZPDFOCRLayerEdit(*document).applyLayer(
        page, {line(QStringLiteral("Sideways"), QPointF(100, 150)), line(QStringLiteral("Along"), QPointF(300, 150))},
        0));
    // The origins went in as places on the page as shown, while the text page reports the engine's
    // space, so they are mapped before being compared.
    const QTransform shown = page->engineToPageTransform();
    const QPointF first = shown.map(originOf(page, QStringLiteral("Sideways")));
    const QPointF second = shown.map(originOf(page, QStringLiteral("Along")));
    EXPECT_NEAR(first.x(), 100, 0.5);
    EXPECT_NEAR(first.y(), 150, 0.5);
    EXPECT_NEAR(second.x(), 300, 0.5);
    // Both words come back at the same height, so they lie along a level line for someone looking
    // at the turned page, not along the unturned page's own x axis.
    EXPECT_NEAR(second.y(), 150, 0.5);
    bool available = false;
    const QString read = ledrintest::textWithPdftotext(saved(*document), 1, &available);
    EXPECT_TRUE(read.contains(QStringLiteral("Sideways")) && read.contains(QStringLiteral("Along"))) << read.toStdString();
}

TEST(OCRLayer, DeskewTurnsThePictureAndTheTextPlacesAboutThePageCentre)
{
    auto document = open(ocrtest::imagePage(greyPicture(200, 260)));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QImage straight = page->pdfPage()->image(1, false);
    // The point lies straight above the centre, so the turn shows almost entirely in x.
    ASSERT_TRUE(RZPDFOCRLayerEdit(*document).applyLayer(page, {line(QStringLiteral("Turned"), QPointF(306, 696))},
                                                        2));
    // 300 points above the centre (306, 396): turned 2 degrees counter-clockwise.
    const QPointF origin = originOf(page, QStringLiteral("Turned"));
    // This comes to 306 - 10.5 = 295.5, a clear move to the left. The height changes only by 0.2,
    // which is within the tolerance, so it is this check that proves the turn and its direction.
    EXPECT_NEAR(origin.x(), 306 - 300 * std::sin(qDegreesToRadians(2.0)), 0.5);
    EXPECT_NEAR(origin.y(), 396 + 300 * std::cos(qDegreesToRadians(2.0)), 0.5);
    EXPECT_NE(page->pdfPage()->image(1, false), straight);
}

TEST(OCRLayer, OneUndoStepPutsThePageBackAndRedoAgain)
{
    auto document = open(ocrtest::imagePage(greyPicture(200, 260)));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QString before = pageEntries(page);
    platform::UndoManager *undo = document->undoManager();
    ASSERT_TRUE(undo);
    ASSERT_TRUE(RZPDFOCRLayerEdit(*document).applyLayer(page, {line(QStringLiteral("Undone"), QPointF(80, 500))}, 1));
    // Kept so that redo can be held to the same entries, object numbers included, and not merely
    // to a page with similar text.
    const QString after = pageEntries(page);
    EXPECT_TRUE(document->isDocumentEdited());
    undo->undo();
    EXPECT_EQ(pageEntries(page), before);
    EXPECT_TRUE(pageText(page).trimmed().isEmpty());
    // Nothing is left to undo, so picture, text and resources were recorded as a single step;
    // leftover steps would make the user undo several times for one command.
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_EQ(pageEntries(page), after);
    EXPECT_TRUE(pageText(page).contains(QStringLiteral("Undone")));
}

// A scan turned 2.5 degrees, read by the recognition helper: other readers
// find its words, at the size they are printed, whether the picture is
// straightened or left as it was scanned.
TEST(OCRLayer, TheWordsOfASkewedScanReachOtherReadersAtTheirSize)
{
    const QStringList lines = {QStringLiteral("Quarterly figures rose in every region"),
                               QStringLiteral("Shipping costs fell while orders grew"),
                               QStringLiteral("Our partners signed three new contracts"),
                               QStringLiteral("The board meets again next spring")};
    auto document = open(ocrtest::imagePage(ocrtest::scanOfLines(lines, 2.5, 12)));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    // The view is given the page's bounds and its bitmap before the helper is started, and its
    // results are read only after the helper has replied with the result 0.
    KWPDFOCRView link(page->bounds());
    link.setBitmap(RZPDFPageOCRImage::image(*page, 8));
    ASSERT_EQ(link.recognizeUsingPluginsPath(QCoreApplication::applicationDirPath()), KWPDFOCRView::Replied);
    ASSERT_EQ(link.ocrResult(), 0);
    // Real Helvetica measures are used here, since the sizes and places checked below are to match
    // print and not a made-up font.
    const std::vector<KWPDFOCRLine> recognised =
        RZPDFDocDisplayOCR::linesFromRuns(link.collectStringsAndRects(), *OCRTextMeasurer::helvetica());
    const QStringList expected = lines.join(QLatin1Char(' ')).split(QLatin1Char(' '));
    // The recognised lines are laid twice from the same result: first as scanned, then
    // straightened by the angle the recogniser found. The sign is reversed because the layer's
    // angle runs the other way. The second round also replaces the first layer.
    for (const double deskew : {0.0, -link.autoDeskewRotation()}) {
        SCOPED_TRACE(deskew);
        ASSERT_TRUE(RZPDFOCRLayerEdit(*document).applyLayer(page, recognised, deskew));
        const auto text = page->pdfPage()->textPage();
        int drawn = 0, offSize = 0;
        // Characters that belong to no line are left out of both counts. The others must have a
        // size between 9.5 and 14.5, around the 12 points the scan was printed with.
        for (const KWPDFTextPage::Character &c : text->characters) {
            drawn += c.line >= 0;
            offSize += c.line >= 0 && std::abs(c.fontSize - 12) > 2.5;
        }
        // Without this, a layer with hardly any text would pass the size check, as there would be
        // nothing of the wrong size to count.
        EXPECT_GT(drawn, expected.join(QString()).size() / 2);
        EXPECT_EQ(offSize, 0) << text->string.toStdString();
        if (deskew == 0) {
            // The last word of the first line stands on the slanting
            // baseline where the scan shows it, 10 points above the line's start.
            const QTransform turn = QTransform::fromTranslate(-306, -396) * QTransform().rotate(2.5)
                                    * QTransform::fromTranslate(306, 396);
            // The first line's origin is given for the straight scan, so it is turned about the
            // page centre in the same way as the scan itself.
            const QPointF start = turn.map(ocrtest::lineOrigin(0));
            const QPointF last = originOf(page, QStringLiteral("region"));
            // The baseline rises by tan 2.5°, about 4.4 points for each 100 along it. A layer laid
            // level would be some 10 points too low at the last word, well beyond the tolerance of
            // 3.
            EXPECT_NEAR(last.y(), start.y() + (last.x() - start.x()) * std::tan(qDegreesToRadians(2.5)), 3);
        }
        bool available = false;
        const QStringList read =
            ledrintest::textWithPdftotext(saved(*document), 1, &available).split(QRegularExpression(QStringLiteral("\\s+")));
        ASSERT_TRUE(available) << "pdftotext is needed";
        int found = 0;
        // The list is searched for whole words, so a word run together with its neighbour or
        // broken in two does not count. Of the 24 words at least 19 must be found.
        for (const QString &word : expected)
            found += read.contains(word);
        // Recognition may misread a word or two.
        EXPECT_GE(found, expected.size() * 8 / 10) << read.join(QLatin1Char(' ')).toStdString();
    }
}

// --- Detected form fields ------------------------------------------------------------------------------------------

TEST(OCRFormFields, ItemsAreTakenLineByLineLeftToRight)
{
    // The heights within one line differ by a few points, as detection gives them. A plain sort
    // from top to bottom would give 100, 300, 200, 400, 50; items of nearly the same height have
    // to be grouped first and then ordered by x.
    const QList<OCRFormItem> items = {
        {QStringLiteral("checkBox"), QRectF(300, 700, 12, 12)},
        {QStringLiteral("checkBox"), QRectF(100, 702, 12, 12)},
        {QStringLiteral("checkBox"), QRectF(50, 650, 12, 12)},
        {QStringLiteral("checkBox"), QRectF(200, 699, 12, 12)},
        {QStringLiteral("checkBox"), QRectF(400, 653, 12, 12)},
    };
    QList<double> xs;
    for (const OCRFormItem &item : RZPDFDocDisplayOCR::readingOrder(items))
        xs.append(item.rect.x());
    EXPECT_EQ(xs, (QList<double>{100, 200, 300, 50, 400}));
}

TEST(OCRFormFields, CheckBoxesAndTextFieldsGetNamesFramesAndLines)
{
    auto document = open(ocrtest::imagePage(greyPicture(200, 260)));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    // Whether a field takes several lines depends on its height against the default font, so the
    // heights below are given as multiples of that size.
    const double size = RZPDFPage::defaultFont().pointSizeF();
    const RZPDFImprintList fields = RZPDFDocDisplayOCR::fieldsForItems(
        page, {{QStringLiteral("checkBox"), QRectF(100, 500, 12, 12)},
               {QStringLiteral("checkBox"), QRectF(200, 500, 12, 12)},
               {QStringLiteral("inputLine"), QRectF(100, 300, 200, 2.5 * size)},
               {QStringLiteral("inputLine"), QRectF(100, 200, 200, 1.5 * size)}});
    // The checks below pick fields by index and so rely on one field for each item, in the order
    // the items were given.
    ASSERT_EQ(fields.size(), 4u);
    auto box = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(
        std::dynamic_pointer_cast<RZPDFAnnotationWidget>(fields[0])->pdfWidget());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->exportValue(), QStringLiteral("TRUE"));
    // The check box is set 1.8 points above the detected rectangle's bottom of 500, while its left
    // edge stays where it was found.
    EXPECT_NEAR(box->rect().y(), 501.8, 1e-4);
    EXPECT_NEAR(box->rect().x(), 100, 1e-4);
    // Without the print flag a PDF viewer would show the box on screen but leave it off paper.
    EXPECT_TRUE(box->flagPrint());
    QStringList names;
    for (const auto &field : fields)
        names.append(std::dynamic_pointer_cast<RZPDFAnnotationWidget>(field)->pdfWidget()->fieldName());
    // Each kind is numbered on its own from 1, so the first text field is TextField1 although two
    // check boxes come before it. The names have to differ, as PDF fields with the same full name
    // are one field sharing one value.
    EXPECT_EQ(names, (QStringList{"Checkbox1", "Checkbox2", "TextField1", "TextField2"}));
    auto tall = std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(
        std::dynamic_pointer_cast<RZPDFAnnotationWidget>(fields[2])->pdfWidget());
    auto low = std::dynamic_pointer_cast<KWPDFAnnotationWidgetText>(
        std::dynamic_pointer_cast<RZPDFAnnotationWidget>(fields[3])->pdfWidget());
    ASSERT_TRUE(tall && low);
    // A height of 2.5 font sizes gives room for more than one line, and 1.5 does not.
    EXPECT_TRUE(tall->multiline());
    EXPECT_FALSE(low->multiline());
}
