// The editing bar of a real document window, clicked as a user does: the
// group chooser and the tool memory, locking a tool, the fine selection of
// the select button, the colour popover, opacity, dash and width reaching
// a drawn rectangle and the saved file, the per-tool defaults kept for the
// next run, the highlight colours and keys on a text selection, and the
// bar drawn sharp at both screen scales.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "foundation/KWPreferencesManager.h"
#include "app/RZPDFDocumentWindowController.h"
#include "inspector/RZColorInspectorButton.h"
#include "inspector/RZColorPicker.h"
#include "inspector/RZColorPickerTabViewController.h"
#include "inspector/RZColorPickerViewController.h"
#include "inspector/RZEditingBar.h"
#include "inspector/RZEditingBarContextButtons.h"
#include "inspector/RZEditingBarSeparator.h"
#include "inspector/RZEditingBarViewController.h"
#include "widgets/RZFunctionButtonCell.h"
#include "inspector/RZHighlightPopUpButton.h"
#include "widgets/RZMatrix.h"
#include "inspector/RZOpacityPickerViewController.h"
#include "inspector/RZStrokeStylePopUpButton.h"
#include "inspector/RZStrokeWidthPopUpButton.h"
#include "inspector/RZToolsPanel.h"
#include "model/imprints/RZPDFAnnotationFileAttachment.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationMarkup.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "platform/ActionInfo.h"
#include "platform/UserDefaults.h"
#include "render/RZPDFViewGeometry.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

using windowtest::choose;

// Adds the editing bar to an open document window and turns tool tags into real mouse events.
// `bar` stays null when the window or its controller did not come up, and the helpers use it
// unchecked, so a test asserts it before its first click.
struct Session : windowtest::ScreenSession {
    RZEditingBar *bar = nullptr;

    int state() const { return view->toolPalette().paletteState(); }
    RZFunctionButtonCell *cell(int tag) const { return bar->buttonForPaletteState(tag); }
    void clickCell(int tag) const
    {
        // The event goes to the cell itself, and the pending events are run afterwards so that the
        // caller can read the new tool state straight away.
        QTest::mouseClick(cell(tag), Qt::LeftButton);
        QApplication::processEvents();
    }
    void doubleClickCell(int tag) const { windowtest::doubleClick(cell(tag), cell(tag)->rect().center()); }
    void clickSegment(int tag) const
    {
        QTest::mouseClick(bar->toolsSegmentedControl()->button(tag), Qt::LeftButton);
        QApplication::processEvents();
    }
    void drag(const QPointF &from, const QPointF &to) const { windowtest::dragOnPage(view, from, to); }
};

// Opens the button's menu as a click (at `at`, else the middle) does and
// clicks the item `pick` finds; false when the menu or the item did not show.
bool chooseFromPopUp(QToolButton *button, const std::function<bool(QAction *)> &pick, QPoint at = {})
{
    bool clicked = false;
    // The timer is armed before the click because a button that runs its menu in a nested event
    // loop does not return from the click until the menu has closed. The choice therefore has to
    // be made from inside that loop.
    QTimer::singleShot(150, button, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The first item that satisfies `pick` wins. Separators are passed over so that a
        // predicate reading an item's data is not asked about them.
        for (QAction *item : menu->actions())
            if (!item->isSeparator() && pick(item)) {
                // The item is clicked at its place in the menu instead of being triggered
                // directly, so the menu's own mouse handling and closing are part of what is
                // tested.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
                clicked = true;
                return;
            }
        // Without a match the menu has to be closed here, or the click that opened it could stay
        // in the menu's loop.
        menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    return clicked;
}

// Returns null both when no popup of this type is active after the click and when it is not
// exposed within the time limit. Unlike the menus above, the popover is read after the click has
// returned, so its opening must not block.
RZColorPickerTabViewController *openPopover(RZColorInspectorButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    auto *popover = qobject_cast<RZColorPickerTabViewController *>(QApplication::activePopupWidget());
    if (popover && !QTest::qWaitForWindowExposed(popover, ledrintest::hangBoundMs))
        return nullptr;
    return popover;
}

// The position of the identifier in tabIdentifiers() is used as the index in the tab bar, so the
// two must keep the same order. A failed assertion ends only this helper and marks the test as
// failed; the caller goes on.
void clickTab(RZColorPickerTabViewController *popover, const QString &identifier)
{
    auto *tabs = popover->findChild<QTabBar *>();
    const int index = int(popover->tabIdentifiers().indexOf(identifier));
    ASSERT_GE(index, 0);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    QApplication::processEvents();
}

// A popover may be hidden or deleted when it closes. The QPointer turns null on deletion, so
// either outcome ends the wait without touching a dead widget.
void waitClosed(QWidget *popover)
{
    QPointer<QWidget> alive(popover);
    EXPECT_TRUE(ledrintest::waitUntil([&] { return !alive || !alive->isVisible(); }));
}

// Gives each test its own session on a fresh document, with the stored tool defaults cleared
// beforehand. Tests share the process-wide defaults object, so they would otherwise see one
// another's styles.
struct EditingBarScreenTest : windowtest::WithApplication {
    Session openSession(const QByteArray &pdf = windowtest::numberedPages(1, QSizeF(612, 792)))
    {
        Session s;
        // On failure the session goes back with a null bar, which is what the ASSERT_TRUE(s.bar)
        // at the start of the tests catches.
        if (!s.openPdf(*this, pdf, QStringLiteral("Bar.pdf"), QRectF(50, 50, 500, 500)))
            return s;
        auto *controller = s.window->findChild<RZPDFDocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly);
        s.bar = controller ? controller->editingBarViewController()->editingBar() : nullptr;
        return s;
    }
    // The per-tool keys these tests change, back to their registered values.
    void SetUp() override
    {
        // The style test leaves values such as a width of 2.5 for tool 100 in the shared store.
        // Without this removal the result of a later test would depend on the order in which the
        // tests run.
        auto &defaults = platform::UserDefaults::standardUserDefaults();
        for (const char *key : {"100-strokeColor", "100-fillColor", "100-strokeWidth", "100-patternArray",
                                "5-strokeColor-5001", "colorPickerTabViewItemIndex"})
            defaults.removeObject(QString::fromLatin1(key));
    }
};

