#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <sys/types.h>

class QSocketNotifier;
struct sockaddr_un;

// One connected stream socket, served on the thread that made it: what
// arrives is kept until taken, what is written goes out as the peer takes
// it. When the connection ends (the peer left, abort(), or everything
// written went out after closeAfterWriting()) it says closed() once and
// deletes itself later.
class KWSocketConnection : public QObject {
    Q_OBJECT
public:
    // Takes `descriptor`: connected and non-blocking.
    explicit KWSocketConnection(int descriptor, QObject *parent = nullptr);
    ~KWSocketConnection() override;

    bool isOpen() const { return m_descriptor >= 0 && !m_closing; }
    // What arrived and was not taken yet.
    const QByteArray &received() const { return m_received; }
    // Removes and answers the first `size` bytes received.
    QByteArray take(qsizetype size);
    // The user of the process at the other end, when the system tells it
    // (local sockets).
    std::optional<uid_t> peerUser() const;

    void write(const QByteArray &bytes);
    // Ends once everything written went out; nothing more is read.
    void closeAfterWriting();
    // Ends now; what was not sent yet is dropped.
    void abort();

    // Fills `address` with the local socket `path`; false when it does not
    // fit (a shortened path would name another file).
    static bool localAddress(const QString &path, sockaddr_un &address);
    // Connects to the local socket at `path`, waiting at most `timeoutMs`
    // for a busy listener to take the connection. Answers the descriptor
    // (non-blocking, closed on exec) or -errno.
    static int connectLocal(const QString &path, int timeoutMs);

signals:
    // New bytes are in received().
    void bytesArrived();
    void closed();

private:
    void readSome();
    void writeSome();
    void finish();

    int m_descriptor;
    QSocketNotifier *m_reading;
    QSocketNotifier *m_writing;
    QByteArray m_received;
    QByteArray m_unsent;
    bool m_closing = false;
};
