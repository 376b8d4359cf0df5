// Whole-page commands of the document view: rotation and the page list
// replaced with undo, checked in the model and in the saved file as other
// readers see it.
#include "PagesTestSupport.h"
#include "view/ViewTestSupport.h"

#include "editing/RZPDFDocDisplayPages.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>

using viewtest::ViewWindow;

namespace {

// Gives empty text for a null page or one without an engine page, so a missing page shows up as a
// wrong text in the comparison and not as a crash.
QString pageText(const RZPDFPagePtr &page)
{
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return {};
    // Has to come before pageString(), which is read from the text prepared here.
    engine->prepareForSelection();
    return engine->pageString().simplified();
}

QStringList texts(const RZPDFDocument &document)
{
    QStringList list;
    for (const RZPDFPagePtr &page : document.pages())
        list << pageText(page);
    return list;
}

// A failed save gives an empty array and the error is dropped, so a caller sees the failure by the
// array being empty.
QByteArray saved(RZPDFDocument &document)
{
    platform::Error error;
    return document.dataOfType(QStringLiteral("application/pdf"), &error).value_or(QByteArray());
}

// The page's turn as shown: its own rotation and the turns folded into
// its content.
int shownRotation(const RZPDFPagePtr &page)
{
    // The remainder of a negative number is negative in C++, so 360 is added before the second
    // remainder. A left turn of -90 gives -90 + 360 = 270, and a full turn of 360 gives 0.
    return ((page->rotationAngle() + page->appliedRotation()) % 360 + 360) % 360;
}

// The fixture's pages are taller than wide, so false means a quarter turn. A half turn can't be
// seen this way.
bool isPortrait(const RZPDFPagePtr &page)
{
    return page->bounds().height() > page->bounds().width();
}

struct PageCommands : ::testing::Test {
    PageCommands() { viewtest::resetViewPreferences(); }
};

TEST_F(PageCommands, RotateLeftOnTheThirdPageUndoesAndRedoesAsOneStep)
{
    ViewWindow w(pagestest::threePages());
    RZPDFDocDisplay *view = w.view();
    RZPDFDocument *document = w.document();
    platform::UndoManager *undo = document->undoManager();
    // Page numbers count from 0 here, so this is the third page. The command names no page and
    // turns the one the view is at.
    view->navigation().gotoPageNo(2);
    const RZPDFPagePtr third = document->pageAtIndex(2);

    view->perform(QStringLiteral("rotateLeft:"), nullptr);
    undo->endUndoGrouping();
    EXPECT_FALSE(isPortrait(third));
    // The turned page becomes the selection, and undo below has to select it again, so the user
    // sees what changed.
    EXPECT_EQ(RZPDFDocDisplayPages::of(*view).pageSelection(), RZPageIndexes{2});
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Rotate"));
    EXPECT_TRUE(isPortrait(document->pageAtIndex(0)));

    EXPECT_EQ(shownRotation(third), 270);

    // Back to the first rotation itself, not merely upright again.
    undo->undo();
    EXPECT_TRUE(isPortrait(third));
    EXPECT_EQ(shownRotation(third), 0);
    EXPECT_EQ(RZPDFDocDisplayPages::of(*view).pageSelection(), RZPageIndexes{2});
    undo->redo();
    EXPECT_FALSE(isPortrait(third));
    EXPECT_EQ(shownRotation(third), 270);
}

// One page, a selection and every page, left and right: each is one undo
// step, other readers show exactly the turned pages turned, the text is
// still there, and the annotation stays on the square it covers.
TEST_F(PageCommands, RotatedPagesSaveTurnedWithTheirAnnotationsOnTheirContent)
{
    struct Case {
        RZPageIndexes pages;
        int degrees;
    };
    // {0, 2} leaves the middle page as a check that unnamed pages stay upright, and 180 turns a
    // page without changing its shape. Page 0 is in each case because it carries the annotation
    // checked below.
    const Case cases[] = {{{0}, 90}, {{0}, -90}, {{0, 2}, -90}, {{0, 1, 2}, 90}, {{0, 1, 2}, 180}};
    for (const Case &c : cases) {
        ViewWindow w(pagestest::threePages());
        RZPDFDocument *document = w.document();
        platform::UndoManager *undo = document->undoManager();
        RZPDFDocDisplayPages::of(*w.view()).rotatePages(c.pages, c.degrees);
        undo->endUndoGrouping();
        EXPECT_TRUE(undo->canUndo());

        const QByteArray pdf = saved(*document);
        ASSERT_FALSE(pdf.isEmpty());
        bool available = true;
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf, {}, &available));
        const QStringList words{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
        for (int i = 0; i < 3; ++i) {
            const QImage image = ledrintest::renderWithPoppler(pdf, i + 1, &available);
            if (!available)
                FAIL() << "pdftoppm is needed";
            // Width and height swap just for a quarter turn. For {0, 2} by -90, pages 0 and 2 come
            // out wide and page 1 tall; for 180 all three stay tall.
            const bool turned = std::count(c.pages.begin(), c.pages.end(), i) && c.degrees != 180;
            EXPECT_EQ(image.width() > image.height(), turned) << "page " << i << " by " << c.degrees;
            EXPECT_TRUE(ledrintest::textWithPoppler(pdf, i + 1).contains(words[i]));
            if (i == 0) {
                // The blue annotation covers a red square, so red pixels appear when the two are
                // turned differently. The few allowed are for the edges. The blue count rules out
                // a page where neither was drawn.
                EXPECT_LT(pagestest::redPixels(image), 40) << "the annotation left its square, by " << c.degrees;
                EXPECT_GT(pagestest::bluePixels(image), 5000);
            }
        }

        // Undone, the saved pages are upright again.
        undo->undo();
        // The first page is enough here, as it was turned in each of the cases.
        const QImage first = ledrintest::renderWithPoppler(saved(*document), 1);
        EXPECT_LT(first.width(), first.height());
    }
}

