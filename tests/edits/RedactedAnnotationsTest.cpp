// Redacting a word that annotations made by another program also hold:
// the word is left nowhere a reader can find it (page text, annotation
// dictionaries, appearances, any stream), the rest stays, and undo puts
// every annotation back with its text.
#include "EditsTestSupport.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFTextHitsEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

using ledrin::RedactStyle;

using namespace editstest;
using ledrintest::PdfFixtureBuilder;

namespace {

const QString word = QStringLiteral("Zebra");

QByteArray notesOverTheWord(bool elsewhere)
{
    bool available = false;
    const QByteArray pdf = ledrintest::wordUnderNotesMadeByMutool(word, elsewhere, &available);
    EXPECT_TRUE(available) << "mutool is missing";
    return pdf;
}

// The subtypes of the page's annotations, in page order.
QStringList annotationsOf(RZPDFPage &page)
{
    QStringList kinds;
    for (const RZPDFImprintPtr &imprint : page.imprints())
        if (const auto engine = std::dynamic_pointer_cast<KWPDFAnnotation>(imprint->pdfImprint()))
            kinds << engine->subtype();
    return kinds;
}

// Where a reader still finds the word in the file; empty when nowhere.
std::string whereTheWordIs(const QByteArray &file)
{
    bool poppler = false, mutool = false, shown = false;
    const QString popplerText = ledrintest::textWithPoppler(file, 1, &poppler);
    if (!poppler)
        return "pdftotext is missing";
    if (squeezed(popplerText).contains(word))
        return "pdftotext: " + popplerText.toStdString();
    const QString mutoolText = ledrintest::textWithMutool(file, 1, &mutool);
    if (!mutool)
        return "mutool is missing";
    if (squeezed(mutoolText).contains(word))
        return "mutool draw: " + mutoolText.toStdString();
    const QByteArray annotations = ledrintest::annotationsWithMutool(file, &shown);
    if (!shown || annotations.isEmpty())
        return "the annotations could not be read";
    if (annotations.contains(word.toLatin1()))
        return "the annotations: " + annotations.toStdString();
    const QByteArray all = decompressed(file).toLower();
    if (all.isEmpty())
        return "qpdf could not read the file";
    for (const QByteArray &needle : {word.toLatin1(), word.toLatin1().toHex(), ledrintest::RawPdfBuilder::utf16Hex(word),
                                     QByteArray(reinterpret_cast<const char *>(word.utf16()), word.size() * 2)})
        if (all.contains(needle.toLower()))
            return "a stream or object: " + needle.toStdString();
    return {};
}

void expectSoundFile(const QByteArray &file)
{
    bool available = false;
    QString output;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(file, {}, &available, &output)) << output.toStdString();
    ASSERT_TRUE(available) << "qpdf is missing";
}

// Each text is an annotation's again, as MuPDF reads the file.
void expectTextsOf(const QByteArray &file, const QList<QByteArray> &texts)
{
    const QByteArray annotations = ledrintest::annotationsWithMutool(file);
    for (const QByteArray &text : texts)
        EXPECT_TRUE(annotations.contains(text)) << text.toStdString() << "\n" << annotations.toStdString();
}

} // namespace

