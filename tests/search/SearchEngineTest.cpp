// The search engine: matching (case, accents written two ways, the matched
// length), hits in page text and in page objects, rows and contexts, and a
// new search superseding a running one.
#include "search/RZFindWindowController.h"
#include "search/RZSearchController.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "model/RZTextMatcher.h"
#include "search/SearchFixtures.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "platform/WorkRoad.h"
#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <memory>

namespace {

using Match = RZTextMatcher::Match;

const QString eAcute = QStringLiteral("\u00e9");      // precomposed
const QString eCombining = QStringLiteral("e\u0301"); // decomposed

TEST(SearchMatcher, FindsWholeCharactersAndReportsTheMatchedLength)
{
    struct Case {
        QString text, in;
        bool ignoreCase;
        std::vector<Match> expected;
    };
    const std::vector<Case> cases = {
        {"aa", "aaaa", false, {{0, 2}, {2, 2}}},
        {"Page", "page PAGE Page", false, {{10, 4}}},
        {"Page", "page PAGE Page", true, {{0, 4}, {5, 4}, {10, 4}}},
        // A precomposed letter matches its decomposed form and back; the
        // hit covers the characters of the searched text.
        {"caf" + eAcute, "caf" + eCombining + " caf" + eAcute, false, {{0, 5}, {6, 4}}},
        {"caf" + eCombining, "caf" + eAcute + " caf" + eCombining, false, {{0, 4}, {5, 5}}},
        {"CAF" + QStringLiteral("\u00c9"), "caf" + eCombining, true, {{0, 5}}},
        // Accents count: a plain letter is not the accented one.
        {"cafe", "caf" + eAcute + " caf" + eCombining + " cafe", true, {{11, 4}}},
        {"e", eCombining + eAcute, false, {}},
        {"", "abc", false, {}},
    };
    for (const Case &c : cases) {
        const RZTextMatcher matcher(c.text, c.ignoreCase);
        EXPECT_EQ(matcher.findAll(c.in), c.expected) << c.text.toStdString() << " in " << c.in.toStdString();
    }
    const RZTextMatcher word(QStringLiteral("ab"), false);
    EXPECT_EQ(word.find(QStringLiteral("ab ab ab"), 1, 8), (Match{3, 2}));
    EXPECT_EQ(word.find(QStringLiteral("ab ab ab"), 0, 5, true), (Match{3, 2}));
    EXPECT_FALSE(word.find(QStringLiteral("ab ab ab"), 7, 8).has_value());
}

TEST(SearchMatcher, APhraseWrappedAtALineEndIsFoundWhole)
{
    struct Case {
        QString text, in;
        std::vector<Match> expected;
    };
    const std::vector<Case> cases = {
        // The break, and the blanks around it, stand for one space.
        {"alpha beta", "one alpha\nbeta two", {{4, 10}}},
        {"alpha beta", "alpha \n beta", {{0, 12}}},
        {"Alpha Beta", "alpha\r\nbeta", {{0, 11}}},
        // The slow road: letters outside ASCII on the page.
        {"caf" + eAcute + " au", "caf" + eCombining + "\nau lait", {{0, 8}}},
        // After a hyphen the lines join; the hyphen stays part of the word.
        {"well-known", "a well-\nknown fact", {{2, 11}}},
        {"well known", "a well-\nknown fact", {}},
        // And without it: a word the typesetter hyphenated is found by its
        // whole spelling (a soft hyphen as well).
        {"Widerspruchsbeweisen", "zum Wider-\nspruchsbeweisen hier", {{4, 22}}},
        {"Wider-spruchsbeweisen", "zum Wider-\nspruchsbeweisen hier", {{4, 22}}},
        {"wellknown", "well\u00AD \nknown", {{0, 12}}},
        {"well known", "x - \nwell known", {{5, 10}}},
        // A break typed in the searched text is a space too.
        {"alpha\nbeta", "alpha beta", {{0, 10}}},
        // Without a blank or hyphen a hit never spans lines.
        {"alphabeta", "alpha\nbeta", {}},
        {"beta", "alpha\nbeta", {{6, 4}}},
    };
    for (const Case &c : cases) {
        const RZTextMatcher matcher(c.text, true);
        EXPECT_EQ(matcher.findAll(c.in), c.expected) << c.text.toStdString() << " in " << c.in.toStdString();
    }
    // Stepping from a hit finds the wrapped one too, either way.
    const RZTextMatcher phrase(QStringLiteral("alpha beta"), false);
    const QString page = QStringLiteral("alpha beta\nalpha\nbeta");
    EXPECT_EQ(phrase.find(page, 1, int(page.size())), (Match{11, 10}));
    EXPECT_EQ(phrase.find(page, 0, int(page.size()), true), (Match{11, 10}));
    const RZTextMatcher whole(QStringLiteral("widerspruchsbeweisen"), true);
    const QString wrapped = QStringLiteral("Wider-\nspruchsbeweisen und Widerspruchsbeweisen");
    EXPECT_EQ(whole.find(wrapped, 1, int(wrapped.size())), (Match{27, 20}));
    EXPECT_EQ(whole.find(wrapped, 0, 27, true), (Match{0, 22}));
}

TEST(SearchContext, CutsAtWordsAndLineBreaksWithinFiftyCharacters)
{
    struct Case {
        QString text;
        int location, length;
        QString context;
        int hitStart;
    };
    const QString longWord = QString(60, QLatin1Char('x'));
    const std::vector<Case> cases = {
        // At the start: no leading ellipsis; the text ends right after the
        // hit: a trailing one.
        {"alpha beta", 0, 5, "alpha", 0},
        {"one two three", 8, 5, "two three...", 4},
        {longWord + "hit tail", 60, 3, "..." + longWord.right(50) + "hit", 53},
        {"first line\nsecond hit here and on", 18, 3, "second hit here and", 7},
        {"a hit\nnext line", 2, 3, "hit", 0},
        // A hit wrapped at a line end shows on one line.
        {"zum Wider-\nspruchsbeweisen hier", 4, 22, "Wider-spruchsbeweisen", 0},
    };
    for (const Case &c : cases) {
        const RZSearchContext context = RZPDFDocumentSearch::attributedStringAround(c.text, c.location, c.length);
        EXPECT_EQ(context.text, c.context) << c.text.toStdString();
        EXPECT_EQ(context.hitStart, c.hitStart) << c.text.toStdString();
        EXPECT_EQ(context.text.mid(context.hitStart, context.hitLength),
                  c.text.mid(c.location, c.length).replace(QStringLiteral("-\n"), QStringLiteral("-")));
    }
    EXPECT_EQ(RZPDFDocumentSearch::attributedStringAround("a <b> c", 2, 3).html(), "<b>&lt;b&gt;</b>");
}

class SearchEngine : public ::testing::Test {
protected:
    std::unique_ptr<RZPDFDocument> open(const std::vector<searchtest::Page> &pages)
    {
        auto document = std::make_unique<RZPDFDocument>();
        if (!document->readFromData(searchtest::searchPdf(pages), QStringLiteral("application/pdf"), nullptr))
            return nullptr;
        return document;
    }
    // Starts a search and waits for its end; false when it did not end.
    static bool searchAndWait(RZPDFDocumentSearch &search, const QString &text, unsigned options)
    {
        bool ended = false;
        search.startSearchingForText(text, options, nullptr, [&] { ended = true; });
        return ledrintest::waitUntil([&] { return ended; });
    }
    static QString hitText(const RZPDFDocumentSearch &search, int row)
    {
        const auto hit = search.searchResultAtIndex(row);
        return hit ? hit->text->mid(hit->location, hit->length) : QString();
    }
};

TEST_F(SearchEngine, FindsPageTextAndObjectHitsInPageOrder)
{
    auto document = open({{{"the page one page", "no match"}, {"Page in note"}},
                          {{"nothing here"}, {}},
                          {{"page", "last PAGE"}, {}}});
    ASSERT_TRUE(document);
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    // With case counted, page text must match exactly; notes match anyway.
    ASSERT_TRUE(searchAndWait(search, QStringLiteral("page"), 0));
    ASSERT_EQ(search.searchResultCount(), 4);
    const std::vector<std::tuple<int, int, bool>> expected = {{0, 4, false}, {0, 13, false}, {0, 0, true}, {2, 0, false}};
    for (int row = 0; row < 4; ++row) {
        const auto hit = search.searchResultAtIndex(row);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->page, std::get<0>(expected[size_t(row)])) << row;
        EXPECT_EQ(hit->location, std::get<1>(expected[size_t(row)])) << row;
        EXPECT_EQ(hit->isObjectHit, std::get<2>(expected[size_t(row)])) << row;
        EXPECT_EQ(hit->length, 4);
    }
    EXPECT_TRUE(search.searchResultAtIndex(2)->object.lock());
    EXPECT_FALSE(search.searchResultAtIndex(4));
    // The page column names a page on its first row only.
    const RZSearchController panel(&search);
    EXPECT_EQ(panel.searchResultObjectValueForColumn(0, 0).toString(), "1");
    EXPECT_FALSE(panel.searchResultObjectValueForColumn(0, 1).isValid());
    EXPECT_EQ(panel.searchResultObjectValueForColumn(0, 3).toString(), "3");
    EXPECT_EQ(panel.searchResultObjectValueForColumn(1, 1).toString(), "page one <b>page</b>");

