// The library panel beside a real document window: its categories, a
// double click and a drag of an entry onto the page (a document that
// forbids changes asks for its owner password first), reordering saved
// items by dragging, and the placed item in the saved file as other
// readers draw it.
#include "window/WindowTestSupport.h"

#include "app/KWAppDelegate.h"
#include "app/RZPDFDocumentWindow.h"
#include "widgets/RZFunctionButtonCell.h"
#include "widgets/RZMatrix.h"
#include "inspector/RZSignatureView.h"
#include "inspector/RZSignatureViewController.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "library/RZLibraryManager.h"
#include "library/RZLibraryPanel.h"
#include "library/RZStampsManager.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "platformwindow/Sheet.h"
#include "security/RZOwnerPasswordController.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

using windowtest::WithApplication;

namespace {

struct LibraryPanelScreen : WithApplication {
    windowtest::ScreenSession s;
    QString folder = ledrintest::makeTempDir(QStringLiteral("library"));
    QString stampsFolder = ledrintest::makeTempDir(QStringLiteral("stamps"));
    QString icons = ledrintest::makeTempDir(QStringLiteral("icons"));
    platform::UserDefaults defaults{QStringLiteral("librarypanel-") + QFileInfo(folder).fileName()};
    RZLibraryManager library{folder, icons};
    RZStampsManager stamps{stampsFolder, icons};
    std::unique_ptr<RZLibraryPanel> panel;
    std::shared_ptr<RZPDFDocument> holder = std::make_shared<RZPDFDocument>();
    RZPDFPagePtr sheet = RZPDFPage::blankPageWithRect(QRectF(0, 0, 200, 200), holder.get());

    // A blue picture of `size` as the newest saved item.
    void savePicture(QSize size)
    {
        ASSERT_TRUE(sheet && (holder->pageCount() == 1 || holder->setPages({sheet}, {})));
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(library.addImprints({RZPDFImprint::imprintWithImageRep(picture, sheet.get())}));
    }

    // A document window of one Letter page, and both stores started.
    void openWithStores(const QString &name)
    {
        ASSERT_TRUE(s.openPdf(*this, windowtest::numberedPages(1, QSizeF(612, 792)), name, QRectF(50, 50, 500, 500)));
        library.setScreenScale(1);
        library.localLibraryStart();
        stamps.localStampsStart();
    }
    void makePanel()
    {
        panel = std::make_unique<RZLibraryPanel>(defaults, &library, &stamps);
        // Beside the document window, not over its page.
        panel->move(s.window->frameGeometry().right() + 20, s.window->y());
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), ledrintest::hangBoundMs));
    }
    QPoint cellCentre(int row, int column = 0) const
    {
        RZLibraryTable *table = panel->tableView();
        return table->visualRect(table->model()->index(row, column)).center();
    }
    void chooseCategory(int category)
    {
        windowtest::clicks(panel->matrix()->cellWithTag(category), QPoint(16, 11), 1);
    }
    // A press on a cell, moves that start the drag, then (while the drag
    // runs) moves across to `target` and a release there, as a hand does.
    void dragCell(int row, QWidget *target, const QPoint &to)
    {
        QWidget *viewport = panel->tableView()->viewport();
        QWindow *source = panel->windowHandle();
        const QPoint from = cellCentre(row);
        const QPointF fromGlobal = viewport->mapToGlobal(QPointF(from));
        const QPointF toGlobal = target->mapToGlobal(QPointF(to));
        QWindow *destination = target->window()->windowHandle();
        ulong time = QTest::lastMouseTimestamp + 1000;
        const auto send = [&](QWindow *window, const QPointF &global, QEvent::Type type, Qt::MouseButtons buttons) {
            qt_handleMouseEvent(window, window->mapFromGlobal(global), global, buttons, Qt::LeftButton, type, {},
                                time += 30);
        };
        bool released = false;
        // Runs inside the drag's own event loop.
        QTimer::singleShot(0, [&] {
            for (int i = 1; i <= 5; ++i) {
                const QPointF at = fromGlobal + (toGlobal - fromGlobal) * (i / 5.0);
                QWindow *window = i < 3 ? source : destination;
                send(window, at, QEvent::MouseMove, Qt::LeftButton);
                QApplication::processEvents();
            }
            send(destination, toGlobal, QEvent::MouseButtonRelease, Qt::NoButton);
            released = true;
        });
        send(source, fromGlobal, QEvent::MouseButtonPress, Qt::LeftButton);
        for (int i = 1; i <= 5 && !released; ++i)
            send(source, fromGlobal + QPointF(0, 4 * i), QEvent::MouseMove, Qt::LeftButton);
        if (!released)
            send(source, fromGlobal, QEvent::MouseButtonRelease, Qt::NoButton);
        QTest::lastMouseTimestamp = time + 1000;
        QApplication::processEvents();
    }
    size_t objects() const { return s.document->pageAtIndex(0)->imprints().size(); }
    static int bluePixels(const QImage &image, const QRect &area)
    {
        int n = 0;
        for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.blue() > 150 && c.red() < 90 && c.green() < 90;
            }
        return n;
    }
};

