/*
 * Feeds inputs one at a time to whichever fuzz entry is linked in, through the two LLVMFuzzer
 * functions. replayMain sets the entry up once, then runs either the paths given as arguments, or
 * the corpus folders, the seeds with their mutants and last the large seeds. Each input passes
 * through run, which ignores the entry's result: a failure shows by the process ending, so the
 * closing count is printed only when nothing aborted.
 */
#include "FuzzReplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fuzzreplay {

namespace {

void run(const QByteArray &bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

// Runs a file, or every file of a folder; answers how many ran.
int runPath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        int count = 0;
        const QStringList names = QDir(path).entryList(QDir::Files, QDir::Name);
        for (const QString &name : names)
            count += runPath(QDir(path).filePath(name));
        return count;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // A .b64 file holds a whole corpus, one input per line.
    if (path.endsWith(QLatin1String(".b64"))) {
        int count = 0;
        // Empty lines, such as the one split leaves after a final newline, are skipped, so this
        // format cannot hold an empty input.
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty()) {
                run(QByteArray::fromBase64(line));
                ++count;
            }
        return count;
    }
    run(file.readAll());
    return 1;
}

// A small fixed generator, so every run tries the same inputs.
uint32_t next(uint32_t &state)
{
    // The state must start non-zero: these shifts and xors turn zero into zero for good.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Makes one to eight edits on its own copy of the bytes. Each draw advances the caller's state, so
// adding or reordering one changes the mutants that follow.
QByteArray mutate(QByteArray bytes, uint32_t &state, const QList<QByteArray> &tokens)
{
    const int edits = 1 + int(next(state) % 8);
    for (int i = 0; i < edits; ++i) {
        const qsizetype at = bytes.isEmpty() ? 0 : qsizetype(next(state) % uint32_t(bytes.size()));
        switch (next(state) % 4) {
        case 0:
            if (!tokens.isEmpty())
                bytes.insert(at, tokens[qsizetype(next(state) % uint32_t(tokens.size()))]);
            break;
        case 1: if (!bytes.isEmpty()) bytes[at] = char(next(state)); break;
        case 2: bytes.remove(at, qsizetype(next(state) % 8)); break;
        // Repeats up to 31 bytes in place, fewer near the end, where mid cuts the piece short.
        case 3: bytes.insert(at, bytes.mid(at, qsizetype(next(state) % 32))); break;
        }
    }
    return bytes;
}

} // namespace

int replayMain(int argc, char **argv, const Plan &plan)
{
    // "--write-seeds DIR" writes the built-in seeds as a starting corpus.
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        QDir().mkpath(QString::fromLocal8Bit(argv[2]));
        for (qsizetype i = 0; i < plan.seeds.size(); ++i) {
            QFile file(QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("seed-%1").arg(i)));
            if (!file.open(QIODevice::WriteOnly) || file.write(plan.seeds[i]) != plan.seeds[i].size())
                return 1;
        }
        return 0;
    }
    // "--corpus DIR": that folder, then the seeds and their mutations.
    QStringList corpusFolders = plan.corpusFolders;
    if (argc == 3 && std::strcmp(argv[1], "--corpus") == 0) {
        corpusFolders << QString::fromLocal8Bit(argv[2]);
        // Without this the option and its folder would be run as paths below.
        argc = 1;
    }
    LLVMFuzzerInitialize(&argc, &argv);
    int count = 0;
    if (argc > 1) {
        for (int i = 1; i < argc; ++i)
            count += runPath(QString::fromLocal8Bit(argv[i]));
        std::printf("%d passed, 0 failed\n", count);
        return 0;
    }
    for (const QString &folder : corpusFolders)
        count += runPath(folder);
    uint32_t state = 0x9E3779B9u;
    for (const QByteArray &seed : plan.seeds) {
        run(seed);
        ++count;
        QByteArray current = seed;
        for (int i = 0; i < plan.mutationsPerSeed; ++i, ++count) {
            // Edits pile up for 50 rounds, then start from the seed again: 400 mutations make
            // eight chains, begun at i = 0, 50 and so on to 350.
            current = mutate(i % 50 == 0 ? seed : current, state, plan.tokens);
            // An oversized mutant is not run; the seed runs in its place and still counts.
            if (current.size() > plan.maxSize)
                current = seed;
            run(current);
        }
    }
    for (const QByteArray &seed : plan.largeSeeds) {
        run(seed);
        ++count;
    }
    std::printf("%d passed, 0 failed\n", count);
    return 0;
}

} // namespace fuzzreplay
