// Headers and footers stamped into page content as pagination artifacts,
// with no view: where other readers find them, replacing and removing
// them (also ones the editor did not write), undo and redo byte for byte,
// and a page that cannot be edited leaving every page as it was.
#include "decorations/DecorationsTestSupport.h"
#include "edits/EditsTestSupport.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/RZPageNumberingFormatter.h"
#include "model/edits/RZPDFHeaderFooterStamping.h"
#include "model/edits/RZPDFPaginationArtifacts.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "platform/Error.h"
#include "platform/Progress.h"
#include "platform/UndoManager.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

using editstest::open;
using editstest::saved;
using ledrintest::RawPdfBuilder;

namespace {

using decorationstest::artifacts;
using decorationstest::find;
using decorationstest::fingerprints;
using decorationstest::textOf;
using decorationstest::Word;
using decorationstest::wordsOf;

// Settings for a line such as "Page 2 of 10": position 0 is the header and 1 the footer, and the
// pages count from 1 with both ends included. The margins stay at their defaults, on which the
// places expected below (36 from the left, 18 from the edge) depend. Tests of plain texts switch
// the number off afterwards.
RZHeaderFooterSettings pageOfPages(int position, int from, int to)
{
    RZHeaderFooterSettings s;
    s.position = position;
    s.pageNumberEnabled = true;
    s.templateString = QStringLiteral("Page &[Page] of &[Pages]");
    s.font = QFont(QStringLiteral("Helvetica"), 12);
    s.fromPage = quint64(from);
    s.toPage = quint64(to);
    return s;
}

// The file's objects holding one of `marks`, one line each, as MuPDF's tool
// lists them.
QStringList objectsListed(const QByteArray &pdf, const QList<QByteArray> &marks)
{
    bool available = false;
    const QByteArray listed = ledrintest::PdfFixtureBuilder::toolOutput(
        QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("{}"), QStringLiteral("grep")}, pdf,
        &available);
    EXPECT_TRUE(available) << "mutool is missing";
    QStringList found;
    // The tool prints one object per line, so the number of lines is the number of objects. An
    // object that holds several of the marks still counts once.
    for (const QByteArray &line : listed.split('\n'))
        if (std::any_of(marks.begin(), marks.end(), [&](const QByteArray &mark) { return line.contains(mark); }))
            found << QString::fromLatin1(line);
    return found;
}

// Each page done, as (done, total).
void record(platform::Progress &progress, QList<QPair<int, int>> &into)
{
    // The lambda keeps references to both arguments, so the list must live as long as the progress
    // can still signal. A change signalled while the count is 0 is skipped, which makes the list
    // start with the first page done.
    QObject::connect(&progress, &platform::Progress::changed, [&progress, &into] {
        if (progress.count() > 0)
            into.append({int(progress.count()), int(progress.total())});
    });
}

} // namespace