TEST_F(LibraryPanelScreen, EntriesGoOntoThePageByDoubleClickAndByDragAsOneStepOfUndo)
{
    ASSERT_TRUE(s.openPdf(*this, windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("library.pdf"),
                          QRectF(50, 50, 500, 500)));
    library.setScreenScale(1);
    stamps.setScreenScale(1);
    library.localLibraryStart();
    stamps.localStampsStart();
    savePicture(QSize(40, 30));
    makePanel();

    // The four categories, each chosen with the mouse.
    ASSERT_EQ(panel->matrix()->cells().size(), 4);
    const int rows[] = {4, 1, -1, -1};
    for (int category = 0; category < 4; ++category) {
        chooseCategory(category);
        EXPECT_EQ(panel->popupCategory(), category);
        const int shown = panel->tableView()->model()->rowCount();
        if (rows[category] >= 0)
            EXPECT_EQ(shown, rows[category]) << category;
        else
            EXPECT_GT(shown, 0) << category;
    }
    EXPECT_EQ(panel->width(), 282);
    EXPECT_FALSE(panel->isActiveWindow());

    // Objects selected across the page (none there) make it the view the
    // panel follows.
    s.view->guides().setSnapToGrid(true);
    ASSERT_TRUE(windowtest::choose(s.window, QStringLiteral("toolEdit:"), 1000));
    windowtest::dragOnPage(s.view, QPointF(400, 400), QPointF(450, 450));
    ASSERT_EQ(panel->lastSelectedDocument(), s.view);

    // A double click on the saved item: on the page, snapped, one undo step.
    chooseCategory(RZLibraryPanel::Saved);
    const size_t before = objects();
    windowtest::doubleClick(panel->tableView()->viewport(), cellCentre(0));
    ASSERT_EQ(objects(), before + 1);
    const RZPDFImprintPtr placed = s.document->pageAtIndex(0)->imprints().back();
    EXPECT_EQ(placed->drawnBounds().size(), QSizeF(40, 30));
    const QPointF corner(placed->bounds().x(), placed->bounds().y() + placed->bounds().height());
    EXPECT_EQ(RZPDFDocDisplaySelection::gridSnap(corner), corner);
    EXPECT_TRUE(s.window->isActiveWindow());
    QTest::keyClick(s.window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(objects(), before);
    s.document->undoManager()->redo();
    ASSERT_EQ(objects(), before + 1);

    // The built-in square dragged onto the page, near its lower left.
    chooseCategory(RZLibraryPanel::BuiltIns);
    dragCell(0, s.view, s.at(QPointF(150, 150)));
    ASSERT_EQ(objects(), before + 2);
    const QRectF square = s.document->pageAtIndex(0)->imprints().back()->drawnBounds();
    EXPECT_LT(std::abs(square.center().x() - 150), 30);
    EXPECT_LT(std::abs(square.center().y() - 150), 30);
    QTest::keyClick(s.window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(objects(), before + 1);

    // Saved, the item is drawn by other readers where it stands.
    const QDateTime written = QFileInfo(s.path).lastModified();
    ASSERT_TRUE(windowtest::choose(s.window, QStringLiteral("saveDocument:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(s.path).lastModified() != written; }));
    QFile file(s.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    bool mutool = false;
    const QImage drawn = ledrintest::renderWithMutool(saved, 1, &mutool);
    ASSERT_TRUE(mutool) << "mutool is needed (tools/packages.txt)";
    // The blue item alone: 40 by 30 points at 72 dpi.
    const auto blue = [](const QImage &image) { return bluePixels(image, image.rect()); };
    EXPECT_GT(blue(drawn), 40 * 30 * 8 / 10);
    EXPECT_LT(blue(drawn), 40 * 30 * 12 / 10);
    bool poppler = false;
    const QImage byPoppler = ledrintest::renderWithPoppler(saved, 1, &poppler);
    EXPECT_GT(blue(byPoppler), 0);
    EXPECT_TRUE(poppler);
}

// A document whose owner forbids changes takes no entry from the panel,
// double-clicked or inserted from the add menu, until the owner password
// is typed: then the entry goes in.
TEST_F(LibraryPanelScreen, AnEntryGoesIntoADocumentThatForbidsChangesOnlyOnceTheOwnerPasswordIsTyped)
{
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        windowtest::numberedPages(1, QSizeF(612, 792)), QString(), QStringLiteral("owner"), 256, true,
        {QStringLiteral("--modify=none")});
    if (locked.isEmpty())
        FAIL() << "qpdf is needed";
    library.setScreenScale(1);
    library.localLibraryStart();
    stamps.localStampsStart();
    savePicture(QSize(40, 30));
    // The owner password is typed into the dialog itself.
    const platform::Sheet::Responder sheets = platform::Sheet::responder();
    platform::Sheet::setResponder({});
    const auto restore = qScopeGuard([&] { platform::Sheet::setResponder(sheets); });
    const struct Case {
        const char *name;
        bool fromMenu;
    } cases[] = {{"double click", false}, {"Insert Library Item", true}};
    const auto check = [&](const Case &c) {
        ASSERT_TRUE(s.openPdf(*this, locked, QStringLiteral("locked.pdf"), QRectF(50, 50, 500, 500)));
        ASSERT_FALSE(s.document->canModify());
        makePanel();
        // A drag across the page makes it the view the panel follows.
        ASSERT_TRUE(windowtest::choose(s.window, QStringLiteral("toolEdit:"), 1000));
        windowtest::dragOnPage(s.view, QPointF(400, 400), QPointF(450, 450));
        ASSERT_EQ(panel->lastSelectedDocument(), s.view);
        chooseCategory(RZLibraryPanel::Saved);
        const size_t before = objects();
        if (c.fromMenu) {
            windowtest::clicks(panel->tableView()->viewport(), cellCentre(0), 1);
            QAction *insert = panel->addMenuItem(RZLibraryPanel::InsertTag);
            ASSERT_TRUE(insert && insert->isEnabled());
            auto *menu = qobject_cast<QMenu *>(insert->parent());
            ASSERT_NE(menu, nullptr);
            menu->popup(panel->mapToGlobal(QPoint(10, 10)));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, ledrintest::hangBoundMs));
            // Down to the item with the arrow key, then Return, as the
            // keyboard does in an open menu.
            QTest::keyClick(menu, Qt::Key_Down);
            ASSERT_EQ(menu->activeAction(), insert);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            windowtest::doubleClick(panel->tableView()->viewport(), cellCentre(0));
        }
        RZOwnerPasswordDialog *dialog = nullptr;
        ASSERT_TRUE(ledrintest::waitUntil([&] {
            dialog = qobject_cast<RZOwnerPasswordDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        })) << "no owner password asked for";
        EXPECT_EQ(objects(), before);
        dialog->passwordField()->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(dialog->passwordField(), QStringLiteral("owner"));
        QTest::keyClick(dialog->passwordField(), Qt::Key_Return);
        EXPECT_TRUE(ledrintest::waitUntil([&] { return objects() == before + 1; }));
        EXPECT_TRUE(s.document->canModify());
        // Gone before the next case, so that only its own view is followed.
        s.document->updateChangeCount(platform::Document::ChangeCleared);
        s.document->close();
        windowtest::flushDeletes();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

TEST_F(LibraryPanelScreen, SavedItemsReorderedByDraggingStaySoInTheNextPanel)
{
    ASSERT_NO_FATAL_FAILURE(openWithStores(QStringLiteral("order.pdf")));
    for (int i = 0; i < 4; ++i)
        savePicture(QSize(10 + i, 10));
    const QVariantList order = library.libraryArray();
    makePanel();
    chooseCategory(RZLibraryPanel::Saved);
    // The fourth dragged onto the top edge of the first.
    const QPoint top = cellCentre(0) - QPoint(0, panel->tableView()->rowHeight(0) / 2 - 2);
    dragCell(3, panel->tableView()->viewport(), top);
    const QVariantList moved{order[3], order[0], order[1], order[2]};
    EXPECT_EQ(library.libraryArray(), moved);

    panel.reset();
    RZLibraryManager reread(folder, icons);
    reread.localLibraryStart();
    EXPECT_EQ(reread.libraryArray(), moved);
    makePanel();
    EXPECT_EQ(panel->popupCategory(), RZLibraryPanel::Saved);
    EXPECT_EQ(panel->tableView()->model()->rowCount(), 4);
}

TEST_F(LibraryPanelScreen, TheLibraryCommandShowsThePanel)
{
    ASSERT_TRUE(s.openPdf(*this, windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("menu.pdf"),
                          QRectF(50, 50, 500, 500)));
    ASSERT_TRUE(windowtest::choose(s.window, QStringLiteral("doLibrary:")));
    auto *shown = qobject_cast<RZLibraryPanel *>(delegate.libraryPanel());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->matrix()->cells().size(), 4);
    ASSERT_TRUE(windowtest::choose(s.window, QStringLiteral("doLibrary:")));
    EXPECT_FALSE(shown->isVisible());
}

// View ▸ Quick Look in a document window with no attachment selected
// hands over to the library panel on screen, which previews its entry.
TEST_F(LibraryPanelScreen, QuickLookWithoutAttachmentsSelectedPreviewsTheLibrarysEntry)
{
    openWithStores(QStringLiteral("quicklook.pdf"));
    savePicture(QSize(30, 20));
    // View ▸ Quick Look; without the panel on screen there is nothing to preview.
    const auto quickLook = [&] { return windowtest::choose(s.window, QStringLiteral("togglePreviewPanel:")); };
    ASSERT_TRUE(windowtest::menuItem(s.window, QStringLiteral("togglePreviewPanel:")));
    EXPECT_FALSE(quickLook());
    makePanel();
    chooseCategory(RZLibraryPanel::Saved);
    ASSERT_TRUE(quickLook());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return panel->previewWindow() != nullptr; }));
    const QLabel *picture = panel->previewWindow()->findChild<QLabel *>();
    ASSERT_TRUE(picture);
    // The saved picture, drawn at twice its size.
    EXPECT_EQ(picture->pixmap().size(), QSize(60, 40));
    // Quick Look again closes it.
    ASSERT_TRUE(quickLook());
    EXPECT_TRUE(ledrintest::waitUntil([&] { return panel->previewWindow() == nullptr; }));
}

// Whom X says the window stays above (WM_TRANSIENT_FOR), as the window
// manager reads it; 0 for no one.
WId transientFor(QWidget *window)
{
    bool available = false;
    const QByteArray told = ledrintest::PdfFixtureBuilder::toolOutput(
        QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                  QStringLiteral("WM_TRANSIENT_FOR")}, {}, &available);
    EXPECT_TRUE(available) << "xprop is needed";
    const qsizetype at = told.indexOf("# 0x");
    return at < 0 ? WId(0) : WId(told.mid(at + 2).trimmed().toULongLong(nullptr, 16));
}

