// Convert to Watermark in a document window, driven with the mouse and the
// keyboard: a clicked text object becomes a 30 % watermark on the odd pages
// of 2 to 5 as other readers draw and read the saved file, the replace
// alert guards pages that carry one, and one Undo puts object and pages back.
#include "app/RZPDFDocumentWindow.h"
#include "decorations/RZPageRangeViewController.h"
#include "decorations_xvfb/SubmenuClick.h"
#include "edits/EditsTestSupport.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFHeaderFooterStamping.h"
#include "model/edits/RZPDFPaginationArtifacts.h"
#include "model/edits/RZPDFWatermarkConversion.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/Alert.h"
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"
#include "platformwindow/CommandDispatcher.h"
#include "platformwindow/Sheet.h"
#include "platform/UndoManager.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "window/WindowTestSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Holds the document, window and view that openAtActualSize fills in, and the steps the tests
// share. The helpers use these members, so a test has to open its file before calling them.
struct WatermarkScreen : windowtest::WithApplication {
    RZPDFDocument *document = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    RZPDFDocDisplay *view = nullptr;
    QString path;
    // Member initialisers run before the constructor's body, so this keeps the responder that was
    // set before the body replaces it.
    platform::Sheet::Responder sheets = platform::Sheet::responder();

    // With an empty responder the sheets come up in the window, where the tests click and type in
    // them.
    WatermarkScreen() { platform::Sheet::setResponder({}); }
    // The responder is shared by the whole process; without putting it back, later tests would run
    // with the empty one.
    ~WatermarkScreen() override
    {
        platform::Sheet::setResponder(sheets);
        for (platform::Document *d : controller.documents())
            d->updateChangeCount(platform::Document::ChangeCleared);
    }

