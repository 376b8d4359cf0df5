/*
 * Checks edits to page content: text cleared or replaced, images moved, blanked or replaced, forms
 * changed for one page, raw byte splices, and undo. A test builds a small PDF and either applies
 * items that the page proposed for a range of characters or acts on an image, a content object or
 * a byte range. Proposed items fit only the state they were computed from, so they are applied
 * before any other edit. Results are compared as stream bytes, as text or objects read back, and
 * as pictures. Several saved files also go through qpdf, mutool or pdftotext, so those results do
 * not rest on KWPDF alone.
 */
#include "kwpdf/KWPDFContentEditFault.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "support/ImageCompare.h"
#include "support/MutoolRender.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"


#include <gtest/gtest.h>

#include <functional>

using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;

namespace {

// Makes a one-page document around a content stream. The fixture builder supplies the font behind
// /F1, so the content can use that name without declaring it.
KWPDFDocument::Ptr docWith(const QByteArray &content)
{
    PdfFixtureBuilder::Page p;
    p.content = content;
    return KWPDFDocument::initWithData(PdfFixtureBuilder().addPage(p).data());
}

// The decoded bytes of every content stream of the page, in order.
QByteArray contentBytes(const KWPDFDocument::Ptr &doc, const std::shared_ptr<KWPDFPage> &page)
{
    // Depth 0 marks the page's own streams. Those of the forms it draws lie deeper and are left
    // out, so an edit inside a form does not show here unless the page's stream changes with it.
    QByteArray out;
    for (const auto &s : page->pageContent()->streams)
        if (s.depth == 0)
            out += doc->streamData(s.objectNumber, true);
    return out;
}

// Every stream of the file decompressed (qpdf's QDF form), or null when qpdf is missing.
QByteArray decompressed(const QByteArray &pdf)
{
    // Disabling object streams writes out objects that would otherwise sit in compressed
    // containers, and uncompressed stream data can be searched as plain bytes. The final - sends
    // qpdf's result to standard output.
    return PdfFixtureBuilder::toolOutput("qpdf", {"--qdf", "--object-streams=disable", "--stream-data=uncompress", "{}", "-"},
                                         pdf);
}

// An image XObject /Im1 of 2x2 RGB pixels on a page that draws it at
// (100, 600) 100x50 between a blue square and a red one.
QByteArray imagePage(const QByteArray &placement = "100 0 0 50 100 600 cm")
{
    RawPdfBuilder b;
    std::vector<int> pages;
    b = RawPdfBuilder::withPages(1, &pages);
    const QByteArray pixels = QByteArray::fromHex("00ff00ffff00000000ffff00ff");
    // Two rows of two pixels with three one-byte components take 12 bytes, the length that
    // left(12) keeps.
    const int image = b.addStream(pixels.left(12), "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                                   "/BitsPerComponent 8 /ColorSpace /DeviceRGB >>");
    // The placement stands between q and Q, so another matrix moves the image alone and the red
    // square after it stays put. Tests pass their own matrix to get the page that an edit should
    // end up looking like.
    const int content = b.addStream("0 0 1 rg 50 50 100 100 re f\nq " + placement + " /Im1 Do Q\n"
                                    "1 0 0 rg 300 50 100 100 re f\n");
    // Gives the page made by withPages a new body under the same object number, so the page tree
    // still finds it. In return the body has to name that tree node, 2 0 R, as its parent.
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 "
                        + QByteArray::number(image) + " 0 R >> >> /Contents " + QByteArray::number(content) + " 0 R >>");
    return b.data();
}

// The pages made by RawPdfBuilder::withPages share one resource dictionary
// and one content stream, which draws form `form` as /name.
QByteArray pagesSharingForm(RawPdfBuilder &b, const std::vector<int> &pages, const QByteArray &name, int form)
{
    // Nothing here belongs to a single page: an edit that changed this stream, the resources or
    // the form in place would show on the other pages too.
    const int content = b.addStream('/' + name + " Do");
    const int res = b.add("<< /XObject << /" + name + ' ' + QByteArray::number(form) + " 0 R >> >>");
    for (int p : pages)
        b.set(p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + QByteArray::number(res)
                     + " 0 R /Contents " + QByteArray::number(content) + " 0 R >>");
    return b.data();
}

} // namespace

