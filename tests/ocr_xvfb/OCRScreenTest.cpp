// Recognising the text of a scanned page in a real document window, as a
// user does it: the command from the menu, the recognition helper reading
// the page, then Undo from the menu; the saved file is read by other
// programs.
#include <gtest/gtest.h>

#include "ScanFixture.h"

#include "app/RZPDFDocumentWindow.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFTextPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "forms/RZFormFieldDetectionScope.h"
#include "ocr/RZPDFDocDisplayOCR.h"
#include "render/RZPDFViewGeometry.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/PdfTextTools.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySaving.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

using windowtest::choose;

const QStringList scanLines = {QStringLiteral("Quarterly report draft"), QStringLiteral("Invoice number 4711"),
                               QStringLiteral("Please check the totals")};

struct Session : windowtest::ScreenSession {
    RZPDFPagePtr page() const { return document->pageAtIndex(0); }
    QString text() const
    {
        const RZPDFPage::EnginePage engine = page()->pdfPage();
        engine->prepareForSelection();
        return engine->pageString();
    }
    // Where the page's text draws the first character of `word` (engine space).
    QPointF originOf(const QString &word) const
    {
        const auto text = page()->pdfPage()->textPage();
        const qsizetype at = text->string.indexOf(word);
        return at < 0 ? QPointF(-1000, -1000) : text->characters[size_t(at)].origin;
    }
    // The page dictionary's /Contents and /Resources as they stand.
    QByteArray entries() const
    {
        const auto engine = page()->pdfPage();
        const KWPDFObject page = engine->document()->objectWithNumber(engine->pageObjectNumber());
        QByteArray out;
        for (const char *key : {"Contents", "Resources"}) {
            const KWPDFObject value = page.objectForKey(key);
            out += QByteArray(key) + '=' + QByteArray::number(value.objectNumber()) + '/'
                   + QByteArray::number(value.count()) + ' ';
            for (const KWPDFObject &item : value.arrayValue())
                out += QByteArray::number(item.objectNumber()) + ' ';
        }
        return out;
    }
    QByteArray saved() const
    {
        return document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
    }
    // A drag between two engine points, as a hand does it.
    void drag(const QPointF &from, const QPointF &to) const
    {
        const QTransform toPage = RZPDFViewGeometry::engineToPageTransform(*page());
        windowtest::dragOnPage(view, toPage.map(from), toPage.map(to));
    }
    // Chooses Recognize Text on Page and waits for the helper's result to
    // be applied; `again` holds Ctrl, which offers a page that has text.
    bool recognize(bool again) { return run(QStringLiteral("doOCR:"), 0, again); }
    bool run(const QString &selector, int tag, bool again = false)
    {
        QSignalSpy finished(&RZPDFDocDisplayOCR::of(*view), &RZPDFDocDisplayOCR::recognitionFinished);
        if (again)
            QTest::keyPress(window->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
        const bool chosen = choose(window, selector, tag);
        if (again)
            QTest::keyRelease(window->windowHandle(), Qt::Key_Control, Qt::NoModifier);
        if (!chosen)
            return false;
        // Recognition runs the helper's whole engine: wait for it to end.
        return finished.wait(ledrintest::hangBoundMs) && finished.first().first().toBool();
    }
};

struct OCRScreenTest : windowtest::WithApplication {
    ~OCRScreenTest() override { KWPreferencesManager::sharedManager()->setOcrDeskewAutomatically(true); }
};

} // namespace

