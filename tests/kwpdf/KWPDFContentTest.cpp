/*
 * Tests how page content streams are turned into text, glyphs, operators and drawn objects. The
 * PDFs are built in memory from raw objects, so the tests can compare results with coordinates,
 * codes and widths written in the fixtures themselves. Page tests open the bytes through a shared
 * helper, take the first page and compare its text layer with the glyphs found by interpreting the
 * content. Parser tests pass bare content straight to the parser without a document. The indices
 * that tie characters, glyphs, operators and streams together are the main thing checked.
 */
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"


#include <gtest/gtest.h>

using ledrintest::RawPdfBuilder;

namespace {

// One Letter page whose resources hold a font of every kind, an ExtGState
// with fill alpha 0.5 and a form XObject that draws text itself.
struct FontZoo {
    QByteArray pdf;
    // The given content becomes the page's single content stream. It can use the resource names
    // /F1, /TT, /C0, /T3, /GS1 and /Fm, which are fixed in the page dictionary below.
    static QByteArray build(const QByteArray &content)
    {
        RawPdfBuilder b;
        // Page, tree and catalog numbers are reserved first because the objects refer to one
        // another: the page names its parent and the tree names its kids. Their bodies are set at
        // the end, once every number is known.
        const int catalog = b.reserve(), tree = b.reserve(), page = b.reserve();
        const int helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        // The map declares exactly two bfchar entries, so chars must hold two code and value
        // pairs. The code length in space has to match the font: one byte for the simple font, two
        // for the composite one.
        auto toUnicode = [&b](const QByteArray &space, const QByteArray &chars) {
            return b.addStream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                               "1 begincodespacerange " + space + " endcodespacerange\n"
                               "2 beginbfchar " + chars + " endbfchar\n"
                               "endcmap CMapName currentdict /CMap defineresource pop end end\n");
        };
        // Codes 41 and 42 are A and B in the font's encoding but map here to U+0058 and U+0059.
        // Reading XY from a string written as (AB) therefore shows that ToUnicode was used and not
        // the encoding.
        const int ttUni = toUnicode("<00> <FF>", "<41> <0058> <42> <0059>");
        const int tt = b.add("<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 67 "
                             "/Widths [667 667 722] /Encoding /WinAnsiEncoding /ToUnicode "
                             + QByteArray::number(ttUni) + " 0 R >>");
        // Codes 0001 and 0002 map to U+0051 and U+0052, so the hex string <00010002> reads as QR.
        const int cidUni = toUnicode("<0000> <FFFF>", "<0001> <0051> <0002> <0052>");
        // With Identity-H the two-byte code is the CID itself. The /W array gives CID 1 a width of
        // 600 and CID 2 a width of 700, which is 7.2 and 8.4 points at size 12; other CIDs fall
        // back to /DW.
        const int cidFont = b.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial "
                                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                  "/CIDToGIDMap /Identity /DW 1000 /W [1 [600 700]] /FontDescriptor << /Type /FontDescriptor "
                                  "/FontName /Arial /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 "
                                  "/Descent -200 /CapHeight 700 /StemV 80 >> >>");
        const int type0 = b.add("<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H "
                                "/DescendantFonts [" + QByteArray::number(cidFont) + " 0 R] /ToUnicode "
                                + QByteArray::number(cidUni) + " 0 R >>");
        // The glyph is a filled square of 1000 units. The font matrix scales it by 0.001, so at
        // size 12 each one is 12 points wide and high, and its width advances the text by the same
        // 12 points.
        const int proc = b.addStream("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
        const int t3 = b.add("<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
                             "/FontBBox [0 0 1000 1000] /CharProcs << /a " + QByteArray::number(proc) + " 0 R >> "
                             "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                             "/Widths [1000] /Resources << >> >>");
        // The form draws at its own origin and its matrix moves that to (72, 500) on the page. It
        // carries its own font resources, so its /F1 is looked up there.
        const int form = b.addStream("BT /F1 10 Tf 0 0 Td (Form text) Tj ET",
                                     "<< /Type /XObject /Subtype /Form /BBox [0 0 300 50] /Matrix [1 0 0 1 72 500] "
                                     "/Resources << /Font << /F1 " + QByteArray::number(helv) + " 0 R >> >> >>");
        const int contents = b.addStream(content);
        auto ref = [](int n) { return QByteArray::number(n) + " 0 R"; };
        b.set(page, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
                        + ref(helv) + " /TT " + ref(tt) + " /C0 " + ref(type0) + " /T3 " + ref(t3)
                        + " >> /ExtGState << /GS1 << /ca 0.5 >> >> /XObject << /Fm " + ref(form)
                        + " >> >> /Contents " + ref(contents) + " >>");
        b.set(tree, "<< /Type /Pages /Count 1 /Kids [" + ref(page) + "] >>");
        b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
        b.setRoot(catalog);
        return b.data();
    }
};

// Each line has its own baseline, so a blob's position tells which line it came from. The render
// mode and the alpha are graphics state, so those two lines are wrapped in q and Q to keep the
// settings from reaching later text.
const QByteArray kZooContent =
    "BT /F1 12 Tf 72 700 Td (Hello World) Tj ET\n"
    "BT /TT 12 Tf 72 680 Td (AB) Tj ET\n"
    "BT /C0 12 Tf 72 660 Td <00010002> Tj ET\n"
    "BT /T3 12 Tf 72 640 Td (aa) Tj ET\n"
    "q 1 0 0 1 0 0 cm /Fm Do Q\n"
    "q BT /F1 12 Tf 3 Tr 72 450 Td (Hidden) Tj ET Q\n"
    "q /GS1 gs BT /F1 12 Tf 72 400 Td (Faint) Tj ET Q\n";

// The document is handed back through keep so that the caller holds it while using the page. The
// result is null when the document could not be opened.
std::shared_ptr<KWPDFPage> pageOf(const QByteArray &pdf, KWPDFDocument::Ptr *keep)
{
    *keep = KWPDFDocument::initWithData(pdf);
    return *keep ? (*keep)->pageAtIndex(0) : nullptr;
}

// The -raw option keeps text in content stream order and the final dash sends it to standard
// output. Check available before relying on the result.
QString pdftotext(const QByteArray &pdf, bool *available)
{
    return QString::fromUtf8(ledrintest::PdfFixtureBuilder::toolOutput("pdftotext", {"-raw", "{}", "-"}, pdf, available));
}

// A blob's start and length index into the page string. The match must be exact, the first one
// wins, and null means none. The pointer refers into blobs, so that vector must outlive it and
// stay unchanged.
const KWPDFBlob *blobWithText(const KWPDFPage &page, const std::vector<KWPDFBlob> &blobs, const QString &text)
{
    const QString s = page.pageString();
    for (const auto &b : blobs)
        if (s.mid(b.start, b.length) == text)
            return &b;
    return nullptr;
}

} // namespace