TEST(HeaderFooterStamping, FooterOnPagesTwoToFiveReadsAtItsPlaceAndOneUndoTakesItAll)
{
    auto document = open(editstest::numberedPages(10));
    ASSERT_TRUE(document);
    const std::vector<QByteArray> before = fingerprints(*document);
    const QByteArray savedBefore = editstest::cleaned(saved(*document));
    ASSERT_FALSE(savedBefore.isEmpty());

    platform::Progress counting;
    QList<QPair<int, int>> progress;
    record(counting, progress);
    platform::Error error;
    ASSERT_TRUE(RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(pageOfPages(1, 2, 5), &error,
                                                                                   &counting))
        << error.localizedDescription().toStdString();
    // The total is the four pages of the range 2 to 5, not the ten of the document.
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Insert Header, Footer, Page Numbers"));
    const std::vector<QByteArray> stamped = fingerprints(*document);

    const QByteArray pdf = saved(*document);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf));
    for (int page = 1; page <= 10; ++page) {
        const bool numbered = page >= 2 && page <= 5;
        // Pages count from 1 for pdftotext and from 0 in the fingerprints, hence page - 1. Pages
        // outside the range must keep their fingerprint, not merely lack the text.
        EXPECT_EQ(stamped[size_t(page - 1)] != before[size_t(page - 1)], numbered) << page;
        EXPECT_EQ(textOf(pdf, page).contains(QStringLiteral("Page %1 of 10").arg(page)), numbered) << page;
        const auto words = wordsOf(pdf, page);
        // "of" is the anchor because the pages' own text holds the word "Page" as well. The
        // stamped "Page" is then the one whose bottom lies within a point of the anchor's.
        const Word *of = find(words, QStringLiteral("of"));
        ASSERT_EQ(of != nullptr, numbered) << page;
        if (!numbered)
            continue;
        // The line's bottom lies the footer margin above the page's bottom
        // edge; the number starts at the left margin.
        EXPECT_NEAR(of->box.bottom(), 792 - 18, 2.0) << page;
        const Word *first = nullptr;
        for (const Word &w : words)
            if (w.text == QStringLiteral("Page") && std::abs(w.box.bottom() - of->box.bottom()) < 1)
                first = &w;
        ASSERT_NE(first, nullptr) << page;
        EXPECT_NEAR(first->box.left(), 36, 2.0) << page;
    }
    // These are indices from 0: 1 to 4 are the pages 2 to 5. One artifact each means the whole
    // line is marked as a single unit, which is what replacing and removing work on.
    for (int page : {1, 2, 3, 4})
        EXPECT_EQ(artifacts(*document, page).size(), 1) << page;

    // A single undo has to restore all four pages, both in the model and in the saved bytes. The
    // redo must give the same content as the first stamping, and the second undo shows that the
    // redone step can be taken back too.
    document->undoManager()->undo();
    EXPECT_EQ(fingerprints(*document), before);
    EXPECT_TRUE(editstest::sameBytes(editstest::cleaned(saved(*document)), savedBefore));
    document->undoManager()->redo();
    EXPECT_EQ(fingerprints(*document), stamped);
    document->undoManager()->undo();
    EXPECT_EQ(fingerprints(*document), before);
}

TEST(HeaderFooterStamping, AHeaderReplacesTheEarlierOneAndAFooterLeavesHeadersBe)
{
    auto document = open(editstest::numberedPages(2));
    ASSERT_TRUE(document);
    // The template stays in the settings but is not drawn with the number switched off, so the
    // lines consist of the given texts alone.
    RZHeaderFooterSettings first = pageOfPages(0, 1, 2);
    first.pageNumberEnabled = false;
    first.leftOtherText = QStringLiteral("Alpha");
    RZHeaderFooterSettings second = first;
    second.leftOtherText = QStringLiteral("Bravo");
    RZHeaderFooterSettings footer = pageOfPages(1, 1, 1);
    footer.pageNumberEnabled = false;
    footer.centerText = QStringLiteral("Charlie");
    RZPDFHeaderFooterStamping stamping(*document);
    ASSERT_TRUE(stamping.addHeaderOrFooterWithSettings(first));
    ASSERT_TRUE(stamping.addHeaderOrFooterWithSettings(second));
    ASSERT_TRUE(stamping.addHeaderOrFooterWithSettings(footer));
    editstest::endOfEvent();

    // One header, drawn after the page's own content, then the footer.
    const auto content = document->pageAtIndex(0)->pdfPage()->pageContent();
    // A span names its stream by index into content->streams, which may also hold nested streams.
    // Those of depth 0 are the page's own, so they are gathered first: the header belongs in the
    // last but one and the footer in the last.
    std::vector<int> pageStreams;
    for (size_t i = 0; i < content->streams.size(); ++i)
        if (content->streams[i].depth == 0)
            pageStreams.push_back(int(i));
    ASSERT_GE(pageStreams.size(), 2u);
    const QStringList found = artifacts(*document, 0);
    EXPECT_EQ(found, (QStringList{QStringLiteral("Header@%1").arg(pageStreams[pageStreams.size() - 2]),
                                  QStringLiteral("Footer@%1").arg(pageStreams.back())}))
        << found.join(' ').toStdString();

    const QByteArray pdf = saved(*document);
    const auto words = wordsOf(pdf, 1);
    EXPECT_EQ(find(words, QStringLiteral("Alpha")), nullptr);
    const Word *bravo = find(words, QStringLiteral("Bravo"));
    ASSERT_NE(bravo, nullptr);
    // A 12-point line is 16 high: its bottom is 16 + the header margin
    // below the top edge.
    EXPECT_NEAR(bravo->box.bottom(), 16 + 18, 2.0);
    EXPECT_NEAR(bravo->box.left(), 36, 2.0);
    const Word *charlie = find(words, QStringLiteral("Charlie"));
    ASSERT_NE(charlie, nullptr);
    // The centre text is centred on the page width: 612 / 2 = 306.
    EXPECT_NEAR(charlie->box.center().x(), 306, 2.0);
    // Replacing the header must leave the page's own "Page 1" alone. The footer was asked for on
    // page 1, so page 2 has the header and no "Charlie".
    EXPECT_TRUE(textOf(pdf, 1).contains(QStringLiteral("Page 1")));
    EXPECT_TRUE(textOf(pdf, 2).contains(QStringLiteral("Bravo")));
    EXPECT_FALSE(textOf(pdf, 2).contains(QStringLiteral("Charlie")));
}

