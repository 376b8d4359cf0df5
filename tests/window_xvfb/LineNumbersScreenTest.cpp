// Line numbers in the running application's window: chosen with the mouse
// from the Tools menu with nothing selected, a sheet says how to pick the
// lines; with the page's text selected, they appear left of it as one
// locked object, undone as one step; with text selected across pages they number
// the selected lines, and with a rectangle they number the lines within it
// on each page picked in the thumbnails.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "platform/Alert.h"
#include "platformwindow/Sheet.h"
#include "platform/UndoManager.h"
#include "support/PdfFixtureBuilder.h"
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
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
    // With nothing selected, a sheet says how to pick the lines to number,
    // and nothing changes.
    const platform::Alert::Responder answered = [](const platform::Alert &) { return 0; };
    const platform::Sheet::Responder sheets = platform::Sheet::responder();
    platform::Alert::setResponder({});
    platform::Sheet::setResponder({});
    const auto restore = qScopeGuard([answered, sheets] {
        platform::Alert::setResponder(answered);
        platform::Sheet::setResponder(sheets);
    });
    QMenuBar *bar = window->menuBar();
    ASSERT_TRUE(windowtest::clickMenuItem(bar, QStringLiteral("Tools"), QStringLiteral("insertLineNumbers:")));
    QMessageBox *sheet = nullptr;
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        for (QMessageBox *box : window->findChildren<QMessageBox *>())
            if (box->isVisible())
                sheet = box;
        return sheet != nullptr;
    })) << "no sheet shown";
    EXPECT_EQ(sheet->text(), QStringLiteral("Insert Line Numbers"));
    EXPECT_TRUE(sheet->informativeText().startsWith(QStringLiteral("Select the lines of text to number")));
    const QPointer<QMessageBox> shown(sheet);
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !shown || !shown->isVisible(); }));
    EXPECT_TRUE(pdfPage->imprints().empty());
    EXPECT_FALSE(w.document()->isDocumentEdited());

    // The page's text selected: its lines are numbered.
    pdfPage->pdfPage()->prepareForSelection();
    w.view()->selection().setTextRange({0, 0, 0, int(pdfPage->pdfPage()->pageString().size()) - 1});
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

// Pages of four lines, "Page p line i", 30 points apart from y 150 down.
QByteArray fourLinePages(int count)
{
    PdfFixtureBuilder pdf;
    for (int p = 1; p <= count; ++p) {
        PdfFixtureBuilder::Page page;
        page.size = QSizeF(300, 200);
        for (int i = 1; i <= 4; ++i)
            page.content += PdfFixtureBuilder::textOp(QStringLiteral("Page %1 line %2").arg(p).arg(i), 72, 180 - 30 * i);
        pdf.addPage(page);
    }
    return pdf.data();
}

struct LineNumbersWindow : windowtest::WithApplication {
    windowtest::ScreenSession s;
    bool open(int pages)
    {
        return s.openPdf(*this, fourLinePages(pages), QStringLiteral("Lines.pdf"), QRectF(20, 40, 260, 140));
    }
    // Each text line of the saved page as pdftotext lays it out, spaces squeezed.
    QStringList linesOf(int page) const
    {
        const QByteArray saved = s.document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
        const QString n = QString::number(page + 1);
        bool available = false;
        const QByteArray text =
            PdfFixtureBuilder::toolOutput("pdftotext", {"-layout", "-f", n, "-l", n, "{}", "-"}, saved, &available);
        EXPECT_TRUE(available) << "pdftotext is needed";
        QStringList lines;
        for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n')))
            if (!line.simplified().isEmpty())
                lines << line.simplified();
        return lines;
    }
};

TEST_F(LineNumbersWindow, TextSelectedAcrossPagesNumbersTheSelectedLinesOfEachPage)
{
    ASSERT_TRUE(open(4));
    // From the middle of the second page to the middle of the fourth.
    ASSERT_TRUE(windowtest::choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    const auto charOf = [&](int page, const QString &text) {
        const RZPDFPage::EnginePage engine = s.document->pageAtIndex(page)->pdfPage();
        engine->prepareForSelection();
        return int(engine->pageString().indexOf(text));
    };
    const int from = charOf(1, QStringLiteral("line 2")), to = charOf(3, QStringLiteral("line 3")) + 5;
    ASSERT_GT(from, 0);
    ASSERT_GT(to, 5);
    s.view->selection().setTextRange({1, from, 3, to});
    ASSERT_TRUE(s.view->selection().hasTextSelection());

    ASSERT_TRUE(windowtest::choose(s.window, QStringLiteral("insertLineNumbers:")));
    EXPECT_EQ(linesOf(0), (QStringList{"Page 1 line 1", "Page 1 line 2", "Page 1 line 3", "Page 1 line 4"}));
    EXPECT_EQ(linesOf(1), (QStringList{"Page 2 line 1", "1 Page 2 line 2", "2 Page 2 line 3", "3 Page 2 line 4"}));
    EXPECT_EQ(linesOf(2),
              (QStringList{"1 Page 3 line 1", "2 Page 3 line 2", "3 Page 3 line 3", "4 Page 3 line 4"}));
    EXPECT_EQ(linesOf(3), (QStringList{"1 Page 4 line 1", "2 Page 4 line 2", "3 Page 4 line 3", "Page 4 line 4"}));
}

TEST_F(LineNumbersWindow, ARectangleNumbersTheLinesWithinItOnEveryPagePickedInTheThumbnails)
{
    ASSERT_TRUE(open(4));
    RZPDFThumbDisplay *thumbs = s.window->findChild<RZPDFThumbDisplay *>();
    ASSERT_NE(thumbs, nullptr);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return thumbs->isVisible() && !thumbs->rectForPage(3).isNull(); }));
    // Pages one and three picked.
    for (const auto &[page, keys] : {std::pair{0, Qt::KeyboardModifiers()}, std::pair{2, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        thumbs->scrollPageToVisible(page);
        QTest::mouseClick(thumbs, Qt::LeftButton, keys, thumbs->rectForPage(page).center().toPoint());
    }
    ASSERT_EQ(thumbs->pageSelection().selectedIndexes(), (std::vector<int>{0, 2}));
    // A rectangle over the middle two lines of the page shown.
    ASSERT_TRUE(windowtest::choose(s.window, QStringLiteral("toolSelectRect:")));
    const int shown = int(s.view->startingPageInView());
    windowtest::dragOnPage(s.view, QPointF(60, 130), QPointF(200, 85));
    ASSERT_TRUE(s.view->selection().hasSelectionRect());
    ASSERT_EQ(thumbs->pageSelection().selectedIndexes(), (std::vector<int>{0, 2}));

    ASSERT_TRUE(windowtest::choose(s.window, QStringLiteral("insertLineNumbers:")));
    for (const int page : {0, 2}) {
        const QString p = QString::number(page + 1);
        EXPECT_EQ(linesOf(page), (QStringList{"Page " + p + " line 1", "1 Page " + p + " line 2",
                                              "2 Page " + p + " line 3", "Page " + p + " line 4"}))
            << "page " << page + 1 << ", shown " << shown + 1;
    }
    for (const int page : {1, 3}) {
        const QString p = QString::number(page + 1);
        EXPECT_EQ(linesOf(page), (QStringList{"Page " + p + " line 1", "Page " + p + " line 2",
                                              "Page " + p + " line 3", "Page " + p + " line 4"}));
    }
}

} // namespace
