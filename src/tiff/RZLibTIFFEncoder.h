#pragma once

#include "model/RZTIFFEncoder.h"

#include <QString>

struct tiff;

// A TIFF file in memory written with libtiff: grey bitmaps stay grey,
// bitmaps with transparency keep it, one-bit bitmaps stay one bit, the rest
// is RGB; one LZW-compressed image per page.
class RZLibTIFFEncoder : public RZTIFFEncoder {
public:
    RZLibTIFFEncoder();
    // Writes into the file at `path` instead; finish() then answers the
    // path's bytes, not the file's.
    explicit RZLibTIFFEncoder(const QString &path);
    ~RZLibTIFFEncoder() override;
    // Whether libtiff opened the file.
    bool isOpen() const { return m_tiff != nullptr; }
    bool addPage(const QImage &image, const QSizeF &size, int number, int count) override;
    QByteArray finish() override;

    // libtiff writes through these into a growing byte array.
    struct Memory {
        QByteArray bytes;
        qint64 position = 0;
    };

private:
    Memory m_memory;
    QString m_path;
    tiff *m_tiff = nullptr;
};
