#pragma once

#include "model/RZPDFDocument.h"

#include <QImage>
#include <QRectF>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class KWPDFImprint;

// The document view's state for the renderer of zoomed page sections and
// for the fine selection of page-content objects. The view makes one and
// never replaces it. The section maps and the fine-selection fields belong
// to the main thread; the rendering sequence number may be read from any
// thread (workers compare it to drop stale work), so workers hold this
// object through a shared pointer (RZPDFDocDisplay::extVarsFor).
class RZPDFExtVarsDocDisplay {
public:
    // A section of a page still to render: its key rectangle, the rectangle
    // to render (page coordinates), the scale, the visible part.
    struct SectionRequest {
        QRectF key;
        QRectF rect;
        float scale = 0;
        QRectF visibleRect;
    };
    // A rendered section, ready to draw.
    struct Section {
        QRectF key;
        QRectF rect;
        float scale = 0;
        QImage bitmap;
    };
    using PageKey = std::owner_less<std::weak_ptr<RZPDFPage>>;

    // Outlines of the parts of the content object under the pointer.
    std::vector<QRectF> allBounds;
    std::shared_ptr<KWPDFImprint> selectedInteractable;
    std::optional<QRectF> draggingInteractableRect;
    // The engine's handle area (0 to 8) where the drag began.
    std::optional<int> draggingArea;

    std::map<std::weak_ptr<RZPDFPage>, std::vector<SectionRequest>, PageKey> pageSectionsToCache;
    std::map<std::weak_ptr<RZPDFPage>, std::vector<Section>, PageKey> pageSectionsCached;

    // 0 to 999.
    int renderingSeq() const { return m_renderingSeq.load(); }
    // Empties both section maps and moves the sequence number on, so work
    // started under the old number is dropped when it completes.
    void clearZoomedRenderCache();

private:
    std::atomic<int> m_renderingSeq{0};
};
