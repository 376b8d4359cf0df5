// A user writes a signature into a signature field of a document window:
// the field's sheet, a stroke drawn with the mouse, Apply, Ctrl+Z, Cancel,
// Apply again, the signature kept in the library and placed on the page,
// Save; other readers draw the saved signature in the field's box.
#include <gtest/gtest.h>

#include "security/SignatureFixtures.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "editing/RZPDFDocDisplayForms.h"
#include "editing/RZPDFDocDisplayContentImport.h"
#include "inspector/RZSignatureView.h"
#include "inspector/RZSignatureViewController.h"
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "library/RZLibraryManager.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platformwindow/CommandDispatcher.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace ledrintest;

namespace {

// Dark pixels of a page drawn at 72 dpi inside `r` (page space, y up).
int inkIn(const QImage &page, const QRectF &r)
{
    int dark = 0;
    for (int y = int(page.height() - r.bottom()); y < int(page.height() - r.top()); ++y)
        for (int x = int(r.left()); x < int(r.right()); ++x)
            dark += page.valid(x, y) && page.pixelColor(x, y).lightness() < 160 ? 1 : 0;
    return dark;
}

struct SignatureWindow : windowtest::WithApplication {
    QString folder = makeTempDir(QStringLiteral("signature"));
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    const QRectF fieldBox{72, 600, 200, 50};

    // Clicks the field; the sheet that opens, once shown.
    RZSignatureViewController *openSheet()
    {
        QTest::mouseClick(view, Qt::LeftButton, {}, windowtest::pagePixel(view, fieldBox.center()));
        auto *sheet = qobject_cast<RZSignatureViewController *>(RZPDFDocDisplayForms::of(*view).signaturePad());
        if (sheet && !QTest::qWaitForWindowExposed(sheet, hangBoundMs))
            return nullptr;
        return sheet;
    }
    // A zigzag written with the mouse.
    static void write(RZSignatureView *pad)
    {
        QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(20, 80));
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(pad, QPoint(20 + 30 * i, 80 - (i % 2) * 50));
        QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(260, 30));
    }
    static void click(QWidget *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
    std::shared_ptr<KWPDFAnnotationWidgetSignature> field() const
    {
        const RZPDFImprintList widgets = RZPDFDocumentForms::allWidgets(*document);
        const auto *widget = widgets.empty() ? nullptr : dynamic_cast<RZPDFAnnotationWidget *>(widgets.front().get());
        return widget ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetSignature>(widget->pdfWidget()) : nullptr;
    }
};

