// The image bars in a real document window, as a user works them: select
// a picture, choose the command from the menu, type and click in the bar,
// undo from the menu; the saved file read back by other programs.
#include <gtest/gtest.h>

#include "imageoverlays/ImageOverlayFixtures.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "imageoverlays/RZCropImageOverlayViewController.h"
#include "imageoverlays/RZDeskewImageOverlayViewController.h"
#include "imageoverlays/RZResampleImageOverlayViewController.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFImageObjectEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

namespace {

using windowtest::choose;

// A picture of `pixels` with something in every part (a ramp each way).
QImage rampImage(QSize pixels)
{
    // Red follows x and green follows y, so a shifted or mirrored picture would show. The division
    // is by the full width, so red ends just below 255: 599 * 255 / 600 = 254.
    QImage image(pixels, QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / pixels.width(), y * 255 / pixels.height(), 128));
    return image;
}

// The width and height of each image `pdfimages -list` finds in the file.
std::vector<QSize> listedImages(const QString &path)
{
    // Without the tool the list stays empty, so a caller that expects one image fails instead of
    // passing unchecked.
    std::vector<QSize> sizes;
    const QString tool = ledrintest::requiredTool(QStringLiteral("pdfimages"));
    if (tool.isEmpty())
        return sizes;
    QProcess process;
    process.start(tool, {QStringLiteral("-list"), path});
    process.waitForFinished(ledrintest::hangBoundMs);
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    // Two header lines; then page, num, type, width, height, ...
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // The columns are padded with runs of spaces; simplified() makes them single so the split
        // gives one field per column. The empty last line has too few fields and is skipped, and
        // so are rows of another type, such as soft masks.
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() > 4 && fields[2] == "image")
            sizes.emplace_back(fields[3].toInt(), fields[4].toInt());
    }
    return sizes;
}

// Drives one open window with mouse and key events, on the page through click() and on the bars
// through clickWidget(). Both process pending events before they return, so a test can check the
// outcome on its next line.
struct Session : windowtest::ScreenSession {
    RZPDFPagePtr page() const { return document->pageAtIndex(0); }
    platform::UndoManager *undo() const { return document->undoManager(); }
    void click(const QPointF &p) const
    {
        QTest::mouseClick(view, Qt::LeftButton, {}, at(p));
        QApplication::processEvents();
    }
    void clickWidget(QWidget *widget) const
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }
    // An image object of `pixels` shown in `box`, on top.
    RZPDFImprintPtr place(QSize pixels, const QRectF &box) const
    {
        const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(rampImage(pixels), page().get());
        // The index equals the number of objects, so the new one goes last. Null comes back when
        // the object can't be made or inserted, which callers assert. Tests later expect an empty
        // undo stack after undoing their own command, so placing must not leave a step there.
        if (!object || !page()->insertImprint(object, int(page()->imprints().size())))
            return nullptr;
        object->setRectControlPointsOrigin(box.topLeft(), box.bottomRight(), 0);
        view->update();
        return object;
    }
    template <class Bar>
    Bar *bar() const
    {
        // A closed bar may still exist as a hidden child of the window, so only a visible one
        // counts. Null means that no bar of this type is open.
        for (Bar *found : window->findChildren<Bar *>())
            if (found->isVisible())
                return found;
        return nullptr;
    }
    bool save() const
    {
        // The old time has to be read before the command, because a change from it is what marks
        // the file as written.
        const QDateTime before = QFileInfo(path).lastModified();
        return choose(window, QStringLiteral("saveDocument:"))
            && ledrintest::waitUntil([&] { return QFileInfo(path).lastModified() != before; });
    }
    QByteArray savedBytes() const
    {
        // A file that can't be opened gives an empty array, which then fails the check of whoever
        // reads it.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Types a resolution into the bar's field as a hand does.
    void typePPI(RZResampleImageOverlayViewController *resample, const QString &text) const
    {
        // The click gives the spin box's inner field the focus and Ctrl+A selects the old number,
        // so the typing replaces it. Without that, 150 would be added to the 300 already there.
        QLineEdit *field = resample->ppi()->findChild<QLineEdit *>();
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        windowtest::typeKeys(window, text);
    }
};

