// Drawing in bands of a few device rows: the same pixels as one draw, at
// any scale, with no band taller than Qt's raster engine keeps on the
// painting thread; the window's long pieces drawn that way look the same.
#include "foundation/RZPaintBands.h"
#include "widgets/RZBandedStyle.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QMainWindow>
#include <QScrollBar>
#include <QToolBar>
#include <QStyleOptionSlider>

#include <functional>
#include <memory>

namespace {

// Neighbouring pixels differ in all three channels, so a band drawn a row off shows in the
// comparison. Pixel (7, 5), for example, is (259 % 256, 265 % 256, 132) = (3, 9, 132).
QImage bandsSource()
{
    QImage source(61, 79, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256));
    return source;
}

// The fractional offset and rectangle put edges between device pixels, where separately drawn
// bands could blend differently from one draw. The offset is set before the scale and so stays the
// same at each scale.
QImage paintedBy(double scale, const std::function<void(QPainter &, const QRectF &)> &paint)
{
    QImage canvas(400, 700, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::darkGray);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(3.25, 1.5);
    painter.scale(scale, scale);
    paint(painter, QRectF(10.3, 7.6, 150.4, 194.7));
    return canvas;
}

} // namespace

TEST(PaintBands, BandsGiveTheSamePixelsAsOneDraw)
{
    const QImage source = bandsSource();
    const QColor translucent(120, 190, 240, 77);
    struct Case {
        const char *what;
        double scale;
        std::function<void(QPainter &, const QRectF &)> draw;
    };
    const Case cases[] = {
        {"scaled image", 1.0, [&](QPainter &p, const QRectF &r) { p.drawImage(r, source); }},
        {"scaled image at 1.5", 1.5, [&](QPainter &p, const QRectF &r) { p.drawImage(r, source); }},
        {"scaled image at 3", 3.0, [&](QPainter &p, const QRectF &r) { p.drawImage(r, source); }},
        {"image copied pixel for pixel", 1.0,
         [&](QPainter &p, const QRectF &) {
             // With the transform reset, the 150 by 195 image lands on whole pixels and is copied
             // unscaled. The state must be restored, since this runs again with the same painter
             // for the next band.
             p.save();
             p.resetTransform();
             p.drawImage(QPointF(14, 9), source.scaled(150, 195));
             p.restore();
         }},
        {"translucent fill", 1.0, [&](QPainter &p, const QRectF &r) { p.fillRect(r, translucent); }},
        {"translucent fill at 1.5", 1.5, [&](QPainter &p, const QRectF &r) { p.fillRect(r, translucent); }},
    };
    for (const Case &c : cases) {
        const QImage whole = paintedBy(c.scale, c.draw);
        int tallest = 0;
        const QImage banded = paintedBy(c.scale, [&](QPainter &p, const QRectF &r) {
            RZPaintBands::draw(p, r, [&] {
                // The clip in force during the callback is the band. It is mapped to device pixels
                // and rounded outwards, because the limit counts device rows, not the painter's
                // own units.
                tallest = std::max(tallest, p.deviceTransform().mapRect(p.clipBoundingRect()).toAlignedRect().height());
                c.draw(p, r);
            });
        });
        EXPECT_TRUE(banded == whole) << c.what;
        // Without this, a draw that never ran its callback would leave 0 and pass the limit below.
        EXPECT_GT(tallest, 0) << c.what;
        EXPECT_LE(tallest, RZPaintBands::rows) << c.what;
    }
}

