#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayNavigation.h"

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using windowtest::DocumentWindow;
using windowtest::shownTitle;

namespace {

struct WindowTitle : ::testing::Test {
    WindowTitle() { windowtest::resetPreferences(); }
};

TEST_F(WindowTitle, ShowsThePagePositionAndIsNotSetAgainForTheSameValues)
{
    DocumentWindow w(windowtest::writeFile(windowtest::numberedPages(3), QStringLiteral("Report.pdf")), false);
    RZPDFDocumentWindowController *c = w.controller();
    ASSERT_NE(c, nullptr);
    // The view announced its page as it was made, before any showing.
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Report.pdf (Page 1 of 3)"));
    // Nothing counted: the name alone.
    c->updateWindowTitleWithTotalPages(0, 0);
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Report.pdf"));

    c->updateWindowTitleWithTotalPages(3, 2);
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Report.pdf (Page 2 of 3)"));
    EXPECT_EQ(c->windowTitleForDocumentDisplayName(QStringLiteral("Report")), QStringLiteral("Report (Page 2 of 3)"));
    const int synchronized = c->titleSynchronizationCount();
    c->updateWindowTitleWithTotalPages(3, 2);
    EXPECT_EQ(c->titleSynchronizationCount(), synchronized);
    c->updateWindowTitleWithTotalPages(3, 3);
    EXPECT_EQ(c->titleSynchronizationCount(), synchronized + 1);
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Report.pdf (Page 3 of 3)"));

    // A duplicate shows no page position until it is named anew.
    w.document()->setSuppressShowingPagesInWindowTitle(true);
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Report.pdf"));
    w.document()->setDisplayName(QStringLiteral("Renamed"));
    EXPECT_FALSE(w.document()->suppressShowingPagesInWindowTitle());
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Renamed (Page 3 of 3)"));

    // A name with the window system's placeholder in it shows as written.
    w.document()->setDisplayName(QStringLiteral("a[*]b"));
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("a[*]b (Page 3 of 3)"));
}

TEST_F(WindowTitle, FollowsTheViewAndThePageCount)
{
    DocumentWindow w(windowtest::writeFile(windowtest::numberedPages(3), QStringLiteral("Report.pdf")));
    ASSERT_TRUE(w.waitForLayout());
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Report.pdf (Page 1 of 3)"));

    w.view()->setStartingPageInView(1);
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Report.pdf (Page 2 of 3)"));

    // Removing a page updates the count even though the view stays put.
    ASSERT_TRUE(w.document()->removePageAtIndex(2));
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Report.pdf (Page 2 of 2)"));
}

TEST_F(WindowTitle, NameFromAStringsFileBesideTheDocument)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("named"));
    const QString pdf = windowtest::writeFile(windowtest::numberedPages(2), QStringLiteral("Report.pdf"), folder);
    windowtest::writeFile("/* shown instead of the file name */\n\"CFBundleDisplayName\" = \"Annual\\tReport\";\n",
                          QStringLiteral("InfoPlist.strings"), folder);
    DocumentWindow w(pdf, false);
    w.controller()->updateWindowTitleWithTotalPages(2, 1);
    // Control characters do not reach the title.
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Annual Report (Page 1 of 2)"));

    // A malformed or oversized file is ignored as a whole.
    windowtest::writeFile("\"CFBundleDisplayName\" = \"Half\"; oops", QStringLiteral("InfoPlist.strings"), folder);
    w.controller()->synchronizeWindowTitleWithDocumentName();
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Report.pdf (Page 1 of 2)"));
    windowtest::writeFile("\"CFBundleDisplayName\" = \"Big\";" + QByteArray(200 * 1024, ' '),
                          QStringLiteral("InfoPlist.strings"), folder);
    w.controller()->synchronizeWindowTitleWithDocumentName();
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Report.pdf (Page 1 of 2)"));
    // An absurdly long name is cut.
    windowtest::writeFile("\"CFBundleDisplayName\" = \"" + QByteArray(1000, 'x') + "\";",
                          QStringLiteral("InfoPlist.strings"), folder);
    EXPECT_EQ(RZPDFDocumentWindowController::displayNameFromStringsFile(folder).size(), 200);
}

TEST_F(WindowTitle, FollowsThePairShownInFacingPages)
{
    DocumentWindow w(windowtest::writeFile(windowtest::numberedPages(6), QStringLiteral("Report.pdf")));
    ASSERT_TRUE(w.waitForLayout());
    QTest::qWait(50); // the first layout's deferred settings
    w.view()->zooming().setFacingPagesView();
    // A pair shown whole is named by its first page, before and after the
    // toolbar's page-down button moves to the next pair.
    ledrintest::waitUntil([&] { return shownTitle(w.window()) == QLatin1String("Report.pdf (Page 1 of 6)"); });
    EXPECT_EQ(shownTitle(w.window()), QStringLiteral("Report.pdf (Page 1 of 6)"));
    for (const char *expected : {"Report.pdf (Page 3 of 6)", "Report.pdf (Page 5 of 6)"}) {
        w.view()->navigation().pageDownToolbar(true);
        ledrintest::waitUntil([&] { return shownTitle(w.window()) == QLatin1String(expected); });
        EXPECT_EQ(shownTitle(w.window()), QString::fromLatin1(expected));
    }
}

} // namespace
