// Opening long documents: the engine's open (the page tree read and checked,
// every page listed with its objects) of generated documents of 20 to 10,000
// pages, each as a whole process, min / median / max of the runs, against
// `qpdf --show-npages` (which reads the whole page tree too) when it is
// installed. Opening should grow with the pages, not faster: the ratio of
// 10,000 to 1,000 pages is printed. `bench_open open FILE` is our side,
// `bench_open write N FILE` writes a generated file.
//
// `bench_open [windows] [FILE] [RUNS]` measures FILE instead of the
// generated documents, RUNS attempts each (5 by default).
//
// With an X display (run it under `xvfb-run -a -s "-screen 0 1600x1200x24"`)
// it also launches the application (ledrinpro), the MuPDF viewers and an
// empty Qt Widgets window (bench_qt_window) on generated 20-, 312- and
// 2001-page files, all timed from outside by one detector: whole-screen
// captures until the screen settles with a page drawn, and the first capture
// equal to the settled frame; beside it each one's resident memory once that
// has stopped changing too. The programs take turns in rounds, in an order
// that alternates. Runs that fail are counted and named; medians are of an
// odd number of valid runs. Every launch starts from empty settings
// (nothing of an earlier run reopened), on files outside the temporary
// folder (opened as a user's file, not as one handed over). Then from
// inside the application: the first drawing of the pages in sight from
// their sharp sections, the end of all rendering (page caches included),
// and pressing End to the last page drawn sharp.
// Where no session bus runs, a private one is started for these runs, as a
// desktop session has one.
// `bench_open builds FILE RUNS PROGRAM...` times the programs named (builds
// of the application, say) on FILE from outside by the same detector, in
// interleaved rounds, each against the first.
// `bench_open window FILE TIMEFILE LAUNCHNS` is our inside side; with
// BENCH_OPEN_TRACE set it also writes to stderr, in ms from launch, when
// each widget was painted (and what part of it), when the window was
// shown, exposed and activated and when it painted its pending updates:
// what each of the first frames draws.
#include "app/FontConfigWarmUp.h"
#include "app/KWLedrinApplication.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFEarlyReading.h"
#include "render/RZPDFCachedPageDrawing.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

using ledrin::FontConfigWarmUp;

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
        if (m_trace)
            trace(watched, event);
        if (event->type() == QEvent::Paint && !m_checkQueued)
            if (auto *view = qobject_cast<RZPDFDocDisplay *>(watched)) {
                m_checkQueued = true;
                QMetaObject::invokeMethod(this, [this, view] { check(view); }, Qt::QueuedConnection);
            }
        return false;
    }

private:
    void trace(QObject *watched, QEvent *event) const
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Paint && type != QEvent::UpdateRequest && type != QEvent::Expose &&
            type != QEvent::Show && type != QEvent::WindowActivate)
            return;
        if (!watched->isWidgetType() && type != QEvent::Expose)
            return;
        const double ms = double(bench::monotonicNs() - m_launchNs) / 1e6;
        QByteArray what = watched->metaObject()->className();
        if (!watched->objectName().isEmpty())
            what += " " + watched->objectName().toUtf8();
        if (type == QEvent::Paint) {
            const QRect r = static_cast<QPaintEvent *>(event)->rect();
            const QSize size = static_cast<QWidget *>(watched)->size();
            std::fprintf(stderr, "%9.2f paint %s %dx%d+%d+%d of %dx%d\n", ms, what.constData(), r.width(), r.height(),
                         r.x(), r.y(), size.width(), size.height());
        } else if (type != QEvent::Show || static_cast<QWidget *>(watched)->isWindow()) {
            const char *name = type == QEvent::UpdateRequest ? "frame of pending updates"
                               : type == QEvent::Expose      ? "expose"
                               : type == QEvent::Show        ? "show"
                                                             : "activate";
            std::fprintf(stderr, "%9.2f %s %s\n", ms, name, what.constData());
        }
    }

    void check(RZPDFDocDisplay *view)
    {
        m_checkQueued = false;
        auto *drawing = dynamic_cast<RZPDFCachedPageDrawing *>(view->drawing().pageDrawing());
        RZPDFDocument *document = view->document();
        if (!drawing || !document || document->pageCount() == 0 || !view->isInWindow() || !view->isVisible() ||
            !drawing->isSharp(*view->renderSession()))
            return;
        const qint64 now = bench::monotonicNs();
        if (m_firstSharpNs < 0) {
            m_firstSharpNs = now;
            m_firstSharpCpuNs = bench::processCpuNs();
            if (m_trace)
                std::fprintf(stderr, "%9.2f first sharp drawing\n", double(now - m_launchNs) / 1e6);
            // For counting what the launch costs up to that drawing alone
            // (perf stat, callgrind): the process ends there.
            if (qEnvironmentVariableIsSet("BENCH_OPEN_END_AT_SHARP"))
                std::_Exit(0);
        }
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
                                        ms(now - m_jumpNs) + ' ' + ms(m_firstSharpCpuNs)) > 0;
        file.close();
        // No tidy shutdown: the figures are taken.
        std::_Exit(written ? 0 : 1);
    }

    QString m_timeFile;
    qint64 m_launchNs;
    const bool m_trace = qEnvironmentVariableIsSet("BENCH_OPEN_TRACE");
    qint64 m_firstSharpNs = -1;
    qint64 m_firstSharpCpuNs = -1;
    qint64 m_settledNs = -1;
    qint64 m_jumpNs = -1;
    bool m_checkQueued = false;
};

