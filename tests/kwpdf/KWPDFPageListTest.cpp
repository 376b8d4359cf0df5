// A long file's pages placed by the page tree's counts at opening, checked
// when used and listed in full later.
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "support/PdfFixtureBuilder.h"
#include "support/PageTreeBuilder.h"

#include <gtest/gtest.h>

#include <functional>

using ledrintest::PageTreeBuilder;

namespace {
double widthOf(int index)
{
    return PageTreeBuilder::widthOf(index);
}

// What each page's size says its place in the file is.
QList<int> places(const KWPDFDocument::Ptr &doc)
{
    QList<int> out;
    for (const auto &page : doc->pages())
        out << int(page->mediaBox().width()) - 100;
    return out;
}

// 300 pages of text ("page N"), an object of ours on page 150, saved; with
// an information dictionary when asked (a save may append only to a file
// that has one). Empty when it cannot be made.
QByteArray withObjectOnPage150(bool information = false)
{
    ledrintest::PdfFixtureBuilder builder;
    for (int i = 0; i < 300; ++i)
        builder.addTextPage(QStringLiteral("page %1").arg(i));
    auto source = KWPDFDocument::initWithData(builder.data());
    auto object = KWPDFImprint::imprintWithData(ledrintest::PdfFixtureBuilder().addTextPage("object").data(),
                                                QPointF(50, 50));
    if (!source || !object || !source->pageAtIndex(150)->insertImprint(object, 0))
        return {};
    if (information)
        source->setDocumentAttributeForKey(QStringLiteral("Title"), QStringLiteral("Pages"));
    return source->dataRepresentationForUpdatedDocument();
}

QList<int> upTo(int n)
{
    QList<int> out;
    for (int i = 0; i < n; ++i)
        out << i;
    return out;
}
} // namespace

// Flat, balanced, deep and unbalanced trees, and trees whose counts lie:
// opened by counts where they add up, each page is the right one whether it
// is asked for before the full listing or after it.
TEST(KWPDFPageList, PagesPlacedByCountsAreTheTreesOwnInEveryShape)
{
    struct Case {
        const char *name;
        std::function<QByteArray()> make;
        int pages;
        bool byCounts; // opened without the full walk
    };
    const Case cases[] = {
        {"flat", [] { PageTreeBuilder t; return t.data(t.node(0, [&](int self) { return t.pages(self, 300); })); }, 300, true},
        {"balanced",
         [] {
             PageTreeBuilder t;
             return t.data(t.node(0, [&](int root) {
                 QList<int> kids;
                 for (int i = 0; i < 10; ++i)
                     kids << t.node(root, [&](int self) { return t.pages(self, 30); });
                 return kids;
             }));
         },
         300, true},
        // Pages and nodes side by side, 40 levels down (a chain), the rest
        // at the bottom.
        {"deep and unbalanced",
         [] {
             PageTreeBuilder t;
             std::function<QList<int>(int, int)> level = [&](int self, int depth) {
                 if (depth == 40)
                     return t.pages(self, 260);
                 QList<int> kids = t.pages(self, 1);
                 kids << t.node(self, [&](int below) { return level(below, depth + 1); });
                 return kids;
             };
             return t.data(t.node(0, [&](int root) { return level(root, 0); }));
         },
         300, true},
        // An inner node says 150 and holds 100, its neighbour the reverse.
        {"inner counts lie",
         [] {
             PageTreeBuilder t;
             return t.data(t.node(0, [&](int root) {
                 return QList<int>{t.node(root, [&](int self) { return t.pages(self, 100); }, 150),
                                   t.node(root, [&](int self) { return t.pages(self, 200); }, 150)};
             }));
         },
         300, false},
        {"root count too high",
         [] { PageTreeBuilder t; return t.data(t.node(0, [&](int self) { return t.pages(self, 300); }, 310)); }, 300, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = c.make();
        // A page in the middle asked for first, before the full listing.
        auto doc = KWPDFDocument::initWithData(data);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->pageListComplete(), !c.byCounts);
        ASSERT_EQ(doc->pageCount(), c.pages);
        EXPECT_EQ(doc->pageAtIndex(c.pages - 7)->mediaBox(), QRectF(0, 0, widthOf(c.pages - 7), 500));
        EXPECT_EQ(doc->pageAtIndex(c.pages - 7)->pageIndex(), c.pages - 7);
        EXPECT_FALSE(doc->completePageList());
        EXPECT_TRUE(doc->pageListComplete());
        EXPECT_EQ(places(doc), upTo(c.pages));
    }
}