TEST(PaintBands, TheBandedStyleLooksLikeThePlainOne)
{
    QScrollBar plain(Qt::Vertical);
    QScrollBar banded(Qt::Vertical);
    // Built on the name of the plain bar's own style, so the banding is the one difference between
    // the two bars.
    RZBandedStyle style(plain.style()->name());
    banded.setStyle(&style);
    for (QScrollBar *bar : {&plain, &banded}) {
        bar->setRange(0, 5000);
        bar->setPageStep(300);
        bar->setValue(1700);
        bar->resize(16, 500);
    }
    const QImage a = plain.grab().toImage();
    const QImage b = banded.grab().toImage();
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
    // Long stretches of bare groove, above, below and on both sides of the
    // handle, a handle filling the bar, and a window's height.
    struct Bar {
        // The page step stays at 300 throughout. A maximum of 0 leaves nothing to scroll, so the
        // handle fills the bar.
        int height, maximum, value;
    };
    for (const Bar &shape : {Bar{500, 5000, 0}, Bar{500, 5000, 5000}, Bar{1085, 20000, 9000}, Bar{1085, 0, 0},
                             Bar{1085, 300, 150}, Bar{40, 5000, 100}}) {
        for (QScrollBar *bar : {&plain, &banded}) {
            bar->setRange(0, shape.maximum);
            bar->setValue(shape.value);
            bar->resize(16, shape.height);
        }
        EXPECT_TRUE(plain.grab().toImage() == banded.grab().toImage())
            << shape.height << " " << shape.maximum << " " << shape.value;
    }

    // Each long piece, also on a screen of twice the density.
    QMainWindow window;
    auto *toolBar = new QToolBar(&window);
    window.addToolBar(toolBar);
    // The options are made by hand and shared as plain QStyleOption. The shared pointer remembers
    // the type it was made with, so the whole slider option is destroyed properly.
    const auto slider = [](Qt::Orientation orientation, const QRect &rect) {
        auto option = std::make_shared<QStyleOptionSlider>();
        option->orientation = orientation;
        option->state |= orientation == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None;
        option->minimum = 0;
        option->maximum = 5000;
        option->pageStep = 300;
        option->sliderPosition = option->sliderValue = 1700;
        option->subControls = QStyle::SC_All;
        option->rect = rect;
        return option;
    };
    auto bar = std::make_shared<QStyleOptionToolBar>();
    bar->initFrom(toolBar);
    bar->state |= QStyle::State_Horizontal;
    // Set after initFrom, which would put the tool bar's current geometry in its place.
    bar->rect = QRect(0, 0, 700, 40);
    auto frame = std::make_shared<QStyleOptionTabWidgetFrame>();
    frame->rect = QRect(3, 2, 300, 400);
    struct Case {
        const char *what;
        std::shared_ptr<QStyleOption> option;
        std::function<void(const QStyle &, const QStyleOption &, QPainter &)> draw;
    };
    // The cases hold the base type; the downcast holds because the cases using this function get
    // their option from slider.
    const auto complex = [&](const QStyle &s, const QStyleOption &o, QPainter &p) {
        s.drawComplexControl(QStyle::CC_ScrollBar, static_cast<const QStyleOptionComplex *>(&o), &p, nullptr);
    };
    const Case cases[] = {
        {"tall scroll bar", slider(Qt::Vertical, QRect(0, 0, 16, 500)), complex},
        {"wide scroll bar", slider(Qt::Horizontal, QRect(0, 0, 700, 16)), complex},
        {"tool bar", bar, [&](const QStyle &s, const QStyleOption &o, QPainter &p) {
             s.drawControl(QStyle::CE_ToolBar, &o, &p, toolBar);
         }},
        {"tab frame", frame, [](const QStyle &s, const QStyleOption &o, QPainter &p) {
             s.drawPrimitive(QStyle::PE_FrameTabWidget, &o, &p, nullptr);
         }},
    };
    for (const Case &c : cases) {
        c.option->palette = plain.palette();
        for (const double scale : {1.0, 2.0}) {
            // The image is 10 units larger than the widest and tallest piece, and grows with the
            // density, so that nothing is cut off at either scale.
            QImage blank(int(710 * scale), int(510 * scale), QImage::Format_ARGB32_Premultiplied);
            blank.setDevicePixelRatio(scale);
            blank.fill(Qt::white);
            // Each drawing starts from its own copy of the blank image, so neither style paints
            // over the other's result.
            const auto drawn = [&](const QStyle &by) {
                QImage image = blank.copy();
                QPainter painter(&image);
                c.draw(by, *c.option, painter);
                return image;
            };
            const QImage one = drawn(*plain.style());
            // Two styles that both drew nothing would match, so the plain one must first change
            // the blank image.
            EXPECT_FALSE(one == blank) << c.what << " draws nothing";
            EXPECT_TRUE(one == drawn(style)) << c.what << " at " << scale;
        }
    }
}
