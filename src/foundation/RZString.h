#pragma once

#include <QSizeF>
#include <QString>

#include <cstdint>

class QFont;

// Text operations the application adds to strings.
namespace rzstring {

bool isEqualToStringIgnoreCase(const QString &s, const QString &other);
// True when `s` holds a carriage return or a line feed.
bool containsCR(const QString &s);
// Every literal, case-sensitive occurrence of `target` replaced, left to
// right; the search resumes after each insertion, so a replacement holding
// the target is not replaced again. An empty target changes nothing.
QString stringByReplacing(const QString &s, const QString &target, const QString &replacement);
// A sort comparator that keeps every pair in place.
int alwaysSame(const QString &s, const QString &other);
// True only for "yes" and "true" in any case; everything else ("1", "y",
// " yes", "") is false.
bool boolValue(const QString &s);
// Without leading and trailing white space and line breaks.
QString trim(const QString &s);
// Hexadecimal digits read as an unsigned value (no overflow test); the empty
// text is 0 and any other character makes the result all ones.
std::uint64_t longValueFromHex(const QString &s);
// Size of the text drawn in `font`, wrapped at `width`, with unlimited height.
QSizeF sizeWithWidth(const QString &s, qreal width, const QFont &font);

} // namespace rzstring
