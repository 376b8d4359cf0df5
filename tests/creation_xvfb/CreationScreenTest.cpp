// Creating page objects with the mouse in a real document window, as a user
// does it: the tools come from the Tools menu, clicks and drags make the
// objects (Shift, the grid and the guides shape them), polygons take a
// corner per click, freehand strokes continue within a second, every new
// object is one undo step of the Edit menu, a protected document refuses,
// and what was made is saved, read by other programs and reopened.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "inspector/RZEditingBar.h"
#include "inspector/RZEditingBarViewController.h"
#include "widgets/RZFunctionButtonCell.h"
#include "editing/RZPDFDocDisplayNotes.h"
#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "editing/RZPDFNoteController.h"
#include "editing/RZPDFNoteSizeDragView.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFObject.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "model/imprints/RZPDFScribbleImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/ActionInfo.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ScreenSession.h"
#include "support/ScreenShot.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "editing/RZPDFDocDisplayCreating.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "window/RecordingPrompt.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <typeinfo>

namespace {

using Palette = RZPDFDocDisplayPalette;

using windowtest::choose;

// A creating tool and the menu item that chooses it.
struct Tool {
    const char *name;
    const char *selector;
    int tag;
    int state;
};
const Tool textBox{"text box", "toolText:", 0, Palette::TextBox};
const Tool rectangle{"rectangle", "toolShapeItem:", 100, Palette::ShapeRectangle};
const Tool oval{"oval", "toolShapeItem:", 101, Palette::ShapeOval};
const Tool line{"line", "toolShapeItem:", 102, Palette::ShapeLine};
const Tool rounded{"rounded rectangle", "toolShapeItem:", 103, Palette::ShapeRoundedRectangle};
const Tool polygon{"polygon", "toolPolygon:", 0, Palette::Polygon};
const Tool scribble{"scribble", "toolScribble:", 0, Palette::Scribble};

// One document in its window at actual size, its first page in sight.
struct Session : windowtest::ScreenSession {
    RZPDFPagePtr page() const { return document->pageAtIndex(0); }
    bool pick(const Tool &tool) const
    {
        return choose(window, QString::fromLatin1(tool.selector), tool.tag)
            && view->toolPalette().paletteState() == tool.state;
    }
    // A press, a few moves and a release, as a hand drags.
    void drag(const QPointF &from, const QPointF &to, Qt::KeyboardModifiers modifiers = {}, int pressDelay = -1) const
    {
        QTest::mousePress(view, Qt::LeftButton, modifiers, at(from), pressDelay);
        // The test's moves carry no keys; the release, which counts as the
        // last move, does.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(view, at(from + (to - from) * (i / 5.0)));
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, at(to));
        // The event turn ends: the undo group of the gesture closes.
        QApplication::processEvents();
    }
    // A double click as the desktop delivers it.
    void doubleClick(const QPointF &point) const { windowtest::doubleClick(view, at(point)); }
    void click(const QPointF &point, Qt::KeyboardModifiers modifiers = {}) const
    {
        QTest::mouseClick(view, Qt::LeftButton, modifiers, at(point));
        QApplication::processEvents();
    }
};

struct CreationScreenTest : windowtest::WithApplication {
    Session openSession(const QByteArray &pdf = windowtest::numberedPages(1, QSizeF(612, 792)))
    {
        Session s;
        // Every gesture of these tests lies in that part of the page.
        s.openPdf(*this, pdf, QStringLiteral("Drawing.pdf"), QRectF(50, 50, 500, 500));
        return s;
    }
};

// The objects on the page that were not there before.
RZPDFImprintList added(const RZPDFImprintList &before, const RZPDFImprintList &now)
{
    RZPDFImprintList result;
    for (const RZPDFImprintPtr &imprint : now)
        if (std::find(before.begin(), before.end(), imprint) == before.end())
            result.push_back(imprint);
    return result;
}

