/*
 * Formats numbers and formats or parses dates for scripts. printf finds the conversions in a
 * format and passes the numeric ones to formatNumber, which checks the text and rounds on a string
 * of decimal digits instead of in binary. printd and scand translate their pattern through the
 * same function, so both read a pattern alike. Failure shows as an empty string or an invalid
 * date.
 */
#include "forms/RZPDFJavaScriptFormat.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace RZPDFJavaScriptFormat {

namespace {

// Applied to the magnitude, with the sign added later: -2.5 at no places gives 2, 3 and 2 in this
// order.
enum class Rounding { TowardZero, HalfUp, HalfEven };

// The decimal digits of |value| (15 significant digits, as the number was
// written) split into whole and fraction parts, rounded to `places`.
void decimalDigits(double value, int places, Rounding rounding, QString *whole, QString *fraction)
{
    // Rounding on these digits gives what a reader of the number expects: 1.005 is stored slightly
    // below that value, but its digits here are 100500000000000, so half-up at two places yields
    // 1.01.
    const QString e = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde+XX
    const int ePos = int(e.indexOf(QLatin1Char('e')));
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int exponent = e.mid(ePos + 1).toInt();
    // digits[i] has weight 10^(exponent - i).
    int pointAt = exponent + 1; // digits before the decimal point
    // 0.05 has exponent -2, so pointAt is -1; two zeros go in front and the digits read 005...,
    // with the point after the first.
    if (pointAt <= 0) {
        digits.prepend(QString(-pointAt + 1, QLatin1Char('0')));
        pointAt = 1;
    }
    // Leaves at least one digit behind the kept ones, which rest.at(0) below relies on.
    if (digits.size() < pointAt + places + 1)
        digits.append(QString(pointAt + places + 1 - int(digits.size()), QLatin1Char('0')));
    QString kept = digits.left(pointAt + places);
    const QString rest = digits.mid(pointAt + places);
    bool up = false;
    if (rounding == Rounding::HalfUp) {
        up = rest.at(0) >= QLatin1Char('5');
    } else if (rounding == Rounding::HalfEven) {
        const bool moreThanHalf = rest.at(0) > QLatin1Char('5')
            || (rest.at(0) == QLatin1Char('5') && rest.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]"))));
        const bool half = rest.at(0) == QLatin1Char('5') && !moreThanHalf;
        const bool lastOdd = !kept.isEmpty() && (kept.back().digitValue() % 2) == 1;
        up = moreThanHalf || (half && lastOdd);
    }
    if (up) {
        int i = int(kept.size()) - 1;
        // Carries through nines: 9.996 at two places keeps 999, which turns into 000, then 1000
        // with the point moved one to the right, so 10.00.
        for (; i >= 0; --i) {
            if (kept[i] == QLatin1Char('9')) {
                kept[i] = QLatin1Char('0');
            } else {
                kept[i] = QChar(kept[i].unicode() + 1);
                break;
            }
        }
        if (i < 0) {
            kept.prepend(QLatin1Char('1'));
            ++pointAt;
        }
    }
    *whole = kept.left(pointAt);
    *fraction = kept.mid(pointAt);
    while (whole->size() > 1 && whole->startsWith(QLatin1Char('0')))
        whole->remove(0, 1);
}

bool readNumber(const QString &text, double *value)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    if (!number.match(text).hasMatch())
        return false;
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(*value);
}

} // namespace

