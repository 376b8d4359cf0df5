// The cloud conversion client against a fake service on 127.0.0.1.
#include "FakeConversionService.h"

#include "convert/DCSJobController.h"
#include "convert/DCSJobInfo.h"
#include "convert/DCSServiceConfiguration.h"
#include "convert/DCSXmlElement.h"
#include "foundation/KWNetworkReply.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <climits>
#include <optional>
#include <memory>

namespace {

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

// One conversion of a file of `size` bytes named Report.pdf, run to its end.
struct Conversion {
    // Declared before the controller: the constructor needs its port for the endpoints, and
    // members are destroyed in reverse order, so it also outlives the controller that talks to it.
    FakeConversionService service;
    QString file;
    std::unique_ptr<DCSJobController> controller;
    // Both lists fill from the controller's signals. A cancelled job leaves both empty, which is
    // how the tests tell a cancel from a failure.
    QList<QUrl> saved;
    QList<platform::Error> failed;

    explicit Conversion(qint64 size = 100, int jobType = 13, quint64 pages = 25)
    {
        file = ledrintest::makeTempDir(QStringLiteral("convert")) + QStringLiteral("/Report.pdf");
        QByteArray content(size, 'x');
        // The letters run from a to w and repeat every 23 bytes. Blocks of 1048576 bytes leave a
        // remainder of 6, so a second block would begin with g and differ from the first.
        for (qint64 i = 0; i < size; ++i)
            content[i] = char('a' + i % 23);
        ledrintest::writeFile(file, content);
        DCSServiceConfiguration configuration;
        configuration.jobEndpoint = service.jobEndpoint();
        configuration.tokenEndpoint = service.tokenEndpoint();
        configuration.accountName = QStringLiteral("someone@example.org");
        // The ampersand, the space and the equals sign would split or change the token form if
        // they were sent unescaped.
        configuration.password = QStringLiteral("p&ss word=");
        // One disabled language stands between two enabled ones, so the list sent with StartJob
        // shows both the filtering and the kept order.
        configuration.convertLanguages = {
            QVariantMap{{QStringLiteral("languageCode"), QStringLiteral("LANG_A")}, {QStringLiteral("languageEnabled"), true}},
            QVariantMap{{QStringLiteral("languageCode"), QStringLiteral("LANG_X")}, {QStringLiteral("languageEnabled"), false}},
            QVariantMap{{QStringLiteral("languageCode"), QStringLiteral("LANG_B")}, {QStringLiteral("languageEnabled"), true}}};
        make(configuration, jobType, pages);
    }

    // Replaces the controller, and with it the connections of the previous one; the lists of
    // results are not cleared. A test calls it again before run() to try another configuration.
    // The slots hold this, so a Conversion has to stay where it was built.
    void make(const DCSServiceConfiguration &configuration, int jobType = 13, quint64 pages = 25)
    {
        controller = std::make_unique<DCSJobController>(configuration);
        DCSJobController::Timing timing;
        // With these pauses at zero, polling and repeated commits do not hold up the tests.
        // setTiming() takes the whole structure, so fields not named here go in with their
        // defaults.
        timing.minimumPollIntervalMs = 0;
        timing.commitRetryDelayMs = 0;
        controller->setTiming(timing);
        controller->setFileToUploadURL(QUrl::fromLocalFile(file));
        controller->setJobTypeID(jobType);
        controller->setPageCount(pages);
        QObject::connect(controller.get(), &DCSJobController::saved, [this](const QUrl &url) { saved.append(url); });
        QObject::connect(controller.get(), &DCSJobController::failed,
                         [this](const platform::Error &error) { failed.append(error); });
    }

    // Runs until the job has ended and, when it has a job at the service,
    // the service has heard of its cancel.
    void run()
    {
        // A failure ends in the phase Cancelled too, so waiting for the failed signal alone would
        // return before CancelJob had reached the service. On a timeout the assertion leaves only
        // this function and the test goes on, which is why callers check the size of a list before
        // they take its first entry.
        controller->start();
        ASSERT_TRUE(ledrintest::waitUntil([this] {
            return !saved.isEmpty() || (controller->phase() == DCSJobController::Cancelled && controller->jobID().isEmpty());
        }));
    }
};

} // namespace

