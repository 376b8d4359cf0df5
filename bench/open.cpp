// Opening long documents: the engine's open (the page tree read and checked,
// every page listed with its objects) of generated documents of 20 to 10,000
// pages, each as a whole process, min / median / max of 3 runs, against
// `qpdf --show-npages` (which reads the whole page tree too) when it is
// installed. Opening should grow with the pages, not faster: the ratio of
// 10,000 to 1,000 pages is printed. `bench_open open FILE` is our side,
// `bench_open write N FILE` writes a generated file.
//
// With an X display (run it under `xvfb-run -a -s "-screen 0 1600x1200x24"`)
// it also launches the application on generated 20-, 300- and 2000-page
// files and takes, from inside it, the time from launch to the first drawing
// of the document view that drew the pages in sight from their sharp
// sections (the first sharp page on screen), to the first after which
// nothing at all is left to render (page caches included), then from
// pressing End to the last page drawn sharp. The MuPDF viewer's first draw is timed from outside (screen
// captures until its page shows text), and ours the same way beside it.
// Where no session bus runs, a private one is started for these runs, as a
// desktop session has one. The toolkit's floor is printed beneath: an empty
// Qt Widgets window's first paint (bench_qt_window).
// `bench_open window FILE TIMEFILE LAUNCHNS` is our side; `bench_open
// windows` runs the window comparison alone.
#include "app/FontConfigWarmUp.h"
#include "app/KWLedrinApplication.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "render/RZPDFCachedPageDrawing.h"
#include "view/RZPDFDocDisplay.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
int open(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    auto doc = KWPDFDocument::initWithData(file.readAll());
    return doc && doc->pageCount() > 0 ? 0 : 1;
}

// Inside the application: watches the document view's drawings. After each
// one (once the window system has been given it) it asks whether the pages
// in sight were drawn from their sharp sections: the first time, the page
// on screen is sharp. Once nothing at all is left to render (page caches
// included), End is pressed, and the sharp last page is waited for. The
// three times go to the time file and the process ends.
class SharpWatch : public QObject {
public:
    SharpWatch(QString timeFile, qint64 launchNs) : m_timeFile(std::move(timeFile)), m_launchNs(launchNs) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_checkQueued)
            if (auto *view = qobject_cast<RZPDFDocDisplay *>(watched)) {
                m_checkQueued = true;
                QMetaObject::invokeMethod(this, [this, view] { check(view); }, Qt::QueuedConnection);
            }
        return false;
    }

private:
    void check(RZPDFDocDisplay *view)
    {
        m_checkQueued = false;
        auto *drawing = dynamic_cast<RZPDFCachedPageDrawing *>(view->pageDrawing());
        RZPDFDocument *document = view->document();
        if (!drawing || !document || document->pageCount() == 0 || !view->isInWindow() || !view->isVisible() ||
            !drawing->isSharp(*view->renderSession()))
            return;
        const qint64 now = bench::monotonicNs();
        if (m_firstSharpNs < 0)
            m_firstSharpNs = now;
        if (m_jumpNs < 0) {
            if (!drawing->isSettled(*view->renderSession()))
                return;
            m_settledNs = now;
            // The user jumps to the end as soon as the page is there.
            m_jumpNs = bench::monotonicNs();
            QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier));
            QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier));
            return;
        }
        if (!view->visibleRect().intersects(view->viewRectForPageNo(document->pageCount() - 1)))
            return;
        QFile file(m_timeFile);
        const auto ms = [](qint64 ns) { return QByteArray::number(double(ns) / 1e6); };
        const bool written = file.open(QIODevice::WriteOnly) &&
                             file.write(ms(m_firstSharpNs - m_launchNs) + ' ' + ms(m_settledNs - m_launchNs) + ' ' +
                                        ms(now - m_jumpNs)) > 0;
        file.close();
        // No tidy shutdown: the figures are taken.
        std::_Exit(written ? 0 : 1);
    }

    QString m_timeFile;
    qint64 m_launchNs;
    qint64 m_firstSharpNs = -1;
    qint64 m_settledNs = -1;
    qint64 m_jumpNs = -1;
    bool m_checkQueued = false;
};

int window(char *program, const char *path, const QString &timeFile, qint64 launchNs)
{
    int argc = 2;
    char *argv[] = {program, const_cast<char *>(path), nullptr};
    // As the program's own start does.
    const FontConfigWarmUp fonts;
    KWLedrinApplication app(argc, argv);
    SharpWatch watch(timeFile, launchNs);
    app.installEventFilter(&watch);
    return app.run();
}

