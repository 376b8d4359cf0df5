#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace platform {

class Responder;

// Sends the command of a menu item, toolbar item or key equivalent (its
// selector, see ActionInfo.h) to the first object along the responder
// chain that answers it, and validates items along the same chain:
//
//   the focused widget of the window and its ancestors up to the window,
//   the window's controller, the window's document, the document
//   controller, the application delegate.
//
// Widgets take part by deriving from Responder; the standard text fields
// answer the editing commands (cut:, copy:, paste:, delete:, selectAll:,
// undo:, redo:) themselves. The window is the active window unless given.
// Main thread only.
class CommandDispatcher : public QObject {
    Q_OBJECT
public:
    static CommandDispatcher &instance();

    // Registration hooks for the fixed links of the chain.
    void setWindowController(QWidget *window, Responder *controller);
    Responder *windowController(QWidget *window) const;
    void setApplicationDelegate(Responder *delegate);

    // The chain for `window` (the active window when null).
    QList<Responder *> responderChain(QWidget *window = nullptr) const;
    // The first object of the chain that answers `selector`, or null.
    Responder *targetForSelector(const QString &selector, QWidget *window = nullptr) const;

    // Validates first, then performs; false when nobody answers or the
    // answering object keeps the command disabled.
    bool perform(const QString &selector, QAction *sender = nullptr, QWidget *window = nullptr);
    // Sets the item's enabled, checked, title and visible state; an item
    // nobody answers is disabled. Items without a selector are left alone.
    bool validate(QAction *action, QWidget *window = nullptr);
    void validateActions(const QList<QAction *> &actions, QWidget *window = nullptr);

    // Triggering the action performs its selector; the action is also
    // refreshed by every scheduled validation.
    void connectAction(QAction *action);
    // A new action carrying `selector` and `tag`, connected.
    QAction *makeAction(const QString &title, const QString &selector, QObject *parent, int tag = 0);
    // Validates the menu's items (and its submenus' when they open) right
    // before it shows.
    void attachToMenu(QMenu *menu);
    // Validates every connected action on the next turn of the event loop;
    // also done after each command and when the focus moves, so toolbars
    // and key equivalents follow the state.
    void scheduleValidation();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CommandDispatcher();
    QWidget *windowFor(QWidget *window, QAction *sender = nullptr) const;
    void validateConnected();

    QHash<QWidget *, Responder *> m_windowControllers;
    Responder *m_delegate = nullptr;
    QList<QPointer<QAction>> m_connected;
    bool m_validationScheduled = false;
};

} // namespace platform