bool near(const QPointF &a, const QPointF &b, double tolerance = 0.6)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

bool near(const QRectF &a, const QRectF &b, double tolerance = 0.6)
{
    return near(a.topLeft(), b.topLeft(), tolerance) && near(a.bottomRight(), b.bottomRight(), tolerance);
}

// Dark pixels of `a` with nothing darker than light grey around the same
// place in `b` (one pixel either way): ink one rendering has and the other
// lacks.
int inkWithoutCounterpart(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int missing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixelColor(x, y).lightness() >= 128)
                continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = b.rect().contains(x + dx, y + dy) && b.pixelColor(x + dx, y + dy).lightness() < 200;
            missing += found ? 0 : 1;
        }
    return missing;
}

// The rectangle of a stroke object without the half stroke width it adds.
QRectF shapeRect(const RZPDFImprintPtr &imprint)
{
    return imprint->drawnBounds().normalized();
}

TEST_F(CreationScreenTest, ClickAndDragMakeEachToolsObjectAsOneUndoStep)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    struct Case {
        Tool tool;
        RZPDFImprint::Kind kind;
    };
    const Case cases[] = {
        {rectangle, RZPDFImprint::Kind::Stroke},
        {oval, RZPDFImprint::Kind::Stroke},
        {rounded, RZPDFImprint::Kind::Stroke},
        // The line is a line annotation, for other readers to show as one.
        {line, RZPDFImprint::Kind::AnnotationLine},
        {textBox, RZPDFImprint::Kind::Text},
    };
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool.name);
        // Each click lands beside the objects made before.
        const QPointF p(350, 520 - 40 * row++);
        platform::UndoManager *undo = s.document->undoManager();

        // A click: the default size, right and down from the point.
        ASSERT_TRUE(s.pick(c.tool));
        RZPDFImprintList before = s.page()->imprints();
        s.click(p);
        RZPDFImprintList made = added(before, s.page()->imprints());
        ASSERT_EQ(made.size(), 1u);
        RZPDFImprintPtr object = made.front();
        EXPECT_EQ(object->kind(), c.kind);
        if (c.kind == RZPDFImprint::Kind::AnnotationLine) {
            ASSERT_EQ(object->nControlPoints(), 2);
            EXPECT_TRUE(near(object->controlPoints()[0], p));
            EXPECT_TRUE(near(object->controlPoints()[1], p + QPointF(96, -16)));
        } else if (c.kind == RZPDFImprint::Kind::Text) {
            // It fits its default text, from the click's baseline.
            const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(object);
            EXPECT_TRUE(box->isEditing());
            EXPECT_EQ(box->wrap(), 0);
            EXPECT_NEAR(box->drawnBounds().left(), p.x(), 0.6);
            EXPECT_EQ(box->plainText(), QStringLiteral("Text"));
            RZPDFDocDisplayTextEditing::of(*s.view).endEditing();
        } else {
            EXPECT_TRUE(near(shapeRect(object), QRectF(p.x(), p.y() - 16, 96, 16))) << shapeRect(object).x() << ","
                                                                                     << shapeRect(object).y();
            EXPECT_FALSE(object->isBeingCreated());
        }
        // The tool went back to selecting, the new object selected.
        EXPECT_EQ(s.view->toolPalette().paletteState(), Palette::SelectObjects);
        EXPECT_EQ(s.view->selection().selection(), made);

        // Undo and redo: one step each, the object back at its index.
        const int index = s.page()->indexOfImprint(object.get());
        ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
        EXPECT_EQ(s.page()->imprints(), before);
        ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
        EXPECT_EQ(s.page()->indexOfImprint(object.get()), index);
        EXPECT_EQ(s.page()->imprints().size(), before.size() + 1);

        // A drag: the dragged size.
        ASSERT_TRUE(s.pick(c.tool));
        before = s.page()->imprints();
        const QPointF from(100, 300), to(260, 220);
        s.drag(from, to);
        made = added(before, s.page()->imprints());
        ASSERT_EQ(made.size(), 1u);
        object = made.front();
        if (c.kind == RZPDFImprint::Kind::AnnotationLine) {
            EXPECT_TRUE(near(object->controlPoints()[0], from));
            EXPECT_TRUE(near(object->controlPoints()[1], to));
        } else if (c.kind == RZPDFImprint::Kind::Text) {
            const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(object);
            EXPECT_EQ(box->wrap(), 1);
            EXPECT_NEAR(box->drawnBounds().width(), to.x() - from.x(), 0.6);
            RZPDFDocDisplayTextEditing::of(*s.view).endEditing();
        } else {
            EXPECT_TRUE(near(shapeRect(object), QRectF(QPointF(100, 220), QPointF(260, 300))));
        }
        EXPECT_TRUE(undo->canUndo());
        ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
        EXPECT_EQ(s.page()->imprints(), before);
    }
}