// Checks the parsing helpers by themselves, without a service. The moment that spans are counted
// from is passed in, so results that depend on the calendar stay the same on whatever day the test
// runs.
TEST(DCSJobInfo, DurationsIntegersAndRecords)
{
    const QDateTime now(QDate(2026, 1, 31), QTime(12, 0), Qt::UTC);
    // Fractions are dropped within their own unit: 0.9 seconds gives 0, and 1.5 hours gives one
    // hour, not 5400 seconds. Text that is no span, such as 5S without the leading P, gives 0, and
    // a minus sign is ignored. One month from 31 January ends on 28 February, hence 28 days for
    // P1M.
    const struct {
        const char *span;
        double seconds;
    } spans[] = {
        {"PT1M30S", 90}, {"P0Y0M0DT0H0M250S", 250}, {"P0Y0M0DT0H5M0S", 300}, {"PT0.9S", 0}, {"PT2H", 7200},
        {"PT1.5H", 3600}, {"", 0}, {"5S", 0}, {"P", 0}, {"-PT5S", 5}, {"P1D", 86400},
        // By the calendar from the last of January: to the end of March, of February.
        {"P2M", (31 + 28 + 31 - 31) * 86400.0}, {"P1MT5M", 28 * 86400.0 + 300},
        {"P0Y0M0DT0H0M3600S", 3600},
    };
    for (const auto &c : spans)
        EXPECT_EQ(DCSJobInfo::timeIntervalFromTimeSpan(QString::fromLatin1(c.span), now), c.seconds) << c.span;
    // A calendar day across the change to summer time is 23 hours.
    const QTimeZone berlin("Europe/Berlin");
    // Needs time zone data on the machine; without it the zone is invalid and the next check would
    // say nothing about summer time.
    ASSERT_TRUE(berlin.isValid());
    EXPECT_EQ(DCSJobInfo::timeIntervalFromTimeSpan(QStringLiteral("P1D"), QDateTime(QDate(2026, 3, 28), QTime(12, 0), berlin)),
              23 * 3600);
    // The seconds are cut, not rounded, and are not carried into minutes or hours: a whole hour
    // stays 3600S.
    EXPECT_EQ(DCSJobInfo::timeSpanFromTimeInterval(59.9), QStringLiteral("P0Y0M0DT0H0M59S"));
    EXPECT_EQ(DCSJobInfo::timeSpanFromTimeInterval(3600), QStringLiteral("P0Y0M0DT0H0M3600S"));

    // Leading blanks are skipped and reading stops at the first character that is no digit, so a
    // percent sign does no harm. Text that starts with a letter gives 0.
    EXPECT_EQ(DCSJobInfo::integerValue(QStringLiteral("  45%")), 45);
    EXPECT_EQ(DCSJobInfo::integerValue(QStringLiteral("-3")), -3);
    EXPECT_EQ(DCSJobInfo::integerValue(QStringLiteral("x1")), 0);
    // The code comes as decimal text. 15728896 is 0xF00100, the value that the password case
    // further down has the fake send.
    EXPECT_EQ(quint32(DCSJobInfo::integerValue(QStringLiteral("15728896"))), DCSJobController::PasswordProtectedResultCode);

    // ResultCode is left out on purpose: a missing element has to read as 0 and not spoil the rest
    // of the record.
    const auto root = DCSXmlElement::parse(
        "<R xmlns='urn:x'><GetJobInfoResult><Completeness>45</Completeness><State>Running</State>"
        "<PollInterval>PT10S</PollInterval></GetJobInfoResult></R>");
    // The parse result is dereferenced right after this, so the test has to stop here if it is
    // empty.
    ASSERT_TRUE(root);
    const DCSJobInfo info = DCSJobInfo::DCSJobInfoFrom(*root->child(QStringLiteral("GetJobInfoResult")));
    EXPECT_EQ(info.Completeness, 45u);
    EXPECT_EQ(info.State, QStringLiteral("Running"));
    EXPECT_EQ(info.PollInterval, 10);
    EXPECT_EQ(info.ResultCode, 0u);
    EXPECT_FALSE(info.isEndState());
    // The html element is not closed, so this is not well-formed XML and parse() has to return an
    // empty result instead of half a tree.
    EXPECT_FALSE(DCSXmlElement::parse("<html><body>Error</body>"));
}

