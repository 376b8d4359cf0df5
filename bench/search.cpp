// Search: for generated documents of 20 and 1000 pages and a 300-page one
// of dense text, the time to find every hit of a common and of a rare word,
// cold (page text not yet read: a freshly opened document) and warm (the
// same search again), with one worker, one per processor and as many as the
// application chooses for the document (shown as 0), and when
// the first hits were shown; against `mutool draw -F txt FILE | grep -oi WORD`
// on the same file in the same run. Then whole processes on both sides: our
// search (`bench_search find FILE WORD WORKERS`, the document opened and
// searched as the application does) against `pdftotext FILE - | grep -oi`
// and the mutool pipeline, each printing its number of hits, which are
// compared. A peer finding no hit is a run with 0 hits, not a failure; runs
// that fail are counted. Medians of 3 runs. `bench_search FILE COMMON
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

// Median elapsed ms of `runs` runs of a program, the runs that succeeded of
// them, and what it printed (its hit count; "varies" when runs disagree).
struct Whole {
    double ms = 0;
    int valid = 0;
    int runs = 0;
    QByteArray hits;
};
Whole wholeRuns(const QStringList &command, int runs)
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out"));
    Whole whole;
    whole.runs = runs;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const bench::Run r = bench::runProcess(command, output);
        QFile printed(output);
        if (r.ms < 0 || !printed.open(QIODevice::ReadOnly))
            continue;
        const QByteArray hits = printed.readAll().trimmed();
        times.push_back(r.ms);
        whole.hits = whole.valid == 0 || whole.hits == hits ? hits : QByteArray("varies");
        ++whole.valid;
    }
    whole.ms = bench::median(times);
    return whole;
}

QString quoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// A peer pipeline printing the number of hits of `word` (case ignored) in
// the text `extract` writes: grep prints each hit, wc counts them. grep
// finding nothing is a count of 0, not a failure; the extractor failing
// fails the run (pipefail).
QStringList hitsPipeline(const QString &extract, const QString &word)
{
    return {QStringLiteral("bash"), QStringLiteral("-c"),
            QStringLiteral("set -o pipefail; %1 | { grep -oi -- %2 || [ $? -eq 1 ]; } | wc -l").arg(extract, quoted(word))};
}

QString cell(const Whole &w)
{
    return QStringLiteral("%1 (%2/%3)").arg(w.ms, 0, 'f', 0).arg(w.valid).arg(w.runs);
}

// ours / peer, or "-" when the peer has no valid run.
QByteArray ratio(const Whole &ours, const Whole &peer)
{
    return ours.valid > 0 && peer.valid > 0 ? QByteArray::number(ours.ms / peer.ms, 'f', 2) + 'x' : QByteArray("-");
}

void compare(const QString &name, const QString &path, const QString &common, const QString &rare)
{
    const int all = std::max(1, QThread::idealThreadCount());
    const QString mutoolText = QStringLiteral("mutool draw -F txt -o - %1").arg(quoted(path));
    const QString popplerText = QStringLiteral("pdftotext %1 -").arg(quoted(path));
    std::printf("\n%s\n", name.toUtf8().constData());
    std::printf("  %-8s %-8s %-28s %-28s %-14s %s\n", "word", "workers", "cold ms (first shown)",
                "warm ms (first shown)", "hits", "mutool | grep ms (valid/runs, hits)");
    for (const QString &word : {common, rare}) {
        // The peer pipeline: every page's text, then the word's hits in it.
        const Whole peer = wholeRuns(hitsPipeline(mutoolText, word), 3);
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
            std::printf("  %-8s %-8d %-28s %-28s %-14d %s, %s%s\n", word.toUtf8().constData(), workers,
                        shown(bench::median(cold), bench::median(coldFirst)).toUtf8().constData(),
                        shown(bench::median(warm), bench::median(warmFirst)).toUtf8().constData(), hits,
                        cell(peer).toUtf8().constData(), peer.hits.constData(),
                        peer.valid > 0 && peer.hits != QByteArray::number(hits) ? " (hits differ)" : "");
        }
    }
    // Whole processes on both sides: start, read, open, find, print.
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("  whole processes, elapsed ms, medians (valid/runs), hits; ratio = ours / peer, \"-\" when a side "
                "has no valid run\n");
    std::printf("  %-8s %-24s %-24s %-24s %-24s %s\n", "word", "ours (app chooses)", "ours, 1 worker",
                "pdftotext | grep", "mutool txt | grep", "ratios to pdftotext, mutool");
    for (const QString &word : {common, rare}) {
        const Whole ours = wholeRuns({self, QStringLiteral("find"), path, word, QStringLiteral("0")}, 3);
        const Whole one = wholeRuns({self, QStringLiteral("find"), path, word, QStringLiteral("1")}, 3);
        const Whole poppler = wholeRuns(hitsPipeline(popplerText, word), 3);
        const Whole mupdf = wholeRuns(hitsPipeline(mutoolText, word), 3);
        const auto shown = [](const Whole &w) { return (cell(w) + QStringLiteral(", ")).toUtf8() + w.hits; };
        std::printf("  %-8s %-24s %-24s %-24s %-24s %s, %s\n", word.toUtf8().constData(), shown(ours).constData(),
                    shown(one).constData(), shown(poppler).constData(), shown(mupdf).constData(),
                    ratio(ours, poppler).constData(), ratio(ours, mupdf).constData());
        for (const Whole *peer : {&poppler, &mupdf})
            if (ours.valid > 0 && peer->valid > 0 && peer->hits != ours.hits)
                std::printf("  %-8s hits differ: ours %s, %s %s\n", word.toUtf8().constData(), ours.hits.constData(),
                            peer == &poppler ? "pdftotext" : "mutool", peer->hits.constData());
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
