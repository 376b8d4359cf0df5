/*
 * Drives the library panel as a user would, with clicks, drops, menu actions and files, and checks
 * the stores behind it. Dragged entries travel as RZLibraryTransfer data that names a row, so the
 * first tests pin down that format and what is refused. The fixture owns the defaults and both
 * stores; each panel works on them, writes its category to the defaults and shows the stores'
 * rows. Most checks therefore compare the panel's state with the store's contents after one
 * action.
 */
#include "LibraryTestSupport.h"

#include "widgets/RZFunctionButtonCell.h"
#include "widgets/RZMatrix.h"
#include "kwpdf/KWPDFAnnotationStamp.h"
#include "library/RZLibraryManager.h"
#include "library/RZLibraryPanel.h"
#include "library/RZLibraryTransfer.h"
#include "library/RZStampsManager.h"
#include "model/imprints/RZPDFAnnotationShape.h"
#include "model/imprints/RZPDFHighlightImprint.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFScribbleImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platformwindow/WindowRoom.h"
#include "support/MutoolRender.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"

#include <QAction>
#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Writes the header of a transfer, a 32-bit number and a version byte, and lets the caller add the
// rest. The stream version is fixed because QDataStream's encoding of some types changes with it.
QByteArray payload(quint32 magic, quint8 version, const std::function<void(QDataStream &)> &body)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << magic << version;
    body(out);
    return bytes;
}

TEST(LibraryTransfer, EntriesCarryExactlyTheirTypeAndTheMarkerAndReadBack)
{
    std::unique_ptr<QMimeData> stamp(RZLibraryTransfer::stampData(2, 4));
    // Exactly these two formats and in this order: the entry itself, then the marker by which a
    // drop is known to come from the program.
    EXPECT_EQ(stamp->formats(), QStringList({RZLibraryTransfer::stampPBoardType, RZLibraryTransfer::markerType}));
    // The pair is row and family. The reader gives an optional, and an empty one never equals a
    // value, so a failed read is caught too.
    EXPECT_EQ(RZLibraryTransfer::stampRow(stamp.get()), std::make_pair(2, 4));
    std::unique_ptr<QMimeData> item(RZLibraryTransfer::libraryData(7));
    EXPECT_EQ(item->formats(), QStringList({RZLibraryTransfer::libraryPBoardType, RZLibraryTransfer::markerType}));
    EXPECT_EQ(RZLibraryTransfer::libraryRow(item.get()), 7);
    RZBezierPath line;
    line.moveTo({0, 0});
    line.lineTo({40, 10});
    std::unique_ptr<QMimeData> shape(RZLibraryTransfer::bezierData({line}));
    const auto paths = RZLibraryTransfer::bezierPaths(shape.get());
    ASSERT_TRUE(paths && paths->size() == 1);
    EXPECT_EQ(paths->front().elementCount(), 2);
}

