/*
 * Holds one page object while it is being made and inserts it into the document if it has to be
 * let go early. The tool stores the object with its origin and either takes it back when finished
 * or leaves it to be released here. Separately, it keeps the baseline guides of the page under the
 * pointer and marks the closest one within tolerance.
 */
#include "editing/RZPDFDocDisplayCreating.h"

#include "editing/RZPDFDocDisplayInsertion.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFGuides.h"

#include <cmath>
#include <utility>

RZPDFDocDisplayCreating::RZPDFDocDisplayCreating(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayCreating"));
}

// Replaces a pending object without inserting it, so one that should be kept has to be released
// first.
void RZPDFDocDisplayCreating::setNewCreateItem(const RZPDFImprintPtr &item, const QPointF &origin)
{
    m_item = item;
    m_origin = origin;
}

RZPDFImprintPtr RZPDFDocDisplayCreating::takeNewCreateItem()
{
    // Empties the member as it hands the object over, so a later release finds nothing to insert.
    return std::exchange(m_item, nullptr);
}

void RZPDFDocDisplayCreating::releaseNewCreateItemIfNeeded()
{
    // Overlays are hidden even when no object is pending.
    m_view.selection().hideOverlays();
    RZPDFImprintPtr item = m_item;
    if (!item)
        return;
    // Cleared before the insertion, so a call that comes back here meanwhile finds nothing
    // pending. The local pointer keeps the object alive.
    m_item = nullptr;
    const auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(item);
    // A polygon of one corner has nothing to show: it is dropped.
    if (stroke && stroke->isBeingCreated() && stroke->bezierPath().elementCount() < 2) {
        m_view.update();
        return;
    }
    RZPDFDocDisplayInsertion::of(m_view).addItems({item});
    item->setBeingCreated(false);
    if (stroke) {
        // The last point is settled before the size is fitted, since the fit depends on the path's
        // points.
        stroke->consolidateLastPoint();
        stroke->sizeToFit();
    }
    m_view.update();
}

void RZPDFDocDisplayCreating::handleBaselineGuidesForTextImprint(const QPointF *viewPoint)
{
    RZPDFDocDisplayGuides &guides = m_view.guides();
    const auto redisplay = [this](const QRectF &) { m_view.update(); };
    // The old set is asked to redraw before it can be replaced below, so that its drawn guide is
    // erased.
    if (RZPDFGuides *set = guides.guides())
        set->setNeedsDisplayForGuidesIn(redisplay);
    if (!viewPoint) {
        guides.setGuides(nullptr);
        guides.setClosestBaseline(std::nullopt);
        return;
    }
    RZPDFDocument *document = m_view.document();
    if (!document || !document->canModify() || !m_view.guides().snapToGuides() || document->pageCount() <= 0)
        return;
    const qint64 k = m_view.selectedPageAtPoint(*viewPoint);
    const RZPDFPagePtr page = document->pageAtIndex(int(k));
    if (!page)
        return;
    // Collecting a page's baselines is repeated only for another page or when no guides are held,
    // not for each mouse move. The second test also covers coming back to the same page after a
    // null point cleared them.
    if (k != m_lastMouseMovedPage || !guides.hasGuides()) {
        m_lastMouseMovedPage = k;
        auto set = std::make_unique<RZPDFGuides>();
        set->addGuidesForBaselines(RZPDFGuides::baselinesOfPage(*page));
        guides.setGuides(std::move(set));
    }
    RZPDFGuides *set = guides.guides();
    const QRectF pageRect = m_view.viewRectForPageNo(k);
    // The baselines are in page space, so the pointer is converted before they are compared.
    const QPointF q = RZPDFViewGeometry::viewToPage(*viewPoint, pageRect);
    double d = 0;
    const std::optional<RZPDFGuide> g = set->closestBaselineGuideToPoint(q, &d);
    // The distance is signed, so its magnitude is compared with the tolerance.
    if (g && std::abs(d) < set->tolerance()) {
        guides.setClosestBaseline(g);
        guides.setClosestBaselineDistance(d);
        set->generateDrawingPathForGuides({*g}, pageRect.topLeft(), redisplay);
    } else {
        guides.setClosestBaseline(std::nullopt);
        set->clearDrawingPath();
    }
}
