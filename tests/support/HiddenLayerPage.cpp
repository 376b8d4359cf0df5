#include "support/HiddenLayerPage.h"

#include "support/RawPdfBuilder.h"

namespace ledrintest {

QByteArray HiddenLayerPage::pdf()
{
    RawPdfBuilder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int page = b.reserve();
    const int layer = b.add("<< /Type /OCG /Name (Withheld layer) >>");
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray fonts = "/Font << /F1 " + ref(font) + " >>";
    const int layered = b.addStream("BT /F1 24 Tf 72 500 Td (Covered) Tj ET",
                                    "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /OC " + ref(layer)
                                        + " /Resources << " + fonts + " >> >>");
    const int inside = b.addStream("/OC /L BDC BT /F1 24 Tf 72 400 Td (Nested) Tj ET EMC "
                                   "BT /F1 24 Tf 300 400 Td (Outside) Tj ET",
                                   "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " + fonts
                                       + " /Properties << /L " + ref(layer) + " >> >> >>");
    const int content = b.addStream("BT /F1 24 Tf 72 700 Td (Shown) Tj ET\n"
                                    "/OC /L BDC BT /F1 24 Tf 72 600 Td (Withheld) Tj ET EMC\n"
                                    "/Layered Do /Inside Do\n"
                                    "BT /F1 24 Tf 72 300 Td /OC /L BDC (Behind) Tj EMC (Afterward) Tj ET\n");
    b.set(page, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Resources << " + fonts
                    + " /XObject << /Layered " + ref(layered) + " /Inside " + ref(inside) + " >> /Properties << /L "
                    + ref(layer) + " >> >> /Contents " + ref(content) + " >>");
    b.set(tree, "<< /Type /Pages /Count 1 /Kids [" + ref(page) + "] >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " /OCProperties << /OCGs [" + ref(layer)
                       + "] /D << /OFF [" + ref(layer) + "] /Order [" + ref(layer) + "] >> >> >>");
    b.setRoot(catalog);
    return b.data();
}

QStringList HiddenLayerPage::hiddenWords()
{
    return {QStringLiteral("Withheld"), QStringLiteral("Covered"), QStringLiteral("Nested"), QStringLiteral("Behind")};
}

QStringList HiddenLayerPage::shownWords()
{
    return {QStringLiteral("Shown"), QStringLiteral("Outside"), QStringLiteral("Afterward")};
}

QList<QRectF> HiddenLayerPage::hiddenAreas()
{
    // From the baseline a little below to the cap height, as wide as the
    // word in Helvetica 24 (at most 13 points a letter).
    return {QRectF(72, 596, 104, 24), QRectF(72, 496, 91, 24), QRectF(72, 396, 78, 24)};
}

} // namespace ledrintest