    ASSERT_TRUE(searchAndWait(search, QStringLiteral("page"), RZPDFDocumentSearch::IgnoreCase));
    EXPECT_EQ(search.searchResultCount(), 5);
}

TEST_F(SearchEngine, AccentsWrittenEitherWayGiveTheirOwnLengths)
{
    auto document = open({{{"caf" + eAcute + " and caf" + eCombining}, {"CAF" + QStringLiteral("E\u0301")}}});
    ASSERT_TRUE(document);
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    ASSERT_TRUE(searchAndWait(search, "Caf" + eAcute, RZPDFDocumentSearch::IgnoreCase));
    ASSERT_EQ(search.searchResultCount(), 3);
    EXPECT_EQ(search.searchResultAtIndex(0)->length, 4);
    EXPECT_EQ(search.searchResultAtIndex(1)->length, 5);
    EXPECT_EQ(hitText(search, 1), "caf" + eCombining);
    EXPECT_EQ(search.searchResultAtIndex(2)->length, 5);
    EXPECT_TRUE(search.searchResultAtIndex(2)->isObjectHit);
}

TEST_F(SearchEngine, ObjectHitsHoldTheirObjectWeakly)
{
    auto document = open({{{"text"}, {"a note"}}});
    ASSERT_TRUE(document);
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    ASSERT_TRUE(searchAndWait(search, QStringLiteral("note"), 1));
    ASSERT_EQ(search.searchResultCount(), 1);
    const auto hit = search.searchResultAtIndex(0);
    RZPDFPagePtr page = document->pageAtIndex(0);
    page->removeAllImprints();
    // The row still reads, and nothing reaches the removed object.
    RZSearchController panel(&search);
    EXPECT_FALSE(panel.searchResultObjectValueForColumn(1, 0).toString().isEmpty());
    EXPECT_FALSE(panel.selectDocumentForRowArray(*hit));
}