QString formatNumber(const QString &text, QChar conversion, int commaType, const QString &flags, int width,
                     int precision)
{
    double value = 0;
    if (!readNumber(text, &value))
        return {};
    // Comma types 0 to 3: (grouping separator, decimal separator).
    static const char *const separators[4][2] = {{",", "."}, {"", "."}, {".", ","}, {"", ","}};
    QString groupSeparator;
    QString decimalSeparator = QLocale().decimalPoint();
    // Any other comma type, such as the -1 printf passes when the format has none, means no
    // grouping and the default locale's decimal point.
    if (commaType >= 0 && commaType < 4) {
        groupSeparator = QString::fromLatin1(separators[commaType][0]);
        decimalSeparator = QString::fromLatin1(separators[commaType][1]);
    }
    QString positivePrefix;
    if (flags.contains(QLatin1Char(' ')))
        positivePrefix = QStringLiteral(" ");
    if (flags.contains(QLatin1Char('+')))
        positivePrefix = QStringLiteral("+");
    const bool alwaysPoint = flags.contains(QLatin1Char('#'));
    const QChar pad = flags.contains(QLatin1Char('0')) ? QLatin1Char('0') : QLatin1Char(' ');
    int places = precision >= 0 ? precision : 6;
    Rounding rounding = Rounding::HalfEven;
    if (conversion == QLatin1Char('d')) {
        places = 0;
        rounding = Rounding::TowardZero;
    } else if (conversion == QLatin1Char('f')) {
        rounding = Rounding::HalfUp;
    }
    QString whole, fraction;
    decimalDigits(value, places, rounding, &whole, &fraction);
    // A value that rounds to zero loses its minus sign: -0.001 at two places gives 0.00.
    const bool negative = value < 0 && (whole != QLatin1String("0") || fraction.contains(QRegularExpression(QStringLiteral("[1-9]"))));
    if (!groupSeparator.isEmpty())
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, groupSeparator);
    QString result = (negative ? QStringLiteral("-") : positivePrefix) + whole;
    if (!fraction.isEmpty() || alwaysPoint)
        result += decimalSeparator + fraction;
    if (width > result.size())
        result.prepend(QString(width - int(result.size()), pad));
    return result;
}

// Conversions are paired with arguments in order. Surplus conversions stay as written and surplus
// arguments are ignored.
QString printf(const QString &format, const QStringList &arguments)
{
    static const QRegularExpression conversion(
        QStringLiteral("(?<!%)%(,(\\d))?([+0# ]+)?(\\d+)?(\\.(\\d+))?([dfsx])"));
    struct Found {
        qsizetype start, length;
        QRegularExpressionMatch match;
    };
    QList<Found> found;
    for (auto it = conversion.globalMatch(format); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found.append({m.capturedStart(), m.capturedLength(), m});
    }
    QString result = format;
    // Goes from last to first, so the offsets found in the original format stay valid and inserted
    // text is never scanned for conversions.
    for (qsizetype i = std::min<qsizetype>(found.size(), arguments.size()) - 1; i >= 0; --i) {
        const QRegularExpressionMatch &m = found[i].match;
        const QString &argument = arguments[i];
        const QChar kind = m.captured(7).at(0);
        QString replacement;
        if (kind == QLatin1Char('s')) {
            replacement = argument;
        } else {
            const int comma = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
            // The caps on width and precision keep a format from asking for huge strings.
            const int width = m.captured(4).isEmpty() ? 0 : std::min(m.captured(4).toInt(), 1000);
            const int precision = m.captured(6).isEmpty() ? -1 : std::min(m.captured(6).toInt(), 100);
            replacement = formatNumber(argument, kind, comma, m.captured(3), width, precision);
            // An argument that is not a number leaves its conversion visible in the result.
            if (replacement.isEmpty())
                continue;
        }
        result.replace(found[i].start, found[i].length, replacement);
    }
    return result;
}

QString qtDatePattern(const QString &scriptPattern)
{
    // Month and minute change letters; the weekday names are written the
    // same way in both; the AM/PM marker is "AP" here.
    QString pattern = scriptPattern;
    // The "@m" mark keeps the two letters apart during the swap: "mm/dd HH:MM" becomes "@m@m/dd
    // HH:MM", then "@m@m/dd HH:mm", then "MM/dd HH:mm".
    pattern.replace(QLatin1Char('m'), QStringLiteral("@m"));
    pattern.replace(QLatin1Char('M'), QLatin1Char('m'));
    pattern.replace(QStringLiteral("@m"), QStringLiteral("M"));
    // Must come before the single "t", or "tt" would turn into "APAP".
    pattern.replace(QStringLiteral("tt"), QStringLiteral("AP"));
    pattern.replace(QLatin1Char('t'), QStringLiteral("AP"));
    return pattern;
}

QString printd(const QString &scriptPattern, const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // The C locale gives English month and day names whatever the user's language; the time is
    // written in UTC.
    return QLocale::c().toString(date.toUTC(), qtDatePattern(scriptPattern));
}

QDateTime scand(const QString &scriptPattern, const QString &text)
{
    QDateTime date = QLocale::c().toDateTime(text, qtDatePattern(scriptPattern));
    if (!date.isValid())
        return {};
    // Keeps the clock reading and only relabels it as UTC, so text written by printd reads back as
    // the same time.
    date.setTimeZone(QTimeZone::utc());
    return date;
}

} // namespace RZPDFJavaScriptFormat
