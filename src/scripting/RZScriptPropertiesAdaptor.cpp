/*
 * Answers D-Bus property reads and writes for the object it is attached to, so that an accessor
 * can refuse and the caller gets a proper error. Get(), Set() and GetAll() look the property up in
 * Qt's meta-object, set up an Access and run the accessor; a refusal reported meanwhile through
 * refuseCurrentAccess() lands in that Access and is looked at afterwards. The collector in use is
 * found through one static pointer, so accesses must run one after another.
 */
#include "scripting/RZScriptPropertiesAdaptor.h"

#include "scripting/RZScriptingBus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QMetaProperty>

#include <optional>
#include <utility>

namespace {

struct Refusal {
    int number = 0;
    QString message;
};

// The refusal of the access being answered; null between accesses.
std::optional<Refusal> *s_current = nullptr;

// Collects the refusal of one property access.
class Access {
public:
    Access() { s_current = &m_refusal; }
    // Clears the pointer instead of restoring an earlier one, so an Access must not be created
    // while another is alive.
    ~Access() { s_current = nullptr; }
    // s_current points into this very object, so a copy would not be the one that collects.
    Access(const Access &) = delete;
    Access &operator=(const Access &) = delete;
    const std::optional<Refusal> &refusal() const { return m_refusal; }

private:
    std::optional<Refusal> m_refusal;
};

// The object's own property of that name (QObject's are not exported).
QMetaProperty exportedProperty(const QObject &object, const QString &name)
{
    const QMetaObject *meta = object.metaObject();
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    // QObject's own objectName sits at index 0 and an unknown name gives -1; both fall below the
    // count and yield an invalid property.
    return index >= QObject::staticMetaObject.propertyCount() ? meta->property(index) : QMetaProperty();
}

} // namespace

RZScriptPropertiesAdaptor::RZScriptPropertiesAdaptor(QObject *object) : QDBusAbstractAdaptor(object) {}

bool RZScriptPropertiesAdaptor::refuseCurrentAccess(int number, const QString &message)
{
    if (!s_current)
        return false;
    // The first refusal is the reason; later ones follow from it.
    if (!*s_current)
        *s_current = Refusal{number, message};
    // True even when an earlier refusal was kept, since the access under way deals with it: Get()
    // and Set() reply with it, GetAll() leaves the property out.
    return true;
}

void RZScriptPropertiesAdaptor::answer(const QDBusMessage &call, const QDBusMessage &reply)
{
    // Keeps Qt from sending its automatic reply as well, which would answer the call twice.
    call.setDelayedReply(true);
    if (RZScriptingBus *bus = RZScriptingBus::instance())
        bus->connection().send(reply);
}

bool RZScriptPropertiesAdaptor::knownInterface(const QString &name, const QDBusMessage &call)
{
    const QMetaObject *meta = parent()->metaObject();
    const int info = meta->indexOfClassInfo("D-Bus Interface");
    // An empty name is accepted, as the D-Bus specification lets callers leave the interface out.
    if (name.isEmpty() || (info >= 0 && name == QLatin1String(meta->classInfo(info).value())))
        return true;
    answer(call, call.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("No interface %1 here.").arg(name)));
    return false;
}

QDBusVariant RZScriptPropertiesAdaptor::Get(const QString &interfaceName, const QString &propertyName,
                                            const QDBusMessage &call)
{
    QObject *object = parent();
    if (!knownInterface(interfaceName, call))
        return {};
    const QMetaProperty property = exportedProperty(*object, propertyName);
    // An invalid property is not readable either, so this covers unknown names too.
    if (!property.isReadable()) {
        answer(call, call.createErrorReply(QDBusError::UnknownProperty,
                                           QStringLiteral("No property %1 here.").arg(propertyName)));
        return {};
    }
    Access access;
    const QVariant value = property.read(object);
    if (const auto &refusal = access.refusal()) {
        answer(call, RZScriptingBus::errorReply(call, refusal->number, refusal->message));
        return {};
    }
    return QDBusVariant(value);
}

void RZScriptPropertiesAdaptor::Set(const QString &interfaceName, const QString &propertyName,
                                    const QDBusVariant &value, const QDBusMessage &call)
{
    QObject *object = parent();
    if (!knownInterface(interfaceName, call))
        return;
    const QMetaProperty property = exportedProperty(*object, propertyName);
    if (!property.isValid()) {
        answer(call, call.createErrorReply(QDBusError::UnknownProperty,
                                           QStringLiteral("No property %1 here.").arg(propertyName)));
        return;
    }
    if (!property.isWritable()) {
        answer(call, call.createErrorReply(QDBusError::PropertyReadOnly,
                                           QStringLiteral("The property %1 is read-only.").arg(propertyName)));
        return;
    }
    QVariant written = value.variant();
    // Converts in place, so the integer 5 written to a double arrives as 5.0, while the text "abc"
    // is turned away.
    if (written.metaType() != property.metaType() && !written.convert(property.metaType())) {
        answer(call, call.createErrorReply(QDBusError::InvalidArgs,
                                           QStringLiteral("The property %1 takes a %2.")
                                               .arg(propertyName, QLatin1String(property.typeName()))));
        return;
    }
    Access access;
    // On success nothing is sent here; Qt sends the empty reply.
    property.write(object, std::move(written));
    if (const auto &refusal = access.refusal())
        answer(call, RZScriptingBus::errorReply(call, refusal->number, refusal->message));
}

QVariantMap RZScriptPropertiesAdaptor::GetAll(const QString &interfaceName, const QDBusMessage &call)
{
    QVariantMap values;
    QObject *object = parent();
    if (!knownInterface(interfaceName, call))
        return values;
    const QMetaObject *meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable())
            continue;
        // One for each property, so a refused one is left out and the others are still returned.
        Access access;
        const QVariant value = property.read(object);
        if (!access.refusal() && value.isValid())
            values.insert(QString::fromLatin1(property.name()), value);
    }
    return values;
}
