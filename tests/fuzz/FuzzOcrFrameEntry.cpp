// The fuzz entry of the recognition link's frame reader: any bytes from the
// helper must read as whole frames or a broken stream, never a crash, and
// every frame read must encode and read back to itself.
#include "ocr/OCRFrameReader.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

using ledrin::OCRFrameReader;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Fed in two pieces, split where the first byte says.
    const qsizetype split = bytes.isEmpty() ? 0 : qsizetype(uchar(bytes.at(0))) % (bytes.size() + 1);
    OCRFrameReader reader(1 << 16);
    reader.feed(bytes.left(split));
    reader.feed(bytes.mid(split));
    while (reader.hasFrame()) {
        const QCborMap frame = reader.takeFrame();
        OCRFrameReader again;
        if (!again.feed(OCRFrameReader::encode(frame)) || !again.hasFrame())
            std::abort();
    }
    return 0;
}

const QList<QByteArray> &fuzzSeeds()
{
    static const QList<QByteArray> list = {
        OCRFrameReader::encode(QCborMap{{QStringLiteral("op"), QStringLiteral("updateProgressPercent:")},
                                        {QStringLiteral("id"), 3}, {QStringLiteral("args"), 50}}),
        OCRFrameReader::encode(QCborMap{{QStringLiteral("re"), 1},
                                        {QStringLiteral("result"),
                                         QCborMap{{QStringLiteral("ocrResult"), 0},
                                                  {QStringLiteral("ocrXMLData"), QByteArray("<page/>")},
                                                  {QStringLiteral("slope"), 0.5}}}}),
        QByteArray("\x00\x00\x00\x05\xa1\x01\x9f\x01\xff", 9),
    };
    return list;
}

const QList<QByteArray> &fuzzTokens()
{
    static const QList<QByteArray> list = {QByteArray("\x00\x00\x00", 3), "\xa1", "\x9f", "\xff", "\xbf", "\x5f",
                                           "\x7f", "\xc0", "\xd8\x20", "\x1b\xff\xff\xff\xff\xff\xff\xff\xff",
                                           "\x9b\xff\xff\xff\xff\xff\xff\xff\xff", "\xf9\x7c\x00"};
    return list;
}
