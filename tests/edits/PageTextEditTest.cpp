// Correcting, replacing and redacting a page's own text with plain values,
// no view: redacted words survive nowhere in the saved file (any reader,
// any stream), pictures under them are painted, undo puts the page content
// back byte for byte and redo repeats it.
#include "EditsTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFReplacementFaces.h"
#include "model/edits/RZPDFTextHitsEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PaintedPdf.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextDocument>

#include <map>

#include <gtest/gtest.h>

using ledrin::RedactStyle;

using namespace editstest;
using ledrintest::PdfFixtureBuilder;
using Kind = RZPDFPageTextEdit::Kind;

namespace {

int strokeCount(RZPDFPage &page)
{
    int boxes = 0;
    for (const RZPDFImprintPtr &imprint : page.imprints())
        boxes += imprint->kind() == RZPDFImprint::Kind::Stroke;
    return boxes;
}

std::vector<std::shared_ptr<RZPDFStrokeImprint>> boxesOf(RZPDFPage &page)
{
    std::vector<std::shared_ptr<RZPDFStrokeImprint>> boxes;
    for (const RZPDFImprintPtr &imprint : page.imprints())
        if (auto box = std::dynamic_pointer_cast<RZPDFStrokeImprint>(imprint))
            boxes.push_back(box);
    return boxes;
}

testing::AssertionResult sameRect(const QRectF &actual, const QRectF &expected)
{
    const QRectF d(actual.topLeft() - expected.topLeft(), actual.size() - expected.size());
    if (std::abs(d.x()) < 0.001 && std::abs(d.y()) < 0.001 && std::abs(d.width()) < 0.001
        && std::abs(d.height()) < 0.001)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ", " << actual.width() << ", "
                                       << actual.height() << ") instead of (" << expected.x() << ", " << expected.y()
                                       << ", " << expected.width() << ", " << expected.height() << ")";
}

} // namespace

// Redaction boxes of one style differ only in their place: a saved page
// holds their private dictionary once, drawing it where each box stands.
// Reopened, each is an object of its own with its own rectangle, and one
// moved or recoloured after reopening leaves the others as they were. On
// turned and cropped pages the boxes may be stored each on its own; they
// come back the same.
TEST(PageTextEditTest, BoxesOfOneStyleAreStoredOnceAndComeBackEachOnItsOwn)
{
    const QString word = QStringLiteral("Zebra");
    PdfFixtureBuilder::Page turned, cropped;
    for (int l = 0; l < 4; ++l) {
        const QString line = QStringLiteral("alpha Zebra beta Zebra gamma");
        turned.content += PdfFixtureBuilder::textOp(line, 72, 700 - l * 40, 12);
        cropped.content += PdfFixtureBuilder::textOp(line, 200, 500 - l * 40, 12);
    }
    turned.rotate = 90;
    cropped.cropBox = QRectF(100, 150, 400, 500);
    const struct {
        const char *name;
        QByteArray pdf;
        bool storedOnce;
    } cases[] = {
        {"plain", linesOfWords(1, 6, 5, 3, word), true},
        {"turned", PdfFixtureBuilder().addPage(turned).data(), false},
        {"cropped", PdfFixtureBuilder().addPage(cropped).data(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = open(c.pdf);
        ASSERT_TRUE(document);
        const auto ranges = rangesOf(*document, 0, word);
        ASSERT_GE(ranges.size(), 8u);
        ASSERT_TRUE(RZPDFPageTextEdit(*document).redact(document->pageAtIndex(0), ranges, RedactStyle::BlackBox));
        std::vector<QRectF> placed;
        for (const auto &box : boxesOf(*document->pageAtIndex(0)))
            placed.push_back(box->bounds());
        ASSERT_EQ(placed.size(), ranges.size());

        const QByteArray file = saved(*document);
        bool available = false;
        QString report;
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(file, {}, &available, &report)) << report.toStdString();
        ASSERT_TRUE(available) << "qpdf is missing";
        if (c.storedOnce) {
            EXPECT_EQ(decompressed(file).count("/RZEditor"), 1);
        }

        const auto reopened = open(file);
        ASSERT_TRUE(reopened);
        auto boxes = boxesOf(*reopened->pageAtIndex(0));
        ASSERT_EQ(boxes.size(), placed.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(sameRect(boxes[i]->bounds(), placed[i]));
            EXPECT_EQ(boxes[i]->fillColor(), QColor(Qt::black));
            EXPECT_EQ(boxes[i]->strokeWidthF(), 0.0f);
        }
        // Saved unchanged, the file holds the boxes as before.
        if (c.storedOnce) {
            EXPECT_EQ(decompressed(saved(*reopened)).count("/RZEditor"), 1);
        }

        // One box moved, another recoloured: each drawn anew, each is
        // stored on its own; the others stay as they were.
        boxes[0]->transform(QTransform::fromTranslate(5, -30));
        boxes[1]->setFillColor(Qt::white);
        const QByteArray edited = saved(*reopened);
        if (c.storedOnce) {
            EXPECT_EQ(decompressed(edited).count("/RZEditor"), 3);
        }
        const auto third = open(edited);
        ASSERT_TRUE(third);
        const auto after = boxesOf(*third->pageAtIndex(0));
        ASSERT_EQ(after.size(), placed.size());
        EXPECT_TRUE(sameRect(after[0]->bounds(), placed[0].translated(5, -30)));
        EXPECT_EQ(after[1]->fillColor(), QColor(Qt::white));
        for (size_t i = 1; i < after.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(sameRect(after[i]->bounds(), placed[i]));
            if (i > 1) {
                EXPECT_EQ(after[i]->fillColor(), QColor(Qt::black));
            }
        }
    }
}

TEST(PageTextEditTest, RedactedWordIsNowhereInTheSavedFile)
{
    const QString word = QStringLiteral("Zebra");
    const auto document = open(wordEverywhere(word));
    ASSERT_TRUE(document);
    const QByteArray original = saved(*document);
    const QImage pictureBefore = document->pageAtIndex(0)->pdfPage()->images().front()->image();
    RZPDFPageTextEdit edit(*document);
    for (int p = 0; p < 3; ++p) {
        const auto ranges = rangesOf(*document, p, word);
        ASSERT_EQ(ranges.size(), 4u) << pageText(*document, p).toStdString();
        ASSERT_TRUE(edit.redact(document->pageAtIndex(p), ranges, RedactStyle::BlackBox)) << "page " << p;
    }
    for (int p = 0; p < 3; ++p) {
        const QString after = pageText(*document, p);
        EXPECT_FALSE(squeezed(after).contains(word)) << after.toStdString();
        // Only the word went: its neighbours stay where they were.
        for (const char *kept : {"Plain", "Framed", "Hidden"})
            EXPECT_TRUE(after.contains(kept)) << after.toStdString();
        // Four black boxes on each page.
        EXPECT_EQ(strokeCount(*document->pageAtIndex(p)), 4) << "page " << p;
    }
    // The grey picture under the invisible word is painted black there and
    // nowhere else.
    const QImage picture =
        document->pageAtIndex(0)->pdfPage()->images().front()->image().convertToFormat(QImage::Format_Grayscale8);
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

    const QByteArray file = saved(*document);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(file.count("%%EOF"), 1);
    EXPECT_FALSE(file.contains(word.toLatin1()));
    bool available = false;
    QString output;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(file, {}, &available, &output)) << output.toStdString();
    ASSERT_TRUE(available) << "qpdf is missing";
    for (int p = 0; p < 3; ++p) {
        bool poppler = false, mutool = false;
        const QString popplerText = ledrintest::textWithPoppler(file, p + 1, &poppler);
        ASSERT_TRUE(poppler) << "pdftotext is missing";
        EXPECT_FALSE(squeezed(popplerText).contains(word)) << popplerText.toStdString();
        EXPECT_TRUE(popplerText.contains("Plain")) << popplerText.toStdString();
        const QString mutoolText = ledrintest::textWithMutool(file, p + 1, &mutool);
        ASSERT_TRUE(mutool) << "mutool is missing";
        EXPECT_FALSE(squeezed(mutoolText).contains(word)) << mutoolText.toStdString();
    }
    const QByteArray all = decompressed(file).toLower();
    ASSERT_FALSE(all.isNull());
    EXPECT_TRUE(all.contains("plain"));
    for (const QByteArray &needle : {word.toLatin1(), word.toLatin1().toHex(), ledrintest::RawPdfBuilder::utf16Hex(word),
                                     QByteArray(reinterpret_cast<const char *>(word.utf16()), word.size() * 2)})
        EXPECT_FALSE(all.contains(needle.toLower())) << needle.toStdString();

    // Three undos give back the file as it was, byte for byte; redo repeats.
    platform::UndoManager *undo = document->undoManager();
    for (int i = 0; i < 3; ++i)
        undo->undo();
    EXPECT_EQ(normalized(saved(*document)), normalized(original));
    for (int i = 0; i < 3; ++i)
        undo->redo();
    EXPECT_EQ(normalized(saved(*document)), normalized(file));
}

