/*
 * Checks the arithmetic that gives a document window its first content size and position. The size
 * cases start from one Letter page and change a few inputs, so the table shows how scaling,
 * clamping and remembered sizes combine.
 */
#include "app/RZPDFDocumentWindowMaker.h"

#include <gtest/gtest.h>

namespace {

using Input = RZPDFDocumentWindowMaker::FirstContentSizeInput;

Input letterOn(QSizeF visible)
{
    Input in;
    in.documentSize = QSizeF(612, 792);
    in.visibleSize = visible;
    in.editingBarHeight = 30;
    in.sidebarWidth = 200;
    return in;
}

} // namespace

TEST(WindowSize, FirstContentSizeArithmetic)
{
    const QSizeF screen(1600, 1000);
    struct Case {
        const char *what;
        Input in;
        QSizeF expected;
    };
    std::vector<Case> cases;
    // The 216 is the sidebar's 200 plus 16, the 46 the bar's 30 plus 16.
    cases.push_back({"as the page is, with room for bar and sidebar", letterOn(screen), {612 + 216, 792 + 46}});

    Input height = letterOn(screen);
    height.windowHeight = 1;
    // The page fills the screen's height; the bar's room is then cut away again.
    const double f = double(float(1000.0 / 792.0));
    cases.push_back({"fit the height, clamped", height, {612 * f + 216, 1000}});

    Input width = letterOn(QSizeF(700, 1000));
    width.windowHeight = 2;
    const double g = double(float(700.0 / 612.0));
    // The factor is about 1.144: 700 + 216 is cut to 700, while 906 + 46 stays below 1000.
    cases.push_back({"fit the width, clamped to the screen", width, {700, 792 * g + 46}});

    Input actual = letterOn(screen);
    actual.actualSize = true;
    actual.printViewingScaleFactor = 1.25;
    cases.push_back({"printed size, clamped", actual, {612 * 1.25 + 216, 1000}});

    Input collapsed = letterOn(screen);
    collapsed.sidebarCollapsed = true;
    // A negative height adds nothing, so only the 16 remains in each direction.
    collapsed.editingBarHeight = -1;
    cases.push_back({"collapsed sidebar and no bar view", collapsed, {612 + 16, 792 + 16}});

    Input remembered = letterOn(screen);
    remembered.windowHeight = 1;
    remembered.savedContentSize = QSizeF(640, 480);
    cases.push_back({"a remembered size wins", remembered, {640, 480}});

    Input empty = letterOn(screen);
    // One zero side discards the saved height of 480 as well.
    empty.savedContentSize = QSizeF(0, 480);
    cases.push_back({"a remembered width of 0 is none", empty, {612 + 216, 792 + 46}});

    for (const Case &c : cases) {
        const QSizeF size = RZPDFDocumentWindowMaker::firstContentSize(c.in);
        EXPECT_NEAR(size.width(), c.expected.width(), 0.01) << c.what;
        EXPECT_NEAR(size.height(), c.expected.height(), 0.01) << c.what;
    }
}

TEST(WindowSize, FirstOriginAtTheTopLeftOfTheScreen)
{
    const QRect main(0, 27, 1600, 973);
    // The left edge comes from the second rectangle, the top from the first: 27, not 0.
    EXPECT_EQ(RZPDFDocumentWindowMaker::firstWindowOrigin(main, QRect(1600, 0, 1280, 1024), true), QPoint(1600, 27));
    EXPECT_EQ(RZPDFDocumentWindowMaker::firstWindowOrigin(main, QRect(), false), QPoint(0, 27));
}
