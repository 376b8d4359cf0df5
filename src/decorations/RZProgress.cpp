/*
 * Keeps a count of units done against a total, signals when either is set, and holds a cancel flag
 * that is never reset here.
 */
#include "decorations/RZProgress.h"

#include <algorithm>

RZProgress::RZProgress(qint64 totalUnitCount, QObject *parent) : QObject(parent), m_total(totalUnitCount) {}

void RZProgress::setTotalUnitCount(qint64 total)
{
    m_total = total;
    emit fractionCompletedChanged();
}

void RZProgress::setCompletedUnitCount(qint64 completed)
{
    m_completed = completed;
    emit fractionCompletedChanged();
}

double RZProgress::fractionCompleted() const
{
    if (m_total <= 0)
        return 0.0;
    // 12 units done of 10 still give 1.
    return std::clamp(double(m_completed) / double(m_total), 0.0, 1.0);
}

void RZProgress::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}
