#pragma once

#include <QRectF>

#include <memory>

class KWPDFDocument;
class RZCanvas;

// Draws the pages of an engine document onto a canvas: the simple form
// (the page as it is, under the current transform) and the full form (an
// optional move of the crop box to the origin, a rotation about the page's
// centre, a clip to the crop box and, on screen, a white page background).
// A page is drawn as one picture, so it always blends as a group. Callers
// make a new imager for each drawing; an imager is used by one thread.
class RZPDFImager {
public:
    // None when there is no document or it cannot be drawn (locked).
    static std::unique_ptr<RZPDFImager> imagerForDocument(const std::shared_ptr<KWPDFDocument> &document);
    explicit RZPDFImager(const std::shared_ptr<KWPDFDocument> &document);

    int pageCount() const;
    // The crop box of a page (the null rectangle for a page that does not exist).
    QRectF boundsOfPage(int index) const;
    // The union of the crop boxes of all pages; the zero rectangle without pages.
    QRectF bounds() const;

    // Simple drawing: nothing saved, clipped or painted around the page.
    void drawPage(RZCanvas &canvas, int index);
    // Sets the painter's opacity when `alpha` is below 1 (left set), then
    // draws as drawPage.
    void drawPageAlpha(RZCanvas &canvas, int index, float alpha);
    // As drawPage; the second value plays no part.
    void drawPageTransparent(RZCanvas &canvas, int index, float transparent);
    // Full drawing; `clipRect` plays no part in it.
    void drawPageRotatedByApplyTranslationClipRect(RZCanvas &canvas, int index, int degrees, bool applyTranslation,
                                                   const QRectF &clipRect);
    void drawPageRotatedByApplyTranslation(RZCanvas &canvas, int index, int degrees, bool applyTranslation);
    // Full drawing without the move of the crop box.
    void drawPageRotatedBy(RZCanvas &canvas, int index, int degrees);
    void drawPageRotatedByClipRect(RZCanvas &canvas, int index, int degrees, const QRectF &clipRect);

    bool hasTransparencyGroup() const { return m_hasTransparencyGroup; }
    void setHasTransparencyGroup(bool on) { m_hasTransparencyGroup = on; }
    bool skipDrawingPageBackground() const { return m_skipDrawingPageBackground; }
    void setSkipDrawingPageBackground(bool on) { m_skipDrawingPageBackground = on; }
    std::shared_ptr<KWPDFDocument> document() const { return m_document; }
    void setDocument(const std::shared_ptr<KWPDFDocument> &document) { m_document = document; }

    // The transform of the full drawing's rotation: about the centre of a
    // box of `size` at the origin, `degrees` counter-clockwise.
    static QTransform rotationAboutCenter(const QSizeF &size, int degrees);

private:
    bool m_hasTransparencyGroup = false;
    bool m_skipDrawingPageBackground = false;
    std::shared_ptr<KWPDFDocument> m_document;
};
