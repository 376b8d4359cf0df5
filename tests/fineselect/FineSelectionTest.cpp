// Moving, resizing and deleting what the page content itself draws, with
// the fine-select tool: each result is drawn like a file edited by hand to
// the same effect, undo and redo put the content back byte for byte (also
// between other content edits), and the saved file reads well elsewhere.
#include "view/ViewTestSupport.h"

#include "editing/RZPDFDocDisplayPlacement.h"
#include "editing/RZPDFDocDisplayContentText.h"
#include "editing/RZPDFDocDisplayFineSelection.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/UndoManager.h"
#include "support/ContentObjectsFixture.h"
#include "support/ImageCompare.h"
#include "support/MutoolRender.h"
#include "support/PdfFixtureBuilder.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFExtVarsDocDisplay.h"

#include <QCoreApplication>
#include <QTransform>

#include <gtest/gtest.h>

using ledrin::RedactStyle;

using Fine = RZPDFDocDisplayFineSelection;
using ledrintest::ContentObjectsFixture;

namespace {

QImage engineImage(const QByteArray &pdf, int page = 0)
{
    auto doc = KWPDFDocument::initWithData(pdf);
    return doc ? doc->pageAtIndex(page)->image(1) : QImage();
}

struct Session {
    viewtest::ViewWindow window;
    explicit Session(const QByteArray &pdf) : window(pdf, 0, QSize(800, 600), false)
    {
        view()->toolPalette().setPaletteState(RZPDFDocDisplayPalette::SelectFine);
    }
    RZPDFDocDisplay *view() const { return window.view(); }
    RZPDFDocument *document() const { return window.document(); }
    RZPDFPagePtr page() const { return document()->pageAtIndex(0); }
    RZPDFPage::EnginePage engine() const { return page()->pdfPage(); }
    Fine &fine() const { return Fine::of(*view()); }
    platform::UndoManager *undo() const { return document()->undoManager(); }
    QImage render() const { return engine()->image(1); }
    // The page's streams and pictures as they stand.
    QByteArray fingerprint() const
    {
        const auto doc = engine()->document();
        QByteArray out;
        for (const auto &s : engine()->pageContent()->streams)
            out += QByteArray::number(s.objectNumber) + ':' + doc->streamData(s.objectNumber, true) + '\n';
        for (const auto &image : engine()->pageContent()->images)
            out += QByteArray::number(image.objectNumber) + ':' + doc->streamData(image.objectNumber, true) + '\n';
        return out;
    }
    // A press and release where the mouse went (page points; the fixture's
    // pages show engine space unchanged).
    void drag(const QPointF &from, const QPointF &to) const
    {
        fine().handleMouseDownInPageWithLocation(from);
        fine().draggingInteractableWithLocation((from + to) / 2, from);
        fine().draggingInteractableWithLocation(to, from);
        fine().finishedDraggingFineWithLocation(to, from);
        // The gesture's event ends: its undo step closes.
        QCoreApplication::processEvents();
    }
    void click(const QPointF &at) const { drag(at, at); }
    QRectF selectedBounds() const
    {
        return fine().hasSelectedInteractable() ? fine().selectedInteractable()->bounds : QRectF();
    }
};

bool near(const QRectF &a, const QRectF &b, double tolerance = 0.05)
{
    return std::abs(a.left() - b.left()) < tolerance && std::abs(a.right() - b.right()) < tolerance
        && std::abs(a.top() - b.top()) < tolerance && std::abs(a.bottom() - b.bottom()) < tolerance;
}

QTransform mapping(const QRectF &from, const QRectF &to)
{
    return QTransform::fromTranslate(-from.center().x(), -from.center().y())
        * QTransform::fromScale(to.width() / from.width(), to.height() / from.height())
        * QTransform::fromTranslate(to.center().x(), to.center().y());
}

double mismatch(const QImage &a, const QImage &b)
{
    return ledrintest::imageMismatch(a, b, 12);
}

} // namespace