TEST(HeaderFooterStamping, TheLineFollowsACropBoxAwayFromTheOrigin)
{
    ledrintest::PdfFixtureBuilder builder;
    ledrintest::PdfFixtureBuilder::Page page;
    page.content = ledrintest::PdfFixtureBuilder::textOp(QStringLiteral("Body"), 150, 300);
    // Left 100, bottom 150, width 400 and height 500 in page coordinates, so the right edge is at
    // 500 and the top edge at 650, which is 792 - 650 = 142 below the top of the media box.
    page.cropBox = QRectF(100, 150, 400, 500);
    builder.addPage(page);
    auto document = open(builder.data());
    ASSERT_TRUE(document);
    RZHeaderFooterSettings s = pageOfPages(0, 1, 1);
    s.pageNumberEnabled = false;
    s.leftOtherText = QStringLiteral("Left");
    s.rightText = QStringLiteral("Right");
    ASSERT_TRUE(RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(s));
    // pdftotext measures from the media box's top left corner: the crop
    // box's left edge is at 100, its top edge 142 from the top.
    const auto words = wordsOf(saved(*document), 1);
    const Word *left = find(words, QStringLiteral("Left"));
    const Word *right = find(words, QStringLiteral("Right"));
    ASSERT_TRUE(left && right);
    EXPECT_NEAR(left->box.left(), 100 + 36, 2.0);
    EXPECT_NEAR(right->box.right(), 500 - 36, 2.0);
    // The line hangs from the crop box and not from the media box: 142 + 16 for the line + 18 for
    // the margin = 176.
    EXPECT_NEAR(left->box.bottom(), 142 + 16 + 18, 2.0);
}

// Content that leaves a matrix and invisible text behind does not move or
// hide the footer drawn after it, and stamping again does not nest the
// page's content deeper each time.
TEST(HeaderFooterStamping, TheFooterStartsFromThePagesInitialState)
{
    std::vector<int> pages;
    // The content doubles the matrix and sets text mode 3 (invisible) with no q and Q around them,
    // so both would still be in force for whatever is appended after it.
    RawPdfBuilder b = RawPdfBuilder::withPages(1, &pages, nullptr,
                                               {"2 0 0 2 0 0 cm BT /F1 12 Tf 36 300 Td (Body) Tj ET 3 Tr\n"});
    auto document = open(b.data());
    ASSERT_TRUE(document);
    RZHeaderFooterSettings s = pageOfPages(1, 1, 1);
    RZPDFHeaderFooterStamping stamping(*document);
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE(stamping.addHeaderOrFooterWithSettings(s)) << round;
    const QByteArray pdf = saved(*document);
    const auto words = wordsOf(pdf, 1);
    const Word *of = find(words, QStringLiteral("of"));
    ASSERT_NE(of, nullptr) << textOf(pdf, 1).toStdString();
    // The same place as on a page with clean content. With the doubled matrix still in force the
    // line would land elsewhere, and with the text mode still set it would not show.
    EXPECT_NEAR(of->box.bottom(), 792 - 18, 2.0);
    const QStringList found = artifacts(*document, 0);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.first().startsWith(QStringLiteral("Footer@"))) << found.first().toStdString();
    int opened = 0;
    const auto content = document->pageAtIndex(0)->pdfPage()->pageContent();
    // Counts the q operators in the page's own streams; those in nested streams say nothing about
    // how the page is bracketed. Had each of the three rounds wrapped the content afresh, there
    // would be three brackets and the footer's own q, 4 in all.
    for (const auto &op : content->ops)
        opened += content->streams[size_t(op.stream)].depth == 0 && op.name() == "q";
    EXPECT_EQ(opened, 2);   // the bracket and the footer's own
}

