// Putting page objects on pages and taking them off through the document's
// own operation, with no view: the pages, the saved file as other readers
// see it, undo back to the very bytes saved before, redo, and what the
// operation announces.
#include "EditsTestSupport.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFImprintInsertion.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/PopupFixture.h"

#include <gtest/gtest.h>

#include <functional>

using Insertion = RZPDFImprintInsertion;

namespace {

// Gives the first object of that kind in the page's own order, or null when the page has none,
// which is how square and popup stay null in a fixture without annotations.
RZPDFImprintPtr ofKind(const RZPDFPagePtr &page, RZPDFImprint::Kind kind)
{
    for (const RZPDFImprintPtr &imprint : page->imprints())
        if (imprint->kind() == kind)
            return imprint;
    return nullptr;
}

// Without annotations only the application's own objects are saved anew:
// undo gives the very bytes back. (An annotation's appearance is wrapped
// anew by a save after a change, so a file with annotations is compared by
// its look.)
struct InsertionFixture {
    explicit InsertionFixture(bool annotations = true)
        : document(editstest::open(annotations ? ledrintest::squareWithPopup(QStringLiteral("Remember this"), 2)
                                               : editstest::numberedPages(2)))
    {
    }
    // The order of these members matters: each is initialized from ones declared above it. A
    // document that fails to open leaves everything after it null instead of crashing, and the
    // tests find out by asserting picture.
    std::unique_ptr<RZPDFDocument> document;
    RZPDFPagePtr first = document ? document->pageAtIndex(0) : nullptr;
    RZPDFPagePtr second = document ? document->pageAtIndex(1) : nullptr;
    RZPDFImprintPtr square = first ? ofKind(first, RZPDFImprint::Kind::AnnotationShape) : nullptr;
    RZPDFImprintPtr popup = first ? ofKind(first, RZPDFImprint::Kind::AnnotationPopup) : nullptr;
    RZPDFImprintPtr picture = second ? editstest::placePicture(second, Qt::blue, QRectF(100, 100, 60, 40)) : nullptr;
    // Made once and not yet on any page. The case with two pages needs this very object, since its
    // check compares pointers and runs again after redo.
    RZPDFImprintPtr copy = picture ? picture->copy() : nullptr;
};

// Counts the annotations MuPDF finds in the file. A missing tool fails the test through
// EXPECT_TRUE but does not stop it, so the count is still returned.
int annotationsInFile(const QByteArray &pdf)
{
    bool available = false;
    const int count = ledrintest::annotationPageLinksWithMutool(pdf, &available).annotations;
    EXPECT_TRUE(available) << "mutool is needed";
    return count;
}

} // namespace

TEST(ImprintInsertion, EachChangeUndoesToTheFileSavedBeforeAndRedoes)
{
    // check runs after the change and once more after redo, so it may only look at the state of
    // the pages and must not alter it.
    struct Case {
        const char *name;
        std::function<void(InsertionFixture &)> change;
        std::function<void(InsertionFixture &)> check;
        bool annotations; // the fixture's square and popup, or none
        int annotationsAfter; // in the saved file
    };
    const Case cases[] = {
        {"an annotation takes its popup along",
         [](InsertionFixture &f) { Insertion::deleteItems(*f.document, f.first, {f.square}); },
         [](InsertionFixture &f) { EXPECT_TRUE(f.first->imprints().empty()); }, true, 0},
        {"a popup alone takes its parent's note text",
         [](InsertionFixture &f) { Insertion::deleteItems(*f.document, f.first, {f.popup}); },
         [](InsertionFixture &f) {
             // Only the popup leaves the page. The square stays as the same object but its
             // contents are emptied, and the saved file goes from two annotations to one.
             EXPECT_EQ(f.first->imprints(), RZPDFImprintList{f.square});
             EXPECT_EQ(std::dynamic_pointer_cast<RZPDFAnnotation>(f.square)->pdfAnnotation()->contents(), QString());
         },
         true, 1},
        {"a copy goes aside on top",
         [](InsertionFixture &f) { Insertion::addItems(*f.document, f.second, {f.picture->copy()}); },
         [](InsertionFixture &f) {
             // The original has to stay at the front and the copy has to come last. The assertion
             // leaves only this lambda when it fails, but it keeps front() and back() from being
             // read on a list of the wrong size.
             ASSERT_EQ(f.second->imprints().size(), 2u);
             EXPECT_EQ(f.second->imprints().front(), f.picture);
             // The copy has to be moved by (8, -8) from its original: a picture with its top left
             // at (100, 100) gives a copy at (108, 92).
             EXPECT_EQ(f.second->imprints().back()->bounds().topLeft(), f.picture->bounds().topLeft() + QPointF(8, -8));
         },
         false, 0},
        {"objects of two pages at once",
         [](InsertionFixture &f) {
             // Each entry pairs a page with the objects to put on it or take off it. Both pages
             // change through one call, and the single undo below has to restore them both.
             Insertion::PagesRecord record;
             record.insert = {{f.first, {f.copy}}};
             record.remove = {{f.second, {f.picture}}};
             Insertion::addRemoveItemsInPages(*f.document, record);
         },
         [](InsertionFixture &f) {
             EXPECT_EQ(f.first->imprints(), RZPDFImprintList{f.copy});
             EXPECT_TRUE(f.second->imprints().empty());
         },
         false, 0},
    };
    struct Look {
        QByteArray bytes;
        QImage first, second;
    };
    // Saves once and takes the bytes and both drawings from that same file, so the three parts of
    // a Look belong together.
    const auto look = [](RZPDFDocument &document) {
        const QByteArray pdf = editstest::saved(document);
        return Look{editstest::cleaned(pdf), ledrintest::renderWithMutool(pdf, 1), ledrintest::renderWithMutool(pdf, 2)};
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InsertionFixture f(c.annotations);
        ASSERT_TRUE(f.picture);
        // Square and popup must both be there in the annotated fixture. In the plain one the
        // expression has to be false, so a case cannot run on the wrong kind of file.
        ASSERT_EQ(f.square && f.popup, c.annotations);
        platform::UndoManager &undo = *f.document->undoManager();
        undo.removeAllActions();
        // These lists hold the objects themselves, so the comparison after undo asks for the same
        // objects in the same order, not for equal replacements.
        const RZPDFImprintList first = f.first->imprints();
        const RZPDFImprintList second = f.second->imprints();
        const Look before = look(*f.document);
        ASSERT_EQ(annotationsInFile(before.bytes), c.annotations ? 2 : 0);
        ASSERT_EQ(before.bytes.contains("(Remember this)"), c.annotations);
        ASSERT_FALSE(before.first.isNull() || before.second.isNull()) << "mutool is needed";

        c.change(f);
        c.check(f);
        const QByteArray saved = editstest::saved(*f.document);
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
        EXPECT_EQ(annotationsInFile(saved), c.annotationsAfter);
        // Taken before undo, as the state that redo has to reach again.
        const Look after = look(*f.document);
        ASSERT_TRUE(undo.canUndo());

        undo.undo();
        EXPECT_EQ(f.first->imprints(), first);
        EXPECT_EQ(f.second->imprints(), second);
        const Look undone = look(*f.document);
        EXPECT_EQ(undone.first, before.first);
        EXPECT_EQ(undone.second, before.second);
        // The note text has to be back in the file: the case that deletes the popup empties it,
        // and equal drawings alone would not show that it returned.
        EXPECT_EQ(undone.bytes.contains("(Remember this)"), c.annotations);
        if (!c.annotations) {
            EXPECT_TRUE(editstest::sameBytes(undone.bytes, before.bytes));
        }


        undo.redo();
        c.check(f);
        const Look redone = look(*f.document);
        EXPECT_EQ(redone.first, after.first);
        EXPECT_EQ(redone.second, after.second);
        if (!c.annotations) {
            EXPECT_TRUE(editstest::sameBytes(redone.bytes, after.bytes));
        }
    }
}