TEST(PageTextEditTest, EveryCharacterOfTheRangeGoesAndItsPlaceIsCoveredToTheLastLetter)
{
    const QString word = QStringLiteral("Zebra");
    struct Row {
        RedactStyle style;
        const char *what;
        // What is left where a letter was, in the picture and in a render.
        std::function<bool(int grey)> covered;
    };
    const Row rows[] = {
        {RedactStyle::BlackBox, "black box", [](int grey) { return grey < 40; }},
        {RedactStyle::WhiteBox, "white box", [](int grey) { return grey > 215; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const auto document = open(wordEverywhere(word));
        ASSERT_TRUE(document);
        const auto engine = document->pageAtIndex(0)->pdfPage();
        const QString before = pageText(*document, 0);
        const auto ranges = rangesOf(*document, 0, word);
        ASSERT_EQ(ranges.size(), 4u);
        // The glyph boxes of every redacted character, and the text that
        // must be left: the page's without exactly those characters.
        std::vector<QRectF> glyphs;
        QString expected = before;
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
            for (int i = it->location; i < it->location + it->length; ++i)
                if (!before.at(i).isSpace())
                    glyphs.push_back(engine->characterBounds(i));
            expected.remove(it->location, it->length);
        }
        ASSERT_EQ(glyphs.size(), 4u * word.size());
        ASSERT_TRUE(RZPDFPageTextEdit(*document).redact(document->pageAtIndex(0), ranges, row.style));
        EXPECT_EQ(squeezed(pageText(*document, 0)), squeezed(expected));

        // Each glyph lies inside a box of the redaction (a black box is an
        // object of the page; a white one leaves nothing but paint).
        if (row.style == RedactStyle::BlackBox) {
            for (const QRectF &glyph : glyphs) {
                bool inside = false;
                for (const RZPDFImprintPtr &imprint : document->pageAtIndex(0)->imprints())
                    inside = inside || (imprint->kind() == RZPDFImprint::Kind::Stroke
                                        && imprint->bounds().adjusted(-0.01, -0.01, 0.01, 0.01).contains(glyph));
                EXPECT_TRUE(inside) << "glyph at " << glyph.x() << "," << glyph.y();
            }
        }
        // Another reader's render shows no trace of any letter, the last
        // included: every pixel inside its glyph box is covered.
        bool available = false;
        const QImage render = ledrintest::renderWithMutool(saved(*document), 1, &available)
                                  .convertToFormat(QImage::Format_Grayscale8);
        ASSERT_TRUE(available) << "mutool is missing";
        ASSERT_FALSE(render.isNull());
        for (const QRectF &glyph : glyphs) {
            const QRect pixels = QRectF(glyph.left(), 792 - glyph.bottom(), glyph.width(), glyph.height())
                                     .toAlignedRect()
                                     .adjusted(1, 1, -1, -1);
            int uncovered = 0;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    uncovered += !row.covered(qGray(render.pixel(x, y)));
            EXPECT_EQ(uncovered, 0) << "glyph at " << glyph.x() << "," << glyph.y();
        }
        // The grey picture under the invisible word is painted over.
        const QImage picture = engine->images().front()->image().convertToFormat(QImage::Format_Grayscale8);
        int painted = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                painted += row.covered(qGray(picture.pixel(x, y)));
        EXPECT_GT(painted, 0);
    }
}

TEST(PageTextEditTest, APictureTheUserPlacedOverTheWordIsPaintedAndUndoGivesItBack)
{
    const auto document = open(PdfFixtureBuilder().addTextPage(QStringLiteral("Plain Zebra text")).data());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const auto ranges = rangesOf(*document, 0, QStringLiteral("Zebra"));
    ASSERT_EQ(ranges.size(), 1u);
    QRectF word;
    for (int i = ranges[0].location; i < ranges[0].end(); ++i)
        word |= page->pdfPage()->characterBounds(i);
    // A grey picture placed over the word and beyond it, as an inserted image.
    QImage grey(int(word.width()) + 40, int(word.height()) + 20, QImage::Format_RGB32);
    grey.fill(QColor(0xA0, 0xA0, 0xA0));
    const RZPDFImprintPtr picture = RZPDFImprint::imprintWithImageRep(grey, page.get());
    ASSERT_TRUE(picture && page->insertImprint(picture, int(page->imprints().size())));
    const QRectF placed = word.adjusted(-20, -10, 20, 10);
    picture->setRectControlPointsOrigin(placed.topLeft(), placed.bottomRight(), 0);
    endOfEvent();
    const QByteArray pictureBefore = picture->imageData();
    // Black pixels where the picture lies, in another reader's render.
    const auto blackPixels = [&] {
        bool available = false;
        const QImage render = ledrintest::renderWithMutool(saved(*document), 1, &available)
                                  .convertToFormat(QImage::Format_Grayscale8);
        EXPECT_TRUE(available) << "mutool is missing";
        const QRect pixels = QRectF(placed.left(), 792 - placed.bottom(), placed.width(), placed.height())
                                 .toAlignedRect()
                                 .adjusted(2, 2, -2, -2);
        int black = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                black += qGray(render.pixel(x, y)) < 40;
        return black;
    };
    ASSERT_EQ(blackPixels(), 0);

    ASSERT_TRUE(RZPDFPageTextEdit(*document).redact(page, ranges, RedactStyle::BlackBox));
    endOfEvent();
    const int painted = blackPixels();
    EXPECT_GT(painted, 0);
    EXPECT_LT(painted, grey.width() * grey.height() / 2);

    document->undoManager()->undo();
    EXPECT_EQ(picture->imageData(), pictureBefore);
    EXPECT_EQ(blackPixels(), 0);
    EXPECT_TRUE(pageText(*document, 0).contains(QStringLiteral("Zebra")));
    document->undoManager()->redo();
    EXPECT_EQ(blackPixels(), painted);
    EXPECT_FALSE(pageText(*document, 0).contains(QStringLiteral("Zebra")));
}

TEST(PageTextEditTest, UndoRestoresTheContentByteForByteAndRedoRepeatsIt)
{
    const auto document = open(wordEverywhere(QStringLiteral("Zebra")));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QByteArray before = contentFingerprint(*document, 0);
    const size_t objectsBefore = page->imprints().size();
    platform::UndoManager *undo = document->undoManager();
    QStringList heard;
    QVariantMap selected;
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    std::vector<platform::NotificationToken> tokens;
    for (const QString &name :
         {RZPDFEditPageTextChangedNotification, RZPDFEditSelectNotification, RZPDFEditRemovedNotification})
        tokens.push_back(center.addObserver(name, document.get(), [&](const platform::Notification &note) {
            heard << note.name;
            if (note.name == RZPDFEditSelectNotification)
                selected = note.userInfo;
        }));
    struct Case {
        Kind kind;
        RedactStyle style;
        QString replacement;
        size_t added;
        QStringList announced;
    };
    const QString changed = RZPDFEditPageTextChangedNotification, select = RZPDFEditSelectNotification;
    // The picture under the hidden word is painted by the redactions, the
    // text objects replace whole lines and are selected for typing.
    for (const Case &c : {Case{Kind::Redact, RedactStyle::BlackBox, {}, 1, {changed}},
                          Case{Kind::Redact, RedactStyle::WhiteBox, {}, 0, {changed}},
                          Case{Kind::Correct, RedactStyle::BlackBox, {}, 1, {changed, select}},
                          Case{Kind::Replace, RedactStyle::BlackBox, QStringLiteral("Lion"), 1, {changed, select}}}) {
        SCOPED_TRACE(int(c.kind) * 10 + int(c.style));
        const int at = int(pageText(*document, 0).indexOf("Zebra scan"));
        ASSERT_GE(at, 0);
        heard.clear();
        RZPDFPageTextEdit edit(*document);
        const std::vector<RZPDFPageTextEdit::Range> ranges{{at, 5}};
        const auto record = c.kind == Kind::Correct ? edit.correct(page, ranges)
            : c.kind == Kind::Replace              ? edit.replace(page, ranges, c.replacement)
                                                   : edit.redact(page, ranges, c.style);
        ASSERT_TRUE(record);
        EXPECT_EQ(heard, c.announced);
        if (c.kind != Kind::Redact) {
            // The word's place in the new object's text, selected for typing.
            const auto text = std::dynamic_pointer_cast<RZPDFTextImprint>(
                selected.value(RZPDFEditImprintsKey).toList().value(0).value<RZPDFImprintPtr>());
            ASSERT_TRUE(text);
            const QVariantList range = selected.value(RZPDFEditTextRangeKey).toList();
            ASSERT_EQ(range.size(), 2);
            EXPECT_EQ(text->textStorage()->toPlainText().mid(range[0].toInt(), range[1].toInt()),
                      c.kind == Kind::Replace ? c.replacement : QStringLiteral("Zebra"));
        }
        const QByteArray after = contentFingerprint(*document, 0);
        EXPECT_NE(after, before);
        EXPECT_EQ(page->imprints().size(), objectsBefore + c.added);
        EXPECT_FALSE(pageText(*document, 0).contains("Zebra scan"));
        EXPECT_TRUE(document->isDocumentEdited());
        heard.clear();
        undo->undo();
        EXPECT_TRUE(heard.contains(changed));
        EXPECT_EQ(heard.contains(RZPDFEditRemovedNotification), c.added > 0);
        EXPECT_EQ(contentFingerprint(*document, 0), before);
        EXPECT_EQ(page->imprints().size(), objectsBefore);
        EXPECT_TRUE(pageText(*document, 0).contains("Hidden Zebra scan"));
        EXPECT_FALSE(document->isDocumentEdited());
        undo->redo();
        EXPECT_EQ(contentFingerprint(*document, 0), after);
        EXPECT_EQ(page->imprints().size(), objectsBefore + c.added);
        undo->undo();
        EXPECT_EQ(contentFingerprint(*document, 0), before);
    }
}

TEST(PageTextEditTest, CorrectingMakesOneTextObjectPerColumnAndReplacesEveryRange)
{
    auto line = [](const QByteArray &text, int x, int y) {
        return "BT /F1 12 Tf " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Td (" + text + ") Tj ET\n";
    };
    PdfFixtureBuilder::Page p;
    p.content = line("First line here", 72, 700) + line("Second line here", 72, 684) + line("Third line here", 72, 668)
        + line("Next column top", 340, 700);
    const QByteArray pdf = PdfFixtureBuilder().addPage(p).data();
    {
        const auto document = open(pdf);
        ASSERT_TRUE(document);
        const QString text = pageText(*document, 0);
        const int from = int(text.indexOf("line here")), to = int(text.indexOf("column")) + 5;
        ASSERT_GT(to, from);
        const auto record = RZPDFPageTextEdit(*document).correct(document->pageAtIndex(0), {{from, to - from + 1}});
        ASSERT_TRUE(record);
        ASSERT_EQ(record->imprints.size(), 2u);
        auto first = std::dynamic_pointer_cast<RZPDFTextImprint>(record->imprints[0]);
        auto second = std::dynamic_pointer_cast<RZPDFTextImprint>(record->imprints[1]);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->textStorage()->toPlainText(), "First line here\nSecond line here\nThird line here");
        EXPECT_EQ(second->textStorage()->toPlainText(), "Next column top");
        EXPECT_EQ(record->selectObject, 0);
        EXPECT_EQ(record->selectRange.location, 6);
        EXPECT_EQ(record->correctRange.length, to - from + 1);
        EXPECT_TRUE(pageText(*document, 0).trimmed().isEmpty()) << pageText(*document, 0).toStdString();
    }
    {
        // Several ranges on one page: each replaced in its own line's object,
        // whichever column it is in; the first selected.
        const auto document = open(pdf);
        ASSERT_TRUE(document);
        // The "e" of each "line" and of "Next".
        std::vector<RZPDFPageTextEdit::Range> asked;
        for (const auto &r : rangesOf(*document, 0, QStringLiteral("line")))
            asked.push_back({r.location + 3, 1});
        asked.push_back({rangesOf(*document, 0, QStringLiteral("Next")).at(0).location + 1, 1});
        ASSERT_EQ(asked.size(), 4u);
        QString why;
        const auto record =
            RZPDFPageTextEdit(*document).replace(document->pageAtIndex(0), asked, QStringLiteral("E!"), &why);
        ASSERT_TRUE(record) << why.toStdString();
        ASSERT_EQ(record->imprints.size(), 2u);
        EXPECT_EQ(std::static_pointer_cast<RZPDFTextImprint>(record->imprints[0])->textStorage()->toPlainText(),
                  "First linE! here\nSecond linE! here\nThird linE! here");
        EXPECT_EQ(std::static_pointer_cast<RZPDFTextImprint>(record->imprints[1])->textStorage()->toPlainText(),
                  "NE!xt column top");
        EXPECT_EQ(record->selectObject, 0);
        EXPECT_EQ(record->selectRange.location, 9);
        EXPECT_EQ(record->selectRange.length, 2);
    }
}