QSize pixelsOf(const RZPDFImprintPtr &object)
{
    // An object without an engine image gives QSize(), which is -1 x -1 and so equals no size a
    // test expects.
    const auto engine = RZPDFImageObjectEdit::engineImage(object);
    return engine ? QSize(engine->pixelWidth(), engine->pixelHeight()) : QSize();
}

bool qpdfAccepts(const QByteArray &pdf)
{
    // The flag tells a missing qpdf apart from a file that qpdf rejects. Both fail the test here,
    // so callers may ignore the result.
    bool available = false;
    QString report;
    const bool checked = ledrintest::PdfFixtureBuilder::qpdfCheck(pdf, {}, &available, &report);
    EXPECT_TRUE(available) << "qpdf is needed";
    EXPECT_TRUE(checked) << report.toStdString();
    return available && checked;
}

struct ImageOverlaysScreenTest : windowtest::WithApplication {
    // Opens the PDF with the edit tool chosen, so that clicks on the page select objects. This
    // function returns a value, which rules out ASSERT_ macros; each test therefore asserts s.view
    // itself before it goes on.
    Session openSession(const QByteArray &pdf)
    {
        Session s;
        if (!s.openPdf(*this, pdf, QStringLiteral("Images.pdf"), QRectF(50, 50, 500, 500)))
            return s;
        EXPECT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
        s.view->setFocus();
        return s;
    }
};

// Follows one image from the selection through the bar into the saved file and back by Undo. The
// object is looked at after each stage, and the file by pdfimages and qpdf.
TEST_F(ImageOverlaysScreenTest, ResampleTheSelectedImageTo150PPI)
{
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    // 600 x 300 pixels in 2 x 1 inches: 300 ppi.
    const RZPDFImprintPtr picture = s.place(QSize(600, 300), QRectF(100, 100, 144, 72));
    ASSERT_TRUE(picture);
    ASSERT_EQ(pixelsOf(picture), QSize(600, 300));
    // The middle of the picture: 100 + 144 / 2 = 172 and 100 + 72 / 2 = 136.
    s.click({172, 136});
    ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{picture});

    ASSERT_TRUE(choose(s.window, QStringLiteral("resampleImage:")));
    auto *resample = s.bar<RZResampleImageOverlayViewController>();
    ASSERT_TRUE(resample);
    EXPECT_TRUE(resample->label()->text().startsWith(QStringLiteral("(600,300) 300 dpi 8 bits per component, color")))
        << resample->label()->text().toStdString();
    // The image's own resolution is the upper limit, so the bar can't ask for more pixels than
    // there are.
    EXPECT_EQ(resample->ppi()->maximum(), 300);
    // Over the bottom of the scroll view, clear of its scroll bars.
    const QWidget *scroll = resample->parentWidget();
    // The bar is a child of the scroll view, so its geometry is in that widget's coordinates.
    EXPECT_EQ(resample->x(), 0);
    EXPECT_LE(resample->geometry().bottom(), scroll->height());
    EXPECT_GT(resample->y(), scroll->height() / 2);
    // It follows the window's size.
    const int before = resample->width();
    // The layout may follow only after further events, hence the wait. The bar has to lose exactly
    // the 120 pixels of width the window lost.
    s.window->resize(s.window->width() - 120, s.window->height() - 80);
    EXPECT_TRUE(ledrintest::waitUntil([&] { return resample->width() == before - 120; }));
    const auto *area = qobject_cast<const QAbstractScrollArea *>(scroll);
    ASSERT_TRUE(area);
    const QScrollBar *below = area->horizontalScrollBar();
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge. The
    // scroll bar takes height away only while it is shown.
    EXPECT_EQ(resample->geometry().bottom() + 1, scroll->height() - (below->isVisible() ? below->height() : 0));

    s.typePPI(resample, QStringLiteral("150"));
    // The spin box must have taken over the typed text before Apply is clicked.
    EXPECT_EQ(resample->ppi()->value(), 150);
    s.clickWidget(resample->applyButton());
    EXPECT_FALSE(resample->isVisible());
    EXPECT_EQ(s.view->toolPalette().paletteState(), int(RZPDFDocDisplayPalette::SelectObjects));
    // Half the resolution halves the pixels each way, while the box on the page stays the same:
    // 300 pixels in 2 inches are 150 ppi.
    EXPECT_EQ(pixelsOf(picture), QSize(300, 150));
    EXPECT_EQ(picture->bounds(), QRectF(100, 100, 144, 72));

    ASSERT_TRUE(s.save());
    const std::vector<QSize> listed = listedImages(s.path);
    // A single entry also shows that the 600 x 300 original was not written next to the new image.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front(), QSize(300, 150));
    qpdfAccepts(s.savedBytes());

    // One step back.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(pixelsOf(picture), QSize(600, 300));
    // Nothing is left to undo, so the whole Apply was one step.
    EXPECT_FALSE(s.undo()->canUndo());
}

