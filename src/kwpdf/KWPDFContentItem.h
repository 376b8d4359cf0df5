#pragma once

#include <QByteArray>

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

    bool operator==(const KWPDFContentItem &o) const
    {
        return stream == o.stream && streamObject == o.streamObject && start == o.start && end == o.end &&
               replacement == o.replacement;
    }
};
