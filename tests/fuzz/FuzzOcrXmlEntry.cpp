// The fuzz entry of the recognition result reader: any XML from the helper
// must read as text runs and form items (or nothing) without a crash, and
// every run must carry a face and a kerning for each of its characters.
#include "ocr/OCRResultReader.h"
#include "ocr/OCRTextMeasurer.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

using ledrin::OCRResultReader;
using ledrin::OCRTextMeasurer;
using ledrin::OCRTextRun;

namespace {

// Feeds each input to the two static readers of OCRResultReader, one for text runs and one for
// form fields. The text reader needs a measurer, and this one computes sizes by plain arithmetic
// instead of consulting fonts, so an input gives the same measurements on any machine. Only the
// runs are checked afterwards; the form pass just has to finish.
class FixedMeasurer : public OCRTextMeasurer
{
public:
    QSizeF size(const QString &text, const QList<QString> &, const QList<double> &kerning,
                double pointSize) const override
    {
        // Half the point size per UTF-16 unit plus the kernings: Hello at 12 points is 30 wide, or
        // 31 with five kernings of 0.2. A surrogate pair counts as two units.
        double w = 0.5 * pointSize * double(text.size());
        for (double k : kerning)
            w += k;
        return {w, pointSize};
    }
    double descender(const QString &, double pointSize) const override { return -pointSize / 5; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const OCRTextRun &run : OCRResultReader::collectStringsAndRectsFromData(xml, 792, FixedMeasurer())) {
        // An empty run passes only if both its lists are empty too.
        if (run.faces.size() != run.text.size() || run.kerning.size() != run.text.size())
            std::abort();
    }
    // The result is dropped, since there is no rule to check here beyond surviving the same bytes.
    OCRResultReader::collectFormFieldsFromData(xml, 792);
    return 0;
}

const QList<QByteArray> &fuzzSeeds()
{
    // The first seed covers text lines and table cells, with some words lacking edges, such as the
    // cell word that has only r. The second nests check boxes and input lines in groups and
    // tables, some with no attributes.
    static const QList<QByteArray> list = {
        "<doc><page><zones><textZone><ln l=\"200\" t=\"100\" r=\"2200\" b=\"340\" baseLine=\"300\" "
        "fontSize=\"960\" bold=\"1\"><space width=\"20\"/><wd l=\"200\" t=\"100\" r=\"1000\" b=\"340\" "
        "italic=\"y\">Hello</wd><space width=\"100\"/><wd l=\"1100\" r=\"2200\">world</wd><space width=\"9\"/>"
        "</ln></textZone><tableZone><cellZone><ln><wd r=\"40\">cell</wd></ln></cellZone></tableZone>"
        "</zones></page></doc>",
        "<x><page><zones><zone><formZone><checkBox l=\"0\" t=\"0\" r=\"200\" b=\"200\"/>"
        "<inputLine l=\"0\" t=\"0\" r=\"2000\" b=\"300\"/><formGroup><inputLine/><checkBox/></formGroup>"
        "<tableZone><cellZone><inputLine/></cellZone><formGroup><checkBox/></formGroup></tableZone>"
        "</formZone></zone></zones></page></x>",
    };
    return list;
}

const QList<QByteArray> &fuzzTokens()
{
    // Attribute tokens start with a space so they can land inside a tag. The width doesn't fit in
    // 32 bits, and 2147483647 is the largest signed 32-bit value, so adding to it in an int would
    // overflow.
    static const QList<QByteArray> list = {"<page>", "<zones>", "<textZone>", "<ln>", "<wd>", "</wd>", "</ln>",
                                           "<space width=\"-99999999999\"/>", "<tableZone>", "<cellZone>",
                                           "<zone>", "<formZone>", "<formGroup>", "<checkBox/>", "<inputLine/>",
                                           " fontSize=\"0\"", " r=\"2147483647\"", "<!DOCTYPE d [", "&#10;",
                                           "<![CDATA[", "]]>"};
    return list;
}