    // The rectangle is in page space with y up, so topLeft() is its lower edge. The object goes in
    // behind the last imprint of the page. It is returned so that tests can later ask for this
    // very object by identity.
    RZPDFImprintPtr placeText(int pageIndex, const QString &text, const QRectF &rect)
    {
        QTextDocument storage(text);
        storage.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 24));
        const RZPDFPagePtr page = document->pageAtIndex(pageIndex);
        auto object = RZPDFTextImprint::imprintWithTextStorage(&storage, page.get());
        object->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
        page->insertImprint(object, int(page->imprints().size()));
        view->update();
        return object;
    }

    // Tools > Watermarks, Headers and Footers > the item, with the mouse.
    void chooseFromWatermarksMenu(const QString &selector)
    {
        decorationstest::chooseFromSubmenu(window, QStringLiteral("Tools"), selector);
    }

    // Validates first, because the enabled state held by the action may date from before the last
    // edit. A missing item counts as disabled, yet the EXPECT has already failed the test, so
    // EXPECT_FALSE(enabled(...)) cannot pass by mistake.
    bool enabled(const QString &selector)
    {
        QAction *item = windowtest::menuItem(window, selector);
        EXPECT_NE(item, nullptr) << selector.toStdString();
        if (!item)
            return false;
        platform::CommandDispatcher::instance().validate(item, window);
        return item->isEnabled();
    }

    // `page` counts from 0, unlike the page numbers given to the other readers.
    bool carries(const QByteArray &subtype, int page)
    {
        return RZPDFPaginationArtifacts(*document).hasArtifacts(subtype, {page});
    }

    // Polls until a visible sheet is also the active window, since keys are sent to it next.
    // Sheets that are hidden are passed over. The outcome of the wait is not reported: the result
    // is null when no sheet appeared, and callers have to check for that.
    RZPageRangeViewController *shownSheet()
    {
        RZPageRangeViewController *sheet = nullptr;
        ledrintest::waitUntil([&] {
            for (auto *found : window->findChildren<RZPageRangeViewController *>())
                if (found->isVisible())
                    sheet = found;
            return sheet && QTest::qWaitForWindowActive(sheet, 50);
        });
        return sheet;
    }

    // Replaces the content of a field of the sheet. A spin box may hand the focus to the line edit
    // inside it, hence the look at its descendants. The final Tab leaves the field, so that the
    // typed value is taken over.
    static void retype(QWidget *sheet, QWidget *field, const QString &text)
    {
        windowtest::clicks(field, field->rect().center(), 1);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClick(sheet->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        windowtest::typeKeys(sheet, text);
        QTest::keyClick(sheet->windowHandle(), Qt::Key_Tab);
    }

    // Opens the pop-up with a click and walks to the item with the keys.
    static void pick(QComboBox *combo, int index)
    {
        windowtest::clicks(combo, combo->rect().center(), 1);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return combo->view()->isVisible(); }));
        QWidget *popup = combo->view();
        // The keys move relative to the current item: from 0 to 2 takes two Downs, from 2 to 0 two
        // Ups, and an equal index needs only Return.
        const int steps = index - combo->currentIndex();
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(popup, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(popup, Qt::Key_Return);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !combo->view()->isVisible(); }));
        // Key steps pass over items that cannot be selected, so the index reached is checked and
        // not assumed.
        EXPECT_EQ(combo->currentIndex(), index);
    }

    // The odd pages of 2 to 5 at 30 %, chosen in the sheet.
    void chooseOddPagesOfTwoToFiveAtThirtyPercent()
    {
        RZPageRangeViewController *sheet = shownSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Convert to Watermark"));
        // Clicks 8 pixels from the left edge, on the round indicator; the middle of a wide button
        // can lie beyond its label, where a click does nothing.
        windowtest::clicks(sheet->fromButton(), QPoint(8, sheet->fromButton()->height() / 2), 1);
        ASSERT_TRUE(sheet->fromButton()->isChecked());
        retype(sheet, sheet->toPageTextField(), QStringLiteral("5"));
        retype(sheet, sheet->fromPageTextField(), QStringLiteral("2"));
        pick(sheet->applyToPopUpButton(), RZPageRangeViewController::oddPage);
        // The opacity is looked up by the value stored with the item, so its place in the list may
        // change.
        pick(sheet->opacityPopUpButton(), sheet->opacityPopUpButton()->findData(30));
        // The range 2 to 5 holds the odd pages 3 and 5, which are the indexes 2 and 4.
        EXPECT_EQ(sheet->selectedPageIndexes(), (std::vector<int>{2, 4}));
        QPushButton *apply = sheet->applyButton();
        // Returns right after the click. The conversion, or the alert before it, is for the caller
        // to wait for.
        windowtest::clicks(apply, apply->rect().center(), 1);
    }

    // The selector serves only to wait until the command is enabled; what is sent is Ctrl with
    // `key`, so the two have to belong together. The window is activated and the view focused
    // first, because a sheet or menu may have had the keys.
    void pressKey(const QString &selector, Qt::Key key)
    {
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

    // Saves over the file at `path`, so the test must have opened its document from there. The
    // bytes are read only after the edited flag has dropped.
    QByteArray savedFile()
    {
        pressKey(QStringLiteral("saveDocument:"), Qt::Key_S);
        EXPECT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

// Asks by identity: an equal copy of the object does not count. The index is negative when the
// page does not hold it.
bool onItsPage(RZPDFDocument &document, int index, const RZPDFImprintPtr &object)
{
    return document.pageAtIndex(index)->indexOfImprint(object.get()) >= 0;
}

// The darkest grey drawn in a rectangle of pixels (one a point, y down).
int darkest(const QImage &image, const QRect &area)
{
    // White is 255, so an area without any drawing returns 255. bottom() and right() of a QRect
    // are the last pixels inside it, which is why the loops include them.
    int least = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            least = std::min(least, qGray(image.pixel(x, y)));
    return least;
}

TEST_F(WatermarkScreen, AClickedTextObjectBecomesAThirtyPercentWatermarkOnTheOddPagesOfTwoToFive)
{
    path = windowtest::writeFile(editstest::numberedPages(10), QStringLiteral("Watermark.pdf"));
    ASSERT_TRUE(openAtActualSize(path, QRectF(50, 250, 500, 200), &document, &view, &window));
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("toolEdit:"), 1000));
    const RZPDFImprintPtr text = placeText(0, QStringLiteral("CONFIDENTIAL"), QRectF(100, 300, 400, 40));
    editstest::endOfEvent();
    // Drops the step that placed the text. From here canUndo() turns true only through the
    // conversion, and one undo must make it false again.
    document->undoManager()->removeAllActions();
    std::vector<QByteArray> before;
    for (int i = 0; i < 10; ++i)
        before.push_back(editstest::contentFingerprint(*document, i));

    view->setFocus();
    // The point (200, 320) lies in the object's rectangle, x 100 to 500 and y 300 to 340.
    QTest::mouseClick(view, Qt::LeftButton, {}, windowtest::pagePixel(view, QPointF(200, 320)));
    ASSERT_EQ(view->selection().selection(), RZPDFImprintList{text});
    chooseFromWatermarksMenu(QStringLiteral("convertToWatermark:"));
    chooseOddPagesOfTwoToFiveAtThirtyPercent();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->undoManager()->canUndo(); }));
    // The object leaves the first page even though that page is not among those marked.
    EXPECT_FALSE(onItsPage(*document, 0, text));

    const QByteArray pdf = savedFile();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf));
    for (int page = 1; page <= 10; ++page) {
        // The indexes 2 and 4 from the sheet, counted from 1 as the other readers do.
        const bool marked = page == 3 || page == 5;
        const QString read = ledrintest::textWithPoppler(pdf, page).simplified();
        EXPECT_EQ(read.contains(QStringLiteral("CONFIDENTIAL")), marked) << page << read.toStdString();
        EXPECT_TRUE(read.contains(QStringLiteral("Page %1").arg(page))) << page;
        bool available = false;
        const QImage image = ledrintest::renderWithMutool(pdf, page, &available);
        ASSERT_TRUE(available) << "mutool is needed";
        // Black text at 30 %: its darkest pixels are a light grey (the
        // object stood from 300 to 340 points above the bottom edge).
        const int least = darkest(image, QRect(100, 792 - 340, 400, 40));
        if (marked) {
            // Black at 30 % over white comes to about 255 × 0.7 = 178. The bounds leave room for
            // smoothed edges and still rule out opaque text, which would be near 0.
            EXPECT_GT(least, 150) << page;
            EXPECT_LT(least, 230) << page;
        } else {
            // Pure white is required, on page 1 too, where it shows that the original text is no
            // longer drawn.
            EXPECT_EQ(least, 255) << page;
        }
    }

    // One Undo, with its key, puts the object and every page back.
    pressKey(QStringLiteral("undo:"), Qt::Key_Z);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->undoManager()->canUndo(); }));
    // The very object placed at the start has to return, not a new one like it.
    EXPECT_TRUE(onItsPage(*document, 0, text));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(editstest::contentFingerprint(*document, i), before[size_t(i)]) << i + 1;
}