TEST_F(ImageOverlaysScreenTest, PageAndDocumentRunsKeepEachImageAtMostItsOwnResolution)
{
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    const RZPDFImprintPtr sharp = s.place(QSize(600, 300), QRectF(100, 100, 144, 72));   // 300 ppi
    const RZPDFImprintPtr coarse = s.place(QSize(100, 50), QRectF(100, 300, 72, 36));    // 100 ppi
    ASSERT_TRUE(sharp && coarse);
    // An empty spot on the page, which clears any selection. The next line makes sure of it,
    // because a selected image would narrow what the bar applies to.
    s.click({500, 700});
    ASSERT_TRUE(s.view->selection().selection().empty());

    // Nothing selected: the bar describes the first image and applies to
    // every image of the page.
    ASSERT_TRUE(choose(s.window, QStringLiteral("resampleImage:")));
    auto *resample = s.bar<RZResampleImageOverlayViewController>();
    ASSERT_TRUE(resample);
    EXPECT_TRUE(resample->label()->text().startsWith(QStringLiteral("(600,300) 300 dpi")));
    s.typePPI(resample, QStringLiteral("150"));
    s.clickWidget(resample->applyButton());
    EXPECT_EQ(pixelsOf(sharp), QSize(300, 150));
    // Already below 150 ppi: left as it is, not halved again.
    EXPECT_EQ(pixelsOf(coarse), QSize(100, 50));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(pixelsOf(sharp), QSize(600, 300));
    // Redo puts the page run back, so the document run below starts from 300 x 150 and finds one
    // step already on the undo stack.
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_EQ(pixelsOf(sharp), QSize(300, 150));

    // The whole document: one undo step of its own, after the page run's.
    ASSERT_TRUE(choose(s.window, QStringLiteral("resampleImage:")));
    resample = s.bar<RZResampleImageOverlayViewController>();
    ASSERT_TRUE(resample);
    s.typePPI(resample, QStringLiteral("75"));
    // This is a button of its own, found by object name; applyButton() covers just the selection
    // or the page.
    s.clickWidget(resample->findChild<QPushButton *>(QStringLiteral("applyToDocument")));
    EXPECT_EQ(pixelsOf(sharp), QSize(150, 75));
    // From 100 ppi to 75 leaves 75 x 37.5 pixels, rounded to 38. The image that the page run
    // passed over is changed this time, since 75 lies below its own resolution.
    EXPECT_EQ(pixelsOf(coarse), QSize(75, 38));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(pixelsOf(sharp), QSize(300, 150)) << "the document run's step undoes what it did";
    EXPECT_EQ(pixelsOf(coarse), QSize(100, 50));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(pixelsOf(sharp), QSize(600, 300)) << "the page run's step undoes what it did";
}