TEST(LibraryTransfer, DataOfAnotherProgramIsReadOnlyWhenItIsExactlyWhatWeWrite)
{
    // Must be the number the readers expect. With another one, every case below would be refused
    // for its header and the faults named in the table would go untested.
    constexpr quint32 magic = 0x525a4c42;
    // A stamp is written as the count 2, then row and family. So 3, 0, 4, 9 has the wrong count,
    // 2, 0, 9 a family that does not exist, and 2, 0 ends before the family. The last case gives
    // only the length of a string: 0x7ffffff0 announces 2147483632 bytes where none follow, and
    // the reader has to give up without them.
    const struct {
        const char *what;
        QString type;
        QByteArray data;
    } cases[] = {
        {"a stamp of three numbers", RZLibraryTransfer::stampPBoardType,
         payload(magic, 1, [](QDataStream &s) { s << qint32(3) << qint32(0) << qint32(4) << qint32(9); })},
        {"a stamp of family 9", RZLibraryTransfer::stampPBoardType,
         payload(magic, 1, [](QDataStream &s) { s << qint32(2) << qint32(0) << qint32(9); })},
        {"a negative row", RZLibraryTransfer::libraryPBoardType,
         payload(magic, 1, [](QDataStream &s) { s << qint32(-1); })},
        {"another version", RZLibraryTransfer::libraryPBoardType,
         payload(magic, 2, [](QDataStream &s) { s << qint32(1); })},
        {"another header", RZLibraryTransfer::libraryPBoardType,
         payload(0x12345678, 1, [](QDataStream &s) { s << qint32(1); })},
        {"bytes left over", RZLibraryTransfer::libraryPBoardType,
         payload(magic, 1, [](QDataStream &s) { s << qint32(1) << qint32(5); })},
        {"cut short", RZLibraryTransfer::stampPBoardType,
         payload(magic, 1, [](QDataStream &s) { s << qint32(2) << qint32(0); })},
        {"a path text without a path", RZLibraryTransfer::bezierPBoardType,
         payload(magic, 1, [](QDataStream &s) { s << QStringLiteral("nothing here"); })},
        {"a string claiming a huge length", RZLibraryTransfer::bezierPBoardType,
         payload(magic, 1, [](QDataStream &s) { s << quint32(0x7ffffff0); })},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData mime;
        mime.setData(c.type, c.data);
        // Each piece of data goes through all three readers, so none may accept what was stored
        // under another reader's type.
        EXPECT_FALSE(RZLibraryTransfer::libraryRow(&mime));
        EXPECT_FALSE(RZLibraryTransfer::stampRow(&mime));
        EXPECT_FALSE(RZLibraryTransfer::bezierPaths(&mime));
    }
}

