/*
 * Runs document windows inside a full application setup and checks opening, closing, restoring,
 * portfolios, window size, the information pane and the sheets a document keeps. All tests but the
 * last use the WithApplication fixture with its `controller` and `delegate`: open() gives a
 * document and windowOf() its window. Commands travel by selector through the CommandDispatcher,
 * and effects are read from notifications, the controller's document list and the panes. Closed
 * documents are deleted later, so a test calls flushDeletes() before it looks at what remains. The
 * alert responder and the sheet makers are registered statically, so the tests that set them
 * replace them at the end.
 */
#include "app/KWAppDelegate.h"
#include "app/CompositionRoot.h"
#include "app/KWDocInfoPane.h"
#include "foundation/KWPreferencesManager.h"
#include "app/MainMenu.h"
#include "widgets/RZMenu.h"
#include "app/RZPDFDocumentController.h"
#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowFraming.h"
#include "app/RZPDFDocumentWindowController.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/KWDocInfoController.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentWindows.h"
#include "model/RZPDFPage.h"
#include "platform/ActionInfo.h"
#include "platform/ActionState.h"
#include "platform/Alert.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "portfolio/RZCollectionWindowController.h"
#include "security/KWPermissionsController.h"
#include "view/RZPDFDocDisplay.h"

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QUrl>

using ledrin::CompositionRoot;

using windowtest::WithApplication;

TEST_F(WithApplication, CloseIsDisabledWithoutDocumentsAndClosesTheDocument)
{
    QAction *close = rzmenu::itemWithSelector(delegate.mainMenu(), QStringLiteral("performClose:"));
    ASSERT_NE(close, nullptr);
    auto &dispatcher = platform::CommandDispatcher::instance();
    // Validated without a window there is nothing to close. The same action becomes enabled below
    // once a document window is given as the place to start from.
    EXPECT_FALSE(dispatcher.validate(close));

    RZPDFDocument *document = open(windowtest::writeFile(windowtest::numberedPages(2), QStringLiteral("A.pdf")));
    ASSERT_NE(document, nullptr);
    RZPDFDocumentWindow *window = windowOf(document);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Each window carries the main menu.
    EXPECT_FALSE(window->menuBar()->actions().isEmpty());
    EXPECT_TRUE(dispatcher.validate(close, window));

    // Becomes null when the document is destroyed, which proves more than its absence from the
    // controller's list.
    QPointer<RZPDFDocument> watched(document);
    bool announced = false;
    platform::NotificationToken token = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFDocDisplayDocumentClosed, nullptr, [&](const platform::Notification &note) {
            // The window is compared while the notification is being delivered, when it still
            // exists. The flag is read straight after perform(), so the announcement must come
            // before that call returns.
            announced = note.userInfo.value(QStringLiteral("window")).value<QObject *>() == window;
        });
    EXPECT_TRUE(dispatcher.perform(QStringLiteral("performClose:"), close, window));
    EXPECT_TRUE(announced);
    windowtest::flushDeletes();
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_TRUE(watched.isNull());
    // Asked without a window again, because the one used above is gone.
    EXPECT_FALSE(dispatcher.validate(close));
}

TEST_F(WithApplication, ClosingAWindowWithUnsavedChangesAsksFirst)
{
    RZPDFDocument *document = open(windowtest::writeFile(windowtest::numberedPages(2), QStringLiteral("B.pdf")));
    ASSERT_NE(document, nullptr);
    // Marks the document as edited without changing a page, which is enough to bring up the
    // question on closing.
    document->updateChangeCount(platform::Document::ChangeDone);
    RZPDFDocumentWindow *window = windowOf(document);
    int asked = 0;
    // "Cancel" keeps the document and its window.
    platform::Alert::setResponder([&](const platform::Alert &) {
        // The number returned stands for the button pressed, here 1 for "Cancel" and 2 for "Don't
        // Save" further down. The count makes sure that one close asks just once.
        ++asked;
        return 1;
    });
    window->close();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(controller.documents().size(), 1);
    EXPECT_TRUE(window->isVisible());
    // A window that is not the document's own is only hidden.
    QWidget other;
    other.show();
    // False means that the document itself must not close. The call has hidden the foreign window
    // on its own, and the edited document stays open.
    EXPECT_FALSE(document->shouldCloseWindow(&other));
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(controller.documents().size(), 1);
    // "Don't Save" closes it.
    platform::Alert::setResponder([](const platform::Alert &) { return 2; });
    window->close();
    windowtest::flushDeletes();
    EXPECT_TRUE(controller.documents().isEmpty());
    // The responder outlasts this test, so one that captures nothing and answers 0 takes the place
    // of the "Don't Save" answer.
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });
}