TEST_F(SignatureWindow, WriteApplyUndoCancelApplyKeepAndSave)
{
    const QString path = windowtest::writeFile(signatureFieldsPdf(1), QStringLiteral("Form.pdf"), folder);
    ASSERT_TRUE(openAtActualSize(path, QRectF(72, 400, 300, 260), &document, &view, &window));
    const auto engine = field();
    ASSERT_TRUE(engine);
    EXPECT_FALSE(engine->hasAppearance());

    // The sheet opens empty: nothing to sign yet.
    RZSignatureViewController *sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->signButton()->isEnabled());
    write(sheet->signatureView());
    ASSERT_EQ(sheet->signatureView()->strokes().size(), 1);
    EXPECT_TRUE(sheet->signButton()->isEnabled());
    click(sheet->applyButton());
    EXPECT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
    EXPECT_TRUE(engine->hasAppearance());
    EXPECT_TRUE(document->isDocumentEdited());

    // Ctrl+Z takes the signature out again.
    QAction *undoItem = windowtest::menuItem(window, QStringLiteral("undo:"));
    ASSERT_TRUE(undoItem);
    platform::CommandDispatcher::instance().validate(undoItem, window);
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !engine->hasAppearance(); }));

    // Cancel leaves the field as it was.
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->signatureView()->strokes().isEmpty());
    write(sheet->signatureView());
    click(sheet->cancelButton());
    EXPECT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
    EXPECT_FALSE(engine->hasAppearance());

    // Written again, kept in the library and applied.
    RZLibraryManager library(folder + QStringLiteral("/Library"), folder + QStringLiteral("/Cache"));
    library.localLibraryStart();
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    sheet->setLibrary(&library);
    write(sheet->signatureView());
    click(sheet->addToLibraryButton());
    ASSERT_EQ(library.count(), 1);
    click(sheet->applyButton());
    ASSERT_TRUE(waitUntil([&] { return engine->hasAppearance(); }));
    // The library item goes onto the page as an object, centred.
    const std::optional<RZLibraryManager::Item> item = library.imprintsAtIndex(0);
    ASSERT_TRUE(item && !item->imprints.empty());
    ASSERT_TRUE(RZPDFDocDisplayContentImport::of(*view).addGroup(item->imprints));
    sheet->setLibrary(nullptr);

    const QDateTime written = QFileInfo(path).lastModified();
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("saveDocument:")));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).lastModified() != written; }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();

    bool available = false;
    QString report;
    const bool checked = PdfFixtureBuilder::qpdfCheck(saved, {}, &available, &report);
    ASSERT_TRUE(available) << "qpdf is needed";
    EXPECT_TRUE(checked) << report.toStdString();
    const QImage poppler = renderWithPoppler(saved, 1, &available);
    ASSERT_TRUE(available) << "pdftoppm is needed";
    const QImage mupdf = renderWithMutool(saved, 1, &available);
    ASSERT_TRUE(available) << "mutool is needed";
    for (const QImage &drawn : {poppler, mupdf}) {
        ASSERT_FALSE(drawn.isNull());
        EXPECT_GT(inkIn(drawn, fieldBox), 100);
        // Just below the field: nothing of it spills out.
        EXPECT_EQ(inkIn(drawn, QRectF(72, 560, 200, 38)), 0);
        // The placed library item in the middle of the page.
        EXPECT_GT(inkIn(drawn, QRectF(256, 366, 100, 60)), 20);
    }
}

// A field low on the screen: its sheet opens above it, whole on the screen
// with its buttons, Sign… among them, rather than below the screen's edge.
TEST_F(SignatureWindow, TheSheetOfAFieldLowOnTheScreenOpensAboveItWholeOnTheScreen)
{
    const QString path = windowtest::writeFile(signatureFieldsPdf(1), QStringLiteral("Form.pdf"), folder);
    ASSERT_TRUE(openAtActualSize(path, QRectF(72, 400, 300, 260), &document, &view, &window));
    const QRect screen = window->screen()->availableGeometry();
    const auto fieldOnScreen = [&] {
        const QPoint topLeft = view->mapToGlobal(windowtest::pagePixel(view, fieldBox.topLeft() + QPointF(0, 50)));
        const QPoint bottomRight = view->mapToGlobal(windowtest::pagePixel(view, fieldBox.bottomRight() - QPointF(0, 50)));
        return QRect(topLeft, bottomRight).normalized();
    };
    // The window moved down until the field's lower edge is 20 pixels
    // above the screen's.
    const QPoint to = window->pos() + QPoint(0, screen.bottom() - 20 - fieldOnScreen().bottom());
    window->move(to);
    ASSERT_TRUE(waitUntil([&] { return window->pos() == to; }));
    const QRect field = fieldOnScreen();
    ASSERT_NEAR(field.bottom(), screen.bottom() - 20, 2);

    RZSignatureViewController *sheet = openSheet();
    ASSERT_TRUE(sheet);
    const QRect shown = sheet->frameGeometry();
    EXPECT_TRUE(screen.contains(shown)) << shown.y() << "+" << shown.height() << " on " << screen.height();
    for (QWidget *button : {static_cast<QWidget *>(sheet->signButton()), static_cast<QWidget *>(sheet->applyButton())})
        EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
    EXPECT_LE(shown.bottom(), field.top());
    EXPECT_LE(std::abs(shown.left() - field.left()), 1);
    click(sheet->cancelButton());
    EXPECT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
}

} // namespace