// From outside: launches `command` and captures the screen until it shows
// a page with text (thousands of sharp steps from light to dark along the
// rows of the middle of the screen: the black empty screen and plain window
// frames have next to none, blurred text has soft steps); answers the
// milliseconds from launch, or -1. The program is then ended.
double firstDrawSeen(const QStringList &command)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return -1;
    auto textSteps = [screen] {
        const QRect area = screen->geometry();
        const QImage shot = screen->grabWindow(0, area.width() / 4, area.height() / 4, area.width() / 2,
                                               area.height() / 2).toImage().convertToFormat(QImage::Format_RGB32);
        int steps = 0;
        for (int y = 0; y < shot.height(); y += 2) {
            const QRgb *row = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
            for (int x = 0; x + 1 < shot.width(); ++x)
                steps += qGray(row[x]) > 160 && qGray(row[x + 1]) < 96;
        }
        return steps;
    };
    const int before = textSteps();
    const qint64 start = bench::monotonicNs();
    double seen = -1;
    if (pid_t pid = bench::startProcess(command)) {
        while (double(bench::monotonicNs() - start) / 1e6 < 10000) {
            if (textSteps() > before + 3000) {
                seen = double(bench::monotonicNs() - start) / 1e6;
                break;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                break;
            }
        }
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    return seen;
}

// A desktop session has a session bus, which the application and Qt's
// accessibility bridge connect to at start. Without one (a bare X server),
// the bus library forks a launcher on each start, which a desktop never
// pays: a private bus is started for the runs, and ended with them.
class SessionBus {
public:
    SessionBus()
    {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return;
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(5000))
            return;
        const QByteArray address = m_daemon.readLine().trimmed();
        if (!address.isEmpty() && qputenv("DBUS_SESSION_BUS_ADDRESS", address))
            m_started = true;
    }
    ~SessionBus()
    {
        if (m_started)
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    const char *what() const
    {
        return m_started ? "a private session bus started for the runs"
                         : qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ? "no session bus"
                                                                                   : "the session bus";
    }

private:
    QProcess m_daemon;
    bool m_started = false;
};

