/*
 * Converts colours to and from text and four-number lists, passing through RGB floats each way. An
 * invalid colour becomes a null string or an empty list, and either of those reads back as
 * invalid. Text keeps two decimals, so 0.126 returns as 0.13, while the list keeps the float
 * value.
 */
#include "geometry/RZColor.h"

#include "foundation/RZStringNumbers.h"

#include <algorithm>
#include <cmath>

namespace rzcolor {

namespace {

float unit(float v)
{
    // NaN needs its own test: its comparisons are all false, so std::clamp would hand it back
    // unchanged.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

} // namespace

QString colorString(const QColor &color)
{
    if (!color.isValid())
        return {};
    float r = 0, g = 0, b = 0, a = 0;
    color.toRgb().getRgbF(&r, &g, &b, &a);
    return QString::asprintf("%.2f, %.2f, %.2f, %.2f", r, g, b, a);
}

QColor colorWithString(const QString &text)
{
    const QStringList parts = text.split(QStringLiteral(", "));
    if (parts.size() != 4)
        return {};
    return QColor::fromRgbF(unit(rzstring::floatValue(parts.at(0))), unit(rzstring::floatValue(parts.at(1))),
                            unit(rzstring::floatValue(parts.at(2))), unit(rzstring::floatValue(parts.at(3))));
}

QVariantList colorArray(const QColor &color)
{
    if (!color.isValid())
        return {};
    float r = 0, g = 0, b = 0, a = 0;
    color.toRgb().getRgbF(&r, &g, &b, &a);
    return {double(r), double(g), double(b), double(a)};
}

QColor colorWithArray(const QVariantList &array)
{
    if (array.size() < 4)
        return {};
    return QColor::fromRgbF(unit(array.at(0).toFloat()), unit(array.at(1).toFloat()),
                            unit(array.at(2).toFloat()), unit(array.at(3).toFloat()));
}

} // namespace rzcolor
