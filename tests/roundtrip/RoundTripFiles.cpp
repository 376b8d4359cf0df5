/*
 * Builds in memory a set of small PDF files that differ in encryption, structure and contents, and
 * hands them out by name. One plain three-page file is written object by object; the other kinds
 * come from passing it, or a version of it with extra features, through qpdf, MuPDF or a signing
 * step. The first call that needs a kind makes the whole set, which then stays in a static table
 * for the rest of the process. The names are kept in a separate list, in the order the kinds are
 * made, so they can be had without running a program; the two are compared when the set is made.
 */
#include "roundtrip/RoundTripFiles.h"

#include "kwpdf/KWPDFIdentity.h"
#include "security/SignatureFixtures.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/WordInEveryPlace.h"

#include <gtest/gtest.h>

using ledrintest::RawPdfBuilder;
using ledrintest::ref;

namespace roundtrip {

namespace {

// Switches for what basePdf() adds to the plain file. With the defaults it writes the plain file
// itself, so an addition has to stay behind its switch or it shows up in nearly every kind.
struct Extras {
    // Adds a checkbox, a pair of radio buttons and a combo box to the scan page, beside the text
    // and signature fields that are there in any case.
    bool fields = false;
    // Adds two embedded files and the catalog's /Collection entry, which makes viewers show the
    // file as a portfolio.
    bool portfolio = false;
    int deadObjects = 0;   // unreferenced objects, numbered before the catalog's neighbours
    bool emptyContent = false; // the second page's content ends in an empty stream
    bool objectPlaces = false; // the first page has Quokka in every place of ledrintest::wordInObjectPlaces
};

// Three Letter pages: two of text and a scan. The first has a link over
// its lower line; the scan carries the text field "Name" (holding "Quokka
// Smith", with its appearance) and an empty signature field, whose widget
// number goes to *signatureWidget.
QByteArray basePdf(const Extras &extras, int *signatureWidget = nullptr)
{
    RawPdfBuilder b;
    // PDF objects refer to one another in circles (a page names its parent, the tree names its
    // pages), so a number is reserved first and the dictionary is set once the numbers it mentions
    // exist. Each reserved number needs its set() further down.
    const int catalog = b.reserve(), tree = b.reserve();
    for (int i = 0; i < extras.deadObjects; ++i)
        b.add("<< /Dead " + QByteArray::number(i) + " /Note (left over by an earlier edit) >>");
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray fonts = "<< /Font << /F1 " + ref(font) + " /Helv " + ref(font) + " >> >>";
    const int p1 = b.reserve(), p2 = b.reserve(), p3 = b.reserve();
    const ledrintest::ObjectPlaces places =
        extras.objectPlaces ? ledrintest::wordInObjectPlaces(b, p1, EverywhereWord) : ledrintest::ObjectPlaces();
    // Every line is a text object of its own: BT resets the text position, so Td counts from the
    // page's origin at the bottom left and not from the line before.
    const auto line = [](const QByteArray &words, int y) {
        return "BT /F1 18 Tf 72 " + QByteArray::number(y) + " Td (" + words + ") Tj ET\n";
    };
    // The second line's baseline at 300 falls inside the link's rectangle below, which spans 294
    // to 318 in height. Moving one means moving the other.
    const int c1 =
        b.addStream(line("Alpha Secretum Quokka words", 700) + line("Lower Gamma line", 300) + places.content);
    const int c2 = b.addStream(line("Beta Quokka second", 700));
    QByteArray pixels;
    // 16 by 16 pixels of one byte each, matching the image dictionary. The grey depends only on
    // the column, from 128 at the left to 128 + 15 * 6 = 218 at the right, so all rows are alike.
    for (int i = 0; i < 256; ++i)
        pixels += char(128 + (i % 16) * 6);
    const int image = b.addStream(pixels, "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 "
                                          "/ColorSpace /DeviceGray /BitsPerComponent 8 >>");
    // An image is drawn into the unit square; the matrix stretches it to 612 by 792, the whole
    // page.
    const int c3 = b.addStream("q 612 0 0 792 0 0 cm /Im1 Do Q\n");
    // An appearance stream with its own font resources. Its box is given the size of the widget it
    // serves, so it is shown unscaled: 200 by 24 for the rectangle 72 500 272 524.
    const auto form = [&](const QByteArray &ops, double w, double h) {
        return b.addStream(ops, "<< /Type /XObject /Subtype /Form /BBox [0 0 " + QByteArray::number(w) + ' '
                                    + QByteArray::number(h) + "] /Resources " + fonts + " >>");
    };
    // Field and widget share one dictionary when `entries` holds /FT and /T, and the returned
    // number then serves both as field and as annotation. Flag 4 makes the annotation print.
    const auto widget = [&](int page, const QByteArray &rect, const QByteArray &entries) {
        return b.add("<< /Type /Annot /Subtype /Widget /F 4 /Rect [" + rect + "] /P " + ref(page) + ' ' + entries
                     + " >>");
    };

    const int link = b.add("<< /Type /Annot /Subtype /Link /Rect [70 294 260 318] /Border [0 0 0] /P " + ref(p1)
                           + " /A << /S /URI /URI (https://example.org/Quokka) >> >>");
    // The value is stored twice, as /V and as text drawn by the appearance. A change to one has to
    // be made in the other, or readers of fields and readers of page text disagree.
    const int name = widget(p3, "72 500 272 524",
                            "/FT /Tx /T (Name) /V (Quokka Smith) /DA (/Helv 12 Tf 0 g) /AP << /N "
                                + ref(form("/Tx BMC BT /Helv 12 Tf 0 g 2 7 Td (Quokka Smith) Tj ET EMC", 200, 24))
                                + " >>");
    // There is no /V, which is what leaves the field unsigned; the signing step later finds it by
    // this object number.
    const int signature = widget(p3, "360 60 560 110", "/FT /Sig /T (Signature)");
    if (signatureWidget)
        *signatureWidget = signature;
    // Two lists that start out equal: `fields` goes to the form in the catalog, `scanAnnots` to
    // the third page. They part below, where a radio group is one field with two widgets.
    QByteArray fields = ref(name) + ' ' + ref(signature) + ' ' + places.fields;
    QByteArray scanAnnots = fields;
    if (extras.fields) {
        // One empty form serves as the "off" look of the checkbox and of both radio buttons.
        const int off = form("", 20, 20);
        const int agree = widget(p3, "72 600 92 620",
                                 "/FT /Btn /T (Agree) /V /Off /AS /Off /MK << /CA (4) >> /DA (/Helv 0 Tf 0 g) "
                                 "/AP << /N << /Yes " + ref(form("0 g 4 4 12 12 re f", 20, 20)) + " /Off " + ref(off)
                                     + " >> >>");
        // Reserved ahead because each button names the group as its /Parent while the group lists
        // the buttons as /Kids.
        const int choice = b.reserve();
        const auto radio = [&](const QByteArray &state, const QByteArray &rect) {
            return widget(p3, rect, "/Parent " + ref(choice) + " /AS /Off /MK << /CA (l) >> /AP << /N << /" + state
                                        + ' ' + ref(form("0 g 10 10 5 0 360 re f", 20, 20)) + " /Off " + ref(off)
                                        + " >> >>");
        };
        const int left = radio("A", "72 560 92 580"), right = radio("B", "112 560 132 580");
        // 49152 is 32768 + 16384: the flags for a radio group and for one whose chosen button
        // can't be switched off by a click. /V /Off agrees with the /AS /Off of both buttons.
        b.set(choice, "<< /FT /Btn /Ff 49152 /T (Choice) /V /Off /Kids [" + ref(left) + ' ' + ref(right) + "] >>");
        // Flag 131072 (bit 18) makes the choice field a combo box; without it the field would be a
        // list box.
        const int colour = widget(p3, "72 440 272 464",
                                  "/FT /Ch /Ff 131072 /T (Colour) /Opt [(Red) (Green) (Blue)] /V (Red) "
                                  "/DA (/Helv 12 Tf 0 g) /AP << /N "
                                      + ref(form("/Tx BMC BT /Helv 12 Tf 0 g 2 7 Td (Red) Tj ET EMC", 200, 24))
                                      + " >>");
        // The form gets the group `choice`, the page gets its widgets `left` and `right`: the
        // group has no rectangle and can't be an annotation, and the buttons are reached through
        // /Kids.
        fields += ' ' + ref(agree) + ' ' + ref(choice) + ' ' + ref(colour);
        scanAnnots += ' ' + ref(agree) + ' ' + ref(left) + ' ' + ref(right) + ' ' + ref(colour);
    }

    // Left open on purpose: it ends in /Resources, so what is appended must begin with a resource
    // dictionary and close the page with ">>".
    const QByteArray page = "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Resources ";
    const QByteArray firstResources = extras.objectPlaces ? "<< /Font << /F1 " + ref(font) + " /Helv " + ref(font)
                                                                + " >> /XObject << " + places.xobjects + " >> >>"
                                                          : fonts;
    b.set(p1, page + firstResources + " /Contents " + ref(c1) + " /Annots [" + ref(link) + ' ' + places.annotations
                  + "] " + places.pageEntries + " >>");
    // The empty stream is added only when asked for, so the other kinds get no extra object. A
    // page's content may be an array, whose streams are read as one.
    const QByteArray c2Contents = extras.emptyContent ? "[" + ref(c2) + ' ' + ref(b.addStream("")) + "]" : ref(c2);
    b.set(p2, page + fonts + " /Contents " + c2Contents + " >>");
    b.set(p3, page + "<< /XObject << /Im1 " + ref(image) + " >> >> /Contents " + ref(c3) + " /Annots [" + scanAnnots
                  + "] >>");
    // The order here sets the page numbers that the MuPDF scripts rely on: counted from 0, the
    // text page they rewrite is 1 and the scan is 2.
    b.set(tree, "<< /Type /Pages /Count 3 /Kids [" + ref(p1) + ' ' + ref(p2) + ' ' + ref(p3) + "] >>");

    const int outlines = b.reserve();
    // The destination is the top left corner of the first page; a zoom of 0 keeps the viewer's
    // current zoom.
    const int chapter = b.add("<< /Title (Quokka chapter) /Parent " + ref(outlines) + " /Dest [" + ref(p1)
                              + " /XYZ 0 792 0] >>");
    b.set(outlines, "<< /Type /Outlines /First " + ref(chapter) + " /Last " + ref(chapter) + " /Count 1 >>");
    // The title repeats the one in the /Info dictionary below, so the document's title stands in
    // two places. The keywords are in this packet alone.
    const int metadata = b.addStream(
        "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><dc:title><rdf:Alt>"
        "<rdf:li xml:lang=\"x-default\">Quokka report</rdf:li></rdf:Alt></dc:title>"
        "<pdf:Keywords>Kiwi keywords</pdf:Keywords></rdf:Description>"
        "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>",
        "<< /Type /Metadata /Subtype /XML >>");
    // /DR supplies the font that the fields' /DA strings call /Helv; a program that draws a field
    // anew looks it up there.
    QByteArray catalogEntries = places.catalogEntries + " /Outlines " + ref(outlines) + " /Metadata " + ref(metadata)
        + " /AcroForm << /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) /DR " + fonts + " >>";
    if (extras.portfolio) {
        // A file takes two objects: the stream with its bytes and the file specification pointing
        // to it. The number returned is that of the specification, which is what the name tree
        // wants. #2F is a slash written inside a PDF name.
        const auto attached = [&](const QByteArray &fileName, const QByteArray &text) {
            const int data = b.addStream(text, "<< /Type /EmbeddedFile /Subtype /text#2Fplain >>");
            return b.add("<< /Type /Filespec /F (" + fileName + ") /UF (" + fileName + ") /EF << /F " + ref(data)
                         + " >> >>");
        };
        const int notes = attached("Quokka notes.txt", "Notes kept with the report.\n");
        const int list = attached("Kiwi list.txt", "A list kept with the report.\n");
        // Keys of a name tree must be in sorted order, since readers may search it by halves:
        // "Kiwi list.txt" therefore comes before "Quokka notes.txt", though it was added second.
        catalogEntries += " /Collection << /Type /Collection /View /D >> /PageMode /UseAttachments"
                          " /Names << /EmbeddedFiles << /Names [(Kiwi list.txt) " + ref(list) + " (Quokka notes.txt) "
                          + ref(notes) + "] >> >>";
    }
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + ' ' + catalogEntries + " >>");
    const int info = b.add("<< /Title (Quokka report) /Author (Ann Writer) /Subject (Round trips) >>");
    b.setRoot(catalog);
    b.addTrailerEntries("/Info " + ref(info)
                        + " /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]");
    return b.data();
}

// The arguments carry the words IN and OUT where qpdf expects its input and output files. An empty
// result marks the running test as failed but doesn't stop it, so the caller still gets the empty
// bytes.
QByteArray withQpdf(const QStringList &arguments, const QByteArray &pdf)
{
    bool available = false;
    const QByteArray out = ledrintest::runOtherReader(QStringLiteral("qpdf"), arguments, pdf, QStringLiteral("out.pdf"),
                                                      &available);
    EXPECT_FALSE(out.isEmpty()) << "qpdf " << arguments.join(QLatin1Char(' ')).toStdString();
    return out;
}

// Runs the script with the input's path as scriptArgs[0] and the output's as scriptArgs[1], and
// returns what the output file holds afterwards. The bytes are empty when one of the three files
// can't be written.
QByteArray withMutoolScript(const QByteArray &script, const QByteArray &pdf)
{
    // The output starts as a copy of the input, for a script that appends
    // to it.
    const QString folder = ledrintest::makeTempDir(QStringLiteral("script"));
    const QString in = folder + QStringLiteral("/in.pdf"), out = folder + QStringLiteral("/out.pdf"),
                  js = folder + QStringLiteral("/edit.js");
    if (!ledrintest::writeFile(in, pdf) || !ledrintest::writeFile(out, pdf) || !ledrintest::writeFile(js, script))
        return {};
    const QString result = ledrintest::toolOutput(QStringLiteral("mutool"), {QStringLiteral("run"), js, in, out});
    QFile file(out);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "mutool run: " << result.toStdString();
    return file.readAll();
}

// Other programs' annotations on the scan, written by MuPDF: a highlight,
// a square, a free text, a note with its popup and a link, each by the
// author "Quokka Author" (the script's space has y down from the top).
QByteArray withNotesByMutool(const QByteArray &pdf)
{
    // Pages count from 0, so loadPage(2) is the scan. The highlight gets no rectangle but a quad,
    // from 90 to 110 below the top, which is 702 down to 682 in the file's own coordinates. The
    // note and its popup are tied by hand in both directions, /Popup one way and /Parent the
    // other.
    return withMutoolScript(R"(
var doc = new PDFDocument(scriptArgs[0]);
var page = doc.loadPage(2);
function note(type, rect, text) {
    var a = page.createAnnotation(type);
    if (rect)
        a.setRect(rect);
    a.setContents(text);
    a.setAuthor("Quokka Author");
    return a;
}
var mark = note("Highlight", null, "Mark Quokka");
mark.setQuadPoints([[70, 90, 200, 90, 70, 110, 200, 110]]);
mark.update();
note("Square", [300, 300, 400, 380], "Square Quokka").update();
note("FreeText", [300, 150, 540, 180], "Free Quokka text").update();
var text = note("Text", [400, 220, 420, 240], "Note Quokka");
text.update();
var popup = page.createAnnotation("Popup");
popup.setRect([420, 220, 560, 300]);
popup.getObject().put("Parent", text.getObject());
text.getObject().put("Popup", popup.getObject());
popup.update();
page.createLink([300, 400, 500, 420], "https://example.org/Quokka/notes");
doc.save(scriptArgs[1]);
)", pdf);
}

// A second revision appended by MuPDF: page 2 reads "revised" for "second".
QByteArray withSecondRevision(const QByteArray &pdf)
{
    // The incremental save only appends, which is why the output has to begin as a copy of the
    // input. The old content stream with "second" stays in the bytes of the first revision, while
    // the page now points to the new one.
    return withMutoolScript(R"(
var doc = new PDFDocument(scriptArgs[0]);
doc.findPage(1).put("Contents", doc.addStream("BT /F1 18 Tf 72 700 Td (Beta Quokka revised) Tj ET", {}));
doc.save(scriptArgs[1], "incremental");
)", pdf);
}

// One throwaway identity signs everywhere: making a key takes long.
const QByteArray &identityPKCS12()
{
    static const QByteArray p12 =
        ledrintest::testIdentityPKCS12(QStringLiteral("Round Trip"), QStringLiteral("round@example.org"));
    return p12;
}

std::vector<FileKind> makeKinds()
{
    // Set by basePdf() and valid for `plain`, the file that is signed below; a file built with
    // other switches may number its objects differently.
    int signatureWidget = 0;
    const QByteArray plain = basePdf({}, &signatureWidget);
    std::vector<FileKind> kinds;
    // Every kind is the plain file made otherwise, holding its words.
    const auto add = [&](const QString &name, const QByteArray &data) -> FileKind & {
        FileKind kind{name, data};
        // The words to expect in the file's text. A kind whose text differs corrects its own copy
        // after being added, as "revised" does.
        kind.words = QStringList{QStringLiteral("Alpha"), RedactedWord,          EverywhereWord,
                                 QStringLiteral("words"), QStringLiteral("Lower"), QStringLiteral("Gamma"),
                                 QStringLiteral("Beta"),  QStringLiteral("second")};
        kinds.push_back(kind);
        // The reference points into the vector and holds only until the next add(), which may move
        // the elements. Finish setting up a kind before adding another.
        return kinds.back();
    };
    const auto encrypted = [&](FileKind &kind, const QString &password, const QString &otherPassword) {
        kind.password = password;
        kind.otherPassword = otherPassword;
        kind.encrypted = true;
    };
    add(QStringLiteral("plain"), plain);

    const struct {
        const char *name;
        int bits;
        bool aes;
    } methods[] = {{"RC4-40", 40, false}, {"RC4-128", 128, false}, {"AES-128", 128, true}, {"AES-256", 256, true}};
    // Each method gives two kinds from the same bytes, one opened with the user password and one
    // with the owner's, with the other password kept beside it: four methods, eight kinds.
    for (const auto &method : methods) {
        // Printing is withheld, so a lost or rewritten permission shows.
        const QString print = method.bits == 40 ? QStringLiteral("--print=n") : QStringLiteral("--print=none");
        const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
            plain, QStringLiteral("u"), QStringLiteral("o"), method.bits, method.aes, {print});
        EXPECT_FALSE(locked.isEmpty()) << method.name;
        const QString name = QString::fromLatin1(method.name);
        encrypted(add(name + QStringLiteral(" user"), locked), QStringLiteral("u"), QStringLiteral("o"));
        encrypted(add(name + QStringLiteral(" owner"), locked), QStringLiteral("o"), QStringLiteral("u"));
    }