TEST_F(PageCommands, FourQuarterTurnsLeaveThePageUprightAndNothingToRotateWithoutPages)
{
    ViewWindow w(pagestest::threePages());
    // Four turns of -90 add up to -360, which has to come out as upright again in the model and in
    // the saved file.
    for (int i = 0; i < 4; ++i)
        RZPDFDocDisplayPages::of(*w.view()).rotatePages({1}, -90);
    const RZPDFPagePtr page = w.document()->pageAtIndex(1);
    EXPECT_TRUE(isPortrait(page));
    const QImage image = ledrintest::renderWithPoppler(saved(*w.document()), 2);
    // Without the other reader there is no picture, and then just the model is checked.
    if (!image.isNull()) {
        EXPECT_LT(image.width(), image.height());
    }

    // A document without pages has nothing to turn, so both the direct question and the check
    // behind the menu item have to say no.
    ViewWindow empty(std::make_unique<RZPDFDocument>());
    EXPECT_FALSE(RZPDFDocDisplayPages::of(*empty.view()).okToRotate());
    platform::ActionState state;
    empty.view()->validate(QStringLiteral("rotateLeft:"), state);
    EXPECT_FALSE(state.enabled);
}

// Undo puts the replaced or removed pages themselves back, with their
// objects and field names.
TEST_F(PageCommands, ANewPageListUndoesToThePreviousPagesAndObjects)
{
    ViewWindow w(pagestest::threePages());
    RZPDFDocDisplay *view = w.view();
    RZPDFDocument *document = w.document();
    platform::UndoManager *undo = document->undoManager();
    // Holds the original page objects, so the checks after undo can compare pointers and tell the
    // old middle page from its copy.
    const RZPDFPageList before = document->pages();

    // Only the middle page differs.
    RZPDFDocDisplayPages::of(*view).setPages({before[0], before[1]->copy(), before[2]}, RZPageIndexes{1});
    undo->endUndoGrouping();
    // The index given with the list, 1, is also the page the view goes to.
    EXPECT_EQ(view->startingPageInView(), 1);
    undo->undo();
    ASSERT_EQ(document->pageCount(), 3);
    EXPECT_EQ(document->pageAtIndex(0), before[0]);
    EXPECT_EQ(document->pageAtIndex(1), before[1]);
    EXPECT_EQ(document->pageAtIndex(2), before[2]);
    EXPECT_EQ(texts(*document), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(RZPDFDocDisplayPages::of(*view).pageSelection(), RZPageIndexes{});

    // The field's page deleted, then brought back.
    RZPDFDocDisplayPages::of(*view).setPages({document->pageAtIndex(0), document->pageAtIndex(2)});
    // Dropping the middle page takes its form field along, so the name has to leave the document's
    // names and return with undo. No index is given this time, so the view stands at the first
    // page with nothing selected.
    undo->endUndoGrouping();
    EXPECT_EQ(texts(*document), (QStringList{"Alpha", "Gamma"}));
    EXPECT_FALSE(document->widgetNames().contains(QStringLiteral("Name")));
    EXPECT_EQ(view->startingPageInView(), 0);
    EXPECT_TRUE(RZPDFDocDisplayPages::of(*view).pageSelection().empty());
    undo->undo();
    EXPECT_EQ(texts(*document), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(document->widgetNames(), QStringList{QStringLiteral("Name")});
    EXPECT_EQ(document->pageAtIndex(0)->annotations().size(), 1u);
    EXPECT_TRUE(document->pageListIsConsistent());

    // Reordered and saved: other readers see the new order; undone, the old.
    RZPDFDocDisplayPages::of(*view).setPages({document->pageAtIndex(2), document->pageAtIndex(0), document->pageAtIndex(1)});
    undo->endUndoGrouping();
    QByteArray pdf = saved(*document);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf));
    bool available = true;
    const QString first = ledrintest::textWithPoppler(pdf, 1, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(first.contains(QStringLiteral("Gamma")));
    EXPECT_TRUE(ledrintest::textWithPoppler(pdf, 3).contains(QStringLiteral("Beta")));
    undo->undo();
    pdf = saved(*document);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf));
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(ledrintest::textWithPoppler(pdf, 1).contains(QStringLiteral("Alpha")));
    undo->redo();
    EXPECT_EQ(texts(*document), (QStringList{"Gamma", "Alpha", "Beta"}));
}

