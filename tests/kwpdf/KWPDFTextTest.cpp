#include "kwpdf/KWPDFDisplayList.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/KWPDFPageTextCache.h"
#include "kwpdf/KWPDFTextPage.h"
#include "kwpdf/KWPDFReadingWorkers.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

#include <thread>

using ledrintest::PdfFixtureBuilder;

namespace {
// Pages do not keep their document alive: the test keeps it.
std::shared_ptr<KWPDFPage> onePage(const QByteArray &content, int rotate = 0)
{
    static std::vector<KWPDFDocument::Ptr> keep;
    PdfFixtureBuilder::Page p;
    p.content = content;
    p.rotate = rotate;
    auto doc = KWPDFDocument::initWithData(PdfFixtureBuilder().addPage(p).data());
    keep.push_back(doc);
    return doc ? doc->pageAtIndex(0) : nullptr;
}
} // namespace

TEST(KWPDFText, PageStringLinesAndCharacterBoxes)
{
    auto page = onePage(PdfFixtureBuilder::textOp("Hello World", 72, 700)
                        + PdfFixtureBuilder::textOp("second line", 72, 600));
    ASSERT_TRUE(page);
    page->prepareForSelection();
    EXPECT_EQ(page->pageString(), "Hello World\nsecond line");
    const auto lines = page->baselines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].start, 0);
    EXPECT_EQ(lines[0].length, 11);
    EXPECT_EQ(lines[1].start, 12);
    EXPECT_NEAR(lines[0].baseline.p1().x(), 72, 0.5);
    EXPECT_NEAR(lines[0].baseline.p1().y(), 700, 0.5);
    EXPECT_NEAR(lines[0].baseline.p2().y(), 700, 0.5);
    EXPECT_GT(lines[0].baseline.p2().x(), 130);

    // Boxes are in page space, y up, around the baseline.
    const QRectF h = page->characterBounds(0);
    EXPECT_NEAR(h.left(), 72, 0.5);
    EXPECT_LT(h.top(), 700);
    EXPECT_GT(h.bottom(), 706);
    EXPECT_LT(h.bottom(), 716);
    EXPECT_TRUE(page->characterBounds(11).isNull());     // the line separator
    EXPECT_TRUE(page->characterBounds(99).isNull());
    for (int i = 1; i < 11; ++i)
        EXPECT_GE(page->characterBounds(i).left(), page->characterBounds(i - 1).left());

    const QPointF inE = page->characterBounds(1).center();
    int line = -9;
    EXPECT_EQ(page->charPositionForPoint(inE, &line), 1);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(page->charPositionForPoint(QPointF(500, 100), &line), KWPDFNotFound);
    EXPECT_EQ(line, KWPDFNotFound);
    EXPECT_EQ(page->charPositionForPoint(page->characterBounds(12).center() + QPointF(0, 12), nullptr, 20), 12);
    EXPECT_EQ(page->closestCharPositionForPoint(QPointF(0, 600)), 12);
    EXPECT_EQ(page->closestCharPositionForPoint(QPointF(1000, 720)), 10);

    EXPECT_EQ(page->baselinesFromCharPosition(3, 12).size(), 2u);
    EXPECT_EQ(page->baselinesFromCharPosition(12, 3).size(), 2u);
    EXPECT_EQ(page->baselinesFromCharPosition(0, 10).size(), 1u);
    EXPECT_EQ(page->baselinesWithinRects({QRectF(60, 590, 20, 20)}).size(), 1u);
    EXPECT_EQ(page->stringInPageWithinRects({h.united(page->characterBounds(4)),
                                             page->characterBounds(12).united(page->characterBounds(17))}),
              "Hello\nsecond");
    EXPECT_EQ(KWPDFPage::stringByCombiningWhitespace("  a \n\t b  "), "a b");
}

