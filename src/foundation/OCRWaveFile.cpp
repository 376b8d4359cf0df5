/*
 * Turns the bytes of a RIFF/WAVE file into samples for audio output. The chunks are walked until
 * both a format and a data chunk are found, then the format is checked, and only then are the
 * samples cut to whole frames and converted. Any failure returns a default object, whose isValid()
 * is false. Reading from a path only loads the bytes and passes them on.
 */
#include "foundation/OCRWaveFile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace ledrin {

namespace {

constexpr quint16 FormatPCM = 1;
constexpr quint16 FormatExtensible = 0xFFFE;

// Does no bounds check: the caller must know that the bytes from `at` on exist.
quint16 u16(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 u32(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

} // namespace

OCRWaveFile OCRWaveFile::fromData(const QByteArray &data)
{
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return {};
    OCRWaveFile wave;
    int blockAlign = 0;
    bool haveFormat = false;
    QByteArray pcm;
    bool haveData = false;
    qsizetype at = 12;
    while (at + 8 <= data.size()) {
        const QByteArray id = data.mid(at, 4);
        const qsizetype size = u32(data, at + 4);
        const qsizetype body = at + 8;
        // A chunk running past the end is cut at the end (a file cut short
        // keeps what it has).
        const qsizetype available = std::min(size, data.size() - body);
        if (id == "fmt ") {
            // The fields read below reach up to byte 15 of the chunk, so a shorter one cannot be
            // used.
            if (available < 16)
                return {};
            quint16 format = u16(data, body);
            // An extensible header holds the real format code in the first two bytes of its
            // subformat, 24 bytes into the chunk.
            if (format == FormatExtensible && available >= 26)
                format = u16(data, body + 24);
            if (format != FormatPCM)
                return {};
            wave.channels = u16(data, body + 2);
            wave.rate = u32(data, body + 4);
            blockAlign = u16(data, body + 12);
            wave.bitsPerSample = u16(data, body + 14);
            haveFormat = true;
        } else if (id == "data") {
            pcm = data.mid(body, available);
            haveData = true;
        }
        // The two chunks may come in either order; nothing after the second is looked at.
        if (haveFormat && haveData)
            break;
        // Chunks are padded to an even length that the size field leaves out: after a size of 5
        // the next chunk starts 6 bytes past the body.
        at = body + size + (size & 1);
        if (at < body) // overflow of a silly size
            break;
    }
    const int bits = wave.bitsPerSample;
    // The frame size must agree with the other fields, as 6 bytes do for 2 channels of 24 bits.
    // Passing this also makes blockAlign at least 1, which the remainder below needs.
    if (!haveFormat || !haveData || wave.channels < 1 || wave.channels > 8 || wave.rate < 1 || wave.rate > 768000
        || (bits != 8 && bits != 16 && bits != 24 && bits != 32) || blockAlign != wave.channels * bits / 8)
        return {};
    // Drops an incomplete last frame: 10 bytes with 4-byte frames become 8.
    pcm.truncate(pcm.size() - pcm.size() % blockAlign);
    const int width = bits / 8;
    char *p = pcm.data();
    if (width == 1) {
        // WAV's 8-bit samples are unsigned.
        for (qsizetype i = 0; i < pcm.size(); ++i)
            p[i] = char(uchar(p[i]) ^ 0x80);
    } else {
        // Reverses each sample from little-endian to big-endian, so the bytes 34 12 become 12 34.
        for (qsizetype i = 0; i + width <= pcm.size(); i += width)
            std::reverse(p + i, p + i + width);
    }
    wave.samples = pcm;
    return wave;
}

OCRWaveFile OCRWaveFile::fromFile(const QString &path)
{
    QFile file(path);
    // Sounds are short: anything bigger is not one of ours.
    constexpr qint64 MaxBytes = 64 * 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxBytes)
        return {};
    return fromData(file.readAll());
}

} // namespace ledrin
