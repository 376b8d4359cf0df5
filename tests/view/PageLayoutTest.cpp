// Framing and page rectangles of the four layouts.
#include "ViewTestSupport.h"

#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "view/RZPDFPageLayout.h"

#include <gtest/gtest.h>

using viewtest::PageSpec;

namespace {

class PageLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { viewtest::resetViewPreferences(); }

    static std::unique_ptr<RZPDFDocument> document(const std::vector<QSizeF> &sizes)
    {
        std::vector<PageSpec> pages;
        for (const QSizeF &size : sizes)
            pages.push_back(PageSpec{size, 0, {}, {}});
        return viewtest::openDocument(viewtest::pdfWithPages(pages));
    }
};

struct FramingCase {
    const char *name;
    std::vector<QSizeF> pages;
    int viewState;
    bool continuous;
    bool facingPageOne;
    bool rightToLeft;
    qint64 editingPage;
    QRectF framing;
    std::vector<QRectF> pageRects; // viewRectForPageNo of 0, 1, ...
};

TEST_F(PageLayoutTest, FramingTable)
{
    const QSizeF letter(612, 792);
    const std::vector<FramingCase> cases = {
        {"single continuous", {letter, letter}, 0, true, true, false, 0, QRectF(0, 0, 616, 1590),
         {QRectF(0, 798, 612, 792), QRectF(0, 0, 612, 792)}},
        {"single paged", {letter, QSizeF(300, 400)}, 0, false, true, false, 1, QRectF(0, 0, 304, 400),
         {QRectF(0, 0, 612, 792), QRectF(0, 0, 300, 400)}},
        // Page one not paired: it stands on the right half, or the left
        // half right to left.
        {"one page facing paged", {letter}, 1, false, false, false, 0, QRectF(0, 0, 1234, 792),
         {QRectF(618, 0, 612, 792)}},
        {"one page facing paged rtl", {letter}, 1, false, false, true, 0, QRectF(0, 0, 1234, 792),
         {QRectF(0, 0, 612, 792)}},
        {"one page facing continuous", {letter}, 1, true, false, false, 0, QRectF(0, 0, 1234, 792),
         {QRectF(621, 0, 612, 792)}},
        {"one page facing continuous rtl", {letter}, 1, true, false, true, 0, QRectF(0, 0, 1234, 792),
         {QRectF(3, 0, 612, 792)}},
        // An odd count with page one paired: the last page stands alone on
        // the left (right to left: on the right), nothing after it.
        {"odd count continuous facing", {letter, letter, letter}, 1, true, true, false, 0, QRectF(0, 0, 1234, 1590),
         {QRectF(3, 798, 612, 792), QRectF(621, 798, 612, 792), QRectF(3, 0, 612, 792)}},
        {"odd count continuous facing rtl", {letter, letter, letter}, 1, true, true, true, 0,
         QRectF(0, 0, 1234, 1590),
         {QRectF(621, 798, 612, 792), QRectF(3, 798, 612, 792), QRectF(621, 0, 612, 792)}},
        // The taller first page sets the pair's height; the second is
        // centred against it.
        {"taller first page continuous", {QSizeF(612, 900), letter}, 1, true, true, false, 0,
         QRectF(0, 0, 1234, 900), {QRectF(3, 0, 612, 900), QRectF(621, 54, 612, 792)}},
        {"taller first page paged", {QSizeF(612, 900), letter}, 1, false, true, false, 1, QRectF(0, 0, 1234, 900),
         {QRectF(0, 0, 612, 900), QRectF(618, 54, 612, 792)}},
        // Pages of different widths: the right page starts after the left
        // one, whichever of the pair that is.
        {"narrow then wide continuous", {QSizeF(300, 400), QSizeF(500, 400)}, 1, true, true, false, 0,
         QRectF(0, 0, 1010, 400), {QRectF(103, 0, 300, 400), QRectF(409, 0, 500, 400)}},
        {"narrow then wide continuous rtl", {QSizeF(300, 400), QSizeF(500, 400)}, 1, true, true, true, 0,
         QRectF(0, 0, 1010, 400), {QRectF(609, 0, 300, 400), QRectF(103, 0, 500, 400)}},
        {"narrow then wide paged", {QSizeF(300, 400), QSizeF(500, 400)}, 1, false, true, false, 0,
         QRectF(0, 0, 810, 400), {QRectF(0, 0, 300, 400), QRectF(306, 0, 500, 400)}},
        {"narrow then wide paged rtl", {QSizeF(300, 400), QSizeF(500, 400)}, 1, false, true, true, 0,
         QRectF(0, 0, 810, 400), {QRectF(506, 0, 300, 400), QRectF(0, 0, 500, 400)}},
    };
    for (const FramingCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = document(c.pages);
        ASSERT_TRUE(doc);
        RZPDFPageLayout layout;
        layout.viewState = c.viewState;
        layout.continuous = c.continuous;
        layout.facingPageOne = c.facingPageOne;
        layout.pagesRightToLeft = c.rightToLeft;
        EXPECT_EQ(layout.computeFramingBoundsRect(doc.get(), c.editingPage), c.framing);
        if (c.continuous) {
            EXPECT_EQ(layout.allPagesRect().size(), c.pages.size());
        }
        for (size_t i = 0; i < c.pageRects.size(); ++i)
            EXPECT_EQ(layout.viewRectForPageNo(doc.get(), qint64(i)), c.pageRects[i]) << "page " << i;
    }
}

