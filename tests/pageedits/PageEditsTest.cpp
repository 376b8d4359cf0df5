// The document's page edits and content-object edits driven with plain
// values, with no view: the page list, what they announce, the saved file
// as other readers see it, and undo and redo.
#include "edits/EditsTestSupport.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFContentObjectEdit.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFPageListEdit.h"
#include "model/edits/RZPDFPageRotation.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "support/ContentObjectsFixture.h"
#include "support/ImageCompare.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

#include <QTransform>

#include <functional>

using ledrintest::ContentObjectsFixture;
using ledrintest::PdfFixtureBuilder;

using editstest::open;
using editstest::saved;

namespace {

// Each page's text and width x height as pdftotext and mutool see the
// file; `drawn` receives mutool's pictures of the pages.
QStringList readElsewhere(const QByteArray &pdf, int pages, std::vector<QImage> *drawn = nullptr)
{
    QStringList seen;
    // Both tools number pages from 1, so the loop runs from 1 to pages inclusive. A count below
    // the file's real one would leave the last pages unread.
    for (int page = 1; page <= pages; ++page) {
        bool available = false;
        // simplified() folds line breaks and runs of spaces, so layout differences don't matter. A
        // blank page gives empty text, and its entry then starts with the separating space, as in
        // " 612x792".
        const QString text = ledrintest::textWithPoppler(pdf, page, &available).simplified();
        EXPECT_TRUE(available) << "pdftotext is needed";
        const QImage image = ledrintest::renderWithMutool(pdf, page, &available);
        EXPECT_TRUE(available) << "mutool is needed";
        // The size is that of the rendered picture, which also shows a turn: an upright letter
        // page reads 612x792, the same page after a quarter turn 792x612.
        seen << QStringLiteral("%1 %2x%3").arg(text).arg(image.width()).arg(image.height());
        if (drawn)
            drawn->push_back(image.convertToFormat(QImage::Format_RGB32));
    }
    return seen;
}

// What the page edits announce, in order, as "name[indexes]".
struct Announcements {
    QStringList seen;
    // The callbacks capture this, so the recorder has to stay at one address for as long as they
    // are registered.
    std::vector<platform::NotificationToken> tokens;
    explicit Announcements(RZPDFDocument &document)
    {
        // One observer for each of the two names, both bound to this document as sender, write to
        // the same list. That keeps their relative order.
        for (const QString &name : {RZPDFEditPageListChangedNotification, RZPDFEditPagesRotatedNotification})
            tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, &document, [this](const platform::Notification &n) {
                    // The indexes are joined in the order sent, without sorting, so pages 0 and 2
                    // read "list[0,2]" and a different order would fail the comparison.
                    QStringList indexes;
                    for (const QVariant &i : n.userInfo.value(RZPDFEditPageIndexesKey).toList())
                        indexes << i.toString();
                    seen << (n.name == RZPDFEditPagesRotatedNotification ? QStringLiteral("turned[")
                                                                         : QStringLiteral("list["))
                                + indexes.join(QLatin1Char(',')) + QLatin1Char(']');
                }));
    }
    // Hands over what was recorded and empties the list in one go, so that the next call returns
    // just what was announced since. An edit and its undo taken together read like "list[1]
    // list[2]".
    QString take() { return std::exchange(seen, {}).join(QLatin1Char(' ')); }
};

} // namespace

