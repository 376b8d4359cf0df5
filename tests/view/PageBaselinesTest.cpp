// The page text's baselines as the alignment guides take them: in the
// page's own space, horizontal lines only.
#include "ViewTestSupport.h"

#include "view/RZPDFGuides.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;

namespace {

TEST(PageBaselinesTest, HorizontalLinesInPageSpace)
{
    const QByteArray text = PdfFixtureBuilder::textOp(QStringLiteral("Hello"), 72, 700, 24)
                            + PdfFixtureBuilder::textOp(QStringLiteral("World"), 200, 300, 12);
    auto document = viewtest::openDocument(viewtest::pdfWithPages({
        {QSizeF(612, 792), 0, {}, text},
        // Cropped: page space starts at the crop box's corner.
        {QSizeF(612, 792), 0, QRectF(50, 100, 500, 650), text},
        // Turned a quarter: the lines run up the page and give no baseline.
        {QSizeF(612, 792), 90, {}, text},
        {QSizeF(612, 792), 0, {}, {}},
    }));
    ASSERT_TRUE(document);
    struct Case {
        int page;
        std::vector<double> ys;
        double firstMinX;
    };
    for (const Case &c : {Case{0, {700, 300}, 72}, Case{1, {600, 200}, 22}, Case{2, {}, 0}, Case{3, {}, 0}}) {
        SCOPED_TRACE(c.page);
        const RZPDFGuides::TextLines lines = RZPDFGuides::baselinesOfPage(*document->pageAtIndex(c.page));
        ASSERT_EQ(lines.size(), c.ys.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].blobLocations.size(), 1u);
            EXPECT_NEAR(lines[i].blobLocations.front().y(), c.ys[i], 0.5);
            EXPECT_LT(lines[i].minX, lines[i].maxX);
        }
        if (!lines.empty()) {
            EXPECT_NEAR(lines.front().minX, c.firstMinX, 1.5);
        }
    }
}

} // namespace