// Follows one Tj through a clearing and a replacement, then through undo and redo. The clearing is
// only computed, not applied; its items are kept to show later that they do not outlive another
// edit.
TEST(KWPDFContentEdit, ReplacingTextSplicesExactlyAndUndoesByteForByte)
{
    const QByteArray original = "BT /F1 12 Tf 72 700 Td (Hello World) Tj ET\n";
    auto doc = docWith(original);
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    ASSERT_EQ(page->pageString(), "Hello World");
    const QImage before = page->image(1);

    // Clearing keeps every other glyph where it was: the width of "World"
    // (944 + 556 + 333 + 222 + 556 in Helvetica) becomes room.
    const auto clearing = page->contentForClearingRange(6, 5);
    ASSERT_EQ(clearing.size(), 1u);
    // The splice covers the operator together with its operand: the string opens at byte 23, and
    // Tj ends just before byte 39. Both have to go, because Tj takes a single string and only TJ
    // allows numbers between strings.
    EXPECT_EQ(clearing[0].start, 23);
    EXPECT_EQ(clearing[0].end, 39);
    // Numbers in a TJ are thousandths of the font size and are subtracted from the position, so a
    // negative one moves what follows to the right, here by the width that was taken out.
    EXPECT_EQ(clearing[0].replacement, "[<48656c6c6f20> -2611] TJ");

    // Replacing draws the new word in the page's font where the old one
    // began, and room for the difference (2611 - 2390) after it.
    KWPDFError error;
    const auto items = page->contentForReplacement("Earth", 6, 5, &error);
    ASSERT_EQ(items.size(), 1u) << error.message().toStdString();
    ASSERT_TRUE(page->replaceContent(items, &error)) << error.message().toStdString();
    EXPECT_EQ(contentBytes(doc, page), "BT /F1 12 Tf 72 700 Td [<48656c6c6f20> <4561727468> -221] TJ ET\n");
    EXPECT_EQ(page->pageString(), "Hello Earth");
    auto reference = docWith("BT /F1 12 Tf 72 700 Td (Hello Earth) Tj ET\n");
    EXPECT_LT(ledrintest::imageMismatch(page->image(1), reference->pageAtIndex(0)->image(1), 10), 0.0001);

    // Items of an older generation are refused.
    EXPECT_FALSE(page->replaceContent(clearing, &error));

    // The refused items held offsets into the older stream, where bytes 23 to 39 were the
    // operator. That one undo now leads straight back to the original shows that the refused call
    // added no step.
    ASSERT_TRUE(page->canUndoContentEdit());
    ASSERT_TRUE(page->undoContentEdit());
    EXPECT_EQ(contentBytes(doc, page), original);
    EXPECT_EQ(page->pageString(), "Hello World");
    // Equal bytes must give an equal picture, so the bound is close to zero, unlike the looser one
    // used against a separately written page.
    EXPECT_LT(ledrintest::imageMismatch(page->image(1), before, 0), 0.0000001);
    ASSERT_TRUE(page->redoContentEdit());
    EXPECT_EQ(page->pageString(), "Hello Earth");

    // A character the font cannot draw is refused with the reason.
    EXPECT_TRUE(page->contentForReplacement(QString::fromUtf8("\xe4\xb8\xad"), 0, 1, &error).empty());
    // No items are proposed, and the message contains the character itself, so the caller can say
    // which one is the obstacle.
    EXPECT_TRUE(error.message().contains(QString::fromUtf8("\xe4\xb8\xad")));
}

// Clearing must take the text out of the file and not just off the page. The word is therefore
// looked for in the page's text, in a reread copy and in the decompressed bytes.
TEST(KWPDFContentEdit, ClearedTextSurvivesNowhereInTheSavedFile)
{
    // The secret is drawn by the page, by a TJ with kerning and by a "'" line.
    auto doc = docWith("BT /F1 12 Tf 14 TL 72 700 Td (Public Secret words) Tj ET\n"
                       "BT /F1 12 Tf 14 TL 72 650 Td [(Sec) -20 (ret) 300 (tail)] TJ (Secret line) ' ET\n");
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    const QString text = page->pageString();
    std::vector<std::pair<int, int>> ranges;
    // Collects start and length of each occurrence. Going on one character later keeps the loop
    // from finding the same place again, and -1 ends it.
    for (int i = int(text.indexOf("Secret")); i >= 0; i = int(text.indexOf("Secret", i + 1)))
        ranges.emplace_back(i, 6);
    // The word split over two strings of the TJ counts as one occurrence, since the kerning of -20
    // is too small to read as a space. The others come from the Tj and the ' operator.
    ASSERT_EQ(ranges.size(), 3u);
    // "Sec" and "ret" of the TJ and the rest of each line share operators.
    const auto items = page->contentForClearingRanges(ranges);
    // One item for each operator that is touched: the Tj, the TJ and the '. They are applied in a
    // single call, because after a first edit the remaining items would be out of date.
    ASSERT_EQ(items.size(), 3u);
    ASSERT_TRUE(page->replaceContent(items));
    const QString after = page->pageString();
    EXPECT_FALSE(after.contains("Secret")) << after.toStdString();
    EXPECT_TRUE(after.contains("Public")) << after.toStdString();
    EXPECT_TRUE(after.contains("tail")) << after.toStdString();
    EXPECT_TRUE(after.contains("line")) << after.toStdString();

    // Undo needs the old content, but none of it may reach these bytes.
    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    bool available = false;
    QString output;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, &available, &output)) << output.toStdString();
    auto reread = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(reread);
    for (int i = 0; i < reread->pageCount(); ++i)
        EXPECT_FALSE(reread->pageAtIndex(i)->pageString().contains("Secret"));
    const QByteArray all = decompressed(saved);
    // Null means that qpdf is missing, and the byte checks are then skipped. Sec is looked for by
    // itself because the TJ held the word in two pieces, and the hex spelling because edited
    // strings are written in hex.
    if (!all.isNull()) {
        EXPECT_FALSE(all.contains("Secret"));
        EXPECT_FALSE(all.contains("Sec"));
        EXPECT_FALSE(all.contains(QByteArray("Secret").toHex()));
        // Finding a kept word shows that page text is readable in these bytes; otherwise the
        // absences above would prove nothing.
        EXPECT_TRUE(all.contains("Public"));
    }
    bool mutool = false;
    // Fails only when mutool is present and yields no picture; without the tool the check passes.
    EXPECT_FALSE(ledrintest::renderWithMutool(saved, 1, &mutool).isNull() && mutool);
}

