// The one mapping of keys and mouse: modifiers, context clicks, click
// counting by the double-click interval and Alt pressed during a drag.
#include "platform/InputMapping.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

using platform::InputModifiers;

namespace {

TEST(InputMappingTest, Modifiers)
{
    struct Case {
        Qt::KeyboardModifiers qt;
        bool shift, command, option, control, toggles;
    };
    const std::vector<Case> cases = {
        {Qt::NoModifier, false, false, false, false, false},
        {Qt::ShiftModifier, true, false, false, false, true},
        {Qt::ControlModifier, false, true, false, false, true},
        {Qt::AltModifier, false, false, true, false, false},
        {Qt::MetaModifier, false, false, false, true, false},
        {Qt::ControlModifier | Qt::AltModifier, false, true, true, false, true},
    };
    for (const Case &c : cases) {
        const InputModifiers m = InputModifiers::from(c.qt);
        EXPECT_EQ(m.shift, c.shift);
        EXPECT_EQ(m.command, c.command);
        EXPECT_EQ(m.option, c.option);
        EXPECT_EQ(m.control, c.control);
        EXPECT_EQ(m.toggles(), c.toggles);
        EXPECT_EQ(m.any(), c.qt != Qt::NoModifier);
    }
}

TEST(InputMappingTest, ContextClickIsTheRightButton)
{
    const QPointF p(10, 10);
    const QMouseEvent right(QEvent::MouseButtonPress, p, p, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    const QMouseEvent left(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::MetaModifier);
    EXPECT_TRUE(platform::isContextClick(right));
    EXPECT_FALSE(platform::isContextClick(left));
}

TEST(InputMappingTest, ClicksCountWithinTheIntervalAndNearby)
{
    struct Press {
        QPointF at;
        quint64 ms;
        int count;
    };
    const std::vector<Press> presses = {
        {{0, 0}, 1000, 1},
        {{1, 1}, 1300, 2},     // within 400 ms and 4 pixels
        {{2, 0}, 1700, 3},     // a triple click
        {{2, 0}, 2101, 1},     // too late: a new series
        {{10, 0}, 2200, 1},    // too far
        {{10, 0}, 2600, 2},    // exactly the interval still counts
        {{10, 0}, 100, 1},     // a clock going back starts again
    };
    platform::ClickCounter counter;
    for (const Press &p : presses)
        EXPECT_EQ(counter.press(p.at, p.ms, 400), p.count) << p.ms;
    counter.reset();
    EXPECT_EQ(counter.count(), 0);
}

TEST(InputMappingTest, AltPressedDuringADragMakesItAnOptionDrag)
{
    platform::OptionDrag drag;
    drag.begin(Qt::NoModifier);
    EXPECT_FALSE(drag.update(Qt::ShiftModifier));
    EXPECT_TRUE(drag.update(Qt::AltModifier));
    // Letting Alt go again does not undo it.
    EXPECT_TRUE(drag.update(Qt::NoModifier));
    drag.begin(Qt::AltModifier);
    EXPECT_TRUE(drag.isOptionDrag());
    drag.begin(Qt::NoModifier);
    EXPECT_FALSE(drag.isOptionDrag());
}

} // namespace
