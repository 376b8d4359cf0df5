/*
 * Writes a PDF in memory from lists of text lines and note strings, as input for search tests. One
 * font is added first and shared by the pages. Each page then adds its content stream, its note
 * annotations and a page object pointing to both, and the page tree is filled in last, once the
 * page numbers are known.
 */
#include "search/SearchFixtures.h"

#include "support/RawPdfBuilder.h"

namespace searchtest {

namespace {
// For note contents, which are PDF text strings: without the mark a reader would take the bytes as
// PDFDocEncoding. Page text needs no mark, as its hex digits are font codes.
QByteArray pdfString(const QString &text)
{
    // UTF-16 with its byte order mark, as hexadecimal.
    return "<FEFF" + ledrintest::RawPdfBuilder::utf16Hex(text) + ">";
}
} // namespace

QByteArray searchPdf(const std::vector<Page> &pages)
{
    ledrintest::RawPdfBuilder pdf;
    // Numbers are reserved first because each page names the tree as its parent before the tree's
    // list of kids exists.
    const int catalog = pdf.reserve(), tree = pdf.reserve();
    pdf.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>").setRoot(catalog);
    // Each range maps a code to itself, so 00E9 reads back as U+00E9. Codes outside the three
    // ranges, such as 2019, have no mapping; widen the ranges before using such characters in a
    // fixture.
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                            "/CMapName /Search-UCS def /CMapType 2 def\n"
                            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                            "3 beginbfrange <0000> <00FF> <0000> <0100> <01FF> <0100> <0300> <03FF> <0300> "
                            "endbfrange\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
    const int toUnicode = pdf.addStream(cmap);
    // With no width list, each code advances by DW, 500/1000 of the size: 6 points at 12 pt,
    // combining accents included.
    const int descendant = pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SearchSans "
                                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                   "/DW 500 /FontDescriptor << /Type /FontDescriptor /FontName /SearchSans /Flags 32 "
                                   "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 /Descent -120 "
                                   "/CapHeight 700 /StemV 80 >> >>");
    const int font = pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /SearchSans /Encoding /Identity-H "
                             "/DescendantFonts [" + QByteArray::number(descendant) + " 0 R] /ToUnicode " +
                             QByteArray::number(toUnicode) + " 0 R >>");
    QByteArray kids;
    for (const Page &page : pages) {
        QByteArray content = "BT /F1 12 Tf\n";
        double y = 740;
        for (const QString &line : page.lines) {
            content += "1 0 0 1 72 " + QByteArray::number(y) + " Tm <" + ledrintest::RawPdfBuilder::utf16Hex(line) + "> Tj\n";
            y -= 16;
        }
        content += "ET\n";
        const int stream = pdf.addStream(content);
        QByteArray annots;
        // Notes stand in a row along the bottom edge, 20 wide and 30 apart: 40 to 60, then 70 to
        // 90.
        double x = 40;
        for (const QString &note : page.notes) {
            const int annot = pdf.add("<< /Type /Annot /Subtype /Text /Rect [" + QByteArray::number(x) + " 20 " +
                                      QByteArray::number(x + 20) + " 40] /Contents " + pdfString(note) + " >>");
            annots += QByteArray::number(annot) + " 0 R ";
            x += 30;
        }
        const int pageObject =
            pdf.add("<< /Type /Page /Parent " + QByteArray::number(tree) + " 0 R /MediaBox [0 0 612 792] "
                    "/Resources << /Font << /F1 " + QByteArray::number(font) + " 0 R >> >> /Contents " +
                    QByteArray::number(stream) + " 0 R" +
                    (annots.isEmpty() ? QByteArray() : " /Annots [" + annots + "]") + " >>");
        kids += QByteArray::number(pageObject) + " 0 R ";
    }
    // The tree is flat, so Count equals the number of kids.
    pdf.set(tree, "<< /Type /Pages /Count " + QByteArray::number(qint64(pages.size())) + " /Kids [" + kids + "] >>");
    return pdf.data();
}

} // namespace searchtest
