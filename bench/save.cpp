// Saving: the engine's save of a generated document, unchanged and with one
// edit (a page turned), as whole processes (open, save, write), CPU time
// min / median / max of 3 runs, against `mutool clean` (and `mutool clean
// -z`, which compresses as our save of a changed file does) and `qpdf` on the same files when
// they are installed. `bench_save save IN OUT [edit]` is our
// side, `bench_save write N FILE` writes a generated file.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"

#include "BenchSupport.h"
#include "platform/FileBytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {
int save(const QString &in, const QString &out, bool edit)
{
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // Read as the application reads a file it opens.
    auto doc = KWPDFDocument::initWithData(platform::readAllOfFile(file));
    if (!doc || doc->pageCount() < 1)
        return 1;
    if (edit && !doc->pageAtIndex(0)->setRotationAngle(90))
        return 1;
    return doc->writeToURL(out) ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "save") {
        QCoreApplication app(argc, argv);
        return save(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                    argc == 5 && QByteArray(argv[4]) == "edit");
    }
    if (argc == 4 && QByteArray(argv[1]) == "write")
        return bench::writeGenerated(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    std::printf("saving generated documents as whole processes, CPU ms (min / median / max of 3 runs)\n");
    std::printf("%-6s %-20s %-24s %s\n", "pages", "program", "CPU ms", "ratio (median, ours / it)");
    for (int pages : {300, 2000}) {
        const QString path = dir.filePath(QStringLiteral("save-%1.pdf").arg(pages));
        if (bench::runProcess({self, QStringLiteral("write"), QString::number(pages), path}).ms < 0)
            return 1;
        struct Program {
            const char *name;
            QStringList command;
        };
        std::vector<Program> programs = {{"ours, unchanged", {self, QStringLiteral("save"), path, out}},
                                         {"ours, one edit", {self, QStringLiteral("save"), path, out,
                                                             QStringLiteral("edit")}}};
        if (!mutool.isEmpty()) {
            programs.push_back({"mutool clean", {mutool, QStringLiteral("clean"), path, out}});
            // An unchanged file is written from its own bytes; a changed one
            // is written anew with the streams the file stored uncompressed
            // compressed (a tenth of the size on these files). Plain `mutool
            // clean` never compresses; `-z` does what our changed save does.
            programs.push_back({"mutool clean -z", {mutool, QStringLiteral("clean"), QStringLiteral("-z"), path, out}});
        }
        if (!qpdf.isEmpty())
            programs.push_back({"qpdf", {qpdf, path, out}});
        std::vector<std::vector<double>> cpu(programs.size());
        for (int round = 0; round < 3; ++round)
            for (size_t k = 0; k < programs.size(); ++k) {
                const bench::Run run = bench::runProcess(programs[k].command);
                if (run.ms >= 0)
                    cpu[k].push_back(run.cpuMs);
            }
        for (size_t k = 0; k < programs.size(); ++k) {
            QByteArray ratio;
            if (k >= 2 && bench::median(cpu[k]) > 0)
                ratio = QString::asprintf("unchanged %.2fx, one edit %.2fx", bench::median(cpu[0]) / bench::median(cpu[k]),
                                          bench::median(cpu[1]) / bench::median(cpu[k]))
                            .toUtf8();
            std::printf("%-6d %-20s %-24s %s\n", pages, programs[k].name, bench::spread(cpu[k], "%.0f").constData(),
                        ratio.constData());
        }
    }
    return 0;
}
