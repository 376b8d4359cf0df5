// Process start to main: each program is started with a preloaded library
// that ends it where main would begin (exit_at_main.c), so the figure is the
// loader's work (mapping, relocating, initialisers) alone. Runs of the
// programs alternate; wall time, CPU time and page faults per run.
//
//   bench_loader [RUNS]               ledrinpro and bench_qt_window (an empty
//                                     Qt Widgets program) of this build
//   bench_loader RUNS PROGRAM...      the programs named, the first as base
#include "BenchSupport.h"

#include <QFileInfo>

#include <cstdio>

namespace {

struct Figures {
    std::vector<double> ms, cpuMs, faults;
    int failed = 0;
};

void runOnce(const QString &program, Figures &figures)
{
    const qint64 start = bench::monotonicNs();
    const pid_t pid = bench::startProcess({program});
    int status = 0;
    rusage usage {};
    if (!pid || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ++figures.failed;
        return;
    }
    figures.ms.push_back(double(bench::monotonicNs() - start) / 1e6);
    figures.cpuMs.push_back(double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
                            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
    figures.faults.push_back(double(usage.ru_minflt + usage.ru_majflt));
}

} // namespace

int main(int argc, char **argv)
{
    // Only the programs started get the library; this one is running already.
    setenv("LD_PRELOAD", LEDRIN_EXIT_AT_MAIN, 1);
    const QString bin = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) | 1 : 21;
    QStringList programs;
    for (int i = 2; i < argc; ++i)
        programs.append(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath());
    if (programs.isEmpty())
        programs = {bin + QStringLiteral("/bench_qt_window"), bin + QStringLiteral("/ledrinpro")};

    std::vector<Figures> figures(programs.size());
    for (int run = 0; run < runs; ++run)
        for (int i = 0; i < programs.size(); ++i)
            runOnce(programs[i], figures[i]);

    printf("process start to main (min / median / max of %d alternating runs; LD_PRELOAD %s)\n", runs,
           LEDRIN_EXIT_AT_MAIN);
    for (int i = 0; i < programs.size(); ++i) {
        const Figures &f = figures[i];
        printf("%s\n  wall %s ms, CPU %s ms, page faults %s (%zu of %d runs)\n", qPrintable(programs[i]),
               bench::spread(f.ms, "%.2f").constData(), bench::spread(f.cpuMs, "%.2f").constData(),
               bench::spread(f.faults, "%.0f").constData(), f.ms.size(), runs);
        if (i > 0 && !figures[0].ms.empty() && !f.ms.empty())
            printf("  / the first: wall %.2fx, CPU %.2fx, page faults %.2fx\n",
                   bench::median(f.ms) / bench::median(figures[0].ms),
                   bench::median(f.cpuMs) / bench::median(figures[0].cpuMs),
                   bench::median(f.faults) / bench::median(figures[0].faults));
    }
    return 0;
}