TEST(LibraryPanelSelection, OnlyWholeObjectsOrDrawingsMayBeSaved)
{
    const librarytest::Sheet sheet = librarytest::blankSheet();
    // A plain pointer into the sheet, which has to stay alive as long as the objects made on this
    // page.
    RZPDFPage *page = sheet.page.get();
    QTextDocument storage(QStringLiteral("Hello"));
    const RZPDFImprintPtr text = RZPDFTextImprint::imprintWithTextStorage(&storage, page);
    const RZPDFImprintPtr shape = RZPDFAnnotationShape::markupWithRect(QRectF(10, 10, 50, 40), page);
    const RZPDFImprintPtr scribble = RZPDFScribbleImprint::imprintWith(nullptr, page);
    const RZPDFImprintPtr scribble2 = RZPDFScribbleImprint::imprintWith(nullptr, page);
    const RZPDFImprintPtr highlight = RZPDFHighlightImprint::imprintWith(nullptr, page);
    const RZPDFImprintPtr picture = librarytest::placePicture(sheet.page, Qt::red, {0, 0, 10, 10});
    // A null object in a selection could make a refused case pass for the wrong reason.
    ASSERT_TRUE(text && shape && scribble && scribble2 && highlight && picture);
    // Freehand drawings may be saved together with shapes, as one drawing. A text box or a picture
    // is accepted alone, but not next to a rectangle or a drawing; a highlight is refused even
    // alone.
    const struct {
        const char *what;
        RZPDFImprintList selection;
        bool saveable;
    } cases[] = {
        {"one text box", {text}, true},
        {"one picture", {picture}, true},
        {"a text box and a rectangle", {text, shape}, false},
        {"two freehand drawings and a shape", {scribble, scribble2, shape}, true},
        {"a drawing and a picture", {scribble, picture}, false},
        {"a highlight", {highlight}, false},
        {"nothing", {}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RZLibraryPanel::isSaveableSelection(c.selection), c.saveable) << c.what;
}

// Members are built in the order they are declared, so the folders must stay above the defaults
// and the stores that take their names from them. The defaults are named after the temporary
// folder, which keeps each test's settings apart. Both stores share one icon folder.
struct LibraryPanelFixture : ::testing::Test {
    QString folder = ledrintest::makeTempDir(QStringLiteral("panel-library"));
    QString stampsFolder = ledrintest::makeTempDir(QStringLiteral("panel-stamps"));
    QString icons = ledrintest::makeTempDir(QStringLiteral("panel-icons"));
    platform::UserDefaults defaults{QStringLiteral("librarypanel-") + QFileInfo(folder).fileName()};
    RZLibraryManager library{folder, icons};
    RZStampsManager stamps{stampsFolder, icons};
    librarytest::Sheet sheet = librarytest::blankSheet();

    // Scales come before the start, as in the store's own tests. A failed ASSERT in SetUp keeps
    // the test body from running, so no test works on a store that did not start.
    void SetUp() override
    {
        library.setScreenScale(1);
        stamps.setScreenScale(1);
        library.localLibraryStart();
        stamps.localStampsStart();
        ASSERT_TRUE(library.isStarted() && stamps.isStarted());
    }
    // The panel is given the fixture's defaults and stores by reference and pointer, so it must be
    // gone before the fixture is. A second call stands for opening the panel again with the
    // settings the first one left.
    std::unique_ptr<RZLibraryPanel> panel()
    {
        auto made = std::make_unique<RZLibraryPanel>(defaults, &library, &stamps);
        made->show();
        return made;
    }
    // Saved items told apart by their picture's width.
    void addItems(int count)
    {
        // The first item is 10 wide, the next 11 and so on. New items go to the front, so the
        // widths read from the top fall.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(library.addImprints({librarytest::placePicture(sheet.page, Qt::blue, {0, 0, 10.0 + i, 10})}));
    }
    // Reads the items back from the store in row order, which shows a reordering as a plain list
    // of numbers. It takes each item without a check, so all files must still be readable.
    std::vector<int> itemWidths()
    {
        std::vector<int> widths;
        for (int i = 0; i < library.count(); ++i)
            widths.push_back(qRound(library.imprintsAtIndex(i)->imprints.at(0)->drawnBounds().width()));
        return widths;
    }
    static void drop(RZLibraryPanel &panel, std::unique_ptr<QMimeData> owned, int y)
    {
        // The events only point to the data; the unique_ptr parameter keeps it alive until both
        // have been handled. They go to the viewport, where an item view receives its drags, and
        // the enter event comes first, as in a real drag. With x fixed, y alone decides the gap.
        QMimeData *mime = owned.get();
        QWidget *viewport = panel.tableView()->viewport();
        const QPoint at(10, y);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &event);
    }
    static std::shared_ptr<KWPDFAnnotationStamp> userStamp(const char *label)
    {
        return KWPDFAnnotationStamp::annotationWithContents(QString::fromLatin1(label), QRectF(),
                                                            KWPDFAnnotationStamp::StampTypeArrow, QString(), nullptr);
    }
    static void choose(RZLibraryPanel &panel, int category)
    {
        // Goes through the button cell, so that choosing does all that a click does, including the
        // note in the defaults. The cells' tags are the category numbers.
        panel.matrix()->cellWithTag(category)->choose();
    }
};

