// Web pages of a loopback site printed to PDF off-screen in the web engine.

#include "LoopbackSite.h"
#include "WebEngineTestSetup.h"
#include "htmlimport/RZImportWebViewLoader.h"
#include "kwpdf/KWPDFDocument.h"
#include "htmlimport/RZImportURLDoc.h"
#include "support/OtherReaders.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const bool loaderWebEngineReady = htmlimporttest::prepareWebEngine();

// Generous: only a guard against a hang on a loaded machine.
constexpr int hangGuardMs = 240000;

struct Result {
    bool arrived = false;
    std::shared_ptr<KWPDFDocument> document;
};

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
    settings.layout = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                                  QPageLayout::Point, QMarginsF());
    settings.includeURLs = includeURLs;
    loader.load(url, settings);
    QSignalSpy spy(&loader, &RZImportPageLoader::finished);
    result.arrived = spy.wait(hangGuardMs);
    // Whatever comes late (a timer of the ended load) changes nothing.
    QTest::qWait(50);
    EXPECT_EQ(deliveries, 1);
    RZImportWebViewLoader::defaultTiming() = {};
    return result;
}

QString allText(KWPDFDocument &document)
{
    return ledrintest::textWithPoppler(document.dataRepresentationForUpdatedDocument(), 1);
}

} // namespace

TEST(WebPageLoader, PrintsThePageWithItsAddressAndInfo)
{
    ASSERT_TRUE(loaderWebEngineReady);
    htmlimporttest::LoopbackSite site;
    site.pages["/doc/page.html"] = {"<html><head><title>Loop Title</title></head><body><p>Printed words here</p>"
                                    "<a href=\"other.html#part\">other page</a></body></html>"};
    site.pages["/doc/untitled.html"] = {"<html><body><p>No title words</p></body></html>"};

    const QString url = site.url("/doc/page.html");
    const Result titled = load(url, true);
    ASSERT_TRUE(titled.arrived);
    ASSERT_TRUE(titled.document);
    EXPECT_EQ(titled.document->documentAttributeForKey(KWPDFDocumentTitleAttribute), "Loop Title");
    EXPECT_EQ(titled.document->documentAttributeForKey(KWPDFDocumentSubjectAttribute), "/doc/page.html");
    const QString text = allText(*titled.document);
    EXPECT_TRUE(text.contains("Printed words here")) << text.toStdString();
    EXPECT_TRUE(text.contains(url)) << text.toStdString();
    // The printed page's links are what the import follows.
    qint64 levels = 0;
    RZImportURLDoc entry(url, titled.document, 2, 0);
    EXPECT_EQ(entry.linkURLsToFollowOrNil(&levels, {}), QStringList({site.url("/doc/other.html#part")}));

    const Result untitled = load(site.url("/doc/untitled.html"), false);
    ASSERT_TRUE(untitled.document);
    EXPECT_EQ(untitled.document->documentAttributeForKey(KWPDFDocumentTitleAttribute), "");
    const QString plain = allText(*untitled.document);
    EXPECT_TRUE(plain.contains("No title words"));
    EXPECT_FALSE(plain.contains("127.0.0.1")) << plain.toStdString();
}

TEST(WebPageLoader, FailuresAreDeliveredAsFailures)
{
    ASSERT_TRUE(loaderWebEngineReady);
    htmlimporttest::LoopbackSite site;
    site.pages["/archive.zip"] = {"PK\x03\x04 not really", "application/zip"};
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
    quick.timeoutMs = 1500;
    quick.settleMs = 10;
    const Result stalled = load(site.url("/stalled.html"), true, quick);
    EXPECT_TRUE(stalled.arrived);
    EXPECT_FALSE(stalled.document);
    EXPECT_EQ(site.requests.count("/stalled.html"), 2);
}
