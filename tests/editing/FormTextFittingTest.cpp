// The gate every change to a text field passes, and the automatic font
// size of fields that fit their text.
#include "editing/RZFormTextFitting.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

using namespace RZFormTextFitting;

namespace {

QFont helvetica(double size)
{
    QFont f(QStringLiteral("Helvetica"));
    f.setPointSizeF(size);
    return f;
}

} // namespace

TEST(FormTextFitting, GateRefusesWhatBreaksTheFieldsRules)
{
    Field five;
    five.maxLength = 5;
    Field singleLine;
    Field multiLine;
    multiLine.multiline = true;
    struct Case {
        const char *what;
        QString text;
        int from, length;
        QString replacement;
        Field field;
        bool allowed;
        bool beep;
    };
    const QString full = QStringLiteral("abcde");
    const Case cases[] = {
        {"a sixth character", full, 5, 0, QStringLiteral("f"), five, false, true},
        {"three over two", full, 1, 2, QStringLiteral("xyz"), five, false, true},
        {"five pasted over all", full, 0, 5, QStringLiteral("vwxyz"), five, true, false},
        {"deleting under the limit", full, 0, 1, QStringLiteral(""), five, true, false},
        {"attributes only", full, 0, 2, QString(), five, true, false},
        {"a pasted line break, one line", QStringLiteral("ab"), 1, 0, QStringLiteral("x\ny"), singleLine, false, true},
        {"a carriage return, one line", QStringLiteral("ab"), 1, 0, QStringLiteral("\r"), singleLine, false, true},
        {"a pasted line break, several lines", QStringLiteral("ab"), 1, 0, QStringLiteral("x\ny"), multiLine, true,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Verdict v = proposeChange(c.text, c.from, c.length, c.replacement, c.field, helvetica(12));
        EXPECT_EQ(v.allowed, c.allowed);
        EXPECT_EQ(v.beep, c.beep);
    }
}

TEST(FormTextFitting, FixedSizeFieldTakesCharactersWhileTheLastEndsWithinTheWidth)
{
    Field fixed;
    fixed.scroll = false;
    const QFont font = helvetica(12);
    const QString text = QStringLiteral("MMMMMMMMMMMMMMMMMMMM");
    fixed.height = 20;
    fixed.width = QFontMetricsF(font).horizontalAdvance(text.left(5)) + 0.5;
    // One character always fits, however narrow.
    Field narrow = fixed;
    narrow.width = 1;
    EXPECT_TRUE(proposeChange(QString(), 0, 0, QStringLiteral("M"), narrow, font).allowed);
    // Five fit (the edge within the width plus a point), a sixth does not.
    EXPECT_TRUE(proposeChange(text.left(4), 4, 0, QStringLiteral("M"), fixed, font).allowed);
    const Verdict sixth = proposeChange(text.left(5), 5, 0, QStringLiteral("M"), fixed, font);
    EXPECT_FALSE(sixth.allowed);
    EXPECT_TRUE(sixth.beep);
    // A scrolling field has no size test.
    Field scrolling = fixed;
    scrolling.scroll = true;
    EXPECT_TRUE(proposeChange(text, 20, 0, QStringLiteral("M"), scrolling, font).allowed);
}

TEST(FormTextFitting, ShrinkingStepsByQuarterPointsToTheFirstSizeNotAboveFiveAndAHalf)
{
    const QString wide = QString(200, QLatin1Char('W'));
    EXPECT_DOUBLE_EQ(shrinkToFit(wide, helvetica(12), 50, 20, false), 5.5);
    EXPECT_NEAR(shrinkToFit(wide, helvetica(11.3), 50, 20, false), 5.3, 1e-9);
    EXPECT_NEAR(shrinkToFit(wide, helvetica(11.3), 50, 20, true), 5.3, 1e-9);
    // A size already small enough is kept.
    EXPECT_DOUBLE_EQ(shrinkToFit(wide, helvetica(5), 50, 20, false), 5);
    // The first size that fits ends it, on the quarter-point grid.
    const QString word = QStringLiteral("Hello there");
    const double width = QFontMetricsF(helvetica(9)).horizontalAdvance(word) + 0.1;
    const double fitted = shrinkToFit(word, helvetica(12), width, 20, false);
    EXPECT_LT(fitted, 12.0);
    EXPECT_GT(fitted, 5.5);
    EXPECT_DOUBLE_EQ(std::fmod(12 - fitted, 0.25), 0.0);
    EXPECT_LE(QFontMetricsF(helvetica(fitted)).horizontalAdvance(word), width);
    EXPECT_GT(QFontMetricsF(helvetica(fitted + 0.25)).horizontalAdvance(word), width);
}

TEST(FormTextFitting, GrowingStopsAtTheDefaultSizeOrTwoStepsBelowTheFirstWithoutRoom)
{
    // Plenty of room: up to the default size and no further.
    EXPECT_DOUBLE_EQ(expandToFit(QStringLiteral("ab"), helvetica(6), 300, 200, false, 12), 12);
    EXPECT_DOUBLE_EQ(expandToFit(QStringLiteral("ab"), helvetica(6), 300, 200, false, 9), 9);
    // A box that ends the growth: the answer fits and is two steps below a
    // size that no longer does.
    const QString word = QStringLiteral("Hello there");
    const double width = QFontMetricsF(helvetica(10)).horizontalAdvance(word);
    const double grown = expandToFit(word, helvetica(6), width, 200, false, 24);
    EXPECT_GT(grown, 6);
    EXPECT_LT(grown, 10.5);
    EXPECT_TRUE(measureWillFit(word, helvetica(grown), width, 200, false));
    // Deleting text from a size-to-fit field grows it again.
    Field fitting;
    fitting.sizeToFit = true;
    fitting.width = width + 1;
    fitting.height = 200;
    fitting.defaultFontSize = 12;
    const Verdict v = proposeChange(word + QStringLiteral(" and more"), 11, 9, QStringLiteral(""), fitting, helvetica(6));
    EXPECT_TRUE(v.allowed);
    EXPECT_GT(v.fontSize, 6);
    // Typing shrinks it, never refusing.
    const Verdict typed = proposeChange(word, 11, 0, QString(100, QLatin1Char('W')), fitting, helvetica(12));
    EXPECT_TRUE(typed.allowed);
    EXPECT_DOUBLE_EQ(typed.fontSize, 5.5);
}
