// The view's tool: the tool commands through the command dispatcher, the
// tool-changed notification (only on change), the selection clean-up of
// each setter, the highlighter's permission and the saved tool.
#include "ViewTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platformwindow/CommandDispatcher.h"
#include "support/PdfFixtureBuilder.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QColor>

#include <gtest/gtest.h>

using viewtest::ViewWindow;
using Palette = RZPDFDocDisplayPalette;

namespace {

// The four result groups don't follow numeric ranges, so each state is checked on its own. 99 lies
// between 98 and 100 but gives 2, while both of those give 3; 17, 19 and 23 give 0 although 16
// gives 4 and 22 gives 2. A range check in the mapping would fail on such gaps.
TEST(PaletteTest, ToolStateOfEveryPaletteState)
{
    struct Case {
        std::vector<int> states;
        int toolState;
    };
    const std::vector<Case> cases = {
        {{1, 3, 4, 5, 6, 7, 1001, 0, 2, 8, 9, 17, 19, 23, 28, 97, 104, 1000, 5000}, 0},
        {{20, 21, 22, 24, 25, 26, 27, 99}, 2},
        {{98, 100, 101, 102, 103}, 3},
        {{10, 11, 12, 13, 14, 15, 16}, 4},
    };
    for (const Case &c : cases)
        for (int state : c.states)
            EXPECT_EQ(RZPDFToolStateFromPaletteState(state), c.toolState) << state;
}

// Each row runs twice: once from a different tool, which must send exactly one notification, and
// once with the tool already chosen, which must send none. The commands go through the dispatcher
// by selector string, so the link from selector and tag to palette state is tested as well as the
// setter.
TEST(PaletteTest, EveryToolCommandChangesTheToolAndAnnouncesOnlyChanges)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(1));
    RZPDFDocDisplay *view = w.view();
    Palette &palette = view->toolPalette();
    EXPECT_EQ(palette.paletteState(), Palette::SelectTextAndFillForms);
    w.window()->activateWindow();
    view->setFocus();
    viewtest::Recorder toolChanged(RZPDFDocDisplayToolChangedNotification, view);
    platform::CommandDispatcher &dispatcher = platform::CommandDispatcher::instance();

    struct Case {
        const char *selector;
        int tag;
        int state;
    };
    // Only the shape and form rows carry a tag, and there the tag is itself the state expected,
    // 100 to 103 and 10 to 16. The other selectors fix their state alone and run with tag 0.
    const std::vector<Case> cases = {
        {"toolEdit:", 0, 1},          {"toolEditFine:", 0, 1001},   {"toolSelectText:", 0, 3},
        {"toolHighlightText:", 0, 5}, {"toolSelectRect:", 0, 4},    {"toolMeasurement:", 0, 6},
        {"toolHand:", 0, 7},          {"toolText:", 0, 20},         {"toolNote:", 0, 21},
        {"toolURLLink:", 0, 22},      {"toolComment:", 0, 24},      {"toolCloud:", 0, 25},
        {"toolFileAttachment:", 0, 26}, {"toolSound:", 0, 27},      {"toolPolygon:", 0, 98},
        {"toolScribble:", 0, 99},     {"toolShapeItem:", 100, 100}, {"toolShapeItem:", 101, 101},
        {"toolShapeItem:", 102, 102}, {"toolShapeItem:", 103, 103}, {"toolFormItem:", 10, 10},
        {"toolFormItem:", 11, 11},    {"toolFormItem:", 12, 12},    {"toolFormItem:", 13, 13},
        {"toolFormItem:", 14, 14},    {"toolFormItem:", 15, 15},    {"toolFormItem:", 16, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.selector) + " " + std::to_string(c.tag));
        QAction action;
        platform::setActionSelector(&action, QString::fromLatin1(c.selector));
        platform::setActionTag(&action, c.tag);
        // From another tool first.
        palette.setPaletteState(c.state == Palette::Hand ? Palette::Measure : Palette::Hand);
        // The switch to the starting tool is itself a change, so its notification is dropped here;
        // the count of 1 below then belongs to the command. The row for the hand starts from the
        // measuring tool, since starting from the hand would be no change and would announce
        // nothing.
        toolChanged.clear();
        ASSERT_TRUE(dispatcher.perform(QString::fromLatin1(c.selector), &action, w.window()));
        EXPECT_EQ(palette.paletteState(), c.state);
        ASSERT_EQ(toolChanged.count(), 1);
        // The notification carries the tool twice: menuState is the exact palette state and
        // viewState its group. For "toolNote:" they are 21 and 2.
        EXPECT_EQ(toolChanged.last().value(QStringLiteral("menuState")).toUInt(), uint(c.state));
        EXPECT_EQ(toolChanged.last().value(QStringLiteral("viewState")).toUInt(),
                  uint(RZPDFToolStateFromPaletteState(c.state)));
        EXPECT_FALSE(toolChanged.last().contains(QStringLiteral("menuStateOnly")));
        // The same tool again announces nothing.
        ASSERT_TRUE(dispatcher.perform(QString::fromLatin1(c.selector), &action, w.window()));
        // The recorder isn't cleared between the two calls, so a count still at 1 means the second
        // call added nothing.
        EXPECT_EQ(toolChanged.count(), 1);
        EXPECT_EQ(palette.paletteState(), c.state);
    }

    // A shape or form item outside the tools leaves the tool alone.
    for (const auto &[selector, tag] : {std::pair{"toolShapeItem:", 104}, std::pair{"toolShapeItem:", 17},
                                         std::pair{"toolFormItem:", 17}, std::pair{"toolFormItem:", 0}}) {
        QAction action;
        platform::setActionTag(&action, tag);
        palette.setPaletteState(Palette::Hand);
        toolChanged.clear();
        // The result of perform is left unchecked; what matters is that tool and count stay put.
        // Tags 104 and 17 are the first values past the shape and form ranges.
        dispatcher.perform(QString::fromLatin1(selector), &action, w.window());
        EXPECT_EQ(palette.paletteState(), Palette::Hand) << selector << tag;
        EXPECT_EQ(toolChanged.count(), 0);
    }
}

