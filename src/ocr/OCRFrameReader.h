#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QList>
#include <QString>

namespace ledrin {

// The wire format between the editor and the recognition helper: each frame
// is a 4-byte big-endian length followed by that many bytes holding exactly
// one CBOR map. The reader takes bytes as they arrive from a pipe; the other
// side is another program, so every frame is checked before it is used and a
// broken stream stays broken (after a bad frame nothing can be resynchronised).
class OCRFrameReader
{
public:
    // Large enough for the result of a dense page, small enough that a
    // hostile length never makes us allocate gigabytes.
    static constexpr qsizetype DefaultMaxFrameSize = 32 * 1024 * 1024;

    explicit OCRFrameReader(qsizetype maxFrameSize = DefaultMaxFrameSize);

    static QByteArray encode(const QCborMap &map);

    // Appends bytes; returns false once the stream is broken.
    bool feed(const QByteArray &bytes);
    bool hasFrame() const { return !m_frames.isEmpty(); }
    QCborMap takeFrame() { return m_frames.takeFirst(); }
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Bytes received but not yet making a whole frame.
    qsizetype pendingBytes() const { return m_buffer.size(); }

private:
    void fail(const QString &why);

    qsizetype m_maxFrameSize;
    QByteArray m_buffer;
    QList<QCborMap> m_frames;
    QString m_error;
};

} // namespace ledrin
