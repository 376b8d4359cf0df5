// What the selections look like: lengths in the preferred unit, where the
// dimension labels of the selection rectangle go, and the handles of the
// selected objects (none while the editing bar is locked on scribble).
#include "ViewTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplaySelectionFeedback.h"
#include "support/PdfFixtureBuilder.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>

#include <algorithm>

#include <gtest/gtest.h>

using Feedback = RZPDFDocDisplaySelectionFeedback;

namespace {

TEST(SelectionFeedbackTest, LengthsInThePreferredUnit)
{
    struct Case {
        float points;
        int unit;
        std::optional<QString> text;
    };
    const std::vector<Case> cases = {
        {72, 0, QStringLiteral("72.0 pts")}, {72, 1, QStringLiteral("1.00 in")}, {72, 2, QStringLiteral("25.4 mm")},
        {72, 3, std::nullopt},               {72, -1, std::nullopt},             {0, 0, QStringLiteral("0.0 pts")},
        {10, 1, QStringLiteral("0.14 in")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Feedback::formatUnits(c.points, c.unit), c.text) << c.points << " " << c.unit;
}

// Every label 10 high and 5 per character wide.
QSizeF measure(const QString &text)
{
    return QSizeF(5.0 * text.size(), 10);
}

std::optional<Feedback::DimensionLabel> labelStarting(const std::vector<Feedback::DimensionLabel> &labels,
                                                      const QString &start, int rotation)
{
    for (const Feedback::DimensionLabel &label : labels)
        if (label.text.startsWith(start) && label.rotation == rotation)
            return label;
    return std::nullopt;
}

TEST(SelectionFeedbackTest, WhereTheDimensionLabelsGo)
{
    const QSizeF page(612, 792);
    struct Case {
        const char *what;
        QRectF q;
        bool objectsSelected;
        // Expected bottom edge (y) of the top label; nullopt: not drawn.
        std::optional<double> topLabelY;
        std::optional<double> leftLabelX;
        size_t count;
    };
    const std::vector<Case> cases = {
        // Room everywhere: the top label above, the left label left of q.
        {"room around", QRectF(100, 100, 200, 100), false, 200, 90, 6},
        // 2 points under the page's top: the top label inside, below the top edge.
        {"near the top", QRectF(100, 690, 200, 100), false, 780, 90, 6},
        // Near the top and lower than a label: no top label.
        {"near the top and low", QRectF(100, 785, 200, 5), false, std::nullopt, 90, 4},
        // 3 points from the left edge: the left label inside; too narrow: none.
        {"near the left", QRectF(3, 100, 200, 100), false, 200, 3, 6},
        {"near the left and narrow", QRectF(3, 100, 8, 100), false, 200, std::nullopt, 4},
        // With objects selected only the width and the height.
        {"objects selected", QRectF(100, 100, 200, 100), true, std::nullopt, std::nullopt, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto labels = Feedback::dimensionLabels(c.q, page, c.objectsSelected, 0, measure);
        EXPECT_EQ(labels.size(), c.count);
        const auto top = labelStarting(labels, QStringLiteral("↑"), 0);
        EXPECT_EQ(top.has_value(), c.topLabelY.has_value());
        if (top && c.topLabelY) {
            EXPECT_DOUBLE_EQ(top->box.y(), *c.topLabelY);
        }
        const auto left = labelStarting(labels, QStringLiteral("↑"), 90);
        EXPECT_EQ(left.has_value(), c.leftLabelX.has_value());
        if (left && c.leftLabelX) {
            EXPECT_DOUBLE_EQ(left->box.x(), *c.leftLabelX);
        }
    }
    // The distances are the page's: q's top is 2 points under the page's top.
    const auto labels = Feedback::dimensionLabels(QRectF(100, 690, 200, 100), page, false, 0, measure);
    EXPECT_TRUE(labelStarting(labels, QStringLiteral("↑ 2.0 pts"), 0));
    EXPECT_TRUE(labelStarting(labels, QStringLiteral("↓ 690.0 pts"), 0));
    EXPECT_TRUE(labelStarting(labels, QStringLiteral("←200.0 pts→"), 0));
    EXPECT_TRUE(labelStarting(labels, QStringLiteral("←100.0 pts→"), 90));
    // An unknown unit draws no labels.
    EXPECT_TRUE(Feedback::dimensionLabels(QRectF(100, 100, 200, 100), page, false, 7, measure).empty());
}

// Pixels near the handle colour around a page point of the view.
int handlePixelsAround(RZPDFDocDisplay *view, const QPointF &pagePoint)
{
    const QImage shot = view->grab().toImage();
    const QPointF centre =
        view->geometry().pageToWidget(pagePoint, view->viewRectForPageNo(view->startingPageInView()));
    int count = 0;
    for (int y = int(centre.y()) - 6; y <= int(centre.y()) + 6; ++y)
        for (int x = int(centre.x()) - 6; x <= int(centre.x()) + 6; ++x) {
            if (!shot.rect().contains(x, y))
                continue;
            const QColor c = shot.pixelColor(x, y);
            // The handle frame's blue over the handle's white.
            if (std::abs(c.red() - 136) < 14 && std::abs(c.green() - 198) < 14 && std::abs(c.blue() - 239) < 14)
                ++count;
        }
    return count;
}

TEST(SelectionFeedbackTest, HandlesUnlessLockedOnScribbleOrPolygon)
{
    viewtest::resetViewPreferences();
    viewtest::ViewWindow w(viewtest::numberedPages(1));
    const RZPDFImprintPtr picture =
        viewtest::placePicture(w.document()->pageAtIndex(0).get(), Qt::red, QRectF(100, 100, 100, 100));
    RZPDFDocDisplay *view = w.view();
    view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(50, 50, 200, 200), view->viewRectForPageNo(0)));
    QApplication::processEvents();
    view->toolPalette().setPaletteState(RZPDFDocDisplayPalette::SelectObjects);
    EXPECT_EQ(handlePixelsAround(view, QPointF(100, 100)), 0);
    view->selection().select({picture});
    struct Case {
        int locked;
        bool handles;
    };
    for (const Case c : {Case{0, true}, Case{RZPDFDocDisplayPalette::Scribble, false},
                         Case{RZPDFDocDisplayPalette::Polygon, false}, Case{RZPDFDocDisplayPalette::Note, true}}) {
        view->toolPalette().setEditingBarLockedTool(c.locked);
        EXPECT_EQ(handlePixelsAround(view, QPointF(100, 100)) > 0, c.handles) << c.locked;
    }
    // Nor with the select-rectangle tool.
    view->toolPalette().setEditingBarLockedTool(0);
    view->toolPalette().setPaletteItemSelectsRect(false);
    EXPECT_EQ(handlePixelsAround(view, QPointF(100, 100)), 0);
}

// Pixels of the view tinted by the text selection's colour (the page is
// black on white).
int tintedPixels(RZPDFDocDisplay *view)
{
    const QImage shot = view->grab().toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40)
                ++count;
        }
    return count;
}

