#include "ocr/OCRResultReader.h"
#include "ocr/OCRTextMeasurer.h"

#include <QHash>

#include <gtest/gtest.h>

using ledrin::OCRFormItem;
using ledrin::OCRResultReader;
using ledrin::OCRTextMeasurer;
using ledrin::OCRTextRun;

namespace {

// Exact numbers: each character has a fixed width in points at any size
// (5 unless the table says otherwise) plus its kerning; the height is the
// size and the descender a fifth of it.
class FakeMeasurer : public OCRTextMeasurer
{
public:
    QHash<QChar, double> widths;

    QSizeF size(const QString &text, const QList<QString> &, const QList<double> &kerning,
                double pointSize) const override
    {
        double w = 0;
        for (qsizetype i = 0; i < text.size(); ++i)
            w += widths.value(text.at(i), 5) + kerning.value(i);
        return {w, pointSize};
    }
    double descender(const QString &, double pointSize) const override { return -pointSize / 5; }
};

QByteArray page(const QByteArray &zones)
{
    return "<doc><page><zones>" + zones + "</zones></page></doc>";
}

QByteArray textZone(const QByteArray &lines)
{
    return "<textZone>" + lines + "</textZone>";
}

QList<OCRTextRun> runs(const QByteArray &xml, const FakeMeasurer &m = FakeMeasurer())
{
    return OCRResultReader::collectStringsAndRectsFromData(xml, 792, m);
}

} // namespace

TEST(OCRResultReader, LineGeometryAndSize)
{
    EXPECT_EQ(OCRResultReader::rectFromOCRItem(200, 100, 2200, 340, 792), QRectF(10, 775, 100, 12));
    const auto r = runs(page(textZone(R"(<ln l="200" t="100" r="2200" b="340" baseLine="300" fontSize="960">)"
                                      R"(<wd l="200" t="100" r="400" b="340">ab</wd></ln>)")));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].text, QStringLiteral("ab"));
    EXPECT_DOUBLE_EQ(r[0].pointSize, 10);
    // Baseline 792 - 15 = 777, descender -2; width "ab" = 10, height 10.
    EXPECT_EQ(r[0].rect, QRectF(10, 775, 10, 10));
}

TEST(OCRResultReader, AttributeValues)
{
    const struct {
        const char *value;
        int number;
        bool flag;
    } cases[] = {
        {"", 0, false}, {"12abc", 12, true}, {" -7", -7, false}, {"x", 0, false}, {"0", 0, false},
        {"Yes", 0, true}, {"true", 0, true}, {"n", 0, false}, {"99999999999", INT_MAX, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(OCRResultReader::intValue(QString::fromLatin1(c.value)), c.number);
        EXPECT_EQ(OCRResultReader::boolValue(QString::fromLatin1(c.value)), c.flag);
    }
}

TEST(OCRResultReader, WordFacesOverrideTheLineAndCarryOn)
{
    const auto r = runs(page(textZone(
        R"(<ln l="0" t="0" r="4000" b="240" baseLine="200" fontSize="960" bold="1">)"
        R"(<wd l="0" t="0" r="200" b="240" bold="0">ab</wd></ln>)"
        R"(<ln l="0" t="0" r="4000" b="240" baseLine="200" fontSize="960">)"
        R"(<wd l="0" t="0" r="200" b="240" italic="1">ab</wd><space width="100"/>)"
        R"(<wd l="300" t="0" r="500" b="240">cd</wd></ln>)")));
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].faces, QList<QString>(2, QStringLiteral("Helvetica-Bold")));
    EXPECT_EQ(r[1].text, QStringLiteral("ab cd"));
    const QString o = QStringLiteral("Helvetica-Oblique");
    const QString h = QStringLiteral("Helvetica");
    EXPECT_EQ(r[1].faces, (QList<QString>{o, o, o, h, h}));
}

TEST(OCRResultReader, KerningEndsEachWordAtItsRecognisedEdge)
{
    const auto line = [](int secondRight) {
        return page(textZone(
            R"(<ln l="0" t="0" r="4000" b="240" baseLine="200" fontSize="960">)"
            R"(<wd l="0" t="0" r="200" b="240">ab</wd><space width="100"/>)"
            R"(<wd l="300" t="0" r=")" + QByteArray::number(secondRight) + R"(" b="240">cd</wd></ln>)"));
    };
    // "ab cd" measures 25; the second word ends at 28: its own letters
    // make up the difference, the space before it starts it at 15.
    const auto r = runs(line(560));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].kerning, (QList<double>{0, 0, 0, 1.5, 1.5}));
    EXPECT_DOUBLE_EQ(r[0].rect.width(), 28);

    const struct {
        double b;       // width of "b"
        int right;      // the word's right edge in twentieths
        double kerning; // on each of "a" and "b"
    } cases[] = {{5.9, 204, 0}, {6.1, 218, -0.1}};
    for (const auto &c : cases) {
        FakeMeasurer m;
        m.widths.insert(QLatin1Char('b'), c.b);
        const auto one = runs(page(textZone(
                                  R"(<ln l="0" t="0" r="4000" b="240" baseLine="200" fontSize="960">)"
                                  R"(<wd l="0" t="0" r=")" + QByteArray::number(c.right) + R"(" b="240">ab</wd></ln>)")),
                              m);
        ASSERT_EQ(one.size(), 1);
        EXPECT_NEAR(one[0].kerning[0], c.kerning, 1e-9);
        EXPECT_NEAR(one[0].kerning[1], c.kerning, 1e-9);
    }
}

