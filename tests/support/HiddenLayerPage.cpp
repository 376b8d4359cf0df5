/*
 * Builds a one-page PDF with one layer switched off and one left on, and tells which words and
 * areas should be hidden or shown. The hidden words reach the layer by different routes: marked
 * content on the page, inside a form and within a text object, a form that belongs to the layer,
 * and a stamp. The word and area lists repeat positions from the content streams, so a change to
 * the drawing must be made in them too.
 */
#include "support/HiddenLayerPage.h"

#include "support/RawPdfBuilder.h"

namespace ledrintest {

QByteArray HiddenLayerPage::pdf()
{
    RawPdfBuilder b;
    // These three refer to one another, so their numbers are needed before their dictionaries can
    // be written.
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int page = b.reserve();
    const int layer = b.add("<< /Type /OCG /Name (Withheld layer) >>");
    const int visible = b.add("<< /Type /OCG /Name (Visible layer) >>");
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray fonts = "/Font << /F1 " + ref(font) + " >>";
    const int layered = b.addStream("BT /F1 24 Tf 72 500 Td (Covered) Tj ET",
                                    "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /OC " + ref(layer)
                                        + " /Resources << " + fonts + " >> >>");
    // The form has its own /Properties because names in its content are looked up in its own
    // resources, not in the page's.
    const int inside = b.addStream("/OC /L BDC BT /F1 24 Tf 72 400 Td (Nested) Tj ET EMC "
                                   "BT /F1 24 Tf 300 400 Td (Outside) Tj ET",
                                   "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " + fonts
                                       + " /Properties << /L " + ref(layer) + " >> >> >>");
    // In the last line the hidden "Behind" still moves the text position: it is about 74.7 points
    // wide at size 24, so "Afterward" starts near 146.7.
    const int content = b.addStream("/OC /V BDC BT /F1 24 Tf 72 700 Td (Shown) Tj ET EMC\n"
                                    "/OC /L BDC BT /F1 24 Tf 72 600 Td (Withheld) Tj ET EMC\n"
                                    "/Layered Do /Inside Do\n"
                                    "BT /F1 24 Tf 72 300 Td /OC /L BDC (Behind) Tj EMC (Afterward) Tj ET\n");
    // Two stamps that print, one on each layer.
    const auto stamp = [&](const QByteArray &word, const QByteArray &rect, const QByteArray &entries) {
        // The box is 120 by 28, the size of both stamp rectangles, so the look is placed unscaled
        // and its baseline starts 2 right of and 6 above the corner.
        const int look = b.addStream("BT /F1 24 Tf 2 6 Td (" + word + ") Tj ET",
                                     "<< /Type /XObject /Subtype /Form /BBox [0 0 120 28] /Resources << " + fonts
                                         + " >> >>");
        return b.add("<< /Type /Annot /Subtype /Stamp /Rect [" + rect + "] /F 4 /AP << /N " + ref(look) + " >> "
                     + entries + ">>");
    };
    const int sealed = stamp("Sealed", "300 592 420 620", "/OC " + ref(layer) + " ");
    const int approved = stamp("Approved", "300 692 420 720", "/OC " + ref(visible) + " ");
    b.set(page, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Resources << " + fonts
                    + " /XObject << /Layered " + ref(layered) + " /Inside " + ref(inside) + " >> /Properties << /L "
                    + ref(layer) + " /V " + ref(visible) + " >> >> /Contents " + ref(content) + " /Annots ["
                    + ref(sealed) + " " + ref(approved) + "] >>");
    b.set(tree, "<< /Type /Pages /Count 1 /Kids [" + ref(page) + "] >>");
    // Only the first layer is in /OFF; the other is on because that is the default state.
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " /OCProperties << /OCGs [" + ref(layer) + " "
                       + ref(visible) + "] /D << /OFF [" + ref(layer) + "] /Order [" + ref(layer) + " " + ref(visible)
                       + "] >> >> >>");
    b.setRoot(catalog);
    return b.data();
}

QStringList HiddenLayerPage::hiddenWords()
{
    return {QStringLiteral("Withheld"), QStringLiteral("Covered"), QStringLiteral("Nested"), QStringLiteral("Behind"),
            QStringLiteral("Sealed")};
}

QStringList HiddenLayerPage::shownWords()
{
    return {QStringLiteral("Shown"), QStringLiteral("Outside"), QStringLiteral("Afterward"),
            QStringLiteral("Approved")};
}

// The order differs from hiddenWords(): "Sealed" comes before "Behind". "Withheld" gets 8 * 13 =
// 104 points, but "Behind" gets 72 instead of 78, ending at 144, short of the visible "Afterward".
QList<QRectF> HiddenLayerPage::hiddenAreas()
{
    // From the baseline a little below to the cap height, as wide as the
    // word in Helvetica 24 (at most 13 points a letter).
    return {QRectF(72, 596, 104, 24), QRectF(72, 496, 91, 24), QRectF(72, 396, 78, 24), QRectF(302, 596, 78, 24),
            QRectF(72, 296, 72, 24)};
}

// The areas are those of "Shown", "Approved" and "Afterward"; "Outside" has none, so the two lists
// cannot be paired by index.
QList<QRectF> HiddenLayerPage::shownAreas()
{
    return {QRectF(72, 696, 60, 20), QRectF(302, 696, 80, 20), QRectF(150, 296, 60, 20)};
}

// The image must be the Letter page at one pixel per point. Areas have y going up, so rows are
// flipped: y from 596 to 620 becomes rows 172 to 195. Pixels beyond the image count as not dark.
int HiddenLayerPage::darkPixels(const QImage &page, const QRectF &area)
{
    int dark = 0;
    for (int y = int(792 - area.bottom()); y < int(792 - area.top()); ++y)
        for (int x = int(area.left()); x < int(area.right()); ++x)
            dark += page.valid(x, y) && qGray(page.pixel(x, y)) < 128;
    return dark;
}

} // namespace ledrintest
