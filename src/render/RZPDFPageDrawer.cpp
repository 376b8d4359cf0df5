/*
 * Draws a page as layers on a canvas. drawIn lays the sheet when the canvas is a screen,
 * drawWithoutFrameIn picks the thumbnail path or drawUncachedIn, and drawUncachedIn puts the
 * page's objects over the content. On screen the content comes from bitmaps kept in the page's
 * RZPDFPageExtraVars, other canvases run the imager. Zoomed sections go before the page cache
 * because each one is cut out of the clip, and that clip must be given back before the objects are
 * drawn. A drawer holds only a page reference, so whatever lasts between draws lives with the page
 * or in shared renderers and budgets.
 */
#include "render/RZPDFPageDrawer.h"

#include "model/imprints/RZPDFAnnotationPopup.h"
#include "foundation/RZPaintBands.h"
#include "kwpdf/KWPDFAction.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "graphics/RZPDFImageRenderer.h"
#include "graphics/RZPDFImager.h"
#include "render/RZPDFPageBitmapBudget.h"
#include "render/RZPDFDragLooks.h"
#include "render/RZPDFPageCaches.h"
#include "render/RZPDFPageExtraVars.h"
#include "render/RZPDFRenderSession.h"
#include "render/RZPDFScriptRunner.h"
#include "render/RZViewBadges.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// The trigger of a page's open action among its additional actions.
constexpr int pageOpenTrigger = 10;

const QColor sheetFrameColor(Qt::darkGray);

// Restores the two hints cached bitmaps are drawn without.
class HintsOff {
public:
    explicit HintsOff(QPainter &painter)
        : m_painter(painter), m_antialiasing(painter.testRenderHint(QPainter::Antialiasing)),
          m_smooth(painter.testRenderHint(QPainter::SmoothPixmapTransform))
    {
        // The old values were read in the initializer list, before either hint is changed here.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    ~HintsOff()
    {
        m_painter.setRenderHint(QPainter::Antialiasing, m_antialiasing);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
    }

private:
    QPainter &m_painter;
    bool m_antialiasing;
    bool m_smooth;
};

// Rounds a device coordinate that misses a whole pixel by less than a hundredth, which absorbs the
// error of the transform arithmetic: 99.996 becomes 100, while 99.98 is a real fraction and stays.
double snapped(double v)
{
    const double r = std::round(v);
    return std::abs(v - r) < 0.01 ? r : v;
}

// The part of an image (pixels, rows from the top) a relative rectangle of
// its y-up picture covers.
QRectF imageSource(const QImage &image, const QRectF &relative)
{
    // The vertical flip is in the second term. For an image of 200 by 100 pixels, the top quarter
    // of the picture is (0, 0.75, 1, 0.25) with y up, and (1 - 0.75 - 0.25) * 100 gives row 0 with
    // a height of 25 rows.
    const double w = image.width(), h = image.height();
    return QRectF(relative.x() * w, (1 - relative.y() - relative.height()) * h, relative.width() * w,
                  relative.height() * h);
}

QRectF integral(const QRectF &rect)
{
    if (rect.isEmpty())
        return {};
    const double left = std::floor(rect.left()), bottom = std::floor(rect.top());
    return QRectF(left, bottom, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - bottom);
}

} // namespace

// Only a reference is kept, so the page must outlive the drawer.
RZPDFPageDrawer::RZPDFPageDrawer(RZPDFPage &page) : m_page(page) {}

// Takes the size of the page's bounds and drops their origin; drawing here starts at (0, 0) even
// when the bounds do not.
QRectF RZPDFPageDrawer::pageRect() const
{
    return QRectF(QPointF(0, 0), m_page.bounds().size());
}

RZPDFRenderSession *RZPDFPageDrawer::documentViewSession(const QWidget *view)
{
    return RZPDFRenderSession::sessionOfView(view);
}

// --- Entry points --------------------------------------------------------------------------------

