// Web pages of a loopback site printed to PDF off-screen in the web engine.

#include "LoopbackSite.h"
#include "WebEngineTestSetup.h"
#include "htmlimport/RZImportLocalFileGuard.h"
#include "htmlimport/RZImportWebViewLoader.h"
#include "kwpdf/KWPDFDocument.h"
#include "htmlimport/RZImportURLDoc.h"
#include "support/OtherReaders.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Initialised at namespace scope so that the environment variables are set during static
// initialisation, ahead of the application object.
const bool loaderWebEngineReady = htmlimporttest::prepareWebEngine();

// Generous: only a guard against a hang on a loaded machine.
constexpr int hangGuardMs = 240000;

// The two fields tell three outcomes apart: a printed page arrives with a document, a failed load
// arrives with a null one, and a load that never ends leaves arrived false.
struct Result {
    bool arrived = false;
    std::shared_ptr<KWPDFDocument> document;
};

// Runs one load to its end in a local event loop. The timing travels through defaultTiming(),
// which loaders share, so it is set before the loader is built and put back to the defaults before
// returning; otherwise the short timeout of one test would reach the loads of the next.
Result load(const QString &url, bool includeURLs, RZImportWebViewLoader::Timing timing = {})
{
    RZImportWebViewLoader::defaultTiming() = timing;
    RZImportWebViewLoader loader;
    Result result;
    int deliveries = 0;
    QObject::connect(&loader, &RZImportPageLoader::finished,
                     [&](const QString &, const std::shared_ptr<KWPDFDocument> &document) {
                         ++deliveries;
                         result.document = document;
                     });
    RZImportPrintSettings settings;
    // Letter is 612 by 792 points, so margins of 36 leave 540 by 720 points for the page's
    // content.
    settings.layout = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                                  QPageLayout::Point, QMarginsF());
    settings.includeURLs = includeURLs;
    loader.load(url, settings);
    // The spy starts after load() has returned and wait() needs a new emission, so arrived is true
    // only for a load that finishes from the event loop, not from inside load() itself.
    QSignalSpy spy(&loader, &RZImportPageLoader::finished);
    result.arrived = spy.wait(hangGuardMs);
    // Whatever comes late (a timer of the ended load) changes nothing.
    QTest::qWait(50);
    // Counted after the extra wait, so a second delivery shows up as 2, and a load that hit the
    // hang guard without a signal as 0.
    EXPECT_EQ(deliveries, 1);
    RZImportWebViewLoader::defaultTiming() = {};
    return result;
}

// Serializes the document first and reads the words from those bytes, so the checks see what would
// be written out rather than the state in memory.
QString allText(KWPDFDocument &document)
{
    return ledrintest::textWithPoppler(document.dataRepresentationForUpdatedDocument(), 1);
}

} // namespace

TEST(WebPageLoader, PrintsThePageWithItsAddressAndInfo)
{
    ASSERT_TRUE(loaderWebEngineReady);
    htmlimporttest::LoopbackSite site;
    // The link is relative on purpose: the expected /doc/other.html#part below shows that it was
    // resolved against the page's address and kept its fragment.
    site.pages["/doc/page.html"] = {"<html><head><title>Loop Title</title></head><body><p>Printed words here</p>"
                                    "<a href=\"other.html#part\">other page</a></body></html>"};
    site.pages["/doc/untitled.html"] = {"<html><body><p>No title words</p></body></html>"};

    const QString url = site.url("/doc/page.html");
    const Result titled = load(url, true);
    ASSERT_TRUE(titled.arrived);
    ASSERT_TRUE(titled.document);
    EXPECT_EQ(titled.document->documentAttributeForKey(KWPDFDocumentTitleAttribute), "Loop Title");
    // The subject holds the path alone, without scheme, host or port.
    EXPECT_EQ(titled.document->documentAttributeForKey(KWPDFDocumentSubjectAttribute), "/doc/page.html");
    const QString text = allText(*titled.document);
    EXPECT_TRUE(text.contains("Printed words here")) << text.toStdString();
    EXPECT_TRUE(text.contains(url)) << text.toStdString();
    // The printed page's links are what the import follows.
    qint64 levels = 0;
    RZImportURLDoc entry(url, titled.document, 2, 0);
    EXPECT_EQ(entry.linkURLsToFollowOrNil(&levels, {}), QStringList({site.url("/doc/other.html#part")}));

    // The second load turns includeURLs off, so the loopback address must not appear anywhere in
    // the extracted text, while the first load had to show it.
    const Result untitled = load(site.url("/doc/untitled.html"), false);
    ASSERT_TRUE(untitled.document);
    // A page without a title gets an empty one; neither its address nor its file name is put in
    // its place.
    EXPECT_EQ(untitled.document->documentAttributeForKey(KWPDFDocumentTitleAttribute), "");
    const QString plain = allText(*untitled.document);
    EXPECT_TRUE(plain.contains("No title words"));
    EXPECT_FALSE(plain.contains("127.0.0.1")) << plain.toStdString();
}