// A node counted as one page where the counts add up is found out when that
// page is used, or by the full listing: the list is then the tree's own.
TEST(KWPDFPageList, ANodeTakenForAPageByItsCountsIsListedInFullWhenFound)
{
    // 300 kids, the root says 300, but kid 200 is a node of two pages.
    const auto make = [] { return PageTreeBuilder::nodeCountedAsAPage(300, 200); };
    {
        // Found by using the page.
        auto doc = KWPDFDocument::initWithData(make());
        ASSERT_TRUE(doc);
        ASSERT_FALSE(doc->pageListComplete());
        EXPECT_EQ(doc->pageCount(), 300);
        const auto last = doc->pageAtIndex(299);
        bool told = false;
        doc->setPageListChangedHandler([&] { told = true; });
        doc->pageAtIndex(200)->mediaBox();
        EXPECT_TRUE(told);
        EXPECT_TRUE(doc->pageListComplete());
        EXPECT_EQ(doc->pageCount(), 301);
        EXPECT_EQ(places(doc), upTo(301));
        // The pages the counts placed right are the same objects still.
        EXPECT_EQ(doc->pageAtIndex(300), last);
        EXPECT_EQ(last->pageIndex(), 300);
    }
    {
        // Found by the full listing.
        auto doc = KWPDFDocument::initWithData(make());
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->completePageList());
        EXPECT_EQ(places(doc), upTo(301));
    }
}

// Layouts take the first page's size for the pages not read yet, without
// reading them, and the real sizes once the list is complete.
TEST(KWPDFPageList, LayoutsTakeTheFirstPagesSizeUntilTheListIsComplete)
{
    PageTreeBuilder t;
    auto doc = KWPDFDocument::initWithData(t.data(t.node(0, [&](int self) { return t.pages(self, 300); })));
    ASSERT_TRUE(doc);
    ASSERT_FALSE(doc->pageListComplete());
    doc->pageAtIndex(5)->mediaBox(); // read for itself
    const auto layout = [&] {
        std::vector<const KWPDFPage *> all;
        for (const auto &page : doc->pages())
            all.push_back(page.get());
        QList<double> widths;
        for (const auto &box : KWPDFPage::croppedMediaBoxes(all))
            widths << box.box.width();
        return widths;
    };
    QList<double> provisional(300, widthOf(0));
    provisional[5] = widthOf(5);
    const quint64 epoch = KWPDFPage::geometryEpoch();
    EXPECT_EQ(layout(), provisional);
    EXPECT_FALSE(doc->completePageList());
    // Layouts kept for the epoch read again.
    EXPECT_NE(KWPDFPage::geometryEpoch(), epoch);
    QList<double> real;
    for (int i = 0; i < 300; ++i)
        real << widthOf(i);
    EXPECT_EQ(layout(), real);
}

// Page edits and a save before the full listing work on the complete list;
// a page's own objects are read whether it is used first or listed first.
TEST(KWPDFPageList, EditsSavesAndObjectsOfOursBeforeTheFullListing)
{
    const QByteArray saved = withObjectOnPage150();
    ASSERT_FALSE(saved.isEmpty());

    for (const bool usedFirst : {true, false}) {
        SCOPED_TRACE(usedFirst ? "page used first" : "listed first");
        auto doc = KWPDFDocument::initWithData(saved);
        ASSERT_TRUE(doc);
        ASSERT_FALSE(doc->pageListComplete());
        if (!usedFirst)
            doc->completePageList();
        const auto page = doc->pageAtIndex(150);
        EXPECT_EQ(page->contentImprints().size(), 1u);
        EXPECT_EQ(page->pageString().trimmed(), "page 150");
    }

    auto doc = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(doc);
    ASSERT_FALSE(doc->pageListComplete());
    const auto moved = doc->pageAtIndex(299);
    ASSERT_TRUE(doc->removePageAtIndex(0));
    EXPECT_TRUE(doc->pageListComplete());
    ASSERT_TRUE(doc->insertPage(moved, 0));
    auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->pageCount(), 299);
    EXPECT_EQ(reread->pageAtIndex(0)->pageString().trimmed(), "page 299");
    EXPECT_EQ(reread->pageAtIndex(1)->pageString().trimmed(), "page 1");
    // The first page gone and the last put first: the object's page keeps its place.
    EXPECT_EQ(reread->pageAtIndex(150)->pageString().trimmed(), "page 150");
    EXPECT_EQ(reread->pageAtIndex(150)->contentImprints().size(), 1u);

    // A save alone loses none of a page's objects, read or not.
    auto untouched = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(untouched);
    untouched->pageAtIndex(3)->setRotationAngle(90);
    auto again = KWPDFDocument::initWithData(untouched->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pageAtIndex(150)->contentImprints().size(), 1u);
    EXPECT_EQ(again->pageAtIndex(3)->rotationAngle(), 90);
}

