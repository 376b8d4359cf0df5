// The image edits of the document: a content image made a placed image
// object, a picture replaced in its place, a vector picture cropped as PDF;
// each undone and redone.
#include <gtest/gtest.h>

#include "edits/EditsTestSupport.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "imageoverlays/ImageOverlayFixtures.h"

#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFImageObjectEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "imageoverlays/RZImageOverlayMath.h"
#include "graphics/KWResampler.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <functional>

namespace {

// Holds the open document and its first page for one test. The page belongs to that document, so
// both are replaced together, and imprints taken from an earlier document must not be used after
// another one is opened.
struct ImageObjectEditTest : ::testing::Test {
    std::unique_ptr<RZPDFDocument> document;
    RZPDFPagePtr page;

    // Opens a fresh document whose page content draws one image of w by h pixels in the given page
    // rectangle, and returns the imprint standing for it. Returns null when the document does not
    // open, so callers assert the result first.
    RZPDFImprintPtr openContentImage(int w, int h, const QRectF &placement, bool grey = false)
    {
        document = editstest::open(grey ? overlaytest::pageWithGreyContentImage(w, h, placement)
                                        : overlaytest::pageWithContentImage(w, h, placement));
        if (!document)
            return nullptr;
        page = document->pageAtIndex(0);
        return overlaytest::firstContentImage(*page);
    }
    platform::UndoManager &undo() { return *document->undoManager(); }
    // Counts the images the page content draws. An image placed as an object is not among them, so
    // the count falls from 1 to 0 when a content image is placed and returns to 1 on undo.
    int drawnImages() { return int(page->pdfPage()->images().size()); }
};

TEST_F(ImageObjectEditTest, ContentImageReplacedInPlaceUndoesAndRedoes)
{
    const RZPDFImprintPtr proxy = openContentImage(40, 20, QRectF(100, 100, 200, 100));
    ASSERT_TRUE(proxy);
    // The fingerprint is taken before the edit and after it, so undo and redo can each be held to
    // the exact content, not just to the picture's size.
    const QByteArray before = editstest::contentFingerprint(*document, 0);
    QImage smaller(20, 10, QImage::Format_RGB32);
    smaller.fill(Qt::blue);
    ASSERT_TRUE(RZPDFImageObjectEdit(*document).replaceImage(proxy, smaller, proxy->bounds()));
    editstest::endOfEvent();
    // Asked for again after each step instead of kept, because the edit, the undo and the redo
    // each change which stored image the same proxy stands for.
    auto engine = RZPDFImageObjectEdit::engineImage(proxy);
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->pixelWidth(), 20);
    // The rectangle stays while the pixels halve: 200 points were covered by 40 pixels, 5 points
    // each, and are now covered by 20, 10 points each.
    EXPECT_EQ(proxy->bounds(), QRectF(100, 100, 200, 100));
    const QByteArray after = editstest::contentFingerprint(*document, 0);
    EXPECT_NE(after, before);

    undo().undo();
    EXPECT_EQ(editstest::contentFingerprint(*document, 0), before);
    EXPECT_EQ(RZPDFImageObjectEdit::engineImage(proxy)->pixelWidth(), 40);
    EXPECT_EQ(RZPDFImageObjectEdit::sourcePixels(proxy).width(), 40);
    undo().redo();
    EXPECT_EQ(editstest::contentFingerprint(*document, 0), after);
    EXPECT_EQ(RZPDFImageObjectEdit::engineImage(proxy)->pixelWidth(), 20);
}

