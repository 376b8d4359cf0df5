/*
 * Turns one parsed status reply into a plain record, converting ISO 8601 durations and decimal
 * integers on the way. DCSJobInfoFrom reads the child texts of the result element and passes
 * durations through timeIntervalFromTimeSpan and numbers through integerValue. An absent child
 * gives an empty text, which both read as 0, so a partial reply still yields a usable record.
 * isEndState then judges the record by its State text alone.
 */
#include "convert/DCSJobInfo.h"

#include "convert/DCSXmlElement.h"

const QString DCSJobStateCreated = QStringLiteral("Created");
const QString DCSJobStateStarted = QStringLiteral("Started");
const QString DCSJobStateRunning = QStringLiteral("Running");
const QString DCSJobStateCompleted = QStringLiteral("Completed");
const QString DCSJobStateFailed = QStringLiteral("Failed");
const QString DCSJobStateCancelled = QStringLiteral("Cancelled");
const QString DCSJobStateAbandoned = QStringLiteral("Abandoned");

DCSJobInfo DCSJobInfo::DCSJobInfoFrom(const DCSXmlElement &result)
{
    DCSJobInfo info;
    info.JobId = result.childText(QStringLiteral("JobId"));
    info.Metadata = result.childText(QStringLiteral("Metadata"));
    info.JobTypeId = quint32(integerValue(result.childText(QStringLiteral("JobTypeId"))));
    info.EstimatedWorkTime = timeIntervalFromTimeSpan(result.childText(QStringLiteral("EstimatedWorkTime")));
    info.PollInterval = timeIntervalFromTimeSpan(result.childText(QStringLiteral("PollInterval")));
    info.Completeness = quint32(integerValue(result.childText(QStringLiteral("Completeness"))));
    info.State = result.childText(QStringLiteral("State"));
    info.ResultCode = quint32(integerValue(result.childText(QStringLiteral("ResultCode"))));
    info.ResultMessage = result.childText(QStringLiteral("ResultMessage"));
    return info;
}

// The comparison is exact and case-sensitive, so an empty or unknown state counts as unfinished,
// like Created, Started and Running.
bool DCSJobInfo::isEndState() const
{
    return State == DCSJobStateCompleted || State == DCSJobStateFailed || State == DCSJobStateCancelled
        || State == DCSJobStateAbandoned;
}

namespace {

// The whole number written before the designator at `at`: from just after
// the nearest character that is neither a digit nor "." up to it.
qint64 fieldBefore(const QString &span, qsizetype at)
{
    if (at < 0)
        return 0;
    qsizetype start = at - 1;
    while (start >= 0 && (span.at(start).isDigit() || span.at(start) == QLatin1Char('.')))
        --start;
    // A number needs some character before it, normally P or another designator; in "5S" the scan
    // runs off the start and the field is 0.
    if (start < 0)
        return 0;
    bool ok = false;
    const double value = span.mid(start + 1, at - start - 1).toDouble(&ok);
    // Beyond any calendar: a hostile reply, not a duration.
    return ok && value < 1e9 ? qint64(value) : 0;
}

} // namespace

double DCSJobInfo::timeIntervalFromTimeSpan(const QString &span, const QDateTime &now)
{
    // M is months before the T and minutes after it. In "P1M" there is no T and the M is months;
    // in "PT5M" the first M lies behind the T, so months is -1 and minutes finds it.
    const qsizetype time = span.indexOf(QLatin1Char('T'));
    const qsizetype firstM = span.indexOf(QLatin1Char('M'));
    const qsizetype months = time < 0 || (firstM >= 0 && firstM < time) ? firstM : -1;
    const qsizetype minutes = time < 0 ? -1 : span.indexOf(QLatin1Char('M'), time);
    // Months and years get their calendar length: "P1M" from 1 February of a common year is 28
    // days. fieldBefore stays below 1e9, so the int casts and the product with 3600 cannot
    // overflow.
    const QDateTime then = now.addYears(int(fieldBefore(span, span.indexOf(QLatin1Char('Y')))))
                               .addMonths(int(fieldBefore(span, months)))
                               .addDays(fieldBefore(span, span.indexOf(QLatin1Char('D'))))
                               .addSecs(fieldBefore(span, span.indexOf(QLatin1Char('H'))) * 3600
                                        + fieldBefore(span, minutes) * 60
                                        + fieldBefore(span, span.indexOf(QLatin1Char('S'))));
    return double(now.secsTo(then));
}

QString DCSJobInfo::timeSpanFromTimeInterval(double seconds)
{
    return QStringLiteral("P0Y0M0DT0H0M%1S").arg(qint64(seconds));
}

qint32 DCSJobInfo::integerValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    quint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i)
        value = value * 10 + quint64(text.at(i).unicode() - '0'); // wraps as the 32 bits kept do
    // "4294967295" comes back as -1, and the quint32 casts in DCSJobInfoFrom restore 4294967295.
    // Reading stops at the first character that is no digit, so "12abc" is 12.
    return qint32(quint32(negative ? 0 - value : value));
}

QString DCSJobInfo::description() const
{
    // Each arg fills the lowest-numbered places left, so the calls must follow the order of the
    // numbers.
    return QStringLiteral("DCSJobInfo: ID: %1, type: %2 meta:[%3]\n     \tState: %4, Result: %5 (%6), %7 complete\n"
                          "     \tPoll: %8, Estimated: %9")
        .arg(JobId)
        .arg(JobTypeId)
        .arg(Metadata, State)
        .arg(ResultCode)
        .arg(ResultMessage)
        .arg(Completeness)
        .arg(PollInterval)
        .arg(EstimatedWorkTime);
}
