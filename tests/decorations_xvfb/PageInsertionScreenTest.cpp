// Pages inserted in a document window: after the page shown (after the
// pair in a facing view), the file's own outline entries gathered under a
// new entry named after the file and undone with the pages, and a blank
// page taking the turn of the page shown.
#include "app/RZPDFDocumentWindow.h"
#include "editing/RZPDFDocDisplayContentImport.h"
#include "edits/EditsTestSupport.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/UndoManager.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "window/WindowTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using ledrintest::PdfFixtureBuilder;

// Each page carries the word and its number counted from 1, so ("Page", 10) gives Page1 to Page10.
// The tests recognise pages by this text after they have moved. `rotate` is set on every page
// alike.
QByteArray pagesSaying(const QString &word, int count, int rotate = 0)
{
    PdfFixtureBuilder builder;
    for (int i = 0; i < count; ++i) {
        PdfFixtureBuilder::Page page;
        page.content = PdfFixtureBuilder::textOp(QStringLiteral("%1%2").arg(word).arg(i + 1), 72, 600, 24);
        page.rotate = rotate;
        builder.addPage(page);
    }
    return builder.data();
}

// Three pages with two outline entries, "Third" (to page 3) before
// "First" (to page 1).
QByteArray chapters()
{
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(
        3, &pages, &catalog,
        {"BT /F1 24 Tf 72 600 Td (Chapter1) Tj ET\n", "BT /F1 24 Tf 72 600 Td (Chapter2) Tj ET\n",
         "BT /F1 24 Tf 72 600 Td (Chapter3) Tj ET\n"});
    // Parent and children refer to each other, so the outline root is added first without its
    // child links; /First, /Last and /Next are appended once the object numbers of the entries are
    // known.
    const int outlines = b.add("<< /Type /Outlines /Count 2 >>");
    // Third leads the sibling chain although it points to the last page, which makes the order of
    // the file differ from the order of its pages.
    const int third = b.add("<< /Title (Third) /Parent " + ledrintest::ref(outlines) + " /Dest ["
                            + ledrintest::ref(pages[2]) + " /Fit] >>");
    const int first = b.add("<< /Title (First) /Parent " + ledrintest::ref(outlines) + " /Dest ["
                            + ledrintest::ref(pages[0]) + " /Fit] /Prev " + ledrintest::ref(third) + " >>");
    b.appendEntries(third, "/Next " + ledrintest::ref(first));
    b.appendEntries(outlines, "/First " + ledrintest::ref(third) + " /Last " + ledrintest::ref(first));
    b.appendEntries(catalog, "/Outlines " + ledrintest::ref(outlines));
    return b.data();
}

struct PageInsertionScreen : windowtest::WithApplication {
    RZPDFDocument *document = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    RZPDFDocDisplay *view = nullptr;

    // Clears the change mark of every open document before the base is torn down, whichever way
    // the test ended.
    ~PageInsertionScreen() override
    {
        for (platform::Document *d : controller.documents())
            d->updateChangeCount(platform::Document::ChangeCleared);
    }

    // Takes an index from 0. A page that does not exist gives an empty string just as a blank one
    // does, so check pageCount() first where the difference matters.
    QString textOfPage(int index) const
    {
        const RZPDFPagePtr page = document->pageAtIndex(index);
        return page && page->pdfPage() ? page->pdfPage()->pageStringOnly().simplified() : QString();
    }
};

TEST_F(PageInsertionScreen, PagesGoAfterThePageShownOrAfterTheFacingPair)
{
    const QString path = windowtest::writeFile(pagesSaying(QStringLiteral("Page"), 10), QStringLiteral("Ten.pdf"));
    ASSERT_TRUE(openAtActualSize(path, QRectF(0, 0, 300, 300), &document, &view, &window));
    struct Case {
        const char *name;
        bool facing;
        int shown;
        int at;
    };
    // `shown` and `at` count from 0, the names from 1. In the facing view pages 4 and 5 form a
    // pair, so indexes 3 and 4 both insert at 5, behind the pair; in the single view index 4 gives
    // 5 as well, and the last page, 9, gives 10.
    const Case cases[] = {
        {"single view on 5", false, 4, 5},
        {"facing on the right page 4", true, 3, 5},
        {"facing on the left page 5", true, 4, 5},
        {"the last page", false, 9, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.facing)
            view->zooming().setFacingPagesView();
        else
            view->zooming().setPageView();
        view->navigation().gotoPageNoNoFocus(c.shown);
        // Makes sure the facing view reports the very page asked for and not the first of its
        // pair; otherwise the two facing cases would test the same thing.
        ASSERT_EQ(view->startingPageInView(), c.shown);
        ASSERT_TRUE(RZPDFDocDisplayContentImport::of(*view).addPDFData(pagesSaying(QStringLiteral("New"), 3), QString(),
                                                                   false));
        ASSERT_EQ(document->pageCount(), 13);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(textOfPage(c.at + i), QStringLiteral("New%1").arg(i + 1)) << i;
        // The page in front of the insertion is still the old one: for `at` 5, index 4 reads
        // Page5.
        EXPECT_EQ(textOfPage(c.at - 1), QStringLiteral("Page%1").arg(c.at));
        // The last page inserted is shown.
        EXPECT_EQ(view->startingPageInView(), c.at + 2);
        editstest::endOfEvent();
        // One undo has to remove all three pages, because the next case starts again from the ten
        // original ones.
        document->undoManager()->undo();
        ASSERT_EQ(document->pageCount(), 10);
    }
}

