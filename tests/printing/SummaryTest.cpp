// The annotations summary: the template engine, which objects are listed
// and numbered, and the summary pages around a print.
#include <gtest/gtest.h>

#include "PrintFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "model/RZAnnotationsSummary.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentPrinting.h"
#include "platform/UserDefaults.h"
#include "support/RawPdfBuilder.h"
#include "view/ViewTestSupport.h"

using printtest::Page;

namespace {

// Builds an annotation dictionary of the given subtype. A null title leaves out /T, while an empty
// one that is not null would still be written. The result ends in " >>", and the highlight below
// relies on that when it replaces this ending to add its /QuadPoints.
QByteArray annotation(const QByteArray &subtype, const QString &contents, const QString &title = {})
{
    QByteArray body = "<< /Type /Annot /Subtype /" + subtype + " /Rect [100 100 160 140] /Contents "
        + ledrintest::RawPdfBuilder::literal(contents);
    if (!title.isNull())
        body += " /T " + ledrintest::RawPdfBuilder::literal(title);
    return body + " >>";
}

// (number, contents) of every listed object, in order.
std::vector<std::pair<QString, QString>> listed(const QVariantMap &data)
{
    // Walks document, pages and annotations in the nested data that the template is given. A key
    // that is absent yields an empty map or list, so data of another shape gives a short result
    // and a failed comparison instead of a crash.
    std::vector<std::pair<QString, QString>> out;
    for (const QVariant &page : data.value(QStringLiteral("document")).toMap().value(QStringLiteral("pages")).toList())
        for (const QVariant &entry : page.toMap().value(QStringLiteral("annotations")).toList()) {
            const QVariantMap map = entry.toMap();
            out.emplace_back(map.value(QStringLiteral("number")).toString(),
                             map.value(QStringLiteral("contents")).toString());
        }
    return out;
}

} // namespace

TEST(AnnotationsSummary, TheTemplateEngineFillsNestedListsAndEscapesEveryValue)
{
    // The data holds a title on the document and one on each page, so the template has to take the
    // nearest one. One value contains template marks itself and another page has an empty list, to
    // test those two cases.
    const QVariantMap data{
        {QStringLiteral("document"),
         QVariantMap{{QStringLiteral("title"), QStringLiteral("A & B")},
                     {QStringLiteral("pages"),
                      QVariantList{
                          QVariantMap{{QStringLiteral("title"), QStringLiteral("P1")},
                                      {QStringLiteral("annotations"),
                                       QVariantList{QVariantMap{{QStringLiteral("contents"),
                                                                 QStringLiteral("<script>alert(\"x\")</script>")}},
                                                    QVariantMap{{QStringLiteral("contents"),
                                                                 QStringLiteral("{{title}} it's")}}}}},
                          QVariantMap{{QStringLiteral("title"), QStringLiteral("P2")},
                                      {QStringLiteral("annotations"), QVariantList{}}}}}}}};
    // A section such as {{#document.pages}} repeats its body for each entry of the list, and names
    // inside it are looked up in that entry. That is how {{title}} gives P1 and P2 and not the
    // document's title.
    const QString html = RZAnnotationsSummary::renderTemplate(
        QStringLiteral("<h1>{{document.title}}</h1>{{#document.pages}}<h2>{{title}}</h2>"
                       "{{#annotations}}<p>{{contents}}</p>{{/annotations}}{{/document.pages}}"),
        data);
    // Values are inserted once and not read as template again, so the contents "{{title}} it's"
    // keep their braces. The five characters &, <, >, " and ' come out as entities, and the empty
    // list of P2 leaves nothing after its heading.
    EXPECT_EQ(html, QStringLiteral("<h1>A &amp; B</h1><h2>P1</h2>"
                                   "<p>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;</p>"
                                   "<p>{{title}} it&apos;s</p><h2>P2</h2>"))
        << html.toStdString();
    // A broken template gives nothing rather than half a page.
    EXPECT_TRUE(RZAnnotationsSummary::renderTemplate(QStringLiteral("{{#open}} never closed"), data).isEmpty());
}

