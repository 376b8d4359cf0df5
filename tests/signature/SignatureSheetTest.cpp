// The signature sheet: width pop-up, colour, the Sign button, completion
// codes, the field's own appearance; the signature put into a field as one
// step of Undo; a signature stored in the library.
#include <gtest/gtest.h>

#include "inspector/RZSignatureView.h"
#include "inspector/RZSignatureViewController.h"
#include "inspector/RZSignatureWidthPopUpButton.h"
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "library/RZLibraryManager.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/edits/RZPDFSignatureEdit.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "security/SignatureFixtures.h"
#include "support/MutoolRender.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace {

// These settings are shared by the whole process, so whatever a test stores here is seen by the
// sheets made after it.
platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standardUserDefaults();
}

struct Sheet : ::testing::Test {
    // A sheet takes its starting width from the stored setting. Removing the key before and after
    // a test keeps a width chosen in one from changing the next.
    Sheet() { defaults().removeObject(RZSignatureWidthPopUpButton::WidthKey); }
    ~Sheet() override { defaults().removeObject(RZSignatureWidthPopUpButton::WidthKey); }

    // The two points must lie more than two points apart, or the view drops the second and the
    // stroke becomes a dot.
    static void stroke(RZSignatureView *view, QPointF from, QPointF to)
    {
        view->addPoint(from, RZSignatureView::Began);
        view->addPoint(to, RZSignatureView::Ended);
    }
    // Returning all ticked tags rather than the first lets a comparison with a one-item list fail
    // both when nothing is ticked and when an old tick remains beside the new one.
    static QList<int> ticked(RZSignatureWidthPopUpButton *popup)
    {
        QList<int> tags;
        for (QAction *item : popup->widthMenu()->actions())
            if (item->isChecked())
                tags.append(item->data().toInt());
        return tags;
    }
};

// A document with one empty signature field.
struct FieldDocument {
    std::shared_ptr<RZPDFDocument> document = std::make_shared<RZPDFDocument>();
    RZPDFImprintPtr field;
    std::shared_ptr<KWPDFAnnotationWidgetSignature> engine;

    FieldDocument()
    {
        // If reading fails, field and engine stay null. The same holds for engine when the first
        // widget is no signature field, so tests assert on engine before using the rest.
        if (!document->readFromData(ledrintest::signatureFieldsPdf(1), QStringLiteral("application/pdf"), nullptr))
            return;
        const RZPDFImprintList widgets = RZPDFDocumentForms::allWidgets(*document);
        field = widgets.empty() ? nullptr : widgets.front();
        const auto *widget = dynamic_cast<RZPDFAnnotationWidget *>(field.get());
        engine = widget ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetSignature>(widget->pdfWidget()) : nullptr;
    }
};

TEST_F(Sheet, WidthPopUpRemembersTheLastWidthChosen)
{
    {
        // First opening: width 3, item 3 ticked.
        RZSignatureViewController sheet;
        EXPECT_EQ(sheet.signatureWidthPopup()->strokeWidthF(), 3);
        EXPECT_EQ(ticked(sheet.signatureWidthPopup()), QList<int>{3});
        EXPECT_EQ(sheet.signatureView()->strokeWidth(), 3.0f);
        // Item 5: stored, ticked, shown, drawn with.
        sheet.signatureWidthPopup()->itemWithTag(5)->trigger();
        EXPECT_EQ(defaults().integerForKey(RZSignatureWidthPopUpButton::WidthKey), 5);
        EXPECT_EQ(ticked(sheet.signatureWidthPopup()), QList<int>{5});
        // Both images are brought to one format first, because images in different formats may
        // compare unequal even when they look alike.
        EXPECT_EQ(sheet.signatureWidthPopup()->icon().pixmap(36, 14).toImage().convertToFormat(QImage::Format_ARGB32),
                  RZSignatureWidthPopUpButton::itemImageWithStrokeWidth(5).convertToFormat(QImage::Format_ARGB32));
        stroke(sheet.signatureView(), {10, 10}, {50, 10});
        EXPECT_EQ(sheet.signatureView()->strokes().last().width, 5.0f);
    }
    // A stored 9 is drawn with as it is, though the item ticked is the one tagged 1. Zero and
    // negative values fall back to 3, with item 3 ticked.
    struct Case {
        qint64 stored;
        double width;
        int tick;
    } cases[] = {{5, 5, 5}, {9, 9, 1}, {0, 3, 3}, {-2, 3, 3}};
    for (const Case &c : cases) {
        defaults().setInteger(RZSignatureWidthPopUpButton::WidthKey, c.stored);
        // The sheet is made after the setting is written, since it is the new sheet that has to
        // pick the value up.
        RZSignatureViewController sheet;
        EXPECT_EQ(sheet.signatureWidthPopup()->strokeWidthF(), c.width) << c.stored;
        EXPECT_EQ(ticked(sheet.signatureWidthPopup()), QList<int>{c.tick}) << c.stored;
        EXPECT_EQ(sheet.signatureView()->strokeWidth(), float(c.width)) << c.stored;
    }
}

