/*
 * Checks that text documents survive being written as RTF and read back, and that RTF from
 * elsewhere is understood. getTextData() writes, textStorageWithData() reads and gives null for
 * data that is not RTF; the last test calls RtfReader directly to set its limits. Results are
 * compared as plain text, paragraph formats and, through formatAt(), the format of single
 * characters. Malformed input must still give a document, and one that can be written and read
 * again without its text changing.
 */
#include <gtest/gtest.h>

#include "text/RZAttributedString.h"
#include "text/RZTextStorage.h"
#include "text/RtfReader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using ledrin::RtfReader;

namespace {

// Sets family and size only, so a colour found after reading back can only have come from the test
// or from the conversion.
QTextCharFormat charFormat(const QString &family, double size)
{
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(size);
    return f;
}

// A position no run covers gives an empty format, so a text that came out too short shows up as
// failed property checks. Paragraph breaks count as one position, and a character outside the
// basic plane as two.
QTextCharFormat formatAt(const QTextDocument &doc, int position)
{
    for (const auto &run : rzattributedstring::formatRuns(doc)) {
        if (run.range.contains(position))
            return run.format;
    }
    return {};
}

// Notes a failure but still returns the null pointer, because gtest's ASSERT macros cannot be used
// in a function that returns a value. Callers therefore assert on the result before using it.
std::unique_ptr<QTextDocument> read(const QByteArray &rtf)
{
    auto doc = rztextstorage::textStorageWithData(rtf);
    EXPECT_TRUE(doc) << rtf.constData();
    return doc;
}

} // namespace

TEST(RZTextStorageRtf, EmptyTextWritesValidRtfThatReadsBackEmpty)
{
    QTextDocument empty;
    const QByteArray data = rztextstorage::getTextData(empty);
    EXPECT_TRUE(data.startsWith("{\\rtf1"));
    EXPECT_TRUE(data.endsWith("}"));
    // Counting braces works here because an empty text holds no escaped ones.
    EXPECT_EQ(data.count('{'), data.count('}'));
    auto back = read(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toPlainText(), QString());
    // A document has at least one block, so 1 means the writer added no closing paragraph break
    // that would read back as a second, empty one.
    EXPECT_EQ(back->blockCount(), 1);
}

