#pragma once

#include "view/RZPDFGuide.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>

class QPainter;
class RZPDFDocDisplay;
class RZPDFGuides;
class RZPDFViewGeometry;

// The document view's alignment guides: the one set of candidates made when
// a drag starts on the editing page, the guides nearest the dragged
// rectangle drawn in red while it lasts, and the snap they offer. Owned by
// the view (view.guides()); main thread only.
class RZPDFDocDisplayGuides {
public:
    explicit RZPDFDocDisplayGuides(RZPDFDocDisplay &view);
    ~RZPDFDocDisplayGuides();

    RZPDFGuides *guides() const { return m_guides.get(); }
    bool hasGuides() const { return bool(m_guides); }
    // Erases the lines of the set on show and takes the new one (or none).
    void setGuides(std::unique_ptr<RZPDFGuides> guides);
    // The baseline a new text box lines up with.
    const std::optional<RZPDFGuide> &closestBaseline() const { return m_closestBaseline; }
    void setClosestBaseline(const std::optional<RZPDFGuide> &guide) { m_closestBaseline = guide; }
    // The pointer's signed distance to that baseline.
    double closestBaselineDistance() const { return m_closestBaselineDistance; }
    void setClosestBaselineDistance(double distance) { m_closestBaselineDistance = distance; }

    // A drag of `dragged` begins on the editing page: a new set from the
    // page's other objects and, for one text box, the page's baselines.
    void beginDrag(const RZPDFImprintList &dragged);
    // The dragged rectangle moved (page space; edge codes as
    // RZPDFGuides::calculateGuidesForRect): the nearest guides are shown.
    // Answers the move that lines the rectangle up with them, (0, 0) when
    // there is none or snapping to guides is off (`snap`, when given,
    // decides instead of the view's setting).
    QPointF dragTo(const QRectF &rect, int vEdge = 0, int hEdge = 0, std::optional<bool> snap = std::nullopt);
    // The drag ended: the lines are erased and the set dropped.
    void endDrag();

    // Dragged and new objects snap to the guides (Ctrl inverts it for one
    // drag) and to the grid.
    bool snapToGuides() const { return m_snapToGuides; }
    void setSnapToGuides(bool on) { m_snapToGuides = on; }
    bool snapToGrid() const { return m_snapToGrid; }
    void setSnapToGrid(bool on) { m_snapToGrid = on; }

    // Strokes the guides' path in red, one screen point wide.
    void drawGuides(QPainter &painter, const RZPDFViewGeometry &geometry) const;

private:
    void redisplayViewRect(const QRectF &viewRect) const;

    RZPDFDocDisplay &m_view;
    std::unique_ptr<RZPDFGuides> m_guides;
    std::optional<RZPDFGuide> m_closestBaseline;
    double m_closestBaselineDistance = 0;
    bool m_snapToGuides = true;
    bool m_snapToGrid = false;
};