TEST_F(PageInsertionScreen, AFilesOutlineEntriesComeUnderAnEntryNamedAfterItAndLeaveWithTheUndo)
{
    const QString path = windowtest::writeFile(pagesSaying(QStringLiteral("Page"), 2), QStringLiteral("Two.pdf"));
    ASSERT_TRUE(openAtActualSize(path, QRectF(0, 0, 300, 300), &document, &view, &window));
    const QString inserted = windowtest::writeFile(chapters(), QStringLiteral("Chapters.pdf"));
    ASSERT_TRUE(RZPDFDocDisplayContentImport::of(*view).addDataFromFiles({inserted}));
    // Two pages and three chapters make five. The chapters stand at indexes 1 to 3, behind the
    // first page, which is the one shown.
    ASSERT_EQ(document->pageCount(), 5);
    const auto root = document->pdfDocument()->outlineRoot();
    ASSERT_TRUE(root);
    ASSERT_FALSE(root->children().empty());
    // The gathering entry is expected last among the top entries and named after the file without
    // its extension.
    const auto entry = root->children().back();
    EXPECT_EQ(entry->title(), QStringLiteral("Chapters"));
    ASSERT_TRUE(entry->destination());
    EXPECT_EQ(entry->destination()->page(), document->pageAtIndex(1)->pdfPage());
    QStringList titles;
    std::vector<std::shared_ptr<KWPDFPage>> leads;
    for (const auto &child : entry->children()) {
        titles << child->title();
        // An entry without a destination adds a null, so `leads` stays in step with `titles` and
        // the comparison fails instead of shifting.
        leads.push_back(child->destination() ? child->destination()->page() : nullptr);
    }
    // In page order, leading to the pages as they stand in this document.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("First"), QStringLiteral("Third")}));
    // Page objects are compared, not numbers: First leads to index 1 and Third to index 1 + 2 = 3.
    // A destination still pointing into the inserted file's own pages would fail here.
    EXPECT_EQ(leads, (std::vector<std::shared_ptr<KWPDFPage>>{document->pageAtIndex(1)->pdfPage(),
                                                               document->pageAtIndex(3)->pdfPage()}));

    editstest::endOfEvent();
    document->undoManager()->undo();
    EXPECT_EQ(document->pageCount(), 2);
    for (const auto &left : document->pdfDocument()->outlineRoot()->children())
        EXPECT_NE(left->title(), QStringLiteral("Chapters"));
}

TEST_F(PageInsertionScreen, ABlankPageTakesTheTurnOfThePageShown)
{
    // Both pages are turned by 90 degrees, so a blank page added without a turn would stand out
    // beside them.
    const QString path = windowtest::writeFile(pagesSaying(QStringLiteral("Page"), 2, 90), QStringLiteral("Turned.pdf"));
    ASSERT_TRUE(openAtActualSize(path, QRectF(0, 0, 300, 300), &document, &view, &window));
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("insertBlankPage:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->pageCount() == 3; }));
    // The blank page goes behind the first page, which is shown, and so takes index 1.
    const RZPDFPagePtr blank = document->pageAtIndex(1);
    EXPECT_TRUE(textOfPage(1).isEmpty());
    // Turned as the page before (the model draws a turn it is given into
    // the page), so it is shown the same size and way up.
    EXPECT_EQ((blank->rotationAngle() + blank->appliedRotation()) % 360, 90);
    EXPECT_EQ(blank->bounds().size(), document->pageAtIndex(0)->bounds().size());
    // A 612 by 792 page given a quarter turn measures 792 by 612. The fixed size also catches the
    // case where both pages had lost their turn and still matched each other.
    EXPECT_EQ(blank->bounds().size(), QSizeF(792, 612));
}

} // namespace
