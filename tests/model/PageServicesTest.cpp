/*
 * These tests cover what a page offers on top of its object list: form values and names, layers,
 * the character under a point, line numbers and replacing parts of the content. They open small
 * documents built in memory, call the page or an edit that works on it, and read the result from
 * the model, from the engine page or, for line numbers, through an outside tool. Several steps
 * within a test rely on the state left by the steps before.
 */
#include "ModelTestSupport.h"

#include "kwpdf/KWPDFContentItem.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFLineNumbersEdit.h"
#include "foundation/RZSignedRange.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "support/PdfFixtureBuilder.h"

#include <QImage>

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;

namespace {

// Keeps the order and the duplicates, so fields sharing a name show up once per field.
QStringList namesOf(const RZPDFImprintList &list)
{
    QStringList names;
    for (const auto &o : list)
        names << o->fieldName();
    return names;
}

// A locked image object of `size` at `origin`, in layer -1 when merged.
RZPDFImprintPtr imageObject(RZPDFPage *page, const QPointF &origin, const QSizeF &size, bool merged = false)
{
    QImage image(int(size.width()), int(size.height()), QImage::Format_RGB32);
    image.fill(Qt::green);
    RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(image, page);
    // The geometry and flags are set between this call and setBeingInitialized(false), so the
    // object counts as finished only once all of them are in place.
    object->stillBeingInitialized();
    object->setRectControlPointsOrigin(origin, origin + QPointF(size.width(), size.height()), 0);
    // A merged object is flattened in the engine and locked in the model. Without the flag it is
    // neither, so it will not show up as a locked item.
    object->pdfImprint()->setFlatten(merged);
    object->setLocked(merged);
    object->setBeingInitialized(false);
    return object;
}

} // namespace

TEST(RZPDFPageServices, SignedRanges)
{
    const RZSignedRange r = RZMakeSignedRange(-3, 5);
    // The end is start plus length, -3 + 5 = 2, which is one past the last position: the range
    // covers -3 to 1.
    EXPECT_EQ(RZMaxSignedRange(r), 2);
    EXPECT_TRUE(RZEqualSignedRanges(r, RZMakeSignedRange(-3, 5)));
    EXPECT_FALSE(RZEqualSignedRanges(r, RZMakeSignedRange(-3, 4)));
}

TEST(RZPDFPageServices, FormFieldsOfOnePage)
{
    // The fields carry the same /Ff value, so in the check for unfilled ones their values alone
    // set them apart. Two of them share the name Text1.
    auto document = modeltest::openDocument(modeltest::pdfWithAnnotations(
        {{{"/Subtype /Widget /FT /Tx /T (Text1) /Ff 2 /V (   )"},
          {"/Subtype /Widget /FT /Tx /T (Text1) /Ff 2 /V (   )", "[200 100 250 150]"},
          {"/Subtype /Widget /FT /Tx /T (Other) /Ff 2 /V (filled)", "[300 100 350 150]"},
          {"/Subtype /Widget /FT /Btn /T (Check) /Ff 2 /V /Yes", "[400 100 450 150]"}},
         {}}));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const RZPDFPagePtr empty = document->pageAtIndex(1);
    EXPECT_EQ(page->widgetNames(), (QStringList{"Text1", "Text1", "Other", "Check"}));
    EXPECT_EQ(page->widgetsNamed(QStringLiteral("Text1")).size(), 2u);
    EXPECT_TRUE(empty->widgetNames().isEmpty());
    EXPECT_TRUE(empty->widgetsNamed(QStringLiteral("Text1")).empty());

    // Three spaces count as empty; a check box with a value is filled.
    QVariantMap values;
    page->widgetValuesInto(values);
    // The values are nested: first by the wrapper's class name, then by field name.
    EXPECT_EQ(values.value("RZPDFAnnotationWidgetText").toMap().value("Other"), QVariant("filled"));
    // Both fields named Text1 are reported, not the name once.
    EXPECT_EQ(namesOf(page->widgetsRequiredAndNotFilledValuesFrom(values)), (QStringList{"Text1", "Text1"}));
    // Setting by name fills both fields at once, which is why the list of unfilled ones is empty
    // afterwards.
    page->setFieldNameValue(QStringLiteral("Text1"), QStringLiteral("x"));
    // Cleared before it is filled again, so an entry from the earlier read cannot stand in for a
    // missing one.
    values.clear();
    page->widgetValuesInto(values);
    EXPECT_TRUE(page->widgetsRequiredAndNotFilledValuesFrom(values).empty());
    page->resetForm();
    values.clear();
    page->widgetValuesInto(values);
    // After a reset the field is still in the map, with an empty string in place of "filled".
    EXPECT_EQ(values.value("RZPDFAnnotationWidgetText").toMap().value("Other"), QVariant(QString()));

    // Fields that shared a name keep sharing the new one.
    page->renameFieldsNamedIn({QStringLiteral("Text1"), QStringLiteral("Text2")});
    // The list names Text1 and Text2 as taken, so the next free number is 3. Other and Check are
    // not in it and keep their names.
    EXPECT_EQ(page->widgetNames(), (QStringList{"Text3", "Text3", "Other", "Check"}));
}

