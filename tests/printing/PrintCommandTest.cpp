// The view's Print command: the panel it builds, the owner-password
// question, and the view as it was once the print is done.
#include <gtest/gtest.h>

#include "PrintFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentPrinting.h"
#include "platform/Alert.h"
#include "platform/UserDefaults.h"
#include "platformwindow/ProgressSheet.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/PrintCommentsPDE.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayPrinting.h"
#include "view/ViewTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

// Stands for the thumbnails sidebar, which the view knows by its class name.
class RZPDFThumbDisplay : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

namespace {

// Answers every print panel with a print to `path`; counts the panels.
struct PanelAnswer {
    // Each print answered by this object goes to this one file, so a test that wants separate
    // outputs builds a new PanelAnswer.
    QString path;
    int panels = 0;
    // This flag and the next are overwritten by each panel, so they describe the latest one.
    bool hadOptionsTab = false;
    bool offeredSelection = false;
    // The runner is static and captures this, so the object must stay where it was built and
    // outlive any print it is meant to answer.
    PanelAnswer()
    {
        path = ledrintest::makeTempDir() + QStringLiteral("/out.pdf");
        RZPDFDocDisplayPrinting::setPanelRunner([this](QPrintDialog &panel, QPrinter &printer,
                                                       std::function<void(bool)> answer) {
            ++panels;
            hadOptionsTab = panel.findChild<PrintCommentsPDE *>() != nullptr;
            // True only when the panel offers the choice and the printer's range is already set to
            // Selection; the option alone does not count.
            offeredSelection = panel.testOption(QAbstractPrintDialog::PrintSelection)
                && printer.printRange() == QPrinter::Selection;
            // Sends the job to a file, so the tests need no print device and can open the result
            // to count its pages.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            panel.close();
            // The answer is given inside the runner, not from a later event, so panels is already
            // counted by the time the runner returns.
            answer(true);
        });
    }
    // Removes the runner along with the object, as its captured pointer would dangle in the next
    // print.
    ~PanelAnswer() { RZPDFDocDisplayPrinting::setPanelRunner({}); }
};

} // namespace

// Puts the view in a state it would not have by default, prints with an extra summary page, and
// compares zoom and scroll position before and after.
TEST(PrintCommand, PrintingWithTheSummaryLeavesTheViewAtItsZoomAndScrollPosition)
{
    viewtest::resetViewPreferences();
    platform::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrintAnnotationsSummary"), true);
    std::vector<printtest::Page> pages = printtest::letterPages(4);
    // Only the first page carries a note, which gives the summary something to list.
    pages[0].annotations = {"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Hello) >>"};
    viewtest::ViewWindow w(printtest::pdfWithPages(pages), 2);
    RZPDFDocDisplay *view = w.view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return view->isInWindow(); }));
    view->zooming().setZoom(2.0f);
    view->scrollToPoint(QPointF(100, 900));
    // Pending events run before the state is read, so a late layout is not mistaken for a change
    // made by the print.
    QApplication::processEvents();
    const float zoom = view->zooming().zoom();
    // The position is read back instead of taken as (100, 900), since the view may settle at
    // another point.
    const QRectF visible = view->visibleRect();

    PanelAnswer answer;
    RZPDFDocDisplayPrinting::of(*view).printDocument(nullptr);
    EXPECT_EQ(answer.panels, 1);
    EXPECT_TRUE(answer.hadOptionsTab);
    // The print goes on after printDocument returns, so the output is opened only once the view
    // has left printing.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !view->inPrinting(); }));
    const auto printed = KWPDFDocument::initWithURL(answer.path);
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(printed->pageCount(), 5); // four pages and the summary
    // The summary page belongs to the output alone: 5 pages there, still 4 in the open document.
    EXPECT_EQ(w.document()->pageCount(), 4);
    EXPECT_FALSE(RZPDFDocumentPrinting::of(*w.document()).performingPrint());
    EXPECT_FALSE(view->inPrinting());
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(view->zooming().zoom(), zoom);
    // One unit of slack allows for rounding in the scroll position; a jump back to the top would
    // be far larger.
    EXPECT_NEAR(view->visibleRect().x(), visible.x(), 1.0);
    EXPECT_NEAR(view->visibleRect().y(), visible.y(), 1.0);
    platform::UserDefaults::standardUserDefaults().removeObject(QStringLiteral("PrintAnnotationsSummary"));
}