TEST(KWPDFText, RichTextRunsFollowFontSizeAndColour)
{
    auto page = onePage(PdfFixtureBuilder::textOp("small", 72, 700, 10) + "1 0 0 rg\n"
                        + PdfFixtureBuilder::textOp("red big", 72, 600, 20));
    ASSERT_TRUE(page);
    const KWPDFRichText rich = page->richPageString();
    EXPECT_EQ(rich.string, page->pageString());
    ASSERT_EQ(rich.formats.size(), 2);
    EXPECT_EQ(rich.formats[0].start, 0);
    EXPECT_EQ(rich.formats[0].length, 5);
    EXPECT_DOUBLE_EQ(rich.formats[0].format.fontPointSize(), 10);
    EXPECT_EQ(rich.formats[0].format.foreground().color(), QColor(Qt::black));
    EXPECT_TRUE(rich.formats[0].format.fontFamilies().toStringList().join(' ').contains("Helvetica")
                || rich.formats[0].format.fontFamilies().toStringList().join(' ').contains("Sans"));
    EXPECT_EQ(rich.formats[1].start, 6);
    EXPECT_EQ(rich.formats[1].length, 7);
    EXPECT_DOUBLE_EQ(rich.formats[1].format.fontPointSize(), 20);
    EXPECT_EQ(rich.formats[1].format.foreground().color(), QColor(255, 0, 0));
}

TEST(KWPDFText, CJKInvisibleAndRotatedText)
{
    auto cjk = onePage(PdfFixtureBuilder::cjkTextOp(QStringLiteral("中文字"), 100, 500, 20));
    ASSERT_TRUE(cjk);
    EXPECT_EQ(cjk->pageString(), QStringLiteral("中文字"));
    for (int i = 0; i < 3; ++i) {
        const QRectF box = cjk->characterBounds(i);
        EXPECT_NEAR(box.left(), 100 + 20 * i, 1);
        EXPECT_NEAR(box.width(), 20, 1);
    }

    // Text drawn with render mode 3 (a recognised-text layer) is text but no ink.
    auto hidden = onePage(PdfFixtureBuilder::textOp("invisible words", 72, 400, 24, 3));
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->pageString(), "invisible words");
    const QImage image = hidden->image(0.5);
    EXPECT_TRUE(std::all_of(reinterpret_cast<const quint32 *>(image.constBits()),
                            reinterpret_cast<const quint32 *>(image.constBits()) + image.width() * image.height(),
                            [](quint32 px) { return px == 0xFFFFFFFFu; }));

    // Rotation does not move text in page space.
    auto plain = onePage(PdfFixtureBuilder::textOp("Turn", 100, 200));
    auto turned = onePage(PdfFixtureBuilder::textOp("Turn", 100, 200), 90);
    ASSERT_TRUE(plain && turned);
    EXPECT_EQ(turned->pageString(), "Turn");
    for (int i = 0; i < 4; ++i) {
        const QRectF a = plain->characterBounds(i), b = turned->characterBounds(i);
        EXPECT_NEAR(a.left(), b.left(), 0.01);
        EXPECT_NEAR(a.bottom(), b.bottom(), 0.01);
    }
}

TEST(KWPDFText, ClickableAddressesAndRefresh)
{
    auto page = onePage(PdfFixtureBuilder::textOp("see www.example.com/a?b=1, or mail me@example.org.", 72, 700));
    ASSERT_TRUE(page);
    const QString s = page->pageString();
    EXPECT_EQ(page->clickableURLForCharPosition(s.indexOf("example.com")), "http://www.example.com/a?b=1");
    EXPECT_EQ(page->clickableURLForCharPosition(s.indexOf("me@")), "mailto:me@example.org");
    EXPECT_EQ(page->clickableURLForCharPosition(1), QString());
    EXPECT_EQ(page->clickableURLForCharPosition(-1), QString());

    // The snapshot follows the page's generation.
    auto first = page->textPage();
    EXPECT_EQ(page->textPage(), first);
    page->bumpGeneration();
    EXPECT_NE(page->textPage(), first);
    EXPECT_EQ(page->textPage()->string, first->string);
}

