/*
 * Wraps a stream socket in two notifiers and two buffers, so neither reading nor writing holds up
 * the thread's event loop. Arriving bytes gather in m_received until take() removes them; outgoing
 * ones queue in m_unsent and leave through writeSome(). Every end that announces closed() goes
 * through finish(), which sets the descriptor to -1, the mark other methods test before touching
 * the socket. The static helpers build a local address and make a connected descriptor ready for
 * the constructor.
 */
#include "foundation/KWSocketConnection.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Read in bounded steps so a reader can refuse a flood before it is all in.
constexpr qsizetype ReadStep = 64 * 1024;

} // namespace

KWSocketConnection::KWSocketConnection(int descriptor, QObject *parent)
    : QObject(parent), m_descriptor(descriptor),
      m_reading(new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Read, this)),
      m_writing(new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Write, this))
{
    // A socket can nearly always be written to, so this notifier would fire without pause;
    // writeSome() enables it only while bytes wait.
    m_writing->setEnabled(false);
    connect(m_reading, &QSocketNotifier::activated, this, &KWSocketConnection::readSome);
    connect(m_writing, &QSocketNotifier::activated, this, &KWSocketConnection::writeSome);
}

// Deleting the object directly closes the socket without emitting closed(); after finish() the
// descriptor is -1 and is not closed twice.
KWSocketConnection::~KWSocketConnection()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QByteArray KWSocketConnection::take(qsizetype size)
{
    const QByteArray taken = m_received.left(size);
    m_received.remove(0, taken.size());
    return taken;
}

std::optional<uid_t> KWSocketConnection::peerUser() const
{
#ifdef SO_PEERCRED
    ucred cred{};
    socklen_t length = sizeof(cred);
    if (m_descriptor < 0 || ::getsockopt(m_descriptor, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return std::nullopt;
    return cred.uid;
#else
    return std::nullopt;
#endif
}

void KWSocketConnection::write(const QByteArray &bytes)
{
    if (!isOpen())
        return;
    // Appending first keeps the order when earlier bytes still wait. The send is tried at once, so
    // a broken connection can emit closed() before write() returns.
    m_unsent += bytes;
    writeSome();
}

void KWSocketConnection::closeAfterWriting()
{
    if (!isOpen())
        return;
    // From here isOpen() is false and later writes are dropped; writeSome() calls finish() when
    // the queue runs empty.
    m_closing = true;
    m_reading->setEnabled(false);
    if (m_unsent.isEmpty())
        finish();
}

void KWSocketConnection::abort()
{
    if (m_descriptor >= 0)
        finish();
}

void KWSocketConnection::readSome()
{
    QByteArray chunk(ReadStep, Qt::Uninitialized);
    const ssize_t got = ::recv(m_descriptor, chunk.data(), size_t(chunk.size()), 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (got <= 0) { // the peer left, or the connection broke
        finish();
        return;
    }
    // One step is read per activation; the notifier fires again while more is waiting, so 150 KiB
    // takes at least three rounds.
    m_received.append(chunk.constData(), got);
    emit bytesArrived();
}

void KWSocketConnection::writeSome()
{
    while (!m_unsent.isEmpty() && m_descriptor >= 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error here instead of a SIGPIPE, which by
        // default ends the process.
        const ssize_t sent = ::send(m_descriptor, m_unsent.constData(), size_t(m_unsent.size()), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writing->setEnabled(true);
            return;
        }
        if (sent < 0) {
            finish();
            return;
        }
        // A send may take only part: of 100 bytes with 60 taken, 40 stay for the next round.
        m_unsent.remove(0, sent);
    }
    m_writing->setEnabled(false);
    if (m_closing && m_descriptor >= 0)
        finish();
}

void KWSocketConnection::finish()
{
    // The notifiers stop before the close, since the system may give the same number to another
    // file. Callers make sure the descriptor is still open.
    m_reading->setEnabled(false);
    m_writing->setEnabled(false);
    ::close(m_descriptor);
    m_descriptor = -1;
    m_closing = true;
    m_unsent.clear();
    emit closed();
    // Deletion waits for the event loop because callers up the stack, such as a notifier's signal,
    // still use this object.
    deleteLater();
}

bool KWSocketConnection::localAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray encoded = QFile::encodeName(path);
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that memset provided: with a 108-byte
    // sun_path, 107 bytes fit and 108 do not.
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

int KWSocketConnection::connectLocal(const QString &path, int timeoutMs)
{
    sockaddr_un address;
    if (!localAddress(path, address))
        return -ENAMETOOLONG;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -errno;
    // A listener whose queue is full takes the connection when it gets to
    // it: wait for that, bounded, then go on without blocking.
    const QDeadlineTimer deadline(timeoutMs);
    int result;
    do {
        // At least 1 ms, because a zero timeout would mean waiting without limit. 2500 ms left
        // becomes 2 s and 500000 µs; a retry after a signal gets only what remains.
        const qint64 left = qMax<qint64>(1, deadline.remainingTime());
        timeval wait{time_t(left / 1000), suseconds_t(left % 1000 * 1000)};
        ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
        result = ::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR && !deadline.hasExpired());
    if (result != 0) {
        // On a local socket EAGAIN means the send timeout ran out while the listener's queue was
        // full.
        const int error = errno == EAGAIN ? ETIMEDOUT : errno;
        ::close(descriptor);
        return -error;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    return descriptor;
}