TEST_F(WatermarkScreen, PagesWithAWatermarkAskFirstCancelKeepsThemAndContinueReplaces)
{
    path = windowtest::writeFile(editstest::numberedPages(6), QStringLiteral("Replace.pdf"));
    ASSERT_TRUE(openAtActualSize(path, QRectF(50, 250, 500, 200), &document, &view, &window));
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("toolEdit:"), 1000));
    const RZPDFImprintPtr draft = placeText(0, QStringLiteral("DRAFT"), QRectF(100, 300, 300, 40));
    view->setFocus();
    QTest::mouseClick(view, Qt::LeftButton, {}, windowtest::pagePixel(view, QPointF(150, 320)));
    ASSERT_EQ(view->selection().selection(), RZPDFImprintList{draft});
    chooseFromWatermarksMenu(QStringLiteral("convertToWatermark:"));
    chooseOddPagesOfTwoToFiveAtThirtyPercent();
    // The draft leaving its page is the sign that the first conversion is done; these pages had no
    // watermark before it.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !onItsPage(*document, 0, draft); }));

    const RZPDFImprintPtr finalMark = placeText(0, QStringLiteral("FINAL"), QRectF(100, 300, 300, 40));
    // Taken with FINAL already placed, so that after Cancel the pages can be compared with the
    // state right before the question.
    std::vector<QByteArray> marked;
    for (int i = 0; i < 6; ++i)
        marked.push_back(editstest::contentFingerprint(*document, i));
    // The responders write into this list by reference, so it has to outlive both rounds.
    std::vector<platform::Alert> asked;
    // The numbers are positions in the alert's buttons: 1 is Cancel, 0 is Continue. Cancel has to
    // come first, since Continue takes FINAL off the page and there would be nothing left to
    // click.
    for (const int button : {1, 0}) {
        platform::Alert::setResponder([&asked, button](const platform::Alert &alert) {
            asked.push_back(alert);
            return button;
        });
        QTest::mouseClick(view, Qt::LeftButton, {}, windowtest::pagePixel(view, QPointF(150, 320)));
        ASSERT_EQ(view->selection().selection(), RZPDFImprintList{finalMark});
        chooseFromWatermarksMenu(QStringLiteral("convertToWatermark:"));
        chooseOddPagesOfTwoToFiveAtThirtyPercent();
        // The exact count shows that each conversion asked once, not merely that some alert came.
        ASSERT_TRUE(ledrintest::waitUntil([&] { return asked.size() == (button == 1 ? 1u : 2u); }));
        EXPECT_EQ(asked.back().messageText, QStringLiteral("Existing watermarks detected"));
        EXPECT_EQ(asked.back().buttons, (QStringList{QStringLiteral("Continue"), QStringLiteral("Cancel")}));
        if (button == 1) {
            // Cancel: nothing changed.
            EXPECT_TRUE(onItsPage(*document, 0, finalMark));
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(editstest::contentFingerprint(*document, i), marked[size_t(i)]) << i + 1;
        }
    }
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !onItsPage(*document, 0, finalMark); }));
    const QByteArray pdf = savedFile();
    // Both marked pages must have FINAL alone; finding DRAFT as well would mean the new watermark
    // was added on top of the old one.
    for (int page : {3, 5}) {
        const QString read = ledrintest::textWithPoppler(pdf, page).simplified();
        EXPECT_TRUE(read.contains(QStringLiteral("FINAL"))) << page;
        EXPECT_FALSE(read.contains(QStringLiteral("DRAFT"))) << page;
    }
}

