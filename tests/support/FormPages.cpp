/*
 * Builds a three-page PDF whose form fields are spread over the pages in different ways: fields
 * with a single widget, one field shared by two pages, and a radio pair on one page. The widgets
 * are made first, then listed both on their pages and, through their fields, in the form
 * dictionary. A field moved to another page has to change in its widget's page reference and in
 * the page's annotation list.
 */
#include "support/FormPages.h"

#include "support/RawPdfBuilder.h"

#include <vector>

namespace ledrintest {

QByteArray formPages()
{
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder pdf = RawPdfBuilder::withPages(3, &pages, &catalog,
                                                 {"BT /F1 36 Tf 72 700 Td (Alpha) Tj ET",
                                                  "BT /F1 36 Tf 72 700 Td (Beta) Tj ET",
                                                  "BT /F1 36 Tf 72 700 Td (Gamma) Tj ET"});
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R"; };
    const auto widget = [&](int page, const QByteArray &rect, const QByteArray &entries) {
        return pdf.add("<< /Type /Annot /Subtype /Widget /F 4 /Rect [" + rect + "] /P " + ref(pages[size_t(page)])
                       + " " + entries + " >>");
    };
    // Field and widget are one dictionary here, so the same number serves in the page's
    // annotations and in the form's field list.
    const int first = widget(0, "100 300 300 324", "/FT /Tx /T (First) /DA (/Helv 12 Tf 0 g)");
    const int name = widget(1, "100 300 300 324", "/FT /Tx /T (BetaName) /DA (/Helv 12 Tf 0 g)");
    // Parent and widgets refer to each other, so the parent's number is reserved first and its
    // dictionary set once the widgets have theirs.
    const int shared = pdf.reserve();
    const int sharedOnBeta = widget(1, "100 200 300 224", "/Parent " + ref(shared));
    const int sharedOnGamma = widget(2, "100 200 300 224", "/Parent " + ref(shared));
    pdf.set(shared, "<< /FT /Tx /T (Shared) /DA (/Helv 12 Tf 0 g) /Kids [" + ref(sharedOnBeta) + " "
                        + ref(sharedOnGamma) + "] >>");
    const int pair = pdf.reserve();
    const QByteArray on = "/MK << /CA (l) >> /AS /Off";
    const int left = widget(1, "100 100 120 120", "/Parent " + ref(pair) + " " + on);
    const int right = widget(1, "140 100 160 120", "/Parent " + ref(pair) + " " + on);
    // The flags are 32768 for radio buttons plus 16384, which keeps a click on the chosen button
    // from switching it off.
    pdf.set(pair, "<< /FT /Btn /Ff 49152 /T (Pair) /V /Off /Kids [" + ref(left) + " " + ref(right) + "] >>");
    pdf.appendEntries(pages[0], "/Annots [" + ref(first) + "]");
    pdf.appendEntries(pages[1], "/Annots [" + ref(name) + " " + ref(sharedOnBeta) + " " + ref(left) + " "
                                    + ref(right) + "]");
    pdf.appendEntries(pages[2], "/Annots [" + ref(sharedOnGamma) + "]");
    // The field list names the parents of "Shared" and "Pair", not their widgets, which are
    // reached through /Kids. The /DR font is what the name /Helv in the appearance strings refers
    // to.
    pdf.appendEntries(catalog, "/AcroForm << /Fields [" + ref(first) + " " + ref(name) + " " + ref(shared) + " "
                                   + ref(pair) + "] /CO [" + ref(name) + "] "
                                   "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> "
                                   "/DA (/Helv 0 Tf 0 g) >>");
    return pdf.data();
}

} // namespace ledrintest
