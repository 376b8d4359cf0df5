// The toolbar's rules by item (page buttons in paged and continuous
// layouts, share, redaction), the preview of files by their kind, and the
// attachments of the selection as preview items and as found from the
// engine's objects.
#include "../view/ViewTestSupport.h"

#include "editing/RZPDFDocDisplayAttachments.h"
#include "editing/RZPreviewPanel.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFAnnotationFileAttachment.h"
#include "kwpdf/KWPDFFile.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationFileAttachment.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayToolbarValidation.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QPainter>
#include <QScrollArea>

#include <gtest/gtest.h>

using viewtest::ViewWindow;
using Toolbar = RZPDFDocDisplayToolbarValidation;

namespace {

// Returns one enabled flag for each segment of the item, in the order shown: up and down for
// "toolbarPageUpDown", out and in for "toolbarZoom".
std::vector<bool> segments(RZPDFDocDisplay *view, const char *identifier)
{
    return Toolbar::validateToolbarItem(*view, QString::fromLatin1(identifier)).segments;
}

TEST(ToolbarValidationTest, PageButtonsFollowThePagesShown)
{
    struct Case {
        int layout; // 0 single, 1 facing
        int pages;
        // Counted from 0, like the page numbers in the comments of the table below.
        qint64 start;
        std::vector<bool> upDown;
    };
    // In the facing layout page 0 stands alone and the pairs are 1-2, 3-4 and so on. With four
    // pages and start 2 the pair 1-2 is shown and page 3 is left, so down stays enabled. With five
    // pages, starts 3 and 4 both mean the last pair.
    const Case cases[] = {
        {1, 5, 2, {true, true}},   // the pair 1-2 is followed by 3-4
        {1, 5, 3, {true, false}},  // 3-4 is the last pair
        {1, 5, 4, {true, false}},
        {1, 5, 0, {false, true}},
        {1, 4, 2, {true, true}},
        {0, 3, 0, {false, true}},
        {0, 3, 2, {true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", " << c.pages << " pages from " << c.start);
        viewtest::resetViewPreferences();
        ViewWindow window(viewtest::numberedPages(c.pages), c.layout, QSize(800, 600), false);
        RZPDFDocDisplay *view = window.view();
        // Sets the page directly, so a start can also be the second page of a pair, as 2 and 4 are
        // here.
        view->setStartingPageInView(c.start);
        EXPECT_EQ(segments(view, "toolbarPageUpDown"), c.upDown);
    }
}

TEST(ToolbarValidationTest, ContinuousPageButtonsFollowTheScrolling)
{
    viewtest::resetViewPreferences();
    ViewWindow window(viewtest::numberedPages(4), 2, QSize(600, 500));
    RZPDFDocDisplay *view = window.view();
    // The buttons depend on the scroll position here, so the layout has to be finished before the
    // bounds are read and anything is scrolled.
    ASSERT_TRUE(viewtest::waitUntilSettled(view));
    const QRectF bounds = view->bounds();
    // At the top of the document (the highest y) only page down goes.
    view->scrollRectToVisible(QRectF(bounds.left(), bounds.bottom() - 10, 10, 10));
    EXPECT_EQ(segments(view, "toolbarPageUpDown"), (std::vector<bool>{false, true}));
    // The y axis points up, so QRectF's top(), the smallest y, is the end of the document, and
    // only page up is left.
    view->scrollRectToVisible(QRectF(bounds.left(), bounds.top(), 10, 10));
    EXPECT_EQ(segments(view, "toolbarPageUpDown"), (std::vector<bool>{true, false}));
}

TEST(ToolbarValidationTest, ItemsByTheirRules)
{
    viewtest::resetViewPreferences();
    ViewWindow window(viewtest::numberedPages(2), 0, QSize(800, 600), false);
    RZPDFDocDisplay *view = window.view();
    const auto enabled = [view](const char *identifier) {
        return Toolbar::validateToolbarItem(*view, QString::fromLatin1(identifier)).enabled;
    };
    // Share hands over a saved file: none yet. The menu never offers it.
    EXPECT_FALSE(enabled("toolbarShare"));
    // The test only sets the URL and writes no file, so having a file URL is what enables sharing
    // here.
    window.document()->setFileUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/shared.pdf")));
    EXPECT_TRUE(enabled("toolbarShare"));
    EXPECT_TRUE(enabled("toolbarPrint"));
    EXPECT_TRUE(enabled("toolbarRotateLeft"));
    EXPECT_TRUE(enabled("toolbarInfo"));
    // An identifier without a rule of its own counts as enabled.
    EXPECT_TRUE(enabled("toolbarSomethingNew"));
    // With neither text nor a rectangle selected there is nothing for correcting, redacting or
    // cropping to work on.
    EXPECT_FALSE(enabled("toolbarCorrectText"));
    EXPECT_FALSE(enabled("toolbarRedactBlock"));
    EXPECT_FALSE(enabled("toolbarCrop"));
    // A selection rectangle of its tool redacts, but corrects nothing.
    view->toolPalette().setPaletteItemSelectsRect();
    view->selection().setSelectionRect(QRectF(10, 10, 100, 50));
    view->selection().setHasSelectionRect(true);
    EXPECT_TRUE(enabled("toolbarRedactErase"));
    EXPECT_FALSE(enabled("toolbarCorrectText"));
    // Page text corrects and redacts.
    view->toolPalette().setPaletteItemFillsFormAndSelectsText();
    view->selection().setTextRange({0, 0, 0, 3});
    EXPECT_TRUE(enabled("toolbarCorrectText"));
    EXPECT_TRUE(enabled("toolbarRedactBlock"));
    // Compared with the view's own answers and not with fixed values, as the zoom reached depends
    // on the window.
    EXPECT_EQ(segments(view, "toolbarZoom"), (std::vector<bool>{view->zooming().isZoomOutOK(), view->zooming().isZoomInOK()}));
}

TEST(ToolbarValidationTest, RealSizePreferenceFitsThePagesAgain)
{
    viewtest::resetViewPreferences();
    ViewWindow window(viewtest::numberedPages(2), 0, QSize(700, 500));
    RZPDFDocDisplay *view = window.view();
    ASSERT_TRUE(viewtest::waitUntilSettled(view));
    // A zoom set by hand, which serves as a marker: it must survive an unrelated preference and
    // give way when the real-size preference changes.
    view->zooming().setZoom(3);
    // Another preference leaves the zoom alone.
    KWPreferencesManager::sharedManager()->setGridlineEvery(24);
    // Events are processed before each check so that a reaction queued by the preference change
    // has run.
    QCoreApplication::processEvents();
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 3);
    KWPreferencesManager::sharedManager()->setViewingScaleFactor(2);
    QCoreApplication::processEvents();
    // The screen's real-size scale differs from 1 only on a screen that
    // reports its size; the pages fit the window in either case.
    if (view->zooming().viewingScale() != 1.0f) {
        EXPECT_LT(view->zooming().zoom(), 3);
    }
    // The manager is shared by the whole program, so setting the factor back also keeps it out of
    // later tests. With 0 the viewing scale is 1 again.
    KWPreferencesManager::sharedManager()->setViewingScaleFactor(0);
    QCoreApplication::processEvents();
    EXPECT_FLOAT_EQ(view->zooming().viewingScale(), 1.0f);
}

// --- Preview -----------------------------------------------------------------------------------------

QByteArray pngOf(const QColor &color)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    // Without an array of its own to write to, the buffer uses an internal one, which data()
    // returns by value, so the bytes outlive the buffer.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

QByteArray twoPagePdf()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(100, 100, QStringLiteral("one"));
    writer.newPage();
    painter.drawText(100, 100, QStringLiteral("two"));
    // Ending the painter finishes the PDF. Reading the buffer before that would give an incomplete
    // file.
    painter.end();
    return buffer.data();
}

