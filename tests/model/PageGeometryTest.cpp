/*
 * These tests compare the geometry a model page reports with the engine page beneath it. Documents
 * are built in memory and opened through modeltest, then changed through the model page or
 * directly through pdfPage(), and the model is read back. Bounds start at (0, 0) in the cases
 * here, while the corner of a crop box is reported separately as an offset. Rotation has two
 * homes, the engine's angle and a turn applied to the content, and the tests tell them apart by
 * page content. Later cases cover pages made from images, blank pages and copies.
 */
#include "ModelFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "kwpdf/KWPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Rounds to hundredths, so that the small residue left by turning and moving an object does not
// decide a comparison: 641.9996 becomes 642.
QRectF rounded(const QRectF &r)
{
    return QRectF(std::round(r.x() * 100) / 100, std::round(r.y() * 100) / 100, std::round(r.width() * 100) / 100,
                  std::round(r.height() * 100) / 100);
}

} // namespace

TEST(RZPDFPageGeometry, BoundsFollowRotationAndBoxes)
{
    // The inner empty list is one page without annotations. Its box is 612 by 792 and the quarter
    // turn swaps the sides, so bounds() is 792 by 612 while boundsWithoutRotation() keeps the box
    // as it is.
    auto turned = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}, 612, 792, 90));
    ASSERT_TRUE(turned);
    const RZPDFPagePtr page = turned->pageAtIndex(0);
    EXPECT_EQ(page->bounds(), QRectF(0, 0, 792, 612));
    EXPECT_EQ(page->boundsWithoutRotation(), QRectF(0, 0, 612, 792));
    EXPECT_EQ(page->rotationAngle(), 90);

    // A crop box inside the media box gives the page its size and origins.
    page->pdfPage()->setRotationAngle(0);
    // The box is set on the engine page, behind the model's back, so the reads below also show
    // that bounds() follows the engine. The size comes from the crop box, but its corner (10, 20)
    // moves into the offsets and bounds() still starts at zero.
    page->pdfPage()->setCropBox(QRectF(10, 20, 300, 400));
    EXPECT_EQ(page->bounds(), QRectF(0, 0, 300, 400));
    EXPECT_EQ(page->croppedMediaBox(), QRectF(10, 20, 300, 400));
    EXPECT_EQ(page->pageOriginOffset(), QPointF(10, 20));
    EXPECT_EQ(page->quadPointsOriginOffset(), QPointF(10, 20));
    // On a page turned sideways the quad point offset has its coordinates swapped, (10, 20)
    // becoming (20, 10), because the page's x and y axes have changed places.
    page->pdfPage()->setRotationAngle(270);
    EXPECT_EQ(page->quadPointsOriginOffset(), QPointF(20, 10));

    // The counterpart without a crop corner: the offset is zero, and the description prints the
    // bounds with one decimal.
    auto plain = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}));
    EXPECT_EQ(plain->pageAtIndex(0)->pageOriginOffset(), QPointF(0, 0));
    EXPECT_TRUE(plain->pageAtIndex(0)->description().contains(QStringLiteral("bounds 0.0 0.0 612.0 792.0")));
}

