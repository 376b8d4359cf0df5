#pragma once

#include "platform/ActionState.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QAction;

namespace platform {

// An object that answers commands (selector strings such as "zoomIn:")
// along the responder chain. Each object declares the commands it answers
// in one table, usually in its constructor:
//
//   addCommands({
//       {"zoomIn:", {[this](QAction *) { zoomIn(); },
//                    [this](ActionState &s) { s.enabled = canZoomIn(); }}},
//       {"toolEdit:", command(&View::toolEdit, &View::validateTool)},
//   });
//
// The three virtuals may be overridden to answer commands in other ways.
class Responder {
public:
    struct Command {
        std::function<void(QAction *sender)> perform;
        std::function<void(ActionState &state)> validate; // optional: enabled otherwise
    };

    virtual ~Responder();

    virtual bool respondsTo(const QString &selector) const;
    virtual void perform(const QString &selector, QAction *sender);
    // Called only for selectors this object responds to.
    virtual void validate(const QString &selector, ActionState &state);

protected:
    void addCommand(const QString &selector, Command command);
    void addCommands(std::initializer_list<std::pair<QString, Command>> table);
    // A command made of member functions of T (which derives from Responder).
    template <class T>
    Command command(void (T::*perform)(QAction *), void (T::*validate)(ActionState &) = nullptr)
    {
        T *self = static_cast<T *>(this);
        Command c;
        c.perform = [self, perform](QAction *sender) { (self->*perform)(sender); };
        if (validate)
            c.validate = [self, validate](ActionState &state) { (self->*validate)(state); };
        return c;
    }
    // Companions answer the commands this object has no entry for, in the
    // order added; their lifetime is the owner's business.
    void addCompanion(Responder *companion);
    void removeCompanion(Responder *companion);

private:
    Responder *answering(const QString &selector);
    QHash<QString, Command> m_commands;
    QList<Responder *> m_companions;
};

} // namespace platform
