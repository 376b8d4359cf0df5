// Annotations other programs wrote open and draw here as they draw there;
// annotations made here are read and drawn alike by MuPDF and Poppler.
#include "AnnotationFixtures.h"

#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationLine.h"
#include "kwpdf/KWPDFAnnotationStamp.h"
#include "kwpdf/KWPDFObject.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationCaret.h"
#include "model/imprints/RZPDFAnnotationInk.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationMarkup.h"
#include "model/imprints/RZPDFAnnotationPolygon.h"
#include "model/imprints/RZPDFAnnotationShape.h"
#include "model/imprints/RZPDFAnnotationStamp.h"
#include "support/ImageCompare.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QPainter>

using namespace annotationtest;

namespace {

// Corners run upper left, upper right, lower left, lower right, with y growing upwards. They span
// exactly the rectangle the highlight is given, x 100 to 200 and y 500 to 520, so moving one means
// moving the other.
const QByteArray quads = "/QuadPoints [100 520 200 520 100 500 200 500]";

// Every kind, once with an appearance of its own and once without.
std::vector<Annot> everyKind()
{
    // The stroke is 2 wide on a box from (1, 1) of size 38 by 28, so its outer edge falls on 0 to
    // 40 and 0 to 30. That fills the 40 by 30 rectangles it is used with and nothing is clipped at
    // their borders.
    const QByteArray redBox = "1 0 0 RG 2 w 1 1 38 28 re S";
    // These carry no appearance, so whoever shows the page must draw them from their entries. The
    // ink and polygon rectangles leave room for half the line width: the ink's points span 100 to
    // 200 and 300 to 340 with width 2, hence 99, 299, 102 by 42.
    std::vector<Annot> annots = {
        {"/Subtype /Highlight /C [1 1 0] " + quads, QRectF(100, 500, 100, 20)},
        {"/Subtype /Underline /C [0 0 1] /QuadPoints [250 520 350 520 250 500 350 500]", QRectF(250, 500, 100, 20)},
        {"/Subtype /StrikeOut /C [1 0 0] /QuadPoints [400 520 500 520 400 500 500 500]", QRectF(400, 500, 100, 20)},
        {"/Subtype /Square /C [0 0 1] /IC [0.8 0.8 1] /BS << /W 3 >>", QRectF(100, 380, 80, 60)},
        {"/Subtype /Circle /C [0 0.6 0] /BS << /W 2 >>", QRectF(250, 380, 80, 60)},
        {"/Subtype /Line /C [1 0 0] /L [400 400 520 430] /BS << /W 2 >>", QRectF(390, 390, 140, 50)},
        {"/Subtype /Ink /C [0 0 1] /BS << /W 2 >> /InkList [[100 300 130 340 160 300] [170 300 200 340]]",
         QRectF(99, 299, 102, 42)},
        {"/Subtype /Polygon /C [0.5 0 0.5] /BS << /W 2 >> /Vertices [250 300 330 300 290 350]",
         QRectF(249, 299, 82, 52)},
    };
    // The same kinds with appearances drawn by another program.
    const std::vector<Annot> withAppearance = {
        {"/Subtype /Square /C [0 0 1] /BS << /W 2 >> /BM /Multiply", QRectF(100, 150, 40, 30), redBox},
        {"/Subtype /Line /C [0 0 1] /L [200 150 240 180]", QRectF(200, 150, 40, 30), redBox},
        {"/Subtype /Ink /C [0 0 1] /InkList [[300 150 340 180]]", QRectF(300, 150, 40, 30), redBox,
         "<< /ExtGState << /R0 << /BM /Multiply >> >> >>"},
        {"/Subtype /Caret /C [0 0 1]", QRectF(400, 150, 40, 30), redBox},
        {"/Subtype /Stamp /Name /Approved", QRectF(480, 150, 40, 30), redBox},
        {"/Subtype /Highlight /C [1 1 0] /QuadPoints [100 120 140 120 100 100 140 100]", QRectF(100, 100, 40, 20),
         "1 1 0 rg 0 0 40 20 re f"},
    };
    // The entries without an appearance come first, eight of them, then the six with one. Tests
    // match annotations by position, so a kind inserted in the middle shifts the index printed by
    // a failing check.
    annots.insert(annots.end(), withAppearance.begin(), withAppearance.end());
    return annots;
}

// The baseline at 505 puts the 18 point text inside the first highlight, which covers y 500 to
// 520. The highlight therefore has letters under it, and a mark that hid them instead of blending
// would show up in the picture comparison.
QByteArray words()
{
    return "BT /F1 18 Tf 100 505 Td (Highlighted words here) Tj ET";
}

} // namespace

