#include "foundation/KWModuleLoader.h"
#include "foundation/KWNetworkAccess.h"
#include "foundation/KWNetworkReachability.h"
#include "foundation/KWNetworkReply.h"
#include "support/LoopbackHttp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QProcess>

using ledrintest::waitUntil;

namespace {

// Answers by path: /echo repeats the request, /status/N answers N, /moved
// redirects to /echo, /trickle sends part of a body and stops, /silent
// never answers.
class EchoServer {
public:
    // The callback captures `this`, so the server object has to stay where it was built for as
    // long as its sockets can deliver bytes.
    EchoServer()
    {
        ledrintest::serveLoopback(m_server, m_pending, [this](QTcpSocket *socket, QByteArray &bytes) {
            // One read can hold more than one request, or only part of one. The loop answers until
            // takeHttpRequest yields nothing, and what is left in `bytes` waits for the next read.
            while (const auto request = ledrintest::takeHttpRequest(bytes))
                answer(socket, *request);
        });
    }

    QUrl url(const QString &path) const
    {
        // The path goes in last: a percent sign in it is then not taken for a place marker by a
        // later arg().
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // Request targets in order of arrival, the unanswered ones included.
    QList<QByteArray> targets;

private:
    void answer(QTcpSocket *socket, const ledrintest::HttpRequest &request)
    {
        // Noted before any answer is chosen, so a test can wait for /silent to arrive although
        // nothing is ever written back.
        targets.append(request.target);
        // Content-Length is worked out from the body, which lets the client see the end of the
        // answer while the connection stays open.
        const auto reply = [socket](const QByteArray &statusLine, const QByteArray &headers, const QByteArray &body) {
            socket->write("HTTP/1.1 " + statusLine + "\r\n" + headers + "Content-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        };
        if (request.target == "/echo") {
            // The body is method, content type, user agent, x-extra and request body joined by
            // '|'. The POST case below comes back as
            // "POST|application/x-www-form-urlencoded|Poster|one|a=1&b=2"; a header that was not
            // sent leaves its place empty.
            reply("200 Echoed", "X-Echo: yes\r\nContent-Type: text/plain\r\n",
                  request.method + '|' + request.headers.value("content-type") + '|'
                      + request.headers.value("user-agent") + '|' + request.headers.value("x-extra") + '|'
                      + request.body);
        } else if (request.target.startsWith("/status/")) {
            // Eight characters are "/status/", so "/status/404" gives the status line "404 Told
            // So".
            reply(request.target.mid(8) + " Told So", {}, "why");
        } else if (request.target == "/moved") {
            reply("302 Found", "Location: /echo\r\n", {});
        } else if (request.target == "/trickle") {
            // Five bytes of the promised 100000: the client gets something to read, but the
            // transfer cannot complete.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfirst");
        }
    }

    QTcpServer m_server;
    QMap<QTcpSocket *, QByteArray> m_pending;
};

// A reply's signals as they came.
struct Seen {
    // The handlers write into this object through `this`, so it must not be copied, moved or
    // destroyed while the reply can still signal. The finished handler also hands the reply to
    // deleteLater: after a wait on `finished`, use the reply only through a QPointer.
    explicit Seen(KWNetworkReply *reply)
    {
        QObject::connect(reply, &KWNetworkReply::finished, reply, [this, reply] {
            ++finished;
            body += reply->readAll();
            reply->deleteLater();
        });
        QObject::connect(reply, &KWNetworkReply::uploadProgress, reply, [this](qint64 sent, qint64) { uploaded = std::max(uploaded, sent); });
        QObject::connect(reply, &KWNetworkReply::downloadProgress, reply,
                         [this](qint64 received, qint64) { downloaded = received; });
        QObject::connect(reply, &KWNetworkReply::redirected, reply, [this](const QUrl &to) { redirects.append(to); });
    }
    int finished = 0;
    QByteArray body;
    qint64 uploaded = 0; // the most (Qt ends with 0 of 0)
    qint64 downloaded = 0;
    QList<QUrl> redirects;
};

} // namespace

// First in this program: nothing before has sent a request.
TEST(NetworkAccess, LoadsTheModuleOnTheFirstRequestOnly)
{
    const QString module = QStringLiteral("network");
    ASSERT_FALSE(KWModuleLoader::isLoaded(module));
    EchoServer server;
    KWNetworkAccess access;
    KWNetworkRequest request(server.url(QStringLiteral("/echo")));
    EXPECT_FALSE(KWModuleLoader::isLoaded(module));
    KWNetworkReply *reply = access.get(request);
    // Checked with no event loop run since get(), so the load has to happen inside that call.
    EXPECT_TRUE(KWModuleLoader::isLoaded(module));
    Seen seen(reply);
    ASSERT_TRUE(waitUntil([&] { return seen.finished == 1; }));
    EXPECT_TRUE(seen.body.startsWith("GET|"));
}

TEST(NetworkAccess, SendsVerbsHeadersAndBodies)
{
    struct Case {
        // An empty type, agent or extra means that header is not set on the request.
        QByteArray verb, type, agent, extra, body;
    };
    const Case cases[] = {
        {"GET", {}, "Ledrin/1", {}, {}},
        {"POST", "application/x-www-form-urlencoded", "Poster", "one", "a=1&b=2"},
        {"PUT", "text/plain; charset=UTF-8", "Agent", {}, "<BlockList/>"},
        {"PATCH", "application/json", "Other", "two", "{}"},
    };
    EchoServer server;
    KWNetworkAccess access;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.verb.constData());
        KWNetworkRequest request(server.url(QStringLiteral("/echo")));
        if (!c.type.isEmpty()) {
            request.setContentType(c.type);
            request.setContentLength(c.body.size());
        }
        if (!c.agent.isEmpty())
            request.setUserAgent(c.agent);
        if (!c.extra.isEmpty())
            request.setRawHeader("X-Extra", c.extra);
        // Seen deletes the reply once it has finished, so a plain pointer would dangle by the end
        // of the round.
        QPointer<KWNetworkReply> reply = access.send(c.verb, request, c.body);
        int status = 0;
        QString reason;
        QByteArray echoHeader;
        // This connection has no context object and writes to locals of the loop body. It ends
        // only with the reply, which is why the round waits below until the reply is gone.
        QObject::connect(reply, &KWNetworkReply::finished, [&, r = reply.data()] {
            status = r->httpStatus();
            reason = r->reasonPhrase();
            // The server wrote "X-Echo"; the lookup in lower case shows that header names match in
            // any case.
            echoHeader = r->rawHeader("x-echo");
            EXPECT_EQ(r->error(), KWNetworkReply::NoError);
        });
        Seen seen(reply);
        ASSERT_TRUE(waitUntil([&] { return seen.finished == 1; }));
        EXPECT_EQ(seen.body, c.verb + '|' + c.type + '|' + c.agent + '|' + c.extra + '|' + c.body);
        EXPECT_EQ(status, 200);
        EXPECT_EQ(reason, QStringLiteral("Echoed"));
        EXPECT_EQ(echoHeader, "yes");
        ASSERT_TRUE(waitUntil([&] { return reply.isNull(); })); // deleteLater after finished
    }
}

TEST(NetworkAccess, AnErrorStatusKeepsItsAnswer)
{
    EchoServer server;
    KWNetworkAccess access;
    for (const auto &[status, error] : {std::pair{404, KWNetworkReply::ContentError},
                                        std::pair{400, KWNetworkReply::ContentError},
                                        std::pair{503, KWNetworkReply::ServerError}}) {
        SCOPED_TRACE(status);
        KWNetworkReply *reply = access.get(KWNetworkRequest(server.url(QStringLiteral("/status/%1").arg(status))));
        bool done = false;
        // Structured bindings cannot be captured by name in C++17, hence the copies `status =
        // status` and `error = error`.
        QObject::connect(reply, &KWNetworkReply::finished, reply, [&, reply, status = status, error = error] {
            done = true;
            EXPECT_TRUE(reply->isFinished());
            EXPECT_EQ(reply->error(), error);
            EXPECT_TRUE(KWNetworkReply::isStatusError(reply->error()));
            EXPECT_EQ(reply->httpStatus(), status);
            EXPECT_EQ(reply->reasonPhrase(), QStringLiteral("Told So"));
            EXPECT_EQ(reply->readAll(), "why");
            reply->deleteLater();
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
}

TEST(NetworkAccess, AVerifiedRedirectIsFollowedOnlyWhenAllowed)
{
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        EchoServer server;
        KWNetworkAccess access;
        KWNetworkRequest request(server.url(QStringLiteral("/moved")));
        request.setRedirectPolicy(KWNetworkRequest::RedirectPolicy::UserVerified);
        KWNetworkReply *reply = access.get(request);
        // Starts as a value neither branch expects, so a handler that never ran cannot pass for a
        // result.
        KWNetworkReply::Error error = KWNetworkReply::OtherError;
        QObject::connect(reply, &KWNetworkReply::redirected, reply, [reply, allow] {
            if (allow)
                reply->followRedirect();
            else
                reply->abort();
        });
        QObject::connect(reply, &KWNetworkReply::finished, reply, [&error, reply] { error = reply->error(); });
        Seen seen(reply);
        ASSERT_TRUE(waitUntil([&] { return seen.finished == 1; }));
        // The server sends the relative "/echo"; the signal carries it resolved against the
        // request's address, with scheme, host and port.
        EXPECT_EQ(seen.redirects, QList<QUrl>{server.url(QStringLiteral("/echo"))});
        if (allow) {
            EXPECT_EQ(error, KWNetworkReply::NoError);
            EXPECT_TRUE(seen.body.startsWith("GET|"));
            EXPECT_EQ(server.targets, (QList<QByteArray>{"/moved", "/echo"}));
        } else {
            EXPECT_EQ(error, KWNetworkReply::Cancelled);
            EXPECT_EQ(server.targets, QList<QByteArray>{"/moved"});
        }
    }
}

TEST(NetworkAccess, AbortFromReadyReadFinishesOnceAsCancelled)
{
    EchoServer server;
    KWNetworkAccess access;
    KWNetworkReply *reply = access.get(KWNetworkRequest(server.url(QStringLiteral("/trickle"))));
    // Tells when the deletion scheduled by Seen has happened.
    const QPointer<KWNetworkReply> gone = reply;
    KWNetworkReply::Error error = KWNetworkReply::NoError;
    QObject::connect(reply, &KWNetworkReply::readyRead, reply, [reply] { reply->abort(); });
    QObject::connect(reply, &KWNetworkReply::finished, reply, [&error, reply] {
        error = reply->error();
        EXPECT_FALSE(reply->errorString().isEmpty());
    });
    Seen seen(reply);
    // Waits for more than zero, not for exactly one: a second finished signal then shows up in the
    // count below and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return seen.finished > 0; }));
    EXPECT_EQ(error, KWNetworkReply::Cancelled);
    // Nothing more comes.
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    // With the reply deleted no further signal can arrive, so the count is final.
    EXPECT_EQ(seen.finished, 1);
}

TEST(NetworkAccess, TransportFailuresHaveTheirOwnCodes)
{
    EchoServer server;
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Once the probe is closed nothing listens there, and
    // a connection to it is refused.
    probe.listen(QHostAddress::LocalHost, 0);
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort()));
    probe.close();
    KWNetworkRequest silent(server.url(QStringLiteral("/silent")));
    // In milliseconds. The server never answers /silent, so this limit is what ends the request.
    silent.setTransferTimeout(100);
    const std::pair<KWNetworkRequest, KWNetworkReply::Error> cases[] = {
        {KWNetworkRequest(refused), KWNetworkReply::ConnectionRefused},
        {silent, KWNetworkReply::Timeout},
        {KWNetworkRequest(QUrl(QStringLiteral("gopher://127.0.0.1/"))), KWNetworkReply::ProtocolUnknown},
    };
    KWNetworkAccess access;
    for (const auto &[request, error] : cases) {
        SCOPED_TRACE(request.url().toString().toStdString());
        KWNetworkReply *reply = access.get(request);
        bool done = false;
        QObject::connect(reply, &KWNetworkReply::finished, reply, [&, reply, error = error] {
            done = true;
            EXPECT_EQ(reply->error(), error);
            EXPECT_FALSE(reply->errorString().isEmpty());
            EXPECT_FALSE(reply->hasHttpStatus());
            reply->deleteLater();
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
}

TEST(NetworkAccess, ReportsUploadAndDownloadProgress)
{
    EchoServer server;
    KWNetworkAccess access;
    KWNetworkRequest request(server.url(QStringLiteral("/echo")));
    request.setContentType("application/octet-stream");
    const QByteArray body(200000, 'x');
    Seen seen(access.post(request, body));
    ASSERT_TRUE(waitUntil([&] { return seen.finished == 1; }));
    EXPECT_EQ(seen.uploaded, body.size());
    // The echo puts the method and headers before the 200000 bytes, so the download is longer than
    // the upload and is compared with what was read.
    EXPECT_EQ(seen.downloaded, seen.body.size());
    EXPECT_TRUE(seen.body.endsWith(body));
}

TEST(NetworkAccess, RepliesStillRunningGoWithTheAccess)
{
    EchoServer server;
    auto access = std::make_unique<KWNetworkAccess>();
    QPointer<KWNetworkReply> reply = access->get(KWNetworkRequest(server.url(QStringLiteral("/silent"))));
    bool finished = false;
    QObject::connect(reply, &KWNetworkReply::finished, [&finished] { finished = true; });
    // Makes sure the request has reached the server, so that the access is destroyed with a reply
    // truly under way.
    ASSERT_TRUE(waitUntil([&] { return !server.targets.isEmpty(); }));
    access.reset();
    // No event loop runs in between: the access must delete its replies directly, not through
    // deleteLater.
    EXPECT_TRUE(reply.isNull());
    EXPECT_FALSE(finished);
}

// Without the module (this program copied where none is found) every
// request still finishes, after the caller connected, as unavailable; the
// missing module is logged once.
TEST(NetworkAccess, WithoutTheModuleRequestsFinishAsUnavailable)
{
    // This branch is the child's. The parent skips it, copies the program to an empty folder and
    // starts the copy with the variable set.
    if (qEnvironmentVariableIsSet("LEDRIN_TEST_NO_NETWORK_MODULE")) {
        KWNetworkAccess access;
        for (int i = 0; i < 2; ++i) {
            KWNetworkReply *reply = access.get(KWNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:1/"))));
            // The failure may not be delivered inside get(), or a caller connecting afterwards
            // would miss the finished signal.
            EXPECT_FALSE(reply->isFinished());
            Seen seen(reply);
            ASSERT_TRUE(waitUntil([&] { return seen.finished == 1; }));
        }
        KWNetworkReply *reply = access.get(KWNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:1/"))));
        bool done = false;
        QObject::connect(reply, &KWNetworkReply::finished, reply, [&done, reply] {
            done = true;
            EXPECT_EQ(reply->error(), KWNetworkReply::Unavailable);
            EXPECT_TRUE(reply->errorString().contains(QStringLiteral("not available")));
            EXPECT_FALSE(reply->hasHttpStatus());
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_FALSE(KWModuleLoader::isLoaded(QStringLiteral("network")));
        // Without this return the child would go on to start a child of its own.
        return;
    }
    const QString folder = ledrintest::makeTempDir(QStringLiteral("alone"));
    const QString program = folder + QStringLiteral("/test_network");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LEDRIN_TEST_NO_NETWORK_MODULE"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // The logged message and the test report may use different channels; merged, both are found in
    // one output.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter repeats this test's name and has to change with it. A filter that matches nothing
    // would still exit with 0, which is why the output is also searched for one passed test.
    child.start(program, {QStringLiteral("--gtest_filter=NetworkAccess.WithoutTheModuleRequestsFinishAsUnavailable")});
    ASSERT_TRUE(child.waitForFinished(ledrintest::hangBoundMs));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(output);
    // The child made three requests, yet the message may appear only once.
    EXPECT_EQ(output.count(QStringLiteral("Network access is not available: the library libledrin_network.so")), 1)
        << qPrintable(output);
}

// A loopback host is reachable whatever the network's state, and the system
// is not asked; a check installed by a test answers in the system's place.
TEST(NetworkReachability, LoopbackHostsAreReachableAndACheckStandsInForTheSystem)
{
    for (const char *host : {"127.0.0.1", "127.1.2.3", "localhost", "LocalHost", "::1", "[::1]"})
        EXPECT_TRUE(KWNetworkReachability::isReachable(QString::fromLatin1(host))) << host;
    QStringList asked;
    // The check is shared by the whole program and refers to the local `asked`, so it has to be
    // removed before the test returns. The expectation that follows is an EXPECT, which does not
    // leave early on failure.
    KWNetworkReachability::setCheck([&asked](const QString &host) {
        asked.append(host);
        return false;
    });
    EXPECT_FALSE(KWNetworkReachability::isReachable(QStringLiteral("127.0.0.1")));
    KWNetworkReachability::setCheck({});
    EXPECT_EQ(asked, QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_TRUE(KWNetworkReachability::isReachable(QStringLiteral("127.0.0.1")));
}