TEST_F(ImageOverlaysScreenTest, RecompressAContentImageAsJPEGInPlace)
{
    // 60 pixels across 150 points are 60 / 150 * 72 = 28.8 ppi, and 40 pixels across 100 points
    // give the same. The bar shows this rounded, as 29.
    Session s = openSession(overlaytest::pageWithContentImage(60, 40, QRectF(100, 100, 150, 100)));
    ASSERT_TRUE(s.view);
    s.click({175, 150});
    ASSERT_EQ(s.view->selection().selection().size(), 1u);
    const RZPDFImprintPtr content = s.view->selection().selection().front();
    ASSERT_EQ(content->kind(), RZPDFImprint::Kind::ProxyImage);
    // The fixture stores raw samples, so JPEG data (DCT in PDF terms) found later can only come
    // from the bar.
    ASSERT_FALSE(RZPDFImageObjectEdit::engineImage(content)->isDCT());

    ASSERT_TRUE(choose(s.window, QStringLiteral("resampleImage:")));
    auto *resample = s.bar<RZResampleImageOverlayViewController>();
    ASSERT_TRUE(resample);
    // Its own resolution kept: only the compression changes.
    EXPECT_EQ(resample->ppi()->value(), 29);
    QComboBox *quality = resample->qualityJPEG();
    ASSERT_TRUE(quality->isVisible());
    quality->setFocus();
    // End picks the last entry of the list, whatever the number of entries, and that entry has to
    // stand for 25 percent.
    QTest::keyClick(quality, Qt::Key_End);
    EXPECT_EQ(resample->percentageJPEG(), 25);
    s.clickWidget(resample->applyButton());

    // The engine image is asked for again after Apply, so the checks see what is stored now.
    const auto stored = RZPDFImageObjectEdit::engineImage(content);
    EXPECT_EQ(content->kind(), RZPDFImprint::Kind::ProxyImage) << "still part of the page content";
    EXPECT_TRUE(stored->isDCT());
    // The pixel count stays although the field shows 29 for a true 28.8: keeping the resolution
    // must not resample by the rounding difference.
    EXPECT_EQ(pixelsOf(content), QSize(60, 40));
    ASSERT_TRUE(s.save());
    qpdfAccepts(s.savedBytes());
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // Undo brings back the uncompressed samples, not a decoded copy of the JPEG.
    EXPECT_FALSE(RZPDFImageObjectEdit::engineImage(content)->isDCT());
}

TEST_F(ImageOverlaysScreenTest, NoEngineImageLeavesNothingToApply)
{
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    const RZPDFImprintPtr picture = s.place(QSize(600, 300), QRectF(100, 100, 144, 72));
    // A placed picture drawn with paths: no image to resample.
    const RZPDFImprintPtr drawing = s.place(QSize(10, 10), QRectF(300, 300, 100, 100));
    ASSERT_TRUE(picture && drawing);
    // The PDF data takes the place of the 10 x 10 bitmap the object was made with. The next line
    // confirms that no engine image is left, which the rest of the test depends on.
    drawing->setImageData(overlaytest::vectorPicture());
    ASSERT_FALSE(RZPDFImageObjectEdit::engineImage(drawing));

    // Opened on the picture first, so the bar has values of its own.
    s.click({172, 136});
    ASSERT_TRUE(choose(s.window, QStringLiteral("resampleImage:")));
    auto *resample = s.bar<RZResampleImageOverlayViewController>();
    ASSERT_TRUE(resample);
    EXPECT_TRUE(resample->applyButton()->isEnabled());
    // Closing by Cancel leaves the bar's values from the picture behind, the very ones that must
    // not reach the drawing.
    s.clickWidget(resample->findChild<QPushButton *>(QStringLiteral("cancel")));
    EXPECT_FALSE(resample->isVisible());

    s.click({350, 350});
    ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{drawing});
    ASSERT_TRUE(choose(s.window, QStringLiteral("resampleImage:")));
    resample = s.bar<RZResampleImageOverlayViewController>();
    ASSERT_TRUE(resample);
    // With no image to describe, the label is empty and the resolution field is hidden.
    EXPECT_TRUE(resample->label()->text().isEmpty());
    EXPECT_FALSE(resample->ppi()->isVisible());
    // The last opening's 300 ppi are not applied to anything.
    EXPECT_FALSE(resample->applyButton()->isEnabled());
    EXPECT_FALSE(resample->findChild<QPushButton *>(QStringLiteral("applyToDocument"))->isEnabled());
    // Another selection closes the bar.
    s.click({172, 136});
    EXPECT_FALSE(resample->isVisible());
    // Opening, cancelling and closing by a new selection must leave neither an undo step nor a
    // changed picture.
    EXPECT_FALSE(s.undo()->canUndo());
    EXPECT_EQ(pixelsOf(picture), QSize(600, 300));
}