// A long document's sizes are read together a piece at a time: each page's
// size stands at its own index, across the pieces' borders too.
TEST(RZPDFPageGeometry, BoundsOfAllPagesOfALongDocumentStandAtTheirOwnPages)
{
    ledrintest::PdfFixtureBuilder builder;
    std::vector<QSizeF> sizes;
    for (int i = 0; i < 1100; ++i) {
        ledrintest::PdfFixtureBuilder::Page page;
        // Heights differ on all 1100 pages (page 0 is 200 by 300, page 8 is 201 by 308), so a size
        // standing at a neighbour's index cannot pass by chance.
        page.size = QSizeF(200 + i % 7, 300 + i);
        sizes.push_back(page.size);
        builder.addPage(page);
    }
    auto document = modeltest::openDocument(builder.data());
    ASSERT_TRUE(document);
    document->completePages();
    const std::vector<QRectF> together = *document->boundsOfPages();
    // The count is asserted first because the loop indexes both vectors with the same number.
    ASSERT_EQ(together.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(together[i], QRectF(QPointF(), sizes[i])) << i;
}

// The sizes of all pages read together (kept between reads) against each
// page read on its own, after every kind of change that moves a page.
TEST(RZPDFPageGeometry, BoundsOfAllPagesFollowEveryChange)
{
    const auto pdf = [](std::vector<QSizeF> sizes) {
        ledrintest::PdfFixtureBuilder builder;
        for (const QSizeF &size : sizes) {
            ledrintest::PdfFixtureBuilder::Page page;
            page.size = size;
            builder.addPage(page);
        }
        return builder.data();
    };
    auto document = modeltest::openDocument(pdf({{612, 792}, {400, 300}, {200, 500}}));
    auto other = modeltest::openDocument(pdf({{111, 222}}));
    ASSERT_TRUE(document && other);
    // Reads the sizes of all pages before reading the pages singly. In that order a stale list is
    // caught, since the single reads have had no chance to refresh it. A failed ASSERT leaves this
    // lambda and not the test, so the remaining changes are still tried.
    const auto expectSame = [&](const char *after, const std::vector<QSizeF> &shown) {
        SCOPED_TRACE(after);
        const std::vector<QRectF> together = *document->boundsOfPages();
        ASSERT_EQ(together.size(), shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(together[i], QRectF(QPointF(), shown[i])) << i;
            EXPECT_EQ(document->pageAtIndex(int(i))->bounds(), together[i]) << i;
        }
    };
    // This read comes before the changes, so that the first of them already meets sizes kept from
    // an earlier read.
    expectSame("opening", {{612, 792}, {400, 300}, {200, 500}});
    // One step of the sequence: the name shown in a failure, the change itself, and the sizes
    // expected afterwards, in page order.
    struct Change {
        const char *name;
        std::function<void()> make;
        std::vector<QSizeF> shown;
    };
    // The steps build on one another, so their order matters. The page of 400 by 300 is turned to
    // 300 by 400, the first is cropped to 100 by 100, the reversal puts that one last, and the
    // removal takes the turned page out of the middle. The last two steps swap in an engine page
    // from the other document and then resize it there, which must show in this document too.
    const std::vector<Change> changes = {
        {"turning a page", [&] { document->pageAtIndex(1)->pdfPage()->setRotationAngle(90); },
         {{612, 792}, {300, 400}, {200, 500}}},
        {"cropping a page", [&] { document->pageAtIndex(0)->pdfPage()->setCropBox(QRectF(0, 0, 100, 100)); },
         {{100, 100}, {300, 400}, {200, 500}}},
        {"reordering the pages",
         [&] {
             RZPDFPageList reversed(document->pages().rbegin(), document->pages().rend());
             ASSERT_TRUE(document->setPages(reversed, {}));
         },
         {{200, 500}, {300, 400}, {100, 100}}},
        {"removing a page", [&] { ASSERT_TRUE(document->removePageAtIndex(1)); }, {{200, 500}, {100, 100}}},
        {"a page taking another engine page",
         [&] { document->pageAtIndex(0)->setPdfPage(other->pageAtIndex(0)->pdfPage()); }, {{111, 222}, {100, 100}}},
        {"a change of the other engine document",
         [&] { other->pageAtIndex(0)->pdfPage()->setMediaBox(QRectF(0, 0, 50, 60)); }, {{50, 60}, {100, 100}}},
    };
    // The lambdas capture by reference and look pages up by index when they run, so an index means
    // the page standing there after the earlier steps.
    for (const Change &change : changes) {
        change.make();
        expectSame(change.name, change.shown);
    }
}

TEST(RZPDFPageGeometry, SetRotationAngleAcceptsOnlyQuarterTurnsThatChangeSomething)
{
    // A page with an annotation keeps its rotation in the engine's value.
    auto document = modeltest::openDocument(modeltest::pdfWithAnnotations({{{"/Subtype /Square"}}}));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    page->setRotationAngle(90);
    EXPECT_EQ(page->rotationAngle(), 90);
    EXPECT_EQ(page->pdfPage()->rotationAngle(), 90);
    EXPECT_EQ(page->bounds(), QRectF(0, 0, 792, 612));
    EXPECT_TRUE(document->isDocumentEdited());
    // None of these is folded into the range of 0 to 270. 45 is no quarter turn and 90 is already
    // set; if 360 were taken as 0, or -90 as 270, the angle would change here.
    for (int ignored : {45, 90, 360, -90}) {
        page->setRotationAngle(ignored);
        EXPECT_EQ(page->rotationAngle(), 90) << ignored;
    }
    page->setRotationAngle(270);
    EXPECT_EQ(page->rotationAngle(), 270);
    page->setRotationAngle(0);
    EXPECT_EQ(page->rotationAngle(), 0);
}

TEST(RZPDFPageGeometry, RotatePageTurnsObjectsWithThePage)
{
    // Where the engine keeps the rotation, it carries it.
    auto kept = modeltest::openDocument(modeltest::pdfWithAnnotations({{{"/Subtype /Square"}}}));
    ASSERT_TRUE(kept);
    const RZPDFPagePtr keptPage = kept->pageAtIndex(0);
    // rotatePage() turns counter-clockwise while the page's angle counts clockwise, so 90 from an
    // angle of 0 ends at 270.
    keptPage->rotatePage(90);
    EXPECT_EQ(keptPage->rotationAngle(), 270);
    EXPECT_EQ(keptPage->appliedRotation(), 0);

    // Where the engine folds the rotation into the content, nothing is
    // carried, and the objects have turned with the content; the turn is
    // applied to the content, so the page still shows at 270.
    auto folded = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}));
    ASSERT_TRUE(folded);
    const RZPDFPagePtr page = folded->pageAtIndex(0);
    const RZPDFImprintPtr object = modeltest::placePicture(page.get(), Qt::red, QRectF(100, 100, 50, 50));
    ASSERT_TRUE(object);
    // The recorder starts after the picture is placed, so what it holds comes from the turn.
    modeltest::NotificationRecorder notes(folded.get());
    page->rotatePage(90);
    EXPECT_EQ(page->appliedRotation(), 270);
    EXPECT_EQ(page->rotationAngle(), 0);
    EXPECT_EQ(page->bounds(), QRectF(0, 0, 792, 612));
    // Turned a quarter counter-clockwise about the old centre, then moved
    // onto the new one.
    EXPECT_EQ(rounded(object->drawnBounds()), QRectF(642, 100, 50, 50));
    // The engine object must agree with the drawn bounds. Its centre (125, 125) lies (-181, -271)
    // from the old page centre (306, 396). A quarter turn makes that (271, -181), and from the new
    // centre (396, 306) it gives (667, 125), hence the corner (642, 100).
    EXPECT_EQ(rounded(QRectF(object->pdfImprint()->location(), object->pdfImprint()->size())),
              QRectF(642, 100, 50, 50));
    // The notification carries the page's rectangle after and before the turn, so a listener can
    // see that the sides were swapped.
    const QVariantMap info = notes.lastUserInfo(RZPDFPagesChangedNotification);
    EXPECT_EQ(info.value(RZPDFImprintRectKey).toRectF(), QRectF(0, 0, 792, 612));
    EXPECT_EQ(info.value(RZPDFImprintPrevRectKey).toRectF(), QRectF(0, 0, 612, 792));
}

