/*
 * Checks that one installed responder answers both runModal and beginSheet.
 */
#include "platform/Alert.h"

#include <gtest/gtest.h>

using platform::Alert;

TEST(Alert, ResponderAnswersModalAndSheet)
{
    QStringList seen;
    Alert::setResponder([&](const Alert &a) { seen << a.messageText; return 1; });
    Alert a;
    a.messageText = QStringLiteral("Replace?");
    a.buttons = {QStringLiteral("Cancel"), QStringLiteral("Replace")};
    EXPECT_EQ(a.runModal(), 1);
    int got = -1;
    a.beginSheet(nullptr, [&](int i) { got = i; });
    EXPECT_EQ(got, 1);
    EXPECT_EQ(seen.size(), 2);
    // The responder is shared by all alerts and the first one refers to the local list, so it is
    // replaced before the test ends.
    Alert::setResponder([](const Alert &) { return 0; });
}
