// Printing: the options and where they are kept, the sheets' geometry, the
// print written to a PDF file (read back by the engine and by other
// readers), selection printing and the annotations summary.
#include <gtest/gtest.h>

#include "PrintFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZAnnotationsSummary.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentPrinting.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "platform/Error.h"
#include "platform/FileKind.h"
#include "platform/Progress.h"
#include "platform/UserDefaults.h"
#include "render/RZPDFPrintSheets.h"
#include "support/HiddenLayerPage.h"
#include "support/ImageCompare.h"
#include "support/MutoolRender.h"
#include "support/NonFilePaths.h"
#include "support/OtherReaders.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "support/PdfFixtureBuilder.h"
#include "view/PrintCommentsPDE.h"
#include "view/RZPDFDocDisplayPrinting.h"
#include "view/ViewTestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

using printtest::Page;

namespace {

// Removes stored print options and the five show... switches from the standard defaults, a store
// shared by the tests in this process. The loop counts from 0 to OptionCount - 1, so an option
// added to the enumeration is cleared as well, as long as its values stay consecutive. A show...
// key has to be added to the list by hand.
void clearPrintDefaults()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    for (int i = 0; i < RZPrintOptions::OptionCount; ++i)
        defaults.removeObject(RZPrintOptions::defaultsKey(RZPrintOptions::Option(i)));
    for (const char *key : {"showTexts", "showNotes", "showComments", "showLinks", "showHighlights"})
        defaults.removeObject(QLatin1String(key));
}

// Builds the dictionary of a text note, 20 x 20 points at (100, 100). The contents go through
// literal() to become a PDF string, while `extra` is pasted in as it stands before the closing
// brackets and must already be valid dictionary entries.
QByteArray note(const QString &contents, const QByteArray &extra = {})
{
    return "<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /Contents "
        + ledrintest::RawPdfBuilder::literal(contents) + " " + extra + " >>";
}

// An empty path, which is what printToPDF answers for a failed print, becomes a null document
// here, so callers need just one ASSERT_NE for a failed print and for a file that does not open.
std::shared_ptr<KWPDFDocument> reopen(const QString &path)
{
    return path.isEmpty() ? nullptr : KWPDFDocument::initWithURL(path);
}

// A file that cannot be opened reads as empty. The comparison with "earlier" further down
// therefore fails when the file is gone as well as when it was overwritten.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The index counts from 0. A null document or page gives QSizeF(), whose sides are -1, so a
// comparison with a paper size fails as an ordinary expectation instead of crashing on a null
// pointer.
QSizeF pageSize(const std::shared_ptr<KWPDFDocument> &document, int index)
{
    const auto page = document ? document->pageAtIndex(index) : nullptr;
    return page ? page->mediaBox().size() : QSizeF();
}

} // namespace

// --- Options -----------------------------------------------------------------------------------------

TEST(PrintOptions, EmptyDefaultsOpenWithReduceAndTurnOnAndEveryChoiceCarriesToTheNextPanel)
{
    // The comparison with a freshly built RZPrintOptions holds only while nothing is stored, so
    // choices left by an earlier test have to go first.
    clearPrintDefaults();
    const RZPrintOptions fresh = RZPrintOptions::fromUserDefaults();
    EXPECT_EQ(fresh, RZPrintOptions());
    EXPECT_TRUE(fresh.printReduceToFit);
    EXPECT_TRUE(fresh.printOrientationAdjust);

    RZPrintOptions running;
    running.printReduceToFit = false; // overwritten by what the defaults hold
    {
        PrintCommentsPDE panel;
        // The panel fills `running` from the defaults and keeps the pointer: the clicks below
        // change `running` with no further call. The options must therefore outlive the panel,
        // which is why they are declared outside this block.
        panel.setRepresentedObject(&running);
        EXPECT_EQ(running, RZPrintOptions());
        // The print's options and the defaults now hold all seven.
        platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
        for (int i = 0; i < RZPrintOptions::OptionCount; ++i) {
            const auto option = RZPrintOptions::Option(i);
            EXPECT_TRUE(defaults.objectForKey(RZPrintOptions::defaultsKey(option)).isValid())
                << RZPrintOptions::defaultsKey(option).toStdString();
            EXPECT_EQ(panel.checkBox(option)->isChecked(), RZPrintOptions::defaultValue(option));
        }
        // The user turns one off and another on.
        panel.checkBox(RZPrintOptions::ReduceToFit)->click();
        // click() toggles, so the result rests on the states checked above: reduce to fit goes
        // from on to off, notes from off to on. Two opposite changes show that both values of a
        // choice are stored.
        panel.checkBox(RZPrintOptions::Notes)->click();
        EXPECT_FALSE(running.printReduceToFit);
        EXPECT_TRUE(running.printNotes);
    }
    // These options start with the built-in values, reduce to fit on and notes off. The opposite
    // values expected below can only have come through the defaults that the first panel wrote, as
    // the two panels share no object.
    RZPrintOptions next;
    PrintCommentsPDE nextPanel;
    nextPanel.setRepresentedObject(&next);
    EXPECT_FALSE(next.printReduceToFit);
    EXPECT_TRUE(next.printNotes);
    EXPECT_FALSE(nextPanel.checkBox(RZPrintOptions::ReduceToFit)->isChecked());
    EXPECT_TRUE(nextPanel.checkBox(RZPrintOptions::Notes)->isChecked());
    // The choices made here would otherwise stay in the store and change what later tests read
    // from it.
    clearPrintDefaults();
}

