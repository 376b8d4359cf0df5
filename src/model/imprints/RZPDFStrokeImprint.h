#pragma once

#include "model/imprints/RZPDFImprint.h"
#include "geometry/RZBezierPath.h"
#include "graphics/RZStrokeSource.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class RZCanvas;

// A page object made of bezier paths: drawings, polygons and library shapes.
// The paths (in page coordinates), colours, width and dash pattern are the
// object's truth; the engine object's appearance is drawn from them again
// after every change and its private dictionary keeps them (the paths as path
// text, see RZPathText) so the object comes back when the file is reopened.
//
// Scribbles, lines and highlights are kinds of it. The image renderer draws
// its paths through the stroke source interface.
class RZPDFStrokeImprint : public RZPDFImprint, public RZStrokeSource {
public:
    // Keys of the stored dictionary.
    static const QString PathKey;        // "path"
    static const QString FillColorKey;   // "fillColor"
    static const QString StrokeWidthKey; // "strokeWidth"
    static const QString PatternKey;     // "pattern"
    static const QString LineKey;        // "line"
    static const QString HighlightKey;   // "highlight"
    // The composition operations of the page drawing (source-over, darken).
    static constexpr int CompositeSourceOver = 2;
    static constexpr int CompositeDarken = 17;

    // The object a stored "path" chooses; over a new blank engine object
    // without one.
    static RZPDFImprintPtr imprintWith(const EngineImprint &engine, RZPDFPage *page);

    Kind kind() const override { return Kind::Stroke; }
    RZPDFImprintPtr newInstance() const override;
    // Without an engine object a blank 10 x 10 one is made. A stored object
    // brings its lock, width, fill, pattern and paths; one that brings no
    // "path" (nor "line") starts black with width 1.
    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    // The same kind over a copy of the engine object, on no page, with the
    // colours, width, pattern, control points and paths.
    RZPDFImprintPtr copy() const override;
    QString description() const override;

    // --- Paths ---------------------------------------------------------------------------
    // The paths, loaded from the stored "path" on first use.
    virtual RZBezierPathList bezierPaths() const;
    // Sets them and places the object again (resized).
    virtual void setBezierPaths(const RZBezierPathList &paths);
    // The paths become this one path; no resize while the object is being
    // created.
    virtual void setBezierPath(const RZBezierPath &path);
    // The one path, or a copy of the first with every other appended; empty
    // when there is none.
    virtual RZBezierPath bezierPath() const;
    // The path text of the paths; null without paths.
    QString pathString() const;

    // --- Style ------------------------------------------------------------------------------
    // 0 when unset (nothing is stroked).
    float strokeWidthF() const { return m_strokeWidth.value_or(0.0f); }
    bool hasStrokeWidth() const { return m_strokeWidth.has_value(); }
    void setStrokeWidthF(float width);
    // Invalid = no fill.
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color);
    // Dash lengths in points, used with two or more entries; at most the
    // first 64 are kept. None = solid.
    std::optional<QVariantList> patternArray() const { return m_patternArray; }
    void setPatternArray(const std::optional<QVariantList> &pattern);
    double alpha() const { return alphaValue(); }
    // The stroke colour with its alpha replaced (clamped to 0..1).
    void setAlpha(float alpha);
    float fillAlpha() const { return m_fillColor.isValid() ? float(m_fillColor.alphaF()) : 1.0f; }
    // Nothing without a fill colour.
    void setFillAlpha(float alpha);

    // A redaction box: while it stays an upright rectangle with a fill and
    // no stroke, its appearance is the one every such box of its fill shares
    // and it is stored by its place (see saveDictionary), so a file of many
    // boxes holds that drawing and their dictionary once. A box read back
    // stored by its place shares again.
    void setSharesBoxAppearance(bool shares) { m_sharesBoxAppearance = shares; }

    // --- Stored form -----------------------------------------------------------------------
    virtual QVariantMap saveDictionary() const;

    // --- Polygon closing ---------------------------------------------------------------------
    // The first path has at least three elements and its current point lies
    // within 2.0 of its first point.
    bool canConsolidateLastPoint() const;
    // The square of half side 3/zoom around the first point.
    QRectF firstPointConsolidationRectWithZoom(float zoom) const;
    // Closes the polygon on its first point when it can.
    bool consolidateLastPoint();

    // --- Appearance and drawing ------------------------------------------------------------
    // The appearance: the placed paths drawn by an image renderer into a
    // one-page PDF of `rect`; then the stored dictionary and the box.
    void rerenderInRect(const QRectF &rect) override;
    // Strokes each path in the stroke colour at lineScale x the width (with
    // the dash), then fills it in the fill colour; the canvas works in the
    // paths' coordinates.
    void drawInternal(RZCanvas &canvas, const RZBezierPathList &paths, float lineScale) override;
    void drawInternal(RZCanvas &canvas, float lineScale);
    // While being created the live paths; otherwise the appearance, as
    // every object draws it (highlights darken what lies below).
    void draw(RZCanvas &canvas) override;
    // While being created: the handles of the first path and, when it can
    // close, a red circle on its first point; then the outline.
    void drawSelectionOutlineWithColor(const SelectionContext &context, const QColor &color) override;
    // The control-point outline.
    std::optional<RZBezierPath> selectionOutlinePath() const override { return boundsPath(); }
    // The paths moved and scaled as the appearance draws them, then moved by
    // the origin of the unrotated rectangle.
    RZBezierPath bezierPathScaled() const;

    // --- Stroke source -------------------------------------------------------------------------
    QRectF strokeBounds() const override { return bounds(); }
    QRectF boundsForPaths(const RZBezierPathList &paths, float strokeWidth) const override;

    // --- Geometry -----------------------------------------------------------------------------
    // The rectangle becomes the bounds of the paths at the stroke width.
    virtual void sizeToFit();
    // Fitting into a rectangle stays the base's.
    using RZPDFImprint::sizeToFit;

    // --- Flags ----------------------------------------------------------------------------------
    // Drawn directly, never through the page's per-object bitmap cache.
    bool prefersNotToBeCached() const override { return true; }

protected:
    // A new blank 10 x 10 engine object from the bundle's blank page.
    static EngineImprint blankEngineImprint();
    // Reads the stored paths (through the engine object's matrix).
    virtual RZBezierPathList loadPaths() const;
    // The paths as the appearance draws them: copies fitted into the
    // object's rectangle less the stroke width with their lower left at
    // (0, 0), the point that corner goes to and the transform applied after
    // that move (the rotation, and half the width inwards). False when
    // there is nothing to draw.
    bool placedPaths(RZBezierPathList *copies, QPointF *origin, QTransform *placement) const;
    // Re-renders unless being initialised or created.
    void styleChanged();
    // The text prefix of this kind in description().
    virtual QString descriptionPrefix() const { return QStringLiteral("stroke"); }

    mutable std::optional<RZBezierPathList> m_bezierPaths;

private:
    // An upright rectangle with a fill and no stroke.
    bool isPlainBox() const;
    // The shared box appearance for the object as it is now; null when it
    // is not a plain box.
    std::shared_ptr<KWPDFDocument> sharedBoxAppearance() const;
    // Moves and scales the paths so that their bounds become `into`.
    static void fitPaths(RZBezierPathList &paths, const QRectF &into);

    QColor m_fillColor;
    std::optional<QVariantList> m_patternArray;
    std::optional<float> m_strokeWidth;
    bool m_sharesBoxAppearance = false;

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