TEST_F(WatermarkScreen, TheRemovalCommandsTakeTheirKindOffTheEditingPageOrEveryPage)
{
    path = windowtest::writeFile(editstest::numberedPages(4), QStringLiteral("Remove.pdf"));
    ASSERT_TRUE(openAtActualSize(path, QRectF(50, 250, 500, 200), &document, &view, &window));
    RZHeaderFooterSettings header;
    // Position 0 makes this a header. Its pages run from 1 to 4, while the watermark below takes
    // indexes, so {0, 1} are pages 1 and 2.
    header.position = 0;
    header.centerText = QStringLiteral("Minutes");
    header.fromPage = 1;
    header.toPage = 4;
    ASSERT_TRUE(RZPDFHeaderFooterStamping(*document).addHeaderOrFooterWithSettings(header));
    ASSERT_TRUE(RZPDFWatermarkConversion(*document).convertToWatermark(
        placeText(0, QStringLiteral("DRAFT"), QRectF(100, 300, 300, 40)), {0, 1}, 0.5, 0));
    editstest::endOfEvent();
    // Leaves only the two removals to undo, which the last step of the test depends on.
    document->undoManager()->removeAllActions();
    // removeWatermark: works on the editing page here, so the checks below hold only if that is
    // the first page.
    ASSERT_EQ(view->editingPage(), document->pageAtIndex(0));

    // Four pages are looked at: the editing page has a watermark and a
    // header, no page has a footer.
    EXPECT_TRUE(enabled(QStringLiteral("removeWatermark:")));
    EXPECT_FALSE(enabled(QStringLiteral("removePageFooter:")));
    EXPECT_FALSE(enabled(QStringLiteral("removeDocumentFooter:")));
    chooseFromWatermarksMenu(QStringLiteral("removeWatermark:"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !carries("Watermark", 0); }));
    EXPECT_TRUE(carries("Watermark", 1));
    // The second page still has its watermark, yet the command is disabled: it goes by the editing
    // page alone.
    EXPECT_FALSE(enabled(QStringLiteral("removeWatermark:")));

    chooseFromWatermarksMenu(QStringLiteral("removeDocumentHeader:"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !carries("Header", 0); }));
    // The wait above looked at the first page only; the removal has to have reached all four.
    for (int page = 0; page < 4; ++page)
        EXPECT_FALSE(carries("Header", page)) << page;
    EXPECT_TRUE(carries("Watermark", 1));
    EXPECT_FALSE(enabled(QStringLiteral("removePageHeader:")));
    EXPECT_FALSE(enabled(QStringLiteral("removeDocumentHeader:")));

    const QByteArray pdf = savedFile();
    for (int page = 1; page <= 4; ++page) {
        const QString read = ledrintest::textWithPoppler(pdf, page).simplified();
        EXPECT_FALSE(read.contains(QStringLiteral("Minutes"))) << page;
        EXPECT_EQ(read.contains(QStringLiteral("DRAFT")), page == 2) << page;
    }
    // Each removal is one undo step.
    pressKey(QStringLiteral("undo:"), Qt::Key_Z);
    // One undo brings the header back, even on the last page, while the watermark removed before
    // it stays away. So the two removals were separate steps.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return carries("Header", 3); }));
    EXPECT_FALSE(carries("Watermark", 0));
}