// Reading the string alone leaves out the tie to the content; the text
// asked for afterwards is tied all the same, and equal to the text read at
// once.
TEST(KWPDFText, StringReadFirstIsTiedLaterLikeTextReadAtOnce)
{
    const QByteArray content = PdfFixtureBuilder::textOp("Tied later", 72, 700) +
                               PdfFixtureBuilder::textOp("or at once", 72, 650);
    auto later = onePage(content), atOnce = onePage(content);
    ASSERT_TRUE(later && atOnce);
    EXPECT_EQ(later->pageString(), "Tied later\nor at once");
    const auto tied = later->textPage(), direct = atOnce->textPage();
    ASSERT_TRUE(tied->content && direct->content);
    EXPECT_EQ(tied->string, direct->string);
    ASSERT_EQ(tied->characters.size(), direct->characters.size());
    for (size_t i = 0; i < direct->characters.size(); ++i) {
        EXPECT_EQ(tied->characters[i].bounds, direct->characters[i].bounds);
        EXPECT_EQ(tied->characters[i].glyph, direct->characters[i].glyph);
    }
    EXPECT_GT(tied->characters[0].glyph, -1);
    ASSERT_EQ(tied->blobs.size(), direct->blobs.size());
    EXPECT_FALSE(tied->blobs.empty());
    EXPECT_EQ(later->textPage(), tied);   // kept once tied
    EXPECT_EQ(later->pageString(), tied->string);
}

TEST(KWPDFText, TextPastTheBudgetIsLetGoAndReadAgainTheSame)
{
    PdfFixtureBuilder builder;
    for (const char *words : {"first page", "second page", "third page"}) {
        PdfFixtureBuilder::Page p;
        p.content = PdfFixtureBuilder::textOp(words, 72, 700) + PdfFixtureBuilder::textOp("more", 72, 650);
        builder.addPage(p);
    }
    auto doc = KWPDFDocument::initWithData(builder.data());
    ASSERT_TRUE(doc);
    auto first = doc->pageAtIndex(0), second = doc->pageAtIndex(1);
    const auto kept = first->textPage();
    EXPECT_EQ(first->textPage(), kept);   // within the budget it stays

    const qint64 budget = KWPDFPageTextCache::budget();
    KWPDFPageTextCache::setBudget(1);
    (void)second->textPage();             // the first page's text goes
    const auto again = first->textPage();
    KWPDFPageTextCache::setBudget(budget);

    EXPECT_NE(again, kept);
    EXPECT_EQ(kept->string, "first page\nmore");   // a copy held stays whole
    EXPECT_EQ(again->string, kept->string);
    ASSERT_EQ(again->characters.size(), kept->characters.size());
    for (size_t i = 0; i < kept->characters.size(); ++i) {
        EXPECT_EQ(again->characters[i].bounds, kept->characters[i].bounds);
        EXPECT_EQ(again->characters[i].glyph, kept->characters[i].glyph);
    }
    ASSERT_EQ(again->blobs.size(), kept->blobs.size());
    EXPECT_EQ(again->lines.size(), kept->lines.size());
    EXPECT_EQ(second->pageString(), "second page\nmore");
    EXPECT_EQ(first->pageContent()->glyphs.size(), kept->content->glyphs.size());
}