// Artifacts of another producer: property lists inline and by name.
TEST(HeaderFooterStamping, ArtifactsOfAHandMadeFileAreFoundAndRemovedEachUndoable)
{
    std::vector<int> pages;
    RawPdfBuilder b = RawPdfBuilder::withPages(
        2, &pages, nullptr,
        {"BT /F1 12 Tf 72 600 Td (Body) Tj ET\n"
         "/Artifact <</Type /Pagination /Subtype /Header>> BDC BT /F1 10 Tf 72 750 Td (OldHeader) Tj ET EMC\n"
         "/Artifact /MC0 BDC BT /F1 10 Tf 72 30 Td (OldFooter) Tj ET EMC\n"
         "/Artifact <</Type /Pagination /Subtype /Watermark>> BDC BT /F1 30 Tf 200 400 Td (Mark) Tj ET EMC\n",
         "BT /F1 12 Tf 72 600 Td (Plain) Tj ET\n"});
    // Rewrites the first page so that /MC0 resolves to a Footer property list through the page's
    // resources. The references 3 0 R and 6 0 R are the font and the first page's content as
    // withPages numbers them, so a change in that numbering breaks this page.
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                    "/Properties << /MC0 << /Type /Pagination /Subtype /Footer >> >> >> /Contents 6 0 R >>");
    auto document = open(b.data());
    ASSERT_TRUE(document);
    // Makes sure that the rewritten page still reaches its content; otherwise the text would be
    // missing later for the wrong reason.
    ASSERT_TRUE(textOf(saved(*document), 1).contains(QStringLiteral("OldFooter")));
    RZPDFPaginationArtifacts artifacts(*document);
    EXPECT_TRUE(artifacts.hasArtifacts("Header", {0, 1}));
    EXPECT_TRUE(artifacts.hasArtifacts("Footer", {0}));
    EXPECT_FALSE(artifacts.hasArtifacts("Footer", {1}));
    // An empty list of pages finds nothing, although page 1 has a header; it does not stand for
    // the whole document.
    EXPECT_FALSE(artifacts.hasArtifacts("Header", {}));
    const std::vector<QByteArray> before = fingerprints(*document);

    // Nothing to remove: no change and nothing to undo.
    EXPECT_FALSE(artifacts.remove("Header", {1}));
    EXPECT_FALSE(document->undoManager()->canUndo());

    // Page 2 has no footer. It is enough for success that one of the given pages had something to
    // remove, while the call above, with no match at all, returned false.
    ASSERT_TRUE(artifacts.remove("Footer", {0, 1}));
    // Ends the event so that the two removals become two undo steps. Without it the undos below
    // could not be checked one at a time.
    editstest::endOfEvent();
    ASSERT_TRUE(artifacts.remove("Header", {0, 1}));
    editstest::endOfEvent();
    const QString left = textOf(saved(*document), 1);
    EXPECT_FALSE(left.contains(QStringLiteral("OldHeader"))) << left.toStdString();
    EXPECT_FALSE(left.contains(QStringLiteral("OldFooter"))) << left.toStdString();
    // The body text and the watermark, an artifact of another subtype, have to survive both
    // removals.
    EXPECT_TRUE(left.contains(QStringLiteral("Body")) && left.contains(QStringLiteral("Mark"))) << left.toStdString();
    EXPECT_FALSE(artifacts.hasArtifacts("Footer", {0}));

    // Undo runs backwards: the header, removed last, returns first while the footer is still gone.
    // The second undo brings back the footer and with it the exact content from before.
    document->undoManager()->undo();
    EXPECT_TRUE(artifacts.hasArtifacts("Header", {0}));
    EXPECT_FALSE(artifacts.hasArtifacts("Footer", {0}));
    document->undoManager()->undo();
    EXPECT_EQ(fingerprints(*document), before);

    // A stamped header replaces the other producer's.
    RZHeaderFooterSettings s = pageOfPages(0, 1, 1);
    ASSERT_TRUE(RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(s));
    const QString stamped = textOf(saved(*document), 1);
    EXPECT_FALSE(stamped.contains(QStringLiteral("OldHeader"))) << stamped.toStdString();
    EXPECT_TRUE(stamped.contains(QStringLiteral("Page 1 of 2"))) << stamped.toStdString();
    // A stamping replaces artifacts of its own kind alone, so the footer that came with the file
    // stays beside the new header.
    EXPECT_TRUE(stamped.contains(QStringLiteral("OldFooter"))) << stamped.toStdString();
}