// beginPrint and didPrint bracket a print. Between them printOptions() answers what beginPrint was
// given, and before and after it answers the default options. The document's own printing() flag
// is checked alongside, since it has to change at the same two calls.
TEST(PrintOptions, WithoutAPrintPanelTheDocumentAnswersTheDefaults)
{
    auto document = viewtest::openDocument(printtest::pdfWithPages(printtest::letterPages(1)));
    ASSERT_NE(document, nullptr);
    RZPDFDocumentPrinting &printing = RZPDFDocumentPrinting::of(*document);
    EXPECT_FALSE(printing.performingPrint());
    EXPECT_EQ(printing.printOptions(), RZPrintOptions());
    RZPrintOptions options;
    options.printComments = true;
    options.printNotes = true;
    options.printImprintsOnly = true;
    // Notes are off by default, so these options differ from RZPrintOptions() and the next
    // comparisons can tell the running print's options from the defaults.
    printing.beginPrint(options);
    EXPECT_TRUE(printing.performingPrint());
    EXPECT_EQ(printing.printOptions(), options);
    EXPECT_TRUE(document->printing());
    printing.didPrint();
    EXPECT_FALSE(printing.performingPrint());
    EXPECT_EQ(printing.printOptions(), RZPrintOptions());
    EXPECT_FALSE(document->printing());
}

TEST(PrintOptions, ViewingScaleFactorGuardsAnUnknownPhysicalSize)
{
    // The first size is in points, the second in millimetres. A zero in either would make the
    // quotient infinite or zero, so both cases are expected to fall back to the neutral factor 1.
    EXPECT_FLOAT_EQ(RZPDFDocumentPrinting::printViewingScaleFactor(QSizeF(1440, 900), QSizeF(0, 0)), 1.0f);
    EXPECT_FLOAT_EQ(RZPDFDocumentPrinting::printViewingScaleFactor(QSizeF(0, 0), QSizeF(300, 200)), 1.0f);
    // 72 points per inch on both axes is the physical size already.
    EXPECT_NEAR(RZPDFDocumentPrinting::printViewingScaleFactor(QSizeF(720, 360), QSizeF(254, 127)), 1.0, 1e-5);
    // The expected factor is the mean of both axes: 254 mm are 10 inches, so 1440 / 10 = 144 per
    // inch or 2.0 times 72, and 127 mm are 5 inches, so 360 / 5 = 72 or 1.0. (2.0 + 1.0) / 2 =
    // 1.5.
    EXPECT_NEAR(RZPDFDocumentPrinting::printViewingScaleFactor(QSizeF(1440, 360), QSizeF(254, 127)), 1.5, 1e-5);
}

// --- Sheet geometry --------------------------------------------------------------------------------