// The string read alone (from the characters' codes) is the full text's
// string unit for unit, also for characters that are not one unit of their
// own: outside the basic plane (two units), a byte order mark (none) and a
// lone surrogate, wherever they fall in a line.
TEST(KWPDFText, StringAloneMatchesFullTextForUnusualCharacters)
{
    // Helvetica whose codes A-D map to U+0041, U+1D518, U+FEFF and a lone
    // U+D800 through the font's ToUnicode map.
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                            "/CMapName /Unusual def /CMapType 2 def\n"
                            "1 begincodespacerange <00> <FF> endcodespacerange\n"
                            "4 beginbfchar <41> <0041> <42> <D835DD18> <43> <FEFF> <44> <D800> endbfchar\n"
                            "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    const QByteArray content = "BT /F1 12 Tf 72 700 Td (ABAC) Tj ET\n"
                               "BT /F1 12 Tf 72 650 Td (BBCA) Tj ET\n"
                               "BT /F1 12 Tf 72 600 Td (DAB) Tj ET\n";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap + "endstream",
    };
    QByteArray pdf = "%PDF-1.7\n";
    QByteArray xref = "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int i = 0; i < objects.size(); ++i) {
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype at = pdf.size();
    pdf += xref + "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(at) + "\n%%EOF\n";

    auto alone = KWPDFDocument::initWithData(pdf), full = KWPDFDocument::initWithData(pdf);
    ASSERT_TRUE(alone && full);
    const QString string = alone->pageAtIndex(0)->pageStringOnly();
    const auto text = full->pageAtIndex(0)->textPage();
    EXPECT_EQ(string, text->string);
    EXPECT_EQ(qsizetype(text->characters.size()), text->string.size());
    const QString fraktur = QString::fromUcs4(U"\U0001D518", 1);
    EXPECT_EQ(string.count(fraktur), 4) << string.toStdString();
    EXPECT_FALSE(string.contains(QChar(0xFEFF)));
}

// All pages' strings read together (several threads on copies of an
// unedited file) are exactly the strings read one page at a time under the
// document's lock, in page order, and follow edits made before or while
// they are read.
TEST(KWPDFText, PagesReadTogetherAreEachPageStringInOrder)
{
    // Enough pages that more than one thread reads them.
    PdfFixtureBuilder builder;
    for (int i = 0; i < 60; ++i) {
        PdfFixtureBuilder::Page p;
        p.content = PdfFixtureBuilder::textOp(QStringLiteral("Page %1 says hello").arg(i), 72, 700) +
                    (i % 7 == 3 ? PdfFixtureBuilder::cjkTextOp(QStringLiteral("中文") + QChar(0x4E00 + i), 72, 650, 20)
                                : PdfFixtureBuilder::textOp(QStringLiteral("line two of %1").arg(i), 72, 650));
        builder.addPage(p);
    }
    const QByteArray bytes = builder.data();
    auto readAll = [](const KWPDFDocument::Ptr &doc, const std::function<bool(size_t)> &between = {}) {
        auto pages = doc->pages();
        pages.push_back(nullptr);   // a page that is no more reads as nothing
        std::vector<QString> strings;
        KWPDFPage::readPageStrings(pages, [&](size_t i, const QString &s) {
            EXPECT_EQ(i, strings.size());
            strings.push_back(s);
            return !between || between(i);
        });
        return strings;
    };
    auto oneByOne = [](const KWPDFDocument::Ptr &doc) {
        std::vector<QString> strings;
        for (const auto &page : doc->pages())
            strings.push_back(page->pageStringOnly());
        strings.push_back(QString());
        return strings;
    };
    auto clearStart = [](const std::shared_ptr<KWPDFPage> &page) {
        KWPDFError error;
        ASSERT_TRUE(page->replaceContent(page->contentForClearingRange(0, 5), &error))
            << error.message().toStdString();
    };

    // The lock's path: a document changed in a way its text does not show.
    auto locked = KWPDFDocument::initWithData(bytes);
    ASSERT_TRUE(locked);
    locked->setDocumentAttributes({{QStringLiteral("Title"), QStringLiteral("changed")}});
    const std::vector<QString> expected = oneByOne(locked);
    ASSERT_EQ(expected.size(), 61u);
    EXPECT_EQ(expected[2], "Page 2 says hello\nline two of 2");
    EXPECT_EQ(expected[10], QStringLiteral("Page 10 says hello\n中文") + QChar(0x4E0A));
    EXPECT_EQ(readAll(locked), expected);
    for (size_t i = 0; i < 60; ++i)   // the string of the full text, boxes and all
        EXPECT_EQ(locked->pageAtIndex(int(i))->pageString(), expected[i]);

    auto asRead = KWPDFDocument::initWithData(bytes);
    ASSERT_TRUE(asRead);
    EXPECT_EQ(readAll(asRead), expected);

    // Edited before reading: the edit shows.
    clearStart(asRead->pageAtIndex(5));
    std::vector<QString> edited = expected;
    edited[5] = asRead->pageAtIndex(5)->pageStringOnly();
    EXPECT_NE(edited[5], expected[5]);
    EXPECT_EQ(readAll(asRead), edited);

    // Edited while the pages are read, after later pages were read ahead.
    auto during = KWPDFDocument::initWithData(bytes);
    ASSERT_TRUE(during);
    const auto got = readAll(during, [&](size_t i) {
        if (i == 0)
            clearStart(during->pageAtIndex(5));
        return true;
    });
    EXPECT_EQ(got, edited);

    // A password file's copies would not open: its pages are read on the
    // document itself, all the same.
    const QByteArray sealed =
        PdfFixtureBuilder::encryptWithQpdf(bytes, QStringLiteral("user"), QStringLiteral("owner"), 256);
    if (!sealed.isEmpty()) {
        auto unlocked = KWPDFDocument::initWithData(sealed);
        ASSERT_TRUE(unlocked && unlocked->unlockWithPassword(QStringLiteral("user")));
        EXPECT_EQ(readAll(unlocked), expected);
    }

    // Stopping early hands on nothing more.
    auto stopped = KWPDFDocument::initWithData(bytes);
    ASSERT_TRUE(stopped);
    const auto first = readAll(stopped, [](size_t i) { return i < 2; });
    EXPECT_EQ(first, std::vector<QString>(expected.begin(), expected.begin() + 3));
}

