// Saving: a generated document (or FILE: `bench_save [FILE] [RUNS]`),
// unchanged and with one edit (the first page turned), as whole processes
// (open, save, write), elapsed and CPU time, min / median / max of the runs,
// by the engine alone and by the application's save path (bench_save_app:
// the document model, page re-wrap and sync, the safe write). Each is
// compared with a peer doing the same work: an unchanged file with `mutool
// clean` (and `mutool clean -z`, `qpdf`), an edited one with MuPDF making
// the same edit and saving it as an incremental update appended to the
// file, as ours does (`mutool run`), and rewriting the whole file. Each
// side's start is timed in the same rounds (an empty program loading Qt Gui,
// as ours must; `mutool -v`; `mutool run` of an empty script), and what each
// takes beyond its start is compared, split into the time in the program
// and in the kernel. `bench_save save IN OUT [edit]` is the engine's side,
// `bench_save write N FILE` writes a generated file.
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
                "ratio of medians, ours doing the same work / it: elapsed (CPU)");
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
    // MuPDF's side of one edit: the first page turned, saved as an update
    // appended to the file ("incremental") or as the whole file written anew.
    const QString turn = dir.filePath(QStringLiteral("turn.js"));
    const QString empty = dir.filePath(QStringLiteral("empty.js"));
    {
        QFile script(turn), nothing(empty);
        if (!script.open(QIODevice::WriteOnly) ||
            script.write("var doc = new PDFDocument(scriptArgs[0]);\n"
                         "doc.findPage(0).Rotate = 90;\n"
                         "doc.save(scriptArgs[1], scriptArgs[2] || \"\");\n") <= 0 ||
            !nothing.open(QIODevice::WriteOnly))
            return 1;
    }
    for (const auto &[path, name] : files) {
        // What a program does: saves an unchanged file, saves one edit, or
        // is a start only (the others' start is compared by `start`).
        enum Work { Unchanged, Edit, Start };
        struct Program {
            const char *name;
            QStringList command;
            Work work;
            bool ours = false;
            int start = -1; // the program timing this one's start
        };
        std::vector<Program> programs;
        const int toolkitStart = QFileInfo(toolkitFloor).isExecutable() ? 0 : -1;
        if (toolkitStart == 0)
            programs.push_back({"start: Qt Gui", {toolkitFloor}, Start});
        const int mutoolStart = !mutool.isEmpty() ? int(programs.size()) : -1;
        const int runStart = mutoolStart < 0 ? -1 : mutoolStart + 1;
        if (!mutool.isEmpty()) {
            programs.push_back({"start: mutool -v", {mutool, QStringLiteral("-v")}, Start});
            programs.push_back({"start: mutool run", {mutool, QStringLiteral("run"), empty}, Start});
        }
        // Ours: the engine alone, then the application's whole save path.
        programs.push_back({"engine, unchanged", {self, QStringLiteral("save"), path, out}, Unchanged, true, toolkitStart});
        programs.push_back({"engine, one edit", {self, QStringLiteral("save"), path, out, QStringLiteral("edit")}, Edit,
                            true, toolkitStart});
        programs.push_back({"app, unchanged", {application, path, out}, Unchanged, true, toolkitStart});
        programs.push_back({"app, one edit", {application, path, out, QStringLiteral("edit")}, Edit, true, toolkitStart});
        if (!mutool.isEmpty()) {
            programs.push_back({"mutool clean", {mutool, QStringLiteral("clean"), path, out}, Unchanged, false, mutoolStart});
            // An unchanged file is written from its own bytes; `-z`
            // compresses the streams the file stored uncompressed.
            programs.push_back({"mutool clean -z", {mutool, QStringLiteral("clean"), QStringLiteral("-z"), path, out},
                                Unchanged, false, mutoolStart});
            programs.push_back({"mutool, edit appended", {mutool, QStringLiteral("run"), turn, path, out,
                                                          QStringLiteral("incremental")},
                                Edit, false, runStart});
            programs.push_back({"mutool, edit rewritten", {mutool, QStringLiteral("run"), turn, path, out}, Edit,
                                false, runStart});
        }
        if (!qpdf.isEmpty())
            programs.push_back({"qpdf", {qpdf, path, out}, Unchanged});
        std::vector<std::vector<double>> cpu(programs.size()), wall(programs.size()), system(programs.size());
        for (int round = 0; round < runs; ++round)
            for (size_t k = 0; k < programs.size(); ++k) {
                // Alternate the order, so a machine's drift reaches all alike.
                const size_t at = round % 2 ? programs.size() - 1 - k : k;
                const bench::Run run = bench::runProcess(programs[at].command);
                if (run.ms >= 0) {
                    cpu[at].push_back(run.cpuMs);
                    wall[at].push_back(run.ms);
                    system[at].push_back(run.systemMs);
                }
            }
        using bench::median;
        for (size_t k = 0; k < programs.size(); ++k) {
            // A peer's row: each of ours doing the same work, against it.
            QByteArray ratio;
            if (!programs[k].ours && programs[k].work != Start && !wall[k].empty()) {
                for (size_t o = 0; o < programs.size(); ++o)
                    if (programs[o].ours && programs[o].work == programs[k].work && !wall[o].empty())
                        ratio += QString::asprintf("%s%s %.2fx (%.2fx)", ratio.isEmpty() ? "" : ", ", programs[o].name,
                                                   median(wall[o]) / median(wall[k]),
                                                   median(cpu[o]) / std::max(0.001, median(cpu[k])))
                                     .toUtf8();
            }
            std::printf("%-6s %-22s %-24s %-24s %-6s %s\n", name.constData(), programs[k].name,
                        bench::spread(wall[k], "%.0f").constData(), bench::spread(cpu[k], "%.0f").constData(),
                        (QByteArray::number(qint64(wall[k].size())) + "/" + QByteArray::number(runs)).constData(),
                        ratio.constData());
        }
        // Beyond each side's start: CPU medians less the start's, and the
        // same for the kernel's part of them; ours against each peer doing
        // the same work.
        const auto beyond = [&](size_t k) {
            const int start = programs[k].start;
            if (start < 0 || cpu[k].empty() || cpu[size_t(start)].empty())
                return std::pair{-1.0, 0.0};
            return std::pair{median(cpu[k]) - median(cpu[size_t(start)]),
                             median(system[k]) - median(system[size_t(start)])};
        };
        // A ratio to a part a run's spread left at or below nothing says nothing.
        const auto part = [](double ours, double peer) {
            return peer > 0.05 ? QByteArray::number(ours / peer, 'f', 2) + 'x' : QByteArray("-");
        };
        std::printf("%-6s beyond its start, CPU ms (in the program / in the kernel)\n", name.constData());
        for (size_t k = 0; k < programs.size(); ++k) {
            const auto [all, kernel] = beyond(k);
            if (programs[k].work == Start || all < 0)
                continue;
            QByteArray ratio;
            if (programs[k].ours) {
                for (size_t o = 0; o < programs.size(); ++o)
                    if (const auto [peerAll, peerKernel] = beyond(o);
                        !programs[o].ours && programs[o].work == programs[k].work && peerAll >= 0 && o != k)
                        ratio += "; " + part(all, peerAll) + ' ' + programs[o].name + "'s (" +
                                 part(all - kernel, peerAll - peerKernel) + " / " + part(kernel, peerKernel) + ')';
            }
            std::printf("%-6s   %-22s %.1f (%.1f / %.1f)%s\n", name.constData(), programs[k].name, all, all - kernel,
                        kernel, ratio.constData());
        }
        std::fflush(stdout);
    }
    return 0;
}