// One file with four pages is drawn twice, by mutool from the bytes and by this editor from the
// opened document, and the pictures are compared page by page. The pages hold the same
// annotations, so a failure on some of them points at rotation or crop box handling rather than at
// the drawing of a kind.
TEST(AnnotationInterop, OtherProgramsAnnotationsOpenAndDrawAsMuPDFDrawsThem)
{
    // Plain, turned, and with a crop box away from the origin.
    Page plain{everyKind(), words()};
    Page turned = plain;
    turned.rotate = 90;
    Page cropped = plain;
    cropped.cropBox = QRectF(50, 60, 520, 700);
    // Half turned, the marks are mirrored through the page's centre.
    Page halfTurned = cropped;
    // This page is copied from the cropped one, so it combines the half turn with a crop box that
    // starts at (50, 60). An origin left out of the turn would shift the marks here although the
    // plain and cropped pages still agree.
    halfTurned.rotate = 180;
    const QByteArray pdf = pdfWithPages({plain, turned, cropped, halfTurned});
    auto document = openDocument(pdf);
    ASSERT_TRUE(document);
    for (int index = 0; index < 4; ++index) {
        const RZPDFPagePtr page = document->pageAtIndex(index);
        const auto found = annotationsOf(*page);
        // A wrapper is needed for each entry of the list. Stopping here keeps a dropped annotation
        // from being reported only as a small difference between pictures.
        ASSERT_EQ(found.size(), everyKind().size()) << index;
        bool available = false;
        // The document counts pages from 0 and mutool from 1, so page index 2, the cropped one, is
        // asked for as 3.
        const QImage theirs = ledrintest::renderWithMutool(pdf, index + 1, &available);
        if (!available)
            FAIL() << "mutool is missing";
        const QImage ours = ourRendering(*page);
        // The pictures are compared only when their sizes agree, so this check has to come first.
        // At 72 dpi a 612 by 792 page turned by 90 must come out 792 wide and 612 high in both.
        ASSERT_EQ(ours.size(), theirs.size()) << index;
        EXPECT_LT(ledrintest::imageMismatch(ours, theirs.convertToFormat(QImage::Format_RGB32), 60), 0.004)
            << "page " << index;
    }
}

// Nothing is edited between opening and saving. The entries are compared between the open document
// and the reopened one, and then mutool draws the original bytes and the saved ones, which also
// catches a change already made on opening, since that would be the same on both sides of the
// first comparison.
TEST(AnnotationInterop, UntouchedAnnotationsSaveAsTheyWere)
{
    const QByteArray pdf = pdfWithPages({Page{everyKind(), words()}});
    auto document = openDocument(pdf);
    ASSERT_TRUE(document);
    QByteArray saved;
    auto reopened = saveAndReopen(*document, &saved);
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    // Read after the save, so these are the annotations as saving left them in memory. Both
    // documents stay alive through the loop that compares their wrappers.
    const auto before = annotationsOf(*document->pageAtIndex(0));
    const auto after = annotationsOf(*reopened->pageAtIndex(0));
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const auto a = before[i]->pdfAnnotation(), b = after[i]->pdfAnnotation();
        EXPECT_EQ(a->subtype(), b->subtype()) << i;
        EXPECT_EQ(a->rect(), b->rect()) << i;
        EXPECT_EQ(a->color(), b->color()) << i;
        EXPECT_EQ(a->annotationFlags(), b->annotationFlags()) << i;
        // The list is the same for all kinds, although a stamp has none of these keys and only the
        // lines have L. Where a key is absent, the two lookups must still agree.
        for (const char *key : {"QuadPoints", "L", "InkList", "Vertices", "IC", "BM"})
            EXPECT_TRUE(a->objectForKey(key) == b->objectForKey(key)) << i << " " << key;
    }
    bool available = false;
    const QImage original = ledrintest::renderWithMutool(pdf, 1, &available);
    if (!available)
        FAIL() << "mutool is missing";
    // Both pictures come from the same program, so there is no difference between renderers to
    // allow for and the limit is half the one used against this editor's drawing.
    EXPECT_LT(ledrintest::imageMismatch(original, ledrintest::renderWithMutool(saved), 60), 0.002);
}

