// Runs a fuzz entry without libFuzzer: over the files named on the command
// line, or else over built-in seeds and a fixed series of mutations of them.
#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Given by each fuzz entry: inputs to start from and tokens worth inserting.
const QList<QByteArray> &fuzzSeeds();
const QList<QByteArray> &fuzzTokens();

namespace {

void run(const QByteArray &bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

// A small fixed generator, so every run tries the same inputs.
uint32_t next(uint32_t &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

QByteArray mutate(QByteArray bytes, uint32_t &state)
{
    const int edits = 1 + int(next(state) % 8);
    for (int i = 0; i < edits; ++i) {
        const qsizetype at = bytes.isEmpty() ? 0 : qsizetype(next(state) % uint32_t(bytes.size()));
        switch (next(state) % 4) {
        case 0: bytes.insert(at, fuzzTokens()[qsizetype(next(state) % uint32_t(fuzzTokens().size()))]); break;
        case 1: if (!bytes.isEmpty()) bytes[at] = char(next(state)); break;
        case 2: bytes.remove(at, qsizetype(next(state) % 8)); break;
        case 3: bytes.insert(at, bytes.mid(at, qsizetype(next(state) % 32))); break;
        }
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            QFile file(QString::fromLocal8Bit(argv[i]));
            if (!file.open(QIODevice::ReadOnly))
                return 1;
            // A .b64 file holds a whole corpus, one input per line.
            if (file.fileName().endsWith(QLatin1String(".b64"))) {
                int count = 0;
                for (const QByteArray &line : file.readAll().split('\n'))
                    if (!line.isEmpty()) {
                        run(QByteArray::fromBase64(line));
                        ++count;
                    }
                std::printf("%d corpus inputs passed\n", count);
            } else {
                run(file.readAll());
            }
        }
        return 0;
    }
    uint32_t state = 0x9E3779B9u;
    int count = 0;
    for (const QByteArray &seed : fuzzSeeds()) {
        run(seed);
        QByteArray current = seed;
        for (int i = 0; i < 3000; ++i, ++count) {
            current = mutate(i % 50 == 0 ? seed : current, state);
            if (current.size() > 8192)
                current = seed;
            run(current);
        }
    }
    std::printf("%d passed, 0 failed\n", count + int(fuzzSeeds().size()));
    return 0;
}
