#pragma once

#include "model/edits/RZPDFRedactedDocumentTexts.h"

#include <QStringList>

class RZPDFDocument;

// Where the file a save would write still holds a redacted text, whatever
// the place: the document is written as a save writes it anew, and every
// string, name and decoded stream the written file reaches is read for the
// text (as PDFDocEncoding, UTF-8 and UTF-16 in either byte order, and what
// content streams show as strings). A place found is named in words for the
// user; a place that could not be read is named too, as nothing says it is
// clean. Main thread only.
class RZPDFRedactionLeftovers {
public:
    using Finder = RZPDFRedactedDocumentTexts::Finder;
    // The places found, but those of `named` (see Result::named) and the
    // strings a place of `left` quotes.
    static QStringList placesOf(RZPDFDocument &document, const Finder &find,
                                const std::set<std::pair<int, QByteArray>> &named, const QStringList &left);
};
