/*
 * Tests how a later start of the program hands its files to the one already running, over a local
 * socket. A request is a four-byte big-endian length followed by a payload of zero-terminated
 * paths; the first instance checks it, emits openRequested and answers with one byte. Since
 * start() blocks while handing over, a later start runs in a second thread while the main thread
 * keeps its event loop turning in waitUntil(). Sockets live in new temporary folders, so the tests
 * do not meet each other.
 */
#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"
#include "AppTestSupport.h"
#include "foundation/KWSocketConnection.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <atomic>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using ledrin::SingleInstance;

namespace {

// Cuts off the four length bytes, because decodeRequest() takes the payload alone.
QByteArray payloadOf(const QStringList &paths)
{
    return SingleInstance::encodeRequest(paths).mid(4);
}

// The folder is declared first because both files are created in it. They stay empty, since only
// their existence matters; the blank in one name shows that paths are not split at spaces.
struct Files {
    QString dir = ledrintest::makeTempDir(QStringLiteral("handover"));
    QString a = make(QStringLiteral("a.pdf"));
    QString b = make(QStringLiteral("b b.pdf"));

    QString make(const QString &name) const
    {
        QFile f(dir + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    }
};

// Only the folder exists; nothing is at the returned path until a test or an instance puts
// something there.
QString newSocketPath()
{
    return ledrintest::makeTempDir(QStringLiteral("rt")) + QStringLiteral("/instance");
}

// The first instance, listening at a new socket, with the requests it took.
struct FirstInstance {
    // Order matters: the instance needs the path, and start() runs as the third member is
    // initialised, before the signal is connected. A test checks listening before it relies on the
    // rest.
    QString socket = newSocketPath();
    SingleInstance instance{socket};
    bool listening = instance.start({}) == SingleInstance::Outcome::Listening;
    QList<QStringList> received;

    FirstInstance()
    {
        QObject::connect(&instance, &SingleInstance::openRequested, [this](const QStringList &p) { received << p; });
    }
};

// A later start in its own thread, as another process would be: its
// blocking hand-over must not stop the first instance's event loop.
SingleInstance::Outcome startElsewhere(const QString &socket, const QStringList &paths, std::atomic<bool> &done)
{
    SingleInstance::Outcome outcome = SingleInstance::Outcome::Failed;
    std::thread t([&] {
        // Built inside the thread, so that the Qt objects it makes belong to the thread that uses
        // them.
        SingleInstance later(socket);
        outcome = later.start(paths);
        done = true;
    });
    ledrintest::waitUntil([&] { return done.load(); });
    // The outcome is a plain variable written by the other thread; it may be read only after the
    // join.
    t.join();
    return outcome;
}

} // namespace

TEST(SingleInstance, ReceivedRequestsPassOnlyExistingAbsoluteFiles)
{
    const Files files;
    const QString relative = QStringLiteral("a.pdf");
    struct Row {
        const char *what;
        QByteArray payload;
        std::optional<QStringList> expected;
    };
    // Begins with a valid path, so the case fails on size alone and a good start does not save it.
    QByteArray oversize = payloadOf({files.a});
    oversize.append(QByteArray(SingleInstance::MaximumRequestSize, 'x')).append('\0');
    QStringList tooMany;
    // The <= adds one path more than the limit allows.
    for (int i = 0; i <= SingleInstance::MaximumPathCount; ++i)
        tooMany << files.a;
    // Two kinds of failure are kept apart. Broken framing, a wrong opening or too much data
    // refuses the whole request with nullopt, while a single unusable path is dropped and the
    // others stay. An empty list is a valid request, so it must not turn into nullopt.
    const Row rows[] = {
        {"valid", payloadOf({files.a, files.b}), QStringList{files.a, files.b}},
        {"none: a plain second start", payloadOf({}), QStringList{}},
        {"missing, relative and folder dropped",
         payloadOf({files.dir + QStringLiteral("/gone.pdf"), relative, files.dir, files.b}), QStringList{files.b}},
        {"uncleaned path", payloadOf({files.dir + QStringLiteral("/./a.pdf")}), QStringList{files.a}},
        {"bad magic", QByteArray("OPEN ME\n") + files.a.toUtf8() + '\0', std::nullopt},
        {"unterminated entry", payloadOf({}) + files.a.toUtf8(), std::nullopt},
        {"invalid UTF-8 entry", payloadOf({}) + QByteArray("/tmp/\xff\xfe.pdf") + '\0', QStringList{}},
        {"oversize", oversize, std::nullopt},
        {"too many paths", payloadOf(tooMany), std::nullopt},
    };
    for (const Row &r : rows) {
        // Holds back what the refused requests print to stderr.
        apptest::StderrCapture quiet;
        EXPECT_EQ(SingleInstance::decodeRequest(r.payload), r.expected) << r.what;
    }
}

TEST(SingleInstance, LaterStartHandsItsFilesToTheFirst)
{
    const Files files;
    FirstInstance first;
    ASSERT_TRUE(first.listening);

    std::atomic<bool> done{false};
    apptest::StderrCapture quiet;
    EXPECT_EQ(startElsewhere(first.socket, {files.a, files.dir + QStringLiteral("/gone.pdf"), files.b}, done),
              SingleInstance::Outcome::HandedOver);
    // Must be reset: with the flag still true the wait would end at once, and join() would then
    // block the event loop that the second hand-over needs.
    done = false;
    EXPECT_EQ(startElsewhere(first.socket, {}, done), SingleInstance::Outcome::HandedOver);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return first.received.size() == 2; }));
    // The missing file in the middle is gone and the order of the other two is kept.
    EXPECT_EQ(first.received[0], (QStringList{files.a, files.b}));
    EXPECT_EQ(first.received[1], QStringList{});
}

