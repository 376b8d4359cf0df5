#pragma once

// What a viewer chose to show over the page objects it draws on screen.
// Passed with each drawing (on the canvas objects draw on), never kept on
// the document, so two views of one document each show their own.
struct RZDrawingOptions {
    bool highlightLinks = false;
    bool highlightFormFields = false;
    bool operator==(const RZDrawingOptions &) const = default;
};