TEST(RZTextStorageRtf, RoundTripKeepsFontsSizesStylesColoursAndParagraphs)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextBlockFormat centred;
    centred.setAlignment(rzQtAlignment(RZTextAlignment::Center));
    centred.setLeftMargin(18);
    // A hanging indent: the first line starts at 18 - 9 = 9. The negative value has to survive as
    // well.
    centred.setTextIndent(-9);
    c.setBlockFormat(centred);
    QTextCharFormat red = charFormat("DejaVu Sans", 14);
    red.setForeground(QColor(255, 0, 0));
    red.setFontUnderline(true);
    // Braces and the backslash are RTF syntax, so they come back only if the writer escapes them.
    c.insertText("Red {under}\\", red);
    // RTF gives font sizes in half points, so 9.5 is stored exactly, as 19.
    QTextCharFormat bold = charFormat("DejaVu Serif", 9.5);
    bold.setFontWeight(QFont::Bold);
    bold.setFontItalic(true);
    bold.setBackground(QColor(0, 128, 255));
    c.insertText(QString::fromUtf8(" gr\u00fc\u00df \u2014 \U0001F600\tend"), bold);
    QTextBlockFormat right;
    right.setAlignment(rzQtAlignment(RZTextAlignment::Right));
    right.setRightMargin(7);
    c.insertBlock(right, red);
    // The line separator breaks the line inside its paragraph. toPlainText() turns both it and a
    // paragraph break into "\n", so only the block count of 4 below tells them apart.
    c.insertText(QString("line") + QChar(QChar::LineSeparator) + "break", charFormat("DejaVu Sans", 12));
    QTextBlockFormat natural;
    natural.setAlignment(rzQtAlignment(RZTextAlignment::Natural));
    // An empty paragraph, to check that alignment is kept where there is no text to carry it.
    c.insertBlock(natural);
    QTextBlockFormat justified;
    justified.setAlignment(rzQtAlignment(RZTextAlignment::Justified));
    c.insertBlock(justified);
    c.insertText("j", charFormat("DejaVu Sans", 12));

    auto back = read(rztextstorage::getTextData(doc));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toPlainText(), doc.toPlainText());
    ASSERT_EQ(back->blockCount(), 4);

    const QTextCharFormat f0 = formatAt(*back, 0);
    EXPECT_EQ(f0.fontFamilies().toStringList(), QStringList{"DejaVu Sans"});
    EXPECT_EQ(f0.fontPointSize(), 14);
    EXPECT_EQ(f0.foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(f0.fontUnderline());
    EXPECT_FALSE(f0.hasProperty(QTextFormat::BackgroundBrush));
    // The first run takes 12 characters, positions 0 to 11, so 13 is the "g" after the space that
    // opens the second run. Underline and foreground must have ended with the first run.
    const QTextCharFormat f1 = formatAt(*back, 13);
    EXPECT_EQ(f1.fontFamilies().toStringList(), QStringList{"DejaVu Serif"});
    EXPECT_EQ(f1.fontPointSize(), 9.5);
    EXPECT_EQ(f1.fontWeight(), QFont::Bold);
    EXPECT_TRUE(f1.fontItalic());
    EXPECT_FALSE(f1.fontUnderline());
    EXPECT_FALSE(f1.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(f1.background().color(), QColor(0, 128, 255));

    QTextBlock b = back->begin();
    EXPECT_EQ(rzTextAlignment(b.blockFormat().alignment()), RZTextAlignment::Center);
    EXPECT_EQ(b.blockFormat().leftMargin(), 18);
    EXPECT_EQ(b.blockFormat().textIndent(), -9);
    b = b.next();
    EXPECT_EQ(rzTextAlignment(b.blockFormat().alignment()), RZTextAlignment::Right);
    EXPECT_EQ(b.blockFormat().rightMargin(), 7);
    b = b.next();
    EXPECT_EQ(rzTextAlignment(b.blockFormat().alignment()), RZTextAlignment::Natural);
    EXPECT_EQ(b.length(), 1);
    b = b.next();
    EXPECT_EQ(rzTextAlignment(b.blockFormat().alignment()), RZTextAlignment::Justified);
}

TEST(RZTextStorageRtf, ReadsWhatOtherWritersProduce)
{
    // The shape another RTF writer gives a two-paragraph text: PostScript
    // font names, an expanded colour table to skip, escaped line ends as
    // paragraph breaks, Unicode escapes with fallbacks, code-page bytes.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n"
        "{\\fonttbl\\f0\\fswiss\\fcharset0 DejaVuSans-Bold;\\f1\\fnil\\fcharset0 DejaVuSans;}\n"
        "{\\colortbl;\\red255\\green255\\blue255;\\red10\\green20\\blue30;}\n"
        "{\\*\\expandedcolortbl;;\\csgenericrgb\\c1\\c2\\c3;}\n"
        "{\\info{\\title secret}}\n"
        "\\pard\\tx560\\pardirnatural\\qc\\partightenfactor0\n"
        "\\f0\\fs24 \\cf2 Caf\\'e9 \\u8364? {\\*\\unknown skipped}x\\\n"
        "\\f1 \\uc2\\u-10179??\\u-8704??{\\b ok} \\ul under\\ulnone  done}";
    auto doc = read(rtf);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->toPlainText(), QString::fromUtf8("Caf\u00e9 \u20ac x\n\U0001F600ok under done"));
    const QTextCharFormat first = formatAt(*doc, 0);
    // The PostScript name splits into a family and a weight, so bold comes from the font table
    // here, not from \b.
    EXPECT_EQ(first.fontFamilies().toStringList(), QStringList{"DejaVu Sans"});
    EXPECT_EQ(first.fontWeight(), QFont::Bold);
    // Colour 0 is the empty entry before the first semicolon and 1 is white, so \cf2 is the third
    // entry.
    EXPECT_EQ(first.foreground().color(), QColor(10, 20, 30));
    EXPECT_EQ(rzTextAlignment(doc->begin().blockFormat().alignment()), RZTextAlignment::Center);
    // Position 10 is the second half of the emoji, which spans 9 and 10. It follows \f1 and comes
    // before the bold group, so it must not be bold.
    EXPECT_EQ(formatAt(*doc, 10).fontWeight() == QFont::Bold, false);
    EXPECT_EQ(formatAt(*doc, 12).fontWeight(), QFont::Bold);  // "ok"
    EXPECT_TRUE(formatAt(*doc, 15).fontUnderline());          // "under"
    EXPECT_FALSE(formatAt(*doc, 21).fontUnderline());
}

