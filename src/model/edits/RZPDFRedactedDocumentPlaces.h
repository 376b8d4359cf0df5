#pragma once

#include "model/edits/RZPDFRedactedDocumentTexts.h"

class RZPDFDocument;

// The places beyond the texts a reader lists where a redaction of found
// text must also take it out, each of which some reader shows or runs:
// scripts (the document's, and the actions of the document, its pages,
// annotations and fields: a script holding the text is blanked), page label
// prefixes, the names of named destinations (renamed, with the links that
// name them), the actual and alternate text of marked content (in the
// page's content, the forms it draws or its property lists), push-button
// captions (drawn again), the looks of annotations not shown (a button's
// rollover and down looks, a check box's other state: a text object
// showing the text there draws no text), the XFA form data, annotation
// names, and the text a layer hidden by default draws, in the page's
// content or a form it draws (its text operators that draw a hit go, with
// the rest of their text, which nobody sees until the layer is shown). A
// form the page changes becomes the page's own copy. Each change is kept so
// that undo puts back what was there. Main thread only.
class RZPDFRedactedDocumentPlaces {
public:
    using Finder = RZPDFRedactedDocumentTexts::Finder;
    using Result = RZPDFRedactedDocumentTexts::Result;
    // Adds the changes made, the hits taken out and where the text stays.
    static void takeOut(RZPDFDocument &document, const Finder &find, Result &result);
};
