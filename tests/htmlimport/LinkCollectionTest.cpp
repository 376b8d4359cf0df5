/*
 * Checks how an import gets from one printed page to the next pages to fetch. Links are first
 * collected from a document's annotations, as far as the remaining levels and the excluded
 * extensions allow. They are then narrowed by the mode and the start address, and what is left is
 * added to the list of entries unless its address is already there. Each step is tested by itself
 * with literal addresses, so no network is needed. The documents are built in memory with link
 * annotations that carry URIs.
 */
#include "kwpdf/KWPDFDocument.h"
#include "htmlimport/RZImportURLDoc.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

using ledrintest::RawPdfBuilder;
using ledrintest::ref;

namespace {

// The extensions are in lower case, yet FILE.PDF is expected to be excluded below, so the
// comparison must ignore case.
const QStringList defaultExclusions = QStringLiteral("gif png jpg pdf jpeg tiff tif zip gzip dmg tar").split(' ');

// A document whose pages carry URI links, page by page.
std::shared_ptr<KWPDFDocument> pagesWithLinks(const std::vector<QStringList> &pages)
{
    // Receives the object number of each page, which appendEntries needs to attach the annotations
    // to the right page.
    std::vector<int> numbers;
    RawPdfBuilder b = RawPdfBuilder::withPages(int(pages.size()), &numbers);
    for (size_t p = 0; p < pages.size(); ++p) {
        QByteArray annots;
        // Every link becomes an annotation object of its own, even when the URI repeats, so
        // duplicates reach the code under test. The blank after each reference separates it from
        // the next one in the array.
        for (const QString &uri : pages[p])
            annots += ref(b.add("<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /Border [0 0 0] /A << /S /URI /URI "
                                + RawPdfBuilder::literal(uri) + " >> >>"))
                      + ' ';
        b.appendEntries(numbers[p], "/Annots [" + annots + "]");
    }
    return KWPDFDocument::initWithData(b.data());
}

} // namespace

TEST(HTMLImportLinks, CandidatesFollowLevelsAndExtensions)
{
    const auto document = pagesWithLinks({{"http://h/a.html", "http://h/FILE.PDF", "http://h/report.pdf#page=2"},
                                          {"http://h/path?file=x.zip", "http://h/a.html", "http://h/noext"}});
    ASSERT_TRUE(document);
    qint64 levels = 0;
    // The third argument is the number of levels left. With 1 the page itself is the last level,
    // so its links are not followed; 0 gives the same result.
    RZImportURLDoc one(QStringLiteral("http://h/"), document, 1, 0);
    EXPECT_TRUE(one.linkURLsToFollowOrNil(&levels, defaultExclusions).isEmpty());
    EXPECT_EQ(levels, 0);
    RZImportURLDoc zero(QStringLiteral("http://h/"), document, 0, 0);
    EXPECT_TRUE(zero.linkURLsToFollowOrNil(&levels, defaultExclusions).isEmpty());

    RZImportURLDoc two(QStringLiteral("http://h/"), document, 2, 0);
    // Pages and annotations in order, duplicates kept; FILE.PDF excluded,
    // the fragment keeps report.pdf, a file name in the query is no extension.
    EXPECT_EQ(two.linkURLsToFollowOrNil(&levels, defaultExclusions),
              QStringList({"http://h/a.html", "http://h/report.pdf#page=2", "http://h/path?file=x.zip",
                           "http://h/a.html", "http://h/noext"}));
    // The pages found get one level less than the page they were found on: 2 gives 1.
    EXPECT_EQ(levels, 1);
    // An empty extension in the list (a double space in the stored text)
    // excludes links without one.
    EXPECT_EQ(two.linkURLsToFollowOrNil(&levels, {"pdf", ""}),
              QStringList({"http://h/a.html", "http://h/report.pdf#page=2", "http://h/a.html"}));

    RZImportURLDoc failed(QStringLiteral("http://h/"), nullptr, 3, 0);
    // Three levels would allow following links, so the empty result here is not owed to the level
    // count.
    failed.failed = true;
    EXPECT_TRUE(failed.linkURLsToFollowOrNil(&levels, defaultExclusions).isEmpty());
}

