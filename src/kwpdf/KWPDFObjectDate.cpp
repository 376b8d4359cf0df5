/*
 * Converts between PDF date strings and QDateTime, reading fixed-width fields from left to right
 * and writing local time followed by its UTC offset. Parsing is strict about the date and time but
 * lenient about the offset.
 */
#include "kwpdf/KWPDFObjectDate.h"

#include <QTimeZone>

QDateTime KWPDFObjectDate::dateFromPDFString(const QString &text)
{
    QString s = text.trimmed();
    if (s.startsWith(QLatin1String("D:")))
        s = s.mid(2);
    // Year is required; every later field is optional and defaults as PDF says.
    int pos = 0;
    // Reads `width` characters at `pos`. Too few left gives the fallback without moving `pos`, so
    // "2024" means 1 January, 00:00:00. Text that isn't a number clears `ok`.
    auto field = [&](int width, int fallback, bool *ok) {
        if (pos + width > s.size())
            return fallback;
        bool good = false;
        const int v = s.mid(pos, width).toInt(&good);
        if (!good) {
            *ok = false;
            return fallback;
        }
        pos += width;
        return v;
    };
    bool ok = true;
    if (s.size() < 4)
        return {};
    const int year = field(4, 0, &ok);
    const int month = field(2, 1, &ok);
    const int day = field(2, 1, &ok);
    const int hour = field(2, 0, &ok);
    const int minute = field(2, 0, &ok);
    const int second = field(2, 0, &ok);
    if (!ok)
        return {};
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    int offset = 0;
    if (pos < s.size()) {
        // "Z" or any other character here leaves the offset at 0, as does a missing one.
        const QChar sign = s.at(pos++);
        if (sign == QLatin1Char('+') || sign == QLatin1Char('-')) {
            bool good = true;
            const int oh = field(2, 0, &good);
            if (pos < s.size() && s.at(pos) == QLatin1Char('\''))
                ++pos;
            const int om = field(2, 0, &good);
            // "+05'30'" gives 5 * 3600 + 30 * 60 = 19800 seconds. An unreadable offset is ignored
            // and the date kept, as UTC.
            if (good && oh <= 23 && om <= 59)
                offset = (oh * 3600 + om * 60) * (sign == QLatin1Char('-') ? -1 : 1);
        }
    }
    return QDateTime(date, time, QTimeZone(offset));
}

QString KWPDFObjectDate::pdfStringFromDate(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const int offset = date.offsetFromUtc();
    const QString stamp = QStringLiteral("D:") + date.toString(QStringLiteral("yyyyMMddHHmmss"));
    if (offset == 0)
        return stamp + QLatin1Char('Z');
    // The sign is written separately, so the divisions work on a positive number: -12600 becomes 3
    // and 30, written -03'30'.
    const int a = qAbs(offset);
    return stamp + QStringLiteral("%1%2'%3'")
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(a / 3600, 2, 10, QLatin1Char('0'))
        .arg((a % 3600) / 60, 2, 10, QLatin1Char('0'));
}