// Runs the command twice on one locked document, first with a wrong password and then with the
// right one, and uses the panel count to show that no panel comes before the password is accepted.
TEST(PrintCommand, ADocumentThatForbidsPrintingAsksForTheOwnerPasswordFirst)
{
    // The value "none" ends up in qpdf's print option, which is why canPrint is false below. An
    // empty result means the file could not be made.
    const QByteArray locked = printtest::restrictedPages(2, QStringLiteral("none"));
    if (locked.isEmpty())
        FAIL() << "qpdf is missing";
    viewtest::resetViewPreferences();
    viewtest::ViewWindow w(locked);
    RZPDFDocDisplay *view = w.view();
    ASSERT_FALSE(w.document()->canPrint());
    int alerts = 0;
    // The responder refers to the local counter, so it is replaced with an empty one before the
    // test returns.
    platform::Alert::setResponder([&](const platform::Alert &) {
        ++alerts;
        return 0;
    });
    PanelAnswer answer;

    // Looks the dialog up afresh on each call, because the second attempt brings a new one and a
    // kept pointer would refer to the old.
    auto passwordDialog = [&] { return w.window()->findChild<QInputDialog *>(QStringLiteral("ownerPasswordDialog")); };
    RZPDFDocDisplayPrinting::of(*view).printDocument(nullptr);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return passwordDialog() && passwordDialog()->isVisible(); }));
    EXPECT_EQ(answer.panels, 0);
    // A wrong password is refused with an alert and prints nothing.
    passwordDialog()->setTextValue(QStringLiteral("guess"));
    passwordDialog()->accept();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return alerts == 1; }));
    EXPECT_FALSE(w.document()->canPrint());
    EXPECT_EQ(answer.panels, 0);

    // The refused dialog must be gone before the next attempt; otherwise the lookup could find it
    // again and the right password would be typed into the wrong dialog.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !passwordDialog(); }));
    RZPDFDocDisplayPrinting::of(*view).printDocument(nullptr);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return passwordDialog() && passwordDialog()->isVisible(); }));
    passwordDialog()->setTextValue(QStringLiteral("owner"));
    passwordDialog()->accept();
    // The panel count is part of the condition because inPrinting can also be false before the
    // print has begun.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return answer.panels == 1 && !view->inPrinting(); }));
    const auto printed = KWPDFDocument::initWithURL(answer.path);
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(printed->pageCount(), 2);
    platform::Alert::setResponder({});
}

// Focus and selected pages are the same in both cases, so the sender passed to printDocument is
// the only thing that can change the outcome.
TEST(PrintCommand, TheUserPrintingFromTheThumbnailsPrintsTheirSelectedPagesAndAScriptPrintsAll)
{
    viewtest::resetViewPreferences();
    viewtest::ViewWindow w(printtest::pdfWithPages(printtest::letterPages(8)));
    RZPDFDocDisplay *view = w.view();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return view->isInWindow(); }));
    auto *thumbnails = new RZPDFThumbDisplay(w.window());
    thumbnails->setFocusPolicy(Qt::StrongFocus);
    thumbnails->show();
    // Qt gives a widget keyboard focus only in an active window, so the window is activated first
    // and the wait below confirms that the view sees the sidebar.
    w.window()->activateWindow();
    thumbnails->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return view->isThumbsViewEarlierInResponderChain(); }));
    RZPDFDocDisplayPrinting &printing = RZPDFDocDisplayPrinting::of(*view);
    RZPDFDocument *document = w.document();
    // Two pages that are not neighbours, out of eight: a sheet count of 2 or 8 then tells whether
    // the selection or the whole document was printed.
    printing.setSelectedPagesProvider([document] { return RZPDFPageList{document->pageAtIndex(2), document->pageAtIndex(6)}; });
    QAction menuItem(QStringLiteral("Print…"));

    struct Case {
        const char *name;
        // A null sender stands for a call from a script, any other for a command the user chose.
        QAction *sender;
        bool selection;
        int sheets;
    };
    const Case cases[] = {
        {"the Print command", &menuItem, true, 2},
        {"a script", nullptr, false, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so the count starts at 0 and the previous runner is removed
        // before this one is installed.
        PanelAnswer answer;
        printing.printDocument(c.sender);
        ASSERT_EQ(answer.panels, 1);
        EXPECT_EQ(answer.offeredSelection, c.selection);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !view->inPrinting(); }));
        const auto printed = KWPDFDocument::initWithURL(answer.path);
        ASSERT_NE(printed, nullptr);
        EXPECT_EQ(printed->pageCount(), c.sheets);
    }
}

// The print runs a sheet a turn under the progress sheet: its Cancel,
// pressed between sheets, stops it with nothing written and no alert, and
// the document is free again.
TEST(PrintCommand, CancelOnTheProgressSheetStopsThePrintWithNothingWritten)
{
    viewtest::resetViewPreferences();
    viewtest::ViewWindow w(printtest::pdfWithPages(printtest::letterPages(6)));
    RZPDFDocDisplay *view = w.view();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return view->isInWindow(); }));
    int alerts = 0;
    platform::Alert::setResponder([&](const platform::Alert &) {
        ++alerts;
        return 0;
    });
    PanelAnswer answer;
    RZPDFDocDisplayPrinting::of(*view).printDocument(nullptr);
    ASSERT_EQ(answer.panels, 1);
    // No events are processed between printDocument and the click below, so the job cannot run to
    // its end before Cancel is pressed.
    auto *sheet = w.window()->findChild<platform::ProgressSheet *>();
    ASSERT_NE(sheet, nullptr);
    // The page job holds the document while it runs; the same call must give false once the cancel
    // has gone through.
    EXPECT_TRUE(w.document()->isHeldByPageJob());
    ASSERT_TRUE(sheet->cancelButton()->isVisible());
    sheet->cancelButton()->click();
    // The click only asks for the stop, so events have to run until the view has left printing
    // before the file and the hold are checked.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !view->inPrinting(); }));
    EXPECT_FALSE(QFile::exists(answer.path));
    EXPECT_EQ(alerts, 0);
    EXPECT_FALSE(w.document()->isHeldByPageJob());
    EXPECT_FALSE(RZPDFDocumentPrinting::of(*w.document()).performingPrint());
    platform::Alert::setResponder({});
}

#include "PrintCommandTest.moc"