TEST(PrintSheets, SheetRectanglesAndPlacementOnThePaper)
{
    // Sizes are in points. The table pairs the two steps of the geometry: sheetRect gives the area
    // a sheet needs, and sheetTransform maps the page into the middle of the paper.
    const QSizeF letter(612, 792);
    const QSizeF a4Landscape(842, 595);
    struct Case {
        const char *name;
        QSizeF page;
        QSizeF paper;
        bool notes, turn, reduce;
        float scale;
        QRectF sheet;       // rectForPage
        QRectF placed;      // the page's (or page and notes') box on the paper
    };
    // A Letter page on A4 landscape: turned, then 612 wide fits in 595 only reduced.
    const double k = 595.0 / 612.0;
    // A sheet is the larger of paper and page on each axis: the turned Letter page is 792 x 612,
    // which with 842 x 595 paper gives 842 x 612. The placed box is centred on the paper's middle,
    // here (421, 297.5), after scaling. The factor is the smaller quotient, 595 / 612 rather than
    // 842 / 792. Boxes larger than the paper get negative origins, such as 396 - 594 = -198 for a
    // page with notes.
    const Case cases[] = {
        {"letter on letter", letter, letter, false, true, true, 1, {0, 0, 612, 792}, {0, 0, 612, 792}},
        {"letter on A4 landscape turned and reduced", letter, a4Landscape, false, true, true, 1, {0, 0, 842, 612},
         {421 - 792 * k / 2, 297.5 - 612 * k / 2, 792 * k, 612 * k}},
        {"letter on A4 landscape not turned, reduced", letter, a4Landscape, false, false, true, 1,
         {0, 0, 842, 792}, {421 - 612 * (595.0 / 792) / 2, 0, 612 * 595.0 / 792, 595}},
        {"notes make the sheet 1.5 times high", letter, letter, true, true, false, 1, {0, 0, 612, 1188},
         {0, 396 - 594, 612, 1188}},
        {"scale 2 without reduce-to-fit overflows", letter, letter, false, true, false, 2, {0, 0, 612, 792},
         {306 - 612, 396 - 792, 1224, 1584}},
        {"scale 2 with reduce-to-fit fits again", letter, letter, false, true, true, 2, {0, 0, 612, 792},
         {0, 0, 612, 792}},
        {"a small page is never enlarged", QSizeF(200, 100), letter, false, false, true, 1, {0, 0, 612, 792},
         {206, 346, 200, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RZPDFPrintSheets::sheetRect(c.page, c.notes, c.turn, c.paper), c.sheet);
        // Paper, scale and the two switches come in another order than in sheetRect above, and the
        // switches are both bool, so swapping turn and reduce would compile without a complaint.
        const QTransform t = RZPDFPrintSheets::sheetTransform(c.page, c.notes, c.paper, c.scale, c.turn, c.reduce);
        // The box is in the page's own coordinates before any turning. Notes add half the page's
        // height below it, so 792 becomes 1188, and the notes area is scaled and centred together
        // with the page.
        const QRectF box(0, 0, c.page.width(), c.page.height() * (c.notes ? 1.5 : 1.0));
        const QRectF placed = t.mapRect(box);
        // mapRect answers the upright bounds of the mapped box. A page turned to the left and one
        // turned to the right give the same bounds, so this table checks size and position but not
        // the direction of the turn. The factors such as 595 / 612 are not exact, hence the
        // tolerance of 0.05 points.
        EXPECT_NEAR(placed.x(), c.placed.x(), 0.05);
        EXPECT_NEAR(placed.y(), c.placed.y(), 0.05);
        EXPECT_NEAR(placed.width(), c.placed.width(), 0.05);
        EXPECT_NEAR(placed.height(), c.placed.height(), 0.05);
    }
}

// --- Printing to a PDF file ---------------------------------------------------------------------------

TEST(PrintToPDF, EachOptionCombinationGivesTheExpectedSheetsWithTextKeptAsText)
{
    // Starts from an empty store, so that no choice saved by a panel test can reach these prints
    // beside the options set below.
    clearPrintDefaults();
    std::vector<Page> pages = printtest::letterPages(3);
    pages[1].size = QSizeF(792, 612); // a landscape page in the middle
    pages[2].annotations.push_back(note(QStringLiteral("Remember the milk")));
    auto document = viewtest::openDocument(printtest::pdfWithPages(pages));
    ASSERT_NE(document, nullptr);

    struct Case {
        const char *name;
        bool turn, reduce, notes, imprintsOnly;
        QSizeF paper;
        QStringList present, absent;
    };
    // The four switches are turn, reduce, notes and imprints only. The second case leaves both
    // fitting options off on paper lower than a Letter page, so the page overflows the sheet, yet
    // its text must still be in the file.
    const Case cases[] = {
        {"defaults on Letter", true, true, false, false, QSizeF(612, 792),
         {"Page 1", "Page 2", "Page 3"}, {}},
        {"A4 landscape, no turning, no reduction", false, false, false, false, QSizeF(842, 595),
         {"Page 1", "Page 2", "Page 3"}, {}},
        {"notes under the pages", true, true, true, false, QSizeF(612, 792),
         {"Page 1", "Page 3", "Remember the milk"}, {}},
        {"objects only: no page content", true, true, false, true, QSizeF(612, 792), {}, {"Page 1", "Page 2"}},
    };
    bool hasPdftotext = false;
    // The empty path is no print to read: the call is made for its second argument, which tells
    // whether pdftotext is installed.
    printtest::pdfText(QString(), &hasPdftotext);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RZPrintOptions options;
        options.printOrientationAdjust = c.turn;
        options.printReduceToFit = c.reduce;
        options.printNotes = c.notes;
        options.printImprintsOnly = c.imprintsOnly;
        // The same open document is printed in each pass, so something a print left behind in it
        // would show in the passes that follow.
        const QString path = printtest::printToPDF(*document, options, c.paper);
        ASSERT_FALSE(path.isEmpty());
        const auto printed = reopen(path);
        ASSERT_NE(printed, nullptr);
        // Three sheets are expected whatever the options: notes share the sheet of their page
        // instead of adding sheets, and a page without anything to draw in the objects-only case
        // still yields its blank sheet.
        ASSERT_EQ(printed->pageCount(), 3);
        for (int i = 0; i < 3; ++i) {
            // The sheet keeps the size of the paper for the landscape page too. Turning, shrinking
            // or overflowing happens inside the sheet and must not change its media box.
            EXPECT_NEAR(pageSize(printed, i).width(), c.paper.width(), 0.5);
            EXPECT_NEAR(pageSize(printed, i).height(), c.paper.height(), 0.5);
        }
        bool qpdf = false;
        QString report;
        // qpdfCheck has to stand on the left: it sets `qpdf`, which the right side then reads. A
        // file that fails the check still fails the test, but a machine without qpdf passes.
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(printtest::readAll(path), {}, &qpdf, &report) || !qpdf)
            << report.toStdString();
        if (hasPdftotext) {
            const QString text = printtest::pdfText(path);
            for (const QString &s : c.present)
                EXPECT_TRUE(text.contains(s)) << s.toStdString() << " in " << text.toStdString();
            for (const QString &s : c.absent)
                EXPECT_FALSE(text.contains(s)) << s.toStdString();
        }
        // Vector pages stay vector: no picture stands in for a page.
        const int images = printtest::imageCount(path);
        // A negative count stands for an absent pdfimages, so the check is skipped then instead of
        // comparing -1 with 0.
        if (images >= 0) {
            EXPECT_EQ(images, 0);
        }
        // The document is as it was.
        EXPECT_EQ(document->pageCount(), 3);
        // Printing must not mark the document as changed, even with notes and imprint options in
        // play.
        EXPECT_FALSE(document->isDocumentEdited());
    }
}

