/*
 * Routes a command, named by a selector string, to the first object in a chain that answers it:
 * the focused widget and its parents up to the window, then the window's controller, its document,
 * the document controller and the application delegate. Triggering a connected action asks that
 * target whether the command is enabled before performing it. Validation uses the same lookup to
 * refresh an action's enabled state, check mark, title and visibility. It runs as an attached menu
 * opens, before a key that is not typing is matched, and in one queued pass after focus changes
 * and performed commands.
 */
#include "platformwindow/CommandDispatcher.h"

#include "platform/ActionInfo.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/Responder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace platform {

namespace {

// The editing commands of Qt's own text fields, answered the way the
// fields answer their own key bindings.
class TextFieldResponder : public QObject, public Responder {
public:
    // Parented to the field, so the field deletes it along with the commands that captured raw
    // pointers to the field.
    explicit TextFieldResponder(QWidget *field) : QObject(field), m_field(field)
    {
        setObjectName(QLatin1String(kName));
        // Wraps two callables without arguments as a Command. Its validate writes only the enabled
        // flag, so title and check mark stay as stateOf() read them from the action.
        auto cmd = [](auto perform, auto enabled) {
            Command c;
            c.perform = [perform](QAction *) { perform(); };
            c.validate = [enabled](ActionState &s) { s.enabled = enabled(); };
            return c;
        };
        if (auto *e = qobject_cast<QLineEdit *>(field)) {
            // Cut and copy also need the normal echo mode, which keeps the text of a password
            // field off the clipboard.
            addCommands({
                {QStringLiteral("cut:"), cmd([e] { e->cut(); }, [e] { return e->hasSelectedText() && !e->isReadOnly() && e->echoMode() == QLineEdit::Normal; })},
                {QStringLiteral("copy:"), cmd([e] { e->copy(); }, [e] { return e->hasSelectedText() && e->echoMode() == QLineEdit::Normal; })},
                {QStringLiteral("paste:"), cmd([e] { e->paste(); }, [e] { return !e->isReadOnly(); })},
                {QStringLiteral("delete:"), cmd([e] { e->del(); }, [e] { return e->hasSelectedText() && !e->isReadOnly(); })},
                {QStringLiteral("selectAll:"), cmd([e] { e->selectAll(); }, [e] { return !e->text().isEmpty(); })},
            });
            addUndoCommands([e] { e->undo(); }, [e] { e->redo(); });
        } else if (auto *t = qobject_cast<QTextEdit *>(field)) {
            addTextCommands(t, cmd);
        } else if (auto *p = qobject_cast<QPlainTextEdit *>(field)) {
            addTextCommands(p, cmd);
        }
    }

    // Undo and redo fall through to the document when the field has
    // nothing of its own to take back.
    bool respondsTo(const QString &selector) const override
    {
        // Availability is answered here and not by a validate function, because the chain search
        // stops at the first responder that answers: an undo: that was merely disabled would hide
        // the document's.
        if (selector == QLatin1String("undo:") || selector == QLatin1String("redo:")) {
            const bool undo = selector == QLatin1String("undo:");
            if (auto *e = qobject_cast<QLineEdit *>(m_field))
                return !e->isReadOnly() && (undo ? e->isUndoAvailable() : e->isRedoAvailable());
            if (auto *t = qobject_cast<QTextEdit *>(m_field))
                return !t->isReadOnly() && (undo ? t->document()->isUndoAvailable() : t->document()->isRedoAvailable());
            if (auto *p = qobject_cast<QPlainTextEdit *>(m_field))
                return !p->isReadOnly() && (undo ? p->document()->isUndoAvailable() : p->document()->isRedoAvailable());
            return false;
        }
        return Responder::respondsTo(selector);
    }

