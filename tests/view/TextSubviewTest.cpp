// A text box edited in place over the document view: the text view follows
// the view's zoom and the box's rotation, so clicks, the caret and the
// input-method cursor rectangle land where the glyphs are drawn.
#include "ViewTestSupport.h"

#include "text/RZLayoutManager.h"
#include "textview/RZTextView.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "render/RZPDFViewGeometry.h"

#include <QApplication>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using viewtest::ViewWindow;

namespace {

class TextSubviewTest : public ::testing::Test {
protected:
    void SetUp() override { viewtest::resetViewPreferences(); }
};

// A point of the box (view's own coordinates, y down) in the document
// view's coordinates (y up), worked out by hand: the box stands on its
// frame origin and turns about it counter-clockwise.
QPointF boxPointInView(const QRectF &frame, double degrees, const QPointF &p)
{
    const double a = degrees * M_PI / 180;
    const double x = p.x(), y = frame.height() - p.y();
    return frame.topLeft() + QPointF(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a));
}

// The bounding box of the dark pixels of an image.
QRect inkBounds(const QImage &image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST_F(TextSubviewTest, ClicksAndCaretFollowZoomAndRotation)
{
    ViewWindow w(viewtest::numberedPages(1));
    RZPDFDocDisplay *view = w.view();
    ASSERT_TRUE(view);
    struct Case {
        float zoom;
        double rotation;
    };
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{1, 90}, Case{2, 90}}) {
        SCOPED_TRACE(QStringLiteral("zoom %1, rotation %2").arg(c.zoom).arg(c.rotation).toStdString());
        view->zooming().setZoom(c.zoom);
        QTextDocument text;
        text.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        text.setPlainText(QStringLiteral("Hello world"));
        auto *textView = new RZTextView(&text);
        std::unique_ptr<RZTextView> owner(textView);
        // A box at (150, 300) of the page, in view coordinates.
        const QRectF frame(view->viewRectForPageNo(0).topLeft() + QPointF(150, 300), QSizeF(160, 30));
        textView->setFrame(frame);
        textView->setFrameRotation(c.rotation);
        view->addTextSubview(textView);
        view->scrollRectToVisible(frame.adjusted(-40, -180, 40, 180));
        QApplication::processEvents();
        const RZPDFViewGeometry geometry = view->geometry();

        for (int k : {0, 3, 6}) {
            SCOPED_TRACE(k);
            const QRectF r = textView->layoutManager()->rectArrayForCharacterRange({k, 1}).first();
            // A quarter into the character: the caret goes before it.
            const QPointF inBox(r.left() + r.width() / 4, r.center().y() - 1);
            const QPointF pixel = geometry.viewToWidget(boxPointInView(frame, c.rotation, inBox));
            QTest::mouseClick(textView, Qt::LeftButton, {}, textView->mapFrom(view, pixel.toPoint()));
            EXPECT_EQ(textView->selectedRange().location, k);
            EXPECT_EQ(textView->selectedRange().length, 0);
            // The input method's cursor rectangle stands at the character's
            // left edge, in the text view's pixels.
            const QRectF cursor = textView->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
            const QPointF edge = QPointF(textView->mapFrom(
                view, geometry.viewToWidget(boxPointInView(frame, c.rotation, QPointF(r.left(), r.center().y())))
                          .toPoint()));
            EXPECT_TRUE(cursor.adjusted(-1.5, -1.5, 1.5, 1.5).contains(edge))
                << cursor.x() << "," << cursor.y() << " " << cursor.width() << "x" << cursor.height() << " vs "
                << edge.x() << "," << edge.y();
            // The caret crosses the line: along y unturned, along x turned.
            const double across = c.rotation == 0 ? cursor.height() : cursor.width();
            EXPECT_NEAR(across, r.height() * c.zoom, 2.5 * c.zoom);
        }

        // The text is drawn zoomed and turned with the box.
        textView->setSelectedRange({0, 0});
        textView->clearFocus();
        const QRect ink = inkBounds(textView->grab().toImage());
        ASSERT_FALSE(ink.isEmpty());
        const double textWidth = textView->layoutManager()->usedRectForTextContainer().width() * c.zoom;
        const double along = c.rotation == 0 ? ink.width() : ink.height();
        const double across = c.rotation == 0 ? ink.height() : ink.width();
        EXPECT_NEAR(along, textWidth, textWidth * 0.15);
        EXPECT_LT(across, along / 3);
    }
}

} // namespace
