/*
 * Cuts the writer's fractions down to whole percents and passes on only increases, so 0.479 shows
 * as 47.
 */
#include "model/RZPDFSaveProgress.h"

#include <algorithm>
#include <cmath>

RZPDFSaveProgress::RZPDFSaveProgress()
{
    m_progress.setTotal(100);
}

void RZPDFSaveProgress::progressed(double fraction)
{
    // NaN would pass through the clamp, and its cast to an integer is undefined.
    if (!std::isfinite(fraction))
        return;
    const qint64 percent = qint64(std::clamp(fraction, 0.0, 1.0) * 100);
    if (percent > m_progress.count())
        m_progress.setCount(percent);
}