TEST(FineSelectionTest, HandleAreasAndDragging)
{
    const QRectF r(100, 100, 50, 20);
    struct Case {
        QPointF at;
        int area;
    };
    // y up: the top edge is y = 120.
    for (const Case &c : {Case{{100, 120}, 0}, Case{{125, 121}, 1}, Case{{151, 119}, 2}, Case{{150, 110}, 3},
                          Case{{150, 100}, 4}, Case{{125, 99}, 5}, Case{{98, 101}, 6}, Case{{100, 110}, 7},
                          Case{{125, 110}, Fine::insideArea}, Case{{160, 110}, Fine::noDragArea}}) {
        EXPECT_EQ(Fine::dragArea(r, c.at, Fine::handleSize), c.area) << c.at.x() << ',' << c.at.y();
    }
    EXPECT_EQ(Fine::adjust(r, Fine::insideArea, {10, -5}, 5), QRectF(110, 95, 50, 20));
    EXPECT_EQ(Fine::adjust(r, 4, {10, -5}, 5), QRectF(100, 95, 60, 25));
    EXPECT_EQ(Fine::adjust(r, 1, {30, 7}, 5), QRectF(100, 100, 50, 27));
    // An edge stops short of the one opposite.
    EXPECT_EQ(Fine::adjust(r, 7, {80, 0}, 5), QRectF(145, 100, 5, 20));
    EXPECT_EQ(Fine::adjust(r, 0, {-10, -40}, 5), QRectF(90, 100, 60, 5));
    EXPECT_EQ(Fine::adjust(r, Fine::noDragArea, {10, 10}, 5), r);
}

TEST(FineSelectionTest, HoverClickAndDragAreasFollowTheRules)
{
    viewtest::resetViewPreferences();
    ContentObjectsFixture fixture;
    Session s(fixture.pdf());
    ASSERT_TRUE(s.document());
    const QPointF text = ContentObjectsFixture::inside(ContentObjectsFixture::Text);
    const QPointF empty(500, 100);

    // Ctrl-hover outlines the parts; empty space keeps them; no Ctrl clears.
    s.fine().prepareForBounds(text, Qt::ControlModifier);
    ASSERT_EQ(s.view()->extVars()->allBounds.size(), 1u);
    s.fine().prepareForBounds(empty, Qt::ControlModifier);
    EXPECT_EQ(s.view()->extVars()->allBounds.size(), 1u);
    s.fine().prepareForBounds(text, Qt::NoModifier);
    EXPECT_TRUE(s.view()->extVars()->allBounds.empty());
    EXPECT_FALSE(s.fine().hasSelectedInteractable());

    s.click(text);
    ASSERT_TRUE(s.fine().hasSelectedInteractable());
    const QRectF bounds = s.selectedBounds();
    EXPECT_EQ(s.fine().selectedInteractable()->kind, int(KWPDFPageContent::TextBlock));
    EXPECT_TRUE(s.fine().selectedInteractableContainsPoint(text));
    // Within 2.5 outside keeps it, farther away there is nothing.
    s.click(QPointF(bounds.right() + 2, bounds.center().y()));
    EXPECT_TRUE(near(s.selectedBounds(), bounds));
    s.click(QPointF(bounds.right() + 4, bounds.center().y()));
    EXPECT_FALSE(s.fine().hasSelectedInteractable());

    // A press on an object not yet selected selects it and drags nothing;
    // a press and release in place changes nothing either.
    const QByteArray before = s.fingerprint();
    s.drag(text, text + QPointF(50, -50));
    EXPECT_TRUE(s.fine().hasSelectedInteractable());
    EXPECT_FALSE(s.view()->extVars()->draggingInteractableRect.has_value());
    s.click(text);
    EXPECT_EQ(s.fingerprint(), before);
    EXPECT_FALSE(s.undo()->canUndo());
    EXPECT_FALSE(s.document()->isDocumentEdited());

    // Another editing page leaves nothing to delete there; a cleared
    // selection (another tool) drops it.
    s.view()->setStartingPageInView(1);
    EXPECT_FALSE(s.fine().hasSelectedInteractable());
    RZPDFDocDisplayPlacement::of(*s.view()).deleteSelection(nullptr);
    EXPECT_FALSE(s.undo()->canUndo());
    s.view()->setStartingPageInView(0);
    s.view()->selection().selectNoneText();
    EXPECT_FALSE(s.fine().hasSelectedInteractable());
}