TEST_F(WithApplication, AnUntitledDocumentComesBackInItsWindowFromItsAutosavedCopy)
{
    platform::UserDefaults defaults(QStringLiteral("windowtest-session"));
    // The list may still hold entries from an earlier run. They would be restored too and upset
    // the count of one document below.
    defaults.removeObject(platform::DocumentController::RestorableDocumentsKey);
    controller.setUserDefaults(&defaults);
    auto *draft = qobject_cast<RZPDFDocument *>(controller.openUntitledDocumentAndDisplay(true, nullptr));
    ASSERT_NE(draft, nullptr);
    // The new document starts with one page, so this makes two. Finding two pages after the
    // restore shows that the autosaved content came back and not a fresh untitled document.
    ASSERT_TRUE(draft->insertPage(RZPDFPage::blankPageWithRect(QRectF(0, 0, 200, 100), draft), 1));
    draft->updateChangeCount(platform::Document::ChangeDone);
    // The copy's path is read on the next line, so the autosave has to be finished when this call
    // returns.
    draft->autosaveWithImplicitCancellability(true, [](const platform::Error &e) { EXPECT_TRUE(e.isNull()); });
    const QString copy = draft->autosavedContentsFileUrl().toLocalFile();
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
    // The write of a copy leaves the document's own pages as they were.
    EXPECT_EQ(draft->pageCount(), 2);
    EXPECT_TRUE(draft->pageListIsConsistent());
    EXPECT_TRUE(draft->isDocumentEdited());

    // The next launch, after a crash.
    RZPDFDocumentController next;
    next.setUserDefaults(&defaults);
    CompositionRoot::install(&next);
    next.restoreDocumentsOfLastSession();
    EXPECT_TRUE(next.reopenDocumentRequested());
    ASSERT_EQ(next.documents().size(), 1);
    auto *restored = qobject_cast<RZPDFDocument *>(next.documents().first());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->pageCount(), 2);
    // The autosaved copy must not become the document's own file. The restored document stays
    // untitled and edited, so its content still counts as unsaved.
    EXPECT_TRUE(restored->fileUrl().isEmpty());
    EXPECT_TRUE(restored->isDocumentEdited());
    RZPDFDocumentWindow *window = windowOf(restored);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(windowtest::shownTitle(window).startsWith(QStringLiteral("Untitled")));
    restored->close();
    windowtest::flushDeletes();
    // Closing the restored document removes the copy, so that it cannot come back once more.
    EXPECT_FALSE(QFile::exists(copy));
}

