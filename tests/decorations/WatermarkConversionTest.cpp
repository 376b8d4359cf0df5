// A page object turned into a watermark with no view: drawn first in the
// chosen pages' content at its opacity and rotation as other readers see
// it, the object leaving its page, one undo putting object and pages back,
// earlier watermarks replaced, and a page that cannot be edited leaving
// everything as it was. Also the page-range sheet's choices.
#include "decorations/DecorationsTestSupport.h"
#include "decorations/RZPageRangeViewController.h"
#include "edits/EditsTestSupport.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFWatermarkConversion.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/Error.h"
#include "platform/UndoManager.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextDocument>

#include <gtest/gtest.h>

using editstest::open;
using editstest::saved;

namespace {

using decorationstest::artifacts;
using decorationstest::fingerprints;
using decorationstest::textOf;

// Pages count from 1 here, as they do in textOf, whereas the document's own indexes count from 0.
// A missing mutool only records a failure and the function still returns, so a caller can be
// handed a null image.
QImage drawn(const QByteArray &pdf, int page)
{
    bool available = false;
    const QImage image = ledrintest::renderWithMutool(pdf, page, &available);
    EXPECT_TRUE(available) << "mutool is needed";
    return image;
}

// The object is inserted at the index equal to the current count, which puts it last on the page.
// Tests that check the undo history empty it afterwards, so that placing the text is not mistaken
// for a step of the conversion.
RZPDFImprintPtr placeText(const RZPDFPagePtr &page, const QString &text, const QRectF &rect)
{
    QTextDocument storage(text);
    storage.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    auto object = RZPDFTextImprint::imprintWithTextStorage(&storage, page.get());
    object->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
    page->insertImprint(object, int(page->imprints().size()));
    return object;
}

// A negative index means the page does not hold this very object; the lookup is by pointer, so an
// equal copy would not count.
bool onItsPage(const RZPDFPagePtr &page, const RZPDFImprintPtr &object)
{
    return page->indexOfImprint(object.get()) >= 0;
}

} // namespace

TEST(WatermarkConversion, ATextObjectBecomesAThirtyPercentWatermarkUnderThePagesAndOneUndoTakesItBack)
{
    auto document = open(editstest::numberedPages(10));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page1 = document->pageAtIndex(0);
    const RZPDFImprintPtr text = placeText(page1, QStringLiteral("CONFIDENTIAL"), QRectF(100, 300, 400, 40));
    ASSERT_TRUE(text);
    editstest::endOfEvent();
    document->undoManager()->removeAllActions();
    // Taken once the text is in place and the history is empty, so this is exactly the state that
    // the single undo below has to reproduce.
    const std::vector<QByteArray> before = fingerprints(*document);

    // The odd pages of 2 to 5.
    platform::Error error;
    // The list holds 0-based indexes, so 2 and 4 are pages 3 and 5. The text stands on page 1,
    // outside the list, which lets its removal be checked apart from the drawing of the watermark.
    ASSERT_TRUE(RZPDFWatermarkConversion(*document).convertToWatermark(text, {2, 4}, 0.3, 0, &error))
        << error.localizedDescription().toStdString();
    editstest::endOfEvent();
    EXPECT_FALSE(onItsPage(page1, text));
    for (int page = 0; page < 10; ++page)
        EXPECT_EQ(artifacts(*document, page), page == 2 || page == 4 ? QStringList{"Watermark@0"} : QStringList{})
            << page;

    const QByteArray pdf = saved(*document);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf));
    for (int page = 1; page <= 10; ++page)
        EXPECT_EQ(textOf(pdf, page).contains(QStringLiteral("CONFIDENTIAL")), page == 3 || page == 5) << page;
    // Drawn through a graphics state of 30 % alpha.
    EXPECT_TRUE(editstest::decompressed(pdf).contains("/ca .3"));

    document->undoManager()->undo();
    EXPECT_TRUE(onItsPage(page1, text));
    EXPECT_EQ(fingerprints(*document), before);
    const QByteArray undone = saved(*document);
    for (int page = 1; page <= 10; ++page)
        EXPECT_EQ(textOf(undone, page).contains(QStringLiteral("CONFIDENTIAL")), page == 1) << page;
    // The history was emptied just before the conversion, so nothing left to undo proves that
    // removing the object and changing both pages were recorded as one step.
    EXPECT_FALSE(document->undoManager()->canUndo());
    document->undoManager()->redo();
    EXPECT_FALSE(onItsPage(page1, text));
    EXPECT_EQ(artifacts(*document, 4), QStringList{"Watermark@0"});
}

