#include "foundation/KWDesktopLauncher.h"

#include "foundation/KWLogging.h"

#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The helpers still running, held here so that one left at quit is known.
// The list itself is never destroyed: a helper still running at exit stays
// held, not lost.
QList<QProcess *> &running()
{
    static auto *processes = new QList<QProcess *>;
    return *processes;
}

} // namespace

bool KWDesktopLauncher::start(const QString &program, const QStringList &arguments, QObject *context,
                              std::function<void()> failed)
{
    const QString resolved = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (resolved.isEmpty() || !QFileInfo(resolved).isExecutable()) {
        KWLog(QStringLiteral("%1 is not installed").arg(program));
        return false;
    }
    // Without a parent: the process outlives the window that asked, and at
    // quit it is not deleted, which would end the helper with the program
    // it may be waiting for. It reads and writes nothing of ours, so that
    // it never waits on a pipe nobody reads.
    auto *process = new QProcess;
    process->setProgram(resolved);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const QPointer<QObject> watched(context);
    const bool hasContext = context != nullptr;
    QObject::connect(process, &QProcess::finished, process,
                     [process, watched, hasContext, failed, resolved](int code, QProcess::ExitStatus status) {
                         running().removeOne(process);
                         process->deleteLater();
                         if (status == QProcess::NormalExit && code == 0)
                             return;
                         KWLog(QStringLiteral("%1 ended with status %2").arg(resolved).arg(code));
                         if (failed && (!hasContext || watched))
                             failed();
                     });
    process->start();
    if (!process->waitForStarted()) {
        KWLog(QStringLiteral("%1 could not be started").arg(resolved));
        delete process;
        return false;
    }
    running().append(process);
    return true;
}