// The panel is as wide as its columns, and never narrower than its title
// needs; the user may widen it.
TEST_F(LibraryPanelFixture, TheCategoryIsKeptAndTheWidthsFollowIt)
{
    auto first = panel();
    const int title = platform::WindowRoom::widthForTitle(first->windowTitle());
    const auto opened = [title](int columns) { return std::max(columns, title); };
    EXPECT_EQ(first->popupCategory(), RZLibraryPanel::BuiltIns);
    EXPECT_EQ(first->tableView()->model()->rowCount(), 4);
    EXPECT_EQ(first->width(), opened(150));
    EXPECT_GT(first->maximumWidth(), first->width());
    choose(*first, RZLibraryPanel::Stamps);
    // The category is stored as the text of its number.
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("libraryCategory")), QStringLiteral("3"));
    EXPECT_EQ(first->width(), opened(282));
    // This 3 is a stamp family, not the category of the same number; no family has been chosen
    // yet.
    EXPECT_EQ(first->stampFamily(), 3);
    EXPECT_FALSE(first->stampTypeButton()->isHidden());
    // The first panel is destroyed before the second is made, so the category can only come from
    // the defaults.
    first.reset();
    auto second = panel();
    EXPECT_EQ(second->popupCategory(), RZLibraryPanel::Stamps);

    // Large rows are 48 high instead of 24 and widen the panel, except for the proofreader marks,
    // whose three columns take 414 either way. Saved comes twice in a row with only the size
    // changed, so the new size must take effect although the category stays the same.
    const struct {
        int category;
        bool large;
        int width;
        int rowHeight;
    } widths[] = {
        {RZLibraryPanel::BuiltIns, false, 150, 24}, {RZLibraryPanel::Saved, false, 150, 24},
        {RZLibraryPanel::Saved, true, 216, 48},     {RZLibraryPanel::BuiltIns, true, 216, 48},
        {RZLibraryPanel::Proofreader, false, 414, 24}, {RZLibraryPanel::Proofreader, true, 414, 48},
        {RZLibraryPanel::Stamps, false, 282, 24},   {RZLibraryPanel::Stamps, true, 414, 48},
    };
    for (const auto &w : widths) {
        // Names the case by one number: stamps with large rows give 3 * 10 + 1 = 31.
        SCOPED_TRACE(w.category * 10 + w.large);
        // Written before the category is chosen, so that the table is laid out with the new size.
        defaults.setBool(QStringLiteral("LibraryTableSize"), w.large);
        choose(*second, w.category);
        EXPECT_EQ(second->width(), opened(w.width));
        EXPECT_EQ(second->minimumWidth(), opened(w.width));
        EXPECT_EQ(second->tableView()->verticalHeader()->defaultSectionSize(), w.rowHeight);
        EXPECT_EQ(second->tableView()->model()->columnCount(), w.category == RZLibraryPanel::Proofreader ? 3 : 1);
    }
}

TEST_F(LibraryPanelFixture, AddingTheSelectionShowsTheSavedItemsButNotFromTheStamps)
{
    auto shown = panel();
    QAction *add = shown->addMenuItem(RZLibraryPanel::AddSelectionTag);
    EXPECT_FALSE(add->isEnabled());
    RZPDFDocDisplay view(QRectF(0, 0, 200, 200), sheet.document.get());
    const RZPDFImprintPtr picture = librarytest::placePicture(sheet.page, Qt::red, {0, 0, 30, 20});
    // The selection travels as a list of variants, each holding one object; the view itself is the
    // sender of the post.
    const QVariantMap selected{{QStringLiteral("selection"), QVariantList{QVariant::fromValue(picture)}}};
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplaySelectionChangedNotification, &view, selected);
    EXPECT_EQ(shown->lastSelectedDocument(), &view);
    EXPECT_TRUE(add->isEnabled());
    // A disabled action ignores trigger(), so this relies on the post above having enabled it.
    add->trigger();
    EXPECT_EQ(library.count(), 1);
    EXPECT_EQ(shown->popupCategory(), RZLibraryPanel::Saved);
    EXPECT_EQ(shown->tableView()->model()->rowCount(), 1);

    choose(*shown, RZLibraryPanel::Stamps);
    add->trigger();
    EXPECT_EQ(library.count(), 2);
    // From the stamps the item is saved as well, but the panel stays where it is.
    EXPECT_EQ(shown->popupCategory(), RZLibraryPanel::Stamps);

    // A post without a view (the stroke pop-ups) detaches the panel.
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplaySelectionChangedNotification, nullptr, {});
    EXPECT_EQ(shown->lastSelectedDocument(), nullptr);
    EXPECT_FALSE(add->isEnabled());
    // Both categories still have a row 0; the insertion fails because there is no document left to
    // put it in.
    EXPECT_FALSE(shown->insertLibraryItemAtRow(0, 0));
}

