#include "ocr/KWPDFOCRView.h"
#include "platform/Progress.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

QString helperFolder()
{
    return QCoreApplication::applicationDirPath();
}

// What a link reports to: each count its progress is given, and the
// process number of the helper it launched.
struct Target {
    platform::Progress progress;
    QList<qint64> counts;
    qint64 launchedPid = 0;
    Target()
    {
        QObject::connect(&progress, &platform::Progress::changed, [this] { counts.append(progress.count()); });
    }
    virtual ~Target() = default;
    virtual void launched(qint64 pid) { launchedPid = pid; }
    void attach(KWPDFOCRView &view)
    {
        view.setProgress(&progress);
        view.setLaunchObserver([this](qint64 pid) { launched(pid); });
    }
};

QImage page()
{
    QImage image(200, 100, QImage::Format_Grayscale8);
    image.fill(255);
    image.setDotsPerMeterX(int(72 / 0.0254));
    image.setDotsPerMeterY(int(72 / 0.0254));
    return image;
}

// Environment of the fake helper; cleared after each test.
class OCRView : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const char *name : {"LEDRIN_OCR_FAKE", "LEDRIN_OCR_FAKE_PROGRESS", "LEDRIN_OCR_FAKE_STEP_MS",
                                 "LEDRIN_OCR_FAKE_RESULT", "LEDRIN_OCR_FAKE_LOG", "LEDRIN_OCR_FAKE_CONVERT_PATH"})
            qunsetenv(name);
        EXPECT_EQ(KWPDFOCRView::openOCRConnectionCount(), 0);
    }
    void fake(const char *mode) { qputenv("LEDRIN_OCR_FAKE", mode); }
    QStringList calls() const
    {
        QFile file(m_scratch.filePath("calls"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void logCalls() { qputenv("LEDRIN_OCR_FAKE_LOG", m_scratch.filePath("calls").toLocal8Bit()); }

    QTemporaryDir m_scratch;
};

TEST_F(OCRView, ProcessLimitFollowsTheProcessorCount)
{
    const int cases[][2] = {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {10, 8}};
    for (const auto &c : cases)
        EXPECT_EQ(KWPDFOCRView::maxProcessesFor(c[0]), c[1]) << c[0];
}

TEST_F(OCRView, ReplyIsReadAndTheExchangeFilesGo)
{
    fake("reply");
    qputenv("LEDRIN_OCR_FAKE_RESULT", "7");
    Target target;
    QString folder;
    {
        KWPDFOCRView view;
        target.attach(view);
        view.setBitmap(page());
        folder = view.exchangeFolder();
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_FALSE(folder.startsWith(QDir::tempPath() + QLatin1Char('/') + view.connectionName()));
        ASSERT_EQ(view.recognizeUsingPluginsPath(helperFolder()), KWPDFOCRView::Replied);
        EXPECT_GT(target.launchedPid, 0);
        // A nonzero result of the helper is still a reply; the helper saw the
        // exchange file while it ran (else it answers 2).
        EXPECT_EQ(view.ocrResult(), 7);
        EXPECT_DOUBLE_EQ(view.autoDeskewRotation(), 1.5);
        ASSERT_EQ(view.collectStringsAndRects().size(), 1);
        EXPECT_EQ(view.collectStringsAndRects()[0].text, QStringLiteral("Hello world"));
        EXPECT_NEAR(view.bitmapSize().width(), 200, 0.1);
        EXPECT_NEAR(view.bitmapSize().height(), 100, 0.1);
        EXPECT_TRUE(QDir(folder).isEmpty());
        EXPECT_EQ(KWPDFOCRView::openOCRConnectionCount(), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(OCRView, ProgressIsForwardedOnlyWhenItGrows)
{
    fake("reply");
    qputenv("LEDRIN_OCR_FAKE_PROGRESS", "10,50,50,30,100,0,-5,1000");
    Target target;
    KWPDFOCRView view;
    target.attach(view);
    view.setBitmap(page());
    ASSERT_EQ(view.recognizeUsingPluginsPath(helperFolder()), KWPDFOCRView::Replied);
    EXPECT_EQ(target.counts, (QList<qint64>{10, 50, 100}));
    // The next request starts from 0 again.
    ASSERT_EQ(view.recognize(), KWPDFOCRView::Replied);
    EXPECT_EQ(target.counts, (QList<qint64>{10, 50, 100, 10, 50, 100}));
}

TEST_F(OCRView, ProgressKeepsASlowHelperAlive)
{
    // 30 steps of 150 ms each outlast the 2 s silence limit many times over
    // in total, while no single gap comes near it.
    fake("reply");
    qputenv("LEDRIN_OCR_FAKE_PROGRESS", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30");
    qputenv("LEDRIN_OCR_FAKE_STEP_MS", "150");
    KWPDFOCRView view;
    view.setTimeouts(20000, 2000);
    view.setBitmap(page());
    EXPECT_EQ(view.recognizeUsingPluginsPath(helperFolder()), KWPDFOCRView::Replied);
}

TEST_F(OCRView, FailuresGiveTheirResultAndLeaveNothingBehind)
{
    const struct {
        const char *mode;
        int result;
    } cases[] = {
        {"crash", KWPDFOCRView::Failed},   {"hang", KWPDFOCRView::Failed},
        {"garbage", KWPDFOCRView::Failed}, {"huge", KWPDFOCRView::Failed},
        {"badreply", KWPDFOCRView::NoReply}, {"nohello", KWPDFOCRView::NoReply},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        fake(c.mode);
        QString folder;
        {
            KWPDFOCRView view;
            view.setTimeouts(3000, 1000);
            view.setBitmap(page());
            folder = view.exchangeFolder();
            EXPECT_EQ(view.recognizeUsingPluginsPath(helperFolder()), c.result);
            EXPECT_TRUE(QDir(folder).isEmpty());
            EXPECT_EQ(view.launchError().isEmpty(), QByteArray(c.mode) != "nohello");
            if (c.result == KWPDFOCRView::Failed) {
                // The link is down: its process is gone at once.
                EXPECT_EQ(KWPDFOCRView::openOCRConnectionCount(), 0);
            }
        }
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_EQ(KWPDFOCRView::openOCRConnectionCount(), 0);
    }
}

TEST_F(OCRView, AFailedLaunchSaysWhyAndLeavesTheNextLaunchWorking)
{
    Target target;
    {
        fake("nohello");
        KWPDFOCRView first;
        first.setTimeouts(2000, 1000);
        first.setBitmap(page());
        EXPECT_EQ(first.recognizeUsingPluginsPath(helperFolder()), KWPDFOCRView::NoReply);
        KWPDFOCRView missing;
        target.attach(missing);
        EXPECT_EQ(missing.recognizeUsingPluginsPath(m_scratch.path()), KWPDFOCRView::NoReply);
        EXPECT_FALSE(missing.launchError().isEmpty());

        fake("reply");
        KWPDFOCRView second;
        target.attach(second);
        second.setBitmap(page());
        EXPECT_EQ(second.recognizeUsingPluginsPath(helperFolder()), KWPDFOCRView::Replied)
            << second.launchError().toStdString();
    }
}

TEST_F(OCRView, StopSendsQuitOnce)
{
    fake("reply");
    logCalls();
    KWPDFOCRView view;
    view.setBitmap(page());
    ASSERT_EQ(view.recognizeUsingPluginsPath(helperFolder()), KWPDFOCRView::Replied);
    EXPECT_TRUE(view.stop());
    EXPECT_TRUE(view.stop());
    EXPECT_EQ(calls(), (QStringList{"doRecognize:", "doRecognize: null"}));
    EXPECT_EQ(KWPDFOCRView::openOCRConnectionCount(), 0);
    // A stopped link sends nothing more.
    EXPECT_EQ(view.recognize(), KWPDFOCRView::NoReply);
    EXPECT_EQ(calls().size(), 2);
}

TEST_F(OCRView, CancelEndsTheHelperAtOnce)
{
    fake("reply");
    KWPDFOCRView view;
    view.setBitmap(page());
    ASSERT_EQ(view.recognizeUsingPluginsPath(helperFolder()), KWPDFOCRView::Replied);
    view.cancel();
    EXPECT_EQ(KWPDFOCRView::openOCRConnectionCount(), 0);
    EXPECT_TRUE(view.stop());
    EXPECT_EQ(view.recognize(), KWPDFOCRView::NoReply);
}

TEST_F(OCRView, QuitKillsARunningHelper)
{
    fake("hang");
    logCalls();
    std::atomic<int> result = -1;
    QThread *worker = QThread::create([&result] {
        KWPDFOCRView view;
        view.setBitmap(page());
        result = view.recognizeUsingPluginsPath(helperFolder());
    });
    worker->start();
    // Wait for the request to reach the helper (no time limit of our own:
    // the test's hang guard ends a run that never gets there).
    while (!calls().contains(QStringLiteral("doRecognize:")))
        QThread::msleep(20);
    EXPECT_EQ(KWPDFOCRView::openOCRConnectionCount(), 1);
    KWPDFOCRView::killAllOCRConnections();
    worker->wait();
    delete worker;
    EXPECT_EQ(result, KWPDFOCRView::Failed);
}

TEST_F(OCRView, ConversionRequests)
{
    fake("reply");
    logCalls();
    QByteArray data;
    {
        // An empty format launches the helper but sends nothing.
        Target target;
        KWPDFOCRView view;
        target.attach(view);
        EXPECT_EQ(view.convertDocument("%PDF-1.4", 1, QString(), helperFolder(), &data), KWPDFOCRView::NoReply);
        EXPECT_GT(target.launchedPid, 0);
    }
    EXPECT_EQ(calls(), QStringList{"doRecognize: null"});
    {
        KWPDFOCRView view;
        ASSERT_EQ(view.convertDocument("%PDF-1.4", 1, QStringLiteral("Converters.Text.DOCX"), helperFolder(), &data),
                  KWPDFOCRView::Replied);
        EXPECT_EQ(data, QByteArray("converted Converters.Text.DOCX"));
        EXPECT_TRUE(QDir(view.exchangeFolder()).isEmpty());
    }
    // A reply naming a file outside the private folder is not read (nor removed).
    QFile outside(m_scratch.filePath("secret"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("secret");
    outside.close();
    qputenv("LEDRIN_OCR_FAKE_CONVERT_PATH", outside.fileName().toLocal8Bit());
    data.clear();
    KWPDFOCRView view;
    EXPECT_EQ(view.convertDocument("%PDF-1.4", 1, QStringLiteral("Converters.Text.DOCX"), helperFolder(), &data),
              KWPDFOCRView::Replied);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside.fileName()));
}

TEST_F(OCRView, ConversionLanguagesGainTheirNumbers)
{
    EXPECT_EQ(KWPDFOCRView::languageEnum(QStringLiteral("LANG_ENG")), 1);
    EXPECT_EQ(KWPDFOCRView::languageEnum(QStringLiteral("LANG_ARB")), 123);
    EXPECT_EQ(KWPDFOCRView::languageEnum(QStringLiteral("LANG_SIZE")), 124);
    // English, the first of the table, is numbered like the others.
    const QVariantList in = {
        QVariantMap{{"languageCode", " LANG_FRE \n"}},
        QVariantMap{{"languageCode", "LANG_GER"}},
        QVariantMap{{"languageCode", "LANG_FRE"}, {"languageEnum", 40}},
        QVariant(QStringLiteral("not a record")),
        QVariantMap{{"languageCode", "LANG_ENG"}, {"languageEnabled", true}},
    };
    const QVariantList out = KWPDFOCRView::conversionLanguagePrefs(in);
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0].toMap().value("languageEnum"), QVariant(2));
    EXPECT_FALSE(out[1].toMap().contains("languageEnum"));
    EXPECT_EQ(out[2].toMap().value("languageEnum"), QVariant(40));
    EXPECT_EQ(out[3].toMap(), (QVariantMap{{"languageCode", "LANG_ENG"}, {"languageEnabled", true}, {"languageEnum", 1}}));
}

} // namespace

namespace ledrintest {
// This program's copy started by the test below (the shared test main calls it).
int childMain(int argc, char **argv);
} // namespace ledrintest

// The stand-in editor of the test below: a recognition on the helper the
// environment makes hang, the helper's process number said on its output
// once it has answered, then a wait in the recognition until it is killed.
int ledrintest::childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    struct Announcing : Target {
        void launched(qint64 pid) override
        {
            std::printf("helper %lld\n", pid);
            std::fflush(stdout);
        }
    } target;
    KWPDFOCRView view;
    target.attach(view);
    view.setBitmap(page());
    return view.recognizeUsingPluginsPath(helperFolder()) == KWPDFOCRView::Replied ? 0 : 1;
}

namespace {

// Reads `fd` until the end of its input (true) or the hang bound; what was
// read is appended to `read`.
bool readToEnd(int fd, QByteArray *read, const std::function<bool()> &enough = {})
{
    const QDeadlineTimer bound(ledrintest::hangBoundMs);
    while (!bound.hasExpired()) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, int(std::min<qint64>(bound.remainingTime(), 1000))) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n > 0)
            read->append(buffer, n);
        if (enough && enough())
            return false;
    }
    return false;
}