// One continuous walk through the bar: each step starts from the tool, group and lock left by the
// step before, so steps cannot be moved or dropped without working out the later expectations
// again.
TEST_F(EditingBarScreenTest, GroupChooserToolMemoryLockAndFineSelection)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    using Palette = RZPDFDocDisplayPalette;
    // As it opens: the text group, the text selection tool lit.
    EXPECT_TRUE(s.bar->toolsSegmentedControl()->button(2)->isChecked());
    // shownToolState() gives the group on show, while state() gives the tool in use. Here the
    // group is 2 and the lit tool is 3.
    EXPECT_EQ(s.bar->shownToolState(), 2);
    EXPECT_TRUE(s.cell(3)->isChecked());

    // Choosing a group also chooses a tool in it: segment 3 makes Polygon current, lights cell 98
    // and puts out cell 3.
    s.clickSegment(3);
    EXPECT_EQ(s.state(), Palette::Polygon);
    EXPECT_TRUE(s.cell(98)->isChecked());
    EXPECT_FALSE(s.cell(3)->isChecked());
    s.clickSegment(4);
    EXPECT_EQ(s.state(), Palette::FormTextField);
    EXPECT_EQ(s.bar->shownToolState(), 4);

    // Text box, then scribble: the text box is what the group remembers,
    // and a selection tool in between changes nothing of it.
    s.clickSegment(2);
    // The group has no drawing tool to go back to yet, so its segment gives the text box and not
    // the selection tool that was lit at the start.
    EXPECT_EQ(s.state(), Palette::TextBox);
    s.clickCell(99);
    EXPECT_EQ(s.state(), Palette::Scribble);
    s.clickCell(1);
    EXPECT_EQ(s.state(), Palette::SelectObjects);
    EXPECT_EQ(s.bar->shownToolState(), 2);
    // Group 2 is already on show here, with a selection tool current. The click brings back
    // TextBox although Scribble was the drawing tool used last.
    s.clickSegment(2);
    EXPECT_EQ(s.state(), Palette::TextBox);
    // Leaving the group by its segment remembers the tool it had.
    s.clickCell(99);
    // This time Scribble itself is current when another group is chosen, so it replaces TextBox as
    // the remembered tool and the return to group 2 gives Scribble.
    s.clickSegment(3);
    s.clickSegment(2);
    EXPECT_EQ(s.state(), Palette::Scribble);

    // The menu moves the bar as a click does.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolShapeItem:"), 101));
    EXPECT_EQ(s.bar->shownToolState(), 3);
    EXPECT_TRUE(s.cell(101)->isChecked());
    EXPECT_TRUE(s.bar->toolsSegmentedControl()->button(3)->isChecked());

    // A double click locks a drawing tool: it stays after an object.
    s.doubleClickCell(100);
    EXPECT_EQ(s.state(), Palette::ShapeRectangle);
    EXPECT_TRUE(s.bar->isLocked());
    EXPECT_EQ(s.view->toolPalette().editingBarLockedTool(), Palette::ShapeRectangle);
    // The drag draws a rectangle 100 by 60. The check after it matters because an unlocked tool
    // can fall back to selection at this point, as the single click further down shows.
    s.drag({100, 100}, {200, 160});
    EXPECT_EQ(s.state(), Palette::ShapeRectangle);
    // Choosing another tool is what releases the lock; the palette then reports 0 for its locked
    // tool.
    s.clickCell(1);
    EXPECT_FALSE(s.bar->isLocked());
    EXPECT_EQ(s.view->toolPalette().editingBarLockedTool(), 0);
    // With "keep tools selected" off a single click does not lock: the
    // tool goes back to selection after one object.
    KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    preferences->setKeepToolsSelected(false);
    // The preferences object is shared, so the guard switches the setting back on when the scope
    // ends, also when an assertion leaves the test early.
    const auto restore = qScopeGuard([&] { preferences->setKeepToolsSelected(true); });
    s.clickCell(100);
    s.drag({300, 100}, {400, 160});
    EXPECT_EQ(s.state(), Palette::SelectObjects);

    // A double click on the select tool gives the fine selection, shown on
    // the same button.
    s.doubleClickCell(1);
    // Two tools share cell 1. The palette state tells them apart, and the cell shows the finer one
    // by its second state, which goes off as soon as a different tool is chosen.
    EXPECT_EQ(s.state(), Palette::SelectFine);
    EXPECT_TRUE(s.cell(1)->isChecked());
    EXPECT_TRUE(s.cell(1)->isSecondStateActive());
    s.clickCell(3);
    EXPECT_FALSE(s.cell(1)->isSecondStateActive());
}

