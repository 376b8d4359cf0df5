// Crop Page to Selection in a document window: a rectangle dragged with
// the Select Rectangle tool, the command from the menu; other readers
// see the page of that size with what lay in it, the form field keeps its
// name, and one Undo brings the whole page back.
#include "annotations/AnnotationFixtures.h"
#include "app/RZPDFDocumentWindow.h"
#include "decorations_xvfb/SubmenuClick.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/UndoManager.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "window/WindowTestSupport.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Brings in the application, `controller` and openAtActualSize from the base; what it adds is the
// clean-up.
struct CropScreen : windowtest::WithApplication {
    // Runs before the base is torn down, also after an ASSERT has ended the test early, so no
    // document goes into the teardown marked as edited.
    ~CropScreen() override
    {
        for (platform::Document *d : controller.documents())
            d->updateChangeCount(platform::Document::ChangeCleared);
    }
};

TEST_F(CropScreen, OtherReadersSeeTheCroppedPageWithItsFieldUnderItsOwnName)
{
    // "Kept" starts at (110, 650), inside the rectangle dragged below; "Gone" at (400, 200) lies
    // right of it and beneath it.
    const QByteArray content = "BT /F1 18 Tf 110 650 Td (Kept) Tj ET\nBT /F1 18 Tf 400 200 Td (Gone) Tj ET\n";
    // The field Name covers x 100 to 220 and y 600 to 620, within the crop; Outside begins at x
    // 400, beyond it.
    const QString path = windowtest::writeFile(
        annotationtest::pdfWithAnnots({{"/Subtype /Widget /FT /Tx /T (Name)", QRectF(100, 600, 120, 20)},
                                       {"/Subtype /Widget /FT /Tx /T (Outside)", QRectF(400, 100, 80, 20)}},
                                      content),
        QStringLiteral("Form.pdf"));
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    // Spans x 80 to 300 and y 560 to 700. With y up, topLeft() is the lower left corner on the
    // page, so the drag runs upwards.
    const QRectF area(80, 560, 220, 140);   // page space, y up
    ASSERT_TRUE(openAtActualSize(path, area.adjusted(-20, -20, 20, 20), &document, &view, &window));
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("toolSelectRect:")));
    windowtest::dragOnPage(view, area.topLeft(), area.bottomRight());
    ASSERT_TRUE(view->selection().hasSelectionRect());
    // The expected size comes from the selection made, not from `area`, since mouse positions fall
    // on whole pixels.
    const QSize dragged = view->selection().selectionRect().normalized().size().toSize();

    decorationstest::chooseFromSubmenu(window, QStringLiteral("Tools"), QStringLiteral("cropPageToSelection:"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->pageAtIndex(0)->bounds().size().toSize() == dragged; }));
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    // The file is read only once the edited flag has dropped; earlier it could still hold the
    // uncropped page.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray cropped = file.readAll();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(cropped));
    bool available = false;
    const QString text = ledrintest::textWithPoppler(cropped, 1, &available);
    ASSERT_TRUE(available) << "pdftotext is needed";
    EXPECT_TRUE(text.contains(QStringLiteral("Kept"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Gone"))) << text.toStdString();
    // Equality with the whole list shows both that Outside is gone and that Name was not renamed.
    EXPECT_EQ(ledrintest::topFieldsWithMutool(cropped, &available), QStringList{QStringLiteral("Name")});
    ASSERT_TRUE(available) << "mutool is needed";
    const QSize drawn = ledrintest::renderWithMutool(cropped, 1, &available).size();
    EXPECT_LE(std::abs(drawn.width() - dragged.width()), 1);
    EXPECT_LE(std::abs(drawn.height() - dragged.height()), 1);

    // One Undo, with its key.
    view->setFocus();
    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->pageAtIndex(0)->bounds().size() == QSizeF(612, 792); }));
    // Nothing left to undo means the crop had been registered as a single step.
    EXPECT_FALSE(document->undoManager()->canUndo());
}

} // namespace
