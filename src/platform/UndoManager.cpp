/*
 * Keeps undo and redo history as two stacks of groups of closures. A registration goes into the
 * innermost open group; closing a nested group makes it one entry of its parent, and closing the
 * outermost passes it to commit, which picks a stack by m_state. Undo and redo share run: it pops
 * a group, opens a fresh one to collect what the inverses register, and replays the popped one
 * backwards. m_eventGroupOpen marks a bottom group that was opened automatically and is closed by
 * a queued call.
 */
#include "platform/UndoManager.h"

#include "platform/ActionInfo.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace platform {

// Holds either an action or a nested group. The raw target is only compared or tested for null,
// never dereferenced, so it may outlive its object. A null target means the action runs
// unconditionally.
struct UndoManager::Entry {
    const QObject *target = nullptr;  // identity, for removeAllActionsWithTarget
    QPointer<QObject> alive;          // null once a given target is destroyed
    std::function<void()> action;
    GroupPtr nested;                  // set instead of an action for a nested group
};

struct UndoManager::Group {
    QString name;
    // Tells a name given through setActionName from none at all, so even an empty name set there
    // is not replaced in commit.
    bool named = false;
    std::vector<Entry> entries;
};

UndoManager::UndoManager(QObject *parent) : QObject(parent) {}

UndoManager::~UndoManager() = default;

// Counts the automatic event group too: one beginUndoGrouping with nothing open and grouping by
// event on gives 2.
int UndoManager::groupingLevel() const
{
    return int(m_open.size());
}

void UndoManager::setGroupsByEvent(bool on)
{
    m_groupsByEvent = on;
}

bool UndoManager::openGroupsHaveEntries() const
{
    // Looks at every level, because entries stay in an inner group until it closes and the outer
    // one may still be empty.
    return std::any_of(m_open.begin(), m_open.end(),
                       [](const GroupPtr &g) { return !g->entries.empty(); });
}

void UndoManager::openGroup()
{
    m_open.push_back(std::make_shared<Group>());
}

void UndoManager::scheduleEndOfEvent()
{
    // One queued call is enough. If the group it was meant for is closed early and another opens
    // in the same event, that call closes the newer one.
    if (m_endOfEventScheduled)
        return;
    m_endOfEventScheduled = true;
    QMetaObject::invokeMethod(this, &UndoManager::endOfEvent, Qt::QueuedConnection);
}

void UndoManager::endOfEvent()
{
    m_endOfEventScheduled = false;
    // An explicit group left open keeps the event group open; its
    // endUndoGrouping schedules this again.
    if (m_eventGroupOpen && m_open.size() == 1)
        closeGroup();
}

void UndoManager::closeEventGroup()
{
    if (m_eventGroupOpen && m_open.size() == 1 && m_state == State::Normal)
        closeGroup();
}

void UndoManager::beginUndoGrouping()
{
    // The event group goes underneath, so several explicit groups of one event end up nested in a
    // single undo step.
    if (m_open.empty() && m_groupsByEvent && m_state == State::Normal) {
        openGroup();
        m_eventGroupOpen = true;
        scheduleEndOfEvent();
    }
    openGroup();
}

void UndoManager::endUndoGrouping()
{
    if (m_open.empty()) {
        qWarning("UndoManager::endUndoGrouping without an open group");
        return;
    }
    closeGroup();
    // The queued call may already have run while the explicit group was open and left the event
    // group alone, so it is queued again.
    if (m_eventGroupOpen && m_open.size() == 1)
        scheduleEndOfEvent();
}

void UndoManager::closeGroup()
{
    GroupPtr group = m_open.back();
    m_open.pop_back();
    if (!m_open.empty()) {
        // An empty nested group is dropped here, so it never becomes an entry that undoes nothing.
        if (!group->entries.empty()) {
            Entry e;
            e.nested = group;
            m_open.back()->entries.push_back(std::move(e));
        }
        return;
    }
    m_eventGroupOpen = false;
    commit(group);
}