TEST_F(ImageOverlaysScreenTest, CropToADrawnRectangle)
{
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    // 600 x 300 pixels in 200 x 100 points.
    const QRectF box(100, 100, 200, 100);
    const RZPDFImprintPtr picture = s.place(QSize(600, 300), box);
    ASSERT_TRUE(picture);
    s.click({150, 150});
    ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{picture});

    // A rectangle off the object keeps everything as it was.
    ASSERT_TRUE(choose(s.window, QStringLiteral("cropImage:")));
    auto *crop = s.bar<RZCropImageOverlayViewController>();
    ASSERT_TRUE(crop);
    // While this bar is open the palette selects a rectangle instead of objects, so the drags
    // below shape the crop area.
    EXPECT_TRUE(s.view->toolPalette().paletteItemSelectsRect());
    // The rectangle dragged off the object.
    windowtest::dragOnPage(s.view, {150, 150}, {550, 550});
    ASSERT_TRUE(crop->isVisible()) << "dragging the rectangle keeps the bar";
    // The drag began inside the rectangle and so moved it as a whole. It must end up clear of the
    // object, or the crop below would have something to keep.
    EXPECT_FALSE(s.view->selection().selectionRect().intersects(box));
    // Without an overlap the button closes the bar and leaves bounds, pixels and undo stack alone.
    s.clickWidget(crop->findChild<QPushButton *>(QStringLiteral("crop")));
    EXPECT_FALSE(crop->isVisible());
    EXPECT_EQ(picture->bounds(), box);
    EXPECT_EQ(pixelsOf(picture), QSize(600, 300));
    EXPECT_FALSE(s.undo()->canUndo());

    // The left half: the rectangle's right edge dragged to the middle.
    s.click({150, 150});
    ASSERT_TRUE(choose(s.window, QStringLiteral("cropImage:")));
    crop = s.bar<RZCropImageOverlayViewController>();
    ASSERT_TRUE(crop);
    // The press at (300, 150) is on the middle of the right edge, so only that edge moves.
    windowtest::dragOnPage(s.view, {300, 150}, {200, 150});
    // Mouse positions are whole view pixels, so the edge may miss 200 by a little. The rectangle
    // is read back, and the exact checks below compare with it instead of with the ideal half.
    const QRectF kept = s.view->selection().selectionRect();
    EXPECT_NEAR(kept.right(), 200, 1.5);
    s.clickWidget(crop->findChild<QPushButton *>(QStringLiteral("crop")));
    EXPECT_EQ(picture->bounds(), kept);
    const QSize cut = pixelsOf(picture);
    // 600 pixels across 200 points are 3 per point. The width is cut to a whole number: 100.5
    // points would give 301 pixels. The height is kept in full, 100 * 3 = 300.
    EXPECT_EQ(cut, QSize(int(kept.width() * 3), 300));
    EXPECT_NEAR(cut.width(), 300, 5);
    EXPECT_EQ(s.view->toolPalette().paletteState(), int(RZPDFDocDisplayPalette::SelectObjects));
    ASSERT_TRUE(s.save());
    const std::vector<QSize> listed = listedImages(s.path);
    ASSERT_EQ(listed.size(), 1u);
    // The one image in the file has the cropped size, so the uncropped picture is not stored
    // beside it.
    EXPECT_EQ(listed.front(), cut);
    qpdfAccepts(s.savedBytes());

    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // One Undo has to restore the bounds and the pixels together, with no second step left.
    EXPECT_EQ(picture->bounds(), box);
    EXPECT_EQ(pixelsOf(picture), QSize(600, 300));
    EXPECT_FALSE(s.undo()->canUndo());
}

