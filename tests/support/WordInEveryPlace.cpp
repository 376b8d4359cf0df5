/*
 * Builds small PDF files that carry a chosen word in many places besides the visible text, and
 * searches a finished file for that word. The builders write objects as text through
 * RawPdfBuilder, reserving a number first where objects refer to each other, and tie them to the
 * page, catalog or trailer at the end. wordInObjectPlaces works inside a caller's builder and
 * hands back fragments that the caller must splice in, as wordInObjects does. whereTheFileHolds is
 * the other half: it searches both qpdf's reading of a file and its raw bytes with the streams
 * inflated.
 */
#include "support/WordInEveryPlace.h"

#include "support/OtherReaders.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

#include <vector>

#include <zlib.h>

namespace ledrintest {

namespace {

// The title, creator, description and keywords say the same as the Info dictionary in
// wordInEveryPlace, so the document's two descriptions agree. The word goes in unescaped and
// should hold no XML markup.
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

// The file's bytes followed by every stream they hold inflated (as far as
// it inflates): what any revision holds, read or not.
QByteArray bytesWithStreamsInflated(const QByteArray &pdf)
{
    QByteArray out = pdf;
    for (qsizetype at = pdf.indexOf("stream"); at >= 0; at = pdf.indexOf("stream", at + 6)) {
        // The search also hits the tail of "endstream"; the three letters before it tell the two
        // apart.
        if (at >= 3 && pdf.mid(at - 3, 3) == "end")
            continue;
        // The data begins after the keyword's line end, either CR LF or LF alone.
        qsizetype start = at + 6;
        if (start < pdf.size() && pdf[start] == '\r')
            ++start;
        if (start < pdf.size() && pdf[start] == '\n')
            ++start;
        // The end is found by its keyword and not by the stream's length entry, so no object has
        // to be parsed or resolved. When none follows, no later stream can be closed either and
        // the scan ends.
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            continue;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(pdf.constData() + start));
        z.avail_in = uInt(end - start);
        char buffer[16384];
        int status = Z_OK;
        // Ends at the stream's end or at the first error. Output made before an error is kept, and
        // a stream that is not deflated adds little here because its bytes are already in the copy
        // of the file.
        while (status == Z_OK) {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            status = inflate(&z, Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
            // The input is used up and the buffer still has room: a stream cut short has given
            // what it can.
            if (z.avail_out != 0 && status == Z_OK && z.avail_in == 0)
                break;
        }
        inflateEnd(&z);
    }
    return out;
}

} // namespace

// Every piece of text with the word comes from one pattern helper or is made from the word
// directly, and the page, form, outline and attachments are tied together last, once their object
// numbers are known. alsoWhereItMustStay adds a field whose name holds the word and an attached
// file whose name and bytes hold it.
QByteArray wordInEveryPlace(const QString &word, bool alsoWhereItMustStay)
{
    // The word is put in before the string is encoded, so literal() sees the finished text: with
    // "koala" the pattern "WORD tea" is passed on as "koala tea".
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
    // The same value goes into the drawing and into /V, so what the field shows and what it stores
    // agree. Field and widget are one object, which is why the list serves both the page's /Annots
    // and the form's /Fields. With y 600 the rectangle is [72 600 300 630], 228 by 30 like the
    // drawing's box.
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
    // The chosen value repeats the first option, so the word stands in the choice, in the list and
    // in the drawing.
    field("(pick)", text("WORD tea"), 450, "/FT /Ch /Ff 131072 /Opt [" + text("WORD tea") + " (Green tea)]");
    const int link = b.add("<< /Type /Annot /Subtype /Link /Rect [72 500 200 520] /Border [0 0 0] /A << /S /URI /URI "
                           + text("https://example.com/WORD/page") + " >> >>");
    const int note = b.add("<< /Type /Annot /Subtype /Text /Rect [400 700 420 720] /T " + text("WORD Author")
                           + " /Contents " + text("A note on WORD habits") + " >>");
    b.appendEntries(pages[0], "/Annots [" + fields + ref(link) + " " + ref(note) + "]");

    // The outline root and its entry point at each other, so the root's number is reserved before
    // the entry is made and its content set afterwards.
    const int outlines = b.reserve();
    const int entry =
        b.add("<< /Title " + text("Chapter WORD") + " /Parent " + ref(outlines) + " /Dest [" + page + " /Fit] >>");
    b.set(outlines, "<< /Type /Outlines /First " + ref(entry) + " /Last " + ref(entry) + " /Count 1 >>");

    // Attached files, listed by name.
    QByteArray names;
    // A name is written three times: as /F, as /UF and as the key in the name list, where keys and
    // file references alternate.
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
    // The Info dictionary is reached from the trailer and not from the catalog, unlike the
    // metadata stream.
    b.addTrailerEntries("/Info " + ref(info));
    b.appendEntries(catalog, "/Outlines " + ref(outlines) + " /Names << /EmbeddedFiles << /Names [" + names
                                 + "] >> >> /AcroForm << /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) /DR "
                                 + helvetica + " >> /Metadata " + ref(metadata));
    return b.data();
}

// Answers an empty string when the word is not found, else a piece of the lowercased bytes around
// the first hit. A file that qpdf cannot read gives a message instead, so a test expecting an
// empty answer also fails on a broken file. The word must not be empty, since an empty needle is
// found at once.
QString whereTheFileHolds(const QByteArray &pdf, const QString &word)
{
    bool available = false;
    const QByteArray read = uncompressedWithQpdf(pdf, &available);
    EXPECT_TRUE(available) << "qpdf is missing";
    if (read.isEmpty())
        return QStringLiteral("qpdf could not read the file");
    // qpdf shows the objects the file has now, unpacked; the raw bytes add what older revisions
    // still carry. Lowercasing makes the search ignore case.
    const QByteArray all = (read + bytesWithStreamsInflated(pdf)).toLower();
    const QByteArray ascii = word.toLatin1().toLower();
    QByteArray wide;
    // A zero byte before each letter gives UTF-16 with the high byte first: "tea" becomes 00 74 00
    // 65 00 61. Dropping the first byte and adding a zero at the end gives the low byte first
    // form, 74 00 65 00 61 00.
    for (char c : ascii)
        wide += QByteArray(1, '\0') + c;
    // Lowercasing changes hex digits but not the letters they stand for, so the word is looked for
    // in hex as given and in lower case: "Tea" as 546561 and 746561.
    for (const QByteArray &needle : {ascii, word.toLatin1().toHex(), ascii.toHex(), RawPdfBuilder::utf16Hex(word), wide,
                                     wide.mid(1) + '\0'}) {
        const qsizetype at = all.indexOf(needle);
        // Up to 80 bytes before the hit and 160 in all: a hit at 200 shows 120 to 279, one at 30
        // starts at 0.
        if (at >= 0)
            return QString::fromLatin1(all.mid(std::max<qsizetype>(0, at - 80), 160));
    }
    return {};
}

} // namespace ledrintest

