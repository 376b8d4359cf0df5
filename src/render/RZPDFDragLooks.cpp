/*
 * Paints objects by copying bitmaps kept for each of them in the page's extra variables. Drawing
 * finds the object's look or makes a new one, then places it shifted by as far as the bounds have
 * moved since it was made. Whether a look should be used at all, and when the looks are dropped,
 * is left to the caller: draw checks neither.
 */
#include "render/RZPDFDragLooks.h"

#include "graphics/RZCanvas.h"
#include "model/imprints/RZPDFImprint.h"
#include "render/RZPDFPageCaches.h"
#include "render/RZPDFPageExtraVars.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The object's size is unchanged by a move; anything more than rounding
// means it was reshaped and the look is stale.
bool sameSize(const QSizeF &a, const QSizeF &b)
{
    return std::abs(a.width() - b.width()) < 0.01 && std::abs(a.height() - b.height()) < 0.01;
}

} // namespace

RZPDFDragLooks::RZPDFDragLooks(RZPDFPage &page) : m_page(page) {}

bool RZPDFDragLooks::moving() const
{
    const RZPDFImprintList &imprints = m_page.imprints();
    return std::any_of(imprints.begin(), imprints.end(),
                       [](const RZPDFImprintPtr &imprint) { return imprint->dragType() == 1; });
}

bool RZPDFDragLooks::applies(const RZPDFImprint &imprint)
{
    if (imprint.kind() == RZPDFImprint::Kind::Text)
        return false;
    // An object being moved takes a look even if it could be cached; one at rest does so only when
    // it cannot be or prefers not to be.
    return imprint.dragType() == 1 || !imprint.canBeCachedForScreen() || imprint.prefersNotToBeCached();
}

void RZPDFDragLooks::forget()
{
    if (RZPDFPageExtraVars *vars = RZPDFPageExtraVars::find(m_page))
        vars->dragLooks.clear();
}

void RZPDFDragLooks::draw(const RZPDFImprintPtr &imprint, RZCanvas &canvas, QWidget *view, float scale, double alpha)
{
    if (!imprint)
        return;
    const QRectF bounds = imprint->bounds();
    const double ratio = view ? view->devicePixelRatioF() : 1.0;
    auto &looks = RZPDFPageExtraVars::of(m_page).dragLooks;
    auto it = looks.find(imprint);
    // The position is not compared, so a plain move keeps using the same look.
    if (it == looks.end() || it->second.scale != scale || it->second.ratio != ratio
        || !(it->second.options == canvas.options()) || !sameSize(it->second.bounds.size(), bounds.size())) {
        // All the object may paint, as far as a move repaints around it.
        const QRectF area = imprint->selectionBoundsWithZoom(scale).united(imprint->paintedBounds());
        // Rounded outwards so that no edge is cut off: an area from 10.4 to 50.2 at scale 2 starts
        // at 10 and becomes 81 wide (80.4 rounded up), which is 40.5 in page units.
        const QPointF origin(std::floor(area.x()), std::floor(area.y()));
        const QSizeF size(std::ceil((area.right() - origin.x()) * scale), std::ceil((area.bottom() - origin.y()) * scale));
        // A look larger than this is not worth its memory: drawn directly.
        constexpr double mostPixels = 8 << 20;
        // The ratio counts in both directions: 1500 by 1500 at ratio 2 is 9,000,000 pixels, above
        // the limit of 8,388,608.
        if (size.width() * size.height() * ratio * ratio > mostPixels) {
            imprint->drawIn(canvas, view);
            return;
        }
        RZPDFPageExtraVars::DragLook look;
        look.image = RZPDFPageCaches::renderObjectBitmap(imprint, {size, origin}, scale, view, canvas.options());
        if (look.image.isNull()) {
            imprint->drawIn(canvas, view);
            return;
        }
        look.rect = QRectF(origin, size / scale);
        look.bounds = bounds;
        look.scale = scale;
        look.ratio = ratio;
        look.options = canvas.options();
        it = looks.insert_or_assign(imprint, std::move(look)).first;
    }
    const RZPDFPageExtraVars::DragLook &look = it->second;
    // Bounds that were at x 100 when the look was made and are at 130 now shift it by 30. The
    // alpha is applied here, so changing it needs no new look.
    RZPDFPageCaches::drawObjectBitmap(canvas, *imprint, look.rect.translated(bounds.topLeft() - look.bounds.topLeft()),
                                      look.image, alpha);
}