// Takes one image object through moving, blanking, restoring and replacing, and returns to the
// first state between the steps. Where the result could have been written directly, imagePage
// builds that page with another matrix and the two pictures are compared.
TEST(KWPDFContentEdit, ContentImagesMoveBlankRestoreAndReplace)
{
    auto doc = KWPDFDocument::initWithData(imagePage());
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    const QImage before = page->image(1);
    const QByteArray bytesBefore = contentBytes(doc, page);
    auto images = page->images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->pixelWidth(), 2);
    EXPECT_EQ(images[0]->bitspercomponent(), 8);
    EXPECT_FALSE(images[0]->isGrayScale());
    EXPECT_EQ(images[0]->name(), "Im1");
    // Width and height come from the placement matrix and not from the bitmap: 2 by 2 pixels are
    // drawn 100 by 50 units large.
    EXPECT_DOUBLE_EQ(images[0]->width(), 100);
    EXPECT_DOUBLE_EQ(images[0]->height(), 50);
    EXPECT_EQ(images[0]->bounds(), QRectF(100, 600, 100, 50));
    // interactable takes a point in page units and gives the content object there, or -1 where
    // there is none. This point is the middle of the image.
    EXPECT_EQ(page->interactable(QPointF(150, 625)), images[0]->contentObject());
    EXPECT_EQ(page->interactable(QPointF(500, 500)), -1);

    // Moved: looks like the page that draws it there in the first place.
    ASSERT_TRUE(page->applyTransform(QTransform::fromTranslate(50, -20), images[0]->contentObject()));
    auto moved = KWPDFDocument::initWithData(imagePage("100 0 0 50 150 580 cm"));
    EXPECT_LT(ledrintest::imageMismatch(page->image(1), moved->pageAtIndex(0)->image(1), 8), 0.0005);
    // The shift of (50, -20) takes the corner from (100, 600) to (150, 580).
    EXPECT_EQ(page->images()[0]->bounds(), QRectF(150, 580, 100, 50));
    ASSERT_TRUE(page->undoContentEdit());
    EXPECT_EQ(contentBytes(doc, page), bytesBefore);

    // Blanked and restored.
    auto image = page->images()[0];
    // The restore below goes through the same wrapper, which must remember the drawing although
    // the page stops listing the image.
    ASSERT_TRUE(image->blankOutImage());
    EXPECT_TRUE(image->hasBeenBlankedOut());
    EXPECT_TRUE(page->images().empty());
    // A matrix of zeros leaves the image no area, so this page shows the two squares alone.
    auto without = KWPDFDocument::initWithData(imagePage("0 0 0 0 0 0 cm"));
    EXPECT_LT(ledrintest::imageMismatch(page->image(1), without->pageAtIndex(0)->image(1), 8), 0.0005);
    ASSERT_TRUE(image->restoreImage());
    EXPECT_EQ(contentBytes(doc, page), bytesBefore);
    EXPECT_LT(ledrintest::imageMismatch(page->image(1), before, 0), 0.0000001);

    // Replaced: the new pixels fill the same place; undo brings the old ones.
    QImage grey(4, 4, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    image = page->images()[0];
    ASSERT_TRUE(image->replaceWithImage(grey, true));
    const QImage replaced = page->image(1);
    // y 625 is the middle of the image, which is row 167 from the top of a page 792 high.
    EXPECT_EQ(QColor(replaced.pixel(150, 792 - 625)).red(), 128);
    EXPECT_EQ(page->images()[0]->pixelWidth(), 4);
    // The bitmap has an RGB format, but red, green and blue are equal in it, and the stored image
    // reports itself as grey.
    EXPECT_TRUE(page->images()[0]->isGrayScale());
    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    bool available = false;
    QString output;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, &available, &output)) << output.toStdString();
    bool mutool = false;
    const QImage drawn = ledrintest::renderWithMutool(saved, 1, &mutool);
    EXPECT_TRUE(mutool) << "mutool is needed (tools/packages.txt)";
    // A missing mutool is already reported by the expectation above; this test keeps its empty
    // picture out of the comparison.
    if (mutool) {
        EXPECT_LT(ledrintest::imageMismatch(drawn, replaced, 12), 0.002);
    }
    ASSERT_TRUE(page->undoContentEdit());
    EXPECT_LT(ledrintest::imageMismatch(page->image(1), before, 0), 0.0000001);
}

