// Rendering benchmark of the engine: pages per second of opening a document
// and rendering every page on 1, 2, 4, ... workers, against MuPDF's own
// `mutool draw` with no output on the same file in the same run (the fair
// peer of one thread) and against as many `mutool draw` processes as workers, each
// drawing its share of the pages (the fair peer of a worker pool, sharing
// nothing), and as many processes of our own (`bench_render draw`, the
// engine over the file as `mutool draw` is MuPDF over it), so both sides are
// timed as whole processes. Figures are min / median / max of the runs;
// ratios use medians; a time ratio above 1 means ours is slower.
//
//   bench_render [FILE|text|mixed|photo] [DPI] [MAX_WORKERS] [RUNS] [PASSWORD]
//
// Without a file: a generated 1000-page document of kerned text lines the
// way office suites write them ("text"); "mixed" generates 1000 pages of
// text and vector graphics with an embedded font; "photo" 200 pages each
// filled with a 2000 x 1500 JPEG. DPI defaults to 72, MAX_WORKERS to 8,
// RUNS to 3. PASSWORD opens a FILE that needs one. `bench_render write N FILE` writes the
// generated text document, to time or profile by hand; `bench_render draw
// FILE DPI FIRST-LAST [PASSWORD]` is our whole-process side.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"

#include "BenchSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

QByteArray mixedDocument(const QString &path, int pageCount)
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

// Pages per second of opening the document and recording and rendering
// every page on `workers` threads taking the next page as they go: the
// open is in the time, as it is in a `mutool draw` process's.
double renderAll(const QByteArray &data, const QString &password, double scale, int workers)
{
    QElapsedTimer timer;
    timer.start();
    auto doc = KWPDFDocument::initWithData(data);
    if (!doc || (doc->isLocked() && !doc->unlockWithPassword(password)))
        return 0;
    const int pages = doc->pageCount();
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < pages; i = next++)
            (void)doc->pageAtIndex(i)->displayList(true).render(scale);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < workers; ++t)
        pool.emplace_back(work);
    work();
    for (auto &th : pool)
        th.join();
    return pages / (timer.nsecsElapsed() / 1e9);
}

// Our side of the whole-process comparison, as `mutool draw` with no
// output: opens FILE and renders pages FIRST to LAST (from 1) on one thread.
int drawPages(const QString &path, double scale, int first, int last, const QString &password)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    auto doc = KWPDFDocument::initWithData(in.readAll());
    if (!doc || (doc->isLocked() && !doc->unlockWithPassword(password)))
        return 1;
    last = std::min(last, doc->pageCount());
    for (int i = first - 1; i < last; ++i)
        if (doc->pageAtIndex(i)->displayList(true).render(scale).isNull())
            return 1;
    return 0;
}