TEST_F(CreationScreenTest, TheNewObjectShowsWhileItIsDragged)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    // Darkest pixel of the window's picture around a page point.
    const auto darkest = [&](const QImage &shot, const QPointF &pagePoint) {
        const QPoint centre = s.view->mapTo(s.window, s.at(pagePoint));
        int lightness = 255;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (shot.rect().contains(centre + QPoint(dx, dy)))
                    lightness = std::min(lightness, shot.pixelColor(centre + QPoint(dx, dy)).lightness());
        return lightness;
    };
    struct Case {
        Tool tool;
        QPointF onOutline;
    };
    for (const Case &c : {Case{rectangle, {100, 350}}, Case{scribble, {175, 350}}}) {
        SCOPED_TRACE(c.tool.name);
        ASSERT_TRUE(s.pick(c.tool));
        QTest::mousePress(s.view, Qt::LeftButton, {}, s.at({100, 300}));
        for (int i = 1; i <= 5; ++i)
            QTest::mouseMove(s.view, s.at(QPointF(100, 300) + QPointF(150, 100) * (i / 5.0)));
        ASSERT_TRUE(viewtest::waitUntilSettled(s.view));
        const QImage during = ledrintest::grabScreen(s.window);
        // Drawn, though not yet on the page.
        EXPECT_TRUE(s.page()->imprints().empty());
        EXPECT_LT(darkest(during, c.onOutline), 170);
        EXPECT_GT(darkest(during, {175, 450}), 200);
        QTest::mouseRelease(s.view, Qt::LeftButton, {}, s.at({250, 400}));
        QApplication::processEvents();
        ASSERT_EQ(s.page()->imprints().size(), 1u);
        ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    }
}

