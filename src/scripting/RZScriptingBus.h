#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QDBusContext;
class QDBusMessage;
class RZPDFDocument;
class RZPDFImprint;
class RZPDFPage;
class RZScriptApplicationObject;

namespace platform {
class Error;
class WorkItem;
class WorkLane;
}

// The application's scripting on the user's session bus: one service name,
// the application object at /app, and one object path per document
// (/documents/N) with its metadata (…/info), page (…/pages/N) and page
// object (…/objects/N). A document's path is made when a script first
// receives it; a page's path is its serial number under its document's,
// a page object's is numbered when handed out, and either goes on the bus
// when the first call reaches it, so that listing the pages of a long
// document costs a number each, not an exported object each. The numbers
// are never reused, so a path keeps naming the same object while it lives;
// a path whose object is gone answers the "no such object" error. Script errors,
// of methods and of property reads and writes alike, come back as D-Bus
// errors named after their number
// (<service>.Error.Minus1723) with the number and the message as text.
// Nothing listens beyond the session bus. Main thread.
class RZScriptingBus : public QObject {
    Q_OBJECT
public:
    static const QString ServiceName;   // "org.ledrinpro.Ledrin"
    static const QString InterfacePrefix; // ServiceName + "."

    // The bus of the running application; null before start.
    static RZScriptingBus *instance();
    // Registers the service and the application object on the session bus
    // (or `connection`); false, logged, when there is no bus or the name is
    // taken. Later calls answer the first outcome.
    static bool start(const QDBusConnection &connection = QDBusConnection::sessionBus());

    // `document` once what it read at launch is settled (read again when
    // its file changed meanwhile): a script waits for that as the user's
    // first input does, so that no edit is made on a reading then taken
    // back. Null stays null.
    static RZPDFDocument *settled(RZPDFDocument *document);

    // D-Bus error name of a script error number: <service>.Error.Minus50 for -50.
    static QString errorName(qint64 number);
    // The reply to `call` carrying a script error.
    static QDBusMessage errorReply(const QDBusMessage &call, int number, const QString &message);
    // Sends `error` (a script error, or any error with its code) as the
    // reply of the call in `context`.
    static void sendError(const QDBusContext &context, const platform::Error &error);
    static void sendError(const QDBusContext &context, int number, const QString &message);

    // Refuses the call in `context` as a bad value when `value` is longer
    // than `longest`, by default than any path, address, name or title a
    // script may hand in (RZPDFDocumentScripting::longestName); false when
    // it is not.
    static bool refuseOverlong(const QDBusContext &context, const QString &value, qsizetype longest = -1);

    // The path of an object, registering it on first use.
    QDBusObjectPath pathFor(RZPDFDocument *document);
    // Answers `call` with the paths of `pages` of `document`: the pages are
    // noted here, the paths written and the answer sent on the work road,
    // so that a long document's list holds the main thread only to note
    // them.
    void answerWithPaths(RZPDFDocument *document, const std::vector<std::shared_ptr<RZPDFPage>> &pages,
                         const QDBusMessage &call, const QDBusConnection &connection);
    QDBusObjectPath pathFor(const std::shared_ptr<RZPDFPage> &page);
    QDBusObjectPath pathFor(const std::shared_ptr<RZPDFImprint> &imprint);
    // The path of a document's metadata object (…/info).
    QDBusObjectPath infoPathFor(RZPDFDocument *document);
    // The live object at a path, or null.
    RZPDFDocument *documentAt(const QDBusObjectPath &path) const;
    std::shared_ptr<RZPDFPage> pageAt(const QDBusObjectPath &path) const;

    QDBusConnection connection() const { return m_connection; }

private:
    // A page object whose path was handed out, not yet on the bus.
    struct Waiting {
        std::weak_ptr<RZPDFImprint> object;
    };
    // Puts a waiting path's object on the bus, before its call is routed.
    static void exportCalled(const QDBusMessage &call);
    void exportWaiting(const QString &path);
    explicit RZScriptingBus(const QDBusConnection &connection);
    ~RZScriptingBus() override;
    bool registerService();
    // Puts `object` on the bus at `path`, its properties answered by a
    // properties adaptor.
    bool exportObject(const QString &path, QObject *object);
    void forget(const QString &path);
    // The page a path handed out names, while the page lives and the path
    // is still its path; null otherwise.
    std::shared_ptr<RZPDFPage> listedPage(const QString &path) const;

    QDBusConnection m_connection;
    RZScriptApplicationObject *m_application = nullptr;
    // Path by object address and address by path; the exported object by
    // path, and the objects whose paths wait for their first call.
    QHash<const void *, QString> m_paths;
    QHash<QString, const void *> m_addresses;
    QHash<QString, QPointer<QObject>> m_objects;
    QHash<QString, Waiting> m_waiting;
    // The pages whose paths were handed out, by serial number.
    QHash<quint64, std::weak_ptr<RZPDFPage>> m_pages;
    // Where page lists are written, and those under way.
    std::unique_ptr<platform::WorkLane> m_lane;
    std::map<quint64, std::shared_ptr<platform::WorkItem>> m_listings;
    quint64 m_nextNumber = 1;
};
