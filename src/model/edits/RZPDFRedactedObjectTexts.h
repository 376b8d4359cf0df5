#pragma once

#include "model/edits/RZPDFRedactedDocumentTexts.h"

class RZPDFDocument;

// The texts of the document's own objects that readers show beside its
// pages, taken out by a redaction of found text: the structure tree's
// alternate, actual and expanded texts and titles (screen readers read
// them), the names of layers and of their configurations, the titles and
// other information of article threads, fields' export names and rich-text
// values, each page's XMP metadata, and private data (/PieceInfo) holding
// the text, which goes with the entry of the application that wrote it.
// Each change is kept so that undo puts back what was there. Main thread
// only.
class RZPDFRedactedObjectTexts {
public:
    using Finder = RZPDFRedactedDocumentTexts::Finder;
    using Result = RZPDFRedactedDocumentTexts::Result;
    // Adds the changes made, the hits taken out and where the text stays.
    static void takeOut(RZPDFDocument &document, const Finder &find, Result &result);
    // Every page's thumbnail goes: a picture of the page as it was, which
    // readers draw again from the page when there is none.
    static void dropThumbnails(RZPDFDocument &document, Result &result);
};
