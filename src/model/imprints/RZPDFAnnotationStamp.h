#pragma once

#include "model/imprints/RZPDFAnnotation.h"

#include <functional>

class QPainter;

// A rubber stamp: its own appearance stretched into its rectangle, resized
// only in proportion.
class RZPDFAnnotationStamp : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationStamp, AnnotationStamp)
public:
    // A new stamp (type 0: it shows whatever appearance it is given) over
    // the page-space rectangle.
    static std::shared_ptr<RZPDFAnnotationStamp> markupWithRect(const QRectF &rect, RZPDFPage *page);
    // A stamp of the highlighter: subject "Highlight", locked, printed,
    // darkening, its appearance what `draw` paints into the rectangle
    // (painter coordinates: points, y down, origin top left).
    static std::shared_ptr<RZPDFAnnotationStamp>
    highlighterStampWithRect(const QRectF &rect, RZPDFPage *page,
                             const std::function<void(QPainter &painter, const QRectF &bounds)> &draw);

    // Turns the stamp's appearance by the turn of `page` (where it is about
    // to be placed), so that it stands upright as that page is shown, as
    // the page's own objects are placed through the same turn; the file's
    // rectangle becomes the turned box. Stamps read from a file keep the
    // turn they have: only a placed one is stood upright.
    void standUprightOn(const RZPDFPage &page);

    void draw(RZCanvas &canvas) override;
    // Moves and sizes the engine stamp; the appearance is only stretched.
    void rerenderInRect(const QRectF &rect) override { moveEngineAnnotation(rect); }
    // The oval inside the stamp.
    RZBezierPath bezierPath() const;
    // "Highlight" for a highlighter stamp without text.
    QString displayStringRep() const override;

    bool supportsPopups() const override { return true; }
    bool shouldResizeProportionally() const override { return true; }
    bool isUsedWithGuides() const override { return false; }
    bool canBeCachedForScreen() const override { return true; }
};
