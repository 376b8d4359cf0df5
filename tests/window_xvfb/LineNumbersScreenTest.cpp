// Line numbers in the running application's window: chosen with the mouse
// from the Tools menu, they appear left of the page's text as one locked
// object, undone as one step.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "support/PdfFixtureBuilder.h"
#include "view/RZPDFDocDisplay.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using ledrintest::PdfFixtureBuilder;

namespace {

TEST(LineNumbersScreen, ChosenFromTheToolsMenuWithTheMouseAndUndone)
{
    windowtest::resetPreferences();
    PdfFixtureBuilder::Page page;
    page.size = QSizeF(400, 500);
    // Two columns: the second one's lines share their visual lines with the first's.
    for (int i = 0; i < 4; ++i) {
        page.content += PdfFixtureBuilder::textOp(QStringLiteral("Left line %1").arg(i + 1), 72, 440 - 20 * i);
        page.content += PdfFixtureBuilder::textOp(QStringLiteral("Right %1").arg(i + 1), 230, 440 - 20 * i);
    }
    windowtest::DocumentWindow w(
        windowtest::writeFile(PdfFixtureBuilder().addPage(page).data(), QStringLiteral("Lines.pdf")));
    RZPDFDocumentWindow *window = w.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(w.waitUntilShownAndActive());
    const std::unique_ptr<QMenuBar> menus = windowtest::installMainMenu(window);
    w.view()->setFocus();
    const RZPDFPagePtr pdfPage = w.document()->pageAtIndex(0);
    ASSERT_TRUE(pdfPage->imprints().empty());

    // Open the Tools menu with a click on its title, then click the item.
    QMenuBar *bar = window->menuBar();
    ASSERT_TRUE(windowtest::clickMenuItem(bar, QStringLiteral("Tools"), QStringLiteral("insertLineNumbers:")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pdfPage->imprints().size() == 1; }, ledrintest::hangBoundMs));

    const RZPDFImprintPtr numbers = pdfPage->imprints().front();
    EXPECT_TRUE(numbers->locked());
    // Right-aligned 8 points left of the text (the box grown by one point).
    EXPECT_NEAR(numbers->bounds().right(), 65, 0.01);
    const QByteArray text = PdfFixtureBuilder::toolOutput("pdftotext", {"{}", "-"}, numbers->imageData());
    if (!text.isNull()) {
        EXPECT_EQ(text.simplified(), "1 2 3 4");
    }
    QApplication::processEvents();
    EXPECT_TRUE(w.document()->isDocumentEdited());

    // Undone as one step.
    platform::UndoManager *undo = w.document()->undoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    undo->undo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pdfPage->imprints().empty(); }, ledrintest::hangBoundMs));
    EXPECT_FALSE(w.document()->isDocumentEdited());
}

} // namespace
