#pragma once

#include "model/RZPDFDocument.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>
#include <vector>

class QPainter;
class QWidget;
class RZCanvas;
class RZPDFImprint;
class RZPDFRenderSession;

using RZPDFImprintList = std::vector<RZPDFImprintPtr>;

// The drawing of one page: the blank sheet and its frame, the page content,
// the page objects bottom-up with note windows last, and what belongs to a
// page on screen (the page-number badge, the page-open script).
//
// On screen the content is never interpreted during a draw: the page shows
// the zoomed sections prepared for this frame, else its page cache (a stale
// one stays until its replacement arrives), else its thumbnail, else a
// checkerboard while the background renderer makes the page cache. Printing
// and other off-screen canvases draw the content through the page imager.
//
// A companion of the page, made for each drawing. The canvas's user space is
// the page's: points from its lower left, y up. Main thread, except the
// object pass, which thumbnails may run elsewhere.
class RZPDFPageDrawer {
public:
    // Width and height in points of the page-number badge.
    static constexpr double badgeWidthInDocumentView = 60;
    static constexpr double badgeWidthElsewhere = 30;
    static constexpr double badgeHeight = 14;
    // Pages narrower than this on screen, outside the document view, are
    // drawn from their thumbnail.
    static constexpr double thumbnailPathWidth = 150;

    explicit RZPDFPageDrawer(RZPDFPage &page);

    // --- Entry points ----------------------------------------------------------------------------
    // On screen the blank sheet, then the page, then the hairline frame;
    // last the page-open script.
    void drawIn(RZCanvas &canvas, QWidget *view, bool transparent, float scale, const QRectF *rect, double alpha);
    // Sheet, page with `doubled` drawn once more under `transform`, frame; in
    // every context.
    void drawInDoubled(RZCanvas &canvas, QWidget *view, bool transparent, float scale,
                       const RZPDFImprintList *doubled, const QTransform *transform);
    // The thumbnail path for small pages outside the document view, else
    // drawUncachedIn.
    void drawWithoutFrameIn(RZCanvas &canvas, QWidget *view, float scale, const RZPDFImprintList *doubled,
                            const QTransform *transform, const QRectF *rect, double alpha);
    // The page composition.
    void drawUncachedIn(RZCanvas &canvas, QWidget *view, const RZPDFImprintList *doubled,
                        const QTransform *transform, float scale, const QRectF *rect, double alpha);
    // The page objects in z-order, note windows last.
    void drawImprintsInView(RZCanvas &canvas, QWidget *view, const RZPDFImprintList *doubled,
                            const QTransform *transform, double scale, const QRectF *rect, double alpha);

    // --- Screen composition --------------------------------------------------------------------
    // Draws this frame's zoomed sections (`rect` null: whole) and excludes
    // each from the clip; answers whether the rest must still be drawn.
    bool drawZoomedWithRect(RZCanvas &canvas, const QRectF &rect, double alpha);
    // What the screen shows while there is no page cache: the thumbnail, or
    // a checkerboard; asks for the cache.
    void handleNoPageCacheDrawingWithScale(RZCanvas &canvas, double scale);
    // Asks the background renderer for a new page cache (it arrives when
    // a document view shows the page).
    void startBackgroundCacheRender();
    void clearAllZoomedAreas();
    // The side in points of one checkerboard tile (four squares) at `scale`:
    // the squares are 12 screen points wide at any zoom.
    static double checkerboardTile(double scale);

    // --- Content, sheet and frame ----------------------------------------------------------------
    // The page content alone, for printing.
    void drawPageOnlyScale(RZCanvas &canvas, float scale);
    void drawBlankPage(RZCanvas &canvas, bool transparent);
    void drawPageFrame(RZCanvas &canvas, bool transparent, float scale);
    // The turn of a rotated page, none for an upright one.
    std::optional<QTransform> pageTransform() const;
    // Saves the painter and applies pageTransform when there is one;
    // answers whether it did (the caller restores).
    bool setupPageRotation(QPainter &painter) const;

    // --- Extras ------------------------------------------------------------------------------------
    // The notes table for printing, in the lower half of `size`.
    void drawNotes(RZCanvas &canvas, const QSizeF &size, QWidget *view);
    // "n" in a grey badge, or "n / total" in a blue one in the document
    // view, at the page's lower right, the same size on screen at any zoom.
    void drawPageNumberIn(RZCanvas &canvas, QWidget *view, float scale, qint64 pageNumber, qint64 totalPages);
    static QString pageNumberText(bool inDocumentView, qint64 pageNumber, qint64 totalPages);
    // Once per engine page, the first time it is drawn in the document view:
    // its page-open script goes to the script runner on the next turn of the
    // main loop.
    void performJSOpenPageActionIfNeeded(QWidget *view);

    // --- Helpers ----------------------------------------------------------------------------------------
    // Excludes `rect` from the painter's clip.
    static void clipToDrawnRect(QPainter &painter, const QRectF &rect);
    // A relative rectangle (fractions) placed in `rect`, and the inverse for
    // the part of `rect` inside `inRect`.
    static QRectF rectOfRect(const QRectF &rect, const QRectF &relativeRect);
    static QRectF relativeRectOfRect(const QRectF &rect, const QRectF &inRect);
    // Draws `source` (image pixels) of `image` upright into `rect` (user
    // space, y up), pixel for pixel when the rectangle lands on whole device
    // pixels.
    static void drawBitmap(RZCanvas &canvas, const QRectF &rect, const QImage &image, const QRectF &source);
    // The render session of the document view a view is, or none (a view
    // that is not a document view).
    static RZPDFRenderSession *documentViewSession(const QWidget *view);

private:
    QRectF pageRect() const;
    void drawPageCache(RZCanvas &canvas, const QImage &cache, const QRectF *rect, double alpha);

    RZPDFPage &m_page;
};
