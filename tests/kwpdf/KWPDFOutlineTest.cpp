/*
 * Exercises the outline tree of a PDF document: reading it from the file, editing it in memory,
 * saving it, and carrying entries to another document with their page. Input comes either from
 * hand-written PDF objects, where links can be made wrong on purpose, or from a fixture builder
 * that makes plain text pages. The cases that edit go on to save the document and open the bytes
 * as a second document, so what they check last is what the file holds and not what memory still
 * remembers. Pages are therefore compared with those of the reopened document.
 */
#include "kwpdf/KWPDFAction.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFOutlineDelegate.h"
#include "kwpdf/KWPDFPage.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;

using ledrintest::ref;

namespace {
// Titles of the tree, nested as text.
QString shape(const KWPDFOutline::Ptr &root)
{
    // The root's line ends at the first newline, and the text after it is kept. Were there no
    // newline, indexOf would give -1 and the whole text would be returned.
    QString out = root->textRepresentation();
    return out.mid(out.indexOf(QLatin1Char('\n')) + 1);   // without the root's own line
}

// Keeps the info map of each title change in order of arrival, so a test can check both how many
// reports came and what they said.
struct Recorder : KWPDFOutlineDelegate
{
    QList<QVariantMap> reports;
    void outlineTitleDidChange(const KWPDFOutline::Ptr &, const QVariantMap &info) override { reports.append(info); }
};
} // namespace

// The outline here is wrong in several ways at once: a huge count, sibling links that run back,
// and child links that lead up to the root. Reading must end and list each entry once, while the
// sound parts (style, destinations, actions) are still read.
TEST(KWPDFOutline, ReadsATreeAndCutsLoopsAndRunawayCounts)
{
    std::vector<int> pages;
    int catalog = 0;
    RawPdfBuilder b = RawPdfBuilder::withPages(3, &pages, &catalog);
    // Numbers are reserved before any dictionary is written, because the entries refer to each
    // other both forwards and backwards.
    const int outlines = b.reserve(), one = b.reserve(), two = b.reserve(), three = b.reserve(), a = b.reserve(),
              c = b.reserve(), loop = b.reserve();
    // The count claims 99999999 entries where the list holds three, so it can't be used as the
    // number of entries to read or to make room for.
    b.set(outlines, "<< /Type /Outlines /First " + ref(one) + " /Last " + ref(three) + " /Count 99999999 >>");
    // A negative /Count marks a closed entry in PDF, /F 2 is the bold flag and /C gives red as
    // three components from 0 to 1. The 700 in /XYZ is the top checked below.
    b.set(one, "<< /Title (One) /Parent " + ref(outlines) + " /Next " + ref(two) + " /Dest [" + ref(pages[0])
                   + " /XYZ 0 700 0] /First " + ref(a) + " /Last " + ref(c) + " /Count -2 /F 2 /C [1 0 0] >>");
    // This destination is only a name; it has to be looked up in the name tree under the catalog's
    // /Names /Dests, which leads to the second page.
    b.set(a, "<< /Title (One a) /Parent " + ref(one) + " /Next " + ref(c) + " /Dest (named) >>");
    // A child whose list leads back to its parent.
    b.set(c, "<< /Title (One c) /Parent " + ref(one) + " /Next " + ref(one) + " /First " + ref(loop) + " /Count 5 >>");
    // Two loops in one entry: /Next names the entry itself and /First names the outline root. Loop
    // must still appear once, with nothing below it.
    b.set(loop, "<< /Title (Loop) /Parent " + ref(c) + " /Next " + ref(loop) + " /First " + ref(outlines) + " >>");
    b.set(two, "<< /Title (Two) /Parent " + ref(outlines) + " /Next " + ref(three) + " /A << /S /URI /URI (https://example.com) >> >>");
    // The title is a hex string starting with the byte order mark FEFF, so it is read as UTF-16.
    // /Next leads back to One, which makes the top level a loop too.
    b.set(three, "<< /Title <FEFF00540068007200650065002003A9> /Parent " + ref(outlines) + " /Next " + ref(one)
                     + " /A << /S /GoTo /D [" + ref(pages[2]) + " /Fit] >> /Count 0 >>");
    const int dests = b.add("<< /Names [(named) [" + ref(pages[1]) + " /FitH 300]] >>");
    b.appendEntries(catalog, "/Outlines " + ref(outlines) + " /Names << /Dests " + ref(dests) + " >>");
    auto doc = KWPDFDocument::initWithData(b.data());
    ASSERT_TRUE(doc);
    auto root = doc->outlineRoot();
    ASSERT_TRUE(root);
    // Each entry stands where it was first reached. One c's /Next to One adds nothing after it,
    // and Three's /Next does not start the top level again.
    EXPECT_EQ(shape(root), QStringLiteral("\tOne\n\t\tOne a\n\t\tOne c\n\t\t\tLoop\n\tTwo\n\tThree Ω\n"));
    auto first = root->childAtIndex(0);
    EXPECT_FALSE(first->isExpanded());
    EXPECT_EQ(first->flags(), KWPDFOutline::FlagBold);
    EXPECT_EQ(first->color(), QColor(Qt::red));
    EXPECT_EQ(first->destination()->page(), doc->pageAtIndex(0));
    EXPECT_EQ(first->destination()->top(), 700);
    EXPECT_EQ(first->childAtIndex(0)->destination()->page(), doc->pageAtIndex(1));   // named
    EXPECT_EQ(first->childAtIndex(0)->destination()->fit(), KWPDFDestination::FitH);
    ASSERT_TRUE(root->childAtIndex(1)->action());
    EXPECT_EQ(root->childAtIndex(1)->action()->URL(), QStringLiteral("https://example.com"));
    // A link to the web also yields a destination, of URLType and without a page. That is why Two
    // sorts after One in the comparison below.
    EXPECT_EQ(root->childAtIndex(1)->destination()->type(), KWPDFDestination::URLType);
    EXPECT_EQ(root->childAtIndex(2)->destination()->page(), doc->pageAtIndex(2));
    // For a nested entry this gives its parent; for a top-level entry, whose parent is the
    // starting root itself, it gives null.
    EXPECT_EQ(first->childAtIndex(1)->outlineParentStartingAt(root), first);
    EXPECT_FALSE(first->outlineParentStartingAt(root));
    EXPECT_EQ(root->childAtIndex(1)->compareDestinations(first), 1);   // no page: last
    EXPECT_EQ(first->compareDestinations(root->childAtIndex(2)), -1);
}

