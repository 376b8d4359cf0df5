/*
 * Tests a reader that turns a byte stream into CBOR maps, each sent as a four-byte big-endian
 * length followed by its body. Bytes go in through feed, and hasFrame is asked before takeFrame
 * removes the oldest map. Valid streams come from the reader's own encode, while bad ones are
 * built by hand from header and framed, so the length and body can disagree with the format.
 */
#include "ocr/OCRFrameReader.h"

#include <QCborArray>
#include <QtEndian>

#include <gtest/gtest.h>

using ledrin::OCRFrameReader;

namespace {

QByteArray header(quint32 length)
{
    QByteArray h(4, Qt::Uninitialized);
    qToBigEndian<quint32>(length, h.data());
    return h;
}

QByteArray framed(const QByteArray &body)
{
    return header(quint32(body.size())) + body;
}

const QCborMap sample{{QStringLiteral("op"), QStringLiteral("isCanceled")}, {QStringLiteral("id"), 3}};

} // namespace

TEST(OCRFrameReader, ReadsFramesWhateverTheChunking)
{
    const QByteArray two = OCRFrameReader::encode(sample) + OCRFrameReader::encode(QCborMap{{1, 2}});
    OCRFrameReader whole;
    ASSERT_TRUE(whole.feed(two));
    ASSERT_TRUE(whole.hasFrame());
    EXPECT_EQ(whole.takeFrame(), sample);
    ASSERT_TRUE(whole.hasFrame());
    EXPECT_EQ(whole.takeFrame(), (QCborMap{{1, 2}}));
    EXPECT_FALSE(whole.hasFrame());

    OCRFrameReader bytewise;
    int frames = 0;
    for (char c : two) {
        // One byte per call splits both the length prefix and the body, so the reader has to keep
        // partial input between calls.
        ASSERT_TRUE(bytewise.feed(QByteArray(1, c)));
        while (bytewise.hasFrame()) {
            bytewise.takeFrame();
            ++frames;
        }
    }
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(bytewise.pendingBytes(), 0);
}

TEST(OCRFrameReader, RefusesHostileFrames)
{
    const QByteArray map = QCborValue(sample).toCbor();
    // The literals below pass explicit sizes because a body may hold a zero byte, as the last one
    // does.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"zero length", header(0)},
        {"longer than the cap, refused before its bytes arrive", header(1025)},
        {"length 2^32-1", header(0xffffffffu)},
        {"malformed CBOR", framed(QByteArray("\xff\xff\xff\xff", 4))},
        {"an array, not a map", framed(QCborValue(QCborArray{1, 2}).toCbor())},
        {"bytes after the map", framed(map + QByteArray("\x01", 1))},
        {"map cut short", framed(map.left(map.size() - 2))},
        {"array claiming 2^64-1 elements", framed(QByteArray("\xa1\x01\x9b\xff\xff\xff\xff\xff\xff\xff\xff", 11))},
        {"byte string claiming 4 GB", framed(QByteArray("\xa1\x01\x5a\xff\xff\xff\xff\x00", 8))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With a cap of 1024, a declared length of 1025 is the smallest that is too long.
        OCRFrameReader reader(1024);
        EXPECT_FALSE(reader.feed(c.bytes));
        EXPECT_TRUE(reader.failed());
        EXPECT_FALSE(reader.hasFrame());
        // A broken stream stays broken, even for a good frame after it.
        EXPECT_FALSE(reader.feed(OCRFrameReader::encode(sample)));
        EXPECT_FALSE(reader.hasFrame());
    }
}

TEST(OCRFrameReader, DeepNestingWithinTheCapDoesNotCrash)
{
    // A map of one pair whose key is 1; its value is 100000 one-element arrays, each inside the
    // last, around a 0.
    QByteArray body("\xa1\x01", 2);
    for (int i = 0; i < 100000; ++i)
        body += char(0x81);
    body += char(0x00);
    OCRFrameReader reader;
    reader.feed(framed(body));
    // Either outcome passes: the decoder may refuse the depth or accept it, but must return.
    EXPECT_TRUE(reader.failed() || reader.hasFrame());
}