// The steps share one view and one picture, and several rely on the tool or selection the step
// before left behind, so they can't be reordered freely.
TEST(PaletteTest, SettersTidyTheSelections)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(2));
    RZPDFDocDisplay *view = w.view();
    Palette &palette = view->toolPalette();
    RZPDFDocDisplaySelection &selection = view->selection();
    const RZPDFImprintPtr picture =
        viewtest::placePicture(w.document()->pageAtIndex(0).get(), Qt::red, QRectF(100, 100, 50, 50));
    viewtest::Recorder toolChanged(RZPDFDocDisplayToolChangedNotification, view);

    // The same state again still clears the objects, but announces nothing.
    palette.setPaletteState(Palette::SelectTextAndFillForms);
    // The picture is selected after the tool is set, because setting this state empties the object
    // selection even when the tool doesn't change.
    selection.selectNoChange({picture});
    selection.setHasSelectionRect(true);
    toolChanged.clear();
    palette.setPaletteState(Palette::SelectTextAndFillForms);
    EXPECT_TRUE(selection.selection().empty());
    EXPECT_FALSE(selection.hasSelectionRect());
    EXPECT_EQ(toolChanged.count(), 0);

    // Select objects clears the text selection; other tools keep both.
    view->selection().setTextRange({0, 0, 0, 3});
    palette.setPaletteState(Palette::Measure);
    // A start page of -1 means there is no text selection; page 0 is a real page, so 0 shows that
    // the range survived.
    EXPECT_EQ(view->selection().textRange().startPage, 0);
    selection.selectNoChange({picture});
    palette.setPaletteState(Palette::Hand);
    EXPECT_EQ(selection.selection().size(), 1u);
    palette.setPaletteState(Palette::SelectObjects);
    EXPECT_EQ(view->selection().textRange().startPage, -1);
    EXPECT_EQ(selection.selection().size(), 1u);
    // A creating tool chosen from a menu clears the objects.
    palette.setPaletteItem(Palette::TextBox);
    // The picture has stayed selected since before the switch to the hand, so it is the call just
    // above that removed it.
    EXPECT_TRUE(selection.selection().empty());

    // Choosing select text while it is the tool keeps the text selection;
    // from another tool it clears it.
    palette.setPaletteState(Palette::SelectTextAndFillForms);
    view->selection().setTextRange({0, 0, 0, 3});
    // This setter has to look at the current tool before changing it, because that decides whether
    // the text range stays.
    palette.setPaletteItemFillsFormAndSelectsText();
    EXPECT_EQ(view->selection().textRange().startPage, 0);
    // Switching to the hand leaves the text range alone, so the loss seen below comes from the
    // setter that follows.
    palette.setPaletteState(Palette::Hand);
    palette.setPaletteItemFillsFormAndSelectsText();
    EXPECT_EQ(view->selection().textRange().startPage, -1);

    // The select-rectangle tool keeps the objects only when asked.
    selection.selectNoChange({picture});
    palette.setPaletteItemSelectsRect(false);
    EXPECT_EQ(selection.selection().size(), 1u);
    // The default argument clears the objects. The picture outlived the call with false, so it can
    // serve for this check without being selected again.
    palette.setPaletteItemSelectsRect();
    EXPECT_TRUE(selection.selection().empty());

    // "Should select" keeps the tool and tells the palettes to refresh.
    toolChanged.clear();
    // This announces without a change of tool. Listeners can tell it from a real change because
    // menuStateOnly is present and menuState is missing.
    palette.setPaletteItemShouldSelect();
    ASSERT_EQ(toolChanged.count(), 1);
    EXPECT_EQ(toolChanged.last().value(QStringLiteral("viewState")).toUInt(), 0u);
    EXPECT_EQ(toolChanged.last().value(QStringLiteral("menuStateOnly")).toUInt(), 1u);
    EXPECT_FALSE(toolChanged.last().contains(QStringLiteral("menuState")));
    EXPECT_EQ(palette.paletteState(), Palette::SelectRectangle);
}

