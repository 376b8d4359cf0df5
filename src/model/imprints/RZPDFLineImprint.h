#pragma once

#include "model/imprints/RZPDFStrokeImprint.h"

// A straight line between its two control points. Its path is built from
// them and never stored; it has no rectangle to fit or normalise.
class RZPDFLineImprint : public RZPDFStrokeImprint {
public:
    static RZPDFImprintPtr imprintWith(const EngineImprint &engine, RZPDFPage *page);

    Kind kind() const override { return Kind::Line; }
    RZPDFImprintPtr newInstance() const override;
    // Without an engine object: a blank one holding two points at (0, 0).
    // A stored object without control points gets two points at the page
    // origin.
    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    QVariantMap saveDictionary() const override;

    // The control points become exactly these two ends (which re-renders).
    void setLineControlPointsOrigin(const QPointF &origin, const QPointF &corner);
    // The second end; 0 with fewer than two points.
    float x2() const;
    float y2() const;
    void setX2(float x);
    void setY2(float y);

    // Move to the first end, line to the second.
    RZBezierPathList bezierPaths() const override;
    // The argument is ignored: the line is its control points.
    void setBezierPaths(const RZBezierPathList &paths) override;
    void setBezierPath(const RZBezierPath &path) override;
    // The line's bounds grown by half the stroke width on every side.
    QRectF drawnBounds() const override;
    // The segment's selection outline: stretch 2 below width 4, else half
    // the width.
    RZBezierPath boundsPath() const override;
    float width() const override { return 0; }
    float height() const override { return 0; }
    void setWidth(float width) override { Q_UNUSED(width); }
    void setHeight(float height) override { Q_UNUSED(height); }
    void sizeToFit() override {}
    using RZPDFStrokeImprint::sizeToFit;
    void normalizeRectangle() override {}
    // No outline: the segment's handles are all a line shows.
    void drawSelectionOutlineWithColor(const SelectionContext &context, const QColor &color) override;

protected:
    QString descriptionPrefix() const override { return QStringLiteral("line"); }

private:
    // The two ends (the first point twice with fewer than two).
    std::pair<QPointF, QPointF> ends() const;
};