// Documents read at once on many threads share MuPDF's locks (copies of
// different documents share domains, and the documents share theirs): each
// thread still reads every page exactly as one thread alone does.
TEST(KWPDFText, ManyDocumentsReadAtOnceReadAsOneAlone)
{
    // Enough pages that each document is read by more than one thread.
    PdfFixtureBuilder builder;
    for (int i = 0; i < 50; ++i) {
        PdfFixtureBuilder::Page p;
        p.content = PdfFixtureBuilder::textOp(QStringLiteral("Page %1 of many").arg(i), 72, 700) +
                    PdfFixtureBuilder::cjkTextOp(QStringLiteral("中文") + QChar(0x4E00 + i), 72, 650, 20);
        builder.addPage(p);
    }
    const QByteArray bytes = builder.data();
    std::vector<QString> expected;
    {
        auto doc = KWPDFDocument::initWithData(bytes);
        ASSERT_TRUE(doc);
        for (const auto &page : doc->pages())
            expected.push_back(page->pageStringOnly());
    }
    ASSERT_EQ(expected[3], QStringLiteral("Page 3 of many\n中文") + QChar(0x4E03));
    constexpr int threads = 12, rounds = 4;
    std::vector<std::vector<QString>> read(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                auto doc = KWPDFDocument::initWithData(bytes);
                if (!doc)
                    return;
                KWPDFPage::readPageStrings(doc->pages(), [&](size_t, const QString &s) {
                    read[size_t(t)].push_back(s);
                    return true;
                });
            }
        });
    for (auto &thread : pool)
        thread.join();
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(read[size_t(t)].size(), expected.size() * rounds) << "thread " << t;
        for (size_t i = 0; i < read[size_t(t)].size(); ++i)
            EXPECT_EQ(read[size_t(t)][i], expected[i % expected.size()]) << "thread " << t << " page " << i;
    }
}

