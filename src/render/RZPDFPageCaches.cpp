/*
 * Makes, reuses and invalidates the thumbnail and the object bitmaps of a page, and passes page
 * changes on to the page cache and the view's sections. Drawing looks in the page's extra state
 * first, renders on a miss, stores the result there and reports it to the bitmap budget, which may
 * then evict. Page changes arrive through one static listener and either drop a picture or mark it
 * stale. The thumbnail epoch ties the two paths together: it is read before a render and compared
 * at installation, so a change in between is not lost.
 */
#include "render/RZPDFPageCaches.h"

#include "kwpdf/KWPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "graphics/RZPDFImageRenderer.h"
#include "graphics/RZPDFImager.h"
#include "render/RZPDFPageBitmapBudget.h"
#include "render/RZPDFPageDrawer.h"
#include "render/RZPDFPageExtraVars.h"
#include "render/RZPDFPageImprintRenderer.h"
#include "render/RZPDFRenderSession.h"

#include <QPainter>
#include <QWidget>

#include <atomic>
#include <cmath>

namespace {

// Counts renders over all pages; a draw served from a stored bitmap does not add to it.
std::atomic<quint64> s_objectBitmapRenders{0};

// Operations other than 14 and 17 paint plainly over what is there.
QPainter::CompositionMode compositionMode(int operation)
{
    switch (operation) {
    case 14: return QPainter::CompositionMode_Multiply;
    case 17: return QPainter::CompositionMode_Darken;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// Without a view, one bitmap unit is one pixel.
double ratioOf(const QWidget *view)
{
    return view ? view->devicePixelRatioF() : 1.0;
}

} // namespace

QRectF RZPDFPageCaches::Placement::rect(float scale) const
{
    // Only the size is divided by the scale, as the origin is already in page coordinates: 202 by
    // 102 units at scale 2 cover 101 by 51 points.
    return QRectF(origin, QSizeF(size.width() / scale, size.height() / scale));
}

RZPDFPageCaches::RZPDFPageCaches(RZPDFPage &page) : m_page(page) {}

// --- The page's changes ------------------------------------------------------------------------

void RZPDFPageCaches::observePageChanges()
{
    static const bool installed = [] {
        RZPDFPage::setChangeListener(&RZPDFPageCaches::pageDidChange);
        return true;
    }();
    Q_UNUSED(installed);
}

// Chooses the least that must go for each kind of change. A change of objects releases the bitmap
// of the object named, if one is, and marks the thumbnail stale, but leaves the page cache alone.
// A new engine page makes the thumbnail and page cache stale and releases the object bitmaps,
// while a released page loses its whole extra state.
void RZPDFPageCaches::pageDidChange(RZPDFPage &page, RZPDFPage::Change change, const RZPDFImprintPtr &imprint)
{
    RZPDFPageCaches caches(page);
    switch (change) {
    case RZPDFPage::Change::Objects:
        if (imprint)
            RZPDFPageExtraVars::of(page).releaseObjectBitmap(imprint);
        caches.releaseCachedThumbnail();
        break;
    case RZPDFPage::Change::Content:
        caches.clearPageCache();
        break;
    case RZPDFPage::Change::EnginePage:
        caches.releaseCachedThumbnail();
        RZPDFPageExtraVars::of(page).releaseAllObjectBitmaps(false);
        caches.markCacheToBeCleared();
        break;
    case RZPDFPage::Change::Released:
        RZPDFPageExtraVars::forget(page);
        break;
    }
}

void RZPDFPageCaches::releaseCachedThumbnail()
{
    RZPDFPageExtraVars &vars = RZPDFPageExtraVars::of(m_page);
    // The new epoch makes a thumbnail render already under way install as stale. The image itself
    // stays, so there is still something to show.
    vars.bumpThumbnailEpoch();
    vars.setNeedsThumbnailRefresh(true);
}

void RZPDFPageCaches::markCacheToBeCleared()
{
    RZPDFPageExtraVars &vars = RZPDFPageExtraVars::of(m_page);
    vars.bumpCacheEpoch();
    vars.setNeedsCacheRefresh(true);
    removeZoomedCache();
}

void RZPDFPageCaches::clearPageCache()
{
    RZPDFPageExtraVars &vars = RZPDFPageExtraVars::of(m_page);
    vars.bumpCacheEpoch();
    vars.setPageCache(QImage());
    removeZoomedCache();
}

void RZPDFPageCaches::removeZoomedCache()
{
    // A page without a render session has no sections to remove.
    if (const std::shared_ptr<RZPDFRenderSession> session = RZPDFRenderSession::sessionFor(m_page.document()))
        session->removeZoomedCacheFor(&m_page);
}

// --- Object bitmaps ------------------------------------------------------------------------------

RZPDFPageCaches::Placement RZPDFPageCaches::placementFor(const QRectF &bounds, float scale)
{
    // Truncated toward zero, as integers, then held as floats.
    const auto whole = [](double v) { return double(float(std::trunc(v))); };
    // Bounds at (10.7, 20.2) of 100 by 50 points at scale 2 give 202 by 102 units from (10, 20).
    // That covers x from 10 to 111, while the object ends at 110.7.
    return Placement{QSizeF(whole(bounds.width() * scale + 2), whole(bounds.height() * scale + 2)),
                     QPointF(whole(bounds.x()), whole(bounds.y()))};
}

quint64 RZPDFPageCaches::objectBitmapRenderCount()
{
    return s_objectBitmapRenders.load();
}

void RZPDFPageCaches::releaseCachedImprint(const RZPDFImprintPtr &imprint)
{
    if (imprint)
        RZPDFPageExtraVars::of(m_page).releaseObjectBitmap(imprint);
}

// Looks for a bitmap under the object first, then for a proxy under its shared name, and renders
// one only when both fail. The canvas must be in page coordinates, since the bitmap is drawn into
// the page rectangle of its placement.
void RZPDFPageCaches::cacheImprint(const RZPDFImprintPtr &imprint, RZCanvas &canvas, QWidget *view, float scale,
                                   double alpha)
{
    if (!imprint)
        return;
    // The scale test also catches NaN, and keeps the division in `Placement::rect` from meeting
    // zero.
    if (imprint->dragType() != 0 || imprint->prefersNotToBeCached() || !(scale > 0)) {
        imprint->drawIn(canvas, view);
        return;
    }
    RZPDFPageExtraVars &vars = RZPDFPageExtraVars::of(m_page);
    const Placement placement = placementFor(imprint->paintedBounds(), scale);
    if (placement.size.isEmpty())
        return;
    QImage image = vars.objectBitmap(imprint, placement.size, canvas.options());

    // A proxy's image is shared by name; one without a name is kept under
    // the object alone.
    QString imageName;
    if (imprint->kind() == RZPDFImprint::Kind::ProxyImage)
        if (const auto *naming = dynamic_cast<const RZPDFProxyImageNaming *>(imprint.get()))
            imageName = naming->proxyImageName();
    // This lookup carries no size, so the image found may have been made for another placement and
    // is drawn into this object's rectangle.
    if (image.isNull() && !imageName.isEmpty())
        image = vars.imageNamed(imageName);

    if (image.isNull()) {
        image = renderObjectBitmap(imprint, placement, scale, view, canvas.options());
        if (image.isNull())
            return;
        ++s_objectBitmapRenders;
        // Stored with the same size and options as the lookup above uses; the two calls must stay
        // in step for the bitmap to be found again.
        vars.setObjectBitmap(imprint, image, placement.size, canvas.options());
        if (!imageName.isEmpty())
            vars.setImageNamed(imageName, image);
        // Reported after storing, because the budget measures what the page's extra state holds at
        // that moment.
        RZPDFPageBitmapBudget::shared().noteUse(m_page, RZPDFPageBitmapBudget::Kind::ObjectBitmaps);
    }

    drawObjectBitmap(canvas, *imprint, placement.rect(scale), image, alpha);
}

QImage RZPDFPageCaches::renderObjectBitmap(const RZPDFImprintPtr &imprint, const Placement &placement, float scale,
                                           QWidget *view, const RZDrawingOptions &options)
{
    const double ratio = ratioOf(view);
    // Rounded up so that the last partial unit gets a pixel: 101 units at a ratio of 1.5 need
    // 151.5 pixels and get 152.
    const QSize pixels(int(std::ceil(placement.size.width() * ratio)), int(std::ceil(placement.size.height() * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // Set before the painter is opened, so that painting is measured in bitmap units and not in
    // device pixels.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, and what the object does not cover must let the page
    // show through.
    image.fill(Qt::transparent);
    const QRectF frame(QPointF(0, 0), placement.size);
    // Page coordinates into the bitmap: from the placement's origin, at the scale.
    const QTransform toBitmap = QTransform::fromTranslate(-placement.origin.x(), -placement.origin.y())
        * QTransform::fromScale(scale, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(RZCanvas::transformForArea(frame, frame.size()));
    // The bitmap stands in for the object on screen.
    RZCanvas bitmapCanvas(painter, RZCanvas::Target::Screen);
    bitmapCanvas.setOptions(options);
    RZPDFPageImprintRenderer::imprintRendererWithImprint(imprint, frame, view, toBitmap)->drawRect(bitmapCanvas, frame);
    return image;
}

// The alpha multiplies the opacity already set, so 0.5 on a painter at 0.5 draws at 0.25. Saving
// and restoring keeps the composition mode and opacity from reaching the next object.
void RZPDFPageCaches::drawObjectBitmap(RZCanvas &canvas, const RZPDFImprint &imprint, const QRectF &rect,
                                       const QImage &image, double alpha)
{
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setCompositionMode(compositionMode(imprint.compositionOperation()));
    painter.setOpacity(painter.opacity() * alpha);
    canvas.drawImage(rect, image);
    painter.restore();
}

// --- Thumbnail -----------------------------------------------------------------------------------

QSizeF RZPDFPageCaches::thumbnailSize(double width) const
{
    const QRectF bounds = m_page.bounds();
    if (bounds.isEmpty() || !(width > 0))
        return {};
    // The height follows the page's proportions: a page of 612 by 792 at width 153 is 198 high.
    return QSizeF(width, width / bounds.width() * bounds.height());
}

QImage RZPDFPageCaches::imageRepForCachedThumbnailInView(QWidget *view, double cacheWidth) const
{
    const QSizeF size = thumbnailSize(cacheWidth);
    if (size.isEmpty())
        return {};
    const double ratio = ratioOf(view);
    // The 0.01 absorbs rounding noise, so 198.005 gives 198 pixels and 198.5 gives 199. The pixels
    // are left undefined, and whoever draws into the bitmap must fill it first.
    QImage bitmap(int(std::ceil(size.width() * ratio - 0.01)), int(std::ceil(size.height() * ratio - 0.01)),
                  QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return {};
    bitmap.setDevicePixelRatio(ratio);
    return bitmap;
}

// The page content gets the scale through its renderer and a frame of the scaled size. The objects
// are drawn afterwards in page coordinates, so the painter itself is scaled for them alone;
// scaling it earlier would apply the scale to the content twice.
void RZPDFPageCaches::drawThumbnailWithImprintsIn(RZCanvas &canvas, QWidget *view, double scale)
{
    const RZPDFPage::EnginePage engine = m_page.pdfPage();
    if (!engine)
        return;
    const QSizeF size = m_page.bounds().size() * scale;
    RZPDFImageRenderer renderer(QRectF(QPointF(0, 0), size));
    // A new imager of its own: this may run beside other drawings.
    RZPDFImager imager(engine->document());
    imager.setHasTransparencyGroup(engine->hasTransparencyGroup());
    renderer.setRZPDFPage(m_page.pdfPage(), float(scale), &imager);
    renderer.drawRect(canvas, renderer.frame());
    QPainter &painter = canvas.painter();
    painter.save();
    painter.scale(scale, scale);
    RZPDFPageDrawer(m_page).drawImprintsInView(canvas, view, nullptr, nullptr, scale, nullptr, 1.0);
    painter.restore();
}

void RZPDFPageCaches::computeCachedImage(QWidget *view, double cacheWidth, QImage bitmap)
{
    const RZPDFPage::EnginePage engine = m_page.pdfPage();
    const QSizeF size = thumbnailSize(cacheWidth);
    if (!engine || bitmap.isNull() || size.isEmpty())
        return;
    // Read before any drawing, so that a change reported from here on leaves the installed
    // thumbnail stale.
    const quint64 epoch = RZPDFPageExtraVars::of(m_page).thumbnailEpoch();
    engine->processAnnotations();
    const double s = cacheWidth / m_page.bounds().width();
    const QRectF target(QPointF(0, 0), size);
    if (std::unique_ptr<RZCanvas> canvas = RZCanvas::forImage(bitmap, target)) {
        // The bitmap arrives with undefined pixels, and the page is drawn over white.
        canvas->painter().fillRect(target, Qt::white);
        drawThumbnailWithImprintsIn(*canvas, view, s);
    }
    install(bitmap, size, epoch);
}

// The epoch must come from the time the render was asked for. Reading it here would hide changes
// made while the content was rendered elsewhere.
void RZPDFPageCaches::installThumbnail(QWidget *view, double cacheWidth, const QSizeF &size, QImage content,
                                       quint64 epoch, bool hasObjects)
{
    if (content.isNull() || size.isEmpty())
        return;
    if (hasObjects) {
        if (std::unique_ptr<RZCanvas> canvas = RZCanvas::forImage(content, QRectF(QPointF(0, 0), size))) {
            const double s = cacheWidth / m_page.bounds().width();
            // The objects draw in page coordinates, while the canvas is laid out in thumbnail
            // points.
            canvas->painter().scale(s, s);
            RZPDFPageDrawer(m_page).drawImprintsInView(*canvas, view, nullptr, nullptr, s, nullptr, 1.0);
        }
    }
    install(content, size, epoch);
}

// The picture is stored even when it is already out of date. If the epoch was 5 at the start and
// is 6 now, the refresh flag stays set and a later draw can ask again.
void RZPDFPageCaches::install(QImage image, const QSizeF &size, quint64 epoch)
{
    RZPDFPageExtraVars &vars = RZPDFPageExtraVars::of(m_page);
    vars.setCachedThumbnail({image, size});
    // A change reported while the thumbnail was made leaves it stale.
    if (vars.thumbnailEpoch() == epoch)
        vars.setNeedsThumbnailRefresh(false);
    RZPDFPageBitmapBudget::shared().noteUse(m_page, RZPDFPageBitmapBudget::Kind::Thumbnail);
}

void RZPDFPageCaches::drawThumbnail(RZCanvas &canvas, const QRectF &rect, const QImage &image)
{
    QPainter &painter = canvas.painter();
    painter.save();
    // The thumbnail seldom matches the target pixel for pixel, so it is resampled smoothly.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(rect, image);
    painter.restore();
}

bool RZPDFPageCaches::drawThumbnailIfExistsInRect(RZCanvas &canvas, const QRectF &rect)
{
    // Staleness is not checked here: an outdated thumbnail is drawn too and still answers true.
    const RZPDFPageExtraVars::Thumbnail thumbnail = RZPDFPageExtraVars::of(m_page).cachedThumbnail();
    if (thumbnail.isNull())
        return false;
    drawThumbnail(canvas, rect, thumbnail.image);
    return true;
}

bool RZPDFPageCaches::delayedDrawThumbInView(RZCanvas &canvas, QWidget *view)
{
    Q_UNUSED(view);
    const RZPDFPageExtraVars::Thumbnail thumbnail = RZPDFPageExtraVars::of(m_page).cachedThumbnail();
    // With nothing to show, the answer is that one must be made.
    if (thumbnail.isNull())
        return true;
    drawThumbnail(canvas, QRectF(QPointF(0, 0), m_page.bounds().size()), thumbnail.image);
    // A stale thumbnail is shown and reported as needing work.
    return RZPDFPageExtraVars::of(m_page).needsThumbnailRefresh();
}

bool RZPDFPageCaches::drawPageIfCachedIn(RZCanvas &canvas, QWidget *view)
{
    if (canvas.isDrawingToScreen())
        RZPDFPageDrawer(m_page).drawBlankPage(canvas, false);
    return delayedDrawThumbInView(canvas, view);
}

// Draws the stored thumbnail or makes one on the spot, without waiting for background work.
// `cacheWidth` matters only when one is made: scale 0.25 on a page 612 wide gives 153. An existing
// thumbnail is fitted to the page bounds whatever its own size.
void RZPDFPageCaches::drawThumbnailPath(RZCanvas &canvas, QWidget *view, float scale, const QRectF *rect)
{
    const double cacheWidth = double(scale) * m_page.bounds().width();
    QPainter &painter = canvas.painter();
    if (rect) {
        // Paired with the restore at the end under the same condition; a return added in between
        // would leave the clip on the caller's painter.
        painter.save();
        painter.setClipRect(*rect, Qt::IntersectClip);
    }
    RZPDFPageExtraVars &vars = RZPDFPageExtraVars::of(m_page);
    RZPDFPageExtraVars::Thumbnail thumbnail = vars.takeThumbnail(vars.needsThumbnailRefresh());
    if (thumbnail.isNull()) {
        const QImage bitmap = imageRepForCachedThumbnailInView(view, cacheWidth);
        if (!bitmap.isNull()) {
            computeCachedImage(view, cacheWidth, bitmap);
            // Read back from the page's state, since the computation installs its result there and
            // returns nothing.
            thumbnail = RZPDFPageExtraVars::of(m_page).cachedThumbnail();
        }
    }
    if (!thumbnail.isNull()) {
        drawThumbnail(canvas, QRectF(QPointF(0, 0), m_page.bounds().size()), thumbnail.image);
        // Reported on each draw, reused or new, so that thumbnails in use move away from the
        // eviction end of the list.
        RZPDFPageBitmapBudget::shared().noteUse(m_page, RZPDFPageBitmapBudget::Kind::Thumbnail);
    }
    if (rect)
        painter.restore();
}
