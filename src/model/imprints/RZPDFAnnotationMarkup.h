#pragma once

#include "model/imprints/RZPDFAnnotation.h"

#include <QList>
#include <QPointF>

// A text markup annotation (Highlight, Underline, Squiggly, StrikeOut) over
// quad points: four points per marked run, upper left, upper right, lower
// left, lower right of horizontal text.
class RZPDFAnnotationMarkup : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationMarkup, AnnotationMarkup)
public:
    // A new markup annotation of `subtype` on `page`: `rect` in page space,
    // `quadPoints` in engine page coordinates (the crop box origin added).
    static std::shared_ptr<RZPDFAnnotationMarkup> markupWithRect(const QRectF &rect, const QList<QPointF> &quadPoints,
                                                                 const QString &subtype, RZPDFPage *page);

    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    // The quad points in page space (cached while placed on a page).
    QList<QPointF> quadPoints() const;
    QRectF bounds() const override;
    QRectF drawnBounds() const override { return bounds(); }
    RZBezierPath boundsPath() const override;
    void draw(RZCanvas &canvas) override;
    // The mark itself, as drawn without an appearance: one path a run.
    std::vector<RZBezierPath> markPaths(const QString &subtype) const;
    void drawSubtype(QPainter &painter, const QString &subtype, const QColor &color, bool toScreen) const;
    void transform(const QTransform &transform) override;
    void setColor(const QColor &color) override;
    void rerenderInRect(const QRectF &rect) override { moveEngineAnnotation(rect); }
    // The contents and the page text under the marks; empty over no text.
    QString displayStringRep() const override;
    // Searched only while the note editor is open.
    QString searchStringRep() const override { return {}; }

    bool supportsPopups() const override { return true; }
    bool canResize() const override { return false; }
    bool canBeCachedForScreen() const override { return false; }
    int compositionOperation() const override { return Darken; }

private:
    mutable QList<QPointF> m_cachedQuadPoints;
    // The page transform the points were read through: a turn of the page
    // shows them elsewhere.
    mutable QTransform m_cachedToPage;
    mutable bool m_cached = false;
};
