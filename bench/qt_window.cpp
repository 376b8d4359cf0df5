// The toolkit's own floor for bench_open: a program that links Qt Widgets
// alone, opens a main window about the size a document window opens (the
// screen's height, a portrait page's width; empty but for a white area)
// and writes the time from launch to its first paint, in
// milliseconds, to TIMEFILE. `bench_qt_window TIMEFILE LAUNCHNS`; without
// arguments it stays open, for bench_open to time it from outside beside
// the application.
#include "BenchSupport.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>

#include <cstdlib>

namespace {
class Area : public QWidget {
public:
    Area(QString timeFile, qint64 launchNs) : m_timeFile(std::move(timeFile)), m_launchNs(launchNs) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        if (m_timeFile.isEmpty())
            return;
        const qint64 now = bench::monotonicNs();
        QFile file(m_timeFile);
        const bool written = file.open(QIODevice::WriteOnly) &&
                             file.write(QByteArray::number(double(now - m_launchNs) / 1e6)) > 0;
        file.close();
        std::_Exit(written ? 0 : 1);
    }

private:
    QString m_timeFile;
    qint64 m_launchNs;
};
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 1)
        return 2;
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(argc == 3 ? new Area(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]).toLongLong())
                                        : new Area(QString(), 0));
    const int height = app.primaryScreen()->availableSize().height();
    window.resize(height * 3 / 4, height);
    window.show();
    return app.exec();
}
