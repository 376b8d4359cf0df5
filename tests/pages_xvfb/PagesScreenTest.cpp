// A user turns pages with the keys, saves, is warned about an empty required
// field, shares the file from the toolbar and has text read aloud, in a real
// document window.
#include "pages/PagesTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZToolbar.h"
#include "app/RZToolbarItem.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFPage.h"
#include "model/scripting/RZPDFPageScripting.h"
#include "kwpdf/KWPDFPage.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platformwindow/CommandDispatcher.h"
#include "platformwindow/Sheet.h"
#include "platform/UndoManager.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplaySaving.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZSpeechSynthesizer.h"
#include "widgets/RZMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

namespace {

// A Letter page is 612 by 792, so it is portrait until a quarter turn makes its bounds 792 by 612.
// The tests see a turn by this alone, and it cannot tell 0 from 180 degrees.
bool isPortrait(const RZPDFPagePtr &page)
{
    return page->bounds().height() > page->bounds().width();
}

// A file that cannot be opened reads the same as an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens a PDF in a shown and active document window and drives it as a user would, by keys, menus
// and mouse. openShown fills document, window, view and path, so it has to come before press,
// enabled or clickMenuItem, which all act on that window. Anything a test installs program-wide,
// such as a speech maker or a mail program, is taken out again by the destructor.
struct PagesScreen : windowtest::WithApplication {
    RZPDFDocument *document = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    RZPDFDocDisplay *view = nullptr;
    QString path;
    // The sheets are answered by the clicks of each test.
    platform::Sheet::Responder sheets = platform::Sheet::responder();

    // The earlier sheet responder is already kept in `sheets`, as members are initialised before
    // this body runs. With both responders empty, sheets and alerts come up as real widgets that a
    // test can click.
    PagesScreen()
    {
        platform::Sheet::setResponder({});
        platform::Alert::setResponder({});
    }
    ~PagesScreen() override
    {
        platform::Sheet::setResponder(sheets);
        // The test program's own answer: the first button.
        platform::Alert::setResponder([](const platform::Alert &) { return 0; });
        // Tests may end with unsaved edits. Clearing the change counts leaves no document marked
        // as edited when the base fixture is torn down after this.
        for (platform::Document *d : controller.documents())
            d->updateChangeCount(platform::Document::ChangeCleared);
        // The maker holds a reference to a list local to the test body, which is gone by now, so
        // it must not stay installed.
        RZSpeechSynthesizer::setMaker({});
        RZPDFDocumentExport::setMailProgram({});
    }

    void openShown(bool requiredField) { openShown(pagestest::threePages(requiredField)); }
    // Returns void because the ASSERT macros leave the function with a plain return. The order
    // counts: the window has to be exposed before it can be made active, and it has to be active
    // before the view's focus brings it the key presses.
    void openShown(const QByteArray &pdf)
    {
        path = windowtest::writeFile(pdf, QStringLiteral("Pages.pdf"));
        document = open(path);
        ASSERT_NE(document, nullptr);
        window = windowOf(document);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
        view = placedView(document);
        ASSERT_NE(view, nullptr);
        view->setFocus(Qt::OtherFocusReason);
    }

    // One key press as its own event, as a person's presses come: the
    // event loop turns before the next.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(window, key, modifiers);
        QTest::qWait(20);
    }

    // Waits until the menu item sending `selector` is enabled for the
    // window in front, as its key needs.
    bool enabled(const QString &selector)
    {
        QAction *item = rzmenu::itemWithSelector(delegate.mainMenu(), selector);
        // Validation runs again on each round of the wait, because the item's enabled state is
        // only brought up to date by it. A selector that no menu item sends gives false at once.
        return item && ledrintest::waitUntil([&] {
            platform::CommandDispatcher::instance().validate(item, window);
            return item->isEnabled();
        });
    }

    // Opens the menu holding the item that sends `selector` and clicks the item.
    void clickMenuItem(const QString &selector)
    {
        ASSERT_TRUE(windowtest::popUpAndClick(delegate.mainMenu(), window, selector));
    }
};

