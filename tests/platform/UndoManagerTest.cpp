#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QSignalSpy>

using platform::UndoManager;

namespace {

// A model whose one operation registers itself with the opposite amount as
// its inverse, so the same code serves for do, undo and redo.
class Counter : public QObject {
public:
    explicit Counter(UndoManager *undo) : m_undo(undo) {}
    void add(int n)
    {
        value += n;
        log << n;
        m_undo->registerUndo(this, [this, n] { add(-n); });
    }
    int value = 0;
    QList<int> log;

private:
    UndoManager *m_undo;
};

// Ends the current turn of the event loop, closing the event's undo group.
void endEvent()
{
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(UndoManager, UndoRegistersRedoAndBack)
{
    UndoManager undo;
    Counter c(&undo);
    c.add(5);
    c.add(2);
    endEvent();
    EXPECT_EQ(c.value, 7);
    EXPECT_TRUE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());

    // Several rounds: each direction records the other.
    for (int round = 0; round < 3; ++round) {
        undo.undo();
        EXPECT_EQ(c.value, 0);
        EXPECT_FALSE(undo.canUndo());
        EXPECT_TRUE(undo.canRedo());
        undo.redo();
        EXPECT_EQ(c.value, 7);
        EXPECT_TRUE(undo.canUndo());
        EXPECT_FALSE(undo.canRedo());
    }
    // Inverses run last-registered first.
    EXPECT_EQ(c.log.mid(2, 2), (QList<int>{-2, -5}));
}

TEST(UndoManager, OneGroupPerEventTurn)
{
    UndoManager undo;
    Counter c(&undo);
    c.add(1);
    c.add(10);
    EXPECT_EQ(undo.groupingLevel(), 1);
    endEvent();
    EXPECT_EQ(undo.groupingLevel(), 0);
    c.add(100);
    endEvent();

    undo.undo();
    EXPECT_EQ(c.value, 11);
    undo.undo();
    EXPECT_EQ(c.value, 0);

    // Undo in the same turn as the change closes the event's group first.
    c.add(3);
    undo.undo();
    EXPECT_EQ(c.value, 0);
}

TEST(UndoManager, ExplicitGroupsNestInsideTheEventGroup)
{
    UndoManager undo;
    Counter c(&undo);
    undo.beginUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 2); // the event's group around the explicit one
    c.add(1);
    undo.beginUndoGrouping();
    c.add(2);
    undo.endUndoGrouping();
    undo.endUndoGrouping();
    c.add(4); // same event: same undo step
    endEvent();
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.undo();
    EXPECT_EQ(c.value, 0);
    EXPECT_FALSE(undo.canUndo());

    // Without grouping by event, explicit groups alone make the steps, and a
    // registration outside any group is refused.
    UndoManager manual;
    manual.setGroupsByEvent(false);
    Counter m(&manual);
    manual.beginUndoGrouping();
    EXPECT_EQ(manual.groupingLevel(), 1);
    m.add(1);
    manual.endUndoGrouping();
    manual.beginUndoGrouping();
    m.add(2);
    manual.endUndoGrouping();
    m.add(4);
    EXPECT_EQ(m.value, 7);
    manual.undo();
    EXPECT_EQ(m.value, 5);
    manual.undo();
    EXPECT_EQ(m.value, 4);
    EXPECT_FALSE(manual.canUndo());
}

TEST(UndoManager, UndoWithAnExplicitGroupOpenDoesNothing)
{
    UndoManager undo;
    undo.setGroupsByEvent(false);
    Counter c(&undo);
    undo.beginUndoGrouping();
    c.add(1);
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    undo.beginUndoGrouping();
    undo.undo();
    EXPECT_EQ(c.value, 1);
    undo.endUndoGrouping();
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(c.value, 0);
}

TEST(UndoManager, ActionNamesFollowUndoAndRedo)
{
    UndoManager undo;
    Counter c(&undo);
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo"));
    c.add(1);
    undo.setActionName(QStringLiteral("Typing"));
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Typing")); // while the group is open
    endEvent();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));

    // Named after the change, as commands do once they are done.
    c.add(2);
    endEvent();
    undo.setActionName(QStringLiteral("Rotate"));
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Rotate"));

    undo.undo();
    EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo Rotate"));
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Typing"));
    undo.redo();
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Rotate"));
    EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo"));

    // An inverse that names its own step names the redo entry.
    UndoManager u2;
    QObject target;
    std::function<void()> forward;
    forward = [&] {
        u2.registerUndo(&target, [&] {
            if (u2.isUndoing())
                u2.setActionName(QStringLiteral("Put Back"));
            forward();
        });
    };
    forward();
    u2.setActionName(QStringLiteral("Take Away"));
    endEvent();
    u2.undo();
    EXPECT_EQ(u2.redoActionName(), QStringLiteral("Put Back"));
}

