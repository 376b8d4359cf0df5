/*
 * Builds a PDF whose first page has a square annotation and a popup that refer to each other.
 */
#include "support/PopupFixture.h"

#include "support/RawPdfBuilder.h"

#include <vector>

namespace ledrintest {

QByteArray squareWithPopup(const QString &contents, int pages)
{
    std::vector<int> pageNumbers;
    RawPdfBuilder builder = RawPdfBuilder::withPages(pages, &pageNumbers);
    // Both numbers are needed before either body is written, as each names the other.
    const int square = builder.reserve();
    const int popup = builder.reserve();
    builder.set(square, "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [1 0 0] /Contents "
                            + RawPdfBuilder::literal(contents) + " /Popup " + QByteArray::number(popup) + " 0 R >>");
    builder.set(popup, "<< /Type /Annot /Subtype /Popup /Rect [220 100 400 200] /Parent " + QByteArray::number(square)
                           + " 0 R >>");
    // Needs at least one page, since front() of an empty list is undefined.
    builder.appendEntries(pageNumbers.front(),
                          "/Annots [" + QByteArray::number(square) + " 0 R " + QByteArray::number(popup) + " 0 R]");
    return builder.data();
}

} // namespace ledrintest