// Each kind of content object moved, resized and deleted, against the engine
// drawing a file edited by hand to the same effect; undo and redo restore
// the content bytes exactly and select what they bring back.
TEST(FineSelectionTest, MoveResizeDeleteMatchHandEditedFiles)
{
    viewtest::resetViewPreferences();
    using Part = ContentObjectsFixture::Part;
    const std::array<int, ContentObjectsFixture::PartCount> kinds = {
        KWPDFPageContent::TextBlock, KWPDFPageContent::ImageObject, KWPDFPageContent::PathGroup,
        KWPDFPageContent::TextBlock};
    const QImage secondPage = engineImage(ContentObjectsFixture().pdf(), 1);
    for (int p = 0; p < ContentObjectsFixture::PartCount; ++p) {
        const Part part = Part(p);
        SCOPED_TRACE(p);
        Session s(ContentObjectsFixture().pdf());
        ASSERT_TRUE(s.document());
        const QPointF at = ContentObjectsFixture::inside(part);
        s.click(at);
        ASSERT_TRUE(s.fine().hasSelectedInteractable());
        EXPECT_EQ(s.fine().selectedInteractable()->kind, kinds[size_t(p)]);
        const QRectF b = s.selectedBounds();
        const QByteArray original = s.fingerprint();
        const QImage originalImage = s.render();

        // Moved by its inside.
        const QPointF by(60, -40);
        s.drag(b.center(), b.center() + by);
        ContentObjectsFixture moved;
        moved.transform(part, QTransform::fromTranslate(by.x(), by.y()));
        EXPECT_LT(mismatch(s.render(), engineImage(moved.pdf(false))), 0.0005);
        EXPECT_TRUE(near(s.selectedBounds(), b.translated(by))) << s.selectedBounds().x();
        const QByteArray afterMove = s.fingerprint();
        ASSERT_NE(afterMove, original);
        s.undo()->undo();
        EXPECT_EQ(s.fingerprint(), original);
        EXPECT_TRUE(near(s.selectedBounds(), b));
        EXPECT_LT(mismatch(s.render(), originalImage), 0.00001);
        s.undo()->redo();
        EXPECT_EQ(s.fingerprint(), afterMove);
        EXPECT_TRUE(near(s.selectedBounds(), b.translated(by)));
        s.undo()->undo();
        EXPECT_EQ(s.fingerprint(), original);

        // Resized by the lower right corner (y up: right, smaller y).
        const QRectF target(QPointF(b.left(), b.top() - 20), QPointF(b.right() + 40, b.bottom()));
        s.drag(QPointF(b.right(), b.top()), QPointF(b.right() + 40, b.top() - 20));
        ContentObjectsFixture resized;
        resized.transform(part, mapping(b, target));
        EXPECT_LT(mismatch(s.render(), engineImage(resized.pdf(false))), 0.001);
        EXPECT_TRUE(near(s.selectedBounds(), target, 0.5)) << s.selectedBounds().width();
        s.undo()->undo();
        EXPECT_EQ(s.fingerprint(), original);

        // Deleted through the Delete command.
        RZPDFDocDisplayPlacement::of(*s.view()).deleteSelection(nullptr);
        EXPECT_FALSE(s.fine().hasSelectedInteractable());
        ContentObjectsFixture without;
        without.parts[size_t(p)].clear();
        const QImage expected = engineImage(without.pdf(false));
        EXPECT_LT(mismatch(s.render(), expected), 0.0005);
        EXPECT_EQ(s.undo()->undoActionName(), QStringLiteral("Delete"));
        const QByteArray afterDelete = s.fingerprint();

        // The saved file: sound, drawn alike elsewhere, the other page
        // sharing the resources still shows its picture.
        const std::optional<QByteArray> saved = s.document()->dataOfType(QStringLiteral("application/pdf"), nullptr);
        ASSERT_TRUE(saved.has_value());
        bool available = false;
        QString report;
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(*saved, {}, &available, &report) || !available)
            << report.toStdString();
        const QImage elsewhere = ledrintest::renderWithMutool(*saved, 1, &available);
        EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
        EXPECT_LT(ledrintest::imageMismatch(elsewhere.convertToFormat(QImage::Format_RGB32),
                                                expected.convertToFormat(QImage::Format_RGB32), 40),
                      0.002);
        EXPECT_LT(mismatch(engineImage(*saved, 1), secondPage), 0.00001);
        if (part == ContentObjectsFixture::Picture) {
            // The deleted picture's name is gone from what the page uses.
            auto reread = KWPDFDocument::initWithData(*saved);
            EXPECT_TRUE(reread->pageAtIndex(0)->pageContent()->images.empty());
            EXPECT_FALSE(reread->pageAtIndex(1)->pageContent()->images.empty());
        }

        s.undo()->undo();
        EXPECT_EQ(s.fingerprint(), original);
        EXPECT_TRUE(near(s.selectedBounds(), b));
        EXPECT_LT(mismatch(s.render(), originalImage), 0.00001);
        s.undo()->redo();
        EXPECT_EQ(s.fingerprint(), afterDelete);
        EXPECT_FALSE(s.fine().hasSelectedInteractable());
    }
}

