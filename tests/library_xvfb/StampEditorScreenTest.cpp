/*
 * Makes stamps and library items, places them on the page of a real document window, and checks
 * them in the document model, on screen and in saved data drawn by Poppler or MuPDF. A stamp
 * starts as an empty annotation, is filled in by the editor or by setters, goes into a store
 * started beforehand, and comes back as a one-page document whose objects are handed to the view's
 * content import. The fixture shares one screen session and fresh temporary folders within a test.
 * Drawings are compared through their clearly blue pixels, so the position on the page and the
 * black page text don't matter.
 */
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "editing/RZPDFDocDisplayContentImport.h"
#include "kwpdf/KWPDFAnnotationStamp.h"
#include "library/RZLibraryManager.h"
#include "library/RZStampsManager.h"
#include "library/RZUserDefinedStampViewController.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "support/ImageCompare.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/ScreenSession.h"
#include "support/ScreenShot.h"
#include "support/TestSupport.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/ViewTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using windowtest::WithApplication;

namespace {

// Both folders are new for every test, so counts such as one user stamp hold without any clearing.
// The library test uses the stamps folder for its items as well, which works because it starts no
// stamp store there.
struct StampEditorScreen : WithApplication {
    windowtest::ScreenSession s;
    QString stamps = ledrintest::makeTempDir(QStringLiteral("stamps"));
    QString icons = ledrintest::makeTempDir(QStringLiteral("icons"));

    // The editor run as the library runs it, over a new stamp; answers its
    // result once the user has done `drive`.
    int run(RZUserDefinedStampViewController &editor, const std::shared_ptr<KWPDFAnnotationStamp> &stamp,
            const std::function<void()> &drive)
    {
        // The stamp is set before the dialog opens, so the same editor can be run again with
        // another stamp, and drive() already finds the fields reset for it.
        editor.setCustomStamp(stamp);
        // -1 means not finished yet. A dialog that finished with -1 would leave the wait below
        // running to its limit.
        int result = -1;
        // The lambda writes to a local variable of this call. The connection is dropped after the
        // first signal, so a second run of the same editor doesn't write through a reference to a
        // variable that is gone.
        QObject::connect(&editor, &QDialog::finished, &editor, [&](int code) { result = code; },
                         Qt::SingleShotConnection);
        // open() returns at once, unlike exec(), so drive() can act from here while the dialog is
        // up. Waiting for the window to be active matters because the keys are sent to the window
        // and go to whichever field has the focus.
        editor.open();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor, ledrintest::hangBoundMs));
        drive();
        EXPECT_TRUE(ledrintest::waitUntil([&] { return result != -1; }));
        return result;
    }
    static void click(QWidget *widget) { windowtest::clicks(widget, widget->rect().center(), 1); }
    static std::shared_ptr<KWPDFAnnotationStamp> newStamp()
    {
        // The arrow type is what the editor must show as tag 2 when it opens, and what the box
        // choice later replaces.
        return KWPDFAnnotationStamp::annotationWithContents(QString(), QRectF(), KWPDFAnnotationStamp::StampTypeArrow,
                                                            QString(), nullptr);
    }
    // Pixels of the drawing that are clearly blue.
    static int bluePixels(const QImage &image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Blue has to stand out from the other channels, not just be bright: (0, 0, 255)
                // counts, while white fails because 255 is not above 255 + 60. A softened edge
                // pixel such as (100, 130, 200) still counts, since 200 is above both 160 and 170.
                n += c.blue() > 120 && c.blue() > c.red() + 60 && c.blue() > c.green() + 40;
            }
        return n;
    }
};

