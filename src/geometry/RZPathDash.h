#pragma once

#include "geometry/RZBezierPath.h"

#include <QVariantList>

// Dash styles: 0 and 1 are solid, 2 to 5 the patterns {1, 1}, {1, 2},
// {7, 2} and {8, 2, 1, 2} times the line width. A pattern array holds a
// style's four lengths at width 1, zeros included; empty means solid.
namespace rzpath {

// At most this many dash lengths are taken from a pattern array.
constexpr int kMaxDashPatternEntries = 64;

// Sets the line width and, for styles 2 to 5, the style's lengths times
// `width` as the dash; any other style leaves the dash as it was.
void setLinePattern(RZBezierPath &path, int style, float width);
// The numbers as dash lengths (phase 0), at most the first 64.
void setLinePatternFromArray(RZBezierPath &path, const QVariantList &pattern);
// 0 unless the array has four entries; the first style 2 to 5 with those
// four lengths, or 1 (a custom pattern).
int styleFromPatternArray(const QVariantList &pattern);
// The four lengths of styles 2 to 5; empty for any other style.
QVariantList patternArrayFromStyle(int style);

} // namespace rzpath