TEST(RZPDFPageServices, LayersAndIdenticalObjects)
{
    auto document = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    EXPECT_EQ(page->maxIndexForLayer(0), 0);
    EXPECT_EQ(page->minIndexForLayer(0), 0);
    EXPECT_TRUE(page->lockedItemsInLayer(-1).empty());

    const RZPDFImprintPtr merged = imageObject(page.get(), QPointF(10, 10), QSizeF(20, 20), true);
    ASSERT_TRUE(page->insertImprint(merged));
    EXPECT_EQ(page->maxIndexForLayer(-1), 0);
    // With nothing but a merged object listed, the highest index is -1 for layers 0 and 1. The
    // lowest is 0 for layer 0 and -1 for layer 1, so a caller cannot rely on -1 from
    // minIndexForLayer() to recognise an empty layer.
    EXPECT_EQ(page->maxIndexForLayer(0), -1);
    EXPECT_EQ(page->maxIndexForLayer(1), -1);
    EXPECT_EQ(page->minIndexForLayer(0), 0);
    EXPECT_EQ(page->minIndexForLayer(1), -1);
    EXPECT_EQ(page->lockedItemsInLayer(-1), RZPDFImprintList{merged});

    // A layer-0 object where only merged ones are goes to the bottom; the
    // next one goes above it.
    const RZPDFImprintPtr first = imageObject(page.get(), QPointF(50, 50), QSizeF(30, 40));
    ASSERT_TRUE(page->insertImprint(first));
    EXPECT_EQ(page->indexOfImprint(first.get()), 0);
    const RZPDFImprintPtr second = imageObject(page.get(), QPointF(50, 50), QSizeF(30, 40));
    ASSERT_TRUE(page->insertImprint(second));
    // The order is now first, second, merged: the merged object has been pushed up to index 2, and
    // layer 0 spans indexes 0 to 1.
    EXPECT_EQ(page->indexOfImprint(second.get()), 1);
    EXPECT_EQ(page->maxIndexForLayer(0), 1);
    EXPECT_EQ(page->minIndexForLayer(0), 0);

    // The second object has the same place and size as the first. An object does not match itself:
    // the merged one is listed too, yet finds no twin.
    EXPECT_TRUE(page->hasImprintOfIdenticalDimensionAs(first));
    EXPECT_FALSE(page->hasImprintOfIdenticalDimensionAs(merged));
    // A shift of one point is enough, so position counts as well as size.
    second->transform(QTransform::fromTranslate(1, 0));
    EXPECT_FALSE(page->hasImprintOfIdenticalDimensionAs(first));
}

