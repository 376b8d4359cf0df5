// Rendering benchmark of the engine: opens a generated 1000-page text and
// graphics document and prints open time, time to the first rendered page and
// pages per second at two scales, on one thread and on a worker pool; then the
// same figures for MuPDF's own `mutool draw` on the same file (when it is
// installed), so the cost of the engine's layer shows as a ratio, and for 2,
// 4, ... `mutool draw` processes drawing a share of the pages each with no
// output, the fair peer of the same number of workers.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int pageCount = 1000;

QByteArray makeDocument(const QString &path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(11);
    painter.setFont(font);
    for (int p = 0; p < pageCount; ++p) {
        if (p > 0)
            writer.newPage();
        painter.setPen(QPen(Qt::darkBlue, 1.5));
        painter.setBrush(QColor::fromHsv((p * 37) % 360, 80, 240));
        painter.drawRoundedRect(QRectF(40, 40, 515, 60), 8, 8);
        for (int c = 0; c < 12; ++c)
            painter.drawEllipse(QPointF(60 + c * 42, 780), 12 + (c + p) % 7, 12);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(50, 78), QStringLiteral("Page %1 of the rendering benchmark").arg(p + 1));
        for (int line = 0; line < 45; ++line)
            painter.drawText(QPointF(50, 130 + line * 13),
                             QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog, "
                                            "pack my box with five dozen liquor jugs %2.")
                                 .arg(line + 1)
                                 .arg(p));
    }
    painter.end();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

double renderAll(const KWPDFDocument::Ptr &doc, double scale, int threads)
{
    QElapsedTimer timer;
    timer.start();
    if (threads <= 1) {
        for (int i = 0; i < doc->pageCount(); ++i)
            (void)doc->pageAtIndex(i)->displayList(true).render(scale);
    } else {
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        std::atomic<int> next{0};
        for (int t = 0; t < threads; ++t)
            pool.start([&] {
                for (int i = next++; i < doc->pageCount(); i = next++)
                    (void)doc->pageAtIndex(i)->displayList(true).render(scale);
            });
        pool.waitForDone();
    }
    return doc->pageCount() / (timer.nsecsElapsed() / 1e9);
}

// Wall time of one mutool run in seconds, or -1.
double mutool(const QString &program, const QStringList &args)
{
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}
// Pages per second of `processes` mutool processes side by side, each
// drawing its share of the pages with no output; 0 when one fails.
double mutoolProcesses(const QString &program, const QString &path, const QString &dpi, int processes)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<QProcess>> running;
    for (int k = 0; k < processes; ++k) {
        const int first = pageCount * k / processes + 1, last = pageCount * (k + 1) / processes;
        auto p = std::make_unique<QProcess>();
        p->start(program, {"draw", "-q", "-r", dpi, path, QStringLiteral("%1-%2").arg(first).arg(last)});
        running.push_back(std::move(p));
    }
    bool ok = true;
    for (auto &p : running)
        ok = p->waitForFinished(600000) && p->exitCode() == 0 && ok;
    return ok ? pageCount / (timer.nsecsElapsed() / 1e9) : 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.pdf"));
    const QByteArray data = makeDocument(path);
    const int threads = std::max(2, QThread::idealThreadCount());
    std::printf("document: %d pages, %.1f MB; worker pool: %d threads\n", pageCount, data.size() / 1e6, threads);

    QElapsedTimer timer;
    timer.start();
    auto doc = KWPDFDocument::initWithData(data);
    const double openMs = timer.nsecsElapsed() / 1e6;
    if (!doc || doc->pageCount() != pageCount) {
        std::printf("the engine could not open the document\n");
        return 1;
    }
    (void)doc->pageAtIndex(0)->displayList(true).render(1.0);
    const double firstMs = timer.nsecsElapsed() / 1e6;
    std::printf("engine: open %.1f ms, first page rendered after %.1f ms\n", openMs, firstMs);

    double ours[2];
    const double scales[2] = {1.0, 2.0};
    for (int s = 0; s < 2; ++s) {
        ours[s] = renderAll(doc, scales[s], 1);
        std::printf("engine: scale %.1f: %.1f pages/s on one thread", scales[s], ours[s]);
        // MuPDF takes one global lock around every allocation: the pool
        // stops scaling early, so several sizes are shown.
        for (int workers = 2; workers <= threads; workers *= 2)
            std::printf(", %.1f on %d workers", renderAll(doc, scales[s], workers), workers);
        std::printf("\n");
    }

    const QString program = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    if (program.isEmpty()) {
        std::printf("mutool: not installed, no comparison (package mupdf-tools)\n");
        return 0;
    }
    const double first = mutool(program, {"draw", "-q", "-r", "72", "-F", "pam", "-o", "/dev/null", path, "1"});
    std::printf("mutool draw: open and first page %.1f ms\n", first * 1e3);
    for (int s = 0; s < 2; ++s) {
        const QString dpi = QString::number(int(72 * scales[s]));
        const double single = mutool(program, {"draw", "-q", "-r", dpi, "-F", "pam", "-o", "/dev/null", path});
        const double banded = mutool(program, {"draw", "-q", "-r", dpi, "-B", "256", "-T", QString::number(threads),
                                               "-F", "pam", "-o", "/dev/null", path});
        const double rate = single > 0 ? pageCount / single : 0;
        const double bandedRate = banded > 0 ? pageCount / banded : 0;
        std::printf("mutool draw: scale %.1f: %.1f pages/s on one thread, %.1f pages/s banded on %d threads; "
                    "engine/mutool on one thread: %.2f\n",
                    scales[s], rate, bandedRate, threads, rate > 0 ? ours[s] / rate : 0);
        // The fair peer of a worker pool: as many processes sharing nothing.
        for (int workers = 2; workers <= threads; workers *= 2)
            std::printf("%s%.1f pages/s on %d mutool processes", workers == 2 ? "mutool draw (no output): " : ", ",
                        mutoolProcesses(program, path, dpi, workers), workers);
        std::printf("\n");
    }
    return 0;
}