// The prints are compared as pictures drawn by mutool from the source and from the printed file.
// Letter on Letter paper needs neither scaling nor shifting, so the two pictures of the first page
// can be compared directly, pixel by pixel.
TEST(PrintToPDF, APrintedLetterPageLooksLikeTheSourceAndALandscapePageIsTurnedOntoPortraitPaper)
{
    std::vector<Page> pages = printtest::letterPages(2);
    pages[1].size = QSizeF(792, 612);
    const QByteArray source = printtest::pdfWithPages(pages);
    auto document = viewtest::openDocument(source);
    ASSERT_NE(document, nullptr);
    const QString path = printtest::printToPDF(*document, RZPrintOptions());
    ASSERT_FALSE(path.isEmpty());
    bool available = false;
    // Pages count from 1 here, unlike in `pages`, so the landscape page pages[1] is page 2. One
    // pixel stands for one point, which is why the sheet is expected to measure 612 x 792 pixels
    // below.
    const QImage original = ledrintest::renderWithMutool(source, 1, &available);
    if (!available)
        FAIL() << "mutool is missing";
    const QByteArray printed = printtest::readAll(path);
    const QImage sheet = ledrintest::renderWithMutool(printed, 1);
    ASSERT_FALSE(sheet.isNull());
    EXPECT_LT(ledrintest::imageMismatch(original, sheet), 0.01);
    // The landscape page sits turned on the portrait sheet: its text runs
    // up or down the sheet, so the sheet differs from the page turned back
    // only where rounding does.
    const QImage turnedSource = ledrintest::renderWithMutool(source, 2);
    const QImage turnedSheet = ledrintest::renderWithMutool(printed, 2);
    // Turning the 792 x 612 source by a quarter gives 612 x 792. The size is settled first so that
    // the pictures compared below have the same dimensions.
    ASSERT_EQ(turnedSheet.size(), QSize(612, 792));
    const QImage left = turnedSource.transformed(QTransform().rotate(90));
    const QImage right = turnedSource.transformed(QTransform().rotate(-90));
    // Either direction of the turn is accepted, so the smaller of the two mismatches counts. The
    // wrong direction puts the text at the opposite end of the sheet.
    EXPECT_LT(std::min(ledrintest::imageMismatch(left, turnedSheet), ledrintest::imageMismatch(right, turnedSheet)),
              0.01);
}

