// One edit of every hit of a word in a file of many pages: run in steps
// with progress, one undo step, cancel leaving the file as it was.
#include "EditsTestSupport.h"

#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFTextHitsEdit.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UndoManager.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"

#include <QRegularExpression>
#include <QTextDocument>

#include <gtest/gtest.h>

using ledrin::RedactStyle;

using namespace editstest;
using ledrintest::PdfFixtureBuilder;

namespace {

const QString hitWord = QStringLiteral("gamma");

// 5 pages of 44 lines of 10 words, every other one the word: 1100 hits.
std::unique_ptr<RZPDFDocument> manyHits()
{
    return open(linesOfWords(5, 44, 10, 2, hitWord));
}

std::vector<RZPDFTextHitsEdit::PageHits> hitsOf(RZPDFDocument &document)
{
    std::vector<RZPDFTextHitsEdit::PageHits> pages;
    for (int p = 0; p < document.pageCount(); ++p)
        pages.push_back({p, rangesOf(document, p, hitWord), std::make_shared<const QString>(pageText(document, p))});
    return pages;
}

// The file's objects normalized, a page's annotation list left empty by the
// removal of its last annotation read as none (the offsets table left out,
// as it moves with it).
QByteArray withoutEmptyAnnots(const QByteArray &pdf)
{
    QString objects = QString::fromLatin1(normalized(pdf));
    objects.truncate(objects.lastIndexOf(QStringLiteral("\nxref\n")));
    return objects.remove(QRegularExpression(QStringLiteral("\\n *\\/Annots \\[\\s*\\]"))).toLatin1();
}

int hitCount(const std::vector<RZPDFTextHitsEdit::PageHits> &pages)
{
    int n = 0;
    for (const auto &page : pages)
        n += int(page.ranges.size());
    return n;
}

} // namespace

TEST(TextHitsEditTest, RedactAllIsOneUndoStepWithProgress)
{
    const auto document = manyHits();
    ASSERT_TRUE(document);
    const QByteArray original = saved(*document);
    auto pages = hitsOf(*document);
    ASSERT_EQ(hitCount(pages), 1100);
    RZPDFTextHitsEdit edit(*document, RZPDFTextHitsEdit::Action::Redact, pages);
    ASSERT_EQ(edit.total(), 5);
    std::vector<int> progress;
    while (edit.step(0))
        progress.push_back(edit.done());
    progress.push_back(edit.done());
    // Each page in two steps: its change computed, then made.
    EXPECT_EQ(progress, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5}));
    // Nothing is registered or marked edited before the end.
    platform::UndoManager *undo = document->undoManager();
    EXPECT_FALSE(undo->canUndo());
    ASSERT_TRUE(edit.commit(QStringLiteral("Redact All")));
    EXPECT_EQ(edit.acted(), 1100);
    EXPECT_EQ(undo->undoActionName(), "Redact All");
    EXPECT_TRUE(document->isDocumentEdited());

    const QByteArray file = saved(*document);
    bool available = false;
    QString output;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(file, {}, &available, &output)) << output.toStdString();
    ASSERT_TRUE(available) << "qpdf is missing";
    EXPECT_FALSE(decompressed(file).contains(hitWord.toLatin1()));
    for (int p = 0; p < 5; ++p) {
        const QString text = ledrintest::textWithPoppler(file, p + 1, &available);
        ASSERT_TRUE(available) << "pdftotext is missing";
        EXPECT_FALSE(text.contains(hitWord)) << p;
        EXPECT_TRUE(text.contains("alpha")) << p;
        EXPECT_FALSE(pageText(*document, p).contains(hitWord));
    }

    // One undo: every page back, byte for byte; one redo: all again.
    undo->undo();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(normalized(saved(*document)), normalized(original));
    EXPECT_FALSE(document->isDocumentEdited());
    undo->redo();
    EXPECT_EQ(normalized(saved(*document)), normalized(file));
}

