#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariantMap>

// The properties interface (org.freedesktop.DBus.Properties) of an exported
// scripting object, answered here instead of by Qt D-Bus, which replies
// success to every write its setter took and cannot carry a refusal. A
// read or write the object refuses (a bad value, a protected text, an
// object gone) answers the same script error its methods do; GetAll leaves
// refused values out. Main thread.
class RZScriptPropertiesAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    // Qt D-Bus describes the standard interface already.
    Q_CLASSINFO("D-Bus Introspection", "")
public:
    // Serves the properties of `object`, its parent.
    explicit RZScriptPropertiesAdaptor(QObject *object);

    // Takes the refusal of the property read or write being answered; false
    // when none is being answered. (During the access the object itself is
    // in the call, and would otherwise answer the refusal for all of it.)
    static bool refuseCurrentAccess(int number, const QString &message);

public slots:
    QDBusVariant Get(const QString &interfaceName, const QString &propertyName, const QDBusMessage &call);
    void Set(const QString &interfaceName, const QString &propertyName, const QDBusVariant &value,
             const QDBusMessage &call);
    QVariantMap GetAll(const QString &interfaceName, const QDBusMessage &call);

private:
    // Whether `name` is empty or the object's interface; replies otherwise.
    bool knownInterface(const QString &name, const QDBusMessage &call);
    // Answers `call` with `reply` (an error) in place of the slot's result.
    static void answer(const QDBusMessage &call, const QDBusMessage &reply);
};