TEST_F(ImageObjectEditTest, JPEGQualityStoresTheImageAsJPEG)
{
    const RZPDFImprintPtr proxy = openContentImage(40, 20, QRectF(100, 100, 200, 100));
    ASSERT_TRUE(proxy);
    // The fixture's image must not be a JPEG to begin with, or the check after the edit would pass
    // without any conversion.
    ASSERT_FALSE(RZPDFImageObjectEdit::engineImage(proxy)->isDCT());
    QImage grey(20, 10, QImage::Format_Grayscale8);
    grey.fill(100);
    RZPDFImageObjectEdit edit(*document);
    ASSERT_TRUE(edit.replaceImage(proxy, grey, proxy->bounds(), 50));
    EXPECT_TRUE(RZPDFImageObjectEdit::engineImage(proxy)->isDCT());
    EXPECT_EQ(RZPDFImageObjectEdit::engineImage(proxy)->pixelWidth(), 20);

    // A placed picture too, in its place: a low quality stores fewer bytes.
    QImage noise(200, 100, QImage::Format_RGB32);
    // A fixed seed gives the same noise on each run. The shift drops the low 8 bits, the least
    // random ones of such a generator, and leaves 24 for the colour: the first step gives
    // 1025555898, shifted to 4006077, a pixel of red 61, green 32, blue 189.
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed >> 8);
        }
    const RZPDFImprintPtr placed = RZPDFImprint::imprintWithImageRep(noise, page.get());
    ASSERT_TRUE(placed && page->insertImprint(placed, int(page->imprints().size())));
    // The two corners span 100 by 50 points, the same 2:1 shape as the 200 by 100 noise; the
    // bounds must still be these after both replacements.
    placed->setRectControlPointsOrigin(QPointF(300, 300), QPointF(400, 350), 0);
    // The same pixels are stored first without a quality, to have a length to compare with. Only
    // the quality differs in the second call, so the smaller size cannot come from the picture.
    ASSERT_TRUE(edit.replaceImage(placed, noise, placed->bounds()));
    ASSERT_TRUE(RZPDFImageObjectEdit::engineImage(placed));
    const qint64 usual = RZPDFImageObjectEdit::engineImage(placed)->length();
    ASSERT_TRUE(edit.replaceImage(placed, noise, placed->bounds(), 10));
    const auto stored = RZPDFImageObjectEdit::engineImage(placed);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isDCT());
    EXPECT_EQ(stored->pixelWidth(), 200);
    EXPECT_LT(stored->length(), usual / 2);
    EXPECT_EQ(placed->bounds(), QRectF(300, 300, 100, 50));
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(editstest::saved(*document)));
}

// Straightening, resampling or cropping a grey picture keeps it one grey
// channel, whether it is still drawn by the page content or placed.
TEST_F(ImageObjectEditTest, AGreyPictureStaysGreyWhateverTheEdit)
{
    // One edit as a function from the old pixels to the new, with the quality to store them at; 0
    // asks for no JPEG, as the isDCT() check at the end of the loop holds it to.
    struct Case {
        const char *what;
        std::function<QImage(const QImage &)> edit;
        int jpegQuality;
    };
    const Case cases[] = {
        {"straightened", [](const QImage &p) { return RZImageOverlayMath::straighten(p, 0.4f, 0, 0); }, 0},
        {"resampled", [](const QImage &p) { return KWResampler::resampleImprint(p, 36, 72, 0, true); }, 0},
        {"resampled as JPEG", [](const QImage &p) { return KWResampler::resampleImprint(p, 36, 72, 0, true); }, 60},
        {"cropped",
         [](const QImage &p) {
             // The picture is taken as shown 80 by 40 and cut to a 40 by 20 rectangle, half of
             // each side and so a quarter of its area.
             return RZImageOverlayMath::cropImage(
                 p, RZImageOverlayMath::crop(QRectF(0, 0, 80, 40), QRectF(0, 0, 40, 20), p.size(), false));
         },
         0},
    };
    for (const Case &c : cases)
        for (const bool placed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (placed ? " placed" : " in the content"));
            // Opened anew for each of the eight combinations, since the edit before has changed
            // the document.
            RZPDFImprintPtr object = openContentImage(80, 40, QRectF(100, 100, 80, 40), true);
            ASSERT_TRUE(object);
            ASSERT_TRUE(RZPDFImageObjectEdit::engineImage(object)->isGrayScale());
            RZPDFImageObjectEdit edit(*document);
            // Placing hands back another imprint, and the proxy is then no longer in the page's
            // list, so the steps after this work on the returned one.
            if (placed)
                object = edit.placeContentImage(object);
            const QImage result = c.edit(RZPDFImageObjectEdit::sourcePixels(object));
            ASSERT_TRUE(edit.replaceImage(object, result, object->bounds(), c.jpegQuality));
            const auto stored = RZPDFImageObjectEdit::engineImage(object);
            ASSERT_TRUE(stored);
            // Comparing sizes first shows that the new picture was stored; without it, the grey
            // check could pass on the untouched original.
            EXPECT_EQ(QSize(stored->pixelWidth(), stored->pixelHeight()), result.size());
            EXPECT_TRUE(stored->isGrayScale());
            EXPECT_EQ(stored->isDCT(), c.jpegQuality > 0);
        }
}