TEST(AnnotationsSummary, ObjectsAreListedByClassAndPreferenceAndOnlyThoseWithTextAreNumbered)
{
    std::vector<Page> pages = printtest::letterPages(2);
    pages[0].annotations = {annotation("Text", QStringLiteral("First note")), annotation("Text", QString()),
                            annotation("Stamp", QStringLiteral("Approved"), QStringLiteral("Alice"))};
    // This stamp has "Highlight" as its title, which makes it depend on the highlights preference
    // besides that for notes. The highlight's four corners span x 70 to 160 and y 688 to 720,
    // around the text that starts at x 72 on the baseline 792 - 100 = 692.
    pages[1].annotations = {annotation("Stamp", QStringLiteral("Marked"), QStringLiteral("Highlight")),
                            annotation("FreeText", QStringLiteral("A comment")),
                            // A highlight lists its note and the words it marks.
                            annotation("Highlight", QStringLiteral("Yellow"))
                                .replace(" >>", " /QuadPoints [70 720 160 720 70 688 160 688] >>")};
    auto document = viewtest::openDocument(printtest::pdfWithPages(pages));
    ASSERT_NE(document, nullptr);

    RZAnnotationsSummary::Preferences all;
    const auto everything = listed(RZAnnotationsSummary::templateData(*document, all));
    // Six annotations went in and five come out: the note with empty contents is not listed at
    // all, so it leaves no gap in the numbers.
    ASSERT_EQ(everything.size(), 5u);
    // The note without text takes no number.
    EXPECT_EQ(everything[0], std::make_pair(QStringLiteral("1"), QStringLiteral("First note")));
    // Numbering runs on across pages: page 1 ends with 2 and the first object of page 2 has 3.
    EXPECT_EQ(everything[1], std::make_pair(QStringLiteral("2"), QStringLiteral("Approved")));
    EXPECT_EQ(everything[2], std::make_pair(QStringLiteral("3"), QStringLiteral("Marked")));
    EXPECT_EQ(everything[3].second, QStringLiteral("A comment"));
    // The highlight's own note comes first, then a blank line, then the words under its corners,
    // which are the page's whole text.
    EXPECT_EQ(everything[4], std::make_pair(QStringLiteral("5"), QStringLiteral("Yellow\n\nPage 2")));

    struct Case {
        const char *name;
        RZAnnotationsSummary::Preferences preferences;
        QStringList contents;
    };
    RZAnnotationsSummary::Preferences noHighlights;
    noHighlights.showHighlights = false;
    RZAnnotationsSummary::Preferences noNotes;
    noNotes.showNotes = false;
    RZAnnotationsSummary::Preferences noComments;
    noComments.showComments = false;
    // Stamps go with the notes: without notes "Approved" and "Marked" vanish along with "First
    // note". Without highlights "Marked" goes but "Approved" stays, since their titles differ.
    // Leaving out comments affects just the free text.
    const Case cases[] = {
        // The stamp titled "Highlight" follows the highlights too.
        {"no highlights", noHighlights, {"First note", "Approved", "A comment"}},
        {"no notes", noNotes, {"A comment", "Yellow\n\nPage 2"}},
        {"no comments", noComments, {"First note", "Approved", "Marked", "Yellow\n\nPage 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        int number = 0;
        for (const auto &[n, text] : listed(RZAnnotationsSummary::templateData(*document, c.preferences))) {
            // Numbers are given after the preferences are applied, so they stay consecutive and do
            // not belong to an object for good. "Yellow" has 5 in the full list and 2 when notes
            // are left out.
            EXPECT_EQ(n, QString::number(++number));
            got << text;
        }
        EXPECT_EQ(got, c.contents);
    }
}

TEST(AnnotationsSummary, AppendedOnceForAPrintWithItsOptionAndGoneAfterwards)
{
    // These switches live in the shared store, so a value left by another test could change what
    // this summary lists.
    for (const char *key : {"showTexts", "showNotes", "showComments", "showLinks", "showHighlights"})
        platform::UserDefaults::standardUserDefaults().removeObject(QLatin1String(key));
    // With ten pages the first summary page has index 10 and number 11, which keeps the two ways
    // of counting apart in the checks below.
    std::vector<Page> pages = printtest::letterPages(10);
    const QString hostile = QStringLiteral("<script>alert('owned')</script> & <b>bold</b>");
    pages[2].annotations = {annotation("Text", hostile, QStringLiteral("Mallory"))};
    auto document = viewtest::openDocument(printtest::pdfWithPages(pages));
    ASSERT_NE(document, nullptr);
    RZPDFDocumentPrinting &printing = RZPDFDocumentPrinting::of(*document);

    // Without its option the summary is not appended.
    printing.beginPrint(RZPrintOptions());
    printing.prepareForPrinting();
    EXPECT_EQ(document->pageCount(), 10);
    // The pair is the first page and the count, and (-1, 0) stands for no summary.
    EXPECT_EQ(printing.rangeOfAnnotationSummaryPages(), std::make_pair(-1, 0));
    printing.didPrint();

    RZPrintOptions options;
    options.printAnnotationsSummary = true;
    printing.beginPrint(options);
    // beginPrint must come first, as it hands over the option that this call acts on. The summary
    // becomes real pages at the end of the document, so its page count grows until the print is
    // over.
    printing.prepareForPrinting();
    const int summaryPages = printing.annotationsSummaryPageCount();
    ASSERT_GE(summaryPages, 1);
    EXPECT_EQ(document->pageCount(), 10 + summaryPages);
    EXPECT_EQ(printing.indexOfFirstAnnotationSummaryPage(), 10);
    // 1-based: the summary starts on page 11.
    EXPECT_EQ(printing.rangeOfAnnotationSummaryPages(), std::make_pair(11, summaryPages));
    // A second request during the same print must add nothing, or the summary would be printed
    // twice and the range noted above would no longer fit.
    printing.appendAnnotationsSummary();
    EXPECT_EQ(document->pageCount(), 10 + summaryPages);
    EXPECT_TRUE(document->pageListIsConsistent());
    // didPrint takes the summary pages out again. The checks after it cover the count, the page
    // list and the edited flag, because pages that came and went must not leave the document
    // looking changed.
    printing.didPrint();
    EXPECT_EQ(document->pageCount(), 10);
    EXPECT_FALSE(printing.hasCreatedAnnotationsSummary());
    EXPECT_TRUE(document->pageListIsConsistent());
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST(AnnotationsSummary, PrintedWithTheDocumentOrAloneWithHostileTextKeptAsText)
{
    std::vector<Page> pages = printtest::letterPages(3);
    const QString hostile = QStringLiteral("<script>alert('owned')</script> & <b>bold</b>");
    pages[1].annotations = {annotation("Text", hostile, QStringLiteral("Mallory"))};
    auto document = viewtest::openDocument(printtest::pdfWithPages(pages));
    ASSERT_NE(document, nullptr);
    bool available = false;
    printtest::pdfText(QString(), &available);

    struct Case {
        const char *name;
        bool summary, only;
        bool pagesPrinted;
        int sheets; // the summary takes one page
    };
    // The sheets add up from three pages and one summary page: 3, 3 + 1 = 4, 1 alone, and 3 again.
    // In the last case the summary itself is off, so asking for it alone has no effect and the
    // pages print as usual.
    const Case cases[] = {
        {"no summary", false, false, true, 3},
        {"summary after the pages", true, false, true, 4},
        {"summary alone", true, true, false, 1},
        {"summary alone needs the summary on", false, true, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RZPrintOptions options;
        options.printAnnotationsSummary = c.summary;
        options.printAnnotationsSummaryOnly = c.only;
        const QString path = printtest::printToPDF(*document, options);
        ASSERT_FALSE(path.isEmpty());
        const auto printed = KWPDFDocument::initWithURL(path);
        ASSERT_NE(printed, nullptr);
        EXPECT_EQ(printed->pageCount(), c.sheets);
        // Checked after each print, since a summary page left behind would also raise the number
        // of sheets in the next case.
        EXPECT_EQ(document->pageCount(), 3);
        // Without pdftotext the sheet counts above are still checked, and just the comparisons of
        // text are skipped.
        if (!available)
            continue;
        const QString text = printtest::pdfText(path);
        EXPECT_EQ(text.contains(QStringLiteral("Page 1")), c.pagesPrinted);
        // The annotation's text shows as it was typed, markup included.
        EXPECT_EQ(text.contains(QStringLiteral("<script>alert('owned')</script>")), c.summary) << text.toStdString();
        // Markup typed by the annotation's author has to appear as characters. Had it been taken
        // as HTML, the tags would be gone from the text and this search would fail in the two
        // cases that print the summary.
        EXPECT_EQ(text.contains(QStringLiteral("<b>bold</b>")), c.summary);
        // The title given to the note is printed with its contents, and it must not appear when
        // the summary is off.
        EXPECT_EQ(text.contains(QStringLiteral("Mallory")), c.summary);
    }
}
