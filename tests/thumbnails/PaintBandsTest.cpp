// Drawing in bands of a few device rows: the same pixels as one draw, at
// any scale, with no band taller than Qt's raster engine keeps on the
// painting thread; the sidebar's scroll bar drawn that way looks the same.
#include "sidebars/thumbnails/RZBandedScrollBarStyle.h"
#include "sidebars/thumbnails/RZPaintBands.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <functional>

namespace {

QImage bandsSource()
{
    QImage source(61, 79, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256));
    return source;
}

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
        {"translucent fill", 1.0, [&](QPainter &p, const QRectF &r) { p.fillRect(r, translucent); }},
        {"translucent fill at 1.5", 1.5, [&](QPainter &p, const QRectF &r) { p.fillRect(r, translucent); }},
    };
    for (const Case &c : cases) {
        const QImage whole = paintedBy(c.scale, c.draw);
        int tallest = 0;
        const QImage banded = paintedBy(c.scale, [&](QPainter &p, const QRectF &r) {
            RZPaintBands::draw(p, r, [&] {
                tallest = std::max(tallest, p.deviceTransform().mapRect(p.clipBoundingRect()).toAlignedRect().height());
                c.draw(p, r);
            });
        });
        EXPECT_TRUE(banded == whole) << c.what;
        EXPECT_GT(tallest, 0) << c.what;
        EXPECT_LE(tallest, RZPaintBands::rows) << c.what;
    }
}

TEST(PaintBands, TheBandedScrollBarLooksLikeThePlainOne)
{
    QScrollBar plain(Qt::Vertical);
    QScrollBar banded(Qt::Vertical);
    RZBandedScrollBarStyle style;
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

    // On a screen of twice the density.
    QStyleOptionSlider option;
    option.initFrom(&plain);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 5000;
    option.pageStep = 300;
    option.sliderPosition = option.sliderValue = 1700;
    option.subControls = QStyle::SC_All;
    option.rect = QRect(0, 0, 16, 500);
    const auto drawn = [&](const QStyle &style) {
        QImage image(32, 1000, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        QPainter painter(&image);
        style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, nullptr);
        return image;
    };
    EXPECT_TRUE(drawn(*plain.style()) == drawn(style));
}
