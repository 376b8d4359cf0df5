#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QLineF>
#include <QRectF>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>

namespace ocrtest {

// A one-page PDF whose only content is `image` drawn over the whole page
// (grey images as DeviceGray, others as DeviceRGB), the page turned by
// `rotate` degrees.
QByteArray imagePage(const QImage &image, const QSizeF &pageSize = QSizeF(612, 792), int rotate = 0);
// The same with `image` drawn by `placement` (the unit square to the
// page's own space, y up), over the page or not.
QByteArray imagePageDrawnBy(const QImage &image, const QSizeF &pageSize, const QTransform &placement, int rotate);
// A Letter document of one such page per image.
QByteArray imagePages(const QList<QImage> &images);

// A scanned Letter page: the lines in black on white at 150 dots per inch,
// `points` high, the first baseline at 72 points from the top and each
// next one 56 points lower, starting 72 points from the left, the whole
// picture turned by `degrees` (counter-clockwise as shown) about its
// centre.
QImage scanOfLines(const QStringList &lines, double degrees, int points = 28);
// A scanned page of `pageSize` points at `dpi`: the lines in black on white
// in the face recognised text is shown in, `points` high, the first baseline `points` below an eighth of the page's
// height from its top, each next one twice `points` lower, starting an
// eighth of its width from the left.
QImage scanOfPage(const QSizeF &pageSize, double dpi, const QStringList &lines, double points);
// Where line `index` of such a scan starts (page space, y up) unturned.
QPointF lineOrigin(int index);
// A scanned Letter form at 150 dots per inch: a hollow square (a check
// box) and a rule 1 point thick (an input line), both given in page space
// (y up).
QImage scanOfForm(const QRectF &box, const QLineF &rule);

// The dark pixels of `area` of a drawing (darker than `threshold`), as a
// grey picture of 0 (dark) and 255.
QImage darkPixels(const QImage &drawing, const QRect &area, int threshold = 100);
// How text drawn over a scan (the dark pixels of the drawing, over the
// page faded) lies on the scan's own ink under it (its dark pixels shown
// unfaded), both of one area: the share of the drawn pixels on the ink
// (grown by a pixel), as drawn and mirrored each way about the area's
// centre. Text drawn mirrored, upside down, sideways or elsewhere matches
// its ink worse than one of its mirror pictures does, or barely at all.
struct InkMatch {
    int drawn = 0, ink = 0; // pixels
    double asDrawn = 0, mirroredAcross = 0, mirroredUpDown = 0;
};
InkMatch matchWithInk(const QImage &drawn, const QImage &ink);

} // namespace ocrtest
