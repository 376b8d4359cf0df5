#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A caret annotation: an insertion mark drawn from its own appearance,
// which also fixes its size.
class RZPDFAnnotationCaret : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationCaret, AnnotationCaret)
public:
    // A new caret over the page-space rectangle; its appearance is the
    // engine's caret symbol.
    static std::shared_ptr<RZPDFAnnotationCaret> markupWithRect(const QRectF &rect, RZPDFPage *page);

    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    // The normal appearance; nothing without one.
    void draw(RZCanvas &canvas) override;
    void rerenderInRect(const QRectF &rect) override { moveEngineAnnotation(rect); }
    // Back to the appearance's size at the same origin after a move or a
    // handle drag; nothing without an appearance box.
    void fixTransform() override;

    bool supportsPopups() const override { return true; }
    bool canResize() const override { return false; }
};
