// The name a screen reader gets for a tool button, cut from its tool tip.
#include <gtest/gtest.h>

#include "widgets/RZAccessibilityTitle.h"

#include <QString>

TEST(AccessibilityTitle, IsTheNameBeforeTheTipsDash)
{
    const struct {
        const char *tip;
        const char *title;
    } cases[] = {
        {"Rectangle - Draws a rectangle", "Rectangle"},
        {"Select Objects", "Select Objects"},
        {"Pop-up Menu", "Pop-up Menu"},                          // a dash inside a word stays
        {"Pop-up Menu - Adds a pop-up menu", "Pop-up Menu"},     // the first spaced dash cuts
        {"Line -- thin", "Line"},
        {"-Leading dash", ""},
        {"Note\t- tab before the dash", "Note"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RZAccessibilityTitle(QString::fromUtf8(c.tip)), QString::fromUtf8(c.title)) << c.tip;
}