TEST_F(LibraryPanelFixture, RemovingIsForSavedItemsAndUserStampsOnly)
{
    addItems(2);
    auto stamp = userStamp("MINE");
    ASSERT_TRUE(stamp);
    stamps.addStamp(*stamp);
    auto shown = panel();
    RZLibraryTable *table = shown->tableView();
    // Clicks the middle of a row as the user would. visualRect() gives viewport coordinates, so
    // the click goes to the viewport.
    const auto press = [&](int row) {
        const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    };
    choose(*shown, RZLibraryPanel::Stamps);
    press(0);
    EXPECT_EQ(table->selectedRowIndex(), 0);
    // The row is selected, yet the family shown at first is not the user's, and its stamps cannot
    // be removed.
    EXPECT_FALSE(shown->removeButton()->isEnabled());
    shown->setStampFamily(RZStampsManager::UserFamily);
    press(0);
    EXPECT_TRUE(shown->removeButton()->isEnabled());
    shown->removeButton()->click();
    EXPECT_EQ(stamps.countForStampFamily(RZStampsManager::UserFamily), 0);
    // The store reloaded the table: nothing is selected to remove or insert.
    EXPECT_FALSE(shown->removeButton()->isEnabled());
    EXPECT_FALSE(shown->addMenuItem(RZLibraryPanel::InsertTag)->isEnabled());

    choose(*shown, RZLibraryPanel::BuiltIns);
    press(0);
    EXPECT_FALSE(shown->removeButton()->isEnabled());
    choose(*shown, RZLibraryPanel::Saved);
    press(1);
    EXPECT_TRUE(shown->removeButton()->isEnabled());
    // One of the two items goes; the stamp removed earlier did not touch this store.
    shown->removeButton()->click();
    EXPECT_EQ(library.count(), 1);
}

TEST_F(LibraryPanelFixture, ADropReordersTheEntryTheDataNames)
{
    addItems(4);
    // Newest first: widths 13, 12, 11, 10.
    ASSERT_EQ(itemWidths(), std::vector<int>({13, 12, 11, 10}));
    auto shown = panel();
    choose(*shown, RZLibraryPanel::Saved);
    // Drop positions are counted in row heights. With rows of 24, the click at 36 hits the second
    // row, y = 2 is the gap above the first, and 3 * 24 - 2 = 70 the gap below the third.
    const int row = shown->tableView()->rowHeight(0);
    // The fourth onto the gap above the first, while the second is selected.
    QTest::mouseClick(shown->tableView()->viewport(), Qt::LeftButton, {}, QPoint(10, row + row / 2));
    drop(*shown, std::unique_ptr<QMimeData>(RZLibraryTransfer::libraryData(3)), 2);
    // Width 10 was row 3, the row named by the data. Had the selection counted, 12 would have
    // moved to the front.
    EXPECT_EQ(itemWidths(), std::vector<int>({10, 13, 12, 11}));
    // The first onto the gap below the third.
    drop(*shown, std::unique_ptr<QMimeData>(RZLibraryTransfer::libraryData(0)), 3 * row - 2);
    // The gap below the third row is position 3 while the dragged row is still counted; once row 0
    // is taken out, 10 lands at row 2.
    EXPECT_EQ(itemWidths(), std::vector<int>({13, 12, 10, 11}));
    // Reordered for good.
    RZLibraryManager again(folder, icons);
    again.localLibraryStart();
    EXPECT_EQ(again.libraryArray(), library.libraryArray());

    // Refused: a row beyond the list, an entry without our marker, a drop
    // while the built-in shapes show.
    drop(*shown, std::unique_ptr<QMimeData>(RZLibraryTransfer::libraryData(9)), 2);
    auto foreign = std::make_unique<QMimeData>();
    const std::unique_ptr<QMimeData> ours(RZLibraryTransfer::libraryData(3));
    // The same bytes as a valid entry for row 3, so only the missing marker can be the reason for
    // refusing it.
    foreign->setData(RZLibraryTransfer::libraryPBoardType, ours->data(RZLibraryTransfer::libraryPBoardType));
    drop(*shown, std::move(foreign), 2);
    choose(*shown, RZLibraryPanel::BuiltIns);
    drop(*shown, std::unique_ptr<QMimeData>(RZLibraryTransfer::libraryData(3)), 2);
    EXPECT_EQ(itemWidths(), std::vector<int>({13, 12, 10, 11}));
}

