/*
 * Tests whether two text runs share a visual line.
 */
#include "kwpdf/KWPDFBlob.h"

#include <algorithm>
#include <cmath>

bool KWPDFBlob::onSameLineAs(const KWPDFBlob &other) const
{
    // With sizes 12 and 9 the baselines may differ by up to 3; the floor of 1 leaves some slack
    // for runs of size zero.
    const double smaller = std::max(1.0, double(std::min(size, other.size)));
    if (std::abs(location.y() - other.location.y()) > smaller / 3)
        return false;
    return bounds.top() <= other.bounds.bottom() && other.bounds.top() <= bounds.bottom();
}