// Speech here does not end by itself: `speaking` stays true from a start until stopSpeaking, so a
// test can look at the state in between without a race. The text is kept with its white space
// simplified, so line ends from the page don't disturb comparisons.
struct FakeSpeech : RZSpeechSynthesizer {
    QStringList *spoken;
    bool speaking = false;
    explicit FakeSpeech(QStringList *s) : spoken(s) {}
    void startSpeakingString(const QString &text) override
    {
        spoken->append(text.simplified());
        speaking = true;
    }
    void stopSpeaking() override { speaking = false; }
    bool isSpeaking() const override { return speaking; }
};

// The page goes from portrait to landscape (left), back to portrait (right), and to landscape
// again when undo takes back the right turn alone. Each wait needs the shape to change, so a key
// that did nothing is noticed at its own step.
TEST_F(PagesScreen, TheKeysTurnThePageUndoAndRedoAndSaveWritesItTurned)
{
    openShown(false);
    const RZPDFPagePtr first = document->pageAtIndex(0);
    ASSERT_TRUE(enabled(QStringLiteral("rotateLeft:")));
    press(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !isPortrait(first); }));
    ASSERT_TRUE(enabled(QStringLiteral("rotateRight:")));
    press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return isPortrait(first); }));
    ASSERT_TRUE(enabled(QStringLiteral("undo:")));
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !isPortrait(first); }));
    // The left turn is still on the undo stack, so the next undo is a rotation too.
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Rotate"));

    press(Qt::Key_S, Qt::ControlModifier);
    // The edited mark going away is the sign that the save is done; the file is read only after
    // that.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
    const QByteArray pdf = readAll(path);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf));
    bool available = true;
    // Poppler counts pages from 1, pageAtIndex from 0: this is the page held in `first`.
    const QImage image = ledrintest::renderWithPoppler(pdf, 1, &available);
    if (!available)
        FAIL() << "pdftoppm is needed";
    EXPECT_GT(image.width(), image.height());
    // The blue annotation must have turned together with the red square beneath it. Had the two
    // come apart, much of the square's 80 by 80 = 6400 points would show red; a few pixels along
    // the edges are allowed.
    EXPECT_LT(pagestest::redPixels(image), 40);
    EXPECT_TRUE(ledrintest::textWithPoppler(pdf, 1).contains(QStringLiteral("Alpha")));
}

TEST_F(PagesScreen, ScriptsReadTheRotationAPageShowsWith)
{
    // Without annotations the turn goes into the content and the file keeps
    // no rotation; scripts still read the one shown.
    openShown(ledrintest::PdfFixtureBuilder().addTextPage(QStringLiteral("Plain")).data());
    const RZPDFPagePtr page = document->pageAtIndex(0);
    // Makes a new scripting object for each call, so every answer comes from the page as it is
    // then.
    const auto scripted = [&] { return RZPDFPageScripting(*page).rotationFromScript(); };
    ASSERT_TRUE(enabled(QStringLiteral("rotateRight:")));
    press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !isPortrait(page); }));
    EXPECT_EQ(page->rotationAngle(), 0);
    EXPECT_EQ(scripted(), 90.0f);
    ASSERT_TRUE(enabled(QStringLiteral("rotateRight:")));
    press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return isPortrait(page); }));
    // Two right turns add up, 90 + 90 = 180. The page is portrait again as at the start, so only
    // the scripted angle shows that it is upside down.
    EXPECT_EQ(scripted(), 180.0f);
    ASSERT_TRUE(enabled(QStringLiteral("undo:")));
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !isPortrait(page); }));
    EXPECT_EQ(scripted(), 90.0f);
}

