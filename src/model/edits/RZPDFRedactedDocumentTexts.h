#pragma once

#include "model/edits/RZPDFRedactedAnnotations.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <utility>
#include <vector>

class RZPDFDocument;

// What a redaction of found text takes out of the document beyond its pages
// and annotations, so that no reader shows the text anywhere: the outline's
// titles (an entry leading to an address that holds the text leads nowhere
// after), the document information with its XMP packet, the names and
// descriptions of embedded files, and the values of text and choice fields
// (their options too), drawn again. What cannot go without breaking the
// document or the user's files is named instead of changed: the contents of
// an embedded file, a file name whose extension holds the text (the file
// would open as another kind), a field's name (scripts and calculations
// find the field by it). Each change is kept so that undo puts back what
// was there. The places only some readers show or run follow
// (RZPDFRedactedDocumentPlaces), then the texts of the document's own
// objects (RZPDFRedactedObjectTexts). Main thread only.
class RZPDFRedactedDocumentTexts {
public:
    using Finder = RZPDFRedactedAnnotations::Finder;
    // One place changed: made again or taken back, registering nothing.
    struct Change {
        std::function<void()> undo, redo;
    };
    struct Result {
        std::vector<Change> changes;
        // The hits taken out.
        int hits = 0;
        // Where the text stays, in words for the user.
        QStringList left;
        // The objects of those places (with the key holding the text, empty
        // for the whole object), so that nothing names them again.
        std::set<std::pair<int, QByteArray>> named;
    };
    static Result takeOut(RZPDFDocument &document, const Finder &find);
    // The text with the hits `find` gives taken out; *hits counts them.
    static QString without(const QString &text, const Finder &find, int *hits = nullptr);
    // Whether bytes of unknown encoding hold hits, read as Latin-1, UTF-8
    // or UTF-16 (either byte order, from either byte).
    static bool bytesHold(const QByteArray &bytes, const Finder &find);
};
