#pragma once

#include "model/RZPDFDocument.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>

namespace overlaytest {

// One Letter page whose content draws a w x h RGB image (a ramp each way)
// into `placement`.
QByteArray pageWithContentImage(int w, int h, const QRectF &placement);
// Where the page of twoToneImage() keeps its resources.
enum class Resources {
    Direct,   // a dictionary in the page itself
    Indirect, // an object of their own, the page's alone
    Shared,   // an object a second page shares, which draws the same image
};
// One Letter page (two with Resources::Shared, the second the same) whose
// content draws a w x h RGB image into `placement`: its left half green
// (0, 160, 0), its right half red (220, 0, 0).
QByteArray twoToneImage(int w, int h, const QRectF &placement, Resources resources);
// Whether some pixel of the image is twoToneImage()'s red.
bool showsRed(const QImage &image);
// A one-page PDF of 200 x 100 points: a red left half and a blue right
// half drawn as paths, no image.
QByteArray vectorPicture();
// Makes the page's content images objects and answers the first of them;
// null when the page draws none.
RZPDFImprintPtr firstContentImage(RZPDFPage &page);

} // namespace overlaytest
