// The header and footer sheet in a document window, driven with the mouse
// and the keyboard: footers stamped on a range of pages read where they
// belong in other readers, and one Undo takes every one of them away.
#include "app/MainMenu.h"
#include "app/RZPDFDocumentWindow.h"
#include "decorations/RZPDFDocDisplayDecorations.h"
#include "decorations/DecorationsTestSupport.h"
#include "decorations/RZPageNumberingWindowController.h"
#include "edits/EditsTestSupport.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFHeaderFooterStamping.h"
#include "platform/Alert.h"
#include "platformwindow/CommandDispatcher.h"
#include "platformwindow/Sheet.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "window/WindowTestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct HeaderFooterScreen : windowtest::WithApplication {
    RZPDFDocument *document = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    RZPDFDocDisplay *view = nullptr;
    QString path;
    platform::Sheet::Responder sheets = platform::Sheet::responder();

    HeaderFooterScreen()
    {
        platform::Sheet::setResponder({});
        forgetSettings();
    }
    ~HeaderFooterScreen() override
    {
        platform::Sheet::setResponder(sheets);
        for (platform::Document *d : controller.documents())
            d->updateChangeCount(platform::Document::ChangeCleared);
        forgetSettings();
    }
    static void forgetSettings()
    {
        for (const QString &key : {RZPageNumberTemplateStringKey, RZPageNumberPositionKey, RZPageNumberEnabledKey})
            platform::UserDefaults::standardUserDefaults().removeObject(key);
    }

    // Clicks into a field of the sheet, selects what it holds and types `text`.
    static void retype(QWidget *sheet, QWidget *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        windowtest::clicks(field, field->rect().center(), 1);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClick(sheet->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        windowtest::typeKeys(sheet, text);
    }

    // The window's key for `selector`, pressed once its item is enabled.
    void pressKeyOf(const QString &selector, Qt::Key key)
    {
        // The window is in front again once the sheets have gone.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
        view->setFocus(Qt::OtherFocusReason);
        QAction *item = windowtest::menuItem(window, selector);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(ledrintest::waitUntil([&] {
            platform::CommandDispatcher::instance().validate(item, window);
            return item->isEnabled();
        }));
        QTest::keyClick(window->windowHandle(), key, Qt::ControlModifier);
    }
};

// The bottom of the word "of" on a page as pdftotext reads it (points from
// the top); -1 when the page has none.
double bottomOfOf(const QByteArray &pdf, int page)
{
    const auto words = decorationstest::wordsOf(pdf, page);
    const decorationstest::Word *of = decorationstest::find(words, QStringLiteral("of"));
    return of ? of->box.bottom() : -1;
}

TEST_F(HeaderFooterScreen, TheSheetStampsPagesTwoToFiveAndOneUndoTakesThemAway)
{
    path = windowtest::writeFile(editstest::numberedPages(10), QStringLiteral("Numbered.pdf"));
    ASSERT_TRUE(openAtActualSize(path, QRectF(0, 0, 300, 300), &document, &view, &window));
    std::vector<QByteArray> before;
    for (int i = 0; i < 10; ++i)
        before.push_back(editstest::contentFingerprint(*document, i));

    ASSERT_TRUE(windowtest::clickMenuItem(window->menuBar(), QStringLiteral("Tools"), QStringLiteral("insertPageNumbers:")));
    RZPageNumberingWindowController *sheet = RZPDFDocDisplayDecorations::of(*view).pageNumberingWindowController();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, ledrintest::hangBoundMs));
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, ledrintest::hangBoundMs));
    retype(sheet, sheet->templateComboBox()->lineEdit(), QStringLiteral("Page &[Page] of &[Pages]"));
    retype(sheet, sheet->findChild<QSpinBox *>(QStringLiteral("toPageField")), QStringLiteral("5"));
    retype(sheet, sheet->findChild<QSpinBox *>(QStringLiteral("fromPageField")), QStringLiteral("2"));
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(sheet->fromPageNumber(), 2u);
    EXPECT_EQ(sheet->toPageNumber(), 5u);
    QPushButton *insert = sheet->insertButton();
    windowtest::clicks(insert, insert->rect().center(), 1);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->undoManager()->canUndo(); }));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Insert Header, Footer, Page Numbers"));

    pressKeyOf(QStringLiteral("saveDocument:"), Qt::Key_S);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stamped = file.readAll();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(stamped));
    for (int page = 1; page <= 10; ++page) {
        const bool numbered = page >= 2 && page <= 5;
        const QString text = ledrintest::textWithPoppler(stamped, page).simplified();
        EXPECT_EQ(text.contains(QStringLiteral("Page %1 of 10").arg(page)), numbered) << page << text.toStdString();
        // The footer's line stands 18 points above the bottom of the page.
        if (numbered)
            EXPECT_NEAR(bottomOfOf(stamped, page), 792 - 18, 2.0) << page;
        else
            EXPECT_LT(bottomOfOf(stamped, page), 0) << page;
    }

    // One Undo, with its key.
    pressKeyOf(QStringLiteral("undo:"), Qt::Key_Z);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->undoManager()->canUndo(); }));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(editstest::contentFingerprint(*document, i), before[size_t(i)]) << i + 1;
    const QByteArray undone = editstest::saved(*document);
    for (int page = 1; page <= 10; ++page)
        EXPECT_FALSE(ledrintest::textWithPoppler(undone, page).contains(QStringLiteral(" of 10"))) << page;
}

// The Page and Pages buttons put their tokens into the template and leave
// the keys there: typing goes on in the template, and Space types a space
// instead of pressing a button.
TEST_F(HeaderFooterScreen, TheTokenButtonsLeaveTheKeysInTheTemplate)
{
    path = windowtest::writeFile(editstest::numberedPages(2), QStringLiteral("Tokens.pdf"));
    ASSERT_TRUE(openAtActualSize(path, QRectF(0, 0, 300, 300), &document, &view, &window));
    ASSERT_TRUE(windowtest::clickMenuItem(window->menuBar(), QStringLiteral("Tools"), QStringLiteral("insertPageNumbers:")));
    RZPageNumberingWindowController *sheet = RZPDFDocDisplayDecorations::of(*view).pageNumberingWindowController();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, ledrintest::hangBoundMs));
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, ledrintest::hangBoundMs));
    QLineEdit *field = sheet->templateComboBox()->lineEdit();
    retype(sheet, field, QStringLiteral("No."));
    for (const char *name : {"insertPageNumberButton", "insertNumberOfPagesButton"}) {
        auto *button = sheet->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        windowtest::clicks(button, button->rect().center(), 1);
        EXPECT_TRUE(field->hasFocus()) << name;
        windowtest::typeKeys(sheet, QStringLiteral(" /"));
    }
    EXPECT_EQ(field->text(), QStringLiteral("No.&[Page] /&[Pages] /"));
}

} // namespace