// Follows one tree through building, moving, saving and reopening, then empties it and saves
// again. The later steps rely on the order left by the earlier ones: Appendix first, then Chapter
// holding Section, then the bookmarks branch.
TEST(KWPDFOutline, EditedTreeIsWrittenBackWithBookmarks)
{
    auto doc = KWPDFDocument::initWithData(PdfFixtureBuilder()
                                               .addTextPage(QStringLiteral("1"))
                                               .addTextPage(QStringLiteral("2"))
                                               .addTextPage(QStringLiteral("3"))
                                               .data());
    ASSERT_TRUE(doc);
    auto root = doc->outlineRoot();
    ASSERT_TRUE(root);
    // A document made without an outline still hands out a root, with no children, so entries can
    // be added without creating one first.
    EXPECT_EQ(root->childCount(), 0);
    // Makes a new destination for each call, covering a whole page of 612 by 792. The bounds are
    // compared again after reopening.
    auto dest = [&](int page) {
        auto d = std::make_shared<KWPDFDestination>();
        d->setPage(doc->pageAtIndex(page));
        d->setBounds(QRectF(0, 0, 612, 792));
        return d;
    };
    auto chapter = KWPDFOutline::outlineWithTitle(QStringLiteral("Chapter"), 0, QColor(), dest(0));
    auto section = KWPDFOutline::outlineWithTitle(QStringLiteral("Section"), KWPDFOutline::FlagItalic, Qt::blue, dest(1));
    auto appendix = KWPDFOutline::outlineWithTitle(QStringLiteral("Appendix"), 0, QColor(), dest(2));
    int changes = 0;
    QObject::connect(root.get(), &KWPDFOutline::childrenChanged, [&] { ++changes; });
    root->addChild(chapter);
    root->addChild(section);
    root->addChild(appendix);
    EXPECT_EQ(changes, 3);
    // Demoting needs a sibling before the entry to go under: Section has Chapter, while Chapter is
    // first. Promoting needs a parent other than the root, which Section lacks until it is moved.
    EXPECT_TRUE(section->canDemote());
    EXPECT_FALSE(chapter->canDemote());
    EXPECT_FALSE(section->canPromote());
    // Demote Section under Chapter, then move Appendix first.
    chapter->addChild(section);
    // Adding an entry that already has a parent moves it instead of leaving it in two places. The
    // same holds for inserting Appendix at 0, and the reopened tree shows each of them once.
    EXPECT_TRUE(section->canPromote());
    EXPECT_EQ(section->parent(), chapter);
    root->insertChild(appendix, 0);
    chapter->setExpanded(true);
    // An ancestor never becomes its own descendant.
    section->addChild(chapter);
    // Section is below Chapter, so the call above would have closed a ring. It is refused and
    // Chapter stays under the root.
    EXPECT_EQ(chapter->parent(), root);

    Recorder recorder;
    section->setDelegate(&recorder);
    section->setTitle(QStringLiteral("Section 1"));
    ASSERT_EQ(recorder.reports.size(), 1);
    EXPECT_EQ(recorder.reports[0].value(KWPDFOutlineTitleKeyPathKey), QStringLiteral("title"));
    EXPECT_EQ(recorder.reports[0].value(KWPDFOutlineOldTitleKey), QStringLiteral("Section"));

    // Page bookmarks live in their own branch.
    EXPECT_FALSE(doc->bookmarksOutlineRoot());
    auto bookmarks = doc->createBookmarksTopLevel();
    ASSERT_TRUE(bookmarks);
    // Asking again returns the branch that exists, so a document does not gain a second one. The
    // branch is an ordinary last child of the root.
    EXPECT_EQ(doc->createBookmarksTopLevel(), bookmarks);
    EXPECT_EQ(root->children().back(), bookmarks);
    auto mark = KWPDFOutline::bookmarkWithTitle(QStringLiteral("Page 2"), dest(1));
    bookmarks->addChild(mark);
    EXPECT_TRUE(mark->isBookmark());
    EXPECT_EQ(bookmarks->childWithDestinationToPage(doc->pageAtIndex(1)), mark);
    EXPECT_FALSE(bookmarks->childWithDestinationToPage(doc->pageAtIndex(0)));

    int willSave = 0;
    // The signal comes once per save and gives listeners a chance to change the outline, as this
    // handler does, while the save is under way.
    QObject::connect(doc.get(), &KWPDFDocument::willSaveOutline, [&] {
        ++willSave;
        section->setExpanded(true);   // the sidebar stores what it shows open
    });
    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    EXPECT_EQ(willSave, 1);
    QString report;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, nullptr, &report)) << report.toStdString();

    auto reread = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(reread);
    auto again = reread->outlineRoot();
    EXPECT_EQ(shape(again), QStringLiteral("\tAppendix\n\tChapter\n\t\tSection 1\n\tBookmarks\n\t\tPage 2\n"));
    auto c2 = again->childAtIndex(1);
    EXPECT_TRUE(c2->isExpanded());
    EXPECT_FALSE(again->childAtIndex(0)->isExpanded());
    auto s2 = c2->childAtIndex(0);
    EXPECT_EQ(s2->destination()->page(), reread->pageAtIndex(1));
    EXPECT_EQ(s2->flags(), KWPDFOutline::FlagItalic);
    EXPECT_EQ(s2->color(), QColor(Qt::blue));
    EXPECT_EQ(s2->destination()->bounds(), QRectF(0, 0, 612, 792));
    auto b2 = reread->bookmarksOutlineRoot();
    ASSERT_TRUE(b2);
    // Being a bookmark must survive the file as well: the branch is found again in the reopened
    // document and its entry still answers as a bookmark.
    EXPECT_TRUE(b2->childAtIndex(0)->isBookmark());
    EXPECT_EQ(b2->childWithDestinationToPage(reread->pageAtIndex(1)), b2->childAtIndex(0));

    // Forgetting the bookmarks branch and emptying the outline.
    b2->removeFromParent();
    // Taking the branch out of the tree and clearing the document's own reference to it are
    // separate steps, and both are done here before the document is asked for it.
    reread->setBookmarksOutlineRoot(nullptr);
    EXPECT_FALSE(reread->bookmarksOutlineRoot());
    again->setChildren({});
    auto empty = KWPDFDocument::initWithData(reread->dataRepresentationForUpdatedDocument());
    EXPECT_EQ(empty->outlineRoot()->childCount(), 0);
}

