#pragma once

class RZPDFDocument;

// Forgetting a document's whole history of Undo and Redo, each at a moment
// named by its call, after which the steps would no longer take the
// document back truthfully. Main thread only.
class RZPDFUndoHistory {
public:
    // The earlier edits of the fields cannot be undone over a form reset.
    static void forgetAfterFormReset(RZPDFDocument &document);
    // The pages were laid out anew (single or facing, continuous, page
    // order): the steps made in the old layout are dropped.
    static void forgetAfterLayoutChange(RZPDFDocument &document);

private:
    static void forget(RZPDFDocument &document);
};