TEST_F(ImageObjectEditTest, PlacingAContentImageIsUndoable)
{
    const RZPDFImprintPtr proxy = openContentImage(40, 20, QRectF(100, 100, 200, 100));
    ASSERT_TRUE(proxy);
    const QByteArray before = editstest::contentFingerprint(*document, 0);
    // The place in the list is noted so that the new object can be shown to take over exactly this
    // position, and the proxy to get it back on undo.
    const int index = page->indexOfImprint(proxy.get());
    const RZPDFImprintPtr placed = RZPDFImageObjectEdit(*document).placeContentImage(proxy);
    editstest::endOfEvent();
    ASSERT_NE(placed, proxy);
    EXPECT_EQ(placed->kind(), RZPDFImprint::Kind::Image);
    EXPECT_EQ(page->indexOfImprint(placed.get()), index);
    // An index of -1 means the imprint is not in the page's list: exactly one of proxy and placed
    // is listed at a time, before and after undo and redo.
    EXPECT_EQ(page->indexOfImprint(proxy.get()), -1);
    EXPECT_EQ(drawnImages(), 0) << "the content no longer draws it";
    EXPECT_EQ(placed->bounds(), QRectF(100, 100, 200, 100));
    // Its picture keeps the pixels.
    EXPECT_EQ(RZPDFImageObjectEdit::sourcePixels(placed).size(), QSize(40, 20));

    ASSERT_TRUE(undo().canUndo());
    undo().undo();
    EXPECT_EQ(page->indexOfImprint(proxy.get()), index);
    EXPECT_EQ(page->indexOfImprint(placed.get()), -1);
    EXPECT_EQ(drawnImages(), 1);
    EXPECT_EQ(editstest::contentFingerprint(*document, 0), before);
    undo().redo();
    // Redo brings back the very same object, so a pointer kept from the first edit is valid again.
    EXPECT_EQ(page->indexOfImprint(placed.get()), index);
    EXPECT_EQ(drawnImages(), 0);
}

// Adjusting or making transparent a content image makes it an image object
// with the new picture: one undo step puts the content back byte for byte.
TEST_F(ImageObjectEditTest, PictureEditOfAContentImagePlacesItInOneUndoStep)
{
    const RZPDFImprintPtr proxy = openContentImage(40, 20, QRectF(100, 100, 200, 100));
    ASSERT_TRUE(proxy);
    const int index = page->indexOfImprint(proxy.get());
    const QByteArray before = editstest::contentFingerprint(*document, 0);
    // Set by the render call according to whether the tool could be run. The drawing checks of
    // this test are skipped without it, while the checks on the model still run.
    bool haveMutool = false;
    const QImage drawnBefore = ledrintest::renderWithMutool(editstest::saved(*document), 1, &haveMutool);
    QImage blue(20, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    RZPDFImageObjectEdit edit(*document);

    // Nothing to store: nothing changes, nothing to undo.
    EXPECT_FALSE(edit.replaceImageAsObject(proxy, QImage(), proxy->bounds()));
    editstest::endOfEvent();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(page->indexOfImprint(proxy.get()), index);

    // The new rectangle differs from the old one, so the edit moves, resizes and replaces in one
    // call. Its middle, 120 + 50 by 110 + 25, is the point (170, 135) sampled below.
    const RZPDFImprintPtr placed = edit.replaceImageAsObject(proxy, blue, QRectF(120, 110, 100, 50));
    editstest::endOfEvent();
    ASSERT_TRUE(placed);
    ASSERT_NE(placed, proxy);
    EXPECT_EQ(placed->kind(), RZPDFImprint::Kind::Image);
    EXPECT_EQ(page->indexOfImprint(placed.get()), index);
    EXPECT_EQ(page->indexOfImprint(proxy.get()), -1);
    EXPECT_EQ(drawnImages(), 0);
    EXPECT_EQ(placed->bounds(), QRectF(120, 110, 100, 50));
    const QByteArray edited = editstest::saved(*document);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(edited));
    if (haveMutool) {
        EXPECT_TRUE(editstest::nearColor(editstest::drawnAt(ledrintest::renderWithMutool(edited), QPointF(170, 135)),
                                         Qt::blue));
    }

    // One step takes back the picture and the placing together.
    ASSERT_TRUE(undo().canUndo());
    undo().undo();
    // Nothing may be left to undo: a second step here would mean that placing and replacing were
    // recorded apart, and one Undo would leave the user halfway.
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(page->indexOfImprint(proxy.get()), index);
    EXPECT_EQ(page->indexOfImprint(placed.get()), -1);
    EXPECT_EQ(drawnImages(), 1);
    EXPECT_EQ(editstest::contentFingerprint(*document, 0), before);
    if (haveMutool) {
        // The whole drawing is compared pixel for pixel, which is possible because the content
        // bytes are the same again.
        EXPECT_EQ(ledrintest::renderWithMutool(editstest::saved(*document)), drawnBefore);
    }

    undo().redo();
    EXPECT_EQ(page->indexOfImprint(placed.get()), index);
    EXPECT_EQ(drawnImages(), 0);
    EXPECT_EQ(placed->bounds(), QRectF(120, 110, 100, 50));
    EXPECT_EQ(RZPDFImageObjectEdit::sourcePixels(placed).size(), QSize(20, 10));

    // An image object already placed keeps its place in the list.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Returns the object it was given, so no second object is made and callers may keep their
    // pointer.
    EXPECT_EQ(edit.replaceImageAsObject(placed, red, placed->bounds()), placed);
    EXPECT_EQ(page->indexOfImprint(placed.get()), index);
}

