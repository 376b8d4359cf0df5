/*
 * Ties one observer's registration to the life of a token. The guarded pointer turns null when the
 * center is destroyed, so a token may outlive its center; destruction and move assignment both
 * remove the observer through reset().
 */
#include "platform/NotificationToken.h"

#include "platform/NotificationCenter.h"

#include <utility>

namespace platform {

NotificationToken::NotificationToken(NotificationCenter *center, quint64 id)
    : m_center(center), m_id(id)
{
}

NotificationToken::~NotificationToken()
{
    reset();
}

NotificationToken::NotificationToken(NotificationToken &&other) noexcept
    : m_center(std::move(other.m_center)), m_id(std::exchange(other.m_id, 0))
{
    other.m_center.clear();
}

NotificationToken &NotificationToken::operator=(NotificationToken &&other) noexcept
{
    // Without this check, a self-move would remove the observer it should keep.
    if (this != &other) {
        reset();
        m_center = other.m_center;
        m_id = std::exchange(other.m_id, 0);
        other.m_center.clear();
    }
    return *this;
}

bool NotificationToken::isActive() const
{
    return m_center && m_id && m_center->hasObserver(m_id);
}

void NotificationToken::reset()
{
    if (m_center && m_id)
        m_center->removeObserver(m_id);
    m_center.clear();
    m_id = 0;
}

} // namespace platform
