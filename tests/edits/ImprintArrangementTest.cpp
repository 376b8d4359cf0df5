// The drawing order, locks, merging and the places of page objects through
// the document's own operations, with no view: the page and the saved file
// as MuPDF draws it, undo back to the very bytes saved before, redo, and
// the objects announced for selection.
#include "EditsTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFImprintArrangement.h"
#include "model/edits/RZPDFImprintPlacement.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "support/MutoolRender.h"
#include "support/PdfFixtureBuilder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

using Arrangement = RZPDFImprintArrangement;
using Placement = RZPDFImprintPlacement;

namespace {

// Three pictures on one page, red under green under blue, overlapping in
// the square (200, 200)-(240, 240); a grey one alone at the left.
struct Fixture {
    std::unique_ptr<RZPDFDocument> document = editstest::open(editstest::numberedPages(1));
    RZPDFPagePtr page = document ? document->pageAtIndex(0) : nullptr;
    RZPDFImprintPtr red = editstest::placePicture(page, Qt::red, QRectF(160, 160, 80, 80));
    RZPDFImprintPtr green = editstest::placePicture(page, Qt::green, QRectF(200, 200, 80, 80));
    RZPDFImprintPtr blue = editstest::placePicture(page, Qt::blue, QRectF(200, 160, 80, 80));
    RZPDFImprintPtr grey = editstest::placePicture(page, Qt::gray, QRectF(40, 400, 40, 40));
};

struct Look {
    QByteArray bytes;
    QImage image;
};

Look look(RZPDFDocument &document)
{
    const QByteArray pdf = editstest::saved(document);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf));
    return Look{editstest::cleaned(pdf), ledrintest::renderWithMutool(pdf, 1)};
}

} // namespace

TEST(ImprintArrangement, EachStepUndoesToTheBytesSavedBeforeAndRedoes)
{
    struct Case {
        const char *name;
        std::function<void(Fixture &)> change;
        // What the page shows afterwards at a point (the three overlap at
        // (220, 220)).
        QPointF at;
        std::function<QColor(Fixture &)> shown;
        QString actionName;
    };
    const QPointF overlap(220, 220);
    const Case cases[] = {
        {"red to the front",
         [](Fixture &f) { Arrangement::move(*f.document, f.page, Arrangement::Move::ToFront, {f.red}); }, overlap,
         [](Fixture &) { return QColor(Qt::red); }, QStringLiteral("Bring to Front")},
        {"blue one step back",
         [](Fixture &f) { Arrangement::move(*f.document, f.page, Arrangement::Move::Backward, {f.blue}); }, overlap,
         [](Fixture &) { return QColor(Qt::green); }, QStringLiteral("Send Backward")},
        {"blue put right under red",
         [](Fixture &f) { Arrangement::moveImprintAbove(*f.document, f.blue, f.red); }, overlap,
         [](Fixture &) { return QColor(Qt::green); }, QStringLiteral("Arrange")},
        {"blue nudged right out of the overlap",
         [](Fixture &f) {
             Placement::nudge(*f.document, {f.blue}, QTransform::fromTranslate(100, 0), QStringLiteral("KeyNudgeRight"));
         },
         overlap, [](Fixture &) { return QColor(Qt::green); }, {}},
        {"all aligned to the grey one's left",
         [](Fixture &f) { Placement::align(*f.document, {f.red, f.green, f.blue, f.grey}, Placement::Align::Left); },
         QPointF(60, 420), [](Fixture &) { return QColor(Qt::gray); }, {}},
        {"blue given a new picture",
         [](Fixture &f) {
             QImage yellow(80, 80, QImage::Format_RGB32);
             yellow.fill(Qt::yellow);
             Placement::changeImageRep(*f.document, f.blue, yellow, f.blue->bounds());
         },
         overlap, [](Fixture &) { return QColor(Qt::yellow); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.red && f.green && f.blue && f.grey);
        platform::UndoManager &undo = *f.document->undoManager();
        undo.removeAllActions();
        const RZPDFImprintList order = f.page->imprints();
        const Look before = look(*f.document);
        ASSERT_FALSE(before.image.isNull()) << "mutool is needed";
        ASSERT_TRUE(editstest::nearColor(editstest::drawnAt(before.image, overlap), QColor(Qt::blue)));

        c.change(f);
        const Look after = look(*f.document);
        EXPECT_TRUE(editstest::nearColor(editstest::drawnAt(after.image, c.at), c.shown(f)));
        ASSERT_TRUE(undo.canUndo());
        if (!c.actionName.isEmpty()) {
            EXPECT_EQ(undo.undoActionName(), c.actionName);
        }

        undo.undo();
        EXPECT_EQ(f.page->imprints(), order);
        const Look undone = look(*f.document);
        EXPECT_TRUE(editstest::sameBytes(undone.bytes, before.bytes));
        EXPECT_EQ(undone.image, before.image);
        undo.redo();
        const Look redone = look(*f.document);
        EXPECT_TRUE(editstest::sameBytes(redone.bytes, after.bytes));
    }
}

TEST(ImprintArrangement, LocksAndMergingGoToTheFileAndBack)
{
    Fixture f;
    ASSERT_TRUE(f.red && f.blue);
    platform::UndoManager &undo = *f.document->undoManager();
    undo.removeAllActions();
    const Look before = look(*f.document);
    editstest::Announcements heard(*f.document);

    // Locking: nothing is left selected; the lock is saved with the object.
    Arrangement::lockItems(*f.document, {f.red, f.blue});
    editstest::endOfEvent();
    ASSERT_EQ(heard.notes.size(), 1);
    EXPECT_TRUE(heard.notes.takeFirst().imprints().empty());
    {
        auto reopened = editstest::open(editstest::saved(*f.document));
        ASSERT_TRUE(reopened);
        int locked = 0;
        for (const RZPDFImprintPtr &object : reopened->pageAtIndex(0)->imprints())
            locked += object->locked();
        EXPECT_EQ(locked, 2);
    }
    // Unlocking all of the page is undone by locking them again.
    Arrangement::unlockAll(*f.document, f.page);
    editstest::endOfEvent();
    EXPECT_FALSE(f.red->locked() || f.blue->locked());
    ASSERT_EQ(heard.notes.size(), 1);
    EXPECT_EQ(heard.notes.takeFirst().imprints(), (RZPDFImprintList{f.red, f.blue}));
    undo.undo();
    EXPECT_TRUE(f.red->locked() && f.blue->locked());
    undo.undo();
    EXPECT_FALSE(f.red->locked() || f.blue->locked());
    EXPECT_TRUE(editstest::sameBytes(look(*f.document).bytes, before.bytes));

    // Merged into the page, the picture is drawn under the page's own
    // objects and stays where it is after a save; undo unmerges it.
    Arrangement::mergeUnMerge(*f.document, {f.blue}, {});
    editstest::endOfEvent();
    EXPECT_LT(f.blue->layer(), 0);
    const Look merged = look(*f.document);
    EXPECT_TRUE(editstest::nearColor(editstest::drawnAt(merged.image, QPointF(270, 200)), QColor(Qt::blue)));
    heard.notes.clear();
    undo.undo();
    EXPECT_GE(f.blue->layer(), 0);
    ASSERT_EQ(heard.notes.size(), 1);
    EXPECT_EQ(heard.notes.takeFirst().imprints(), RZPDFImprintList{f.blue});
    EXPECT_TRUE(editstest::sameBytes(look(*f.document).bytes, before.bytes));
}
