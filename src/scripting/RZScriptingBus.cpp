#include "scripting/RZScriptingBus.h"

#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/Error.h"
#include "scripting/RZScriptApplicationObject.h"
#include "scripting/RZScriptDocumentInfoObject.h"
#include "scripting/RZScriptDocumentObject.h"
#include "scripting/RZScriptImprintObject.h"
#include "scripting/RZScriptPageObject.h"
#include "scripting/RZScriptPropertiesAdaptor.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>

#include <climits>
#include <dlfcn.h>

const QString RZScriptingBus::ServiceName = QStringLiteral("org.ledrinpro.Ledrin");
const QString RZScriptingBus::InterfacePrefix = RZScriptingBus::ServiceName + QLatin1Char('.');

namespace {

RZScriptingBus *s_bus = nullptr;
bool s_started = false;

constexpr QDBusConnection::RegisterOptions exported_options()
{
    return QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties | QDBusConnection::ExportAdaptors;
}

// The D-Bus library stops reading a connection while the messages it has
// read and not yet let go hold 63 MB (or 4096 file handles), and starts
// again from whichever thread lets go the message that brings them below.
// Qt reads the connection on a thread of its own, but a call to one of our
// objects is let go on the main thread once answered, where Qt cannot turn
// the connection's socket notifier back on ("Socket notifiers cannot be
// enabled or disabled from another thread"): after one call of that size
// the connection was never read again. Lifted, the bound is never reached;
// the bus daemon still bounds each message (128 MB) and what it queues for
// us. The library has no headers here: its entry points are looked up
// where Qt loaded it.
void keepReading(const QDBusConnection &connection)
{
    using SetBound = void (*)(void *connection, long bound);
    const auto size = reinterpret_cast<SetBound>(dlsym(RTLD_DEFAULT, "dbus_connection_set_max_received_size"));
    const auto handles = reinterpret_cast<SetBound>(dlsym(RTLD_DEFAULT, "dbus_connection_set_max_received_unix_fds"));
    void *raw = connection.internalPointer();
    if (!raw || !size || !handles) {
        KWLog(QStringLiteral("Scripting: the bus library's read bounds could not be lifted"));
        return;
    }
    size(raw, LONG_MAX);
    handles(raw, LONG_MAX);
}

} // namespace

RZScriptingBus::RZScriptingBus(const QDBusConnection &connection) : m_connection(connection) {}

RZScriptingBus *RZScriptingBus::instance()
{
    return s_bus;
}

bool RZScriptingBus::start(const QDBusConnection &connection)
{
    if (s_bus || s_started)
        return s_bus != nullptr;
    s_started = true;
    if (!connection.isConnected()) {
        KWLog(QStringLiteral("No session bus: scripting is off"));
        return false;
    }
    keepReading(connection);
    auto *bus = new RZScriptingBus(connection);
    bus->setParent(QCoreApplication::instance());
    if (!bus->registerService()) {
        delete bus;
        return false;
    }
    s_bus = bus;
    return true;
}

bool RZScriptingBus::registerService()
{
    m_application = new RZScriptApplicationObject(this);
    if (!exportObject(QStringLiteral("/app"), m_application)) {
        KWLog(QStringLiteral("Scripting: the application object could not be registered"));
        return false;
    }
    if (!m_connection.registerService(ServiceName)) {
        KWLog(QStringLiteral("Scripting: the name %1 is taken: %2")
                  .arg(ServiceName, m_connection.lastError().message()));
        m_connection.unregisterObject(QStringLiteral("/app"));
        return false;
    }
    return true;
}

bool RZScriptingBus::exportObject(const QString &path, QObject *object)
{
    new RZScriptPropertiesAdaptor(object);
    return m_connection.registerObject(path, object, exported_options());
}

QString RZScriptingBus::errorName(qint64 number)
{
    return InterfacePrefix + QStringLiteral("Error.") + (number < 0 ? QStringLiteral("Minus") : QStringLiteral("E"))
        + QString::number(qAbs(number));
}

namespace {

QString errorText(int number, const QString &message)
{
    return QStringLiteral("%1: %2").arg(number).arg(message);
}

} // namespace

RZPDFDocument *RZScriptingBus::settled(RZPDFDocument *document)
{
    if (document)
        document->reading().settleReadingNow();
    return document;
}

QDBusMessage RZScriptingBus::errorReply(const QDBusMessage &call, int number, const QString &message)
{
    return call.createErrorReply(errorName(number), errorText(number, message));
}

