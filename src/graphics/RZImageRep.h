#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Operations on bitmaps as page objects store, convert and edit them. None
// keeps state; those taking a QImage& change its pixels in place.
//
// Layouts made here: RGBA is QImage::Format_RGBA8888_Premultiplied (bytes
// red, green, blue, alpha in memory), grey is Format_Grayscale8 (0 black,
// 255 white) and 1 bit is Format_Mono (leftmost pixel in the high bit,
// 0 black, 1 white). A bitmap's size in points comes from its resolution
// (size()); every result keeps the resolution of its source.
namespace rzimagerep {

// The forms an image is stored in inside a page object.
enum class StoredForm { None, PDF, TIFF, JPEG };

// The image's size in points: its pixel size at its resolution, or its pixel
// size when it carries no resolution.
QSizeF size(const QImage &image);

// The stored form of a bitmap: 1-bit bitmaps as a one-page PDF of (0, 0,
// pixel width, pixel height); bitmaps with an alpha channel as LZW TIFF, even
// when every pixel is opaque; other bitmaps of more than 8 bits per pixel as
// JPEG at quality 85 (LZW TIFF when the JPEG cannot be made); the rest as LZW
// TIFF. A null image, or one no writer accepts, is logged and gives empty data.
QByteArray getImageData(const QImage &image, StoredForm *form = nullptr);
// The file extension of getImageData's result: "pdf", "tiff" or "jpg"; empty
// when the image cannot be stored.
QString getImageFileExtension(const QImage &image);

// The single writers behind getImageData; each answers empty data on failure.
QByteArray tiffData(const QImage &image);
QByteArray jpegData(const QImage &image, float compressionFactor);
QByteArray onePagePdfData(const QImage &image);

// For an image of more than 8 bits per pixel decoded from `data`: when the
// data's image is not in an RGB colour model (grey, indexed), that image made
// RGBA at the receiver's resolution. Otherwise, or when the data cannot be
// decoded, the receiver.
QImage colorAdjustedImageRepFromData(const QImage &image, const QByteArray &data);
// The same with the data of the file at *path, for an image of more than
// 8 bits per pixel without alpha; *path is cleared when the file was used,
// so the caller stores the image rather than the file.
QImage colorAdjustedImageRep(const QImage &image, QString *path);
// The image as an RGBA bitmap of the same pixel size.
QImage pixelRepresentation(const QImage &image);

// The pixel under `point` (in size() units, y from the first row in memory):
// column ⌊pixel width × x ÷ width + 0.5⌋ and the row likewise, each clamped
// into the image. Red, green, blue and alpha as the RGBA layout holds them,
// whatever the image's own format. False for a null image.
bool pixelValueAtPoint(const QImage &image, const QPointF &point, uchar *red, uchar *green, uchar *blue,
                       uchar *alpha);
// The pixel's byte for 8-bit images, its red byte in the RGBA layout else.
bool grayscaleValueAtPoint(const QImage &image, const QPointF &point, uchar *value);

// Every pixel with tolerance² > 3·dR² + 4·dG² + 2·dB² (strictly) against the
// given colour becomes transparent black (all four bytes 0). The image is
// brought into the RGBA layout first when it is in another.
void makeColorTransparentWithRed(QImage &image, uchar red, uchar green, uchar blue, float tolerance);

// True when the image has an alpha channel and some pixel is not opaque.
bool reallyHasAlpha(const QImage &image);
// A new straight-alpha RGBA bitmap (Format_RGBA8888) in which every pixel
// with red, green and blue above 245 is transparent white and every other
// pixel keeps its colour at full opacity.
QImage bitmapWithWhiteTransparentInScreenshot(const QImage &image);
// True when fewer than 3 distinct byte values occur in the pixel bytes.
bool isBitmapReally(const QImage &image);

// Error diffusion on an 8-bit grey image in place, ahead of thresholding at
// 128: each pixel's error against black or white, an eighth of it, goes to
// six neighbours. False, and nothing changed, for other formats.
bool dither(QImage &image);
// A new grey bitmap: the image drawn over white.
QImage convertToGrayScale(const QImage &image);
// A new 1-bit bitmap: grey values of 128 and above are white. Any image other
// than 8-bit grey is made grey first; with `dither` a dithered copy is
// thresholded, the image itself is left alone.
QImage convertToBitmap(const QImage &image, bool dither);
QImage convertToBitmapDither(const QImage &image);
QImage convertToBitmap(const QImage &image);

// Pixel bytes above 216 become 255, the others 0.
void forceAdjustContrastGrayscale(QImage &image);
// The share of pixel bytes that are 0 (0 for an empty image).
float proportionBlack(const QImage &image);
// Every pixel byte complemented.
void invert(QImage &image);
// The number of neighbouring bytes that differ along the rectangle's top
// edge (rectangle in size() units, y up from the bottom), within the row.
int numberOfTransitionsInTopLineOfRect(const QImage &image, const QRectF &rect);

} // namespace rzimagerep
