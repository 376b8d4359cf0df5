/*
 * Builds small PDF files out of hand-written objects for the sidebar tests, and turns an outline
 * as qpdf reads it into comparable text. The fixtures start from blank pages made by
 * RawPdfBuilder, add or replace numbered objects, link them from a page or the catalog, and return
 * the finished bytes. Object numbers tie the parts together, so an object must be added or
 * reserved before another can refer to it.
 */
#include "sidebars/SidebarTestSupport.h"

#include "support/OtherReaders.h"
#include "support/RawPdfBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sidebartest {

QByteArray outlineFixture()
{
    using ledrintest::RawPdfBuilder;
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(4, &pages, &catalog);
    // Relies on withPages() giving the page tree the number right after the catalog's.
    const QByteArray tree = QByteArray::number(catalog + 1);
    // Replaces the second page to give it a height of 400; the two destinations on it, at 300 and
    // 100, lie within that.
    b.set(pages[1], "<< /Type /Page /Parent " + tree + " 0 R /MediaBox [0 0 612 400] >>");
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R"; };
    // Parents, children and siblings refer to each other, so all the numbers are needed before the
    // first entry is written.
    const int outlines = b.reserve(), ch1 = b.reserve(), s11 = b.reserve(), sub = b.reserve(), none = b.reserve(),
              ch2 = b.reserve();
    // The count covers entries that show when the file is opened: both chapters and the two
    // children of Chapter 1. Sub 1.1.1 is hidden in a closed branch and does not count.
    b.set(outlines, "<< /Type /Outlines /First " + ref(ch1) + " /Last " + ref(ch2) + " /Count 4 >>");
    b.set(ch1, "<< /Title (Chapter 1) /Parent " + ref(outlines) + " /Next " + ref(ch2) + " /First " + ref(s11)
                   + " /Last " + ref(none) + " /Count 2 /Dest [" + ref(pages[0]) + " /XYZ 0 700 0] >>");
    // Negative marks the branch as closed; the 1 is the single entry that opening it would show.
    b.set(s11, "<< /Title (Section 1.1) /Parent " + ref(ch1) + " /Next " + ref(none) + " /First " + ref(sub)
                   + " /Last " + ref(sub) + " /Count -1 /Dest [" + ref(pages[1]) + " /XYZ 0 300 0] >>");
    // The destination is only a name, which a reader has to look up in the catalog's /Dests tree.
    b.set(sub, "<< /Title (Sub 1.1.1) /Parent " + ref(s11) + " /Dest (sub) >>");
    b.set(none, "<< /Title (No destination) /Parent " + ref(ch1) + " /Prev " + ref(s11) + " >>");
    b.set(ch2, "<< /Title (Chapter 2) /Parent " + ref(outlines) + " /Prev " + ref(ch1)
                   + " /A << /S /GoTo /D (ch2) >> >>");
    // Keys of a name tree must be sorted, so "ch2" comes before "sub".
    const int names = b.add("<< /Names [(ch2) [" + ref(pages[3]) + " /Fit] (sub) [" + ref(pages[1])
                            + " /XYZ 0 100 0]] >>");
    // set() writes the whole catalog anew, so /Type and /Pages have to be repeated here.
    b.set(catalog, "<< /Type /Catalog /Pages " + tree + " 0 R /Outlines " + ref(outlines) + " /Names << /Dests "
                       + ref(names) + " >> >>");
    return b.data();
}

QByteArray notesFixture(int pageCount, int perPage)
{
    using ledrintest::RawPdfBuilder;
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(pageCount, &pages, &catalog);
    for (int p = 0; p < pageCount; ++p) {
        QByteArray annots;
        for (int i = 0; i < perPage; ++i) {
            // Sixteen places per page, from 700 down to 100 in steps of 40. Note 17 (i = 16)
            // starts at 700 again, on top of the first.
            const int y = 700 - 40 * (i % 16);
            annots += QByteArray::number(b.add("<< /Type /Annot /Subtype /Text /Rect [40 " + QByteArray::number(y)
                                               + " 64 " + QByteArray::number(y + 24) + "] /Contents "
                                               + RawPdfBuilder::literal(QStringLiteral("Note %1.%2").arg(p + 1).arg(i + 1))
                                               + " /T (Author) /M (D:20240102030405Z) >>"))
                      + " 0 R ";
        }
        // Only the first page gets these three other kinds of annotation, so it holds perPage + 3.
        // Of the three, only the highlight has /Contents.
        if (p == 0) {
            annots += QByteArray::number(b.add("<< /Type /Annot /Subtype /Link /Rect [300 100 400 120] /Border [0 0 0] "
                                               "/A << /S /URI /URI (https://example.com) >> >>"))
                      + " 0 R ";
            annots += QByteArray::number(b.add("<< /Type /Annot /Subtype /Highlight /Rect [300 200 400 220] "
                                               "/QuadPoints [300 220 400 220 300 200 400 200] /C [1 1 0] "
                                               "/Contents (Marked) >>"))
                      + " 0 R ";
            annots += QByteArray::number(b.add("<< /Type /Annot /Subtype /Square /Rect [300 300 400 360] /C [1 0 0] >>"))
                      + " 0 R ";
        }
        // Written once per page, after its references are collected, because a page dictionary has
        // a single /Annots entry.
        b.appendEntries(pages[size_t(p)], "/Annots [" + annots + "]");
    }
    return b.data();
}

