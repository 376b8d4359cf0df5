// The fuzz entry of the content-stream interpreter: any bytes, read bare and
// as the content of a page that has a font, a form drawing text, an image
// and a graphics state, must interpret without a crash and within bounds.
#include "kwpdf/shim/kwshim_content.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs each input through the interpreter twice: first as bare bytes, then as the content stream
// of a one-page PDF that pageWith assembles in memory. Both results go through check, which aborts
// on a bad index so that the fuzzer records the input as a crash. The seeds and tokens name the
// resources that pageWith defines, /F1, /Fm, /Im and /G, so a name changed in one place must
// change in the others.
std::string pageWith(const uint8_t *data, size_t size)
{
    const std::string content(reinterpret_cast<const char *>(data), size);
    std::string pdf = "%PDF-1.7\n";
    // Position sets the object number: entry 0 becomes object 1, and references such as 5 0 R rely
    // on that order. The content's Length is its real size, so input bytes that spell endstream
    // don't shorten it. The form lists itself as /Fm and draws itself first, which makes the
    // interpreter face endless recursion; its Length of 30 must follow any edit to its stream.
    std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
        "/XObject << /Fm 6 0 R /Im 7 0 R >> /ExtGState << /G << /ca 0.5 >> >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 5 0 R >> "
        "/XObject << /Fm 6 0 R >> >> /Length 30 >>\nstream\n/Fm Do BT /F1 9 Tf (x) Tj ET \nendstream",
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
        "/Length 1 >>\nstream\n\x80\nendstream",
    };
    std::string offsets;
    for (int i = 0; i < 7; ++i) {
        char line[32];
        // Taken before the object is appended, so it is the offset where the object starts; object
        // 1 gets 0000000009, just past the nine-byte header. A cross-reference entry must be
        // exactly 20 bytes, hence the space before the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", pdf.size());
        offsets += line;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 8\n0000000000 65535 f \n" + offsets + "trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void check(const kw_content &c)
{
    // Every record points inside what was read.
    for (int i = 0; i < c.nops; ++i)
        if (c.ops[i].stream < 0 || c.ops[i].stream >= c.nstreams || c.ops[i].start > c.ops[i].end)
            std::abort();
    // The text range is half open: with nucs 6, first 4 and count 2 pass, while first 5 and count
    // 2 abort.
    for (int i = 0; i < c.nglyphs; ++i)
        if (c.glyphs[i].op < 0 || c.glyphs[i].op >= c.nops || c.glyphs[i].ucs_first + c.glyphs[i].ucs_count > c.nucs)
            std::abort();
    // Here last_op is inclusive, so with nops 3 a range of 1 to 2 passes and 1 to 3 aborts.
    for (int i = 0; i < c.nobjects; ++i)
        if (c.objects[i].first_op < 0 || c.objects[i].last_op >= c.nops || c.objects[i].first_op > c.objects[i].last_op)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kw_content c;
    kw_status st;
    // The result is checked and freed only when parsing returns 0, which leaves c free for reuse
    // by the page pass below.
    if (kw_content_parse_bytes(data, size, &c, &st) == 0) {
        check(c);
        kw_content_free(&c);
    }
    // Declared ahead of the document and destroyed after kw_doc_drop, so the bytes stay valid for
    // as long as doc is open.
    const std::string pdf = pageWith(data, size);
    kw_open_info info;
    kw_doc *doc = kw_doc_open(reinterpret_cast<const unsigned char *>(pdf.data()), pdf.size(), &info, &st);
    if (!doc)
        return 0;
    int count = 0;
    int *pages = kw_doc_page_nums(doc, &count, &st);
    if (pages && count > 0 && kw_page_content(doc, pages[0], &c, &st) == 0) {
        check(c);
        kw_content_free(&c);
    }
    kw_free(pages);
    kw_doc_drop(doc);
    return 0;
}

const QList<QByteArray> &fuzzSeeds()
{
    // The first seed is well formed and reaches the font, form, image and graphics state. The
    // second pairs a 1e30 font size with a 1e-30 matrix and ends in an odd-length hex string,
    // whose missing digit counts as 0. The third leaves operators and brackets unbalanced.
    static const QList<QByteArray> list = {
        "q 1 0 0 1 10 20 cm /G gs BT /F1 12 Tf 14 TL 3 Tr 72 700 Td [(A) -250 (B)] TJ (c) ' 1 2 (d) \" ET Q\n"
        "/Fm Do q 10 0 0 10 0 0 cm /Im Do Q BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI\n"
        "/Span << /Subtype /Header >> BDC 0 0 m 10 10 l 5 5 10 10 re W n S EMC\n",
        "BT /F1 1e30 Tf 0 Tz 1e-30 0 0 1e-30 0 0 Tm (\\(\\)\\101\\\n) Tj <4142434> Tj ET",
        "/Artifact BMC /Fm Do /Fm Do EMC EMC Q Q q q [ [ ] ] << >> >> ] TJ",
    };
    return list;
}

const QList<QByteArray> &fuzzTokens()
{
    static const QList<QByteArray> list = {"q ", "Q ", "BT ", "ET ", "(", ")", "<", ">", "<<", ">>", "[", "]",
                                           "/F1 12 Tf ", "/Fm Do ", "/Im Do ", "BI ", "ID ", " EI ", "TJ ",
                                           "Tj ", "BDC ", "EMC ", "1 0 0 1 0 0 cm ", "\\", "%", "3 Tr "};
    return list;
}
