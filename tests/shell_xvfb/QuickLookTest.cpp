// View ▸ Quick Look (Ctrl+Y) in a document window of the whole application:
// the selected file attachment is previewed; with none selected the
// library panel on screen previews its entry.
#include "ShellSession.h"

#include "app/KWAppDelegate.h"
#include "app/MainMenu.h"
#include "app/RZPDFDocumentWindow.h"
#include "editing/RZPreviewPanel.h"
#include "library/RZLibraryPanel.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "model/RZPDFDocument.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "widgets/RZMenu.h"
#include "window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBrowser>

namespace {

using namespace shelltest;

// A page with a file attachment's icon at [400 700 420 720].
QByteArray pageWithAttachment()
{
    // Object numbers tie the file together: each add returns the number of the new object, and the
    // next object refers to it. The stream therefore comes before the annotation, and the
    // annotation before the page's /Annots entry.
    ledrintest::RawPdfBuilder b;
    std::vector<int> pages;
    b = ledrintest::RawPdfBuilder::withPages(1, &pages);
    const int file = b.addStream("Minutes of the meeting", "<< /Type /EmbeddedFile >>");
    // The rectangle is in page coordinates, which start at the bottom left, so the icon sits near
    // the top of the page. The scenario's click depends on these numbers: a moved rectangle needs
    // a moved click.
    const int annotation = b.add("<< /Type /Annot /Subtype /FileAttachment /Rect [400 700 420 720] /FS << /Type "
                                 "/Filespec /F (minutes.txt) /EF << /F " + ledrintest::ref(file)
                                 + " >> >> /Contents (minutes.txt) >>");
    b.appendEntries(pages[0], "/Annots [" + ledrintest::ref(annotation) + "]");
    return b.data();
}

// Written as the "1" or "0" that the test compares with; a key never reported reads as empty and
// matches neither.
QString yesNo(bool yes)
{
    return yes ? QStringLiteral("1") : QStringLiteral("0");
}

// Runs inside the application's process, so it can only tell the test what it saw through
// report(). The steps build on each other: the first Ctrl+Y needs the attachment selected, the
// later one needs the selection gone and the library panel on screen.
const RegisterScenario quickLook(QStringLiteral("quick-look-in-document-window"), [] {
    auto *window = waitForWindow<RZPDFDocumentWindow>();
    RZPDFDocDisplay *view = nullptr;
    // The view is fetched anew at each poll, until it is there and has a document. Without a
    // window the short circuit skips both waits.
    if (!window || !QTest::qWaitFor([&] {
            view = window->docDisplay();
            return view && view->document();
        }, ledrintest::hangBoundMs) || !QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs)) {
        // Ends the program with a failing status instead of leaving it idle until the test's time
        // limit.
        QCoreApplication::exit(1);
        return;
    }
    // The item is on show in the View menu as it opens.
    const ledrin::MainMenu &menu = KWAppDelegate::sharedDelegate()->mainMenuOutlets();
    (void)QTest::qWaitFor([&] { return menu.isFilled(); }, ledrintest::hangBoundMs);
    // Sends the signal a menu gives as it opens, without a popup that would take the mouse and
    // keys of the following steps.
    emit menu.viewMenu->aboutToShow();
    const QAction *item = rzmenu::itemWithSelector(menu.viewMenu, QStringLiteral("togglePreviewPanel:"));
    report(QStringLiteral("itemShown"), yesNo(item && item->isVisible()));

    // The attachment selected with Select Objects, then Ctrl+Y.
    chooseMenuItem(QStringLiteral("toolEdit:"));
    // Takes a point on the page, not in the widget: pagePixel turns it into the pixel to click.
    const auto click = [view](QPointF pagePoint) {
        QTest::mouseClick(view, Qt::LeftButton, {}, windowtest::pagePixel(view, pagePoint));
    };
    // The middle of the icon: halfway from 400 to 420 and from 700 to 720.
    click(QPointF(410, 710));
    const bool selected = QTest::qWaitFor([view] { return view->selection().selection().size() == 1; },
                                          ledrintest::hangBoundMs);
    report(QStringLiteral("selected"), yesNo(selected));
    press(window, Qt::Key_Y, Qt::ControlModifier);
    // Declared outside the wait because the later steps use the pointer the last poll left here.
    // It may still be null, so each use checks it.
    RZPreviewPanel *panel = nullptr;
    const bool previewed = QTest::qWaitFor([&] {
        panel = RZPreviewPanel::sharedPreviewPanel(false);
        return panel && panel->isVisible();
    }, ledrintest::hangBoundMs);
    const auto *text = panel ? panel->findChild<QTextBrowser *>(QStringLiteral("previewText")) : nullptr;
    // An empty text stands for a preview that did not show or has no text view, and fails the
    // test's comparison.
    report(QStringLiteral("attachmentPreview"), previewed && text ? text->toPlainText() : QString());
    // Ctrl+Y again hides it.
    press(window, Qt::Key_Y, Qt::ControlModifier);
    report(QStringLiteral("attachmentPreviewHidden"),
           yesNo(panel && QTest::qWaitFor([panel] { return !panel->isVisible(); }, ledrintest::hangBoundMs)));

    // Nothing selected: the library panel on screen previews its entry.
    click(QPointF(300, 100));
    (void)QTest::qWaitFor([view] { return view->selection().selection().empty(); }, ledrintest::hangBoundMs);
    // Chosen by its selector, not by the title on show.
    chooseMenuItem(QStringLiteral("doLibrary:"));
    // Without a visible library panel of this type, neither of the two keys below is reported and
    // both expectations fail.
    auto *library = qobject_cast<RZLibraryPanel *>(KWAppDelegate::sharedDelegate()->libraryPanel());
    if (library && QTest::qWaitFor([library] { return library->isVisible(); }, ledrintest::hangBoundMs)) {
        // press() brings the document's window to the front first, so the key goes there and not
        // to the library panel opened just now.
        press(window, Qt::Key_Y, Qt::ControlModifier);
        report(QStringLiteral("libraryPreview"), yesNo(QTest::qWaitFor(
            [library] { return library->previewWindow() != nullptr; }, ledrintest::hangBoundMs)));
        // Read after the wait for the library's own preview window, so that a shared panel coming
        // up in its place would have had time to show. No panel at all counts as hidden.
        report(QStringLiteral("panelStaysHidden"), yesNo(!panel || !panel->isVisible()));
    }
    // Quit with the preview on screen: the program ends by itself, status 0.
    press(window, Qt::Key_Q, Qt::ControlModifier);
});

} // namespace