TEST_F(CreationScreenTest, ShiftGridAndGuidesShapeTheDrag)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    const auto lastMade = [&](const RZPDFImprintList &before) {
        const RZPDFImprintList made = added(before, s.page()->imprints());
        return made.size() == 1 ? made.front() : nullptr;
    };
    // Shift: a line within 16 points of an axis lies on it, beyond that at
    // 45 degrees; a rectangle is a square along the longer side.
    struct LineCase {
        QPointF from;
        QPointF to;
        QPointF expected;
    };
    for (const LineCase &c : {LineCase{{100, 450}, {200, 460}, {200, 450}}, LineCase{{300, 400}, {400, 470}, {400, 500}},
                              LineCase{{100, 250}, {108, 350}, {100, 350}},
                              LineCase{{500, 300}, {440, 230}, {430, 230}}}) {
        ASSERT_TRUE(s.pick(line));
        const RZPDFImprintList before = s.page()->imprints();
        s.drag(c.from, c.to, Qt::ShiftModifier);
        const RZPDFImprintPtr made = lastMade(before);
        ASSERT_TRUE(made);
        EXPECT_TRUE(near(made->controlPoints()[1], c.expected))
            << made->controlPoints()[1].x() << "," << made->controlPoints()[1].y();
    }
    ASSERT_TRUE(s.pick(rectangle));
    RZPDFImprintList before = s.page()->imprints();
    s.drag({300, 100}, {380, 140}, Qt::ShiftModifier);
    RZPDFImprintPtr made = lastMade(before);
    ASSERT_TRUE(made);
    EXPECT_TRUE(near(shapeRect(made), QRectF(300, 100, 80, 80))) << shapeRect(made).width() << "x"
                                                                 << shapeRect(made).height();

    // The grid: both corners on its points (the guides, which snap after
    // the grid, are off).
    s.view->guides().setSnapToGuides(false);
    s.view->guides().setSnapToGrid(true);
    ASSERT_TRUE(s.pick(rectangle));
    before = s.page()->imprints();
    s.drag({103, 502}, {190, 538});
    made = lastMade(before);
    ASSERT_TRUE(made);
    const QPointF a = RZPDFDocDisplaySelection::gridSnap({103, 502});
    const QPointF b = RZPDFDocDisplaySelection::gridSnap({190, 538});
    EXPECT_TRUE(near(shapeRect(made), QRectF(a, b).normalized()))
        << shapeRect(made).x() << "," << shapeRect(made).y() << " " << shapeRect(made).width() << "x"
        << shapeRect(made).height() << " for " << a.x() << "," << a.y() << " " << b.x() << "," << b.y();
    s.view->guides().setSnapToGrid(false);

    // Guides: the dragged corner lines up with the edge of an object
    // nearby; Ctrl turns the snapping off for the drag.
    viewtest::placePicture(s.page().get(), Qt::green, QRectF(440, 60, 60, 60));
    s.view->guides().setSnapToGuides(true);
    ASSERT_TRUE(s.pick(rectangle));
    before = s.page()->imprints();
    s.drag({250, 70}, {437, 110});
    made = lastMade(before);
    ASSERT_TRUE(made);
    EXPECT_NEAR(shapeRect(made).right(), 440, 0.6);
    ASSERT_TRUE(s.pick(rectangle));
    before = s.page()->imprints();
    s.drag({250, 200}, {437, 215}, Qt::ControlModifier);
    made = lastMade(before);
    ASSERT_TRUE(made);
    EXPECT_NEAR(shapeRect(made).right(), 437, 0.6);
}