TEST(SingleInstance, OversizeOrSilentConnectionsAreDropped)
{
    const QString socket = newSocketPath();
    SingleInstance first(socket);
    ASSERT_EQ(first.start({}), SingleInstance::Outcome::Listening);
    int received = 0;
    QObject::connect(&first, &SingleInstance::openRequested, [&](const QStringList &) { ++received; });

    std::atomic<bool> oversizeClosed{false};
    std::thread t([&] {
        QLocalSocket s;
        s.connectToServer(socket);
        if (!s.waitForConnected(ledrintest::hangBoundMs))
            return;
        QByteArray header(4, '\0');
        // Announces one byte more than the limit and sends no payload, so the instance has to give
        // up on the length alone.
        qToBigEndian<quint32>(quint32(SingleInstance::MaximumRequestSize + 1), header.data());
        s.write(header);
        s.waitForBytesWritten(ledrintest::hangBoundMs);
        // waitForReadyRead() also returns false when time runs out; the state tells that apart
        // from a connection closed by the other side.
        oversizeClosed = !s.waitForReadyRead(ledrintest::hangBoundMs) && s.state() == QLocalSocket::UnconnectedState;
    });
    apptest::StderrCapture quiet;
    ledrintest::waitUntil([&] { return oversizeClosed.load(); });
    t.join();
    EXPECT_TRUE(oversizeClosed);
    EXPECT_EQ(received, 0);
}

TEST(SingleInstance, LeftoverSocketFileDoesNotKeepTheFirstStartFromListening)
{
    const QString socket = newSocketPath();
    QFile leftover(socket);
    // An ordinary file, not a socket, is in the way here; no one can be reached through it, so the
    // first start replaces it.
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    SingleInstance first(socket);
    EXPECT_EQ(first.start({}), SingleInstance::Outcome::Listening);
    EXPECT_TRUE(first.isListening());
}

TEST(SingleInstance, AnInstanceThatHangsUpKeepsItsSocketAndTheLaterStartRunsAlone)
{
    const QString socket = newSocketPath();
    // Something already listens there but takes no request (a busy or odd
    // instance): its socket is not taken over.
    QLocalServer busy;
    ASSERT_TRUE(busy.listen(socket));
    // Each connection is accepted and cut off at once, so the later start does connect but gets no
    // answer to its request.
    QObject::connect(&busy, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *s = busy.nextPendingConnection())
            s->abort();
    });
    std::atomic<bool> done{false};
    EXPECT_EQ(startElsewhere(socket, {}, done), SingleInstance::Outcome::Failed);
    EXPECT_TRUE(busy.isListening());
    // Had the later start cleared the path in order to listen itself, the other server would still
    // run but could no longer be reached.
    EXPECT_TRUE(QFile::exists(socket));
}

