// Redact All: for 1200 hits on 20 pages and for about 90,000 hits on 2000
// pages of generated text (lines of words, "gamma" among them), the time
// the whole edit takes once the search has found the hits, the longest
// stretch the main loop went without turning while it ran, the process's
// peak memory, and the time per hit (constant when the cost is linear in
// the hits). Each size runs in a process of its own, so its peak is its own.
// `bench_redact [20|200|500|2000]...` runs those sizes alone;
// `bench_redact FILE WORD` redacts WORD in FILE instead.
// `bench_redact window [RUNS [PAGES]] [FILE WORD]` runs Redact All from the
// find window of a document window on screen (the 2000 pages, or FILE), beside
// the same edit without a window, alternately, each run a process of its
// own: elapsed and main-thread CPU time of the edit and of saving it to a
// file after it, the longest stretch the main loop went without turning
// from the start of the edit to its very end, resident memory before, at
// the end of the edit and after saving. A run that fails fails the bench.
#include "app/CompositionRoot.h"
#include "app/KWAppDelegate.h"
#include "app/MainMenu.h"
#include "app/RZPDFDocumentController.h"
#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "platform/Error.h"
#include "platformwindow/CommandDispatcher.h"
#include "search/RZFindQueryViewController.h"
#include "search/RZFindResultsViewController.h"
#include "search/RZFindWindowController.h"
#include "search/RZSearchController.h"
#include "view/RZPDFDocDisplay.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <time.h>

using ledrin::RedactStyle;

using ledrin::CompositionRoot;
using ledrin::MainMenu;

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

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The main loop's turns: the longest gap between two, and how many
// were over 50 ms. Stopped only after the turn that follows the end of
// what is measured, so that a gap holding that end counts too.
class TurnWatch {
public:
    TurnWatch()
    {
        m_turns.setInterval(0);
        QObject::connect(&m_turns, &QTimer::timeout, [this] {
            const qint64 gap = m_sinceTurn.nsecsElapsed();
            m_longest = std::max(m_longest, gap);
            ++m_seen;
            m_over50 += gap > 50'000'000;
            m_sinceTurn.restart();
            if (m_ending)
                m_ended = true;
        });
        m_turns.start();
        m_sinceTurn.start();
    }
    // The measured work has ended: the next turn closes the last gap.
    void ending() { m_ending = true; }
    bool ended() const { return m_ended; }
    double longestMs() const { return double(m_longest) / 1e6; }
    int seen() const { return m_seen; }
    int over50() const { return m_over50; }

private:
    QTimer m_turns;
    QElapsedTimer m_sinceTurn;
    qint64 m_longest = 0;
    int m_seen = 0, m_over50 = 0;
    bool m_ending = false, m_ended = false;
};

