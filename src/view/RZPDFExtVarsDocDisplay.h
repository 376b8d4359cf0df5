#pragma once

#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

class RZPDFPage;

// The document view's state for the fine selection of page-content
// objects. The view makes one and never replaces it; main thread. (What the
// renderer keeps for the view lives in its render session.)
class RZPDFExtVarsDocDisplay {
public:
    // A content object of the editing page (a text block, a picture or a
    // group of paths the page content draws), as the engine read it at one
    // generation of the page. Rectangles are in page coordinates of the view
    // (the shown page, y up); the engine's index may go stale when the
    // content changes, so the object is found again by kind and bounds.
    struct Interactable {
        std::weak_ptr<RZPDFPage> page; // the page it belongs to
        int object = -1;              // index into the engine page's content objects
        quint64 generation = 0;       // the engine page's generation of that index
        int kind = 0;                 // the engine's object kind
        QRectF engineBounds;          // engine page space
        QRectF bounds;                // page coordinates
        std::vector<QRectF> allBounds; // its parts, page coordinates
    };

    // Outlines of the parts of the content object under the pointer, view
    // coordinates.
    std::vector<QRectF> allBounds;
    std::optional<Interactable> selectedInteractable;
    // Where the selected object would go while it is dragged, page coordinates.
    std::optional<QRectF> draggingInteractableRect;
    // The handle area (0 to 8) where the press began; 9 when there is none.
    int draggingArea = 9;
};
