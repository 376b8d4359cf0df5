// Redact All: for 1200 hits on 20 pages and for about 90,000 hits on 2000
// pages of generated text (lines of words, "gamma" among them), the time
// the whole edit takes once the search has found the hits, the longest
// stretch the main loop went without turning while it ran, the process's
// peak memory, and the time per hit (constant when the cost is linear in
// the hits). Each size runs in a process of its own, so its peak is its own.
// `bench_redact [20|200|500|2000]...` runs those sizes alone;
// `bench_redact FILE WORD` redacts WORD in FILE instead.
#include "model/RZPDFDocument.h"
#include "search/RZSearchController.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

// `pages` pages of `lines` lines of `words` words in Helvetica 7; every
// `every`-th word is "gamma".
QByteArray wordsDocument(int pages, int lines, int words, int every)
{
    bench::ObjectWriter out;
    out.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const char *const filler[] = {"alpha", "beta", "delta", "omega", "sigma", "theta", "kappa", "lambda"};
    QByteArray kids;
    long n = 0;
    for (int p = 0; p < pages; ++p) {
        QByteArray content = "BT /F1 7 Tf 9 TL 36 770 Td\n";
        for (int l = 0; l < lines; ++l) {
            QByteArray line;
            for (int w = 0; w < words; ++w, ++n)
                line += (w ? " " : "") + QByteArray(n % every == every - 1 ? "gamma" : filler[n % 8]);
            content += "(" + line + ") Tj T*\n";
        }
        content += "ET\n";
        const int stream = out.add("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
                                   + "\nendstream");
        kids += QByteArray::number(out.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                                           "<< /Font << /F1 3 0 R >> >> /Contents "
                                           + QByteArray::number(stream) + " 0 R >>"))
            + " 0 R ";
    }
    return out.finish(pages, kids);
}

double peakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Redacts every hit of `word` in the document `data` and prints the figures.
int runCase(const QByteArray &data, const QString &word)
{
    auto document = std::make_unique<RZPDFDocument>();
    if (data.isEmpty() || !document->readFromData(data, QStringLiteral("application/pdf"), nullptr)) {
        std::printf("the document could not be opened\n");
        return 1;
    }
    const int pages = document->pageCount();
    RZSearchController search(document.get());
    QEventLoop loop;
    search.startSearchingForText(word, 0, nullptr, [&] { loop.quit(); });
    loop.exec();
    const int hits = search.searchResultCount();
    const double before = peakMB();

    // The main loop's turns while the edit runs: the longest gap between two.
    QElapsedTimer sinceTurn;
    qint64 longestStall = 0;
    int turnsSeen = 0, over50 = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 gap = sinceTurn.nsecsElapsed();
        longestStall = std::max(longestStall, gap);
        ++turnsSeen;
        over50 += gap > 50'000'000;
        sinceTurn.restart();
    });
    bool performing = false;
    QObject::connect(&search, &RZSearchController::allHitsProgress,
                     [&] { performing = performing || search.isRedactionInProgress(); });
    turns.start();
    sinceTurn.start();
    QElapsedTimer clock;
    clock.start();
    const int acted = search.redactAllSearchResultsWithRedactionStyle(RedactStyle::BlackBox);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    turns.stop();
    std::printf("  %5d pages %7d hits  %7d redacted  %9.1f ms  %7.3f ms/hit  longest stall %6.1f ms  "
                "(%d of %d turns over 50 ms)  peak %7.1f MB (%.1f MB before)  busy seen %s\n",
                pages, hits, acted, ms, hits ? ms / hits : 0.0, double(longestStall) / 1e6, over50, turnsSeen,
                peakMB(), before, performing ? "yes" : "no");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("--case"))
        return runCase(wordsDocument(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt()),
                       QStringLiteral("gamma"));
    std::printf("Redact All (black boxes), after the search found the hits\n");
    if (args.size() == 3 && !args[1].isEmpty() && !args[1][0].isDigit()) {
        QFile in(args[1]);
        return runCase(in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray(), args[2]);
    }
    struct Size {
        int pages, lines, words, every;
    };
    // 60 hits a page on 20 pages; 45 a page on 2000 pages (90,000); the
    // middle sizes show how the cost grows.
    QStringList sizes = args.mid(1);
    const std::vector<Size> all{{20, 60, 10, 10}, {200, 45, 10, 10}, {500, 45, 10, 10}, {2000, 45, 10, 10}};
    for (const Size &s : all) {
        if (!sizes.isEmpty() && !sizes.contains(QString::number(s.pages)))
            continue;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(), {QStringLiteral("--case"), QString::number(s.pages),
                                                QString::number(s.lines), QString::number(s.words),
                                                QString::number(s.every)});
        child.waitForFinished(-1);
    }
    return 0;
}