TEST_F(LibraryPanelFixture, OnlyUserStampsReorder)
{
    // Two stamps are the fewest that can show a change of order.
    for (const char *label : {"ONE", "TWO"}) {
        auto stamp = userStamp(label);
        stamps.addStamp(*stamp);
    }
    const QVariantList before = stamps.userDefinedStampsArray();
    auto shown = panel();
    choose(*shown, RZLibraryPanel::Stamps);
    // Here neither the family on show nor the one in the data is the user's.
    drop(*shown, std::unique_ptr<QMimeData>(RZLibraryTransfer::stampData(1, 1)), 2);
    shown->setStampFamily(RZStampsManager::UserFamily);
    // Now the user's stamps show, but the data names family 1. Row 1 exists in both, so a check of
    // the row alone would move the wrong stamp.
    drop(*shown, std::unique_ptr<QMimeData>(RZLibraryTransfer::stampData(1, 1)), 2);
    EXPECT_EQ(stamps.userDefinedStampsArray(), before);
    // Only with the user's family both on show and in the data does row 1 move to the front.
    drop(*shown, std::unique_ptr<QMimeData>(RZLibraryTransfer::stampData(1, RZStampsManager::UserFamily)), 2);
    ASSERT_EQ(stamps.userDefinedStampsArray().size(), 2);
    EXPECT_EQ(stamps.userDefinedStampsArray().at(0), before.at(1));
}

} // namespace

namespace {

TEST_F(LibraryPanelFixture, TheLookUpGesturePreviewsTheEntryUnderThePointer)
{
    addItems(1);
    auto shown = panel();
    choose(*shown, RZLibraryPanel::Saved);
    RZLibraryTable *table = shown->tableView();
    // A context menu event stands for the gesture. It needs the place twice, within the viewport
    // and on the screen.
    const auto lookUp = [&](const QPoint &at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(table->viewport(), &event);
    };
    // Below the last row: no preview.
    lookUp(QPoint(10, table->rowHeight(0) * 3));
    EXPECT_EQ(shown->previewWindow(), nullptr);
    lookUp(table->visualRect(table->model()->index(0, 0)).center());
    // Good only until the next gesture, which takes the preview away.
    QWidget *preview = shown->previewWindow();
    ASSERT_TRUE(preview);
    const QLabel *picture = preview->findChild<QLabel *>();
    ASSERT_TRUE(picture);
    // The item's page drawn at twice its size.
    EXPECT_EQ(picture->pixmap().size(), QSize(20, 20));
    // The same gesture on the same entry closes the preview instead of opening another.
    lookUp(table->visualRect(table->model()->index(0, 0)).center());
    EXPECT_EQ(shown->previewWindow(), nullptr);
}

} // namespace

namespace {

TEST_F(LibraryPanelFixture, OlderLibraryFilesComeInOnceThePanelIsUp)
{
    // Made after SetUp has started the store, so it is the panel that brings the old file in. The
    // file holds a path as text, not a PDF.
    QDir(folder).mkpath(QStringLiteral("Imprints"));
    ASSERT_TRUE(ledrintest::writeFile(QDir(folder).filePath(QStringLiteral("Imprints/a")), "0 0 m\n100 0 l\n"));
    auto shown = panel();
    // The import need not be done when panel() returns, so the count is waited for.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return library.count() == 1; }));
    // The import leaves its mark in the defaults, not in the library folder.
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("imprintLibraryUpgraded")));
}

