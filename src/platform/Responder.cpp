/*
 * Looks a selector up in the object's own table first, then in its companions, which may pass it
 * on to companions of their own. Performing and validating take the same route, so both reach the
 * same command.
 */
#include "platform/Responder.h"

namespace platform {

Responder::~Responder() = default;

bool Responder::respondsTo(const QString &selector) const
{
    if (m_commands.contains(selector))
        return true;
    // Companion links must not form a loop, or a selector that none of them answers would recurse
    // without end.
    for (const Responder *c : m_companions) {
        if (c->respondsTo(selector))
            return true;
    }
    return false;
}

Responder *Responder::answering(const QString &selector)
{
    for (Responder *c : m_companions) {
        if (c->respondsTo(selector))
            return c;
    }
    return nullptr;
}

void Responder::perform(const QString &selector, QAction *sender)
{
    const auto it = m_commands.constFind(selector);
    if (it != m_commands.constEnd()) {
        if (it->perform)
            it->perform(sender);
        // An entry ends the search even when its function is empty, so it hides a companion's
        // command for the same selector.
        return;
    }
    if (Responder *c = answering(selector))
        c->perform(selector, sender);
}

void Responder::validate(const QString &selector, ActionState &state)
{
    const auto it = m_commands.constFind(selector);
    if (it != m_commands.constEnd()) {
        if (it->validate)
            it->validate(state);
        return;
    }
    if (Responder *c = answering(selector))
        c->validate(selector, state);
}

void Responder::addCommand(const QString &selector, Command command)
{
    // A later entry for the same selector replaces the earlier one.
    m_commands.insert(selector, std::move(command));
}

void Responder::addCommands(std::initializer_list<std::pair<QString, Command>> table)
{
    for (const auto &entry : table)
        m_commands.insert(entry.first, entry.second);
}

void Responder::addCompanion(Responder *companion)
{
    if (companion && companion != this && !m_companions.contains(companion))
        m_companions.append(companion);
}

void Responder::removeCompanion(Responder *companion)
{
    m_companions.removeAll(companion);
}

} // namespace platform