    // Object streams pack many objects together in compressed form, and linearizing reorders the
    // file for page-by-page loading, so the same contents lie quite differently in the bytes.
    add(QStringLiteral("object streams"), withQpdf({QStringLiteral("--object-streams=generate"),
                                                    QStringLiteral("--linearize"), QStringLiteral("IN"),
                                                    QStringLiteral("OUT")},
                                                   plain));
    const QByteArray signedData = ledrintest::signWithMutool(plain, signatureWidget, identityPKCS12());
    EXPECT_FALSE(signedData.isEmpty()) << "mutool sign";
    add(QStringLiteral("signed"), signedData).signedFile = true;
    add(QStringLiteral("form"), basePdf({.fields = true})).fields = true;
    add(QStringLiteral("notes"), withNotesByMutool(plain)).notes = true;
    add(QStringLiteral("portfolio"), basePdf({.portfolio = true})).portfolio = true;
    FileKind &revised = add(QStringLiteral("revised"), withSecondRevision(plain));
    // Needs "second" to be in the list that add() fills in: indexOf() would otherwise give -1,
    // which is no valid index for replace().
    revised.words.replace(revised.words.indexOf(QStringLiteral("second")), QStringLiteral("revised"));
    // The encryption dictionary numbered after objects nothing uses, as
    // some office suites write: a save that drops them renumbers it.
    encrypted(add(QStringLiteral("dead objects"),
                  withQpdf({QStringLiteral("--preserve-unreferenced"), QStringLiteral("--encrypt"),
                            QStringLiteral("u"), QStringLiteral("o"), QStringLiteral("128"),
                            QStringLiteral("--use-aes=y"), QStringLiteral("--print=none"), QStringLiteral("--"),
                            QStringLiteral("IN"), QStringLiteral("OUT")},
                           basePdf({.deadObjects = 12}))),
              QStringLiteral("u"), QStringLiteral("o"));
    // An empty content stream, which an AES file stores as 32 bytes.
    const QByteArray emptyContent = basePdf({.emptyContent = true});
    for (const int bits : {128, 256})
        encrypted(add(QStringLiteral("AES-%1 empty content").arg(bits),
                      ledrintest::PdfFixtureBuilder::encryptWithQpdf(emptyContent, QStringLiteral("u"),
                                                                     QStringLiteral("o"), bits, true)),
                  QStringLiteral("u"), QStringLiteral("o"));
    add(QStringLiteral("object places"), basePdf({.objectPlaces = true}));
    FileKind &restricted = add(QStringLiteral("AES-256 restricted"),
                               ledrintest::PdfFixtureBuilder::encryptWithQpdf(plain, QStringLiteral("u"),
                                                                              QStringLiteral("o"), 256, true,
                                                                              {QStringLiteral("--modify=none")}));
    encrypted(restricted, QStringLiteral("u"), QStringLiteral("o"));
    // Taken from forbidsChanges() so that the rule is tied to the name in one place and can also
    // be asked without making the files.
    restricted.restricted = forbidsChanges(restricted.name);
    return kinds;
}

} // namespace