// The saved tool is a single slot in which 0 means empty. Restoring from an empty slot leaves the
// tool as it is, and a successful restore empties the slot: the first restore keeps Note, the
// second brings Note back over SelectObjects, and the third leaves Hand alone.
TEST(PaletteTest, SavedToolIsRestoredOnce)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(1));
    Palette &palette = w.view()->toolPalette();
    palette.setPaletteState(Palette::Note);
    palette.restorePaletteState();
    EXPECT_EQ(palette.paletteState(), Palette::Note);
    palette.savePaletteState();
    palette.setPaletteState(Palette::SelectObjects);
    palette.restorePaletteState();
    EXPECT_EQ(palette.paletteState(), Palette::Note);
    palette.setPaletteState(Palette::Hand);
    palette.restorePaletteState();
    EXPECT_EQ(palette.paletteState(), Palette::Hand);
    EXPECT_EQ(palette.savedPaletteState(), 0);
}

TEST(PaletteTest, CreatingToolPredicate)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(1));
    Palette &palette = w.view()->toolPalette();
    struct Case {
        int state;
        bool withinText;
        bool isTool;
    };
    // State 5 appears with both flag values because its answer depends on the flag: it counts as a
    // creating tool only while highlighting within text is off. 9 and 10 mark the lower edge of
    // the form tools, and 1001 counts although 1 does not.
    for (const Case c : {Case{1, false, false}, Case{9, false, false}, Case{10, false, true}, Case{1001, false, true},
                         Case{5, false, true}, Case{5, true, false}, Case{7, false, false}, Case{102, false, true}}) {
        palette.setPaletteState(c.state);
        palette.setHighlightWithinText(c.withinText);
        EXPECT_EQ(palette.paletteItemIsTool(), c.isTool) << c.state << c.withinText;
    }
    palette.setPaletteState(Palette::ShapeLine);
    EXPECT_TRUE(palette.paletteItemIsLine());
    palette.setPaletteState(Palette::ShapeRectangle);
    EXPECT_FALSE(palette.paletteItemIsLine());
}

TEST(PaletteTest, HighlighterWithoutPermissionFallsBackToSelectText)
{
    const QByteArray restricted = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        viewtest::numberedPages(1), QString(), QStringLiteral("owner"), 256, true, {QStringLiteral("--modify=none")});
    // FAIL returns from the test, so a machine without qpdf reports a failure and not a skip.
    if (restricted.isEmpty())
        FAIL() << "qpdf is not available";
    viewtest::resetViewPreferences();
    ViewWindow w(restricted);
    ASSERT_TRUE(w.document());
    ASSERT_FALSE(w.document()->canModifyAnnotations());
    int alerts = 0;
    // The responder answers the alert in code and counts it through a reference to a local
    // variable, so it must be removed before this test returns.
    platform::Alert::setResponder([&alerts](const platform::Alert &) {
        ++alerts;
        return 0;
    });
    Palette &palette = w.view()->toolPalette();
    // Select text is the tool a new window starts with, so the test moves to the hand first;
    // otherwise the fallback would look the same as no change at all.
    palette.setPaletteState(Palette::Hand);
    palette.setPaletteItemHighlightsText();
    // Removed ahead of the checks, with no early return in between, so no later alert can reach
    // the local counter.
    platform::Alert::setResponder({});
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(palette.paletteState(), Palette::SelectTextAndFillForms);
}

} // namespace
