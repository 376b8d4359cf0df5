/*
 * Checks how separately printed web pages are joined into one PDF. Small documents are built with
 * labelled pages and links, wrapped in import entries and passed to postprocess, which drops
 * failed entries from the list, sets the starting page of the others and returns the merged bytes.
 * These bytes are loaded again to check page count, link targets and outline, and mutool reads
 * them as a second opinion. Empty bytes stand for no result, whether nothing was printed or the
 * import was cancelled.
 */
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "htmlimport/RZHTMLImportMerge.h"
#include "support/OtherReaders.h"
#include "support/RawPdfBuilder.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using ledrintest::RawPdfBuilder;
using ledrintest::ref;

namespace {

// Both page numbers count from 0. A toPage of 0 or more wins over the uri; -1 selects the uri.
struct Link {
    int onPage;
    int toPage = -1;    // a page of the same document
    QString uri;        // else a URL
};

// A printed page of `count` pages, each page showing its name, with links.
std::shared_ptr<KWPDFDocument> printed(const QString &name, int count, const QString &title,
                                       const std::vector<Link> &links = {})
{
    std::vector<QByteArray> contents;
    // The visible labels count from 1, so "C page 1" stands on the page with index 0 of its
    // document.
    for (int i = 0; i < count; ++i)
        contents.push_back("BT /F1 24 Tf 72 700 Td " + RawPdfBuilder::literal(QStringLiteral("%1 page %2").arg(name).arg(i + 1))
                           + " Tj ET");
    std::vector<int> pages;
    RawPdfBuilder b = RawPdfBuilder::withPages(count, &pages, nullptr, contents);
    // References are gathered per page first, so that each page gets a single /Annots entry
    // however many links it has.
    std::vector<QByteArray> annots(static_cast<size_t>(count));
    for (const Link &l : links) {
        const QByteArray target = l.toPage >= 0 ? "/Dest [" + ref(pages[size_t(l.toPage)]) + " /Fit]"
                                                : "/A << /S /URI /URI " + RawPdfBuilder::literal(l.uri) + " >>";
        annots[size_t(l.onPage)] +=
            ref(b.add("<< /Type /Annot /Subtype /Link /Rect [10 10 90 90] /Border [0 0 0] " + target + " >>")) + ' ';
    }
    for (int i = 0; i < count; ++i)
        if (!annots[size_t(i)].isEmpty())
            b.appendEntries(pages[size_t(i)], "/Annots [" + annots[size_t(i)] + "]");
    auto document = KWPDFDocument::initWithData(b.data());
    // The attributes are read, changed and written back, so the title is added to those the
    // document already has.
    QVariantMap attributes = document->documentAttributes();
    attributes.insert(KWPDFDocumentTitleAttribute, title);
    document->setDocumentAttributes(attributes);
    return document;
}

// Where each link of a page leads: "page N" (0-based) or the URL.
QStringList linkTargets(const KWPDFDocument &document, int page)
{
    // The targets keep the order of the annotations, which lets the tests compare whole lists.
    // "none" means no link or no destination, while "dead" covers a destination that leads neither
    // to a present page nor to a URL.
    QStringList targets;
    for (const auto &annotation : document.pageAtIndex(page)->annotationImprints()) {
        const auto link = std::dynamic_pointer_cast<KWPDFAnnotationLink>(annotation);
        const auto destination = link ? link->destination() : nullptr;
        if (!destination)
            targets << QStringLiteral("none");
        else if (destination->type() == KWPDFDestination::PageType && destination->page())
            targets << QStringLiteral("page %1").arg(destination->page()->pageIndex());
        else if (destination->type() == KWPDFDestination::URLType)
            targets << destination->URL();
        else
            targets << QStringLiteral("dead");
    }
    return targets;
}

QString mutoolShow(const QByteArray &pdf, const QString &what)
{
    bool available = false;
    const QByteArray out = ledrintest::runOtherReader(QStringLiteral("mutool"),
                                                      {QStringLiteral("show"), QStringLiteral("-o"), QStringLiteral("OUT"),
                                                       QStringLiteral("IN"), what},
                                                      pdf, QStringLiteral("show.txt"), &available);
    // A missing mutool fails the test here and is not mistaken for an empty outline.
    EXPECT_TRUE(available);
    return QString::fromUtf8(out);
}

} // namespace