// Font and colour set between one BT and ET stay in force for the next block. Removing the first
// block whole, or enclosing it in q and Q, would therefore change the text after it. Each edit is
// compared with a page that states the wanted result outright.
TEST(KWPDFContentEdit, MovingOrRemovingATextBlockKeepsTheStateItSetForLaterText)
{
    // The second block relies on the font and colour the first one set.
    const QByteArray content = "BT /F1 12 Tf 1 0 0 rg 72 700 Td (First) Tj ET\nBT 72 650 Td (Second) Tj ET\n";
    auto doc = docWith(content);
    auto page = doc->pageAtIndex(0);
    // The middle of character 1, the i of First, is a point that lies on the first block. The
    // number returned is an index into pageContent()->objects.
    const int first = page->interactable(page->characterBounds(1).center());
    ASSERT_GE(first, 0);
    EXPECT_EQ(page->pageContent()->objects[size_t(first)].kind, KWPDFPageContent::TextBlock);
    ASSERT_TRUE(page->applyTransform(QTransform::fromTranslate(100, 0), first));
    auto reference = docWith("BT /F1 12 Tf 1 0 0 rg 172 700 Td (First) Tj ET\nBT 72 650 Td (Second) Tj ET\n");
    EXPECT_LT(ledrintest::imageMismatch(page->image(1), reference->pageAtIndex(0)->image(1), 10), 0.0005);
    ASSERT_TRUE(page->undoContentEdit());
    EXPECT_EQ(contentBytes(doc, page), content);

    // The index is still good, because the undo brought back the same bytes and with them the same
    // objects.
    ASSERT_TRUE(page->removeContentObject(first));
    EXPECT_EQ(page->pageString(), "Second");
    // The expected page keeps the font and the red colour in front of the second block although
    // the first block has gone.
    auto only = docWith("BT /F1 12 Tf 1 0 0 rg 72 650 Td (Second) Tj ET\n");
    EXPECT_LT(ledrintest::imageMismatch(page->image(1), only->pageAtIndex(0)->image(1), 10), 0.0005);
}

// Both pages draw the same form object, so an edit in place would alter page 2 as well. Page 1 has
// to get a form of its own while the shared one stays as it is.
TEST(KWPDFContentEdit, TextInsideASharedFormIsEditedForThisPageOnly)
{
    RawPdfBuilder b;
    std::vector<int> pages;
    b = RawPdfBuilder::withPages(2, &pages);
    // The form finds /F1 in its own resources, and its matrix puts the text at (72, 500) on the
    // page.
    const int form = b.addStream("BT /F1 10 Tf 0 0 Td (Shared words) Tj ET",
                                 "<< /Type /XObject /Subtype /Form /BBox [0 0 300 50] /Matrix [1 0 0 1 72 500] "
                                 "/Resources << /Font << /F1 3 0 R >> >> >>");
    auto doc = KWPDFDocument::initWithData(pagesSharingForm(b, pages, "Fm", form));
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    ASSERT_EQ(page->pageString(), "Shared words");
    KWPDFError error;
    // Seven characters from 0 are Shared and the space after it. The offsets count in the page's
    // text even though the characters lie inside a form.
    ASSERT_TRUE(page->replaceContent(page->contentForClearingRange(0, 7), &error)) << error.message().toStdString();
    EXPECT_EQ(page->pageString(), "words");
    EXPECT_EQ(doc->pageAtIndex(1)->pageString(), "Shared words");
    ASSERT_TRUE(page->undoContentEdit());
    EXPECT_EQ(page->pageString(), "Shared words");
}