int window(char *program, const char *path, const QString &timeFile, qint64 launchNs)
{
    int argc = 2;
    char *argv[] = {program, const_cast<char *>(path), nullptr};
    // As the program's own start does.
    const RZPDFEarlyReading early(argc, argv);
    const FontConfigWarmUp fonts;
    KWLedrinApplication app(argc, argv);
    SharpWatch watch(timeFile, launchNs);
    app.installEventFilter(&watch);
    return app.run();
}

// From outside, the same for every program: launches `command` and
// captures the whole screen until it has not changed for `quietMs`, and then
// not while the process's memory settles (2.5 s at least): that is the
// settled frame. The figure is the time from launch to the first capture
// equal to the settled frame, and the process's resident memory once that
// has settled too. Beside it, the first sharp page: the first capture whose
// middle of the window (the middle half of the area the program changed, in
// width and height, where both kinds of viewer show the page) equals the
// settled frame's; a window that shows more than its page (sidebars filled
// later) settles after its page does. A viewer's frame whose middle is one
// colour has not drawn its page yet, however long it stays so, and is not
// taken as settled. A run fails (and says why) when the program ends first,
// the screen never settles, the page is never drawn, or the settled frame is
// the screen before launch.
struct Seen {
    double ms = -1;
    double pageMs = -1;
    double rssMB = 0;
    QByteArray failure;
};

// A capture kept as one hash per 16 x 16 tile, small enough to keep every
// capture of a run and compare parts of them afterwards.
struct Tiles {
    static constexpr int size = 16;
    int columns = 0, rows = 0;
    std::vector<size_t> hashes;

    static Tiles of(const QImage &shot)
    {
        Tiles tiles;
        tiles.columns = (shot.width() + size - 1) / size;
        tiles.rows = (shot.height() + size - 1) / size;
        tiles.hashes.assign(size_t(tiles.columns) * size_t(tiles.rows), 0);
        const int bytes = shot.depth() / 8;
        for (int y = 0; y < shot.height(); ++y) {
            const uchar *line = shot.constScanLine(y);
            size_t *row = tiles.hashes.data() + size_t(y / size) * size_t(tiles.columns);
            for (int column = 0; column < tiles.columns; ++column) {
                const int x = column * size;
                const int width = std::min(size, shot.width() - x);
                row[column] = qHashBits(line + x * bytes, size_t(width * bytes), row[column]);
            }
        }
        return tiles;
    }
    size_t at(int column, int row) const { return hashes[size_t(row) * size_t(columns) + size_t(column)]; }
    bool sameIn(const Tiles &other, const QRect &box) const
    {
        for (int row = box.top(); row <= box.bottom(); ++row)
            for (int column = box.left(); column <= box.right(); ++column)
                if (at(column, row) != other.at(column, row))
                    return false;
        return true;
    }
    // Whether every tile of `box` is alike: one colour, nothing drawn on it.
    bool isBlank(const QRect &box) const
    {
        if (box.isEmpty())
            return true;
        for (int row = box.top(); row <= box.bottom(); ++row)
            for (int column = box.left(); column <= box.right(); ++column)
                if (at(column, row) != at(box.left(), box.top()))
                    return false;
        return true;
    }
    // The middle half (in width and height) of the tiles that differ from `before`.
    QRect middleOfChange(const Tiles &before) const
    {
        QRect changed;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                if (at(column, row) != before.at(column, row))
                    changed |= QRect(column, row, 1, 1);
        if (changed.isEmpty())
            return {};
        const int w = std::max(1, changed.width() / 2), h = std::max(1, changed.height() / 2);
        return {changed.left() + (changed.width() - w) / 2, changed.top() + (changed.height() - h) / 2, w, h};
    }
};

