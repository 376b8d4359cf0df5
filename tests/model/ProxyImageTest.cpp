/*
 * Checks how an image drawn in a page's content is presented as an object of its own, and how
 * editing that object rewrites the content. Each test builds a small PDF in memory, opens it
 * through the model and takes the objects from the page's list. Results are then judged by the
 * objects' own values and by rendering the engine page. PDF heights run upwards and rendered rows
 * run downwards, so height y on the default page is looked up at row 792 - y.
 */
#include "ModelTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFProxyImageImprint.h"
#include "support/ImageCompare.h"
#include "support/MutoolRender.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;

namespace {

// The defaults agree with each other: 2 x 2 pixels of three 8-bit components need 2 * 2 * 3 = 12
// bytes, which is the length of the data. A case that changes the dictionary has to bring data
// that fits it.
struct ImageSpec {
    QByteArray dictionary = "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB";
    QByteArray data = QByteArray::fromHex("00ff00ff000000ff0000ffff");
};

// A page of `media` drawing the image with `placement`, between a blue and
// a red square unless told otherwise, with `annotation` (a dictionary) in
// its annotations when given.
QByteArray imagePage(const ImageSpec &image = {}, const QByteArray &placement = "100 0 0 50 100 600 cm",
                     int rotate = 0, const QByteArray &media = "0 0 612 792", bool squares = true,
                     const QByteArray &annotation = {})
{
    RawPdfBuilder b;
    std::vector<int> pages;
    b = RawPdfBuilder::withPages(1, &pages);
    const int im = b.addStream(image.data, "<< /Type /XObject /Subtype /Image " + image.dictionary + " >>");
    // The q and Q keep the placement matrix to the image; without them the red square drawn next
    // would be scaled and moved along with it. A placement may itself contain further operators as
    // long as the whole stays balanced, which is how one test draws the image twice.
    const QByteArray draw = "q " + placement + " /Im1 Do Q\n";
    const int content = b.addStream(squares ? "0 0 1 rg 20 20 30 30 re f\n" + draw + "1 0 0 rg 60 20 30 30 re f\n" : draw);
    const QByteArray annots =
        annotation.isEmpty() ? QByteArray() : " /Annots [" + QByteArray::number(b.add(annotation)) + " 0 R]";
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [" + media + "] /Rotate " + QByteArray::number(rotate)
                        + " /Resources << /XObject << /Im1 " + QByteArray::number(im) + " 0 R >> >> /Contents "
                        + QByteArray::number(content) + " 0 R" + annots + " >>");
    return b.data();
}

// Reads the content's images in and gives the page's single object as an image proxy. A page with
// no object, more than one, or one of another kind gives null, so the callers' assertion on the
// result also proves that nothing else is in the list.
std::shared_ptr<RZPDFProxyImageImprint> onlyProxy(const RZPDFPagePtr &page)
{
    page->processEmbeddedImages();
    const RZPDFImprintList list = page->imprints();
    if (list.size() != 1)
        return nullptr;
    return std::dynamic_pointer_cast<RZPDFProxyImageImprint>(list.front());
}

// QRectF counts y downwards, so with PDF coordinates its top is the lower edge. The order is
// therefore lower left, upper left, upper right, lower right: the rectangle at (100, 600) of 100 x
// 50 gives (100, 600), (100, 650), (200, 650), (200, 600).
std::vector<QPointF> corners(const QRectF &r)
{
    return {r.topLeft(), QPointF(r.x(), r.bottom()), r.bottomRight(), QPointF(r.right(), r.y())};
}

} // namespace

