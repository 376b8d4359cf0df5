#include "support/TestSupport.h"

#include "LedrinBuildPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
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

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size()
        && file.flush();
}

QString sourceDir()
{
    return QStringLiteral(LEDRIN_SOURCE_DIR);
}

QString testDataDir(const QString &testFolder)
{
    return sourceDir() + QStringLiteral("/tests/") + testFolder + QStringLiteral("/data");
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
