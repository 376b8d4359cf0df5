/*
 * Draws a page by way of a cache with one entry per page, holding its display list and last
 * bitmap. drawPage first drops what a new generation or scale has made stale, renders if the
 * bitmap does not cover the wanted pixels, and then copies the covered part to the painter.
 * Rectangles of the frame count y upwards while bitmap rows count downwards, so both the placing
 * and the copying flip y. After a render, evict brings the cache back within its budget.
 */
#include "view/RZPDFDirectPageDrawing.h"

#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "view/RZPDFViewGeometry.h"

#include <QPaintDevice>
#include <QPainter>

namespace {

qint64 pixels(const QRect &rect)
{
    return qint64(rect.width()) * rect.height();
}

qint64 pixels(const QImage &image)
{
    return qint64(image.width()) * image.height();
}

} // namespace

void RZPDFDirectPageDrawing::drawPage(QPainter &painter, const RZPDFViewGeometry &geometry, const PageDraw &draw)
{
    if (!draw.page)
        return;
    const RZPDFPage::EnginePage engine = draw.page->pdfPage();
    if (!engine)
        return;
    // Device pixels per page point: view scale 1.5 on a display with ratio 2 gives 3.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double pixelScale = geometry.scale() * dpr;

    // The key is a weak pointer ordered by owner, so the cache keeps no page alive and the map's
    // order holds after a page is gone.
    Entry &entry = m_entries[draw.page];
    entry.lastUse = ++m_useCounter;
    const quint64 generation = engine->generation();
    if (entry.list.isNull() || entry.generation != generation) {
        entry.list = engine->displayList(false);
        entry.generation = generation;
        entry.image = QImage();
    }
    // A new scale costs just the bitmap; the display list does not depend on it and stays.
    if (entry.pixelScale != pixelScale) {
        entry.pixelScale = pixelScale;
        entry.image = QImage();
    }
    if (entry.list.isNull())
        return;

    // Whole device pixels only: the page's partial edge pixels are left to
    // the border, so every bitmap pixel lands on one screen pixel.
    const QRect pageDevice = geometry.viewToFrameDeviceInside(draw.viewRectForPage, dpr);
    const QRect wanted = geometry.viewToFrameDeviceCovering(draw.visibleRectOfPageInView, dpr) & pageDevice;
    if (wanted.isEmpty())
        return;

    if (entry.image.isNull() || !entry.deviceRect.contains(wanted)) {
        QRect target = pageDevice;
        // A page of 2000 by 3000 pixels meets the budget exactly and is still rendered whole.
        if (pixels(pageDevice) > wholePageBudget) {
            // Too large for one bitmap: the visible area and half of it
            // again on each side, so short scrolls reuse it.
            const QRect visible = geometry.viewToFrameDeviceCovering(geometry.visibleViewRect(), dpr);
            // A visible area of 1000 by 800 gets margins of 500 and 400, so up to 2000 by 1600
            // pixels are rendered, less what lies outside the page.
            const int mx = visible.width() / 2, my = visible.height() / 2;
            target = (visible.adjusted(-mx, -my, mx, my) | wanted) & pageDevice;
        }
        const QRectF pageRect =
            RZPDFViewGeometry::viewToPage(geometry.frameDeviceToView(target, dpr), draw.viewRectForPage);
        const QRectF engineRect = RZPDFViewGeometry::pageToEngineTransform(*draw.page).mapRect(pageRect);
        QImage image = entry.list.render(pixelScale, engineRect);
        ++m_renderCount;
        // Dropped before the check, so a failed render leaves no old bitmap behind and the next
        // draw tries again.
        entry.image = QImage();
        if (image.isNull())
            return;
        image.setDevicePixelRatio(dpr);
        // The bitmap's top row is the target's top row.
        entry.deviceRect = QRect(target.x(), target.y() + target.height() - image.height(), image.width(),
                                 image.height());
        entry.image = image;
        // The reference to this entry stays valid: evict spares the page passed in, and erasing
        // from a map leaves its other elements in place.
        evict(draw.page);
        if (!entry.deviceRect.contains(wanted) && (wanted & entry.deviceRect).isEmpty())
            return;
    }

    const QRect copy = wanted & entry.deviceRect;
    // The source row is measured down from the bitmap's top edge: a bitmap over y 100 to 150 and a
    // copy over 110 to 130 start at row 20.
    const QRectF source(copy.x() - entry.deviceRect.x(),
                        (entry.deviceRect.y() + entry.deviceRect.height()) - (copy.y() + copy.height()), copy.width(),
                        copy.height());
    painter.save();
    painter.setOpacity(painter.opacity() * draw.alpha);
    painter.drawImage(geometry.frameDeviceToWidget(copy, dpr), entry.image, source);
    painter.restore();
}

void RZPDFDirectPageDrawing::clearZoomedRenderCache(RZPDFDocDisplay &view)
{
    // The display lists stay, so the next draw renders without asking the engine for them again.
    Q_UNUSED(view);
    // Bitmaps at the old scale could never be drawn again.
    for (auto &[page, entry] : m_entries)
        entry.image = QImage();
}

qint64 RZPDFDirectPageDrawing::cachedPixels() const
{
    qint64 total = 0;
    for (const auto &[page, entry] : m_entries)
        total += pixels(entry.image);
    return total;
}

void RZPDFDirectPageDrawing::evict(const std::weak_ptr<RZPDFPage> &keep)
{
    // Expired pages go first, whatever the total, since nothing can ask for them again.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->first.expired())
            it = m_entries.erase(it);
        else
            ++it;
    }
    while (cachedPixels() > totalBudget) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            // Two keys of which neither sorts before the other are the same page; that one is
            // skipped, as are entries without a bitmap.
            if (it->second.image.isNull() || !(PageKey()(it->first, keep) || PageKey()(keep, it->first)))
                continue;
            if (oldest == m_entries.end() || it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        // Nothing is left to drop but the page being drawn, which may stay even if it exceeds the
        // budget alone.
        if (oldest == m_entries.end())
            break;
        // The display list goes with the bitmap, so this page's next draw fetches both anew.
        m_entries.erase(oldest);
    }
}