void RZScriptingBus::sendError(const QDBusContext &context, int number, const QString &message)
{
    // A property read or written over the bus is answered by the object's
    // properties adaptor, which takes the refusal.
    if (RZScriptPropertiesAdaptor::refuseCurrentAccess(number, message))
        return;
    // Outside a call (a call made in this process) there is no one to
    // answer: the refusal is only logged.
    if (!context.calledFromDBus()) {
        KWLog(QStringLiteral("Script error %1: %2").arg(number).arg(message));
        return;
    }
    context.sendErrorReply(errorName(number), errorText(number, message));
}

bool RZScriptingBus::refuseOverlong(const QDBusContext &context, const QString &value)
{
    constexpr qsizetype longest = RZPDFDocumentScripting::longestName;
    if (value.size() <= longest)
        return false;
    sendError(context, RZPDFDocumentScripting::ScriptParameterError,
              RZLocalizedString(QStringLiteral("The value is longer than %1 characters.")).arg(longest));
    return true;
}

void RZScriptingBus::sendError(const QDBusContext &context, const platform::Error &error)
{
    sendError(context, int(error.code()), error.localizedDescription());
}

void RZScriptingBus::forget(const QString &path)
{
    m_connection.unregisterObject(path);
    if (QObject *object = m_objects.take(path))
        object->deleteLater();
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (it.value() == path)
            it = m_paths.erase(it);
        else
            ++it;
    }
}

QDBusObjectPath RZScriptingBus::pathFor(RZPDFDocument *document)
{
    if (!document)
        return QDBusObjectPath(QStringLiteral("/"));
    const QString known = m_paths.value(document);
    if (!known.isEmpty()) {
        auto *object = qobject_cast<RZScriptDocumentObject *>(m_objects.value(known));
        if (object && object->document() == document)
            return QDBusObjectPath(known);
        forget(known);
    }
    const QString path = QStringLiteral("/documents/%1").arg(m_nextNumber++);
    auto *object = new RZScriptDocumentObject(document, this);
    exportObject(path, object);
    m_paths.insert(document, path);
    m_objects.insert(path, object);
    // A closed document's objects leave the bus with it.
    connect(document, &QObject::destroyed, this, [this, path] {
        const QStringList paths = m_objects.keys();
        for (const QString &p : paths)
            if (p == path || p.startsWith(path + QLatin1Char('/')))
                forget(p);
    });
    return QDBusObjectPath(path);
}

QDBusObjectPath RZScriptingBus::infoPathFor(RZPDFDocument *document)
{
    if (!document)
        return QDBusObjectPath(QStringLiteral("/"));
    // Made once per document path; it leaves the bus with the document.
    const QString path = pathFor(document).path() + QStringLiteral("/info");
    if (!m_objects.value(path)) {
        auto *object = new RZScriptDocumentInfoObject(document, this);
        exportObject(path, object);
        m_objects.insert(path, object);
    }
    return QDBusObjectPath(path);
}

template <class Exported, class Object>
QDBusObjectPath RZScriptingBus::pathForChild(const std::shared_ptr<Object> &object, const QString &parent,
                                             const char *kind)
{
    const QString known = m_paths.value(object.get());
    if (!known.isEmpty()) {
        // An address may be reused by a later object: the path is kept only
        // while it still names this one.
        auto *exported = qobject_cast<Exported *>(m_objects.value(known));
        if (exported && exported->object() == object)
            return QDBusObjectPath(known);
        forget(known);
    }
    const QString path = (parent == QLatin1String("/") ? QString() : parent)
        + QStringLiteral("/%1/%2").arg(QLatin1String(kind)).arg(m_nextNumber++);
    auto *exported = new Exported(object, this);
    exportObject(path, exported);
    m_paths.insert(object.get(), path);
    m_objects.insert(path, exported);
    return QDBusObjectPath(path);
}

QDBusObjectPath RZScriptingBus::pathFor(const std::shared_ptr<RZPDFPage> &page)
{
    if (!page)
        return QDBusObjectPath(QStringLiteral("/"));
    return pathForChild<RZScriptPageObject>(page, pathFor(page->document()).path(), "pages");
}

QDBusObjectPath RZScriptingBus::pathFor(const std::shared_ptr<RZPDFImprint> &imprint)
{
    if (!imprint)
        return QDBusObjectPath(QStringLiteral("/"));
    return pathForChild<RZScriptImprintObject>(imprint, pathFor(imprint->page()).path(), "objects");
}

RZPDFDocument *RZScriptingBus::documentAt(const QDBusObjectPath &path) const
{
    auto *object = qobject_cast<RZScriptDocumentObject *>(m_objects.value(path.path()));
    return object ? object->document() : nullptr;
}

std::shared_ptr<RZPDFPage> RZScriptingBus::pageAt(const QDBusObjectPath &path) const
{
    auto *exported = qobject_cast<RZScriptPageObject *>(m_objects.value(path.path()));
    return exported ? exported->object() : nullptr;
}