// The key press has to return while the sheet is still open, since the click that answers the
// sheet comes later in this same function.
TEST_F(PagesScreen, SaveWarnsAboutTheEmptyRequiredFieldAndGoToPageShowsIt)
{
    openShown(true);
    const QByteArray before = readAll(path);
    ASSERT_TRUE(enabled(QStringLiteral("saveDocument:")));
    press(Qt::Key_S, Qt::ControlModifier);
    QMessageBox *sheet = nullptr;
    // The sheet is looked up anew on each round, as the modal widget may not exist yet, or may
    // exist but not be shown.
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        sheet = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        return sheet && sheet->isVisible();
    }));
    EXPECT_TRUE(sheet->informativeText().endsWith(QStringLiteral("named: Name")));
    QAbstractButton *goToPage = nullptr;
    // Found by its label, so the order in which the box lists its buttons doesn't matter.
    for (QAbstractButton *button : sheet->buttons())
        if (button->text() == QStringLiteral("Go to Page"))
            goToPage = button;
    ASSERT_NE(goToPage, nullptr);
    QTest::mouseClick(goToPage, Qt::LeftButton);
    // The field sits on the second page, index 1, while the document opened on index 0.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return view->startingPageInView() == 1; }));
    // Go to Page leaves the save undone: the file still has the bytes read before the key press.
    EXPECT_EQ(readAll(path), before);
}

TEST_F(PagesScreen, TheToolbarsShareMenuMailsTheFile)
{
    openShown(false);
    QString record;
    RZPDFDocumentExport::setMailProgram(pagestest::fakeMailProgram(&record));

    auto *toolbar = window->findChild<RZToolbar *>();
    ASSERT_NE(toolbar, nullptr);
    RZToolbarItem *share = toolbar->itemWithIdentifier(RZToolbarItem::shareButtonItemIdentifier());
    ASSERT_NE(share, nullptr);
    // Asks for validation now instead of waiting for the toolbar to get to it; a click on a
    // disabled button would open nothing.
    toolbar->validateItems();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return share->isEnabled(); }));
    QWidget *button = toolbar->widgetForAction(share);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu *menu = nullptr;
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        menu = view->saving().shareMenu();
        return menu && menu->isVisible();
    }));
    // value(0) gives null for an empty menu, which the next check reports, where an index would
    // run past the end.
    QAction *mail = menu->actions().value(0);
    ASSERT_NE(mail, nullptr);
    // An action is no widget of its own, so the click goes to the menu at the middle of the
    // action's place.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(mail).center());
    // Any size will do, as the script moves its list into place only when it is whole.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(record).size() > 0; }));
    EXPECT_EQ(pagestest::linesOf(record),
              (QStringList{QStringLiteral("--attach"), QFileInfo(path).absoluteFilePath()}));
}

TEST_F(PagesScreen, StartAndStopSpeakingFromTheEditMenu)
{
    QStringList spoken;
    // Installed before the window opens, so that the view gets the fake whenever it first asks for
    // a synthesizer.
    RZSpeechSynthesizer::setMaker([&] { return std::make_unique<FakeSpeech>(&spoken); });
    openShown(false);
    clickMenuItem(QStringLiteral("startSpeaking:"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return spoken.size() == 1; }));
    // Nothing is selected, so the page shown is read: the first, "Alpha".
    EXPECT_EQ(spoken[0], QStringLiteral("Alpha"));
    EXPECT_TRUE(view->saving().isSpeaking());
    clickMenuItem(QStringLiteral("stopSpeaking:"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !view->saving().isSpeaking(); }));
}

TEST_F(PagesScreen, SaveKeepsTheTextTypedIntoABoxStillBeingMade)
{
    openShown(false);
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("toolText:")));
    // Goes from page points through view coordinates to widget pixels, which is what QTest's mouse
    // calls take. It uses the first page's place in the view at the time of each call.
    const auto at = [&](const QPointF &pagePoint) {
        const QPointF inView = RZPDFViewGeometry::pageToView(pagePoint, view->viewRectForPageNo(0));
        return view->geometry().viewToWidget(inView).toPoint();
    };
    QTest::mousePress(view, Qt::LeftButton, {}, at({100, 600}));
    // Moves at fifths of the way, from (140, 608) to (260, 632), so the view sees a drag; the
    // release at (300, 640) completes it.
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(view, at(QPointF(100, 600) + QPointF(200, 40) * (i / 5.0)));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at({300, 640}));
    QApplication::processEvents();
    // The focus leaving the view shows that the box's own editor has opened. Keys sent earlier
    // would go to the view, where they are not text.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QApplication::focusWidget() != view; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Kept words"));

    ASSERT_TRUE(enabled(QStringLiteral("saveDocument:")));
    // Nothing closes the editor first: the words have to reach the file by way of Save itself.
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
    bool available = true;
    const QString text = ledrintest::textWithMutool(readAll(path), 1, &available);
    if (!available)
        FAIL() << "mutool is needed";
    EXPECT_TRUE(text.contains(QStringLiteral("Kept words"))) << text.toStdString();
}