void RZPDFPageDrawer::drawIn(RZCanvas &canvas, QWidget *view, bool transparent, float scale, const QRectF *rect,
                             double alpha)
{
    // Off screen neither the sheet nor the frame is drawn, only the page itself.
    const bool screen = canvas.isDrawingToScreen();
    if (screen)
        drawBlankPage(canvas, transparent);
    drawWithoutFrameIn(canvas, view, scale, nullptr, nullptr, rect, alpha);
    if (screen)
        drawPageFrame(canvas, transparent, scale);
    // Called for off-screen canvases too; without a session for the view it returns at once.
    performJSOpenPageActionIfNeeded(view);
}

void RZPDFPageDrawer::drawInDoubled(RZCanvas &canvas, QWidget *view, bool transparent, float scale,
                                   const RZPDFImprintList *doubled, const QTransform *transform)
{
    // The null rect and the alpha of 1 passed below mean the whole page is drawn at full strength,
    // and no page-open action is started from here.
    drawBlankPage(canvas, transparent);
    drawWithoutFrameIn(canvas, view, scale, doubled, transform, nullptr, 1.0);
    drawPageFrame(canvas, transparent, scale);
}

void RZPDFPageDrawer::drawWithoutFrameIn(RZCanvas &canvas, QWidget *view, float scale,
                                         const RZPDFImprintList *doubled, const QTransform *transform,
                                         const QRectF *rect, double alpha)
{
    // There are no document filters here, so that condition always holds.
    const bool thumbnailPath = double(scale) * m_page.bounds().width() < thumbnailPathWidth
        && !documentViewSession(view) && (!doubled || doubled->empty());
    // At scale 0.2 a page 600 points wide comes to 120, under the limit of 150, and takes the
    // thumbnail; at 0.25 it is exactly 150 and does not. A non-empty doubled list rules the
    // thumbnail out, because that call has no way to pass the list or its transform on.
    if (thumbnailPath)
        RZPDFPageCaches(m_page).drawThumbnailPath(canvas, view, scale, rect);
    else
        drawUncachedIn(canvas, view, doubled, transform, scale, rect, alpha);
}

void RZPDFPageDrawer::drawUncachedIn(RZCanvas &canvas, QWidget *view, const RZPDFImprintList *doubled,
                                     const QTransform *transform, float scale, const QRectF *rect, double alpha)
{
    const bool screen = canvas.isDrawingToScreen();
    const bool printNotes = canvas.options().printNotes;
    // Printing numbers the notes afresh.
    if (!screen && printNotes && m_page.hasImprints())
        m_page.resetOrderedNotes();
    QPainter &painter = canvas.painter();
    if (screen) {
        // Opens the state that drawZoomedWithRect changes: its clip has to outlast that call and
        // apply to the page cache or the fallback as well.
        painter.save();
        // A missing rect is passed as a null rectangle, which drawZoomedWithRect reads as no
        // limit.
        if (drawZoomedWithRect(canvas, rect ? *rect : QRectF(), alpha)) {
            const RZPDFPageExtraVars &vars = RZPDFPageExtraVars::of(m_page);
            // The local image shares the pixels and keeps them alive for this draw, whatever
            // becomes of the stored cache meanwhile.
            const QImage cache = vars.pageCache();
            if (!cache.isNull()) {
                drawPageCache(canvas, cache, rect, alpha);
                // Asked again on each draw that still finds the cache stale, after the old bitmap
                // has been shown.
                if (vars.needsCacheRefresh())
                    startBackgroundCacheRender();
            } else {
                handleNoPageCacheDrawingWithScale(canvas, scale);
            }
        }
        // Drops the clip with the holes left by the zoomed sections. The objects drawn next must
        // be able to paint over those sections too.
        painter.restore();
    } else {
        if (!canvas.options().imprintsOnly)
            drawPageOnlyScale(canvas, scale);
        if (printNotes) {
            painter.save();
            QPen pen(Qt::black);
            pen.setWidthF(0.01);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // Inset by one point on each side: a page of 600 by 800 is framed from (1, 1) to (599,
            // 799).
            painter.drawRect(pageRect().adjusted(1, 1, -1, -1));
            painter.restore();
        }
    }
    drawImprintsInView(canvas, view, doubled, transform, scale, rect, alpha);
}

