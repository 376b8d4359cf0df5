#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>
#include <vector>

// The text of a dictd database (its .dict.dz), read a range at a time: a
// gzip file whose "RA" header field lists the compressed sizes of chunks of
// a fixed length, each inflated on its own, so a definition costs one or two
// chunks. A gzip file without that field is inflated from its start up to
// the range; an uncompressed .dict is read as it stands. Everything the file
// says of itself is checked against its size before it is used.
class RZDictzipFile {
public:
    explicit RZDictzipFile(const QString &path);

    // The bytes [offset, offset + length) of the text; none when the file
    // does not hold them or is not one of the kinds above.
    std::optional<QByteArray> read(qint64 offset, qint64 length);

    // The longest range read at once.
    static constexpr qint64 longestRead = 4 << 20;

private:
    bool readHeader();
    std::optional<QByteArray> readChunks(qint64 offset, qint64 length);
    std::optional<QByteArray> inflateFromStart(qint64 offset, qint64 length);

    QFile m_file;
    enum class Kind { Unread, Plain, Gzip, Dictzip, Unreadable } m_kind = Kind::Unread;
    qint64 m_dataStart = 0;
    qint64 m_chunkLength = 0;
    // Where each compressed chunk starts in the file; one more for the end.
    std::vector<qint64> m_chunkStarts;
};