// Goes one level deeper than the previous test: the words are reached through two forms, and the
// inner one is drawn twice. Each form on the way to the edited drawing needs a copy, and the
// second drawing must go on using the old inner form.
TEST(KWPDFContentEdit, TextInANestedFormDrawnTwiceIsEditedInOneDrawingOnly)
{
    RawPdfBuilder b;
    std::vector<int> pages;
    b = RawPdfBuilder::withPages(2, &pages);
    // The inner form draws the words; the outer one draws it twice; both
    // pages draw the outer one.
    const int inner = b.addStream("BT /F1 10 Tf 0 0 Td (Deep words) Tj ET",
                                  "<< /Type /XObject /Subtype /Form /BBox [0 0 300 50] "
                                  "/Resources << /Font << /F1 3 0 R >> >> >>");
    // q and Q confine the shift to the second drawing, which appears 100 units below the first.
    // The box reaches down to -200, so that drawing is not clipped away.
    const int outer = b.addStream("/In Do q 1 0 0 1 0 -100 cm /In Do Q",
                                  "<< /Type /XObject /Subtype /Form /BBox [0 -200 300 50] /Matrix [1 0 0 1 72 500] "
                                  "/Resources << /XObject << /In " + QByteArray::number(inner) + " 0 R >> >> >>");
    auto doc = KWPDFDocument::initWithData(pagesSharingForm(b, pages, "Out", outer));
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    const QString text = page->pageString();
    // The page's text has one run for each drawing, so characters 0 to 4 belong to the first
    // drawing alone.
    ASSERT_EQ(text, "Deep words\nDeep words");
    const QImage before = page->image(1);

    KWPDFError error;
    ASSERT_TRUE(page->replaceContent(page->contentForClearingRange(0, 5), &error)) << error.message().toStdString();
    EXPECT_EQ(page->pageString(), "words\nDeep words");
    EXPECT_EQ(doc->pageAtIndex(1)->pageString(), text);
    // The drawing edited has a form of its own, named in a new outer form.
    const auto streams = page->pageContent()->streams;
    // One entry for each drawing, each form after the stream that draws it: the page, the new
    // outer form, the new inner form and, for the second drawing, the old inner form.
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(doc->streamData(streams[0].objectNumber, true), "/KWForm1 Do");
    // The same new name appears in the page and in the outer form, for a different object in each;
    // that works because each looks names up in its own resources. In the outer form just the
    // first /In was renamed.
    EXPECT_EQ(doc->streamData(streams[1].objectNumber, true), "/KWForm1 Do q 1 0 0 1 0 -100 cm /In Do Q");
    EXPECT_EQ(doc->streamData(streams[3].objectNumber, true), "BT /F1 10 Tf 0 0 Td (Deep words) Tj ET");
    EXPECT_NE(streams[1].objectNumber, outer);
    EXPECT_EQ(streams[3].objectNumber, inner);

    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    QString output;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, nullptr, &output)) << output.toStdString();
    bool available = false;
    const QString other = QString::fromUtf8(PdfFixtureBuilder::toolOutput("pdftotext", {"-raw", "{}", "-"}, saved,
                                                                          &available));
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    // pdftotext reads both pages. Page 1 now has Deep once and words twice, page 2 has each of
    // them twice, which makes 3 and 4.
    EXPECT_EQ(other.count(QStringLiteral("Deep")), 3) << other.toStdString();
    EXPECT_EQ(other.count(QStringLiteral("words")), 4) << other.toStdString();
    bool mutool = false;
    const QImage drawn = ledrintest::renderWithMutool(saved, 1, &mutool);
    EXPECT_TRUE(mutool) << "mutool is needed (tools/packages.txt)";
    if (mutool) {
        EXPECT_LT(ledrintest::imageMismatch(drawn, page->image(1), 12), 0.002);
    }

    ASSERT_TRUE(page->undoContentEdit());
    EXPECT_EQ(page->pageString(), text);
    EXPECT_EQ(ledrintest::imageMismatch(page->image(1), before, 0), 0);
}