// Pages per second of `processes` processes side by side, each drawing its
// share of the pages with no output (`command` gives the arguments for a
// range of pages); 0 when one fails.
double processesPerSecond(const std::function<QStringList(const QString &)> &command, int pages, int processes)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> running;
    std::atomic<bool> ok{true};
    for (int k = 0; k < processes; ++k) {
        const int first = pages * k / processes + 1, last = pages * (k + 1) / processes;
        running.emplace_back([&, first, last] {
            if (bench::runProcess(command(QStringLiteral("%1-%2").arg(first).arg(last))).ms < 0)
                ok = false;
        });
    }
    for (auto &th : running)
        th.join();
    return ok ? pages / (timer.nsecsElapsed() / 1e9) : 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "write")
        return bench::writeGenerated(argv[2], argv[3]);
    if (argc >= 5 && QByteArray(argv[1]) == "draw") {
        const QList<QByteArray> range = QByteArray(argv[4]).split('-');
        QGuiApplication app(argc, argv);
        return drawPages(QString::fromLocal8Bit(argv[2]), std::max(1, atoi(argv[3])) / 72.0, range.value(0).toInt(),
                         range.value(1, range.value(0)).toInt(), argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString());
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("text");
    const int dpi = argc > 2 ? std::max(1, atoi(argv[2])) : 72;
    const int maxWorkers = argc > 3 ? std::max(1, atoi(argv[3])) : 8;
    const int runs = argc > 4 ? std::max(1, atoi(argv[4])) : 3;
    const QString password = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();

    QTemporaryDir dir;
    QString path;
    QByteArray data;
    if (which == QLatin1String("text") || which == QLatin1String("mixed") || which == QLatin1String("photo")) {
        path = dir.filePath(which + QStringLiteral(".pdf"));
        if (which == QLatin1String("mixed")) {
            data = mixedDocument(path, 1000);
        } else {
            data = which == QLatin1String("photo") ? bench::photoDocument(200) : bench::officeStyleDocument(1000);
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
                return 1;
        }
    } else {
        path = which;
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        data = in.readAll();
    }

    QElapsedTimer timer;
    timer.start();
    auto doc = KWPDFDocument::initWithData(data);
    if (doc && doc->isLocked())
        doc->unlockWithPassword(password);
    const double openMs = timer.nsecsElapsed() / 1e6;
    if (!doc || doc->pageCount() <= 0) {
        std::printf("the engine could not open the document\n");
        return 1;
    }
    const int pages = doc->pageCount();
    (void)doc->pageAtIndex(0)->displayList(true).render(dpi / 72.0);
    const double firstMs = timer.nsecsElapsed() / 1e6;
    doc.reset();
    std::printf("document: %s, %d pages, %.1f MB; %d dpi; %d runs; %d cores\n", qPrintable(which), pages,
                data.size() / 1e6, dpi, runs, QThread::idealThreadCount());
    std::printf("engine: open %.1f ms, first page rendered after %.1f ms\n", openMs, firstMs);

    const QString program = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    if (program.isEmpty())
        std::printf("mutool: not installed, no comparison (package mupdf-tools)\n");
    std::printf("pages/s, min / median / max of %d runs; \"engine in-process\" opens the document held in "
                "memory and renders it; \"ours\" are as many bench_render draw processes as "
                "workers, timed like the mutool processes (whole processes: start, read, open, render)\n", runs);
    std::printf("%-8s %-22s %-8s %-22s %-22s %-16s %s\n", "workers", "engine in-process", "vs 1",
                "ours processes", "mutool processes", "in-process/mutool", "ours/mutool processes (time ratio)");
    const QString self = QCoreApplication::applicationFilePath();
    const auto ourCommand = [&](const QString &range) {
        QStringList command{self, QStringLiteral("draw"), path, QString::number(dpi), range};
        if (!password.isEmpty())
            command << password;
        return command;
    };
    const auto mutoolCommand = [&](const QString &range) {
        return QStringList{program, QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-p"), password,
                           QStringLiteral("-r"), QString::number(dpi), path, range};
    };
    double oneWorker = 0;
    for (int workers = 1; workers <= maxWorkers; workers *= 2) {
        std::vector<double> ours, processes, theirs;
        for (int r = 0; r < runs; ++r) {
            ours.push_back(renderAll(data, password, dpi / 72.0, workers));
            processes.push_back(processesPerSecond(ourCommand, pages, workers));
            if (!program.isEmpty())
                theirs.push_back(processesPerSecond(mutoolCommand, pages, workers));
        }
        const double m = bench::median(ours), whole = bench::median(processes);
        if (workers == 1)
            oneWorker = m;
        const double peer = bench::median(theirs);
        // A failed run counts 0 pages/s: it is in the spread, not left out.
        std::printf("%-8d %-22s %-8s %-22s %-22s %-16s %s\n", workers, bench::spread(ours, "%.0f").constData(),
                    QByteArray::number(oneWorker > 0 ? m / oneWorker : 0, 'f', 2).constData(),
                    bench::spread(processes, "%.0f").constData(),
                    theirs.empty() ? "-" : bench::spread(theirs, "%.0f").constData(),
                    peer > 0 ? QByteArray::number(m / peer, 'f', 2).constData() : "-",
                    peer > 0 && whole > 0 ? QByteArray::number(peer / whole, 'f', 2).constData() : "-");
        std::fflush(stdout);
    }
    return 0;
}
