/*
 * Keeps one listening instance per socket path and passes the files of later starts to it. start()
 * takes a lock, tries to hand its paths over, and becomes the listener only when nobody listens.
 * On the listening side acceptConnection checks the user, and readRequest waits for a whole
 * request, decodes it, acknowledges it and emits openRequested. The sender blocks with time limits
 * while the receiver works from signals; encodeRequest and decodeRequest must agree on the format
 * between them.
 */
#include "app/SingleInstance.h"

#include "foundation/KWLogging.h"
#include "foundation/KWSocketConnection.h"
#include "foundation/KWSocketListener.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ledrin {

namespace {

const QByteArray kMagic = QByteArrayLiteral("LEDRIN-OPEN 1\n");
const char kAck = '\x06';

// Waits, up to `timeoutMs`, until `descriptor` is ready for `events`.
bool waitFor(int descriptor, short events, int timeoutMs)
{
    // A fixed deadline keeps repeated signals from stretching the wait: after EINTR only the
    // remaining time is polled. A true result can also mean a hang-up or an error, which the next
    // send or recv then reports.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pollfd ready{descriptor, events, 0};
        const int result = ::poll(&ready, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR || deadline.hasExpired())
            return false;
    }
}

bool sendAll(int descriptor, const QByteArray &bytes, int timeoutMs)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // With MSG_NOSIGNAL a peer that has gone gives an error here instead of a SIGPIPE that
        // would end the process. A send may take only part of the bytes, so done marks where the
        // next one begins.
        const ssize_t sent = ::send(descriptor, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent > 0) {
            done += sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(descriptor, POLLOUT, timeoutMs))
            continue;
        return false;
    }
    return true;
}

// One byte from `descriptor`, or nothing when none came in time or the
// other end left.
std::optional<char> receiveByte(int descriptor, int timeoutMs)
{
    for (;;) {
        char byte = 0;
        const ssize_t got = ::recv(descriptor, &byte, 1, 0);
        if (got == 1)
            return byte;
        if (got == 0)
            return std::nullopt;
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(descriptor, POLLIN, timeoutMs))
            return std::nullopt;
    }
}

} // namespace

SingleInstance::SingleInstance(const QString &socketPath, QObject *parent) : QObject(parent), m_path(socketPath)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultSocketPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/ledrinpro-") + QString::number(::geteuid());
    // Neither the lock file nor the socket can be created in a folder that does not exist.
    QDir().mkpath(dir);
    return dir + QStringLiteral("/ledrinpro.instance");
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

QByteArray SingleInstance::encodeRequest(const QStringList &paths)
{
    QByteArray payload = kMagic;
    for (const QString &path : paths)
        payload += path.toUtf8() + '\0';
    // For the one path /a the payload is 14 magic bytes plus 3, so the request starts with 00 00
    // 00 11 and is 21 bytes long.
    QByteArray request(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), request.data());
    return request + payload;
}

std::optional<QStringList> SingleInstance::decodeRequest(const QByteArray &payload)
{
    if (payload.size() > MaximumRequestSize || !payload.startsWith(kMagic))
        return std::nullopt;
    const QByteArray body = payload.mid(kMagic.size());
    if (!body.isEmpty() && !body.endsWith('\0'))
        return std::nullopt;
    QList<QByteArray> entries = body.split('\0');
    // Two paths split into three entries, the last one empty. An empty body still gives a single
    // empty entry, so there is always one to remove.
    entries.removeLast(); // after the last terminator
    if (entries.size() > MaximumPathCount)
        return std::nullopt;
    QStringList paths;
    for (const QByteArray &entry : entries) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString path = decoder.decode(entry);
        const QFileInfo info(path);
        // A bad entry is skipped without refusing the rest, so the list may come back shorter than
        // sent, or empty.
        if (decoder.hasError() || path.isEmpty() || !QDir::isAbsolutePath(path) || !info.isFile()) {
            KWLog(QStringLiteral("Ignored a handed-over path that is not an existing file"));
            continue;
        }
        paths.append(QDir::cleanPath(path));
    }
    return paths;
}

