// Correcting, replacing and redacting the page's own text through the
// view's content-text commands: redacted words survive nowhere in the saved
// file (any reader, any stream, any revision), pictures under them are
// painted, and undo puts the page content back byte for byte.
#include "ViewTestSupport.h"

#include "editing/RZPDFDocDisplayContentText.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UndoManager.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QRegularExpression>
#include <QTextDocument>

#include <gtest/gtest.h>

using viewtest::ViewWindow;
using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;
using ContentText = RZPDFDocDisplayContentText;

namespace {

QByteArray utf16Hex(const QString &text)
{
    QByteArray out;
    for (QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    return out;
}

// Three pages sharing one content stream: the word in plain text, in a
// Type0 font, in invisible text over a grey picture, and inside a form
// drawn by the page.
QByteArray wordEverywhere(const QString &word)
{
    RawPdfBuilder b;
    const int catalog = b.reserve(), tree = b.reserve();
    const int helvetica = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int cid = b.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 4 >> "
                          "/FontDescriptor << /Type /FontDescriptor /FontName /STSong-Light /Flags 6 "
                          "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 "
                          "/StemV 80 >> /DW 1000 >>");
    const int type0 = b.add("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UTF16-H "
                            "/DescendantFonts [" + QByteArray::number(cid) + " 0 R] >>");
    const QByteArray fonts = "<< /F1 " + QByteArray::number(helvetica) + " 0 R /F2 " + QByteArray::number(type0)
        + " 0 R >>";
    const QByteArray w = word.toLatin1();
    const int form = b.addStream("BT /F1 12 Tf 72 520 Td (Framed " + w + " inside) Tj ET",
                                 "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font " + fonts
                                     + " >> >>");
    const int image = b.addStream(QByteArray(16 * 16, char(0xA0)),
                                  "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray >>");
    const int content = b.addStream("BT /F1 12 Tf 72 700 Td (Plain " + w + " text) Tj ET\n"
                                    "BT /F2 12 Tf 72 660 Td <" + utf16Hex("Wide " + word) + "> Tj ET\n"
                                    "q 300 0 0 60 72 580 cm /Im1 Do Q\n"
                                    "q BT /F1 14 Tf 3 Tr 80 600 Td (Hidden " + w + " scan) Tj ET Q\n"
                                    "/Fm1 Do\n");
    const int resources = b.add("<< /Font " + fonts + " /XObject << /Fm1 " + QByteArray::number(form) + " 0 R /Im1 "
                                + QByteArray::number(image) + " 0 R >> >>");
    QByteArray kids;
    for (int i = 0; i < 3; ++i)
        kids += QByteArray::number(b.add("<< /Type /Page /Parent " + QByteArray::number(tree)
                                         + " 0 R /MediaBox [0 0 612 792] /Resources " + QByteArray::number(resources)
                                         + " 0 R /Contents " + QByteArray::number(content) + " 0 R >>"))
            + " 0 R ";
    b.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
    b.set(tree, "<< /Type /Pages /Count 3 /Kids [" + kids + "] >>");
    b.setRoot(catalog);
    return b.data();
}

// The word as readers extract it: wide glyphs come out spaced apart.
QRegularExpression spaced(const QString &word)
{
    QStringList letters;
    for (QChar c : word)
        letters << QRegularExpression::escape(QString(c));
    return QRegularExpression(letters.join(QStringLiteral("\\s*")));
}

QString squeezed(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Every stream of the file decompressed; null when qpdf is missing.
QByteArray decompressed(const QByteArray &pdf)
{
    return PdfFixtureBuilder::toolOutput(
        "qpdf", {"--qdf", "--object-streams=disable", "--stream-data=uncompress", "--decode-level=all", "{}", "-"},
        pdf);
}

// The page content as it stands: every stream the page draws (forms
// included) and the resources, for comparing states byte for byte.
QByteArray contentFingerprint(RZPDFPage &page)
{
    const RZPDFPage::EnginePage engine = page.pdfPage();
    const auto doc = engine->document();
    QByteArray out;
    for (const auto &s : engine->pageContent()->streams)
        out += QByteArray::number(s.objectNumber) + ':' + doc->streamData(s.objectNumber, true) + '\n';
    for (const auto &image : engine->pageContent()->images)
        out += QByteArray::number(image.objectNumber) + ':' + doc->streamData(image.objectNumber, true) + '\n';
    return out;
}

struct Fixture {
    ViewWindow window;
    explicit Fixture(const QByteArray &pdf) : window(pdf, 0, QSize(800, 600), false) {}
    RZPDFDocDisplay *view() const { return window.view(); }
    RZPDFDocument *document() const { return window.document(); }
    RZPDFPagePtr page(int index) const { return document()->pageAtIndex(index); }
    QString text(int index) const
    {
        const auto engine = page(index)->pdfPage();
        engine->prepareForSelection();
        return engine->pageString();
    }
    // Selects characters [from, to] of a page, as a drag over them leaves it.
    void select(int index, int from, int to) const
    {
        view()->setStartingPageInView(index);
        view()->setTextSelection(index, from, index, to);
    }
    ContentText &commands() const { return ContentText::of(*view()); }
};

} // namespace

TEST(ContentTextTest, RedactedWordIsNowhereInTheSavedFile)
{
    viewtest::resetViewPreferences();
    const QString word = QStringLiteral("Zebra");
    Fixture f(wordEverywhere(word));
    ASSERT_TRUE(f.document());
    for (int p = 0; p < 3; ++p)
        ASSERT_EQ(squeezed(f.text(p)).count(word), 4) << f.text(p).toStdString();
    const QImage pictureBefore = f.page(0)->pdfPage()->images().front()->image();

    for (int p = 0; p < 3; ++p)
        for (int guard = 0; guard < 8; ++guard) {
            const QRegularExpressionMatch found = spaced(word).match(f.text(p));
            if (!found.hasMatch())
                break;
            const int at = int(found.capturedStart());
            f.select(p, at, int(found.capturedEnd()) - 1);
            ASSERT_TRUE(f.commands().correctText(ContentText::BlackBox)) << "page " << p << " at " << at;
        }
    for (int p = 0; p < 3; ++p) {
        const QString after = f.text(p);
        EXPECT_FALSE(squeezed(after).contains(word)) << after.toStdString();
        // Only the word went: its neighbours stay where they were.
        EXPECT_TRUE(after.contains("Plain")) << after.toStdString();
        EXPECT_TRUE(after.contains("Framed")) << after.toStdString();
        EXPECT_TRUE(after.contains("Hidden")) << after.toStdString();
    }
    // Four black boxes on each page; the grey picture under the invisible
    // word is painted black there and nowhere else.
    for (int p = 0; p < 3; ++p) {
        int boxes = 0;
        for (const RZPDFImprintPtr &imprint : f.page(p)->imprints())
            boxes += imprint->kind() == RZPDFImprint::Kind::Stroke;
        EXPECT_EQ(boxes, 4) << "page " << p;
    }
    const auto images = f.page(0)->pdfPage()->images();
    ASSERT_FALSE(images.empty());
    const QImage picture = images.front()->image().convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(picture.isNull());
    int black = 0, grey = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int v = qGray(picture.pixel(x, y));
            black += v < 20;
            grey += std::abs(v - 0xA0) < 8;
        }
    EXPECT_GT(black, 0);
    EXPECT_GT(grey, black);
    EXPECT_FALSE(pictureBefore.isNull());