TEST_F(Sheet, ColourChangesOnlyLaterStrokesAndNoColourIsBlack)
{
    RZSignatureViewController sheet;
    RZSignatureView *view = sheet.signatureView();
    sheet.setColor(Qt::blue);
    stroke(view, {10, 10}, {50, 10});
    stroke(view, {10, 30}, {50, 30});
    sheet.setColor(Qt::red);
    // There is one colour for each stroke. Both are still blue after the change to red, so a
    // stroke keeps the colour it was drawn with.
    EXPECT_EQ(view->colors(), (QList<QColor>{Qt::blue, Qt::blue}));
    // No colour, or a clear one, would make an invisible signature.
    for (const QColor &none : {QColor(), QColor(Qt::transparent)}) {
        sheet.setColor(none);
        stroke(view, {10, 50}, {50, 50});
        EXPECT_EQ(view->colors().last(), QColor(Qt::black));
    }
    // The ink really shows on the signature's page.
    view->clear();
    sheet.setColor(QColor());
    stroke(view, {10, 10}, {110, 10});
    bool available = false;
    // The flag tells a missing mutool from a page that failed to draw, which gives a null image
    // instead.
    const QImage drawn = ledrintest::renderWithMutool(view->signatureData(), 1, &available);
    ASSERT_TRUE(available) << "mutool is needed";
    ASSERT_FALSE(drawn.isNull());
    // The page is 105 by 5 with the line of width 3 along its middle, so the centre pixel lies
    // well inside the ink.
    EXPECT_LT(qGray(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), 100);
}

TEST_F(Sheet, ButtonsReportTheirCodeAndSignFollowsTheSignature)
{
    RZSignatureViewController sheet;
    QList<std::pair<unsigned, QByteArray>> heard;
    // Without a handler the buttons do nothing.
    sheet.applyButton()->click();
    sheet.setCompletionHandler([&](unsigned code, const QByteArray &data) { heard.emplaceBack(code, data); });
    EXPECT_FALSE(sheet.signButton()->isEnabled());
    // Apply works without a signature and reports code 1 with empty data, whereas Sign stays
    // disabled until something is drawn.
    sheet.applyButton()->click();
    stroke(sheet.signatureView(), {10, 10}, {110, 10});
    EXPECT_TRUE(sheet.signButton()->isEnabled());
    sheet.signButton()->click();
    // The stroke is still in the view here, yet cancelling reports code 0 with no data.
    sheet.cancelButton()->click();
    sheet.clearButton()->click();
    EXPECT_FALSE(sheet.signButton()->isEnabled());
    // Apply, Sign and Cancel account for the three reports. Clear empties the view without calling
    // the handler.
    ASSERT_EQ(heard.size(), 3);
    EXPECT_EQ(heard[0].first, 1u);
    EXPECT_TRUE(heard[0].second.isEmpty());
    EXPECT_EQ(heard[1].first, 101u);
    EXPECT_FALSE(heard[1].second.isEmpty());
    EXPECT_EQ(heard[2].first, 0u);
    EXPECT_TRUE(heard[2].second.isEmpty());
}

