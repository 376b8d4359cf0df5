// Page-drawing benchmark: a generated 1000-page document with text, vector
// art and images, drawn the way the document view draws it. Prints the time
// until the thumbnails of all pages exist, the time from a zoom change to
// the first sharp zoomed section, how long the first frame after a jump to
// a page not shown yet waits for its sharp sections and how often it gets
// them, page-cache renders per second on one
// worker against the full pool, how long the main thread is ever kept busy
// while work runs, and the memory held as the view scrolls through the
// whole document (bounded caches) with the peak (VmHWM).
//
//   bench_page_cache [photos|FILE]
//
// "photos": 240 pages each filled with a 2000 x 1500 JPEG instead; FILE:
// that document instead (at least four pages).
#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/Alert.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "render/RZPDFCachedPageDrawing.h"
#include "render/RZPDFPageBitmapBudget.h"
#include "render/RZPDFRenderSession.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocScrollingView.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

// Starts as the size of the generated document, and makeDocument() reads it. main() replaces it
// with 240 for "photos" and then with the count of the document it opened, so the measurements
// below loop over pages that exist.
int pageCount = 1000;
constexpr int imageCount = 16;

// Distinct pictures, so the file holds real image streams to decode.
QImage picture(int i)
{
    // RGB32 holds four bytes a pixel, which is what lets a scan line be written as QRgb. Picture 1
    // starts at red 37 and green 11 where picture 0 starts at 0 and 0; blue stays within 1 to 255
    // and needs no clamping.
    QImage image(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb((x * 255 / 320 + i * 37) % 256, (y * 255 / 200 + i * 11) % 256,
                          int(128 + 127 * std::sin((x + y + i * 13) / 17.0)));
    }
    return image;
}

// Draws every page from its number alone, so two runs with the same page count draw the same
// content, while colours, star angle, curve, pictures and text vary from page to page.
QByteArray makeDocument()
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point. With the margins at zero a Letter page is
    // 612 x 792 units, so the band from x 40 to 572 leaves 40 on both sides.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    std::vector<QImage> images;
    for (int i = 0; i < imageCount; ++i)
        images.push_back(picture(i));
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(10);
    for (int p = 0; p < pageCount; ++p) {
        // The writer already has its first page when painting begins; calling newPage() for page 0
        // too would leave an empty page in front.
        if (p > 0)
            writer.newPage();
        // Vector art: a gradient band, a star, a curve.
        QLinearGradient gradient(40, 40, 572, 100);
        // 37 shares no factor with 360, so the hue repeats only after 360 pages; page 10 gives 370
        // % 360 = 10.
        gradient.setColorAt(0, QColor::fromHsv((p * 37) % 360, 90, 240));
        gradient.setColorAt(1, QColor::fromHsv((p * 37 + 120) % 360, 90, 200));
        painter.setPen(QPen(Qt::darkBlue, 1.5));
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(40, 40, 532, 60), 8, 8);
        QPainterPath star;
        for (int k = 0; k < 10; ++k) {
            // Ten points 36 degrees apart alternate between radius 55 (even k) and 22 (odd k),
            // which makes a five-pointed star. Each page turns it by a further 0.1 radian.
            const double r = k % 2 ? 22 : 55, a = k * M_PI / 5 + p * 0.1;
            const QPointF point(480 + r * std::cos(a), 210 + r * std::sin(a));
            k ? star.lineTo(point) : star.moveTo(point);
        }
        star.closeSubpath();
        painter.setBrush(QColor::fromHsv((p * 53) % 360, 160, 230));
        painter.drawPath(star);
        // Eight joined segments, each 66 wide, run from x 40 to 106 + 7 * 66 = 568. The first
        // control point's height cycles through 700 to 740 with (k + p) % 5, so the shape changes
        // with the page.
        QPainterPath curve(QPointF(40, 740));
        for (int k = 0; k < 8; ++k)
            curve.cubicTo(QPointF(70 + k * 66, 700 + (k + p) % 5 * 10), QPointF(90 + k * 66, 770),
                          QPointF(106 + k * 66, 740));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(40, 120, 60), 2.5));
        painter.drawPath(curve);
        // Two images.
        painter.drawImage(QRectF(40, 130, 240, 150), images[size_t(p % imageCount)]);
        // The two pictures of a page always differ: p and 7p + 3 have opposite parity, so they
        // cannot be equal modulo 16. Page 0 shows pictures 0 and 3.
        painter.drawImage(QRectF(330, 560, 160, 100), images[size_t((p * 7 + 3) % imageCount)]);
        // Text.
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(50, 78), QStringLiteral("Page %1 of the page-cache benchmark").arg(p + 1));
        for (int line = 0; line < 30; ++line)
            painter.drawText(QPointF(50, 300 + line * 12.5),
                             QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog, "
                                            "pack my box with five dozen liquor jugs %2.")
                                 .arg(line + 1)
                                 .arg(p));
    }
    // Ending the painter makes the writer finish the PDF into `data`; it has to come before the
    // return, or the bytes would lack the end of the file.
    painter.end();
    return data;
}