TEST(PreviewPanelTest, EachKindShowsItsOwnWay)
{
    using Kind = RZPreviewPanel::Kind;
    struct Case {
        RZPreviewPanel::Item item;
        Kind kind;
    };
    // The checks after the loop use positions in this table: 0 is the two-page PDF and 4 is
    // data.bin. Insert new cases with that in mind.
    const Case cases[] = {
        {{QStringLiteral("pages.pdf"), twoPagePdf()}, Kind::PDF},
        // Known by the bytes, whatever the name says.
        {{QStringLiteral("misnamed.txt"), twoPagePdf()}, Kind::PDF},
        {{QStringLiteral("red.png"), pngOf(Qt::red)}, Kind::Image},
        {{QStringLiteral("notes.txt"), "plain words\n<b>not bold</b>"}, Kind::Text},
        {{QStringLiteral("data.bin"), QByteArray(3000, '\x01')}, Kind::Other},
        // A broken PDF and a broken image show their icon and size instead.
        {{QStringLiteral("broken.pdf"), "%PDF-1.4\ngarbage"}, Kind::Other},
        {{QStringLiteral("broken.png"), "\x89PNG\r\n\x1a\nxx"}, Kind::Other},
    };
    RZPreviewPanel *panel = RZPreviewPanel::sharedPreviewPanel();
    std::vector<RZPreviewPanel::Item> items;
    for (const Case &c : cases)
        items.push_back(c.item);
    // The items are captured by copy, because the shared panel outlives this function's local
    // list.
    panel->setDataSource([items] { return items; });
    ASSERT_EQ(panel->numberOfPreviewItems(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].item.name.toStdString());
        panel->setCurrentPreviewItemIndex(i);
        EXPECT_EQ(panel->currentKind(), cases[i].kind);
    }
    panel->setCurrentPreviewItemIndex(0);
    // One preview widget for each page of the PDF, and twoPagePdf() writes two.
    EXPECT_EQ(panel->findChild<QScrollArea *>(QStringLiteral("previewPages"))->widget()->findChildren<QWidget *>(
                  QStringLiteral("previewPage")).size(),
              2);
    panel->setCurrentPreviewItemIndex(4);
    EXPECT_TRUE(panel->otherText().startsWith(QStringLiteral("data.bin\n")));
    // The 3000 bytes are about 2.9 times 1024, so the size is given in KiB.
    EXPECT_TRUE(panel->otherText().contains(QStringLiteral("KiB"))) << panel->otherText().toStdString();
    // Out of range keeps the item shown.
    panel->setCurrentPreviewItemIndex(99);
    EXPECT_EQ(panel->currentPreviewItemIndex(), 4);
    // Clears the shared panel, so that these items do not turn up in a later test.
    panel->setDataSource({});
    EXPECT_EQ(panel->numberOfPreviewItems(), 0);
}

