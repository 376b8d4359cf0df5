#pragma once

#include "ModelTestSupport.h"

#include "model/imprints/RZPDFImprint.h"

#include <QByteArray>

#include <vector>

namespace modeltest {

// The annotations of a page with one of every kind the engine reports, in
// this order: a note with text and its popup, an empty note and its popup,
// a square and its popup, the other shown kinds, the kinds that are not
// shown, and the four field kinds.
std::vector<Annot> everyAnnotationKind();
// The classes the page model makes of everyAnnotationKind, in list order.
std::vector<RZPDFImprint::Kind> everyAnnotationKindWrappers();

// PDF data of one page with an image object and a text-data object in the
// page content (as the application stores its own objects) and then every
// annotation kind.
QByteArray everyKindOfObjectPdf();

// A picture object of `color` placed on top of the page's list over `rect`.
RZPDFImprintPtr placePicture(RZPDFPage *page, const QColor &color, const QRectF &rect);

} // namespace modeltest