TEST(RedactedAnnotationsTest, RectangleRedactionTakesTheAnnotationsOverTheWordAway)
{
    const auto document = open(notesOverTheWord(false));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QStringList before = annotationsOf(*page);
    ASSERT_EQ(before, QStringList({"FreeText", "Text", "Square", "Circle"}));
    const QByteArray original = saved(*document);
    ASSERT_FALSE(whereTheWordIs(original).empty());

    const auto ranges = rangesOf(*document, 0, word);
    ASSERT_EQ(ranges.size(), 1u) << pageText(*document, 0).toStdString();
    const RZPDFPage::EnginePage engine = page->pdfPage();
    const QRectF box = (engine->characterBounds(ranges[0].location) | engine->characterBounds(ranges[0].end() - 1))
                           .adjusted(-1, -1, 1, 1);
    ASSERT_TRUE(RZPDFPageTextEdit(*document).redactRectangle(page, box, ranges, RedactStyle::BlackBox));
    // The notes over the word went (the note's popup with it); the one far
    // from it stays.
    EXPECT_EQ(annotationsOf(*page), QStringList({"Circle"}));

    const QByteArray file = saved(*document);
    expectSoundFile(file);
    EXPECT_EQ(whereTheWordIs(file), "");
    EXPECT_TRUE(ledrintest::annotationsWithMutool(file).contains("Keep me"));

    // Undo brings every annotation back in its place with its text.
    platform::UndoManager *undo = document->undoManager();
    undo->undo();
    EXPECT_EQ(annotationsOf(*page), before);
    expectTextsOf(saved(*document), {"Free Zebra box", "Note Zebra", "Square Zebra", "Keep me"});
    undo->redo();
    EXPECT_EQ(annotationsOf(*page), QStringList({"Circle"}));
    EXPECT_EQ(whereTheWordIs(saved(*document)), "");
}

TEST(RedactedAnnotationsTest, RedactingEveryHitTakesTheWordOutOfTheAnnotationTexts)
{
    const auto document = open(notesOverTheWord(true));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QStringList before = annotationsOf(*page);
    ASSERT_EQ(before, QStringList({"FreeText", "Text", "Square", "Circle", "FreeText", "Highlight", "Text"}));
    const QByteArray original = saved(*document);

    // The hits as the search lists them: the page's own text and the
    // objects whose text it searches.
    std::vector<RZPDFTextHitsEdit::PageHits> pages{
        {0, rangesOf(*document, 0, word), std::make_shared<const QString>(pageText(*document, 0))}};
    std::vector<RZPDFTextHitsEdit::ObjectHits> objects;
    for (const RZPDFImprintPtr &imprint : page->imprints()) {
        std::vector<RZPDFTextHitsEdit::Range> ranges;
        for (const auto &[at, text] : imprint->search(word))
            ranges.push_back({at, int(word.size())});
        if (!ranges.empty())
            objects.push_back({imprint, ranges});
    }
    ASSERT_EQ(pages[0].ranges.size(), 1u);
    ASSERT_FALSE(objects.empty());
    RZPDFTextHitsEdit edit(*document, RZPDFTextHitsEdit::Action::Redact, pages, objects);
    edit.setRelocator([](const QString &text) {
        std::vector<RZPDFTextHitsEdit::Range> found;
        for (qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(word, at + word.size(), Qt::CaseInsensitive))
            found.push_back({int(at), int(word.size())});
        return found;
    });
    while (edit.step(0)) {
    }
    ASSERT_TRUE(edit.commit(QStringLiteral("Redact All")));

    // Over the word the notes went; elsewhere only the word left their texts.
    EXPECT_EQ(annotationsOf(*page), QStringList({"Circle", "FreeText", "Highlight", "Text"}));
    const QByteArray file = saved(*document);
    expectSoundFile(file);
    EXPECT_EQ(whereTheWordIs(file), "");
    const QByteArray annotations = ledrintest::annotationsWithMutool(file);
    for (const char *kept : {"Keep me", "Far  text", "Mark ", "Far note "})
        EXPECT_TRUE(annotations.contains(kept)) << kept << "\n" << annotations.toStdString();
    bool mutool = false;
    EXPECT_TRUE(ledrintest::textWithMutool(file, 1, &mutool).contains("Far  text"));

    // One undo puts back every annotation and every text.
    platform::UndoManager *undo = document->undoManager();
    undo->undo();
    EXPECT_EQ(annotationsOf(*page), before);
    expectTextsOf(saved(*document), {"Free Zebra box", "Note Zebra", "Square Zebra", "Keep me", "Far Zebra text",
                                      "Mark Zebra", "Far note Zebra"});
    undo->redo();
    EXPECT_EQ(annotationsOf(*page), QStringList({"Circle", "FreeText", "Highlight", "Text"}));
    EXPECT_EQ(whereTheWordIs(saved(*document)), "");
}
