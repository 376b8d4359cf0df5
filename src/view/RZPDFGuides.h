#pragma once

#include "view/RZPDFGuide.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

class RZPDFPage;

// The candidate alignment guides of one page for one drag: edges and centres
// of the other objects, and text baselines while a single text box is
// dragged or placed. Lists are kept sorted by coordinate; a guide lines up
// with the dragged rectangle when it lies strictly closer than the
// tolerance. Page space, y up. Main thread; one set per drag.
class RZPDFGuides {
public:
    // A line of page text as the baseline guides need it: its extent along x
    // and the points on its baseline (page space).
    struct TextLine {
        double minX = 0;
        double maxX = 0;
        std::vector<QPointF> blobLocations;
    };
    using TextLines = std::vector<TextLine>;
    // Edge codes of calculateGuidesForRect: both edges and the centre, only
    // the low edge (left or bottom), only the high edge (right or top).
    enum Edge { AllEdges = 0, LowEdge = 1, HighEdge = 2 };
    static constexpr double defaultTolerance = 5.0;

    // The horizontal text lines of a page in its page space (the engine's
    // text of the page, read now); vertical lines give no baseline.
    static TextLines baselinesOfPage(RZPDFPage &page);

    double tolerance() const { return m_tolerance; }
    void setTolerance(double tolerance) { m_tolerance = tolerance; }

    // The set for moving, scaling or creating `dragged` among `imprints`.
    void addGuidesForImprints(const RZPDFImprintList &imprints, const TextLines &baselines,
                              const RZPDFImprintList &draggedImprints);
    // The set for placing a new text box: baselines only.
    void addGuidesForBaselines(const TextLines &baselines);
    // One baseline guide, without source, per point of every line.
    void addBaselineGuides(const TextLines &baselines);

    // Finds the guides near `rect` into verticalGuides and horizontalGuides.
    void calculateGuidesForRect(const QRectF &rect, int vEdge, int hEdge);
    // The guides of a sorted list within tolerance of the reference, in list order.
    std::vector<RZPDFGuide> guidesFrom(const std::vector<RZPDFGuide> &sorted, const RZPDFGuide &reference) const;
    // The nearest found guide and its signed distance (guide minus the
    // matched edge), or none and the largest finite double.
    std::optional<RZPDFGuide> closestVerticalGuide(double *distance) const;
    std::optional<RZPDFGuide> closestHorizontalGuide(double *distance) const;
    // The nearest baseline to a point, without tolerance (the caller decides).
    std::optional<RZPDFGuide> closestBaselineGuideToPoint(const QPointF &point, double *distance);

    // Replaces the drawing path by lines for `guides`, moved by `offset`
    // (the page's origin in view coordinates); each line's rectangle grown
    // by one point is remembered and handed to `redisplay`.
    void generateDrawingPathForGuides(const std::vector<RZPDFGuide> &guides, const QPointF &offset,
                                      const std::function<void(const QRectF &)> &redisplay);
    QPainterPath drawingPathForGuide(const RZPDFGuide &guide, const QPointF &offset) const;
    // Redisplays the remembered rectangles (to erase the lines drawn).
    void setNeedsDisplayForGuidesIn(const std::function<void(const QRectF &)> &redisplay) const;
    void clearDrawingPath();
    const std::optional<QPainterPath> &drawingPath() const { return m_drawingPath; }
    const std::vector<QRectF> &drawingRectangles() const { return m_drawingRectangles; }

    const std::vector<RZPDFGuide> &verticalGuides() const { return m_verticalGuides; }
    const std::vector<RZPDFGuide> &horizontalGuides() const { return m_horizontalGuides; }
    const std::vector<RZPDFGuide> &xGuides() const { return m_x; }
    const std::vector<RZPDFGuide> &cxGuides() const { return m_cx; }
    const std::vector<RZPDFGuide> &yGuides() const { return m_y; }
    const std::vector<RZPDFGuide> &cyGuides() const { return m_cy; }
    const std::vector<RZPDFGuide> &blGuides() const { return m_bl; }
    QRectF bounds() const { return m_bounds; }
    bool baselineOnlyMode() const { return m_baselineOnlyMode; }
    const RZPDFImprintList &imprints() const { return m_imprints; }
    const RZPDFImprintList &draggedImprints() const { return m_draggedImprints; }
    QString description() const;

private:
    // Within tolerance: the search comparison calls the two equal.
    bool matches(const RZPDFGuide &a, const RZPDFGuide &b) const;
    double draggedBaselineDrop() const;
    static void sortGuides(std::vector<RZPDFGuide> &guides);

    double m_tolerance = defaultTolerance;
    std::vector<RZPDFGuide> m_x, m_cx, m_y, m_cy, m_bl;
    std::vector<RZPDFGuide> m_verticalGuides, m_horizontalGuides;
    QRectF m_bounds;
    RZPDFImprintList m_imprints;
    RZPDFImprintList m_draggedImprints;
    bool m_baselineOnlyMode = false;
    std::optional<QPainterPath> m_drawingPath;
    std::vector<QRectF> m_drawingRectangles;
};