TEST(DCSJobController, TablesAndTexts)
{
    // Ten seconds a page with a floor of 60: 6 pages just reach the floor, 25 pages give 250.
    EXPECT_EQ(DCSJobController::timeToLive(0), QStringLiteral("P0Y0M0DT0H0M60S"));
    EXPECT_EQ(DCSJobController::timeToLive(6), QStringLiteral("P0Y0M0DT0H0M60S"));
    EXPECT_EQ(DCSJobController::timeToLive(25), QStringLiteral("P0Y0M0DT0H0M250S"));
    EXPECT_EQ(DCSJobController::languageList({}), QStringLiteral("LANG_ALL"));
    // The plus, slash and equals signs are escaped while the tilde stays. The accented letter
    // becomes its two UTF-8 bytes, C3 and A9.
    EXPECT_EQ(DCSJobController::urlEscape(QStringLiteral("a+b/c=~é")), QStringLiteral("a%2Bb%2Fc%3D~%C3%A9"));
    // 3725.9 seconds are 1 hour, 2 minutes and 5.9 seconds, and the fraction is cut. Hours are not
    // folded into days, so 90000 seconds show as 25.
    EXPECT_EQ(DCSJobController::elapsedTimeFor(3725.9), QStringLiteral("1:02:05"));
    EXPECT_EQ(DCSJobController::elapsedTimeFor(0), QStringLiteral("0:00:00"));
    EXPECT_EQ(DCSJobController::elapsedTimeFor(90000), QStringLiteral("25:00:00"));
    // The arguments are the previous estimate, the service's own and the page count. Twelve pages
    // at 10 s make 120, which beats 30; a later 200 raises the estimate, and a later 90 does not
    // lower it again.
    EXPECT_EQ(DCSJobController::nextEstimate(0, 30, 12), 120);
    EXPECT_EQ(DCSJobController::nextEstimate(120, 200, 12), 200);
    EXPECT_EQ(DCSJobController::nextEstimate(200, 90, 12), 200);
    const QList<int> tags = DCSJobController::conversionTags();
    // Tags and titles are separate lists matched by index, so they must keep the same length and
    // order. Entry 1 is checked in both: tag 27 belongs to the PDF form title.
    ASSERT_EQ(tags.size(), 16);
    ASSERT_EQ(DCSJobController::conversionTitles().size(), 16);
    EXPECT_EQ(tags.value(1), 27);
    EXPECT_EQ(DCSJobController::conversionTitles().value(1), QStringLiteral("Quillfield: Interactive PDF Form"));
    const struct {
        int type;
        const char *extension;
    } extensions[] = {{13, "docx"}, {27, "pdf"}, {6, "txt"}, {7, "txt"}, {0, ""}, {28, ""}, {-1, ""}};
    // Two types may share an extension, as 6 and 7 do. Numbers outside the table, negative ones
    // included, give an empty text and not a default extension.
    for (const auto &e : extensions)
        EXPECT_EQ(DCSJobController::downloadExtension(e.type), QString::fromLatin1(e.extension)) << e.type;
}

