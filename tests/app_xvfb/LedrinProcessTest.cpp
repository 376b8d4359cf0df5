// The application as a person starts it: real processes on a real X server,
// with the private runtime and settings folders of this test program.
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ledrinpro");
}

QString socketPath()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/ledrinpro.instance");
}

struct Finished {
    int exitCode;
    QString errors;
};

Finished runToEnd(const QStringList &arguments)
{
    QProcess p;
    p.start(program(), arguments);
    EXPECT_TRUE(p.waitForFinished(ledrintest::hangBoundMs));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

// A PDF of one text page per entry of `pages`, written to a new folder.
QString writePages(const QString &folder, const QString &name, const QStringList &pages)
{
    ledrintest::PdfFixtureBuilder builder;
    for (const QString &text : pages)
        builder.addTextPage(text);
    const QString file = ledrintest::makeTempDir(folder) + QLatin1Char('/') + name;
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(builder.data());
    return file;
}

// Waits until a visible window of `app` whose title matches `title` (any
// window when empty) is on screen; false when none came.
bool windowShown(const QString &xdotool, const QProcess &app, const QString &title = {})
{
    QStringList arguments{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--sync"),
                          QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(app.processId())};
    if (!title.isEmpty())
        arguments << QStringLiteral("--name") << title;
    QProcess shown;
    shown.start(xdotool, arguments);
    const bool ended = shown.waitForFinished(ledrintest::hangBoundMs);
    if (!ended) {
        shown.kill();
        shown.waitForFinished(ledrintest::hangBoundMs);
    }
    return ended && shown.exitCode() == 0;
}

} // namespace

TEST(LedrinProcess, LaterStartsHandTheirFilesToTheRunningInstance)
{
    ASSERT_TRUE(QFileInfo(program()).isExecutable()) << qPrintable(program());
    const QString file = ledrintest::makeTempDir(QStringLiteral("files")) + QStringLiteral("/other.pdf");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n%%EOF\n");
    }

    // Started alone it stays up (showing the Open panel) and listens.
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program(), {});
    ASSERT_TRUE(first.waitForStarted(ledrintest::hangBoundMs));
    ASSERT_TRUE(ledrintest::waitUntil([] { return QFileInfo::exists(socketPath()); }));

    const Finished handed = runToEnd({file});
    EXPECT_EQ(handed.exitCode, 0) << qPrintable(handed.errors);

    const Finished plain = runToEnd({});
    EXPECT_EQ(plain.exitCode, 0) << qPrintable(plain.errors);

    const Finished missing = runToEnd({file + QStringLiteral(".missing")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("no such file"))) << qPrintable(missing.errors);

    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(ledrintest::hangBoundMs);
}

// Opening a document shows it without an OpenGL context: loading the GL
// driver (a software one here, with its compiler) costs the launch a tenth
// of a second and tens of megabytes that only the HTML import could want.
// Nor is the scanner library loaded before anything is scanned, the
// cryptography library before anything is signed or sealed, the engine's
// decoders of scripts, HTML, JPEG 2000 and JBIG2 before a document needs one,
// the print support before anything is printed, or the keyring before a
// secret is asked for.
TEST(LedrinProcess, ADocumentOpensWithoutLoadingAGLDriver)
{
    ASSERT_TRUE(QFileInfo(program()).isExecutable()) << qPrintable(program());
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    const QString file = writePages(QStringLiteral("gl"), QStringLiteral("page.pdf"), {QStringLiteral("Shown")});
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program(), {file});
    ASSERT_TRUE(app.waitForStarted(ledrintest::hangBoundMs));
    // Until a window of the process is on screen.
    ASSERT_TRUE(windowShown(xdotool, app));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("/dri/")) << "a GL driver is loaded";
    EXPECT_FALSE(mapped.contains("libLLVM")) << "the GL driver's compiler is loaded";
    EXPECT_FALSE(mapped.contains("libsane")) << "the scanner library is loaded";
    for (const char *library : {"libcrypto", "libmujs", "libgumbo", "libopenjp2", "libjbig2dec", "libQt6PrintSupport",
                                "libqt6keychain", "libQt6Network"})
        EXPECT_FALSE(mapped.contains(library)) << library << " is loaded";
    EXPECT_EQ(app.state(), QProcess::Running);
    app.kill();
    app.waitForFinished(ledrintest::hangBoundMs);
}

// The file named at launch is read while the application starts; its window
// shows that file, all its pages.
TEST(LedrinProcess, TheFileNamedAtLaunchOpensInItsWindow)
{
    ASSERT_TRUE(QFileInfo(program()).isExecutable()) << qPrintable(program());
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    const QString file = writePages(QStringLiteral("launch"), QStringLiteral("three.pdf"),
                                    {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program(), {file});
    ASSERT_TRUE(app.waitForStarted(ledrintest::hangBoundMs));
    EXPECT_TRUE(windowShown(xdotool, app, QStringLiteral("^three\\.pdf( \\(copy\\))? \\(Page 1 of 3\\)")));
    app.kill();
    app.waitForFinished(ledrintest::hangBoundMs);
}

// Settings are written off the main thread; the system asking the program to
// end still finds them in the file afterwards (here the recent documents
// noted while the file opened).
TEST(LedrinProcess, SettingsChangedDuringAnOpenAreInTheFileAfterTermination)
{
    ASSERT_TRUE(QFileInfo(program()).isExecutable()) << qPrintable(program());
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    const QString file = writePages(QStringLiteral("recent"), QStringLiteral("noted.pdf"), {QStringLiteral("Noted")});
    const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/ledrinpro/ledrinpro.cbor");
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program(), {file});
    ASSERT_TRUE(app.waitForStarted(ledrintest::hangBoundMs));
    EXPECT_TRUE(windowShown(xdotool, app, QStringLiteral("^noted\\.pdf")));
    app.terminate(); // SIGTERM
    EXPECT_TRUE(app.waitForFinished(ledrintest::hangBoundMs));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    QFile written(settings);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains(file.toUtf8()));
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished(ledrintest::hangBoundMs);
    }
}
