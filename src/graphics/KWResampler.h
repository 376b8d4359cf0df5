#pragma once

#include <QImage>

// Makes a new bitmap for an image object: fewer pixels (downsampling to a
// target resolution) and/or a smaller colour depth. The source is never
// upsampled and its size in points is kept (the new bitmap's resolution
// says so). The caller stores the result.
class KWResampler
{
public:
    // Depth codes: the tags of the colour-depth pop-up.
    enum Depth { KeepDepth = 0, Grey = 1, OneBitThreshold = 2, OneBitDither = 3 };

    // `source`: the object's bitmap; `dpi` the target resolution, `max` its
    // present one; `engineImageIsGrey`: the object's image in the document
    // is greyscale. Downsamples when dpi < max. A target so small that a
    // side would have no pixel (or a dpi of 0 or below) leaves the size as
    // it is: nothing empty ever comes back.
    static QImage resampleImprint(const QImage &source, int dpi, int max, int depthCode, bool engineImageIsGrey);

    // Copies of the same pixel and point size.
    static QImage convertToBitmap(const QImage &image);       // 1 bit, threshold
    static QImage convertToBitmapDither(const QImage &image); // 1 bit, dithered
    static QImage greyCopy(const QImage &image);              // 8-bit grey, no alpha
};
