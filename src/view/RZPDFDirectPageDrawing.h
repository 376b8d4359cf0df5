#pragma once

#include "view/RZPDFPageDrawing.h"

#include "kwpdf/KWPDFDisplayList.h"

#include <QImage>
#include <QRect>

#include <map>
#include <memory>

// Page drawing without a background renderer: each page drawn is rendered
// from its display list at the view's scale, on the spot, on whole device
// pixels so it is sharp at any zoom. The last bitmap of each page is kept,
// keyed by the page's generation and the scale, and reused while it covers
// what is asked; a page too large for one bitmap at high zoom is rendered
// in sections around the visible part. Page objects are not drawn here.
class RZPDFDirectPageDrawing : public RZPDFPageDrawing {
public:
    // Largest bitmap of a whole page, and of all bitmaps kept, in pixels.
    static constexpr qint64 wholePageBudget = 6LL * 1000 * 1000;
    static constexpr qint64 totalBudget = 40LL * 1000 * 1000;

    void drawPage(QPainter &painter, const RZPDFViewGeometry &geometry, const PageDraw &draw) override;
    void clearZoomedRenderCache(RZPDFDocDisplay &view) override;

    // How many renders were made (tests check the reuse).
    int renderCount() const { return m_renderCount; }
    qint64 cachedPixels() const;

private:
    struct Entry {
        quint64 generation = 0;
        double pixelScale = 0;
        KWPDFDisplayList list;
        // The bitmap covers these device pixels of the frame (y up).
        QRect deviceRect;
        QImage image;
        quint64 lastUse = 0;
    };
    using PageKey = std::owner_less<std::weak_ptr<RZPDFPage>>;

    void evict(const std::weak_ptr<RZPDFPage> &keep);

    std::map<std::weak_ptr<RZPDFPage>, Entry, PageKey> m_entries;
    quint64 m_useCounter = 0;
    int m_renderCount = 0;
};