TEST(SingleInstance, ARequestArrivingInPiecesIsTakenWhenComplete)
{
    const Files files;
    FirstInstance first;
    ASSERT_TRUE(first.listening);

    const QByteArray request = SingleInstance::encodeRequest({files.a});
    QLocalSocket later;
    later.connectToServer(first.socket);
    ASSERT_TRUE(later.waitForConnected(ledrintest::hangBoundMs));
    // Half the length, then the rest of the header and half the paths, then
    // the end: each piece is in before the next is sent.
    const qsizetype cuts[] = {2, 4 + (request.size() - 4) / 2, request.size()};
    qsizetype sent = 0;
    for (const qsizetype cut : cuts) {
        later.write(request.mid(sent, cut - sent));
        later.flush();
        sent = cut;
        // The last piece completes the request, so what is awaited then is the answer, not a byte
        // count.
        if (cut == request.size())
            break;
        // Waits until the instance holds exactly the bytes sent so far. Without this the pieces
        // could arrive as one and the test would prove nothing.
        ASSERT_TRUE(ledrintest::waitUntil([&] {
            const auto *connection = first.instance.findChild<KWSocketConnection *>();
            return connection && connection->received().size() == cut;
        })) << cut;
        EXPECT_TRUE(first.received.isEmpty());
    }
    ASSERT_TRUE(ledrintest::waitUntil([&] { return later.bytesAvailable() > 0; }));
    // The answer is the single byte 0x06, the ASCII acknowledge character.
    EXPECT_EQ(later.read(1), QByteArray(1, '\x06'));
    EXPECT_EQ(first.received, QList<QStringList>{QStringList{files.a}});
}

TEST(SingleInstance, APeerThatNeverWritesDoesNotKeepLaterStartsWaiting)
{
    const Files files;
    FirstInstance first;
    ASSERT_TRUE(first.listening);

    QLocalSocket silent;
    silent.connectToServer(first.socket);
    ASSERT_TRUE(silent.waitForConnected(ledrintest::hangBoundMs));
    // The silent peer must have been accepted before the later start begins, or it might not be in
    // the way at all.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return first.instance.findChild<KWSocketConnection *>() != nullptr; }));

    std::atomic<bool> done{false};
    EXPECT_EQ(startElsewhere(first.socket, {files.b}, done), SingleInstance::Outcome::HandedOver);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return first.received.size() == 1; }));
    EXPECT_EQ(first.received[0], QStringList{files.b});
    // The silent one is dropped once its time is up.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; }));
}

TEST(SingleInstance, TheSocketOfAKilledInstanceIsReplacedByOneOnlyThisUserMayUse)
{
    const Files files;
    const QString socket = newSocketPath();
    {
        // A socket file with nobody behind it, as a killed instance leaves.
        sockaddr_un address;
        ASSERT_TRUE(KWSocketConnection::localAddress(socket, address));
        // Closing a bound Unix socket does not remove its file, so a path is left behind that
        // refuses connections.
        const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(dead, 1), 0);
        ::close(dead);
    }
    SingleInstance first(socket);
    ASSERT_EQ(first.start({}), SingleInstance::Outcome::Listening);
    struct stat made{};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &made), 0);
    EXPECT_TRUE(S_ISSOCK(made.st_mode));
    // 077 selects the rights of group and others: mode 0700 passes, while 0755 would leave 055.
    EXPECT_EQ(made.st_mode & 077, 0u);

    int requests = 0;
    QObject::connect(&first, &SingleInstance::openRequested, [&](const QStringList &) { ++requests; });
    std::atomic<bool> done{false};
    // Shows that the new socket really works and does not merely exist.
    EXPECT_EQ(startElsewhere(socket, {files.a}, done), SingleInstance::Outcome::HandedOver);
    EXPECT_TRUE(ledrintest::waitUntil([&] { return requests == 1; }));
}

TEST(SingleInstance, ASocketPathTooLongForAnAddressFailsInsteadOfBeingShortened)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("rt"));
    // The file name alone has as many characters as the address field has room for, so with the
    // folder in front the path cannot fit.
    const QString socket = dir + QLatin1Char('/') + QString(sizeof(sockaddr_un::sun_path), QLatin1Char('n'));
    SingleInstance first(socket);
    apptest::StderrCapture quiet;
    EXPECT_EQ(first.start({}), SingleInstance::Outcome::Failed);
    EXPECT_FALSE(first.isListening());
    // A shortened path would leave a socket under some other name in this folder. QDir::System is
    // needed because sockets are not listed as ordinary files.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}
