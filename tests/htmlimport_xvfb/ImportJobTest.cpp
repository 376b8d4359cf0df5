// The import job's scheduling, page limit, cancel and endings, with stand-in
// page loaders that the test finishes one by one.

#include "htmlimport/RZImportFromHTML.h"
#include "htmlimport/RZImportFromHTMLDialog.h"
#include "kwpdf/KWPDFDocument.h"
#include "platform/Progress.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <map>

using ledrintest::RawPdfBuilder;
using ledrintest::ref;

namespace {

struct SitePage {
    int pages = 1;
    QStringList links;
    bool fails = false;
};

// A printed page of `count` pages with the links on its first page.
std::shared_ptr<KWPDFDocument> printedPage(int count, const QStringList &links)
{
    // Filled by withPages and used for numbers[0], the page that gets the links, so a page with
    // links needs a count of at least 1.
    std::vector<int> numbers;
    RawPdfBuilder b = RawPdfBuilder::withPages(count, &numbers);
    QByteArray annots;
    for (const QString &uri : links)
        annots += ref(b.add("<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /A << /S /URI /URI "
                            + RawPdfBuilder::literal(uri) + " >> >>"))
                  + ' ';
    // With no links the page gets no /Annots entry at all, rather than an empty array.
    if (!annots.isEmpty())
        b.appendEntries(numbers[0], "/Annots [" + annots + "]");
    return KWPDFDocument::initWithData(b.data());
}

// Declared ahead because the two types refer to each other: Loads lists the loaders, and each
// loader keeps a reference to its Loads.
class FakeLoader;

// The loads in progress, in the order they started.
struct Loads {
    // Keyed by the exact address. One that is not here fails to load, just as a page marked fails
    // does.
    std::map<QString, SitePage> site;
    // Not owned. A loader takes itself out when it finishes, is stopped or is destroyed, so no
    // pointer here outlives its loader.
    std::vector<FakeLoader *> running;
    // Every address handed to load(), kept after the load has ended. Tests that run several
    // imports clear it themselves.
    QStringList started;
    int stopped = 0;
};

// A loader that only notes that it was started. Nothing arrives until the test calls finish(), so
// the test decides the order of arrivals and can look at the job between any two of them.
class FakeLoader : public RZImportPageLoader {
public:
    FakeLoader(Loads &loads, QObject *parent) : RZImportPageLoader(parent), m_loads(loads) {}
    // Covers a loader deleted while still loading, which would otherwise leave a dangling pointer
    // in running.
    ~FakeLoader() override { forget(); }
    void load(const QString &url, const RZImportPrintSettings &) override
    {
        m_url = url;
        m_loads.started << url;
        m_loads.running.push_back(this);
    }
    void stop() override
    {
        // Counts calls, not loaders, so a loader stopped twice would show up as a count too high.
        ++m_loads.stopped;
        forget();
    }
    // Delivers the page as the site has it.
    void finish()
    {
        // Comes before the signal, because the job may start its next load while handling it. Were
        // this loader still listed then, running would hold one load too many.
        forget();
        const auto page = m_loads.site.find(m_url);
        if (page == m_loads.site.end() || page->second.fails)
            emit finished(m_url, nullptr);
        else
            emit finished(m_url, printedPage(page->second.pages, page->second.links));
    }
    QString url() const { return m_url; }

private:
    // Does nothing when the loader is not listed, so a finish() after stop(), or the destructor
    // after either, does no harm.
    void forget() { std::erase(m_loads.running, this); }
    Loads &m_loads;
    QString m_url;
};

struct ImportJob : ::testing::Test {
    Loads loads;
    RZImportFromHTML job;
    // The folder is new for each test, so a file at this path can only come from the import under
    // test.
    QString output = ledrintest::makeTempDir(QStringLiteral("htmljob")) + QStringLiteral("/out.pdf");
    QStringList processed;
    // Counts the endings, so that a second importEnded for one import is noticed. Tests that
    // import more than once set it back to 0 each time.
    int ended = 0;
    bool endedOK = false;

