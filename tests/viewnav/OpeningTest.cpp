// Opening the view on a document: the first fit, the PDF/A test and its
// lock alert, and the recognition offer.
#include "app/CompositionRoot.h"
#include "viewnav/NavTestSupport.h"
#include "view/ViewTestSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "app/RZPDFDocumentController.h"
#include "app/RZPDFDocumentWindow.h"
#include "kwpdf/KWPDFDestination.h"
#include "model/RZPDFDocument.h"
#include "support/RawPdfBuilder.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayOpening.h"
#include "view/RZPDFDocDisplayViewingSettings.h"
#include "view/RZPDFDocScrollingView.h"
#include "view/RZPDFPerDocumentSettings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using ledrin::CompositionRoot;

using navtest::FakeRecognitionOffer;
using navtest::ScopedSheetResponder;
using viewtest::ViewWindow;

namespace {

// Opens views on small generated PDFs and checks what opening them leaves behind: whether the
// document is locked, how many sheets came up, how many recognition offers were made, and which
// zoom and page the view starts with. A document usually goes from an XMP packet to a PDF, to a
// file on disk and then to a window, because the lock test and the recognition offer depend on a
// file. Alerts are answered by a callback from answerLockAlert that has to be installed before the
// window is built. Preferences and the per-document store are shared state that tests change and
// leave changed, so the fixture resets them before each test.
class OpeningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewtest::resetViewPreferences();
        navtest::resetOpeningPreferences();
        navtest::clearDocSpecificStore();
    }

    // A scan-like PDF/A file opened from disk in a shown window.
    static std::unique_ptr<ViewWindow> openArchive(const QByteArray &xmp = navtest::pdfaXmp())
    {
        const QString path = navtest::writeFile(navtest::pdfWithMetadata(xmp, 2, true));
        return std::make_unique<ViewWindow>(navtest::openFile(path), 0, QSize(700, 500));
    }
};

// Answers the lock alert by pressing the button titled `button` (none:
// closes it otherwise), ticking "do not ask again" first when asked.
std::function<int(QDialog *)> answerLockAlert(const QString &button, bool dontAskAgain)
{
    // Both values are captured by copy because the callback runs later, when the string passed for
    // the title may be gone.
    return [button, dontAskAgain](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // A dialog that is not a message box is turned away, so an unexpected sheet does not hold
        // up the test.
        if (!box)
            return int(QDialog::Rejected);
        // The tick has to come before the click, since clicking a button finishes the box and its
        // state may be read at that moment.
        if (dontAskAgain && box->checkBox())
            box->checkBox()->setChecked(true);
        // Titles are compared exactly. An empty title matches no titled button, so nothing is
        // clicked and the box ends with the Rejected result below.
        for (QAbstractButton *b : box->buttons())
            if (b->text() == button)
                b->click();
        return int(QDialog::Rejected);
    };
}