TEST_F(PageLayoutTest, DocumentWithoutPagesFramesAsDefaultPage)
{
    RZPDFDocument empty;
    ASSERT_EQ(empty.pageCount(), 0);
    struct Case {
        int viewState;
        bool continuous;
        double width;
    };
    for (const Case &c : {Case{0, true, 616}, Case{1, true, 616}, Case{0, false, 616}, Case{1, false, 622}}) {
        RZPDFPageLayout layout;
        layout.viewState = c.viewState;
        layout.continuous = c.continuous;
        EXPECT_EQ(layout.computeFramingBoundsRect(&empty, 0), QRectF(0, 0, c.width, 792))
            << c.viewState << c.continuous;
        layout.noteMargin = RZPDFPageLayout::commentMargin;
        // The margins widen the paged frames only.
        EXPECT_EQ(layout.computeFramingBoundsRect(&empty, 0).width(), c.width + (c.continuous ? 0 : 300));
    }
}

TEST_F(PageLayoutTest, ContinuousRectOutOfRangeIsDefaultPage)
{
    auto doc = document({QSizeF(300, 300), QSizeF(300, 300)});
    RZPDFPageLayout layout;
    layout.continuous = true;
    layout.computeFramingBoundsRect(doc.get(), 0);
    EXPECT_EQ(layout.viewRectForPageNo(doc.get(), -1), QRectF(0, 0, 612, 792));
    EXPECT_EQ(layout.viewRectForPageNo(doc.get(), 2), QRectF(0, 0, 612, 792));
    EXPECT_EQ(layout.viewRectForPageNo(nullptr, 0), QRectF());
    // The comment margin moves every page without a new layout.
    const QRectF before = layout.viewRectForPageNo(doc.get(), 1);
    layout.noteMargin = 150;
    EXPECT_EQ(layout.viewRectForPageNo(doc.get(), 1), before.translated(150, 0));
}

TEST_F(PageLayoutTest, EverySizeAndTurnStaysInPlaceInOneColumn)
{
    struct Row {
        PageSpec page;
        QSizeF shown; // the page as laid out: cropped, turned
    };
    const std::vector<Row> rows = {
        {{QSizeF(612, 792), 0, {}, {}}, QSizeF(612, 792)},
        {{QSizeF(612, 792), 90, {}, {}}, QSizeF(792, 612)},
        {{QSizeF(400, 300), 180, QRectF(50, 60, 250, 340), {}}, QSizeF(250, 240)},
        {{QSizeF(500, 700), 270, QRectF(10, 20, 200, 300), {}}, QSizeF(300, 200)},
        {{QSizeF(300, 500), -90, {}, {}}, QSizeF(500, 300)},
        {{QSizeF(200, 100), 450, {}, {}}, QSizeF(100, 200)},
        // A crop box outside the media box leaves the media box.
        {{QSizeF(300, 300), 0, QRectF(400, 400, 100, 100), {}}, QSizeF(300, 300)},
    };
    std::vector<PageSpec> pages;
    for (const Row &row : rows)
        pages.push_back(row.page);
    auto doc = viewtest::openDocument(viewtest::pdfWithPages(pages));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), int(rows.size()));

    // Each page shown at its own size, one under the other from the top,
    // centred on one axis, the gap between each two.
    const auto expectColumn = [&](const std::vector<QSizeF> &shown) {
        const std::vector<QRectF> together = *doc->boundsOfPages();
        ASSERT_EQ(together.size(), shown.size());
        RZPDFPageLayout layout;
        layout.continuous = true;
        const QRectF framing = layout.computeFramingBoundsRect(doc.get(), 0);
        double top = framing.height();
        for (size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(together[i], QRectF(QPointF(), shown[i]));
            EXPECT_EQ(doc->boundsOfPage(int(i)), QRectF(QPointF(), shown[i]));
            const QRectF rect = layout.viewRectForPageNo(doc.get(), qint64(i));
            EXPECT_EQ(rect.size(), shown[i]);
            EXPECT_DOUBLE_EQ(rect.y() + rect.height(), top);
            EXPECT_DOUBLE_EQ(rect.center().x(), (framing.width() - RZPDFPageLayout::framingExtraWidth) / 2);
            top = rect.y() - RZPDFPageLayout::pageGap;
        }
        EXPECT_DOUBLE_EQ(top + RZPDFPageLayout::pageGap, 0);
    };
    std::vector<QSizeF> shown;
    for (const Row &row : rows)
        shown.push_back(row.shown);
    expectColumn(shown);

    // Turning one page and cropping another moves the pages after them.
    ASSERT_TRUE(doc->pageAtIndex(0)->pdfPage()->setRotationAngle(90));
    ASSERT_TRUE(doc->pageAtIndex(6)->pdfPage()->setCropBox(QRectF(0, 0, 100, 50)));
    shown[0] = QSizeF(792, 612);
    shown[6] = QSizeF(100, 50);
    expectColumn(shown);
}