TEST(PageTextEditTest, RectangleRedactionNeedsSomethingToRemove)
{
    PdfFixtureBuilder::Page p;
    p.content = PdfFixtureBuilder::textOp(QStringLiteral("Keep Secret Keep"), 72, 700);
    const auto document = open(PdfFixtureBuilder().addPage(p).data());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QByteArray original = saved(*document);
    platform::UndoManager *undo = document->undoManager();
    RZPDFPageTextEdit edit(*document);
    // A box over an empty place removes nothing: no change, no undo step.
    EXPECT_FALSE(edit.redactRectangle(page, QRectF(300, 300, 50, 20), {}, RedactStyle::BlackBox));
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(page->imprints().size(), 0u);

    const int at = int(pageText(*document, 0).indexOf("Secret"));
    const QRectF box = page->pdfPage()->rectForClearingRange(at, 6).translated(-page->croppedMediaBox().topLeft());
    ASSERT_TRUE(edit.redactRectangle(page, box, {{at, 6}}, RedactStyle::BlackBox));
    EXPECT_EQ(pageText(*document, 0).simplified(), "Keep Keep");
    EXPECT_EQ(strokeCount(*page), 1);
    const QByteArray file = saved(*document);
    EXPECT_FALSE(decompressed(file).contains("Secret"));
    bool available = false;
    EXPECT_FALSE(ledrintest::textWithPoppler(file, 1, &available).contains("Secret"));
    ASSERT_TRUE(available);
    undo->undo();
    EXPECT_EQ(normalized(saved(*document)), normalized(original));
    undo->redo();
    EXPECT_EQ(normalized(saved(*document)), normalized(file));
}

