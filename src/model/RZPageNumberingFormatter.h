#pragma once

#include <QString>

#include <cstdint>

// Turns a page number into the text of a header's or footer's number:
// decimal, letters, Roman numerals or a Bates number (a prefix and a
// zero-padded decimal). Every text is bounded: numbers whose text would not
// be (letters for huge values, Roman from 10000 on) give an empty text.
class RZPageNumberingFormatter {
public:
    enum Format { Decimal = 0, LowerLetters = 1, UpperLetters = 2, LowerRoman = 3, UpperRoman = 4, Bates = 5 };
    // A Bates number is padded to at most this many digits.
    static constexpr quint64 maximumDigits = 32;
    // Letters repeat one letter (n - 1) / 26 + 1 times; numbers whose text
    // would be longer than this many letters give an empty text.
    static constexpr quint64 maximumLetters = 1000;

    RZPageNumberingFormatter() = default;
    RZPageNumberingFormatter(int format, const QString &prefix, quint64 digits)
        : m_format(format), m_prefix(prefix), m_digits(digits)
    {
    }
    static RZPageNumberingFormatter formatterWithFormat(int format, const QString &prefix, quint64 digits)
    {
        return RZPageNumberingFormatter(format, prefix, digits);
    }

    int format() const { return m_format; }
    void setFormat(int format) { m_format = format; }
    QString prefix() const { return m_prefix; }
    void setPrefix(const QString &prefix) { m_prefix = prefix; }
    quint64 digits() const { return m_digits; }
    void setDigits(quint64 digits) { m_digits = digits; }

    // The text for n; a null string for a format outside 0 to 5.
    QString stringForUnsignedInteger(quint64 n) const;

    // Lower-case letters: 1 a, 26 z, 27 aa, 53 aaa; empty for 0.
    QString numberToAlphaNumerals(quint64 n) const;
    // Lower-case Roman numerals with thousands as repeated m; empty for 0
    // and from 10000 on.
    QString numberToRomanNumerals(quint64 n) const;
    // The prefix and n with at least `digits` digits (at most maximumDigits).
    QString numberToBatesNumerals(quint64 n) const;

private:
    int m_format = Decimal;
    QString m_prefix;
    quint64 m_digits = 6;
};