// Resident memory once it has stopped changing: a quiet screen is not yet
// quiet memory, as idle workers give back what they held a little later
// (ours after 2 s without rendering). Read every 100 ms until unchanged
// within a quarter MB for 2.5 s, and 10 s at most; 0 once the process has
// ended. `screenSame` is asked at each reading; when it answers false the
// screen moved on and the reading stops, answering -1.
double settledResidentMB(pid_t pid, const std::function<bool()> &screenSame)
{
    double settled = bench::residentMB(pid);
    qint64 since = bench::monotonicNs();
    for (const qint64 end = since + qint64(10e9); settled > 0 && bench::monotonicNs() < end;) {
        QThread::msleep(100);
        if (!screenSame())
            return -1;
        const double now = bench::residentMB(pid);
        if (now <= 0)
            return 0;
        if (std::abs(now - settled) > 0.25) {
            settled = now;
            since = bench::monotonicNs();
        } else if (bench::monotonicNs() - since >= qint64(2.5e9)) {
            break;
        }
    }
    return settled;
}

// `showsPage`: the program draws a page in the middle of its window (the
// empty Qt window does not).
Seen settledFrameSeen(const QStringList &command, bool showsPage, double quietMs = 1500, double limitMs = 30000)
{
    Seen seen;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        seen.failure = "no screen";
        return seen;
    }
    auto capture = [screen] { return Tiles::of(screen->grabWindow(0).toImage()); };
    const Tiles before = capture();
    struct Frame {
        double ms;
        Tiles tiles;
    };
    std::vector<Frame> frames;
    const qint64 start = bench::monotonicNs();
    pid_t pid = bench::startProcess(command);
    if (!pid) {
        seen.failure = "could not be started";
        return seen;
    }
    // A capture shows the screen as it was when asked for: its time is
    // taken before it, not after the copy and the hashing. Answers whether
    // the screen changed.
    double changedMs = 0;
    const auto take = [&] {
        const double now = double(bench::monotonicNs() - start) / 1e6;
        Tiles tiles = capture();
        const bool changed = frames.empty() || frames.back().tiles.hashes != tiles.hashes;
        if (changed)
            changedMs = now;
        frames.push_back({now, std::move(tiles)});
        return changed;
    };
    for (;;) {
        take();
        const double now = frames.back().ms;
        const Tiles last = frames.back().tiles;
        const QRect page = last.middleOfChange(before);
        if (now - changedMs >= quietMs && last.hashes != before.hashes && (!showsPage || !last.isBlank(page))) {
            seen.rssMB = settledResidentMB(pid, [&] { return !take(); });
            if (seen.rssMB < 0)
                continue; // the screen changed while the memory settled
            if (seen.rssMB == 0) {
                seen.failure = "ended before its memory settled";
                break;
            }
            for (const Frame &f : frames)
                if (f.tiles.hashes == last.hashes) {
                    seen.ms = f.ms;
                    break;
                }
            for (const Frame &f : frames)
                if (!page.isEmpty() && f.tiles.sameIn(last, page)) {
                    seen.pageMs = f.ms;
                    break;
                }
            break;
        }
        if (now > limitMs) {
            seen.failure = last.hashes == before.hashes ? "nothing shown"
                           : now - changedMs >= quietMs ? "page never drawn"
                                                        : "never settled";
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = 0;
            seen.failure = "ended before settling";
            break;
        }
    }
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return seen;
}