// Checks by position that notes land below their page. Reduce to fit is on by default and matters
// here: without it the 1188-point sheet would be centred on the paper at full size and overflow it
// at both ends.
TEST(PrintToPDF, WithNotesThePageTakesTheUpperTwoThirdsAndItsNotesTheLowerThird)
{
    std::vector<Page> pages = printtest::letterPages(1);
    pages[0].annotations.push_back(note(QStringLiteral("Remember the milk")));
    auto document = viewtest::openDocument(printtest::pdfWithPages(pages));
    ASSERT_NE(document, nullptr);
    RZPrintOptions options;
    options.printNotes = true;
    const QString path = printtest::printToPDF(*document, options);
    ASSERT_FALSE(path.isEmpty());
    // The tool is demanded before the words are measured, because wordBox answers an empty box
    // both for an absent tool and for an absent word.
    ASSERT_FALSE(ledrintest::requiredTool(QStringLiteral("pdftotext")).isEmpty());
    // The top of a word, in points from the top of the sheet.
    auto top = [&](const QString &word) {
        // An absent word gives -1, which no word on the sheet can have as its top, so the
        // ASSERT_GE checks below tell it apart from a word at the very top.
        const QRectF box = printtest::wordBox(path, word);
        return box.isEmpty() ? -1.0 : box.top();
    };
    // The 612 x 1188 sheet is reduced to the 792-point paper: the page fills
    // the upper 528 points, the notes the 264 below.
    const double page = top(QStringLiteral("Page"));
    const double milk = top(QStringLiteral("milk"));
    ASSERT_GE(page, 0);
    ASSERT_GE(milk, 0);
    // The baseline lies 100 points below the page's top and the type is 24 points high, so the
    // word starts near 76. Reduced by 792 / 1188 = 2 / 3 that is about 50.7. The 12 points of
    // tolerance leave room for how a reader measures the height of a font.
    EXPECT_NEAR(page, 100 * 792.0 / 1188 - 24 * 792.0 / 1188, 12);
    EXPECT_GT(milk, 528);
    EXPECT_LT(milk, 792);
}

TEST(PrintToPDF, FreeTextCommentsPrintOnlyWithTheirOption)
{
    std::vector<Page> pages = printtest::letterPages(1);
    // Both annotations carry /F 4, the PDF flag that lets an annotation print. The flag therefore
    // cannot explain why one is left out, and the difference comes from the subtype and the
    // option.
    pages[0].annotations = {
        "<< /Type /Annot /Subtype /FreeText /Rect [100 400 250 420] /F 4 /Contents (Side remark) /DA (/F1 12 Tf 0 g) >>",
        "<< /Type /Annot /Subtype /Square /Rect [100 300 250 320] /F 4 /Contents (Boxed) >>"};
    // Appearances pair with the annotations by index. The square's appearance says "Always boxed"
    // while its contents say "Boxed", so finding the longer text shows that the appearance was
    // drawn.
    pages[0].appearances = {"BT /F1 12 Tf 2 5 Td (Side remark) Tj ET", "BT /F1 12 Tf 2 5 Td (Always boxed) Tj ET"};
    auto document = viewtest::openDocument(printtest::pdfWithPages(pages));
    ASSERT_NE(document, nullptr);
    bool available = false;
    printtest::pdfText(QString(), &available);
    if (!available)
        FAIL() << "pdftotext is missing";
    for (const bool comments : {false, true}) {
        SCOPED_TRACE(comments ? "comments" : "no comments");
        RZPrintOptions options;
        options.printComments = comments;
        const QString text = printtest::pdfText(printtest::printToPDF(*document, options));
        EXPECT_TRUE(text.contains(QStringLiteral("Page 1")));
        // A printable object of another kind prints either way.
        EXPECT_TRUE(text.contains(QStringLiteral("Always boxed"))) << text.toStdString();
        // Comparing with `comments` covers both directions in one line: the remark must be absent
        // in the first pass and present in the second.
        EXPECT_EQ(text.contains(QStringLiteral("Side remark")), comments) << text.toStdString();
    }
}

TEST(PrintToPDF, SelectedPagesThreeAndSevenGiveTwoSheetsEachWithItsOwnPage)
{
    std::vector<Page> pages = printtest::letterPages(8);
    pages[6].size = QSizeF(792, 612);
    auto document = viewtest::openDocument(printtest::pdfWithPages(pages));
    ASSERT_NE(document, nullptr);
    // Selected pages are indexes from 0, so {2, 6} stands for the pages that read "Page 3" and
    // "Page 7". The latter is the landscape one, so a turned page is part of the selection.
    const QString path = printtest::printToPDF(*document, RZPrintOptions(), QSizeF(612, 792), {2, 6});
    const auto printed = reopen(path);
    ASSERT_NE(printed, nullptr);
    ASSERT_EQ(printed->pageCount(), 2);
    bool available = false;
    const QString text = printtest::pdfText(path, &available);
    if (!available)
        FAIL() << "pdftotext is missing";
    EXPECT_TRUE(text.contains(QStringLiteral("Page 3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 7")));
    // With eight pages no label such as "Page 10" exists, so a search for "Page 1" cannot match a
    // longer number by accident.
    EXPECT_FALSE(text.contains(QStringLiteral("Page 1")));
    EXPECT_FALSE(text.contains(QStringLiteral("Page 8")));
}