TEST_F(LibraryPanelFixture, PictureFilesBecomeSavedItemsAndOtherFilesAreSkipped)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("panel-files"));
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString png = QDir(dir).filePath(QStringLiteral("green.png"));
    ASSERT_TRUE(image.save(png, "PNG"));
    const QString eps = QDir(dir).filePath(QStringLiteral("drawing.eps"));
    ASSERT_TRUE(ledrintest::writeFile(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"));
    // Ends in .png but holds text, so the contents decide and not the name.
    const QString text = QDir(dir).filePath(QStringLiteral("notes.png"));
    ASSERT_TRUE(ledrintest::writeFile(text, "not a picture"));
    auto shown = panel();
    // False means that nothing was added, and then the category does not change either.
    EXPECT_FALSE(shown->addDataFromFileURLs({eps, text}));
    EXPECT_EQ(library.count(), 0);
    EXPECT_EQ(shown->popupCategory(), RZLibraryPanel::BuiltIns);
    // One usable file is enough for true; the others are passed over, whether they stand before or
    // after it.
    EXPECT_TRUE(shown->addDataFromFileURLs({eps, png, text}));
    ASSERT_EQ(library.count(), 1);
    EXPECT_EQ(shown->popupCategory(), RZLibraryPanel::Saved);
    // One pixel becomes one unit, so the 12 x 8 image keeps its numbers.
    EXPECT_EQ(library.imprintsAtIndex(0)->imprints.at(0)->drawnBounds().size(), QSizeF(12, 8));
}

TEST_F(LibraryPanelFixture, TheFirstPageOfAPDFFileBecomesASavedItemDrawnAsItIs)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("panel-pdf"));
    const auto write = [&](const char *name, const QByteArray &data) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(name));
        EXPECT_TRUE(ledrintest::writeFile(path, data));
        return path;
    };
    // The filled square is larger than either page, so every point of a page has its colour.
    const QByteArray red = "1 0 0 rg 0 0 1000 1000 re f\n";
    const QByteArray blue = "0 0 1 rg 0 0 1000 1000 re f\n";
    using Builder = ledrintest::PdfFixtureBuilder;
    // The second page differs in size and colour, so taking the wrong one would show in both
    // checks.
    const QByteArray twoPages = Builder().addPage({QSizeF(200, 100), red}).addPage({QSizeF(300, 300), blue}).data();
    const QByteArray locked = Builder::encryptWithQpdf(twoPages, QStringLiteral("user"), QStringLiteral("owner"), 256);
    // An empty file would also be refused, but not for its password.
    ASSERT_FALSE(locked.isEmpty());
    auto shown = panel();
    // Files that are no PDF one can read add nothing.
    EXPECT_FALSE(shown->addDataFromFileURLs({write("locked.pdf", locked), write("broken.pdf", "%PDF-1.7\nnothing")}));
    EXPECT_EQ(library.count(), 0);

    // The turned page is 200 x 100 with a rotation of 90 degrees, so it is shown, and must be
    // kept, as 100 x 200.
    const struct {
        const char *name;
        QByteArray pdf;
        QSizeF size;
    } cases[] = {
        {"two pages.pdf", twoPages, QSizeF(200, 100)},
        // A turned page is kept as it is shown.
        {"turned.pdf", Builder().addPage({QSizeF(200, 100), red, 90}).data(), QSizeF(100, 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(shown->addDataFromFileURLs({write(c.name, c.pdf)}));
        EXPECT_EQ(shown->popupCategory(), RZLibraryPanel::Saved);
        // The item just added is the newest and therefore row 0 in both passes.
        const std::optional<RZLibraryManager::Item> item = library.imprintsAtIndex(0);
        ASSERT_TRUE(item && item->imprints.size() == 1);
        EXPECT_EQ(item->imprints.front()->drawnBounds().size().toSize(), c.size.toSize());
        // The item's file holds the first page alone, drawn in red.
        QFile file(library.itemURLAtIndex(0));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        // The saved file is opened again from its bytes, so that the page count comes from the
        // file and not from the store's memory.
        const std::shared_ptr<RZPDFDocument> reread = librarytest::openData(saved);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->pageCount(), 1);
        // Set by the renderer when the tool has run. The ASSERT makes a missing tool fail the test
        // instead of comparing an empty image.
        bool mutool = false;
        const QImage drawn = ledrintest::renderWithMutool(saved, 1, &mutool);
        ASSERT_TRUE(mutool);
        // Drawn at one pixel for each unit, so the image size is the page size.
        EXPECT_EQ(drawn.size(), c.size.toSize());
        const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
        EXPECT_TRUE(middle.red() > 200 && middle.blue() < 60) << middle.name().toStdString();
    }
    // One item for each case; the locked and the broken file left none behind.
    EXPECT_EQ(library.count(), 2);
}

} // namespace