// Annotations are built through the factories, styled, inserted and saved. The saved bytes are
// then examined in four ways: as dictionary text from mutool, as links back to the page, as
// wrappers after reopening, and as pictures from this editor, MuPDF and Poppler.
TEST(AnnotationInterop, AnnotationsMadeHereAreReadAndDrawnByOtherReaders)
{
    // Set on the shared manager before anything is made. The check further down for an empty /T
    // entry relies on it.
    KWPreferencesManager::sharedManager()->setAddNameToAnnotations(false);
    auto document = blankDocument(QRectF(30, 40, 540, 700));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    RZPDFPage *p = page.get();
    // Page space starts at the corner of the crop box, while quad points are passed in the file's
    // coordinates, which lie 30 and 40 further on. The highlight's corner (50, 620) is therefore
    // handed over as (80, 660), and its rectangle stays in page space.
    const QPointF origin(30, 40);
    // The order is part of the test: positions 0 to 7 are used below to pick the highlight,
    // square, circle, line, ink, polygon, caret and stamp, and position plus one is the place in
    // the saved /Annots list.
    std::vector<RZPDFImprintPtr> made = {
        RZPDFAnnotationMarkup::markupWithRect(QRectF(50, 600, 100, 20),
                                              {origin + QPointF(50, 620), origin + QPointF(150, 620),
                                               origin + QPointF(50, 600), origin + QPointF(150, 600)},
                                              QStringLiteral("Highlight"), p),
        RZPDFAnnotationShape::markupWithRect(QRectF(50, 450, 100, 60), p),
        RZPDFAnnotationShape::markupWithRect(QRectF(200, 450, 100, 60), p, QStringLiteral("Circle")),
        RZPDFAnnotationLine::markupWithRect(QRectF(), p),
        RZPDFAnnotationInk::markupWithStrokes({{{50, 300}, {80, 350}, {110, 300}}, {{120, 300}, {150, 350}}}, p),
        RZPDFAnnotationPolygon::markupWithVertices({{200, 300}, {280, 300}, {240, 360}}, true, p),
        RZPDFAnnotationCaret::markupWithRect(QRectF(350, 300, 20, 15), p),
        RZPDFAnnotationStamp::markupWithRect(QRectF(400, 300, 80, 30), p),
    };
    auto line = std::dynamic_pointer_cast<RZPDFAnnotationLine>(made[3]);
    // The line was made with an empty rectangle, so this gives it its geometry. The points are in
    // page space; the saved /L has the crop origin added, which turns (350, 450) into (380, 490)
    // and (480, 500) into (510, 540).
    line->setLineControlPointsOrigin({350, 450}, {480, 500});
    line->setStrokeEndpoints({QStringLiteral("Circle"), QStringLiteral("OpenArrow")});
    std::dynamic_pointer_cast<RZPDFAnnotationShape>(made[1])->setFillColor(QColor(200, 200, 255));
    made[1]->setColor(QColor(0, 0, 200));
    // A stamp shows the picture it is given.
    std::dynamic_pointer_cast<KWPDFAnnotationStamp>(made[7]->pdfImprint())
        ->renderStampAppearance([](QPainter &painter, const QRectF &bounds) {
            painter.fillRect(bounds.adjusted(2, 2, -2, -2), QColor(0, 120, 0));
        });
    // Half see-through: markup, shape, line, ink and polygon.
    for (size_t i : {0, 2, 3, 4, 5})
        made[i]->setColor(QColor::fromRgbF(0, 0, 0.8f, 0.5f));
    for (size_t i = 0; i < made.size(); ++i) {
        ASSERT_TRUE(made[i]) << i;
        std::dynamic_pointer_cast<RZPDFAnnotation>(made[i])->pdfAnnotation()->setContents(QStringLiteral("Note %1").arg(i));
        // Inserting at the current end of the imprint list keeps the saved order equal to the
        // order of the vector. Inserting at 0 would reverse it and the checks by index would look
        // at the wrong annotation.
        ASSERT_TRUE(page->insertImprint(made[i], int(page->imprints().size()))) << i;
    }

    QByteArray saved;
    auto reopened = saveAndReopen(*document, &saved);
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    std::vector<QRectF> madeBounds;
    for (const auto &object : made)
        madeBounds.push_back(object->bounds());

    // Other readers list what was made.
    bool available = false;
    // mutool show takes the file and then an object path, and {} holds the file's place for the
    // saved bytes. Pages and array entries in the path count from 1, so this is the highlight at
    // position 0.
    const QByteArray first = ledrintest::PdfFixtureBuilder::toolOutput(
        QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("{}"), QStringLiteral("pages/1/Annots/1")},
        saved, &available);
    ASSERT_TRUE(available) << "mutool is needed";
    EXPECT_TRUE(first.contains("/Subtype /Highlight")) << first.constData();
    EXPECT_TRUE(first.contains("/QuadPoints [ 80 660 180 660 80 640 180 640 ]")) << first.constData();
    EXPECT_TRUE(first.contains("/Contents (Note 0)"));
    EXPECT_TRUE(first.contains("/M (D:"));
    EXPECT_TRUE(first.contains("/T ()"));
    EXPECT_TRUE(first.contains("/AP"));
    // Takes a position in the vector and adds one for the path. It asks for no availability flag
    // because the call above has already stopped the test if mutool could not be run.
    const auto shownAnnotation = [&](size_t i) {
        return ledrintest::PdfFixtureBuilder::toolOutput(
            QStringLiteral("mutool"),
            {QStringLiteral("show"), QStringLiteral("{}"), QStringLiteral("pages/1/Annots/%1").arg(i + 1)}, saved);
    };
    const QByteArray lineShown = shownAnnotation(3);
    EXPECT_TRUE(lineShown.contains("/L [ 380 490 510 540 ]")) << lineShown.constData();
    EXPECT_TRUE(lineShown.contains("/LE [ /Circle /OpenArrow ]")) << lineShown.constData();
    // Every new annotation prints; the see-through ones say how much.
    for (size_t i = 0; i < made.size(); ++i) {
        // In the flags entry the value 4 is the Print bit on its own, so hidden or locked flags
        // are not set beside it.
        const QByteArray shown = shownAnnotation(i);
        EXPECT_TRUE(shown.contains("/F 4")) << i << shown.constData();
        // The same positions that were given an alpha of 0.5 above; the two lists have to change
        // together. The pattern leaves the end of the number open because a colour with 16-bit
        // channels holds one half as about 0.500008.
        if (i == 0 || (i >= 2 && i <= 5)) {
            EXPECT_TRUE(QString::fromLatin1(shown).contains(QRegularExpression(QStringLiteral("/CA 0?\\.500"))))
                << i << shown.constData();
        }
    }
    // Each names its page by reference, never by a copy of the page.
    const ledrintest::AnnotationPageLinks links = ledrintest::annotationPageLinksWithMutool(saved, &available);
    ASSERT_TRUE(available) << "mutool is needed";
    // The count may be larger than the number made, but the next check demands that all those
    // counted point to a page of the tree.
    EXPECT_GE(links.annotations, int(made.size()));
    EXPECT_EQ(links.toPagesOfTheTree, links.annotations);

    // Reopened: the same kinds, geometry and look.
    const auto again = annotationsOf(*reopened->pageAtIndex(0));
    ASSERT_EQ(again.size(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(again[i]->kind(), made[i]->kind()) << i;
        const QRectF before = madeBounds[i], after = again[i]->bounds();
        // Coordinates pass through decimal text in the file, so position and size are compared
        // within 0.01 and not for equality.
        EXPECT_LT((before.topLeft() - after.topLeft()).manhattanLength(), 0.01) << i;
        EXPECT_LT(std::abs(before.width() - after.width()) + std::abs(before.height() - after.height()), 0.01) << i;
        EXPECT_TRUE(again[i]->pdfAnnotation()->hasAppearance()) << i;
    }
    auto lineAgain = std::dynamic_pointer_cast<RZPDFAnnotationLine>(again[3]);
    EXPECT_EQ(lineAgain->controlPoints(), (std::vector<QPointF>{{350, 450}, {480, 500}}));

    const QImage ours = ourRendering(*reopened->pageAtIndex(0));
    // Poppler shows the crop box as other viewers do.
    const QByteArray png = ledrintest::runOtherReader(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-cropbox"),
         QStringLiteral("-singlefile"), QStringLiteral("IN"), QStringLiteral("OUTBASE")},
        saved, QStringLiteral("out.png"), &available);
    // Decoding before the check is harmless: with no output the image is merely null, and the test
    // fails on the flag before the picture is used.
    const QImage poppler = QImage::fromData(png, "PNG");
    if (!available)
        FAIL() << "pdftoppm is missing";
    ASSERT_EQ(ours.size(), poppler.size());
    EXPECT_LT(ledrintest::imageMismatch(ours, poppler.convertToFormat(QImage::Format_RGB32), 60), 0.004);
    // The two outside readers are also compared with each other. If this fails along with the
    // check above while mutool agrees with this editor, the difference lies in how Poppler reads
    // the file.
    EXPECT_LT(ledrintest::imageMismatch(ledrintest::renderWithMutool(saved), poppler.convertToFormat(QImage::Format_RGB32), 60), 0.004);
}