TEST_F(WithApplication, PortfolioGetsItsOwnWindowAndRefusesPrinting)
{
    controller.setOpenNewPortfolio(true);
    controller.setOpenNewOnePager(false);
    platform::Error error;
    auto *document = qobject_cast<RZPDFDocument *>(controller.openUntitledDocumentAndDisplay(true, &error));
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->isPortfolio());
    ASSERT_EQ(document->windows().size(), 1);
    auto *window = qobject_cast<RZCollectionWindowController *>(document->windows().first());
    ASSERT_NE(window, nullptr);
    // windowOf() finds only ordinary document windows, and a portfolio has a collection window in
    // that place.
    EXPECT_EQ(windowOf(document), nullptr);
    EXPECT_EQ(window->document(), document);

    for (const QString &selector : RZPDFDocumentWindows::portfolioRefusedSelectors()) {
        // To refuse a command the portfolio document has to claim it first. It is found as the
        // target and then disables the item, so the command does not travel on to something that
        // would carry it out.
        EXPECT_EQ(platform::CommandDispatcher::instance().targetForSelector(selector, window), document)
            << selector.toStdString();
        platform::ActionState s;
        document->validate(selector, s);
        EXPECT_FALSE(s.enabled) << selector.toStdString();
    }

    // A file opened while the flag is still up stays as it is, and an
    // ordinary document leaves those commands to whoever answers them.
    RZPDFDocument *plain = open(windowtest::writeFile(windowtest::numberedPages(1), QStringLiteral("C.pdf")));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->isPortfolio());
    EXPECT_EQ(plain->pageCount(), 1);
    ASSERT_NE(windowOf(plain), nullptr);
    // An ordinary document must not answer here, or it would keep the command from the objects
    // that can perform it.
    EXPECT_FALSE(plain->respondsTo(QStringLiteral("printDocument:")));
    EXPECT_NE(platform::CommandDispatcher::instance().targetForSelector(QStringLiteral("importFromScanner:"),
                                                                        windowOf(plain)),
              plain);
}

TEST_F(WithApplication, FirstWindowSizeFollowsThePreferences)
{
    // Set before the file is opened, because the window takes its first size from it.
    KWPreferencesManager::sharedManager()->setWindowHeight(1);
    RZPDFDocument *document = open(windowtest::writeFile(windowtest::numberedPages(1, QSizeF(612, 792)),
                                                         QStringLiteral("D.pdf")));
    ASSERT_NE(document, nullptr);
    RZPDFDocumentWindow *window = windowOf(document);
    // The expected sizes come from the screen the window is on, so the test does not depend on one
    // resolution.
    const QRect visible = window->screen()->availableGeometry();
    // The page fills the screen's height, so the window does too, leaving
    // room for a frame as tall as earlier windows had.
    EXPECT_EQ(window->height() + RZPDFDocumentWindowFraming::knownTitleBarHeight(), visible.height());
    // Unlike height(), pos() includes the frame, so it can be compared with the top of the free
    // area directly.
    EXPECT_EQ(window->pos().y(), visible.y());
    EXPECT_LE(window->width(), visible.width());
    // A lower bound of half the page's width at full height. With 1000 pixels available the page
    // would be 612 * 1000 / 792 = 772 wide, so the window must be wider than 386.
    EXPECT_GT(window->width(), 612 * visible.height() / 792 / 2);
    // The document's own information controller is there.
    EXPECT_EQ(document->infoController()->document(), document);
}

TEST_F(WithApplication, DocumentInfoPaneFollowsTheFrontDocumentAndItsPage)
{
    RZPDFDocument *first = open(windowtest::writeFile(windowtest::numberedPages(3), QStringLiteral("First.pdf")));
    // The two files differ in page count and page size, so the pane's fields tell which document
    // it shows.
    RZPDFDocument *second = open(windowtest::writeFile(windowtest::numberedPages(5, QSizeF(200, 100)),
                                                       QStringLiteral("Second.pdf")));
    ASSERT_TRUE(first && second);
    first->infoController()->setTitle(QStringLiteral("The first"));
    second->infoController()->setTitle(QStringLiteral("The second"));
    KWDocInfoPane *pane = delegate.docInfoView();
    ASSERT_NE(pane, nullptr);

    // The window coming to the front points the pane at its document.
    windowOf(first)->activateWindow();
    // Activation arrives through the event loop, so the pane's controller may turn to the document
    // a little later.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return delegate.docInfoController()->document() == first; }));
    EXPECT_EQ(pane->titleField()->text(), QStringLiteral("The first"));
    EXPECT_EQ(pane->pageCountField()->text(), QStringLiteral("3"));
    EXPECT_FALSE(pane->fileSizeField()->text().isEmpty());

    RZPDFDocumentWindow *window = windowOf(second);
    window->activateWindow();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return delegate.docInfoController()->document() == second; }));
    EXPECT_EQ(pane->titleField()->text(), QStringLiteral("The second"));
    EXPECT_EQ(pane->pageCountField()->text(), QStringLiteral("5"));
    EXPECT_EQ(delegate.permissionsController()->document(), second);

    // Edits in the pane go to the front document.
    pane->titleField()->setText(QStringLiteral("Renamed"));
    // QLineEdit::setText() does not count as typing and sends no textEdited signal, so the handler
    // is called by hand.
    pane->textFieldDidChange();
    EXPECT_EQ(second->infoController()->title(), QStringLiteral("Renamed"));
    EXPECT_TRUE(second->isDocumentEdited());

    // The page size follows the view's current page.
    KWPreferencesManager::sharedManager()->setMeasurementUnits(0);
    windowOf(second)->docDisplay()->setStartingPageInView(4);
    EXPECT_EQ(pane->pageSizeField()->text(), QStringLiteral("200.0 pts x 100.0 pts"));

    // Closing the document empties the pane.
    second->close();
    windowtest::flushDeletes();
    // The first document is still open, yet the pane does not fall back to it and shows nothing.
    EXPECT_EQ(delegate.docInfoController()->document(), nullptr);
    EXPECT_TRUE(pane->titleField()->text().isEmpty());
    EXPECT_TRUE(pane->pageCountField()->text().isEmpty());
}

