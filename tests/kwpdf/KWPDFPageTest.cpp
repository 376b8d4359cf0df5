/*
 * Checks the geometry a KWPDFPage answers: its media and crop boxes, their overlap, its rotation
 * and the transforms to the display. Apart from the test of the static rotation transforms, the
 * tests build a small PDF in memory, open it with KWPDFDocument::initWithData and read its pages.
 * They then edit through the page's setters or by writing an object of the document, and read
 * again, so an answer kept too long fails. Expected values are worked out by hand or taken from
 * the display list, and some edits are checked once more in a document reopened from the rewritten
 * bytes. Page space has y up and display space y down.
 */
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "support/ImageCompare.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;

namespace {
// Describes one fixture page. Empty content is replaced by a line of text, so a page made without
// content still has something to draw; a null crop stands for a page without a crop box.
PdfFixtureBuilder::Page page(QSizeF size, int rotate = 0, QRectF crop = {}, QByteArray content = {})
{
    PdfFixtureBuilder::Page p;
    p.size = size;
    p.rotate = rotate;
    p.cropBox = crop;
    p.content = content.isEmpty() ? PdfFixtureBuilder::textOp("Text", 72, 300) : content;
    return p;
}

// Compares edge by edge with EXPECT, so one failure reports each side that is off. The tolerance
// absorbs rounding in transforms, where exact QRectF equality would be too strict.
void expectRectNear(const QRectF &a, const QRectF &b, double eps = 0.01)
{
    EXPECT_NEAR(a.left(), b.left(), eps);
    EXPECT_NEAR(a.top(), b.top(), eps);
    EXPECT_NEAR(a.width(), b.width(), eps);
    EXPECT_NEAR(a.height(), b.height(), eps);
}
} // namespace

TEST(KWPDFPage, BoxesOfPlainCroppedAndMixedPages)
{
    auto doc = KWPDFDocument::initWithData(PdfFixtureBuilder()
                                               .addPage(page({612, 792}))
                                               .addPage(page({400, 300}, 0, QRectF(50, 60, 250, 340)))
                                               .addPage(page({1000, 200}))
                                               .data());
    ASSERT_TRUE(doc);
    auto plain = doc->pageAtIndex(0), cropped = doc->pageAtIndex(1), wide = doc->pageAtIndex(2);
    EXPECT_EQ(plain->mediaBox(), QRectF(0, 0, 612, 792));
    // Without a crop box of its own, a page answers its media box instead.
    EXPECT_EQ(plain->cropBox(), plain->mediaBox());
    EXPECT_EQ(plain->bounds(), plain->mediaBox());

    EXPECT_EQ(cropped->mediaBox(), QRectF(0, 0, 400, 300));
    // The crop box comes back as stored, not clipped. Its right edge, 50 + 250 = 300, is within
    // the width of 400, but its top edge, 60 + 340 = 400, passes the height of 300, so the overlap
    // keeps the width of 250 and is 300 - 60 = 240 high.
    EXPECT_EQ(cropped->cropBox(), QRectF(50, 60, 250, 340));
    // The crop box reaches past the media box: what shows is their overlap.
    EXPECT_EQ(cropped->croppedMediaBox(), QRectF(50, 60, 250, 240));
    EXPECT_EQ(cropped->displayList().size(), QSizeF(250, 240));

    EXPECT_EQ(wide->mediaBox(), QRectF(0, 0, 1000, 200));
    EXPECT_EQ(wide->displayList().size(), QSizeF(1000, 200));

    // The generation has to grow with an edit, so that whoever compares it can tell that the page
    // changed.
    const quint64 before = wide->generation();
    ASSERT_TRUE(wide->setCropBox(QRectF(100, 0, 500, 200)));
    EXPECT_GT(wide->generation(), before);
    EXPECT_EQ(wide->croppedMediaBox(), QRectF(100, 0, 500, 200));
    // A null rectangle is refused and must leave the earlier crop box alone: the reopened document
    // below still finds it.
    EXPECT_FALSE(wide->setCropBox(QRectF()));
    auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    EXPECT_EQ(reread->pageAtIndex(2)->croppedMediaBox(), QRectF(100, 0, 500, 200));
}

