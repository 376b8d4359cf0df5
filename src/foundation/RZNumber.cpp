/*
 * Formats numbers as text for two kinds of reader. Sizes for people are scaled by thousands,
 * written in the current locale and given a localised unit; the variant form first turns whatever
 * number it holds into an unsigned count. Operands for PDF content ignore the locale.
 */
#include "foundation/RZNumber.h"

#include "foundation/RZLocalizedString.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace rznumber {

QString humanReadableBase10(std::uint64_t bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes == 0)
        return RZLocalizedString(QStringLiteral("Zero")) + QLatin1Char(' ') + RZLocalizedString(QStringLiteral("KB"));
    double value = double(bytes);
    int unit = 0;
    // The unit is chosen with integer division, so rounding in the double cannot shift it: 1536
    // takes one step and gives 1.536 with KB. The largest 64-bit count stops at 18 EB, within the
    // table.
    for (std::uint64_t whole = bytes; whole >= 1000 && unit < 6; whole /= 1000) {
        value /= 1000.0;
        ++unit;
    }
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString number = locale.toString(value, 'f', 3);
    const QString point = locale.decimalPoint();
    if (number.contains(point)) {
        // Zeros go only while there is a decimal point, then the bare point goes too: "2.500"
        // becomes "2.5" and "999.000" becomes "999".
        while (number.endsWith(locale.zeroDigit()))
            number.chop(locale.zeroDigit().size());
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QLatin1Char(' ') + RZLocalizedString(QString::fromLatin1(units[unit]));
}

QString humanReadableSizeValueTransformer(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        // Taken as unsigned, as the byte count it stands for.
        return humanReadableBase10(std::uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return humanReadableBase10(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // Truncated like an integer reading, without the undefined casts of
        // out-of-range values.
        const double d = value.toDouble();
        if (d >= 0x1p64)
            return humanReadableBase10(std::numeric_limits<std::uint64_t>::max());
        if (d >= 0)
            return humanReadableBase10(std::uint64_t(d));
        // Goes through the signed type, since casting a negative double straight to unsigned is
        // undefined. The clamp keeps the first cast in range.
        if (d < 0)
            return humanReadableBase10(std::uint64_t(std::int64_t(std::max(d, -0x1p63))));
        return humanReadableBase10(0); // not a number
    }
    default:
        return {};
    }
}

QByteArray pdfOperand(double value)
{
    // QByteArray::number writes a point in every locale, as PDF syntax requires. 612 starts as
    // "612.0000" and is cut down to "612".
    QByteArray text = QByteArray::number(value, 'f', 4);
    // The decimals always start with a point, so a digit stays in front of it.
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

} // namespace rznumber
