#pragma once

#include <QPointF>
#include <QRectF>

// A run of the page text drawn by one showing operator in one graphics state:
// where its baseline starts, how it is painted and which characters of the
// page string it holds.
class KWPDFBlob
{
public:
    QPointF location;        // origin of the first glyph, engine page space
    QRectF bounds;
    float alpha = 1;         // fill alpha (ca)
    int renderMode = 0;      // Tr; 3 draws nothing
    float fontSize = 0;      // the Tf operand
    float size = 0;          // the size on the page
    int start = 0, length = 0;   // UTF-16 units of the page string
    int line = -1;           // index into the page's baselines
    int op = -1;             // the showing operator in the page content

    bool isInvisible() const { return renderMode == 3 || renderMode == 7; }
    // Both runs sit on one visual line: their baselines are level within a
    // third of the smaller size and the runs overlap vertically.
    bool onSameLineAs(const KWPDFBlob &other) const;
};