// Runs of one program measured from outside: `runs` attempts (odd); the
// median is of an odd number of valid runs (the last valid one is left out
// when an even number remain), and failures are counted, never dropped.
struct Outside {
    std::vector<double> ms, pageMs, rssMB;
    int attempts = 0;
    QByteArrayList failures;
    void add(const Seen &seen)
    {
        ++attempts;
        if (seen.ms >= 0) {
            ms.push_back(seen.ms);
            pageMs.push_back(seen.pageMs);
            rssMB.push_back(seen.rssMB);
        } else {
            failures.push_back(seen.failure);
        }
    }
    std::vector<double> odd(std::vector<double> v) const
    {
        if (v.size() % 2 == 0 && !v.empty())
            v.pop_back();
        return v;
    }
    double medianMs() const { return bench::median(odd(ms)); }
    double medianPageMs() const { return bench::median(odd(pageMs)); }
    double medianRss() const { return bench::median(odd(rssMB)); }
    QByteArray describe() const
    {
        QByteArray text = bench::spread(odd(ms), "%.0f") + " ms (" + QByteArray::number(qint64(odd(ms).size())) +
                          " of " + QByteArray::number(attempts) + " runs";
        if (!failures.isEmpty())
            text += "; failed: " + failures.join(", ");
        return text + "), page " + bench::spread(odd(pageMs), "%.0f") + " ms, RSS " +
               bench::spread(odd(rssMB), "%.0f") + " MB";
    }
};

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

// The programs launched keep their settings, restorable documents and
// single-instance socket in folders of the run's own (the runtime folder in
// memory where the machine offers it, private to the user, as a session's
// is): a launch restores no document another user of the machine's home
// left open, never hands its file to an instance running elsewhere, and
// does not wait for a disk to take its lock file.
void usePrivateHomes(const QString &root, const QString &runtime)
{
    const auto use = [](const char *name, const QString &path) {
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, QFile::encodeName(path));
    };
    use("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
    use("XDG_DATA_HOME", root + QStringLiteral("/data"));
    use("XDG_RUNTIME_DIR", runtime);
}

// Each launch starts from empty settings: a run ended by the bench leaves
// its documents to be reopened, which would open the previous run's file
// beside this one.
void freshSettings()
{
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = qEnvironmentVariable(variable);
        if (path.isEmpty())
            continue;
        QDir(path).removeRecursively();
        QDir().mkpath(path);
    }
}

// What every launch of a comparison shares: the session bus, and homes and
// a runtime folder of the runs' own (the runtime folder in memory where the
// machine offers it).
struct Launches {
    explicit Launches(const QTemporaryDir &dir)
        : runtime(QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/bench_open-XXXXXX")
                                                                      : dir.filePath(QStringLiteral("run")))
    {
        usePrivateHomes(dir.filePath(QStringLiteral("homes")), runtime.path());
    }
    const SessionBus bus;
    QTemporaryDir runtime;
};

// Builds of one program side by side: each round launches every one once,
// in an order that alternates, so a machine's drift reaches them alike.
void compareBuilds(const QTemporaryDir &dir, const QString &path, int runs, const QStringList &programs)
{
    const Launches launches(dir);
    std::vector<Outside> seen(size_t(programs.size()));
    for (int round = 0; round < runs; ++round)
        for (qsizetype i = 0; i < programs.size(); ++i) {
            const qsizetype at = round % 2 ? programs.size() - 1 - i : i;
            freshSettings();
            seen[size_t(at)].add(settledFrameSeen({programs[at], path}, true));
        }
    std::printf("%s, timed from outside in %d interleaved rounds; %s\n", qPrintable(QFileInfo(path).fileName()), runs,
                launches.bus.what());
    for (qsizetype i = 0; i < programs.size(); ++i) {
        std::printf("  %s: %s", qPrintable(programs[i]), seen[size_t(i)].describe().constData());
        if (i > 0 && seen[0].medianPageMs() > 0)
            std::printf("; first sharp page %.2fx the first", seen[size_t(i)].medianPageMs() / seen[0].medianPageMs());
        std::printf("\n");
    }
}

