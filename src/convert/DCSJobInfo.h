#pragma once

#include <QDateTime>
#include <QString>

struct DCSXmlElement;

extern const QString DCSJobStateCreated;
extern const QString DCSJobStateStarted;
extern const QString DCSJobStateRunning;
extern const QString DCSJobStateCompleted;
extern const QString DCSJobStateFailed;
extern const QString DCSJobStateCancelled;
extern const QString DCSJobStateAbandoned;

// One status reply of a conversion job (the GetJobInfoResult element).
struct DCSJobInfo {
    QString JobId;
    QString Metadata;
    quint32 JobTypeId = 0;
    double EstimatedWorkTime = 0; // seconds
    double PollInterval = 0;      // seconds
    quint32 Completeness = 0;     // percent
    QString State;
    quint32 ResultCode = 0;
    QString ResultMessage;

    // Absent children keep their defaults.
    static DCSJobInfo DCSJobInfoFrom(const DCSXmlElement &result);
    // Completed, Failed, Cancelled or Abandoned: the service is done with the job.
    bool isEndState() const;

    // Seconds of an ISO 8601 duration (PnYnMnDTnHnMnS, any field missing),
    // each field truncated to a whole number; years, months and days count
    // by the calendar from `now`.
    static double timeIntervalFromTimeSpan(const QString &span, const QDateTime &now = QDateTime::currentDateTime());
    // "P0Y0M0DT0H0M<whole seconds>S".
    static QString timeSpanFromTimeInterval(double seconds);
    // A leading decimal number as the service writes integers: blanks
    // skipped, an optional sign, 0 without digits, kept in 32 bits.
    static qint32 integerValue(const QString &text);

    QString description() const;
};