// Moves a page to another document together with the outline entries that point to it. The order
// is: collect the entries on the page, hand them to the copy, insert the copy, reconnect the
// entries to the target, and only then add them to its outline.
TEST(KWPDFOutline, EntriesTravelWithTheirPage)
{
    auto source = KWPDFDocument::initWithData(PdfFixtureBuilder().addTextPage(QStringLiteral("a")).addTextPage(QStringLiteral("b")).data());
    auto target = KWPDFDocument::blankDocument();
    auto page = source->pageAtIndex(1);
    auto d = std::make_shared<KWPDFDestination>();
    d->setPage(page);
    d->setTop(0, 500);
    source->outlineRoot()->addChild(KWPDFOutline::outlineWithTitle(QStringLiteral("To b"), 0, QColor(), d));
    // Has no destination, so it points to no page and must not be collected: one entry is saved
    // out of two.
    source->outlineRoot()->addChild(KWPDFOutline::outlineWithTitle(QStringLiteral("Elsewhere"), 0, QColor(), nullptr));

    page->saveOutlineItemsPointingToThePageFromOutline(source->outlineRoot());
    ASSERT_EQ(page->savedPointingOutlines().size(), 1u);
    auto copy = page->copy();
    copy->setSavedPointingOutlines(page->savedPointingOutlines());
    ASSERT_TRUE(target->insertPage(copy, 1));
    // The entries came from the source document. Reconnecting them once the copy is in the target
    // makes them lead to the target's page, the second one, as the reopened file confirms.
    copy->reconnectSavedPointingOutlinesToDocument(target);
    for (const auto &entry : copy->savedPointingOutlines())
        target->outlineRoot()->addChild(entry);
    // Clears only the page's own list; the entries already added to the target's outline stay
    // there and are saved.
    copy->clearSavedPointingOutlines();
    EXPECT_TRUE(copy->savedPointingOutlines().empty());

    auto reread = KWPDFDocument::initWithData(target->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(reread);
    auto entry = reread->outlineRoot()->childAtIndex(0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title(), QStringLiteral("To b"));
    EXPECT_EQ(entry->destination()->page(), reread->pageAtIndex(1));
    EXPECT_EQ(entry->destination()->top(), 500);
    // The source outline is unchanged.
    EXPECT_EQ(source->outlineRoot()->childCount(), 2);
}

TEST(KWPDFOutline, AnEntryTakenAlongWithItsPageStartsClosed)
{
    // An open entry with an entry below it, both on the page: the page's
    // copy takes both along as separate entries, without their children,
    // so neither has anything to show open. Given an entry of its own
    // later, the copy shows it only when the user opens it.
    auto source = KWPDFDocument::initWithData(PdfFixtureBuilder().addTextPage(QStringLiteral("a")).data());
    auto page = source->pageAtIndex(0);
    // Each entry gets a destination object of its own, so the two entries share the page but not
    // the destination.
    const auto onPage = [&] {
        auto d = std::make_shared<KWPDFDestination>();
        d->setPage(page);
        return d;
    };
    auto part = KWPDFOutline::outlineWithTitle(QStringLiteral("Part"), 0, QColor(), onPage());
    part->addChild(KWPDFOutline::outlineWithTitle(QStringLiteral("Chapter"), 0, QColor(), onPage()));
    part->setExpanded(true);
    source->outlineRoot()->addChild(part);

    page->saveOutlineItemsPointingToThePageFromOutline(source->outlineRoot());
    const auto taken = page->savedPointingOutlines();
    // Both the top-level entry and the one nested below it are found, so the search goes through
    // the whole tree.
    ASSERT_EQ(taken.size(), 2u);
    for (const auto &entry : taken) {
        EXPECT_EQ(entry->childCount(), 0) << entry->title().toStdString();
        EXPECT_FALSE(entry->isExpanded()) << entry->title().toStdString();
    }
    // Closing applies to the taken entries alone; the source's entry keeps its open state.
    EXPECT_TRUE(part->isExpanded());

    auto target = KWPDFDocument::initWithData(PdfFixtureBuilder().addTextPage(QStringLiteral("b")).data());
    target->outlineRoot()->addChild(taken[0]);
    // Now the taken entry has something to show, so an open state carried over unnoticed would
    // appear in the saved file.
    taken[0]->addChild(KWPDFOutline::outlineWithTitle(QStringLiteral("New"), 0, QColor(), nullptr));
    auto reread = KWPDFDocument::initWithData(target->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(reread && reread->outlineRoot()->childCount() == 1);
    EXPECT_EQ(reread->outlineRoot()->childAtIndex(0)->childCount(), 1);
    EXPECT_FALSE(reread->outlineRoot()->childAtIndex(0)->isExpanded());
}
