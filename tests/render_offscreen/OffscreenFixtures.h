#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <vector>

class KWPDFDocument;
class RZPDFDocument;

namespace offscreentest {

// A one-page PDF of `size` with the given content stream (Helvetica is /F1).
QByteArray pagePdf(const QByteArray &content, const QSizeF &size = QSizeF(100, 100), int rotate = 0,
                   const QRectF &cropBox = QRectF());
std::shared_ptr<KWPDFDocument> pageDocument(const QByteArray &content, const QSizeF &size = QSizeF(100, 100),
                                            int rotate = 0, const QRectF &cropBox = QRectF());

// A document of one Letter page showing `content` and holding annotations
// given as dictionary entries (without /Rect and /P).
struct Annot {
    QByteArray entries;
    QByteArray rect = "[100 100 150 150]";
    // Content of a normal appearance of the rectangle's size; none when empty.
    QByteArray appearance = QByteArray();
    // More entries of the appearance's form: a /Matrix, or a /BBox of its
    // own in place of the rectangle's.
    QByteArray form = QByteArray();
};
QByteArray annotatedPdf(const std::vector<Annot> &annots, const QByteArray &content = QByteArray());
std::unique_ptr<RZPDFDocument> openDocument(const QByteArray &pdf);

// The colour of a pixel of an image in page-space terms: column x, row y
// counted from the top.
QColor pixel(const QImage &image, int x, int y);
// Whether two colours agree within `tolerance` in each channel.
bool near(const QColor &a, const QColor &b, int tolerance = 8);
// Pixels that are not (nearly) white and not transparent.
int inkPixels(const QImage &image);
// A page of PDF data rendered by the engine at `scale`, on white.
QImage renderPdf(const QByteArray &pdf, double scale = 1, int page = 0);
// Every object of the data that is an image XObject.
int imageObjectCount(const QByteArray &pdf);
// The text of a page as the engine extracts it.
QString pageText(const QByteArray &pdf, int page = 0);

} // namespace offscreentest