// Redacting every hit of the document ends by looking at every page again
// for what stays: that end goes a page a step too, and an edit committed
// before its end ran still tells the same.
TEST(TextHitsEditTest, TheEndOfAWholeDocumentRedactionGoesInStepsAndSaysWhatStays)
{
    for (const bool throughTheEnd : {true, false}) {
        SCOPED_TRACE(throughTheEnd);
        const auto document = manyHits();
        ASSERT_TRUE(document);
        auto pages = hitsOf(*document);
        // Page 3 has no hits listed (its annotations are still looked at);
        // page 1 has only its first, and keeps the others.
        pages.erase(pages.begin() + 3);
        pages[1].ranges.resize(1);
        RZPDFTextHitsEdit edit(*document, RZPDFTextHitsEdit::Action::Redact, pages);
        edit.setRelocator([](const QString &text) {
            std::vector<RZPDFTextHitsEdit::Range> found;
            for (qsizetype at = text.indexOf(hitWord); at >= 0; at = text.indexOf(hitWord, at + 1))
                found.push_back({int(at), int(hitWord.size())});
            return found;
        });
        edit.setWholeDocument(true);
        // 4 pages, then the end: the annotations of the page without hits,
        // the document's texts, the 4 pages read again, the objects, the
        // file a save would write.
        ASSERT_EQ(edit.total(), 4 + 1 + 1 + 4 + 1 + 1);
        int steps = 0;
        while (edit.done() < (throughTheEnd ? edit.total() : 4)) {
            const int before = edit.done();
            edit.step(0);
            ASSERT_LE(edit.done(), before + 1) << "more than one step at once";
            ++steps;
        }
        EXPECT_EQ(steps, throughTheEnd ? 8 + 8 : 8);
        ASSERT_TRUE(edit.commit(QStringLiteral("Redact All")));
        // Page 3, whose hits were not listed, holds them still: the file a
        // save would write names the stream that draws them.
        const auto content = document->pageAtIndex(3)->pdfPage()->pageContent();
        ASSERT_EQ(content->streams.size(), 1u);
        EXPECT_EQ(edit.left(), (QStringList{QStringLiteral("219 hits in the page text"),
                                            QStringLiteral("the data of object %1").arg(content->streams[0].objectNumber)}));
        EXPECT_EQ(pageText(*document, 0).count(hitWord), 0);
        EXPECT_EQ(pageText(*document, 1).count(hitWord), 219);
    }
}

TEST(TextHitsEditTest, CancelLeavesTheFileAsItWas)
{
    const auto document = manyHits();
    ASSERT_TRUE(document);
    const QByteArray original = saved(*document);
    RZPDFTextHitsEdit edit(*document, RZPDFTextHitsEdit::Action::Redact, hitsOf(*document));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(edit.step(0));
    EXPECT_FALSE(pageText(*document, 1).contains(hitWord));
    edit.cancel();
    EXPECT_FALSE(edit.step(0));
    EXPECT_FALSE(edit.commit(QStringLiteral("Redact All")));
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(pageText(*document, 1).contains(hitWord));
    EXPECT_EQ(normalized(saved(*document)), normalized(original));
}

TEST(TextHitsEditTest, APageChangedSinceTheHitsWereFoundIsLocatedAgain)
{
    const auto document = manyHits();
    ASSERT_TRUE(document);
    auto pages = hitsOf(*document);
    // An edit after the search moved page 0's text: its hits are elsewhere now.
    ASSERT_TRUE(RZPDFPageTextEdit(*document).redact(document->pageAtIndex(0), {{0, 5}}, RedactStyle::WhiteBox));
    ASSERT_NE(pageText(*document, 0), *pages[0].text);
    for (const bool relocating : {false, true}) {
        SCOPED_TRACE(relocating);
        RZPDFTextHitsEdit edit(*document, RZPDFTextHitsEdit::Action::Redact, pages);
        if (relocating)
            edit.setRelocator([&](const QString &) { return rangesOf(*document, 0, hitWord); });
        while (edit.step(0)) {
        }
        // Without a way to find them again, the changed page is left alone
        // rather than hit in the wrong places.
        EXPECT_EQ(pageText(*document, 0).count(hitWord), relocating ? 0 : 220);
        const QString other = pageText(*document, 1);
        EXPECT_EQ(other.count(hitWord), 0);
        EXPECT_EQ(other.count("alpha"), pages[1].text->count("alpha"));
        edit.cancel();
    }
}

