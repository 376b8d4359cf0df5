#pragma once

#include "model/edits/RZPDFPageListEdit.h"

class RZPDFDocument;

// Turning pages with their objects, one undoable step named Rotate: undo
// turns them back the other way. Views follow RZPDFEditPagesRotatedNotification.
// Main thread only.
class RZPDFPageRotation {
public:
    explicit RZPDFPageRotation(RZPDFDocument &document) : m_document(document) {}

    // Turns the pages at `indexes` by `degrees`, counter-clockwise when
    // positive, a multiple of 90. False, with nothing changed, when no
    // index names a page or the angle is no quarter turn.
    bool rotatePages(const RZPageIndexes &indexes, int degrees);

private:
    RZPDFDocument &m_document;
};
