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
#include <QThread>

#include <climits>
#include <dlfcn.h>
#include <type_traits>

// Qt D-Bus hands every method call to these hooks on the main thread before
// it routes the call to an object (declared in its private headers only).
void qDBusAddSpyHook(void (*hook)(const QDBusMessage &));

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
    qDBusAddSpyHook(&RZScriptingBus::exportCalled);
    return true;
}

void RZScriptingBus::exportCalled(const QDBusMessage &call)
{
    // Only the main thread touches the tables; the hook runs there for
    // every call that comes over a bus.
    if (s_bus && call.type() == QDBusMessage::MethodCallMessage && QThread::currentThread() == s_bus->thread())
        s_bus->exportWaiting(call.path());
}

void RZScriptingBus::exportWaiting(const QString &path)
{
    const auto it = m_waiting.find(path);
    if (it == m_waiting.end())
        return;
    const Waiting waiting = it.value();
    m_waiting.erase(it);
    // One gone meanwhile is exported all the same: it answers "no such
    // object" as an exported one whose object went does.
    const std::shared_ptr<void> object = waiting.object.lock();
    QObject *exported = nullptr;
    if (waiting.page)
        exported = new RZScriptPageObject(std::static_pointer_cast<RZPDFPage>(object), this);
    else
        exported = new RZScriptImprintObject(std::static_pointer_cast<RZPDFImprint>(object), this);
    exportObject(path, exported);
    m_objects.insert(path, exported);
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
    if (!m_waiting.remove(path))
        m_connection.unregisterObject(path);
    if (QObject *object = m_objects.take(path))
        object->deleteLater();
    const void *address = m_addresses.take(path);
    if (address && m_paths.value(address) == path)
        m_paths.remove(address);
}

template <class Exported, class Object>
bool RZScriptingBus::stillNames(const QString &path, const std::shared_ptr<Object> &object) const
{
    const auto waiting = m_waiting.constFind(path);
    if (waiting != m_waiting.cend())
        return waiting->object.lock() == object;
    auto *exported = qobject_cast<Exported *>(m_objects.value(path));
    return exported && exported->object() == object;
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
    m_addresses.insert(path, document);
    m_objects.insert(path, object);
    // A closed document's objects leave the bus with it, and the paths
    // handed out for its pages and their objects with them.
    connect(document, &QObject::destroyed, this, [this, path] {
        const QString below = path + QLatin1Char('/');
        const QStringList paths = m_objects.keys() + m_waiting.keys();
        for (const QString &p : paths)
            if (p == path || p.startsWith(below))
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
        if (stillNames<Exported>(known, object))
            return QDBusObjectPath(known);
        forget(known);
    }
    const QString path = (parent == QLatin1String("/") ? QString() : parent)
        + QStringLiteral("/%1/%2").arg(QLatin1String(kind)).arg(m_nextNumber++);
    m_paths.insert(object.get(), path);
    m_addresses.insert(path, object.get());
    m_waiting.insert(path, Waiting{object, std::is_same_v<Object, RZPDFPage>});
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
    const auto waiting = m_waiting.constFind(path.path());
    if (waiting != m_waiting.cend())
        return waiting->page ? std::static_pointer_cast<RZPDFPage>(waiting->object.lock()) : nullptr;
    auto *exported = qobject_cast<RZScriptPageObject *>(m_objects.value(path.path()));
    return exported ? exported->object() : nullptr;
}