void UndoManager::commit(GroupPtr group)
{
    if (m_state == State::Undoing) {
        // The inverse's registrations become the redo entry, named like the
        // group that was undone unless the inverse named it itself.
        if (!group->named && m_running)
            group->name = m_running->name;
        if (!group->entries.empty()) {
            m_redo.push_back(group);
            trim(m_redo);
        }
        return;
    }
    // A redone group falls through to the undo stack below, taking the old name. Signals are left
    // to run in that case, since the state is not yet Normal.
    if (m_state == State::Redoing && !group->named && m_running)
        group->name = m_running->name;
    if (group->entries.empty())
        return;
    m_undo.push_back(group);
    trim(m_undo);
    if (m_state == State::Normal) {
        emit didCloseUndoGroup();
        emit stateChanged();
    }
}

void UndoManager::trim(std::deque<GroupPtr> &stack)
{
    // The front is the oldest: with a limit of 3 and 5 groups, the first two go.
    while (m_levels > 0 && int(stack.size()) > m_levels)
        stack.pop_front();
}

void UndoManager::registerUndo(QObject *target, std::function<void()> undo)
{
    if (m_disabled > 0 || !undo)
        return;
    if (m_open.empty()) {
        if (!m_groupsByEvent) {
            qWarning("UndoManager::registerUndo outside an undo group");
            return;
        }
        openGroup();
        m_eventGroupOpen = true;
        scheduleEndOfEvent();
    }
    // Taken before the new entry is added. The first entry can turn canUndo on and change the
    // title; later ones in the same step change neither, so they emit nothing.
    const bool wasEmpty = !openGroupsHaveEntries();
    bool redoCleared = false;
    // Only in the Normal state: registrations made during a redo must leave the remaining redo
    // groups in place.
    if (m_state == State::Normal && !m_redo.empty()) {
        // A new change makes the undone future unreachable.
        m_redo.clear();
        redoCleared = true;
    }
    Entry e;
    e.target = target;
    e.alive = target;
    e.action = std::move(undo);
    m_open.back()->entries.push_back(std::move(e));
    if (m_state == State::Normal && (wasEmpty || redoCleared))
        emit stateChanged();
}

void UndoManager::setActionName(const QString &name)
{
    Group *group = nullptr;
    // The outermost group is named, whatever the nesting, because its name is the one the stacks
    // and menu titles show.
    if (!m_open.empty())
        group = m_open.front().get();
    else if (!m_undo.empty())
        group = m_undo.back().get();
    if (!group)
        return;
    group->name = name;
    group->named = true;
    if (m_state == State::Normal)
        emit stateChanged();
}

QString UndoManager::undoActionName() const
{
    if (m_state == State::Normal && !m_open.empty() && openGroupsHaveEntries())
        return m_open.front()->name;
    return m_undo.empty() ? QString() : m_undo.back()->name;
}

QString UndoManager::redoActionName() const
{
    return m_redo.empty() ? QString() : m_redo.back()->name;
}

QString UndoManager::undoMenuItemTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? QCoreApplication::translate("UndoManager", "Undo")
                          : QCoreApplication::translate("UndoManager", "Undo %1").arg(name);
}

QString UndoManager::redoMenuItemTitle() const
{
    const QString name = redoActionName();
    return name.isEmpty() ? QCoreApplication::translate("UndoManager", "Redo")
                          : QCoreApplication::translate("UndoManager", "Redo %1").arg(name);
}

bool UndoManager::canUndo() const
{
    // Entries still being recorded count, since run closes a lone open group before it looks at
    // the stack.
    return !m_undo.empty() || (m_state == State::Normal && openGroupsHaveEntries());
}

bool UndoManager::canRedo() const
{
    return !m_redo.empty();
}

void UndoManager::undo()
{
    run(true);
}

void UndoManager::redo()
{
    run(false);
}

