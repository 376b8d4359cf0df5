#pragma once

#include "model/imprints/RZPDFStrokeImprint.h"

// A highlighter object met in existing documents: a stroke drawn below the
// other objects (layer -1) with the darken operation, so the text under it
// stays readable.
class RZPDFHighlightImprint : public RZPDFStrokeImprint {
public:
    static RZPDFImprintPtr imprintWith(const EngineImprint &engine, RZPDFPage *page);

    Kind kind() const override { return Kind::Highlight; }
    RZPDFImprintPtr newInstance() const override;
    // The first path only, never a merge.
    RZBezierPath bezierPath() const override;
    QVariantMap saveDictionary() const override;
    int layer() const override { return -1; }
    int compositionOperation() const override { return CompositeDarken; }
    bool isUsedWithGuides() const override { return false; }
    void normalizeRectangle() override {}
    // No outline: a highlight shows its handles only.
    void drawSelectionOutlineWithColor(const SelectionContext &context, const QColor &color) override;

protected:
    // The stored "path" as written (not through the engine object's
    // matrix); without one, the rectangle of the object's bounds.
    RZBezierPathList loadPaths() const override;
    QString descriptionPrefix() const override { return QStringLiteral("highlight"); }
};