TEST(KWPDFContent, EveryFontKindIsReadAndTiedToItsGlyphs)
{
    KWPDFDocument::Ptr doc;
    const QByteArray pdf = FontZoo::build(kZooContent);
    auto page = pageOf(pdf, &doc);
    ASSERT_TRUE(page);
    const QString text = page->pageString();
    for (const char *expected : {"Hello World", "XY", "QR", "aa", "Form text", "Hidden", "Faint"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << " in " << text.toStdString();

    // Every character MuPDF found is tied to a glyph our interpreter drew at
    // the same place, with the same box.
    auto tp = page->textPage();
    ASSERT_TRUE(tp->content);
    const auto &glyphs = tp->content->glyphs;
    int tied = 0;
    for (size_t i = 0; i < tp->characters.size(); ++i) {
        const auto &c = tp->characters[i];
        // Spaces and characters that belong to no line are left out, since they need not have a
        // drawn glyph. The page string and the characters share one index.
        if (c.line < 0 || text.at(qsizetype(i)).isSpace())
            continue;
        // A negative index means no glyph was tied, so this has to stop the test before the index
        // is used on the next line.
        ASSERT_GE(c.glyph, 0) << "character " << i << " '" << text.at(qsizetype(i)).toLatin1() << "'";
        const auto &g = glyphs[size_t(c.glyph)];
        EXPECT_NEAR(g.origin.x(), c.origin.x(), 0.01);
        EXPECT_NEAR(g.origin.y(), c.origin.y(), 0.01);
        // Box edges get half a point of slack while origins must agree to a hundredth.
        EXPECT_NEAR(g.bounds().left(), c.bounds.left(), 0.5);
        EXPECT_NEAR(g.bounds().right(), c.bounds.right(), 0.5);
        ++tied;
    }
    // Keeps the loop from passing because it skipped nearly everything. The fixture shows 35
    // characters that are not spaces, 10 of them in Hello World, so 30 leaves a little room.
    EXPECT_GE(tied, 30);

    const auto blobs = page->blobs();
    const KWPDFBlob *hidden = blobWithText(*page, blobs, "Hidden");
    const KWPDFBlob *faint = blobWithText(*page, blobs, "Faint");
    const KWPDFBlob *form = blobWithText(*page, blobs, "Form text");
    const KWPDFBlob *hello = blobWithText(*page, blobs, "Hello World");
    ASSERT_TRUE(hidden && faint && form && hello);
    // Mode 3 neither fills nor strokes, yet the text must still be found and reported as
    // invisible.
    EXPECT_EQ(hidden->renderMode, 3);
    EXPECT_TRUE(hidden->isInvisible());
    EXPECT_FLOAT_EQ(faint->alpha, 0.5f);
    EXPECT_FLOAT_EQ(hello->alpha, 1.0f);
    EXPECT_EQ(hello->renderMode, 0);
    // The form's matrix supplies this position, as its text starts at 0 0. The size is the form's
    // own 10, not the 12 used by the page's lines.
    EXPECT_NEAR(form->location.x(), 72, 0.01);
    EXPECT_NEAR(form->location.y(), 500, 0.01);
    EXPECT_FLOAT_EQ(form->fontSize, 10);
    EXPECT_NEAR(hello->location.y(), 700, 0.01);
    EXPECT_FALSE(hello->onSameLineAs(*form));
    EXPECT_TRUE(hello->onSameLineAs(*hello));

    // The form's text is tied to the form's own stream.
    const auto content = page->pageContent();
    // Follows the chain from blob to operator to stream by index. Depth 1 marks a stream drawn
    // from the page's content, and its name is the resource name used with Do.
    const auto &op = content->ops[size_t(form->op)];
    EXPECT_EQ(content->streams[size_t(op.stream)].depth, 1);
    EXPECT_EQ(content->streams[size_t(op.stream)].name, "Fm");
    EXPECT_EQ(op.name(), "Tj");

    // Another reader finds the same words.
    bool available = false;
    const QString other = pdftotext(pdf, &available);
    // Without the tool the test ends here, and the checks above stand by themselves.
    if (!available)
        return;
    for (const char *expected : {"Hello World", "XY", "QR", "Form text", "Hidden", "Faint"})
        EXPECT_TRUE(other.contains(QString::fromLatin1(expected))) << expected << " in " << other.toStdString();
}

TEST(KWPDFContent, CharacterQueriesFollowTheGlyphs)
{
    KWPDFDocument::Ptr doc;
    auto page = pageOf(FontZoo::build(kZooContent), &doc);
    ASSERT_TRUE(page);
    const QString text = page->pageString();
    const int w = int(text.indexOf("World"));
    ASSERT_GE(w, 0);
    auto tp = page->textPage();
    const auto &g = tp->content->glyphs[size_t(tp->characters[size_t(w)].glyph)];
    // The centre of the glyph's box is a point that the hit test must resolve to this very
    // character.
    const QPointF inside = g.bounds().center();
    int line = -1;
    EXPECT_EQ(page->charPositionForPoint(inside, &line), w);
    EXPECT_EQ(line, tp->characters[size_t(w)].line);
    // This point is 30 points above the baseline, clear of a 12 point glyph's box, so it needs the
    // nearest character and not a direct hit.
    EXPECT_EQ(page->closestCharPositionForPoint(g.origin + QPointF(0.5, 30)), w);
    // Lines by inclusive span and by rectangle.
    const auto spanLines = page->baselinesFromCharPosition(w, w);
    ASSERT_EQ(spanLines.size(), 1u);
    EXPECT_TRUE(spanLines[0].contains(w));
    EXPECT_EQ(page->baselinesWithinRects({g.bounds()}).size(), 1u);
    // The rectangle spans from the W to the d four characters later, so the neighbouring Hello
    // must stay out of the result.
    EXPECT_EQ(page->stringInPageWithinRects({g.bounds().united(tp->content->glyphs[size_t(tp->characters[size_t(w + 4)].glyph)].bounds())}),
              "World");
}

TEST(KWPDFContent, OperatorsCarryTheirBytes)
{
    // The image is 2 by 1 pixels of 8-bit gray, hence two data bytes. The space after the last hex
    // escape also ends that escape in C++; a hex digit placed there would be read as part of it.
    const QByteArray content = "q 1 0 0 1 10 20 cm\nBT /F1 12 Tf 72 700 Td [(A) -250 (B)] TJ ET\n"
                               "BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI\n0 0 10 10 re f\nQ\n";
    auto parsed = KWPDFPageContent::parse(content);
    // Start and end are byte offsets with end exclusive. An operator's range includes its operands
    // but not the white space between operators, and an inline image from BI to EI counts as one
    // operator.
    std::vector<QByteArray> seen;
    for (const auto &op : parsed->ops)
        seen.push_back(content.mid(op.start, op.end - op.start));
    const std::vector<QByteArray> expected = {"q", "1 0 0 1 10 20 cm", "BT", "/F1 12 Tf", "72 700 Td",
                                              "[(A) -250 (B)] TJ", "ET", "BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI",
                                              "0 0 10 10 re", "f", "Q"};
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(parsed->images.size(), 1u);
    EXPECT_EQ(parsed->images[0].pixelWidth, 2);
    EXPECT_EQ(parsed->images[0].components, 1);
    // An image fills the unit square of the current matrix whatever its pixel size, so shifting by
    // 10 20 gives a 1 by 1 box even though it is two pixels wide.
    EXPECT_EQ(parsed->images[0].bounds(), QRectF(10, 20, 1, 1));
    // The image and the filled square are content objects with their bounds.
    ASSERT_EQ(parsed->objects.size(), 2u);
    EXPECT_EQ(parsed->objects[0].kind, KWPDFPageContent::ImageObject);
    EXPECT_EQ(parsed->objects[1].kind, KWPDFPageContent::PathGroup);
    EXPECT_EQ(parsed->objects[1].bounds, QRectF(10, 20, 10, 10));
    // The point lies inside the square, which covers 10 to 20 by 20 to 30, and outside the image,
    // which ends at 11 by 21. The result is an index into objects.
    EXPECT_EQ(parsed->objectAt(QPointF(15, 25)), 1);
}

TEST(KWPDFContent, HostileNestingIsBounded)
{
    // Deep q, unbalanced Q, open arrays and dictionaries, a self-drawing form.
    struct Case {
        const char *what;
        QByteArray content;
    } cases[] = {
        {"deep q", QByteArray("q ").repeated(100000) + "0 0 1 1 re f"},
        {"unbalanced Q", QByteArray("Q ").repeated(1000) + "0 0 1 1 re f"},
        {"open arrays", QByteArray("[").repeated(10000) + " TJ"},
        {"open dicts", QByteArray("<<").repeated(10000) + " BDC EMC EMC"},
        {"many operands", QByteArray("1 ").repeated(200000) + "cm"},
        {"string escapes", "(\\" + QByteArray("\\(").repeated(1000) + " Tj"},
        {"inline image without EI", "BI /W 1 /H 1 ID abc"},
        {"ID without BI", "ID EI Q"},
    };
    // What matters is that parse returns a result for each input instead of exhausting the stack
    // or looping. In the string case the first two backslashes form one escaped backslash, so the
    // next parenthesis opens a nested level and the string is never closed.
    for (const auto &c : cases) {
        auto parsed = KWPDFPageContent::parse(c.content);
        EXPECT_TRUE(parsed) << c.what;
    }

    RawPdfBuilder b;
    std::vector<int> pages;
    b = RawPdfBuilder::withPages(1, &pages, nullptr, {"/Fm Do"});
    // The number is reserved before the stream is written because the form's own resources must
    // refer to it.
    const int form = b.reserve();
    b.setStream(form, "/Fm Do BT /F1 10 Tf (loop) Tj ET",
                "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Fm "
                    + QByteArray::number(form) + " 0 R >> >> >>");
    // Replaces the generated page so that the form serves both as its content stream and as /Fm.
    // Parent 2 0 R relies on the builder giving the page tree object number 2.
    b.set(pages[0], "<< /Type /Page /MediaBox [0 0 612 792] /Parent 2 0 R /Resources << /XObject << /Fm "
                        + QByteArray::number(form) + " 0 R >> >> /Contents " + QByteArray::number(form) + " 0 R >>");
    KWPDFDocument::Ptr doc;
    auto page = pageOf(b.data(), &doc);
    ASSERT_TRUE(page);
    auto content = page->pageContent();
    // Each nested drawing of the form can add a stream, so this list would grow without end if
    // recursion were not cut off.
    EXPECT_LE(content->streams.size(), 14u);
}

// A page's streams are one content: a state saved in one (a flipped matrix
// with it, as mutool's pages leave it) is restored in a later one, so text
// after it is read where it is drawn and tied to its glyphs; a form's Q
// still never restores a state of the page's.
TEST(KWPDFContent, AStateSavedInOneOfThePagesStreamsIsRestoredInTheNext)
{
    RawPdfBuilder b;
    const int catalog = b.reserve(), tree = b.reserve(), page = b.reserve();
    const int helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // The form has no q of its own, so both Qs are unmatched inside it. Its shift of -100 must end
    // with the form; if it leaked, the first Hello would land at 400 instead of 500.
    const int form = b.addStream("Q Q 1 0 0 1 0 -100 cm",
                                 "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << >> >>");
    const QByteArray text = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET\n";
    const int saved = b.addStream("q\n"), flipped = b.addStream("1 0 0 -1 0 792 cm\n"), restored = b.addStream("Q\n");
    // The first Hello is drawn under the shift, right after the form, and the second after the
    // closing Q. Together they show the state both inside and outside the saved level.
    const int after = b.addStream("q 1 0 0 1 0 -200 cm /Fm Do " + text + "Q\n" + text);
    auto ref = [](int n) { return QByteArray::number(n) + " 0 R"; };
    b.set(page, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
                    + ref(helv) + " >> /XObject << /Fm " + ref(form) + " >> >> /Contents [" + ref(saved) + ' '
                    + ref(flipped) + ' ' + ref(restored) + ' ' + ref(after) + "] >>");
    b.set(tree, "<< /Type /Pages /Count 1 /Kids [" + ref(page) + "] >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    b.setRoot(catalog);
    KWPDFDocument::Ptr doc;
    auto engine = pageOf(b.data(), &doc);
    ASSERT_TRUE(engine);
    const auto tp = engine->textPage();
    ASSERT_TRUE(tp && tp->content);
    // The form's Qs leave the page's shift in place: the first Hello 200
    // points down, the second where the page's own state has it.
    std::vector<QPointF> origins;
    // Hello contains one H, so each H found marks the start of one drawn word, in drawing order.
    for (const KWPDFPageContent::Glyph &glyph : tp->content->glyphs)
        if (glyph.text() == QLatin1String("H"))
            origins.push_back(glyph.origin);
    ASSERT_EQ(origins.size(), 2u);
    EXPECT_NEAR(origins[0].x(), 72, 0.01);
    EXPECT_NEAR(origins[0].y(), 500, 0.01);
    EXPECT_NEAR(origins[1].x(), 72, 0.01);
    // If the flip from the second stream were still in force, this baseline would be at 792 - 700
    // = 92.
    EXPECT_NEAR(origins[1].y(), 700, 0.01);
    // Each of the engine's characters is tied to the glyph drawing it.
    const qsizetype h = tp->string.lastIndexOf(QLatin1Char('H'));
    ASSERT_GE(h, 0) << tp->string.toStdString();
    for (qsizetype i = h; i < h + 5; ++i)
        EXPECT_GE(tp->characters[size_t(i)].glyph, 0) << i;
}