TEST_F(OCRScreenTest, RecognisingAScanGivesInvisibleSearchableTextOnceAndUndoPutsThePageBack)
{
    const QByteArray scan = ocrtest::imagePage(ocrtest::scanOfLines(scanLines, 1.5));
    Session s;
    ASSERT_TRUE(s.openPdf(*this, scan, QStringLiteral("Scan.pdf"), QRectF(40, 400, 520, 380)));
    s.view->setFocus();
    const QByteArray original = s.entries();
    ASSERT_TRUE(s.text().trimmed().isEmpty());
    bool available = false;
    const QImage drawnBefore = ledrintest::renderWithPoppler(scan, 1, &available);
    ASSERT_TRUE(available) << "pdftoppm is needed";

    // First without deskewing: the page looks exactly as before.
    KWPreferencesManager::sharedManager()->setOcrDeskewAutomatically(false);
    ASSERT_TRUE(s.recognize(false));
    const QString first = s.text();
    for (const char *word : {"Quarterly", "Invoice", "4711", "totals"})
        EXPECT_TRUE(first.contains(word)) << first.toStdString();
    const QByteArray layered = s.saved();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(layered));
    EXPECT_EQ(ledrintest::renderWithPoppler(layered, 1, &available), drawnBefore);
    const QString poppler = ledrintest::textWithPdftotext(layered, 1, &available);
    EXPECT_TRUE(poppler.contains(QStringLiteral("Invoice number 4711"))) << poppler.toStdString();

    // The words lie where the scan shows them: a drag there selects them.
    const QTransform turn = QTransform::fromTranslate(-306, -396) * QTransform().rotate(1.5)
                            * QTransform::fromTranslate(306, 396);
    const QPointF invoice = turn.map(ocrtest::lineOrigin(1));
    EXPECT_NEAR(s.originOf(QStringLiteral("Invoice")).x(), invoice.x(), 8);
    EXPECT_NEAR(s.originOf(QStringLiteral("Invoice")).y(), invoice.y(), 8);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    s.drag(invoice + QPointF(2, 8), invoice + QPointF(120, 8));
    EXPECT_TRUE(s.view->saving().selectedText().contains(QStringLiteral("Invoice")))
        << s.view->saving().selectedText().toStdString();
    const QByteArray afterFirst = s.entries();

    // Again, deskewed: the text is there once, where the straightened scan
    // shows it.
    KWPreferencesManager::sharedManager()->setOcrDeskewAutomatically(true);
    ASSERT_TRUE(s.recognize(true));
    EXPECT_EQ(s.text().count(QStringLiteral("Invoice")), 1) << s.text().toStdString();
    EXPECT_NEAR(s.originOf(QStringLiteral("Invoice")).x(), ocrtest::lineOrigin(1).x(), 5);
    EXPECT_NEAR(s.originOf(QStringLiteral("Invoice")).y(), ocrtest::lineOrigin(1).y(), 5);
    EXPECT_EQ(ledrintest::textWithPdftotext(s.saved(), 1, &available).count(QStringLiteral("Invoice")), 1);

    // Each recognition is one step of Undo.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(s.entries(), afterFirst);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(s.entries(), original);
    EXPECT_TRUE(s.text().trimmed().isEmpty()) << s.text().toStdString();

    // Redone, then taken off with Remove Recognized Text on Page: the page
    // is as it was read.
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_EQ(s.text().count(QStringLiteral("Invoice")), 1) << s.text().toStdString();
    ASSERT_TRUE(choose(s.window, QStringLiteral("removeOCRLayerOnly:")));
    EXPECT_EQ(s.entries(), original);
    EXPECT_TRUE(s.text().trimmed().isEmpty()) << s.text().toStdString();
    EXPECT_EQ(ledrintest::renderWithPoppler(s.saved(), 1, &available), drawnBefore);
}

TEST_F(OCRScreenTest, CreateFormFieldsAddsTheDetectedBoxAndLineAsNamedFieldsInOneUndoStep)
{
    const QRectF box(100, 600, 14, 14);
    const QLineF rule(150, 400, 450, 400);
    // The Forms menu's detection items, as the application puts them in.
    delegate.applyLaunchMenuChanges();
    Session s;
    ASSERT_TRUE(s.openPdf(*this, ocrtest::imagePage(ocrtest::scanOfForm(box, rule)), QStringLiteral("Form.pdf"),
                          QRectF(40, 300, 520, 400)));
    s.view->setFocus();
    ASSERT_TRUE(s.page()->widgets().empty());

    ASSERT_TRUE(s.run(QStringLiteral("doCreateFormFields:"), RZFormFieldDetectionPage));
    const RZPDFImprintList fields = s.page()->widgets();
    ASSERT_EQ(fields.size(), 2u);
    QMap<QString, QRectF> frames;
    for (const RZPDFImprintPtr &field : fields) {
        const auto widget = std::dynamic_pointer_cast<RZPDFAnnotationWidget>(field)->pdfWidget();
        frames.insert(widget->fieldName(), widget->rect());
    }
    ASSERT_EQ(frames.keys(), (QStringList{"Checkbox1", "TextField1"}));
    // The box's outline, raised by 1.8 points; the line's rule at the bottom
    // of the text field.
    EXPECT_NEAR(frames["Checkbox1"].x(), box.x(), 2);
    EXPECT_NEAR(frames["Checkbox1"].y(), box.y() + 1.8, 2);
    EXPECT_NEAR(frames["Checkbox1"].width(), box.width(), 3);
    EXPECT_NEAR(frames["TextField1"].x(), rule.x1(), 2);
    EXPECT_NEAR(frames["TextField1"].right(), rule.x2(), 2);
    EXPECT_NEAR(frames["TextField1"].y(), rule.y1(), 2);
    EXPECT_TRUE(s.view->highlightFormFields());
    bool available = false;
    const QStringList read = ledrintest::topFieldsWithMutool(s.saved(), &available);
    ASSERT_TRUE(available) << "mutool is needed";
    EXPECT_TRUE(read.join(' ').contains(QStringLiteral("Checkbox1"))) << read.join(' ').toStdString();
    EXPECT_TRUE(read.join(' ').contains(QStringLiteral("TextField1"))) << read.join(' ').toStdString();

    // One step of Undo takes both off.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_TRUE(s.page()->widgets().empty());
}
