// Icons drawn from vector code: each density is drawn once, only when a
// picture at that density is asked for, with the pixels an icon holding
// both densities gives.
#include <gtest/gtest.h>

#include "widgets/RZVectorIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

// Both the tested icon and the reference call this one routine, so a pixel difference between them
// comes from how an icon stores or picks its pictures and not from the drawing.
void drawMark(QPainter &p)
{
    p.setPen(QPen(Qt::darkBlue, 1.5));
    p.drawEllipse(QRectF(3.5, 4.5, 15, 11));
    p.drawLine(QPointF(4, 19), QPointF(20, 3));
}

// Builds the reference eagerly from two pixmaps, 24 by 24 at ratio 1 and 48 by 48 at ratio 2. Both
// span 24 logical units, so drawMark paints with the same coordinates in each.
QIcon bothDensities()
{
    QIcon icon;
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pixmap(int(24 * dpr), int(24 * dpr));
        pixmap.setDevicePixelRatio(dpr);
        // A new QPixmap holds undefined pixels until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawMark(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// QImage equality also compares formats, so both sides are brought to one first.
QImage imageOf(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(VectorIcon, DrawsEachDensityOnceWhenAskedWithThePixelsOfBoth)
{
    int draws = 0;
    const QIcon icon = RZVectorIcon(QSize(24, 24), [&draws](QPainter &p) {
        ++draws;
        drawMark(p);
    });
    const QIcon reference = bothDensities();
    EXPECT_EQ(draws, 0);

    struct Case {
        qreal dpr;
        QIcon::Mode mode;
        int drawsAfter;
    };
    // drawsAfter is a running total: the disabled picture at ratio 1 leaves it at 1, ratio 2
    // raises it to 2, and going back to ratio 1 adds nothing.
    const Case cases[] = {{1.0, QIcon::Normal, 1}, {1.0, QIcon::Disabled, 1}, {1.0, QIcon::Normal, 1},
                          {2.0, QIcon::Normal, 2}, {2.0, QIcon::Disabled, 2}, {1.0, QIcon::Normal, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << " mode " << int(c.mode));
        const QPixmap got = icon.pixmap(QSize(24, 24), c.dpr, c.mode);
        const QPixmap expected = reference.pixmap(QSize(24, 24), c.dpr, c.mode);
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_EQ(got.devicePixelRatio(), expected.devicePixelRatio());
        EXPECT_EQ(imageOf(got), imageOf(expected));
        EXPECT_EQ(draws, c.drawsAfter);
    }
    // Its sizes are those of both densities.
    EXPECT_EQ(icon.availableSizes(), reference.availableSizes());
    EXPECT_EQ(icon.actualSize(QSize(48, 48)), reference.actualSize(QSize(48, 48)));
}

} // namespace