TEST_F(SearchEngine, ANewSearchSupersedesTheRunningOneAtOnce)
{
    std::vector<searchtest::Page> pages;
    searchtest::Page page;
    for (int line = 0; line < 20; ++line)
        page.lines << QStringLiteral("alpha beta gamma alpha") << QStringLiteral("beta delta alpha");
    for (int i = 0; i < 800; ++i)
        pages.push_back(page);
    auto document = open(pages);
    ASSERT_TRUE(document);
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    // One worker, so that the first search is surely still running when
    // the second starts.
    search.setWorkerCount(1);
    // Every row shown at any publication belongs to the search then current.
    QString current;
    int checked = 0, stale = 0, starts = 0, ends = 0;
    // Progress spaced further apart than the whole run takes: between a
    // search's first hits and its end nothing else may go out.
    search.setPublishIntervalMs(24 * 3600 * 1000);
    struct Publication {
        QString text;
        int rows;
    };
    std::vector<Publication> publications;
    auto &center = platform::NotificationCenter::defaultCenter();
    auto changed = center.addObserver(RZSearchControllerResultsDidChangeNotification, &search,
                                      [&](const platform::Notification &) {
                                          publications.push_back({current, search.searchResultCount()});
                                          for (int row = 0; row < search.searchResultCount(); ++row, ++checked)
                                              if (hitText(search, row) != current)
                                                  ++stale;
                                      });
    auto started = center.addObserver(RZSearchControllerSearchActionDidStartNotification, &search,
                                      [&](const platform::Notification &) { ++starts; });
    auto endedToken = center.addObserver(RZSearchControllerSearchActionDidEndNotification, &search,
                                         [&](const platform::Notification &) { ++ends; });
    current = QStringLiteral("alpha");
    search.startSearchingForText(current, 0);
    ledrintest::waitUntil([&] { return search.searchResultCount() > 0; });
    EXPECT_TRUE(search.isSearchInProgress());
    current = QStringLiteral("beta");
    bool ended = false;
    search.startSearchingForText(current, 0, nullptr, [&] { ended = true; });
    EXPECT_EQ(search.searchResultCount(), 0);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return ended; }));
    EXPECT_EQ(search.searchResultCount(), 800 * 40);
    EXPECT_EQ(stale, 0);
    EXPECT_GT(checked, 0);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    // A search's first hits go out at once; after them, nothing before the
    // interval has passed but the end.
    std::vector<int> betaRows;
    for (const Publication &publication : publications)
        if (publication.text == QStringLiteral("beta") && publication.rows > 0)
            betaRows.push_back(publication.rows);
    // (A worker that finished every page before the first went out leaves
    // the end alone.)
    ASSERT_FALSE(betaRows.empty());
    EXPECT_LE(betaRows.size(), 2u);
    EXPECT_EQ(betaRows.back(), 800 * 40);

    // Clearing the text hides every hit at once.
    search.startSearchingForText(QStringLiteral(""), 0);
    EXPECT_EQ(search.searchResultCount(), 0);
    EXPECT_FALSE(search.hasSearchString());
}