TEST(AnnotationInterop, AnnotationsMadeOnATurnedPageStayWhereTheyWerePut)
{
    // A page shown turned, its crop box away from the origin: what is put
    // at a point of the page as shown is there in every reader.
    for (const int rotate : {180, 90, 270}) {
        SCOPED_TRACE(rotate);
        Page page;
        page.rotate = rotate;
        page.cropBox = QRectF(30, 40, 540, 700);
        auto document = openDocument(pdfWithPages({page}));
        ASSERT_TRUE(document);
        const RZPDFPagePtr p = document->pageAtIndex(0);
        // Given in the page as shown. Its upper edge at 520 still fits when the page lies on its
        // side and is only 540 high, so one rectangle serves all three turns.
        const QRectF square(60, 440, 120, 80);
        auto shape = RZPDFAnnotationShape::markupWithRect(square, p.get());
        auto line = RZPDFAnnotationLine::markupWithRect(QRectF(), p.get());
        auto ink = RZPDFAnnotationInk::markupWithStrokes({{{300, 100}, {340, 160}, {380, 100}}}, p.get());
        // Quad points are given in the file's coordinates.
        const QTransform toFile = RZPDFAnnotation::pageToEngine(p.get());
        auto mark = RZPDFAnnotationMarkup::markupWithRect(
            QRectF(300, 400, 100, 20),
            {toFile.map(QPointF(300, 420)), toFile.map(QPointF(400, 420)), toFile.map(QPointF(300, 400)),
             toFile.map(QPointF(400, 400))},
            QStringLiteral("Highlight"), p.get());
        ASSERT_TRUE(shape && line && ink && mark);
        // The fixed positions 0 to 3 decide the order in the file. After reopening, entry 0 is
        // taken as the square and entry 1 as the line.
        ASSERT_TRUE(p->insertImprint(shape, 0));
        ASSERT_TRUE(p->insertImprint(line, 1));
        ASSERT_TRUE(p->insertImprint(ink, 2));
        ASSERT_TRUE(p->insertImprint(mark, 3));
        line->setLineControlPointsOrigin({60, 300}, {200, 350});
        shape->setColor(QColor(0, 0, 200));
        // The quads went in as file coordinates and must come back as the rectangle on the shown
        // page. For a half turn the corner (300, 420) is stored as (270, 320), so equality here
        // needs the mapping and its inverse to agree.
        EXPECT_EQ(mark->bounds(), QRectF(300, 400, 100, 20));
        // Moving a mark carries its quads in the page as shown.
        mark->transform(QTransform::fromTranslate(0, -100));
        EXPECT_EQ(mark->bounds(), QRectF(300, 300, 100, 20));

        if (rotate == 180) {
            // In the file: mirrored through the crop box's centre.
            const QRectF engineSquare(shape->pdfAnnotation()->location(), shape->pdfAnnotation()->size());
            // A half turn swaps the edges: the square's right edge at 180 becomes the left one in
            // the file, at 570 - 180 = 390, and its upper edge at 520 becomes the lower one, at
            // 740 - 520 = 220. QRectF calls the smaller y its top, which is why top() is compared
            // with the lower edge.
            EXPECT_NEAR(engineSquare.left(), 30 + 540 - 180, 0.01);
            EXPECT_NEAR(engineSquare.top(), 40 + 700 - 520, 0.01);
            QPointF start, end;
            std::dynamic_pointer_cast<KWPDFAnnotationLine>(line->pdfAnnotation())->points(&start, &end);
            // The same mirror applied to single points, with start and end keeping their roles:
            // (60, 300) is stored as (510, 440) and (200, 350) as (370, 390).
            EXPECT_EQ(start, QPointF(30 + 540 - 60, 40 + 700 - 300));
            EXPECT_EQ(end, QPointF(30 + 540 - 200, 40 + 700 - 350));
        } else {
            // On its side the page's shape is the crop box's, turned.
            EXPECT_EQ(p->bounds().size(), QSizeF(700, 540));
        }

        // Drawn before saving, so the later comparison shows whether saving and reopening changed
        // the look. Only after that is the reopened page set against mutool.
        const QImage before = ourRendering(*p);
        QByteArray saved;
        auto reopened = saveAndReopen(*document, &saved);
        ASSERT_TRUE(reopened);
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
        const auto again = annotationsOf(*reopened->pageAtIndex(0));
        ASSERT_EQ(again.size(), 4u);
        EXPECT_LT((again[0]->bounds().topLeft() - square.topLeft()).manhattanLength(), 0.01);
        EXPECT_EQ(std::dynamic_pointer_cast<RZPDFAnnotationLine>(again[1])->controlPoints(),
                  (std::vector<QPointF>{{60, 300}, {200, 350}}));
        const QImage after = ourRendering(*reopened->pageAtIndex(0));
        EXPECT_LT(ledrintest::imageMismatch(before, after, 60), 0.002);
        bool available = false;
        const QImage theirs = ledrintest::renderWithMutool(saved, 1, &available);
        if (!available)
            FAIL() << "mutool is missing";
        ASSERT_EQ(after.size(), theirs.size());
        EXPECT_LT(ledrintest::imageMismatch(after, theirs.convertToFormat(QImage::Format_RGB32), 60), 0.004);
    }
}

