#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The number and date formatting that form scripts ask of "util": the
// printf conversions %[,n][flags][width][.precision](d|f|s|x) paired with
// the argument texts in order, and dates in the script pattern language
// (m month, M minute, dddd/ddd weekday names, tt/t AM/PM), always in UTC.
namespace RZPDFJavaScriptFormat {

QString printf(const QString &format, const QStringList &arguments);
// One number conversion: `conversion` is 'd', 'f' or 'x'; commaType -1
// for none, precision -1 for the default (6). Empty when `text` is no number.
QString formatNumber(const QString &text, QChar conversion, int commaType, const QString &flags, int width,
                     int precision);
// The script pattern as a Qt date-time pattern.
QString qtDatePattern(const QString &scriptPattern);
QString printd(const QString &scriptPattern, const QDateTime &date);
// Invalid when `text` does not match the pattern.
QDateTime scand(const QString &scriptPattern, const QString &text);

} // namespace RZPDFJavaScriptFormat