// Follows one style through four stations: the bar's controls, the drawn object, the file read
// back, and the stored defaults. Colours are compared by palette index and alpha apart, since the
// opacity step changes the alpha while the index has to stay 22.
TEST_F(EditingBarScreenTest, StyleChosenOnTheBarReachesTheSavedRectangleAndTheNextRun)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    s.clickSegment(3);
    s.clickCell(100);
    // All that follows depends on tool 100 being current: the choices are stored under keys that
    // begin with its number, and the drag further down must draw a rectangle.
    ASSERT_EQ(s.state(), 100);

    // Stroke colour from the popover.
    const RZColorPicker &palette = RZColorPicker::sharedColorPicker();
    const qsizetype blueIndex = 22;
    const QColor blue = palette.colorAtIndex(blueIndex).value<QColor>();
    // A palette entry that holds no colour would convert to an invalid QColor, and the later
    // comparisons would then say nothing about the chosen blue.
    ASSERT_TRUE(blue.isValid());
    RZColorPickerTabViewController *popover = openPopover(s.bar->colorInspectorButton());
    ASSERT_TRUE(popover);
    EXPECT_FALSE(popover->tabIdentifiers().contains(QStringLiteral("textColor")));
    clickTab(popover, QStringLiteral("strokeColor"));
    QTest::mouseClick(popover->picker(QStringLiteral("strokeColor"))->colorButton(blueIndex), Qt::LeftButton);
    // The choice closes the popover by itself. The wait keeps the next openPopover from finding
    // this one still active.
    waitClosed(popover);
    EXPECT_EQ(palette.indexOfColor(s.bar->colorInspectorButton()->strokeColor()), blueIndex);

    // Opacity 60: the tab opens where it was left.
    popover = openPopover(s.bar->colorInspectorButton());
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->tabIdentifiers().at(popover->selectedTabIndex()), QStringLiteral("strokeColor"));
    clickTab(popover, QStringLiteral("opacity"));
    // picker() returns a common base type, and this cast is not checked at run time. It holds only
    // as long as the "opacity" identifier belongs to an opacity picker.
    auto *opacity = static_cast<RZOpacityPickerViewController *>(popover->picker(QStringLiteral("opacity")));
    QTest::mouseClick(opacity->opacityButton(60), Qt::LeftButton);
    waitClosed(popover);
    // Opacity is kept as the alpha of the stroke colour: 60 percent reads as 0.6. The tolerance
    // leaves room for rounding in the colour's integer channels.
    EXPECT_NEAR(s.bar->colorInspectorButton()->strokeColor().alphaF(), 0.6, 0.01);

    // Dashes, then a custom width from the sheet, which refuses letters.
    ASSERT_TRUE(chooseFromPopUp(s.bar->strokeStylePopup(), [](QAction *a) { return a->data().toInt() == 4; }));
    EXPECT_EQ(s.bar->strokeStylePopup()->selectedStyle(), 4);
    // Item 6 sets no width itself but opens the sheet for a custom one, so the dialog is looked up
    // only after the menu has closed.
    ASSERT_TRUE(chooseFromPopUp(s.bar->strokeWidthPopup(), [](QAction *a) { return a->data().toInt() == 6; }));
    auto *sheet = s.window->findChild<QDialog *>(QStringLiteral("customWidthSheet"));
    ASSERT_TRUE(sheet);
    auto *field = sheet->findChild<QDoubleSpinBox *>();
    ASSERT_TRUE(field);
    auto *text = field->findChild<QLineEdit *>();
    ASSERT_TRUE(text);
    // Selecting the old text makes the typed keys replace it. Of "x2.5y" the field refuses the two
    // letters and keeps 2.5.
    text->selectAll();
    QTest::keyClicks(field, QStringLiteral("x2.5y"));
    EXPECT_DOUBLE_EQ(field->value(), 2.5);
    QTest::mouseClick(sheet->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(s.bar->strokeWidthPopup()->strokeWidthF(), 2.5f);
    // The title shows only the whole part of the width, so 2.5 reads as "2" while strokeWidthF()
    // keeps the fraction.
    EXPECT_EQ(s.bar->strokeWidthPopup()->text(), QStringLiteral("2"));

    // The new object takes its colour, opacity, dashes and width from the choices above; nothing
    // is set on it directly.
    s.drag({100, 300}, {300, 420});
    const RZPDFImprintList objects = s.document->pageAtIndex(0)->imprints();
    // Has to be an assertion that stops the test, because front() on an empty list is undefined.
    ASSERT_EQ(objects.size(), 1u);
    const auto *made = dynamic_cast<RZPDFStrokeImprint *>(objects.front().get());
    ASSERT_TRUE(made);
    EXPECT_EQ(palette.indexOfColor(made->color()), blueIndex);
    EXPECT_NEAR(made->color().alphaF(), 0.6, 0.01);
    EXPECT_FLOAT_EQ(made->strokeWidthF(), 2.5f);
    // The pattern is optional. Comparing with a filled optional makes a missing pattern fail as
    // well as a different one.
    EXPECT_EQ(made->patternArray(), std::optional<QVariantList>(QVariantList{7.0, 2.0, 0.0, 0.0}));

    // Saved, checked by another reader, reopened with the same style.
    const QDateTime written = QFileInfo(s.path).lastModified();
    ASSERT_TRUE(choose(s.window, QStringLiteral("saveDocument:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(s.path).lastModified() != written; }));
    // The document is closed and its pending deletions are run before the file is opened again, so
    // the style checked below comes from the file. From here on only the session's path is used;
    // `made` and the session's document and view are finished with.
    s.document->close();
    windowtest::flushDeletes();
    QFile file(s.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    bool available = false;
    QString report;
    // `available` separates a missing checking tool from a file that the tool rejects, so the two
    // failures give different messages.
    const bool checked = ledrintest::PdfFixtureBuilder::qpdfCheck(file.readAll(), {}, &available, &report);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(checked) << report.toStdString();
    RZPDFDocument *again = open(s.path);
    ASSERT_TRUE(again && placedView(again));
    const RZPDFImprintList back = again->pageAtIndex(0)->imprints();
    ASSERT_EQ(back.size(), 1u);
    const auto *read = dynamic_cast<RZPDFStrokeImprint *>(back.front().get());
    ASSERT_TRUE(read);
    EXPECT_EQ(palette.indexOfColor(read->color()), blueIndex);
    EXPECT_NEAR(read->color().alphaF(), 0.6, 0.01);
    EXPECT_FLOAT_EQ(read->strokeWidthF(), 2.5f);
    EXPECT_EQ(read->patternArray(), std::optional<QVariantList>(QVariantList{7.0, 2.0, 0.0, 0.0}));

    // The rectangle tool's defaults are in the store under its keys, for
    // the next run.
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    // The values must be written out before the second store is created. That store has the same
    // suite name but is an object of its own, so it shows what a new process would read and not
    // what the shared object holds in memory.
    ASSERT_TRUE(defaults.synchronize());
    platform::UserDefaults nextRun(defaults.suiteName());
    EXPECT_EQ(nextRun.doubleForKey(QStringLiteral("100-strokeWidth")), 2.5);
    EXPECT_EQ(nextRun.stringForKey(QStringLiteral("100-patternArray")), QStringLiteral("7,2,0,0"));
    // A stored colour is text in braces, such as "{0, 0, 1, 0.5}". Only its opening is checked,
    // since the exact digits depend on the palette.
    EXPECT_TRUE(nextRun.stringForKey(QStringLiteral("100-strokeColor")).startsWith(u'{'));
    // No fill was chosen, so nothing may have been stored for it: choosing a stroke colour must
    // leave the fill key alone.
    EXPECT_EQ(nextRun.stringForKey(QStringLiteral("100-fillColor")), QString());
}

// Marks the same text twice, first by key and then from the bar's pop-up, and then checks that the
// highlighter's colour goes with the kind chosen last.
TEST_F(EditingBarScreenTest, HighlightColoursAndKeysOnATextSelection)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    s.view->setFocus();
    s.view->selection().setTextRange({0, 0, 0, 4});
    QTest::keyClick(s.view, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    // The list is a copy that holds the objects through shared pointers, which keeps `markup`
    // valid until the list is assigned again further down.
    RZPDFImprintList objects = s.document->pageAtIndex(0)->imprints();
    ASSERT_EQ(objects.size(), 1u);
    const auto *markup = dynamic_cast<RZPDFAnnotationMarkup *>(objects.front().get());
    ASSERT_TRUE(markup);
    const QColor pink = markup->color().toRgb();
    // rgb() leaves the alpha out, so the channels are compared exactly here and the half opacity
    // has a check of its own.
    EXPECT_EQ(pink.rgb(), QColor(255, 65, 126).rgb());
    EXPECT_NEAR(pink.alphaF(), 0.5, 0.01);

    // Strike-out from the bar's pop-up: remembered as its choice, and the
    // highlighter's colour defaults follow the kind.
    s.view->selection().setTextRange({0, 0, 0, 4});
    // Its right part opens the menu (the left part repeats the last choice).
    RZHighlightPopUpButton *popup = s.bar->highlightPopup();
    const QPoint menuPart(popup->width() - 4, popup->height() / 2);
    ASSERT_TRUE(chooseFromPopUp(popup, [](QAction *a) { return a->text() == QStringLiteral("Strike Out"); }, menuPart));
    EXPECT_EQ(s.bar->highlightPopup()->selectedTag(), 5001);
    objects = s.document->pageAtIndex(0)->imprints();
    // The strike-out is added beside the first highlight on the same text and does not replace it:
    // one and one make two.
    ASSERT_EQ(objects.size(), 2u);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolHighlightText:")));
    // This is the colour that applies when nothing is stored, because SetUp removes
    // "5-strokeColor-5001", the key for tool 5 with kind 5001.
    EXPECT_EQ(s.bar->colorInspectorButton()->strokeColor().toRgb(), QColor(0, 0, 255));
}

// Renders the whole bar to files for a person to look at, then checks by size that each tool icon
// has a picture of its own for both scales.
TEST_F(EditingBarScreenTest, DrawnSharpAtBothScales)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    // Kept for a look: the bar at both scales.
    const QString folder = QDir::tempPath() + QStringLiteral("/ledrin-editing-bar");
    QDir().mkpath(folder);
    for (const qreal dpr : {1.0, 2.0}) {
        // The image has the bar's size times the scale in real pixels. Setting the ratio before
        // rendering lets the bar paint in its own units: at 2.0 a bar 800 wide fills 1600 pixels,
        // where without the ratio it would cover only a quarter of the image.
        QImage image((s.bar->size() * dpr), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::white);
        s.bar->render(&image);
        EXPECT_EQ(image.width(), int(s.bar->width() * dpr));
        image.save(folder + QStringLiteral("/bar-%1x.png").arg(int(dpr)));
    }
    // Each tool's icon is drawn at both sizes, never scaled from the other.
    for (RZMatrix *palette : s.bar->findChildren<RZMatrix *>())
        for (RZFunctionButtonCell *cell : palette->cells()) {
            const QIcon icon = cell->icon();
            // QIcon does not scale a pixmap up, so an icon with only a 24 pixel picture would give
            // 24 here and not 48. The count of two sizes below catches the opposite case, a small
            // picture scaled down from the large one.
            EXPECT_EQ(icon.pixmap(QSize(24, 24), 2.0).size(), QSize(48, 48)) << cell->tag();
            EXPECT_EQ(icon.pixmap(QSize(24, 24), 1.0).size(), QSize(24, 24)) << cell->tag();
            EXPECT_EQ(icon.availableSizes().size(), 2) << cell->tag();
        }
}

} // namespace

namespace {

// Takes one selected picture through a wide, a narrow and again a wide window, then changes the
// selection. The shown and overflowing selectors joined together must keep one fixed order
// throughout.
TEST_F(EditingBarScreenTest, ContextButtonsFollowTheSelectionAndOverflowInOrder)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    const auto a = viewtest::placePicture(s.document->pageAtIndex(0).get(), Qt::red, QRectF(100, 100, 100, 100));
    const auto b = viewtest::placePicture(s.document->pageAtIndex(0).get(), Qt::green, QRectF(300, 100, 100, 100));
    ASSERT_TRUE(a && b);
    RZEditingBarContextButtons *buttons = s.bar->contextButtons();
    s.clickCell(1);
    // The point is in page coordinates and is the middle of the first picture, which spans 100 to
    // 200 both ways; at() converts it for the view.
    QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at({150, 150}));
    QApplication::processEvents();
    const QStringList image{QStringLiteral("makeTransparent:"),       QStringLiteral("cropImage:"),
                            QStringLiteral("adjustImage:"),           QStringLiteral("resampleImage:"),
                            QStringLiteral("deskewAndAdjustImage:"), QStringLiteral("expandImage:")};
    // The starting width of the window is not fixed here, so the two lists are joined before they
    // are compared.
    EXPECT_EQ(buttons->shownSelectors() + buttons->overflowSelectors(), image);
    // The window resized as a user does: wide, every command shows, the
    // first rightmost; narrowed, the pull-down takes the far right and the
    // last commands go into its menu in order; widened again, they return.
    const auto resizeWindow = [&](int width) {
        s.window->resize(width, s.window->height());
        // A window manager may apply a new size later, so the width is waited for, and the events
        // after it let the bar lay out its buttons.
        EXPECT_TRUE(ledrintest::waitUntil([&] { return s.window->width() == width; })) << width;
        QApplication::processEvents();
    };
    // `x` is a moving limit. It starts as the right bound given by the caller and then becomes the
    // left edge of each button passed, so the next button must end at or before it. This proves
    // both the order from right to left and the absence of overlap.
    const auto expectRightToLeft = [&](int x) {
        for (qsizetype i = 0; i < buttons->shownSelectors().size(); ++i) {
            QToolButton *button = buttons->buttons().at(i);
            EXPECT_TRUE(button->isVisible()) << i;
            EXPECT_LE(button->geometry().right(), x) << i;
            x = button->x();
        }
    };
    resizeWindow(1600);
    EXPECT_EQ(buttons->shownSelectors(), image);
    EXPECT_FALSE(buttons->overflowButton()->isVisible());
    expectRightToLeft(buttons->width());
    // An estimate of the room the full row takes: the preferred width of each button plus 8 for
    // spacing.
    int needed = 0;
    for (QToolButton *button : buttons->buttons())
        needed += button->sizeHint().width() + 8;
    // Taking the strip's width from the window's leaves what the other parts use, and two thirds
    // of the needed room is added to that. With a window of 1600, a strip of 700 and 600 needed,
    // the window becomes 1300 and the strip about 400, enough for some buttons but not for all.
    resizeWindow(s.window->width() - buttons->width() + needed * 2 / 3);
    const QStringList shown = buttons->shownSelectors();
    const QStringList overflow = buttons->overflowSelectors();
    EXPECT_FALSE(overflow.isEmpty());
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown + overflow, image);
    QToolButton *pullDown = buttons->overflowButton();
    EXPECT_TRUE(pullDown->isVisible());
    EXPECT_EQ(pullDown->icon().availableSizes().size(), 2);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LE(pullDown->geometry().right(), buttons->width());
    // The pull-down now holds the far right, so the row of buttons is measured from its left edge
    // and not from the edge of the strip.
    expectRightToLeft(pullDown->x());
    QStringList inMenu;
    // The menu is read action by action, which checks that it was filled in the order
    // overflowSelectors() reports.
    for (QAction *item : pullDown->menu()->actions())
        inMenu.append(platform::actionSelector(item));
    EXPECT_EQ(inMenu, overflow);
    resizeWindow(1600);
    EXPECT_EQ(buttons->shownSelectors(), image);
    EXPECT_TRUE(buttons->overflowSelectors().isEmpty());
    EXPECT_FALSE(pullDown->isVisible());

    // The shift click adds the second picture, whose middle is at 350, to the selection. The six
    // commands for a single image then go away altogether, and none of them moves to the menu.
    QTest::mouseClick(s.view, Qt::LeftButton, Qt::ShiftModifier, s.at({350, 150}));
    QApplication::processEvents();
    EXPECT_TRUE(buttons->shownSelectors().isEmpty());
    s.clickCell(4);
    EXPECT_EQ(buttons->shownSelectors() + buttons->overflowSelectors(),
              (QStringList{QStringLiteral("cropPageToSelection:"), QStringLiteral("cropDocumentToSelection:")}));
}

} // namespace