TEST(WebPageLoader, FailuresAreDeliveredAsFailures)
{
    ASSERT_TRUE(loaderWebEngineReady);
    htmlimporttest::LoopbackSite site;
    // Served with a type the engine would download rather than show, so there is no page to print.
    site.pages["/archive.zip"] = {"PK\x03\x04 not really", "application/zip"};
    // The 401 comes with a Basic challenge that nobody can answer here; the load has to end as a
    // failure instead of waiting for a name and password.
    site.pages["/secret.html"] = {"<html><body>locked</body></html>", "text/html", 401,
                                  "WWW-Authenticate: Basic realm=\"x\"\r\n"};
    site.stalled << "/stalled.html";
    for (const char *path : {"/archive.zip", "/secret.html"}) {
        SCOPED_TRACE(path);
        const Result result = load(site.url(QString::fromLatin1(path)), true);
        EXPECT_TRUE(result.arrived);
        EXPECT_FALSE(result.document);
    }
    // A page that never answers is stopped, tried once more, then failed.
    RZImportWebViewLoader::Timing quick;
    // Two tries of 1500 ms come to about three seconds, far below hangGuardMs, so a false arrived
    // would mean a real hang.
    quick.timeoutMs = 1500;
    quick.settleMs = 10;
    const Result stalled = load(site.url("/stalled.html"), true, quick);
    EXPECT_TRUE(stalled.arrived);
    EXPECT_FALSE(stalled.document);
    // The site's own request list proves the retry: one request for the first try and one for the
    // second, and no third.
    EXPECT_EQ(site.requests.count("/stalled.html"), 2);
}