TEST(UndoManager, NewChangeClearsRedoButUndoingDoesNot)
{
    UndoManager undo;
    Counter c(&undo);
    c.add(1);
    endEvent();
    c.add(2);
    endEvent();
    undo.undo();
    undo.undo();
    EXPECT_EQ(c.value, 0);
    undo.redo(); // registers onto the undo stack without dropping the other redo
    EXPECT_TRUE(undo.canRedo());
    c.add(5);
    EXPECT_FALSE(undo.canRedo());
    endEvent();
    undo.undo();
    EXPECT_EQ(c.value, 1);
}

TEST(UndoManager, StateFlagsDuringUndoAndRedo)
{
    UndoManager undo;
    QObject target;
    QList<std::pair<bool, bool>> seen;
    std::function<void()> op;
    op = [&] {
        seen << std::make_pair(undo.isUndoing(), undo.isRedoing());
        undo.registerUndo(&target, op);
    };
    op();
    endEvent();
    undo.undo();
    undo.redo();
    EXPECT_EQ(seen, (QList<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}}));
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_FALSE(undo.isRedoing());
}

TEST(UndoManager, RemovingActions)
{
    UndoManager undo;
    Counter a(&undo), b(&undo);
    QSignalSpy cleared(&undo, &UndoManager::didRemoveAllActions);
    a.add(1);
    b.add(10);
    endEvent();
    b.add(100);
    endEvent();

    // Only b's registrations go; the step left empty goes with them.
    undo.removeAllActionsWithTarget(&b);
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 110);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(cleared.count(), 0);

    a.add(1);
    endEvent();
    undo.undo();
    a.add(2); // open group
    undo.removeAllActions();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    endEvent();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.groupingLevel(), 0);
}

TEST(UndoManager, DestroyedTargetIsSkipped)
{
    UndoManager undo;
    Counter keep(&undo);
    auto *gone = new Counter(&undo);
    keep.add(1);
    gone->add(2);
    endEvent();
    delete gone;
    undo.undo();
    EXPECT_EQ(keep.value, 0);
}

TEST(UndoManager, LevelsAndDisabledRegistration)
{
    UndoManager undo;
    undo.setLevelsOfUndo(2);
    Counter c(&undo);
    for (int n : {1, 10, 100}) {
        c.add(n);
        endEvent();
    }
    undo.undo();
    undo.undo();
    undo.undo(); // the oldest step was dropped
    EXPECT_EQ(c.value, 1);

    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    c.add(5);
    undo.enableUndoRegistration();
    c.add(5);
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    endEvent();
    EXPECT_TRUE(undo.canRedo()); // nothing was registered, so redo survives
    c.add(7);
    endEvent();
    undo.undo();
    EXPECT_EQ(c.value, 11);
}

TEST(UndoManager, ChangeSignals)
{
    UndoManager undo;
    QSignalSpy done(&undo, &UndoManager::didCloseUndoGroup);
    QSignalSpy undone(&undo, &UndoManager::didUndo);
    QSignalSpy redone(&undo, &UndoManager::didRedo);
    Counter c(&undo);
    c.add(1);
    c.add(2);
    EXPECT_EQ(done.count(), 0); // not before the event's group closes
    endEvent();
    EXPECT_EQ(done.count(), 1);
    undo.undo();
    undo.redo();
    EXPECT_EQ(undone.count(), 1);
    EXPECT_EQ(redone.count(), 1);
    EXPECT_EQ(done.count(), 1); // the groups recorded by undo and redo are not new changes

    // An empty group is no change.
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    endEvent();
    EXPECT_EQ(done.count(), 1);
}

TEST(UndoManager, UndoAndRedoActionsShowTheNames)
{
    UndoManager undo;
    QObject owner;
    QAction *undoAction = undo.createUndoAction(&owner);
    QAction *redoAction = undo.createRedoAction(&owner);
    EXPECT_FALSE(undoAction->isEnabled());
    Counter c(&undo);
    c.add(1);
    undo.setActionName(QStringLiteral("Typing"));
    endEvent();
    EXPECT_TRUE(undoAction->isEnabled());
    EXPECT_EQ(undoAction->text(), QStringLiteral("Undo Typing"));
    undoAction->trigger();
    EXPECT_EQ(c.value, 0);
    EXPECT_EQ(redoAction->text(), QStringLiteral("Redo Typing"));
    EXPECT_TRUE(redoAction->isEnabled());
    EXPECT_FALSE(undoAction->isEnabled());
}
