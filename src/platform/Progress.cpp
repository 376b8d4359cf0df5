/*
 * Keeps the numbers and flags in atomics and the text under a mutex. Setters store before they
 * emit changed(), so a directly connected slot reads the new value.
 */
#include "platform/Progress.h"

#include <algorithm>

namespace platform {

Progress::Progress(QObject *parent) : QObject(parent) {}

QString Progress::text() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_text;
}

double Progress::fraction() const
{
    const qint64 total = m_total.load();
    if (total <= 0)
        return 0.0;
    // Count and total are loaded separately and may not match; a count of 150 with a total of 100
    // gives 1.0.
    return std::clamp(double(m_count.load()) / double(total), 0.0, 1.0);
}

void Progress::setCount(qint64 count)
{
    m_count = count;
    emit changed();
}

void Progress::setTotal(qint64 total)
{
    m_total = total;
    emit changed();
}

void Progress::setCountOfTotal(qint64 count, qint64 total)
{
    m_total = total;
    m_count = count;
    emit changed();
}

void Progress::setText(const QString &text)
{
    {
        // Released before the signal: a directly connected slot calling text() would deadlock on
        // this mutex.
        std::lock_guard<std::mutex> lock(m_textLock);
        m_text = text;
    }
    emit changed();
}

void Progress::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    emit cancelled();
}

void Progress::restart(qint64 total)
{
    m_total = total;
    m_count = 0;
    m_cancelled = false;
    emit changed();
}

} // namespace platform
