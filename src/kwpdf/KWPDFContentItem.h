#pragma once

#include <QByteArray>
#include <QRectF>

#include <utility>
#include <vector>

// One splice of a page's content: the bytes [start, end) of a decoded content
// stream (the page's own or a form's) become `replacement`. Items are tied to
// the content generation they were computed from and refused after it.
struct KWPDFContentItem
{
    int stream = 0;              // index into KWPDFPageContent::streams
    int streamObject = 0;        // that stream's object number
    int start = 0, end = 0;
    QByteArray replacement;
    quint64 generation = 0;
    // When the stream is a form's: a rectangle of the form's space its
    // bounding box must hold after the splice (what the splice moved there
    // would be clipped away otherwise); null for none.
    QRectF formBox;

    bool operator==(const KWPDFContentItem &o) const
    {
        return stream == o.stream && streamObject == o.streamObject && start == o.start && end == o.end &&
               replacement == o.replacement;
    }
};

// One entry of a sequential splice of a content stream: bytes that replace a
// range (and set the insertion point there), or code inserted at the
// insertion point after the document's end-of-line bytes, with the fonts it
// needs (resource name -> font object number) added to the page's fonts.
struct KWPDFContentSplice
{
    bool isCode = false;
    int start = 0, length = 0;       // the range a replacement takes (not used by code)
    QByteArray bytes;                // replacement bytes, or the code
    std::vector<std::pair<QByteArray, int>> fonts;
};