    const std::optional<QByteArray> saved = f.document()->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved.has_value());
    // One revision: no earlier one left behind an incremental update.
    EXPECT_EQ(saved->count("%%EOF"), 1);
    EXPECT_FALSE(saved->contains(word.toLatin1()));
    bool available = false;
    QString output;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(*saved, {}, &available, &output)) << output.toStdString();

    const auto reread = KWPDFDocument::initWithData(*saved);
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->pageCount(), 3);
    for (int p = 0; p < 3; ++p) {
        auto page = reread->pageAtIndex(p);
        page->prepareForSelection();
        EXPECT_FALSE(squeezed(page->pageString()).contains(word)) << page->pageString().toStdString();
        bool poppler = false, mutool = false;
        const QString popplerText = ledrintest::textWithPoppler(*saved, p + 1, &poppler);
        if (poppler) {
            EXPECT_FALSE(squeezed(popplerText).contains(word)) << popplerText.toStdString();
            EXPECT_TRUE(popplerText.contains("Plain")) << popplerText.toStdString();
        }
        const QString mutoolText = ledrintest::textWithMutool(*saved, p + 1, &mutool);
        if (mutool) {
            EXPECT_FALSE(squeezed(mutoolText).contains(word)) << mutoolText.toStdString();
        }
    }
    const QByteArray all = decompressed(*saved);
    if (!all.isNull()) {
        EXPECT_TRUE(all.contains("Plain"));
        for (const QByteArray &needle : {word.toLatin1(), word.toLatin1().toHex(), utf16Hex(word),
                                         QByteArray(reinterpret_cast<const char *>(word.utf16()), word.size() * 2)})
            EXPECT_FALSE(all.toLower().contains(needle.toLower()))
                << needle.toStdString() << " in "
                << all.mid(std::max<qsizetype>(0, all.toLower().indexOf(needle.toLower()) - 300), 600).toStdString();
    }
}