// The panel stays above the document window in front: the one in front
// when it is shown, then each one the user brings to the front while it is
// up. The window manager keeps a window over the one it is transient for.
TEST_F(LibraryPanelScreen, ThePanelStaysAboveTheDocumentWindowInFront)
{
    ASSERT_TRUE(s.openPdf(*this, windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("first.pdf"),
                          QRectF(50, 50, 500, 500)));
    makePanel();
    s.window->activateWindow();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return transientFor(panel.get()) == s.window->winId(); }))
        << std::hex << transientFor(panel.get()) << " " << s.window->winId();
    EXPECT_EQ(panel->documentWindow(), s.window);

    windowtest::ScreenSession other;
    ASSERT_TRUE(other.openPdf(*this, windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("second.pdf"),
                              QRectF(50, 50, 500, 500)));
    other.window->activateWindow();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return transientFor(panel.get()) == other.window->winId(); }))
        << std::hex << transientFor(panel.get()) << " " << other.window->winId();
    EXPECT_EQ(panel->documentWindow(), other.window);
    EXPECT_TRUE(panel->isVisible());
}

} // namespace

namespace {

TEST_F(LibraryPanelScreen, ACustomStampMadeFromThePanelShowsAmongTheUserStamps)
{
    ASSERT_TRUE(s.openPdf(*this, windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("stamp.pdf"),
                          QRectF(50, 50, 500, 500)));
    library.localLibraryStart();
    stamps.setScreenScale(1);
    stamps.localStampsStart();
    makePanel();
    // The editor runs modally: the user types a label and adds it.
    QTimer::singleShot(0, [] {
        ASSERT_TRUE(ledrintest::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget *editor = QApplication::activeModalWidget();
        auto *label = editor->findChild<QLineEdit *>(QStringLiteral("label"));
        auto *add = editor->findChild<QPushButton *>(QStringLiteral("add"));
        if (!label || !add) {
            ADD_FAILURE() << "the stamp editor has no label field or Add button";
            editor->close();
            return;
        }
        windowtest::clicks(label, label->rect().center(), 1);
        windowtest::typeKeys(editor, QStringLiteral("CHECKED"));
        windowtest::clicks(add, add->rect().center(), 1);
    });
    panel->libraryAddCustomStamp();
    ASSERT_EQ(stamps.countForStampFamily(RZStampsManager::UserFamily), 1);
    EXPECT_EQ(panel->popupCategory(), RZLibraryPanel::Stamps);
    EXPECT_EQ(panel->stampFamily(), RZStampsManager::UserFamily);
    EXPECT_EQ(panel->tableView()->model()->rowCount(), 1);
}

// A PDF file chosen through the add menu becomes a saved item of its first
// page; that item, and a built-in shape, dragged into the signature sheet
// become the signature.
TEST_F(LibraryPanelScreen, APDFFileFromTheAddMenuIsSavedAndSignsTheSheetWhenDraggedThere)
{
    ASSERT_NO_FATAL_FAILURE(openWithStores(QStringLiteral("sign.pdf")));
    makePanel();
    chooseCategory(RZLibraryPanel::Saved);
    const QString pdf = QDir(ledrintest::makeTempDir(QStringLiteral("library-files"))).filePath(QStringLiteral("seal.pdf"));
    ASSERT_TRUE(ledrintest::writeFile(pdf, ledrintest::PdfFixtureBuilder()
                                               .addPage({QSizeF(80, 40), "1 0 0 rg 0 0 80 40 re f\n"})
                                               .addPage({QSizeF(300, 300), {}})
                                               .data()));

    // The open panel is answered with the file's path.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *panelDialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *name = panelDialog ? panelDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name || !panelDialog->isVisible())
            return;
        if (name->text() != pdf) {
            name->setText(pdf);
            return;
        }
        answer.stop();
        QMetaObject::invokeMethod(panelDialog, "accept", Qt::QueuedConnection);
    });
    answer.start(50);
    auto *menu = panel->findChild<QToolButton *>(QStringLiteral("libraryAdd"))->menu();
    ASSERT_NE(menu, nullptr);
    QAction *fromFile = nullptr;
    for (QAction *action : menu->actions())
        if (action->text().startsWith(QStringLiteral("Add Image File")))
            fromFile = action;
    ASSERT_NE(fromFile, nullptr);
    menu->popup(panel->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, ledrintest::hangBoundMs));
    for (int i = 0; i < menu->actions().size() && menu->activeAction() != fromFile; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), fromFile);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return library.count() == 1 && !menu->isVisible(); }));
    EXPECT_EQ(panel->tableView()->model()->rowCount(), 1);
    EXPECT_EQ(library.imprintsAtIndex(0)->imprints.at(0)->drawnBounds().size(), QSizeF(80, 40));

    RZSignatureViewController sheet;
    // Under the panel, on the screen.
    sheet.move(std::max(0, panel->frameGeometry().right() - sheet.sizeHint().width()), panel->frameGeometry().bottom() + 40);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, ledrintest::hangBoundMs));
    RZSignatureView *view = sheet.signatureView();
    const auto signatureSize = [&] {
        const auto signature = KWPDFDocument::initWithData(view->signatureData());
        return signature && signature->pageCount() == 1 ? signature->pageAtIndex(0)->mediaBox().size() : QSizeF();
    };
    windowtest::clicks(view, QPoint(20, 20), 1);
    ASSERT_FALSE(view->strokes().isEmpty());
    dragCell(0, view, view->rect().center());
    EXPECT_TRUE(view->strokes().isEmpty());
    EXPECT_EQ(signatureSize().toSize(), QSize(80, 40));
    EXPECT_TRUE(sheet.signButton()->isEnabled());

    // The built-in square, drawn in black, fitted into the view.
    chooseCategory(RZLibraryPanel::BuiltIns);
    dragCell(0, view, view->rect().center());
    const QSizeF square = signatureSize();
    EXPECT_GT(square.width(), 20);
    EXPECT_NEAR(square.width(), square.height(), 1);
    EXPECT_LE(square.height(), view->height());
    // A press anywhere else closes the sheet.
    windowtest::clicks(s.view, QPoint(10, 10), 1);
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