    // Gives null for a widget that is not a text field, so the chain skips it.
    static TextFieldResponder *forWidget(QWidget *w)
    {
        if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QTextEdit *>(w)
            && !qobject_cast<QPlainTextEdit *>(w))
            return nullptr;
        // Not a Q_OBJECT class, so found by name rather than by type.
        if (auto *r = dynamic_cast<TextFieldResponder *>(
                w->findChild<QObject *>(QLatin1String(kName), Qt::FindDirectChildrenOnly)))
            return r;
        // Made on the first lookup and owned by the field; later lookups find this same object
        // among its direct children.
        return new TextFieldResponder(w);
    }

private:
    static constexpr const char *kName = "rzTextFieldResponder";

    // The field's own history: plain titles, whatever the document's
    // undo manager last named.
    void addUndoCommands(std::function<void()> undo, std::function<void()> redo)
    {
        // The inner lambda keeps the bare pointer, so `title` must be a string literal.
        // Translation happens at each validation, not when the command is added.
        auto titled = [](const char *title) {
            return [title](ActionState &s) { s.title = QCoreApplication::translate("UndoManager", title); };
        };
        addCommand(QStringLiteral("undo:"), {[undo](QAction *) { undo(); }, titled("Undo")});
        addCommand(QStringLiteral("redo:"), {[redo](QAction *) { redo(); }, titled("Redo")});
    }

    // A template because QTextEdit and QPlainTextEdit offer the same editing calls without a
    // common base that declares them.
    template <class Edit, class Cmd>
    void addTextCommands(Edit *t, Cmd cmd)
    {
        // Copy needs nothing but this, so it stays enabled in a read-only field, where cut, paste
        // and delete do not.
        auto hasSelection = [t] { return t->textCursor().hasSelection(); };
        addCommands({
            {QStringLiteral("cut:"), cmd([t] { t->cut(); }, [t, hasSelection] { return hasSelection() && !t->isReadOnly(); })},
            {QStringLiteral("copy:"), cmd([t] { t->copy(); }, hasSelection)},
            {QStringLiteral("paste:"), cmd([t] { t->paste(); }, [t] { return !t->isReadOnly() && t->canPaste(); })},
            {QStringLiteral("delete:"), cmd([t] { t->textCursor().removeSelectedText(); }, [t, hasSelection] { return hasSelection() && !t->isReadOnly(); })},
            {QStringLiteral("selectAll:"), cmd([t] { t->selectAll(); }, [] { return true; })},
        });
        addUndoCommands([t] { t->undo(); }, [t] { t->redo(); });
    }

    QWidget *m_field;
};

// A widget that is itself a Responder answers directly and gets no text field adapter.
Responder *responderForWidget(QWidget *w)
{
    if (auto *r = dynamic_cast<Responder *>(w))
        return r;
    return TextFieldResponder::forWidget(w);
}

} // namespace

// Made on first use and never deleted. The first call has to come after the QApplication exists,
// since the constructor hooks into it once and does not try again.
CommandDispatcher &CommandDispatcher::instance()
{
    static CommandDispatcher *dispatcher = new CommandDispatcher;
    return *dispatcher;
}

CommandDispatcher::CommandDispatcher()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, &CommandDispatcher::scheduleValidation);
        app->installEventFilter(this);
    }
}

bool CommandDispatcher::eventFilter(QObject *watched, QEvent *event)
{
    // A key equivalent finds only enabled items, and what enables them (a
    // text selection made with the mouse, say) need not have passed through
    // a command: the items with a key equivalent are brought up to date
    // before the key is matched. Plain typing is left alone.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift is left out of the mask on purpose: Shift+A yields "A" with nothing held and
        // counts as typing, while Ctrl+C has a modifier and F5 has no text, so both bring the
        // items up to date.
        const Qt::KeyboardModifiers held = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const bool typing = !held && !key->text().isEmpty() && key->text().at(0).isPrint();
        if (!typing && !key->isAutoRepeat()) {
            // A copy, since validating calls out to responders that may connect or destroy actions
            // during the loop; an action destroyed meanwhile reads as null.
            const QList<QPointer<QAction>> actions = m_connected;
            for (const QPointer<QAction> &a : actions)
                if (a && !a->shortcut().isEmpty())
                    validate(a);
        }
    }
    return QObject::eventFilter(watched, event);
}

