// Search: for the generated 1000-page document and a 300-page document of
// dense text, the time to find every hit of a common and of a rare word,
// cold (page text not yet read: a freshly opened document) and warm (the
// same search again), with one worker and with one per processor, and when
// the first hits were shown; against `mutool draw -F txt FILE | grep -c WORD`
// on the same file in the same run. Medians of 3 runs.
#include "model/RZPDFDocument.h"
#include "platform/NotificationCenter.h"
#include "search/RZSearchController.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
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

Timing timeSearch(RZSearchController &search, const QString &word)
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
    search.startSearchingForText(word, RZSearchController::IgnoreCase, nullptr, [&] {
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
                                              QStringLiteral("mutool draw -F txt -o - '%1' | grep -ci '%2'")
                                                  .arg(path, word)})
                               .ms);
        const QByteArray lines = [&] {
            QProcess grep;
            grep.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                              QStringLiteral("mutool draw -F txt -o - '%1' | grep -ci '%2'")
                                                  .arg(path, word)});
            grep.waitForFinished(120000);
            return grep.readAllStandardOutput().trimmed();
        }();
        for (int workers : {1, all}) {
            std::vector<double> cold, coldFirst, warm, warmFirst;
            int hits = 0;
            for (int run = 0; run < 3; ++run) {
                auto document = openDocument(path);
                if (!document)
                    return;
                RZSearchController search(document.get());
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
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString office = dir.filePath(QStringLiteral("office-1000.pdf"));
    const QString dense = dir.filePath(QStringLiteral("dense-300.pdf"));
    QFile a(office), b(dense);
    if (!a.open(QIODevice::WriteOnly) || a.write(bench::officeStyleDocument(1000, 45, 12, 11, "quokka")) <= 0 ||
        !b.open(QIODevice::WriteOnly) || b.write(bench::officeStyleDocument(300, 90, 24, 6, "quokka")) <= 0)
        return 1;
    a.close();
    b.close();
    std::printf("Search, %d processors; times in ms, medians of 3 runs\n", QThread::idealThreadCount());
    compare(QStringLiteral("1000 pages, 45 lines of 12 words"), office, QStringLiteral("dolor"),
            QStringLiteral("quokka"));
    compare(QStringLiteral("300 pages, 90 lines of 24 words"), dense, QStringLiteral("dolor"),
            QStringLiteral("quokka"));
    return 0;
}