TEST(ImprintInsertion, AnnouncesWhatLeftAndWhatToSelect)
{
    InsertionFixture f;
    ASSERT_TRUE(f.square && f.popup && f.picture);
    // Created after the fixture, so placing the picture is not among the notes heard.
    editstest::Announcements heard(*f.document);
    // Takes the oldest note off the list and compares it, so successive calls check the order of
    // the notes as well as what they say. An empty list ends only this lambda, not the test.
    const auto expect = [&](const QString &name, const RZPDFPagePtr &page, const RZPDFImprintList &imprints) {
        ASSERT_FALSE(heard.notes.isEmpty()) << name.toStdString();
        const editstest::Announcements::Note note = heard.notes.takeFirst();
        EXPECT_EQ(note.name, name);
        EXPECT_EQ(note.info.value(RZPDFEditPageKey).value<RZPDFPagePtr>(), page);
        EXPECT_EQ(note.imprints(), imprints);
    };

    // The popup that went along is gone too; nothing is left to select.
    Insertion::deleteItems(*f.document, f.first, {f.square});
    // Only the square was passed in, yet the note has to name both, the square before its popup.
    expect(RZPDFEditRemovedNotification, f.first, {f.square, f.popup});
    expect(RZPDFEditSelectNotification, f.first, {});
    EXPECT_TRUE(heard.notes.isEmpty());
    // Undo puts both back and selects the annotation.
    f.document->undoManager()->undo();
    expect(RZPDFEditSelectNotification, f.first, {f.square});
    EXPECT_TRUE(heard.notes.isEmpty());

    // Several pages: what was inserted on top is to be selected, wherever.
    const RZPDFImprintPtr copy = f.picture->copy();
    Insertion::PagesRecord record;
    record.insert = {{f.first, {copy}}};
    record.remove = {{f.second, {f.picture}}};
    // Asks for the inserted objects to be announced for selection; the record in the two-page case
    // above leaves this at its default.
    record.select = true;
    Insertion::addRemoveItemsInPages(*f.document, record);
    expect(RZPDFEditRemovedNotification, f.second, {f.picture});
    // No single page is named when the change spans several: the page read from the note has to be
    // null, while the copy itself is still listed.
    expect(RZPDFEditSelectNotification, nullptr, {copy});
}

TEST(ImprintInsertion, APageOfAnotherDocumentIsLeftAlone)
{
    InsertionFixture f;
    InsertionFixture other;
    ASSERT_TRUE(f.picture && other.picture);
    // Clears the stack so that a step left by any of the three calls below would show in canUndo.
    f.document->undoManager()->removeAllActions();
    const RZPDFImprintList before = other.second->imprints();

    Insertion::deleteItems(*f.document, other.second, {other.picture});
    Insertion::addItems(*f.document, other.second, {f.picture->copy()});
    Insertion::PagesRecord record;
    record.remove = {{other.second, {other.picture}}};
    Insertion::addRemoveItemsInPages(*f.document, record);

    EXPECT_EQ(other.second->imprints(), before);
    EXPECT_FALSE(f.document->undoManager()->canUndo());
    // This stack was not cleared, so the check also counts on the fixture's own placing of the
    // picture leaving no undo step.
    EXPECT_FALSE(other.document->undoManager()->canUndo());
}
