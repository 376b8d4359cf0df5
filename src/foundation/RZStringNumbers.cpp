/*
 * Reads numbers from the front of a text by scanning it character by character, so just ASCII
 * digits count and the locale has no influence. scanNumber does the decimal work and moves the
 * caller's index only on success, so it can be called repeatedly along one text. floatValue adds
 * the skipping of white space, and isNonFiniteNumberText judges the result of floatValue. intValue
 * has a loop of its own, because it clamps instead of going to infinity.
 */
#include "foundation/RZStringNumbers.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace rzstring {

namespace {

qsizetype skipSpace(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

bool scanNumber(QStringView text, qsizetype &index, double &value)
{
    qsizetype i = index;
    std::string number;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        number += char(text.at(i++).unicode());
    bool digits = false;
    while (i < text.size() && isDigit(text.at(i))) {
        number += char(text.at(i++).unicode());
        digits = true;
    }
    if (i < text.size() && text.at(i) == u'.') {
        number += '.';
        ++i;
        while (i < text.size() && isDigit(text.at(i))) {
            number += char(text.at(i++).unicode());
            digits = true;
        }
    }
    // A lone sign or point is no number, while "5." and ".5" both are.
    if (!digits)
        return false;
    bool negativeExponent = false;
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text.at(j) == u'+' || text.at(j) == u'-')) {
            negativeExponent = text.at(j) == u'-';
            exponent += char(text.at(j++).unicode());
        }
        // The exponent counts only when a digit follows: in "2em" the number is 2 and the index
        // stops at the "e".
        if (j < text.size() && isDigit(text.at(j))) {
            while (j < text.size() && isDigit(text.at(j)))
                exponent += char(text.at(j++).unicode());
            number += exponent;
            i = j;
        }
    }
    const bool negative = number.front() == '-';
    // from_chars takes neither sign.
    const char *begin = number.data() + (number.front() == '+' || negative ? 1 : 0);
    double magnitude = 0;
    const auto result = std::from_chars(begin, number.data() + number.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range)
        magnitude = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    value = negative ? -magnitude : magnitude;
    index = i;
    return true;
}

float floatValue(QStringView text)
{
    qsizetype i = skipSpace(text);
    double value = 0;
    if (!scanNumber(text, i, value))
        return 0;
    // Narrowing can still overflow: 1e39 is finite as a double and infinite as a float.
    return float(value);
}

int intValue(QStringView text)
{
    qsizetype i = skipSpace(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';
    long long value = 0;
    while (i < text.size() && isDigit(text.at(i))) {
        value = value * 10 + (text.at(i++).unicode() - u'0');
        // Testing after each digit stops the loop long before a long long could overflow.
        // "-2147483648" also ends here, and the clamped result is exactly its value.
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return int(negative ? -value : value);
}

bool isNonFiniteNumberText(QStringView text)
{
    QStringView rest = text.mid(skipSpace(text));
    if (rest.startsWith(u'+') || rest.startsWith(u'-'))
        rest = rest.mid(1);
    if (rest.startsWith(u"nan", Qt::CaseInsensitive) || rest.startsWith(u"inf", Qt::CaseInsensitive))
        return true;
    return !std::isfinite(floatValue(text));
}

} // namespace rzstring