// Works on byte ranges given by the caller instead of items proposed by the page. The splices of
// one call are carried out in order and are undone together.
TEST(KWPDFContentEdit, SequentialSplicesDeleteThenInsertCodeWithItsFonts)
{
    // Bytes 10 to 19 go; then the code goes in at byte 10 after the
    // document's end of line, and its font joins the page's fonts.
    const QByteArray original = "BT ET\n% ab0123456789\nq Q\n";
    auto doc = docWith(original);
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    const QByteArray code = "BT /F9 12 Tf 72 700 Td (Added) Tj ET";
    // The first line fills bytes 0 to 5 and the start of the comment bytes 6 to 9, so the ten
    // digits are bytes 10 to 19.
    KWPDFContentSplice cut;
    cut.start = 10;
    cut.length = 10;
    // No start is given: code goes in where the splice before it took effect, here at byte 10.
    KWPDFContentSplice insert;
    insert.isCode = true;
    insert.bytes = code;
    insert.fonts = {{"F9", 3}};   // the fixture's Helvetica
    KWPDFError error;
    ASSERT_TRUE(page->replaceRanges(0, {cut, insert}, &error)) << error.message().toStdString();
    const QByteArray eol = doc->EOL().left(doc->EOLLength());
    // The line end before the code matters: the ten bytes that are kept end inside a % comment,
    // which would otherwise run on and swallow the code.
    EXPECT_EQ(contentBytes(doc, page), original.left(10) + eol + code + "\nq Q\n");
    EXPECT_EQ(page->pageString(), "Added");

    // Code with nothing before it goes at the end; a range outside fails
    // and leaves the page as it was.
    EXPECT_FALSE(page->replaceRanges(0, {KWPDFContentSplice{false, 500, 1, "", {}}}, &error));
    // One undo leads back to the original, so the two splices were a single step and the failed
    // call added none.
    ASSERT_TRUE(page->undoContentEdit());
    EXPECT_EQ(contentBytes(doc, page), original);
    EXPECT_EQ(page->pageString(), "");
    ASSERT_TRUE(page->replaceRanges(0, {insert}, &error));
    // The line end goes in before the code even though the original already ends with one.
    EXPECT_EQ(contentBytes(doc, page), original + eol + code);
}

// Repeated moves must fold into the image's one placement. Wrapping the drawing again each time
// would nest it 300 deep and make the stream grow with every step.
TEST(KWPDFContentEdit, MovingAnObjectAgainAndAgainDoesNotNestTheContent)
{
    auto doc = KWPDFDocument::initWithData(imagePage());
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    // The same wrapper is used for all the moves and read again after the undos, so it has to
    // follow the image through the edits in both directions.
    const auto image = page->images()[0];
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(image->applyTransform(QTransform::fromTranslate(1, -1))) << i;
    // 300 steps of (1, -1) lead from (100, 600) to (400, 300).
    EXPECT_EQ(image->bounds(), QRectF(400, 300, 100, 50));
    EXPECT_FALSE(page->pageContent()->truncated);
    // The stream begins with 91 bytes, so the limit of 200 would be passed if each move added even
    // a single byte.
    EXPECT_LT(contentBytes(doc, page).size(), 200);
    auto moved = KWPDFDocument::initWithData(imagePage("100 0 0 50 400 300 cm"));
    EXPECT_LT(ledrintest::imageMismatch(page->image(1), moved->pageAtIndex(0)->image(1), 8), 0.0005);
    // Each move is a step of the page's history.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(page->undoContentEdit()) << i;
    EXPECT_EQ(image->bounds(), QRectF(100, 600, 100, 50));
}