TEST_F(WithApplication, PanelsMadeAfterADocumentCameToTheFrontShowIt)
{
    // Opening makes no panel: most launches never show one.
    RZPDFDocument *document = open(windowtest::writeFile(windowtest::numberedPages(4), QStringLiteral("Front.pdf")));
    ASSERT_NE(document, nullptr);
    document->infoController()->setTitle(QStringLiteral("In front"));
    windowOf(document)->activateWindow();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return delegate.docInfoController()->document() == document; }));
    // This has to come before docInfoView() is called, since that call gives a pane even when none
    // has been shown, as the test above relies on.
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_NE(top->windowTitle(), QStringLiteral("Inspector"));

    // Shown now, with no change of the front document, the pane shows it.
    delegate.perform(QStringLiteral("doDocInfo:"), nullptr);
    KWDocInfoPane *pane = delegate.docInfoView();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->titleField()->text(), QStringLiteral("In front"));
    EXPECT_EQ(pane->pageCountField()->text(), QStringLiteral("4"));
}

TEST(DocumentSheets, MadeOnceKeptReplacedAndDropped)
{
    int made = 0;
    // The maker runs when a sheet of this name is first asked for, and the counter tells how
    // often.
    RZPDFDocumentWindows::registerSheetMaker(QStringLiteral("TestSheet"), [&](RZPDFDocument &) {
        ++made;
        return new QObject;
    });
    RZPDFDocument document;
    RZPDFDocumentWindows &windows = document.documentWindows();
    EXPECT_EQ(windows.sheet(QStringLiteral("Unknown")), nullptr);
    QObject *sheet = windows.sheet(QStringLiteral("TestSheet"));
    ASSERT_NE(sheet, nullptr);
    // The maker returns an object without a parent and the document adopts it, so it is deleted
    // with the document.
    EXPECT_EQ(sheet->parent(), &document);
    EXPECT_EQ(windows.sheet(QStringLiteral("TestSheet")), sheet);
    EXPECT_EQ(made, 1);

    auto *replacement = new QObject;
    // A sheet put in by hand takes the place of the made one without calling the maker, so the
    // count stays at 1.
    windows.setSheet(QStringLiteral("TestSheet"), replacement);
    EXPECT_EQ(windows.sheet(QStringLiteral("TestSheet")), replacement);
    windows.dropSheet(QStringLiteral("TestSheet"));
    windowtest::flushDeletes();
    QObject *again = windows.sheet(QStringLiteral("TestSheet"));
    EXPECT_NE(again, nullptr);
    // One call for the first sheet and one after the drop. The replacement in between does not
    // count.
    EXPECT_EQ(made, 2);
    // The registered maker refers to the local counter, so it is replaced by an empty one before
    // the counter goes out of scope.
    RZPDFDocumentWindows::registerSheetMaker(QStringLiteral("TestSheet"), {});
}
