#pragma once
// What the benchmarks share: the documents they generate (lines of kerned
// text the way office suites write them, any number of pages, in a flat page
// tree) and whole-process runs of peer programs with their peak memory.
#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace bench {

// The machine's load averages, printed before a run: figures of a busy
// machine are read as such.
inline void printLoad()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("  load %s\n", load.readAll().trimmed().constData());
}

// A process's resident memory in MB (0 when it cannot be read).
inline double residentMB(pid_t pid = getpid())
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Now on the monotonic clock in nanoseconds: the same clock in every
// process, so a launcher's time can be handed to the program it starts.
inline qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The processor time of the whole process (all its threads) so far.
inline qint64 processCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// `lines` lines of `wordsPerLine` words at `size` points a page; a
// `rareWord` ends the first line of every hundredth page.
// Objects of a generated file, numbered from 1 as they are added; object 1
// is the catalog and 2 the flat page tree, written last.
struct ObjectWriter {
    QByteArray pdf = "%PDF-1.7\n";
    std::vector<qint64> offsets;
    ObjectWriter()
    {
        add("<< /Type /Catalog /Pages 2 0 R >>");
        add("");   // the page tree, written last
    }
    int add(const QByteArray &body)
    {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qint64(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
        return int(offsets.size());
    }
    QByteArray finish(int pages, const QByteArray &kids)
    {
        // The page tree takes object 2's place: rewrite it at the end and
        // point the cross-reference table there.
        offsets[1] = pdf.size();
        pdf += "2 0 obj\n<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids +
               "] >>\nendobj\n";
        const qint64 xref = pdf.size();
        pdf += "xref\n0 " + QByteArray::number(qint64(offsets.size()) + 1) + "\n0000000000 65535 f \n";
        for (qint64 o : offsets)
            pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + QByteArray::number(qint64(offsets.size()) + 1) +
               " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return pdf;
    }
};

inline QByteArray officeStyleDocument(int pages, int lines = 45, int wordsPerLine = 12, int size = 11,
                                      const QByteArray &rareWord = {})
{
    ObjectWriter out;
    auto add = [&](const QByteArray &body) { return out.add(body); };
    add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray words[] = {"Lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit,",
                                "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore"};
    QByteArray kids;
    for (int p = 0; p < pages; ++p) {
        QByteArray content = "q 0.1 0 0 0.1 0 0 cm q 10 0 0 10 0 0 cm BT\n";
        const int leading = std::max(1, 675 / lines);
        for (int line = 0; line < lines; ++line) {
            content += "1 0 0 1 72 " + QByteArray::number(740 - line * leading) + " Tm /F1 " +
                       QByteArray::number(size) + " Tf [";
            for (int w = 0; w < wordsPerLine; ++w) {
                const QByteArray &word = !rareWord.isEmpty() && p % 100 == 0 && line == 0 && w == wordsPerLine - 1
                                             ? rareWord
                                             : words[(p + line + w) % 15];
                content += '(' + word.left(word.size() / 2) + ")-3(" + word.mid(word.size() / 2) + ") ";
            }
            content += "] TJ\n";
        }
        content += "ET Q Q\n";
        const int stream = add("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                               "\nendstream");
        const int page = add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                             ">> >> /Contents " + QByteArray::number(stream) + " 0 R >>");
        kids += QByteArray::number(page) + " 0 R ";
    }
    return out.finish(pages, kids);
}

// Pages each filled with a photograph: a `width` x `height` RGB JPEG of its
// own (eight distinct pictures, each page holding its own image object), as
// scanned or photo-book documents are; a caption in Helvetica below it.
inline QByteArray photoDocument(int pages, int width = 2000, int height = 1500)
{
    std::vector<QByteArray> jpegs;
    for (int i = 0; i < 8; ++i) {
        QImage image(width, height, QImage::Format_RGB32);
        // Smooth shapes with fine grain, so the JPEG is as costly to decode
        // as a photograph's.
        quint32 grain = 12345u + quint32(i);
        for (int y = 0; y < height; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                grain = grain * 1664525u + 1013904223u;
                const int n = int(grain >> 28) - 8;
                row[x] = qRgb(std::clamp(int(128 + 100 * std::sin((x + i * 300) / 140.0)) + n, 0, 255),
                              std::clamp(int(128 + 100 * std::cos((y + i * 170) / 90.0)) + n, 0, 255),
                              std::clamp((x + y + i * 40) % 256 + n, 0, 255));
            }
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        if (!writer.write(image))
            return {};
        jpegs.push_back(jpeg);
    }
    ObjectWriter out;
    const int font = out.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QByteArray kids;
    for (int p = 0; p < pages; ++p) {
        const QByteArray &jpeg = jpegs[size_t(p % 8)];
        const int image = out.add("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(width) +
                                  " /Height " + QByteArray::number(height) +
                                  " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                                  QByteArray::number(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream");
        const QByteArray content = "q 540 0 0 405 36 340 cm /Im0 Do Q BT /F1 12 Tf 36 310 Td (Photograph " +
                                   QByteArray::number(p + 1) + ") Tj ET\n";
        const int stream = out.add("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" +
                                   content + "\nendstream");
        const int page = out.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                                 QByteArray::number(font) + " 0 R >> /XObject << /Im0 " + QByteArray::number(image) +
                                 " 0 R >> >> /Contents " + QByteArray::number(stream) + " 0 R >>");
        kids += QByteArray::number(page) + " 0 R ";
    }
    return out.finish(pages, kids);
}

// One run of a program: wall and CPU (user and system) milliseconds and its
// peak memory in MB; a negative time when it could not be started or failed.
struct Run {
    double ms = -1;
    double cpuMs = 0;
    double systemMs = 0; // the part of cpuMs spent in the kernel
    double peakMB = 0;
};

// Starts `command` with its output thrown away, or written to `output`
// when named; answers its process id, or 0 when it could not be started.
inline pid_t startProcess(const QStringList &command, const QString &output = {})
{
    std::vector<QByteArray> args;
    for (const QString &a : command)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = output.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(output);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline Run runProcess(const QStringList &command, const QString &output = {})
{
    QElapsedTimer timer;
    timer.start();
    Run run;
    if (const pid_t pid = startProcess(command, output)) {
        int status = 0;
        rusage usage {};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            run.ms = double(timer.nsecsElapsed()) / 1e6;
            run.peakMB = double(usage.ru_maxrss) / 1024.0;
            run.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
            run.systemMs = double(usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_stime.tv_usec) / 1e3;
        }
    }
    return run;
}

// "min / median / max" of a figure over runs.
inline QByteArray spread(std::vector<double> v, const char *format)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return "-";
    return (QString::asprintf(format, v.front()) + QStringLiteral(" / ") +
            QString::asprintf(format, v[v.size() / 2]) + QStringLiteral(" / ") + QString::asprintf(format, v.back()))
        .toUtf8();
}

// `PROGRAM write N FILE`: writes a generated N-page document, to time or
// profile by hand, or from a child so the parent stays small.
inline int writeGenerated(const char *pages, const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::WriteOnly) && file.write(officeStyleDocument(atoi(pages))) > 0 ? 0 : 1;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace bench
