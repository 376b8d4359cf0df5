#pragma once

#include "model/RZPDFDocument.h"

#include <QByteArray>
#include <QRectF>

namespace overlaytest {

// One Letter page whose content draws a w x h RGB image (a ramp each way)
// into `placement`.
QByteArray pageWithContentImage(int w, int h, const QRectF &placement);
// A one-page PDF of 200 x 100 points: a red left half and a blue right
// half drawn as paths, no image.
QByteArray vectorPicture();
// Makes the page's content images objects and answers the first of them;
// null when the page draws none.
RZPDFImprintPtr firstContentImage(RZPDFPage &page);

} // namespace overlaytest
