/*
 * Reads a stretch of the uncompressed text, given by offset and length, from a plain file, a gzip
 * file or a dictzip file, which is gzip with a table of separately inflatable chunks. The first
 * read() has readHeader() tell the kind and leave the positions that later reads rely on. With a
 * table only the chunks that touch the stretch are inflated; without one, each read inflates from
 * the start of the data. A stretch that cannot be had whole gives nothing rather than a shorter
 * text.
 */
#include "editing/RZDictzipFile.h"

#include <zlib.h>

#include <algorithm>

namespace {

// gzip's header flags.
constexpr quint8 headerCrc = 0x02;
constexpr quint8 extraField = 0x04;
constexpr quint8 fileName = 0x08;
constexpr quint8 fileComment = 0x10;
constexpr quint8 reservedFlags = 0xE0;
// The fixed part of the header: magic, method, flags, time, extra flags, system.
constexpr int fixedHeader = 10;
// The header is read whole from the file's start; a name or comment longer
// than this leaves the file unread.
constexpr qint64 longestHeader = 256 << 10;
// Deflate packs at most about 1032 bytes into one: no text is longer than
// that many times its file.
constexpr qint64 deflateRatio = 1032;

// The bytes 0x34 0x12 give 0x1234. The casts to quint8 keep a negative char from spreading its
// sign bits over the result. The caller makes sure that both bytes exist.
quint16 littleEndian16(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

// A raw deflate stream inflated piece by piece.
class RawInflater {
public:
    // Negative window bits tell zlib to expect neither header nor trailer: readHeader() has
    // stepped over the header, and no checksum is compared.
    RawInflater() { m_ok = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
    ~RawInflater()
    {
        if (m_ok)
            inflateEnd(&m_stream);
    }
    // zlib's state belongs to this one z_stream; a copy would end the same stream twice.
    RawInflater(const RawInflater &) = delete;
    RawInflater &operator=(const RawInflater &) = delete;

    // The next input; `in` must outlive the pulls that read it.
    void setInput(const QByteArray &in)
    {
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        m_stream.avail_in = uInt(in.size());
    }
    bool inputLeft() const { return m_stream.avail_in > 0; }
    bool ended() const { return m_ended; }

    // Appends at most `room` inflated bytes to `out`; false on a damaged stream.
    bool pull(QByteArray &out, qint64 room)
    {
        if (!m_ok)
            return false;
        // Input behind the end of the stream stays unread, and inputLeft() goes on reporting it.
        if (m_ended)
            return true;
        const qsizetype start = out.size();
        // Grown by the whole room first and cut back by what inflate left unused: with room for
        // 65536 and 60000 left over, 5536 bytes are added.
        out.resize(start + qsizetype(room));
        m_stream.next_out = reinterpret_cast<Bytef *>(out.data() + start);
        m_stream.avail_out = uInt(room);
        const int status = inflate(&m_stream, Z_SYNC_FLUSH);
        out.resize(out.size() - qsizetype(m_stream.avail_out));
        m_ended = status == Z_STREAM_END;
        // Z_BUF_ERROR: no input or no room left, nothing wrong.
        return status == Z_OK || status == Z_BUF_ERROR || m_ended;
    }

private:
    z_stream m_stream{};
    bool m_ok = false;
    bool m_ended = false;
};

} // namespace

RZDictzipFile::RZDictzipFile(const QString &path) : m_file(path) {}

bool RZDictzipFile::readHeader()
{
    // The header is parsed once; a failure is remembered as well, and later reads fail at once.
    if (m_kind != Kind::Unread)
        return m_kind != Kind::Unreadable;
    // Set in advance, so each early return below leaves the file marked unreadable.
    m_kind = Kind::Unreadable;
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = m_file.read(std::min(m_file.size(), longestHeader));
    // Without gzip's two magic bytes the file is the text itself, however short.
    if (head.size() < 2 || quint8(head[0]) != 0x1F || quint8(head[1]) != 0x8B) {
        m_kind = Kind::Plain;
        return true;
    }
    // 8 is deflate, the one method handled.
    if (head.size() < fixedHeader || head[2] != 8)
        return false;
    const quint8 flags = quint8(head[3]);
    if (flags & reservedFlags)
        return false;
    qsizetype at = fixedHeader;
    if (flags & extraField) {
        if (at + 2 > head.size())
            return false;
        // The length does not count its own two bytes: at 10, a length of 20 ends the field at 32.
        const qsizetype extraEnd = at + 2 + littleEndian16(head, at);
        if (extraEnd > head.size())
            return false;
        at += 2;
        // Sub-fields: two letters, a length, the data.
        while (at + 4 <= extraEnd) {
            const quint16 length = littleEndian16(head, at + 2);
            const qsizetype data = at + 4;
            if (data + length > extraEnd)
                return false;
            if (head[at] == 'R' && head[at + 1] == 'A' && length >= 6) {
                const quint16 version = littleEndian16(head, data);
                const quint16 chunkLength = littleEndian16(head, data + 2);
                const quint16 chunkCount = littleEndian16(head, data + 4);
                // The table is three numbers and then two bytes a chunk, so 100 chunks need 206
                // bytes. A chunk length of 0 would be a division by zero in readChunks().
                if (version != 1 || chunkLength == 0 || 6 + 2 * qsizetype(chunkCount) > length)
                    return false;
                m_chunkLength = chunkLength;
                // Running sums with one entry more than there are chunks: sizes 300 and 200 give
                // 0, 300, 500, so a chunk ends where the next starts and the last entry ends the
                // data.
                m_chunkStarts.assign(1, 0);
                for (int i = 0; i < chunkCount; ++i)
                    m_chunkStarts.push_back(m_chunkStarts.back() + littleEndian16(head, data + 6 + 2 * i));
            }
            at = data + length;
        }
        // Skips what is left of the field when it is too short for another sub-field.
        at = extraEnd;
    }
    for (const quint8 text : {fileName, fileComment}) {
        if (!(flags & text))
            continue;
        // The name comes before the comment, and each ends in a zero byte; one without an end
        // within the bytes read makes the file unreadable.
        const qsizetype end = head.indexOf('\0', at);
        if (end < 0)
            return false;
        at = end + 1;
    }
    if (flags & headerCrc)
        at += 2;
    if (at > head.size())
        return false;
    m_dataStart = at;
    // Empty only when no table was found: even a table of no chunks leaves its one starting entry.
    if (m_chunkStarts.empty()) {
        m_kind = Kind::Gzip;
        return true;
    }
    // The sums were counted from the start of the data, whose position is known only now; from
    // here on they are positions in the file.
    for (qint64 &start : m_chunkStarts)
        start += m_dataStart;
    // The last chunk would end past the file, so the file is cut short.
    if (m_chunkStarts.back() > m_file.size())
        return false;
    m_kind = Kind::Dictzip;
    return true;
}

std::optional<QByteArray> RZDictzipFile::read(qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0 || length > longestRead || !readHeader())
        return std::nullopt;
    if (length == 0)
        return QByteArray();
    switch (m_kind) {
    case Kind::Plain: {
        // Written as a subtraction, so a huge offset cannot overflow a sum.
        if (offset > m_file.size() - length || !m_file.seek(offset))
            return std::nullopt;
        QByteArray bytes = m_file.read(length);
        if (bytes.size() != length)
            return std::nullopt;
        return bytes;
    }
    case Kind::Dictzip:
        return readChunks(offset, length);
    case Kind::Gzip:
        // An offset beyond anything the file could inflate to is refused before the work of
        // inflating begins.
        if (offset > m_file.size() * deflateRatio)
            return std::nullopt;
        return inflateFromStart(offset, length);
    case Kind::Unread:
    case Kind::Unreadable:
        break;
    }
    return std::nullopt;
}

std::optional<QByteArray> RZDictzipFile::readChunks(qint64 offset, qint64 length)
{
    const qint64 chunkCount = qint64(m_chunkStarts.size()) - 1;
    // With chunks of 1000, offset 2500 and length 700 touch chunks 2 to 3, since 3199 / 1000 is 3;
    // the text wanted then starts 500 bytes into the first of them. read() has already dealt with
    // a length of 0, so `last` is never before `first`.
    const qint64 first = offset / m_chunkLength;
    const qint64 last = (offset + length - 1) / m_chunkLength;
    if (last >= chunkCount)
        return std::nullopt;
    QByteArray text;
    for (qint64 chunk = first; chunk <= last; ++chunk) {
        const qint64 start = m_chunkStarts[size_t(chunk)];
        const qint64 size = m_chunkStarts[size_t(chunk) + 1] - start;
        if (!m_file.seek(start))
            return std::nullopt;
        const QByteArray compressed = m_file.read(size);
        // Every chunk but the file's last holds exactly the chunk length;
        // the byte of room past it tells a chunk that holds more.
        RawInflater inflater;
        // A new inflater for each chunk: dictzip resets the compressor between chunks, so none
        // needs the ones before it.
        inflater.setInput(compressed);
        const qsizetype before = text.size();
        // Input left over means the chunk holds more than the room given, or bytes behind the end
        // of its stream.
        if (compressed.size() != size || !inflater.pull(text, m_chunkLength + 1) || inflater.inputLeft())
            return std::nullopt;
        const qint64 inflated = text.size() - before;
        // A short chunk in the middle would shift all the text after it, and the offsets would no
        // longer hold.
        if (inflated > m_chunkLength || (chunk < chunkCount - 1 && inflated != m_chunkLength))
            return std::nullopt;
    }
    const qint64 skip = offset - first * m_chunkLength;
    if (text.size() < skip + length)
        return std::nullopt;
    return text.mid(skip, length);
}

std::optional<QByteArray> RZDictzipFile::inflateFromStart(qint64 offset, qint64 length)
{
    if (!m_file.seek(m_dataStart))
        return std::nullopt;
    constexpr qint64 piece = 64 << 10;
    RawInflater inflater;
    QByteArray in;
    QByteArray text;
    // Bytes inflated and dropped before `text` starts.
    qint64 dropped = 0;
    while (!inflater.ended() && dropped + text.size() < offset + length) {
        // Refilled only when used up, because the inflater still points into `in` until then.
        if (!inflater.inputLeft()) {
            in = m_file.read(piece);
            // The file ended before the stretch was complete.
            if (in.isEmpty())
                return std::nullopt;
            inflater.setInput(in);
        }
        if (!inflater.pull(text, piece))
            return std::nullopt;
        // `text` always starts at position `dropped` of the whole. For offset 100000 and full
        // pieces of 65536, the first is dropped entirely; the second reaches 131072, loses its
        // first 34464 bytes and so starts exactly at the offset. Memory stays near the length
        // asked for, however far in it lies.
        if (dropped + text.size() <= offset) {
            dropped += text.size();
            text.clear();
        } else if (dropped < offset) {
            text.remove(0, offset - dropped);
            dropped = offset;
        }
    }
    // The stream ended before the offset, or before the whole length was there.
    if (dropped != offset || text.size() < length)
        return std::nullopt;
    // The last piece may have run past the end of the stretch.
    text.truncate(length);
    return text;
}