TEST_F(CreationScreenTest, PolygonsTakeACornerPerClickAndCloseThreeWays)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    const QPointF corners[] = {{100, 300}, {250, 300}, {250, 450}};
    const auto stroke = [](const RZPDFImprintPtr &imprint) {
        return std::dynamic_pointer_cast<RZPDFStrokeImprint>(imprint);
    };

    // A double click makes the last corner and closes.
    ASSERT_TRUE(s.pick(polygon));
    RZPDFImprintList before = s.page()->imprints();
    for (const QPointF &p : corners)
        s.click(p);
    EXPECT_TRUE(added(before, s.page()->imprints()).empty());
    ASSERT_TRUE(RZPDFDocDisplayCreating::of(*s.view).newCreateItem());
    s.doubleClick({150, 500});
    RZPDFImprintList made = added(before, s.page()->imprints());
    ASSERT_EQ(made.size(), 1u);
    auto closed = stroke(made.front());
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->isBeingCreated());
    // Four corners and the close, the double click's point the last corner;
    // so it is saved and read back.
    const auto cornersOf = [](const RZBezierPath &path) {
        std::vector<QPointF> points;
        for (const auto &element : path.elements())
            if (element.type != RZBezierPath::ElementType::ClosePath)
                points.push_back(element.points[0]);
        return points;
    };
    const auto expectCorners = [&](const RZBezierPath &path) {
        const std::vector<QPointF> points = cornersOf(path);
        ASSERT_EQ(points.size(), 4u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(near(points[i], corners[i], 1)) << i;
        EXPECT_TRUE(near(points[3], {150, 500}, 1));
        EXPECT_EQ(path.elements().back().type, RZBezierPath::ElementType::ClosePath);
    };
    expectCorners(closed->bezierPath());
    EXPECT_TRUE(near(closed->bounds(), QRectF(QPointF(100, 300), QPointF(250, 500)), 2));
    EXPECT_EQ(s.view->toolPalette().paletteState(), Palette::SelectObjects);
    {
        RZPDFDocument reread;
        ASSERT_TRUE(reread.readFromData(*s.document->dataOfType(QStringLiteral("application/pdf"), nullptr),
                                        QStringLiteral("application/pdf"), nullptr));
        RZPDFImprintList back = reread.pageAtIndex(0)->imprints();
        ASSERT_EQ(back.size(), before.size() + 1);
        ASSERT_TRUE(stroke(back.back()));
        expectCorners(stroke(back.back())->bezierPath());
    }
    // One undo step for the whole polygon.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(s.page()->imprints(), before);

    // A click on the first corner closes it.
    ASSERT_TRUE(s.pick(polygon));
    before = s.page()->imprints();
    for (const QPointF &p : corners)
        s.click(p);
    s.click(corners[0] + QPointF(1, 1));
    made = added(before, s.page()->imprints());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(made.front()->isBeingCreated());

    // Choosing another tool inserts the open polygon as it stands.
    ASSERT_TRUE(s.pick(polygon));
    before = s.page()->imprints();
    s.click({300, 100});
    s.click({400, 150});
    ASSERT_TRUE(s.pick(rectangle));
    made = added(before, s.page()->imprints());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(made.front()->isBeingCreated());
    EXPECT_EQ(stroke(made.front())->bezierPath().elementCount(), 2);

    // One corner alone would show nothing: it is not kept.
    ASSERT_TRUE(s.pick(polygon));
    before = s.page()->imprints();
    s.click({450, 450});
    ASSERT_TRUE(s.pick(rectangle));
    EXPECT_EQ(s.page()->imprints(), before);
}

TEST_F(CreationScreenTest, FreehandStrokesContinueWithinOneSecond)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    // The editing bar locked on the tool keeps it after each stroke.
    s.view->toolPalette().setEditingBarLockedTool(Palette::Scribble);
    ASSERT_TRUE(s.pick(scribble));
    const RZPDFImprintList before = s.page()->imprints();
    platform::UndoManager *undo = s.document->undoManager();
    undo->removeAllActions();

    s.drag({100, 300}, {200, 340});
    RZPDFImprintList made = added(before, s.page()->imprints());
    ASSERT_EQ(made.size(), 1u);
    const auto first = std::dynamic_pointer_cast<RZPDFScribbleImprint>(made.front());
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isBeingCreated());
    const QRectF firstBounds = first->bounds();
    EXPECT_EQ(s.view->toolPalette().paletteState(), Palette::Scribble);

    // Half a second after the release (the test mouse adds 0.5 s to every
    // release): the stroke joins the first object.
    s.drag({220, 300}, {320, 260}, {}, 1);
    EXPECT_EQ(added(before, s.page()->imprints()).size(), 1u);
    EXPECT_GT(first->bounds().right(), firstBounds.right() + 90);

    // A second and a half later: a new object.
    s.drag({100, 500}, {200, 520}, {}, 1000);
    made = added(before, s.page()->imprints());
    EXPECT_EQ(made.size(), 2u);

    // The first object with its continuation is one undo step.
    undo->undo();
    EXPECT_EQ(added(before, s.page()->imprints()), RZPDFImprintList{first});
    undo->undo();
    EXPECT_EQ(s.page()->imprints(), before);
    s.view->toolPalette().setEditingBarLockedTool(0);
}

