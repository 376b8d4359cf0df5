#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

// One TIFF file being written by libtiff, page by page. Made by the TIFF
// library (a module loaded when the first TIFF is written, so programs that
// never write one do not load libtiff and its codecs at start). No virtual is
// defined out of line, so the library implements it without linking the
// document floor. Any thread, one at a time.
class RZTIFFEncoder {
public:
    virtual ~RZTIFFEncoder() = default;
    // Page `number` of `count`; false when it could not be written.
    virtual bool addPage(const QImage &image, const QSizeF &size, int number, int count) = 0;
    // Closes the file and answers its bytes, empty when closing failed.
    virtual QByteArray finish() = 0;
};
