#include "decorations/RZPDFDocDisplayDecorations.h"
#include "view/ViewTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "view/RZPDFDocDisplay.h"

#include <gtest/gtest.h>

using viewtest::ViewWindow;

TEST(LineNumbersCommand, TheMenuCommandNumbersTheEditedPageUndoably)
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
    view->perform(QStringLiteral("insertLineNumbers:"), nullptr);
    ASSERT_EQ(page->imprints().size(), before + 1);
    const auto object = page->imprints().back();
    EXPECT_TRUE(object->locked());
    EXPECT_LT(object->bounds().right(), 72);   // left of the text
    w.document()->undoManager()->undo();
    EXPECT_EQ(page->imprints().size(), before);
}