TEST_F(CreationScreenTest, HighlighterAwayFromTextLeavesAHighlightStamp)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolHighlightText:")));
    const RZPDFImprintList before = s.page()->imprints();
    s.drag({300, 200}, {450, 210});
    const RZPDFImprintList made = added(before, s.page()->imprints());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front()->kind(), RZPDFImprint::Kind::AnnotationStamp);
    const auto stamp = std::dynamic_pointer_cast<RZPDFAnnotation>(made.front())->pdfAnnotation();
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->subject(), QStringLiteral("Highlight"));
    EXPECT_EQ(stamp->objectForKey("BM").nameValue(), QByteArray("Darken"));
    EXPECT_TRUE(stamp->flag(KWPDFAnnotation::FlagPrint));
    EXPECT_TRUE(stamp->flag(KWPDFAnnotation::FlagLocked));
    // The highlighter stays chosen.
    EXPECT_EQ(s.view->toolPalette().paletteState(), Palette::HighlightText);
}

TEST_F(CreationScreenTest, ProtectedDocumentsRefuseNewObjects)
{
    const QByteArray plain = windowtest::numberedPages(1, QSizeF(612, 792));
    struct Case {
        const char *modify;
        bool rectangleAllowed;
    };
    for (const Case &c : {Case{"--modify=none", false}, Case{"--modify=annotate", true}}) {
        SCOPED_TRACE(c.modify);
        const QByteArray restricted = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
            plain, QString(), QStringLiteral("owner"), 256, true, {QString::fromLatin1(c.modify)});
        if (restricted.isEmpty())
            FAIL() << "qpdf is not available";
        Session s = openSession(restricted);
        ASSERT_TRUE(s.view);
        std::optional<windowtest::RecordingPrompt> prompt;
        prompt.emplace();
        ASSERT_TRUE(s.pick(rectangle));
        const RZPDFImprintList before = s.page()->imprints();
        s.drag({100, 300}, {200, 400});
        const QStringList messages = prompt->messages;
        prompt.reset();
        if (c.rectangleAllowed) {
            EXPECT_EQ(added(before, s.page()->imprints()).size(), 1u);
            EXPECT_TRUE(messages.isEmpty());
        } else {
            EXPECT_EQ(s.page()->imprints(), before);
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages.front(), RZLocalizedString(QStringLiteral("PDFPermissionsDisallowAlertMessage")));
        }
        s.document->close();
        windowtest::flushDeletes();
    }
}

