#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QStringList>

namespace ledrintest {

// One Letter page (Helvetica 24) with a layer its default configuration
// turns off, as a reader's Layers panel shows it, and one it leaves on. The
// layer that is off holds a word of the page's content, a form drawn on the
// page and a word inside a form the page shows; a word the page shows
// follows hidden text in the same text object, so it stays in its place only
// when the hidden text still moves the text position on. Of two stamps that
// print, one is on each layer.
struct HiddenLayerPage {
    static QByteArray pdf();
    // The words the layer hides, and those shown.
    static QStringList hiddenWords();
    static QStringList shownWords();
    // Where the hidden words would be drawn (page space, y up).
    static QList<QRectF> hiddenAreas();
    // Where words shown are drawn: "Shown", the stamp's "Approved" and
    // "Afterward".
    static QList<QRectF> shownAreas();
    // Dark pixels within `area` of a picture of the page at one pixel a point.
    static int darkPixels(const QImage &page, const QRectF &area);
};

} // namespace ledrintest