// Places a file attachment, 24 by 24 points, with its first corner at the given point. Returns
// null when the annotation cannot be made from the path or the page does not accept it, so callers
// have to check the result.
std::shared_ptr<RZPDFAnnotationFileAttachment> attach(RZPDFPage *page, const QString &path, const QPointF &at)
{
    auto attachment = RZPDFAnnotationFileAttachment::markupWithURL(path, Qt::blue, page);
    if (!attachment || !page->insertImprint(attachment, int(page->imprints().size())))
        return nullptr;
    attachment->setRectControlPointsOrigin(at, at + QPointF(24, 24), 0);
    return attachment;
}

TEST(PreviewPanelTest, TheSelectionsAttachmentsAreTheItems)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("attachments"));
    // Writes a file into the test's folder and returns its path. The QFile closes when the lambda
    // returns, so the data is complete before attach() reads it. EXPECT_TRUE is used because the
    // fatal assertions cannot stand in a function that returns a value.
    const auto write = [&](const QString &name, const QByteArray &data) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
        return file.fileName();
    };
    viewtest::resetViewPreferences();
    auto document = viewtest::openDocument(viewtest::numberedPages(2));
    ASSERT_TRUE(document);
    RZPDFPage *page = document->pageAtIndex(0).get();
    const auto a = attach(page, write(QStringLiteral("a.txt"), "first"), QPointF(50, 50));
    const auto b = attach(page, write(QStringLiteral("b.png"), pngOf(Qt::green)), QPointF(150, 50));
    const auto picture = viewtest::placePicture(page, Qt::red, QRectF(300, 300, 50, 50));
    ASSERT_TRUE(a && b && picture);
    ViewWindow window(std::move(document), 0, QSize(800, 600), false);
    RZPDFDocDisplay *view = window.view();
    view->toolPalette().setPaletteItemSelects();
    RZPDFDocDisplayAttachments &attachments = RZPDFDocDisplayAttachments::of(*view);

    // A selection without attachments: the panel is refused, and toggling it must not open it
    // either.
    view->selection().select({picture});
    EXPECT_FALSE(attachments.acceptsPreviewPanelControl());
    attachments.togglePreviewPanel();
    EXPECT_FALSE(RZPreviewPanel::sharedPreviewPanel()->isVisible());

    // Selected in another order than they were added, with a picture between them that is no
    // attachment. The panel should leave the picture out and show b.png first, then a.txt, hence
    // Image at index 0 and Text at index 1.
    view->selection().select({b, picture, a});
    ASSERT_TRUE(attachments.acceptsPreviewPanelControl());
    attachments.togglePreviewPanel();
    RZPreviewPanel *panel = RZPreviewPanel::sharedPreviewPanel();
    EXPECT_TRUE(panel->isVisible());
    // Two items, in the order they were selected.
    ASSERT_EQ(panel->numberOfPreviewItems(), 2);
    EXPECT_EQ(panel->currentKind(), RZPreviewPanel::Kind::Image);
    panel->setCurrentPreviewItemIndex(1);
    EXPECT_EQ(panel->currentKind(), RZPreviewPanel::Kind::Text);
    // The second toggle closes the panel that the first one opened.
    attachments.togglePreviewPanel();
    EXPECT_FALSE(panel->isVisible());

    // From the engine's objects back to the document's.
    EXPECT_EQ(attachments.pageWithKWPDFPage(page->pdfPage()).get(), page);
    EXPECT_EQ(attachments.pageWithKWPDFPage(nullptr), nullptr);
    // The lookup has to return the very object that was attached, not an equal new one, and null
    // for null.
    EXPECT_EQ(attachments.annotationFileAttachmentFromKWPDFAnnotation(b->pdfAnnotationFileAttachment()), b);
    EXPECT_EQ(attachments.annotationFileAttachmentFromKWPDFAnnotation(nullptr), nullptr);
}

} // namespace
