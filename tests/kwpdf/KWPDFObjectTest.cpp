/*
 * Tests for reading and writing raw PDF objects through the document that owns them. Values are
 * built in memory, stored under an object number, and read back either at once or after saving to
 * bytes and opening those anew. An object read from the document is a copy: changing it has no
 * effect until it is written back, a step the tests take for page dictionaries too.
 */
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;

TEST(KWPDFObject, PageDictionaryStreamsAndAncestors)
{
    const QByteArray data = PdfFixtureBuilder().addTextPage("content bytes").data();
    auto doc = KWPDFDocument::initWithData(data);
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    const KWPDFObject dict = page->pageDictionary();
    ASSERT_EQ(dict.objectType(), KWPDFObject::Dictionary);
    EXPECT_EQ(dict.objectNumber(), page->pageObjectNumber());
    EXPECT_EQ(dict.objectForKey("Type").nameValue(), "Page");
    const KWPDFObject contents = dict.objectForKey("Contents");
    ASSERT_EQ(contents.objectType(), KWPDFObject::Reference);
    const KWPDFObject stream = contents.resolvedStream();
    ASSERT_EQ(stream.objectType(), KWPDFObject::Stream);
    EXPECT_TRUE(stream.decodedData().contains("(content bytes) Tj"));
    EXPECT_EQ(stream.rawData(), stream.decodedData());
    const auto [offset, length] = stream.range();
    ASSERT_GT(offset, 0);
    // The range counts from the start of the file to the stream's data, so cutting it out of the
    // input gives the raw bytes.
    EXPECT_EQ(data.mid(offset, length), stream.rawData());
    // Looked up through the page tree: the page has no /Count, its parent has.
    EXPECT_EQ(page->objectFromAncestorsForKey("Count").integerValue(), 1);
    // Passes for an invalid object as well as for a PDF null; either stands for a key that no
    // ancestor has.
    EXPECT_FALSE(page->objectFromAncestorsForKey("Nothing").isValid()
                 && page->objectFromAncestorsForKey("Nothing").objectType() != KWPDFObject::Null);

    // The start comes first and keys named in the list are not followed, which keeps the walk from
    // climbing to the parent.
    const std::vector<int> reached = doc->subobjects(page->pageObjectNumber(), {"Parent"});
    ASSERT_FALSE(reached.empty());
    EXPECT_EQ(reached.front(), page->pageObjectNumber());
    EXPECT_NE(std::find(reached.begin(), reached.end(), contents.objectNumber()), reached.end());
    EXPECT_EQ(std::find(reached.begin(), reached.end(), 2), reached.end());   // the Pages node
    // Followed too, /Parent adds just the Pages node, because its only kid is the page already
    // counted.
    EXPECT_EQ(doc->subobjects(page->pageObjectNumber()).size(), reached.size() + 1);
}

TEST(KWPDFObject, ValuesRoundTripThroughTheDocument)
{
    auto doc = KWPDFDocument::blankDocument();
    const KWPDFObject value = KWPDFMakeDictionary({
        {"Text", KWPDFMakeString(QStringLiteral("Grüße € 中"))},
        {"Plain", KWPDFMakeString(QStringLiteral("plain"))},
        {"Name", KWPDFMakeName(QStringLiteral("Some Name"))},
        {"Int", KWPDFMakeInteger(-42)},
        {"Real", KWPDFMakeReal(2.5)},
        {"Bool", KWPDFMakeBoolean(true)},
        {"Null", KWPDFMakeNull()},
        {"Array", KWPDFMakeArray({KWPDFMakeInteger(1), KWPDFMakeArray({}), KWPDFMakeDictionary({})})},
        {"Bytes", KWPDFMakeStringFromBytes(QByteArray("\x00\xff\x80", 3))},
    });
    // Number 0 asks for a new object, and the number it got is returned.
    const int num = doc->setObject(value, 0);
    ASSERT_GT(num, 0);
    // Saving drops what nothing refers to: hang it on the page.
    KWPDFObject pageDict = doc->pageAtIndex(0)->pageDictionary();
    pageDict.addEntriesFromDictionary({{"Test", KWPDFMakeReference(num)}}, {});
    // The edit above changed a local copy. This call writes it back under the page's own number,
    // the same dictionary being both target and value.
    ASSERT_TRUE(pageDict.setObjectValue(pageDict));
    auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    const KWPDFObject back = reread->objectWithNumber(num);
    ASSERT_EQ(back.objectType(), KWPDFObject::Dictionary);
    EXPECT_EQ(back.objectForKey("Text").stringValue(), QStringLiteral("Grüße € 中"));
    EXPECT_EQ(back.objectForKey("Plain").rawStringValue(), "plain");
    EXPECT_EQ(back.objectForKey("Name").stringValue(), "Some Name");
    EXPECT_EQ(back.objectForKey("Int").integerValue(), -42);
    EXPECT_DOUBLE_EQ(back.objectForKey("Real").realValue(), 2.5);
    EXPECT_TRUE(back.objectForKey("Bool").boolValue());
    EXPECT_EQ(back.objectForKey("Array").arrayValue().size(), 3);
    EXPECT_EQ(back.objectForKey("Array").arrayValue()[1].objectType(), KWPDFObject::Array);
    EXPECT_EQ(back.objectForKey("Bytes").rawStringValue(), QByteArray("\x00\xff\x80", 3));
    EXPECT_EQ(KWPDFStringValueOf(back.objectForKey("Int")), "-42");
    // PDFDocEncoding is not Latin-1 in its upper control range.
    EXPECT_EQ(KWPDFMakeStringFromBytes("\x80\x93").stringValue(), QStringLiteral("•ﬁ"));

    KWPDFObject edited = back;
    edited.addEntriesFromDictionary({{"Int", KWPDFMakeInteger(7)}, {"New", KWPDFMakeNull()}}, {"Text", "Bytes"});
    // Two keys go and one is added, Int being replaced in place, so the count falls by one. The
    // new null value counts as an entry.
    EXPECT_EQ(edited.count(), back.count() - 1);
    EXPECT_EQ(edited.objectForKey("Int").integerValue(), 7);
    EXPECT_EQ(back.objectForKey("Int").integerValue(), -42);   // values are copies
    EXPECT_TRUE(back.setObjectValue(edited));
    EXPECT_EQ(reread->objectWithNumber(num).objectForKey("Int").integerValue(), 7);

    // Hostile values are refused, never stored half.
    KWPDFError error;
    // The array refers to an object the document does not have, so it is refused: the result is -1
    // and the error is set.
    EXPECT_EQ(doc->setObject(KWPDFMakeArray({KWPDFMakeReference(99999)}), 0, 0, &error), -1);
    EXPECT_TRUE(error.isError());
    EXPECT_FALSE(doc->objectWithNumber(-5).isValid());
    EXPECT_FALSE(doc->objectWithNumber(99999).isValid());
}