TEST(PageTextEditTest, TheBoxOfAWordOnATurnedPageCoversItWhereThePageShowsIt)
{
    const QString word = QStringLiteral("Zebra");
    for (int turn : {90, 180, 270}) {
        SCOPED_TRACE(turn);
        std::vector<int> pages;
        ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(
            1, &pages, nullptr, {"BT /F1 24 Tf 100 600 Td (Zebra) Tj ET\n"});
        b.appendEntries(pages[0], "/Rotate " + QByteArray::number(turn));
        const auto document = open(b.data());
        ASSERT_TRUE(document);
        const RZPDFPagePtr page = document->pageAtIndex(0);
        const auto ranges = rangesOf(*document, 0, word);
        ASSERT_EQ(ranges.size(), 1u);
        // Where the page as shown has the word, y up.
        const QRectF shown =
            page->engineToPageTransform().mapRect(page->pdfPage()->characterBounds(ranges.front().location + 2));
        ASSERT_TRUE(RZPDFPageTextEdit(*document).redact(page, ranges, RedactStyle::BlackBox));
        bool available = false;
        const QImage render = ledrintest::renderWithMutool(saved(*document), 1, &available)
                                  .convertToFormat(QImage::Format_Grayscale8);
        ASSERT_TRUE(available) << "mutool is missing";
        ASSERT_FALSE(render.isNull());
        const QPoint middle(int(shown.center().x()), int(page->bounds().height() - shown.center().y()));
        EXPECT_LT(qGray(render.pixel(middle)), 40) << "the box is not over the word";
    }
}

