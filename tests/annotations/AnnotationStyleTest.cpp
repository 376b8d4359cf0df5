// Style changes of annotations as one undoable step each, whatever kinds
// the selection mixes.
#include "AnnotationFixtures.h"

#include "editing/RZPDFDocDisplayAnnotationStyle.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationShape.h"
#include "model/imprints/RZPDFAnnotationStamp.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

using namespace annotationtest;
using Style = RZPDFDocDisplayAnnotationStyle;

// Applies a width, a colour and a line-ending change to one selection holding a square, a line and
// a stamp. After each change the new value must show, one undo must bring back each object's
// former value, and redo must apply the change again. The cases share one document and run in
// order, so each starts from what the redo before it left behind.
TEST(AnnotationStyle, EachChangeUndoesToEveryObjectsOwnValue)
{
    auto document = openDocument(pdfWithAnnots({
        {"/Subtype /Square /C [0 0 1] /BS << /W 2 >>", QRectF(100, 100, 50, 50)},
        {"/Subtype /Line /C [1 0 0] /L [200 200 300 250] /BS << /W 5 >> /LE [/None /OpenArrow]",
         QRectF(190, 190, 120, 70)},
        {"/Subtype /Stamp /Name /Approved", QRectF(300, 100, 50, 50)},
    }));
    ASSERT_TRUE(document);
    const auto found = annotationsOf(*document->pageAtIndex(0));
    ASSERT_EQ(found.size(), 3u);
    const RZPDFImprintList objects(found.begin(), found.end());
    auto square = std::dynamic_pointer_cast<RZPDFAnnotationShape>(found[0]);
    auto line = std::dynamic_pointer_cast<RZPDFAnnotationLine>(found[1]);
    platform::UndoManager *undo = document->undoManager();
    // The loop marks each undo step itself with an explicit group, so a single undo covers one
    // whole style change across the selection.
    undo->setGroupsByEvent(false);

    struct Case {
        Style::Property property;
        QVariant value;
        std::function<QVariant()> squareValue, lineValue;
    };
    const Case cases[] = {
        {Style::Property::StrokeWidth, 7.0f, [&] { return QVariant(square->strokeWidthF()); },
         [&] { return QVariant(line->strokeWidthF()); }},
        {Style::Property::Color, QColor(0, 200, 0), [&] { return QVariant(square->pdfAnnotation()->color()); },
         [&] { return QVariant(line->pdfAnnotation()->color()); }},
        {Style::Property::LineEndings, QStringList{QStringLiteral("Circle"), QStringLiteral("Slash")},
         [&] { return QVariant(); }, [&] { return QVariant(line->strokeEndpoints()); }},
    };
    for (const Case &c : cases) {
        // Read before the change because the two objects differ: for the width, 2 and 5 both
        // become 7, and undo must give back 2 and 5.
        const QVariant squareBefore = c.squareValue(), lineBefore = c.lineValue();
        undo->beginUndoGrouping();
        Style::setProperty(*document, objects, c.property, c.value, QStringLiteral("Style"));
        undo->endUndoGrouping();
        // An invalid value marks a property the square does not have, here the line endings. The
        // check after undo then compares two invalid values, which are equal.
        if (squareBefore.isValid()) {
            EXPECT_EQ(c.squareValue(), c.value);
        }
        EXPECT_EQ(c.lineValue(), c.value);
        undo->undo();
        EXPECT_EQ(c.squareValue(), squareBefore);
        EXPECT_EQ(c.lineValue(), lineBefore);
        undo->redo();
        EXPECT_EQ(c.lineValue(), c.value);
    }
    // The stamp has none of these: it is left alone.
    EXPECT_FALSE(Style::valueOf(*found[2], Style::Property::StrokeWidth).isValid());
    EXPECT_FALSE(Style::apply(*found[2], Style::Property::Color, QColor(Qt::red)));
}
