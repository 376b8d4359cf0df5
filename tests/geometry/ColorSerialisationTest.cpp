/*
 * Checks the text, list and archive forms of colours, ramps, fills and shadows, and how fills are
 * painted. Most tests write a value out, read it back and compare, then feed in short, long or
 * malformed input to fix what the reader gives instead of failing. The painting tests fill a white
 * image through a painter and sample single pixels, with limits loose enough for rounding. The
 * ramp from red to blue made by one helper serves the ramp and fill tests alike, so a change to it
 * alters expected values in both.
 */
#include "geometry/RZBezierPath.h"
#include "geometry/RZColor.h"
#include "geometry/RZColorRamp.h"
#include "geometry/RZFillColor.h"
#include "geometry/RZShadow.h"

#include "GeometryTestHelpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QPainter>

namespace {

// The component index goes into the failure message, since the four values are compared in a loop
// and would look alike otherwise.
void expectComponents(const std::array<double, 4> &actual, const std::array<double, 4> &expected)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << "component " << i;
}

void expectColor(const QColor &actual, float r, float g, float b, float a)
{
    // A failed ASSERT leaves only this helper, not the calling test; it stops the channel checks
    // from running on an invalid colour.
    ASSERT_TRUE(actual.isValid());
    // QColor keeps each channel in 16 bits, so a value such as 0.5 comes back slightly off and
    // needs a tolerance.
    EXPECT_NEAR(actual.redF(), r, 1e-4);
    EXPECT_NEAR(actual.greenF(), g, 1e-4);
    EXPECT_NEAR(actual.blueF(), b, 1e-4);
    EXPECT_NEAR(actual.alphaF(), a, 1e-4);
}

RZColorRamp redToBlue()
{
    RZColorRamp ramp;
    ramp.addColor(Qt::red, 0).addColor(Qt::blue, 1);
    return ramp;
}

} // namespace

TEST(RZColor, TextFormRoundTripAndRejection)
{
    EXPECT_EQ(rzcolor::colorString(Qt::red), QStringLiteral("1.00, 0.00, 0.00, 1.00"));
    EXPECT_EQ(rzcolor::colorString(QColor::fromRgbF(1, 0.5f, 0, 0.25f)), QStringLiteral("1.00, 0.50, 0.00, 0.25"));
    expectColor(rzcolor::colorWithString(QStringLiteral("1.00, 0.00, 0.00, 1.00")), 1, 0, 0, 1);
    // A colour held in another model is written in RGB.
    EXPECT_EQ(rzcolor::colorString(QColor::fromHsvF(0, 1, 1)), QStringLiteral("1.00, 0.00, 0.00, 1.00"));

    // The accepted form is exactly four parts. The third text has four numbers too, but lacks the
    // space after each comma and is refused.
    for (const char *text : {"1.00, 0.00, 0.00", "1.00, 0.00, 0.00, 1.00, 1.00", "1.00,0.00,0.00,1.00", ""})
        EXPECT_FALSE(rzcolor::colorWithString(QString::fromLatin1(text)).isValid()) << text;
    // Out-of-range parts are held to 0..1; unreadable ones read as 0.
    expectColor(rzcolor::colorWithString(QStringLiteral("2, -1, x, 0.5")), 1, 0, 0, 0.5f);
    // Asks for a null string, which is stricter than an empty one.
    EXPECT_TRUE(rzcolor::colorString(QColor()).isNull());
}

TEST(RZColor, ArrayFormRoundTrip)
{
    // Hue 0 at full saturation and value is pure red, so the array must hold converted RGB parts
    // and not the HSV ones.
    const QVariantList array = rzcolor::colorArray(QColor::fromHsvF(0, 1, 1, 0.5f));
    ASSERT_EQ(array.size(), 4);
    EXPECT_DOUBLE_EQ(array.at(0).toDouble(), 1);
    EXPECT_DOUBLE_EQ(array.at(1).toDouble(), 0);
    EXPECT_NEAR(array.at(3).toDouble(), 0.5, 1e-4);
    expectColor(rzcolor::colorWithArray({1, 0.7647, 0.004, 0.784}), 1, 0.7647f, 0.004f, 0.784f);
    // Too short an array gives no colour rather than a read past its end.
    EXPECT_FALSE(rzcolor::colorWithArray({1, 0, 0}).isValid());
    // An invalid colour gives an empty list, not four zeros, which would read as transparent
    // black.
    EXPECT_TRUE(rzcolor::colorArray(QColor()).isEmpty());
}

