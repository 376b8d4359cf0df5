// Saving: a generated document (or FILE: `bench_save [FILE] [RUNS]`),
// unchanged and with one edit (a page turned), as whole processes (open,
// save, write), elapsed and CPU time, min / median / max of the runs, by the
// engine alone and by the application's save path (bench_save_app: the
// document model, page re-wrap and sync, the safe write), against `mutool
// clean` (and `mutool clean -z`, which compresses as our save of a changed
// file does) and `qpdf` on the same files when they are installed.
// `bench_save save IN OUT [edit]` is the engine's side, `bench_save write N
// FILE` writes a generated file. Each side's start is timed in the same
// rounds (an empty program loading Qt Gui, as ours must; `mutool -v`), and
// what each takes beyond its start is compared, split into the time in the
// program and in the kernel.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"

#include "BenchSupport.h"
#include "platform/FileBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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
    const QString application = QFileInfo(self).dir().filePath(QStringLiteral("bench_save_app"));
    const QString toolkitFloor = QFileInfo(self).dir().filePath(QStringLiteral("bench_qt_gui"));
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    // `bench_save [FILE] [RUNS]`: FILE instead of the generated documents.
    const QString only = argc > 1 ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath() : QString();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    std::printf("saving as whole processes: elapsed and CPU ms, min / median / max of the valid runs "
                "(valid of %d)\n", runs);
    std::printf("%-6s %-22s %-24s %-24s %-6s %s\n", "pages", "program", "elapsed ms", "CPU ms", "runs",
                "ratio of medians, ours / it: elapsed (CPU)");
    std::vector<std::pair<QString, QByteArray>> files;
    if (only.isEmpty()) {
        for (int pages : {300, 2000}) {
            const QString path = dir.filePath(QStringLiteral("save-%1.pdf").arg(pages));
            if (bench::runProcess({self, QStringLiteral("write"), QString::number(pages), path}).ms < 0)
                return 1;
            files.push_back({path, QByteArray::number(pages)});
        }
    } else {
        files.push_back({only, "file"});
    }
    for (const auto &[path, name] : files) {
        struct Program {
            const char *name;
            QStringList command;
        };
        // Ours: the engine alone, then the application's whole save path.
        std::vector<Program> programs = {
            {"engine, unchanged", {self, QStringLiteral("save"), path, out}},
            {"engine, one edit", {self, QStringLiteral("save"), path, out, QStringLiteral("edit")}},
            {"app, unchanged", {application, path, out}},
            {"app, one edit", {application, path, out, QStringLiteral("edit")}}};
        const size_t peers = programs.size();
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
        // The starts, timed in the same rounds: the toolkit's floor under
        // ours (Qt Gui, which the engine links) and mutool's own.
        const size_t starts = programs.size();
        const size_t toolkitStart = QFileInfo(toolkitFloor).isExecutable() ? programs.size() : 0;
        if (toolkitStart)
            programs.push_back({"start: Qt Gui", {toolkitFloor}});
        const size_t mutoolStart = !mutool.isEmpty() ? programs.size() : 0;
        if (mutoolStart)
            programs.push_back({"start: mutool -v", {mutool, QStringLiteral("-v")}});
        std::vector<std::vector<double>> cpu(programs.size()), wall(programs.size()), system(programs.size());
        for (int round = 0; round < runs; ++round)
            for (size_t k = 0; k < programs.size(); ++k) {
                const bench::Run run = bench::runProcess(programs[k].command);
                if (run.ms >= 0) {
                    cpu[k].push_back(run.cpuMs);
                    wall[k].push_back(run.ms);
                    system[k].push_back(run.systemMs);
                }
            }
        for (size_t k = 0; k < programs.size(); ++k) {
            QByteArray ratio;
            if (k >= peers && k < starts && bench::median(wall[k]) > 0)
                for (size_t o = 0; o < peers; ++o)
                    ratio += QString::asprintf("%s%s %.2fx (%.2fx)", o ? ", " : "", programs[o].name,
                                               bench::median(wall[o]) / bench::median(wall[k]),
                                               bench::median(cpu[o]) / std::max(0.001, bench::median(cpu[k])))
                                 .toUtf8();
            std::printf("%-6s %-22s %-24s %-24s %-6s %s\n", name.constData(), programs[k].name,
                        bench::spread(wall[k], "%.0f").constData(), bench::spread(cpu[k], "%.0f").constData(),
                        (QByteArray::number(qint64(wall[k].size())) + "/" + QByteArray::number(runs)).constData(),
                        ratio.constData());
        }
        // Beyond each side's start: CPU medians less the start's, and the
        // same for the kernel's part of them.
        if (toolkitStart && mutoolStart && !cpu[toolkitStart].empty() && !cpu[mutoolStart].empty() &&
            !cpu[peers].empty()) {
            const auto beyond = [&](size_t k, size_t start) {
                const double all = bench::median(cpu[k]) - bench::median(cpu[start]);
                const double kernel = bench::median(system[k]) - bench::median(system[start]);
                return std::pair{all, kernel};
            };
            const auto [mutoolAll, mutoolKernel] = beyond(peers, mutoolStart);
            std::printf("%-6s beyond its start, CPU ms (in the program / in the kernel): mutool clean %.1f (%.1f / "
                        "%.1f)\n",
                        name.constData(), mutoolAll, mutoolAll - mutoolKernel, mutoolKernel);
            for (size_t k = 0; k < peers; ++k) {
                const auto [all, kernel] = beyond(k, toolkitStart);
                std::printf("%-6s   %-20s %.1f (%.1f / %.1f): %.2fx mutool clean's (%.2fx / %.2fx)\n",
                            name.constData(), programs[k].name, all, all - kernel, kernel,
                            all / std::max(0.001, mutoolAll), (all - kernel) / std::max(0.001, mutoolAll - mutoolKernel),
                            kernel / std::max(0.001, mutoolKernel));
            }
        }
        std::fflush(stdout);
    }
    return 0;
}
