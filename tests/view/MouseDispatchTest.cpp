// The mouse dispatch: the page under a point of the view, the tool switches
// a click makes between selecting text and selecting objects, which tools
// count as adding annotations for a document that allows only those, and
// each tool's gesture reaching its end.
#include "ViewTestSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "render/RZPDFViewGeometry.h"
#include "support/RawPdfBuilder.h"
#include "view/RZPDFDocDisplay.h"
#include "editing/RZPDFDocDisplayCreating.h"
#include "editing/RZPDFDocDisplayEditing.h"
#include "editing/tools/RZPDFDocDisplayTools.h"
#include "view/RZPDFDocDisplayEditor.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QColor>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using viewtest::ViewWindow;

namespace {

using Palette = RZPDFDocDisplayPalette;

QPoint widgetPoint(RZPDFDocDisplay *view, const QPointF &pagePoint)
{
    return view->geometry().pageToWidget(pagePoint, view->viewRectForPageNo(view->startingPageInView())).toPoint();
}

TEST(MouseDispatchTest, ThePageUnderAPoint)
{
    viewtest::resetViewPreferences();
    {
        // Continuous: the page holding the point, else the nearest centre.
        ViewWindow w(viewtest::numberedPages(3), 2);
        RZPDFDocDisplay *view = w.view();
        const QRectF first = view->viewRectForPageNo(0), second = view->viewRectForPageNo(1);
        ASSERT_FALSE(first.intersects(second));
        EXPECT_EQ(view->selectedPageAtPoint(second.center()), 1);
        EXPECT_EQ(view->selectedPageAtPoint(first.center()), 0);
        // In the middle of the gap between the first two pages, as near
        // one centre as the other: the later page.
        const QPointF between(first.center().x(), (std::min(first.bottom(), second.bottom())
                                                   + std::max(first.top(), second.top())) / 2);
        EXPECT_FALSE(first.contains(between) || second.contains(between));
        EXPECT_EQ(view->selectedPageAtPoint(between), 1);
        // Nothing within 10000 points: the first page.
        EXPECT_EQ(view->selectedPageAtPoint(QPointF(1e6, 1e6)), 0);
    }
    {
        // Facing pages: the partner only when the point is nearer its centre.
        ViewWindow w(viewtest::numberedPages(4), 1);
        RZPDFDocDisplay *view = w.view();
        const qint64 editing = view->startingPageInView();
        const qint64 partner = view->layout().partnerPageNo(editing, 4);
        ASSERT_NE(partner, editing);
        const QRectF own = view->viewRectForPageNo(editing), other = view->viewRectForPageNo(partner);
        EXPECT_EQ(view->selectedPageAtPoint(other.center()), partner);
        EXPECT_EQ(view->selectedPageAtPoint(own.center()), editing);
        // Exactly between the two centres: the editing page keeps it.
        EXPECT_EQ(view->selectedPageAtPoint((own.center() + other.center()) / 2), editing);
    }
}

// A Letter page with "Page 1" large at the top left, and a link.
QByteArray pageWithLink()
{
    std::vector<int> pages;
    ledrintest::RawPdfBuilder builder = ledrintest::RawPdfBuilder::withPages(
        1, &pages, nullptr, {"BT /F1 72 Tf 72 600 Td (Page 1) Tj ET"});
    const int link = builder.add("<< /Type /Annot /Subtype /Link /Rect [300 300 400 350] /Border [0 0 0] "
                                 "/A << /S /URI /URI (https://example.com/) >> >>");
    builder.appendEntries(pages.front(), "/Annots [" + QByteArray::number(link) + " 0 R]");
    return builder.data();
}

TEST(MouseDispatchTest, ClicksSwitchBetweenTheSelectionTools)
{
    // Each row: the tool, where the click lands, the keys held, whether the
    // preference allows switching, the tool afterwards and whether the
    // picture ends up selected.
    struct Row {
        const char *name;
        int tool;
        QPointF at;
        Qt::KeyboardModifiers keys;
        bool preference;
        int toolAfter;
        bool pictureSelected;
    };
    const QPointF picture(150, 150), link(350, 325), text(110, 620), empty(450, 150);
    const Row rows[] = {
        {"select text on a picture", Palette::SelectTextAndFillForms, picture, {}, true, Palette::SelectObjects, true},
        {"... without the preference", Palette::SelectTextAndFillForms, picture, {}, false,
         Palette::SelectTextAndFillForms, false},
        {"select text on a link", Palette::SelectTextAndFillForms, link, {}, true, Palette::SelectTextAndFillForms,
         false},
        {"select objects on page text", Palette::SelectObjects, text, {}, true, Palette::SelectTextAndFillForms,
         false},
        {"... with Shift", Palette::SelectObjects, text, Qt::ShiftModifier, true, Palette::SelectObjects, false},
        {"... without the preference", Palette::SelectObjects, text, {}, false, Palette::SelectObjects, false},
        {"select objects on empty page", Palette::SelectObjects, empty, {}, true, Palette::SelectObjects, false},
        {"select objects on the picture", Palette::SelectObjects, picture, {}, true, Palette::SelectObjects, true},
        // Super (Control elsewhere) makes the click a context click; with
        // Ctrl (Command) too it is an ordinary one.
        {"a context click on the picture", Palette::SelectObjects, picture, Qt::MetaModifier, true,
         Palette::SelectObjects, false},
        {"Super and Ctrl on the picture", Palette::SelectObjects, picture, Qt::MetaModifier | Qt::ControlModifier,
         true, Palette::SelectObjects, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        viewtest::resetViewPreferences();
        KWPreferencesManager::sharedManager()->setAutoSwitchSelectionTool(row.preference);
        ViewWindow w(pageWithLink());
        RZPDFDocDisplay *view = w.view();
        const RZPDFImprintPtr object = viewtest::placePicture(w.document()->pageAtIndex(0).get(), QColor(200, 40, 40),
                                                              QRectF(100, 100, 100, 100));
        view->scrollRectToVisible(view->viewRectForPageNo(0));
        view->toolPalette().setPaletteState(row.tool);
        QTest::mouseClick(view, Qt::LeftButton, row.keys, widgetPoint(view, row.at));
        EXPECT_EQ(view->toolPalette().paletteState(), row.toolAfter);
        EXPECT_EQ(view->selection().isSelected(object.get()), row.pictureSelected);
    }
    KWPreferencesManager::sharedManager()->setAutoSwitchSelectionTool(true);
}

TEST(MouseDispatchTest, TheTextBoxToolShowsTheBaselineUnderThePointer)
{
    viewtest::resetViewPreferences();
    // "Page 1" stands on the baseline y = 600.
    ViewWindow w(pageWithLink());
    RZPDFDocDisplay *view = w.view();
    view->scrollRectToVisible(view->viewRectForPageNo(0));
    view->toolPalette().setPaletteState(Palette::TextBox);
    const auto move = [view](const QPointF &pagePoint) {
        const QPointF at(widgetPoint(view, pagePoint));
        QMouseEvent event(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    const RZPDFDocDisplayGuides &guides = view->guides();
    move({150, 603});
    ASSERT_TRUE(guides.closestBaseline());
    EXPECT_NEAR(guides.closestBaseline()->coordinate, 600, 1);
    move({150, 640});
    EXPECT_FALSE(guides.closestBaseline());
    // The other tools show none.
    view->toolPalette().setPaletteState(Palette::ShapeRectangle);
    move({150, 603});
    EXPECT_FALSE(guides.closestBaseline());

    // A box made there stands on that baseline.
    view->toolPalette().setPaletteState(Palette::TextBox);
    move({150, 603});
    QTest::mouseClick(view, Qt::LeftButton, {}, widgetPoint(view, {150, 603}));
    const RZPDFImprintList objects = w.document()->pageAtIndex(0)->imprints();
    ASSERT_FALSE(objects.empty());
    const RZPDFImprintPtr box = objects.back();
    ASSERT_EQ(box->kind(), RZPDFImprint::Kind::Text);
    EXPECT_NEAR(box->drawnBounds().bottom() - box->distanceFromTopToBaselineGuide(), 600, 1);
}

TEST(MouseDispatchTest, ToolsThatAddAnnotations)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(1));
    RZPDFDocDisplay *view = w.view();
    const std::vector<int> annotations = {20, 21, 24, 25, 26, 27, 98, 99, 100, 101, 102, 103};
    for (int state : {1, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 24, 25, 26, 27, 98, 99, 100, 101, 102,
                      103, 1001}) {
        view->toolPalette().setPaletteState(state);
        const bool expected = std::find(annotations.begin(), annotations.end(), state) != annotations.end();
        EXPECT_EQ(RZPDFDocDisplayTools::createsAnnotation(*view, view->toolPalette().paletteState()), expected)
            << state;
    }
}

TEST(MouseDispatchTest, EachToolsGestureEndsWithTheRelease)
{
    // Each row: the tool, the objects a drag over empty page space adds,
    // and whether an object is still being made afterwards (a polygon waits
    // for its next corner).
    struct Row {
        int tool;
        int added;
        bool pending;
    };
    const Row rows[] = {
        {Palette::SelectObjects, 0, false},  {Palette::SelectTextAndFillForms, 0, false},
        {Palette::SelectRectangle, 0, false}, {Palette::Measure, 0, false},
        {Palette::Hand, 0, false},           {Palette::SelectFine, 0, false},
        {Palette::TextBox, 1, false},        {Palette::Scribble, 1, false},
        {Palette::ShapeRectangle, 1, false}, {Palette::ShapeOval, 1, false},
        {Palette::ShapeLine, 1, false},      {Palette::FormTextField, 1, false},
        {Palette::Polygon, 0, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tool);
        viewtest::resetViewPreferences();
        ViewWindow w(viewtest::numberedPages(1));
        RZPDFDocDisplay *view = w.view();
        view->scrollRectToVisible(view->viewRectForPageNo(0));
        view->toolPalette().setPaletteState(row.tool);
        const std::size_t before = w.document()->pageAtIndex(0)->imprints().size();
        const QPoint from = widgetPoint(view, QPointF(150, 400)), to = widgetPoint(view, QPointF(260, 320));
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        EXPECT_TRUE(view->mouse().mouseButtonIsDown());
        QMouseEvent drag(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &drag);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        EXPECT_FALSE(view->mouse().mouseButtonIsDown());
        EXPECT_FALSE(view->mouse().dragging());
        EXPECT_EQ(w.document()->pageAtIndex(0)->imprints().size(), before + std::size_t(row.added));
        EXPECT_EQ(RZPDFDocDisplayCreating::of(*view).newCreateItem() != nullptr, row.pending);
    }
}

// A view made while no editing tools are installed shows and pages through
// its document; the creating tools, keys and menus change nothing.
TEST(MouseDispatchTest, WithoutTheEditingToolsAViewOnlyReads)
{
    viewtest::resetViewPreferences();
    RZPDFDocDisplayEditor::setMaker({});
    struct Reinstall {
        ~Reinstall() { RZPDFDocDisplayEditing::install(); }
    } reinstall;
    ViewWindow w(viewtest::numberedPages(2), 2);
    RZPDFDocDisplay *view = w.view();
    const std::size_t before = w.document()->pageAtIndex(1)->imprints().size();
    const QRectF second = view->viewRectForPageNo(1);
    view->scrollRectToVisible(second);
    for (const int tool : {int(Palette::ShapeRectangle), int(Palette::Polygon), int(Palette::TextBox)}) {
        SCOPED_TRACE(tool);
        view->toolPalette().setPaletteState(tool);
        const QPoint from = widgetPoint(view, QPointF(150, 400)), to = widgetPoint(view, QPointF(260, 320));
        const QPoint onSecond =
            view->geometry().viewToWidget(QRectF(second.center(), QSizeF(1, 1))).toAlignedRect().topLeft();
        QTest::mousePress(view, Qt::LeftButton, {}, onSecond);
        QMouseEvent drag(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drag);
        QTest::mouseRelease(view, Qt::LeftButton, {}, from);
        EXPECT_EQ(view->startingPageInView(), 1);
        EXPECT_FALSE(view->mouse().mouseButtonIsDown());
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::keyClick(view, Qt::Key_Right);
        for (const char *command : {"delete:", "paste:", "rotateRight:"})
            EXPECT_FALSE(view->respondsTo(QString::fromLatin1(command))) << command;
        EXPECT_TRUE(view->respondsTo(QStringLiteral("selectAll:")));
    }
    EXPECT_EQ(w.document()->pageAtIndex(1)->imprints().size(), before);
    EXPECT_FALSE(w.document()->isDocumentEdited());
}

} // namespace