void RZPDFPageDrawer::drawPageCache(RZCanvas &canvas, const QImage &cache, const QRectF *rect, double alpha)
{
    QPainter &painter = canvas.painter();
    // The outward rounding can pass the page's edge, so the result is cut to the bounds a second
    // time: on a page 595.3 points wide a right edge of 595.1 grows to 596 and comes back to
    // 595.3.
    const QRectF bounds = pageRect();
    // Whole points around what is asked, within the page.
    const QRectF dest = rect ? integral(bounds.intersected(*rect)).intersected(bounds) : bounds;
    if (dest.isEmpty())
        return;
    painter.save();
    const HintsOff hints(painter);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Multiplied in, so an opacity the caller has already set keeps its effect.
    painter.setOpacity(painter.opacity() * alpha);
    // Only the matching part of the bitmap is used. On a page of 600 by 800 with a cache of 1200
    // by 1600, a dest of (10, 20, 51, 31) takes 102 by 62 pixels starting at column 20 and row
    // 1498.
    drawBitmap(canvas, dest, cache, imageSource(cache, relativeRectOfRect(dest, bounds)));
    painter.restore();
    // An empty destination has returned above, so it does not count as a use of the cache.
    RZPDFPageBitmapBudget::shared().noteUse(m_page, RZPDFPageBitmapBudget::Kind::PageCache);
}

void RZPDFPageDrawer::drawImprintsInView(RZCanvas &canvas, QWidget *view, const RZPDFImprintList *doubled,
                                         const QTransform *transform, double scale, const QRectF *rect,
                                         double alpha)
{
    if (!m_page.hasImprints())
        return;
    const bool screen = canvas.isDrawingToScreen();
    const bool flattening = canvas.options().flattening;
    QPainter &painter = canvas.painter();
    RZPDFPageCaches caches(m_page);
    RZPDFDragLooks looks(m_page);
    const bool moving = screen && looks.moving();
    // Off-screen passes leave the drag looks alone, so printing or exporting in the middle of a
    // move does not make them forget.
    if (screen && !moving)
        looks.forget();
    std::vector<std::shared_ptr<RZPDFAnnotationPopup>> popups;
    for (const RZPDFImprintPtr &imprint : m_page.imprints()) {
        // Such objects are still drawn on an off-screen canvas that is not flattening.
        if (imprint->isHiddenForScreen() && (screen || flattening))
            continue;
        // The page content draws the images proxies stand for.
        if (imprint->kind() == RZPDFImprint::Kind::ProxyImage)
            continue;
        // Culling is for the screen only; other canvases get every object even when a rect is
        // given. A popup skipped here is not collected for the last pass either.
        if (screen && rect && !imprint->paintedBounds().intersects(*rect))
            continue;
        painter.save();
        painter.setOpacity(alpha);
        // A doubled object is painted twice: first here under the extra transform, then below in
        // its ordinary place. The inner save and restore keep the transform from reaching the
        // second painting.
        if (doubled && transform && std::find(doubled->begin(), doubled->end(), imprint) != doubled->end()) {
            painter.save();
            // Combined with the present matrix, not put in its place, so the transform works in
            // page coordinates.
            painter.setTransform(*transform, true);
            // For text, the moved copy is only a translucent blue fill of its bounds.
            if (imprint->kind() == RZPDFImprint::Kind::Text)
                painter.fillPath(imprint->boundsPath().toQPainterPath(), QColor::fromRgbF(0, 0, 1, 0.2f));
            else if (screen)
                caches.cacheImprint(imprint, canvas, view, float(scale), alpha);
            else
                imprint->drawIn(canvas, view);
            painter.restore();
        }
        if (auto popup = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(imprint)) {
            // Set aside until the loop is done; the list keeps the popups in their z-order among
            // themselves.
            popups.push_back(std::move(popup));
        } else if (moving && RZPDFDragLooks::applies(*imprint)) {
            // Lasts until the restore at the end of this turn, so the next object starts from the
            // caller's clip.
            painter.setClipRect(pageRect(), Qt::IntersectClip);
            looks.draw(imprint, canvas, view, float(scale), alpha);
        } else if (screen && imprint->canBeCachedForScreen()) {
            // Only screen draws go through the cache; on any other canvas the object draws itself
            // directly.
            caches.cacheImprint(imprint, canvas, view, float(scale), alpha);
        } else {
            painter.setClipRect(pageRect(), Qt::IntersectClip);
            imprint->drawIn(canvas, view);
        }
        painter.restore();
    }
    // Note windows go over everything, unclipped, and only when they have
    // something to show.
    for (const auto &popup : popups) {
        // The text belongs to the parent's annotation, so a popup without a parent, or whose
        // parent has no annotation, is passed over.
        const auto parent = popup->parent();
        const auto annotation = parent ? parent->pdfAnnotation() : nullptr;
        if (!annotation || annotation->contents().isEmpty() || annotation->annotationType() == KWPDFAnnotation::Caret)
            continue;
        painter.save();
        painter.setOpacity(alpha);
        popup->drawIn(canvas, view);
        painter.restore();
    }
}