// Looks at images apart from the page that shows them: an inline image turned into a document of
// its own, and an image object that no page draws, here the thumbnail of an attached file.
TEST(KWPDFContentEdit, InlineImagesAndImagesOfNoPageStandAlone)
{
    // Green, red / blue, yellow: the same pixels inline and as a thumbnail.
    const QByteArray pixels = QByteArray::fromHex("00ff00ff00000000ffffff00");
    RawPdfBuilder b;
    std::vector<int> pages;
    int catalog = 0;
    b = RawPdfBuilder::withPages(1, &pages, &catalog);
    // BI, ID and EI enclose the pixels within the content stream itself, so the page below gets
    // along without a /Resources entry.
    const int content = b.addStream("q 100 0 0 50 100 600 cm BI /W 2 /H 2 /BPC 8 /CS /RGB ID\n" + pixels + "\nEI Q\n");
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + QByteArray::number(content)
                        + " 0 R >>");
    const int thumb = b.addStream(pixels, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                          "/ColorSpace /DeviceRGB >>");
    const int file = b.addStream("attached", "<< /Type /EmbeddedFile >>");
    // The thumbnail hangs on the file specification, which the catalog's name tree lists. That
    // chain is the only way to it, as the page does not refer to either.
    const int spec = b.add("<< /Type /Filespec /F (a.txt) /EF << /F " + QByteArray::number(file) + " 0 R >> /Thumb "
                           + QByteArray::number(thumb) + " 0 R >>");
    b.appendEntries(catalog, "/Names << /EmbeddedFiles << /Names [(a.txt) " + QByteArray::number(spec) + " 0 R] >> >>");
    auto doc = KWPDFDocument::initWithData(b.data());
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    const auto images = page->images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0]->isInline());
    // Four pixels of three bytes each; the line ends that separate the data from ID and EI do not
    // count.
    EXPECT_EQ(images[0]->length(), 12);
    EXPECT_EQ(images[0]->bounds(), QRectF(100, 600, 100, 50));

    // The inline image alone: a page its placed size showing it as an image object.
    const QByteArray alone = images[0]->pdfData();
    ASSERT_FALSE(alone.isEmpty());
    QString output;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(alone, {}, nullptr, &output)) << output.toStdString();
    auto aloneDoc = KWPDFDocument::initWithData(alone);
    ASSERT_TRUE(aloneDoc);
    // The new page is as large as the drawing was, 100 by 50 units, and starts at the origin
    // instead of at (100, 600).
    EXPECT_EQ(aloneDoc->pageAtIndex(0)->mediaBox(), QRectF(0, 0, 100, 50));
    const auto copies = aloneDoc->pageAtIndex(0)->images();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_FALSE(copies[0]->isInline());
    EXPECT_EQ(copies[0]->image().pixelColor(1, 1), QColor(Qt::yellow));
    // Cuts the image out of the rendered page. Its upper edge is at y 650, which is row 142 from
    // the top.
    const QImage onPage = page->image(1).copy(100, 792 - 650, 100, 50);
    bool mutool = false;
    const QImage drawn = ledrintest::renderWithMutool(alone, 1, &mutool);
    EXPECT_TRUE(mutool) << "mutool is needed (tools/packages.txt)";
    if (mutool) {
        EXPECT_LT(ledrintest::imageMismatch(drawn, onPage, 12), 0.01);
    }

    // An image object drawn by no page: facts, pixels and a page of its own.
    EXPECT_FALSE(KWPDFImage::imageWithXObject(doc, content));
    // The content stream tried before this is a stream but not an image, and gives null. The
    // thumbnail gives a wrapper although it has no place on a page.
    const auto image = KWPDFImage::imageWithXObject(doc, thumb);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 2);
    EXPECT_EQ(image->length(), 12);
    const QImage bitmap = image->image();
    ASSERT_EQ(bitmap.size(), QSize(2, 2));
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(bitmap.pixelColor(1, 0), QColor(Qt::red));
    EXPECT_EQ(bitmap.pixelColor(0, 1), QColor(Qt::blue));
    auto own = KWPDFDocument::initWithData(image->pdfData());
    ASSERT_TRUE(own);
    // Without a placement there is no drawn size, so the page is one unit per pixel.
    EXPECT_EQ(own->pageAtIndex(0)->mediaBox(), QRectF(0, 0, 2, 2));

    // A file's thumbnail.
    const auto files = doc->attachedFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->thumbnailImage(), bitmap);
}

// The same pixels are drawn three times: by the page, through a form and inline. Two of the
// drawings share one image object, so replacing either must not alter that object. Each round
// replaces another drawing in a fresh document and then looks at all three places.
TEST(KWPDFContentEdit, ReplacingOneDrawingOfAnImageLeavesTheOthers)
{
    // One image object drawn by the page and by a form, and an inline image.
    const QByteArray pixels = QByteArray::fromHex("00ff00ff00000000ffffff00");
    RawPdfBuilder b;
    std::vector<int> pages;
    b = RawPdfBuilder::withPages(1, &pages);
    const int image = b.addStream(pixels, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                          "/ColorSpace /DeviceRGB >>");
    // The form scales the image to 100 by 100, and its matrix moves it to (300, 600), level with
    // the page's own drawing at (100, 600).
    const int form = b.addStream("q 100 0 0 100 0 0 cm /Im1 Do Q",
                                 "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 300 600] "
                                 "/Resources << /XObject << /Im1 " + QByteArray::number(image) + " 0 R >> >> >>");
    const int content = b.addStream("q 100 0 0 100 100 600 cm /Im1 Do Q /Fm Do\n"
                                    "q 100 0 0 100 100 300 cm BI /W 2 /H 2 /BPC 8 /CS /RGB ID\n" + pixels + "\nEI Q\n");
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 "
                        + QByteArray::number(image) + " 0 R /Fm " + QByteArray::number(form) + " 0 R >> >> /Contents "
                        + QByteArray::number(content) + " 0 R >>");
    const QByteArray source = b.data();
    // The centres of the three drawings' upper-left (green) quarters, top-down.
    const QPoint centres[] = {{125, 792 - 675}, {325, 792 - 675}, {125, 792 - 375}};
    QImage grey(2, 2, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    // replaced is an index in images() and in centres alike, so both must be in drawing order. The
    // first drawing spans x 100 to 200 and y 600 to 700, which puts the centre of its upper-left
    // quarter at (125, 675).
    for (int replaced = 0; replaced < 3; ++replaced) {
        SCOPED_TRACE(replaced);
        auto doc = KWPDFDocument::initWithData(source);
        ASSERT_TRUE(doc);
        auto page = doc->pageAtIndex(0);
        const QImage before = page->image(1);
        auto images = page->images();
        ASSERT_EQ(images.size(), 3u);
        KWPDFError error;
        ASSERT_TRUE(images[size_t(replaced)]->replaceWithImage(grey, true, &error)) << error.message().toStdString();
        // This holds for the third drawing too: once replaced, the inline image is an image
        // object. The wrapper fetched before the edit has to follow, and the next check compares
        // its place with that of a newly fetched one.
        EXPECT_FALSE(images[size_t(replaced)]->isInline());
        EXPECT_EQ(images[size_t(replaced)]->bounds(), page->images()[size_t(replaced)]->bounds());
        const QImage after = page->image(1);
        // Only the chosen place may be grey. An edit of the shared object would turn the page's
        // drawing and the form's grey together.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(QColor(after.pixel(centres[k])), k == replaced ? QColor(128, 128, 128) : QColor(Qt::green)) << k;

        const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
        QString output;
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, nullptr, &output)) << output.toStdString();
        bool mutool = false;
        const QImage drawn = ledrintest::renderWithMutool(saved, 1, &mutool);
        EXPECT_TRUE(mutool) << "mutool is needed (tools/packages.txt)";
        if (mutool) {
            EXPECT_LT(ledrintest::imageMismatch(drawn, after, 12), 0.002);
        }
        ASSERT_TRUE(page->undoContentEdit());
        EXPECT_EQ(ledrintest::imageMismatch(page->image(1), before, 0), 0);
    }
}

