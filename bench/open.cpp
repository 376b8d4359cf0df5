// Opening long documents: the engine's open (the page tree read and checked,
// every page listed with its objects) of generated documents of 20 to 10,000
// pages, each as a whole process, min / median / max of 3 runs, against
// `qpdf --show-npages` (which reads the whole page tree too) when it is
// installed. Opening should grow with the pages, not faster: the ratio of
// 10,000 to 1,000 pages is printed. `bench_open open FILE` is our side,
// `bench_open write N FILE` writes a generated file.
#include "kwpdf/KWPDFDocument.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {
int open(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    auto doc = KWPDFDocument::initWithData(file.readAll());
    return doc && doc->pageCount() > 0 ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "open") {
        QCoreApplication app(argc, argv);
        return open(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 4 && QByteArray(argv[1]) == "write")
        return bench::writeGenerated(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    QTemporaryDir dir;
    std::printf("opening generated documents as whole processes (min / median / max of 3 runs)\n");
    std::printf("%-7s %-24s %-24s %s\n", "pages", "ours ms", "qpdf --show-npages ms", "ratio (median)");
    double ours1000 = 0, ours10000 = 0;
    for (int pages : {20, 300, 1000, 2000, 10000}) {
        const QString path = dir.filePath(QStringLiteral("open-%1.pdf").arg(pages));
        if (bench::runProcess({self, QStringLiteral("write"), QString::number(pages), path}).ms < 0)
            return 1;
        std::vector<double> ours, peer;
        for (int round = 0; round < 3; ++round) {
            const bench::Run run = bench::runProcess({self, QStringLiteral("open"), path});
            if (run.ms >= 0)
                ours.push_back(run.ms);
            if (!qpdf.isEmpty()) {
                const bench::Run other = bench::runProcess({qpdf, QStringLiteral("--show-npages"), path});
                if (other.ms >= 0)
                    peer.push_back(other.ms);
            }
        }
        const double median = bench::median(ours), peerMedian = bench::median(peer);
        if (pages == 1000)
            ours1000 = median;
        if (pages == 10000)
            ours10000 = median;
        std::printf("%-7d %-24s %-24s %s\n", pages, bench::spread(ours, "%.0f").constData(),
                    bench::spread(peer, "%.0f").constData(),
                    peerMedian > 0 ? QString::asprintf("%.2fx", median / peerMedian).toUtf8().constData() : "-");
    }
    if (ours1000 > 0)
        std::printf("10,000 pages take %.1fx the time of 1,000 (linear would be 10)\n", ours10000 / ours1000);
    return 0;
}