// Feeds packets straight to the metadata check, with no PDF involved. Several rejected rows are
// the valid packet with one change, so a wrong result points at the rule named in the row.
TEST_F(OpeningTest, ArchiveMetadataIsRecognisedStrictly)
{
    const QByteArray valid = navtest::pdfaXmp();
    struct Case {
        const char *what;
        QByteArray xmp;
        bool archive;
    };
    // The edited rows rely on pdfaXmp writing exactly the text they search for; otherwise the
    // packet would stay valid and the row would fail. The byte E9 followed by "<" is a broken
    // UTF-8 sequence. The last row keeps a valid packet and pads it with as many spaces as the
    // limit allows in total, so it exceeds the limit by the packet's own length.
    const Case cases[] = {
        {"plain scheme", valid, true},
        {"secure scheme", navtest::pdfaXmp(QStringLiteral("https://www.aiim.org/pdfa/ns/id/")), true},
        {"on an attribute only",
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><d xmlns:p=\"http://www.aiim.org/pdfa/ns/id/\" p:part=\"1\"/>"
         "</x:xmpmeta>",
         true},
        {"other schema", navtest::pdfaXmp(QStringLiteral("http://ns.adobe.com/pdf/1.3/")), false},
        {"namespace without its slash", navtest::pdfaXmp(QStringLiteral("http://www.aiim.org/pdfa/ns/id")), false},
        {"the name in text only", "<x>http://www.aiim.org/pdfa/ns/id/</x>", false},
        {"not closed", valid.left(valid.indexOf("</rdf:RDF>")), false},
        {"not UTF-8", QByteArray(valid).replace("<pdfaid:part>1", "<pdfaid:part>\xE9"), false},
        {"a document type", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + valid.mid(valid.indexOf("<x:xmpmeta")), false},
        {"an undeclared entity", QByteArray(valid).replace("<pdfaid:part>1", "<pdfaid:part>&ent;"), false},
        {"empty", QByteArray(), false},
        {"too large", valid + QByteArray(RZPDFDocDisplayOpening::maximumMetadataSize, ' '), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RZPDFDocDisplayOpening::xmpDeclaresPDFArchive(c.xmp), c.archive) << c.what;
}

// Follows the same decision from a whole PDF, where the packet first has to be found through the
// catalogue and read out of its stream.
TEST_F(OpeningTest, ArchiveMetadataIsReadFromTheCatalogue)
{
    // A document that could not be opened counts as false here instead of being dereferenced.
    const auto archive = [](const QByteArray &pdf) {
        const std::unique_ptr<RZPDFDocument> doc = viewtest::openDocument(pdf);
        return doc && RZPDFDocDisplayOpening::isPDFArchiveDocument(doc->pdfDocument());
    };
    EXPECT_TRUE(archive(navtest::pdfWithMetadata(navtest::pdfaXmp())));
    EXPECT_FALSE(archive(navtest::pdfWithMetadata(QByteArray())));
    EXPECT_FALSE(archive(viewtest::numberedPages(1)));

    // Stored compressed: read while small, never inflated from a large stream.
    const auto compressed = [](const QByteArray &xmp) {
        // withPages reports the object numbers it assigned; the catalogue's number is needed below
        // to attach the metadata entry.
        std::vector<int> pages;
        int catalog = 0;
        ledrintest::RawPdfBuilder pdf = ledrintest::RawPdfBuilder::withPages(1, &pages, &catalog);
        // qCompress puts a four-byte length in front of the zlib data. FlateDecode expects the
        // bare zlib stream, so those four bytes are cut off.
        const int metadata = pdf.addStream(qCompress(xmp, 9).mid(4), "<< /Type /Metadata /Filter /FlateDecode >>");
        pdf.appendEntries(catalog, "/Metadata " + QByteArray::number(metadata) + " 0 R");
        return pdf.data();
    };
    EXPECT_TRUE(archive(compressed(navtest::pdfaXmp())));
    QByteArray noisy = navtest::pdfaXmp();
    QByteArray filler;
    // Builds at least 400 KiB of text that compresses badly. For i = 1 the remainder is 427799,
    // and its digits in hex give "343237373939". The product outgrows 32 bits, hence qint64. The
    // result holds only digits, so it cannot contain the "--" that XML forbids inside a comment.
    for (int i = 0; filler.size() < 400 * 1024; ++i)
        filler += QByteArray::number(qint64(i) * 2654435761LL % 1000003).toHex();
    noisy.insert(noisy.indexOf("</x:xmpmeta>"), "<!-- " + filler + " -->");
    // Guards the premise: if the filler compressed to less than this, the last check would no
    // longer be about a large stream.
    ASSERT_GT(qCompress(noisy, 9).size(), 64 * 1024);
    // The same packet is accepted as plain bytes, so the refusal below comes from how it is stored
    // and not from its XML or its length.
    ASSERT_TRUE(RZPDFDocDisplayOpening::xmpDeclaresPDFArchive(noisy));
    EXPECT_FALSE(archive(compressed(noisy)));
}

// The blocks depend on their order. One offer counter runs through the whole test, going 1, 1, 1
// and finally 3, and preferences changed in one block are still in force in the next. The sheet
// counter starts afresh with each responder.
TEST_F(OpeningTest, AskedLockFlows)
{
    FakeRecognitionOffer offer;
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    {
        SCOPED_TRACE("Don't Lock: editable, then offered recognition");
        // Installed before the window is built, because the alert is raised and answered while the
        // document opens.
        ScopedSheetResponder sheets(answerLockAlert(QStringLiteral("Don't Lock"), false));
        const auto w = openArchive();
        EXPECT_EQ(sheets.count(), 1);
        EXPECT_FALSE(w->document()->isLocked());
        EXPECT_EQ(offer.offers, 1);
        // Without the tick the answer holds for this document alone: both preferences stay on,
        // which is why the next block is asked again.
        EXPECT_TRUE(prefs->showLockPDFArchiveDocumentsAlert());
        EXPECT_TRUE(prefs->lockPDFArchiveDocuments());
    }
    {
        SCOPED_TRACE("closed without a button: the preference stands");
        ScopedSheetResponder sheets(answerLockAlert(QString(), false));
        const auto w = openArchive();
        // Closing the alert is not taken as "Don't Lock". The lock preference is still on, so the
        // document ends up locked and no offer is added.
        EXPECT_TRUE(w->document()->isLocked());
        EXPECT_EQ(offer.offers, 1);
    }
    {
        SCOPED_TRACE("Lock, not to be asked again");
        ScopedSheetResponder sheets(answerLockAlert(QStringLiteral("Lock"), true));
        const auto w = openArchive(navtest::pdfaXmp(QStringLiteral("https://www.aiim.org/pdfa/ns/id/")));
        EXPECT_EQ(sheets.count(), 1);
        EXPECT_TRUE(w->document()->isLocked());
        // A locked document is not offered recognition.
        EXPECT_EQ(offer.offers, 1);
        // The tick turns the question off and keeps the answer in the lock preference, which was
        // already true.
        EXPECT_FALSE(prefs->showLockPDFArchiveDocumentsAlert());
        EXPECT_TRUE(prefs->lockPDFArchiveDocuments());
        // The next one is locked at once.
        const auto next = openArchive();
        // Still one sheet after two archives: the second was locked from the preference without a
        // question.
        EXPECT_EQ(sheets.count(), 1);
        EXPECT_TRUE(next->document()->isLocked());
    }
    {
        SCOPED_TRACE("Don't Lock, not to be asked again");
        // The previous block switched the alert off. Without this line no sheet would appear and
        // the button would not be tested.
        prefs->setShowLockPDFArchiveDocumentsAlert(true);
        ScopedSheetResponder sheets(answerLockAlert(QStringLiteral("Don't Lock"), true));
        const auto w = openArchive();
        EXPECT_FALSE(w->document()->isLocked());
        // Here the remembered answer does change the lock preference, so the next archive opens
        // editable without a sheet.
        EXPECT_FALSE(prefs->lockPDFArchiveDocuments());
        const auto next = openArchive();
        EXPECT_EQ(sheets.count(), 1);
        EXPECT_FALSE(next->document()->isLocked());
        // One offer from the first block plus one for each of the two unlocked windows here.
        EXPECT_EQ(offer.offers, 3);
    }
}

// Goes through the cases in which no alert may appear. The responder would answer "Lock", so a
// stray alert would show both in the sheet count and as a locked document where an editable one is
// expected.
TEST_F(OpeningTest, ArchivesWithoutAskingOrWithoutAFile)
{
    FakeRecognitionOffer offer;
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    ScopedSheetResponder sheets(answerLockAlert(QStringLiteral("Lock"), false));

    prefs->setShowLockPDFArchiveDocumentsAlert(false);
    // The temporary window lives until the end of the statement, so its document is still there
    // when the lock is read.
    EXPECT_TRUE(openArchive()->document()->isLocked());
    EXPECT_EQ(offer.offers, 0);

    // Not to be locked: editable and offered recognition.
    prefs->setShowLockPDFArchiveDocumentsAlert(true);
    // With locking off, the alert stays away even though its own preference is on: the question is
    // asked only while both are set.
    prefs->setLockPDFArchiveDocuments(false);
    EXPECT_FALSE(openArchive()->document()->isLocked());
    EXPECT_EQ(offer.offers, 1);
    // Switched back on so that the untitled document below stays unlocked for want of a file and
    // not because of this preference.
    prefs->setLockPDFArchiveDocuments(true);

    // A document without a file is never tested, nor offered recognition.
    ViewWindow untitled(navtest::pdfWithMetadata(navtest::pdfaXmp(), 2, true), 0, QSize(700, 500));
    EXPECT_FALSE(untitled.document()->isLocked());
    EXPECT_EQ(sheets.count(), 0);
    EXPECT_EQ(offer.offers, 1);
}

// One successful offer is followed by three refusals, each caused by a single changed condition,
// so the count has to stay at 1.
TEST_F(OpeningTest, RecognitionIsOfferedOnlyWhenItCanBe)
{
    FakeRecognitionOffer offer;
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    // The packet is empty, so the archive lock plays no part. The callers drop the returned window
    // at once, which means an offer has to be made while the window is being built to be counted.
    const auto open = [](bool scan) {
        const QString path = navtest::writeFile(navtest::pdfWithMetadata(QByteArray(), 2, scan));
        return std::make_unique<ViewWindow>(navtest::openFile(path), 0, QSize(700, 500));
    };
    open(true);
    EXPECT_EQ(offer.offers, 1);
    open(false);
    EXPECT_EQ(offer.offers, 1);
    prefs->setOcrOnOpenDocument(false);
    open(true);
    EXPECT_EQ(offer.offers, 1);
    // Restored so that the next refusal can come from the missing recognition window alone.
    prefs->setOcrOnOpenDocument(true);
    offer.hasWindow = false;
    open(true);
    EXPECT_EQ(offer.offers, 1);
}

// Later blocks build on the preferences left by earlier ones: the whole-page fit, with a zoom
// below 0.7, remains set while the printed-size and stored-settings cases are checked against it.
TEST_F(OpeningTest, FirstFitFollowsThePreferences)
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    const QByteArray pdf = viewtest::numberedPages(3);
    const auto visibleWidth = [](ViewWindow &w) { return w.scrollView()->documentVisibleRect().width(); };

    prefs->setWindowHeight(2);
    {
        ViewWindow w(pdf, 0, QSize(700, 500));
        // The page's width fills the window.
        const double pageWidth = w.view()->viewRectForPageNo(0).width();
        EXPECT_LE(pageWidth, visibleWidth(w));
        // Together with the line above this brackets the fit: the page is no wider than the
        // visible area, yet 10% more would not fit. With 690 units visible the page must be wider
        // than about 627.
        EXPECT_GT(pageWidth * 1.1, visibleWidth(w));
    }
    prefs->setWindowHeight(1);
    {
        ViewWindow w(pdf, 0, QSize(700, 500));
        // The whole page fits: its height is what limits.
        const QRectF visible = w.scrollView()->documentVisibleRect();
        EXPECT_LE(w.view()->viewRectForPageNo(0).height(), visible.height());
        // The bound also catches a view left at zoom 1 without any fitting.
        EXPECT_LT(w.view()->zooming().zoom(), 0.7f);
    }
    // Pages shown at their printed size are not fitted.
    prefs->setViewingScaleFactor(2);
    {
        ViewWindow w(pdf, 0, QSize(700, 500));
        // The whole-page preference is still on and would give less than 0.7, so exactly 1 shows
        // that the fit was skipped.
        EXPECT_FLOAT_EQ(w.view()->zooming().zoom(), 1.0f);
    }
    prefs->setViewingScaleFactor(0);
    // Stored settings keep their zoom and view state.
    const QString path = navtest::writeFile(pdf);
    RZPDFDocSpecificSettings stored;
    stored.setZoom(1.25f);
    stored.setViewState(1);
    // Saved before the file is opened, since the view takes up its record while opening. A zoom of
    // 1.25 cannot be mistaken for the fitted one.
    ASSERT_TRUE(stored.saveForFileURL(QUrl::fromLocalFile(path)));
    ViewWindow w(navtest::openFile(path), 0, QSize(700, 500));
    EXPECT_FLOAT_EQ(w.view()->zooming().zoom(), 1.25f);
    EXPECT_EQ(w.view()->layout().viewState, 1);
}