TEST(HeaderFooterStamping, RemovedHeadersAndFootersLeaveNothingOfTheirDrawingInTheSavedFile)
{
    // Counts form objects, fonts and whatever refers to an embedded font file. The marks have no
    // space between key and value because they are matched against the tool's listing, not against
    // the file's own bytes.
    const auto formsAndFonts = [](const QByteArray &pdf) {
        return objectsListed(pdf, {"/Subtype/Form", "/Type/Font", "/FontFile"});
    };
    auto document = open(editstest::numberedPages(2));
    ASSERT_TRUE(document);
    // Counted in a saved copy and not in the fixture's bytes, so that both counts come from files
    // written by the same saving code.
    const int before = int(formsAndFonts(saved(*document)).size());
    RZHeaderFooterSettings header = pageOfPages(0, 1, 2);
    header.pageNumberEnabled = false;
    header.leftOtherText = QStringLiteral("Zanzibar");
    RZHeaderFooterSettings footer = pageOfPages(1, 1, 2);
    RZPDFHeaderFooterStamping stamping(*document);
    ASSERT_TRUE(stamping.addHeaderOrFooterWithSettings(header));
    ASSERT_TRUE(stamping.addHeaderOrFooterWithSettings(footer));
    const QByteArray stamped = saved(*document);
    ASSERT_TRUE(textOf(stamped, 1).contains(QStringLiteral("Zanzibar")));
    // Guards the comparison at the end: if stamping had added no such objects, an equal count
    // after removal would prove nothing.
    ASSERT_GT(formsAndFonts(stamped).size(), before);

    RZPDFPaginationArtifacts artifacts(*document);
    ASSERT_TRUE(artifacts.remove("Header", {0, 1}));
    ASSERT_TRUE(artifacts.remove("Footer", {0, 1}));
    const QByteArray pdf = saved(*document);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf));
    EXPECT_FALSE(textOf(pdf, 1).contains(QStringLiteral("Zanzibar")));
    const QStringList left = formsAndFonts(pdf);
    EXPECT_EQ(left.size(), before) << left.join('\n').toStdString();
    // Nor do the names the page's resources gave them.
    const QByteArray plain = ledrintest::uncompressedWithQpdf(pdf);
    EXPECT_FALSE(plain.contains("/Header0") || plain.contains("/Footer0"));
}

// The footer of every page draws with one font: the file holds it once,
// however many pages carry the footer.
TEST(HeaderFooterStamping, AFooterOnManyPagesAddsItsFontOnce)
{
    const auto fonts = [](const QByteArray &pdf) { return objectsListed(pdf, {"/Type/Font", "/FontFile"}); };
    // -1 means not yet measured. The run with 1 page sets it and the run with 20 pages is compared
    // with it, so the single page has to come first in the list.
    qsizetype onOnePage = -1;
    for (int pages : {1, 20}) {
        SCOPED_TRACE(pages);
        auto document = open(editstest::numberedPages(pages));
        ASSERT_TRUE(document);
        const QStringList before = fonts(saved(*document));
        RZHeaderFooterSettings footer = pageOfPages(1, 1, pages);
        footer.leftOtherText = QStringLiteral("Confidential");
        ASSERT_TRUE(RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(footer));
        const QByteArray pdf = saved(*document);
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf));
        EXPECT_TRUE(textOf(pdf, pages).contains(QStringLiteral("Page %1 of %1").arg(pages)));
        const QStringList after = fonts(pdf);
        ASSERT_GT(after.size(), before.size());
        // Compares the objects gained, not the totals. A font written for each page would make the
        // gain on 20 pages many times that on one.
        if (onOnePage < 0)
            onOnePage = after.size() - before.size();
        else
            EXPECT_EQ(after.size() - before.size(), onOnePage) << after.join('\n').toStdString();
    }
}

