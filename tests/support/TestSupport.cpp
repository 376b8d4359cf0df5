#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

namespace ledrintest {

QString testRoot()
{
    return qEnvironmentVariable("LEDRIN_TEST_ROOT", QDir::tempPath());
}

QString makeTempDir(const QString &prefix)
{
    QTemporaryDir dir(testRoot() + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX"));
    dir.setAutoRemove(false);
    return dir.path();
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

} // namespace ledrintest