// Insert, remove, move and turn pages: the list and the saved file show the
// change, views are told what to select, undo brings back the very pages
// and a file that reads and draws as before, redo the change again.
TEST(PageEdits, PageListEditsUndoToTheSamePagesAndFile)
{
    struct Case {
        const char *name;
        std::function<bool(RZPDFDocument &)> edit;
        QStringList after;  // as read elsewhere
        // Two words separated by a space; the test splits off the first to check redo, so a case
        // has to announce once for the edit and once for the undo.
        QString announced;  // by the edit, then by its undo
    };
    const QString letter = QStringLiteral("612x792"), wide = QStringLiteral("792x612");
    // Adds the expected size to each text. With turned left at -1 no index matches and every page
    // is upright; with turned 1, the three texts give "Alpha 612x792", "Beta 792x612" and "Gamma
    // 612x792".
    const auto read = [&](const QStringList &texts, int turned = -1) {
        QStringList list;
        for (int i = 0; i < texts.size(); ++i)
            list << texts[i] + QLatin1Char(' ') + (i == turned ? wide : letter);
        return list;
    };
    // Target indexes of moves count in the old list: moving page 0 to 2 puts it before the old
    // page 2, where it ends up at index 1, hence "list[1]". Target 3 is one past the last page and
    // means the end. Removing {2, 0, 2} checks that order and duplicates don't matter, as undo
    // announces "list[0,2]".
    const Case cases[] = {
        {"insert a blank page",
         [](RZPDFDocument &d) {
             // The page goes in at index 1 and the edit announces it there. The {2} passed last
             // comes back as the index announced by the undo.
             return RZPDFPageListEdit(d).insertPages({RZPDFPage::blankPageWithRect(QRectF(0, 0, 612, 792), &d)}, 1,
                                                     {2});
         },
         QStringList{QStringLiteral("Alpha 612x792"), QStringLiteral(" 612x792"), QStringLiteral("Beta 612x792"),
                     QStringLiteral("Gamma 612x792")},
         QStringLiteral("list[1] list[2]")},
        {"remove the first and last", [](RZPDFDocument &d) { return RZPDFPageListEdit(d).removePages({2, 0, 2}); },
         read({QStringLiteral("Beta")}), QStringLiteral("list[0] list[0,2]")},
        {"remove the last", [](RZPDFDocument &d) { return RZPDFPageListEdit(d).removePages({2}); },
         read({QStringLiteral("Alpha"), QStringLiteral("Beta")}), QStringLiteral("list[1] list[2]")},
        {"move the first to the end", [](RZPDFDocument &d) { return RZPDFPageListEdit(d).movePages({0}, 3); },
         read({QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Alpha")}),
         QStringLiteral("list[2] list[0]")},
        {"move two before the first", [](RZPDFDocument &d) { return RZPDFPageListEdit(d).movePages({1, 2}, 0); },
         read({QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Alpha")}),
         QStringLiteral("list[0,1] list[1,2]")},
        {"move the first after the second", [](RZPDFDocument &d) { return RZPDFPageListEdit(d).movePages({0}, 2); },
         read({QStringLiteral("Beta"), QStringLiteral("Alpha"), QStringLiteral("Gamma")}),
         QStringLiteral("list[1] list[0]")},
        {"turn the middle page left", [](RZPDFDocument &d) { return RZPDFPageRotation(d).rotatePages({1}, 90); },
         read({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}, 1),
         QStringLiteral("turned[1] turned[1]")},
    };
    PdfFixtureBuilder builder;
    for (const char *text : {"Alpha", "Beta", "Gamma"})
        builder.addTextPage(QString::fromLatin1(text));
    const QByteArray fixture = builder.data();
    std::vector<QImage> drawnBefore;
    // The untouched fixture is read with the same tools as the saved files, so the comparison
    // after undo doesn't depend on how a tool renders text or page edges.
    const QStringList before = readElsewhere(fixture, 3, &drawnBefore);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case keeps the page objects and the undo stack of one case out
        // of the next.
        const auto document = open(fixture);
        ASSERT_TRUE(document);
        platform::UndoManager *undo = document->undoManager();
        // A copy of the list taken before the edit. It keeps the old page pointers at hand for the
        // comparison after undo.
        const RZPDFPageList pages = document->pages();
        Announcements announced(*document);

        ASSERT_TRUE(c.edit(*document));
        // Closes the undo group so that the edit stands as one finished step before undo() is
        // called.
        undo->endUndoGrouping();
        EXPECT_TRUE(document->pageListIsConsistent());
        QByteArray pdf = saved(*document);
        bool available = false;
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf, {}, &available));
        ASSERT_TRUE(available) << "qpdf is needed";
        // The number of pages to read comes from the expected list, as inserting and removing
        // change it: four after the insertion, one after removing the first and last.
        EXPECT_EQ(readElsewhere(pdf, int(c.after.size())), c.after);

        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        // Compares page pointers, so pages rebuilt with the same content would not pass.
        EXPECT_EQ(document->pages(), pages);
        // Nothing was taken after the edit, so this holds its announcement followed by that of the
        // undo.
        EXPECT_EQ(announced.take(), c.announced);
        pdf = saved(*document);
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf));
        std::vector<QImage> drawnAfterUndo;
        EXPECT_EQ(readElsewhere(pdf, 3, &drawnAfterUndo), before);
        for (size_t i = 0; i < drawnAfterUndo.size(); ++i)
            EXPECT_LT(ledrintest::imageMismatch(drawnAfterUndo[i], drawnBefore[i], 8), 0.00001) << "page " << i + 1;
        // Nothing may be left to undo: the whole edit has to fit in one step, however many pages
        // it touched.
        EXPECT_FALSE(undo->canUndo());

        undo->redo();
        EXPECT_EQ(readElsewhere(saved(*document), int(c.after.size())), c.after);
        // The earlier take() emptied the record, so just the redo is in it. It has to announce
        // what the edit did: for "list[0] list[0,2]" that is the first part, "list[0]".
        EXPECT_EQ(announced.take(), c.announced.section(QLatin1Char(' '), 0, 0));
    }
}

