#pragma once

#include <QtGlobal>

// A range that may start before 0 or run backwards: the page selections of
// the document view and the thumbnails.
struct RZSignedRange {
    qint64 location = 0;
    qint64 length = 0;
};

inline RZSignedRange RZMakeSignedRange(qint64 location, qint64 length)
{
    return RZSignedRange{location, length};
}

inline qint64 RZMaxSignedRange(const RZSignedRange &range)
{
    return range.location + range.length;
}

inline bool RZEqualSignedRanges(const RZSignedRange &a, const RZSignedRange &b)
{
    return a.location == b.location && a.length == b.length;
}
