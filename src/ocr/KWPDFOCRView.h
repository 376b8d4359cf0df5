#pragma once

#include <QList>
#include <QPointer>
#include <QProcess>

// What the application shell needs of the text-recognition view: the
// bookkeeping of the running recognition processes, so that quitting can end
// them all. The view itself comes with the recognition subsystem, which
// registers every process it starts.
class KWPDFOCRView {
public:
    static void addOCRConnection(QProcess *process)
    {
        if (process && !connections().contains(process))
            connections().append(process);
    }

    // Processes registered and still running.
    static int openOCRConnectionCount()
    {
        int count = 0;
        for (const QPointer<QProcess> &p : connections())
            count += p && p->state() != QProcess::NotRunning;
        return count;
    }

    // Kills (signal 9) every running recognition process and forgets them.
    static void killAllOCRConnections()
    {
        const QList<QPointer<QProcess>> running = connections();
        connections().clear();
        for (const QPointer<QProcess> &p : running) {
            if (p && p->state() != QProcess::NotRunning)
                p->kill();
        }
    }

private:
    static QList<QPointer<QProcess>> &connections()
    {
        static QList<QPointer<QProcess>> list;
        return list;
    }
};