// One history for every content edit: a move, then a correction of other
// text of the page, undone and redone in turn, each step exact.
TEST(FineSelectionTest, UndoAndRedoStayExactBetweenOtherContentEdits)
{
    viewtest::resetViewPreferences();
    Session s(ContentObjectsFixture().pdf());
    ASSERT_TRUE(s.document());
    const QByteArray original = s.fingerprint();
    const QPointF at = ContentObjectsFixture::inside(ContentObjectsFixture::Picture);
    s.click(at);
    s.drag(at, at + QPointF(0, 100));
    const QByteArray moved = s.fingerprint();
    ASSERT_NE(moved, original);

    s.view()->selection().selectNoneText();
    s.engine()->prepareForSelection();
    const int word = int(s.engine()->pageString().indexOf("Framed"));
    ASSERT_GE(word, 0);
    s.view()->selection().setTextRange({0, word, 0, word + 5});
    ASSERT_TRUE(RZPDFDocDisplayContentText::of(*s.view()).redactText(RedactStyle::BlackBox));
    QCoreApplication::processEvents();
    const QByteArray both = s.fingerprint();
    ASSERT_NE(both, moved);

    s.undo()->undo();
    EXPECT_EQ(s.fingerprint(), moved);
    s.undo()->undo();
    EXPECT_EQ(s.fingerprint(), original);
    s.undo()->redo();
    EXPECT_EQ(s.fingerprint(), moved);
    s.undo()->redo();
    EXPECT_EQ(s.fingerprint(), both);
}

// Without the right to change or assemble the document, the owner password
// is asked for and the content stays as it was.
TEST(FineSelectionTest, RestrictedDocumentsAskFirst)
{
    viewtest::resetViewPreferences();
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        ContentObjectsFixture().pdf(false), QString(), QStringLiteral("owner"), 256, true,
        {QStringLiteral("--modify=none"), QStringLiteral("--assemble=n")});
    if (locked.isEmpty())
        FAIL() << "qpdf is missing";
    Session s(locked);
    ASSERT_TRUE(s.document());
    ASSERT_FALSE(s.document()->canModify());
    viewtest::CountingOwnerPrompt prompt;
    const QPointF at = ContentObjectsFixture::inside(ContentObjectsFixture::Picture);
    s.click(at);
    ASSERT_TRUE(s.fine().hasSelectedInteractable());
    const QByteArray before = s.fingerprint();
    s.drag(at, at + QPointF(30, 30));
    EXPECT_EQ(prompt.asked, 1);
    RZPDFDocDisplayPlacement::of(*s.view()).deleteSelection(nullptr);
    EXPECT_EQ(prompt.asked, 2);
    EXPECT_EQ(s.fingerprint(), before);
    EXPECT_TRUE(s.fine().hasSelectedInteractable());
}
