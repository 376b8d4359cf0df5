// Page text: the time to build the page text and lines of every page of a
// generated 1000-page document (lines of kerned text the way office suites
// write them), on one thread and with workers, against MuPDF's own
// structured-text extraction of the same pages in the same run, and the
// memory the page text holds per page. Then all the text of generated 300-
// and 2000-page files as whole processes, wall time and peak memory, against
// `pdftotext` and `mutool draw -F txt` (when installed): min/median/max of 3
// runs, failed runs counted beside the program. Our process loads Qt and the
// engine as the application does; the extraction alone (timed inside that
// process) is printed too, and the rest of the same run is start-up and exit.
// `bench_page_text extract FILE [TIMEFILE]` is our side of that comparison
// (writing its own extraction time to TIMEFILE), `bench_page_text write N
// FILE` writes a generated file, and `bench_page_text inprocess` gives the
// in-process figures alone. `bench_page_text [inprocess] FILE` measures FILE
// instead of the generated documents.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/KWPDFTextPage.h"
#include "kwpdf/shim/kwshim.h"
#include "kwpdf/shim/kwshim_content.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>


#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Runs work(first, end) over the pages split among `threads` threads;
// answers the wall time in milliseconds.
template <class Work>
double timed(int pages, int threads, const Work &work)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] { work(pages * t / threads, pages * (t + 1) / threads); });
    for (auto &th : pool)
        th.join();
    return double(timer.nsecsElapsed()) / 1e6;
}


// Our side: every page's text of the file, written where the peers write
// theirs; the time it took goes to `timeFile` when one is named.
int extract(const QString &path, const QString &timeFile)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    auto doc = KWPDFDocument::initWithData(file.readAll());
    if (!doc)
        return 1;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    // As the application's text export reads a document's pages.
    KWPDFPage::readPageStrings(doc->pages(), [&](size_t, const QString &text) {
        return out.write(text.toUtf8() + "\n\f") >= 0;
    });
    out.flush();
    if (!timeFile.isEmpty()) {
        QFile times(timeFile);
        if (!times.open(QIODevice::WriteOnly) || times.write(QByteArray::number(double(timer.nsecsElapsed()) / 1e6)) <= 0)
            return 1;
    }
    return 0;
}

// Whole-process extraction of generated files against the peers.
// With `only`, that file alone instead of the generated ones.
void compareWithPeers(const QString &self, const QString &only)
{
    QTemporaryDir dir;
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    std::printf("all page text as whole processes (min / median / max of 3 runs; CPU is user and system time)\n");
    std::printf("%-6s %-22s %-26s %-26s %-22s %s\n", "pages", "program", "wall ms", "CPU ms", "peak MB",
                "ratio (median, ours / it)");
    const std::vector<int> generated = only.isEmpty() ? std::vector<int>{300, 2000} : std::vector<int>{0};
    for (int pages : generated) {
        const QByteArray label = pages ? QByteArray::number(pages) : QByteArray("file");
        QString path = only;
        if (pages) {
            path = dir.filePath(QStringLiteral("text-%1.pdf").arg(pages));
            // Written by a child: this process stays small, and a child's
            // peak memory starts from its parent's.
            if (bench::runProcess({self, QStringLiteral("write"), QString::number(pages), path}).ms < 0)
                return;
        }
        struct Peer {
            const char *name;
            QStringList command;
        };
        const QString timeFile = dir.filePath(QStringLiteral("extract-ms"));
        std::vector<Peer> programs = {{"ours (whole process)", {self, QStringLiteral("extract"), path, timeFile}}};
        if (!pdftotext.isEmpty())
            programs.push_back({"pdftotext", {pdftotext, path, QStringLiteral("/dev/null")}});
        if (!mutool.isEmpty())
            programs.push_back({"mutool draw -F txt",
                                {mutool, QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                 QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("/dev/null"), path}});
        std::vector<std::vector<double>> times(programs.size()), cpu(programs.size()), peaks(programs.size());
        std::vector<int> failed(programs.size(), 0);
        // Our extraction timed inside our process, and the rest of that same
        // run (start-up and exit), kept only from runs that gave both.
        std::vector<double> alone, startup;
        // Taken in turn, so a drift of the machine's speed touches all alike.
        for (int round = 0; round < 3; ++round)
            for (size_t k = 0; k < programs.size(); ++k) {
                QFile::remove(timeFile);
                const bench::Run run = bench::runProcess(programs[k].command);
                if (run.ms < 0) {
                    ++failed[k];
                    continue;
                }
                times[k].push_back(run.ms);
                cpu[k].push_back(run.cpuMs);
                peaks[k].push_back(run.peakMB);
                QFile inside(timeFile);
                if (k == 0 && inside.open(QIODevice::ReadOnly)) {
                    alone.push_back(inside.readAll().toDouble());
                    startup.push_back(run.ms - alone.back());
                }
            }
        using bench::median;
        for (size_t k = 0; k < programs.size(); ++k) {
            QByteArray ratio;
            if (k > 0 && !times[0].empty() && !times[k].empty())
                ratio = QString::asprintf("time %.2fx, CPU %.2fx, memory %.2fx", median(times[0]) / median(times[k]),
                                          median(cpu[0]) / std::max(median(cpu[k]), 1e-9),
                                          median(peaks[0]) / std::max(median(peaks[k]), 1e-9))
                            .toUtf8();
            else if (k > 0)
                ratio = "- (a side has no valid run)";
            const QByteArray name = programs[k].name + (failed[k] ? QByteArray(", ") + QByteArray::number(failed[k]) +
                                                                        " of 3 failed"
                                                                  : QByteArray());
            std::printf("%-6s %-22s %-26s %-26s %-22s %s\n", label.constData(), name.constData(),
                        bench::spread(times[k], "%.0f").constData(), bench::spread(cpu[k], "%.0f").constData(),
                        bench::spread(peaks[k], "%.0f").constData(), ratio.constData());
            if (k == 0) {
                std::printf("%-6s %-22s %-26s %-22s\n", label.constData(), "  extraction alone", bench::spread(alone, "%.0f").constData(),
                            "");
                std::printf("%-6s %-22s %-26s %-22s\n", label.constData(), "  start-up and exit", bench::spread(startup, "%.0f").constData(),
                            "");
            }
            if (k > 0 && !alone.empty() && !times[k].empty())
                std::printf("%-6s   our extraction alone / %s (whole process): time %.2fx\n", label.constData(),
                            programs[k].name,
                            median(alone) / median(times[k]));
        }
    }
}
} // namespace

