#pragma once

#include <functional>

class RZPDFDocument;

// The highlighter drawn over a text selection that goes on growing: each
// new stroke stands in place of the one before it, so that what one
// selection marked is one step of Undo and Redo holds no stroke it
// replaced. Main thread only.
class RZPDFHighlighterStroke {
public:
    // Runs `mark`, which marks the text and records its own step. With
    // `replacesPrevious`, the last step of Undo, the previous stroke, is
    // taken back first (nothing when there is none).
    static void stroke(RZPDFDocument &document, bool replacesPrevious, const std::function<void()> &mark);
};