TEST(HeaderFooterStamping, APageThatCannotBeEditedLeavesNoPageStamped)
{
    std::vector<int> pages;
    RawPdfBuilder b = RawPdfBuilder::withPages(6, &pages, nullptr,
                                               {"BT /F1 12 Tf 72 600 Td (One) Tj ET\n", "BT /F1 12 Tf 72 600 Td (Two) Tj ET\n",
                                                "BT /F1 12 Tf 72 600 Td (Three) Tj ET\n"});
    // Page 4's /Contents names a dictionary that is no stream.
    const int damaged = b.add("<< /Length 0 /NotAStream true >>");
    b.set(pages[3], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                    "/Contents " + ledrintest::ref(damaged) + " >>");
    auto document = open(b.data());
    ASSERT_TRUE(document);
    const std::vector<QByteArray> before = fingerprints(*document);
    platform::Error error;
    // The range is 2 to 5, so pages 2 and 3 come before the damaged one. A stamping that merely
    // stopped there could leave those two changed, which is what the fingerprints and the empty
    // undo stack rule out.
    EXPECT_FALSE(RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(pageOfPages(1, 2, 5), &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("Page 4"))) << error.localizedDescription().toStdString();
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    EXPECT_EQ(fingerprints(*document), before);
    EXPECT_FALSE(document->undoManager()->canUndo());
    for (int page = 1; page <= 6; ++page)
        EXPECT_FALSE(textOf(saved(*document), page).contains(QStringLiteral(" of 6"))) << page;
}

TEST(HeaderFooterStamping, AScriptsRangeIsKeptWithinTheDocumentAndAnEmptyOneRefused)
{
    auto document = open(editstest::numberedPages(3));
    ASSERT_TRUE(document);
    platform::Progress counting;
    QList<QPair<int, int>> progress;
    record(counting, progress);
    // The range 0 to 99 is cut to 1 to 3, which the progress shows as three pages out of three.
    ASSERT_TRUE(RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(pageOfPages(1, 0, 99), nullptr,
                                                                                   &counting));
    EXPECT_EQ(progress.size(), 3);
    EXPECT_EQ(progress.last(), qMakePair(3, 3));
    // Takes the successful stamping back, so that the fingerprints used for the refusals are those
    // of unstamped pages.
    document->undoManager()->undo();
    const std::vector<QByteArray> before = fingerprints(*document);
    // Two ways to be empty: 3 to 2 ends before it begins, and 4 to 9 begins behind the last page,
    // 3. The second is refused and not pulled back to page 3.
    for (auto [from, to] : {std::pair{3, 2}, std::pair{4, 9}}) {
        platform::Error error;
        EXPECT_FALSE(RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(pageOfPages(1, from, to), &error));
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    EXPECT_EQ(fingerprints(*document), before);
}

// Cancelled after its second page, a stamping puts every page back and
// leaves nothing to undo.
TEST(HeaderFooterStamping, CancelledPartWayLeavesEveryPageAsItWas)
{
    auto document = open(editstest::numberedPages(4));
    ASSERT_TRUE(document);
    const std::vector<QByteArray> before = fingerprints(*document);
    platform::Progress progress;
    // Cancels from inside the change signal, thus while the stamping is running and two pages are
    // already counted as done.
    QObject::connect(&progress, &platform::Progress::changed, [&] {
        if (progress.count() == 2)
            progress.cancel();
    });
    platform::Error error;
    EXPECT_FALSE(RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(pageOfPages(1, 1, 4), &error,
                                                                                    &progress));
    // Cancelling is reported as a failure with its own code, so a caller can tell it from a page
    // that could not be edited. The count staying at 2 shows that no third page was finished.
    EXPECT_EQ(error.code(), platform::Error::UserCancelled);
    EXPECT_EQ(progress.count(), 2);
    EXPECT_EQ(fingerprints(*document), before);
    EXPECT_FALSE(document->undoManager()->canUndo());
    // The next stamping is not refused as if one still ran.
    EXPECT_TRUE(RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(pageOfPages(1, 1, 4)));
}

// Stamped a page a turn, the document is held: a script's change arriving
// between pages is refused and changes nothing, and a stamping dropped part
// way (its view closed) puts every page back and lets the document go.
TEST(HeaderFooterStamping, BetweenPagesScriptsAreRefusedAndADroppedStampingPutsPagesBack)
{
    auto document = open(editstest::numberedPages(4));
    ASSERT_TRUE(document);
    const std::vector<QByteArray> before = fingerprints(*document);
    platform::Error error;
    // begin hands over an object that owns the running stamping, and each step does one page.
    // After the first of four pages the answer is More and the document already differs from
    // before, so there is something to put back.
    auto stamping = RZPDFHeaderFooterStamping(*document).begin(pageOfPages(1, 1, 4), &error);
    ASSERT_TRUE(stamping) << error.localizedDescription().toStdString();
    ASSERT_EQ(stamping->step(&error), RZPDFPaginationArtifacts::Conversion::Step::More);
    EXPECT_NE(fingerprints(*document), before);
    EXPECT_TRUE(document->isHeldByPageJob());
    platform::Error refusal;
    // Index 3 is the last of the four pages and a valid target, as the same call at the end shows
    // by succeeding; the refusal is due to the hold alone.
    EXPECT_FALSE(RZPDFDocumentScripting(*document).removeFromPagesAtIndex(3, &refusal));
    EXPECT_EQ(refusal.code(), RZPDFDocumentScripting::ScriptCommandFailedError);
    EXPECT_EQ(document->pageCount(), 4);
    // The hold also keeps out a second stamping, which would otherwise change pages that the first
    // one may yet have to restore.
    EXPECT_FALSE(RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(pageOfPages(1, 1, 4)));
    // Destroying the unfinished object is what restores the pages and releases the hold; there is
    // no separate call to abandon it. No undo step may remain, since nothing was completed.
    stamping.reset();
    EXPECT_EQ(fingerprints(*document), before);
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->isHeldByPageJob());
    EXPECT_TRUE(RZPDFDocumentScripting(*document).removeFromPagesAtIndex(3, &refusal));
}