TEST(RZPDFProxyImage, StandsForTheContentImageAndEditsTheContent)
{
    auto document = modeltest::openDocument(imagePage());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const auto proxy = onlyProxy(page);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->kind(), RZPDFImprint::Kind::ProxyImage);
    EXPECT_EQ(proxy->pdfImprint(), nullptr);
    EXPECT_EQ(proxy->rotation(), 0);
    // The matrix 100 0 0 50 100 600 maps the unit square onto x 100 to 200 and y 600 to 650.
    EXPECT_EQ(proxy->controlPoints(), corners(QRectF(100, 600, 100, 50)));
    const auto engine = page->pdfPage();
    const QImage before = engine->image(1);

    // The image alone, as other readers see it.
    const QByteArray alone = proxy->imageData();
    bool available = false;
    QString output;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(alone, {}, &available, &output)) << output.toStdString();
    auto aloneDoc = KWPDFDocument::initWithData(alone);
    ASSERT_TRUE(aloneDoc);
    EXPECT_EQ(aloneDoc->pageAtIndex(0)->mediaBox(), QRectF(0, 0, 100, 50));
    bool mutool = false;
    const QImage drawn = ledrintest::renderWithMutool(alone, 1, &mutool);
    EXPECT_TRUE(mutool) << "mutool is needed (tools/packages.txt)";
    if (mutool) {
        // The image's upper edge at 650 is row 792 - 650 = 142 of the page rendering, so this cuts
        // out rows 142 to 191. Two different renderers are compared, hence the tolerance.
        EXPECT_LT(ledrintest::imageMismatch(drawn, before.copy(100, 792 - 650, 100, 50), 12), 0.01);
    }

    // Removed: the page no longer draws it; put back: the page is as it was.
    ASSERT_TRUE(page->removeImprint(proxy));
    EXPECT_TRUE(proxy->pdfImage()->hasBeenBlankedOut());
    EXPECT_EQ(QColor(engine->image(1).pixel(150, 792 - 625)), QColor(Qt::white));
    ASSERT_TRUE(page->insertImprint(proxy, 0));
    EXPECT_FALSE(proxy->pdfImage()->hasBeenBlankedOut());
    EXPECT_EQ(ledrintest::imageMismatch(engine->image(1), before, 0), 0);

    // Moved in the content: the points follow the image.
    proxy->transform(QTransform::fromTranslate(50, -20));
    EXPECT_EQ(proxy->controlPoints(), corners(QRectF(150, 580, 100, 50)));
    // A fresh page with the image placed at (150, 580) from the start is the reference: 100 + 50
    // and 600 - 20.
    auto moved = KWPDFDocument::initWithData(imagePage({}, "100 0 0 50 150 580 cm"));
    EXPECT_LT(ledrintest::imageMismatch(engine->image(1), moved->pageAtIndex(0)->image(1), 8), 0.0005);
    // Placed into a rectangle by its points.
    proxy->setControlPoints(corners(QRectF(300, 300, 200, 100)));
    EXPECT_EQ(proxy->pdfImage()->bounds(), QRectF(300, 300, 200, 100));
    EXPECT_EQ(proxy->drawnBounds(), QRectF(300, 300, 200, 100));

    // Replaced pixels fill the same place.
    QImage grey(4, 4, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    proxy->setImageRep(grey);
    EXPECT_EQ(proxy->pdfImage()->pixelWidth(), 4);
    // (400, 350) is the centre of the 200 x 100 rectangle placed at (300, 300); the new pixels are
    // 4 x 4 but still cover it.
    EXPECT_EQ(QColor(engine->image(1).pixel(400, 792 - 350)).red(), 128);

    const QByteArray saved = document->pdfDocument()->dataRepresentation();
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, &available, &output)) << output.toStdString();
    const QImage savedDrawn = ledrintest::renderWithMutool(saved, 1, &mutool);
    EXPECT_TRUE(mutool) << "mutool is needed (tools/packages.txt)";
    if (mutool) {
        EXPECT_LT(ledrintest::imageMismatch(savedDrawn, engine->image(1), 12), 0.002);
    }
}

TEST(RZPDFProxyImage, UprightDataOnQuarterTurnedPages)
{
    // The image fills a 200 x 100 page: its upright data is the page as shown.
    for (int rotate : {90, 180, 270}) {
        // The squares are left out because the red one would be painted over the image, and the
        // page as shown would then hold more than the image.
        auto document = modeltest::openDocument(imagePage({}, "200 0 0 100 0 0 cm", rotate, "0 0 200 100", false));
        ASSERT_TRUE(document);
        const auto proxy = onlyProxy(document->pageAtIndex(0));
        ASSERT_TRUE(proxy);
        // Only 90 and 270 count as a rotation here. For 180 the proxy reports 0 and its upright
        // data is the plain image data, so that case ends early.
        const bool quarter = rotate != 180;
        EXPECT_EQ(proxy->rotation(), quarter ? rotate : 0);
        const QByteArray upright = proxy->pdfImageData();
        if (!quarter) {
            EXPECT_EQ(upright, proxy->imageData());
            continue;
        }
        auto uprightDoc = KWPDFDocument::initWithData(upright);
        ASSERT_TRUE(uprightDoc);
        EXPECT_EQ(uprightDoc->pageAtIndex(0)->mediaBox().size(), QSizeF(100, 200));
        const QImage shown = document->pageAtIndex(0)->pdfPage()->image(1);
        EXPECT_LT(ledrintest::imageMismatch(uprightDoc->pageAtIndex(0)->image(1), shown, 24), 0.02) << rotate;
    }
}

