/*
 * Offers alignment guides while objects are dragged on the editing page and works out the snap
 * that goes with them. beginDrag builds a fresh set of candidates, each dragTo measures the moved
 * rectangle against that set and leaves a drawing path in it, drawGuides strokes the path when the
 * view paints, and endDrag drops the set. Without a set, dragTo answers a zero move and drawGuides
 * draws nothing, so both can be called outside a drag.
 */
#include "view/RZPDFDocDisplayGuides.h"

#include "view/RZPDFGuides.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"

#include <QPainter>

#include <cmath>

RZPDFDocDisplayGuides::RZPDFDocDisplayGuides(RZPDFDocDisplay &view) : m_view(view) {}

RZPDFDocDisplayGuides::~RZPDFDocDisplayGuides() = default;

void RZPDFDocDisplayGuides::redisplayViewRect(const QRectF &viewRect) const
{
    // Grown by one pixel on each side because a stroke straddles its path, then cut to the
    // widget's own area.
    m_view.update(m_view.geometry().viewToWidget(viewRect).toAlignedRect().adjusted(-1, -1, 1, 1) & m_view.rect());
}

void RZPDFDocDisplayGuides::setGuides(std::unique_ptr<RZPDFGuides> guides)
{
    // The old set must report its areas before it is replaced, or its lines would stay on screen.
    if (m_guides)
        m_guides->setNeedsDisplayForGuidesIn([this](const QRectF &r) { redisplayViewRect(r); });
    m_guides = std::move(guides);
}

void RZPDFDocDisplayGuides::beginDrag(const RZPDFImprintList &dragged)
{
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page)
        return;
    auto guides = std::make_unique<RZPDFGuides>();
    // Baselines are read only when they can count: one text box dragged.
    RZPDFGuides::TextLines lines;
    if (dragged.size() == 1 && dragged.front()->isUsedWithBaselineGuides())
        lines = RZPDFGuides::baselinesOfPage(*page);
    guides->addGuidesForImprints(page->imprints(), lines, dragged);
    setGuides(std::move(guides));
}

QPointF RZPDFDocDisplayGuides::dragTo(const QRectF &rect, int vEdge, int hEdge, std::optional<bool> snap)
{
    if (!m_guides)
        return QPointF();
    const auto redisplay = [this](const QRectF &r) { redisplayViewRect(r); };
    m_guides->setNeedsDisplayForGuidesIn(redisplay);
    m_guides->calculateGuidesForRect(rect, vEdge, hEdge);
    double dx = 0, dy = 0;
    const std::optional<RZPDFGuide> vertical = m_guides->closestVerticalGuide(&dx);
    const std::optional<RZPDFGuide> horizontal = m_guides->closestHorizontalGuide(&dy);
    QPointF by;
    // An axis without a guide stays at 0: a dx of 3 with no horizontal guide gives a move of (3,
    // 0).
    if (snap.value_or(snapToGuides())) {
        by = QPointF(vertical ? dx : 0, horizontal ? dy : 0);
        // The lines are drawn where the rectangle comes to lie.
        m_guides->calculateGuidesForRect(rect.translated(by), vEdge, hEdge);
    }
    std::vector<RZPDFGuide> shown;
    if (vertical)
        shown.push_back(*vertical);
    if (horizontal)
        shown.push_back(*horizontal);
    const QPointF origin = m_view.viewRectForPageNo(m_view.startingPageInView()).topLeft();
    m_guides->generateDrawingPathForGuides(shown, origin, redisplay);
    return by;
}

void RZPDFDocDisplayGuides::endDrag()
{
    setGuides(nullptr);
}

void RZPDFDocDisplayGuides::drawGuides(QPainter &painter, const RZPDFViewGeometry &geometry) const
{
    if (!m_guides || !m_guides->drawingPath())
        return;
    painter.save();
    painter.setTransform(geometry.viewToWidgetTransform());
    QPen pen(Qt::red);
    // The painter is already scaled by the view's transform, so the width is divided by the zoom:
    // at zoom 2 the pen is 0.5 units wide and the scaling widens it again.
    pen.setWidthF(1.0 / m_view.zooming().zoom());
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(*m_guides->drawingPath());
    painter.restore();
}