TEST_F(PageLayoutTest, PartnersAndPairs)
{
    RZPDFPageLayout layout;
    layout.facingPageOne = true;
    EXPECT_EQ(layout.partnerPageNo(0, 5), 1);
    EXPECT_EQ(layout.partnerPageNo(3, 5), 2);
    EXPECT_EQ(layout.partnerPageNo(4, 5), 4); // alone at the end
    layout.facingPageOne = false;
    EXPECT_EQ(layout.partnerPageNo(0, 5), 0); // alone at the start
    EXPECT_EQ(layout.partnerPageNo(1, 5), 2);
    EXPECT_EQ(layout.partnerPageNo(2, 5), 1);
    EXPECT_TRUE(layout.isLeftOfPair(1));
    EXPECT_FALSE(layout.isLeftOfPair(0));
    layout.pagesRightToLeft = true;
    EXPECT_FALSE(layout.isLeftOfPair(1));
    EXPECT_TRUE(layout.isLeftOfPair(0));
}

TEST_F(PageLayoutTest, RoundingRuleComparesRectangles)
{
    EXPECT_TRUE(RZPDFPageLayout::roughlyEqual(QRectF(0.4, 0, 10.49, 5), QRectF(0, 0, 10, 5)));
    EXPECT_FALSE(RZPDFPageLayout::roughlyEqual(QRectF(0.5, 0, 10, 5), QRectF(0, 0, 10, 5)));
    EXPECT_TRUE(RZPDFPageLayout::roughlyEqual(QRectF(-0.5, 0, 10, 5), QRectF(0, 0, 10, 5)));
}

// The pages met by a rectangle, found from the rows around it, are exactly
// those whose rectangles it meets: in every continuous layout, for bands
// across pages, gaps and pairs of unequal height, and past both ends; also
// once the document has more pages than the last layout placed.
TEST_F(PageLayoutTest, PagesMeetingARectangleAreThoseItMeets)
{
    auto doc = document({QSizeF(612, 792), QSizeF(300, 200), QSizeF(612, 900), QSizeF(400, 400), QSizeF(500, 100),
                         QSizeF(612, 792), QSizeF(200, 600)});
    ASSERT_TRUE(doc);
    struct Layout {
        const char *name;
        int viewState;
        bool facingPageOne;
        bool rightToLeft;
    };
    const std::vector<Layout> layouts = {
        {"one column", 0, true, false},
        {"pairs from page one", 1, true, false},
        {"pairs after page one", 1, false, false},
        {"pairs right to left", 1, true, true},
    };
    const auto expectSameAsEveryPage = [&](const RZPDFPageLayout &layout, const QRectF &framing) {
        const qint64 count = doc->pageCount();
        std::vector<QRectF> probes = {framing, QRectF(), QRectF(0, framing.height() + 10, 100, 50),
                                      QRectF(0, -60, 100, 50), QRectF(700, 0, 0, framing.height()),
                                      QRectF(10, framing.height() / 2, 600, -300)};
        for (const double height : {0.5, 6.0, 150.0, 1000.0})
            for (double y = -200; y < framing.height() + 200; y += 37)
                probes.push_back(QRectF(framing.left(), y, framing.width(), height));
        // Narrow ones, left and right: the sides of pairs.
        for (double y = 0; y < framing.height(); y += 113)
            for (const double x : {10.0, 650.0})
                probes.push_back(QRectF(x, y, 20, 300));
        for (const QRectF &probe : probes) {
            std::vector<qint64> expected;
            for (qint64 i = 0; i < count; ++i)
                if (layout.viewRectForPageNo(doc.get(), i).intersects(probe))
                    expected.push_back(i);
            ASSERT_EQ(layout.pageNosMeeting(doc.get(), probe), expected)
                << probe.x() << "," << probe.y() << " " << probe.width() << "x" << probe.height();
        }
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        RZPDFPageLayout layout;
        layout.continuous = true;
        layout.viewState = l.viewState;
        layout.facingPageOne = l.facingPageOne;
        layout.pagesRightToLeft = l.rightToLeft;
        layout.noteMargin = RZPDFPageLayout::commentMargin;
        const QRectF framing = layout.computeFramingBoundsRect(doc.get(), 0);
        expectSameAsEveryPage(layout, framing);
    }

    // A page added since the layout: the pages past the layout's stand at
    // the default place and are met as before.
    RZPDFPageLayout layout;
    layout.continuous = true;
    const QRectF framing = layout.computeFramingBoundsRect(doc.get(), 0);
    ASSERT_TRUE(doc->insertPage(RZPDFPage::blankPageWithRect(QRectF(0, 0, 300, 400), doc.get()), doc->pageCount()));
    ASSERT_EQ(doc->pageCount(), 8);
    expectSameAsEveryPage(layout, framing);
}

} // namespace