// Another program's line is placed by its end points, not its rectangle:
// turned with the page, it keeps them, where the turned page shows them.
TEST(RZPDFPageGeometry, AnotherProgramsLineKeepsItsEndsWhenThePageTurns)
{
    // The ends lie inside the rectangle and off its corners, so a line rebuilt from the rectangle
    // would give different points.
    auto document = modeltest::openDocument(
        modeltest::pdfWithAnnotations({{{"/Subtype /Line /L [110 120 190 170] /C [1 0 0]", "[100 100 200 180]"}}}));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    ASSERT_EQ(page->imprints().size(), 1u);
    const auto line = std::dynamic_pointer_cast<RZPDFAnnotationLine>(page->imprints().front());
    ASSERT_TRUE(line);
    // Reads the ends anew from the engine annotation at each call, so it shows what the file holds
    // and not what the model remembers.
    const auto ends = [&] {
        QPointF start, end;
        std::dynamic_pointer_cast<KWPDFAnnotationLine>(line->pdfAnnotation())->points(&start, &end);
        return std::pair{start, end};
    };
    for (int turn : {90, 180, 270}) {
        SCOPED_TRACE(turn);
        page->setRotationAngle(turn);
        // Taken after the angle is set, because the transform depends on the page's current
        // rotation.
        const QTransform toPage = page->engineToPageTransform();
        const QPointF start = toPage.map(QPointF(110, 120)), end = toPage.map(QPointF(190, 170));
        // A turn can put the start to the right of the end or on its other side vertically, which
        // gives the rectangle a negative width or height; normalized() puts that right before the
        // containment check.
        EXPECT_TRUE(line->bounds().contains(QRectF(start, end).normalized()));
        EXPECT_TRUE(line->boundsPath().containsPoint((start + end) / 2));
    }
    // Moved on the turned page, its ends in the file move with it, no more.
    line->transform(QTransform::fromTranslate(10, 0));
    // Mapping two points and subtracting drops the transform's shift and leaves the bare step. The
    // page still stands at 270 from the last pass of the loop, so ten points to the right on the
    // page are a step along the y axis in the file.
    const QPointF step = page->engineToPageTransform().inverted().map(QPointF(10, 0))
                         - page->engineToPageTransform().inverted().map(QPointF(0, 0));
    EXPECT_EQ(ends(), std::pair(QPointF(110, 120) + step, QPointF(190, 170) + step));
}

