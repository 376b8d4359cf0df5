#include "scripting/RZScriptingBus.h"

#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/Error.h"
#include "platform/WorkLane.h"
#include "platform/WorkRoad.h"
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

// Lists still being written are dropped with the lane.
RZScriptingBus::~RZScriptingBus() = default;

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
    if (m_objects.contains(path))
        return;
    QObject *exported = nullptr;
    if (const auto it = m_waiting.find(path); it != m_waiting.end()) {
        // One gone meanwhile is exported all the same: it answers "no such
        // object" as an exported one whose object went does.
        exported = new RZScriptImprintObject(it->object.lock(), this);
        m_waiting.erase(it);
    } else if (const std::shared_ptr<RZPDFPage> page = listedPage(path)) {
        exported = new RZScriptPageObject(page, this);
    } else {
        return;
    }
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

bool RZScriptingBus::refuseOverlong(const QDBusContext &context, const QString &value, qsizetype longest)
{
    if (longest < 0)
        longest = RZPDFDocumentScripting::longestName;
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

namespace {

QString pagePath(const QString &document, quint64 serial)
{
    return (document == QLatin1String("/") ? QString() : document) + QStringLiteral("/pages/")
        + QString::number(serial);
}

const QLatin1String PagesPart("/pages/");

} // namespace

std::shared_ptr<RZPDFPage> RZScriptingBus::listedPage(const QString &path) const
{
    const qsizetype at = path.lastIndexOf(PagesPart);
    if (at < 0)
        return nullptr;
    bool number = false;
    const quint64 serial = QStringView(path).mid(at + PagesPart.size()).toULongLong(&number);
    if (!number)
        return nullptr;
    const std::shared_ptr<RZPDFPage> page = m_pages.value(serial).lock();
    // A page names the path only under its document's path of now: none
    // once the document is closed.
    if (!page)
        return nullptr;
    const QString document = page->document() ? m_paths.value(page->document()) : QStringLiteral("/");
    if (document.isEmpty() || pagePath(document, serial) != path)
        return nullptr;
    return page;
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
        for (auto it = m_pages.begin(); it != m_pages.end();) {
            const std::shared_ptr<RZPDFPage> page = it->lock();
            it = !page || !page->document() ? m_pages.erase(it) : std::next(it);
        }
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

QDBusObjectPath RZScriptingBus::pathFor(const std::shared_ptr<RZPDFPage> &page)
{
    if (!page)
        return QDBusObjectPath(QStringLiteral("/"));
    const QString document = pathFor(page->document()).path();
    m_pages.insert(page->serialNumber(), page);
    return QDBusObjectPath(pagePath(document, page->serialNumber()));
}

void RZScriptingBus::answerWithPaths(RZPDFDocument *document, const std::vector<std::shared_ptr<RZPDFPage>> &pages,
                                     const QDBusMessage &call, const QDBusConnection &connection)
{
    const QString parent = pathFor(document).path();
    std::vector<quint64> serials;
    serials.reserve(pages.size());
    m_pages.reserve(m_pages.size() + qsizetype(pages.size()));
    for (const std::shared_ptr<RZPDFPage> &page : pages) {
        serials.push_back(page->serialNumber());
        m_pages.insert(page->serialNumber(), page);
    }
    if (!m_lane)
        m_lane = std::make_unique<platform::WorkLane>(platform::WorkRoad::shared());
    const quint64 key = m_nextNumber++;
    m_listings.emplace(key, m_lane->submit(
                                [this, key, parent, serials = std::move(serials), call,
                                 connection](const platform::WorkLane::Ticket &ticket) {
                                    QList<QDBusObjectPath> paths;
                                    paths.reserve(qsizetype(serials.size()));
                                    for (quint64 serial : serials)
                                        paths.append(QDBusObjectPath(pagePath(parent, serial)));
                                    QDBusConnection(connection).send(call.createReply(QVariant::fromValue(paths)));
                                    // Runs only while this bus, which holds the lane, is there.
                                    ticket.deliver([this, key] { m_listings.erase(key); });
                                },
                                platform::WorkItem::QoS::UserInitiated));
}

QDBusObjectPath RZScriptingBus::pathFor(const std::shared_ptr<RZPDFImprint> &imprint)
{
    if (!imprint)
        return QDBusObjectPath(QStringLiteral("/"));
    const QString known = m_paths.value(imprint.get());
    if (!known.isEmpty()) {
        // An address may be reused by a later object: the path is kept only
        // while it still names this one.
        const auto waiting = m_waiting.constFind(known);
        auto *exported = qobject_cast<RZScriptImprintObject *>(m_objects.value(known));
        if (waiting != m_waiting.cend() ? waiting->object.lock() == imprint
                                        : exported && exported->object() == imprint)
            return QDBusObjectPath(known);
        forget(known);
    }
    const QString parent = pathFor(imprint->page()).path();
    const QString path = (parent == QLatin1String("/") ? QString() : parent)
        + QStringLiteral("/objects/%1").arg(m_nextNumber++);
    m_paths.insert(imprint.get(), path);
    m_addresses.insert(path, imprint.get());
    m_waiting.insert(path, Waiting{imprint});
    return QDBusObjectPath(path);
}

RZPDFDocument *RZScriptingBus::documentAt(const QDBusObjectPath &path) const
{
    auto *object = qobject_cast<RZScriptDocumentObject *>(m_objects.value(path.path()));
    return object ? object->document() : nullptr;
}

std::shared_ptr<RZPDFPage> RZScriptingBus::pageAt(const QDBusObjectPath &path) const
{
    if (auto *exported = qobject_cast<RZScriptPageObject *>(m_objects.value(path.path())))
        return exported->object();
    return listedPage(path.path());
}
