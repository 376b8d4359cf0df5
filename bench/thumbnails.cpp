// Thumbnails benchmark: a generated 2000-page document (or FILE:
// `bench_thumbnails [FILE]`) in the sidebar's
// thumbnails tab of a window on screen. Prints the time until the visible
// thumbnails are drawn after the document is handed over, the longest
// main-loop turn while the sidebar is scrolled from top to bottom (with the
// main thread's own processor time in it, and how often it waited or was
// preempted), and the thumbnail memory held afterwards beside the budget
// and the process's growth, right after the scroll and once the renderer
// has closed its copies of the file (its idle workers have ended by then).
#include "BenchSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPixelBufferPool.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/Alert.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "render/RZPDFPageBitmapBudget.h"
#include "render/RZPDFPageExtraVars.h"
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"
#include "sidebars/thumbnails/RZThumbnailsViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <memory>
#include <vector>

namespace {

constexpr int generatedPages = 2000;

// The application with a watch on its event handling: the longest time the
// main thread spent on one event it took from the loop (paints, input,
// timers and the renderer's deliveries alike).
class WatchedApplication : public QApplication {
public:
    using QApplication::QApplication;
    qint64 longestNs = 0;
    bool watching = false;
    QByteArray longestWhat;
    // Every watched event's time: one long turn on a loaded machine may be
    // the scheduler's, many are the program's.
    std::vector<qint64> turnsNs;
    // By receiver class and event type: how many, and the longest.
    struct Kind {
        int count = 0;
        qint64 longestNs = 0;
    };
    std::map<QByteArray, Kind> kinds;
    // The main thread's own CPU time in the longest turn, and the longest
    // any turn kept it busy: a long turn that used little CPU waited for it
    // (another process ran, or a lock was held).
    qint64 longestCpuNs = 0;
    qint64 longestTurnCpuNs = 0;
    // The longest turn's switches away from the processor: voluntary ones
    // waited for something (a lock, a reply), involuntary ones were
    // preempted by another thread.
    long longestTurnWaits = 0;
    long longestTurnPreemptions = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!watching || depth > 0)
            return QApplication::notify(receiver, event);
        ++depth;
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuBefore = threadCpuNs();
        const Switches switchesBefore = switches();
        const bool done = QApplication::notify(receiver, event);
        const qint64 cpu = threadCpuNs() - cpuBefore;
        const Switches switchesAfter = switches();
        longestCpuNs = std::max(longestCpuNs, cpu);
        turnsNs.push_back(clock.nsecsElapsed());
        Kind &kind = kinds[QByteArray(receiver->metaObject()->className()) + " event " + QByteArray::number(event->type())];
        ++kind.count;
        kind.longestNs = std::max(kind.longestNs, clock.nsecsElapsed());
        if (clock.nsecsElapsed() > longestNs) {
            longestNs = clock.nsecsElapsed();
            longestTurnCpuNs = cpu;
            longestTurnWaits = switchesAfter.voluntary - switchesBefore.voluntary;
            longestTurnPreemptions = switchesAfter.involuntary - switchesBefore.involuntary;
            longestWhat = QByteArray(receiver->metaObject()->className()) + " event " + QByteArray::number(event->type())
                + ", the " + QByteArray::number(qulonglong(turnsNs.size())) + "th watched";
        }
        --depth;
        return done;
    }

    struct Switches {
        long voluntary = 0;
        long involuntary = 0;
    };
    static Switches switches()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return {usage.ru_nvcsw, usage.ru_nivcsw};
    }

    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

private:
    int depth = 0;
};

bool visibleThumbnailsDrawn(RZPDFThumbDisplay *thumbs, RZPDFDocument *document, QScrollArea *area)
{
    const QRect visible(QPoint(0, area->verticalScrollBar()->value()), area->viewport()->size());
    bool any = false;
    for (int i = 0; i < document->pageCount(); ++i) {
        const QRectF r = thumbs->rectForPage(i);
        if (r.top() > visible.bottom())
            break;
        if (!r.intersects(visible))
            continue;
        any = true;
        if (RZPDFPageExtraVars::of(*document->pageAtIndex(i)).cachedThumbnail().isNull())
            return false;
    }
    return any;
}

