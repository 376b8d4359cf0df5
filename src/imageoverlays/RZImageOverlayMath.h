#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>

// The numbers behind the three image bars: an image's resolution and the
// resample bar's description and depth choices, the crop of a picture, and
// the straighten and exposure filters. Plain values, no widgets.
class RZImageOverlayMath {
public:
    // What the document stores of an image.
    struct ImageFacts {
        int pixelWidth = 0;
        int pixelHeight = 0;
        int bitsPerComponent = 0;
        bool grey = false;
        qint64 length = 0; // bytes stored
    };
    // The depth pop-up (tags 0 keep colour, 1 grey, 2 one bit, 3 dithered).
    struct DepthChoices {
        std::array<bool, 4> enabled{};
        int selected = 0;
        bool jpegShown = false;
    };
    // One crop: the part of the source bitmap to keep (pixels, y down), the
    // new bitmap's pixel size, the part as a fraction of the picture (unit
    // square, y up) and the object's new bounds. Not valid when the
    // rectangle has no area on the object.
    struct Crop {
        bool valid = false;
        QRectF sourcePixels;
        QSize pixels;
        QRectF fraction;
        QRectF bounds;
    };

    // The quadratic mean of the two resolutions of `pixels` shown in
    // `points`, rounded; 0 for an empty box.
    static int ppi(int pixelWidth, int pixelHeight, const QSizeF &points);
    // "(w,h) N dpi B bits per component, color SIZE".
    static QString label(const ImageFacts &facts, int ppi);
    static DepthChoices depthChoices(const ImageFacts &facts);
    // The JPEG pop-up follows the depth: shown for colour and grey only.
    static bool jpegShownForDepth(int tag) { return tag <= 1; }

    // `bounds` of the object, `rect` the rectangle the user drew (page
    // space, y up), `pixels` the source bitmap's size; with `scaleToFit`
    // the kept part is scaled to fill the old bounds, centred.
    static Crop crop(const QRectF &bounds, const QRectF &rect, const QSize &pixels, bool scaleToFit);
    // Cuts `source` as `crop` says: a new bitmap with alpha.
    static QImage cropImage(const QImage &source, const Crop &crop);

    // The contrast factor of slider value c: 1 + 3c above 0, 1 + 0.75c
    // below (0.25 at -1), so that negative values lower the contrast.
    static float contrastFactor(float c);
    // Straightens by -5 x skew degrees (y up, so a positive skew turns
    // clockwise) about the centre, uncovered corners taking the nearest
    // edge colours, after an exposure of 3 x exposure EV and the contrast
    // of `contrast`. The same size; an image of 7 bits per pixel or less
    // comes back as a 1-bit threshold copy. All zero: the image itself.
    static QImage straighten(const QImage &image, float skew, float exposure, float contrast);
};