TEST(HeaderFooterStamping, LineHeightsFollowThePointSize)
{
    // Up to 36 points the height is four thirds of the size with the fraction dropped: 12 gives
    // 16, and 9.5 gives 12.67, thus 12. The larger sizes here add 12 instead: 39 gives 51, where
    // four thirds would give 52. Both rules give 48 at 36.
    const std::pair<double, int> cases[] = {{12, 16}, {36, 48}, {39, 51}, {40, 52}, {72, 84}, {9.5, 12}, {0, 0}};
    for (auto [size, height] : cases)
        EXPECT_EQ(RZPDFHeaderFooterStamping::lineHeight(size), height) << size;
}

TEST(HeaderFooterStamping, TheNumberTakesItsPlaceByAlignmentAndPageParity)
{
    // One line worked out for the page at an index from 0, so index 1 draws "#2". The number takes
    // the place of the text on its side: alignment 0 puts "#2" at the left and drops "L".
    // Alignments 3 and 4 switch sides by page parity, and there the left text goes opposite while
    // "R" is not drawn. An unknown alignment, 7, acts like 0. With the first page left out, index
    // 0 keeps its three texts as if numbering were off.
    struct Case {
        int alignment;
        int index;
        bool showOnFirstPage;
        QString left, right, center;
    };
    RZHeaderFooterSettings s;
    s.pageNumberEnabled = true;
    s.templateString = QStringLiteral("#&[Page]");
    s.leftOtherText = QStringLiteral("L");
    s.rightText = QStringLiteral("R");
    s.centerText = QStringLiteral("C");
    const Case cases[] = {
        {0, 1, true, "#2", "R", "C"},
        {1, 1, true, "L", "R", "#2"},
        {2, 1, true, "L", "#2", "C"},
        // Outside: pages 3 and 5 right, 2 and 4 left, the left text opposite.
        {3, 2, true, "L", "#3", "C"},
        {3, 4, true, "L", "#5", "C"},
        {3, 1, true, "#2", "L", "C"},
        {3, 3, true, "#4", "L", "C"},
        {4, 2, true, "#3", "L", "C"},
        {4, 1, true, "L", "#2", "C"},
        {7, 1, true, "#2", "R", "C"},
        {2, 0, false, "L", "R", "C"},
        {2, 0, true, "L", "#1", "C"},
    };
    const RZPageNumberingFormatter decimal;
    for (const Case &c : cases) {
        s.alignment = c.alignment;
        s.showOnFirstPage = c.showOnFirstPage;
        const auto line = RZPDFHeaderFooterStamping::lineForPage(s, c.index, 10, decimal);
        // The three parts are joined so that a failure prints the whole line at once, which shows
        // a text that moved to the wrong side.
        EXPECT_EQ(line.left + '|' + line.right + '|' + line.center, c.left + '|' + c.right + '|' + c.center)
            << "alignment " << c.alignment << " index " << c.index;
    }
}