TEST_F(ImageOverlaysScreenTest, CropAContentImageAndScaleToFit)
{
    // 60 x 40 pixels in 150 x 100 points.
    const QRectF box(100, 100, 150, 100);
    Session s = openSession(overlaytest::pageWithContentImage(60, 40, box));
    ASSERT_TRUE(s.view);
    s.click({175, 150});
    ASSERT_EQ(s.view->selection().selection().size(), 1u);
    const RZPDFImprintPtr content = s.view->selection().selection().front();
    ASSERT_EQ(content->kind(), RZPDFImprint::Kind::ProxyImage);
    // A crop puts another object in place of the content image, so the position is noted to find
    // the new one and to check that Undo restores the order.
    const int index = s.page()->indexOfImprint(content.get());

    // Nothing to keep: the content image is not even made a placed image.
    ASSERT_TRUE(choose(s.window, QStringLiteral("cropImage:")));
    auto *crop = s.bar<RZCropImageOverlayViewController>();
    ASSERT_TRUE(crop);
    // The drag starts inside the rectangle and moves it 400 points each way, off the image.
    windowtest::dragOnPage(s.view, {175, 150}, {575, 550});
    s.clickWidget(crop->findChild<QPushButton *>(QStringLiteral("cropAndScaleToFit")));
    // The same object is still at its place and the page content still draws its image.
    EXPECT_EQ(s.page()->indexOfImprint(content.get()), index);
    EXPECT_EQ(s.page()->pdfPage()->images().size(), 1u);
    EXPECT_FALSE(s.undo()->canUndo());

    // The left half scaled to fit: as tall as the box, centred in it.
    s.click({175, 150});
    ASSERT_TRUE(choose(s.window, QStringLiteral("cropImage:")));
    crop = s.bar<RZCropImageOverlayViewController>();
    ASSERT_TRUE(crop);
    // The box ends at x = 250; dragging that edge to 175 keeps about 75 of its 150 points.
    windowtest::dragOnPage(s.view, {250, 150}, {175, 150});
    const QRectF kept = s.view->selection().selectionRect();
    ASSERT_NEAR(kept.width(), 75, 1.5);
    s.clickWidget(crop->findChild<QPushButton *>(QStringLiteral("cropAndScaleToFit")));
    // The object now at the old position is a placed image, no longer a part of the page content.
    // That is why the content's own image list must be empty below.
    const RZPDFImprintPtr placed = s.page()->imprints()[size_t(index)];
    ASSERT_EQ(placed->kind(), RZPDFImprint::Kind::Image);
    EXPECT_TRUE(s.page()->pdfPage()->images().empty());
    // Keeping 75 x 100 points gives max(75 / 150, 100 / 100) = 1, so k is 1. The height stays 100,
    // the width 75, and the centre is that of the old box, 100 + 150 / 2 = 175.
    const double k = 1 / double(std::max(float(kept.width() / 150), float(kept.height() / 100)));
    EXPECT_NEAR(placed->bounds().height(), 100, 0.01);
    EXPECT_NEAR(placed->bounds().width(), k * kept.width(), 0.01);
    EXPECT_NEAR(placed->bounds().center().x(), 175, 0.01);
    // Scaling to fit changes the box but not the pixels: 60 / 150 is 0.4 pixels per point, so 75
    // points keep 30 of the 60 columns and all 40 rows.
    EXPECT_EQ(pixelsOf(placed), QSize(int(kept.width() * 60 / 150), 40));

    // One step takes back the crop and the placing.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(s.page()->indexOfImprint(content.get()), index);
    EXPECT_EQ(s.page()->pdfPage()->images().size(), 1u);
    EXPECT_FALSE(s.undo()->canUndo());
}