namespace ledrintest {

// Apart from one plain line of text and the button's caption, the word sits where the page does
// not show it: in properties of marked content, a layer switched off, scripts, destinations,
// labels and form data.
QByteArray wordInHiddenPlaces(const QString &word)
{
    const QByteArray w = word.toLatin1();
    // Replaces raw bytes without escaping. The word also becomes part of a name (/WORDChapter) and
    // of strings in parentheses, so it must be free of spaces, parentheses and backslashes.
    const auto with = [&](QByteArray text) { return text.replace("WORD", w); };
    RawPdfBuilder b;
    const int catalog = b.reserve();
    const int tree = b.reserve();
    const int page = b.reserve();
    const QByteArray pageRef = ref(page);
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int layer = b.add("<< /Type /OCG /Name (Notes) >>");
    // Reached through the name /Said in the page's /Properties, whereas the other replacement text
    // stands directly in the content stream.
    const int labelled = b.add(with("<< /ActualText (Labelled WORD) >>"));
    // /Hide and /Said mean nothing by themselves: the page's /Properties binds them to the layer
    // and to the labelled dictionary. The replacement texts differ from what is drawn, so "Shown"
    // and "Named" appear on the page while the word stays in the properties.
    const int content = b.addStream(with("BT /F1 14 Tf 72 700 Td (Plain WORD words) Tj ET\n"
                                         "/Span << /ActualText (WORD in full) >> BDC BT /F1 14 Tf 72 660 Td (Shown) Tj "
                                         "ET EMC\n"
                                         "/Figure << /Alt (A picture of WORD) >> BDC 0 0 1 rg 72 560 50 50 re f EMC\n"
                                         "/OC /Hide BDC BT /F1 14 Tf 72 500 Td (Hidden WORD note) Tj ET EMC\n"
                                         "/P /Said BDC BT /F1 12 Tf 72 460 Td (Named) Tj ET EMC\n"));
    const int helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray helvetica = "<< /Font << /Helv " + ref(helv) + " >> >>";
    const int drawing = b.addStream(with("q BT /Helv 12 Tf 0 g 20 8 Td (Ask WORD) Tj ET Q"),
                                    "<< /Type /XObject /Subtype /Form /BBox [0 0 120 30] /Resources " + helvetica
                                        + " >>");
    // The caption stands in /MK and again in the drawing, so both copies have to change together.
    const int button = b.add(with("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (ask) /Rect [300 600 420 630]"
                                  " /F 4 /P ")
                             + pageRef + with(" /MK << /CA (Ask WORD) >> /DA (/Helv 12 Tf 0 g) /AP << /N ")
                             + ref(drawing) + " >> >>");
    const int scriptLink = b.add(with("<< /Type /Annot /Subtype /Link /Rect [72 300 200 320] /Border [0 0 0] "
                                      "/A << /S /JavaScript /JS (app.alert\\(\"WORD\"\\)) >> >>"));
    // This link names its destination by a string, looked up in the name tree under the catalog's
    // /Names; the next one uses a name, looked up in the catalog's own /Dests. Each must match its
    // key there or it leads nowhere.
    const int namedLink = b.add(with("<< /Type /Annot /Subtype /Link /Rect [72 260 200 280] /Border [0 0 0] "
                                     "/Dest (WORD-intro) >>"));
    const int chapterLink = b.add(with("<< /Type /Annot /Subtype /Link /Rect [72 220 200 240] /Border [0 0 0] "
                                       "/A << /S /GoTo /D /WORDChapter >> >>"));
    const int square = b.add(with("<< /Type /Annot /Subtype /Square /Rect [400 100 450 150] /C [1 0 0] /NM (WORD-1) >>"));
    // The value itself is a bare 12; the word is in the default value and in the private
    // /RZ_Formatted entry, and no drawing is given.
    const int amount = b.add(with("<< /Type /Annot /Subtype /Widget /FT /Tx /T (amount) /V (12) /DV (WORD default) "
                                  "/RZ_Formatted (WORD 12.00) /Rect [300 650 420 670] /F 4 /DA (/Helv 12 Tf 0 g) /P ")
                             + pageRef + " >>");
    const int outlines = b.reserve();
    // The title is free of the word, which is in the address the entry opens.
    const int entry = b.add(with("<< /Title (Contents) /Parent ") + ref(outlines)
                            + with(" /A << /S /URI /URI (https://example.com/WORD/contents) >> >>"));
    b.set(outlines, "<< /Type /Outlines /First " + ref(entry) + " /Last " + ref(entry) + " /Count 1 >>");
    b.set(page, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
                    + ref(font) + " >> /Properties << /Hide " + ref(layer) + " /Said " + ref(labelled)
                    + " >> >> /Contents " + ref(content)
                    + with(" /AA << /O << /S /JavaScript /JS (console.println\\('WORD opens'\\)) >> >>") + " /Annots ["
                    + ref(button) + " " + ref(scriptLink) + " " + ref(namedLink) + " " + ref(chapterLink) + " "
                    + ref(square) + " " + ref(amount) + "] >>");
    b.set(tree, "<< /Type /Pages /Count 1 /Kids [" + pageRef + "] >>");
    // This script is a stream behind an action, while the link's and the page's scripts are
    // strings inside their dictionaries.
    const int script = b.addStream(with("var who = \"WORD\";"));
    const int scriptAction = b.add("<< /S /JavaScript /JS " + ref(script) + " >>");
    const int datasets = b.addStream(with("<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">"
                                          "<xfa:data><form1><name>WORD Smith</name></form1></xfa:data>"
                                          "</xfa:datasets>"));
    // Listing the layer under /OFF is what hides the text marked /Hide. The page label has the
    // word as its prefix, so with "koala" the page is called koala-1.
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " /Outlines " + ref(outlines) + with(" /Names << /JavaScript << /Names [(WORD init) ")
                       + ref(scriptAction) + with("] >> /Dests << /Names [(WORD-intro) [") + pageRef
                       + with(" /Fit]] >> >> /Dests << /WORDChapter [") + pageRef
                       + with(" /XYZ 0 792 0] >> /PageLabels << /Nums [0 << /S /D /P (WORD-) >>] >>")
                       + " /OCProperties << /OCGs [" + ref(layer) + "] /D << /OFF [" + ref(layer) + "] /Order ["
                       + ref(layer) + "] >> >> /AcroForm << /Fields [" + ref(button) + " " + ref(amount) + "] /DA (/Helv 0 Tf 0 g) /DR "
                       + helvetica + " /XFA [(datasets) " + ref(datasets) + "] >> >>");
    // The catalog was made by hand here, so the builder has to be told which object is the root.
    b.setRoot(catalog);
    return b.data();
}

} // namespace ledrintest