namespace {

// Runs `check` on the popup showing after `ms` (null when none), then
// closes it; returns whether one showed.
struct PopupWatch {
    bool shown = false;
    QString name;
    // The timer's callback writes to this object, so a watch must outlive its delay. The tests
    // wait longer than `ms` in the same scope: 250 ms for a delay of 150, for example. A popup
    // that is not a QMenu counts as none shown.
    PopupWatch(int ms, const std::function<void(QMenu *)> &act = {})
    {
        QTimer::singleShot(ms, qApp, [this, act] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            shown = true;
            name = menu->objectName();
            if (act)
                act(menu);
            // The action may already have closed the menu by clicking an item, so only one still
            // open is closed here.
            if (menu->isVisible())
                menu->close();
        });
    }
};

// During a drag Qt keeps sending moves to the pressed widget, in that widget's coordinates. The
// result may therefore be negative or lie beyond the size of `from`. mapFrom needs the cell's
// parent to be an ancestor of `from`, which holds for cells of one palette.
QPoint centerOf(QWidget *from, QWidget *cell)
{
    return from->mapFrom(cell->parentWidget(), cell->geometry().center());
}

// Covers two uses of a long press, the highlighter's menu and sliding along the palette. The
// timings are derived from the button's own delay, so they move with it when the constant changes.
TEST_F(EditingBarScreenTest, HeldHighlighterOffersItsMenuAndAPressSlidesAcrossThePalette)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    auto *highlighter = qobject_cast<RZFunctionButtonMenuCell *>(s.cell(5));
    ASSERT_TRUE(highlighter);
    const int hold = RZFunctionButtonMenuCell::HoldDelayMs;

    // Off, released before the quarter second: the tool, no menu.
    {
        // The watch looks 150 ms after the hold delay, when a menu started by a held press would
        // be open. Finding none shows that the early release cancelled it.
        PopupWatch watch(hold + 150);
        s.clickCell(5);
        QTest::qWait(hold + 250);
        EXPECT_FALSE(watch.shown);
        EXPECT_EQ(s.state(), 5);
    }
    // Off and held: no menu yet at a tenth of a second, then the menu;
    // the second colour chosen from it becomes the highlighter's, drawn
    // under the button's own image.
    s.clickCell(3);
    {
        // Two watches bracket the delay: the first looks before it has passed, the second 200 ms
        // after it and clicks the second item. Both are set before the press, because the test is
        // busy waiting once the button is down.
        PopupWatch early(100);
        PopupWatch late(hold + 200, [](QMenu *menu) {
            QAction *second = menu->actions().value(1);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(second).center());
        });
        // Press and release are sent apart so that the button stays down through the wait. By the
        // time of the release the second watch has dealt with the menu.
        QTest::mousePress(highlighter, Qt::LeftButton);
        QTest::qWait(hold + 400);
        QTest::mouseRelease(highlighter, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(early.shown);
        EXPECT_TRUE(late.shown);
        EXPECT_EQ(late.name, QStringLiteral("highlighterMenu"));
    }
    EXPECT_EQ(s.state(), 5);
    // The choice was made in the highlighter's menu, yet the bar's pop-up reports it too: the two
    // controls share one choice. The reverse direction is checked further down.
    EXPECT_EQ(s.bar->highlightPopup()->selectedTag(), 2);
    ASSERT_TRUE(highlighter->selectedItem());
    EXPECT_EQ(highlighter->selectedItem()->data().value<QColor>().rgb(), QColor(255, 65, 126).rgb());
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage face = highlighter->icon().pixmap(QSize(24, 24), dpr).toImage();
        const QImage swatch = highlighter->selectedItem()->icon().pixmap(QSize(16, 14), dpr).toImage();
        ASSERT_EQ(face.size(), QSize(24, 24) * dpr);
        // The swatch is 14 high and the face 24, so a swatch on the bottom edge starts 10 lower:
        // its point (3, 11) lies at (3, 21) of the face. At scale 2 the same points are (6, 22)
        // and (6, 42).
        EXPECT_EQ(face.pixel(QPoint(3, 21) * dpr), swatch.pixel(QPoint(3, 11) * dpr)) << dpr;
    }
    // A colour chosen from the bar's highlight pop-up shows on the
    // highlighter too.
    RZHighlightPopUpButton *popup = s.bar->highlightPopup();
    // An item without a colour gives an invalid QColor, whose rgb() is black, so it cannot match
    // by accident.
    ASSERT_TRUE(chooseFromPopUp(popup, [](QAction *a) { return a->data().value<QColor>().rgb() == QColor(230, 133, 255).rgb(); },
                                QPoint(popup->width() - 4, popup->height() / 2)));
    EXPECT_EQ(s.bar->highlightPopup()->selectedTag(), 3);
    ASSERT_TRUE(highlighter->selectedItem());
    EXPECT_EQ(highlighter->selectedItem()->data().value<QColor>().rgb(), QColor(230, 133, 255).rgb());
    s.clickCell(5);
    // On: a press opens the menu at once; a double click only locks.
    {
        // 40 ms is well short of the hold delay, which the watch at 100 ms above showed to be
        // longer, so a menu found this early was opened by the press itself.
        PopupWatch watch(40);
        QTest::mousePress(highlighter, Qt::LeftButton);
        QTest::qWait(120);
        QTest::mouseRelease(highlighter, Qt::LeftButton);
        EXPECT_TRUE(watch.shown);
    }
    {
        // The watch waits past the hold delay, so it would also catch a menu that the first press
        // of the double click had left pending.
        PopupWatch watch(hold + 100);
        windowtest::doubleClick(highlighter, highlighter->rect().center());
        QTest::qWait(hold + 200);
        EXPECT_FALSE(watch.shown);
        EXPECT_EQ(s.state(), 5);
    }

    // A press on one tool slides over the others; the tool under the
    // pointer looks pressed, the release chooses it.
    RZMatrix *palette = s.bar->selectionPalette();
    RZFunctionButtonCell *from = s.cell(3);
    QTest::mousePress(from, Qt::LeftButton);
    // The moves go to the pressed cell, as they do in a real drag, and the matrix has to work out
    // from the position which cell is under the pointer.
    QTest::mouseMove(from, centerOf(from, s.cell(4)));
    EXPECT_TRUE(s.cell(4)->isDown());
    EXPECT_FALSE(from->isDown());
    EXPECT_EQ(palette->downCell(), s.cell(4));
    QTest::mouseMove(from, centerOf(from, s.cell(6)));
    QTest::mouseRelease(from, Qt::LeftButton, {}, centerOf(from, s.cell(6)));
    QApplication::processEvents();
    // The press began on tool 3 and passed tool 4; only the cell under the release counts, and its
    // pressed look is gone afterwards.
    EXPECT_EQ(s.state(), 6);
    EXPECT_FALSE(s.cell(6)->isDown());
    // Released off every tool: nothing is chosen.
    from = s.cell(1);
    QTest::mousePress(from, Qt::LeftButton);
    // The pointer first goes over another tool, so the null downCell() below comes from leaving
    // the row and not from a drag that had no effect.
    QTest::mouseMove(from, centerOf(from, s.cell(7)));
    // Three cell heights down is outside the row of tools, while the x stays within the pressed
    // cell.
    const QPoint below(from->width() / 2, from->height() * 3);
    QTest::mouseMove(from, below);
    EXPECT_EQ(palette->downCell(), nullptr);
    QTest::mouseRelease(from, Qt::LeftButton, {}, below);
    QApplication::processEvents();
    EXPECT_EQ(s.state(), 6);
    for (RZFunctionButtonCell *cell : palette->cells())
        EXPECT_FALSE(cell->isDown()) << cell->tag();
}

