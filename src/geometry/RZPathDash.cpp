/*
 * Translates between style numbers, pattern arrays and the dash set on a path, using one table
 * whose row is the style minus 2. Zeros pad the shorter patterns: they end the list when a dash is
 * set, but stay in pattern arrays so that all four entries can be compared.
 */
#include "geometry/RZPathDash.h"

#include <algorithm>

namespace rzpath {

namespace {

constexpr float kDashStyles[4][4] = {
    {1, 1, 0, 0},
    {1, 2, 0, 0},
    {7, 2, 0, 0},
    {8, 2, 1, 2},
};

bool isPatternStyle(int style)
{
    return style >= 2 && style <= 5;
}

} // namespace

void setLinePattern(RZBezierPath &path, int style, float width)
{
    path.setLineWidth(width);
    if (!isPatternStyle(style))
        return;
    std::vector<qreal> lengths;
    for (float length : kDashStyles[style - 2]) {
        if (length == 0)
            break;
        // Style 4 at width 3 gives dashes of 21 and gaps of 6.
        lengths.push_back(length * width);
    }
    path.setLineDash(lengths, 0);
}

void setLinePatternFromArray(RZBezierPath &path, const QVariantList &pattern)
{
    std::vector<qreal> lengths;
    const int count = std::min<int>(pattern.size(), kMaxDashPatternEntries);
    // Unlike setLinePattern, this takes the numbers as final lengths: they are not multiplied by
    // the line width, and zeros are passed on.
    for (int i = 0; i < count; ++i)
        lengths.push_back(pattern.at(i).toFloat());
    path.setLineDash(lengths, 0);
}

int styleFromPatternArray(const QVariantList &pattern)
{
    if (pattern.size() != 4)
        return 0;
    for (int style = 2; style <= 5; ++style) {
        bool same = true;
        for (int i = 0; i < 4 && same; ++i)
            same = pattern.at(i).toFloat() == kDashStyles[style - 2][i];
        if (same)
            return style;
    }
    return 1;
}

QVariantList patternArrayFromStyle(int style)
{
    QVariantList pattern;
    if (isPatternStyle(style)) {
        for (float length : kDashStyles[style - 2])
            pattern.append(double(length));
    }
    return pattern;
}

} // namespace rzpath