// On a page whose crop box does not start at the origin the word went but
// its box was drawn off by the crop box's corner: the box of the saved file
// covers the word's place, and only that.
TEST(PageTextEditTest, TheBoxCoversTheWordOnAPageCroppedAwayFromTheOrigin)
{
    PdfFixtureBuilder::Page cropped;
    cropped.content = PdfFixtureBuilder::textOp(QStringLiteral("Zebra"), 200, 400, 24);
    cropped.cropBox = QRectF(100, 150, 400, 500);
    const QByteArray pdf = PdfFixtureBuilder().addPage(cropped).data();
    const auto render = [](const QByteArray &file) {
        bool available = false;
        const QImage image = ledrintest::renderWithMutool(file, 1, &available).convertToFormat(QImage::Format_Grayscale8);
        EXPECT_TRUE(available) << "mutool is missing";
        return image;
    };
    // The pixels drawn dark, as one rectangle.
    const auto darkPlace = [](const QImage &image) {
        QRect place;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    place |= QRect(x, y, 1, 1);
        return place;
    };
    const QRect word = darkPlace(render(pdf));
    ASSERT_FALSE(word.isEmpty());

    const auto document = open(pdf);
    ASSERT_TRUE(document);
    const auto ranges = rangesOf(*document, 0, QStringLiteral("Zebra"));
    ASSERT_EQ(ranges.size(), 1u);
    ASSERT_TRUE(RZPDFPageTextEdit(*document).redact(document->pageAtIndex(0), ranges, RedactStyle::BlackBox));
    const QImage after = render(saved(*document));
    ASSERT_FALSE(after.isNull());
    int uncovered = 0;
    for (int y = word.top(); y <= word.bottom(); ++y)
        for (int x = word.left(); x <= word.right(); ++x)
            uncovered += qGray(after.pixel(x, y)) >= 40;
    EXPECT_EQ(uncovered, 0);
    EXPECT_TRUE(word.adjusted(-8, -8, 8, 8).contains(darkPlace(after)));
}