// Must hold the same names in the same order as the add() calls in makeKinds(). A new kind needs
// an entry here as well, or the comparison in fileKinds() fails.
const QStringList &kindNames()
{
    static const QStringList names = {
        QStringLiteral("plain"),         QStringLiteral("RC4-40 user"),  QStringLiteral("RC4-40 owner"),
        QStringLiteral("RC4-128 user"),  QStringLiteral("RC4-128 owner"), QStringLiteral("AES-128 user"),
        QStringLiteral("AES-128 owner"), QStringLiteral("AES-256 user"), QStringLiteral("AES-256 owner"),
        QStringLiteral("object streams"), QStringLiteral("signed"),      QStringLiteral("form"),
        QStringLiteral("notes"),         QStringLiteral("portfolio"),    QStringLiteral("revised"),
        QStringLiteral("dead objects"),  QStringLiteral("AES-128 empty content"),
        QStringLiteral("AES-256 empty content"), QStringLiteral("object places"),
        QStringLiteral("AES-256 restricted")};
    return names;
}

bool forbidsChanges(const QString &kindName)
{
    return kindName == QLatin1String("AES-256 restricted");
}

// The set is made on the first call, which runs the outside programs and so is slow; later calls
// return the same table. References into it stay good until the process ends, as nothing changes
// the vector afterwards.
const std::vector<FileKind> &fileKinds()
{
    static const std::vector<FileKind> kinds = [] {
        std::vector<FileKind> made = makeKinds();
        QStringList names;
        for (const FileKind &kind : made)
            names << kind.name;
        // The lists are compared with their order, so a missing, doubled or misplaced name fails
        // the test that happened to call first.
        EXPECT_EQ(names, kindNames()) << "every kind made is a kind of the table";
        return made;
    }();
    return kinds;
}

// An unknown name fails the test and yields the first kind, "plain", so that the caller still has
// a valid reference to go on with.
const FileKind &fileKind(const QString &name)
{
    for (const FileKind &kind : fileKinds())
        if (kind.name == name)
            return kind;
    ADD_FAILURE() << "no file kind " << name.toStdString();
    return fileKinds().front();
}

// Read from the same PKCS#12 bytes that sign the "signed" kind, so signatures made with it come
// from the same signer. It is loaded once and shared by all callers.
std::shared_ptr<KWPDFIdentity> signingIdentity()
{
    static const std::shared_ptr<KWPDFIdentity> identity = KWPDFIdentity::fromPKCS12(identityPKCS12(), "pass");
    return identity;
}

} // namespace roundtrip