// Follows one successful job from the sign-in to the saved file, then goes through what the
// service recorded to check each request.
TEST(DCSJobController, ConvertsAndSavesTheResultInANewFolder)
{
    Conversion c;
    c.run();
    // Checked before the saved list so that a failed run prints the controller's own explanation.
    ASSERT_TRUE(c.failed.isEmpty()) << qPrintable(c.failed.value(0).localizedRecoverySuggestion());
    ASSERT_EQ(c.saved.size(), 1);
    const QFileInfo result(c.saved.first().toLocalFile());
    EXPECT_EQ(result.fileName(), QStringLiteral("Report.docx"));
    EXPECT_EQ(result.absoluteDir().dirName().left(4), QStringLiteral("temp"));
    // The converted document may be private, so neither the group nor other users may read its
    // folder.
    EXPECT_EQ(QFileInfo(result.absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    // Appending the parent step and cleaning the path shows that the new folder lies directly in
    // the temporary directory.
    EXPECT_EQ(QDir::cleanPath(result.absoluteDir().absolutePath() + QStringLiteral("/..")), QDir::cleanPath(QDir::tempPath()));
    QFile file(result.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.service.result);
    // Success has no phase of its own: the controller stays in Downloading, and the saved signal
    // is what marks the end.
    EXPECT_EQ(c.controller->phase(), DCSJobController::Downloading);
    // The saved file is left for the receiver of the signal, so the test removes the folder
    // itself.
    QDir(result.absolutePath()).removeRecursively();

    // GetJobInfo appears twice because the fake answers Running first and Completed second.
    EXPECT_EQ(c.service.kinds(), (QStringList{"token", "CreateJob", "GetUploadUrls", "block", "commit", "StartJob",
                                              "GetJobInfo", "GetJobInfo", "GetDownloadUrls", "download"}));
    const auto token = c.service.ofKind(QStringLiteral("token")).first();
    const QUrlQuery form(text(token.body));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("wrap_name"), QUrl::FullyDecoded), QStringLiteral("someone@example.org"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("wrap_password"), QUrl::FullyDecoded), QStringLiteral("p&ss word="));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("wrap_scope"), QUrl::FullyDecoded), c.service.jobEndpoint().toString());
    // The token belongs to the job operations only. Requests to the storage, the download and the
    // token request itself must go out without it. The fake sends tok%2Ben%3D1, so the header must
    // hold the decoded form tok+en=1. A missing header reads as an empty value.
    for (const auto &r : c.service.requests) {
        const bool storage = r.kind == QLatin1String("block") || r.kind == QLatin1String("commit")
            || r.kind == QLatin1String("download") || r.kind == QLatin1String("token");
        EXPECT_EQ(r.headers.value("authorization"), storage ? QByteArray() : QByteArray("WRAP access_token=\"tok+en=1\""))
            << qPrintable(r.kind);
    }
    const auto create = c.service.ofKind(QStringLiteral("CreateJob")).first().query;
    EXPECT_EQ(create.queryItemValue(QStringLiteral("jobTypeId")), QStringLiteral("13"));
    EXPECT_EQ(create.queryItemValue(QStringLiteral("title")), QStringLiteral("Report.pdf"));
    EXPECT_EQ(create.queryItemValue(QStringLiteral("description"), QUrl::FullyDecoded), QStringLiteral("QTVRX Conversion"));
    const auto started = c.service.ofKind(QStringLiteral("StartJob")).first().query;
    EXPECT_EQ(started.queryItemValue(QStringLiteral("jobId")), QStringLiteral("job-17"));
    // The default 25 pages at 10 s each.
    EXPECT_EQ(started.queryItemValue(QStringLiteral("timeToLive")), QStringLiteral("P0Y0M0DT0H0M250S"));
    EXPECT_EQ(started.queryItemValue(QStringLiteral("priority")), QStringLiteral("High"));
    // Compared blank for blank, so a change to the layout of the parameter text fails here. LANG_X
    // is disabled and must not appear.
    EXPECT_TRUE(started.queryItemValue(QStringLiteral("conversionParameters"), QUrl::FullyDecoded)
                    .contains(QStringLiteral("        <Language>LANG_A,LANG_B</Language>        </ConversionParameters>")));
    // The first estimate is 10 s a page, above the service's 30 s.
    EXPECT_EQ(c.controller->currentEstimate(), 250);
}