// The shapes are drawn here before the save, and that picture is the reference for what mutool
// makes of the saved file. The dash and the fill of the square are there so that more than a plain
// outline has to survive.
TEST(AnnotationInterop, ShapesWithoutAnAppearanceAreSavedWithTheOneTheyShow)
{
    // Another program wrote the squares and circles without appearances: the
    // saved file carries the drawing this editor shows, for every reader.
    const std::vector<Annot> shapes = {
        {"/Subtype /Square /C [0 0 1] /IC [1 1 0] /BS << /W 4 /S /D /D [6 3] >>", QRectF(100, 500, 120, 80)},
        {"/Subtype /Circle /C [1 0 0] /BS << /W 3 >>", QRectF(300, 500, 100, 100)},
    };
    auto document = openDocument(pdfWithAnnots(shapes));
    ASSERT_TRUE(document);
    // The test means something only if the shapes really start without an appearance, so this is
    // settled before anything is drawn or saved.
    for (const auto &shape : annotationsOf(*document->pageAtIndex(0)))
        ASSERT_FALSE(shape->pdfAnnotation()->hasAppearance());
    const QImage shown = ourRendering(*document->pageAtIndex(0));
    QByteArray saved;
    ASSERT_TRUE(saveAndReopen(*document, &saved));
    for (size_t i = 0; i < shapes.size(); ++i) {
        bool available = false;
        // The path leads to the normal appearance of the annotation. The check is needed beside
        // the picture because mutool can draw these kinds from their entries alone, so a matching
        // picture would not prove that an appearance was written.
        const QByteArray appearance = ledrintest::PdfFixtureBuilder::toolOutput(
            QStringLiteral("mutool"),
            {QStringLiteral("show"), QStringLiteral("{}"), QStringLiteral("pages/1/Annots/%1/AP/N").arg(i + 1)},
            saved, &available);
        ASSERT_TRUE(available) << "mutool is needed";
        EXPECT_TRUE(appearance.contains("/BBox")) << i << appearance.constData();
    }
    bool available = false;
    const QImage theirs = ledrintest::renderWithMutool(saved, 1, &available);
    ASSERT_TRUE(available) << "mutool is needed";
    EXPECT_LT(ledrintest::imageMismatch(shown, theirs.convertToFormat(QImage::Format_RGB32), 60), 0.004);
}
