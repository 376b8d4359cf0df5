#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <memory>

class RZPDFDocument;
class RZPDFImprint;

namespace stroketest {

// A document of one empty page of `size`, opened as a file is.
std::unique_ptr<RZPDFDocument> blankDocument(const QSizeF &size = QSizeF(612, 792));
// The document saved as PDF (the bytes into `saved` when given) and opened
// again; null when either fails.
std::unique_ptr<RZPDFDocument> saveAndReopen(RZPDFDocument &document, QByteArray *saved = nullptr);
// The object's appearance page as the engine renders it.
QImage appearanceImage(const RZPDFImprint &object, double scale = 2);
// How many pixels are clearly not white.
int inkedPixels(const QImage &image);

} // namespace stroketest
