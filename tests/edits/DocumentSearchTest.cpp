// The document's own search, with no window: hits as values page by page,
// a phrase wrapped at a line end, and an edit of every hit that runs on
// after the call, a slice a turn of the event loop, and ends once.
#include "EditsTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "platform/UndoManager.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using ledrin::RedactStyle;

using namespace editstest;
using ledrintest::PdfFixtureBuilder;

namespace {

// One page a list of lines, top down.
QByteArray pagesOfLines(const std::vector<QStringList> &pages)
{
    PdfFixtureBuilder builder;
    for (const QStringList &lines : pages) {
        PdfFixtureBuilder::Page page;
        for (int i = 0; i < lines.size(); ++i)
            page.content += PdfFixtureBuilder::textOp(lines[i], 72, 700 - i * 20);
        builder.addPage(page);
    }
    return builder.data();
}

bool searchAndWait(RZPDFDocumentSearch &search, const QString &text)
{
    bool ended = false;
    search.startSearchingForText(text, RZPDFDocumentSearch::IgnoreCase, nullptr, [&] { ended = true; });
    return ledrintest::waitUntil([&] { return ended; });
}

} // namespace

TEST(DocumentSearch, FindsHitsAsValuesAcrossPagesAndAPhraseWrappedAtALineEnd)
{
    const auto document = open(pagesOfLines({{"the plan names alpha", "beta as the budget"},
                                             {"nothing here"},
                                             {"alpha beta again", "alpha and beta"}}));
    ASSERT_TRUE(document);
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    ASSERT_TRUE(searchAndWait(search, QStringLiteral("Alpha Beta")));
    const struct {
        int page;
        bool firstOfPage;
    } expected[] = {{0, true}, {2, true}};
    ASSERT_EQ(search.searchResultCount(), 2);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const auto hit = search.searchResultAtIndex(row);
        ASSERT_TRUE(hit && hit->text);
        EXPECT_EQ(hit->page, expected[row].page);
        EXPECT_FALSE(hit->isObjectHit);
        EXPECT_EQ(hit->text->mid(hit->location, hit->length).simplified(), QStringLiteral("alpha beta"));
        EXPECT_EQ(search.isFirstRowOfPage(row), expected[row].firstOfPage);
    }
    // The wrapped hit is one hit spanning the line end, and in the page's
    // current text where the search found it.
    const auto wrapped = search.searchResultAtIndex(0);
    EXPECT_GT(wrapped->text->mid(wrapped->location, wrapped->length).indexOf(QLatin1Char('\n')), 0);
    int location = -1, length = -1;
    EXPECT_TRUE(search.locateHit(*wrapped, &location, &length));
    EXPECT_EQ(location, wrapped->location);

    // A hit is a value: the next search leaves the one held as it was.
    ASSERT_TRUE(searchAndWait(search, QStringLiteral("alpha")));
    EXPECT_EQ(search.searchResultCount(), 3);
    EXPECT_FALSE(search.isFirstRowOfPage(2));
    EXPECT_EQ(wrapped->page, 0);
    EXPECT_EQ(wrapped->text->mid(wrapped->location, wrapped->length).simplified(), QStringLiteral("alpha beta"));
}

TEST(DocumentSearch, AnEditOfEveryHitRunsOnAfterTheCallAndEndsOnce)
{
    const QString word = QStringLiteral("gamma");
    const auto document = open(linesOfWords(4, 10, 6, 2, word));
    ASSERT_TRUE(document);
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    // One page or object a slice: the edit is surely part way at a slice's end.
    search.setAllHitsSliceMs(0);
    ASSERT_TRUE(searchAndWait(search, word));
    const int hits = search.searchResultCount();
    ASSERT_EQ(hits, 120);
    platform::UndoManager *undo = document->undoManager();
    platform::Progress &progress = search.allHitsProgress();
    const struct {
        const char *name;
        bool cancel;
        int acted;
    } cases[] = {{"cancelled part way", true, 0}, {"to its end", false, hits}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return search.searchResultCount() == hits; }));
        int ends = 0, acted = -1;
        bool sawPartWay = false;
        const QMetaObject::Connection watching = QObject::connect(&progress, &platform::Progress::changed, [&] {
            if (progress.count() > 0 && progress.count() < progress.total()) {
                sawPartWay = true;
                if (c.cancel)
                    progress.cancel();
            }
        });
        search.redactAllSearchResultsWithRedactionStyle(RedactStyle::BlackBox, [&](int done) {
            ++ends;
            acted = done;
        });
        // No loop of its own ran the edit: it is under way when the call returns.
        EXPECT_TRUE(search.isRedactionInProgress());
        EXPECT_EQ(ends, 0);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !search.isRedactionInProgress(); }));
        QObject::disconnect(watching);
        EXPECT_TRUE(sawPartWay);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(acted, c.acted);
        EXPECT_EQ(pageText(*document, 3).contains(word), c.cancel);
        EXPECT_EQ(undo->canUndo(), !c.cancel);
    }
    // One step puts every hit back, and the search finds them all again.
    undo->undo();
    EXPECT_TRUE(pageText(*document, 0).contains(word));
    ASSERT_TRUE(searchAndWait(search, word));
    EXPECT_EQ(search.searchResultCount(), hits);
}