// The pop-up acts as two buttons in one: left of RepeatWidth it applies the last choice, right of
// it it opens the menu. The test counts the marks on the page after each gesture to see whether
// the choice was applied.
TEST_F(EditingBarScreenTest, HighlightPopUpRepeatsItsChoiceFromItsLeftPart)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    RZHighlightPopUpButton *popup = s.bar->highlightPopup();
    // The button must be wider than its repeat part, or there would be no menu part for the
    // pointer to slide into.
    ASSERT_GT(popup->width(), RZPopUpButton::RepeatWidth);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    s.view->setFocus();
    const auto marks = [&] { return s.document->pageAtIndex(0)->imprints().size(); };
    const QPoint inside(10, popup->height() / 2);
    const QPoint outside(RZPopUpButton::RepeatWidth + 6, popup->height() / 2);

    // A click in the left part marks the selection with the remembered
    // (first) colour, without a menu.
    s.view->selection().setTextRange({0, 0, 0, 4});
    // The watch is set before the click and looks after 150 ms, so the 250 ms wait is long enough
    // to show that no menu came.
    PopupWatch none(150);
    QTest::mouseClick(popup, Qt::LeftButton, {}, inside);
    QTest::qWait(250);
    EXPECT_FALSE(none.shown);
    ASSERT_EQ(marks(), 1u);
    const auto *markup = dynamic_cast<RZPDFAnnotationMarkup *>(s.document->pageAtIndex(0)->imprints().front().get());
    ASSERT_TRUE(markup);
    EXPECT_EQ(markup->color().toRgb().rgb(), QColor(207, 255, 0).rgb());

    // Pressed, slid out and released outside: nothing; slid back in: once.
    s.view->selection().setTextRange({0, 0, 0, 4});
    // The choice is made on release, not on press: leaving the part drops the pressed state, and
    // the release outside then adds no mark, so the count stays at 1.
    QTest::mousePress(popup, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(popup->isMouseDownInside());
    QTest::mouseMove(popup, outside);
    EXPECT_FALSE(popup->isMouseDownInside());
    QTest::mouseRelease(popup, Qt::LeftButton, {}, outside);
    QApplication::processEvents();
    EXPECT_EQ(marks(), 1u);
    // The cancelled press has not used up the text range, so it is not set again. Leaving and
    // coming back must arm the button once more but act a single time, which makes 2 marks and not
    // 3.
    QTest::mousePress(popup, Qt::LeftButton, {}, inside);
    QTest::mouseMove(popup, outside);
    QTest::mouseMove(popup, inside);
    QTest::mouseRelease(popup, Qt::LeftButton, {}, inside);
    QApplication::processEvents();
    EXPECT_EQ(marks(), 2u);
    EXPECT_FALSE(popup->isMouseDownInside());
}