TEST_F(PagesScreen, TheFileMenuMailsACopyOrAFlattenedCopy)
{
    openShown(false);
    for (const char *selector : {"mailDocument:", "mailFlattenedDocument:"}) {
        QString record;
        // Each pass gets a script and a record in a new folder, so the wait below cannot be met by
        // what the pass before left behind.
        RZPDFDocumentExport::setMailProgram(pagestest::fakeMailProgram(&record));
        clickMenuItem(QString::fromLatin1(selector));
        ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(record).size() > 0; })) << selector;
        const QStringList arguments = pagestest::linesOf(record);
        ASSERT_EQ(arguments.size(), 2) << selector;
        EXPECT_EQ(arguments[0], QStringLiteral("--attach"));
        // What is mailed may lie in another folder, so only the file name is compared; the
        // recipient sees the document's own name in both cases.
        EXPECT_EQ(QFileInfo(arguments[1]).fileName(), QStringLiteral("Pages.pdf"));
        const QByteArray mailed = readAll(arguments[1]);
        // Starts out false, so the checks on it below pass only when the helper reports that its
        // tool ran.
        bool available = false;
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(mailed, {}, &available)) << selector;
        ASSERT_TRUE(available) << "qpdf is needed";
        EXPECT_TRUE(ledrintest::textWithPoppler(mailed, 2, &available).contains(QStringLiteral("Beta"))) << selector;
        ASSERT_TRUE(available) << "pdftotext is needed";
        // Flattened, the square drawn on page 1 is page content, no annotation.
        const QString annotations = QString::fromUtf8(ledrintest::PdfFixtureBuilder::toolOutput(
            QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("{}"), QStringLiteral("pages/1/Annots")},
            mailed, &available));
        ASSERT_TRUE(available) << "mutool is needed";
        // An annotation kept as an object appears in the page's /Annots as a reference such as "7
        // 0 R". The plain copy must have one and the flattened copy none, so the expected value is
        // true only for "mailDocument:".
        EXPECT_EQ(annotations.contains(QStringLiteral("0 R")), qstrcmp(selector, "mailDocument:") == 0)
            << selector << annotations.toStdString();
    }
}

