// Scripting a long document over the bus: for generated documents of 10,000
// and 100,000 pages (one short line each, "needle" on every hundredth), the
// time the running editor takes to list the pages, to answer the whole
// plain and rich text and to search, and meanwhile the longest wait for the
// answer to a small call (the page count), which only the editor's main
// thread gives, and the editor's CPU time for each call (all its threads).
// The editor runs on a bus of this program's own, one start per size; the
// calls begin once it has finished opening the document.
// `bench_scripting [PAGES]...` runs those sizes instead.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

const QString Service = QStringLiteral("org.ledrinpro.Ledrin");
const QString DocumentInterface = Service + QStringLiteral(".Document");

QByteArray numberedPages(int pages)
{
    bench::ObjectWriter out;
    out.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray kids;
    kids.reserve(pages * 10);
    for (int p = 0; p < pages; ++p) {
        const QByteArray line = "Page " + QByteArray::number(p + 1) + (p % 100 == 0 ? " needle" : " hay");
        const QByteArray content = "BT /F1 12 Tf 72 700 Td (" + line + ") Tj ET";
        const int stream =
            out.add("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
        kids += QByteArray::number(out.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                                           "<< /Font << /F1 3 0 R >> >> /Contents "
                                           + QByteArray::number(stream) + " 0 R >>"))
            + " 0 R ";
    }
    return out.finish(pages, kids);
}

