// The find window and scripts reach the same search of a document: a find
// window that goes ends only the search it started itself.
#include "model/RZPDFDocument.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "scripting/RZScriptDocumentObject.h"
#include "search/RZFindQueryViewController.h"
#include "search/RZFindResultsViewController.h"
#include "search/RZFindWindowController.h"
#include "search/RZSearchController.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using ledrintest::PdfFixtureBuilder;

// Lets a find window and a script object search one document, then destroys the window and checks
// which search results remain. Every case opens a fresh document, runs the searches in the order
// its flags give and waits for each to finish, so a row count belongs to the search started last.
// The script's four rows must outlive the window unless the window searched after it.
TEST(FindWindowSearch, ClosingTheFindWindowEndsOnlyTheSearchItStarted)
{
    // Two pages, each with "gamma" twice and "alpha" once.
    PdfFixtureBuilder builder;
    for (int p = 0; p < 2; ++p) {
        PdfFixtureBuilder::Page page;
        page.content += PdfFixtureBuilder::textOp(QStringLiteral("gamma alpha gamma"), 72, 720);
        builder.addPage(page);
    }
    const struct {
        const char *name;
        bool windowSearchesFirst; // before the script
        bool windowSearchesLast;  // after the script, its search then found again as after an edit
        int rowsLeft;
    } cases[] = {
        {"the script searched after the window", true, false, 4},
        {"the window never searched", false, false, 4},
        {"the window searched after the script", false, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RZPDFDocument document;
        ASSERT_TRUE(document.readFromData(builder.data(), QStringLiteral("application/pdf"), nullptr));
        RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(document);
        RZScriptDocumentObject script(&document, nullptr);
        auto window = std::make_unique<RZFindWindowController>(nullptr);
        window->setDocument(&document);
        // A failed ASSERT in this lambda leaves the lambda but not the test, so the case would run
        // on. Two pages with one "alpha" each give 2 rows.
        const auto windowSearches = [&] {
            window->findQueryViewController()->selectFindText(QStringLiteral("alpha"));
            ASSERT_TRUE(ledrintest::waitUntil([&] { return !search.isSearchInProgress(); }));
            ASSERT_EQ(search.searchResultCount(), 2);
        };
        if (c.windowSearchesFirst)
            windowSearches();
        script.search(QStringLiteral("GAMMA"));
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !script.performingSearch(); }));
        // Two pages with "gamma" twice give 4 rows, so upper-case "GAMMA" must match lower-case
        // text.
        ASSERT_EQ(search.searchResultCount(), 4);
        if (c.windowSearchesLast) {
            windowSearches();
            // The rerun must still count as the window's search, or its rows would stay after the
            // window goes.
            search.recomputeActiveResults(nullptr);
            ASSERT_TRUE(ledrintest::waitUntil([&] { return !search.isSearchInProgress(); }));
        }

        window.reset();
        EXPECT_EQ(search.searchResultCount(), c.rowsLeft);
        EXPECT_EQ(search.hasSearchString(), c.rowsLeft > 0);
        if (c.rowsLeft > 0) {
            EXPECT_EQ(search.lastSearchText(), QStringLiteral("GAMMA"));
        }
    }
}