// Spins the event loop until `done` holds or `limitMs` have passed.
template <class Done>
bool spinUntil(Done done, int limitMs = 60'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// One measured run: Redact All of `word` in `path`, in a document window
// on screen (`inWindow`) or on the document alone, then saving it.
int runMeasured(const QString &path, const QString &word, bool inWindow)
{
    QTemporaryDir home;
    RZPDFDocumentReading::setHandedOverFolders({});
    RZPDFDocumentController controller;
    KWAppDelegate delegate;
    std::unique_ptr<RZPDFDocument> alone;
    RZPDFDocument *document = nullptr;
    RZPDFDocumentSearch *search = nullptr;
    RZFindQueryViewController *query = nullptr;
    if (inWindow) {
        CompositionRoot::install(&controller);
        delegate.setDocumentController(&controller);
        delegate.setMainMenu(MainMenu::build());
        platform::CommandDispatcher::instance().setApplicationDelegate(&delegate);
        controller.openDocument(QUrl::fromLocalFile(path), true, [&](platform::Document *d, bool, const platform::Error &) {
            document = qobject_cast<RZPDFDocument *>(d);
        });
        RZPDFDocumentWindow *window =
            document && !document->windows().isEmpty() ? qobject_cast<RZPDFDocumentWindow *>(document->windows().first()) : nullptr;
        RZPDFDocDisplay *view = window ? window->findChild<RZPDFDocDisplay *>() : nullptr;
        if (!view || !spinUntil([&] { return view->isInWindow() && window->isVisible(); })) {
            std::printf("no window\n");
            return 1;
        }
        auto *windowController = window->findChild<RZPDFDocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly);
        RZFindWindowController *find = windowController->findWindowController();
        find->setWindowHidden(false);
        query = find->findQueryViewController();
        search = find->searchController()->search();
        query->selectFindAction(RZFindQueryViewController::redactMode);
        query->selectFindText(word);
    } else {
        QFile in(path);
        alone = std::make_unique<RZPDFDocument>();
        if (!in.open(QIODevice::ReadOnly)
            || !alone->readFromData(in.readAll(), QStringLiteral("application/pdf"), nullptr)) {
            std::printf("the document could not be opened\n");
            return 1;
        }
        document = alone.get();
        search = &RZPDFDocumentSearch::of(*document);
        bool found = false;
        search->startSearchingForText(word, 0, nullptr, [&] { found = true; });
        spinUntil([&] { return found; });
    }
    if (!spinUntil([&] { return search->searchResultCount() > 0 && !search->isSearchInProgress(); })) {
        std::printf("no hits\n");
        return 1;
    }
    // What the window does with the hits it was given settles first.
    spinUntil([] { return false; }, 1000);
    const int hits = search->searchResultCount();
    const double before = bench::residentMB();
    double peakDuring = before;
    // Read every tenth of a second: reading it at each step would be much of the time.
    QElapsedTimer sinceRead;
    sinceRead.start();
    QObject::connect(&search->allHitsProgress(), &platform::Progress::changed, [&] {
        if (sinceRead.elapsed() >= 100) {
            peakDuring = std::max(peakDuring, bench::residentMB());
            sinceRead.restart();
        }
    });
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = threadCpuMs();
    std::optional<TurnWatch> turns(std::in_place);
    if (query)
        query->redactAll();
    else
        search->redactAllSearchResultsWithRedactionStyle(RedactStyle::BlackBox, {});
    if (!spinUntil([&] { return !search->isRedactionInProgress(); }, 600'000)) {
        std::printf("the edit did not end\n");
        return 1;
    }
    const double editMs = double(clock.nsecsElapsed()) / 1e6, editCpu = threadCpuMs() - cpu0;
    turns->ending();
    spinUntil([&] { return turns->ended(); });
    const double stallMs = turns->longestMs();
    turns.reset();
    // The window's repaints and deliveries that the edit left queued.
    spinUntil([] { return false; }, 1000);
    const double afterEdit = bench::residentMB();
    // Saved as the user saves: into a file, written out and synced.
    const QString savedPath = home.filePath(QStringLiteral("redacted.pdf"));
    clock.restart();
    const double cpu1 = threadCpuMs();
    platform::Error error;
    const bool savedWell = document->saveToUrl(QUrl::fromLocalFile(savedPath), QStringLiteral("application/pdf"),
                                               platform::Document::SaveToOperation, &error);
    const double saveMs = double(clock.nsecsElapsed()) / 1e6, saveCpu = threadCpuMs() - cpu1;
    const qint64 saved = QFileInfo(savedPath).size();
    if (!savedWell || saved <= 0) {
        std::printf("the document could not be saved: %s\n", qPrintable(error.localizedDescription()));
        return 1;
    }
    std::printf("  %-9s %6d hits  edit %8.0f ms (main thread CPU %8.0f ms, longest stall %6.1f ms)  "
                "save %6.0f ms (CPU %6.0f ms)  resident %5.0f MB before, %5.0f MB at most during, %5.0f MB after, "
                "%5.0f MB peak  saved %lld KB\n",
                inWindow ? "window" : "no window", hits, editMs, editCpu, stallMs, saveMs, saveCpu, before,
                peakDuring, afterEdit, peakMB(), (long long)(saved / 1024));
    std::fflush(stdout);
    if (inWindow) {
        for (platform::Document *d : controller.documents())
            d->close();
    }
    return 0;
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
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    QEventLoop loop;
    search.startSearchingForText(word, 0, nullptr, [&] { loop.quit(); });
    loop.exec();
    const int hits = search.searchResultCount();
    const double before = peakMB();

    // The main loop's turns while the edit runs, to the turn after its end
    // (the commit and what follows it in the same turn count too).
    bool performing = false;
    QObject::connect(&search.allHitsProgress(), &platform::Progress::changed,
                     [&] { performing = performing || search.isRedactionInProgress(); });
    std::optional<TurnWatch> turns(std::in_place);
    QElapsedTimer clock;
    clock.start();
    int acted = 0;
    bool ended = false;
    double ms = 0;
    search.redactAllSearchResultsWithRedactionStyle(RedactStyle::BlackBox, [&](int done) {
        acted = done;
        ended = true;
        ms = double(clock.nsecsElapsed()) / 1e6;
        turns->ending();
    });
    if (!spinUntil([&] { return ended && turns->ended(); }, 600'000)) {
        std::printf("the edit did not end\n");
        return 1;
    }
    std::printf("  %5d pages %7d hits  %7d redacted  %9.1f ms  %7.3f ms/hit  longest stall %6.1f ms  "
                "(%d of %d turns over 50 ms)  peak %7.1f MB (%.1f MB before)  busy seen %s\n",
                pages, hits, acted, ms, hits ? ms / hits : 0.0, turns->longestMs(), turns->over50(), turns->seen(),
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
    if (args.size() == 5 && args[1] == QLatin1String("--measured"))
        return runMeasured(args[2], args[3], args[4] == QLatin1String("window"));
    if (args.size() >= 2 && args[1] == QLatin1String("window")) {
        int at = 2;
        const int runs = args.size() > at && args[at][0].isDigit() ? args[at++].toInt() : 3;
        QTemporaryDir folder;
        // A number after the runs: that many generated pages.
        const int pages = args.size() > at && args[at][0].isDigit() ? args[at++].toInt() : 2000;
        QString path = args.value(at), word = args.value(at + 1);
        if (path.isEmpty()) {
            path = folder.filePath(QStringLiteral("words.pdf"));
            word = QStringLiteral("gamma");
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(wordsDocument(pages, 45, 10, 10)) < 0)
                return 1;
        }
        std::printf("Redact All (black boxes) from the find window of a document window, and without a window; "
                    "then saving. %d runs each, alternating\n", runs);
        std::fflush(stdout);
        int failed = 0;
        for (int run = 0; run < runs; ++run)
            for (const char *where : {"alone", "window"}) {
                bench::printLoad();
                std::fflush(stdout);
                QProcess child;
                child.setProcessChannelMode(QProcess::ForwardedChannels);
                child.start(app.applicationFilePath(),
                            {QStringLiteral("--measured"), path, word, QString::fromLatin1(where)});
                // A run that crashed or failed has no figures to stand beside the others.
                if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
                    std::printf("  %-9s run %d FAILED (%s, exit code %d)\n", where, run + 1,
                                child.exitStatus() == QProcess::NormalExit ? "ended" : "crashed", child.exitCode());
                    std::fflush(stdout);
                    ++failed;
                }
            }
        return failed ? 1 : 0;
    }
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
