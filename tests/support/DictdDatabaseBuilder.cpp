/*
 * Writes a small dictionary as an index and a text file, the text plain, as ordinary gzip or as
 * gzip with a table of chunk sizes. The index and the text are both made by walking the entries in
 * the same order, which is what makes the offsets match. Offsets and lengths count uncompressed
 * bytes, whatever the kind.
 */
#include "support/DictdDatabaseBuilder.h"
#include "support/TestSupport.h"

#include <zlib.h>

namespace ledrintest {

namespace {

void appendLittleEndian16(QByteArray &out, int value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void appendLittleEndian32(QByteArray &out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += char((value >> shift) & 0xFF);
}

} // namespace

// Digits come out lowest first and are prepended, without padding: 100 is 1 * 64 + 36, giving
// "Bk". The loop runs at least once so that 0 gives "A". The value must not be negative, as the
// remainder indexes the table.
QByteArray dictdNumber(qint64 value)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray out;
    do {
        out.prepend(digits[value % 64]);
        value /= 64;
    } while (value > 0);
    return out;
}

QByteArray DictdDatabase::compressedText() const
{
    QByteArray text;
    for (const Entry &entry : entries)
        text += entry.text;
    if (kind == Text::Plain)
        return text;
    // Negative window bits ask zlib for raw deflate data; the gzip header and trailer are put
    // around it by hand below.
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray data;
    std::vector<int> chunkSizes;
    const int step = kind == Text::Dictzip ? chunkLength : int(text.size());
    // With chunks of 64, a text of 150 bytes is cut into 64, 64 and 22. An empty text still gets
    // one pass, because the stream needs its final block.
    for (qsizetype at = 0; at < text.size() || (at == 0 && text.isEmpty()); at += step) {
        const QByteArray chunk = text.mid(at, step);
        const bool last = at + step >= text.size();
        QByteArray out(int(deflateBound(&zs, uLong(chunk.size()))) + 64, '\0');
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
        zs.avail_in = uInt(chunk.size());
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        // A full flush ends the chunk on a byte boundary and forgets earlier data, so a reader can
        // start inflating at any chunk. Only the last one finishes the stream.
        deflate(&zs, last ? Z_FINISH : Z_FULL_FLUSH);
        out.truncate(out.size() - qsizetype(zs.avail_out));
        chunkSizes.push_back(int(out.size()));
        data += out;
        if (last)
            break;
    }
    deflateEnd(&zs);

    QByteArray header("\x1f\x8b\x08", 3);
    if (kind == Text::Dictzip) {
        header += char(0x04); // an extra field
        header.append("\0\0\0\0\x02\x03", 6);
        QByteArray ra;
        // The table holds a version, the chunk length, the chunk count and then the sizes, all 16
        // bits wide, so none may exceed 65535. Three chunks make 12 bytes here and 16 for the
        // whole extra field.
        appendLittleEndian16(ra, 1);
        appendLittleEndian16(ra, chunkLength);
        appendLittleEndian16(ra, int(chunkSizes.size()));
        for (int size : chunkSizes)
            appendLittleEndian16(ra, size);
        QByteArray extra("RA");
        appendLittleEndian16(extra, int(ra.size()));
        extra += ra;
        appendLittleEndian16(header, int(extra.size()));
        header += extra;
    } else {
        header += char(0x08); // a file name
        header.append("\0\0\0\0\x02\x03", 6);
        // The length of 10 takes in the zero byte that ends the file name.
        header.append("tiny.dict", 10);
    }
    QByteArray trailer;
    appendLittleEndian32(trailer, quint32(crc32(0, reinterpret_cast<const Bytef *>(text.constData()), uInt(text.size()))));
    appendLittleEndian32(trailer, quint32(text.size()));
    return header + data + trailer;
}

bool DictdDatabase::write(const QString &folder) const
{
    QByteArray index;
    qint64 offset = 0;
    for (const Entry &entry : entries) {
        // Entries of 10 and 70 bytes give the offsets "A" and "K" and the lengths "K" and "BG".
        index += entry.headword + '\t' + dictdNumber(offset) + '\t' + dictdNumber(entry.text.size()) + '\n';
        offset += entry.text.size();
    }
    const QString text = folder + QLatin1Char('/') + name + (kind == Text::Plain ? QStringLiteral(".dict") : QStringLiteral(".dict.dz"));
    return writeFile(folder + QLatin1Char('/') + name + QStringLiteral(".index"), index)
           && writeFile(text, compressedText());
}

} // namespace ledrintest