void CommandDispatcher::setWindowController(QWidget *window, Responder *controller)
{
    if (!window)
        return;
    if (!controller) {
        m_windowControllers.remove(window);
        return;
    }
    // Replacing a controller adds no second connection. The handler removes the entry with its
    // window, so a later window at the same address does not inherit the controller.
    if (!m_windowControllers.contains(window))
        connect(window, &QObject::destroyed, this, [this, window] { m_windowControllers.remove(window); });
    m_windowControllers.insert(window, controller);
}

Responder *CommandDispatcher::windowController(QWidget *window) const
{
    return m_windowControllers.value(window);
}

void CommandDispatcher::setApplicationDelegate(Responder *delegate)
{
    m_delegate = delegate;
}

// Picks the window a command is about: the one given, else the one showing the sender, else the
// active one, which may be null.
QWidget *CommandDispatcher::windowFor(QWidget *window, QAction *sender) const
{
    if (window)
        return window->window();
    // An item on a window's own bar speaks for that window, whichever
    // window is in front: another document's state must not show on it.
    if (sender) {
        for (QObject *o : sender->associatedObjects()) {
            // Menus are passed over because a menu is a window of its own: window() would answer
            // the popup and not the document's window. An item found only in menus therefore falls
            // back to the active window.
            if (auto *w = qobject_cast<QWidget *>(o); w && !qobject_cast<QMenu *>(w))
                return w->window();
        }
    }
    return QApplication::activeWindow();
}

// Builds the chain afresh on each call, nearest object first. With no window at all it holds just
// the document controller and the delegate, where present.
QList<Responder *> CommandDispatcher::responderChain(QWidget *window) const
{
    QList<Responder *> chain;
    auto add = [&chain](Responder *r) {
        // An object in two roles, such as a window that is its own controller, is kept once, at
        // its earlier place.
        if (r && !chain.contains(r))
            chain.append(r);
    };
    QWidget *win = windowFor(window);
    if (win) {
        // The window's own focus widget, which is known even while another window is active.
        // Without one, or when it sits in a different window, the walk starts at the window
        // itself.
        QWidget *w = win->focusWidget();
        if (!w || w->window() != win)
            w = win;
        for (; w; w = w->parentWidget()) {
            add(responderForWidget(w));
            // Stops at the window, because a dialog's parentWidget() would lead on into the window
            // that owns it.
            if (w == win)
                break;
        }
        add(m_windowControllers.value(win));
    }
    DocumentController *controller = DocumentController::sharedDocumentController();
    if (controller && win)
        add(controller->documentForWindow(win));
    add(controller);
    add(m_delegate);
    return chain;
}

// The first responder that answers wins, even if it then validates the command as disabled; the
// search does not go on to a later one.
Responder *CommandDispatcher::targetForSelector(const QString &selector, QWidget *window) const
{
    if (selector.isEmpty())
        return nullptr;
    for (Responder *r : responderChain(window)) {
        if (r->respondsTo(selector))
            return r;
    }
    return nullptr;
}

namespace {
// Starts from what the action shows now, so a validator that sets one field leaves the others
// unchanged. Without an action only the selector is filled in.
ActionState stateOf(QAction *action, const QString &selector)
{
    ActionState s;
    s.action = action;
    s.selector = selector;
    if (action) {
        s.tag = actionTag(action);
        s.checked = actionCheckState(action);
        s.title = action->text();
        s.hidden = !action->isVisible();
    }
    return s;
}
} // namespace