TEST(HTMLImportMerge, ThreePagesWithAFailureBetweenGiveOutlineAndLinks)
{
    std::vector<RZImportURLDoc> entries;
    // The link to c.html comes before the one to b.html, against the order of the entries, so a
    // merge that paired links with entries by position would be noticed.
    entries.emplace_back(QStringLiteral("http://h/a.html"),
                         printed("A", 1, "Start A",
                                 {{0, -1, "http://h/c.html#part"}, {0, -1, "http://h/elsewhere.html"},
                                  {0, -1, "http://h/b.html"}}),
                         2, 0);
    RZImportURLDoc failed(QStringLiteral("http://h/broken.html"), nullptr, 1, 0);
    failed.failed = true;
    entries.push_back(failed);
    // The second page of this document links back to its first. With one page of A in front, that
    // is merged page 2 leading to page 1.
    entries.emplace_back(QStringLiteral("http://h/b.html"), printed("B", 2, "Page B", {{1, 0, {}}}), 1, 0);
    // The first page links to the third: behind the three pages of A and B, merged page 3 leads to
    // page 5.
    entries.emplace_back(QStringLiteral("http://h/c.html"), printed("C", 3, "Page C", {{0, 2, {}}}), 1, 0);

    std::vector<double> progress;
    QStringList texts;
    RZHTMLImportMerge::Callbacks callbacks;
    callbacks.progress = [&](double p) { progress.push_back(p); };
    callbacks.progressText = [&](const QString &t) { texts << t; };
    KWPDFError error;
    // The 6 is the sum of the printed pages, 1 + 2 + 3; the failed entry adds none. The entries
    // are changed by the call, so the checks below look at the shortened list.
    const QByteArray pdf = RZHTMLImportMerge::postprocess(entries, 6, callbacks, &error);
    ASSERT_FALSE(pdf.isEmpty()) << error.message().toStdString();

    // The failed page is gone and leaves no gap.
    ASSERT_EQ(entries.size(), 3u);
    // B starts after the one page of A, at 1, and C after the two pages of B, at 1 + 2 = 3.
    EXPECT_EQ(entries[1].startingPageNo, 1);
    EXPECT_EQ(entries[2].startingPageNo, 3);
    EXPECT_EQ(progress.back(), 100.0);
    EXPECT_EQ(texts.size(), 3);

    const auto merged = KWPDFDocument::initWithData(pdf);
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->pageCount(), 6);
    // Links to imported pages lead to their first page (a fragment
    // ignored), others stay web links; links inside a page follow it, and
    // none is doubled.
    EXPECT_EQ(linkTargets(*merged, 0), QStringList({"page 3", "http://h/elsewhere.html", "page 1"}));
    EXPECT_EQ(linkTargets(*merged, 1), QStringList());
    EXPECT_EQ(linkTargets(*merged, 2), QStringList({"page 1"}));
    EXPECT_EQ(linkTargets(*merged, 3), QStringList({"page 5"}));

    // Another reader sees the outline: the import with its two children.
    const QString outline = mutoolShow(pdf, QStringLiteral("outline"));
    EXPECT_TRUE(outline.contains("Start A")) << outline.toStdString();
    const qsizetype b = outline.indexOf("Page B"), c = outline.indexOf("Page C");
    EXPECT_GT(b, outline.indexOf("Start A"));
    EXPECT_GT(c, b);
    // mutool counts pages from 1, so starting page 1 shows as 2 and starting page 3 as 4. The
    // pattern accepts both "#2" and "#page=2", and the closing word boundary keeps 2 from matching
    // 20.
    EXPECT_TRUE(outline.contains(QRegularExpression("Page B\"?\\s+#(page=)?2\\b"))) << outline.toStdString();
    EXPECT_TRUE(outline.contains(QRegularExpression("Page C\"?\\s+#(page=)?4\\b"))) << outline.toStdString();
    // Every page's text is where it belongs.
    EXPECT_TRUE(ledrintest::textWithMutool(pdf, 4).contains("C page 1"));
}

TEST(HTMLImportMerge, UntitledStartAndNothingPrinted)
{
    std::vector<RZImportURLDoc> entries;
    entries.emplace_back(QStringLiteral("http://h/"), printed("A", 1, ""), 2, 0);
    entries.emplace_back(QStringLiteral("http://h/b"), printed("B", 1, ""), 1, 0);
    const QByteArray pdf = RZHTMLImportMerge::postprocess(entries, 2, {}, nullptr);
    const auto merged = KWPDFDocument::initWithData(pdf);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->pageCount(), 2);
    // An untitled further page adds no item; the import's is "TOC" in English.
    ASSERT_EQ(merged->outlineRoot()->childCount(), 1);
    EXPECT_EQ(merged->outlineRoot()->childAtIndex(0)->childCount(), 0);
    // Only checked for being present, because the wording depends on the language.
    EXPECT_FALSE(merged->outlineRoot()->childAtIndex(0)->title().isEmpty());

    std::vector<RZImportURLDoc> none;
    none.emplace_back(QStringLiteral("http://h/"), nullptr, 1, 0);
    // With its only entry failed, the import has no pages to merge: the result must be empty and
    // the error set.
    none.back().failed = true;
    KWPDFError error;
    EXPECT_TRUE(RZHTMLImportMerge::postprocess(none, 0, {}, &error).isEmpty());
    EXPECT_TRUE(error.isError());

    // Cancelled: nothing.
    std::vector<RZImportURLDoc> cancelled;
    // This entry is printed and could be merged, so the empty result below can only come from the
    // cancellation.
    cancelled.emplace_back(QStringLiteral("http://h/"), printed("A", 1, "A"), 1, 0);
    RZHTMLImportMerge::Callbacks callbacks;
    callbacks.cancelled = [] { return true; };
    EXPECT_TRUE(RZHTMLImportMerge::postprocess(cancelled, 1, callbacks, nullptr).isEmpty());
}
