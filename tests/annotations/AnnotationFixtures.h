#pragma once

#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>

#include <memory>
#include <vector>

class RZPDFAnnotation;
class RZPDFDocument;

namespace annotationtest {

// One annotation of a fixture page: dictionary entries without /Rect and /P,
// and, when given, the content of its normal appearance (a form of the
// rectangle's size, with `appearanceResources` as its resources).
struct Annot {
    QByteArray entries;
    QRectF rect = QRectF(100, 100, 50, 50);
    QByteArray appearance = {};
    QByteArray appearanceResources = {};
};
struct Page {
    std::vector<Annot> annots;
    QByteArray content = {};
    int rotate = 0;
    QRectF cropBox = {};   // written when not null
    QSizeF size = QSizeF(612, 792);
};
// A PDF written as other programs write one (rewritten by qpdf when it is there).
QByteArray pdfWithPages(const std::vector<Page> &pages);
QByteArray pdfWithAnnots(const std::vector<Annot> &annots, const QByteArray &content = {});

std::unique_ptr<RZPDFDocument> openDocument(const QByteArray &pdf);
std::unique_ptr<RZPDFDocument> blankDocument(const QRectF &cropBox = {});
// Saved as PDF (the bytes into `saved`) and opened again.
std::unique_ptr<RZPDFDocument> saveAndReopen(RZPDFDocument &document, QByteArray *saved = nullptr);

// The page's annotation wrappers, in list order.
std::vector<std::shared_ptr<RZPDFAnnotation>> annotationsOf(RZPDFPage &page);

// The page's first object of type T, or null.
template <class T>
std::shared_ptr<T> first(RZPDFPage &page)
{
    for (const RZPDFImprintPtr &imprint : page.imprints())
        if (auto found = std::dynamic_pointer_cast<T>(imprint))
            return found;
    return nullptr;
}

// The page drawn as this editor shows it (or, with `toScreen` false, prints
// it): its content by the engine without annotations, then every object
// drawn by itself, at 72 dpi, turned as the page is shown.
QImage ourRendering(RZPDFPage &page, bool toScreen = true);
// Pixels that are clearly not white.
int inked(const QImage &image);
QColor pixelAt(const QImage &image, double x, double yFromBottom);

} // namespace annotationtest