TEST_F(CreationScreenTest, CreatedObjectsAreSavedInOrderAndDrawAsBefore)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    const QDateTime written = QFileInfo(s.path).lastModified();
    ASSERT_TRUE(s.pick(rectangle));
    s.drag({80, 440}, {200, 530});
    ASSERT_TRUE(s.pick(oval));
    s.drag({250, 440}, {400, 530});
    ASSERT_TRUE(s.pick(line));
    s.drag({80, 400}, {400, 350});
    ASSERT_TRUE(s.pick(polygon));
    for (const QPointF p : {QPointF(100, 100), QPointF(250, 100), QPointF(250, 250)})
        s.click(p);
    s.click({101, 101});
    ASSERT_TRUE(s.pick(scribble));
    s.drag({300, 150}, {450, 270});
    const RZPDFImprintList objects = s.page()->imprints();
    ASSERT_EQ(objects.size(), 5u);
    // Reopened, annotations (the line) lie over the page's own objects, as
    // in every reader.
    std::vector<RZPDFImprint::Kind> kinds;
    for (const bool annotations : {false, true})
        for (const RZPDFImprintPtr &imprint : objects)
            if (imprint->isAnnotation() == annotations)
                kinds.push_back(imprint->kind());

    ASSERT_TRUE(choose(s.window, QStringLiteral("saveDocument:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(s.path).lastModified() != written; }));
    s.document->close();
    windowtest::flushDeletes();

    QFile file(s.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    bool available = false;
    QString report;
    const bool checked = ledrintest::PdfFixtureBuilder::qpdfCheck(saved, {}, &available, &report);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(checked) << report.toStdString();
    bool mutool = false, poppler = false;
    const QImage drawn = ledrintest::renderWithMutool(saved, 1, &mutool);
    const QImage other = ledrintest::renderWithPoppler(saved, 1, &poppler);
    if (!mutool || !poppler)
        FAIL() << "mutool or pdftoppm is not available";
    ASSERT_FALSE(drawn.isNull());
    ASSERT_FALSE(other.isNull());
    // Both readers draw the objects, and the same way.
    // Both draw every line; a thin line may fall on neighbouring pixels.
    EXPECT_LT(inkWithoutCounterpart(drawn, other), 20);
    EXPECT_LT(inkWithoutCounterpart(other, drawn), 20);
    // A dark pixel near a page point (one pixel a point, y up).
    const auto dark = [&](const QPointF &pagePoint) {
        int darkest = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint at(int(pagePoint.x()) + dx, drawn.height() - 1 - int(pagePoint.y()) + dy);
                if (drawn.rect().contains(at))
                    darkest = std::min(darkest, drawn.pixelColor(at).lightness());
            }
        return darkest < 140;
    };
    EXPECT_TRUE(dark({80, 485}));   // the rectangle's left side
    EXPECT_TRUE(dark({250, 485}));  // the oval's left end
    EXPECT_TRUE(dark({240, 375}));  // the line's middle
    EXPECT_TRUE(dark({175, 100}));  // the polygon's lower side
    EXPECT_FALSE(dark({220, 130})); // inside the polygon

    // Reopened: the same objects in that order, drawn as before.
    RZPDFDocument *again = open(s.path);
    ASSERT_TRUE(again && placedView(again));
    const RZPDFImprintList back = again->pageAtIndex(0)->imprints();
    ASSERT_EQ(back.size(), kinds.size());
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i]->kind(), kinds[i]) << i;
    const std::optional<QByteArray> resaved = again->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(resaved);
    const QImage reopened = ledrintest::renderWithMutool(*resaved, 1);
    EXPECT_LT(inkWithoutCounterpart(drawn, reopened), 20);
    EXPECT_LT(inkWithoutCounterpart(reopened, drawn), 20);
}

