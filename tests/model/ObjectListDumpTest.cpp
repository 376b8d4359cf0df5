// Prints the pages of a document holding every kind of page object with
// their object lists, as a readable check of the page model.
#include "ModelFixtures.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"

#include <gtest/gtest.h>

#include <iostream>

TEST(ObjectListDump, EveryKindOfObject)
{
    auto document = modeltest::openDocument(modeltest::everyKindOfObjectPdf());
    ASSERT_TRUE(document);
    for (const RZPDFPagePtr &page : document->pages())
        page->imprints();
    const QString text = document->description();
    std::cout << text.toStdString() << std::endl;
    // One line for the document, one for the page, one per object.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1 + 2 + int(modeltest::everyAnnotationKindWrappers().size()));
    for (const char *name : {"RZPDFAnnotationText", "RZPDFAnnotationPopup", "RZPDFAnnotationWidgetSignature",
                             "FieldName: Name3", "Not a field"})
        EXPECT_TRUE(text.contains(QLatin1String(name))) << name;
}
