// Parts of a window held out of its first frames: they take no paint while
// the rest of the window draws, and are drawn once released, by a call or by
// a press on them.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "widgets/RZPaintHold.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

namespace {

class Counted : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

struct Window {
    QWidget window;
    Counted *free = new Counted(&window);
    Counted *held = new Counted(&window);
    Counted *inHeld = new Counted(held);
    // One that fills its area itself, as a scroll area's view does: a
    // repaint of what holds it leaves it out.
    Counted *filled = new Counted(held);
    Window()
    {
        auto *row = new QHBoxLayout(&window);
        row->addWidget(free);
        row->addWidget(held);
        auto *inside = new QHBoxLayout(held);
        inside->addWidget(inHeld);
        inside->addWidget(filled);
        filled->setAutoFillBackground(true);
        window.resize(300, 100);
    }
    bool heldPainted() const { return held->paints > 0 && inHeld->paints > 0 && filled->paints > 0; }
};

} // namespace

TEST(PaintHold, HeldPartsPaintOnlyOnceReleasedByACallOrAPress)
{
    for (const bool byPress : {false, true}) {
        SCOPED_TRACE(byPress ? "released by a press" : "released by a call");
        Window w;
        RZPaintHold hold;
        hold.hold(w.held);
        w.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window, ledrintest::hangBoundMs));
        ASSERT_TRUE(ledrintest::waitUntil([&] { return w.free->paints > 0; }));
        // A frame drawn while held leaves them out too.
        const int freePaints = w.free->paints;
        w.window.update();
        ASSERT_TRUE(ledrintest::waitUntil([&] { return w.free->paints > freePaints; }));
        EXPECT_EQ(w.held->paints, 0);
        EXPECT_EQ(w.inHeld->paints, 0);
        EXPECT_EQ(w.filled->paints, 0);
        EXPECT_TRUE(hold.isHolding());

        if (byPress)
            QTest::mouseClick(w.inHeld, Qt::LeftButton);
        else
            hold.release();
        EXPECT_FALSE(hold.isHolding());
        EXPECT_TRUE(ledrintest::waitUntil([&] { return w.heldPainted(); }));
    }
}