// Killed during a recognition, the editor leaves its helper no one to
// answer: the helper goes with it, not when its recognition is over. The
// stand-in editor is killed once its helper is in a recognition that never
// ends; the helper's output (its standard error, the editor's) is read here
// to its end, which comes when the helper has gone.
TEST_F(OCRView, AHelperEndsWithItsEditor)
{
    fake("hang");
    qputenv("LEDRIN_TEST_CHILD", "killed editor");
    // Made before the fork: the child runs only what is safe after it.
    std::vector<char *> environment;
    for (char **e = environ; *e; ++e)
        environment.push_back(*e);
    environment.push_back(nullptr);
    qunsetenv("LEDRIN_TEST_CHILD");
    QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    char *const arguments[] = {program.data(), nullptr};

    int said[2], errors[2];
    ASSERT_EQ(::pipe2(said, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
    const pid_t editor = ::fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
        ::dup2(said[1], STDOUT_FILENO);
        ::dup2(errors[1], STDERR_FILENO);
        ::execve(program.constData(), arguments, environment.data());
        ::_exit(127);
    }
    ::close(said[1]);
    ::close(errors[1]);
    QByteArray line;
    readToEnd(said[0], &line, [&] { return line.contains('\n'); });
    ::close(said[0]);
    const qint64 helper = line.startsWith("helper ") ? line.mid(7).trimmed().toLongLong() : 0;
    ::kill(editor, SIGKILL);
    ::waitpid(editor, nullptr, 0);
    ASSERT_GT(helper, 0) << "the stand-in editor said: " << line.constData();

    QByteArray output;
    const bool gone = readToEnd(errors[0], &output);
    ::close(errors[0]);
    if (!gone)
        ::kill(pid_t(helper), SIGKILL);
    EXPECT_TRUE(gone) << "the helper outlived its editor";
}

} // namespace
