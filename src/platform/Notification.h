#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace platform {

// One posted notification as observers receive it. The sender is held
// weakly: a notification queued from a worker thread may arrive after its
// sender is gone, and then object() is null.
struct Notification {
    QString name;
    QPointer<QObject> sender;
    QVariantMap userInfo;

    QObject *object() const { return sender.data(); }
};

} // namespace platform