// A thread reading on a copy of its own reads every page as the document
// does: the copy of the right file, an edit seen, through the lendings
// after which the copy lets go of what it parsed; several such threads at
// once on one document.
TEST(KWPDFText, PagesReadOnAThreadsOwnCopyReadAsTheDocument)
{
    const auto build = [](const QString &tag) {
        PdfFixtureBuilder builder;
        for (int i = 0; i < 70; ++i) {
            PdfFixtureBuilder::Page p;
            p.content = PdfFixtureBuilder::textOp(QStringLiteral("%1 page %2").arg(tag).arg(i), 72, 700) +
                        PdfFixtureBuilder::cjkTextOp(QStringLiteral("中文") + QChar(0x4E00 + i), 72, 650, 20);
            builder.addPage(p);
        }
        return builder.data();
    };
    const QByteArray first = build(QStringLiteral("First")), second = build(QStringLiteral("Second"));
    const auto stringsOf = [](const KWPDFDocument::Ptr &doc) {
        std::vector<QString> strings;
        for (const auto &page : doc->pages())
            strings.push_back(page->pageStringOnly());
        return strings;
    };
    std::vector<QString> expectedFirst, expectedSecond;
    {
        auto a = KWPDFDocument::initWithData(first), b = KWPDFDocument::initWithData(second);
        ASSERT_TRUE(a && b);
        expectedFirst = stringsOf(a);
        expectedSecond = stringsOf(b);
    }
    ASSERT_EQ(expectedFirst[3], QStringLiteral("First page 3\n中文") + QChar(0x4E03));

    auto a = KWPDFDocument::initWithData(first), b = KWPDFDocument::initWithData(second);
    ASSERT_TRUE(a && b);
    std::vector<QString> readA, readB, readAgain;
    QString editedPage;
    // A page drawn on that thread meanwhile: its list is kept and drawn
    // after the thread's own copy and its engine context are gone.
    KWPDFDisplayList drawnThere;
    std::thread([&] {
        const kwpdf::OwnFileCopy own;
        readA = stringsOf(a);
        drawnThere = a->pageAtIndex(7)->displayList();
        // Another file's pages on the same thread: not the first file's copy.
        readB = stringsOf(b);
        readAgain = stringsOf(a);
        KWPDFError error;
        auto page = a->pageAtIndex(5);
        if (page->replaceContent(page->contentForClearingRange(0, 5), &error))
            editedPage = page->pageStringOnly();
    }).join();
    const QImage drawn = drawnThere.render(1.0).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(drawn.isNull());
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            inked += qGray(drawn.pixel(x, y)) < 128;
    EXPECT_GT(inked, 20); // the page's text
    EXPECT_EQ(readA, expectedFirst);
    EXPECT_EQ(readB, expectedSecond);
    EXPECT_EQ(readAgain, expectedFirst);
    EXPECT_FALSE(editedPage.isEmpty());
    EXPECT_NE(editedPage, expectedFirst[5]);
    EXPECT_EQ(a->pageAtIndex(5)->pageStringOnly(), editedPage);

    auto shared = KWPDFDocument::initWithData(second);
    ASSERT_TRUE(shared);
    std::vector<std::vector<QString>> read(3);
    std::vector<std::thread> pool;
    for (auto &strings : read)
        pool.emplace_back([&] {
            const kwpdf::OwnFileCopy own;
            strings = stringsOf(shared);
        });
    for (auto &thread : pool)
        thread.join();
    for (const auto &strings : read)
        EXPECT_EQ(strings, expectedSecond);
}

TEST(PageReadingWorkers, OneForShortDocumentsAtMostFourNeverMoreThanTheProcessors)
{
    // pages, processors, workers
    const int cases[][3] = {{0, 8, 1},     {1, 8, 1},  {20, 8, 1},  {49, 8, 1}, {60, 8, 2},
                            {2000, 8, 4}, {2000, 2, 2}, {2000, 1, 1}, {2000, 0, 1}, {2000, -1, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(kwpdf::workersForPages(c[0], c[1]), c[2]) << c[0] << " pages, " << c[1] << " processors";
}