TEST_F(SearchEngine, TwoWorkersReadPagesSideBySideWhileOtherWorkFillsTheSharedRoad)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one processor: the workers take turns";
    auto document = open(std::vector<searchtest::Page>(8, searchtest::Page{{QStringLiteral("alpha beta")}, {}}));
    ASSERT_TRUE(document);
    // Other work holds every place of the shared road but one, as on two
    // processors, where the road keeps the other for the main thread.
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        int holding = 0;
        bool release = false;
        int arrived = 0;
        bool alone = false;
    };
    const auto held = std::make_shared<Held>();
    const auto hold = [held] {
        std::unique_lock<std::mutex> lock(held->mutex);
        ++held->holding;
        held->changed.notify_all();
        // The wait only guards against a hang.
        held->changed.wait_for(lock, std::chrono::minutes(2), [&] { return held->release; });
        --held->holding;
        held->changed.notify_all();
    };
    platform::WorkRoad &shared = platform::WorkRoad::shared();
    std::vector<std::shared_ptr<platform::WorkItem>> items;
    for (int i = 1; i < shared.width(); ++i) {
        items.push_back(platform::WorkItem::create(hold));
        shared.enqueue(items.back());
    }
    {
        std::unique_lock<std::mutex> lock(held->mutex);
        ASSERT_TRUE(held->changed.wait_for(lock, std::chrono::minutes(1),
                                           [&] { return held->holding == shared.width() - 1; }));
    }

    // Each of the first two pages' readers waits until the other has come:
    // one worker alone gives up after the guard and reads on.
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    search.setWorkerCount(2);
    search.setBeforePageRead([held] {
        std::unique_lock<std::mutex> lock(held->mutex);
        if (held->arrived >= 2)
            return;
        ++held->arrived;
        held->changed.notify_all();
        if (!held->changed.wait_for(lock, std::chrono::seconds(30), [&] { return held->arrived >= 2; })) {
            held->alone = true;
            held->arrived = 2;
        }
    });
    EXPECT_TRUE(searchAndWait(search, QStringLiteral("beta"), 0));
    EXPECT_FALSE(held->alone);
    // Nothing found or published differently for it.
    EXPECT_EQ(search.searchResultCount(), 8);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(search.searchResultAtIndex(row)->page, row);

    std::unique_lock<std::mutex> lock(held->mutex);
    held->release = true;
    held->changed.notify_all();
    held->changed.wait_for(lock, std::chrono::minutes(1), [&] { return held->holding == 0; });
}