TEST(KWPDFPage, BoxesAndRotationFollowEditsOfThePageObjectItself)
{
    auto doc = KWPDFDocument::initWithData(PdfFixtureBuilder().addPage(page({612, 792})).data());
    ASSERT_TRUE(doc);
    auto p = doc->pageAtIndex(0);
    // Read once, so a kept answer would show if it outlived the edit.
    ASSERT_EQ(p->croppedMediaBox(), QRectF(0, 0, 612, 792));
    ASSERT_EQ(p->rotationAngle(), 0);
    KWPDFObject dictionary = p->pageDictionary();
    ASSERT_TRUE(dictionary.isValid());
    dictionary.addEntriesFromDictionary(
        {{"MediaBox", KWPDFMakeArray({KWPDFMakeInteger(0), KWPDFMakeInteger(0), KWPDFMakeInteger(300),
                                      KWPDFMakeInteger(400)})},
         {"Rotate", KWPDFMakeInteger(90)}},
        {});
    // The dictionary is written under the page's own object number, past the page's setters, so
    // the page has to notice a change made through the document. Getting the same number back
    // shows that the object was replaced and not added as a new one.
    ASSERT_EQ(doc->setObject(dictionary, p->pageObjectNumber()), p->pageObjectNumber());
    EXPECT_EQ(p->mediaBox(), QRectF(0, 0, 300, 400));
    EXPECT_EQ(p->croppedMediaBox(), QRectF(0, 0, 300, 400));
    EXPECT_EQ(p->rotationAngle(), 90);
    // The media box is now 300 wide and 400 high. Turned clockwise by 90 it shows as 400 x 300,
    // and the top-left corner (0, 400) lands at the top right, (400, 0).
    const QPointF topLeft = p->pageToDisplayTransform().map(QPointF(0, 400));
    EXPECT_NEAR(topLeft.x(), 400, 0.01);
    EXPECT_NEAR(topLeft.y(), 0, 0.01);
}