// Uses three pictures with different left edges, 100, 220 and 380, so that a successful alignment
// has to move two of them.
TEST_F(EditingBarScreenTest, ToolsPanelAlignsTheSelectionWithButtonsEnabledByItsSize)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    RZPDFPage *page = s.document->pageAtIndex(0).get();
    const auto a = viewtest::placePicture(page, Qt::red, QRectF(100, 100, 60, 60));
    const auto b = viewtest::placePicture(page, Qt::green, QRectF(220, 300, 60, 60));
    const auto c = viewtest::placePicture(page, Qt::blue, QRectF(380, 180, 60, 60));
    ASSERT_TRUE(a && b && c);

    // The Tools command shows the panel on its Tools pane.
    ASSERT_TRUE(choose(s.window, QStringLiteral("doTools:")));
    auto *tools = qobject_cast<RZToolsPanel *>(delegate.toolsView());
    ASSERT_TRUE(tools);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return tools->isVisible(); }));
    // Writes the state of buttons 101 to 108 as a string of digits, the lowest tag first, so one
    // comparison covers the row and a failure shows which button differs.
    const auto enabled = [&] {
        QString bits;
        for (int tag = 101; tag <= 108; ++tag)
            bits += tools->buttonWithTag(tag)->isEnabled() ? u'1' : u'0';
        return bits;
    };
    s.view->selection().selectNone();
    EXPECT_EQ(enabled(), QStringLiteral("00000000"));
    s.view->selection().select({a});
    // With one object the first six buttons are on and 107 and 108 are off; with the three objects
    // selected below, the last two come on as well.
    EXPECT_EQ(enabled(), QStringLiteral("11111100"));
    s.view->selection().select({a, b, c});
    EXPECT_EQ(enabled(), QStringLiteral("11111111"));

    // Align Left Edges, clicked in the panel, lines the three up.
    QTest::mouseClick(tools->buttonWithTag(101), Qt::LeftButton);
    QApplication::processEvents();
    // The others are compared with where `a` stands after the command and not with the number 100,
    // so the check is about the three being in line.
    EXPECT_NEAR(b->bounds().left(), a->bounds().left(), 0.5);
    EXPECT_NEAR(c->bounds().left(), a->bounds().left(), 0.5);
}