TEST_F(OpeningTest, WaitingDestinationIsShownOnce)
{
    const QString path = navtest::writeFile(viewtest::numberedPages(5));
    RZPDFDocumentController controller;
    // The controller has to be set up before it is asked to open anything.
    CompositionRoot::install(&controller);
    // A link in another document opened this file at its fourth page.
    auto destination = std::make_shared<KWPDFDestination>();
    // Page numbers count from 0, so 3 is the fourth page.
    destination->setFileURL(QUrl::fromLocalFile(path).toString(), QStringLiteral("doc.pdf"), 3);
    controller.openPDFAtPath(path, QVariant::fromValue(destination));

    // The window the controller opened shows it.
    ASSERT_EQ(controller.documents().size(), 1);
    platform::Document *opened = controller.documents().first();
    // value(0) gives null when there is no window, which the cast passes on to the assertion below
    // instead of reading past the list.
    auto *window = qobject_cast<RZPDFDocumentWindow *>(opened->windows().value(0));
    ASSERT_TRUE(window);
    RZPDFDocDisplay *view = window->docDisplay();
    // The event loop has to run before the destination is sure to be in view, so the page is
    // polled up to a time limit.
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->startingPageInView() == 3; }, ledrintest::hangBoundMs));
    // Arriving by a link leaves one entry to go back to.
    EXPECT_EQ(view->navigation().linkBackStack().size(), 1);
    // Handed out once.
    ViewWindow again(navtest::openFile(path), 0, QSize(700, 500));
    // A second view of the same path starts at its first page, so the destination was used up by
    // the first window.
    EXPECT_EQ(again.view()->startingPageInView(), 0);
    opened->close();
}

} // namespace