// The application in a real window, and the MuPDF viewer beside it.
void compareWindows(const QString &self, const QTemporaryDir &dir)
{
    const QString viewer = QStandardPaths::findExecutable(QStringLiteral("mupdf"));
    const SessionBus bus;
    std::printf("\nfirst sharp page in a real window, from launch, measured inside the application "
                "(min / median / max of 3 runs; %s)\n", bus.what());
    std::printf("%-7s %-24s %-10s %-24s %-24s %-10s %-24s %-24s %s\n", "pages", "first sharp ms", "goal",
                "all rendered ms", "End to last page sharp ms", "goal", "ours: first text seen ms",
                "mupdf: first draw ms", "ratio (median, ours sharp / mupdf)");
    const QString timeFile = dir.filePath(QStringLiteral("window-ms"));
    for (int pages : {20, 300, 2000}) {
        const QString path = dir.filePath(QStringLiteral("window-%1.pdf").arg(pages));
        if (bench::runProcess({self, QStringLiteral("write"), QString::number(pages), path}).ms < 0)
            return;
        std::vector<double> sharp, settled, jump, oursSeen, peerSeen;
        for (int round = 0; round < 3; ++round) {
            QFile::remove(timeFile);
            const bench::Run run = bench::runProcess(
                {self, QStringLiteral("window"), path, timeFile, QString::number(bench::monotonicNs())});
            QFile times(timeFile);
            if (run.ms >= 0 && times.open(QIODevice::ReadOnly)) {
                const QList<QByteArray> parts = times.readAll().split(' ');
                if (parts.size() == 3) {
                    sharp.push_back(parts[0].toDouble());
                    settled.push_back(parts[1].toDouble());
                    jump.push_back(parts[2].toDouble());
                }
            }
            const double seen = firstDrawSeen({self, QStringLiteral("window"), path, dir.filePath(QStringLiteral("unused")),
                                               QString::number(bench::monotonicNs())});
            if (seen >= 0)
                oursSeen.push_back(seen);
            if (!viewer.isEmpty()) {
                const double other = firstDrawSeen({viewer, path});
                if (other >= 0)
                    peerSeen.push_back(other);
            }
        }
        const double goal = pages <= 20 ? 100 : 150;
        std::printf("%-7d %-24s %-10s %-24s %-24s %-10s %-24s %-24s %s\n", pages,
                    bench::spread(sharp, "%.0f").constData(), QString::asprintf("<= %.0f", goal).toUtf8().constData(),
                    bench::spread(settled, "%.0f").constData(), bench::spread(jump, "%.0f").constData(),
                    "<= 50", bench::spread(oursSeen, "%.0f").constData(),
                    viewer.isEmpty() ? "(mupdf not installed)" : bench::spread(peerSeen, "%.0f").constData(),
                    bench::median(peerSeen) > 0
                        ? QString::asprintf("%.2fx", bench::median(sharp) / bench::median(peerSeen)).toUtf8().constData()
                        : "-");
    }
    // The toolkit's floor: an empty Qt Widgets window of about that size,
    // launch to first paint, timed the same way from inside.
    const QString floor = QFileInfo(self).dir().filePath(QStringLiteral("bench_qt_window"));
    if (!QFileInfo(floor).isExecutable())
        return;
    std::vector<double> empty;
    for (int round = 0; round < 3; ++round) {
        QFile::remove(timeFile);
        QFile times(timeFile);
        if (bench::runProcess({floor, timeFile, QString::number(bench::monotonicNs())}).ms >= 0 &&
            times.open(QIODevice::ReadOnly))
            empty.push_back(times.readAll().toDouble());
    }
    std::printf("an empty Qt Widgets window (bench_qt_window), launch to first paint ms: %s\n",
                bench::spread(empty, "%.0f").constData());
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "open") {
        QCoreApplication app(argc, argv);
        return open(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 4 && QByteArray(argv[1]) == "write")
        return bench::writeGenerated(argv[2], argv[3]);
    if (argc == 5 && QByteArray(argv[1]) == "window")
        return window(argv[0], argv[2], QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toLongLong());
    // A display: the windows are compared too.
    const bool display = qEnvironmentVariableIsSet("DISPLAY");
    std::unique_ptr<QCoreApplication> application;
    if (display)
        application = std::make_unique<QGuiApplication>(argc, argv);
    else
        application = std::make_unique<QCoreApplication>(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir dir;
    const bool windowsAlone = argc == 2 && QByteArray(argv[1]) == "windows";
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (!windowsAlone) {
        std::printf("opening generated documents as whole processes (min / median / max of 3 runs)\n");
        std::printf("%-7s %-24s %-24s %s\n", "pages", "ours ms", "qpdf --show-npages ms", "ratio (median)");
    }
    double ours1000 = 0, ours10000 = 0;
    for (int pages : {20, 300, 1000, 2000, 10000}) {
        if (windowsAlone)
            break;
        const QString path = dir.filePath(QStringLiteral("open-%1.pdf").arg(pages));
        if (bench::runProcess({self, QStringLiteral("write"), QString::number(pages), path}).ms < 0)
            return 1;
        std::vector<double> ours, peer;
        for (int round = 0; round < 3; ++round) {
            const bench::Run run = bench::runProcess({self, QStringLiteral("open"), path});
            if (run.ms >= 0)
                ours.push_back(run.ms);
            if (!qpdf.isEmpty()) {
                const bench::Run other = bench::runProcess({qpdf, QStringLiteral("--show-npages"), path});
                if (other.ms >= 0)
                    peer.push_back(other.ms);
            }
        }
        const double median = bench::median(ours), peerMedian = bench::median(peer);
        if (pages == 1000)
            ours1000 = median;
        if (pages == 10000)
            ours10000 = median;
        std::printf("%-7d %-24s %-24s %s\n", pages, bench::spread(ours, "%.0f").constData(),
                    bench::spread(peer, "%.0f").constData(),
                    peerMedian > 0 ? QString::asprintf("%.2fx", median / peerMedian).toUtf8().constData() : "-");
    }
    if (ours1000 > 0 && ours10000 > 0)
        std::printf("10,000 pages take %.1fx the time of 1,000 (linear would be 10)\n", ours10000 / ours1000);
    if (display) {
        // Settings, sockets and autosaves of our own, never the user's.
        for (const char *sub : {"config", "data", "cache", "runtime"})
            QDir(dir.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const auto &[variable, sub] : {std::pair{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                                            {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"}})
            qputenv(variable, QFile::encodeName(dir.filePath(QString::fromLatin1(sub))));
        compareWindows(self, dir);
    }
    return 0;
}