// The application in a real window, and the MuPDF viewers and the empty Qt
// window beside it, all timed from outside by the same detector; then from
// inside the application its first sharp drawing, the end of all rendering
// and End to the last page. Each round runs every program once, in an order
// that alternates from round to round, so a machine's drift reaches them
// alike.
void compareWindows(const QString &self, const QTemporaryDir &dir, const QString &only, int runs)
{
    const QDir bin = QFileInfo(self).dir();
    const QString application = bin.filePath(QStringLiteral("ledrinpro"));
    QString x11 = QStringLiteral("/usr/lib/mupdf/mupdf-x11");
    if (!QFileInfo(x11).isExecutable())
        x11 = QStandardPaths::findExecutable(QStringLiteral("mupdf-x11"));
    const QString gl = QStandardPaths::findExecutable(QStringLiteral("mupdf-gl"));
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    const QString floor = bin.filePath(QStringLiteral("bench_qt_window"));
    const Launches launches(dir);
    std::printf("\nlaunch to the settled frame, timed from outside (whole-screen captures until the screen has "
                "not changed for 1.5 s and then while the memory settles, a page drawn in the window's middle; the "
                "figure is the first capture equal to that frame); min / median / max of valid runs, %d "
                "interleaved rounds; RSS once it stopped changing; %s\n",
                runs, launches.bus.what());
    std::vector<std::pair<QString, QString>> files;
    if (!only.isEmpty()) {
        files.push_back({only, QFileInfo(only).fileName()});
    } else {
        for (int pages : {20, 312, 2001}) {
            const QString path = dir.filePath(QStringLiteral("window-%1.pdf").arg(pages));
            if (bench::runProcess({self, QStringLiteral("write"), QString::number(pages), path}).ms < 0)
                return;
            files.push_back({path, QStringLiteral("%1 pages").arg(pages)});
        }
    }
    for (const auto &[path, name] : files) {
        struct Program {
            const char *name;
            QStringList command;
            bool showsPage;
            Outside seen;
        };
        std::vector<Program> programs;
        if (QFileInfo(floor).isExecutable())
            programs.push_back({"empty Qt window", {floor}, false, {}});
        const size_t ours = programs.size();
        programs.push_back({"ours (ledrinpro)", {application, path}, true, {}});
        const size_t peer = programs.size();
        if (!x11.isEmpty())
            programs.push_back({"mupdf-x11", {x11, path}, true, {}});
        if (!gl.isEmpty())
            programs.push_back({"mupdf-gl", {gl, path}, true, {}});
        // The viewer's own time to draw the page: mutool drawing page 1 at
        // the viewer's first resolution, as a whole process; and inside
        // ours, when its first sharp drawing was made.
        std::vector<double> draw, sharp, settled, jump, sharpCpu;
        int drawFailed = 0;
        const QString timeFile = dir.filePath(QStringLiteral("window-ms"));
        const size_t steps = programs.size() + 2;
        for (int round = 0; round < runs; ++round)
            for (size_t step = 0; step < steps; ++step) {
                const size_t at = round % 2 ? steps - 1 - step : step;
                freshSettings();
                if (at < programs.size()) {
                    programs[at].seen.add(settledFrameSeen(programs[at].command, programs[at].showsPage));
                } else if (at == programs.size()) {
                    if (mutool.isEmpty())
                        continue;
                    const bench::Run run = bench::runProcess({mutool, QStringLiteral("draw"), QStringLiteral("-q"),
                                                              QStringLiteral("-r"), QStringLiteral("72"), path,
                                                              QStringLiteral("1")});
                    if (run.ms >= 0)
                        draw.push_back(run.ms);
                    else
                        ++drawFailed;
                } else {
                    QFile::remove(timeFile);
                    const bench::Run run = bench::runProcess(
                        {self, QStringLiteral("window"), path, timeFile, QString::number(bench::monotonicNs())});
                    QFile times(timeFile);
                    if (run.ms >= 0 && times.open(QIODevice::ReadOnly)) {
                        const QList<QByteArray> parts = times.readAll().split(' ');
                        if (parts.size() == 4) {
                            sharp.push_back(parts[0].toDouble());
                            settled.push_back(parts[1].toDouble());
                            jump.push_back(parts[2].toDouble());
                            sharpCpu.push_back(parts[3].toDouble());
                        }
                    }
                }
            }
        std::printf("\n%s\n", name.toUtf8().constData());
        for (const Program &program : programs)
            std::printf("  %-22s %s\n", program.name, program.seen.describe().constData());
        const Outside &mine = programs[ours].seen;
        if (peer < programs.size() && programs[peer].seen.medianMs() > 0) {
            const Outside &x = programs[peer].seen;
            std::printf("  ours / mupdf-x11: time %.2fx (goal <= 1.5), RSS %.2fx\n", mine.medianMs() / x.medianMs(),
                        mine.medianRss() / std::max(1.0, x.medianRss()));
            if (x.medianPageMs() > 0)
                std::printf("  first sharp page, ours / mupdf-x11: %.2fx (goal <= 1.5)\n",
                            mine.medianPageMs() / x.medianPageMs());
        }
        if (ours > 0 && programs[0].seen.medianMs() > 0 && !draw.empty()) {
            const Outside &empty = programs[0].seen;
            std::printf("  ours / (empty Qt window + mutool draw of page 1, %.0f ms, %zu of %d runs): %.2fx, first "
                        "sharp page %.2fx (goal <= 1.3); RSS ours - empty window: %.0f MB\n",
                        bench::median(draw), draw.size(), int(draw.size()) + drawFailed,
                        mine.medianMs() / (empty.medianMs() + bench::median(draw)),
                        mine.medianPageMs() / (empty.medianMs() + bench::median(draw)),
                        mine.medianRss() - empty.medianRss());
        }
        std::printf("  inside ours (%zu of %d runs): first sharp drawing %s ms (process CPU time by then %s ms), "
                    "all rendered %s ms, End to last page sharp %s ms\n",
                    sharp.size(), runs, bench::spread(sharp, "%.0f").constData(),
                    bench::spread(sharpCpu, "%.0f").constData(),
                    bench::spread(settled, "%.0f").constData(), bench::spread(jump, "%.0f").constData());
        std::fflush(stdout);
    }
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
    // Not in the temporary folder: the application opens a file found there
    // as one handed over (untitled), which is not the path a user's file takes.
    QTemporaryDir dir(QStringLiteral("/var/tmp/bench_open-XXXXXX"));
    if (!dir.isValid())
        return 1;
    if (argc >= 5 && QByteArray(argv[1]) == "builds") {
        QStringList programs;
        for (int i = 4; i < argc; ++i)
            programs.append(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath());
        compareBuilds(dir, QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath(), std::max(1, atoi(argv[3])),
                      programs);
        return 0;
    }
    // `bench_open [windows] [FILE] [RUNS]`: FILE instead of the generated
    // documents; RUNS attempts of each (default 5).
    int arg = 1;
    const bool windowsAlone = argc > arg && QByteArray(argv[arg]) == "windows";
    arg += windowsAlone;
    QString only;
    if (argc > arg && !QByteArray(argv[arg]).isEmpty() && !std::isdigit(argv[arg][0]))
        only = QFileInfo(QString::fromLocal8Bit(argv[arg++])).absoluteFilePath();
    const int runs = argc > arg ? std::max(1, atoi(argv[arg])) : 5;
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (!windowsAlone) {
        std::printf("opening documents as whole processes (min / median / max; valid of attempted runs)\n");
        std::printf("%-12s %-30s %-30s %s\n", "pages", "ours ms", "qpdf --show-npages ms", "ratio (median)");
    }
    std::vector<std::pair<QString, int>> opened;
    if (only.isEmpty()) {
        for (int pages : {20, 300, 1000, 2000, 10000})
            opened.push_back({dir.filePath(QStringLiteral("open-%1.pdf").arg(pages)), pages});
    } else {
        opened.push_back({only, 0});
    }
    double ours1000 = 0, ours10000 = 0;
    for (const auto &[path, pages] : opened) {
        if (windowsAlone)
            break;
        if (pages > 0 && bench::runProcess({self, QStringLiteral("write"), QString::number(pages), path}).ms < 0)
            return 1;
        std::vector<double> ours, peer;
        for (int round = 0; round < runs; ++round) {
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
        const auto counted = [runs](const std::vector<double> &v) {
            return bench::spread(v, "%.0f") + " (" + QByteArray::number(qint64(v.size())) + " of " +
                   QByteArray::number(runs) + ")";
        };
        std::printf("%-12s %-30s %-30s %s\n", pages > 0 ? QByteArray::number(pages).constData() : "file",
                    counted(ours).constData(), qpdf.isEmpty() ? "-" : counted(peer).constData(),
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
        compareWindows(self, dir, only, runs);
    }
    return 0;
}