TEST(HeaderFooterStamping, TemplatesTakeTheFormattedNumberAndThePageCount)
{
    RZHeaderFooterSettings s;
    s.pageNumberEnabled = true;
    s.alignment = 1;
    s.templateString = QStringLiteral("&[Page] of &[Pages]");
    // Index 3 is the fourth page, "iv" in format 3. The page count is put in as a plain decimal
    // whatever the format.
    EXPECT_EQ(RZPDFHeaderFooterStamping::lineForPage(s, 3, 10, RZPageNumberingFormatter(3, {}, 6)).center,
              QStringLiteral("iv of 10"));
    // A prefix's "&[Pages]" is replaced, its "&[Page]" kept.
    s.templateString = QStringLiteral("&[Page]");
    // The number for index 1 is "002" with 3 digits, and the prefix goes in front of it. The
    // formatted number is put in first and the page count afterwards, which is why a "&[Pages]"
    // from the prefix is still replaced while its "&[Page]" is not looked at again.
    EXPECT_EQ(RZPDFHeaderFooterStamping::lineForPage(
                  s, 1, 12, RZPageNumberingFormatter(5, QStringLiteral("&[Pages]-&[Page]-"), 3))
                  .center,
              QStringLiteral("12-&[Page]-002"));
    s.templateString.clear();
    s.centerText = QStringLiteral("C");
    // With an empty template the number still claims its place: the centre comes out empty and "C"
    // does not step in.
    EXPECT_EQ(RZPDFHeaderFooterStamping::lineForPage(s, 1, 12, RZPageNumberingFormatter()).center, QString());
}

TEST(HeaderFooterStamping, TheDictionaryKeepsEveryKeyWithTheCrossedTextKeys)
{
    RZHeaderFooterSettings s = pageOfPages(0, 2, 3);
    s.centerText = QStringLiteral("middle");
    s.rightText = QStringLiteral("right");
    const QVariantMap d = s.dictionary();
    EXPECT_EQ(d.size(), 20);
    // The centre text is stored under RightText and the right text under CenterText, and
    // fromDictionary crosses them back. Both directions must agree, and the sheet's dictionary
    // uses the same crossed keys, so a change on one side alone would swap the two texts.
    EXPECT_EQ(d.value(QStringLiteral("RightText")).toString(), QStringLiteral("middle"));
    EXPECT_EQ(d.value(QStringLiteral("CenterText")).toString(), QStringLiteral("right"));
    EXPECT_TRUE(d.contains(QStringLiteral("PageNumberAlignement")));
    const RZHeaderFooterSettings back = RZHeaderFooterSettings::fromDictionary(d);
    EXPECT_EQ(back.centerText, s.centerText);
    EXPECT_EQ(back.rightText, s.rightText);
    EXPECT_EQ(back.fromPage, 2u);
    EXPECT_EQ(back.position, 0);
    // Missing keys read as off, 0 and empty, not as the defaults the sheet opens with, where
    // numbering is on and the range begins at 1.
    const RZHeaderFooterSettings empty = RZHeaderFooterSettings::fromDictionary({});
    EXPECT_FALSE(empty.pageNumberEnabled);
    EXPECT_EQ(empty.fromPage, 0u);
    EXPECT_TRUE(empty.leftOtherText.isEmpty());
}
