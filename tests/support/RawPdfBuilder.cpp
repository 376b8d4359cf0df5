/*
 * Keeps object bodies in a map by number and writes them as one PDF with a cross-reference table
 * and trailer. Bodies are stored as plain text, so one may refer to a number whose body is set
 * later, as long as that happens before data(). withPages builds a usual document from these
 * steps, and withTableThatPointsNowhere alters the finished bytes of such a document.
 */
#include "support/RawPdfBuilder.h"

#include <vector>

namespace ledrintest {

RawPdfBuilder &RawPdfBuilder::set(int number, const QByteArray &body)
{
    m_objects[number] = body;
    // Keeps reserve() from handing out a number already set: after set(10) on a new builder the
    // next is 11.
    if (number >= m_next)
        m_next = number + 1;
    return *this;
}

int RawPdfBuilder::add(const QByteArray &body)
{
    const int n = reserve();
    set(n, body);
    return n;
}

RawPdfBuilder &RawPdfBuilder::setStream(int number, const QByteArray &data, const QByteArray &dictionary)
{
    // The dictionary must end in ">>" once trimmed, as its last two characters are cut so that
    // /Length can go inside.
    QByteArray dict = dictionary.trimmed();
    dict.chop(2);   // ">>"
    return set(number, dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream");
}

int RawPdfBuilder::addStream(const QByteArray &data, const QByteArray &dictionary)
{
    const int n = reserve();
    setStream(n, data, dictionary);
    return n;
}

RawPdfBuilder &RawPdfBuilder::appendEntries(int number, const QByteArray &entries)
{
    QByteArray &body = m_objects[number];
    // The last ">>" closes the outer dictionary, as nested ones end earlier. In a stream object
    // the data could hold a later one. A body without any is left as it is.
    const qsizetype end = body.lastIndexOf(">>");
    if (end >= 0)
        body.insert(end, " " + entries + " ");
    return *this;
}

QByteArray RawPdfBuilder::data() const
{
    QByteArray out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    const int size = m_next;
    // -1 stands for a number that was reserved but never set.
    std::vector<qsizetype> offsets(size_t(size), -1);
    for (const auto &[number, body] : m_objects) {
        offsets[size_t(number)] = out.size();
        out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    for (int i = 1; i < size; ++i) {
        // A number without a body is listed as free, so references to it read as null.
        if (offsets[size_t(i)] < 0)
            out += "0000000000 65535 f \n";
        else
            out += QByteArray::number(offsets[size_t(i)]).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + QByteArray::number(m_root) + " 0 R"
           + m_trailer + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray RawPdfBuilder::withTableThatPointsNowhere(const QStringList &texts)
{
    std::vector<QByteArray> contents;
    for (const QString &text : texts)
        contents.push_back("BT /F1 24 Tf 72 700 Td " + literal(text) + " Tj ET");
    int catalog = 0;
    RawPdfBuilder b = withPages(int(texts.size()), nullptr, &catalog, contents);
    // Never given a body, so the /Length that refers to it leads to nothing.
    const int missing = b.reserve();
    const int metadata = b.add("<< /Type /Metadata /Subtype /XML /Length " + ref(missing)
                               + " >>\nstream\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\nendstream");
    b.appendEntries(catalog, "/Metadata " + ref(metadata));
    QByteArray out = b.data();
    // The line break in front keeps the search from matching the end of startxref.
    const qsizetype table = out.lastIndexOf("\nxref\n");
    // Ten digits replace ten digits, so no byte moves and startxref still points at the table:
    // 0000000015 becomes 0000000000, while the n stays.
    for (qsizetype at = out.indexOf(" 00000 n \n", table); at > 0; at = out.indexOf(" 00000 n \n", at + 1))
        out.replace(at - 10, 10, "0000000000");
    return out;
}

RawPdfBuilder RawPdfBuilder::withPages(int count, std::vector<int> *pages, int *catalogNumber,
                                       const std::vector<QByteArray> &contents)
{
    RawPdfBuilder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::vector<int> nums;
    // Pages are reserved together so their numbers run on: two pages are 4 and 5, their contents 6
    // and 7.
    for (int i = 0; i < count; ++i)
        nums.push_back(b.reserve());
    QByteArray kids;
    for (int i = 0; i < count; ++i) {
        // A page beyond the given contents gets an empty stream.
        const QByteArray content = i < int(contents.size()) ? contents[size_t(i)] : QByteArray();
        const int c = b.addStream(content);
        b.set(nums[size_t(i)], "<< /Type /Page /Parent " + QByteArray::number(tree) + " 0 R /MediaBox [0 0 612 792] "
                                   "/Resources << /Font << /F1 " + QByteArray::number(font) + " 0 R >> >> /Contents "
                                   + QByteArray::number(c) + " 0 R >>");
        kids += QByteArray::number(nums[size_t(i)]) + " 0 R ";
    }
    b.set(tree, "<< /Type /Pages /Count " + QByteArray::number(count) + " /Kids [" + kids + "] >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
    b.setRoot(catalog);
    if (pages)
        *pages = nums;
    if (catalogNumber)
        *catalogNumber = catalog;
    return b;
}

QByteArray RawPdfBuilder::utf16Hex(const QString &text)
{
    QByteArray out;
    // Four digits for each unit: A gives 0041, and U+1F600, a surrogate pair, gives d83dde00.
    for (QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    return out;
}

QByteArray RawPdfBuilder::literal(const QString &text)
{
    QByteArray out = "(";
    for (char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

} // namespace ledrintest
