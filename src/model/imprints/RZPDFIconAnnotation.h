#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// What file attachments and sounds share: an icon of the engine's size,
// kept inside its page, drawn from its own appearance, never resized.
class RZPDFIconAnnotation : public RZPDFAnnotation {
public:
    static constexpr qreal IconSide = 24;

    // Moves the engine annotation inside the page first.
    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    // The colour is the engine's; the icon is drawn again for it and keeps
    // the engine's size.
    void setColor(const QColor &color) override;
    QColor color() const override;
    QColor fillColor() const { return color(); }
    void setFillColor(const QColor &color) { setColor(color); }
    // The icon keeps the size of its appearance.
    void fixTransform() override;
    void draw(RZCanvas &canvas) override;
    void rerenderInRect(const QRectF &rect) override { moveEngineAnnotation(rect); }

    bool canResize() const override { return false; }
    bool isUsedWithGuides() const override { return false; }
    bool canBeCachedForScreen() const override { return true; }

    // x' = min(ox + W - w, max(ox, x)), the same for y: inside the page
    // bounds `page` when it fits.
    static QPointF placedInside(const QRectF &page, const QPointF &location, const QSizeF &size);

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
