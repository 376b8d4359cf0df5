// Search: for generated documents of 20 and 1000 pages and a 300-page one
// of dense text, the time to find every hit of a common and of a rare word,
// cold (page text not yet read: a freshly opened document) and warm (the
// same search again), with one worker, one per processor and as many as the
// application chooses for the document (shown as 0), and when
// the first hits were shown; against `mutool draw -F txt FILE | grep -c WORD`
// on the same file in the same run. Then whole processes on both sides: our
// search (`bench_search find FILE WORD WORKERS`, the document opened and
// searched as the application does) against `pdftotext FILE - | grep -ci`
// and the mutool pipeline. Medians of 3 runs. `bench_search FILE COMMON
// RARE` measures that file and those words instead of the generated ones.
#include "model/RZPDFDocument.h"
#include "platform/NotificationCenter.h"
#include "model/search/RZPDFDocumentSearch.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

struct Timing {
    double totalMs = 0;
    double firstShownMs = -1; // first progress report with hits; -1 when none came before the end
    int hits = 0;
};

Timing timeSearch(RZPDFDocumentSearch &search, const QString &word)
{
    Timing t;
    QElapsedTimer clock;
    QEventLoop loop;
    bool ended = false;
    auto progress = platform::NotificationCenter::defaultCenter().addObserver(
        RZSearchControllerResultsDidChangeNotification, &search, [&](const platform::Notification &) {
            if (t.firstShownMs < 0 && search.isSearchInProgress() && search.searchResultCount() > 0)
                t.firstShownMs = double(clock.nsecsElapsed()) / 1e6;
        });
    clock.start();
    search.startSearchingForText(word, RZPDFDocumentSearch::IgnoreCase, nullptr, [&] {
        t.totalMs = double(clock.nsecsElapsed()) / 1e6;
        ended = true;
        loop.quit();
    });
    if (!ended)
        loop.exec();
    t.hits = search.searchResultCount();
    return t;
}

std::unique_ptr<RZPDFDocument> openDocument(const QString &path)
{
    auto document = std::make_unique<RZPDFDocument>();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) ||
        !document->readFromData(file.readAll(), QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

// Our whole-process side: opens FILE as the application does and searches
// it for WORD with WORKERS workers (0: as the application chooses); the hit
// count goes to standard output.
int findInFile(const QString &path, const QString &word, int workers)
{
    auto document = openDocument(path);
    if (!document)
        return 1;
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    if (workers > 0)
        search.setWorkerCount(workers);
    const Timing t = timeSearch(search, word);
    std::printf("%d\n", t.hits);
    return 0;
}

// Median elapsed ms of `runs` runs of a shell pipeline; failures counted.
struct Whole {
    double ms = 0;
    int valid = 0;
};
Whole wholeRuns(const QStringList &command, int runs)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        if (const bench::Run r = bench::runProcess(command); r.ms >= 0)
            times.push_back(r.ms);
    return {bench::median(times), int(times.size())};
}

QString quoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

