/*
 * Packs CBOR maps into length-prefixed frames and cuts an incoming byte stream back into maps.
 * Bytes collect in one buffer until a whole frame is there, and the decoded maps queue for
 * takeFrame() in arrival order. The first bad frame sets the error text, which doubles as the
 * failed flag, so every later feed() returns false.
 */
#include "ocr/OCRFrameReader.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QtEndian>

namespace ledrin {

OCRFrameReader::OCRFrameReader(qsizetype maxFrameSize)
    : m_maxFrameSize(maxFrameSize)
{
}

QByteArray OCRFrameReader::encode(const QCborMap &map)
{
    const QByteArray body = QCborValue(map).toCbor();
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

// `why` must not be empty, since failed() tests the text itself. Maps queued earlier stay
// available to takeFrame().
void OCRFrameReader::fail(const QString &why)
{
    m_error = why;
    m_buffer.clear();
}

bool OCRFrameReader::feed(const QByteArray &bytes)
{
    if (failed())
        return false;
    m_buffer.append(bytes);
    qsizetype used = 0;
    while (m_buffer.size() - used >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + used);
        if (length == 0 || qint64(length) > qint64(m_maxFrameSize)) {
            fail(QStringLiteral("frame length %1 out of range").arg(length));
            return false;
        }
        if (m_buffer.size() - used - 4 < qsizetype(length))
            break;
        const QByteArray body = m_buffer.mid(used + 4, length);
        // A 10-byte body moves `used` on by 14. The buffer is trimmed once after the loop, however
        // many frames one chunk held.
        used += 4 + qsizetype(length);
        QCborStreamReader reader(body);
        const QCborValue value = QCborValue::fromCbor(reader);
        if (reader.lastError() != QCborError::NoError) {
            fail(QStringLiteral("malformed frame: %1").arg(reader.lastError().toString()));
            return false;
        }
        if (reader.currentOffset() != body.size()) {
            fail(QStringLiteral("bytes after the map in a frame"));
            return false;
        }
        if (!value.isMap()) {
            fail(QStringLiteral("frame is not a map"));
            return false;
        }
        m_frames.append(value.toMap());
    }
    m_buffer.remove(0, used);
    return true;
}

} // namespace ledrin