TEST_F(Sheet, SignatureGoesIntoTheFieldAsOneUndoStepAndBackIntoTheSheet)
{
    FieldDocument f;
    ASSERT_TRUE(f.engine);
    RZSignatureViewController sheet;
    sheet.setSignatureAnnotation(f.field);
    EXPECT_FALSE(sheet.signButton()->isEnabled());
    stroke(sheet.signatureView(), {10, 10}, {110, 10});
    const QByteArray signature = sheet.signatureView()->signatureData();

    // The edit is applied directly, without the sheet's buttons, so the test covers the change to
    // the document and its undo step alone.
    ASSERT_TRUE(RZPDFSignatureEdit::applySignature(*f.document, f.field, signature));
    ASSERT_TRUE(f.engine->hasAppearance());
    // Fitted into the 200 x 50 field by the smaller ratio, centred.
    const QByteArray appearance = f.engine->pdfDataForAppearance(QStringLiteral("N"));
    bool available = false;
    const QImage drawn = ledrintest::renderWithMutool(appearance, 1, &available);
    ASSERT_TRUE(available) << "mutool is needed";
    ASSERT_EQ(drawn.size(), QSize(200, 50));
    EXPECT_LT(qGray(drawn.pixel(100, 25)), 100);   // the line, across the middle
    EXPECT_LT(qGray(drawn.pixel(5, 25)), 100);     // from edge to edge (105 wide -> 200)
    EXPECT_GT(qGray(drawn.pixel(100, 5)), 200);    // 5 tall -> about 9.5: not near the top
    // The sheet shows the field's appearance again, ready to sign.
    sheet.setSignatureAnnotation(f.field);
    EXPECT_TRUE(sheet.signButton()->isEnabled());
    EXPECT_FALSE(sheet.signatureView()->data().isEmpty());

    // A single undo has to remove the whole appearance. The sheet follows once the field is set
    // again, and Sign is disabled as for an empty field.
    f.document->undoManager()->undo();
    EXPECT_FALSE(f.engine->hasAppearance());
    sheet.setSignatureAnnotation(f.field);
    EXPECT_FALSE(sheet.signButton()->isEnabled());
    f.document->undoManager()->redo();
    EXPECT_TRUE(f.engine->hasAppearance());
    // Data that is no PDF changes nothing and registers nothing.
    const QByteArray before = f.engine->pdfDataForAppearance(QStringLiteral("N"));
    EXPECT_FALSE(RZPDFSignatureEdit::applySignature(*f.document, f.field, "not a pdf"));
    EXPECT_EQ(f.engine->pdfDataForAppearance(QStringLiteral("N")), before);
}

TEST_F(Sheet, SavedSignatureIsALibraryItemOfItsSize)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("library"));
    // Not started yet, as the shared store is when the sheet comes first.
    RZLibraryManager library(folder + QStringLiteral("/Library"), folder + QStringLiteral("/Cache"));
    RZSignatureViewController sheet;
    sheet.setLibrary(&library);
    // With nothing drawn the call fails and stores no empty item.
    EXPECT_FALSE(sheet.addToLibrary());
    EXPECT_EQ(library.count(), 0);
    stroke(sheet.signatureView(), {10, 10}, {110, 10});
    sheet.addToLibraryButton()->click();
    ASSERT_EQ(library.count(), 1);
    // Kept in the library's folder, where the next run finds it.
    RZLibraryManager reread(folder + QStringLiteral("/Library"), folder + QStringLiteral("/Cache"));
    reread.localLibraryStart();
    EXPECT_EQ(reread.count(), 1);
    const std::optional<RZLibraryManager::Item> item = library.imprintsAtIndex(0);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->imprints.size(), 1u);
    // The stored item measures the same as the signature's page, the 100-point line plus 2.5 on
    // every side.
    const QRectF bounds = item->imprints.front()->drawnBounds();
    EXPECT_NEAR(bounds.width(), 105, 0.5);
    EXPECT_NEAR(bounds.height(), 5, 0.5);
    // And a library item comes back into the view as its picture.
    sheet.clear();
    ASSERT_TRUE(sheet.signatureView()->addImprintsFromLibraryItemIndex(library, 0));
    EXPECT_TRUE(sheet.signButton()->isEnabled());
    // The library holds one item, so index 7 is past its end and has to be refused.
    EXPECT_FALSE(sheet.signatureView()->addImprintsFromLibraryItemIndex(library, 7));
}

} // namespace
