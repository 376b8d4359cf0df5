/*
 * Runs the rzattributedstring functions on small in-memory documents. A test usually builds its
 * text with insert() and colored(), calls one function and reads the outcome from its return value
 * or from the format runs, where colorAt() looks up one character. Positions are document
 * positions, in which a paragraph break counts as one character. The language provider is state
 * shared through a free function, so the alignment test clears it again before its later checks
 * rely on the default.
 */
#include <gtest/gtest.h>

#include "text/RZAttributedString.h"
#include "text/RZTagThing.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace rzattributedstring;

namespace {

// Sets the foreground and nothing else, so merging this format into existing text leaves font and
// size as they were.
QTextCharFormat colored(const QColor &c)
{
    QTextCharFormat f;
    f.setForeground(c);
    return f;
}

// An invalid colour means either that the character has no foreground or that no run covers the
// position. The property is tested first because foreground() of a format without one gives a
// default brush, whose colour is a valid black.
QColor colorAt(const QTextDocument &doc, int position)
{
    for (const FormatRun &run : formatRuns(doc)) {
        if (run.range.contains(position))
            return run.format.hasProperty(QTextFormat::ForegroundBrush) ? run.format.foreground().color() : QColor();
    }
    return {};
}

// Appends with exactly the format given. Without one the text gets an empty format rather than
// taking over that of the run before it, which the tests with uncoloured gaps need. A "\n" starts
// a new paragraph.
void insert(QTextDocument &doc, const QString &text, const QTextCharFormat &f = {})
{
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    c.insertText(text, f);
}

} // namespace

// Each group reads location, length, alpha. Here "abc" gives 0,3 and "fghij" gives 5,5, while the
// uncoloured "de" between them adds no group but still moves the next location on. Fully opaque
// text gives an empty string.
TEST(RZAttributedString, AlphaStringWritesTransparentRunsWithTwoDecimals)
{
    QTextDocument opaque;
    insert(opaque, "0123456789", colored(Qt::red));
    EXPECT_EQ(alphaString(opaque), QString());

    QTextDocument doc;
    QColor third(0, 0, 255);
    third.setAlphaF(0.333f);
    QColor half(255, 0, 0);
    half.setAlphaF(0.5f);
    insert(doc, "abc", colored(third));
    insert(doc, "de");
    insert(doc, "fghij", colored(half));
    EXPECT_EQ(alphaString(doc), QStringLiteral("0,3,0.33,5,5,0.50"));
}

TEST(RZAttributedString, ApplyAlphaStringKeepsColoursAndStopsOutsideTheText)
{
    // The expected change is the half-open range from changedFrom up to but not including
    // changedTo; equal bounds mean that no character may change.
    struct Case {
        const char *alpha;
        int changedFrom, changedTo; // characters given alpha 0.5 (or none)
    };
    // A group that does not fit is dropped whole, not clipped: "8,3" would end at 11 in a text of
    // 10, so characters 8 and 9 stay opaque too. The group with two huge numbers has an end that
    // does not fit in an int and must be refused all the same.
    const Case cases[] = {
        {"0,3,0.50,40,5,0.20", 0, 3},   // the second group lies beyond the text
        {"5,5,0.50", 5, 10},
        {"0,3", 0, 0},                  // fewer than three fields
        {"", 0, 0},
        {"-1,3,0.50", 0, 0},            // negative location
        {"2,-1,0.50", 0, 0},            // negative length
        {"8,3,0.50", 0, 0},             // runs past the end
        {"2147483647,2147483647,0.5", 0, 0},
        {"1,2,0.50,x", 1, 3},           // an incomplete trailing group
    };
    for (const Case &c : cases) {
        QTextDocument doc;
        insert(doc, "0123456789", colored(QColor(255, 0, 0)));
        applyAlphaString(doc, QString::fromLatin1(c.alpha));
        for (int i = 0; i < 10; ++i) {
            const QColor color = colorAt(doc, i);
            // rgb() reports full alpha whatever the colour's own, so the mask leaves only red,
            // green and blue to compare.
            EXPECT_EQ(color.rgb() & 0xFFFFFF, 0xFF0000u) << c.alpha << " @" << i;
            const bool changed = i >= c.changedFrom && i < c.changedTo;
            EXPECT_NEAR(color.alphaF(), changed ? 0.5 : 1.0, 0.01) << c.alpha << " @" << i;
        }
    }

    // Characters without a colour become black with the alpha.
    QTextDocument plain;
    // The group covers characters 1 and 2 only; their neighbours 0 and 3 must stay without any
    // foreground rather than turn opaque black.
    insert(plain, "abcdef");
    applyAlphaString(plain, "1,2,0.25");
    EXPECT_FALSE(colorAt(plain, 0).isValid());
    EXPECT_EQ(colorAt(plain, 1).rgb() & 0xFFFFFF, 0u);
    EXPECT_NEAR(colorAt(plain, 2).alphaF(), 0.25, 0.01);
    EXPECT_FALSE(colorAt(plain, 3).isValid());
}

TEST(RZAttributedString, AlphaStringSurvivesARoundTrip)
{
    QTextDocument doc;
    // The break is position 2, so selecting 1 to 4 takes "b", the break and "c". One group "1,3"
    // is expected, which means the run must not be split at the paragraph.
    insert(doc, "ab\ncd");
    QTextCursor c(&doc);
    c.setPosition(1);
    c.setPosition(4, QTextCursor::KeepAnchor);
    QColor green(0, 200, 0);
    green.setAlphaF(0.4f);
    c.mergeCharFormat(colored(green));
    const QString alpha = alphaString(doc);
    EXPECT_EQ(alpha, QStringLiteral("1,3,0.40"));

    QTextDocument other;
    // The alpha string holds no colours, so the second text needs the green beforehand; only the
    // transparency comes from the string.
    insert(other, "ab\ncd", colored(QColor(0, 200, 0)));
    applyAlphaString(other, alpha);
    EXPECT_EQ(alphaString(other), alpha);
}