// --- Screen composition ------------------------------------------------------------------------

bool RZPDFPageDrawer::drawZoomedWithRect(RZCanvas &canvas, const QRectF &rect, double alpha)
{
    QPainter &painter = canvas.painter();
    // The hints are put back by this object. A painter save and restore around the whole function
    // would also undo the clip that the loop builds for the caller.
    const HintsOff hints(painter);
    const std::vector<RZPDFPageExtraVars::ZoomedArea> &areas = RZPDFPageExtraVars::of(m_page).zoomedAreas;
    if (areas.empty())
        return true;
    bool more = true;
    for (const RZPDFPageExtraVars::ZoomedArea &area : areas) {
        QRectF dest = area.rect;
        if (!rect.isNull()) {
            dest = area.rect.intersected(rect);
            if (dest == area.rect)
                more = false;
        }
        // A section outside the wanted rectangle draws nothing and leaves the clip as it was.
        if (dest.isEmpty())
            continue;
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(painter.opacity() * alpha);
        // The source is worked out relative to the section's own rectangle, since its bitmap
        // covers just that part of the page.
        drawBitmap(canvas, dest, area.bitmap, imageSource(area.bitmap, relativeRectOfRect(dest, area.rect)));
        painter.restore();
        // Must follow the restore, which would otherwise take the new clip away. With the hole in
        // place, overlapping sections and the page cache cannot paint here again, which would show
        // as a double blend when alpha is below 1.
        clipToDrawnRect(painter, dest);
    }
    return more;
}

double RZPDFPageDrawer::checkerboardTile(double scale)
{
    // At scale 2 a tile is 12 points, so each of its squares is 6 points, or 12 on screen. A scale
    // of zero or less counts as 1, which keeps the division valid.
    return 24.0 / (scale > 0 ? scale : 1.0);
}

void RZPDFPageDrawer::handleNoPageCacheDrawingWithScale(RZCanvas &canvas, double scale)
{
    // Requested whether or not a thumbnail can stand in, since both fallbacks are only for the
    // time until the cache exists.
    startBackgroundCacheRender();
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRectF bounds = pageRect();
    if (!RZPDFPageCaches(m_page).drawThumbnailIfExistsInRect(canvas, bounds)) {
        // Two squares of 253/255 on the diagonal from the upper left, two
        // white; the texture's first row is the bottom of a tile on a page.
        QImage pattern(2, 2, QImage::Format_RGB32);
        const QRgb grey = qRgb(253, 253, 253), white = qRgb(255, 255, 255);
        pattern.setPixel(0, 0, white);
        pattern.setPixel(1, 1, white);
        pattern.setPixel(0, 1, grey);
        pattern.setPixel(1, 0, grey);
        QBrush brush(pattern);
        // The pattern has one pixel for each square, so the brush is enlarged by half a tile: at
        // scale 2 one pixel becomes 6 points.
        const double square = checkerboardTile(scale) / 2;
        brush.setTransform(QTransform::fromScale(square, square));
        painter.fillRect(bounds, brush);
    }
    painter.restore();
}

void RZPDFPageDrawer::startBackgroundCacheRender()
{
    // A page no one holds is going: nothing to render for it.
    if (m_page.weak_from_this().expired())
        return;
    // shared_from_this throws when no shared pointer owns the page, so the expiry check above has
    // to come first.
    RZPDFBackgroundPageRenderer::shared().computeCache(m_page.shared_from_this());
}