TEST(TextHitsEditTest, ReplaceAllChangesPageTextAndTextObjectsInOneStep)
{
    const auto document = open(linesOfWords(1, 4, 10, 2, hitWord));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    QTextDocument storage;
    storage.setPlainText(QStringLiteral("a gamma in a box, gamma again"));
    const auto box = RZPDFTextImprint::imprintWithTextStorage(&storage, page.get());
    ASSERT_TRUE(box);
    page->addImprintsFromArray({box});
    const auto pages = hitsOf(*document);
    ASSERT_EQ(hitCount(pages), 20);
    RZPDFTextHitsEdit edit(*document, RZPDFTextHitsEdit::Action::Replace, pages, {{box, {{2, 5}, {18, 5}}}});
    edit.setReplacement(QStringLiteral("iota"));
    while (edit.step(0)) {
    }
    ASSERT_TRUE(edit.commit(QStringLiteral("Replace All")));
    EXPECT_EQ(edit.acted(), 22);
    EXPECT_EQ(box->textStorage()->toPlainText(), QStringLiteral("a iota in a box, iota again"));
    // The lines holding hits became text objects with the word replaced.
    QString objects;
    for (const RZPDFImprintPtr &imprint : page->imprints())
        if (auto text = std::dynamic_pointer_cast<RZPDFTextImprint>(imprint); text && text != box)
            objects += text->textStorage()->toPlainText();
    EXPECT_EQ(objects.count(QStringLiteral("iota")), 20);
    EXPECT_FALSE(objects.contains(hitWord));
    EXPECT_FALSE(pageText(*document, 0).contains(hitWord));
    bool available = false;
    const QByteArray file = saved(*document);
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(file, {}, &available));
    const QString read = ledrintest::textWithPoppler(file, 1, &available);
    ASSERT_TRUE(available) << "pdftotext is missing";
    EXPECT_FALSE(read.contains(hitWord));

    document->undoManager()->undo();
    EXPECT_EQ(box->textStorage()->toPlainText(), QStringLiteral("a gamma in a box, gamma again"));
    EXPECT_EQ(page->imprints().size(), 1u);
    EXPECT_EQ(pageText(*document, 0), *pages[0].text);
    document->undoManager()->redo();
    EXPECT_EQ(box->textStorage()->toPlainText(), QStringLiteral("a iota in a box, iota again"));
    EXPECT_FALSE(pageText(*document, 0).contains(hitWord));
}

TEST(TextHitsEditTest, HighlightAllMarksEachHitInOneUndoStepOrNothingWhenCancelled)
{
    // 3 pages of 4 lines of 10 words, every other one the word: 60 hits.
    const auto document = open(linesOfWords(3, 4, 10, 2, hitWord));
    ASSERT_TRUE(document);
    const QByteArray original = saved(*document);
    const auto pages = hitsOf(*document);
    ASSERT_EQ(hitCount(pages), 60);
    const QColor color(40, 200, 90);
    const auto markups = [&](int p) {
        QStringList texts;
        for (const RZPDFImprintPtr &imprint : document->pageAtIndex(p)->imprints())
            if (imprint->kind() == RZPDFImprint::Kind::AnnotationMarkup) {
                EXPECT_EQ(imprint->color(), color);
                texts << imprint->displayStringRep();
            }
        return texts;
    };

    {
        // Cancelled half way: every page as it was, nothing to undo.
        RZPDFTextHitsEdit edit(*document, RZPDFTextHitsEdit::Action::Highlight, pages);
        edit.setColor(color);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(edit.step(0));
        EXPECT_EQ(markups(0).size(), 20);
        edit.cancel();
        EXPECT_FALSE(edit.commit(QStringLiteral("Highlight All")));
        for (int p = 0; p < 3; ++p)
            EXPECT_TRUE(markups(p).isEmpty()) << p;
        EXPECT_FALSE(document->undoManager()->canUndo());
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(withoutEmptyAnnots(saved(*document)), withoutEmptyAnnots(original));
    }

    RZPDFTextHitsEdit edit(*document, RZPDFTextHitsEdit::Action::Highlight, pages);
    edit.setColor(color);
    while (edit.step(0)) {
    }
    platform::UndoManager *undo = document->undoManager();
    EXPECT_FALSE(undo->canUndo());
    ASSERT_TRUE(edit.commit(QStringLiteral("Highlight All")));
    EXPECT_EQ(edit.acted(), 60);
    EXPECT_EQ(undo->undoActionName(), "Highlight All");
    // One markup per hit, over exactly the hit's characters; the text stays.
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(markups(p), QStringList(20, hitWord)) << p;
        EXPECT_EQ(pageText(*document, p), *pages[size_t(p)].text);
    }
    const QByteArray file = saved(*document);
    bool available = false;
    QString output;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(file, {}, &available, &output)) << output.toStdString();
    ASSERT_TRUE(available) << "qpdf is missing";
    EXPECT_EQ(decompressed(file).count("/Subtype /Highlight"), 60);

    undo->undo();
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(markups(p).isEmpty()) << p;
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(withoutEmptyAnnots(saved(*document)), withoutEmptyAnnots(original));
    undo->redo();
    EXPECT_EQ(markups(2), QStringList(20, hitWord));
    EXPECT_EQ(decompressed(saved(*document)).count("/Subtype /Highlight"), 60);
}
