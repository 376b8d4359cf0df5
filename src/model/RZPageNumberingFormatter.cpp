/*
 * Picks the conversion by format and builds each text from the number alone, apart from the prefix
 * and width of a Bates number. The upper-case formats reuse the lower-case conversions, so the
 * same limits hold for both.
 */
#include "model/RZPageNumberingFormatter.h"

#include <algorithm>

QString RZPageNumberingFormatter::stringForUnsignedInteger(quint64 n) const
{
    switch (m_format) {
    case Decimal:
        return QString::number(n);
    case LowerLetters:
        return numberToAlphaNumerals(n);
    case UpperLetters:
        return numberToAlphaNumerals(n).toUpper();
    case LowerRoman:
        return numberToRomanNumerals(n);
    case UpperRoman:
        return numberToRomanNumerals(n).toUpper();
    case Bates:
        return numberToBatesNumerals(n);
    // The format is a plain int, so values outside the enum can get here.
    default:
        return QString();
    }
}

QString RZPageNumberingFormatter::numberToAlphaNumerals(quint64 n) const
{
    // 0 has no letter; a huge n would ask for more letters than memory holds.
    if (n == 0 || (n - 1) / 26 + 1 > maximumLetters)
        return QStringLiteral("");
    // For 28 the letter is 27 % 26 = 1, b, written 27 / 26 + 1 = 2 times: bb. The last number with
    // a text is 26000, a thousand times z.
    const QChar letter(char16_t(u'a' + (n - 1) % 26));
    return QString(int((n - 1) / 26 + 1), letter);
}

QString RZPageNumberingFormatter::numberToRomanNumerals(quint64 n) const
{
    if (n >= 10000)
        return QStringLiteral("");
    static const char *const hundreds[] = {"", "c", "cc", "ccc", "cd", "d", "dc", "dcc", "dccc", "cm"};
    static const char *const tens[] = {"", "x", "xx", "xxx", "xl", "l", "lx", "lxx", "lxxx", "xc"};
    static const char *const ones[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
    // 1994 gives m, cm, xc and iv: mcmxciv. A zero digit adds nothing, which leaves 0 empty.
    QString text(int(n / 1000), QLatin1Char('m'));
    text += QLatin1String(hundreds[n / 100 % 10]);
    text += QLatin1String(tens[n / 10 % 10]);
    text += QLatin1String(ones[n % 10]);
    return text;
}

QString RZPageNumberingFormatter::numberToBatesNumerals(quint64 n) const
{
    // The limit is applied before the cast, so a huge digit count cannot overflow int. The width
    // only pads: with 6 digits 42 becomes 000042, while 1234567 keeps all seven.
    const int width = int(std::min(m_digits, maximumDigits));
    return m_prefix + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}