TEST(DCSJobController, SendsTheFileInBlocksOfAtMostOneMebibyte)
{
    const qint64 MiB = DCSJobController::DCSUploadMaxBlockSize;
    // A file of exactly one block must not be followed by an empty second one, one byte more makes
    // a block of a single byte, and an empty file sends no block but is still committed.
    const struct {
        qint64 size;
        QList<qint64> blocks;
    } cases[] = {{MiB, {MiB}}, {MiB + 1, {MiB, 1}}, {0, {}}};
    for (const auto &k : cases) {
        Conversion c(k.size);
        // At the commit the bar shows the bytes sent, or, with none to send, only activity.
        std::optional<bool> indeterminate;
        // The start value lies outside the range of a real progress, so a commit that never
        // arrived cannot pass for one.
        double progress = -1;
        // The hook runs before the commit is answered, so it sees the controller while the commit
        // is still under way and not after the bar has moved on.
        c.service.onRequest = [&](const FakeConversionService::Request &r) {
            if (r.kind == QLatin1String("commit")) {
                indeterminate = c.controller->progressIndeterminate();
                progress = c.controller->progress();
            }
        };
        c.run();
        // If no commit arrived the optional is still empty, and an empty optional equals neither
        // true nor false, so this fails.
        EXPECT_EQ(indeterminate, k.size == 0) << k.size;
        if (k.size > 0) {
            EXPECT_DOUBLE_EQ(progress, 1.0) << k.size;
        }
        ASSERT_EQ(c.saved.size(), 1) << k.size;
        QList<qint64> sizes;
        QByteArray list;
        // The requests are kept in order of arrival, so the list built here is the order in which
        // the commit has to name the blocks. The identifiers are decoded first, since the commit
        // carries them unescaped.
        for (const auto &block : c.service.ofKind(QStringLiteral("block"))) {
            sizes.append(block.body.size());
            EXPECT_EQ(block.headers.value("x-ms-version"), "2009-09-19");
            // The identifier's "=" travel escaped.
            EXPECT_TRUE(block.target.endsWith("%3D%3D")) << block.target.constData();
            list += "<Latest>" + block.query.queryItemValue(QStringLiteral("blockid"), QUrl::FullyDecoded).toLatin1()
                + "</Latest>";
        }
        EXPECT_EQ(sizes, k.blocks) << k.size;
        const auto commit = c.service.ofKind(QStringLiteral("commit")).first();
        EXPECT_EQ(commit.body, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                   + (list.isEmpty() ? QByteArray("<BlockList/>") : "<BlockList>" + list + "</BlockList>"));
        EXPECT_EQ(commit.headers.value("content-type"), "text/plain; charset=UTF-8");
        QDir(QFileInfo(c.saved.first().toLocalFile()).absolutePath()).removeRecursively();
    }
}

// Three blocks are due and the cancel comes as the first one arrives. The fake still answers that
// block, and the answer must set off neither a second block nor the commit.
TEST(DCSJobController, CancelDuringTheUploadSendsCancelJobAndNoMoreBlocks)
{
    Conversion c(3 * DCSJobController::DCSUploadMaxBlockSize);
    c.service.onRequest = [&c](const FakeConversionService::Request &r) {
        if (r.kind == QLatin1String("block"))
            c.controller->cancel();
    };
    c.run();
    // A cancel by the user is no error, so neither signal is sent.
    EXPECT_TRUE(c.failed.isEmpty());
    EXPECT_TRUE(c.saved.isEmpty());
    EXPECT_EQ(c.service.kinds(), (QStringList{"token", "CreateJob", "GetUploadUrls", "block", "CancelJob"}));
    EXPECT_EQ(c.service.ofKind(QStringLiteral("CancelJob")).first().query.queryItemValue(QStringLiteral("jobId")),
              QStringLiteral("job-17"));
}

// Cancels when the download request arrives, at the last step of the job, and checks that nothing
// stays on disk.
TEST(DCSJobController, CancelDuringTheDownloadLeavesNoFolderOrFile)
{
    const QString temporary = ledrintest::makeTempDir(QStringLiteral("tmp"));
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    // On Unix, Qt takes the temporary directory from TMPDIR. Pointing it at a directory of the
    // test's own makes a forgotten folder or file visible.
    qputenv("TMPDIR", temporary.toLocal8Bit());
    Conversion c;
    c.service.onRequest = [&c](const FakeConversionService::Request &r) {
        if (r.kind == QLatin1String("download"))
            c.controller->cancel();
    };
    c.run();
    // The environment belongs to the whole process, and other tests look up the temporary
    // directory as well.
    qputenv("TMPDIR", savedTemporary);
    EXPECT_TRUE(c.saved.isEmpty());
    EXPECT_TRUE(c.failed.isEmpty());
    EXPECT_EQ(c.service.kinds().last(), QStringLiteral("CancelJob"));
    EXPECT_TRUE(QDir(temporary).isEmpty());
    EXPECT_TRUE(c.controller->statusDetail().isEmpty());
}