TEST(RZColorRamp, InterpolatesAndHoldsTheEnds)
{
    const RZColorRamp ramp = redToBlue();
    // A quarter of the way along, red is 1 - 0.25 = 0.75 and blue is 0.25.
    expectComponents(ramp.colorAtValue(0.25), {0.75, 0, 0.25, 1});
    expectComponents(ramp.colorAtValue(-1), {1, 0, 0, 1});
    expectComponents(ramp.colorAtValue(2), {0, 0, 1, 1});
    expectComponents(ramp.colorAtValue(1), {0, 0, 1, 1});
    // A ramp with no stops gives transparent black rather than failing.
    expectComponents(RZColorRamp().colorAtValue(0.5), {0, 0, 0, 0});
    RZColorRamp one;
    // A single stop colours the whole range, before its own position as well as after it.
    one.addColor(Qt::green, 0.7f);
    expectComponents(one.colorAtValue(0), {0, 1, 0, 1});
    EXPECT_FALSE(ramp.hasTransparency());
    // The stop goes into a copy, because the ramp is const and the check before it needs it
    // opaque.
    EXPECT_TRUE(RZColorRamp(ramp).addColor(QColor(0, 0, 0, 0), 0.5).hasTransparency());
}

TEST(RZColorRamp, StopsKeepOrderAndStopAtSixteen)
{
    RZColorRamp ramp;
    // Added as red 0.5, green 0.2, blue 0.5, the stops must be held as green, red, blue: sorted by
    // position, with equal positions in order of arrival.
    ramp.addColor(Qt::red, 0.5f).addColor(Qt::green, 0.2f).addColor(Qt::blue, 0.5f);
    float rgba[4];
    EXPECT_FLOAT_EQ(ramp.valueAtIndex(0, rgba), 0.2f);
    EXPECT_EQ(rgba[1], 1);
    EXPECT_FLOAT_EQ(ramp.valueAtIndex(1, rgba), 0.5f);
    EXPECT_EQ(rgba[0], 1); // the first 0.5 stays first
    EXPECT_FLOAT_EQ(ramp.valueAtIndex(2, rgba), 0.5f);
    EXPECT_EQ(rgba[2], 1);
    EXPECT_FLOAT_EQ(ramp.valueAtIndex(7, rgba), 0); // out of range: zeros
    EXPECT_EQ(rgba[0], 0);

    // Sixteen stops from 0 to 15/16 fill the ramp.
    RZColorRamp full;
    for (int i = 0; i < 16; ++i)
        full.addColor(Qt::red, i / 16.0f);
    const QString before = full.asString();
    // Position 0.01 would sort between the first two stops, so if the ramp made room by dropping
    // another stop, the count would stay 16 but the text would change.
    full.addColor(Qt::blue, 0.01f);
    EXPECT_EQ(full.numberOfColors(), 16);
    EXPECT_EQ(full.asString(), before);
}

TEST(RZColorRamp, TextAndArchivesHoldAtMostSixteenStops)
{
    const RZColorRamp ramp = redToBlue();
    // Each stop takes five numbers: its position, then red, green, blue and alpha.
    EXPECT_EQ(ramp.asString(), QStringLiteral("0.000,1.000,0.000,0.000,1.000,1.000,0.000,0.000,1.000,1.000"));
    EXPECT_TRUE(RZColorRamp(ramp.asString()).isEqualTo(ramp));
    EXPECT_EQ(RZColorRamp(QString()).numberOfColors(), 0);
    EXPECT_EQ(RZColorRamp().asString(), QString(""));

    // Text: written order kept, an incomplete group and stops past 16 dropped.
    EXPECT_EQ(RZColorRamp(QStringLiteral("0.9,1,1,1,1,0.1,0,0,0,1,0.5,1")).numberOfColors(), 2);
    // The stops lie 0.05 apart, so if the first sixteen are kept the last of them is at 15 / 20 =
    // 0.75.
    QStringList twenty;
    for (int i = 0; i < 20; ++i)
        twenty << QStringLiteral("%1,0,0,0,1").arg(i / 20.0);
    const RZColorRamp fromText(twenty.join(u','));
    EXPECT_EQ(fromText.numberOfColors(), 16);
    float rgba[4];
    EXPECT_FLOAT_EQ(fromText.valueAtIndex(15, rgba), 0.75f);

    // Keyed archive.
    EXPECT_TRUE(RZColorRamp::initWithCoder(ramp.encodeWithCoder()).isEqualTo(ramp));
    QVariantMap archive = ramp.encodeWithCoder();
    // The count has a key of its own, and each channel is keyed by stop index and letter, so "1-b"
    // is the blue of the second stop.
    EXPECT_EQ(archive.value(QStringLiteral("RZnColors")).toInt(), 2);
    EXPECT_FLOAT_EQ(archive.value(QStringLiteral("1-b")).toFloat(), 1);
    // The count now claims far more stops than the two stored. It is cut to sixteen, and the
    // absent entries still become stops.
    archive.insert(QStringLiteral("RZnColors"), 1000);
    EXPECT_EQ(RZColorRamp::initWithCoder(archive).numberOfColors(), 16);

    // Sequential archive: extra stops are read past so what follows stays in
    // place; a count beyond the data ends with the data.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The layout is a 32-bit count and then five floats for each stop. Every fifth value is a
        // position, running 0, 0.05, 0.10 and so on.
        out << qint32(20);
        for (int i = 0; i < 20 * 5; ++i)
            out << float(i % 5 == 0 ? i / 100.0 : 1.0);
        // A marker behind the ramp: it reads back right only if all twenty stops were consumed,
        // including the four not kept.
        out << qint32(4242);
    }
    {
        QDataStream in(bytes);
        EXPECT_EQ(RZColorRamp::initWithCoder(in).numberOfColors(), 16);
        qint32 after = 0;
        in >> after;
        EXPECT_EQ(after, 4242);
    }
    {
        QByteArray lying;
        QDataStream out(&lying, QIODevice::WriteOnly);
        // The largest 32-bit count followed by two floats, fewer than the five one stop needs, so
        // no stop may result.
        out << qint32(0x7fffffff) << 0.0f << 1.0f;
        QDataStream in(lying);
        EXPECT_EQ(RZColorRamp::initWithCoder(in).numberOfColors(), 0);
    }
    QByteArray roundTrip;
    {
        QDataStream out(&roundTrip, QIODevice::WriteOnly);
        ramp.encodeWithCoder(out);
    }
    QDataStream in(roundTrip);
    EXPECT_TRUE(RZColorRamp::initWithCoder(in).isEqualTo(ramp));
}

