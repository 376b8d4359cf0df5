// The signals that end a program on the spot (SIGTERM, SIGINT, SIGHUP) are
// answered by the event loop once the work under way is done.
#include "TextDocument.h"

#include "platform/TerminationSignals.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include <cerrno>
#include <csignal>
#include <unistd.h>

using platform::Document;
using platform::TerminationSignals;

// A signal in the middle of a save ended the program there, leaving the
// save's hidden temporary file (empty) beside the user's file. The save now
// ends first, whole, and the quit is asked for after it, by the event loop.
TEST(TerminationSignals, ASignalDuringASaveIsAnsweredOnceTheSaveIsDone)
{
    const TerminationSignals handler;
    ASSERT_TRUE(handler.isInstalled());
    QSignalSpy quit(&handler, &TerminationSignals::quitRequested);
    const QString dir = ledrintest::makeTempDir(QStringLiteral("signal"));
    const QString path = dir + QStringLiteral("/doc.txt");
    textdoc::write(path, "old");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TextDocument doc;
        platform::Error e;
        ASSERT_TRUE(doc.loadFromUrl(QUrl::fromLocalFile(path), QStringLiteral("text"), &e));
        doc.setText(QStringLiteral("saved whole %1").arg(signal));
        doc.whileWriting = [signal] { ::raise(signal); };
        ASSERT_TRUE(doc.saveToUrl(doc.fileUrl(), doc.fileType(), Document::SaveOperation, &e));
        EXPECT_EQ(textdoc::contents(path), QStringLiteral("saved whole %1").arg(signal).toUtf8());
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("doc.txt")});
        EXPECT_EQ(quit.count(), 0); // not inside the save
        ASSERT_TRUE(ledrintest::waitUntil([&] { return quit.count() == 1; }, 10000));
        EXPECT_EQ(quit.takeFirst().value(0).toInt(), signal);
    }
}

// The launcher that started the editor and read its log went away: the next
// log line ended the program (SIGPIPE). The write fails instead.
TEST(TerminationSignals, AWriteToAPipeNobodyReadsFailsWithoutEndingTheProgram)
{
    const TerminationSignals handler;
    ASSERT_TRUE(handler.isInstalled());
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    errno = 0;
    EXPECT_EQ(::write(ends[1], "log\n", 4), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[1]);
}