TEST(KWPDFPage, GeometryInheritedFromThePageTreeAndAfterTheTreeChanges)
{
    // Boxes and rotation held by the tree's nodes, a page without any media
    // box, a rotation off the quarter turns, and a kid that is no dictionary
    // (a page of the count whose geometry cannot be read). What the pages
    // answer first must follow an edit of the node they inherit from.
    ledrintest::RawPdfBuilder b;
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R"; };
    // Numbers are reserved before the contents are set because the nodes and their kids refer to
    // each other.
    const int catalog = b.reserve(), root = b.reserve(), boxed = b.reserve(), bare = b.reserve();
    const int inherits = b.add("<< /Type /Page /Parent " + ref(boxed) + " >>");
    // Has its own media box and rotation but no crop box, so one page mixes its own values with an
    // inherited one.
    const int own = b.add("<< /Type /Page /Parent " + ref(boxed) + " /MediaBox [0 0 300 300] /Rotate 180 >>");
    const int unboxed = b.add("<< /Type /Page /Parent " + ref(bare) + " >>");
    const int number = b.add("42");
    b.set(boxed, "<< /Type /Pages /Parent " + ref(root) + " /Kids [" + ref(inherits) + " " + ref(own) +
                     "] /Count 2 /MediaBox [0 0 500 700] /CropBox [10 20 490 680] /Rotate 90 >>");
    b.set(bare, "<< /Type /Pages /Parent " + ref(root) + " /Kids [" + ref(unboxed) + "] /Count 1 /Rotate 45 >>");
    // The count of 4 is two pages under the first node, one under the second, and the number
    // object, which takes up an index as well.
    b.set(root, "<< /Type /Pages /Kids [" + ref(boxed) + " " + ref(bare) + " " + ref(number) + "] /Count 4 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + " >>");
    b.setRoot(catalog);
    KWPDFError error;
    auto doc = KWPDFDocument::initWithData(b.data(), {}, &error);
    ASSERT_TRUE(doc) << error.message().toStdString();
    ASSERT_EQ(doc->pageCount(), 4);

    struct Expected {
        QRectF media, crop, cropped;
        int rotation;
    };
    const auto check = [&](const std::vector<Expected> &rows) {
        // Read together first, before any page on its own keeps an answer.
        std::vector<const KWPDFPage *> pages;
        for (size_t i = 0; i < rows.size(); ++i)
            pages.push_back(doc->pageAtIndex(int(i)).get());
        const std::vector<KWPDFPage::CroppedBox> together = KWPDFPage::croppedMediaBoxes(pages);
        // Guards the indexing below. A failed ASSERT leaves just this lambda, and the test itself
        // goes on.
        ASSERT_EQ(together.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(together[i].box, rows[i].cropped) << "together " << i;
            EXPECT_EQ(together[i].rotation, rows[i].rotation) << "together " << i;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            const auto p = doc->pageAtIndex(int(i));
            const Expected &e = rows[i];
            EXPECT_EQ(p->mediaBox(), e.media);
            EXPECT_EQ(p->cropBox(), e.crop);
            EXPECT_EQ(p->croppedMediaBox(), e.cropped);
            // Starts at a value no row expects, so the check fails if the call leaves it
            // unwritten, even for the kid whose rotation is expected to be 0.
            int rotation = -1;
            EXPECT_EQ(p->croppedMediaBox(&rotation), e.cropped);
            EXPECT_EQ(rotation, e.rotation);
            EXPECT_EQ(p->rotationAngle(), e.rotation);
            // The page as shown, from the geometry and from MuPDF's own
            // loading of the page.
            if (!e.media.isNull())
                expectRectNear(QRectF(QPointF(), p->pageToDisplayTransform().mapRect(e.cropped).size()),
                               QRectF(QPointF(), p->displayList().size()));
        }
    };
    // The crop box [10 20 490 680] is 480 x 660 as a rectangle. In the second row the page's own
    // 300 x 300 media box cuts it to 300 - 10 = 290 by 300 - 20 = 280. With no media box anywhere
    // above it, the third page falls back to 612 x 792, and its rotation of 45 is answered as
    // stored. The number object gives null boxes and rotation 0.
    check({{{0, 0, 500, 700}, {10, 20, 480, 660}, {10, 20, 480, 660}, 90},
           {{0, 0, 300, 300}, {10, 20, 480, 660}, {10, 20, 290, 280}, 180},
           {{0, 0, 612, 792}, {0, 0, 612, 792}, {0, 0, 612, 792}, 45},
           {{}, {}, {}, 0}});

    KWPDFObject node = doc->objectWithNumber(boxed);
    node.addEntriesFromDictionary(
        {{"MediaBox", KWPDFMakeArray({KWPDFMakeInteger(0), KWPDFMakeInteger(0), KWPDFMakeInteger(400),
                                      KWPDFMakeInteger(400)})},
         {"Rotate", KWPDFMakeInteger(270)}},
        {});
    ASSERT_EQ(doc->setObject(node, boxed), boxed);
    // Only the first row changes: its overlap is now 400 - 10 = 390 by 400 - 20 = 380, and it
    // turns by 270. The second page has its own media box and rotation, which hide the node's new
    // ones.
    check({{{0, 0, 400, 400}, {10, 20, 480, 660}, {10, 20, 390, 380}, 270},
           {{0, 0, 300, 300}, {10, 20, 480, 660}, {10, 20, 290, 280}, 180},
           {{0, 0, 612, 792}, {0, 0, 612, 792}, {0, 0, 612, 792}, 45},
           {{}, {}, {}, 0}});
}

TEST(KWPDFPage, BoxesReadTogetherAcrossDocumentsEditsAndGonePages)
{
    auto first = KWPDFDocument::initWithData(PdfFixtureBuilder()
                                                 .addPage(page({612, 792}))
                                                 .addPage(page({400, 300}, 0, QRectF(50, 60, 250, 340)))
                                                 .data());
    auto second = KWPDFDocument::initWithData(PdfFixtureBuilder().addPage(page({200, 100}, 90)).data());
    ASSERT_TRUE(first && second);
    // These shared pointers keep the page objects alive after their document is dropped, so the
    // raw pointers in the list stay valid to the end of the test.
    const auto a0 = first->pageAtIndex(0), a1 = first->pageAtIndex(1), b0 = second->pageAtIndex(0);
    // Pages of two documents in turn, and an empty slot.
    const std::vector<const KWPDFPage *> pages = {a0.get(), b0.get(), nullptr, a1.get(), b0.get()};
    // Reads the list in one call, then asks the pages one by one; both ways must agree. Results
    // keep the order of the list, with a default entry for the empty slot and a repeated page
    // answered in both of its places.
    const auto expect = [&](const std::vector<KWPDFPage::CroppedBox> &rows) {
        const std::vector<KWPDFPage::CroppedBox> read = KWPDFPage::croppedMediaBoxes(pages);
        ASSERT_EQ(read.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(read[i].box, rows[i].box) << i;
            EXPECT_EQ(read[i].rotation, rows[i].rotation) << i;
            if (pages[i]) {
                int rotation = -1;
                EXPECT_EQ(pages[i]->croppedMediaBox(&rotation), rows[i].box) << i;
                EXPECT_EQ(rotation, rows[i].rotation) << i;
            }
        }
    };
    // The boxes are in page space and are not turned: the page rotated by 90 still answers 200 x
    // 100, with the rotation beside it.
    expect({{{0, 0, 612, 792}, 0}, {{0, 0, 200, 100}, 90}, {}, {{50, 60, 250, 240}, 0}, {{0, 0, 200, 100}, 90}});
    // Answers kept from the reads above must give way to edits.
    ASSERT_TRUE(a1->setCropBox(QRectF(0, 0, 100, 100)));
    ASSERT_TRUE(b0->setRotationAngle(180));
    expect({{{0, 0, 612, 792}, 0}, {{0, 0, 200, 100}, 180}, {}, {{0, 0, 100, 100}, 0}, {{0, 0, 200, 100}, 180}});
    // A page whose document is gone has no box any more.
    second.reset();
    expect({{{0, 0, 612, 792}, 0}, {}, {}, {{0, 0, 100, 100}, 0}, {}});
}

TEST(KWPDFPage, RotationAsStoredAndItsTransforms)
{
    PdfFixtureBuilder builder;
    for (int r : {0, 90, 180, 270})
        builder.addPage(page({600, 800}, r));
    auto doc = KWPDFDocument::initWithData(builder.data());
    ASSERT_TRUE(doc);
    for (int i = 0; i < 4; ++i) {
        auto p = doc->pageAtIndex(i);
        SCOPED_TRACE(i * 90);
        EXPECT_EQ(p->rotationAngle(), i * 90);
        EXPECT_EQ(p->hasRotationAngle(), i != 0);
        const QSizeF shown = p->displayList().size();
        // Quarter turns (odd i) swap the sides of the 600 x 800 page.
        EXPECT_EQ(shown, (i % 2) ? QSizeF(800, 600) : QSizeF(600, 800));
        // The page's top-left corner goes where the rotation takes it.
        const QPointF topLeft = p->pageToDisplayTransform().map(QPointF(0, 800));
        // Corners in display space, clockwise from the top left: at 90 the corner is at the right
        // edge of the 800 wide display, at 180 at the bottom right, and at 270 at the bottom left.
        const QPointF expected[] = {{0, 0}, {800, 0}, {600, 800}, {0, 600}};
        EXPECT_NEAR(topLeft.x(), expected[i].x(), 0.01);
        EXPECT_NEAR(topLeft.y(), expected[i].y(), 0.01);
    }
    auto p = doc->pageAtIndex(0);
    // Turning to 270 first gives the next call a real change to make: 360 shows the page just as 0
    // does.
    ASSERT_TRUE(p->setRotationAngle(270));
    ASSERT_TRUE(p->setRotationAngle(360));
    // 360 is kept as given and not reduced to 0, yet it counts as no rotation. An angle off the
    // quarter turns is refused by the setter, and the stored 360 stays.
    EXPECT_EQ(p->rotationAngle(), 360);
    EXPECT_FALSE(p->hasRotationAngle());
    EXPECT_FALSE(p->setRotationAngle(45));
    EXPECT_EQ(p->rotationAngle(), 360);
}

TEST(KWPDFPage, RotationTransformsPutThePageUpright)
{
    const QRectF box(10, 20, 100, 200);   // w 100, h 200
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const QTransform t = KWPDFPage::pageTransformForRotation(rotation, QRectF(0, 0, 500, 500), box);
        const bool quarter = rotation % 180 != 0;
        // The transform is expected to leave the box away from the origin: at (10, 20) when
        // upright or upside down, at the swapped (20, 10) after a quarter turn. Moving it back to
        // zero lets one size check serve the four angles.
        const QPointF origin = quarter ? QPointF(box.y(), box.x()) : box.topLeft();
        const QTransform shown = t * QTransform::fromTranslate(-origin.x(), -origin.y());
        expectRectNear(shown.mapRect(box), quarter ? QRectF(0, 0, 200, 100) : QRectF(0, 0, 100, 200));
        // Counter-clockwise: rotating by 90 takes the bottom-left corner to the bottom-right.
        if (rotation == 90) {
            const QPointF p = shown.map(box.topLeft());   // (x0, y0): bottom-left in y-up space
            EXPECT_NEAR(p.x(), 200, 0.01);
            EXPECT_NEAR(p.y(), 0, 0.01);
        }
    }
    // A small rotation turns about the centre of the box, so the centre must stay put. The angle
    // is read from where a step of one unit to the right ends up: its direction has to be 2.5
    // degrees, from the x axis towards the y axis.
    const QTransform small = KWPDFPage::pageTransformForSmallRotation(2.5, box);
    const QPointF c = small.map(box.center());
    EXPECT_NEAR(c.x(), box.center().x(), 1e-9);
    EXPECT_NEAR(c.y(), box.center().y(), 1e-9);
    const QPointF unit = small.map(box.center() + QPointF(1, 0)) - c;
    EXPECT_NEAR(std::atan2(unit.y(), unit.x()) * 180 / M_PI, 2.5, 1e-9);
}

