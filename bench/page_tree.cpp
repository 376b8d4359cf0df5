// Page trees that name one node or one page many times: the engine's open
// of each (opened repaired, or refused) at 250,000, 500,000 and 1,000,000
// names, with its processor time and the growth from each size to the next.
// The work must grow with the file (twice the names, about twice the time),
// not faster: the kids taken out one at a time made it quadratic.
#include "kwpdf/KWPDFDocument.h"

#include "BenchSupport.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

// The root's /Kids naming object 3 `times` times; object 3 a small node
// over one page, or a page.
QByteArray namedOften(int times, bool node)
{
    bench::ObjectWriter out;
    if (node) {
        out.add("<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
        out.add("<< /Type /Page /MediaBox [0 0 200 200] >>");
    } else {
        out.add("<< /Type /Page /MediaBox [0 0 200 200] >>");
    }
    QByteArray kids;
    kids.reserve(qsizetype(times) * 6);
    for (int i = 0; i < times; ++i)
        kids += "3 0 R ";
    return out.finish(times, kids);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::printLoad();
    for (const bool node : {true, false}) {
        std::printf("%s named n times\n", node ? "one node" : "one page");
        double previous = 0;
        for (const int times : {250000, 500000, 1000000}) {
            const QByteArray pdf = namedOften(times, node);
            KWPDFError error;
            const qint64 cpu = bench::processCpuNs();
            const qint64 start = bench::monotonicNs();
            const auto doc = KWPDFDocument::initWithData(pdf, {}, &error);
            const double seconds = double(bench::monotonicNs() - start) / 1e9;
            const double cpuSeconds = double(bench::processCpuNs() - cpu) / 1e9;
            std::printf("  n = %7d (%4.1f MB): %6.3f s, %6.3f s CPU, %s", times, double(pdf.size()) / 1e6, seconds,
                        cpuSeconds, doc ? "opened" : "refused");
            if (doc)
                std::printf(" with %d page(s)", doc->pageCount());
            if (previous > 0)
                std::printf(", x%.1f the CPU of n/2", cpuSeconds / previous);
            std::printf("\n");
            previous = cpuSeconds;
        }
    }
    return 0;
}