TEST(RZAttributedString, SingleAttributeAndLargestFont)
{
    QTextDocument empty;
    EXPECT_FALSE(singleAttributeOrNil(empty, QTextFormat::ForegroundBrush).isValid());
    EXPECT_FALSE(largestFontOrNil(empty));

    QTextDocument doc;
    QTextCharFormat small;
    small.setFontFamilies({"DejaVu Sans"});
    small.setFontPointSize(10);
    QTextCharFormat big = small;
    big.setFontPointSize(20);
    insert(doc, "ab", small);
    insert(doc, "cd", big);
    insert(doc, "ef", small);
    // Sizes run 10, 20, 10, so no single value exists, while the family is the same throughout and
    // is returned.
    EXPECT_FALSE(singleAttributeOrNil(doc, QTextFormat::FontPointSize).isValid());
    EXPECT_EQ(singleAttributeOrNil(doc, QTextFormat::FontFamilies).toStringList(), QStringList{"DejaVu Sans"});
    // ASSERT rather than EXPECT, since the next line dereferences the result.
    ASSERT_TRUE(largestFontOrNil(doc));
    EXPECT_EQ(largestFontOrNil(doc)->pointSizeF(), 20);

    // A larger first run: no later run grows, so there is no answer.
    QTextDocument shrinking;
    insert(shrinking, "ab", big);
    insert(shrinking, "cd", small);
    EXPECT_FALSE(largestFontOrNil(shrinking));

    QTextDocument one;
    insert(one, "abc", small);
    ASSERT_TRUE(largestFontOrNil(one));
    EXPECT_EQ(largestFontOrNil(one)->pointSizeF(), 10);

    // The first run must cover the whole text, even when a later run has
    // the same value.
    QTextDocument split;
    insert(split, "ab", colored(Qt::red));
    insert(split, "cd");
    insert(split, "ef", colored(Qt::red));
    EXPECT_FALSE(singleAttributeOrNil(split, QTextFormat::ForegroundBrush).isValid());
}

TEST(RZAttributedString, AlignmentQueriesAndApplyAlignment)
{
    // Without a provider the default is left; of the two codes tried, "ar" turns it to the right
    // and "de" does not.
    setIsoLangCodeProvider(nullptr);
    EXPECT_EQ(defaultAlignment(), RZTextAlignment::Left);
    setIsoLangCodeProvider([] { return QStringLiteral("ar"); });
    EXPECT_EQ(defaultAlignment(), RZTextAlignment::Right);
    setIsoLangCodeProvider([] { return QStringLiteral("de"); });
    EXPECT_EQ(defaultAlignment(), RZTextAlignment::Left);
    setIsoLangCodeProvider(nullptr);

    struct Case { RZTextAlignment alignment; bool needsWrap; };
    for (const Case &c : {Case{RZTextAlignment::Left, false}, Case{RZTextAlignment::Natural, false},
                          Case{RZTextAlignment::Right, true}, Case{RZTextAlignment::Center, true},
                          Case{RZTextAlignment::Justified, true}}) {
        QTextDocument doc;
        insert(doc, "one\ntwo");
        EXPECT_EQ(alignment(doc), defaultAlignment());
        EXPECT_FALSE(containsWrapNeedingAlignment(doc));
        // A cursor made from the first block changes that block only, so "one" is indented by 30
        // and "two" is not. The loop below expects a margin of 0 in both, so applyAlignment() has
        // to reset the margin and not just merge in the alignment.
        QTextCursor cursor(doc.begin());
        QTextBlockFormat indented;
        indented.setLeftMargin(30);
        cursor.setBlockFormat(indented);
        applyAlignment(doc, c.alignment);
        EXPECT_EQ(alignment(doc), c.alignment);
        EXPECT_EQ(containsWrapNeedingAlignment(doc), c.needsWrap);
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            EXPECT_EQ(b.blockFormat().leftMargin(), 0);
            EXPECT_EQ(rzTextAlignment(b.blockFormat().alignment()), c.alignment);
        }
    }
}

TEST(RZAttributedString, LinksRemovalAndSizes)
{
    QFont font("DejaVu Sans", 11);
    const QTextDocumentFragment link = attributedStringWithLink("https://example.org", "label", font);
    QTextDocument doc;
    QTextCursor(&doc).insertFragment(link);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("label"));
    const QTextCharFormat f = formatRuns(doc).front().format;
    EXPECT_EQ(f.anchorHref(), QStringLiteral("https://example.org"));
    EXPECT_EQ(f.foreground().color(), QColor(0, 0, 255));
    EXPECT_TRUE(f.fontUnderline());
    EXPECT_EQ(f.fontPointSize(), 11);

    // The property itself must be gone afterwards, not replaced by a default colour.
    removeAttribute(doc, QTextFormat::ForegroundBrush);
    EXPECT_FALSE(formatRuns(doc).front().format.hasProperty(QTextFormat::ForegroundBrush));
    setSizeOfTextTo(doc, 17);
    EXPECT_EQ(formatRuns(doc).front().format.fontPointSize(), 17);

    EXPECT_EQ(RZTagThing::tagThingWithTag(4).tag(), 4);
}
