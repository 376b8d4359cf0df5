#pragma once

#include <QByteArray>

// One place of a written document that may hold text, as
// KWPDFDocument::visitSavedTexts hands them out.
struct KWPDFTextPlace {
    enum Kind {
        String,     // a string's bytes
        Name,       // a name, or a dictionary's key
        Stream,     // a stream's decoded bytes
        Shown,      // what a content stream shows as strings (see kwpdf::contentStrings)
        TooLarge,   // a stream that decodes to more than is searched
        Unreadable, // an object or stream that does not read: its bytes as stored, if any
    };
    Kind kind = String;
    // The object holding it (0: the trailer).
    int object = 0;
    // The keys and indices leading to it inside the object ("/A/JS",
    // "/Kids[2]"); empty for the stream's own bytes.
    QByteArray path;
    // The object's /Type, or its /Subtype when it has none.
    QByteArray type;
    QByteArray bytes;
};
