#pragma once

// What a drawing shows beyond the page itself. Passed with each drawing (on
// the canvas objects draw on), never kept on the document, so two views of
// one document each show their own and a print or a flattened copy made
// meanwhile changes nothing on screen.
struct RZDrawingOptions {
    // Shown over the page objects on screen.
    bool highlightLinks = false;
    bool highlightFormFields = false;
    // Off the screen: comments and notes print only when asked for, the
    // page content can be left out, and a flattened copy shows the objects
    // as the screen does.
    bool printComments = false;
    bool printNotes = false;
    bool imprintsOnly = false;
    bool flattening = false;
    bool operator==(const RZDrawingOptions &) const = default;
};