TEST(RZPDFPageServices, CharacterPositionUnderAPoint)
{
    auto document = modeltest::openDocument(PdfFixtureBuilder().addTextPage(QStringLiteral("Hello"), 72, 700).data());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QPointF origin = page->pageOriginOffset();
    const QRectF third = page->pdfPage()->characterBounds(2);
    // The engine gives character bounds in its own coordinates, while the page expects points
    // counted from its visible corner, so the offset is taken off first.
    EXPECT_EQ(page->charPositionInPageAtPoint(third.center() - origin), 2u);
    // Off the text: the closest character.
    EXPECT_EQ(page->charPositionInPageAtPoint(QPointF(500, third.center().y()) - origin), 4u);
    EXPECT_TRUE(page->hasCharPositionInPageAtPoint(third.center() - origin, 0));
    // Unlike the lookup of the closest character, this refuses a point far from the text, which
    // stands near y 700.
    EXPECT_FALSE(page->hasCharPositionInPageAtPoint(QPointF(300, 300), 2));

    auto blank = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}));
    // Without text the answer is 0, which is also the index of the first character, so the number
    // alone does not prove that there is text.
    EXPECT_EQ(blank->pageAtIndex(0)->charPositionInPageAtPoint(QPointF(100, 100)), 0u);
}

TEST(RZPDFPageServices, LineNumbersOtherReadersSeeAndTheDocumentCounts)
{
    // Text at 9 points leaves no room: nothing is added or recorded.
    for (const double x : {72.0, 9.0}) {
        // "beside" stands at the same height as "One", so the four pieces of text make three
        // lines, and three numbers are expected.
        PdfFixtureBuilder::Page p;
        p.content = PdfFixtureBuilder::textOp(QStringLiteral("One"), x, 700)
            + PdfFixtureBuilder::textOp(QStringLiteral("beside"), x + 200, 700)
            + PdfFixtureBuilder::textOp(QStringLiteral("Two"), x, 680)
            + PdfFixtureBuilder::textOp(QStringLiteral("Three"), x, 660);
        auto document = modeltest::openDocument(PdfFixtureBuilder().addPage(p).data());
        ASSERT_TRUE(document);
        const RZPDFPagePtr page = document->pageAtIndex(0);
        const RZPDFImprintPtr object = RZPDFLineNumbersEdit::insertLineNumbers(page, QFont("DejaVu Sans"));
        if (x < 10) {
            EXPECT_FALSE(object);
            EXPECT_FALSE(document->undoManager()->canUndo());
            continue;
        }
        ASSERT_TRUE(object);
        // The numbers end at 65, 7 points left of the text at 72. With text at 9 the same gap
        // would leave 2 points.
        EXPECT_NEAR(object->bounds().right(), 65, 0.01);
        // The object's data is handed to pdftotext as a document of its own. A null result skips
        // this comparison and the test goes on.
        const QByteArray text = PdfFixtureBuilder::toolOutput("pdftotext", {"{}", "-"}, object->imageData());
        if (!text.isNull()) {
            EXPECT_EQ(text.simplified(), "1 2 3");
        }
        document->undoManager()->undo();
        EXPECT_TRUE(page->imprints().empty());
        EXPECT_FALSE(document->isDocumentEdited());
        document->undoManager()->redo();
        // Redo brings back the very same object, as the lists compare pointers, and the document
        // counts as edited again.
        EXPECT_EQ(page->imprints(), RZPDFImprintList{object});
        EXPECT_TRUE(document->isDocumentEdited());
    }
}

TEST(RZPDFPageServices, SplicingTheContentReportsTheChange)
{
    auto document = modeltest::openDocument(
        PdfFixtureBuilder().addTextPage(QStringLiteral("Hello World"), 72, 700).data());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    modeltest::NotificationRecorder notes(document.get());
    KWPDFContentSplice drop;
    drop.start = 0;
    // Starting at 0 and reaching to the end of the last operator, the splice replaces the whole
    // content, so "Bye" must be all the text left.
    drop.length = int(page->pdfPage()->pageContent()->ops.back().end);
    drop.bytes = "BT /F1 12 Tf 72 700 Td (Bye) Tj ET";
    ASSERT_TRUE(page->replaceRanges(0, {drop}));
    EXPECT_EQ(page->pdfPage()->pageString().trimmed(), "Bye");
    // At least one notification is required; the exact number is left open.
    EXPECT_GE(notes.count(RZPDFPagesChangedNotification), 1);
    // A stream that is not the page's is refused.
    EXPECT_FALSE(page->replaceRanges(7, {drop}));
}