void RZPDFPageDrawer::clearAllZoomedAreas()
{
    // With the list empty, drawZoomedWithRect returns true at once and the page falls back to its
    // cache.
    RZPDFPageExtraVars::of(m_page).zoomedAreas.clear();
}

// --- Content, sheet and frame --------------------------------------------------------------------

void RZPDFPageDrawer::drawPageOnlyScale(RZCanvas &canvas, float scale)
{
    // Without an engine page, or an imager for its document, the content is left out without an
    // error.
    const RZPDFPage::EnginePage engine = m_page.pdfPage();
    if (!engine)
        return;
    std::unique_ptr<RZPDFImager> imager = RZPDFImager::imagerForDocument(engine->document());
    if (!imager)
        return;
    imager->setHasTransparencyGroup(engine->hasTransparencyGroup());
    QPainter &painter = canvas.painter();
    painter.save();
    // Scaled before the translation below, so that the translation is measured in the page's own
    // points.
    if (scale != 1.0f)
        painter.scale(scale, scale);
    // The cropped box to the origin, turned upright.
    RZPDFImageRenderer::translateAndRotateForDrawing(painter, *engine, false);
    // The painter is already turned, so the imager is asked for no rotation of its own.
    imager->drawPageRotatedBy(canvas, engine->pageIndex(), 0);
    painter.restore();
}

void RZPDFPageDrawer::drawBlankPage(RZCanvas &canvas, bool transparent)
{
    QPainter &painter = canvas.painter();
    const QRectF rect = pageRect();
    painter.save();
    // The transparent sheet lets a quarter of what lies beneath show through, and its outline
    // below is twice as wide.
    painter.fillRect(rect, transparent ? QColor::fromRgbF(1, 1, 1, 0.75f) : QColor(Qt::white));
    QPen pen(sheetFrameColor);
    pen.setWidthF(transparent ? 1.0 : 0.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on the page's edge, so half its width falls outside the sheet.
    painter.drawRect(rect);
    painter.restore();
}

void RZPDFPageDrawer::drawPageFrame(RZCanvas &canvas, bool transparent, float scale)
{
    Q_UNUSED(transparent);
    Q_UNUSED(scale);
    QPainter &painter = canvas.painter();
    painter.save();
    QPen pen(sheetFrameColor);
    // Content drawn since the blank sheet may have covered the inner half of its outline; this
    // thin line marks the edge again on top.
    pen.setWidthF(0.01);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(pageRect());
    painter.restore();
}

std::optional<QTransform> RZPDFPageDrawer::pageTransform() const
{
    const RZPDFPage::EnginePage engine = m_page.pdfPage();
    if (!engine || !engine->hasRotationAngle())
        return std::nullopt;
    // In C++ the remainder keeps the sign of the angle, so 360 is added before the second one: -90
    // becomes 270, and 450 becomes 90.
    const int angle = ((engine->rotationAngle() % 360) + 360) % 360;
    const QSizeF size = m_page.bounds().size();
    QTransform t;
    if (angle == 270)
        t.translate(0, -size.width());
    else if (angle == 180)
        t.translate(-size.width(), -size.height());
    else if (angle == 90)
        t.translate(-size.height(), 0);
    t.rotate(-angle);
    return t;
}

bool RZPDFPageDrawer::setupPageRotation(QPainter &painter) const
{
    const std::optional<QTransform> transform = pageTransform();
    // Here the painter has not been saved, so a caller that restores after a false answer would
    // pop a state that is not its own.
    if (!transform)
        return false;
    painter.save();
    painter.setTransform(*transform, true);
    return true;
}

// --- Extras ------------------------------------------------------------------------------------------------

void RZPDFPageDrawer::drawNotes(RZCanvas &canvas, const QSizeF &size, QWidget *view)
{
    Q_UNUSED(view);
    if (m_page.orderedNotes().empty())
        return;
    const std::unique_ptr<QTextDocument> table = m_page.generateNotesTable();
    // With y up this is the lower half: for a size of 600 by 800 it spans y from 0 to 400.
    const QRectF rect(0, 0, size.width(), size.height() / 2);
    QPainter &painter = canvas.painter();
    painter.save();
    // Text runs down from the top of the rectangle.
    painter.translate(0, rect.height());
    // A text document lays its lines out with y down, so the axis is flipped once the origin is at
    // the rectangle's upper edge.
    painter.scale(1, -1);
    // The width is set before drawing so that lines wrap to the page. The drawing is clipped to
    // the rectangle, so a table taller than half the page is cut off at the bottom.
    table->setTextWidth(rect.width());
    table->drawContents(&painter, QRectF(QPointF(0, 0), rect.size()));
    painter.restore();
}

QString RZPDFPageDrawer::pageNumberText(bool inDocumentView, qint64 pageNumber, qint64 totalPages)
{
    // Page numbers come in counted from zero: page 0 of 12 reads "1 / 12" in the document view and
    // "1" elsewhere.
    QString text = QString::number(pageNumber + 1);
    if (inDocumentView)
        text += QStringLiteral(" / %1").arg(totalPages);
    return text;
}

void RZPDFPageDrawer::drawPageNumberIn(RZCanvas &canvas, QWidget *view, float scale, qint64 pageNumber,
                                       qint64 totalPages)
{
    const bool inDocumentView = documentViewSession(view) != nullptr;
    const double width = inDocumentView ? badgeWidthInDocumentView : badgeWidthElsewhere;
    const QColor fill = inDocumentView ? QColor::fromRgbF(0.482f, 0.757f, 0.94f, 0.5f)
                                       : QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f);
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The page's lower right corner, then screen units, left by the badge.
    painter.translate(m_page.bounds().width(), 0);
    // Undoes the zoom, so the badge sizes count as screen units from here on. At scale 2 the 60
    // wide badge covers the last 30 points of the page's width and is 7 points high. The scale is
    // a divisor and must not be zero.
    painter.scale(1.0 / scale, 1.0 / scale);
    painter.translate(-width, 0);
    // The badge helpers draw y down.
    painter.translate(0, badgeHeight);
    // Together with the shift up by the badge height, the flip puts y = 0 at the badge's upper
    // edge and its lower edge on the page's.
    painter.scale(1, -1);
    rzview::drawStringInFilledRect(&painter, pageNumberText(inDocumentView, pageNumber, totalPages),
                                   QRectF(0, 0, width, badgeHeight), fill, Qt::white);
    painter.restore();
}