// The separator's engraved line: dark top pixel, grey stroke, light foot
// at its third column, nothing beside it.
void expectSeparatorDrawn(RZEditingBar *bar, bool dimmed)
{
    auto *line = bar->findChild<RZEditingBarSeparator *>();
    ASSERT_TRUE(line);
    const QImage image = line->grab().toImage();
    const int h = image.height();
    // With at least 4 rows the three samples fall on different pixels: a height of 4 gives rows 0,
    // 2 and 3.
    ASSERT_GE(h, 4);
    EXPECT_EQ(image.pixelColor(2, 0), RZEditingBarSeparator::topColor(dimmed));
    EXPECT_EQ(image.pixelColor(2, h / 2), RZEditingBarSeparator::strokeColor(dimmed));
    EXPECT_EQ(image.pixelColor(2, h - 1), RZEditingBarSeparator::footColor(dimmed));
    EXPECT_NE(image.pixelColor(0, h / 2), RZEditingBarSeparator::strokeColor(dimmed));
}

TEST_F(EditingBarScreenTest, SeparatorsStandBetweenTheGroups)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    QList<int> lines;
    for (RZEditingBarSeparator *line : s.bar->findChildren<RZEditingBarSeparator *>())
        if (line->isVisible())
            lines.append(line->x());
    // findChildren follows the order of the widget tree, not the positions on screen, so the
    // values are sorted before they are read from left to right.
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 3);
    // Chooser | selection tools | the group's tools | style controls.
    const int chooserRight = s.bar->toolsSegmentedControl()->button(4)->mapTo(s.bar, QPoint()).x();
    EXPECT_GT(lines[0], chooserRight);
    EXPECT_LT(lines[0], s.bar->selectionPalette()->x());
    EXPECT_GT(lines[1], s.bar->selectionPalette()->geometry().right());
    // The tools to the right of the second line depend on the group, so the palette of the group
    // on show is looked up.
    EXPECT_LT(lines[1], s.bar->paletteForToolState(s.bar->shownToolState())->x());
    EXPECT_GT(lines[2], s.bar->paletteForToolState(s.bar->shownToolState())->geometry().right());
    EXPECT_LT(lines[2], s.bar->colorInspectorButton()->x());
}

TEST_F(EditingBarScreenTest, ToolsAreAnnouncedByTheNameTheirTipStartsWith)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    // Asks for the name through Qt's accessibility interface, as a screen reader does. The
    // substitute text makes a widget without such an interface fail the comparison instead of
    // crashing the test.
    const auto name = [](QWidget *widget) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(QAccessible::Name) : QStringLiteral("<none>");
    };
    EXPECT_EQ(name(s.cell(13)), QStringLiteral("Pop-up Menu"));
    EXPECT_EQ(name(s.bar->strokeWidthPopup()), QStringLiteral("Line Width"));
    // A tip in the long form, changed while shown, is followed.
    s.cell(100)->setToolTip(QStringLiteral("Rectangle - Draws a rectangle on the page"));
    EXPECT_EQ(name(s.cell(100)), QStringLiteral("Rectangle"));
    s.bar->strokeStylePopup()->setToolTip(QStringLiteral("Line Style - Dashes and arrows"));
    EXPECT_EQ(name(s.bar->strokeStylePopup()), QStringLiteral("Line Style"));
}

TEST_F(EditingBarScreenTest, ChosenToolSitsOnATileStrongerBehindAnotherWindow)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    // The tile differs between an active and an inactive window, so the first sample is valid only
    // once the window is really active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window, ledrintest::hangBoundMs));
    s.clickCell(3);
    ASSERT_EQ(s.state(), 3);
    RZFunctionButtonCell *chosen = s.cell(3);
    RZFunctionButtonCell *other = s.cell(4);
    // A point on the tile above the icon, the same on a tool not chosen.
    const QSize tile = RZFunctionButtonCell::SelectionTileSize;
    // One pixel below the top edge of the centred tile. With a cell 30 high and a tile of 22 that
    // is row 5; an icon of 18 would start at row 6, which the assertion below checks, so no icon
    // pixel is sampled.
    const QPoint probe(chosen->width() / 2, (chosen->height() - tile.height()) / 2 + 1);
    ASSERT_LT(probe.y(), (chosen->height() - chosen->iconSize().height()) / 2);
    // The colour of the active group is the reference for both states, so it is asked for by name.
    const QColor highlight = chosen->palette().color(QPalette::Active, QPalette::Highlight);
    const auto expectNear = [](const QColor &got, const QColor &want) {
        EXPECT_NEAR(got.red(), want.red(), 3) << got.name().toStdString() << " " << want.name().toStdString();
        EXPECT_NEAR(got.green(), want.green(), 3);
        EXPECT_NEAR(got.blue(), want.blue(), 3);
    };
    // The background is sampled at the same point of a tool that is not chosen, so the expected
    // mix does not depend on the theme's colours.
    const QColor ground = other->grab().toImage().pixelColor(probe);
    const QColor alive = chosen->grab().toImage().pixelColor(probe);
    // In the active window the tile is an even mix of ground and highlight: 240 and 48 give 144.
    // Behind another window the full highlight is expected.
    expectNear(alive, QColor((ground.red() + highlight.red()) / 2, (ground.green() + highlight.green()) / 2,
                             (ground.blue() + highlight.blue()) / 2));

    QWidget front;
    front.resize(200, 100);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front, ledrintest::hangBoundMs));
    expectNear(chosen->grab().toImage().pixelColor(probe), highlight);
}