// The CPU time a process spent so far, all its threads (those ended too),
// in ms; 0 when it cannot be read.
double cpuMs(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // Fields after the name (which may hold spaces) from the third on:
    // user and system time are the 14th and 15th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Waits until the process uses less than a tenth of a core over half a
// second (at most two minutes); answers the ms waited.
double waitUntilQuiet(qint64 pid)
{
    QElapsedTimer waited;
    waited.start();
    double before = cpuMs(pid);
    while (waited.elapsed() < 120'000) {
        QThread::msleep(500);
        const double now = cpuMs(pid);
        if (now - before < 50)
            break;
        before = now;
    }
    return double(waited.elapsed());
}

struct Timed {
    double ms = 0;
    double editorCpuMs = 0;
    double longestWaitMs = 0;
    int smallCalls = 0;
    QDBusMessage reply;
};

// Sends `call` and, until its answer comes, asks for the page count again
// and again, timing each answer.
Timed timedCall(QDBusConnection &bus, const QDBusMessage &call, const QDBusMessage &small, qint64 editor)
{
    Timed timed;
    const double cpuBefore = cpuMs(editor);
    QElapsedTimer clock;
    clock.start();
    QDBusPendingCall pending = bus.asyncCall(call, 30 * 60 * 1000);
    while (!pending.isFinished()) {
        QElapsedTimer wait;
        wait.start();
        const QDBusMessage answer = bus.call(small, QDBus::Block, 30 * 60 * 1000);
        if (answer.type() == QDBusMessage::ErrorMessage)
            std::printf("    the small call failed: %s\n", qPrintable(answer.errorMessage()));
        timed.longestWaitMs = std::max(timed.longestWaitMs, double(wait.nsecsElapsed()) / 1e6);
        ++timed.smallCalls;
        QCoreApplication::processEvents();
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    pending.waitForFinished();
    timed.ms = double(clock.nsecsElapsed()) / 1e6;
    timed.editorCpuMs = cpuMs(editor) - cpuBefore;
    timed.reply = pending.reply();
    return timed;
}

struct Figures {
    int pages = 0;
    Timed list, text, rich, search;
    bool ok = false;
};

Figures runSize(int pages, const QString &program)
{
    Figures figures;
    figures.pages = pages;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages %1.pdf").arg(pages));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(numberedPages(pages)) < 0)
            return figures;
    }
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon.waitForStarted() || !(daemon.canReadLine() || daemon.waitForReadyRead(10'000))) {
        std::printf("  no dbus-daemon\n");
        return figures;
    }
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    const QString name = QStringLiteral("bench-%1").arg(pages);
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);

    QProcess editor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    editor.setProcessEnvironment(environment);
    editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    editor.start(program, {path});
    editor.waitForStarted();
    QString document;
    QElapsedTimer waited;
    waited.start();
    while (document.isEmpty() && waited.elapsed() < 600'000 && editor.state() == QProcess::Running) {
        QThread::msleep(50);
        if (!bus.interface()->isServiceRegistered(Service).value())
            continue;
        const QDBusMessage documents = bus.call(QDBusMessage::createMethodCall(
            Service, QStringLiteral("/app"), Service + QStringLiteral(".Application"), QStringLiteral("documents")));
        const auto paths = qdbus_cast<QList<QDBusObjectPath>>(documents.arguments().value(0));
        if (!paths.isEmpty())
            document = paths.first().path();
    }
    const auto finish = [&] {
        editor.kill();
        editor.waitForFinished();
        QDBusConnection::disconnectFromBus(name);
        daemon.kill();
        daemon.waitForFinished();
    };
    if (document.isEmpty()) {
        std::printf("  %d pages: the editor did not open the document\n", pages);
        finish();
        return figures;
    }
    // The editor finishes opening a long document (its page list, the
    // first drawings) after it answers: the calls are timed once it is done.
    const double settledAfter = waitUntilQuiet(editor.processId());
    std::printf("  %d pages: the editor settled %.1f s after the document was listed\n", pages, settledAfter / 1000);
    const QDBusMessage small = QDBusMessage::createMethodCall(Service, document,
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"))
        << DocumentInterface << QStringLiteral("pageCount");
    const auto method = [&](const char *member) {
        return QDBusMessage::createMethodCall(Service, document, DocumentInterface, QString::fromLatin1(member));
    };
    figures.list = timedCall(bus, method("pages"), small, editor.processId());
    figures.text = timedCall(bus, method("plainText"), small, editor.processId());
    figures.rich = timedCall(bus, method("richText"), small, editor.processId());
    figures.search = timedCall(bus, method("search") << QStringLiteral("needle"), small, editor.processId());
    const int listed = qdbus_cast<QList<QDBusObjectPath>>(figures.list.reply.arguments().value(0)).size();
    const QString text = figures.text.reply.arguments().value(0).toString();
    figures.ok = listed == pages && text.count(QStringLiteral("Page ")) == pages
        && figures.rich.reply.arguments().value(0).toString().count(QStringLiteral("Page ")) == pages
        && figures.search.reply.type() == QDBusMessage::ReplyMessage;
    if (!figures.ok)
        std::printf("  %d pages: wrong answers (%d pages listed, %lld pages of text, search: %s)\n", pages, listed,
                    (long long)text.count(QStringLiteral("Page ")), qPrintable(figures.search.reply.errorMessage()));
    finish();
    return figures;
}

void print(const char *what, const Timed &timed)
{
    std::printf("    %-10s %9.1f ms (editor CPU %7.0f ms)   longest wait for the page count meanwhile %7.1f ms "
                "(%d asked)\n",
                what, timed.ms, timed.editorCpuMs, timed.longestWaitMs, timed.smallCalls);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ledrinpro");
    QList<int> sizes;
    for (const QString &arg : app.arguments().mid(1))
        sizes << arg.toInt();
    if (sizes.isEmpty())
        sizes = {10'000, 100'000};
    std::printf("Scripting a long document over the bus: pages(), plainText, richText, search\n");
    std::vector<Figures> all;
    int failed = 0;
    for (int pages : sizes) {
        bench::printLoad();
        const Figures figures = runSize(pages, program);
        failed += !figures.ok;
        std::printf("  %d pages\n", pages);
        print("pages()", figures.list);
        print("plainText", figures.text);
        print("richText", figures.rich);
        print("search", figures.search);
        std::fflush(stdout);
        all.push_back(figures);
    }
    if (all.size() >= 2 && all.front().ok && all.back().ok) {
        const Figures &a = all.front(), &b = all.back();
        const double pagesRatio = double(b.pages) / a.pages;
        std::printf("  %d pages against %d (%.0fx the pages): pages() %.1fx, plainText %.1fx, richText %.1fx, "
                    "search %.1fx\n",
                    b.pages, a.pages, pagesRatio, b.list.ms / a.list.ms, b.text.ms / a.text.ms,
                    b.rich.ms / a.rich.ms, b.search.ms / a.search.ms);
        const auto cpu = [](double b, double a) { return a > 0 ? b / a : 0.0; };
        std::printf("    editor CPU: pages() %.1fx, plainText %.1fx, richText %.1fx, search %.1fx\n",
                    cpu(b.list.editorCpuMs, a.list.editorCpuMs), cpu(b.text.editorCpuMs, a.text.editorCpuMs),
                    cpu(b.rich.editorCpuMs, a.rich.editorCpuMs), cpu(b.search.editorCpuMs, a.search.editorCpuMs));
    }
    return failed ? 1 : 0;
}