// Answers the owner-password dialog with the owner password.
struct OwnerAnswers : RZOwnerPasswordPrompt {
    QString password;
    // Counts the questions, so the test can tell that one command asked once.
    int asked = 0;
    void showSignedDocumentAlert(QWidget *) override {}
    QObject *askOwnerPassword(QWidget *, const QString &, const QString &,
                              std::function<void(std::optional<QString>)> answer) override
    {
        ++asked;
        auto *dialog = new QObject;
        const QString reply = password;
        // The zero timer answers from the event loop, after this function has returned its dialog,
        // as a real dialog would. The dialog is also the timer's context: if it is destroyed
        // first, Qt drops the call and no answer comes.
        QTimer::singleShot(0, dialog, [dialog, reply, answer] {
            answer(reply);
            dialog->deleteLater();
        });
        return dialog;
    }
    void documentUnlockedAsOwner(RZPDFDocument &) override {}
};

TEST_F(PageCommands, RotatingWithoutTheAssemblePermissionAsksForTheOwnerPasswordThenRotates)
{
    // Assembling is denied for whoever opens the file without the owner password. An empty result
    // means that qpdf could not do its work, and the test fails there.
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        pagestest::threePages(), QString(), QStringLiteral("owner"), 256, true, {QStringLiteral("--assemble=n")});
    if (locked.isEmpty())
        FAIL() << "qpdf is needed";
    OwnerAnswers prompt;
    prompt.password = QStringLiteral("owner");
    RZOwnerPasswordPrompt::install(&prompt);
    {
        // The window has its own block, so it is gone before the prompt is uninstalled.
        ViewWindow w(locked);
        ASSERT_FALSE(w.document()->canAssembleDocument());
        w.view()->perform(QStringLiteral("rotateLeft:"), nullptr);
        // Still upright right after the command: the answer waits for the event loop, so the turn
        // must not happen before the password is given.
        EXPECT_TRUE(isPortrait(w.document()->pageAtIndex(0)));
        // Waiting lets the timer fire. The answer unlocks the document, and the turn asked for
        // before has to follow without a second command.
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !isPortrait(w.document()->pageAtIndex(0)); }));
        EXPECT_EQ(prompt.asked, 1);
    }
    // The prompt is a local object installed by its address, so the pointer is cleared before the
    // object goes out of scope.
    RZOwnerPasswordPrompt::install(nullptr);
}

} // namespace