TEST(WatermarkConversion, OtherReadersDrawThePictureAtItsOpacityAndTurnedAboutItsCentre)
{
    struct Case {
        const char *name;
        double opacity;
        double degrees;
        // Unturned, the picture covers x 200 to 400 and y 300 to 340, so (380, 320) is inside and
        // (300, 400) is outside. A quarter turn makes it cover x 280 to 320 and y 220 to 420, and
        // the two points swap roles. At 45 degrees (350, 370) lies on the long axis, about 71 from
        // the centre and within its half length of 100, while (350, 270) would be covered only if
        // the turn went clockwise.
        QPointF grey, white;   // page space, y up
        // Black over white paper at opacity a leaves 255 × (1 - a): 0.3 gives 178.5 and 0.5 gives
        // 127.5. The comparison allows 4 either way, since a renderer may round differently.
        int level;             // the grey's level
    };
    // A black 200 x 40 picture centred on (300, 320).
    const Case cases[] = {
        {"opaque", 1.0, 0, {380, 320}, {300, 400}, 0},
        {"30 %", 0.3, 0, {380, 320}, {300, 400}, 178},
        {"30 %, a quarter turn", 0.3, 90, {300, 400}, {380, 320}, 178},
        {"half, 45 degrees counter-clockwise", 0.5, 45, {350, 370}, {350, 270}, 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto document = open(editstest::numberedPages(2));
        ASSERT_TRUE(document);
        const RZPDFImprintPtr picture =
            editstest::placePicture(document->pageAtIndex(0), Qt::black, QRectF(200, 300, 200, 40));
        ASSERT_TRUE(picture);
        // The picture sits on the first page but only index 1, the second page, is chosen. Page 2
        // therefore shows just the watermark, and page 1 must be blank where the picture was.
        ASSERT_TRUE(RZPDFWatermarkConversion(*document).convertToWatermark(picture, {1}, c.opacity, c.degrees));
        const QImage image = drawn(saved(*document), 2);
        ASSERT_FALSE(image.isNull());
        // One pixel a point, y down.
        const QPoint grey(int(c.grey.x()), 792 - int(c.grey.y())), white(int(c.white.x()), 792 - int(c.white.y()));
        EXPECT_NEAR(qGray(image.pixel(grey)), c.level, 4);
        EXPECT_EQ(qGray(image.pixel(white)), 255);
        EXPECT_EQ(qGray(drawn(saved(*document), 1).pixel(grey)), 255) << "the picture left page 1";
    }
}

TEST(WatermarkConversion, AStampTurnsWithItsWatermarkAndComesBackAsItWas)
{
    // A black 150 x 60 stamp at (100, 100) on the first of two pages.
    std::vector<int> pages;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(2, &pages);
    const int look = b.addStream("0 g 0 0 150 60 re f\n", "<< /Type /XObject /Subtype /Form /BBox [0 0 150 60] >>");
    // The rectangle is 150 by 60, the same size as the appearance's /BBox, so the black fill is
    // drawn unscaled and the pixel positions below follow directly from these numbers.
    const int stamp = b.add("<< /Type /Annot /Subtype /Stamp /Name /Approved /Rect [100 100 250 160] /F 4 /AP << /N "
                            + ledrintest::ref(look) + " >> >>");
    b.appendEntries(pages[0], "/Annots [" + ledrintest::ref(stamp) + "]");
    auto document = open(b.data());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page1 = document->pageAtIndex(0);
    ASSERT_EQ(page1->imprints().size(), 1u);
    const RZPDFImprintPtr source = page1->imprints().front();
    // The source here is an annotation read from the file, not an object placed by a helper.
    // Checking its kind first makes sure the rest of the test covers that case.
    ASSERT_EQ(source->kind(), RZPDFImprint::Kind::AnnotationStamp);
    const std::vector<QByteArray> before = fingerprints(*document);

    // A quarter turn about its centre (175, 130): 60 wide, 150 high.
    ASSERT_TRUE(RZPDFWatermarkConversion(*document).convertToWatermark(source, {1}, 1.0, 90));
    EXPECT_FALSE(onItsPage(page1, source));
    const QImage image = drawn(saved(*document), 2);
    ASSERT_FALSE(image.isNull());
    // Turns a point in page space, y up, into an image pixel, y down, on a page 792 points high: y
    // 195 is read from row 597.
    const auto greyAt = [&image](double x, double y) { return qGray(image.pixel(int(x), 792 - int(y))); };
    // Turned, the stamp covers x 145 to 205 and y 55 to 205. The point (175, 195) is black only
    // after the turn, because the upright stamp ends at y 160, and (235, 130) is white only after
    // it, because the upright stamp reaches x 250.
    EXPECT_EQ(greyAt(175, 195), 0);
    EXPECT_EQ(greyAt(235, 130), 255);

    editstest::endOfEvent();
    document->undoManager()->undo();
    EXPECT_TRUE(onItsPage(page1, source));
    EXPECT_EQ(fingerprints(*document), before);
    const QImage back = drawn(saved(*document), 1);
    // This is the point that was white under the turned watermark, so black here shows the stamp
    // upright again and not merely present.
    EXPECT_EQ(qGray(back.pixel(235, 792 - 130)), 0) << "the stamp is back as it stood";
}

// Both texts are placed on page 1, but the second conversion leaves that page out of its list.
// Replacement goes page by page, so page 1 must keep DRAFT while pages 2 and 3 change to FINAL.
TEST(WatermarkConversion, ANewWatermarkReplacesTheEarlierOneOnEachPage)
{
    auto document = open(editstest::numberedPages(3));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page1 = document->pageAtIndex(0);
    ASSERT_TRUE(RZPDFWatermarkConversion(*document).convertToWatermark(
        placeText(page1, QStringLiteral("DRAFT"), QRectF(150, 300, 300, 40)), {0, 1, 2}, 0.5, 0));
    ASSERT_TRUE(RZPDFWatermarkConversion(*document).convertToWatermark(
        placeText(page1, QStringLiteral("FINAL"), QRectF(150, 400, 300, 40)), {1, 2}, 0.5, 0));
    const QByteArray pdf = saved(*document);
    for (int page = 0; page < 3; ++page) {
        // Expecting exactly one entry on each page is what catches stacking: if the second
        // conversion added to the first, pages 2 and 3 would list two watermarks.
        EXPECT_EQ(artifacts(*document, page), QStringList{"Watermark@0"}) << page;
        EXPECT_EQ(textOf(pdf, page + 1).contains(QStringLiteral("DRAFT")), page == 0) << page;
        EXPECT_EQ(textOf(pdf, page + 1).contains(QStringLiteral("FINAL")), page > 0) << page;
    }
}

TEST(WatermarkConversion, APageThatCannotBeEditedLeavesThePagesAndTheObjectAsTheyWere)
{
    std::vector<int> pages;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(
        6, &pages, nullptr, {"BT /F1 12 Tf 72 600 Td (One) Tj ET\n", "BT /F1 12 Tf 72 600 Td (Two) Tj ET\n"});
    // Page 4's /Contents names a dictionary that is no stream.
    const int damaged = b.add("<< /Length 0 /NotAStream true >>");
    // This replaces the whole page object, so the parent, media box and font resource have to be
    // written out again. The references 2 0 R and 3 0 R must match the numbers the builder gives
    // its page tree and font.
    b.set(pages[3], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                    "/Contents " + ledrintest::ref(damaged) + " >>");
    auto document = open(b.data());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page1 = document->pageAtIndex(0);
    const RZPDFImprintPtr text = placeText(page1, QStringLiteral("DRAFT"), QRectF(150, 300, 300, 40));
    editstest::endOfEvent();
    document->undoManager()->removeAllActions();
    const std::vector<QByteArray> before = fingerprints(*document);

    platform::Error error;
    // The damaged page is index 3, third in the list, so two good pages come before it and one
    // after. A conversion that edited pages as it went and simply stopped would leave pages 2 and
    // 3 changed, which the fingerprints below would show.
    EXPECT_FALSE(RZPDFWatermarkConversion(*document).convertToWatermark(text, {1, 2, 3, 4}, 0.3, 45, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("Page 4"))) << error.localizedDescription().toStdString();
    EXPECT_EQ(fingerprints(*document), before);
    EXPECT_TRUE(onItsPage(page1, text));
    editstest::endOfEvent();
    // Since the history was emptied beforehand, this shows that a failed conversion leaves no step
    // behind that would do nothing when undone.
    EXPECT_FALSE(document->undoManager()->canUndo());
    const QByteArray pdf = saved(*document);
    // Starts at page 2 because page 1 still holds the text object itself, so DRAFT is expected
    // there.
    for (int page = 2; page <= 6; ++page)
        EXPECT_FALSE(textOf(pdf, page).contains(QStringLiteral("DRAFT"))) << page;
}

TEST(PageRangeSheet, OpensOnEveryPageWithTheRangeFieldsOff)
{
    auto document = open(editstest::numberedPages(10));
    ASSERT_TRUE(document);
    // The selection passed in is empty, yet the sheet opens on all pages, so Apply is usable at
    // once with the full count of 10.
    RZPageRangeViewController sheet(RZPageSelection(), *document);
    EXPECT_EQ(sheet.fromPageTextField()->value(), 1);
    EXPECT_EQ(sheet.toPageTextField()->value(), 10);
    EXPECT_TRUE(sheet.allButton()->isChecked());
    EXPECT_EQ(sheet.applyToPopUpButton()->currentIndex(), 0);
    EXPECT_EQ(sheet.pagesAffectedTextField()->text(), QStringLiteral("10"));
    EXPECT_FALSE(sheet.fromPageTextField()->isEnabled());
    EXPECT_FALSE(sheet.toPageTextField()->isEnabled());
    EXPECT_TRUE(sheet.applyButton()->isEnabled());
}

TEST(PageRangeSheet, RangesAndParityDesignateThePagesByTheirNumberInTheDocument)
{
    struct Case {
        const char *name;
        int pageCount;
        std::vector<int> selected;      // picked in the thumbnails
        char range;                     // 'a' all, 's' selection, 'f' from-to
        int from, to;                   // typed
        // Index in the pop-up: 0 keeps every page of the range, 1 the even ones and 2 the odd
        // ones. Parity follows the page number in the document, not the place in the range. Pages
        // 2 to 5 with 1 give pages 2 and 4, indexes 1 and 3, and picked indexes 3, 4 and 7 are
        // pages 4, 5 and 8, so 3 and 7 remain.
        int apply;
        std::vector<int> expected;      // 0-based
        // What the fields show after correction, which can differ from what was typed: a start of
        // 0 is raised to 1, and an end of 4 below a start of 6 is raised to 6, leaving page 6
        // alone, index 5.
        int shownFrom, shownTo;
    };
    const Case cases[] = {
        {"2 to 5, even", 10, {}, 'f', 2, 5, 1, {1, 3}, 2, 5},
        {"2 to 5, odd", 10, {}, 'f', 2, 5, 2, {2, 4}, 2, 5},
        {"all, odd", 5, {}, 'a', 1, 5, 2, {0, 2, 4}, 1, 5},
        {"one page, even", 1, {}, 'a', 1, 1, 1, {}, 1, 1},
        {"the selection keeps its pages' parity", 10, {3, 4, 7}, 's', 1, 10, 1, {3, 7}, 1, 10},
        {"no selection", 10, {}, 's', 1, 10, 0, {}, 1, 10},
        {"from 0 becomes 1", 10, {}, 'f', 0, 3, 0, {0, 1, 2}, 1, 3},
        {"to below from becomes from", 10, {}, 'f', 6, 4, 0, {5}, 6, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto document = open(editstest::numberedPages(c.pageCount));
        ASSERT_TRUE(document);
        RZPageRangeViewController sheet(RZPageSelection::withIndexes(c.selected), *document);
        (c.range == 'a' ? sheet.allButton() : c.range == 's' ? sheet.selectionButton() : sheet.fromButton())->setChecked(true);
        sheet.fromPageTextField()->setValue(c.from);
        sheet.toPageTextField()->setValue(c.to);
        sheet.applyToPopUpButton()->setCurrentIndex(c.apply);
        // Called after the range, both fields and the parity have been set, so the results read
        // below reflect the complete combination and not a state halfway through.
        sheet.recomputeAffectedPages();
        EXPECT_EQ(sheet.selectedPageIndexes(), c.expected);
        ASSERT_EQ(sheet.selectedPages().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(sheet.selectedPages()[i], document->pageAtIndex(c.expected[i]));
        EXPECT_EQ(sheet.pagesAffectedTextField()->text(), QString::number(c.expected.size()));
        // A combination can be valid and still match nothing, such as the even pages of a one-page
        // document. Apply is then disabled, so the sheet cannot be confirmed with no pages.
        EXPECT_EQ(sheet.applyButton()->isEnabled(), !c.expected.empty());
        EXPECT_EQ(sheet.fromPageTextField()->value(), c.shownFrom);
        EXPECT_EQ(sheet.toPageTextField()->value(), c.shownTo);
        EXPECT_EQ(sheet.fromPageTextField()->isEnabled(), c.range == 'f');
    }
}

TEST(PageRangeSheet, TheSelectionButtonCountsThePickedPagesAndApplyAndCancelEndTheSheet)
{
    auto document = open(editstest::numberedPages(4));
    ASSERT_TRUE(document);
    // The singular is used for exactly one picked page; none and several both take the plural.
    const std::pair<std::vector<int>, QString> titles[] = {
        {{}, QStringLiteral("Selected Pages")},
        {{2}, QStringLiteral("Selected Page")},
        {{0, 3}, QStringLiteral("Selected Pages")},
    };
    for (const auto &[picked, title] : titles) {
        RZPageRangeViewController sheet(RZPageSelection::withIndexes(picked), *document);
        EXPECT_EQ(sheet.selectionButton()->text(), title) << picked.size();
    }
    RZPageRangeViewController applied(RZPageSelection(), *document);
    // The entry is found by the value stored with it, not by its position or label, and opacityTag
    // gives back that same value after the sheet has ended.
    applied.opacityPopUpButton()->setCurrentIndex(applied.opacityPopUpButton()->findData(30));
    applied.applyPressed();
    EXPECT_EQ(applied.result(), 1);
    EXPECT_EQ(applied.opacityTag(), 30);
    RZPageRangeViewController cancelled(RZPageSelection(), *document);
    cancelled.cancelPressed();
    // Cancel ends with 0 and Apply with 1, which is how the two outcomes are told apart.
    EXPECT_EQ(cancelled.result(), 0);
}