// Attaches one file in each of the two ways PDF allows here: readme.txt through the document's
// /EmbeddedFiles names, data.bin through an annotation on the first page. In both cases a file
// specification stands between the reference and the stream with the bytes.
QByteArray attachmentsFixture()
{
    using ledrintest::RawPdfBuilder;
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(2, &pages, &catalog);
    // #2F is the slash of text/plain, which cannot stand unescaped inside a PDF name.
    const int readme = b.addStream("Read me first.\n", "<< /Type /EmbeddedFile /Subtype /text#2Fplain >>");
    const int readmeSpec = b.add("<< /Type /Filespec /F (readme.txt) /UF (readme.txt) /EF << /F "
                                 + QByteArray::number(readme) + " 0 R >> >>");
    // The space also ends the \x02 escape: a "b" directly after it would be read as another hex
    // digit.
    const int data = b.addStream("\x01\x02 binary", "<< /Type /EmbeddedFile >>");
    const int dataSpec = b.add("<< /Type /Filespec /F (data.bin) /UF (data.bin) /EF << /F " + QByteArray::number(data)
                               + " 0 R >> >>");
    const int annot = b.add("<< /Type /Annot /Subtype /FileAttachment /Rect [100 600 124 624] /FS "
                            + QByteArray::number(dataSpec) + " 0 R /Contents (data.bin) /Name /Paperclip >>");
    b.appendEntries(pages[0], "/Annots [" + QByteArray::number(annot) + " 0 R]");
    b.appendEntries(catalog, "/Names << /EmbeddedFiles << /Names [(readme.txt) " + QByteArray::number(readmeSpec)
                                 + " 0 R] >> >>");
    return b.data();
}

QByteArray fieldsFixture()
{
    using ledrintest::RawPdfBuilder;
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(3, &pages, &catalog);
    std::vector<QByteArray> fields;
    // Writes field and widget as one object and also records its reference for the form. The
    // page's /Annots and the form's /Fields thus point to the same object.
    const auto field = [&](int page, const QByteArray &name, const QByteArray &type, int y) {
        const int n = b.add("<< /Type /Annot /Subtype /Widget /FT " + type + " /T (" + name + ") /Rect [100 "
                            + QByteArray::number(y) + " 300 " + QByteArray::number(y + 24) + "] /P "
                            + QByteArray::number(pages[size_t(page)]) + " 0 R /DA (/Helv 12 Tf 0 g) /F 4 >>");
        fields.push_back(QByteArray::number(n) + " 0 R");
        // Returned as a copy, so it stays valid when a later call makes the vector grow.
        return fields.back();
    };
    b.appendEntries(pages[0], "/Annots [" + field(0, "A", "/Tx", 600) + ' ' + field(0, "B", "/Tx", 500) + "]");
    b.appendEntries(pages[1], "/Annots [" + field(1, "Sign", "/Sig", 600) + ' ' + field(1, "com.ledrin.docID", "/Tx", 500)
                                  + "]");
    b.appendEntries(pages[2], "/Annots [" + field(2, "C", "/Tx", 600) + "]");
    // Comes last, since the five references exist only after the calls above have run.
    b.appendEntries(catalog, "/AcroForm << /Fields [" + fields[0] + ' ' + fields[1] + ' ' + fields[2] + ' ' + fields[3]
                                 + ' ' + fields[4] + "] /DA (/Helv 12 Tf 0 g) >>");
    return b.data();
}

namespace {
// Lists a parent before its kids, one level deeper for each step down. Values missing from the
// JSON turn into an empty title, "closed" or page 0, and an empty kids array ends the recursion.
void walk(const QJsonArray &items, int level, QStringList &out)
{
    for (const QJsonValue &v : items) {
        const QJsonObject o = v.toObject();
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(o.value("title").toString())
                   .arg(level)
                   .arg(o.value("open").toBool() ? "open" : "closed")
                   .arg(o.value("destpageposfrom1").toInt());
        walk(o.value("kids").toArray(), level + 1, out);
    }
}
} // namespace

// Output that is not valid JSON gives an empty string, just as a file without an outline does, so
// callers look at `available` to tell a missing qpdf from an empty tree.
QString outlineByQpdf(const QByteArray &pdf, bool *available)
{
    const QByteArray json = ledrintest::runOtherReader(QStringLiteral("qpdf"),
                                                       {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"),
                                                        QStringLiteral("IN"), QStringLiteral("OUT")},
                                                       pdf, QStringLiteral("out.json"), available);
    QStringList out;
    walk(QJsonDocument::fromJson(json).object().value("outlines").toArray(), 0, out);
    return out.join(QLatin1Char('\n'));
}

} // namespace sidebartest
