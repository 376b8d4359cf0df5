/*
 * Helper functions over QString for comparing, replacing, trimming, reading flags and hexadecimal
 * numbers, and measuring wrapped text. They share no state and leave their arguments unchanged, so
 * calls need no order. Text that cannot be read gives a fixed value, not an error.
 */
#include "foundation/RZString.h"

#include <QFontMetricsF>

#include <limits>

namespace rzstring {

bool isEqualToStringIgnoreCase(const QString &s, const QString &other)
{
    return s.compare(other, Qt::CaseInsensitive) == 0;
}

bool containsCR(const QString &s)
{
    for (auto i = s.size(); i-- > 0;) {
        const QChar c = s.at(i);
        if (c == u'\r' || c == u'\n')
            return true;
    }
    return false;
}

QString stringByReplacing(const QString &s, const QString &target, const QString &replacement)
{
    // Qt finds an empty target at every position and would insert the replacement between all the
    // characters.
    if (target.isEmpty())
        return s;
    QString result = s;
    // QString::replace continues after each inserted replacement, so it ends
    // even when the replacement contains the target.
    result.replace(target, replacement, Qt::CaseSensitive);
    return result;
}

int alwaysSame(const QString &, const QString &)
{
    return 0;
}

bool boolValue(const QString &s)
{
    const QString lower = s.toLower();
    return lower == QLatin1String("yes") || lower == QLatin1String("true");
}

QString trim(const QString &s)
{
    return s.trimmed();
}

std::uint64_t longValueFromHex(const QString &s)
{
    std::uint64_t value = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        std::uint64_t digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return std::numeric_limits<std::uint64_t>::max();
        // One digit fills four bits: "1F" gives 1, then 1 * 16 + 15 = 31. Past sixteen digits the
        // earliest ones are shifted out, and sixteen F digits give the same value as unreadable
        // text.
        value = (value << 4) | digit;
    }
    return value;
}

QSizeF sizeWithWidth(const QString &s, qreal width, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const QRectF box(0, 0, width, std::numeric_limits<int>::max() / 4);
    return metrics.boundingRect(box, Qt::TextWordWrap, s).size();
}

} // namespace rzstring