TEST(PrintToPDF, AChosenSheetRangeAndAMissingOutputFileAreHandled)
{
    auto document = viewtest::openDocument(printtest::pdfWithPages(printtest::letterPages(5)));
    ASSERT_NE(document, nullptr);
    RZPDFPrintSheets::Settings settings;
    // Both ends belong to the range: 2 to 4 gives the three sheets 2, 3 and 4. The range 9 to 12
    // lies wholly beyond the five pages and must come back empty instead of being moved to the
    // last sheet.
    settings.firstSheet = 2;
    settings.lastSheet = 4;
    EXPECT_EQ(RZPDFPrintSheets(*document, settings).sheetsToPrint(), (std::vector<int>{2, 3, 4}));
    settings.firstSheet = 9;
    settings.lastSheet = 12;
    EXPECT_TRUE(RZPDFPrintSheets(*document, settings).sheetsToPrint().empty());

    // A file that cannot be written is a failure, never a success.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/out.pdf"));
    platform::Error error;
    // The caller opens and closes the print around print() itself. didPrint is called after the
    // failure as well, since it is what ends the printing state that beginPrint set.
    RZPDFDocumentPrinting::of(*document).beginPrint(RZPrintOptions());
    EXPECT_FALSE(RZPDFDocDisplayPrinting::print(*document, printer, RZPrintOptions(), {}, 1.0f, {}, &error));
    RZPDFDocumentPrinting::of(*document).didPrint();
    EXPECT_NE(error.code(), 0);
    EXPECT_EQ(error.domain(), RZPDFDocumentPrintingErrorDomain);
}

// Printed to a FIFO, the whole program waited until something read the
// pipe, which then became a regular file; a device became a PDF. What is
// not a regular file is refused, named, and left as it was.
TEST(PrintToPDF, AFifoADeviceOrAFolderIsRefusedAndLeftAsItWas)
{
    auto document = viewtest::openDocument(printtest::pdfWithPages(printtest::letterPages(1)));
    ASSERT_NE(document, nullptr);
    // The callback runs once for each special path, with the same document throughout, so each
    // pass has to end its print before the next one begins.
    ledrintest::forEachNonFilePath(QStringLiteral("printed"), QStringLiteral(".pdf"),
                                   [&](const ledrintest::NonFilePath &special) {
                                       // The kind is read before the print so that the last check
                                       // can show that the path was not replaced by a regular
                                       // file.
                                       const platform::FileKind::Kind kind = platform::FileKind::of(special.path);
                                       QPrinter printer(QPrinter::HighResolution);
                                       printer.setOutputFormat(QPrinter::PdfFormat);
                                       printer.setOutputFileName(special.path);
                                       platform::Error error;
                                       RZPDFDocumentPrinting::of(*document).beginPrint(RZPrintOptions());
                                       EXPECT_FALSE(RZPDFDocDisplayPrinting::print(*document, printer, RZPrintOptions(),
                                                                                   {}, 1.0f, {}, &error));
                                       RZPDFDocumentPrinting::of(*document).didPrint();
                                       // The reason has to contain the text in special.named, so
                                       // that a user learns what stands at the path rather than
                                       // just that the print failed.
                                       EXPECT_TRUE(error.localizedFailureReason().contains(
                                           QLatin1String(special.named)))
                                           << error.localizedFailureReason().toStdString();
                                       EXPECT_EQ(platform::FileKind::of(special.path), kind);
                                   });
}