TEST(WebPageLoader, ALocalPageShowsItsOwnFolderButNoOtherFileOfTheDisk)
{
    ASSERT_TRUE(loaderWebEngineReady);
    const QDir top(ledrintest::makeTempDir(QStringLiteral("localpage")));
    ASSERT_TRUE(top.mkpath(QStringLiteral("site/sub")) && top.mkpath(QStringLiteral("outside")));
    const QString outside = top.filePath(QStringLiteral("outside/secret.txt"));
    // Each file holds a different word, so a failed check tells which way out was open:
    // Linkedmarker can be reached through the link alone, Outsidemarker through the absolute and
    // the ../ addresses.
    ASSERT_TRUE(ledrintest::writeFile(outside, "Outsidemarker"));
    ASSERT_TRUE(ledrintest::writeFile(top.filePath(QStringLiteral("outside/linked.txt")), "Linkedmarker"));
    ASSERT_TRUE(ledrintest::writeFile(top.filePath(QStringLiteral("site/sub/inside.txt")), "Insidewords"));
    // A link inside the folder leads no further than a path would.
    ASSERT_TRUE(QFile::link(top.filePath(QStringLiteral("outside/linked.txt")), top.filePath(QStringLiteral("site/link.txt"))));
    // Shown at 240 by 160 CSS pixels, which is 180 by 120 points at 96 pixels to the inch, the
    // picture covers about 21600 pixels when drawn at 72 dpi.
    QImage red(60, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(top.filePath(QStringLiteral("site/red.png"))));
    const QString outsideURL = QUrl::fromLocalFile(outside).toString();
    const QString page = top.filePath(QStringLiteral("site/page.html"));
    ASSERT_TRUE(ledrintest::writeFile(
        page, "<html><body><p>Page words</p><img src=\"red.png\" width=\"240\" height=\"160\">"
              "<iframe src=\"sub/inside.txt\"></iframe>"
              "<iframe src=\"" + outsideURL.toUtf8() + "\"></iframe>"
              "<iframe src=\"../outside/secret.txt\"></iframe>"
              "<iframe src=\"link.txt\"></iframe>"
              "<object data=\"" + outsideURL.toUtf8() + "\" type=\"text/plain\"></object>"
              "<embed src=\"" + outsideURL.toUtf8() + "\" type=\"text/plain\">"
              "</body></html>"));

    const Result result = load(QUrl::fromLocalFile(page).toString(), false);
    ASSERT_TRUE(result.document);
    const QByteArray pdf = result.document->dataRepresentationForUpdatedDocument();
    const QString text = ledrintest::textWithPoppler(pdf, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Page words"))) << text.toStdString();
    // This frame must print: it proves that text frames reach the PDF at all, without which the
    // missing markers below would prove nothing.
    EXPECT_TRUE(text.contains(QStringLiteral("Insidewords"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Outsidemarker"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Linkedmarker"))) << text.toStdString();
    // The page's own picture is printed.
    const QImage drawn = ledrintest::renderWithPoppler(pdf, 1);
    int reds = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            // The bounds leave room for small colour shifts and blended edges; the comparison adds
            // 1 for a red pixel and 0 for another.
            const QColor c = drawn.pixelColor(x, y);
            reds += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(reds, 1000);
}

// Asks the guard directly with addresses, so no page is loaded and the web engine is not needed.
TEST(WebPageLoader, TheGuardKeepsAPageToItsOwnFolder)
{
    const QDir top(ledrintest::makeTempDir(QStringLiteral("guard")));
    ASSERT_TRUE(top.mkpath(QStringLiteral("site/sub")) && top.mkpath(QStringLiteral("siteother")));
    for (const char *name : {"site/page.html", "site/sub/a.css", "siteother/b.css", "outside.txt"})
        ASSERT_TRUE(ledrintest::writeFile(top.filePath(QString::fromLatin1(name)), "x"));
    const QString folder = RZImportLocalFileGuard::folderOfPage(QUrl::fromLocalFile(top.filePath(QStringLiteral("site/page.html"))));
    // Compared with the canonical path because the temporary folder may itself be reached through
    // a link, and a plain path would then differ.
    EXPECT_EQ(folder, QFileInfo(top.filePath(QStringLiteral("site"))).canonicalFilePath());
    const auto file = [&](const char *name) { return QUrl::fromLocalFile(top.filePath(QString::fromLatin1(name))); };
    struct Case {
        QUrl url;
        bool allowed;
    };
    // The folder itself and anything below it pass, and so does a web address, since the guard
    // judges local files. A path that climbs out with .., a file that does not exist and a file
    // address naming a server are refused.
    const Case cases[] = {
        {file("site/sub/a.css"), true},
        {file("site"), true},
        {QUrl(QStringLiteral("https://example.com/x.png")), true},
        {file("site/../outside.txt"), false},
        {file("siteother/b.css"), false},   // a name that only starts like the folder
        {file("site/missing.png"), false},
        {QUrl(QStringLiteral("file:///etc/passwd")), false},
        {QUrl(QStringLiteral("file://server/share/x.txt")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RZImportLocalFileGuard::allows(folder, c.url), c.allowed) << c.url.toString().toStdString();
    // A page from the web reads no local file.
    EXPECT_TRUE(RZImportLocalFileGuard::folderOfPage(QUrl(QStringLiteral("http://127.0.0.1/page.html"))).isEmpty());
    // The file exists, so the refusal comes from the empty folder alone: an empty folder must mean
    // no local files, not all of them.
    EXPECT_FALSE(RZImportLocalFileGuard::allows({}, file("site/sub/a.css")));
}