// Edits that name no page change nothing and leave no undo step.
TEST(PageEdits, EditsOfNoPageChangeNothing)
{
    PdfFixtureBuilder builder;
    builder.addTextPage(QStringLiteral("Alpha")).addTextPage(QStringLiteral("Beta"));
    const auto document = open(builder.data());
    ASSERT_TRUE(document);
    const RZPDFPageList pages = document->pages();
    // With two pages the valid indexes are 0 and 1, so both of these fall outside and nothing is
    // left to remove.
    EXPECT_FALSE(RZPDFPageListEdit(*document).removePages({2, -1}));
    EXPECT_FALSE(RZPDFPageListEdit(*document).movePages({5}, 0));
    // Page 1 moved before index 2, the end of the list, stays where it is. This counts as success,
    // unlike the refusals around it, but must still leave no undo step.
    EXPECT_TRUE(RZPDFPageListEdit(*document).movePages({1}, 2)); // already there
    EXPECT_FALSE(RZPDFPageRotation(*document).rotatePages({2}, 90));
    // The page exists here; it is the angle that is refused, being no multiple of 90.
    EXPECT_FALSE(RZPDFPageRotation(*document).rotatePages({0}, 45));
    EXPECT_FALSE(RZPDFPageListEdit(*document).insertPages({}, 0));
    // A page listed by the document already is refused.
    EXPECT_FALSE(RZPDFPageListEdit(*document).insertPages({pages[0]}, 2));
    // Closed before canUndo() is asked, so that a step left behind by one of these calls would
    // show up.
    document->undoManager()->endUndoGrouping();
    EXPECT_EQ(document->pages(), pages);
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_EQ(document->pageAtIndex(0)->rotationAngle(), 0);
}