// Print to File printed the text of a layer that is off by default, which
// the window and other readers hide: a word the user took out of sight was
// on paper. The print shows what the window shows: hidden content in the
// page, in the forms it draws and a form on the hidden layer are left out
// (the printed file does not hold them at all), and the text after hidden text stays in
// its place.
TEST(PrintToPDF, ALayerThatIsOffPrintsNothingAndTheRestStaysInPlace)
{
    const QByteArray pdf = ledrintest::HiddenLayerPage::pdf();
    auto document = viewtest::openDocument(pdf);
    ASSERT_NE(document, nullptr);
    const QString path = printtest::printToPDF(*document, RZPrintOptions());
    ASSERT_FALSE(path.isEmpty());
    const QByteArray printed = printtest::readAll(path);
    // The printed file is examined in three ways: text from Poppler, text from MuPDF and the raw
    // bytes. The first two show what readers see, the third whether a hidden word is still stored
    // without being shown.
    const QString text = ledrintest::textWithPoppler(printed);
    const QString drawnText = ledrintest::textWithMutool(printed);
    // Streams in a PDF are usually compressed, and a word inside one cannot be found by searching
    // bytes, so qpdf unpacks them first. The check for an empty result matters: no word is ever
    // found in empty bytes, and the loop would pass without having looked at anything.
    const QByteArray bytes = ledrintest::uncompressedWithQpdf(printed);
    ASSERT_FALSE(bytes.isEmpty());
    for (const QString &word : ledrintest::HiddenLayerPage::hiddenWords()) {
        EXPECT_FALSE(text.contains(word)) << word.toStdString();
        EXPECT_FALSE(drawnText.contains(word)) << word.toStdString();
        EXPECT_FALSE(bytes.contains(word.toLatin1())) << word.toStdString();
    }
    for (const QString &word : ledrintest::HiddenLayerPage::shownWords()) {
        EXPECT_TRUE(text.contains(word)) << word.toStdString();
        EXPECT_TRUE(drawnText.contains(word)) << word.toStdString();
    }
    // wordBox reads from a path, so the source has to be written to a file before its word
    // positions can be compared with those of the print.
    const QString source = ledrintest::makeTempDir() + QStringLiteral("/layered.pdf");
    ASSERT_TRUE(ledrintest::writeFile(source, pdf));
    const QRectF before = printtest::wordBox(source, QStringLiteral("Afterward"));
    const QRectF after = printtest::wordBox(path, QStringLiteral("Afterward"));
    // An empty box sits at (0, 0). Without this check a word found in neither file would count as
    // being in the same place.
    ASSERT_FALSE(before.isEmpty());
    EXPECT_NEAR(after.left(), before.left(), 0.5);
    EXPECT_NEAR(after.top(), before.top(), 0.5);
}

