/*
 * Reads colours from the forms a property value can take and shifts them in hue, saturation and
 * brightness. colorFromPropertyRepresentation picks a reader by the value's type, and a failure
 * comes out as an invalid QColor. The adjustments take a colour apart with the component
 * functions, move one or two parts and rebuild it in fromHsb. Hue is a fraction of a turn, so 120
 * degrees is 1/3.
 */
#include "inspector/RZColorPickerExtensions.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cmath>

namespace rzcolorpicker {

namespace {

// A colour rebuilt from hue, saturation and brightness, keeping alpha.
QColor fromHsb(double h, double s, double b, double alpha)
{
    // Only the hue is clamped here. Saturation, brightness and alpha must arrive within 0..1,
    // because QColor::fromHsvF gives an invalid colour otherwise.
    const QColor hsv = QColor::fromHsvF(float(std::clamp(h, 0.0, 1.0)), float(s), float(b), float(alpha));
    return QColor::fromRgbF(hsv.redF(), hsv.greenF(), hsv.blueF(), hsv.alphaF());
}

struct Rgb {
    double r, g, b;
};

Rgb rgbOf(const QColor &color)
{
    if (color.spec() == QColor::Rgb || color.spec() == QColor::ExtendedRgb)
        return {color.redF(), color.greenF(), color.blueF()};
    // HSV and HSL colours are RGB colours written another way.
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF()};
}

} // namespace

QColor colorFromPropertyRepresentation(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        // The bracketed form is tried first. "nil" fails there for want of "{"; it then has the
        // length of a short web colour but fails on the "n", so it ends as no colour.
        const QColor c = colorFromString(value.toString());
        return c.isValid() ? c : colorFromWebColorString(value.toString());
    }
    case QMetaType::QColor:
        return value.value<QColor>();
    case QMetaType::QByteArray: {
        QByteArray data = value.toByteArray();
        QDataStream in(&data, QIODevice::ReadOnly);
        QColor c;
        in >> c;
        // Data that ends too early sets the stream's status, and the half-read colour is dropped.
        return in.status() == QDataStream::Ok ? c : QColor();
    }
    // A JSON null or number ends here, and the palette makes a no-colour entry of it.
    default:
        return {};
    }
}

QColor colorFromString(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    const auto skip = [&] {
        while (i < n && text.at(i).isSpace())
            ++i;
    };
    const auto expect = [&](QChar c) {
        skip();
        if (i < n && text.at(i) == c) {
            ++i;
            return true;
        }
        return false;
    };
    const auto number = [&](double &out) {
        skip();
        const int start = i;
        if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
            ++i;
        // A further sign counts only right after an exponent mark, as in "1e-3". Looking back one
        // character stays in range because "{" is consumed before the first number.
        while (i < n && (text.at(i).isDigit() || text.at(i) == u'.' || text.at(i) == u'e' || text.at(i) == u'E'
                         || ((text.at(i) == u'-' || text.at(i) == u'+') && (text.at(i - 1) == u'e' || text.at(i - 1) == u'E'))))
            ++i;
        bool ok = false;
        out = text.mid(start, i - start).toDouble(&ok);
        return ok && std::isfinite(out);
    };
    double v[4];
    int count = 0;
    if (!expect(u'{') || !number(v[count++]))
        return {};
    for (;;) {
        if (expect(u'}'))
            break;
        // The count is tested before v[count++] is evaluated, which keeps a fifth number from
        // being written past the array. "{1, 0.5}" leaves the loop with a count of 2 and becomes
        // white at half alpha; three numbers also get through but are refused at the end.
        if (count == 4 || !expect(u',') || !number(v[count++]))
            return {};
    }
    skip();
    if (i != n)
        return {};
    // Numbers out of range are clamped, not refused: 1.5 counts as 1.
    const auto unit = [](double x) { return float(std::clamp(x, 0.0, 1.0)); };
    if (count == 4)
        return QColor::fromRgbF(unit(v[0]), unit(v[1]), unit(v[2]), unit(v[3]));
    if (count == 2)
        return QColor::fromRgbF(unit(v[0]), unit(v[0]), unit(v[0]), unit(v[1]));
    return {};
}