// Returns false when nobody answers the selector or the target disables it, and true once the
// command has run.
bool CommandDispatcher::perform(const QString &selector, QAction *sender, QWidget *window)
{
    QWidget *win = windowFor(window, sender);
    Responder *target = targetForSelector(selector, win);
    if (!target)
        return false;
    // Key equivalents and stale toolbar items reach here without a fresh
    // validation; the answering object still decides.
    ActionState state = stateOf(sender, selector);
    // This state only decides whether to go on; it is not written back to the action.
    target->validate(selector, state);
    if (!state.enabled)
        return false;
    target->perform(selector, sender);
    // The command may have changed what other items depend on, so they are all looked at again
    // later.
    scheduleValidation();
    return true;
}

bool CommandDispatcher::validate(QAction *action, QWidget *window)
{
    const QString selector = actionSelector(action);
    // An action without a selector is not the dispatcher's to change: its own enabled state is
    // reported and nothing is written.
    if (!action || selector.isEmpty())
        return action && action->isEnabled();
    Responder *target = targetForSelector(selector, windowFor(window, action));
    ActionState state = stateOf(action, selector);
    if (target)
        target->validate(selector, state);
    else
        state.enabled = false;
    action->setEnabled(state.enabled);
    // QAction ignores a check mark while it is not checkable, so this comes before the mark is
    // set. It is not switched back when the mark goes.
    if (state.checked != Qt::Unchecked && !action->isCheckable())
        action->setCheckable(true);
    setActionCheckState(action, state.checked);
    if (state.title != action->text())
        action->setText(state.title);
    action->setVisible(!state.hidden);
    return state.enabled;
}

void CommandDispatcher::validateActions(const QList<QAction *> &actions, QWidget *window)
{
    for (QAction *a : actions) {
        if (!a->isSeparator() && !actionSelector(a).isEmpty())
            validate(a, window);
    }
}

void CommandDispatcher::connectAction(QAction *action)
{
    // Connecting an action twice would perform its command twice for each trigger.
    if (!action || m_connected.contains(action))
        return;
    m_connected.append(action);
    connect(action, &QAction::triggered, this, [this, action] {
        // The selector is read at the trigger, so one changed after connecting takes effect.
        perform(actionSelector(action), action);
    });
    connect(action, &QObject::destroyed, this, [this, action] {
        // QPointers are cleared before destroyed is emitted, so the entry is found by being null;
        // other dead entries go with it.
        m_connected.removeIf([action](const QPointer<QAction> &p) { return !p || p == action; });
    });
}

QAction *CommandDispatcher::makeAction(const QString &title, const QString &selector,
                                       QObject *parent, int tag)
{
    auto *action = new QAction(title, parent);
    setActionSelector(action, selector);
    setActionTag(action, tag);
    connectAction(action);
    return action;
}

void CommandDispatcher::attachToMenu(QMenu *menu)
{
    // The property marks a menu already connected. attachToMenu() runs again for the submenus at
    // each opening and would otherwise add another connection every time.
    if (!menu || menu->property("rzDispatcherAttached").toBool())
        return;
    menu->setProperty("rzDispatcherAttached", true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        validateActions(menu->actions());
        // Submenus added since attaching validate when they open, too.
        for (QAction *a : menu->actions()) {
            if (a->menu())
                attachToMenu(a->menu());
        }
    });
    for (QAction *a : menu->actions()) {
        if (a->menu())
            attachToMenu(a->menu());
    }
}

void CommandDispatcher::scheduleValidation()
{
    // Requests made before the queued pass runs fold into it: three focus changes in a row cause
    // one validation, after the current event has been handled.
    if (m_validationScheduled)
        return;
    m_validationScheduled = true;
    QMetaObject::invokeMethod(this, &CommandDispatcher::validateConnected, Qt::QueuedConnection);
}

void CommandDispatcher::validateConnected()
{
    // Cleared before the loop, so a request raised while validating queues another pass and is not
    // lost.
    m_validationScheduled = false;
    const QList<QPointer<QAction>> actions = m_connected;
    for (const QPointer<QAction> &a : actions) {
        if (a)
            validate(a);
    }
}

} // namespace platform