    ImportJob()
    {
        job.setLoaderFactory([this](QObject *parent) { return new FakeLoader(loads, parent); });
        job.outputFile = output;
        // The signal may come several times with the same text, so only a text that differs from
        // the last one is added.
        QObject::connect(&job.runProgress(), &platform::Progress::changed, [this] {
            if (processed.isEmpty() || processed.back() != job.processedText())
                processed << job.processedText();
        });
        QObject::connect(&job, &RZImportFromHTML::importEnded, [this](bool ok) {
            ++ended;
            endedOK = ok;
        });
    }
    // Finishes the oldest running load whose address is `url` (any when empty),
    // then lets the job handle it.
    bool finish(const QString &url = {})
    {
        // finish() changes the vector being walked, both by removing this loader and through any
        // loads the job starts in answer. That is sound only because the function returns at once
        // and never steps the iterator again.
        for (FakeLoader *loader : loads.running)
            if (url.isEmpty() || loader->url() == url) {
                loader->finish();
                QCoreApplication::processEvents();
                return true;
            }
        // Nothing matched. This is also what ends the loop in finishAll().
        return false;
    }
    void finishAll()
    {
        // Loads started in answer to an arrival are finished too, so this goes on until the job
        // has none left running.
        while (finish()) {
        }
    }
    int outputPages() const
    {
        // A missing or unreadable file gives -1, which cannot be mistaken for a page count.
        const auto document = KWPDFDocument::initWithURL(output);
        return document ? document->pageCount() : -1;
    }
};

// The start page links to ten pages, and with two levels those ten are loaded but their own links
// are not: 1 + 10 = 11 loads. At most four may run at once.
TEST_F(ImportJob, CrawlsTheLevelsFourLoadsAtATime)
{
    QStringList links;
    for (int i = 1; i <= 10; ++i) {
        links << QStringLiteral("http://h/p%1.html").arg(i);
        // Pages two levels down are not followed.
        loads.site[links.back()] = {1, {QStringLiteral("http://h/deeper%1.html").arg(i)}};
    }
    // p1.html is linked twice and a mail address is no page. Neither may add a load, or the 11
    // expected below would become 12 or more.
    loads.site["http://h/index.html"] = {1, links + QStringList{"http://h/p1.html", "mailto:x@h"}};
    job.levels = 2;
    ASSERT_TRUE(job.doImport(QStringLiteral("http://h/index.html")));
    // The first report is made inside doImport(), before any page has arrived.
    EXPECT_EQ(processed, QStringList({"Processing 1 of 1 web pages."}));
    ASSERT_TRUE(finish());
    // Ten pages are now waiting, and only four of them may have started.
    EXPECT_EQ(loads.running.size(), 4u);
    finishAll();
    ASSERT_EQ(ended, 1);
    EXPECT_TRUE(endedOK) << job.failureMessage().toStdString();
    EXPECT_EQ(job.highestLoadCount(), 4);
    EXPECT_EQ(loads.started.size(), 11);
    QStringList expected{"Processing 1 of 1 web pages."};
    // Once the start page has been read the total is known to be 11, so the texts run from "2 of
    // 11" to "11 of 11". Whatever is reported after these eleven texts is not compared.
    for (int n = 2; n <= 11; ++n)
        expected << QStringLiteral("Processing %1 of 11 web pages.").arg(n);
    EXPECT_EQ(processed.mid(0, 11), expected);
    EXPECT_EQ(outputPages(), 11);

    // One level: the start page alone.
    loads.started.clear();
    // The same job runs a second import, which must write a file of one page over the eleven-page
    // one.
    job.levels = 1;
    ASSERT_TRUE(job.doImport(QStringLiteral("http://h/index.html")));
    finishAll();
    EXPECT_EQ(loads.started, QStringList({"http://h/index.html"}));
    EXPECT_EQ(outputPages(), 1);
}

// A page is taken whole or not at all. The start page gives 150. With a first, 150 + 30 = 180 fits
// and b would make 220; with b first, 150 + 40 = 190 fits and a would make 220. So the order of
// arrival decides which page is lost.
TEST_F(ImportJob, PageLimitDropsTheFirstArrivalThatPassesItAndAllAfter)
{
    loads.site["http://h/"] = {150, {"http://h/a", "http://h/b"}};
    loads.site["http://h/a"] = {30, {}};
    loads.site["http://h/b"] = {40, {}};
    job.levels = 2;
    struct Case {
        const char *first, *second;
        int pages;
    };
    for (const Case &c : {Case{"http://h/a", "http://h/b", 180}, Case{"http://h/b", "http://h/a", 190}}) {
        SCOPED_TRACE(c.first);
        // The count runs on over the job's whole life, so each case compares it with the value
        // before its own import.
        const int beeps = job.beepCount();
        ended = 0;
        ASSERT_TRUE(job.doImport(QStringLiteral("http://h/")));
        ASSERT_TRUE(finish());
        // Both linked pages are loading by now, which lets the test choose which of them arrives
        // first.
        ASSERT_TRUE(finish(c.first));
        ASSERT_TRUE(finish(c.second));
        ASSERT_EQ(ended, 1);
        EXPECT_TRUE(endedOK);
        EXPECT_EQ(job.beepCount() - beeps, 1);
        EXPECT_EQ(outputPages(), c.pages);
    }
}

// An import with no page to write must still end, once, with a message and no file. Both ways
// there are tried: a limit that even a single page passes, and a start page that fails to load.
TEST_F(ImportJob, NothingPrintedEndsWithAFailureNotAWait)
{
    struct Case {
        const char *name;
        int limit;
        bool startFails;
    };
    for (const Case &c : {Case{"limit 0 drops the start page", 0, false}, Case{"every page failed", 200, true}}) {
        SCOPED_TRACE(c.name);
        // Replaces the entry of the case before. The linked address is not on the site, so it
        // could add no page even if it were loaded.
        loads.site["http://h/"] = {1, {"http://h/a"}, c.startFails};
        job.maximumPages = c.limit;
        ended = 0;
        ASSERT_TRUE(job.doImport(QStringLiteral("http://h/")));
        finishAll();
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(endedOK);
        EXPECT_FALSE(job.isRunning());
        EXPECT_FALSE(job.failureMessage().isEmpty());
        EXPECT_FALSE(QFile::exists(output));
    }
    // An address that is neither a web page nor a local file loads nothing.
    for (const char *start : {"javascript:alert(1)", "ftp://h/", "qrc:/x.html", "no address"}) {
        SCOPED_TRACE(start);
        ended = 0;
        loads.started.clear();
        // The call returns true although the import has already ended within it. The failure is
        // told by importEnded, not by the returned value.
        ASSERT_TRUE(job.doImport(QString::fromLatin1(start)));
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(endedOK);
        EXPECT_FALSE(job.isRunning());
        EXPECT_TRUE(loads.started.isEmpty());
    }
}

TEST_F(ImportJob, AFileThatCannotBeWrittenIsAFailure)
{
    loads.site["http://h/"] = {1, {}};
    // The page itself loads, so the failure comes only when the result is to be written.
    job.outputFile = ledrintest::makeTempDir(QStringLiteral("htmljobdir"));   // a folder
    ASSERT_TRUE(job.doImport(QStringLiteral("http://h/")));
    finishAll();
    ASSERT_EQ(ended, 1);
    EXPECT_FALSE(endedOK);
    EXPECT_FALSE(job.failureMessage().isEmpty());
}

// Of six linked pages four are loading and two wait when the cancel comes. The four are stopped
// and the two must never start, so the loads started stay at 1 + 4 = 5.
TEST_F(ImportJob, CancelStopsEveryLoadAndLaterArrivalsChangeNothing)
{
    QStringList links;
    for (int i = 1; i <= 6; ++i) {
        links << QStringLiteral("http://h/p%1").arg(i);
        loads.site[links.back()] = {1, {}};
    }
    loads.site["http://h/"] = {1, links};
    ASSERT_TRUE(job.doImport(QStringLiteral("http://h/")));
    ASSERT_TRUE(finish());
    // A copy, since cancel() empties running. Using one of these loaders afterwards relies on
    // cancel() not deleting them on the spot; no events are processed before the late finish().
    std::vector<FakeLoader *> late = loads.running;
    ASSERT_EQ(late.size(), 4u);
    job.cancel();
    EXPECT_EQ(loads.stopped, 4);
    EXPECT_TRUE(loads.running.empty());
    ASSERT_EQ(ended, 1);
    EXPECT_FALSE(endedOK);
    EXPECT_TRUE(job.wasCancelled());
    // A cancel ends the import as not OK but is no failure, so there is no message to show.
    EXPECT_TRUE(job.failureMessage().isEmpty());
    // A loader that still answers after the cancel changes nothing.
    late.front()->finish();
    // Gives anything queued by the late arrival the chance to run before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(loads.started.size(), 5);
    EXPECT_FALSE(QFile::exists(output));
}

// A script waiting for its import is answered however the import ends: a
// cancel through the window's close box answers it too.
TEST_F(ImportJob, AScriptIsAnsweredWhenItsWindowIsClosed)
{
    loads.site["http://h/"] = {1, {}};
    auto *dialog = new RZImportFromHTMLDialog(QStringLiteral("HTML -> PDF (h)"));
    // The dialog deletes itself once it is done. The test never deletes it and only watches this
    // pointer turn null.
    QPointer<RZImportFromHTMLDialog> alive(dialog);
    dialog->job()->setLoaderFactory([this](QObject *parent) { return new FakeLoader(loads, parent); });
    dialog->show();
    int answers = 0, number = 0;
    dialog->startScripted(QStringLiteral("http://h/"), {{QStringLiteral("levels"), 1}},
                          [&](platform::Document *document, int error, const QString &) {
                              ++answers;
                              number = error;
                              EXPECT_EQ(document, nullptr);
                          });
    // The load is already running when startScripted() returns, with no events processed in
    // between.
    ASSERT_EQ(loads.running.size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
    EXPECT_EQ(answers, 1);
    // The number a script gets for a cancelled import, as against -50 for options that are
    // refused.
    EXPECT_EQ(number, -128);
    EXPECT_TRUE(loads.running.empty());
    EXPECT_TRUE(ledrintest::waitUntil([&] { return alive.isNull(); }));
}

// Cancel clicked in the import window the moment the first page reports:
// that page's load never starts, nothing is made and the window goes.
TEST_F(ImportJob, CancelClickedAtTheFirstReportStopsTheImport)
{
    loads.site["http://h/"] = {1, {}};
    auto *dialog = new RZImportFromHTMLDialog(QStringLiteral("HTML -> PDF (h)"));
    QPointer<RZImportFromHTMLDialog> alive(dialog);
    RZImportFromHTML *dialogJob = dialog->job();
    dialogJob->setLoaderFactory([this](QObject *parent) { return new FakeLoader(loads, parent); });
    dialogJob->outputFile = output;
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, ledrintest::hangBoundMs));
    auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("cancel"));
    auto *create = dialog->findChild<QPushButton *>(QStringLiteral("create"));
    ASSERT_TRUE(cancel && create);
    bool clicked = false, cancelled = false;
    int endings = 0;
    // The click happens inside the job's own report, so the cancel reaches the job while it is
    // still busy starting. Reports with a total of 0 are passed over, as they come before there is
    // a page to count.
    QObject::connect(&dialogJob->runProgress(), &platform::Progress::changed, dialog, [&] {
        if (clicked || dialogJob->runProgress().total() == 0)
            return;
        // Set before the click, because the cancel may itself report progress and enter this
        // handler again.
        clicked = true;
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Read at once, to show that the click took effect within the report and not at some later
        // turn of the event loop.
        cancelled = dialogJob->runProgress().isCancelled();
    });
    QObject::connect(dialogJob, &RZImportFromHTML::importEnded, dialog, [&](bool ok) {
        ++endings;
        EXPECT_FALSE(ok);
    });
    dialog->findChild<QLineEdit *>(QStringLiteral("url"))->setText(QStringLiteral("http://h/"));
    // The import starts, reports and is cancelled within this one click, which is why clicked can
    // be asserted straight after it.
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(endings, 1);
    EXPECT_TRUE(loads.started.isEmpty());
    EXPECT_TRUE(loads.running.empty());
    EXPECT_TRUE(ledrintest::waitUntil([&] { return alive.isNull(); }));
    EXPECT_FALSE(QFile::exists(output));
}

