#include "support/WordInEveryPlace.h"

#include "support/OtherReaders.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace ledrintest {

namespace {

QByteArray xmpPacket(const QByteArray &word)
{
    return QByteArray(R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/">
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">The WORD plan</rdf:li></rdf:Alt></dc:title>
   <dc:creator><rdf:Seq><rdf:li>WORD Expert</rdf:li></rdf:Seq></dc:creator>
   <dc:description><rdf:Alt><rdf:li xml:lang="x-default">About WORD</rdf:li></rdf:Alt></dc:description>
   <dc:subject><rdf:Bag><rdf:li>WORD</rdf:li><rdf:li>marsupial</rdf:li></rdf:Bag></dc:subject>
   <pdf:Keywords>WORD, marsupial</pdf:Keywords>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)")
        .replace("WORD", word);
}

} // namespace

QByteArray wordInEveryPlace(const QString &word, bool alsoWhereItMustStay)
{
    const auto text = [&](const char *pattern) {
        return RawPdfBuilder::literal(QString::fromLatin1(pattern).replace(QStringLiteral("WORD"), word));
    };
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b =
        RawPdfBuilder::withPages(1, &pages, &catalog, {"BT /F1 14 Tf 72 700 Td " + text("Plain WORD words") + " Tj ET"});
    const QByteArray page = ref(pages[0]);
    const int helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray helvetica = "<< /Font << /Helv " + ref(helv) + " >> >>";

    // Fields drawn with their values.
    QByteArray fields;
    const auto field = [&](const QByteArray &name, const QByteArray &value, double y, const QByteArray &kind) {
        const int drawing = b.addStream("/Tx BMC q BT /Helv 12 Tf 2 9 Td " + value + " Tj ET Q EMC",
                                        "<< /Type /XObject /Subtype /Form /BBox [0 0 228 30] /Resources " + helvetica
                                            + " >>");
        const int widget = b.add("<< /Type /Annot /Subtype /Widget " + kind + " /T " + name + " /V " + value
                                 + " /DA (/Helv 12 Tf 0 g) /Rect [72 " + QByteArray::number(y) + " 300 "
                                 + QByteArray::number(y + 30) + "] /F 4 /P " + page + " /AP << /N " + ref(drawing)
                                 + " >> >>");
        fields += ref(widget) + " ";
    };
    field("(notes)", text("Dear WORD friend"), 600, "/FT /Tx");
    if (alsoWhereItMustStay)
        field(text("WORD_code"), "(kept)", 550, "/FT /Tx");
    field("(pick)", text("WORD tea"), 450, "/FT /Ch /Ff 131072 /Opt [" + text("WORD tea") + " (Green tea)]");
    const int link = b.add("<< /Type /Annot /Subtype /Link /Rect [72 500 200 520] /Border [0 0 0] /A << /S /URI /URI "
                           + text("https://example.com/WORD/page") + " >> >>");
    const int note = b.add("<< /Type /Annot /Subtype /Text /Rect [400 700 420 720] /T " + text("WORD Author")
                           + " /Contents " + text("A note on WORD habits") + " >>");
    b.appendEntries(pages[0], "/Annots [" + fields + ref(link) + " " + ref(note) + "]");

    const int outlines = b.reserve();
    const int entry =
        b.add("<< /Title " + text("Chapter WORD") + " /Parent " + ref(outlines) + " /Dest [" + page + " /Fit] >>");
    b.set(outlines, "<< /Type /Outlines /First " + ref(entry) + " /Last " + ref(entry) + " /Count 1 >>");

    // Attached files, listed by name.
    QByteArray names;
    const auto attach = [&](const QByteArray &name, const QByteArray &description, const QByteArray &contents) {
        const int bytes = b.addStream(contents, "<< /Type /EmbeddedFile >>");
        const int spec = b.add("<< /Type /Filespec /F " + name + " /UF " + name + " /Desc " + description
                               + " /EF << /F " + ref(bytes) + " >> >>");
        names += name + " " + ref(spec) + " ";
    };
    attach(text("WORD notes.txt"), text("Notes about the WORD"), "Plain notes, nothing more.");
    if (alsoWhereItMustStay)
        attach(text("plan.WORD"), "(The plan)", QStringLiteral("the %1 is in here").arg(word).toLatin1());

    const int metadata = b.addStream(xmpPacket(word.toLatin1()), "<< /Type /Metadata /Subtype /XML >>");
    const int info = b.add("<< /Title " + text("The WORD plan") + " /Subject " + text("About WORD") + " /Keywords "
                           + text("WORD, marsupial") + " /Author " + text("WORD Expert") + " /Creator (Hand) >>");
    b.addTrailerEntries("/Info " + ref(info));
    b.appendEntries(catalog, "/Outlines " + ref(outlines) + " /Names << /EmbeddedFiles << /Names [" + names
                                 + "] >> >> /AcroForm << /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) /DR "
                                 + helvetica + " >> /Metadata " + ref(metadata));
    return b.data();
}

QString whereTheFileHolds(const QByteArray &pdf, const QString &word)
{
    bool available = false;
    const QByteArray all = uncompressedWithQpdf(pdf, &available).toLower();
    EXPECT_TRUE(available) << "qpdf is missing";
    if (all.isEmpty())
        return QStringLiteral("qpdf could not read the file");
    const QByteArray ascii = word.toLatin1().toLower();
    QByteArray wide;
    for (char c : ascii)
        wide += QByteArray(1, '\0') + c;
    for (const QByteArray &needle : {ascii, word.toLatin1().toHex(), ascii.toHex(), RawPdfBuilder::utf16Hex(word), wide,
                                     wide.mid(1) + '\0'}) {
        const qsizetype at = all.indexOf(needle);
        if (at >= 0)
            return QString::fromLatin1(all.mid(std::max<qsizetype>(0, at - 80), 160));
    }
    return {};
}

} // namespace ledrintest
