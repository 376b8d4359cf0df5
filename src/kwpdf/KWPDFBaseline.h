#pragma once

#include <QLineF>
#include <QRectF>

// One text line of a page: a run of the page string in reading order with
// its box and baseline in engine page space (PDF space, y up).
class KWPDFBaseline
{
public:
    int start = 0;         // first UTF-16 unit in the page string
    int length = 0;        // UTF-16 units, without the line separator
    QRectF bounds;
    QLineF baseline;       // from the first character's origin along the writing direction
    int block = 0;         // text block (paragraph) of the line
    bool vertical = false;

    int end() const { return start + length; }
    bool contains(int position) const { return position >= start && position < start + length; }
};