TEST_F(EditingBarScreenTest, BarDimsBehindAnotherWindowButNotBehindAPanel)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    RZFunctionButtonCell *cell = s.cell(3);
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window, ledrintest::hangBoundMs));
    EXPECT_FALSE(cell->isDimmed());
    // Taken while the window is active, as the reference for both later comparisons: it must
    // differ once the bar is dimmed and match again when only a panel has the focus.
    const QImage alive = cell->grab().toImage();
    expectSeparatorDrawn(s.bar, false);

    const std::unique_ptr<QWidget> other = windowtest::bringAnotherWindowToFront();
    ASSERT_TRUE(other);
    EXPECT_TRUE(cell->isDimmed());
    EXPECT_NE(cell->grab().toImage(), alive);
    expectSeparatorDrawn(s.bar, true);

    // Back in front, then a floating panel takes the focus: still alive.
    s.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window, ledrintest::hangBoundMs));
    // The Qt::Tool type is what makes this a panel. It takes the activation from the document
    // window just as the other window did, but the bar has to stay undimmed.
    QWidget panel(nullptr, Qt::Tool);
    panel.resize(100, 100);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel, ledrintest::hangBoundMs));
    EXPECT_FALSE(cell->isDimmed());
    EXPECT_EQ(cell->grab().toImage(), alive);

    // From the panel to a third window: dimmed again.
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other.get(), ledrintest::hangBoundMs));
    EXPECT_TRUE(cell->isDimmed());
}

// Watches the resize animation itself and not only its result, since the final size alone would
// not show that the change was gradual.
TEST_F(EditingBarScreenTest, ColourPopoverResizesToTheNewTabOverATenthOfASecond)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    s.clickSegment(3);
    s.clickCell(100);
    RZColorPickerTabViewController *popover = openPopover(s.bar->colorInspectorButton());
    ASSERT_TRUE(popover);
    clickTab(popover, QStringLiteral("fillColor"));
    auto *resize = popover->findChild<QPropertyAnimation *>(QStringLiteral("tabResize"));
    ASSERT_TRUE(resize);
    // Going to the fill tab may itself have started a resize, so the reference geometry is taken
    // only after the animation has stopped.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return resize->state() == QAbstractAnimation::Stopped; }));
    const QRect colours = popover->geometry();
    // The spy is in place before the click, so the start is recorded even if the animation has
    // moved on by the time it is read. The first argument of stateChanged is the new state.
    QSignalSpy ran(resize, &QAbstractAnimation::stateChanged);
    clickTab(popover, QStringLiteral("opacity"));
    ASSERT_GE(ran.size(), 1);
    EXPECT_EQ(ran.at(0).at(0).value<QAbstractAnimation::State>(), QAbstractAnimation::Running);
    EXPECT_EQ(resize->duration(), RZColorPickerTabViewController::ResizeDurationMs);
    // The animation must begin at the size the popover had before the click, or it would jump when
    // the tab changes.
    EXPECT_EQ(resize->startValue().toRect(), colours);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return resize->state() == QAbstractAnimation::Stopped; }));
    const QRect opacity = popover->geometry();
    // The top edge stays where it was and the height takes up the difference, ending at the size
    // the new tab asks for.
    EXPECT_EQ(opacity.top(), colours.top());
    EXPECT_NE(opacity.height(), colours.height());
    EXPECT_EQ(opacity.height(), popover->sizeHint().height());
    // And back.
    clickTab(popover, QStringLiteral("fillColor"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return resize->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(popover->geometry().height(), colours.height());
    popover->close();
}

TEST_F(EditingBarScreenTest, ContextButtonsShowImagesForAdjustingAndPreviewing)
{
    Session s = openSession();
    ASSERT_TRUE(s.bar);
    RZPDFPage *page = s.document->pageAtIndex(0).get();
    const auto picture = viewtest::placePicture(page, Qt::red, QRectF(100, 100, 100, 100));
    ASSERT_TRUE(picture);
    s.clickCell(1);
    QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at({150, 150}));
    QApplication::processEvents();
    // Looks for the title in the tip as well as the text, because a button that shows only an
    // image may have no text. The return type is written out since one path returns a button and
    // the other a null pointer.
    const auto buttonFor = [&](const QString &title) -> QToolButton * {
        for (QToolButton *button : s.bar->contextButtons()->findChildren<QToolButton *>())
            if (button->toolTip() == title || button->text() == title)
                return button;
        return nullptr;
    };
    QToolButton *adjust = buttonFor(QStringLiteral("Adjust Image…"));
    ASSERT_TRUE(adjust);
    EXPECT_TRUE(adjust->text().isEmpty() || adjust->toolButtonStyle() == Qt::ToolButtonIconOnly);
    EXPECT_EQ(adjust->icon().availableSizes().size(), 2);
    // 18 logical pixels at scale 2 need 36 real ones. A smaller result would mean that the icon
    // has no picture for that scale.
    EXPECT_EQ(adjust->icon().pixmap(QSize(18, 18), 2.0).size(), QSize(36, 36));
    QToolButton *transparent = buttonFor(QStringLiteral("Make Transparent…"));
    ASSERT_TRUE(transparent);
    EXPECT_EQ(transparent->toolButtonStyle(), Qt::ToolButtonTextOnly);

    // A file attachment: the preview button is an image too, and a click on
    // it runs the menu's command.
    const auto attachment = RZPDFAnnotationFileAttachment::markupWithURL(QString(), Qt::blue, page);
    // The current count as index puts the attachment after the picture. The selection below needs
    // it on the page, so a refused insertion ends the test here.
    ASSERT_TRUE(attachment && page->insertImprint(attachment, int(page->imprints().size())));
    s.view->selection().select({attachment});
    QApplication::processEvents();
    // The selection has changed, so the button is looked up anew, and the ones found for the
    // picture are not used again.
    QToolButton *preview = buttonFor(QStringLiteral("Preview Attachments"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(preview->icon().isNull());
}

} // namespace
