// Text recognition: pages per second for a generated 20-page scan (300 dpi,
// 30 lines of text a page) recognised by the editor's recognition run with
// one helper process and with as many as the machine allows, against the
// `tesseract` command line on the same page images, one after another and
// as many at a time as the run had helpers (no program recognising with
// Tesseract does better: the floor), in the same run (the helpers' overhead
// over plain Tesseract should stay under 10 %); the peak memory of the
// editor and of the largest helper.
// `bench_ocr FILE` recognises the pages of FILE (drawn at 300 dpi) instead.
#include "kwpdf/KWPDFDisplayList.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "ocr/KWPDFOCRView.h"
#include "ocr/OCRRecognitionRun.h"
#include "platform/WorkRoad.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

using ledrin::OCRRecognitionRun;

namespace {

constexpr int GeneratedPages = 20;
constexpr double DPI = 300;

QImage scanPage(int number)
{
    const int width = int(8.5 * DPI), height = int(11 * DPI);
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    image.setDotsPerMeterX(int(DPI / 0.0254));
    image.setDotsPerMeterY(int(DPI / 0.0254));
    QPainter painter(&image);
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(int(12 * DPI / 72));
    painter.setFont(font);
    const char *const words[] = {"recognition", "of", "scanned", "pages", "makes", "their", "text",
                                 "searchable", "and", "selectable", "invoice", "number", "total"};
    for (int line = 0; line < 30; ++line) {
        QString text;
        for (int w = 0; w < 9; ++w)
            text += QString::fromLatin1(words[(number * 7 + line * 3 + w) % 13]) + QLatin1Char(' ');
        text += QString::number(number * 100 + line);
        painter.drawText(QPointF(DPI, DPI + line * 90), text);
    }
    return image;
}

// The pages of the PDF file at `path` as a scanner would give them.
std::vector<QImage> pagesOfFile(const QString &path)
{
    std::vector<QImage> pages;
    QFile in(path);
    const auto doc = in.open(QIODevice::ReadOnly) ? KWPDFDocument::initWithData(in.readAll()) : nullptr;
    for (int i = 0; doc && i < doc->pageCount(); ++i) {
        QImage image = doc->pageAtIndex(i)->displayList(true).render(DPI / 72).convertToFormat(QImage::Format_Grayscale8);
        image.setDotsPerMeterX(int(DPI / 0.0254));
        image.setDotsPerMeterY(int(DPI / 0.0254));
        pages.push_back(image);
    }
    return pages;
}

// Pages per second of a run with up to `helpers` helpers at once.
double helperRun(const std::vector<QImage> &pages, int helpers)
{
    QList<int> indexes;
    for (int i = 0; i < int(pages.size()); ++i)
        indexes.append(i);
    const auto source = [&pages](int index) {
        return OCRRecognitionRun::PageImage{pages[size_t(index)], QRectF(0, 0, 612, 792), 0, {}};
    };
    platform::WorkRoad road(QStringLiteral("bench.recognition"), helpers);
    OCRRecognitionRun::Options options;
    options.road = &road;
    OCRRecognitionRun run(indexes, false,
                          OCRRecognitionRun::helperLinks(QCoreApplication::applicationDirPath(), source, false),
                          options);
    QElapsedTimer timer;
    timer.start();
    OCRRecognitionRun::Verdict verdict;
    QEventLoop loop;
    run.start([&](const OCRRecognitionRun::Verdict &v) {
        verdict = v;
        loop.quit();
    });
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!verdict.success)
        std::printf("  (the run did not succeed: %d of %d pages recognised)\n", verdict.pagesRecognised,
                    int(pages.size()));
    return pages.size() / seconds;
}

double peakMB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The helpers run one page each: no thread pool inside, for them and
    // for the command line alike.
    qputenv("OMP_THREAD_LIMIT", "1");
    QGuiApplication app(argc, argv);
    std::vector<QImage> pages;
    if (argc > 1) {
        pages = pagesOfFile(QString::fromLocal8Bit(argv[1]));
        if (pages.empty()) {
            std::printf("the document could not be opened\n");
            return 1;
        }
    } else {
        for (int i = 0; i < GeneratedPages; ++i)
            pages.push_back(scanPage(i));
    }
    const int pageCount = int(pages.size());

    const int processors = QThread::idealThreadCount();
    const int workers = std::min(pageCount, KWPDFOCRView::maxProcesses());
    std::printf("%d %s pages, 300 dpi, %d processors\n", pageCount, argc > 1 ? "of the file's" : "generated", processors);
    const double one = helperRun(pages, 1);
    std::printf("recognition run, 1 helper:   %6.2f pages/s\n", one);
    const double many = helperRun(pages, KWPDFOCRView::maxProcesses());
    std::printf("recognition run, %d helpers: %6.2f pages/s\n", workers, many);
    const double helpersPeak = peakMB(RUSAGE_CHILDREN);

    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (tesseract.isEmpty()) {
        std::printf("tesseract command line: not installed\n");
    } else {
        QTemporaryDir folder;
        for (int i = 0; i < pageCount; ++i)
            pages[size_t(i)].save(folder.filePath(QStringLiteral("page%1.png").arg(i)));
        // Pages per second of the command line, `lanes` processes at a time.
        const auto commandLine = [&](int lanes, bool *failed) {
            std::atomic<int> next{0};
            std::atomic<bool> failure{false};
            QElapsedTimer timer;
            timer.start();
            std::vector<std::thread> running;
            for (int lane = 0; lane < lanes; ++lane)
                running.emplace_back([&] {
                    for (int i = next++; i < pageCount; i = next++) {
                        const bench::Run run = bench::runProcess(
                            {tesseract, folder.filePath(QStringLiteral("page%1.png").arg(i)), QStringLiteral("stdout"),
                             QStringLiteral("-l"), QStringLiteral("eng"), QStringLiteral("--dpi"),
                             QStringLiteral("300")});
                        if (run.ms < 0)
                            failure = true;
                    }
                });
            for (std::thread &lane : running)
                lane.join();
            *failed = failure;
            return pageCount / (double(timer.nsecsElapsed()) / 1e9);
        };
        bool failed = false;
        const double plain = commandLine(1, &failed);
        std::printf("tesseract command line:      %6.2f pages/s%s\n", plain, failed ? " (some pages failed)" : "");
        std::printf("helper overhead over the command line, one at a time: %+.1f %%\n", (plain / one - 1) * 100);
        const double side = commandLine(workers, &failed);
        std::printf("tesseract command line, %d at a time: %6.2f pages/s%s\n", workers, side,
                    failed ? " (some pages failed)" : "");
        std::printf("helper overhead over the command line, %d at a time: %+.1f %%\n", workers, (side / many - 1) * 100);
    }
    std::printf("peak memory: editor %.0f MB, largest helper %.0f MB\n", peakMB(RUSAGE_SELF), helpersPeak);
    return 0;
}