TEST(ShellQuickLook, CtrlYPreviewsTheSelectedAttachmentElseTheLibrarysEntry)
{
    const QString file = ledrintest::makeTempDir(QStringLiteral("files")) + QStringLiteral("/Minutes.pdf");
    ASSERT_TRUE(ledrintest::writeFile(file, pageWithAttachment()));
    const Session session;
    const Outcome outcome = session.run(QStringLiteral("quick-look-in-document-window"), {file});
    // Stops here if the program had to be killed: the values below would be incomplete.
    ASSERT_TRUE(outcome.finished) << qPrintable(outcome.output) << qPrintable(outcome.errors);
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.errors);
    EXPECT_EQ(outcome.value(QStringLiteral("itemShown")), QStringLiteral("1")) << qPrintable(outcome.output);
    // The attachment's preview depends on the selection, so a missed click is told as such and not
    // as a string of later failures.
    ASSERT_EQ(outcome.value(QStringLiteral("selected")), QStringLiteral("1")) << qPrintable(outcome.output);
    // The text is the embedded stream's content, not the name minutes.txt, which shows that the
    // attachment itself was read.
    EXPECT_EQ(outcome.value(QStringLiteral("attachmentPreview")), QStringLiteral("Minutes of the meeting"))
        << qPrintable(outcome.output);
    EXPECT_EQ(outcome.value(QStringLiteral("attachmentPreviewHidden")), QStringLiteral("1")) << qPrintable(outcome.output);
    EXPECT_EQ(outcome.value(QStringLiteral("libraryPreview")), QStringLiteral("1")) << qPrintable(outcome.output);
    EXPECT_EQ(outcome.value(QStringLiteral("panelStaysHidden")), QStringLiteral("1")) << qPrintable(outcome.output);
}