int main(int argc, char **argv)
{
    if ((argc == 3 || argc == 4) && QByteArray(argv[1]) == "extract") {
        QCoreApplication app(argc, argv);
        return extract(QString::fromLocal8Bit(argv[2]), argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    }
    if (argc == 4 && QByteArray(argv[1]) == "write")
        return bench::writeGenerated(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    const bool inProcessOnly = argc > 1 && QByteArray(argv[1]) == "inprocess";
    const QString file = argc > (inProcessOnly ? 2 : 1) ? QString::fromLocal8Bit(argv[inProcessOnly ? 2 : 1]) : QString();
    // The whole processes first, while this one is still small
    // (`bench_page_text inprocess` leaves them out).
    if (!inProcessOnly)
        compareWithPeers(QCoreApplication::applicationFilePath(), file);
    int pages = 1000;
    QByteArray pdf;
    if (file.isEmpty()) {
        pdf = bench::officeStyleDocument(pages);
    } else {
        QFile in(file);
        const auto doc = in.open(QIODevice::ReadOnly) ? KWPDFDocument::initWithData(pdf = in.readAll()) : nullptr;
        pages = doc ? doc->pageCount() : 0;
        if (pages <= 0) {
            std::printf("the document could not be opened\n");
            return 1;
        }
    }
    const int workers = std::max(2, QThread::idealThreadCount());

    // MuPDF's structured text alone.
    auto stext = [&](int first, int end) {
        kw_open_info info;
        kw_status st;
        kw_doc *doc = kw_doc_open(reinterpret_cast<const unsigned char *>(pdf.constData()), size_t(pdf.size()), &info, &st);
        for (int i = first; i < end; ++i) {
            kw_text text;
            if (kw_page_text(doc, i, &text, &st) == 0)
                kw_text_free(&text);
        }
        kw_doc_drop(doc);
    };
    // Our interpreter alone.
    auto interpreter = [&](int first, int end) {
        kw_open_info info;
        kw_status st;
        kw_doc *doc = kw_doc_open(reinterpret_cast<const unsigned char *>(pdf.constData()), size_t(pdf.size()), &info, &st);
        int count = 0;
        int *nums = kw_doc_page_nums(doc, &count, &st);
        for (int i = first; i < end && i < count; ++i) {
            kw_content c;
            if (kw_page_content(doc, nums[i], &c, &st) == 0)
                kw_content_free(&c);
        }
        kw_free(nums);
        kw_doc_drop(doc);
    };
    // The engine's page text: both of them, tied together, with runs.
    std::atomic<qint64> bytes{0};
    auto model = [&](int first, int end) {
        auto doc = KWPDFDocument::initWithData(pdf);
        for (int i = first; i < end; ++i) {
            auto text = doc->pageAtIndex(i)->textPage();
            qint64 held = text->string.size() * 2 + qint64(text->characters.size() * sizeof(KWPDFTextPage::Character)) +
                          qint64(text->lines.size() * sizeof(KWPDFBaseline)) + qint64(text->blobs.size() * sizeof(KWPDFBlob));
            if (text->content)
                held += qint64(text->content->glyphs.size() * sizeof(KWPDFPageContent::Glyph)) +
                        qint64(text->content->ops.size() * sizeof(KWPDFPageContent::Op));
            bytes += held;
        }
    };

    std::printf("\npage text of %d %s, %d workers\n", pages,
                file.isEmpty() ? "generated pages (45 kerned lines each)" : "pages of the file", workers);
    std::printf("%-34s %12s %12s\n", "", "one thread", "workers");
    const double s1 = timed(pages, 1, stext), sn = timed(pages, workers, stext);
    std::printf("%-34s %9.0f ms %9.0f ms\n", "MuPDF structured text", s1, sn);
    const double i1 = timed(pages, 1, interpreter), in = timed(pages, workers, interpreter);
    std::printf("%-34s %9.0f ms %9.0f ms   (%.2fx of MuPDF on one thread)\n", "our interpreter", i1, in, i1 / s1);
    const double m1 = timed(pages, 1, model);
    const qint64 perPage = bytes.load() / pages;
    const double mn = timed(pages, workers, model);
    std::printf("%-34s %9.0f ms %9.0f ms   (%.2fx of MuPDF on one thread)\n", "engine page text (both, tied)", m1, mn,
                m1 / s1);
    std::printf("memory held per page: %lld bytes\n", static_cast<long long>(perPage));
    return 0;
}