// Moved pages stand before the page at the target index, or, when that
// page moves too, before the first unmoved page after it.
TEST(PageEdits, MovedPagesStandBeforeThePageAtTheTargetIndex)
{
    struct Case {
        RZPageIndexes moved;
        // Counts in the list before the move, from 0 to 5, where 5 stands for the end of the five
        // pages.
        int index;
        std::vector<int> order; // the pages' old indexes, in their new order
        // Where the moved pages are in the new list, as movePages reports through its last
        // argument.
        RZPageIndexes placed;
    };
    // Take {0, 3} to 3: page 3 moves itself, so the first unmoved page after it, 4, becomes the
    // target. The rest is 1, 2, 4, and putting 0 and 3 before 4 gives 1, 2, 0, 3, 4 with the moved
    // pages at 2 and 3. In the first two cases the same rule leaves the order as it was.
    const Case cases[] = {
        {{1}, 1, {0, 1, 2, 3, 4}, {1}},
        {{1, 2}, 2, {0, 1, 2, 3, 4}, {1, 2}},
        {{0, 3}, 3, {1, 2, 0, 3, 4}, {2, 3}},
        {{3}, 1, {0, 3, 1, 2, 4}, {1}},
        {{1}, 4, {0, 2, 3, 1, 4}, {3}},
        {{0}, 5, {1, 2, 3, 4, 0}, {4}},
    };
    PdfFixtureBuilder builder;
    for (int i = 0; i < 5; ++i)
        builder.addTextPage(QString::number(i));
    const QByteArray fixture = builder.data();
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.moved) + " to " + std::to_string(c.index));
        const auto document = open(fixture);
        ASSERT_TRUE(document);
        const RZPDFPageList before = document->pages();
        RZPageIndexes placed;
        ASSERT_TRUE(RZPDFPageListEdit(*document).movePages(c.moved, c.index, &placed));
        RZPDFPageList expected;
        // The expected list is made of the old page pointers, so the move has to carry the page
        // objects themselves along.
        for (int old : c.order)
            expected.push_back(before[size_t(old)]);
        EXPECT_EQ(document->pages(), expected);
        EXPECT_EQ(placed, c.placed);
    }
}

// An outline entry added with pages leaves with undo and comes back with
// redo, as often as the user goes back and forth.
TEST(PageEdits, AnAddedOutlineEntryFollowsUndoAndRedo)
{
    PdfFixtureBuilder builder;
    builder.addTextPage(QStringLiteral("Alpha")).addTextPage(QStringLiteral("Beta"));
    const auto document = open(builder.data());
    ASSERT_TRUE(document);
    platform::UndoManager *undo = document->undoManager();
    const auto entry = RZPDFPageListEdit(*document).addOutlineEntry(QStringLiteral("Added"), 1);
    ASSERT_TRUE(entry);
    undo->endUndoGrouping();
    // Fetched once and kept through both rounds, so undo and redo have to change this very root
    // for the counts below to follow.
    const auto root = document->pdfDocument()->outlineRoot();
    ASSERT_EQ(root->childCount(), 1);
    // The second round shows that redo registers an undo again and the other way round; a single
    // round would miss a step that works just once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undo->undo();
        EXPECT_EQ(root->childCount(), 0);
        ASSERT_TRUE(undo->canRedo());
        undo->redo();
        ASSERT_EQ(root->childCount(), 1);
        // The same entry object has to come back, not a new one with the same title, so that
        // pointers held to it stay valid for later steps.
        EXPECT_EQ(root->childAtIndex(0), entry);
        ASSERT_TRUE(entry->destination());
        // The entry has to lead to the engine page that the document lists at index 1, the index
        // it was added with.
        EXPECT_EQ(entry->destination()->page(), document->pageAtIndex(1)->pdfPage());
    }
}

