#pragma once

#include "model/RZPDFDocument.h"
#include "platform/UndoManager.h"

#include <QPointer>

#include <functional>
#include <utility>

namespace ledrin {

// Registers on the document's undo manager a step that makes a new `Edit`
// of the document (while it still exists) and hands it to `inverse`, so
// the step never holds the edit that registered it. False when the
// document has no undo manager.
template <class Edit>
bool registerEditInverse(RZPDFDocument &document, std::function<void(Edit &)> inverse)
{
    platform::UndoManager *undo = document.undoManager();
    if (!undo)
        return false;
    QPointer<RZPDFDocument> target(&document);
    undo->registerUndo(&document, [target, inverse = std::move(inverse)] {
        if (target) {
            Edit edit(*target);
            inverse(edit);
        }
    });
    return true;
}

} // namespace ledrin
