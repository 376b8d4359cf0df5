/*
 * Opens a listening socket, either loopback or local, and turns each connection it accepts into a
 * KWSocketConnection. Both listen methods first call close(), so one listener serves one address
 * at a time, and a failed attempt leaves it not listening. On success they hand the descriptor to
 * startAccepting(), whose notifier drives acceptPending(); on failure fail() records errno and
 * closes the descriptor. For a local socket the file's device and inode are kept, so that close()
 * can recognise it.
 */
#include "foundation/KWSocketListener.h"

#include "foundation/KWSocketConnection.h"

#include <QFile>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Connections that may wait for acceptPending(); on a local socket, further ones wait in connect,
// which connectLocal() bounds with its timeout.
constexpr int Backlog = 50;

} // namespace

KWSocketListener::KWSocketListener(QObject *parent) : QObject(parent)
{
}

// Accepted connections still alive are children, so QObject deletes them after this, without their
// closed() signal.
KWSocketListener::~KWSocketListener()
{
    close();
}

bool KWSocketListener::listenLoopback(quint16 port)
{
    close();
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return fail(-1);
    // A configured port is free again at once after an earlier sign-in.
    const int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(descriptor, Backlog) != 0)
        return fail(descriptor);
    // Reads back the address actually bound, so that port 0 turns into the number the system
    // picked.
    socklen_t length = sizeof(address);
    if (::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return fail(descriptor);
    m_port = ntohs(address.sin_port);
    startAccepting(descriptor);
    return true;
}

bool KWSocketListener::listenLocal(const QString &path)
{
    close();
    sockaddr_un address;
    if (!KWSocketConnection::localAddress(path, address)) {
        m_error = ENAMETOOLONG;
        return false;
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return fail(-1);
    // The socket file is born closed to others: no moment in which another
    // user could connect.
    const mode_t previous = ::umask(077);
    // The mask holds for the whole process, so it spans only the bind. It cuts the mode to 0700 at
    // most, and the chmod below then sets 0600.
    const int bound = ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0) {
        // A failed bind made no file, so whatever is at the path is left alone; the later failure
        // path does unlink, because by then the file is ours.
        errno = bindError;
        return fail(descriptor);
    }
    ::chmod(address.sun_path, 0600);
    struct stat made{};
    if (::listen(descriptor, Backlog) != 0 || ::stat(address.sun_path, &made) != 0) {
        // Saved because unlink may overwrite errno, which fail() reads.
        const int error = errno;
        ::unlink(address.sun_path);
        errno = error;
        return fail(descriptor);
    }
    // Set only once listening works, so close() has no file to look for after a failed attempt.
    m_path = path;
    m_pathDevice = made.st_dev;
    m_pathInode = made.st_ino;
    startAccepting(descriptor);
    return true;
}

QString KWSocketListener::errorString() const
{
    return QString::fromLocal8Bit(std::strerror(m_error));
}

// May be called repeatedly: each part is reset once released. The notifier goes before the
// descriptor it watches.
void KWSocketListener::close()
{
    delete m_accepting;
    m_accepting = nullptr;
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_port = 0;
    if (!m_path.isEmpty()) {
        // Only our own socket: another may have replaced it meanwhile.
        const QByteArray path = QFile::encodeName(m_path);
        struct stat there{};
        // lstat looks at the entry itself, so a symbolic link put at the path does not match even
        // if it leads to our socket.
        if (::lstat(path.constData(), &there) == 0 && there.st_dev == m_pathDevice && there.st_ino == m_pathInode)
            ::unlink(path.constData());
        m_path.clear();
    }
}

bool KWSocketListener::fail(int descriptor)
{
    // Read before the close below, which could change errno; callers must not let another call
    // come between the failure and this one.
    m_error = errno;
    if (descriptor >= 0)
        ::close(descriptor);
    return false;
}

void KWSocketListener::startAccepting(int descriptor)
{
    m_error = 0;
    m_descriptor = descriptor;
    m_accepting = new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &KWSocketListener::acceptPending);
}

void KWSocketListener::acceptPending()
{
    // Takes all waiting connections, until the non-blocking accept finds none. The descriptor is
    // tested each round because a receiver of connectionArrived() may call close().
    while (m_descriptor >= 0) {
        // The flags are given here because on Linux an accepted socket does not inherit them from
        // the listener, and KWSocketConnection needs a non-blocking one.
        const int connected = ::accept4(m_descriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connected < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // none left, or out of descriptors for now
        }
        emit connectionArrived(new KWSocketConnection(connected, this));
    }
}
