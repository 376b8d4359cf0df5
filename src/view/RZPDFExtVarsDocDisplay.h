#pragma once

#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

class KWPDFImprint;

// The document view's state for the fine selection of page-content
// objects. The view makes one and never replaces it; main thread. (What the
// renderer keeps for the view lives in its render session.)
class RZPDFExtVarsDocDisplay {
public:
    // Outlines of the parts of the content object under the pointer.
    std::vector<QRectF> allBounds;
    std::shared_ptr<KWPDFImprint> selectedInteractable;
    std::optional<QRectF> draggingInteractableRect;
    // The engine's handle area (0 to 8) where the drag began.
    std::optional<int> draggingArea;
};