// What a crop cuts away is gone from the saved file, as with redaction: no
// image the file holds keeps any of it. Undo brings the whole picture back.
TEST_F(ImageOverlaysScreenTest, TheCutAwayPartOfAPictureIsNotInTheSavedFile)
{
    // The right half red, kept in resources of their own object.
    const QRectF box(100, 100, 200, 100);
    // 400 pixels across 200 points are 2 per point, so green meets red at x = 200 on the page.
    Session s = openSession(overlaytest::twoToneImage(400, 200, box, overlaytest::Resources::Indirect));
    ASSERT_TRUE(s.view);
    s.click({150, 150});
    ASSERT_EQ(s.view->selection().selection().size(), 1u);
    const RZPDFImprintPtr content = s.view->selection().selection().front();
    ASSERT_EQ(content->kind(), RZPDFImprint::Kind::ProxyImage);

    ASSERT_TRUE(choose(s.window, QStringLiteral("cropImage:")));
    auto *crop = s.bar<RZCropImageOverlayViewController>();
    ASSERT_TRUE(crop);
    // The edge goes to 190, ten points short of the red, so the rounding of mouse positions can't
    // let a red column in. About 90 points remain, or 180 pixels, under the 200 checked below.
    windowtest::dragOnPage(s.view, {300, 150}, {190, 150});
    s.clickWidget(crop->findChild<QPushButton *>(QStringLiteral("crop")));
    ASSERT_TRUE(s.save());
    bool available = false;
    // mutool takes the images from the file itself, not from what the window shows. The count of
    // one matters as much as the colour: a leftover original would come out as a second image.
    const std::vector<QImage> images = ledrintest::imagesExtractedByMutool(s.savedBytes(), &available);
    ASSERT_TRUE(available) << "mutool is needed (tools/packages.txt)";
    ASSERT_EQ(images.size(), 1u);
    EXPECT_FALSE(overlaytest::showsRed(images.front()));
    EXPECT_LT(images.front().width(), 200);

    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // An index of 0 or more means the content image is on the page again, and its red half must be
    // back with it.
    EXPECT_GE(s.page()->indexOfImprint(content.get()), 0);
    EXPECT_TRUE(overlaytest::showsRed(RZPDFImageObjectEdit::sourcePixels(content)));
}