TEST(RZFillColor, TextForms)
{
    const QString solidText = QStringLiteral("solid:1.00, 0.00, 0.00, 1.00");
    const RZFillColor solid = RZFillColor::fillColorWithString(solidText);
    EXPECT_EQ(solid.fillColorType(), RZFillColor::Solid);
    expectColor(solid.asColor(), 1, 0, 0, 1);
    EXPECT_EQ(solid.asString(), solidText);

    const RZFillColor axial = RZFillColor::fillColorWithGradientAxial(redToBlue(), {0, 0.5}, {1, 0.5});
    // The text holds the type, both points as x and y with three decimals, then the ramp's own
    // text.
    EXPECT_EQ(axial.asString(), QStringLiteral("axial:0.000,0.500,1.000,0.500:") + redToBlue().asString());
    const RZFillColor read = RZFillColor::fillColorWithString(axial.asString());
    EXPECT_EQ(read.fillColorType(), RZFillColor::Axial);
    EXPECT_TRUE(read.colorRamp().isEqualTo(redToBlue()));
    // p1 is the end of the axis, the second point passed.
    EXPECT_EQ(read.p1(), QPointF(1, 0.5));
    EXPECT_FLOAT_EQ(axial.angle(), 0);
    // Rising y gives 270 here, not the 90 of the usual counter-clockwise angle.
    EXPECT_FLOAT_EQ(RZFillColor::fillColorWithGradientAxial(redToBlue(), {0.5, 0}, {0.5, 1}).angle(), 270);
    // A gradient reduced to one colour gives the even mix of its red and blue ends.
    expectColor(axial.asColor(), 0.5f, 0, 0.5f, 1);
    // The type word alone is enough to read a radial fill, without points or ramp.
    EXPECT_EQ(RZFillColor::fillColorWithString(QStringLiteral("radial")).fillColorType(), RZFillColor::Radial);

    // An unknown type word gives the None fill, which writes itself as "none" and turns into white
    // with zero alpha.
    const RZFillColor none = RZFillColor::fillColorWithString(QStringLiteral("plaid:1,2"));
    EXPECT_EQ(none.fillColorType(), RZFillColor::None);
    EXPECT_FALSE(none.fills());
    EXPECT_EQ(none.asString(), QStringLiteral("none"));
    expectColor(none.asColor(), 1, 1, 1, 0);
}

TEST(RZFillColor, AxialFillRunsAcrossTheRectangle)
{
    QImage image = geometrytest::whiteImage(100, 20);
    const RZBezierPath path = RZBezierPath::bezierPathWithRect({0, 0, 100, 20});
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        // The points are fractions of the rectangle: (0, 0.5) and (1, 0.5) become (0, 10) and
        // (100, 10).
        RZFillColor::fillColorWithGradientAxial(redToBlue(), {0, 0.5}, {1, 0.5})
            .fillPath(path, &painter, QRectF(0, 0, 100, 20), 0);
    }
    // The centre of pixel 2 is 2.5 / 100 along, so red is about 0.975 * 255 = 249.
    EXPECT_GT(image.pixelColor(2, 10).red(), 240);
    EXPECT_LT(image.pixelColor(2, 10).blue(), 15);
    EXPECT_GT(image.pixelColor(97, 10).blue(), 240);
    EXPECT_NEAR(image.pixelColor(50, 10).red(), 128, 12);
}