TEST(ContentTextTest, UndoRestoresTheContentByteForByteAndRedoRepeatsIt)
{
    viewtest::resetViewPreferences();
    Fixture f(wordEverywhere(QStringLiteral("Zebra")));
    ASSERT_TRUE(f.document());
    const RZPDFPagePtr page = f.page(0);
    const QByteArray before = contentFingerprint(*page);
    const size_t objectsBefore = page->imprints().size();
    platform::UndoManager *undo = f.document()->undoManager();
    struct Case {
        int operation;
        QString replacement;
        size_t added;
    };
    // The picture under the hidden word is painted by the redactions, the
    // text objects replace whole lines.
    for (const Case &c : {Case{ContentText::BlackBox, {}, 1}, Case{ContentText::WhiteBox, {}, 0},
                          Case{ContentText::Correct, {}, 1}, Case{ContentText::Replace, QStringLiteral("Lion"), 1}}) {
        SCOPED_TRACE(c.operation);
        const int at = int(f.text(0).indexOf("Zebra scan"));
        ASSERT_GE(at, 0);
        f.select(0, at, at + 4);
        ASSERT_TRUE(f.commands().correctText(c.operation, c.replacement));
        const QByteArray changed = contentFingerprint(*page);
        EXPECT_NE(changed, before);
        EXPECT_EQ(page->imprints().size(), objectsBefore + c.added);
        EXPECT_FALSE(f.text(0).contains("Zebra scan"));
        undo->undo();
        EXPECT_EQ(contentFingerprint(*page), before);
        EXPECT_EQ(page->imprints().size(), objectsBefore);
        EXPECT_TRUE(f.text(0).contains("Hidden Zebra scan"));
        undo->redo();
        EXPECT_EQ(contentFingerprint(*page), changed);
        EXPECT_EQ(page->imprints().size(), objectsBefore + c.added);
        undo->undo();
        EXPECT_EQ(contentFingerprint(*page), before);
    }
}

TEST(ContentTextTest, CorrectingMakesOneTextObjectPerColumnWithTheSelectionInIt)
{
    viewtest::resetViewPreferences();
    auto line = [](const QByteArray &text, int x, int y) {
        return "BT /F1 12 Tf " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Td (" + text + ") Tj ET\n";
    };
    PdfFixtureBuilder::Page p;
    p.content = line("First line here", 72, 700) + line("Second line here", 72, 684) + line("Third line here", 72, 668)
        + line("Next column top", 340, 700);
    Fixture f(PdfFixtureBuilder().addPage(p).data());
    ASSERT_TRUE(f.document());
    const QString text = f.text(0);
    const int from = int(text.indexOf("line here")), to = int(text.indexOf("column")) + 5;
    ASSERT_GT(to, from);
    f.select(0, from, to);
    ASSERT_TRUE(f.commands().correctText(ContentText::Correct));
    const auto record = f.commands().lastRecord();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->imprints.size(), 2u);
    auto first = std::dynamic_pointer_cast<RZPDFTextImprint>(record->imprints[0]);
    auto second = std::dynamic_pointer_cast<RZPDFTextImprint>(record->imprints[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->textStorage()->toPlainText(), "First line here\nSecond line here\nThird line here");
    EXPECT_EQ(second->textStorage()->toPlainText(), "Next column top");
    EXPECT_EQ(record->selectRange.location, 6);
    EXPECT_EQ(record->correctRange.length, to - from + 1);
    EXPECT_TRUE(f.text(0).trimmed().isEmpty()) << f.text(0).toStdString();

    // Two characters are two; a caret alone or an unset selection is nothing.
    f.document()->undoManager()->undo();
    f.select(0, 0, 1);
    ASSERT_TRUE(f.commands().correctText(ContentText::BlackBox));
    EXPECT_EQ(f.commands().lastRecord()->correctRange.length, 2);
    EXPECT_TRUE(f.text(0).startsWith("rst")) << f.text(0).toStdString();
    const auto last = f.commands().lastRecord();
    for (const auto &[a, b] : {std::pair{3, 3}, std::pair{-1, -1}}) {
        f.view()->setTextSelection(a < 0 ? -1 : 0, a, b < 0 ? -1 : 0, b);
        EXPECT_FALSE(f.commands().correctText(ContentText::BlackBox));
        EXPECT_EQ(f.commands().lastRecord(), last);
    }
}