// A field of /proc/self/status in MB.
double statusMB(const char *field)
{
    // `field` must include its colon, as in "VmRSS:", because the parsing below skips its length
    // plus the one separator after it. The answer is -1 when the file cannot be read or has no
    // such field.
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The kernel gives these values in kB: a line "VmRSS:", a tab and "204800 kB" is cut to
    // "204800" and gives 200 MB.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

double ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The longest turn of the main loop while it runs: a timer every
// millisecond notes how late it comes.
class StallMeter {
public:
    StallMeter()
    {
        // What is kept is the whole gap between two ticks, including the normal interval of about
        // 1 ms, so even an idle loop does not read zero. The ticks need a running event loop,
        // which runUntil() provides.
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Ticks at 5 ms and 42 ms record a gap of 37 ms. A busy stretch counts once the tick
            // after it has fired.
            const double now = ms(m_clock);
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

// Runs the main loop until `done`; false after `timeoutMs`.
bool runUntil(const std::function<bool()> &done, int timeoutMs = 600000)
{
    // `done` is asked before any event is handled, so a condition that already holds returns at
    // once. It can be called twice in a turn and may have effects of its own, as `settled` in
    // main() does by painting.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // The short sleep keeps the waiting loop from taking a whole core away from the render
        // workers; it is skipped once the condition holds, so it adds nothing to the measured
        // time.
        if (!done())
            QThread::usleep(200);
    }
    return true;
}

// Counts the page's cached sections whose scale is exactly `scale`, so sections left from an
// earlier zoom do not pass for sharp ones. A page with no entry gives 0, and the lookup adds none.
size_t sectionsAt(RZPDFDocDisplay *view, const RZPDFPagePtr &page, float scale)
{
    const auto &cached = view->renderSession()->pageSectionsCached;
    const auto it = cached.find(page);
    if (it == cached.end())
        return 0;
    return size_t(std::count_if(it->second.begin(), it->second.end(),
                                [scale](const auto &section) { return section.scale == scale; }));
}

// Index of the first page in the visible rectangle, or -1 when no page is there.
qint64 visiblePage(RZPDFDocDisplay *view)
{
    const RZPDFPageList pages = view->pagesInRect(view->visibleRect());
    return pages.empty() ? -1 : view->document()->indexOfPage(pages.front());
}

} // namespace

// The measurements share one document, one view and the process-wide bitmap budget, so their order
// matters: thumbnails are timed before a view exists, and each later part starts from the caches
// the earlier ones left.
int main(int argc, char **argv)
{
    // Line buffering shows each finished line at once, even when the output goes to a pipe or file
    // during a long run.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Settings of our own, never the user's.
    QTemporaryDir home;
    for (const char *sub : {"config", "data", "cache"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    // These variables have to be set before QApplication and the preferences manager are created,
    // since Qt derives its settings, data and cache folders from them.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ledrinpro-bench"));
    // Answers every alert with 0 in code, since nobody is there to press a button during a run.
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });

    const int fullWidth = RZPDFBackgroundPageRenderer::defaultWidth();
    std::printf("machine: %d cores (hardware threads %u); full worker pool: %d (at most %d)\n",
                QThread::idealThreadCount(), std::thread::hardware_concurrency(), fullWidth,
                RZPDFBackgroundPageRenderer::maximumWidth);

    QElapsedTimer timer;
    timer.start();
    const QByteArray argument = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const bool photos = argument == "photos";
    QByteArray data;
    if (photos) {
        pageCount = 240;
        data = bench::photoDocument(pageCount);
    } else if (!argument.isEmpty()) {
        QFile in(QString::fromLocal8Bit(argument));
        if (in.open(QIODevice::ReadOnly))
            data = in.readAll();
    } else {
        data = makeDocument();
    }
    const double made = ms(timer);
    timer.restart();
    auto document = std::make_unique<RZPDFDocument>();
    // A file that could not be read leaves `data` empty and ends here too. Four pages are the
    // least that gives the page-cache part below a batch of one page for each of its up to four
    // rounds.
    if (data.isEmpty() || !document->readFromData(data, QStringLiteral("application/pdf"), nullptr)
        || document->pageCount() < 4) {
        std::printf("the document could not be opened (or has fewer than four pages)\n");
        return 1;
    }
    const double opened = ms(timer);
    pageCount = document->pageCount();
    std::printf("document: %d pages %s, %.1f MB, generated or read in %.0f ms\n", pageCount,
                photos ? "with a photograph each"
                       : argument.isEmpty() ? "with text, vector art and images" : argument.constData(),
                data.size() / 1e6, made);
    std::printf("open: %.0f ms; memory: %.0f MB\n", opened, statusMB("VmRSS:"));
    const RZPDFPageList pages = document->pages();
    RZPDFBackgroundPageRenderer &shared = RZPDFBackgroundPageRenderer::shared();
    RZPDFPageBitmapBudget &budget = RZPDFPageBitmapBudget::shared();
    StallMeter stalls;

    // --- Thumbnails of every page -----------------------------------------------------------
    {
        int done = 0;
        // The thumbnails are for no view; the session says when each is in.
        const auto thumbnails = std::make_shared<RZPDFRenderSession>(nullptr, document.get());
        // Connected before the thumbnails are asked for, so that no arrival goes uncounted; the
        // wait below ends when the count reaches exactly pageCount.
        QObject::connect(thumbnails.get(), &RZPDFRenderSession::pageChanged, [&done] { ++done; });
        stalls.start();
        timer.restart();
        shared.computeThumbnails(pages, thumbnails.get(), RZPDFBackgroundPageRenderer::thumbnailWidth,
                                 std::nullopt);
        // Taken before the event loop runs again, so this is the time the call itself holds up the
        // main thread, not the rendering.
        const double handed = ms(timer);
        runUntil([&] { return done == pageCount; });
        const double all = ms(timer);
        const double longest = stalls.stop();
        std::printf("thumbnails: all %d after %.0f ms (%.0f pages/s on %d workers; asking took %.1f ms); "
                    "longest main-loop turn %.1f ms; thumbnails held %.1f MB (limit %.0f MB)\n",
                    done, all, pageCount / (all / 1e3), shared.width(), handed, longest,
                    budget.bytes(RZPDFPageBitmapBudget::Kind::Thumbnail) / 1048576.0,
                    budget.limit(RZPDFPageBitmapBudget::Kind::Thumbnail) / 1048576.0);
    }

    // --- The document view ----------------------------------------------------------------------
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    // Set before the scrolling view is built and given the document, so the view never starts out
    // with other preferences.
    prefs->setDefaultView(1);
    prefs->setContinuousScrolling(true);
    prefs->setViewingScaleFactor(0);
    prefs->setWindowHeight(3);
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    auto *scrollView = new RZPDFDocScrollingView(&window);
    box->addWidget(scrollView);
    window.resize(1000, 900);
    scrollView->setDocument(document.get());
    timer.restart();
    window.show();
    // The display may not exist until events have been handled, so the pointer is fetched only
    // after this wait.
    runUntil([&] { return scrollView->docDisplay() && scrollView->docDisplay()->isInWindow(); });
    RZPDFDocDisplay *view = scrollView->docDisplay();
    view->drawing().setShowPageNumbers(false);
    auto *drawing = dynamic_cast<RZPDFCachedPageDrawing *>(view->drawing().pageDrawing());
    if (!drawing) {
        std::printf("the view does not draw from caches\n");
        return 1;
    }
    // Painting restarts the pause before sections are asked for: paint
    // again only once what the last painting asked for has arrived.
    const auto settled = [&] {
        if (!drawing->isSettled(*view->renderSession()))
            return false;
        // This painting may ask for new sections, which is why the state is tested again after it:
        // only a painting that leaves nothing outstanding counts as settled.
        view->grab();
        return drawing->isSettled(*view->renderSession());
    };
    view->grab();
    runUntil(settled);
    std::printf("view: first screen sharp after %.0f ms\n", ms(timer));

    // --- Zoom changes to the first sharp section --------------------------------------------
    {
        std::printf("zoom change to the first sharp section:");
        // Each zoom gets a page of its own, 10 + zoom * 10: pages 25, 30, 40 and 50. Sections
        // rendered for one step thus do not shorten the next; short documents fall back to their
        // last page.
        for (float zoom : {1.5f, 2.0f, 3.0f, 4.0f}) {
            scrollView->scrollToCenterOnPoint(
                view->viewRectForPageNo(std::min(pageCount - 1, 10 + int(zoom * 10))).center());
            view->grab();
            // Work from the scroll has to finish before the clock starts, or it would compete with
            // the sections being timed.
            runUntil(settled);
            timer.restart();
            view->zooming().setZoom(zoom);
            view->grab();
            // Page and scale are read after the zoom has been applied, because zooming can change
            // both what is visible and the scale the sections must match.
            const qint64 pageNo = visiblePage(view);
            const RZPDFPagePtr page = document->pageAtIndex(int(pageNo));
            const float scale = float(view->zooming().currentViewingScale());
            double asked = -1;
            runUntil([&] {
                // Notes the first moment a request is seen in flight. With 180 ms in all and 120
                // ms up to here, the render figure is 60 ms; if none was seen, the maximum with 0
                // below leaves the whole time.
                if (asked < 0 && view->renderSession()->inFlightCount() > 0)
                    asked = ms(timer);
                return page && sectionsAt(view, page, scale) > 0;
            });
            std::printf(" %.0f%%: %.0f ms (render %.0f ms after the pause)%s", zoom * 100, ms(timer),
                        ms(timer) - std::max(0.0, asked), zoom < 4 ? ";" : "\n");
        }
        view->zooming().setZoom(1.0f);
        view->grab();
        runUntil(settled);
    }

    // --- Jumps: the first frame and the sharp sections after it -----------------------------
    {
        view->zooming().setZoom(1.5f);
        view->grab();
        runUntil(settled);
        std::vector<double> frames, sharpAfter;
        int sharp = 0;
        // With 1000 pages the step is 100 and the jumps go to 55, 155 and so on up to 955; with
        // 240 pages the step is 24, which gives eight jumps.
        for (int pageNo = 55; pageNo < pageCount; pageNo += pageCount / 10) {
            runUntil(settled);
            const RZPDFPagePtr page = document->pageAtIndex(pageNo);
            const float scale = float(view->zooming().currentViewingScale());
            timer.restart();
            view->navigation().gotoPageNo(pageNo);
            // The frame the jump shows first, drawn from what is ready.
            view->grab();
            frames.push_back(ms(timer));
            // No events are handled between the painting and this test, so sections found here
            // were ready in time for the first frame.
            if (sectionsAt(view, page, scale) > 0)
                ++sharp;
            runUntil([&] { return sectionsAt(view, page, scale) > 0; });
            // Measured from the jump itself, so it includes the time of the first frame.
            sharpAfter.push_back(ms(timer));
        }
        std::sort(frames.begin(), frames.end());
        std::sort(sharpAfter.begin(), sharpAfter.end());
        std::printf("jump to a page not shown yet at 150%%: first frame after %.0f ms median, %.0f ms at most "
                    "(sharp in it %d of %zu times); sharp sections in %.0f ms median, %.0f ms at most\n",
                    frames[frames.size() / 2], frames.back(), sharp, frames.size(),
                    sharpAfter[sharpAfter.size() / 2], sharpAfter.back());
        view->zooming().setZoom(1.0f);
        view->grab();
        runUntil(settled);
    }

    // --- Page-cache renders per second ------------------------------------------------------
    {
        std::vector<int> widths{1, 2};
        // A pool of one or two workers is already in the list; adding it again would measure the
        // same width twice.
        if (fullWidth > 2)
            widths.push_back(fullWidth);
        // At most four rounds run, so a quarter of the pages per round keeps every batch inside
        // the document: 1000 pages give 240 each, 240 pages give 60. Each round takes pages no
        // earlier round has rendered.
        const int batch = std::min(240, pageCount / 4);
        int first = 0;
        double single = 0;
        std::printf("page caches (scale 1, %d pages each, after a warm-up):", batch);
        // The first renders fill the engine's font and image caches.
        widths.insert(widths.begin(), fullWidth);
        // The inserted first round is run like the others but not printed. With a full width of 8
        // the rounds are 8 (warm-up), 1, 2, 8.
        bool warmUp = true;
        for (int width : widths) {
            RZPDFBackgroundPageRenderer renderer(width);
            int done = 0;
            // Each page cache is installed as it arrives, and the view's
            // session says so.
            const QMetaObject::Connection counting = QObject::connect(
                view->renderSession(), &RZPDFRenderSession::pageChanged,
                [&done, first, batch](qint64 pageNo, const QRectF &viewRect) {
                    // Counts only signals with a null rectangle for a page of this batch, so other
                    // changes the session reports do not end the wait early. `first` is captured
                    // by value because it moves on after the round.
                    done += viewRect.isNull() && pageNo >= first && pageNo < first + batch;
                });
            stalls.start();
            timer.restart();
            for (int i = first; i < first + batch; ++i)
                renderer.computeCache(pages[size_t(i)]);
            runUntil([&] { return done == batch; });
            const double rate = batch / (ms(timer) / 1e3);
            const double longest = stalls.stop();
            // The session outlives this round, while the handler refers to the local `done`; left
            // connected, it would write to a variable that is gone.
            QObject::disconnect(counting);
            // Advanced before the warm-up is skipped, so the pages it rendered are not used again.
            first += batch;
            if (warmUp) {
                warmUp = false;
                continue;
            }
            // One worker is the first width printed, so `single` is set before any ratio is
            // formed.
            if (width == 1)
                single = rate;
            std::printf(" %.1f pages/s on %d worker%s (x%.2f, longest main-loop turn %.1f ms)%s", rate, width,
                        width == 1 ? "" : "s", rate / single, longest, width == widths.back() ? "\n" : ";");
        }
    }

    // --- Scrolling through the whole document ---------------------------------------------------
    {
        QElapsedTimer frame;
        double longestFrame = 0;
        timer.restart();
        // Every second page is a stop: 1000 pages make 500 stops, which at 8 ms of event handling
        // each take at least 4 seconds.
        for (int pageNo = 0; pageNo < pageCount; pageNo += 2) {
            scrollView->scrollToCenterOnPoint(view->viewRectForPageNo(pageNo).center());
            frame.start();
            view->grab();
            longestFrame = std::max(longestFrame, ms(frame));
            QElapsedTimer pause;
            pause.start();
            // Handles events for a fixed time rather than until settled, so the view moves on
            // while renders are still outstanding, as in quick scrolling.
            while (pause.elapsed() < 8)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        // The figures of held memory are read only after the last work has arrived; the printed
        // total time includes this wait.
        view->grab();
        runUntil(settled);
        std::printf("scrolled through %d pages in %.1f s: longest frame %.1f ms; held now: page caches %.0f MB "
                    "(limit %.0f MB), thumbnails %.0f MB; memory %.0f MB (of which %.0f MB are the program's own, "
                    "not mapped from files such as the libraries)\n",
                    pageCount, ms(timer) / 1e3, longestFrame,
                    budget.bytes(RZPDFPageBitmapBudget::Kind::PageCache) / 1048576.0,
                    budget.limit(RZPDFPageBitmapBudget::Kind::PageCache) / 1048576.0,
                    budget.bytes(RZPDFPageBitmapBudget::Kind::Thumbnail) / 1048576.0, statusMB("VmRSS:"),
                    statusMB("RssAnon:"));
    }
    // The peak covers the whole process from its start, including generating or reading the
    // document, not just the scrolling.
    std::printf("peak memory (VmHWM): %.0f MB\n", statusMB("VmHWM:"));
    window.close();
    return 0;
}