SingleInstance::Outcome SingleInstance::start(const QStringList &paths)
{
    sockaddr_un address;
    if (!KWSocketConnection::localAddress(m_path, address)) {
        KWLog(QStringLiteral("Cannot listen for later starts: the socket path is too long"));
        return Outcome::Failed;
    }
    // Two starts at once must not both become the first instance.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(3000))
        return Outcome::Failed;
    // The lock is held until start() returns, through both handing over and listening. Otherwise a
    // second start could also find nobody listening and remove the socket the first had just made.
    switch (handOver(paths)) {
    case HandOver::Taken:
        return Outcome::HandedOver;
    case HandOver::NobodyListening:
        return listen() ? Outcome::Listening : Outcome::Failed;
    case HandOver::NoAnswer:
        // An instance is there but slow or stuck: its socket is not ours to
        // take over.
        return Outcome::Failed;
    }
    return Outcome::Failed;
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList &paths)
{
    // A missing socket file gives ENOENT, and one that nobody listens on gives ECONNREFUSED; only
    // these two let start() go on to listen.
    const int descriptor = KWSocketConnection::connectLocal(m_path, AnswerTimeoutMs);
    if (descriptor == -ENOENT || descriptor == -ECONNREFUSED)
        return HandOver::NobodyListening;
    if (descriptor < 0)
        return HandOver::NoAnswer;
    // The running instance acknowledges once it has taken the request.
    const bool taken = sendAll(descriptor, encodeRequest(paths), AnswerTimeoutMs)
        && receiveByte(descriptor, AnswerTimeoutMs) == kAck;
    ::close(descriptor);
    return taken ? HandOver::Taken : HandOver::NoAnswer;
}

bool SingleInstance::listen()
{
    m_server = new KWSocketListener(this);
    connect(m_server, &KWSocketListener::connectionArrived, this, &SingleInstance::acceptConnection);
    if (m_server->listenLocal(m_path))
        return true;
    if (m_server->error() == EADDRINUSE) {
        // Nobody answered on it, so the socket file is left from an instance
        // that ended without removing it.
        QFile::remove(m_path);
        if (m_server->listenLocal(m_path))
            return true;
    }
    KWLog(QStringLiteral("Cannot listen for later starts: %1").arg(m_server->errorString()));
    return false;
}

void SingleInstance::acceptConnection(KWSocketConnection *connection)
{
    if (connection->peerUser() != ::geteuid()) {
        KWLog(QStringLiteral("Refused a connection from another user"));
        connection->abort();
        return;
    }
    QTimer::singleShot(RequestTimeoutMs, connection, [connection] { connection->abort(); });
    connect(connection, &KWSocketConnection::bytesArrived, this, [this, connection] { readRequest(connection); });
    // Bytes may have come in before the signal was connected, so what is already there is looked
    // at once.
    readRequest(connection);
}

void SingleInstance::readRequest(KWSocketConnection *connection)
{
    const QByteArray &received = connection->received();
    if (!connection->isOpen() || received.size() < 4)
        return;
    const quint32 length = qFromBigEndian<quint32>(received.constData());
    // Checked as soon as the length is known, so an oversized request is refused without waiting
    // for the rest.
    if (length > MaximumRequestSize) {
        KWLog(QStringLiteral("Refused an open request of %1 bytes").arg(length));
        connection->abort();
        return;
    }
    // With a length of 17, 21 bytes must be there; until then nothing is taken and the next
    // bytesArrived tries again.
    if (received.size() < qsizetype(length) + 4)
        return;
    connection->take(4);
    const std::optional<QStringList> paths = decodeRequest(connection->take(length));
    if (!paths) {
        KWLog(QStringLiteral("Refused a malformed open request"));
        connection->abort();
        return;
    }
    // Acknowledged before the signal is emitted, as its handlers may take long while the later
    // start waits for this byte.
    connection->write(QByteArray(1, kAck));
    connection->closeAfterWriting();
    emit openRequested(*paths);
}

} // namespace ledrin