TEST_F(WatermarkScreen, WithTheThumbnailsInFrontTheirPickedPagesLoseTheirWatermarks)
{
    path = windowtest::writeFile(editstest::numberedPages(4), QStringLiteral("Picked.pdf"));
    ASSERT_TRUE(openAtActualSize(path, QRectF(50, 250, 500, 200), &document, &view, &window));
    ASSERT_TRUE(RZPDFWatermarkConversion(*document).convertToWatermark(
        placeText(0, QStringLiteral("DRAFT"), QRectF(100, 300, 300, 40)), {0, 1, 2, 3}, 0.5, 0));
    RZPDFThumbDisplay *thumbs = window->findChild<RZPDFThumbDisplay *>();
    ASSERT_NE(thumbs, nullptr);
    // Clicks are aimed with rectForPage(), so the thumbnails must be laid out as far as the last
    // page before the first click.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return thumbs->isVisible() && !thumbs->rectForPage(3).isNull(); }));
    // The plain click picks index 1 alone, and the click with Ctrl adds index 3 to it.
    for (const auto &[page, keys] : {std::pair{1, Qt::KeyboardModifiers()}, std::pair{3, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        thumbs->scrollPageToVisible(page);
        QTest::mouseClick(thumbs, Qt::LeftButton, keys, thumbs->rectForPage(page).center().toPoint());
    }
    ASSERT_EQ(thumbs->pageSelection().selectedIndexes(), (std::vector<int>{1, 3}));
    // The focus is what puts the thumbnails in front: the command is then expected to act on the
    // picked pages instead of the editing page.
    ASSERT_TRUE(thumbs->hasFocus());
    chooseFromWatermarksMenu(QStringLiteral("removeWatermark:"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !carries("Watermark", 3); }));
    EXPECT_FALSE(carries("Watermark", 1));
    // Index 0 was not picked and must keep its watermark, as must index 2 between the picked
    // pages, so the selection is not treated as a range.
    EXPECT_TRUE(carries("Watermark", 0));
    EXPECT_TRUE(carries("Watermark", 2));
}

} // namespace
