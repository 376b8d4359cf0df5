/*
 * Builds each line in full before taking the lock, so that threads wait on one another only for
 * the write and the flush.
 */
#include "foundation/KWLogging.h"

#include <QMutex>
#include <QTime>

#include <cstdio>

QString KWLogging::formatLine(const QTime &time, const QString &methodName, int lineNumber, const QString &message)
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + methodName + QLatin1Char(':')
        + QString::number(lineNumber) + QStringLiteral(" - ") + message + QLatin1Char('\n');
}

void KWLogging::log(const QString &message, int lineNumber, const char *, const char *methodName)
{
    static QMutex mutex;
    // A null method name counts as an empty one, leaving nothing between the space and the colon.
    const QByteArray line = formatLine(QTime::currentTime(), QString::fromUtf8(methodName ? methodName : ""),
                                       lineNumber, message).toUtf8();
    QMutexLocker lock(&mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