void RZPDFPageDrawer::performJSOpenPageActionIfNeeded(QWidget *view)
{
    RZPDFRenderSession *session = documentViewSession(view);
    const RZPDFPage::EnginePage engine = m_page.pdfPage();
    // A draw outside a document view leaves the flag untouched, so the action can still run when
    // the page is first shown in one.
    if (!session || !engine || engine->jsOpenPageActionWasPerformed())
        return;
    RZPDFPageExtraVars &vars = RZPDFPageExtraVars::of(m_page);
    // Spares later draws the lookup of the actions. The stored address is only compared here, and
    // another engine page is looked up afresh.
    if (vars.pageWithoutOpenAction == engine.get())
        return;
    if (!engine->hasPageOpenAction() || engine->actions().count(pageOpenTrigger) == 0) {
        vars.pageWithoutOpenAction = engine.get();
        return;
    }
    // Set before the call is queued; another paint could come before the script runs and would
    // queue it a second time.
    engine->setJsOpenPageActionWasPerformed(true);
    // The queued call may run after the page, the view or the document has gone, so it holds none
    // of them alive.
    const std::weak_ptr<KWPDFPage> weakEngine = engine;
    const QPointer<QWidget> target(view);
    const QPointer<RZPDFDocument> document(session->document());
    // Queued so that the script does not run in the middle of this draw, where it could change the
    // page being painted. With the view as context, Qt drops the call if the view is destroyed
    // first.
    QMetaObject::invokeMethod(
        view,
        [weakEngine, target, document] {
            const RZPDFPage::EnginePage page = weakEngine.lock();
            if (!page || !target)
                return;
            // Kept in a local so that the iterator and the end it is compared with belong to the
            // same map.
            const auto actions = page->actions();
            const auto it = actions.find(pageOpenTrigger);
            if (it != actions.end() && it->second)
                RZPDFScriptRunner::runDocumentScript(target, document, it->second->javaScriptCode());
        },
        Qt::QueuedConnection);
}