namespace {

// A paragraph set as pdflatex sets it: an embedded Type1 font the system
// does not have by its name, words placed by the offsets of TJ arrays (no
// space characters), each line justified to the same right margin.
struct TexParagraph {
    QByteArray pdf;
    double left = 133.77, right = 133.77 + 300, size = 9.9626, leading = 11.955, top = 700;
    QStringList lines;
};

TexParagraph texParagraph(const QStringList &words)
{
    TexParagraph p;
    QFile fontFile(QStringLiteral("/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1"));
    QFile metricsFile(QStringLiteral("/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.afm"));
    if (!fontFile.open(QIODevice::ReadOnly) || !metricsFile.open(QIODevice::ReadOnly))
        return p;
    std::map<int, int> widths;
    for (const QByteArray &line : metricsFile.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 4 && f[0] == "C" && f[3] == "WX")
            widths[f[1].toInt()] = f[4].toInt();
    }
    const auto width = [&](const QString &word) {
        double w = 0;
        for (QChar c : word)
            w += widths[c.unicode()] * p.size / 1000;
        return w;
    };
    // Lines filled up to the margin with spaces of at least a third of the size.
    QList<QStringList> set{{}};
    double used = 0;
    for (const QString &word : words) {
        const double w = width(word);
        if (!set.last().isEmpty() && used + p.size / 3 + w > p.right - p.left) {
            set.append(QStringList());
            used = 0;
        }
        used += (set.last().isEmpty() ? 0 : p.size / 3) + w;
        set.last().append(word);
    }
    QByteArray content = "BT /F8 " + QByteArray::number(p.size) + " Tf " + QByteArray::number(p.left) + ' '
        + QByteArray::number(p.top) + " Td\n";
    for (int i = 0; i < set.size(); ++i) {
        const QStringList &line = set[i];
        double inked = 0;
        for (const QString &word : line)
            inked += width(word);
        // The last line is set ragged, the others justified.
        const double space = i + 1 < set.size() && line.size() > 1
            ? (p.right - p.left - inked) / (line.size() - 1)
            : p.size / 3;
        QByteArray array = "[";
        for (int k = 0; k < line.size(); ++k) {
            if (k > 0)
                array += QByteArray::number(-space * 1000 / p.size, 'f', 1);
            // A kerned pair inside a word, as the TeX fonts have them.
            QByteArray word = line[k].toLatin1();
            const qsizetype kern = word.indexOf("Wo");
            array += kern >= 0 ? "(" + word.left(kern + 1) + ")83(" + word.mid(kern + 1) + ")" : "(" + word + ")";
        }
        content += array + "]TJ\n";
        if (i + 1 < set.size())
            content += "0 -" + QByteArray::number(p.leading) + " Td\n";
        p.lines << line.join(QLatin1Char(' '));
    }
    content += "ET\n";
    // Under a family this system does not have, as with the TeX fonts.
    QByteArray program = fontFile.readAll();
    program.replace("(Nimbus Roman", "(Typeset Roman").replace("/NimbusRoman-Regular", "/TypesetRoman-Regular");
    ledrintest::RawPdfBuilder b;
    const int catalog = b.reserve(), tree = b.reserve(), page = b.reserve();
    const int file = b.addStream(program, "<< /Length1 " + QByteArray::number(program.size()) + " /Length2 0 /Length3 0 >>");
    const int descriptor = b.add("<< /Type /FontDescriptor /FontName /XKQZPA+CMR10 /Flags 4 /FontBBox [-168 -281 1000 924]"
                                 " /ItalicAngle 0 /Ascent 683 /Descent -217 /CapHeight 683 /StemV 40 /FontFile "
                                 + QByteArray::number(file) + " 0 R >>");
    QByteArray w = "[";
    for (int c = 32; c <= 126; ++c)
        w += QByteArray::number(widths[c]) + ' ';
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /XKQZPA+CMR10 /FirstChar 32 /LastChar 126 /Widths "
                           + w + "] /FontDescriptor " + QByteArray::number(descriptor) + " 0 R >>");
    const int contents = b.addStream(content);
    b.set(page, "<< /Type /Page /Parent " + QByteArray::number(tree) + " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F8 "
                    + QByteArray::number(font) + " 0 R >> >> /Contents " + QByteArray::number(contents) + " 0 R >>");
    b.set(tree, "<< /Type /Pages /Count 1 /Kids [" + QByteArray::number(page) + " 0 R] >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
    b.setRoot(catalog);
    p.pdf = b.data();
    return p;
}

const QStringList proseWords = QStringLiteral(
    "Word processors and typesetters both place each line of a paragraph between the same two margins, "
    "stretching the spaces between the words so that the right edge stays straight; a word changed in "
    "the middle of such a paragraph must keep the face, the size and the margins of the lines around it")
                                   .split(QLatin1Char(' '));

} // namespace

namespace {
// A paragraph as a word processor writes it: a system font embedded, each
// line placed on its own at the left margin, real spaces between words.
struct OfficeParagraph {
    QByteArray pdf;
    double left = 72, width = 330, size = 12, leading = 13.8, top = 100; // y down
    QStringList lines;
};

OfficeParagraph officeParagraph(const QStringList &words)
{
    OfficeParagraph p;
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPointSizeF(p.size);
    p.pdf = ledrintest::letterPdf([&](QPdfWriter &writer, QPainter &painter) {
        painter.setFont(font);
        const QFontMetricsF metrics(font, &writer);
        QString line;
        for (const QString &word : words) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > p.width) {
                p.lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        p.lines << line;
        for (int i = 0; i < p.lines.size(); ++i)
            painter.drawText(QPointF(p.left, p.top + p.leading * i), p.lines[i]);
    });
    return p;
}
} // namespace