TEST_F(StampEditorScreen, ACustomStampMadeInTheEditorIsPlacedSavedAndDrawnByOtherReaders)
{
    ASSERT_TRUE(s.openPdf(*this, windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("stamped.pdf"),
                          QRectF(50, 50, 500, 500)));
    RZStampsManager store(stamps, icons);
    store.localStampsStart();
    ASSERT_TRUE(store.isStarted());

    RZUserDefinedStampViewController editor(s.window);
    editor.setScreenScale(1);
    auto *label = editor.findChild<QLineEdit *>(QStringLiteral("label"));
    auto *shape = editor.findChild<QComboBox *>(QStringLiteral("typeTag"));
    ASSERT_TRUE(label && shape);

    // Cancelled: the store gets nothing.
    const auto dropped = newStamp();
    // The text typed here also prepares the next run: it uses the same editor, and its empty label
    // shows that "No" wasn't carried over.
    EXPECT_EQ(run(editor, dropped,
                  [&] {
                      click(label);
                      windowtest::typeKeys(&editor, QStringLiteral("No"));
                      click(editor.findChild<QPushButton *>(QStringLiteral("cancel")));
                  }),
              RZUserDefinedStampViewController::CancelTag);
    EXPECT_EQ(store.countForStampFamily(RZStampsManager::UserFamily), 0);

    const auto stamp = newStamp();
    const int result = run(editor, stamp, [&] {
        // A new stamp: no label, the arrow shape, no preview.
        EXPECT_TRUE(editor.label().isEmpty());
        EXPECT_EQ(editor.typeTag(), 2);
        EXPECT_TRUE(editor.image().isNull());
        click(label);
        windowtest::typeKeys(&editor, QStringLiteral("O"));
        // One letter is enough for a preview, and deleting it takes the preview away again, so the
        // image follows the label at each key and not only when the stamp is added.
        EXPECT_FALSE(editor.image().isNull());
        EXPECT_EQ(editor.image().height(), 24);
        QTest::keyClick(editor.windowHandle(), Qt::Key_Backspace);
        EXPECT_TRUE(editor.image().isNull());
        windowtest::typeKeys(&editor, QStringLiteral("OK TO SHIP"));
        // The box shape, chosen from the keyboard.
        QTest::keyClick(editor.windowHandle(), Qt::Key_Tab);
        // Tab has moved the focus from the label to the shape list, where each Up steps one entry
        // back: 2, 1, 0. If the focus had stayed in the label, the tag would still be 2.
        QTest::keyClick(editor.windowHandle(), Qt::Key_Up);
        QTest::keyClick(editor.windowHandle(), Qt::Key_Up);
        EXPECT_EQ(editor.typeTag(), 0);
        EXPECT_FALSE(editor.image().isNull());
        click(editor.findChild<QPushButton *>(QStringLiteral("add")));
    });
    ASSERT_EQ(result, RZUserDefinedStampViewController::AddTag);
    // The editor writes its values into the stamp object it was given, so the result is read from
    // the test's own pointer.
    EXPECT_EQ(stamp->contents(), QStringLiteral("OK TO SHIP"));
    EXPECT_EQ(stamp->stampType(), KWPDFAnnotationStamp::StampTypeBox);
    // Finishing with AddTag only reports the choice; here the caller puts the stamp into the
    // store.
    store.addStamp(*stamp);
    ASSERT_EQ(store.countForStampFamily(RZStampsManager::UserFamily), 1);

    // Placed on the page as one step of Undo.
    const std::shared_ptr<RZPDFDocument> item = store.stampItemAtIndex(0, RZStampsManager::UserFamily);
    ASSERT_TRUE(item);
    const RZPDFPagePtr page = s.document->pageAtIndex(0);
    const size_t before = page->imprints().size();
    ASSERT_TRUE(RZPDFDocDisplayContentImport::of(*s.view).addStamp(item->pageAtIndex(0)->imprints()));
    ASSERT_EQ(page->imprints().size(), before + 1);
    s.document->undoManager()->undo();
    EXPECT_EQ(page->imprints().size(), before);
    s.document->undoManager()->redo();
    ASSERT_EQ(page->imprints().size(), before + 1);
    // A new object goes to the end of the page's list. The cast checks that the stamp is still an
    // annotation after undo and redo, with its text readable, and not merely a picture of one.
    const auto placed = std::dynamic_pointer_cast<RZPDFAnnotation>(page->imprints().back());
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->contents(), QStringLiteral("OK TO SHIP"));

    // Read before the save is triggered, because the wait below recognises the written file only
    // by a changed time.
    const QDateTime written = QFileInfo(s.path).lastModified();
    ASSERT_TRUE(windowtest::choose(s.window, QStringLiteral("saveDocument:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(s.path).lastModified() != written; }));
    QFile file(s.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    bool poppler = false;
    const QImage drawn = ledrintest::renderWithPoppler(file.readAll(), 1, &poppler);
    ASSERT_TRUE(poppler) << "pdftoppm is needed (tools/packages.txt)";
    EXPECT_GT(bluePixels(drawn), 200);
}

} // namespace

namespace {

TEST_F(StampEditorScreen, ALibraryItemIsPlacedAsOneStepOfUndo)
{
    ASSERT_TRUE(s.openPdf(*this, windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("placed.pdf"),
                          QRectF(50, 50, 500, 500)));
    RZLibraryManager library(stamps, icons);
    library.localLibraryStart();
    const auto holder = std::make_shared<RZPDFDocument>();
    // The page is given a plain pointer to its document, so the shared pointer to the holder is
    // kept for the whole test.
    const RZPDFPagePtr sheet = RZPDFPage::blankPageWithRect(QRectF(0, 0, 200, 200), holder.get());
    ASSERT_TRUE(sheet && holder->setPages({sheet}, {}));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(picture, sheet.get());
    ASSERT_TRUE(object && sheet->insertImprint(object, 0));
    ASSERT_TRUE(library.addImprints({object}));

    const std::optional<RZLibraryManager::Item> item = library.imprintsAtIndex(0);
    ASSERT_TRUE(item);
    const RZPDFPagePtr page = s.document->pageAtIndex(0);
    const size_t before = page->imprints().size();
    ASSERT_TRUE(RZPDFDocDisplayContentImport::of(*s.view).addGroup(item->imprints));
    ASSERT_EQ(page->imprints().size(), before + 1);
    // The 40 by 30 pixel picture must measure 40 by 30 points on the page: going through the
    // library neither scales it nor fits it to the page.
    EXPECT_EQ(page->imprints().back()->drawnBounds().size(), QSizeF(40, 30));
    s.document->undoManager()->undo();
    EXPECT_EQ(page->imprints().size(), before);
    s.document->undoManager()->redo();
    EXPECT_EQ(page->imprints().size(), before + 1);
}

} // namespace

namespace {

// Each object of a stamp was centred on the page by its own size, so the
// parts of a stamp of several objects moved apart.
TEST_F(StampEditorScreen, TheObjectsOfAStampKeepTheirPlacesToEachOther)
{
    ASSERT_TRUE(s.openPdf(*this, windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("stamp parts.pdf"),
                          QRectF(50, 50, 500, 500)));
    const auto holder = std::make_shared<RZPDFDocument>();
    const RZPDFPagePtr sheet = RZPDFPage::blankPageWithRect(QRectF(0, 0, 200, 200), holder.get());
    ASSERT_TRUE(sheet && holder->setPages({sheet}, {}));
    // Two parts of different sizes, apart from each other.
    const std::pair<QSize, QPointF> parts[] = {{QSize(40, 30), QPointF(10, 20)}, {QSize(90, 16), QPointF(60, 120)}};
    for (const auto &[size, place] : parts) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(picture, sheet.get());
        ASSERT_TRUE(object);
        object->setXPosition(float(place.x()));
        object->setYPosition(float(place.y()));
        // Inserting at the current end keeps the list in the order of the parts, so stamp[0] is
        // the 40 by 30 one and stamp[1] the 90 by 16 one.
        ASSERT_TRUE(sheet->insertImprint(object, int(sheet->imprints().size())));
    }
    const RZPDFImprintList stamp = sheet->imprints();
    ASSERT_EQ(stamp.size(), 2u);
    // Measured from the drawn bounds instead of worked out from the positions set above, so the
    // check doesn't depend on which point of an object a position refers to.
    const QPointF apart = stamp[1]->drawnBounds().topLeft() - stamp[0]->drawnBounds().topLeft();

    const RZPDFPagePtr page = s.document->pageAtIndex(0);
    const size_t before = page->imprints().size();
    ASSERT_TRUE(RZPDFDocDisplayContentImport::of(*s.view).addStamp(stamp));
    ASSERT_EQ(page->imprints().size(), before + 2);
    const RZPDFImprintPtr first = page->imprints()[before], second = page->imprints()[before + 1];
    // Only the distance is compared, as the stamp as a whole may land anywhere. Centring each part
    // by its own size would give (-25, 7), from (40 - 90) / 2 and (30 - 16) / 2, whatever the
    // distance was before.
    EXPECT_EQ(second->drawnBounds().topLeft() - first->drawnBounds().topLeft(), apart);
    EXPECT_EQ(first->drawnBounds().size(), QSizeF(40, 30));
    EXPECT_EQ(second->drawnBounds().size(), QSizeF(90, 16));
}

} // namespace

namespace {

// The box around the stamp's clearly blue pixels (its frame and text).
QRect blueBox(const QImage &image)
{
    // Starts null and grows by one pixel at a time: blue at (10, 5) and (19, 8) gives a box 10
    // wide and 4 high. Without any blue it stays null, and QImage::copy then returns the whole
    // image, which the width check in the test below rejects for a Letter page.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 120 && c.blue() > c.red() + 60 && c.blue() > c.green() + 40)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Whether two drawings of the stamp look alike: the same size within a pixel
// and nearly every pixel alike.
void expectAlike(const QImage &a, const QImage &b, const char *what)
{
    SCOPED_TRACE(what);
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_LE(std::abs(a.width() - b.width()), 1);
    EXPECT_LE(std::abs(a.height() - b.height()), 1);
    // Sizes may differ by a pixel through rounding, so both are cut to the shared part from the
    // top left: 120 by 30 against 121 by 31 is compared as 120 by 30.
    const QSize common = a.size().boundedTo(b.size());
    EXPECT_LT(ledrintest::imageMismatch(a.copy(QRect(QPoint(), common)), b.copy(QRect(QPoint(), common)), 60), 0.08);
}

// A stamp placed on a turned page (a page another program turned, whose
// turn readers apply to its annotations) stands upright as seen, in the
// window and in the saved file, as it does on an upright page: not turned
// on its side and squeezed into the turned box, nor upside down.
TEST_F(StampEditorScreen, AStampPlacedOnATurnedPageStandsUprightAsSeenAndSaved)
{
    RZStampsManager store(stamps, icons);
    store.localStampsStart();
    const auto stamp = newStamp();
    stamp->setContents(QStringLiteral("OK TO SHIP"));
    stamp->setStampType(KWPDFAnnotationStamp::StampTypeBox);
    store.addStamp(*stamp);
    const std::shared_ptr<RZPDFDocument> item = store.stampItemAtIndex(0, RZStampsManager::UserFamily);
    ASSERT_TRUE(item);
    QImage upright;
    // Zero has to come first: its drawing becomes the upright picture that the other turns are
    // measured against. The one stored item is placed in all four documents.
    for (int turn : {0, 90, 180, 270}) {
        SCOPED_TRACE(turn);
        QByteArray pdf = windowtest::numberedPages(1, QSizeF(612, 792));
        if (turn != 0) {
            bool available = false;
            pdf = ledrintest::runOtherReader(QStringLiteral("qpdf"),
                                             {QStringLiteral("--rotate=+%1:1").arg(turn), QStringLiteral("IN"),
                                              QStringLiteral("OUT")},
                                             pdf, QStringLiteral("turned.pdf"), &available);
            ASSERT_TRUE(available) << "qpdf is needed";
        }
        ASSERT_TRUE(s.openPdf(*this, pdf, QStringLiteral("turned %1.pdf").arg(turn), QRectF(100, 100, 400, 400)));
        ASSERT_EQ(s.document->pageAtIndex(0)->rotationAngle(), turn);
        ASSERT_TRUE(RZPDFDocDisplayContentImport::of(*s.view).addStamp(item->pageAtIndex(0)->imprints()));
        // Nothing selected: the handles are the window's, not the stamp's.
        ASSERT_TRUE(windowtest::choose(s.window, QStringLiteral("toolEdit:"), 1000));
        // Selection handles would be part of the screen grab and could change its blue box, while
        // the saved drawing has none.
        QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at(QPointF(120, 120)));
        // Seen at actual size, one pixel a point as mutool draws the file
        // (set once the window has settled: a first window fits itself).
        const QRectF placed = s.document->pageAtIndex(0)->imprints().back()->bounds();
        ASSERT_TRUE(viewtest::waitUntilSettled(s.view));
        s.view->zooming().setZoom(1);
        s.view->scrollRectToVisible(
            RZPDFViewGeometry::pageToView(placed.adjusted(-20, -20, 20, 20), s.view->viewRectForPageNo(0)));
        ASSERT_TRUE(viewtest::waitUntilSettled(s.view));
        ASSERT_EQ(s.view->zooming().zoom(), 1.0f);
        // Page y runs upwards and view y downwards, and a turned page swaps the corners in other
        // ways, so the rectangle may come out with negative sides until it is normalized. The
        // margin of 8 keeps the stamp's edge inside the grab.
        const QRect around =
            QRectF(s.at(placed.topLeft()), s.at(placed.bottomRight())).normalized().toRect().adjusted(-8, -8, 8, 8);
        const QImage screen = s.view->grab(around).toImage();
        const std::optional<QByteArray> saved = s.document->dataOfType(QStringLiteral("application/pdf"), nullptr);
        ASSERT_TRUE(saved);
        bool available = false;
        const QImage drawn = ledrintest::renderWithMutool(*saved, 1, &available);
        ASSERT_TRUE(available) << "mutool is needed";
        const QImage inFile = drawn.copy(blueBox(drawn));
        const QImage onScreen = screen.copy(blueBox(screen));
        // The box stamp is four times as wide as it is high, as its label reads.
        EXPECT_GT(inFile.width(), 3 * inFile.height());
        if (turn == 0)
            upright = inFile;
        // At turn 0 this compares the picture with itself. For the others it catches a stamp that
        // is upside down, which has the right proportions and so passes the width check above.
        expectAlike(inFile, upright, "saved as on an upright page");
        expectAlike(onScreen, inFile, "shown as saved");
        // HasFailure() covers the whole test so far, so after one failing turn the pictures of the
        // later turns are kept too, for comparison.
        if (HasFailure()) {
            ledrintest::keepScreenShot(onScreen, QStringLiteral("stamp-seen-%1.png").arg(turn));
            ledrintest::keepScreenShot(inFile, QStringLiteral("stamp-saved-%1.png").arg(turn));
        }
        s.document->close();
    }
}

} // namespace
