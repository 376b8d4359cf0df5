#pragma once

#include "ocr/OCRFrameReader.h"

#include <QCborMap>
#include <QCborValue>

namespace ledrin {

// The helper's end of the link: blocking frame reads from stdin and writes
// to the original stdout (fd 1 itself is pointed at stderr, so nothing a
// library prints can corrupt the stream).
class OCRHelperLink
{
public:
    OCRHelperLink();
    // False at the end of input or on a broken stream.
    bool read(QCborMap *frame);
    void write(const QCborMap &frame);
    void writeRaw(const QByteArray &bytes);
    // Calls the editor and waits for the reply's result (undefined on failure).
    QCborValue call(const QString &op, const QCborValue &args);

private:
    int m_out = -1;
    qint64 m_nextId = 0;
    OCRFrameReader m_reader;
};

} // namespace ledrin