// Runs each edit twice on the same page, first with a forced failure and then for real. The second
// run shows that the rollback left nothing behind that would hinder an edit.
TEST(KWPDFContentEdit, AnEditFailingAfterItWroteLeavesContentsAndResourcesAsTheyWere)
{
    // Each edit writes the page's content and resources, then its write
    // fails: the page is back as it was and no step of its history is left.
    struct Case {
        const char *name;
        // Performs the edit and tells whether it went through. Text items and images are fetched
        // inside the call, so the second run does not work with those of the failed one.
        std::function<bool(const std::shared_ptr<KWPDFPage> &)> edit;
    };
    KWPDFContentSplice code;
    code.isCode = true;
    code.bytes = "BT /F9 12 Tf 72 500 Td (Added) Tj ET";
    code.fonts = {{"F9", 3}}; // the fixture's Helvetica
    const Case cases[] = {
        {"code with a font of its own", [&](const auto &page) { return page->replaceRanges(0, {code}); }},
        {"text replaced",
         [](const auto &page) {
             return page->replaceContent(page->contentForReplacement(QStringLiteral("Earth"), 6, 5, nullptr));
         }},
        {"an image blanked", [](const auto &page) { return page->images().at(0)->blankOutImage(); }},
        {"an image replaced",
         [](const auto &page) {
             QImage grey(4, 4, QImage::Format_RGB32);
             grey.fill(Qt::gray);
             return page->images().at(0)->replaceWithImage(grey, true);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The wording of the name chooses the document, so a new case needs the word image in its
        // name exactly when it works on one.
        const bool image = QByteArray(c.name).contains("image");
        auto doc = image ? KWPDFDocument::initWithData(imagePage())
                         : docWith("BT /F1 12 Tf 72 700 Td (Hello World) Tj ET\n");
        ASSERT_TRUE(doc);
        auto page = doc->pageAtIndex(0);
        // The dictionary entries are compared as well as the decoded bytes, so a page left with an
        // additional resource is noticed even if it looks the same.
        const KWPDFObject contents = page->pageDictionary().objectForKey("Contents");
        const KWPDFObject resources = page->pageDictionary().objectForKey("Resources");
        const QByteArray bytes = contentBytes(doc, page);
        const QImage drawn = page->image(1);

        // Arms the failure, and the call with 0 disarms it. The setting is not tied to a document
        // or page, so left on it could reach later edits. The check in between is an EXPECT, which
        // goes on after a failure and so always gets to the disarming call.
        KWPDFContentEditFault::failEdit(1);
        EXPECT_FALSE(c.edit(page));
        KWPDFContentEditFault::failEdit(0);
        EXPECT_TRUE(page->pageDictionary().objectForKey("Contents") == contents);
        EXPECT_TRUE(page->pageDictionary().objectForKey("Resources") == resources);
        EXPECT_EQ(contentBytes(doc, page), bytes);
        EXPECT_EQ(ledrintest::imageMismatch(page->image(1), drawn, 0), 0);
        EXPECT_FALSE(page->canUndoContentEdit());
        // The next edit goes through.
        EXPECT_TRUE(c.edit(page));
        EXPECT_TRUE(page->canUndoContentEdit());
    }
}
