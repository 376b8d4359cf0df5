/*
 * Runs the insert-line-numbers command twice on a one-page document, first with nothing selected
 * and then with the page's text selected. The first run must raise one alert and leave the page
 * and the undo history alone. The second must add one locked object that a single undo removes.
 * Both runs share the list of captured alerts, so a count that is still one after the second run
 * shows that it raised none.
 */
#include "decorations/RZPDFDocDisplayDecorations.h"
#include "view/ViewTestSupport.h"

#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/Alert.h"
#include "platform/UndoManager.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

using viewtest::ViewWindow;

TEST(LineNumbersCommand, TheMenuCommandNumbersTheSelectedLinesUndoablyAndWithNothingSelectedSaysHow)
{
    viewtest::resetViewPreferences();
    RZPDFDocDisplayDecorations::install();
    ViewWindow w(viewtest::numberedPages(1));
    RZPDFDocDisplay *view = w.view();
    ASSERT_TRUE(view->respondsTo(QStringLiteral("insertLineNumbers:")));
    platform::ActionState state;
    view->validate(QStringLiteral("insertLineNumbers:"), state);
    EXPECT_TRUE(state.enabled);
    auto page = w.document()->pageAtIndex(0);
    const size_t before = page->imprints().size();

    // Nothing selected: the alert tells how to pick lines, and nothing changes.
    std::vector<platform::Alert> told;
    platform::Alert::setResponder([&told](const platform::Alert &alert) {
        told.push_back(alert);
        return 0;
    });
    // The responder is set through a static call and outlives this test, while its lambda refers
    // to the local vector. The guard swaps in a harmless responder on every way out, a failed
    // ASSERT included, and being declared after the vector it runs before the vector is destroyed.
    const auto restore = qScopeGuard([] { platform::Alert::setResponder([](const platform::Alert &) { return 0; }); });
    view->perform(QStringLiteral("insertLineNumbers:"), nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].messageText, QStringLiteral("Insert Line Numbers"));
    EXPECT_TRUE(told[0].informativeText.startsWith(QStringLiteral("Select the lines of text to number")));
    EXPECT_EQ(page->imprints().size(), before);
    EXPECT_FALSE(w.document()->undoManager()->canUndo());

    // The page's text selected: its lines are numbered, as one step of Undo.
    page->pdfPage()->prepareForSelection();
    // An empty page string would give -1 and a single character 0, so the check below stops the
    // test unless there is a real span to select.
    const int last = int(page->pdfPage()->pageString().size()) - 1;
    ASSERT_GT(last, 0);
    view->selection().setTextRange({0, 0, 0, last});
    view->perform(QStringLiteral("insertLineNumbers:"), nullptr);
    EXPECT_EQ(told.size(), 1u);
    ASSERT_EQ(page->imprints().size(), before + 1);
    const auto object = page->imprints().back();
    EXPECT_TRUE(object->locked());
    EXPECT_LT(object->bounds().right(), 72);   // left of the text
    w.document()->undoManager()->undo();
    EXPECT_EQ(page->imprints().size(), before);
}
