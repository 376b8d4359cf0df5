#pragma once

#include "model/RZTIFFEncoder.h"

struct tiff;

// A TIFF file in memory written with libtiff: grey bitmaps stay grey,
// bitmaps with transparency keep it, the rest is RGB; one LZW-compressed
// image per page.
class RZLibTIFFEncoder : public RZTIFFEncoder {
public:
    RZLibTIFFEncoder();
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
    tiff *m_tiff = nullptr;
};