// filterLinks works on the list it is given: kept links stay there in their order with the
// fragment cut off, and the refused ones are returned as they were written.
TEST(HTMLImportLinks, FilterTable)
{
    struct Case {
        const char *name;
        QString start;
        // From a web page, 0 keeps links below the start's folder, 1 those on the same host and 2
        // any http or https link. From a local file, 1 keeps file links only.
        int mode;
        QStringList in;
        QStringList kept;
        QStringList dropped;
    };
    const Case cases[] = {
        {"schemes", "http://h/d/start.html", 2,
         {"mailto:a@b.c", "http://h/x", "javascript:go()", "ftp://h/f", "HTTP://h/caps", "https://o/y"},
         {"http://h/x", "https://o/y"},
         {"mailto:a@b.c", "javascript:go()", "ftp://h/f", "HTTP://h/caps"}},
        {"fragments", "http://h/", 2,
         {"http://h/page#frag?x=1", "http://h/page?x=1#frag", "http://h/p#top"},
         {"http://h/page?x=1", "http://h/page?x=1", "http://h/p"},
         {}},
        {"a web page leads to no local file, whatever the mode", "http://h/", 2,
         {"file:///etc/passwd", "http://h/a"},
         {"http://h/a"},
         {"file:///etc/passwd"}},
        {"mode 0 keeps the start folder", "http://h/d/start.html", 0,
         {"http://h/d/other.html#sec", "http://h/e/sibling.html", "http://h/d/sub/deep.html", "http://x/d/a.html"},
         {"http://h/d/other.html", "http://h/d/sub/deep.html"},
         {"http://h/e/sibling.html", "http://x/d/a.html"}},
        {"mode 0 with a bare host", "http://h", 0,
         {"http://h/a/b.html", "http://hx/c.html"},
         {"http://h/a/b.html"},
         {"http://hx/c.html"}},
        {"mode 0 with a folder address", "http://h/d/", 0,
         {"http://h/d/a.html", "http://h/a.html"},
         {"http://h/d/a.html"},
         {"http://h/a.html"}},
        {"mode 1 on the web keeps the host as written", "http://H.example/a.html", 1,
         {"http://H.example/x/y.html", "http://h.example/z.html", "https://H.example:8443/p", "http://other/q"},
         {"http://H.example/x/y.html", "https://H.example:8443/p"},
         {"http://h.example/z.html", "http://other/q"}},
        {"mode 1 from a local file", "file:///home/u/site/index.html", 1,
         {"http://h/a.html", "file:///tmp/elsewhere.html", "file:///home/u/site/b.html"},
         {"file:///tmp/elsewhere.html", "file:///home/u/site/b.html"},
         {"http://h/a.html"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because filterLinks changes the list and the table is const.
        QStringList links = c.in;
        const QStringList dropped = RZImportURLDoc::filterLinks(links, c.start, c.mode);
        EXPECT_EQ(links, c.kept);
        EXPECT_EQ(dropped, c.dropped);
    }
}

TEST(HTMLImportLinks, DirectoryPrefixes)
{
    EXPECT_EQ(RZImportURLDoc::directoryPrefix("http://h/d/p.html"), "http://h/d/");
    EXPECT_EQ(RZImportURLDoc::directoryPrefix("http://h/d/"), "http://h/d/");
    EXPECT_EQ(RZImportURLDoc::directoryPrefix("http://h"), "http://h/");
    EXPECT_EQ(RZImportURLDoc::directoryPrefix("file:///a/b.html"), "file:///a/");
    // Text without a scheme and a host comes back unchanged.
    EXPECT_EQ(RZImportURLDoc::directoryPrefix("nohost"), "nohost");
}

TEST(HTMLImportLinks, NewEntriesAreTheUnknownLinksOnce)
{
    std::vector<RZImportURLDoc> list;
    list.emplace_back(QStringLiteral("http://h/start"), nullptr, 3, 0);
    EXPECT_EQ(RZImportURLDoc::appendNewEntries(list, {"http://h/a", "http://h/start", "http://h/a", "http://h/start/"}, 2),
              2);
    // A second page linking to a known page adds nothing.
    EXPECT_EQ(RZImportURLDoc::appendNewEntries(list, {"http://h/start/", "http://h/b"}, 1), 1);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].url, "http://h/a");
    // The levels come from the call that added the entry: 2 from the first call, 1 from the
    // second.
    EXPECT_EQ(list[1].levels, 2);
    EXPECT_EQ(list[2].url, "http://h/start/");   // written differently: another page
    EXPECT_EQ(list[3].url, "http://h/b");
    EXPECT_EQ(list[3].levels, 1);
    // A new entry has neither a document nor a failure yet, so it still counts as awaited.
    EXPECT_FALSE(list[3].hasArrived());
}