// A content image cut to its left half, or stored anew at half its
// resolution, leaves nothing of its old picture in the saved file (the
// cut-away half is gone, as the user expects of a crop) unless another page
// still draws it; Undo brings the old picture back.
TEST_F(ImageObjectEditTest, TheOldPictureOfAContentImageLeavesTheSavedFileUnlessAnotherPageDrawsIt)
{
    using overlaytest::Resources;
    // The left half is green and the right half red. Placed from x 100 to 300, the halves meet at
    // 200, so the samples at 150 and 250 each fall in the middle of one.
    const QColor green(0, 160, 0), red(220, 0, 0);
    const QSize whole(400, 200);
    const auto count = [](const std::vector<QImage> &images, const std::function<bool(const QImage &)> &match) {
        return std::count_if(images.begin(), images.end(), match);
    };
    // Where the page keeps its resources decides who else can reach the old picture, so both edits
    // run against each arrangement.
    struct Case {
        const char *name;
        Resources resources;
        bool cropped; // else resampled in place
    };
    const Case cases[] = {
        {"cropped, resources in the page", Resources::Direct, true},
        {"cropped, resources an object of the page's own", Resources::Indirect, true},
        {"cropped, resources shared with a page drawing it too", Resources::Shared, true},
        {"resampled, resources in the page", Resources::Direct, false},
        {"resampled, resources an object of the page's own", Resources::Indirect, false},
        {"resampled, resources shared with a page drawing it too", Resources::Shared, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        document = editstest::open(overlaytest::twoToneImage(whole.width(), whole.height(),
                                                             QRectF(100, 100, 200, 100), c.resources));
        ASSERT_TRUE(document);
        page = document->pageAtIndex(0);
        const RZPDFImprintPtr proxy = overlaytest::firstContentImage(*page);
        ASSERT_TRUE(proxy);
        const QByteArray before = editstest::saved(*document);
        // Brought to RGB32 so that the crop and the scaled copy start from the same pixel format
        // whatever the source gives.
        const QImage pixels = RZPDFImageObjectEdit::sourcePixels(proxy).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(pixels.size(), whole);
        RZPDFImageObjectEdit edit(*document);
        // The crop keeps pixel columns 0 to 199 of 400 and halves the rectangle to x 100 to 200,
        // so the green part stays at its scale. The other edit stores 200 by 100 pixels in the
        // unchanged rectangle.
        if (c.cropped)
            ASSERT_TRUE(edit.replaceImageAsObject(proxy, pixels.copy(0, 0, 200, 200), QRectF(100, 100, 100, 100)));
        else
            ASSERT_TRUE(edit.replaceImage(proxy, pixels.scaled(whole / 2), proxy->bounds()));
        editstest::endOfEvent();

        const QByteArray edited = editstest::saved(*document);
        bool available = false;
        const std::vector<QImage> images = ledrintest::imagesExtractedByMutool(edited, &available);
        // Required here, unlike in the test above, because the images in the file are the very
        // thing being checked.
        ASSERT_TRUE(available) << "mutool is needed (tools/packages.txt)";
        const bool shared = c.resources == Resources::Shared;
        // The old picture is known by its size of 400 by 200, which neither new picture has. With
        // shared resources it must stay exactly once, for the other page.
        EXPECT_EQ(count(images, [&](const QImage &i) { return i.size() == whole; }), shared ? 1 : 0);
        // Red tells old from new only after a crop, since a resampled picture still has its red
        // half. There the file size is compared instead, but not when shared, because that file
        // holds both the old picture and the new one.
        if (c.cropped) {
            EXPECT_EQ(count(images, overlaytest::showsRed), shared ? 1 : 0) << "the cut-away half";
        } else if (!shared) {
            EXPECT_LT(edited.size(), before.size());
        }
        const QImage drawn = ledrintest::renderWithMutool(edited, 1);
        EXPECT_TRUE(editstest::nearColor(editstest::drawnAt(drawn, QPointF(150, 150)), green));
        // At x 250 a crop leaves bare white paper, while a resampled picture still shows its red
        // half.
        EXPECT_TRUE(editstest::nearColor(editstest::drawnAt(drawn, QPointF(250, 150)),
                                         c.cropped ? QColor(Qt::white) : red));
        if (shared) {
            const QImage other = ledrintest::renderWithMutool(edited, 2);
            EXPECT_TRUE(editstest::nearColor(editstest::drawnAt(other, QPointF(250, 150)), red))
                << "the other page keeps the whole picture";
        }

        // Undone after that save, the page draws the old picture again,
        // saved whole once more.
        undo().undo();
        // The old pixels must outlive the save that left them out of the file, because the undo
        // needs them back in full size.
        EXPECT_EQ(RZPDFImageObjectEdit::sourcePixels(proxy).size(), whole);
        const QByteArray back = editstest::saved(*document);
        // One copy also in the shared case: both pages draw the same stored image again, not two
        // equal ones.
        EXPECT_EQ(count(ledrintest::imagesExtractedByMutool(back), [&](const QImage &i) { return i.size() == whole; }),
                  1);
        EXPECT_TRUE(editstest::nearColor(editstest::drawnAt(ledrintest::renderWithMutool(back, 1), QPointF(250, 150)),
                                         red));
    }
}

TEST_F(ImageObjectEditTest, VectorPictureIsCroppedAsPDF)
{
    document = editstest::open(editstest::numberedPages(1));
    ASSERT_TRUE(document);
    page = document->pageAtIndex(0);
    // A picture of two coloured halves drawn as paths, no image.
    const QByteArray pdf = overlaytest::vectorPicture();
    // A small white picture serves just to create the imprint; setImageData() then puts the PDF in
    // its place.
    QImage seed(2, 1, QImage::Format_RGB32);
    seed.fill(Qt::white);
    const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(seed, page.get());
    ASSERT_TRUE(object && page->insertImprint(object, int(page->imprints().size())));
    object->setImageData(pdf);
    object->setRectControlPointsOrigin(QPointF(100, 100), QPointF(300, 200), 0);
    ASSERT_FALSE(RZPDFImageObjectEdit::engineImage(object)) << "a vector picture";
    editstest::endOfEvent();
    // Forgets the inserting and positioning above, so that the undo further down can take back
    // nothing but the crop.
    undo().removeAllActions();

    // The right half, kept where it lies.
    ASSERT_TRUE(RZPDFImageObjectEdit(*document).cropPicture(object, QRectF(0.5, 0, 0.5, 1), QRectF(200, 100, 100, 100)));
    editstest::endOfEvent();
    EXPECT_EQ(object->bounds(), QRectF(200, 100, 100, 100));
    EXPECT_FALSE(RZPDFImageObjectEdit::engineImage(object)) << "still no image";
    const QImage shown = object->computeImageRep();
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(editstest::nearColor(shown.pixelColor(shown.width() / 2, shown.height() / 2), Qt::blue));
    // Sampled close to the left edge too: a picture squeezed into the new rectangle instead of
    // cropped would still be red there.
    EXPECT_TRUE(editstest::nearColor(shown.pixelColor(2, shown.height() / 2), Qt::blue));
    // Nothing of an area cannot be kept.
    EXPECT_FALSE(RZPDFImageObjectEdit(*document).cropPicture(object, QRectF(0.5, 0, 0, 1), QRectF(200, 100, 0, 100)));

    // The refused crop recorded no step, so this single undo takes back the real one and restores
    // the full rectangle.
    undo().undo();
    EXPECT_EQ(object->bounds(), QRectF(100, 100, 200, 100));
    const QImage back = object->computeImageRep();
    // Red at the left edge shows that the half cut away is back in the picture itself, not just
    // the old bounds.
    EXPECT_TRUE(editstest::nearColor(back.pixelColor(2, back.height() / 2), Qt::red));
}

} // namespace
