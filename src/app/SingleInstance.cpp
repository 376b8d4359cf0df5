#include "app/SingleInstance.h"

#include "foundation/KWLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kMagic = QByteArrayLiteral("LEDRIN-OPEN 1\n");
const char kAck = '\x06';

// Only a process of this user may hand over files.
bool peerIsSameUser(const QLocalSocket *socket)
{
#ifdef SO_PEERCRED
    ucred cred{};
    socklen_t length = sizeof(cred);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == ::geteuid();
#else
    Q_UNUSED(socket);
    return true; // the socket lives in the user's private folder
#endif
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
    entries.removeLast(); // after the last terminator
    if (entries.size() > MaximumPathCount)
        return std::nullopt;
    QStringList paths;
    for (const QByteArray &entry : entries) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString path = decoder.decode(entry);
        const QFileInfo info(path);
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
    // Two starts at once must not both become the first instance.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(3000))
        return Outcome::Failed;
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
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(AnswerTimeoutMs)) {
        const auto error = socket.error();
        return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
                   ? HandOver::NobodyListening
                   : HandOver::NoAnswer;
    }
    socket.write(encodeRequest(paths));
    if (!socket.waitForBytesWritten(AnswerTimeoutMs))
        return HandOver::NoAnswer;
    // The running instance acknowledges once it has taken the request.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(AnswerTimeoutMs))
            return HandOver::NoAnswer;
    }
    const bool taken = socket.read(1) == QByteArray(1, kAck);
    socket.disconnectFromServer();
    return taken ? HandOver::Taken : HandOver::NoAnswer;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    if (m_server->listen(m_path))
        return true;
    // Nobody answered on it, so the socket file is left from an instance
    // that ended without removing it.
    QLocalServer::removeServer(m_path);
    if (m_server->listen(m_path))
        return true;
    KWLog(QStringLiteral("Cannot listen for later starts: %1").arg(m_server->errorString()));
    return false;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            KWLog(QStringLiteral("Refused a connection from another user"));
            socket->abort();
            continue;
        }
        socket->setReadBufferSize(MaximumRequestSize + 4);
        QTimer::singleShot(RequestTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    if (socket->property("rzDone").toBool() || socket->bytesAvailable() < 4)
        return;
    const QByteArray header = socket->peek(4);
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    if (length > MaximumRequestSize) {
        KWLog(QStringLiteral("Refused an open request of %1 bytes").arg(length));
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(length) + 4)
        return;
    socket->read(4);
    const std::optional<QStringList> paths = decodeRequest(socket->read(length));
    socket->setProperty("rzDone", true);
    if (!paths) {
        KWLog(QStringLiteral("Refused a malformed open request"));
        socket->abort();
        return;
    }
    socket->write(QByteArray(1, kAck));
    socket->flush();
    emit openRequested(*paths);
}