TEST(SelectionFeedbackTest, TextSelectionIsDrawnUnlessSomethingIsEditedInPlace)
{
    viewtest::resetViewPreferences();
    viewtest::ViewWindow w(viewtest::pdfWithPages(
        {{QSizeF(612, 792), 0, {}, ledrintest::PdfFixtureBuilder::textOp(QStringLiteral("Hello world"), 72, 700, 36)}}));
    RZPDFDocDisplay *view = w.view();
    ASSERT_EQ(view->toolPalette().paletteState(), RZPDFDocDisplayPalette::SelectTextAndFillForms);
    // The page's highlighted border is tinted too: count from there.
    const int unselected = tintedPixels(view);
    view->selection().setTextRange({0, 0, 0, 4});
    const int word = tintedPixels(view) - unselected;
    EXPECT_GT(word, 200);
    view->selection().setTextRange({0, 0, 0, 10});
    EXPECT_GT(tintedPixels(view) - unselected, word);
    // The select-objects tool drops it.
    view->toolPalette().setPaletteState(RZPDFDocDisplayPalette::SelectObjects);
    EXPECT_EQ(view->selection().textRange().startPage, -1);

    // A field edited inside the view: no text selection is drawn.
    view->toolPalette().setPaletteState(RZPDFDocDisplayPalette::SelectTextAndFillForms);
    auto *field = new QLineEdit(view);
    field->setGeometry(10, 10, 100, 20);
    field->show();
    field->setFocus();
    ASSERT_EQ(view->window()->focusWidget(), field);
    const int withField = tintedPixels(view);
    view->selection().setTextRange({0, 0, 0, 10});
    EXPECT_EQ(tintedPixels(view), withField);
    EXPECT_TRUE(view->selectionFeedback().hasFocusRingRect() || !view->window()->isActiveWindow());
    delete field;
    view->setFocus();
    EXPECT_GT(tintedPixels(view) - unselected, word);
    EXPECT_FALSE(view->selectionFeedback().hasFocusRingRect());
}

} // namespace
