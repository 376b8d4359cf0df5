/*
 * Assembles a two-page PDF from content parts that a test can replace or wrap before asking for
 * the bytes. The parts are joined in enum order on the first page, while the second has fixed
 * content that draws the same picture. The sample points hold for the parts as first set; they do
 * not follow a transform.
 */
#include "support/ContentObjectsFixture.h"

#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QTransform>

namespace ledrintest {

// Each point follows from the drawing operators: the picture covers 300 to 400 by 500 to 550, so
// (350, 525) is its centre. The form's matrix puts its baseline at (72, 150), and (100, 155) lies
// just above it.
QPointF ContentObjectsFixture::inside(Part part)
{
    switch (part) {
    case Text:
        return {120, 708};
    case Picture:
        return {350, 525};
    case Paths:
        return {110, 320};
    default:
        return {100, 155};
    }
}

void ContentObjectsFixture::transform(Part part, const QTransform &m)
{
    // Fixed notation, since PDF numbers have no exponent form.
    const auto n = [](double v) { return QByteArray::number(v, 'f', 4); };
    // A second call wraps the first, so the later matrix acts on the result of the earlier one, in
    // page space.
    parts[size_t(part)] = "q " + n(m.m11()) + ' ' + n(m.m12()) + ' ' + n(m.m21()) + ' ' + n(m.m22()) + ' '
        + n(m.dx()) + ' ' + n(m.dy()) + " cm " + parts[size_t(part)] + " Q";
}

QByteArray ContentObjectsFixture::pdf(bool rewritten) const
{
    RawPdfBuilder b;
    std::vector<int> pages;
    b = RawPdfBuilder::withPages(2, &pages);
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray fonts = "<< /F1 " + QByteArray::number(font) + " 0 R >>";
    const int image = b.addStream(QByteArray::fromHex("00ff00ff00000000ffffff00"),
                                  "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceRGB >>");
    const int form = b.addStream("BT /F1 18 Tf 0 0 Td (Framed text) Tj ET",
                                 "<< /Type /XObject /Subtype /Form /BBox [0 -10 300 40] /Matrix [1 0 0 1 72 150] "
                                 "/Resources << /Font " + fonts + " >> >>");
    const int resources = b.add("<< /Font " + fonts + " /XObject << /Im1 " + QByteArray::number(image) + " 0 R /Fm1 "
                                + QByteArray::number(form) + " 0 R >> >>");
    QByteArray content;
    // The prefix stays outside the q and Q that transform() adds. Nothing here undoes it, so the
    // blue set for the paths still holds when the form is drawn.
    for (size_t i = 0; i < parts.size(); ++i)
        content += prefixes[i] + parts[i] + '\n';
    const QByteArray second = "q 100 0 0 50 300 500 cm /Im1 Do Q\n";
    const std::array<QByteArray, 2> contents = {content, second};
    for (size_t p = 0; p < pages.size(); ++p) {
        const int c = b.addStream(contents[p]);
        // The parent reference counts on withPages() having made the page tree object 2.
        b.set(pages[p], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                            + QByteArray::number(resources) + " 0 R /Contents " + QByteArray::number(c) + " 0 R >>");
    }
    const QByteArray raw = b.data();
    if (!rewritten)
        return raw;
    const QByteArray viaQpdf = PdfFixtureBuilder::toolOutput(
        "qpdf", {"--object-streams=generate", "--compress-streams=y", "{}", "-"}, raw);
    // Empty output from the tool falls back to the plain file, so a test must not assume object
    // streams.
    return viaQpdf.isEmpty() ? raw : viaQpdf;
}

} // namespace ledrintest