TEST_F(PagesScreen, TheViewInsertsABlankPageAndCropsAndCopiesToTheSelection)
{
    openShown(false);
    platform::UndoManager *undo = document->undoManager();
    // Looks the page up by index on each call, so after an insertion the same index can mean
    // another page. A page without an engine page gives an empty string.
    const auto text = [&](int page) {
        const RZPDFPage::EnginePage engine = document->pageAtIndex(page)->pdfPage();
        return engine ? engine->pageStringOnly().simplified() : QString();
    };

    // Insert Blank Page from the page's context menu: after the page shown.
    const QPoint onPage = windowtest::pagePixel(view, {300, 300});
    QTest::mouseClick(view, Qt::RightButton, {}, onPage);
    QMenu *menu = nullptr;
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    QAction *blank = nullptr;
    // Found by the selector it sends, so the wording of the menu may change.
    for (QAction *a : menu->actions())
        if (platform::actionSelector(a) == QLatin1String("insertBlankPage:"))
            blank = a;
    ASSERT_TRUE(blank && blank->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(blank).center());
    // The new page takes index 1 and pushes "Beta" from 1 to 2, which the checks below follow; the
    // view moves on to the new page.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->pageCount() == 4; }));
    EXPECT_TRUE(text(1).isEmpty());
    EXPECT_EQ(document->pageAtIndex(1)->bounds().size(), document->pageAtIndex(0)->bounds().size());
    EXPECT_EQ(text(2), QStringLiteral("Beta"));
    EXPECT_EQ(view->startingPageInView(), 1);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Insert Blank Page"));
    undo->undo();
    ASSERT_EQ(document->pageCount(), 3);
    // The steps below measure and drag on the first page, so the view has to be back there.
    view->navigation().gotoPageNoNoFocus(0);

    // A rectangle around "Alpha" with the Select Rectangle tool.
    const QRectF around(60, 680, 200, 70);
    // Brings the rectangle into view first, because the drag is made of pixels in the widget.
    view->scrollRectToVisible(RZPDFViewGeometry::pageToView(around, view->viewRectForPageNo(0)));
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("toolSelectRect:")));
    // From (60, 680) to (260, 750) in page points, around the text that starts at (72, 700).
    windowtest::dragOnPage(view, around.topLeft(), around.bottomRight());
    ASSERT_TRUE(view->selection().hasSelectionRect());
    // As the pointer's pixels gave it.
    const QSize drawn = view->selection().selectionRect().normalized().size().toSize();
    EXPECT_LE((drawn - around.size().toSize()).width(), 2);

    // New Document from Selection: that rectangle of the page, in a window of its own.
    const int before = int(controller.documents().size());
    clickMenuItem(QStringLiteral("newFromSelection:"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return int(controller.documents().size()) == before + 1; }));
    // The count has just grown by one, and the new document is taken from the end of the list.
    auto *made = qobject_cast<RZPDFDocument *>(controller.documents().last());
    ASSERT_TRUE(made && made->pageCount() == 1);
    EXPECT_EQ(made->pageAtIndex(0)->bounds().size().toSize(), drawn);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return windowOf(made) && windowOf(made)->isVisible(); }));
    platform::Error error;
    const std::optional<QByteArray> copied = made->dataOfType(QStringLiteral("application/pdf"), &error);
    ASSERT_TRUE(copied);
    bool available = false;
    EXPECT_TRUE(ledrintest::textWithPoppler(*copied, 1, &available).contains(QStringLiteral("Alpha")));
    ASSERT_TRUE(available) << "pdftotext is needed";
    // The new document's window may have come to the front. Activation is asked for again on each
    // round, as the window system may be slow to grant it and the menu and keys below are meant
    // for this window.
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        window->activateWindow();
        return QApplication::activeWindow() == window;
    }));

    // Crop Document to Selection: every page to the rectangle, one undo step.
    clickMenuItem(QStringLiteral("cropDocumentToSelection:"));
    // Waits on the last page, whose bounds are 612 by 792 until the crop reaches it.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->pageAtIndex(2)->bounds().size() != QSizeF(612, 792); }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(document->pageAtIndex(i)->bounds().size().toSize(), drawn) << i;
    // The square below the rectangle went with the rest of the page.
    EXPECT_TRUE(document->pageAtIndex(0)->imprints().empty());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Crop Document to Selection"));
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
    const QByteArray cropped = readAll(path);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(cropped));
    EXPECT_TRUE(ledrintest::textWithPoppler(cropped, 3).contains(QStringLiteral("Gamma")));
    // Poppler's pixels round the page's size up.
    const QSize rendered = ledrintest::renderWithPoppler(cropped, 2).size();
    // Compares pixels with points directly, one to one, and lets each side differ by one.
    EXPECT_TRUE(qAbs(rendered.width() - drawn.width()) <= 1 && qAbs(rendered.height() - drawn.height()) <= 1);
    undo->undo();
    // A single undo brings back all that the crop took: the full size of another page and the
    // square annotation on the first.
    EXPECT_EQ(document->pageAtIndex(1)->bounds().size(), QSizeF(612, 792));
    EXPECT_EQ(document->pageAtIndex(0)->imprints().size(), 1u);
}

} // namespace