// Workers reading pages side by side, each on a copy of the file of its
// own, list the same hits in the same order as one worker alone.
TEST_F(SearchEngine, TwoWorkersListTheHitsOfOneWorkerAlone)
{
    std::vector<searchtest::Page> pages;
    for (int i = 0; i < 90; ++i)
        pages.push_back({{QStringLiteral("lorem dolor %1 Dolor").arg(i), QStringLiteral("dolorem at %1").arg(i)},
                         i % 30 == 7 ? QStringList{QStringLiteral("a dolor note")} : QStringList{}});
    using Row = std::tuple<int, int, int, bool, QString>;
    const auto rows = [&](int workers) {
        std::vector<Row> listed;
        auto document = open(pages);
        if (!document)
            return listed;
        RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
        search.setWorkerCount(workers);
        if (!searchAndWait(search, QStringLiteral("dolor"), RZPDFDocumentSearch::IgnoreCase))
            return listed;
        for (int row = 0; row < search.searchResultCount(); ++row) {
            const auto hit = search.searchResultAtIndex(row);
            listed.emplace_back(hit->page, hit->location, hit->length, hit->isObjectHit, hitText(search, row));
        }
        return listed;
    };
    const std::vector<Row> alone = rows(1);
    ASSERT_EQ(alone.size(), 90u * 3 + 3);
    EXPECT_EQ(alone[3], Row(1, 6, 5, false, "dolor"));
    EXPECT_EQ(alone[24], Row(7, 2, 5, true, "dolor"));
    EXPECT_EQ(rows(2), alone);
}

TEST_F(SearchEngine, ASinglePageIsSearchedAgainOnlyInAFinishedSearch)
{
    auto document = open({{{"one hit"}, {}}, {{"hit hit"}, {}}});
    ASSERT_TRUE(document);
    RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*document);
    ASSERT_TRUE(searchAndWait(search, QStringLiteral("hit"), 1));
    ASSERT_EQ(search.searchResultCount(), 3);
    search.recomputeActiveResults(document->pageAtIndex(1));
    EXPECT_FALSE(search.isSearchInProgress());
    EXPECT_EQ(search.searchResultCount(), 3);
    EXPECT_EQ(search.searchResultAtIndex(2)->location, 4);

    // While a search runs, a page's recompute searches the whole document.
    search.startSearchingForText(QStringLiteral("hit"), 1);
    search.recomputeActiveResults(document->pageAtIndex(0));
    EXPECT_TRUE(search.isSearchInProgress());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !search.isSearchInProgress(); }));
    EXPECT_EQ(search.searchResultCount(), 3);
}

} // namespace

TEST(FindWindowPlacement, BesideTheWindowWhereTheScreenHasRoomElseUnderItsBarsAtItsRightEdge)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize find(400, 150);
    struct Case {
        QRect documentFrame;
        QRect screen;
        int toolbarBottom;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(100, 80, 800, 600), screen, 150, QPoint(908, 80)},      // room at the right
        {QRect(1000, 80, 800, 600), screen, 150, QPoint(592, 80)},     // room at the left only
        {QRect(0, 0, 1920, 1080), screen, 110, QPoint(1512, 118)},     // a full-screen window: not over the page top
        {QRect(100, 1000, 800, 600), screen, 1070, QPoint(908, 930)},  // kept on the screen
        {QRect(-300, 80, 500, 600), QRect(-50, 0, 600, 1000), 130, QPoint(-50, 138)}, // never left of the screen
        {QRect(0, 0, 1920, 1080), screen, 1000, QPoint(1512, 930)},    // never below the screen
        {QRect(1000, 80, 800, 600), QRect(), 130, QPoint(1392, 138)},  // no screen known
    };
    for (const Case &c : cases)
        EXPECT_EQ(RZFindWindowController::placement(c.documentFrame, c.screen, find, c.toolbarBottom), c.expected)
            << c.documentFrame.x() << " " << c.toolbarBottom;
}

TEST(FindWindowPlacement, AWindowOverTheHitShownMovesBelowItOrAboveAtTheScreensFoot)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect high(1500, 100, 400, 150), low(1500, 900, 400, 150);
    struct Case {
        QRect frame;
        QRect hit;
        QPoint expected;
    };
    const Case cases[] = {
        {high, QRect(600, 180, 80, 14), QPoint(1500, 100)}, // elsewhere: stays
        {high, QRect(1520, 180, 80, 14), QPoint(1500, 202)}, // covered: just below the hit
        {high, QRect(1450, 90, 80, 14), QPoint(1500, 112)},  // under its top edge
        {low, QRect(1520, 960, 80, 14), QPoint(1500, 802)},  // no room below: just above
    };
    for (const Case &c : cases) {
        const QRect moved(RZFindWindowController::clearOfHit(c.frame, c.hit, screen), c.frame.size());
        EXPECT_EQ(moved.topLeft(), c.expected) << c.hit.x() << "," << c.hit.y();
        EXPECT_FALSE(moved.intersects(c.hit)) << c.hit.x() << "," << c.hit.y();
        EXPECT_TRUE(screen.contains(moved)) << c.hit.x() << "," << c.hit.y();
    }
}