TEST(PrintToPDF, AStoppedPrintWritesNothing)
{
    auto document = viewtest::openDocument(printtest::pdfWithPages(printtest::letterPages(4)));
    ASSERT_NE(document, nullptr);
    const QString path = ledrintest::makeTempDir() + QStringLiteral("/stopped.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    platform::Error error;
    // Cancelled once two sheets of the four are drawn.
    platform::Progress progress;
    // The slot runs inside print(), as the progress is reported, and cancels from there. It tests
    // for 2 or more rather than exactly 2, so a further report cannot slip past the condition. The
    // total of 4 shows that progress counts sheets.
    QObject::connect(&progress, &platform::Progress::changed, [&] {
        EXPECT_EQ(progress.total(), 4);
        if (progress.count() >= 2)
            progress.cancel();
    });
    RZPDFDocumentPrinting::of(*document).beginPrint(RZPrintOptions());
    EXPECT_FALSE(RZPDFDocDisplayPrinting::print(*document, printer, RZPrintOptions(), {}, 1.0f, &progress, &error));
    RZPDFDocumentPrinting::of(*document).didPrint();
    // The count stays at 2, so no further sheet was finished after the cancellation. The file must
    // not exist at all, not even with the two sheets already drawn.
    EXPECT_EQ(progress.count(), 2);
    EXPECT_EQ(error.code(), platform::Error::UserCancelled);
    EXPECT_FALSE(QFile::exists(path));
}

// Made a step at a time, the print holds the document: a script's change
// arriving between sheets is refused. Stopped or dropped while sheets are
// drawn, or while a low-resolution print paints them, a print to a file
// leaves the file there as it was and the printer naming it again.
TEST(PrintToPDF, BetweenSheetsScriptsAreRefusedAndAStoppedOrDroppedPrintLeavesTheFileAsItWas)
{
    const QByteArray full = printtest::pdfWithPages(printtest::letterPages(3));
    const QByteArray low = printtest::restrictedPages(3, QStringLiteral("low"));
    if (low.isEmpty())
        FAIL() << "qpdf is missing";
    // The cases refer to `full` and `low` instead of copying them, so both byte arrays have to
    // outlive the table.
    struct Case {
        const char *name;
        const QByteArray &pdf;
        int steps; // taken before the print is stopped or dropped
        bool cancelled;
    };
    // Full resolution: the first sheet drawn; low resolution: every sheet
    // drawn and the first painted.
    const Case cases[] = {
        {"cancelled while drawing", full, 2, true},
        {"dropped while drawing", full, 2, false},
        {"cancelled while painting", low, 5, true},
        {"dropped while painting", low, 5, false},
    };
    const RZPrintingModule *printing = RZPrintingModule::load();
    ASSERT_NE(printing, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto document = viewtest::openDocument(c.pdf);
        ASSERT_NE(document, nullptr);
        const QString path = ledrintest::makeTempDir() + QStringLiteral("/earlier.pdf");
        // A file with known contents stands at the output path beforehand. It lets the test tell
        // an untouched file from one that was emptied, removed or partly written.
        ASSERT_TRUE(ledrintest::writeFile(path, "earlier"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        platform::Progress progress;
        RZPDFDocumentPrinting::of(*document).beginPrint(RZPrintOptions());
        // The job is owned here, and letting go of it is part of the test: in the dropped cases no
        // cancellation comes first, and the job's destruction alone has to release the document
        // and the output.
        std::unique_ptr<RZPrintJob> job(
            printing->beginPrint(*document, printer, RZPrintOptions(), {}, 1.0f, &progress));
        // More is required of every step, so a job that ended early fails here rather than being
        // mistaken for one that was interrupted in the middle.
        for (int i = 0; i < c.steps; ++i)
            ASSERT_EQ(job->step(nullptr), RZPrintJob::Step::More);
        EXPECT_GE(progress.count(), 1);
        platform::Error refusal;
        // Index 2 is valid, as the document has three pages. The refusal therefore comes from the
        // running job and not from a bad index, and the page count confirms that nothing was
        // removed.
        EXPECT_FALSE(RZPDFDocumentScripting(*document).removeFromPagesAtIndex(2, &refusal));
        EXPECT_EQ(refusal.code(), RZPDFDocumentScripting::ScriptCommandFailedError);
        EXPECT_EQ(document->pageCount(), 3);
        if (c.cancelled) {
            progress.cancel();
            // Cancelling sets a request that the job acts on at its next step, so one more step is
            // taken and has to answer Stopped.
            EXPECT_EQ(job->step(nullptr), RZPrintJob::Step::Stopped);
        }
        // The job goes before didPrint and before the checks, because the file, the printer's file
        // name and the hold on the document are judged after its destruction.
        job.reset();
        RZPDFDocumentPrinting::of(*document).didPrint();
        EXPECT_EQ(contents(path), QByteArray("earlier"));
        EXPECT_EQ(printer.outputFileName(), path);
        EXPECT_FALSE(document->isHeldByPageJob());
    }
}

// --- Permissions ------------------------------------------------------------------------------------------

TEST(PrintPermissions, ADocumentThatMayNotPrintGivesError128AndNoFile)
{
    const QByteArray locked = printtest::restrictedPages(1, QStringLiteral("none"));
    if (locked.isEmpty())
        FAIL() << "qpdf is missing";
    auto document = viewtest::openDocument(locked);
    ASSERT_NE(document, nullptr);
    // Makes sure that the fixture really forbids printing. Otherwise the failures below could have
    // another cause.
    ASSERT_FALSE(document->canPrint());
    platform::Error error;
    EXPECT_FALSE(RZPDFDocumentPrinting::of(*document).printOperation(&error));
    EXPECT_EQ(error.domain(), platform::Error::CocoaDomain);
    EXPECT_EQ(error.code(), RZPDFDocumentPrinting::PrintingNotAllowedError);
    // The refusal must also hold for printing straight to a file, not just for the print operation
    // checked above.
    EXPECT_TRUE(printtest::printToPDF(*document, RZPrintOptions()).isEmpty());
}

TEST(PrintPermissions, ADocumentThatMayPrintOnlyAtLowResolutionPrintsPictures)
{
    const QByteArray low = printtest::restrictedPages(1, QStringLiteral("low"));
    if (low.isEmpty())
        FAIL() << "qpdf is missing";
    auto document = viewtest::openDocument(low);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->canPrint());
    // Printing is allowed but not at full resolution, and this combination is what selects the
    // path that prints pictures of the pages.
    ASSERT_FALSE(document->canPrintFullResolution());
    EXPECT_TRUE(RZPDFDocumentPrinting::of(*document).printProtected());
    const QString path = printtest::printToPDF(*document, RZPrintOptions());
    ASSERT_FALSE(path.isEmpty());
    ASSERT_NE(reopen(path), nullptr);
    EXPECT_EQ(reopen(path)->pageCount(), 1);
    bool available = false;
    const QString text = printtest::pdfText(path, &available);
    // Without pdftotext the text is null and the next check would pass on nothing, so an absent
    // tool counts as a failure here.
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_FALSE(text.contains(QStringLiteral("Page 1")));
}
