#pragma once

#include <QPointer>

namespace platform {

class NotificationCenter;

// Keeps one observer registered for as long as it lives: destroying or
// resetting the token removes the observer, even in the middle of a delivery
// (the observer is then not called again). Move-only; keep it as a member of
// the object whose handler it guards.
class NotificationToken {
public:
    NotificationToken() = default;
    NotificationToken(NotificationCenter *center, quint64 id);
    ~NotificationToken();
    NotificationToken(NotificationToken &&other) noexcept;
    NotificationToken &operator=(NotificationToken &&other) noexcept;
    NotificationToken(const NotificationToken &) = delete;
    NotificationToken &operator=(const NotificationToken &) = delete;

    bool isActive() const;
    void reset();

private:
    QPointer<NotificationCenter> m_center;
    quint64 m_id = 0;
};

} // namespace platform
