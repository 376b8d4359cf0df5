#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QAction;

namespace platform {

// Undo by registering the inverse: an operation, while it runs, registers a
// function that takes it back. Running an undo records whatever the inverse
// registers onto the redo stack, and running a redo records back onto the
// undo stack, so an operation that registers itself serves for do, undo and
// redo alike.
//
// Registrations are gathered into groups; one group is one Undo. Groups are
// opened explicitly (beginUndoGrouping/endUndoGrouping, nesting allowed) or,
// with groupsByEvent on (the default), automatically at the first
// registration and closed when control returns to the event loop, so
// everything one event does is undone at once. Explicit groups opened while
// groupsByEvent is on nest inside that event's group.
//
// Main thread only.
class UndoManager : public QObject {
    Q_OBJECT
public:
    explicit UndoManager(QObject *parent = nullptr);
    ~UndoManager() override;

    // Registers `undo` as the inverse of the running operation. `target` is
    // the object the function acts on: removeAllActionsWithTarget drops its
    // registrations, and a target that has been destroyed is skipped when
    // its group is undone. Ignored while registration is disabled.
    void registerUndo(QObject *target, std::function<void()> undo);

    void beginUndoGrouping();
    void endUndoGrouping();
    // Records the event group now instead of at the end of the event, so a
    // save in the same event sees the change as done. Nothing while an
    // explicit group is open.
    void closeEventGroup();
    int groupingLevel() const;
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool on);

    // Names the group being recorded, or the last recorded one when none is
    // open. While undoing it names the redo entry; without a call the redo
    // entry keeps the undone group's name (and the other way round).
    void setActionName(const QString &name);
    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo" or "Undo <name>", "Redo" or "Redo <name>", localised.
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    bool canUndo() const;
    bool canRedo() const;
    // Closes an open event group first; does nothing (with a warning) while an
    // explicit group is still open or an undo or redo is running.
    void undo();
    void redo();
    bool isUndoing() const { return m_state == State::Undoing; }
    bool isRedoing() const { return m_state == State::Redoing; }

    // Empties both stacks and the groups being recorded (open groups stay
    // open so their begin/end calls still balance).
    void removeAllActions();
    void removeAllActionsWithTarget(const QObject *target);

    // Most groups kept on each stack; 0 keeps all. Older groups are dropped.
    int levelsOfUndo() const { return m_levels; }
    void setLevelsOfUndo(int levels);

    // Nesting counter: registrations are ignored while it is above 0.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

    // Undo and Redo actions for a menu or toolbar of their own, whose titles
    // and enabled states follow this manager.
    QAction *createUndoAction(QObject *parent);
    QAction *createRedoAction(QObject *parent);

signals:
    // A group of new registrations was recorded: a change done.
    void didCloseUndoGroup();
    // A group was undone / redone: a change undone / redone.
    void didUndo();
    void didRedo();
    // Every action was removed: the history was cleared.
    void didRemoveAllActions();
    // canUndo, canRedo or an action name may have changed.
    void stateChanged();

private:
    struct Group;
    struct Entry;
    using GroupPtr = std::shared_ptr<Group>;
    enum class State { Normal, Undoing, Redoing };

    void openGroup();
    void closeGroup();
    void commit(GroupPtr group);
    void scheduleEndOfEvent();
    void endOfEvent();
    void run(bool undoing);
    void perform(const Group &group);
    void trim(std::deque<GroupPtr> &stack);
    bool openGroupsHaveEntries() const;
    QAction *createAction(bool redo, QObject *parent);

    std::deque<GroupPtr> m_undo;
    std::deque<GroupPtr> m_redo;
    std::vector<GroupPtr> m_open; // [0] is the top-level group
    GroupPtr m_running;           // the group being undone or redone
    State m_state = State::Normal;
    bool m_groupsByEvent = true;
    bool m_eventGroupOpen = false;
    bool m_endOfEventScheduled = false;
    int m_levels = 0;
    int m_disabled = 0;
};

} // namespace platform