TEST(RZTextStorageRtf, RejectsNonRtfAndSurvivesHostileInput)
{
    // Holds a zero byte in the middle, so the list below passes its size explicitly; built from
    // the pointer alone, the array would end there.
    static const char kControlBytes[] = "{\\rtf1 \0\x01\x1f\xff text}";
    EXPECT_FALSE(rztextstorage::textStorageWithData(QByteArray()));
    EXPECT_FALSE(rztextstorage::textStorageWithData("plain text"));
    EXPECT_FALSE(rztextstorage::textStorageWithData("{\\pdf"));

    // Text nested too deep is dropped, but the closing braces must still be counted, or "b" would
    // be taken for part of a dropped group.
    const QByteArray deep = "{\\rtf1 a" + QByteArray(100000, '{') + "hidden" + QByteArray(100000, '}') + "b}";
    auto doc = read(deep);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("ab"));

    // Covers input that ends inside an escape, numbers too large for an int, a \bin length beyond
    // the data, colour indexes outside their table, half a surrogate pair and unbalanced braces.
    // What each one reads as is left open; only a document and a stable text are required.
    const QList<QByteArray> hostile = {
        "{\\rtf1",
        "{\\rtf1 \\",
        "{\\rtf1 \\'",
        "{\\rtf1 \\'zz}",
        "{\\rtf1 \\u}",
        "{\\rtf1 \\u-99999999999999999999 \\fs99999999999999 \\f-2147483648 x}",
        "{\\rtf1 \\bin999999999 }",
        "{\\rtf1 \\cf99\\cb-5 x}",
        "{\\rtf1 {\\colortbl\\red999;;;;}\\cf1 x}",
        "{\\rtf1 {\\fonttbl\\f99999999 A;\\f1 " + QByteArray(5000, 'n') + ";}\\f1 x}",
        "{\\rtf1 \\u55357 lone}",
        "{\\rtf1 }}}}}} trailing {{{",
        "{\\rtf1 " + QByteArray(200, 'x').replace('x', "\\par ") + "}",
        "{\\rtf1 \\" + QByteArray(1000, 'a') + "123456789012345678 x}",
        QByteArray(kControlBytes, sizeof kControlBytes - 1),
    };
    for (const QByteArray &data : hostile) {
        auto d = rztextstorage::textStorageWithData(data);
        ASSERT_TRUE(d) << data.left(60).constData();
        // Whatever came in writes and reads back to the same text.
        auto again = rztextstorage::textStorageWithData(rztextstorage::getTextData(*d));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->toPlainText(), d->toPlainText()) << data.left(60).constData();
    }
}

TEST(RZTextStorageRtf, LimitsBoundSizesAndCounts)
{
    RtfReader::Limits limits;
    limits.maxInputBytes = 100;
    // Input over the byte limit is refused outright, whereas text over the length limit, tested
    // next, is cut and the document kept.
    EXPECT_FALSE(RtfReader::read("{\\rtf1 " + QByteArray(200, 'x') + "}", limits));
    // Raised so that the input limit no longer applies and the text length is what gets tested.
    limits.maxInputBytes = 1 << 20;
    limits.maxTextLength = 10;
    auto doc = RtfReader::read("{\\rtf1 " + QByteArray(200, 'x') + "}", limits);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->toPlainText().size(), 10);
    // The outermost group is depth 1, so "c" at depth 3 is the last one kept, "d" and "e" are
    // dropped, and "f" is back at depth 1. The text limit of 10 still holds but is not reached.
    limits.maxGroupDepth = 3;
    doc = RtfReader::read("{\\rtf1 a{b{c{d{e}}}}f}", limits);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("abcf"));
}