// A table row: the wide gap between its columns goes after the space, so
// each word keeps its letters together, and every word starts on its own
// baseline, which slants on a skewed scan.
TEST(OCRResultReader, WordsOfATableRowStayWholeEachOnItsBaseline)
{
    const auto r = runs(page(textZone(
        R"(<ln l="0" t="0" r="6000" b="240" baseLine="200" fontSize="960">)"
        R"(<wd l="0" t="0" r="400" b="240" baseLine="200">Item</wd><space width="3600"/>)"
        R"(<wd l="4000" t="0" r="4300" b="240" baseLine="140">Qty</wd><space width="1000"/>)"
        R"(<wd l="5300" t="0" r="5600" b="240">Sum</wd></ln>)")));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].text, QStringLiteral("Item Qty Sum"));
    // "Item " measures 25 and Qty starts at 200; "Qty " ends at 220, Sum starts at 265.
    EXPECT_EQ(r[0].kerning, (QList<double>{0, 0, 0, 0, 175, 0, 0, 0, 45, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(r[0].rect.width(), 280);
    // Baselines: 792 - 10 for the line, 792 - 7 where Qty stands; a word
    // without one stands on the line's.
    ASSERT_EQ(r[0].words.size(), 3);
    const qsizetype indexes[] = {0, 5, 9};
    const QPointF origins[] = {{0, 782}, {200, 785}, {265, 782}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r[0].words[i].index, indexes[i]);
        EXPECT_EQ(r[0].words[i].origin, origins[i]);
    }
}

TEST(OCRResultReader, SpacesAndEmptyWords)
{
    const auto r = runs(page(textZone(
        // A trailing space adds nothing and narrows the width limit to 15.
        R"(<ln l="0" t="0" r="500" b="240" baseLine="200" fontSize="960">)"
        R"(<wd l="0" t="0" r="400" b="240">abcd</wd><space width="200"/></ln>)"
        // Leading and doubled spaces add characters.
        R"(<ln l="0" t="0" r="4000" b="240" baseLine="200" fontSize="960">)"
        R"(<space width="100"/><wd l="100" t="0" r="300" b="240">ab</wd><space width="100"/>)"
        R"(<space width="100"/><wd l="500" t="0" r="700" b="240">cd</wd></ln>)"
        // An empty word is skipped; the line and the page carry on.
        R"(<ln l="0" t="0" r="4000" b="240" baseLine="200" fontSize="960">)"
        R"(<wd l="0" t="0" r="200" b="240"> 
 </wd><wd l="0" t="0" r="200" b="240">a
b</wd></ln>)")));
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].text, QStringLiteral("abcd"));
    EXPECT_DOUBLE_EQ(r[0].rect.width(), 15);
    EXPECT_EQ(r[1].text, QStringLiteral(" ab  cd"));
    EXPECT_EQ(r[2].text, QStringLiteral("ab"));
}

TEST(OCRResultReader, TableLinesFollowTheFirstTextZone)
{
    const QByteArray ln = R"(<ln l="0" t="0" r="4000" b="240" baseLine="200" fontSize="960"><wd l="0" t="0" r="200" b="240">)";
    const QByteArray table = "<tableZone><cellZone>" + ln + "cell</wd></ln></cellZone></tableZone>";
    const auto texts = [](const QList<OCRTextRun> &list) {
        QStringList t;
        for (const OCRTextRun &run : list)
            t << run.text;
        return t;
    };
    EXPECT_EQ(texts(runs(page(textZone(ln + "one</wd></ln>") + table + textZone(ln + "two</wd></ln>")))),
              (QStringList{"one", "cell", "two"}));
    EXPECT_EQ(texts(runs(page(table))), QStringList{"cell"});
}

TEST(OCRResultReader, FormItemsBoxesThenLinesGroupsLast)
{
    const QByteArray xml = page(
        "<zone><formZone>"
        R"(<checkBox l="0" t="0" r="200" b="200"/><inputLine l="0" t="0" r="2000" b="300"/>)"
        R"(<formGroup><inputLine l="20" t="0" r="2000" b="300"/></formGroup>)"
        R"(<checkBox l="400" t="0" r="600" b="200"/>)"
        R"(<tableZone><cellZone><checkBox l="800" t="0" r="1000" b="200"/></cellZone></tableZone>)"
        "</formZone></zone>");
    const auto items = OCRResultReader::collectFormFieldsFromData(xml, 792);
    QStringList order;
    for (const OCRFormItem &i : items)
        order << i.itemType + QLatin1Char('@') + QString::number(i.rect.x());
    EXPECT_EQ(order, (QStringList{"checkBox@0", "checkBox@20", "checkBox@40", "inputLine@0", "inputLine@1"}));
    EXPECT_EQ(items[0].rect, QRectF(0, 782, 10, 10));
}

TEST(OCRResultReader, RefusesHostileXml)
{
    // Well-formed but 300 deep: read, it would give one run.
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep = "<a>" + deep + "</a>";
    deep.insert(300 * 3, page(textZone(R"(<ln><wd r="20">x</wd></ln>)")));
    const QByteArray bomb = R"(<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaaaaaaaa">)"
                            R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>)"
                            "<doc><page><zones><textZone><ln><wd>&c;</wd></ln></textZone></zones></page></doc>";
    const QByteArray cases[] = {"", "not xml", "<doc><page>", bomb, deep};
    for (const QByteArray &xml : cases) {
        SCOPED_TRACE(xml.left(40).constData());
        EXPECT_TRUE(runs(xml).isEmpty());
        EXPECT_TRUE(OCRResultReader::collectFormFieldsFromData(xml, 792).isEmpty());
    }
}