QColor colorFromWebColorString(const QString &text)
{
    QString hex = text;
    while (hex.startsWith(u'#'))
        hex.remove(0, 1);
    while (hex.endsWith(u'#'))
        hex.chop(1);
    int width = 0;
    if (hex.size() == 6)
        width = 2;
    else if (hex.size() == 3)
        width = 1;
    else
        return {};
    // One digit runs to 15 and two to 255, so "F80" and "FF8800" mean the same colour: 8/15 and
    // 136/255 are both 0.533.
    const double scale = width == 2 ? 255.0 : 15.0;
    double c[3];
    for (int k = 0; k < 3; ++k) {
        bool ok = false;
        const QString digits = hex.mid(k * width, width);
        const uint value = digits.toUInt(&ok, 16);
        // toUInt accepts a sign or "0x"; only plain digits count.
        for (QChar ch : digits)
            ok = ok && ch.isLetterOrNumber();
        if (!ok)
            return {};
        c[k] = value / scale;
    }
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), 1.0f);
}

bool canProvideRGBColor(const QColor &color)
{
    if (!color.isValid())
        return false;
    switch (color.spec()) {
    case QColor::Rgb:
    case QColor::ExtendedRgb:
    case QColor::Hsv:
    case QColor::Hsl:
        return true;
    default:
        return false;
    }
}

double brightnessComponent(const QColor &color)
{
    if (!canProvideRGBColor(color))
        return 0;
    const Rgb c = rgbOf(color);
    return std::max({c.r, c.g, c.b});
}

double saturationComponent(const QColor &color)
{
    if (!canProvideRGBColor(color))
        return 0;
    const Rgb c = rgbOf(color);
    const double max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
    // Black has a maximum of 0 and would divide by zero.
    return max == 0 ? 0 : (max - min) / max;
}

double hueComponent(const QColor &color)
{
    if (!canProvideRGBColor(color))
        return 0;
    const Rgb c = rgbOf(color);
    const double max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
    // A grey has no hue and reports 0; the divisions below need d above 0.
    if (max == min)
        return 0;
    const double d = max - min;
    // Adding 360 keeps reds that lean towards blue positive: (1, 0, 0.5) gives -30 + 360 = 330
    // degrees, or 0.917, and (1, 0.5, 0) gives 390, wrapped to 30 degrees, or 0.083.
    if (c.r == max)
        return std::fmod((c.g - c.b) * 60 / d + 360, 360) / 360;
    if (c.g == max)
        return ((c.b - c.r) * 60 / d + 120) / 360;
    return ((c.r - c.g) * 60 / d + 240) / 360;
}

QColor colorAdjustedBySaturationBrightness(const QColor &color, double saturation, double brightness)
{
    if (!canProvideRGBColor(color))
        return color;
    // A grey reports hue 0, so a positive saturation delta tints it red, while a negative one is
    // clamped at 0 and leaves it grey.
    return fromHsb(hueComponent(color), std::clamp(saturationComponent(color) + saturation, 0.0, 1.0),
                   std::clamp(brightnessComponent(color) + brightness, 0.0, 1.0), color.alphaF());
}

QColor colorAdjustedByHue(const QColor &color, double delta)
{
    if (!canProvideRGBColor(color))
        return color;
    // A modulo rather than one wrap, so deltas beyond a whole turn stay in
    // range too.
    double h = std::fmod(hueComponent(color) + delta, 1.0);
    // fmod keeps the sign: hue 0.02 moved by -0.1 gives -0.08, and one more turn makes it 0.92.
    if (h < 0)
        h += 1.0;
    return fromHsb(h, saturationComponent(color), brightnessComponent(color), color.alphaF());
}

} // namespace rzcolorpicker