void compare(const QString &name, const QString &path, const QString &common, const QString &rare)
{
    const int all = std::max(1, QThread::idealThreadCount());
    std::printf("\n%s\n", name.toUtf8().constData());
    std::printf("  %-8s %-8s %-28s %-28s %-14s %s\n", "word", "workers", "cold ms (first shown)",
                "warm ms (first shown)", "hits", "mutool | grep -c ms (lines)");
    for (const QString &word : {common, rare}) {
        // The peer pipeline: every page's text, then the lines holding the word.
        std::vector<double> peer;
        for (int run = 0; run < 3; ++run)
            peer.push_back(bench::runProcess({QStringLiteral("sh"), QStringLiteral("-c"),
                                              QStringLiteral("mutool draw -F txt -o - %1 | grep -ci %2")
                                                  .arg(quoted(path), quoted(word))})
                               .ms);
        const QByteArray lines = [&] {
            QProcess grep;
            grep.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                              QStringLiteral("mutool draw -F txt -o - %1 | grep -ci %2")
                                                  .arg(quoted(path), quoted(word))});
            grep.waitForFinished(120000);
            return grep.readAllStandardOutput().trimmed();
        }();
        for (int workers : {1, all, 0}) {
            std::vector<double> cold, coldFirst, warm, warmFirst;
            int hits = 0;
            for (int run = 0; run < 3; ++run) {
                auto document = openDocument(path);
                if (!document)
                    return;
                RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
                if (workers > 0)
                    search.setWorkerCount(workers);
                const Timing c = timeSearch(search, word);
                const Timing w = timeSearch(search, word);
                cold.push_back(c.totalMs);
                coldFirst.push_back(c.firstShownMs);
                warm.push_back(w.totalMs);
                warmFirst.push_back(w.firstShownMs);
                hits = c.hits;
            }
            const auto shown = [](double total, double first) {
                return first < 0 ? QStringLiteral("%1 (at end)").arg(total, 0, 'f', 1)
                                 : QStringLiteral("%1 (%2)").arg(total, 0, 'f', 1).arg(first, 0, 'f', 1);
            };
            std::printf("  %-8s %-8d %-28s %-28s %-14d %.1f (%s)\n", word.toUtf8().constData(), workers,
                        shown(bench::median(cold), bench::median(coldFirst)).toUtf8().constData(),
                        shown(bench::median(warm), bench::median(warmFirst)).toUtf8().constData(), hits,
                        bench::median(peer), lines.constData());
        }
    }
    // Whole processes on both sides: start, read, open, find, print.
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("  whole processes, elapsed ms, medians (valid of 3 runs); ratio = ours / peer\n");
    std::printf("  %-8s %-18s %-18s %-18s %-22s %s\n", "word", "ours (app chooses)", "ours, 1 worker",
                "pdftotext | grep", "mutool txt | grep", "ratios to pdftotext, mutool");
    for (const QString &word : {common, rare}) {
        const Whole ours = wholeRuns({self, QStringLiteral("find"), path, word, QStringLiteral("0")}, 3);
        const Whole one = wholeRuns({self, QStringLiteral("find"), path, word, QStringLiteral("1")}, 3);
        const Whole poppler = wholeRuns({QStringLiteral("sh"), QStringLiteral("-c"),
                                         QStringLiteral("pdftotext %1 - | grep -ci %2").arg(quoted(path), quoted(word))},
                                        3);
        const Whole mupdf = wholeRuns({QStringLiteral("sh"), QStringLiteral("-c"),
                                       QStringLiteral("mutool draw -F txt -o - %1 | grep -ci %2")
                                           .arg(quoted(path), quoted(word))},
                                      3);
        const auto cell = [](const Whole &w) { return QStringLiteral("%1 (%2/3)").arg(w.ms, 0, 'f', 0).arg(w.valid); };
        std::printf("  %-8s %-18s %-18s %-18s %-22s %.2fx, %.2fx\n", word.toUtf8().constData(),
                    cell(ours).toUtf8().constData(), cell(one).toUtf8().constData(),
                    cell(poppler).toUtf8().constData(), cell(mupdf).toUtf8().constData(),
                    poppler.ms > 0 ? ours.ms / poppler.ms : 0.0, mupdf.ms > 0 ? ours.ms / mupdf.ms : 0.0);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "find")
        return findInFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    std::printf("Search, %d processors; times in ms, medians of 3 runs\n", QThread::idealThreadCount());
    // `bench_search FILE COMMON RARE`: that file and words instead.
    if (argc == 4) {
        compare(QString::fromLocal8Bit(argv[1]), QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath(),
                QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        return 0;
    }
    QTemporaryDir dir;
    const QString office = dir.filePath(QStringLiteral("office-1000.pdf"));
    const QString dense = dir.filePath(QStringLiteral("dense-300.pdf"));
    const QString shortOne = dir.filePath(QStringLiteral("office-20.pdf"));
    QFile a(office), b(dense), c(shortOne);
    if (!a.open(QIODevice::WriteOnly) || a.write(bench::officeStyleDocument(1000, 45, 12, 11, "quokka")) <= 0 ||
        !b.open(QIODevice::WriteOnly) || b.write(bench::officeStyleDocument(300, 90, 24, 6, "quokka")) <= 0 ||
        !c.open(QIODevice::WriteOnly) || c.write(bench::officeStyleDocument(20, 45, 12, 11, "quokka")) <= 0)
        return 1;
    a.close();
    b.close();
    c.close();
    compare(QStringLiteral("20 pages, 45 lines of 12 words"), shortOne, QStringLiteral("dolor"),
            QStringLiteral("quokka"));
    compare(QStringLiteral("1000 pages, 45 lines of 12 words"), office, QStringLiteral("dolor"),
            QStringLiteral("quokka"));
    compare(QStringLiteral("300 pages, 90 lines of 24 words"), dense, QStringLiteral("dolor"),
            QStringLiteral("quokka"));
    return 0;
}