TEST(RZFillColor, RadialFillRunsFromTheCentreToTheRim)
{
    QImage image = geometrytest::whiteImage(100, 100);
    const RZBezierPath path = RZBezierPath::bezierPathWithRect({0, 0, 100, 100});
    {
        QPainter painter(&image);
        // The first point is the centre, (50, 50), and the second lies on the rim at (100, 50),
        // which makes the radius 50.
        RZFillColor::fillColorWithGradientRadial(redToBlue(), {0.5, 0.5}, {1, 0.5})
            .fillPath(path, &painter, QRectF(0, 0, 100, 100), 0);
    }
    EXPECT_GT(image.pixelColor(50, 50).red(), 240);
    EXPECT_GT(image.pixelColor(50, 99).blue(), 240);
    EXPECT_GT(image.pixelColor(1, 1).blue(), 240); // held beyond the rim
    // Pixel 75 is about 25 from the centre, half the radius, so the colours mix evenly.
    EXPECT_NEAR(image.pixelColor(75, 50).red(), 128, 14);
}

TEST(RZFillColor, GradientShadowFallsOutsideThePath)
{
    QImage image = geometrytest::whiteImage(80, 80);
    const RZBezierPath path = RZBezierPath::bezierPathWithRect({20, 20, 30, 30});
    // Angle 90 points right. The square covers x from 20 to 50, so its unblurred shadow covers 30
    // to 60 and shows between 50 and 60.
    const RZShadow::DropShadow shadow = RZShadow::shadowWithColor(Qt::black, 90, 0, 10).asNSShadow();
    {
        QPainter painter(&image);
        RZFillColor::fillColorWithGradientAxial(redToBlue(), {0, 0.5}, {1, 0.5})
            .fillPath(path, &painter, QRectF(20, 20, 30, 30), 0, true, &shadow);
    }
    // Offset 10 to the right: dark right of the square, nothing left of it.
    EXPECT_LT(image.pixelColor(55, 35).lightness(), 40);
    EXPECT_EQ(image.pixelColor(15, 35), QColor(Qt::white));
    EXPECT_GT(image.pixelColor(22, 35).red(), 200); // the fill itself stays on top
}

TEST(RZShadow, TextFormAndPlatformShadow)
{
    // A shadow that is off still has its default angle, blur and distance, yet its text is empty
    // and its colour fully transparent.
    const RZShadow none;
    EXPECT_FALSE(none.isEnabled());
    EXPECT_EQ(none.angle(), 90);
    EXPECT_EQ(none.blurRadius(), 3);
    EXPECT_EQ(none.distance(), 3);
    EXPECT_EQ(none.asString(), QString(""));
    EXPECT_EQ(none.asColor().alpha(), 0);

    // The colour comes first, then three numbers, all joined by colons; with one number missing,
    // as below, the shadow stays off.
    const QString text = QStringLiteral("0.00, 0.00, 0.00, 0.50:90.00:3.00:3.00");
    const RZShadow read = RZShadow::shadowWithString(text);
    EXPECT_TRUE(read.isEnabled());
    EXPECT_EQ(read.asString(), text);
    EXPECT_FALSE(RZShadow::shadowWithString(QStringLiteral("0.00, 0.00, 0.00, 0.50:90.00:3.00")).isEnabled());

    RZShadow::DropShadow down;
    // Height counts upwards, so -3 points down. Angles run clockwise from up: down is 180 and left
    // is 270.
    down.offset = QSizeF(0, -3);
    down.blurRadius = 2;
    down.color = Qt::black;
    const RZShadow fromPlatform = RZShadow::shadowWithNSShadow(down);
    EXPECT_FLOAT_EQ(fromPlatform.angle(), 180);
    EXPECT_FLOAT_EQ(fromPlatform.distance(), 3);
    EXPECT_FLOAT_EQ(fromPlatform.blurRadius(), 2);
    // Scaling by 2 takes the distance from 3 to 6 and the blur from 2 to 4.
    const RZShadow::DropShadow doubled = fromPlatform.asNSShadowScale(2);
    EXPECT_NEAR(doubled.offset.width(), 0, 1e-5);
    EXPECT_NEAR(doubled.offset.height(), -6, 1e-5);
    EXPECT_NEAR(doubled.blurRadius, 4, 1e-6);

    down.offset = QSizeF(-3, 0);
    EXPECT_FLOAT_EQ(RZShadow::shadowWithNSShadow(down).angle(), 270);
    // This form scales a platform shadow directly: -3 * 3 = -9 and 2 * 3 = 6.
    const RZShadow::DropShadow scaled = RZShadow::shadow(down, 3);
    EXPECT_EQ(scaled.offset, QSizeF(-9, 0));
    EXPECT_EQ(scaled.blurRadius, 6);
}