namespace ledrintest {

// Adds its objects to the caller's builder but leaves the page itself alone: `page` need only be a
// reserved number. The objects stay out of reach until the caller puts the returned fragments into
// the page's content, resources, annotations and entries, and into the form and catalog. The
// fields' /DA strings name /Helv, which the caller's form resources must supply.
ObjectPlaces wordInObjectPlaces(RawPdfBuilder &b, int page, const QString &word)
{
    const QByteArray w = word.toLatin1();
    const auto with = [&](QByteArray text) { return text.replace("WORD", w); };
    const QByteArray pageRef = ref(page);
    ObjectPlaces out;
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray fontResources = "<< /Font << /Hv " + ref(font) + " >> >>";
    // Makes a field's look as a form of its own and returns its number. The word goes in before
    // literal() encodes the text; an empty text gives a look that draws nothing.
    const auto look = [&](const QByteArray &text) {
        return b.addStream("BT /Hv 10 Tf 0 g 4 8 Td " + RawPdfBuilder::literal(QString::fromLatin1(with(text)))
                               + " Tj ET",
                           "<< /Type /XObject /Subtype /Form /BBox [0 0 120 30] /Resources " + fontResources + " >>");
    };

    // The structure tree.
    const int root = b.reserve(), document = b.reserve();
    const int figure = b.add("<< /Type /StructElem /S /Figure /P " + ref(document) + " /Pg " + pageRef
                             + with(" /Alt (A picture of WORD) /K 0 >>"));
    // /ActualText is a hex string led by the FEFF mark, so the word is in the file as UTF-16
    // digits and not as letters, while /E beside it holds it plainly.
    const int span = b.add("<< /Type /StructElem /S /Span /P " + ref(document) + " /Pg " + pageRef + " /ActualText <FEFF"
                           + RawPdfBuilder::utf16Hex(QString::fromLatin1(with("WORD in full")))
                           + with("> /E (WORD expanded) /K 1 >>"));
    b.set(document, "<< /Type /StructElem /S /Document /P " + ref(root) + with(" /T (The WORD part) /K [") + ref(figure)
                        + " " + ref(span) + "] >>");
    b.set(root, "<< /Type /StructTreeRoot /K " + ref(document) + " >>");

    // A form with marked content and a hidden layer.
    const int layer = b.add(with("<< /Type /OCG /Name (WORD notes) >>"));
    // The form has its own /Properties, so /Hide is resolved here and not in the page's resources.
    // Looking through the page's content stream alone would miss both pieces.
    const int form = b.addStream(with("/Span << /ActualText (WORD in a form) >> BDC BT /Hv 12 Tf 72 420 Td (Formed) Tj "
                                      "ET EMC\n/OC /Hide BDC BT /Hv 12 Tf 72 400 Td (Hidden WORD form note) Tj ET EMC\n"),
                                 "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /Hv "
                                     + ref(font) + " >> /Properties << /Hide " + ref(layer) + " >> >> >>");
    // Draws the form under the name that `xobjects` binds, so both fragments must go to the same
    // page; q and Q keep the graphics state around it unchanged.
    out.content = "q /FmPlaces Do Q\n";
    out.xobjects = "/FmPlaces " + ref(form);

    // Fields: an export name and a rich value, a button's other looks, a
    // check box's on look.
    const int rich = b.add("<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 33554432 /T (rich) /TM "
                           + with("(WORD export) /V (Plain value) /RV (<?xml version=\"1.0\"?><body "
                                  "xmlns=\"http://www.w3.org/1999/xhtml\"><p>WORD rich</p></body>) ")
                           + "/DA (/Helv 10 Tf 0 g) /Rect [300 700 420 730] /F 4 /P " + pageRef + " /AP << /N "
                           + ref(look("Plain value")) + " >> >>");
    // The normal look is free of the word; it is in the looks for the pointer over the button and
    // for the button held down.
    const int press = b.add("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (press) /MK << /CA (Press) >> "
                            "/DA (/Helv 10 Tf 0 g) /Rect [300 650 420 680] /F 4 /P " + pageRef + " /AP << /N "
                            + ref(look("Press")) + " /R " + ref(look("WORD over")) + " /D " + ref(look("WORD down"))
                            + " >> >>");
    // The box is off, so the look that holds the word is not the one in use.
    const int tick = b.add("<< /Type /Annot /Subtype /Widget /FT /Btn /T (tick) /V /Off /AS /Off /MK << /CA (4) >> "
                           "/DA (/Helv 0 Tf 0 g) /Rect [300 600 330 630] /F 4 /P " + pageRef + " /AP << /N << /Yes "
                           + ref(look("WORD on")) + " /Off " + ref(look("")) + " >> >> >>");
    out.annotations = ref(rich) + " " + ref(press) + " " + ref(tick);
    out.fields = out.annotations;

    // The page's thumbnail, metadata, thread and private data.
    const int thumb = b.addStream(QByteArray(64, char(0x80)), "<< /Width 8 /Height 8 /ColorSpace /DeviceGray "
                                                              "/BitsPerComponent 8 >>");
    // Metadata of the page and not of the document, hence returned among the page's entries.
    const int metadata = b.addStream(with("<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
                                          "xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                                          "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>"
                                          "<rdf:Alt><rdf:li xml:lang=\"x-default\">WORD page</rdf:li></rdf:Alt>"
                                          "</dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>"),
                                     "<< /Type /Metadata /Subtype /XML >>");
    const int thread = b.reserve(), bead = b.reserve();
    // A single bead is its own next and previous one, which closes the ring; bead and thread point
    // at each other, so both numbers were reserved.
    b.set(bead, "<< /Type /Bead /T " + ref(thread) + " /N " + ref(bead) + " /V " + ref(bead) + " /P " + pageRef
                    + " /R [72 72 300 300] >>");
    b.set(thread, with("<< /Type /Thread /I << /Title (WORD thread) >> /F ") + ref(bead) + " >>");
    // Of the two private entries one holds the word and the other does not, so a test can tell
    // them apart. The page's /LastModified goes with /PieceInfo, which requires it.
    out.pageEntries = "/Thumb " + ref(thumb) + " /Metadata " + ref(metadata) + " /B [" + ref(bead) + "]"
        + " /LastModified (D:20240101000000Z) /PieceInfo << /Ledger << /LastModified (D:20240101000000Z) /Private "
          "<< /Note "
        + RawPdfBuilder::literal(QString::fromLatin1(with("WORD private")))
        + " >> >> /Other << /LastModified (D:20240101000000Z) /Private (nothing here) >> >>";
    // These keys go straight into the caller's catalog, which must not already have them, or they
    // would stand there twice.
    out.catalogEntries = "/StructTreeRoot " + ref(root) + " /MarkInfo << /Marked true >> /OCProperties << /OCGs ["
        + ref(layer) + "] /D << /OFF [" + ref(layer) + "] /Order [" + ref(layer) + "] >> >> /Threads [" + ref(thread)
        + "]";
    return out;
}

// Wraps the places into a whole file of one page. alsoUnlisted puts the word under two further
// keys, /Unlisted in the page and /Hoard in the catalog, the second as a bare stream.
QByteArray wordInObjects(const QString &word, bool alsoUnlisted)
{
    RawPdfBuilder b;
    const int catalog = b.reserve(), tree = b.reserve(), page = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Made before the page's content, since that stream has to end with the fragment that draws
    // the form.
    const ObjectPlaces places = wordInObjectPlaces(b, page, word);
    const int content = b.addStream("BT /F1 14 Tf 72 740 Td "
                                    + RawPdfBuilder::literal(QStringLiteral("Plain %1 words").arg(word)) + " Tj ET\n"
                                    + places.content);
    QByteArray pageEntries = places.pageEntries;
    QByteArray catalogEntries = places.catalogEntries;
    if (alsoUnlisted) {
        pageEntries += " /Unlisted " + RawPdfBuilder::literal(word + QStringLiteral(" elsewhere"));
        const QString hoard = word + QStringLiteral(" hoard");
        // Low byte first and without a byte order mark: "tea" becomes 74 00 65 00 61 00, the last
        // form that whereTheFileHolds looks for.
        QByteArray little;
        for (QChar c : hoard)
            little += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
        catalogEntries += " /Hoard " + ref(b.addStream(little));
    }
    b.set(page, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
                    + ref(font) + " >> /XObject << " + places.xobjects + " >> /Properties << " + places.properties
                    + " >> >> /Contents " + ref(content) + " /Annots [" + places.annotations + "] " + pageEntries
                    + " >>");
    b.set(tree, "<< /Type /Pages /Count 1 /Kids [" + ref(page) + "] >>");
    // The form's /DR supplies /Helv for the fields' /DA strings, using the same font object as the
    // page's /F1.
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " /AcroForm << /Fields [" + places.fields
                       + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv " + ref(font) + " >> >> >> " + catalogEntries
                       + " >>");
    b.setRoot(catalog);
    return b.data();
}

} // namespace ledrintest
