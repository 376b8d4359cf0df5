#pragma once

#include <QStringView>

// Numbers read from the start of a text, as the stored text forms of paths,
// colours and fills are read: leading white space is skipped, the longest
// decimal number there is taken, and a text without one reads as 0.
namespace rzstring {

// The decimal number (sign, digits, point, exponent) that starts at `index`,
// in `value`, with `index` moved past it; false, changing nothing, when no
// number starts there. A number too large for a double is ±infinity, one too
// small 0.
bool scanNumber(QStringView text, qsizetype &index, double &value);
// The leading decimal number as a 32-bit float; ±infinity when it is too
// large for one. "nan" and "inf" are not numbers here (they read as 0).
float floatValue(QStringView text);
// The leading integer; clamped to the int range.
int intValue(QStringView text);
// Whether the text names a non-finite value ("nan", "inf", "infinity", in
// any case, with an optional sign) or holds a number too large for a float.
bool isNonFiniteNumberText(QStringView text);

} // namespace rzstring