void UndoManager::run(bool undoing)
{
    if (m_state != State::Normal) {
        qWarning("UndoManager: undo or redo while one is running");
        return;
    }
    // Commits what this event has registered so far, so an undo in the same event takes back those
    // changes first.
    if (m_open.size() == 1)
        closeGroup();
    if (!m_open.empty()) {
        qWarning("UndoManager: undo or redo with an explicit group open");
        return;
    }
    std::deque<GroupPtr> &stack = undoing ? m_undo : m_redo;
    if (stack.empty())
        return;
    // Off the stack and held here, the group stays alive and unchanged if an action calls one of
    // the removal methods while perform iterates over it.
    m_running = stack.back();
    stack.pop_back();
    m_state = undoing ? State::Undoing : State::Redoing;
    openGroup();
    perform(*m_running);
    while (m_open.size() > 1) {
        qWarning("UndoManager: an undo action left a group open");
        closeGroup();
    }
    // Must come before the state and m_running are reset: commit reads both to choose the stack
    // and the inherited name.
    closeGroup();
    m_state = State::Normal;
    m_running.reset();
    if (undoing)
        emit didUndo();
    else
        emit didRedo();
    emit stateChanged();
}

void UndoManager::perform(const Group &group)
{
    // Last registered, first undone.
    for (auto it = group.entries.rbegin(); it != group.entries.rend(); ++it) {
        // A nested group is replayed at its own place, also backwards: A, [B, C], D runs as D, C,
        // B, A.
        if (it->nested)
            perform(*it->nested);
        else if (!it->target || it->alive)
            it->action();
    }
}

namespace {
// Drops the entries aimed at `target`, and nested groups left empty.
template <class GroupT>
void pruneTarget(GroupT &group, const QObject *target)
{
    auto &entries = group.entries;
    // Inner groups go first, so one that becomes empty is seen as such by the erase below, at
    // every depth.
    for (auto &e : entries) {
        if (e.nested)
            pruneTarget(*e.nested, target);
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(), [target](const auto &e) {
                      return e.nested ? e.nested->entries.empty() : e.target == target;
                  }),
                  entries.end());
}
} // namespace

void UndoManager::removeAllActionsWithTarget(const QObject *target)
{
    // Entries registered without a target hold null and would otherwise all match.
    if (!target)
        return;
    for (auto *stack : {&m_undo, &m_redo}) {
        for (auto &g : *stack)
            pruneTarget(*g, target);
        stack->erase(std::remove_if(stack->begin(), stack->end(),
                                    [](const GroupPtr &g) { return g->entries.empty(); }),
                     stack->end());
    }
    for (auto &g : m_open)
        pruneTarget(*g, target);
    emit stateChanged();
}

void UndoManager::removeAllActions()
{
    m_undo.clear();
    m_redo.clear();
    for (auto &g : m_open)
        g->entries.clear();
    emit didRemoveAllActions();
    emit stateChanged();
}

void UndoManager::setLevelsOfUndo(int levels)
{
    // A negative limit becomes 0, which means no limit; a lower limit shortens both stacks at
    // once.
    m_levels = std::max(0, levels);
    trim(m_undo);
    trim(m_redo);
    emit stateChanged();
}

void UndoManager::disableUndoRegistration()
{
    ++m_disabled;
}

void UndoManager::enableUndoRegistration()
{
    if (m_disabled == 0) {
        qWarning("UndoManager::enableUndoRegistration without a matching disable");
        return;
    }
    --m_disabled;
}

QAction *UndoManager::createAction(bool redo, QObject *parent)
{
    auto *action = new QAction(parent);
    auto update = [this, action, redo] {
        action->setText(menuTitleShowing(redo ? redoMenuItemTitle() : undoMenuItemTitle()));
        action->setEnabled(redo ? canRedo() : canUndo());
    };
    update();
    // The action is the context object, so the connection ends with it and the lambda never uses a
    // deleted action.
    connect(this, &UndoManager::stateChanged, action, update);
    connect(action, &QAction::triggered, this, redo ? &UndoManager::redo : &UndoManager::undo);
    return action;
}

QAction *UndoManager::createUndoAction(QObject *parent)
{
    return createAction(false, parent);
}

QAction *UndoManager::createRedoAction(QObject *parent)
{
    return createAction(true, parent);
}

} // namespace platform