TEST(KWPDFObject, ContentSpliceAndDeepCopy)
{
    auto doc = KWPDFDocument::initWithData(PdfFixtureBuilder().addTextPage("before").data());
    auto page = doc->pageAtIndex(0);
    EXPECT_EQ(page->pageString(), "before");
    const int contents = page->pageDictionary().objectForKey("Contents").objectNumber();
    const QByteArray content = PdfFixtureBuilder::textOp("after", 72, 700);
    // Writing under the number /Contents already refers to replaces the stream without touching
    // the page dictionary, and the page shows the new text at once.
    ASSERT_EQ(doc->setObject(KWPDFMakeStreamByDeflatingWithID(content, {}, contents), contents), contents);
    EXPECT_EQ(page->pageString(), "after");
    EXPECT_EQ(doc->objectWithNumber(contents).decodedData(), content);
    EXPECT_EQ(doc->objectWithNumber(contents).objectForKey("Filter").nameValue(), "FlateDecode");

    // /Parent is not followed, so the copy still refers to the original Pages node, object 2,
    // while its content becomes a new object with equal bytes.
    const int copy = doc->duplicateSubtreeFor(page->pageObjectNumber(), {"Parent"});
    ASSERT_GT(copy, 0);
    const KWPDFObject copied = doc->objectWithNumber(copy);
    EXPECT_EQ(copied.objectForKey("Type").nameValue(), "Page");
    EXPECT_EQ(copied.objectForKey("Parent").objectNumber(), 2);
    const KWPDFObject copiedContents = copied.objectForKey("Contents");
    EXPECT_NE(copiedContents.objectNumber(), contents);
    EXPECT_EQ(copiedContents.resolvedStream().decodedData(), content);

    auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    EXPECT_EQ(reread->pageAtIndex(0)->pageString(), "after");
}

TEST(KWPDFObject, MeasurementScaleOfAViewport)
{
    auto doc = KWPDFDocument::initWithData(PdfFixtureBuilder().addTextPage("plan").addTextPage("none").data());
    auto page = doc->pageAtIndex(0);
    // One point is 10/72 foot, so 72 points, an inch, make 10 feet. D is 100, which gives
    // hundredths, two decimals.
    const KWPDFObject scale = KWPDFMakeDictionary({
        {"Type", KWPDFMakeName(QStringLiteral("Measure"))},
        {"Subtype", KWPDFMakeName(QStringLiteral("RL"))},
        {"R", KWPDFMakeString(QStringLiteral("1 in = 10 ft"))},
        {"X", KWPDFMakeArray({KWPDFMakeDictionary({{"U", KWPDFMakeString(QStringLiteral("ft"))},
                                                   {"C", KWPDFMakeReal(10.0 / 72)},
                                                   {"D", KWPDFMakeInteger(100)}})})},
    });
    const KWPDFObject viewport = KWPDFMakeDictionary({
        {"Type", KWPDFMakeName(QStringLiteral("Viewport"))},
        {"BBox", KWPDFMakeArray({KWPDFMakeInteger(0), KWPDFMakeInteger(0), KWPDFMakeInteger(300),
                                 KWPDFMakeInteger(300)})},
        {"Measure", KWPDFMakeReference(doc->setObject(scale, 0))},
    });
    KWPDFObject dict = page->pageDictionary();
    dict.addEntriesFromDictionary({{"VP", KWPDFMakeArray({viewport})}}, {});
    ASSERT_TRUE(dict.setObjectValue(dict));

    const KWPDFMeasurements m = page->measurements();
    ASSERT_TRUE(m.isValid());
    EXPECT_EQ(m.distanceStringFrom(QPointF(10, 10), QPointF(82, 10)), "10.00 ft");
    // 36 across and 48 up is 60 points, and 60 times 10/72 is 8.333, shown with two decimals.
    EXPECT_EQ(m.distanceStringFrom(QPointF(0, 0), QPointF(36, 48)), "8.33 ft");
    // The viewport covers 0 to 300 both ways: (100, 100) is in it, (400, 400) is not. Asked
    // without a point, the page returned this one viewport's scale.
    EXPECT_TRUE(page->measurements(QPointF(100, 100)).isValid());
    EXPECT_FALSE(page->measurements(QPointF(400, 400)).isValid());
    EXPECT_FALSE(doc->pageAtIndex(1)->measurements().isValid());
    // A page without viewports gives an invalid measurement that can still be asked and answers
    // with no text.
    EXPECT_EQ(doc->pageAtIndex(1)->measurements().distanceStringFrom(QPointF(), QPointF(1, 1)), QString());
}