namespace {

// The page's streams and pictures as they stand.
QByteArray fingerprint(const RZPDFPage &page)
{
    const auto engine = page.pdfPage();
    const auto doc = engine->document();
    QByteArray out;
    // The object number goes in with the data, so content moved to another object counts as a
    // change even when its bytes are equal. Streams keep their order on the page.
    for (const auto &s : engine->pageContent()->streams)
        out += QByteArray::number(s.objectNumber) + ':' + doc->streamData(s.objectNumber, true) + '\n';
    for (const auto &image : engine->pageContent()->images)
        out += QByteArray::number(image.objectNumber) + ':' + doc->streamData(image.objectNumber, true) + '\n';
    return out;
}

RZPDFContentObjectEdit::Object objectAt(const RZPDFPage &page, const QPointF &point)
{
    const auto engine = page.pdfPage();
    // A negative index means that nothing lies at the point. The result is then a default Object,
    // which the caller has to tell from a hit, as the test does by checking the kind.
    const int index = engine->interactable(point);
    const auto content = engine->pageContent();
    if (index < 0)
        return {};
    const KWPDFPageContent::Object &o = content->objects[size_t(index)];
    // The index is meaningful for this state of the content, so the generation goes along with it.
    // The bounds let an edit find the object again after the content has changed.
    return {index, content->generation, int(o.kind), o.bounds};
}

QImage drawn(const QByteArray &pdf)
{
    bool available = false;
    const QImage image = ledrintest::renderWithMutool(pdf, 1, &available);
    EXPECT_TRUE(available) << "mutool is needed";
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A picture of the page content moved, then deleted, with no view: the
// saved file draws like one edited by hand, the object is announced for
// selection where it went, and undo and redo put the content back byte for
// byte.
TEST(PageEdits, ContentObjectMoveAndDeleteUndoExactly)
{
    const auto document = open(ContentObjectsFixture().pdf());
    ASSERT_TRUE(document);
    platform::UndoManager *undo = document->undoManager();
    const RZPDFPagePtr page = document->pageAtIndex(0);
    // The object is picked by a point inside the fixture's picture, as a click would, and not by a
    // fixed index.
    const RZPDFContentObjectEdit::Object picture = objectAt(*page, ContentObjectsFixture::inside(ContentObjectsFixture::Picture));
    ASSERT_EQ(picture.kind, int(KWPDFPageContent::ImageObject));
    const QByteArray original = fingerprint(*page);
    // Drawn from a file saved before the edit, so the pictures after undo are compared with one
    // that went through the same saving.
    const QImage originalDrawn = drawn(saved(*document));

    // Holds just the last announcement; each new one replaces it whole, so a key missing from the
    // latest is missing here.
    QVariantMap announced;
    const platform::NotificationToken token = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFEditContentObjectChangedNotification, document.get(),
        [&](const platform::Notification &n) { announced = n.userInfo; });
    // The bounds announced for selection. If nothing was announced, or for another page, it
    // returns an empty rectangle at (-1, -1) that near() won't match with a real one.
    const auto selected = [&]() -> QRectF {
        if (announced.value(RZPDFEditPageKey).value<RZPDFPagePtr>() != page)
            return QRectF(-1, -1, 0, 0);
        return announced.value(RZPDFEditContentObjectKey).toMap().value(QStringLiteral("bounds")).toRectF();
    };
    // Compares the four edges rather than the size, with a slack of 0.05 for numbers that were
    // rounded when written into the content.
    const auto near = [](const QRectF &a, const QRectF &b) {
        return std::abs(a.left() - b.left()) < 0.05 && std::abs(a.right() - b.right()) < 0.05
            && std::abs(a.top() - b.top()) < 0.05 && std::abs(a.bottom() - b.bottom()) < 0.05;
    };

    // Moved by (60, -40).
    const QRectF to = picture.bounds.translated(60, -40);
    ASSERT_TRUE(RZPDFContentObjectEdit(page).position(picture, to));
    undo->endUndoGrouping();
    EXPECT_TRUE(near(selected(), to));
    const QByteArray afterMove = fingerprint(*page);
    QByteArray pdf = saved(*document);
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf));
    ContentObjectsFixture moved;
    moved.transform(ContentObjectsFixture::Picture, QTransform::fromTranslate(60, -40));
    // The expected picture is a fixture built with the image already shifted by (60, -40). The
    // limits are looser than after undo, as the two files reach the same look through different
    // content.
    EXPECT_LT(ledrintest::imageMismatch(drawn(pdf), drawn(moved.pdf(false)), 40), 0.002);

    undo->undo();
    EXPECT_EQ(fingerprint(*page), original);
    EXPECT_TRUE(near(selected(), picture.bounds));
    EXPECT_LT(ledrintest::imageMismatch(drawn(saved(*document)), originalDrawn, 12), 0.00001);
    undo->redo();
    EXPECT_EQ(fingerprint(*page), afterMove);
    EXPECT_TRUE(near(selected(), to));

    // Then deleted, as found where it went (the content changed since).
    RZPDFContentObjectEdit::Object there = picture;
    // Only the bounds are brought up to date; index and generation are still those from before the
    // move, so remove() has to find the picture by where it is now.
    there.bounds = to;
    ASSERT_TRUE(RZPDFContentObjectEdit(page).remove(there));
    undo->endUndoGrouping();
    // A deletion leaves nothing to select, so the announcement comes without an object.
    EXPECT_FALSE(announced.contains(RZPDFEditContentObjectKey));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete"));
    pdf = saved(*document);
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf));
    ContentObjectsFixture without;
    without.parts[ContentObjectsFixture::Picture].clear();
    EXPECT_LT(ledrintest::imageMismatch(drawn(pdf), drawn(without.pdf(false)), 40), 0.002);
    // Looking the same is not enough: the reopened file must no longer list an image among the
    // page's content.
    EXPECT_TRUE(open(pdf)->pageAtIndex(0)->pdfPage()->pageContent()->images.empty());

    // Delete and move are two steps: the first undo returns to the moved picture, the second to
    // the original content.
    undo->undo();
    EXPECT_EQ(fingerprint(*page), afterMove);
    EXPECT_TRUE(near(selected(), to));
    undo->undo();
    EXPECT_EQ(fingerprint(*page), original);
    EXPECT_LT(ledrintest::imageMismatch(drawn(saved(*document)), originalDrawn, 12), 0.00001);
    // Both steps again, the move and then the delete, which has to find the picture at its moved
    // place once more.
    undo->redo();
    undo->redo();
    EXPECT_LT(ledrintest::imageMismatch(drawn(saved(*document)), drawn(without.pdf(false)), 40), 0.002);
}