TEST(RZPDFProxyImage, BitmapsAndImageObjects)
{
    QImage photo(8, 4, QImage::Format_RGB888);
    photo.fill(QColor(200, 30, 30));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The encoded bytes land in `jpeg` through the buffer and later serve unchanged as the
    // stream's data, because a /DCTDecode stream holds JPEG data as it is.
    ASSERT_TRUE(photo.save(&buffer, "JPG"));

    struct Case {
        const char *name;
        ImageSpec image;
        QImage::Format format;
        int width, height;
    };
    const Case cases[] = {
        {"grey", {"/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", QByteArray::fromHex("00ff8040")},
         QImage::Format_Grayscale8, 2, 2},
        {"one bit", {"/Width 8 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray", QByteArray::fromHex("f00f")},
         QImage::Format_Mono, 8, 2},
        {"rgb", {}, QImage::Format_ARGB32_Premultiplied, 2, 2},
        {"jpeg", {"/Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode", jpeg},
         QImage::Format_RGB32, 8, 4},
    };
    for (const Case &c : cases) {
        auto document = modeltest::openDocument(imagePage(c.image));
        ASSERT_TRUE(document) << c.name;
        const auto proxy = onlyProxy(document->pageAtIndex(0));
        ASSERT_TRUE(proxy) << c.name;
        const QImage bitmap = proxy->computeImageRep();
        EXPECT_EQ(bitmap.size(), QSize(c.width, c.height)) << c.name;
        EXPECT_EQ(bitmap.format(), c.format) << c.name;

        const RZPDFImprintPtr object = proxy->imageImprint();
        ASSERT_TRUE(object) << c.name;
        EXPECT_EQ(object->kind(), RZPDFImprint::Kind::Image);
        EXPECT_EQ(object->bounds(), proxy->bounds()) << c.name;
        // A JPEG image becomes pixels; the others keep the image's own PDF.
        EXPECT_EQ(proxy->pdfImage()->isDCT(), QByteArray(c.name) == "jpeg");
        auto appearance = KWPDFDocument::initWithData(object->imageData());
        ASSERT_TRUE(appearance) << c.name;
        const auto drawnImages = appearance->pageAtIndex(0)->images();
        ASSERT_EQ(drawnImages.size(), 1u) << c.name;
        if (!proxy->pdfImage()->isDCT()) {
            EXPECT_EQ(drawnImages[0]->pixelWidth(), c.width) << c.name;
            EXPECT_EQ(drawnImages[0]->bitspercomponent(), proxy->pdfImage()->bitspercomponent()) << c.name;
        }
    }
    // Upsampled, a grey image stays in colour.
    auto document = modeltest::openDocument(imagePage(cases[0].image));
    const auto proxy = onlyProxy(document->pageAtIndex(0));
    ASSERT_TRUE(proxy);
    EXPECT_EQ(RZPDFProxyImageImprint::bitmapRepFrom(*proxy->pdfImage(), proxy->pdfImageData(),
                                                    document->pageAtIndex(0)->pdfPage().get(), true, true)
                  .format(),
              QImage::Format_ARGB32_Premultiplied);
}

TEST(RZPDFProxyImage, ProxiesOfOneImageShareItsNameAndAReplacedImageGetsItsOwn)
{
    // /Im1 drawn twice.
    auto document = modeltest::openDocument(imagePage({}, "50 0 0 50 300 300 cm /Im1 Do Q q 100 0 0 50 100 600 cm"));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    page->processEmbeddedImages();
    const RZPDFImprintList list = page->imprints();
    // The placement text closes the first q itself and opens another, so the content draws /Im1 at
    // (300, 300) and again at (100, 600), and each drawing gets its own object.
    ASSERT_EQ(list.size(), 2u);
    auto first = std::dynamic_pointer_cast<RZPDFProxyImageImprint>(list[0]);
    auto second = std::dynamic_pointer_cast<RZPDFProxyImageImprint>(list[1]);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->proxyImageName().isEmpty());
    EXPECT_EQ(first->proxyImageName(), second->proxyImageName());
    const QString before = second->proxyImageName();
    QImage grey(4, 4, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    second->setImageRep(grey);
    // Only the second drawing's pixels were replaced. Under the old name it would still pass for
    // the image that the first one stands for.
    EXPECT_NE(second->proxyImageName(), before);
}

// Asking for the annotations alone leaves the content's images unread; the
// whole list asked for afterwards still has them, at the bottom.
TEST(RZPDFProxyImage, AnnotationsAloneLeaveTheImagesToTheWholeList)
{
    const QByteArray data = imagePage({}, "100 0 0 50 100 600 cm", 0, "0 0 612 792", false,
                                      "<< /Type /Annot /Subtype /Square /Rect [300 300 350 350] /C [1 0 0] >>");

    // Two documents are opened from the same bytes, since asking one for its whole list would
    // already build it and spoil the check of the order of calls.
    auto whole = modeltest::openDocument(data);
    auto annotationsFirst = modeltest::openDocument(data);
    ASSERT_TRUE(whole && annotationsFirst);
    const RZPDFImprintList expected = whole->pageAtIndex(0)->imprints();
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[0]->kind(), RZPDFImprint::Kind::ProxyImage);

    const RZPDFPagePtr page = annotationsFirst->pageAtIndex(0);
    const RZPDFImprintList annotations = page->annotations();
    ASSERT_EQ(annotations.size(), 1u);
    EXPECT_EQ(annotations[0]->kind(), expected[1]->kind());
    EXPECT_FALSE(page->isImprintListBuilt());
    EXPECT_TRUE(page->hasImprints());

    const RZPDFImprintList list = page->imprints();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->kind(), RZPDFImprint::Kind::ProxyImage);
    // The annotation object handed out earlier is taken into the list as the same object, so a
    // pointer obtained before the list was built still refers to a member of it.
    EXPECT_EQ(list[1], annotations[0]);
    EXPECT_TRUE(page->isImprintListBuilt());
}