// A script's options must be numbers within the range of the dialog's own
// fields, and the margins must leave room on the paper: anything else is
// refused with the scripts' bad-value number before a page loads.
TEST_F(ImportJob, AScriptsUnusableOptionsAreRefusedBeforeAnythingLoads)
{
    loads.site["http://h/"] = {1, {}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Shows what has to pass: a margin may be a fraction, as 36.5 is, and levels may be 0. The
    // cases below each spoil a single option and leave the others out.
    const QVariantMap sound = {{"topMargin", 36}, {"leftMargin", 36.5}, {"bottomMargin", 36},
                               {"rightMargin", 36}, {"maxPages", 5}, {"levels", 0}, {"followOption", 2}};
    struct Case {
        const char *name;
        QVariantMap options;
        int number;
    } cases[] = {
        {"a right margin of 1e9", {{"rightMargin", 1e9}}, -50},
        {"a right margin wider than any paper", {{"rightMargin", 5000}}, -50},
        {"a top margin that is not a number", {{"topMargin", nan}}, -50},
        {"a negative left margin", {{"leftMargin", -1}}, -50},
        {"a bottom margin in words", {{"bottomMargin", "wide"}}, -50},
        {"a page limit of -1", {{"maxPages", -1}}, -50},
        {"a page limit of 2^31-1", {{"maxPages", 2147483647}}, -50},
        {"a page limit between whole numbers", {{"maxPages", 2.5}}, -50},
        {"link levels of -5", {{"levels", -5}}, -50},
        {"an unknown follow option", {{"followOption", 3}}, -50},
        {"sound options", sound, -128},
    };
    // Each case needs a dialog of its own, since the window goes away whether the options are
    // refused or the import is cancelled.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *dialog = new RZImportFromHTMLDialog(QStringLiteral("HTML -> PDF (h)"));
        QPointer<RZImportFromHTMLDialog> alive(dialog);
        dialog->job()->setLoaderFactory([this](QObject *parent) { return new FakeLoader(loads, parent); });
        dialog->show();
        int answers = 0, number = 0;
        dialog->startScripted(QStringLiteral("http://h/"), c.options,
                              [&](platform::Document *document, int error, const QString &) {
                                  ++answers;
                                  number = error;
                                  EXPECT_EQ(document, nullptr);
                              });
        // Sound options start the import, which the window's close box cancels.
        EXPECT_EQ(loads.running.size(), c.number == -128 ? 1u : 0u);
        // After a refusal nothing is running and the dialog may already be gone, so only a started
        // import is closed by hand.
        if (alive && !loads.running.empty())
            dialog->close();
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(number, c.number);
        EXPECT_TRUE(ledrintest::waitUntil([&] { return alive.isNull(); }));
        loads.started.clear();
    }
}

} // namespace