// Pages copied one at a time (cut and paste, drags, a crop) each bring
// their own copy of what they draw with; the saved file holds each font
// once, as the file they came from did, whatever number of pages use it.
TEST(PageEdits, CopiedPagesShareTheirFontsInTheSavedFile)
{
    // Counts font objects in mutool's listing of the file. The lookahead keeps longer names such
    // as /FontDescriptor from being counted as fonts.
    const auto fonts = [](const QByteArray &pdf) {
        bool available = false;
        const QByteArray objects = PdfFixtureBuilder::toolOutput(
            QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("{}"), QStringLiteral("grep")}, pdf,
            &available);
        EXPECT_TRUE(available) << "mutool is needed";
        return int(QString::fromLatin1(objects).count(QRegularExpression(QStringLiteral("/Type/Font(?![A-Za-z])"))));
    };
    const QByteArray fixture = editstest::numberedPages(4);
    const auto document = open(fixture);
    ASSERT_TRUE(document);
    std::unique_ptr<RZPDFDocument> copy = document->exports().documentCopyWithPages(document->pages());
    ASSERT_EQ(copy->pageCount(), 4);
    // The copied pages draw from these engine documents. They are collected before copy is reset
    // and handed to setPages, so they outlive the document that made them.
    std::vector<RZPDFDocument::EnginePtr> keep{copy->pdfDocument()};
    for (const RZPDFDocument::EnginePtr &extra : copy->extraDocuments())
        keep.push_back(extra);
    RZPDFPageList pages = document->pages();
    const RZPDFPageList copies = copy->pages();
    pages.insert(pages.end(), copies.begin(), copies.end());
    copy.reset(); // its pages are listed by no other document now
    // The list is now the four old pages at 0 to 3 and their copies at 4 to 7; index 4 is the
    // first page added.
    ASSERT_TRUE(RZPDFPageListEdit(*document).setPages(pages, RZPageIndexes{4}, {}, keep));

    const QByteArray pdf = saved(*document);
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf));
    // Twice the pages but the same number of fonts as in the fixture: a copy's fonts have to be
    // merged with the equal ones already there.
    EXPECT_EQ(fonts(pdf), fonts(fixture));
    QStringList expected;
    for (int round = 0; round < 2; ++round)
        for (int i = 1; i <= 4; ++i)
            expected << QStringLiteral("Page %1 612x792").arg(i);
    EXPECT_EQ(readElsewhere(pdf, 8), expected);
}
