#pragma once

#include "model/RZPDFPage.h"

#include <QByteArray>
#include <QSizeF>
#include <QTransform>

class RZPDFDocument;

// A handwritten signature put into a signature field: the signature (a
// one-page PDF) becomes the field's normal appearance, scaled by the
// smaller of the two ratios to fit the field's rectangle and centred, as
// one undoable step of the document. Empty data clears the appearance.
// Main thread only.
class RZPDFSignatureEdit {
public:
    // False when `field` is no signature field or the signature cannot be
    // read; then nothing changed and nothing was registered.
    static bool applySignature(RZPDFDocument &document, const RZPDFImprintPtr &field, const QByteArray &signature);
    // The placement of a picture of `size` in a box of `box` (both from the
    // origin, y up): scaled to fit keeping its proportions, centred.
    static QTransform fitting(const QSizeF &size, const QSizeF &box);
};