TEST(KWPDFPage, FoldingTheRotationKeepsTheLook)
{
    // Two rectangles of different colour and size, placed off centre, and a line of words: a turn
    // the wrong way would move pixels far beyond the allowed mismatch.
    const QByteArray art = "0 0 1 rg 50 500 200 100 re f 1 0 0 rg 300 100 80 80 re f\n"
                           + PdfFixtureBuilder::textOp("Folded", 100, 300, 24);
    auto doc = KWPDFDocument::initWithData(
        PdfFixtureBuilder().addPage(page({600, 800}, 90, QRectF(20, 30, 500, 700), art)).addPage(page({600, 800})).data());
    ASSERT_TRUE(doc);
    auto p = doc->pageAtIndex(0);
    // Picture and text are taken before the fold, as the page is changed in place.
    const QImage before = p->image(0.5);
    const QString textBefore = p->pageString();
    ASSERT_TRUE(p->removePageRotation());
    EXPECT_EQ(p->rotationAngle(), 0);
    // The 500 x 700 crop box was shown turned, as 700 x 500. With the rotation gone, the box
    // itself has to take that size for the page to look the same.
    EXPECT_EQ(p->croppedMediaBox().size(), QSizeF(700, 500));
    EXPECT_FALSE(doc->pageAtIndex(1)->removePageRotation());   // nothing to fold
    const QImage after = p->image(0.5);
    // The sizes must agree before the pixels can be compared. The look is then held to a small
    // mismatch, not to identical pixels, while the text has to match exactly.
    ASSERT_EQ(before.size(), after.size());
    EXPECT_LT(ledrintest::imageMismatch(before, after), 0.005);
    EXPECT_EQ(p->pageString(), textBefore);
    auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    EXPECT_EQ(reread->pageAtIndex(0)->rotationAngle(), 0);
    EXPECT_EQ(reread->pageAtIndex(0)->image(0.5).size(), before.size());
}