// A save that appends an update reads only what it writes: the pages it did
// not change stay unread, as the file holds them. A save that writes the
// file anew, asked to or because the update grew too large to append, reads
// every page first. Neither loses a page's objects of ours, nor the pages
// a node the counts took for one page holds.
TEST(KWPDFPageList, OnlyASaveThatWritesTheFileAnewReadsEveryPage)
{
    const QByteArray withObject = withObjectOnPage150(true);
    ASSERT_FALSE(withObject.isEmpty());
    const QByteArray countsLie = PageTreeBuilder::nodeCountedAsAPage(300, 200, true);

    struct File {
        const char *name;
        QByteArray data;
        int pages; // once listed in full
    };
    struct Edit {
        const char *name;
        std::function<void(KWPDFDocument &, qsizetype fileSize)> extra;
        bool appended;
        const char *password;
    };
    const File files[] = {{"objects of ours on a page not read", withObject, 300},
                          {"a node the counts took for a page", countsLie, 301}};
    const Edit edits[] = {
        {"a page turned", [](KWPDFDocument &, qsizetype) {}, true, nullptr},
        {"an update too large to append",
         [](KWPDFDocument &doc, qsizetype size) {
             doc.setDocumentAttributeForKey(QStringLiteral("Subject"), QString(int(size / 4), QLatin1Char('s')));
         },
         false, nullptr},
        {"a password set",
         [](KWPDFDocument &doc, qsizetype) {
             ASSERT_TRUE(doc.setUserPassword("u", "o", 0xFFFFFFFCu, true, int(KWPDFEncryptionAES128), true, QString()));
         },
         false, "u"},
    };
    for (const File &file : files)
        for (const Edit &edit : edits) {
            SCOPED_TRACE(std::string(file.name) + ", " + edit.name);
            auto doc = KWPDFDocument::initWithData(file.data);
            ASSERT_TRUE(doc);
            ASSERT_FALSE(doc->pageListComplete());
            ASSERT_TRUE(doc->pageAtIndex(3)->setRotationAngle(90));
            edit.extra(*doc, file.data.size());
            KWPDFError error;
            const QByteArray written = doc->dataRepresentationForUpdatedDocument(&error);
            ASSERT_FALSE(written.isEmpty()) << error.message().toStdString();
            EXPECT_EQ(written.startsWith(file.data), edit.appended);
            EXPECT_EQ(doc->pageListComplete(), !edit.appended);

            auto reread = KWPDFDocument::initWithData(written);
            ASSERT_TRUE(reread);
            if (edit.password) {
                ASSERT_TRUE(reread->unlockWithPassword(QString::fromLatin1(edit.password)));
            }
            reread->completePageList();
            ASSERT_EQ(reread->pageCount(), file.pages);
            EXPECT_EQ(reread->pageAtIndex(3)->rotationAngle(), 90);
            if (file.data == withObject) {
                EXPECT_EQ(reread->pageAtIndex(150)->contentImprints().size(), 1u);
                EXPECT_EQ(reread->pageAtIndex(150)->pageString().trimmed(), "page 150");
            } else {
                EXPECT_EQ(places(reread), upTo(file.pages));
            }
        }
}