TEST(RZPDFPageGeometry, ImagePagesScaleDownOnlyAndCentre)
{
    const QRectF letter(0, 0, 612, 792);
    // A small image keeps its size and is centred: (612 - 100) / 2 = 256 and (792 - 100) / 2 =
    // 346. The wide one below is halved to fit 612, becoming 612 by 396, and is centred at (792 -
    // 396) / 2 = 198.
    EXPECT_EQ(RZPDFPage::imageRectOnPage(QSizeF(100, 100), letter), QRectF(256, 346, 100, 100));
    EXPECT_EQ(RZPDFPage::imageRectOnPage(QSizeF(1224, 792), letter), QRectF(0, 198, 612, 396));

    RZPDFDocument document;
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const RZPDFPagePtr page = RZPDFPage::pageWithImageRepDocumentPageRect(image, &document, letter);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->bounds(), letter);
    EXPECT_EQ(document.extraDocuments().size(), 1u);
    // Blue in the middle, white beyond the image's edges (y down in the raster).
    const QImage shown = page->pdfPage()->image(1.0, false);
    // Compares with a tolerance of less than 8 per channel, since drawing the image into a page
    // and rendering it again need not return the exact colour.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8
            && std::abs(a.blue() - b.blue()) < 8;
    };
    // At scale 1.0 a pixel is a point, so the image covers 256 to 356 across and 346 to 446 down.
    // The probes are its centre, a point 4 inside its corner, and points 6 beyond its left and top
    // edges.
    EXPECT_TRUE(near(shown.pixelColor(306, 396), Qt::blue));
    EXPECT_TRUE(near(shown.pixelColor(260, 350), Qt::blue));
    EXPECT_TRUE(near(shown.pixelColor(250, 396), Qt::white));
    EXPECT_TRUE(near(shown.pixelColor(306, 340), Qt::white));

    // Without a page rectangle the page takes the image's own size, one point to a pixel. A null
    // image gives no page.
    const RZPDFPagePtr own = RZPDFPage::pageWithImageRep(image, &document);
    EXPECT_EQ(own->bounds(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(RZPDFPage::pageWithImageRep(QImage(), &document), nullptr);
}

TEST(RZPDFPageGeometry, BlankPagesAndCopies)
{
    RZPDFDocument document;
    const RZPDFPagePtr blank = RZPDFPage::blankPageWithRect(QRectF(0, 0, 200, 300), &document);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->bounds(), QRectF(0, 0, 200, 300));
    EXPECT_EQ(RZPDFPage::blankPageWithRect(QRectF(), &document), nullptr);
    ASSERT_TRUE(document.insertPage(blank, 0));
    // Turned before it is copied, so the copy is compared with a page that is no longer in its
    // first state.
    blank->rotatePage(90);

    const RZPDFPagePtr copy = blank->copy();
    ASSERT_TRUE(copy);
    // The copy has an engine page of its own but belongs to the same document, so both can stand
    // in the list without sharing content.
    EXPECT_NE(copy->pdfPage(), blank->pdfPage());
    EXPECT_EQ(copy->document(), &document);
    EXPECT_EQ(copy->appliedRotation(), blank->appliedRotation());
    EXPECT_EQ(copy->bounds(), blank->bounds());
    ASSERT_TRUE(document.insertPage(copy, 1));
    EXPECT_TRUE(document.pageListIsConsistent());

    // A blank engine page in place, of the document's default size.
    document.setPrintInfo(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF()));
    // This page is not put in the document's list, and its 50 by 50 must give way to the size the
    // document takes from its print settings.
    const RZPDFPagePtr spare = RZPDFPage::blankPageWithRect(QRectF(0, 0, 50, 50), &document);
    spare->replaceWithBlank(&document);
    EXPECT_EQ(spare->bounds(), document.defaultPageSizeForCreation());
}
