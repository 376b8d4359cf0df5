#pragma once

#include <QObject>
#include <QString>

#include <sys/types.h>

class KWSocketConnection;
class QSocketNotifier;

// Listens for stream connections on the thread that made it, without Qt's
// network library: on 127.0.0.1 (for a browser coming back to the
// application) or on a local socket file (for later starts of the
// application). Each connection accepted comes out as a KWSocketConnection
// owned by the listener; it ends when closed or when the listener goes.
class KWSocketListener : public QObject {
    Q_OBJECT
public:
    explicit KWSocketListener(QObject *parent = nullptr);
    ~KWSocketListener() override;

    // On 127.0.0.1 at `port`, or at one the system picks when 0.
    bool listenLoopback(quint16 port = 0);
    // On a local socket created at `path` that only this user may use. Fails
    // with EADDRINUSE when a file is there, and with ENAMETOOLONG when the
    // path does not fit a socket address.
    bool listenLocal(const QString &path);
    bool isListening() const { return m_descriptor >= 0; }
    // The loopback port listened on.
    quint16 port() const { return m_port; }
    // Why the last listen failed: an errno value, and in words.
    int error() const { return m_error; }
    QString errorString() const;
    // Stops listening and removes the local socket file it made; the
    // connections accepted go on.
    void close();

signals:
    void connectionArrived(KWSocketConnection *connection);

private:
    bool fail(int descriptor);
    void startAccepting(int descriptor);
    void acceptPending();

    int m_descriptor = -1;
    int m_error = 0;
    quint16 m_port = 0;
    QString m_path;
    dev_t m_pathDevice = 0;
    ino_t m_pathInode = 0;
    QSocketNotifier *m_accepting = nullptr;
};