// Paints what the scroll exposed now, as the next turn would.
void thumbsRepaint(QScrollArea *area)
{
    area->viewport()->repaint();
}

// A field of /proc/self/status in kB: VmRSS, RssAnon (heap, stacks,
// pixel buffers) or RssFile (code and fonts read from files).
qint64 statusKB(const QByteArray &field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

qint64 residentKB()
{
    return statusKB();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "write")
        return bench::writeGenerated(argv[2], argv[3]);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    WatchedApplication app(argc, argv);
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });

    // `bench_thumbnails [FILE]`: that file instead of the generated one.
    QByteArray data;
    if (argc > 1) {
        QFile in(QString::fromLocal8Bit(argv[1]));
        if (in.open(QIODevice::ReadOnly))
            data = in.readAll();
    } else {
        data = bench::officeStyleDocument(generatedPages);
    }
    auto document = std::make_unique<RZPDFDocument>();
    if (data.isEmpty() || !document->readFromData(data, QStringLiteral("application/pdf"), nullptr)) {
        std::printf("the document could not be opened\n");
        return 1;
    }
    const int pageCount = document->pageCount();
    const qint64 before = residentKB();
    const qint64 fileBefore = statusKB("RssFile:");
    const struct mallinfo2 heapBefore = mallinfo2();
    RZThumbnailsViewController tab;
    tab.resize(180, 900);
    tab.show();
    QApplication::processEvents();

    QElapsedTimer opening;
    opening.start();
    tab.setRepresentedObject(document.get());
    RZPDFThumbDisplay *thumbs = tab.thumbDisplay();
    QScrollArea *area = tab.scrollView();
    while (!visibleThumbnailsDrawn(thumbs, document.get(), area) && opening.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QApplication::processEvents();
    const double shownMs = opening.nsecsElapsed() / 1e6;

    // Scrolling top to bottom a quarter screen per frame, a frame every 16 ms.
    QScrollBar *bar = area->verticalScrollBar();
    const int step = std::max(1, area->viewport()->height() / 4);
    app.watching = true;
    qint64 longestStep = 0;
    qint64 longestStepCpu = 0;
    QElapsedTimer scrolling;
    scrolling.start();
    int frames = 0;
    for (int value = 0; value <= bar->maximum(); value += step, ++frames) {
        QElapsedTimer frame;
        frame.start();
        const qint64 cpuBefore = WatchedApplication::threadCpuNs();
        // The scroll itself, with the paint it causes, is one turn.
        bar->setValue(value);
        QApplication::sendPostedEvents();
        thumbsRepaint(area);
        if (frame.nsecsElapsed() > longestStep) {
            longestStep = frame.nsecsElapsed();
            longestStepCpu = WatchedApplication::threadCpuNs() - cpuBefore;
        }
        while (frame.elapsed() < 16)
            QApplication::processEvents(QEventLoop::AllEvents, 16 - int(frame.elapsed()));
    }
    app.watching = false;
    const double scrollMs = scrolling.nsecsElapsed() / 1e6;
    // Let the renderer finish, then look at what is held.
    QElapsedTimer settle;
    settle.start();
    while (RZPDFBackgroundPageRenderer::shared().pendingCount() > 0 && settle.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    RZPDFPageBitmapBudget &budget = RZPDFPageBitmapBudget::shared();
    const qint64 held = budget.bytes(RZPDFPageBitmapBudget::Kind::Thumbnail);
    const qint64 limit = budget.limit(RZPDFPageBitmapBudget::Kind::Thumbnail);
    int kept = 0;
    for (const RZPDFPagePtr &page : document->pages())
        kept += RZPDFPageExtraVars::of(*page).cachedThumbnail().isNull() ? 0 : 1;

    std::printf("thumbnails of a %d-page document in a %dx%d sidebar (%s)\n", pageCount, area->viewport()->width(),
                area->viewport()->height(), qPrintable(QApplication::platformName()));
    std::printf("visible thumbnails drawn after      %8.1f ms (goal 500 ms)\n", shownMs);
    std::printf("scroll top to bottom                %8.1f ms, %d frames\n", scrollMs, frames);
    std::printf("longest main-loop turn while scrolling %5.1f ms (goal 16 ms)\n",
                std::max(app.longestNs, longestStep) / 1e6);
    std::printf("  longest event: %s (%.1f ms); longest scroll step with its paint %.1f ms\n", app.longestWhat.constData(),
                app.longestNs / 1e6, longestStep / 1e6);
    std::printf("  own CPU time of the longest event %.1f ms, of the longest scroll step %.1f ms; "
                "the most CPU one event took %.1f ms\n",
                app.longestTurnCpuNs / 1e6, longestStepCpu / 1e6, app.longestCpuNs / 1e6);
    std::printf("  the longest event waited %ld times and was preempted %ld times\n", app.longestTurnWaits,
                app.longestTurnPreemptions);
    std::sort(app.turnsNs.begin(), app.turnsNs.end());
    const auto over = std::count_if(app.turnsNs.begin(), app.turnsNs.end(), [](qint64 ns) { return ns > 16000000; });
    if (!app.turnsNs.empty())
        std::printf("  events handled %zu: 99th percentile %.2f ms, 99.9th %.2f ms, %lld over 16 ms\n", app.turnsNs.size(),
                    app.turnsNs[app.turnsNs.size() * 99 / 100] / 1e6, app.turnsNs[app.turnsNs.size() * 999 / 1000] / 1e6,
                    static_cast<long long>(over));
    std::vector<std::pair<qint64, QByteArray>> slowest;
    for (const auto &[what, kind] : app.kinds)
        slowest.emplace_back(kind.longestNs, what + " x" + QByteArray::number(kind.count));
    std::sort(slowest.rbegin(), slowest.rend());
    for (size_t i = 0; i < slowest.size() && i < 4; ++i)
        std::printf("  longest of its kind %6.1f ms: %s\n", slowest[i].first / 1e6, slowest[i].second.constData());
    std::printf("thumbnails held afterwards          %8d of %d pages\n", kept, pageCount);
    std::printf("thumbnail memory                    %8.1f MB (budget %.1f MB)\n", held / 1048576.0, limit / 1048576.0);
    std::printf("resident memory grew by             %8.1f MB\n", (residentKB() - before) / 1024.0);
    std::printf("  of it: pages of code and fonts read from files %.1f MB\n",
                (statusKB("RssFile:") - fileBefore) / 1024.0);
    // Where the growth beyond the thumbnails is held.
    // (The thumbnails' pixels are mapped by the pixel buffer pool, not the C heap.)
    const struct mallinfo2 heap = mallinfo2();
    const auto inUse = [](const struct mallinfo2 &m) { return double(m.uordblks + m.hblkhd) / 1048576.0; };
    std::printf("  of it: free pixel buffers kept for reuse %.1f MB; C heap in use grew by %.1f MB, "
                "free but held %.1f MB\n",
                KWPixelBufferPool::shared().freeBytes() / 1048576.0, inUse(heap) - inUse(heapBefore),
                heap.fordblks / 1048576.0);
    // Idle, the renderer closes the copies of the file its workers recorded
    // pages on: what stays while the user looks at the thumbnails.
    RZPDFBackgroundPageRenderer &renderer = RZPDFBackgroundPageRenderer::shared();
    const quint64 closes = renderer.idleClosedCopies();
    QElapsedTimer idle;
    idle.start();
    while (renderer.idleClosedCopies() == closes && idle.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const struct mallinfo2 idleHeap = mallinfo2();
    std::printf("after %.1f s idle (copies %s)       %8.1f MB grown; C heap in use grew by %.1f MB, free but held "
                "%.1f MB\n",
                idle.elapsed() / 1000.0, renderer.idleClosedCopies() == closes ? "still open" : "closed",
                (residentKB() - before) / 1024.0, inUse(idleHeap) - inUse(heapBefore), idleHeap.fordblks / 1048576.0);
    return 0;
}