// The cancel comes while CreateJob is unanswered, so the controller has no job ID to send. run()
// then ends through its second condition, the phase Cancelled with an empty job ID.
TEST(DCSJobController, CancelBeforeTheJobExistsSendsNoCancelJob)
{
    Conversion c;
    c.service.onRequest = [&c](const FakeConversionService::Request &r) {
        if (r.kind == QLatin1String("CreateJob"))
            c.controller->cancel();
    };
    c.run();
    EXPECT_EQ(c.service.kinds(), (QStringList{"token", "CreateJob"}));
    EXPECT_TRUE(c.failed.isEmpty());
}

TEST(DCSJobController, EndsWithOneErrorWhenTheServiceFailsTheJob)
{
    // Each script sets up the fake before the run. For a job in the state Failed the error carries
    // the service's own result code; the other endings without such a code give 1000, and an
    // unanswered request gives the network timeout.
    const struct {
        const char *name;
        std::function<void(Conversion &)> script;
        qint64 code;
        QString suggestion; // empty: not checked
        // How many commits the service should have seen: a refused one is sent three times in all,
        // and a refused block stops the upload before the first.
        int commits;
    } cases[] = {
        {"password protected",
         [](Conversion &c) {
             c.service.states = {"Running", "Failed"};
             c.service.resultCode = 0xF00100;
         },
         15728896, QStringLiteral("The PDF to convert was password protected"), 1},
        {"failed otherwise",
         [](Conversion &c) {
             c.service.states = {"Failed"};
             c.service.resultCode = 7;
         },
         7, QStringLiteral("An unexpected error occurred"), 1},
        {"abandoned", [](Conversion &c) { c.service.states = {"Running", "Abandoned"}; }, 1000, {}, 1},
        {"cancelled at the service", [](Conversion &c) { c.service.states = {"Cancelled"}; }, 1000, {}, 1},
        {"commit refused", [](Conversion &c) { c.service.refusedCommits = INT_MAX; }, 1000, {}, 3},
        {"block refused", [](Conversion &c) { c.service.blockStatus = 403; }, 1000, {}, 0},
        {"result that is no web address", [](Conversion &c) { c.service.downloadUrl = "ftp://127.0.0.1/result"; }, 1000,
         {}, 1},
        {"download refused", [](Conversion &c) { c.service.downloadStatus = 500; }, 1000, {}, 1},
        // The status requests, and only they, wait a short time for an answer that never comes.
        {"status never answered",
         [](Conversion &c) {
             c.service.silentKind = QStringLiteral("GetJobInfo");
             // This hook outlives the call of the script, but c refers to the Conversion in the
             // loop below, which lasts through the run.
             c.service.onRequest = [&c](const FakeConversionService::Request &r) {
                 if (r.kind != QLatin1String("StartJob"))
                     return;
                 // Set as StartJob arrives and before it is answered, so the first status request
                 // already has the short timeout while the upload kept the normal one. The
                 // structure is replaced as a whole, so the poll interval has to be set to zero
                 // again.
                 DCSJobController::Timing timing;
                 timing.minimumPollIntervalMs = 0;
                 timing.requestTimeoutMs = 50;
                 c.controller->setTiming(timing);
             };
         },
         KWNetworkReply::Timeout, {}, 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Conversion c;
        k.script(c);
        c.run();
        EXPECT_TRUE(c.saved.isEmpty());
        // run() returns only after the cancel is finished, so a second error raised on the way
        // there would be counted here.
        ASSERT_EQ(c.failed.size(), 1);
        EXPECT_EQ(c.failed.first().code(), k.code);
        if (!k.suggestion.isEmpty()) {
            EXPECT_EQ(c.failed.first().localizedRecoverySuggestion(), k.suggestion);
        }
        EXPECT_EQ(c.service.ofKind(QStringLiteral("commit")).size(), k.commits);
        // The job at the service is cancelled too.
        EXPECT_EQ(c.service.kinds().last(), QStringLiteral("CancelJob"));
        // No progress text may stay on show once the job has ended.
        EXPECT_TRUE(c.controller->statusDetail().isEmpty());
    }
}

TEST(DCSJobController, ATokenReplyWithoutTheTokenEndsTheJob)
{
    // The first reply has a field whose name merely begins like the wanted one. In the second, %22
    // decodes to a quotation mark, which would end the quoted token in the Authorization header
    // early. The third is no form at all.
    for (const QByteArray &body : {QByteArray("wrap_access_token_expires_in=3600&other=1"), QByteArray("wrap_access_token=a%22b"),
                                   QByteArray("<html>Forbidden</html>")}) {
        SCOPED_TRACE(body.constData());
        Conversion c;
        c.service.tokenReply = body;
        c.run();
        ASSERT_EQ(c.failed.size(), 1);
        EXPECT_EQ(c.failed.first().code(), DCSJobController::DCSErrorCode);
        // No job was created, so there is nothing to cancel and the token request stays the only
        // one.
        EXPECT_EQ(c.service.kinds(), QStringList{QStringLiteral("token")});
    }
}

TEST(DCSJobController, ARefusedSignInSaysSoInTheServicesWords)
{
    // The service's words are shown on one line: the line break and the blanks after it shrink to
    // a single space.
    const struct {
        QByteArray refusal;
        QString suggestion;
    } cases[] = {
        {"Authentication failed:\r\n  wrong password",
         QStringLiteral("The service answered: Authentication failed: wrong password")},
        // A page of markup is no message to show.
        {"<html><body>401</body></html>", QStringLiteral("The service answered with status 401. Check the account "
                                                        "with Service Account in the Export dialog.")},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.refusal.constData());
        Conversion c;
        // Differs from the password in the fixture, so the fake answers the token request with 401
        // and the refusal text.
        c.service.acceptedPassword = QStringLiteral("another one");
        c.service.refusal = k.refusal;
        c.run();
        ASSERT_EQ(c.failed.size(), 1);
        EXPECT_EQ(c.failed.first().localizedDescription(),
                  QStringLiteral("The conversion service did not accept the account name or password."));
        EXPECT_EQ(c.failed.first().localizedRecoverySuggestion(), k.suggestion);
        // A refused password is not tried a second time.
        EXPECT_EQ(c.service.kinds(), QStringList{QStringLiteral("token")});
    }
}