TEST_F(ImageOverlaysScreenTest, StraightenAContentImageAndUndoInOneStep)
{
    Session s = openSession(overlaytest::pageWithContentImage(60, 40, QRectF(100, 100, 150, 100)));
    ASSERT_TRUE(s.view);
    // The grid is switched on first, so that its going while the bar is open and its return
    // afterwards can both be seen.
    s.view->drawing().setViewGrid(true);
    s.click({175, 150});
    ASSERT_EQ(s.view->selection().selection().size(), 1u);
    const RZPDFImprintPtr content = s.view->selection().selection().front();
    ASSERT_EQ(content->kind(), RZPDFImprint::Kind::ProxyImage);
    const int index = s.page()->indexOfImprint(content.get());

    ASSERT_TRUE(choose(s.window, QStringLiteral("deskewAndAdjustImage:")));
    auto *deskew = s.bar<RZDeskewImageOverlayViewController>();
    ASSERT_TRUE(deskew);
    EXPECT_FALSE(s.view->drawing().viewGrid()) << "no grid over the preview";
    // Brighter: the exposure slider to its end, by keys.
    QSlider *exposure = deskew->exposureSlider();
    // The click is there for the focus. It may move the slider too, but End then takes it to its
    // maximum from anywhere.
    QTest::mouseClick(exposure, Qt::LeftButton, {}, exposure->rect().center());
    QTest::keyClick(exposure, Qt::Key_End);
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(deskew->exposure(), 1);
    // The preview is made once for these values, however often it is drawn.
    s.view->repaint();
    // The count is taken after one full repaint. repaint() draws at once, unlike update(), so two
    // more drawings have really happened when the count is compared again.
    const int made = deskew->previewComputations();
    EXPECT_GT(made, 0);
    s.view->repaint();
    s.view->repaint();
    EXPECT_EQ(deskew->previewComputations(), made);

    s.clickWidget(deskew->findChild<QPushButton *>(QStringLiteral("apply")));
    EXPECT_FALSE(deskew->isVisible());
    EXPECT_TRUE(s.view->drawing().viewGrid()) << "the grid comes back";
    const RZPDFImprintPtr placed = s.page()->imprints()[size_t(index)];
    EXPECT_EQ(placed->kind(), RZPDFImprint::Kind::Image);
    // The ramp's green in the middle is 40 + 20 * 40 / 40 = 60. Exposure 1 is +3 EV, eight times
    // the linear light, which takes 60 to about 160, well over the 120 asked for.
    const QImage bright = RZPDFImageObjectEdit::sourcePixels(placed);
    ASSERT_FALSE(bright.isNull());
    EXPECT_GT(qGreen(bright.pixel(bright.width() / 2, bright.height() / 2)), 120);
    EXPECT_TRUE(s.page()->pdfPage()->images().empty()) << "the content no longer draws it";
    ASSERT_TRUE(s.save());
    bool available = false;
    // The placed picture replaces the content image, so the file must not hold the dark original
    // as a second image.
    const std::vector<QImage> images = ledrintest::imagesExtractedByMutool(s.savedBytes(), &available);
    ASSERT_TRUE(available) << "mutool is needed (tools/packages.txt)";
    EXPECT_EQ(images.size(), 1u) << "the saved file holds the straightened picture alone";

    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // Undo swaps the two objects back: the content image returns to its old position and the
    // placed one is off the page, which -1 stands for.
    EXPECT_EQ(s.page()->indexOfImprint(content.get()), index);
    EXPECT_EQ(s.page()->indexOfImprint(placed.get()), -1);
    EXPECT_EQ(s.page()->pdfPage()->images().size(), 1u);
    EXPECT_FALSE(s.undo()->canUndo());

    // The whole document, with the values the bar kept: one step of Undo
    // that brings the content image back too.
    ASSERT_TRUE(choose(s.window, QStringLiteral("deskewAndAdjustImage:")));
    deskew = s.bar<RZDeskewImageOverlayViewController>();
    ASSERT_TRUE(deskew);
    s.clickWidget(deskew->findChild<QPushButton *>(QStringLiteral("applyToDocument")));
    // The content image was replaced here as well, although nothing was set in the bar this time.
    EXPECT_EQ(s.page()->indexOfImprint(content.get()), -1);
    EXPECT_TRUE(s.page()->pdfPage()->images().empty());
    ASSERT_TRUE(s.undo()->canUndo());
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(s.page()->indexOfImprint(content.get()), index);
    // The page content draws its image again after that single Undo, and the empty stack shows
    // that replacing and adjusting were not recorded separately.
    EXPECT_EQ(s.page()->pdfPage()->images().size(), 1u);
    EXPECT_FALSE(s.undo()->canUndo());
}

} // namespace
