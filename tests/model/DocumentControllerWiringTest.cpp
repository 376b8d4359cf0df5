/*
 * Checks that the application's document controller produces working PDF documents once the
 * document factory is installed on it. New documents go through the untitled path, where the
 * controller's flags and the shared print layout decide what they contain; existing files go
 * through the URL path, which either yields a document or fills in an error. Layout and flags must
 * therefore be set before the document is made.
 */
#include "ModelTestSupport.h"

#include "foundation/KWAppName.h"
#include "app/RZPDFDocumentController.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/KWDocInfoController.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFPage.h"
#include "platform/UserDefaults.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

// The framework builds a new fixture for each test, so flags set on the controller do not carry
// over; the shared print layout does.
struct WiringTest : ::testing::Test {
    RZPDFDocumentController controller;
    // Installed before any test body runs, as both ways of making a document depend on it.
    WiringTest() { RZPDFDocument::installDocumentFactory(&controller); }

    RZPDFDocument *newDocument()
    {
        platform::Error error;
        // The cast gives null for a failed creation and for a document of another class alike.
        auto *document = qobject_cast<RZPDFDocument *>(controller.openUntitledDocumentAndDisplay(false, &error));
        // ASSERT macros cannot be used in a function that returns a value, so this only records
        // the failure and callers assert on the pointer.
        EXPECT_TRUE(document) << error.localizedDescription().toStdString();
        return document;
    }

    QString writeFile(const QString &name, const QByteArray &data)
    {
        const QString path = ledrintest::makeTempDir() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        // The file object closes on return, which flushes the data before the caller opens the
        // path.
        return path;
    }
};

TEST_F(WiringTest, NewDocumentsOfEachKind)
{
    RZPDFDocument::setSharedPrintInfo(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    RZPDFDocument *onePager = newDocument();
    ASSERT_TRUE(onePager);
    EXPECT_EQ(onePager->pageCount(), 1);
    EXPECT_TRUE(onePager->pageListIsConsistent());
    // Upright paper turned by its rotation, so a landscape layout shows a
    // landscape page.
    EXPECT_EQ(onePager->pageAtIndex(0)->pdfPage()->mediaBox().size(), QSizeF(595, 842));
    // Turned by 90 degrees, the 595 x 842 sheet shows as 842 x 595.
    EXPECT_EQ(onePager->pageAtIndex(0)->rotationAngle(), 90);
    EXPECT_EQ(onePager->infoController()->producer(), KWAppNameAppName);
    EXPECT_EQ(onePager->infoController()->created(), onePager->infoController()->modified());
    EXPECT_FALSE(onePager->isPortfolio());
    // The layout is static state, so it is set to upright Letter again for whatever runs next.
    RZPDFDocument::setSharedPrintInfo(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));

    controller.setOpenNewOnePager(false);
    RZPDFDocument *blank = newDocument();
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->pageCount(), 0);
    // Without the one-page option there is no engine document yet, not merely one with no pages.
    EXPECT_FALSE(blank->pdfDocument());

    // The one-page option is still off here, so the single page below comes from the portfolio
    // choice.
    controller.setOpenNewPortfolio(true);
    RZPDFDocument *portfolio = newDocument();
    ASSERT_TRUE(portfolio);
    EXPECT_TRUE(portfolio->isPortfolio());
    EXPECT_EQ(portfolio->pageCount(), 1);
    EXPECT_TRUE(portfolio->pageListIsConsistent());
}

TEST_F(WiringTest, OpensPdfFilesAndSaysWhatElseItCannotOpen)
{
    const QString pdf = writeFile(QStringLiteral("two.pdf"),
                                  ledrintest::PdfFixtureBuilder().addTextPage("a").addTextPage("b").data());
    platform::Error error;
    auto *document = qobject_cast<RZPDFDocument *>(
        controller.makeDocumentWithContentsOfUrl(QUrl::fromLocalFile(pdf), QStringLiteral("application/pdf"), &error));
    ASSERT_TRUE(document) << error.localizedDescription().toStdString();
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_TRUE(document->pageListIsConsistent());
    EXPECT_FALSE(document->isDocumentEdited());

    // Saved through the safe write, with the save stamps.
    const QString copy = QFileInfo(pdf).absolutePath() + QStringLiteral("/copy.pdf");
    ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(copy), QStringLiteral("application/pdf"),
                                    platform::Document::SaveToOperation, &error));
    // The copy is read by the engine alone, so the page count and producer come from the file on
    // disk.
    auto saved = KWPDFDocument::initWithURL(copy);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pageCount(), 2);
    EXPECT_EQ(saved->documentAttributes().value(KWPDFDocumentProducerAttribute).toString(), KWAppNameAppName);
    delete document;

    const QString text = writeFile(QStringLiteral("notes.txt"), "just some text\n");
    // The error object is reused; clearing it makes sure the code and domain below come from this
    // attempt.
    error = platform::Error();
    EXPECT_FALSE(controller.makeDocumentWithContentsOfUrl(QUrl::fromLocalFile(text), QStringLiteral("text/plain"),
                                                          &error));
    EXPECT_EQ(error.code(), platform::Error::FileReadCorruptFile);
    EXPECT_EQ(error.domain(), RZPDFDocumentReadingErrorDomain);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("not a PDF document")));
}

} // namespace