// --- Helpers -------------------------------------------------------------------------------------------------

void RZPDFPageDrawer::clipToDrawnRect(QPainter &painter, const QRectF &rect)
{
    // Nothing was drawn, so nothing is excluded.
    if (rect.isEmpty())
        return;
    QRectF box;
    // The outer rectangle is the extent of the present clip or, without one, the whole device
    // mapped back to user space.
    if (painter.hasClipping()) {
        box = painter.clipBoundingRect();
    } else if (const QPaintDevice *device = painter.device()) {
        box = painter.combinedTransform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
    }
    if (box.isEmpty())
        return;
    QPainterPath path;
    // With the odd-even rule a point inside both rectangles is out, and a point inside the box
    // alone is in. For a box from 0 to 100 and a rect from 20 to 40, 30 is excluded and 50 stays.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(box);
    // Cut to the box first, because a part sticking out would lie in one rectangle only and count
    // as inside the new path.
    path.addRect(rect.intersected(box));
    painter.setClipPath(path, Qt::IntersectClip);
}

QRectF RZPDFPageDrawer::rectOfRect(const QRectF &rect, const QRectF &relativeRect)
{
    // The fractions (0.5, 0, 0.5, 1) in the rectangle (10, 0, 100, 50) give (60, 0, 50, 50).
    return QRectF(rect.x() + relativeRect.x() * rect.width(), rect.y() + relativeRect.y() * rect.height(),
                  rect.width() * relativeRect.width(), rect.height() * relativeRect.height());
}

QRectF RZPDFPageDrawer::relativeRectOfRect(const QRectF &rect, const QRectF &inRect)
{
    const QRectF part = rect.intersected(inRect);
    // Also guards the divisions below against a zero width or height. The null result makes
    // drawBitmap draw nothing.
    if (part.isEmpty() || inRect.isEmpty())
        return {};
    // For (50, 0, 100, 50) in (0, 0, 100, 100) the shared part is (50, 0, 50, 50), which gives
    // (0.5, 0, 0.5, 0.5).
    return QRectF((part.x() - inRect.x()) / inRect.width(), (part.y() - inRect.y()) / inRect.height(),
                  part.width() / inRect.width(), part.height() / inRect.height());
}

void RZPDFPageDrawer::drawBitmap(RZCanvas &canvas, const QRectF &rect, const QImage &image, const QRectF &source)
{
    if (rect.isEmpty() || image.isNull() || source.isEmpty())
        return;
    QPainter &painter = canvas.painter();
    // The painter's own transform, without the offset of a widget within
    // its window that the paint engine adds beneath it.
    const QTransform toLogical = painter.combinedTransform();
    const QPaintDevice *device = painter.device();
    // Under rotation or shear the rectangle does not map to an upright one, so there are no pixel
    // edges to align to and the canvas draws it.
    if (toLogical.type() > QTransform::TxScale || !device) {
        canvas.drawImage(rect, image, source);
        return;
    }
    // On whole device pixels the bitmap is copied, not resampled.
    const double ratio = device->devicePixelRatioF();
    const QRectF mapped = toLogical.mapRect(rect);
    // Edges are snapped, not sizes, so neighbouring bitmaps that share an edge end on the same
    // pixel. At ratio 2 a left of 10.002 becomes 20.004, snaps to 20 and goes back to 10 in the
    // target.
    const double left = snapped(mapped.left() * ratio), top = snapped(mapped.top() * ratio);
    const double right = snapped(mapped.right() * ratio), bottom = snapped(mapped.bottom() * ratio);
    painter.save();
    // Removes the page's y-up transform as well; the target is already mapped, and image rows then
    // run downwards as stored.
    painter.resetTransform();
    // Divided by the ratio again, because without a transform the painter counts in
    // device-independent pixels.
    const QRectF target(left / ratio, top / ratio, (right - left) / ratio, (bottom - top) / ratio);
    // A section as tall as the window: in bands, on this thread.
    RZPaintBands::draw(painter, target, [&] { painter.drawImage(target, image, source); });
    painter.restore();
}