// Takes the settings away or adds them one at a time: no account, an account without a password,
// both, and then both without the token endpoint. Only the complete set counts as configured.
TEST(DCSJobController, WithoutAccountOrPasswordSaysItIsNotConfigured)
{
    platform::UserDefaults defaults(QStringLiteral("dcs-test"));
    FakeConversionService service;
    defaults.setObject(DCSServiceConfiguration::JobEndpointKey, service.jobEndpoint().toString());
    defaults.setObject(DCSServiceConfiguration::TokenEndpointKey, service.tokenEndpoint().toString());
    // Knows one account only. For other names, the empty one included, it returns an empty
    // password, which has to count as none.
    const auto password = [](const QString &account) {
        return account == QLatin1String("me") ? QStringLiteral("secret") : QString();
    };
    EXPECT_FALSE(DCSServiceConfiguration::fromDefaults(defaults, password).isConfigured());
    defaults.setObject(DCSServiceConfiguration::AccountNameKey, QStringLiteral("nobody"));
    EXPECT_FALSE(DCSServiceConfiguration::fromDefaults(defaults, password).isConfigured());
    defaults.setObject(DCSServiceConfiguration::AccountNameKey, QStringLiteral("me"));
    const DCSServiceConfiguration configured = DCSServiceConfiguration::fromDefaults(defaults, password);
    EXPECT_TRUE(configured.isConfigured());
    EXPECT_EQ(configured.password, QStringLiteral("secret"));
    defaults.removeObject(DCSServiceConfiguration::TokenEndpointKey);
    const DCSServiceConfiguration withoutEndpoint = DCSServiceConfiguration::fromDefaults(defaults, password);
    EXPECT_FALSE(withoutEndpoint.isConfigured());

    Conversion c;
    // The copy was read before the token endpoint was removed, so the password is the one thing it
    // lacks.
    DCSServiceConfiguration noPassword = configured;
    noPassword.password.clear();
    c.make(noPassword);
    c.run();
    ASSERT_EQ(c.failed.size(), 1);
    EXPECT_EQ(c.failed.first().localizedDescription(), QStringLiteral("The conversion service is not configured"));
    // The configuration points at the separate service of this test, so a stray request would show
    // up there; the fixture's own service is checked as well.
    EXPECT_TRUE(c.service.requests.isEmpty());
    EXPECT_TRUE(service.requests.isEmpty());
}
