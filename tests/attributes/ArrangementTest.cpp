// The drawing order, locks, merging into the page and the fields' tab
// order: each change is one undo step that puts the page back exactly, on
// both sides of the engine.
#include "annotations/AnnotationFixtures.h"
#include "view/ViewTestSupport.h"

#include "editing/RZPDFDocDisplayArrangement.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UndoManager.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayChanges.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <gtest/gtest.h>

#include <QTextDocument>

namespace {

using Arrangement = RZPDFDocDisplayArrangement;
using Move = Arrangement::Move;

// The window takes over the document, while view and undo are plain pointers reached through it,
// so they are good only as long as the window lives. A null view means the document could not be
// opened; tests assert on it before they use anything else.
struct Fixture {
    std::unique_ptr<viewtest::ViewWindow> window;
    RZPDFDocDisplay *view = nullptr;
    RZPDFPagePtr page;
    RZPDFImprintList objects;
    platform::UndoManager *undo = nullptr;
};

// Five pictures on one page, in list order.
Fixture fivePictures()
{
    Fixture f;
    auto document = viewtest::openDocument(viewtest::numberedPages(1));
    if (!document)
        return f;
    // The page is fetched now because the document is moved into the window further down.
    f.page = document->pageAtIndex(0);
    // Each picture is 60 points wide and shifted by 20 from the one before, so neighbours overlap
    // and the drawing order matters.
    for (int i = 0; i < 5; ++i)
        f.objects.push_back(viewtest::placePicture(f.page.get(), QColor::fromHsv(i * 60, 255, 255),
                                                   QRectF(100 + 20 * i, 100 + 20 * i, 60, 60)));
    f.window = std::make_unique<viewtest::ViewWindow>(std::move(document), 0, QSize(800, 600), false);
    f.view = f.window->view();
    f.undo = f.window->document()->undoManager();
    // With grouping by event off, a test brackets a command with beginUndoGrouping and
    // endUndoGrouping, so that a single undo() takes back the whole command and nothing else.
    f.undo->setGroupsByEvent(false);
    return f;
}

// The page's order as indices into the fixture's objects, checked against
// the engine page's order too.
std::vector<int> orderOf(const Fixture &f)
{
    std::vector<int> order;
    std::vector<std::shared_ptr<KWPDFImprint>> engine;
    for (const RZPDFImprintPtr &object : f.page->imprints()) {
        // An object that is not one of the fixture's gives the index one past the end, 5 here,
        // which matches no expected order.
        order.push_back(int(std::find(f.objects.begin(), f.objects.end(), object) - f.objects.begin()));
        engine.push_back(object->pdfImprint());
    }
    // The engine page may hold other objects as well. Only those the model page knows are kept, in
    // the engine's order, and both lists are then compared by identity.
    std::vector<std::shared_ptr<KWPDFImprint>> enginePage;
    for (const auto &object : f.page->pdfPage()->imprints())
        if (std::find(engine.begin(), engine.end(), object) != engine.end())
            enginePage.push_back(object);
    EXPECT_EQ(enginePage, engine) << "the engine page follows";
    return order;
}

// The list follows the order of the indices given, not the page's order: {3, 1} yields picture 3
// first. Indices are not checked against the size.
RZPDFImprintList pick(const Fixture &f, std::initializer_list<int> indices)
{
    RZPDFImprintList list;
    for (int i : indices)
        list.push_back(f.objects[size_t(i)]);
    return list;
}

// Preferences are shared by the whole process, so they are reset before each test to keep one test
// from influencing the next.
struct ArrangementTest : ::testing::Test {
    void SetUp() override { viewtest::resetViewPreferences(); }
};

TEST_F(ArrangementTest, EachMoveReordersWithinTheLayerAndUndoesExactly)
{
    struct Case {
        const char *name;
        Move move;
        std::initializer_list<int> selected;
        std::vector<int> expected;
        const char *key;
    };
    // The last index is the topmost object. ToFront on {1, 3} leaves 0, 2, 4 and appends 1, 3.
    // ToBack is given {3, 1} yet yields 1, 3, since the page's order counts and not the order of
    // selecting. Backward on {0, 2} cannot lower 0, which stays, while 2 passes 1.
    const Case cases[] = {
        {"to front keeps relative order", Move::ToFront, {1, 3}, {0, 2, 4, 1, 3}, "MenuMoveToFront"},
        {"to back keeps relative order", Move::ToBack, {3, 1}, {1, 3, 0, 2, 4}, "MenuMoveToBack"},
        {"forward on the topmost", Move::Forward, {4}, {0, 1, 2, 3, 4}, "MenuMoveForward"},
        {"forward moves a pair as one", Move::Forward, {1, 2}, {0, 3, 1, 2, 4}, "MenuMoveForward"},
        {"forward under a selected top stays", Move::Forward, {3, 4}, {0, 1, 2, 3, 4}, "MenuMoveForward"},
        {"backward moves a pair as one", Move::Backward, {2, 3}, {0, 2, 3, 1, 4}, "MenuMoveBackward"},
        {"backward at the bottom", Move::Backward, {0, 2}, {0, 2, 1, 3, 4}, "MenuMoveBackward"},
    };
    Fixture f = fivePictures();
    ASSERT_TRUE(f.view);
    Arrangement &arrangement = Arrangement::of(*f.view);
    // All cases share one fixture, so each must end with the order back at 0 to 4; the undo after
    // the redo sees to that.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RZPDFImprintList selected = pick(f, c.selected);
        f.view->selection().select(selected);
        f.undo->beginUndoGrouping();
        arrangement.move(c.move);
        f.undo->endUndoGrouping();
        EXPECT_EQ(orderOf(f), c.expected);
        EXPECT_EQ(f.view->selection().selection(), selected);
        // This includes the two cases whose order does not change: a step with the command's name
        // is expected there too.
        ASSERT_TRUE(f.undo->canUndo());
        EXPECT_EQ(f.undo->undoActionName(), RZLocalizedString(QString::fromLatin1(c.key)));
        // Emptying the selection first proves that undo restores it, rather than it having merely
        // been left alone.
        f.view->selection().selectNone();
        f.undo->undo();
        EXPECT_EQ(orderOf(f), (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(f.view->selection().selection(), selected);
        f.undo->redo();
        EXPECT_EQ(orderOf(f), c.expected);
        f.undo->undo();
    }

    // A merged object on top stays above every ordinary one.
    f.objects[4]->setFlatten(true);
    ASSERT_EQ(f.objects[4]->layer(), -1);
    // ToFront goes to the top of the object's own layer. The ordinary 0, 1, 2, 3 become 0, 2, 3,
    // 1, and picture 4, now in layer -1, keeps the last place.
    f.view->selection().select(pick(f, {1}));
    arrangement.move(Move::ToFront);
    EXPECT_EQ(orderOf(f), (std::vector<int>{0, 2, 3, 1, 4}));
}

TEST_F(ArrangementTest, LockAndUnlockAllFlipBackOnUndo)
{
    Fixture f = fivePictures();
    ASSERT_TRUE(f.view);
    Arrangement &arrangement = Arrangement::of(*f.view);
    f.view->selection().select(pick(f, {1, 2}));
    f.undo->beginUndoGrouping();
    arrangement.lockSelection();
    f.undo->endUndoGrouping();
    EXPECT_TRUE(f.objects[1]->locked() && f.objects[2]->locked());
    EXPECT_TRUE(f.view->selection().selection().empty());
    EXPECT_EQ(f.undo->undoActionName(), RZLocalizedString(QStringLiteral("MenuLock")));
    // Locked objects are passed over when everything is selected. This also leaves a selection
    // other than {1, 2}, so the check after the undo shows that the old one was brought back.
    f.view->selection().selectAllImprints();
    EXPECT_EQ(f.view->selection().selection(), pick(f, {0, 3, 4}));
    f.undo->undo();
    EXPECT_FALSE(f.objects[1]->locked() || f.objects[2]->locked());
    EXPECT_EQ(f.view->selection().selection(), pick(f, {1, 2}));
    // Locks 1 and 2 again, so that unlockAll has something to free.
    f.undo->redo();

    f.undo->beginUndoGrouping();
    arrangement.unlockAll();
    f.undo->endUndoGrouping();
    EXPECT_FALSE(f.objects[1]->locked() || f.objects[2]->locked());
    // Unlocking leaves the freed objects selected, and not the ones that were unlocked already.
    EXPECT_EQ(f.view->selection().selection(), pick(f, {1, 2}));
    EXPECT_EQ(f.undo->undoActionName(), RZLocalizedString(QStringLiteral("MenuUnlockAll")));
    // Undoing the unlock puts both locks back, which the saved file below needs.
    f.undo->undo();
    EXPECT_TRUE(f.objects[1]->locked() && f.objects[2]->locked());

    // The lock is kept in the file.
    auto reopened = annotationtest::saveAndReopen(*f.window->document());
    ASSERT_TRUE(reopened);
    // Reopening creates new objects, so they can be compared only by position; locking did not
    // change the order.
    const RZPDFImprintList read = reopened->pageAtIndex(0)->imprints();
    ASSERT_EQ(read.size(), 5u);
    EXPECT_TRUE(read[1]->locked() && read[2]->locked() && !read[0]->locked());
}

TEST_F(ArrangementTest, UnlockAllFreesTheImagesThePreferenceLocksAndTheyStayFree)
{
    Fixture f = fivePictures();
    ASSERT_TRUE(f.view);
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    // The preferences manager is shared, so the old value is kept and put back at the end.
    const int before = prefs->lockImages();
    prefs->setLockImages(2);   // every image
    // Chosen before anything else touched the page (a shortcut, no menu shown).
    Arrangement::of(*f.view).unlockAll();
    // No press has applied the preference yet, so unlockAll has to deal with images that the
    // preference would lock later, not just with locks already set.
    for (const RZPDFImprintPtr &object : f.objects)
        EXPECT_FALSE(object->locked());
    // The next press on the page applies the preference no more.
    f.view->selection().lockImagesPreferentially();
    for (const RZPDFImprintPtr &object : f.objects)
        EXPECT_FALSE(object->locked());
    prefs->setLockImages(before);
}

TEST_F(ArrangementTest, MergingMarksOnlyOwnObjectsAndOtherReadersDrawThem)
{
    auto document = annotationtest::openDocument(
        annotationtest::pdfWithAnnots({{"/Subtype /Text /C [1 1 0] /Contents (Note)", QRectF(450, 100, 20, 20)}}));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    QTextDocument text;
    text.setPlainText(QStringLiteral("Merged words"));
    auto box = RZPDFTextImprint::imprintWithTextStorage(&text, page.get());
    // Inserting at the end of the list puts the box above the note, which is why the note is the
    // front object below.
    ASSERT_TRUE(page->insertImprint(box, int(page->imprints().size())));
    box->setRectControlPointsOrigin(QPointF(100, 600), QPointF(300, 640), 0);
    const RZPDFImprintPtr note = page->imprints().front();
    viewtest::ViewWindow window(std::move(document), 0, QSize(800, 600), false);
    RZPDFDocDisplay *view = window.view();
    platform::UndoManager *undo = window.document()->undoManager();
    undo->setGroupsByEvent(false);
    Arrangement &arrangement = Arrangement::of(*view);

    view->selection().select({box, note});
    // The note is dropped from this list although it is no form field. The merge below likewise
    // changes the box and leaves the note in layer 0.
    EXPECT_EQ(arrangement.selectedNonFormImprints(), RZPDFImprintList{box});
    undo->beginUndoGrouping();
    arrangement.mergeSelectionIntoPage(QStringLiteral("Merge into Page"));
    undo->endUndoGrouping();
    EXPECT_EQ(box->layer(), -1);
    EXPECT_EQ(note->layer(), 0);
    // The whole selection is emptied, the unmerged note included. Selecting everything afterwards
    // finds the note alone, since a merged object can no longer be selected.
    EXPECT_TRUE(view->selection().selection().empty());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Merge into Page"));
    view->selection().selectAllImprints();
    EXPECT_EQ(view->selection().selection(), RZPDFImprintList{note});
    undo->undo();
    EXPECT_EQ(box->layer(), 0);
    EXPECT_EQ(view->selection().selection(), (RZPDFImprintList{box, note}));
    undo->redo();
    EXPECT_EQ(box->layer(), -1);
    EXPECT_TRUE(view->selection().selection().empty());

    // Saved, the merged box is page content other readers see, and it comes
    // back merged.
    QByteArray saved;
    auto reopened = annotationtest::saveAndReopen(*window.document(), &saved);
    ASSERT_TRUE(reopened);
    bool available = false;
    // A missing qpdf does not fail the test, whereas the Poppler reading below must be available.
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved, {}, &available) || !available);
    const QString words = ledrintest::textWithPoppler(saved, 1, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(words.contains(QStringLiteral("Merged words"))) << words.toStdString();
    // Exactly one object in layer -1 means that the box was read back as an object of its own and
    // that the note was not merged along the way.
    int merged = 0;
    for (const RZPDFImprintPtr &object : reopened->pageAtIndex(0)->imprints())
        merged += object->layer() == -1 ? 1 : 0;
    EXPECT_EQ(merged, 1);
}

TEST_F(ArrangementTest, TabOrderFollowsRowsThenColumnsAndUndoes)
{
    // Fields at x 300, 100, 200 on a row (bottoms 3 points apart at most),
    // one 4 points higher, one far below; a stamp on top of them all.
    auto document = annotationtest::openDocument(annotationtest::pdfWithAnnots({
        {"/Subtype /Widget /FT /Tx /T (C)", QRectF(300, 500, 50, 20)},
        {"/Subtype /Widget /FT /Tx /T (A)", QRectF(100, 502, 50, 20)},
        {"/Subtype /Widget /FT /Btn /T (B)", QRectF(200, 503, 20, 20)},
        {"/Subtype /Widget /FT /Ch /T (Up) /Opt [(x)]", QRectF(400, 507, 50, 20)},
        {"/Subtype /Widget /FT /Tx /T (Low)", QRectF(50, 100, 50, 20)},
        {"/Subtype /Widget /FT /Sig /T (Sign)", QRectF(50, 300, 50, 20)},
        {"/Subtype /Stamp /Name /Approved", QRectF(300, 300, 50, 50)},
    }));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const RZPDFImprintList before = page->imprints();
    ASSERT_EQ(before.size(), 7u);
    viewtest::ViewWindow window(std::move(document), 0, QSize(800, 600), false);
    RZPDFDocDisplay *view = window.view();
    platform::UndoManager *undo = window.document()->undoManager();
    undo->setGroupsByEvent(false);
    // The stamp is no field, but it is selected so that the undo has a selection to restore.
    view->selection().select({before[6]});

    const QString name = QStringLiteral("Reset Tab Order");
    undo->beginUndoGrouping();
    Arrangement::of(*view).resetTabOrder(page, &name);
    undo->endUndoGrouping();
    QStringList names;
    for (const RZPDFImprintPtr &object : page->imprints())
        names << (object->answersFieldName() ? object->fieldName() : QStringLiteral("-"));
    // The signature field and the stamp are not sorted: they come first, in their old relative
    // order. Then come the other fields from the top down. Up has its bottom at 507, 4 above B,
    // and so is a row of its own; A, B and C lie at 502, 503 and 500 and go by x: 100, 200, 300.
    EXPECT_EQ(names, (QStringList{"Sign", "-", "Up", "A", "B", "C", "Low"}));
    EXPECT_EQ(undo->undoActionName(), name);
    view->selection().selectNone();
    undo->undo();
    EXPECT_EQ(page->imprints(), before);
    EXPECT_EQ(view->selection().selection(), RZPDFImprintList{before[6]});

    // Applied to a page without undo; a page without fields keeps its order.
    undo->removeAllActions();
    Arrangement::of(*view).resetTabOrder(page, nullptr);
    // The earlier steps were cleared above, so anything that could be undone now would come from
    // the call with a null name.
    EXPECT_FALSE(undo->canUndo());
    // The undo had put the stamp last again, so finding Low here shows that the order was really
    // applied.
    EXPECT_EQ(page->imprints().back()->fieldName(), QStringLiteral("Low"));
    // The row rule itself.
    EXPECT_TRUE(Arrangement::tabsBefore(QRectF(100, 100, 1, 1), QRectF(200, 103, 1, 1)));
    // A difference of 3 still counts as one row, where the smaller x goes first; at 4 the higher
    // rectangle wins, here the second one.
    EXPECT_FALSE(Arrangement::tabsBefore(QRectF(100, 100, 1, 1), QRectF(200, 104, 1, 1)));
    // Same row and same x: neither rule puts the first rectangle ahead, so the answer is false.
    EXPECT_FALSE(Arrangement::tabsBefore(QRectF(100, 100, 1, 1), QRectF(100, 101, 1, 1)));
}

TEST_F(ArrangementTest, AnOrderIsPutBackOnThePageItWasTakenFrom)
{
    auto document = viewtest::openDocument(viewtest::numberedPages(2));
    ASSERT_TRUE(document);
    const RZPDFPagePtr first = document->pageAtIndex(0), second = document->pageAtIndex(1);
    const auto a = viewtest::placePicture(first.get(), Qt::red, QRectF(100, 100, 50, 50));
    const auto b = viewtest::placePicture(second.get(), Qt::green, QRectF(100, 100, 50, 50));
    const auto c = viewtest::placePicture(second.get(), Qt::blue, QRectF(200, 100, 50, 50));
    viewtest::ViewWindow window(std::move(document), 0, QSize(800, 600), false);
    RZPDFDocDisplay *view = window.view();
    // The rest of the test depends on this: the objects moved below are on the second page while
    // the first is the one being edited.
    ASSERT_EQ(view->editingPage(), first);
    platform::UndoManager *undo = window.document()->undoManager();
    undo->setGroupsByEvent(false);

    // A field list moves an object of a page other than the one edited.
    undo->beginUndoGrouping();
    // A null target means above everything, so b moves from the bottom to the top: {b, c} becomes
    // {c, b}.
    Arrangement::of(*view).moveImprintAbove(b, nullptr);
    undo->endUndoGrouping();
    EXPECT_EQ(second->imprints(), (RZPDFImprintList{c, b}));
    EXPECT_EQ(undo->undoActionName(), RZLocalizedString(QStringLiteral("LedrinContextMenuArrange")));
    // The step has to remember its own page. If it went by the edited page, the order of b and c
    // would be applied to the first page, which holds only a.
    undo->undo();
    EXPECT_EQ(second->imprints(), (RZPDFImprintList{b, c}));
    EXPECT_EQ(first->imprints(), RZPDFImprintList{a});
    undo->redo();
    EXPECT_EQ(second->imprints(), (RZPDFImprintList{c, b}));
    EXPECT_EQ(first->imprints(), RZPDFImprintList{a});
}

} // namespace