namespace {
// A line in a Type 3 font, whose glyphs (boxes) no face of this system
// draws, all of one narrow width.
QByteArray boxFontLine(const QByteArray &line)
{
    ledrintest::RawPdfBuilder b;
    const int catalog = b.reserve(), tree = b.reserve(), page = b.reserve();
    const int box = b.addStream("300 0 0 0 250 500 d1 0 0 250 500 re f");
    const int blank = b.addStream("300 0 d0");
    QByteArray procs = "<< /space " + QByteArray::number(blank) + " 0 R", names = "[32 /space 97", widths = "[";
    for (char c = 'a'; c <= 'z'; ++c) {
        procs += " /" + QByteArray(1, c) + ' ' + QByteArray::number(box) + " 0 R";
        names += " /" + QByteArray(1, c);
    }
    for (int c = 32; c <= 122; ++c)
        widths += "300 ";
    const int font = b.add("<< /Type /Font /Subtype /Type3 /Name /Boxes /FontBBox [0 0 250 500] /FontMatrix [0.001 0 0 "
                           "0.001 0 0] /CharProcs " + procs + " >> /Encoding << /Type /Encoding /Differences " + names
                           + "] >> /FirstChar 32 /LastChar 122 /Widths " + widths + "] >>");
    const int contents = b.addStream("BT /B 12 Tf 72 700 Td (" + line + ") Tj ET");
    b.set(page, "<< /Type /Page /Parent " + QByteArray::number(tree) + " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /B "
                    + QByteArray::number(font) + " 0 R >> >> /Contents " + QByteArray::number(contents) + " 0 R >>");
    b.set(tree, "<< /Type /Pages /Count 1 /Kids [" + QByteArray::number(page) + " 0 R] >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
    b.setRoot(catalog);
    return b.data();
}

// Replace All of `word` by `replacement` on the first page of `document`.
std::unique_ptr<RZPDFTextHitsEdit> replaceAll(RZPDFDocument &document, const QString &word, const QString &replacement)
{
    std::vector<RZPDFTextHitsEdit::PageHits> hits{
        {0, rangesOf(document, 0, word), std::make_shared<const QString>(pageText(document, 0))}};
    EXPECT_EQ(hits[0].ranges.size(), 1u);
    auto edit = std::make_unique<RZPDFTextHitsEdit>(document, RZPDFTextHitsEdit::Action::Replace, hits);
    edit->setReplacement(replacement);
    while (edit->step(0)) {
    }
    return edit;
}
} // namespace

// Replaced text keeps the face, size and margins of its lines, or the page
// is left as it was with the reason. A word processor's paragraph (its font
// on this system) takes a match across a line end: the line break stays
// after the replacement, each line at the paragraph's left margin, and one
// that would then run past the right margin is refused. A typeset page
// whose font this system lacks is set again in the page's own program of
// it; a font with no program and no face like it here is refused, Replace
// All naming the page.
TEST(PageTextEditTest, ReplacedLinesKeepTheirFaceSizeAndMarginsOrThePageStays)
{
    const OfficeParagraph office = officeParagraph(proseWords);
    // The last word of the second line and the first of the third.
    const QString across = office.lines[1].section(QLatin1Char(' '), -1) + QLatin1Char('\n')
        + office.lines[2].section(QLatin1Char(' '), 0, 0);
    {
        const auto document = open(office.pdf);
        ASSERT_TRUE(document);
        const QString text = pageText(*document, 0);
        const int at = int(text.indexOf(across));
        ASSERT_GE(at, 0) << text.toStdString();
        QString why;
        const auto record = RZPDFPageTextEdit(*document).replace(document->pageAtIndex(0),
                                                                 {{at, int(across.size())}}, QStringLiteral("an"), &why);
        ASSERT_TRUE(record) << why.toStdString();
        ASSERT_EQ(record->imprints.size(), 1u);
        const auto object = std::dynamic_pointer_cast<RZPDFTextImprint>(record->imprints[0]);
        ASSERT_TRUE(object);
        QStringList expected{office.lines[1], office.lines[2]};
        expected[0] = expected[0].left(expected[0].lastIndexOf(QLatin1Char(' ')) + 1) + QStringLiteral("an");
        expected[1] = expected[1].mid(expected[1].indexOf(QLatin1Char(' ')) + 1);
        EXPECT_EQ(object->textStorage()->toPlainText(), expected.join(QLatin1Char('\n')));
        const QFont font = object->textStorage()->begin().begin().fragment().charFormat().font();
        EXPECT_EQ(font.family(), QStringLiteral("Liberation Serif"));
        EXPECT_NEAR(font.pointSizeF(), office.size, 0.1);
        const QRectF bounds = object->bounds();
        EXPECT_NEAR(bounds.left(), office.left, 1.5);
        EXPECT_LE(bounds.right(), office.left + office.width + 3);
    }
    {
        const auto document = open(office.pdf);
        ASSERT_TRUE(document);
        const QString text = pageText(*document, 0);
        const int at = int(text.indexOf(across));
        QString why;
        EXPECT_FALSE(RZPDFPageTextEdit(*document).replace(document->pageAtIndex(0), {{at, int(across.size())}},
                                                          QStringLiteral("a far longer phrase that finds no room on its line, however the line is set"), &why));
        EXPECT_TRUE(why.contains(QStringLiteral("margin"))) << why.toStdString();
        EXPECT_EQ(pageText(*document, 0), text);
    }
    {
        const TexParagraph tex = texParagraph(proseWords);
        ASSERT_FALSE(tex.pdf.isEmpty());
        const auto document = open(tex.pdf);
        ASSERT_TRUE(document);
        const auto edit = replaceAll(*document, QStringLiteral("middle"), QStringLiteral("centre"));
        EXPECT_TRUE(edit->refused().isEmpty()) << edit->refused().join(' ').toStdString();
        ASSERT_TRUE(edit->commit(QStringLiteral("Replace All")));
        EXPECT_EQ(edit->acted(), 1);
        EXPECT_FALSE(pageText(*document, 0).contains(QStringLiteral("middle")));
        std::shared_ptr<RZPDFTextImprint> object;
        for (const auto &imprint : document->pageAtIndex(0)->imprints())
            if (auto text = std::dynamic_pointer_cast<RZPDFTextImprint>(imprint))
                object = text;
        ASSERT_TRUE(object);
        EXPECT_TRUE(object->textStorage()->toPlainText().endsWith(QStringLiteral(" in the centre of")))
            << object->textStorage()->toPlainText().toStdString();
        const QFont font = object->textStorage()->begin().begin().fragment().charFormat().font();
        EXPECT_EQ(font.family(), QStringLiteral("Typeset Roman"));
        EXPECT_NEAR(font.pointSizeF(), tex.size, 0.1);
        const QRectF bounds = object->bounds();
        EXPECT_NEAR(bounds.left(), tex.left, 1.5);
        EXPECT_LE(bounds.right(), tex.right + 3);
    }
    {
        const auto document = open(boxFontLine("the middle line"));
        ASSERT_TRUE(document);
        const QString text = pageText(*document, 0);
        const auto edit = replaceAll(*document, QStringLiteral("middle"), QStringLiteral("centre"));
        EXPECT_FALSE(edit->commit(QStringLiteral("Replace All")));
        EXPECT_EQ(edit->acted(), 0);
        ASSERT_EQ(edit->refused().size(), 1);
        EXPECT_TRUE(edit->refused()[0].startsWith(QStringLiteral("page 1: ")));
        EXPECT_TRUE(edit->refused()[0].contains(QStringLiteral("Boxes"))) << edit->refused()[0].toStdString();
        EXPECT_EQ(pageText(*document, 0), text);
        EXPECT_FALSE(document->undoManager()->canUndo());
    }
}

// At the edge of the margin: the last word of a justified line replaced so
// that the line, as set again, ends two points past the paragraph's right
// margin is refused; one ending two points short of it is taken.
TEST(PageTextEditTest, AReplacedLineTwoPointsPastItsMarginIsRefusedTwoPointsShortIsTaken)
{
    const TexParagraph tex = texParagraph(proseWords);
    ASSERT_GE(tex.lines.size(), 3);
    const QString line = tex.lines[1];
    const QString last = line.section(QLatin1Char(' '), -1);
    // Replaces the line's last word; the line as set again, when taken.
    struct SetLine {
        QString text;
        QTextCharFormat face;
    };
    const auto replaceLast = [&](const QString &replacement, QString *why) -> std::optional<SetLine> {
        const auto document = open(tex.pdf);
        const QString text = pageText(*document, 0);
        const qsizetype at = text.indexOf(line);
        EXPECT_GE(at, 0) << text.toStdString();
        const auto record = RZPDFPageTextEdit(*document).replace(
            document->pageAtIndex(0), {{int(at + line.size() - last.size()), int(last.size())}}, replacement, why);
        if (!record)
            return std::nullopt;
        for (const RZPDFImprintPtr &imprint : record->imprints)
            if (const auto object = std::dynamic_pointer_cast<RZPDFTextImprint>(imprint))
                for (QTextBlock block = object->textStorage()->begin(); block.isValid(); block = block.next())
                    if (block.text().endsWith(replacement))
                        return SetLine{block.text(), block.begin().fragment().charFormat()};
        return std::nullopt;
    };
    QString why;
    const std::optional<SetLine> same = replaceLast(last, &why);
    ASSERT_TRUE(same) << why.toStdString();
    const QString before = same->text.left(same->text.size() - last.size());
    const auto setWidth = [&](const QString &word) { return RZPDFReplacementFaces::setWidth(before + word, same->face); };
    // The replacement whose line, set again, comes nearest `width`: wide
    // letters, then the two that end it closest.
    const auto wordFor = [&](double width) {
        QString word;
        while (setWidth(word + QStringLiteral("mm")) < width - 2)
            word += QLatin1Char('m');
        const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzMW");
        QString best = word;
        for (const QChar a : letters)
            for (const QChar b : letters) {
                const QString tried = word + a + b;
                if (std::abs(setWidth(tried) - width) < std::abs(setWidth(best) - width))
                    best = tried;
            }
        return best;
    };
    const double margin = tex.right - tex.left;
    for (const double past : {2.0, -2.0}) {
        SCOPED_TRACE(past);
        const QString replacement = wordFor(margin + past);
        ASSERT_NEAR(setWidth(replacement), margin + past, 0.4);
        why.clear();
        const std::optional<SetLine> set = replaceLast(replacement, &why);
        EXPECT_EQ(bool(set), past < 0) << why.toStdString();
        if (past > 0) {
            EXPECT_TRUE(why.contains(QStringLiteral("margin"))) << why.toStdString();
        }
    }
}

// A page's font whose program lacks a letter of the replacement is set
// again in this system's face of its family only when that face sets the
// page's letters within a few hundredths of their width on the page: a
// line set narrower on the page, so that the face is 10 or 30 % wider, or
// set wider, is refused.
TEST(PageTextEditTest, ASystemFaceStandsInForAPagesFontOnlyWithinAFewHundredthsOfItsWidths)
{
    const struct {
        int stretch; // of the line on the page, in hundredths
        bool taken;
    } cases[] = {{100, true}, {91, false}, {77, false}, {110, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stretch);
        // The file holds only the letters the line uses: "centre" needs a
        // "c" and an "r" it lacks.
        const auto document = open(ledrintest::letterPdf([&](QPdfWriter &, QPainter &painter) {
            QFont font(QStringLiteral("Liberation Serif"));
            font.setPointSize(12);
            font.setStretch(c.stretch);
            painter.setFont(font);
            painter.drawText(QPointF(72, 100), QStringLiteral("the middle line of a page"));
        }));
        ASSERT_TRUE(document);
        const QString text = pageText(*document, 0);
        const auto edit = replaceAll(*document, QStringLiteral("middle"), QStringLiteral("centre"));
        EXPECT_EQ(edit->commit(QStringLiteral("Replace All")), c.taken) << edit->refused().join(' ').toStdString();
        if (c.taken) {
            EXPECT_FALSE(pageText(*document, 0).contains(QStringLiteral("middle")));
        } else {
            ASSERT_EQ(edit->refused().size(), 1);
            EXPECT_TRUE(edit->refused()[0].contains(QStringLiteral("no face like it"))) << edit->refused()[0].toStdString();
            EXPECT_EQ(pageText(*document, 0), text);
        }
    }
}