TEST_F(CreationScreenTest, TheDeleteKeyAndCommandTakeAnAnnotationAwayAsOneStep)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    ASSERT_TRUE(s.pick(line));
    const RZPDFImprintList before = s.page()->imprints();
    s.drag({100, 300}, {260, 220});
    const RZPDFImprintList made = added(before, s.page()->imprints());
    ASSERT_EQ(made.size(), 1u);
    const RZPDFImprintPtr object = made.front();
    ASSERT_EQ(object->kind(), RZPDFImprint::Kind::AnnotationLine);
    const int index = s.page()->indexOfImprint(object.get());

    struct Case {
        const char *how;
        std::function<void()> remove;
    };
    const Case cases[] = {
        {"Delete key", [&] { QTest::keyClick(s.view, Qt::Key_Delete); }},
        {"Backspace key", [&] { QTest::keyClick(s.view, Qt::Key_Backspace); }},
        {"Delete command", [&] { ASSERT_TRUE(choose(s.window, QStringLiteral("delete:"))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        s.view->setFocus();
        s.click(object->controlPoints()[0] + (object->controlPoints()[1] - object->controlPoints()[0]) / 2);
        ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{object});
        c.remove();
        QApplication::processEvents();
        EXPECT_EQ(s.page()->imprints(), before);
        EXPECT_TRUE(s.view->selection().selection().empty());
        // One step back and forth, the line where it was.
        ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
        EXPECT_EQ(s.page()->indexOfImprint(object.get()), index);
        ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
        EXPECT_EQ(s.page()->imprints(), before);
        ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
        ASSERT_EQ(s.page()->indexOfImprint(object.get()), index);
    }
}

TEST_F(CreationScreenTest, TypedIntoToolsEndWithTheirObjectAndMakeNothingBesideThePage)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    auto *controller = s.window->findChild<RZPDFDocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly);
    RZEditingBar *bar = controller ? controller->editingBarViewController()->editingBar() : nullptr;
    ASSERT_TRUE(bar);
    // Small enough that grey shows beside the page.
    s.view->zooming().setZoom(0.5);
    s.view->scrollRectToVisible(s.view->viewRectForPageNo(0));
    QApplication::processEvents();
    const QRectF shown = s.view->geometry().viewToWidget(s.view->viewRectForPageNo(0));
    const QPoint beside(int(shown.left()) - 15, int(shown.center().y()));
    ASSERT_TRUE(s.view->rect().contains(beside));

    // The typing goes into a box or comment itself, into a note's window.
    const auto typedText = [](const RZPDFImprintPtr &object) {
        if (const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(object))
            return box->plainText();
        const auto note = std::dynamic_pointer_cast<RZPDFAnnotationText>(object);
        return note ? note->contents() : QString();
    };
    for (const Tool &tool : {textBox, Tool{"comment", "toolComment:", 0, Palette::Comment},
                             Tool{"note", "toolNote:", 0, Palette::Note}}) {
        SCOPED_TRACE(tool.name);
        // Chosen as one does first: one click on its button in the editing bar.
        RZFunctionButtonCell *cell = bar->buttonForPaletteState(tool.state);
        ASSERT_TRUE(cell);
        windowtest::clicks(cell, cell->rect().center(), 1);
        ASSERT_EQ(s.view->toolPalette().paletteState(), tool.state);
        const RZPDFImprintList before = s.page()->imprints();

        // A click in the grey makes nothing. Where the grey is is read again
        // until it shows: the window's bars may change the view's size (and
        // so the page's place) some time after the tool is chosen.
        QPoint grey;
        ASSERT_TRUE(ledrintest::waitUntil([&] {
            s.view->scrollRectToVisible(s.view->viewRectForPageNo(0));
            const QRectF page = s.view->geometry().viewToWidget(s.view->viewRectForPageNo(0));
            grey = QPoint(int(page.left()) - 15, int(page.center().y()));
            return s.view->rect().contains(grey);
        }));
        windowtest::clicks(s.view, grey, 1);
        EXPECT_EQ(s.page()->imprints().size(), before.size());
        EXPECT_EQ(s.view->toolPalette().paletteState(), tool.state);

        // A click on the page makes the object and the typing goes into it;
        // the next click ends the typing and makes nothing more.
        windowtest::clicks(s.view, s.at({100, 600}), 1);
        const RZPDFImprintList made = added(before, s.page()->imprints());
        ASSERT_EQ(made.size(), 1u);
        const RZPDFImprintPtr object = made.front();
        if (const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(object)) {
            ASSERT_TRUE(box->isEditing());
        } else {
            // The note's window takes the keys once it has flown open.
            const auto note = std::dynamic_pointer_cast<RZPDFAnnotationText>(object);
            ASSERT_TRUE(note);
            ASSERT_TRUE(ledrintest::waitUntil([&] {
                const RZPDFNoteController *shown = RZPDFDocDisplayNotes::of(*s.view).controllerFor(note.get());
                return shown && shown->frameView() && shown->frameView()->isVisible()
                    && shown->frameView()->textHasFocus();
            }));
        }
        windowtest::typeKeys(s.window, QStringLiteral("Memo"));
        EXPECT_EQ(s.view->toolPalette().paletteState(), Palette::SelectObjects);
        windowtest::clicks(s.view, s.at({400, 200}), 1);
        EXPECT_EQ(s.page()->imprints().size(), before.size() + 1);
        if (const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(object)) {
            EXPECT_FALSE(box->isEditing());
        }
        EXPECT_EQ(typedText(object), QStringLiteral("Memo"));
    }
}

} // namespace
