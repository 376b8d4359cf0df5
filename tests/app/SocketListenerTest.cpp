/*
 * Drives the listener and its connections over real sockets, on the loopback interface and on
 * local socket paths. The listener hands each accepted peer to connectionArrived as a connection
 * object; a handler hooks up bytesArrived and closed there, takes what has been received and
 * writes the answer. The tests poll with waitUntil until the expected state shows, since
 * accepting, reading and closing happen over several turns. Served connections are held in
 * QPointers where a test checks that they delete themselves.
 */
#include "foundation/KWSocketConnection.h"
#include "foundation/KWSocketListener.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <QFile>
#include <QPointer>
#include <QTcpSocket>

#include <cerrno>
#include <sys/un.h>
#include <unistd.h>

// A loopback peer that sends its question in pieces gets a long answer whole,
// then the end of the connection.
TEST(SocketListener, LoopbackConnectionsReadInPiecesAndAnswerWholeBeforeClosing)
{
    // Port 0 lets the system pick a free port, so the real number has to be read back from the
    // listener before a peer can connect.
    KWSocketListener listener;
    ASSERT_TRUE(listener.listenLoopback(0)) << qPrintable(listener.errorString());
    ASSERT_GT(listener.port(), 0);
    QPointer<KWSocketConnection> served;
    bool closed = false;
    // Larger than a socket's send buffer, so it goes out over several turns.
    const QByteArray answer = QByteArray(4 * 1024 * 1024, 'a') + "end";
    QObject::connect(&listener, &KWSocketListener::connectionArrived, [&](KWSocketConnection *connection) {
        served = connection;
        QObject::connect(connection, &KWSocketConnection::closed, [&] { closed = true; });
        QObject::connect(connection, &KWSocketConnection::bytesArrived, [&, connection] {
            // Returning without taking anything leaves the bytes in the connection, so received()
            // grows from "GET /ba" to the full line.
            if (!connection->received().contains('\n'))
                return;
            // The newline stands at index 10, so 11 bytes are taken, carriage return and newline
            // included.
            EXPECT_EQ(connection->take(connection->received().indexOf('\n') + 1), QByteArray("GET /back\r\n"));
            connection->write(answer);
            connection->closeAfterWriting();
        });
    });

    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), listener.port());
    ASSERT_TRUE(peer.waitForConnected(ledrintest::hangBoundMs));
    peer.write("GET /ba");
    peer.flush();
    // The second piece waits until the first has been seen alone; sent together, both could arrive
    // in one read.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return served && served->received() == "GET /ba"; }));
    peer.write("ck\r\n");
    QByteArray got;
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        got += peer.readAll();
        return peer.state() == QAbstractSocket::UnconnectedState;
    }));
    got += peer.readAll();
    EXPECT_EQ(got.size(), answer.size());
    // Compared as a bool, so that a mismatch does not print four megabytes.
    EXPECT_TRUE(got == answer);
    EXPECT_TRUE(closed);
    // The connection goes away by itself.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return served.isNull(); }));
}

TEST(SocketListener, APeerThatLeavesEndsItsConnectionAndClosingTheListenerRefusesNewOnes)
{
    KWSocketListener listener;
    ASSERT_TRUE(listener.listenLoopback(0));
    const quint16 port = listener.port();
    QList<QPointer<KWSocketConnection>> served;
    QObject::connect(&listener, &KWSocketListener::connectionArrived,
                     [&](KWSocketConnection *connection) { served << connection; });
    {
        QTcpSocket peer;
        peer.connectToHost(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(peer.waitForConnected(ledrintest::hangBoundMs));
        // Without this wait the peer could leave before the listener has handed out its
        // connection.
        ASSERT_TRUE(ledrintest::waitUntil([&] { return served.size() == 1; }));
        peer.abort();
    }
    EXPECT_TRUE(ledrintest::waitUntil([&] { return served[0].isNull(); }));

    listener.close();
    EXPECT_FALSE(listener.isListening());
    QTcpSocket late;
    late.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_FALSE(late.waitForConnected(ledrintest::hangBoundMs));
    EXPECT_EQ(served.size(), 1);
}

TEST(SocketListener, LocalSocketsFailOnATakenOrTooLongPathAndRemoveOnlyTheirOwnFile)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("listen"));
    const QString path = dir + QStringLiteral("/s");
    KWSocketListener listener;
    ASSERT_TRUE(listener.listenLocal(path)) << qPrintable(listener.errorString());
    EXPECT_TRUE(QFile::exists(path));

    KWSocketListener second;
    EXPECT_FALSE(second.listenLocal(path));
    EXPECT_EQ(second.error(), EADDRINUSE);
    // The file name alone is as long as sun_path, so the whole path is too long whatever the
    // folder is called.
    EXPECT_FALSE(second.listenLocal(dir + QLatin1Char('/') + QString(sizeof(sockaddr_un::sun_path), QLatin1Char('x'))));
    EXPECT_EQ(second.error(), ENAMETOOLONG);

    listener.close();
    EXPECT_FALSE(QFile::exists(path));

    // A file put in its place meanwhile is not ours to remove.
    ASSERT_TRUE(listener.listenLocal(path));
    // The path now names a plain file with the same name as the socket, so going by the name alone
    // would delete it.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(ledrintest::writeFile(path, "other"));
    listener.close();
    EXPECT_TRUE(QFile::exists(path));
}

TEST(SocketListener, LocalConnectionsTellThePeersUser)
{
    const QString path = ledrintest::makeTempDir(QStringLiteral("listen")) + QStringLiteral("/s");
    KWSocketListener listener;
    ASSERT_TRUE(listener.listenLocal(path));
    std::optional<uid_t> peer;
    QObject::connect(&listener, &KWSocketListener::connectionArrived,
                     [&](KWSocketConnection *connection) { peer = connection->peerUser(); });
    // The result is a descriptor the caller has to close, or a negative errno value, as the
    // failing call at the end shows.
    const int descriptor = KWSocketConnection::connectLocal(path, ledrintest::hangBoundMs);
    ASSERT_GE(descriptor, 0);
    EXPECT_TRUE(ledrintest::waitUntil([&] { return peer.has_value(); }));
    // Both ends belong to this process, so the peer's user is our own effective user.
    EXPECT_EQ(peer, ::geteuid());
    ::close(descriptor);
    EXPECT_EQ(KWSocketConnection::connectLocal(path + QStringLiteral("x"), ledrintest::hangBoundMs), -ENOENT);
}
