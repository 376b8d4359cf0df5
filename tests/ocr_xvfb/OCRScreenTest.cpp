// Recognising the text of a scanned page in a real document window, as a
// user does it: the command from the menu, the recognition helper reading
// the page, then Undo from the menu; the saved file is read by other
// programs.
#include <gtest/gtest.h>

#include "ScanFixture.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/KWPreferencesTabViewController.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFTextPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "forms/RZFormFieldDetectionScope.h"
#include "ocr/RZOCRProgressSheet.h"
#include "ocr/OCRSounds.h"
#include "ocr/RZCorrectOCRTextViewController.h"
#include "ocr/RZPDFDocDisplayOCR.h"
#include "ocr/RZPDFDocDisplayOCRCorrection.h"
#include "platform/ActionInfo.h"
#include "platformwindow/CommandDispatcher.h"
#include "platformwindow/Sheet.h"
#include "security/RZOwnerPasswordController.h"
#include "platform/UserDefaults.h"
#include "render/RZPDFViewGeometry.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/PdfTextTools.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplaySaving.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using windowtest::choose;

const QStringList scanLines = {QStringLiteral("Quarterly report draft"), QStringLiteral("Invoice number 4711"),
                               QStringLiteral("Please check the totals")};

struct Session : windowtest::ScreenSession {
    RZPDFPagePtr page() const { return document->pageAtIndex(0); }
    QString text() const
    {
        const RZPDFPage::EnginePage engine = page()->pdfPage();
        engine->prepareForSelection();
        return engine->pageString();
    }
    // Where the page's text draws the first character of `word` (engine space).
    QPointF originOf(const QString &word) const
    {
        const auto text = page()->pdfPage()->textPage();
        const qsizetype at = text->string.indexOf(word);
        return at < 0 ? QPointF(-1000, -1000) : text->characters[size_t(at)].origin;
    }
    // The page dictionary's /Contents and /Resources as they stand.
    QByteArray entries() const
    {
        const auto engine = page()->pdfPage();
        const KWPDFObject page = engine->document()->objectWithNumber(engine->pageObjectNumber());
        QByteArray out;
        for (const char *key : {"Contents", "Resources"}) {
            const KWPDFObject value = page.objectForKey(key);
            out += QByteArray(key) + '=' + QByteArray::number(value.objectNumber()) + '/'
                   + QByteArray::number(value.count()) + ' ';
            for (const KWPDFObject &item : value.arrayValue())
                out += QByteArray::number(item.objectNumber()) + ' ';
        }
        return out;
    }
    QByteArray saved() const
    {
        return document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
    }
    // A drag between two engine points, as a hand does it.
    void drag(const QPointF &from, const QPointF &to) const
    {
        const QTransform toPage = RZPDFViewGeometry::engineToPageTransform(*page());
        windowtest::dragOnPage(view, toPage.map(from), toPage.map(to));
    }
    // Chooses Recognize Text on Page and waits for the helper's result to
    // be applied; `again` holds Ctrl, which offers a page that has text.
    bool recognize(bool again) { return run(QStringLiteral("doOCR:"), 0, again); }
    bool run(const QString &selector, int tag, bool again = false)
    {
        QSignalSpy finished(&RZPDFDocDisplayOCR::of(*view), &RZPDFDocDisplayOCR::recognitionFinished);
        if (again)
            QTest::keyPress(window->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
        const bool chosen = choose(window, selector, tag);
        if (again)
            QTest::keyRelease(window->windowHandle(), Qt::Key_Control, Qt::NoModifier);
        if (!chosen)
            return false;
        // Recognition runs the helper's whole engine: wait for it to end.
        return finished.wait(ledrintest::hangBoundMs) && finished.first().first().toBool();
    }
};

struct OCRScreenTest : windowtest::WithApplication {
    ~OCRScreenTest() override
    {
        KWPreferencesManager::sharedManager()->setOcrDeskewAutomatically(true);
        RZOCRProgressSheet::feedback() = {};
        qunsetenv("LEDRIN_OCR_FAKE");
        qunsetenv("LEDRIN_OCR_FAKE_RESULT");
        qunsetenv("LEDRIN_OCR_FAKE_LOG");
    }
    // A document of three scanned pages, one line of `scanLines` each, its
    // window shown and the verdict's feedback recorded.
    bool openThreeScans(Session &s)
    {
        QList<QImage> scans;
        for (const QString &line : scanLines)
            scans.append(ocrtest::scanOfLines({line}, 0));
        if (!s.openPdf(*this, ocrtest::imagePages(scans), QStringLiteral("Scans.pdf"), QRectF(40, 400, 520, 380)))
            return false;
        s.view->setFocus();
        recordFeedback();
        return true;
    }
    // What the verdict did besides alerts, in order.
    QStringList feedback;
    void recordFeedback()
    {
        RZOCRProgressSheet::feedback() = {[this] { feedback << QStringLiteral("completed sound"); },
                                          [this] { feedback << QStringLiteral("failed sound"); },
                                          [this](const QString &title, const QString &) { feedback << title; }};
    }
};

// Counts the times a widget is shown.
struct ShowCounter : QObject {
    int shown = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        shown += event->type() == QEvent::Show;
        return false;
    }
};

TEST_F(OCRScreenTest, RecognisingAScanGivesInvisibleSearchableTextOnceAndUndoPutsThePageBack)
{
    const QByteArray scan = ocrtest::imagePage(ocrtest::scanOfLines(scanLines, 1.5));
    Session s;
    ASSERT_TRUE(s.openPdf(*this, scan, QStringLiteral("Scan.pdf"), QRectF(40, 400, 520, 380)));
    s.view->setFocus();
    const QByteArray original = s.entries();
    ASSERT_TRUE(s.text().trimmed().isEmpty());
    bool available = false;
    const QImage drawnBefore = ledrintest::renderWithPoppler(scan, 1, &available);
    ASSERT_TRUE(available) << "pdftoppm is needed";

    // First without deskewing: the page looks exactly as before.
    KWPreferencesManager::sharedManager()->setOcrDeskewAutomatically(false);
    ASSERT_TRUE(s.recognize(false));
    const QString first = s.text();
    for (const char *word : {"Quarterly", "Invoice", "4711", "totals"})
        EXPECT_TRUE(first.contains(word)) << first.toStdString();
    const QByteArray layered = s.saved();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(layered));
    EXPECT_EQ(ledrintest::renderWithPoppler(layered, 1, &available), drawnBefore);
    const QString poppler = ledrintest::textWithPdftotext(layered, 1, &available);
    EXPECT_TRUE(poppler.contains(QStringLiteral("Invoice number 4711"))) << poppler.toStdString();

    // The words lie where the scan shows them: a drag there selects them.
    const QTransform turn = QTransform::fromTranslate(-306, -396) * QTransform().rotate(1.5)
                            * QTransform::fromTranslate(306, 396);
    const QPointF invoice = turn.map(ocrtest::lineOrigin(1));
    EXPECT_NEAR(s.originOf(QStringLiteral("Invoice")).x(), invoice.x(), 8);
    EXPECT_NEAR(s.originOf(QStringLiteral("Invoice")).y(), invoice.y(), 8);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    s.drag(invoice + QPointF(2, 8), invoice + QPointF(120, 8));
    EXPECT_TRUE(s.view->saving().selectedText().contains(QStringLiteral("Invoice")))
        << s.view->saving().selectedText().toStdString();
    const QByteArray afterFirst = s.entries();

    // Again, deskewed: the text is there once, where the straightened scan
    // shows it.
    KWPreferencesManager::sharedManager()->setOcrDeskewAutomatically(true);
    ASSERT_TRUE(s.recognize(true));
    EXPECT_EQ(s.text().count(QStringLiteral("Invoice")), 1) << s.text().toStdString();
    EXPECT_NEAR(s.originOf(QStringLiteral("Invoice")).x(), ocrtest::lineOrigin(1).x(), 5);
    EXPECT_NEAR(s.originOf(QStringLiteral("Invoice")).y(), ocrtest::lineOrigin(1).y(), 5);
    EXPECT_EQ(ledrintest::textWithPdftotext(s.saved(), 1, &available).count(QStringLiteral("Invoice")), 1);

    // Each recognition is one step of Undo.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(s.entries(), afterFirst);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(s.entries(), original);
    EXPECT_TRUE(s.text().trimmed().isEmpty()) << s.text().toStdString();

    // Redone, then taken off with Remove Recognized Text on Page: the page
    // is as it was read.
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_EQ(s.text().count(QStringLiteral("Invoice")), 1) << s.text().toStdString();
    ASSERT_TRUE(choose(s.window, QStringLiteral("removeOCRLayerOnly:")));
    EXPECT_EQ(s.entries(), original);
    EXPECT_TRUE(s.text().trimmed().isEmpty()) << s.text().toStdString();
    EXPECT_EQ(ledrintest::renderWithPoppler(s.saved(), 1, &available), drawnBefore);
}

TEST_F(OCRScreenTest, CreateFormFieldsAddsTheDetectedBoxAndLineAsNamedFieldsInOneUndoStep)
{
    const QRectF box(100, 600, 14, 14);
    const QLineF rule(150, 400, 450, 400);
    // The Forms menu's detection items, as the application puts them in.
    delegate.applyLaunchMenuChanges();
    // The first-use explanation is told not to show (its own test answers it).
    KWPreferencesManager::sharedManager()->setShowAutoFormAlert(false);
    Session s;
    ASSERT_TRUE(s.openPdf(*this, ocrtest::imagePage(ocrtest::scanOfForm(box, rule)), QStringLiteral("Form.pdf"),
                          QRectF(40, 300, 520, 400)));
    s.view->setFocus();
    ASSERT_TRUE(s.page()->widgets().empty());

    ASSERT_TRUE(s.run(QStringLiteral("doCreateFormFields:"), RZFormFieldDetectionPage));
    const RZPDFImprintList fields = s.page()->widgets();
    ASSERT_EQ(fields.size(), 2u);
    QMap<QString, QRectF> frames;
    for (const RZPDFImprintPtr &field : fields) {
        const auto widget = std::dynamic_pointer_cast<RZPDFAnnotationWidget>(field)->pdfWidget();
        frames.insert(widget->fieldName(), widget->rect());
    }
    ASSERT_EQ(frames.keys(), (QStringList{"Checkbox1", "TextField1"}));
    // The box's outline, raised by 1.8 points; the line's rule at the bottom
    // of the text field.
    EXPECT_NEAR(frames["Checkbox1"].x(), box.x(), 2);
    EXPECT_NEAR(frames["Checkbox1"].y(), box.y() + 1.8, 2);
    EXPECT_NEAR(frames["Checkbox1"].width(), box.width(), 3);
    EXPECT_NEAR(frames["TextField1"].x(), rule.x1(), 2);
    EXPECT_NEAR(frames["TextField1"].right(), rule.x2(), 2);
    EXPECT_NEAR(frames["TextField1"].y(), rule.y1(), 2);
    EXPECT_TRUE(s.view->drawing().highlightFormFields());
    bool available = false;
    const QStringList read = ledrintest::topFieldsWithMutool(s.saved(), &available);
    ASSERT_TRUE(available) << "mutool is needed";
    EXPECT_TRUE(read.join(' ').contains(QStringLiteral("Checkbox1"))) << read.join(' ').toStdString();
    EXPECT_TRUE(read.join(' ').contains(QStringLiteral("TextField1"))) << read.join(' ').toStdString();

    // One step of Undo takes both off.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_TRUE(s.page()->widgets().empty());
}

// Create Form Fields on a document whose owner forbids changes asks for the
// owner password first, titled with the command; once it is typed, the
// first-use explanation comes with "do not show again". Cancel, box ticked,
// detects nothing and keeps the explanation; OK, box ticked, detects and
// turns it off, so the next run detects at once.
TEST_F(OCRScreenTest, CreateFormFieldsAsksForTheOwnerPasswordThenExplainsItselfUntilToldNotTo)
{
    const QString owner = QStringLiteral("Own3r!");
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        ocrtest::imagePage(ocrtest::scanOfForm(QRectF(100, 600, 14, 14), QLineF(150, 400, 450, 400))), QString(),
        owner, 256, true, {QStringLiteral("--modify=none")});
    ASSERT_FALSE(locked.isEmpty()) << "qpdf is needed";
    // The sheets are answered by the clicks below.
    const platform::Sheet::Responder sheets = platform::Sheet::responder();
    platform::Sheet::setResponder({});
    const auto restore = qScopeGuard([&] { platform::Sheet::setResponder(sheets); });
    delegate.applyLaunchMenuChanges();
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    prefs->setShowAutoFormAlert(true);
    Session s;
    ASSERT_TRUE(s.openPdf(*this, locked, QStringLiteral("Locked.pdf"), QRectF(40, 300, 520, 400)));
    ASSERT_FALSE(s.document->canModify());
    s.view->setFocus();
    RZPDFDocDisplayOCR &ocr = RZPDFDocDisplayOCR::of(*s.view);
    QSignalSpy finished(&ocr, &RZPDFDocDisplayOCR::recognitionFinished);
    const auto modal = [](const char *name) {
        QWidget *found = nullptr;
        ledrintest::waitUntil([&] {
            found = QApplication::activeModalWidget();
            return found && found->isVisible() && found->inherits(name);
        });
        return found && found->inherits(name) ? found : nullptr;
    };
    const auto click = [](QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); };
    // Answers the explanation with the box ticked.
    const auto answer = [&](const QString &button) {
        auto *alert = qobject_cast<QMessageBox *>(modal("QMessageBox"));
        ASSERT_TRUE(alert) << "no explanation shown";
        EXPECT_EQ(alert->objectName(), QStringLiteral("autoFormAlert"));
        EXPECT_EQ(alert->text(), QStringLiteral("Create form fields automatically"));
        ASSERT_TRUE(alert->checkBox());
        EXPECT_FALSE(alert->checkBox()->isChecked());
        click(alert->checkBox());
        ASSERT_TRUE(alert->checkBox()->isChecked());
        const QPointer<QMessageBox> shown(alert);
        for (QAbstractButton *b : alert->buttons())
            if (b->text() == button)
                QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !shown || !shown->isVisible(); }));
    };
    const auto explained = [] {
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == QStringLiteral("autoFormAlert") && w->isVisible())
                return true;
        return false;
    };

    QAction *item = windowtest::menuItem(s.window, QStringLiteral("doCreateFormFields:"), RZFormFieldDetectionPage);
    ASSERT_TRUE(item);
    ASSERT_TRUE(choose(s.window, QStringLiteral("doCreateFormFields:"), RZFormFieldDetectionPage));
    auto *password = qobject_cast<RZOwnerPasswordDialog *>(modal("RZOwnerPasswordDialog"));
    ASSERT_TRUE(password) << "no owner password asked for";
    EXPECT_EQ(password->titleLabel()->text(), platform::actionShownTitle(item));
    password->passwordField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(password->passwordField(), owner);
    QTest::keyClick(password->passwordField(), Qt::Key_Return);
    answer(QStringLiteral("Cancel"));
    EXPECT_TRUE(s.document->canModify());
    EXPECT_TRUE(prefs->showAutoFormAlert());
    EXPECT_FALSE(ocr.isRecognizing());
    EXPECT_TRUE(s.page()->widgets().empty());

    ASSERT_TRUE(choose(s.window, QStringLiteral("doCreateFormFields:"), RZFormFieldDetectionPage));
    answer(QStringLiteral("OK"));
    ASSERT_TRUE(finished.wait(ledrintest::hangBoundMs));
    EXPECT_FALSE(prefs->showAutoFormAlert());
    EXPECT_EQ(s.page()->widgets().size(), 2u);

    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    ASSERT_TRUE(s.page()->widgets().empty());
    ASSERT_TRUE(choose(s.window, QStringLiteral("doCreateFormFields:"), RZFormFieldDetectionPage));
    EXPECT_FALSE(explained());
    ASSERT_TRUE(finished.wait(ledrintest::hangBoundMs));
    EXPECT_EQ(s.page()->widgets().size(), 2u);
}

// New fields are annotations: a document whose owner lets its pages change
// but not its annotations asks for the owner password as well.
TEST_F(OCRScreenTest, CreateFormFieldsAsksForTheOwnerPasswordWhereOnlyAnnotationsAreForbidden)
{
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        ocrtest::imagePage(ocrtest::scanOfForm(QRectF(100, 600, 14, 14), QLineF(150, 400, 450, 400))), QString(),
        QStringLiteral("Own3r!"), 256, true, {QStringLiteral("--annotate=n")});
    ASSERT_FALSE(locked.isEmpty()) << "qpdf is needed";
    const platform::Sheet::Responder sheets = platform::Sheet::responder();
    platform::Sheet::setResponder({});
    const auto restore = qScopeGuard([&] { platform::Sheet::setResponder(sheets); });
    delegate.applyLaunchMenuChanges();
    KWPreferencesManager::sharedManager()->setShowAutoFormAlert(true);
    Session s;
    ASSERT_TRUE(s.openPdf(*this, locked, QStringLiteral("Notes locked.pdf"), QRectF(40, 300, 520, 400)));
    ASSERT_TRUE(s.document->canModify());
    ASSERT_FALSE(s.document->canModifyAnnotations());
    s.view->setFocus();
    ASSERT_TRUE(choose(s.window, QStringLiteral("doCreateFormFields:"), RZFormFieldDetectionPage));
    // Whatever comes first is what the command asked.
    QWidget *shown = nullptr;
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        shown = QApplication::activeModalWidget();
        return shown && shown->isVisible();
    }));
    EXPECT_TRUE(shown->inherits("RZOwnerPasswordDialog")) << shown->metaObject()->className();
    if (auto *dialog = qobject_cast<QDialog *>(shown))
        dialog->reject();
    else
        shown->close();
    EXPECT_TRUE(s.page()->widgets().empty());
}

TEST_F(OCRScreenTest, RecognizeTextInDocumentMakesEveryPageSearchableUnderTheProgressSheet)
{
    Session s;
    ASSERT_TRUE(openThreeScans(s));
    RZPDFDocDisplayOCR &ocr = RZPDFDocDisplayOCR::of(*s.view);
    RZOCRProgressSheet *sheet = ocr.progressSheet();
    ShowCounter shows;
    sheet->installEventFilter(&shows);
    QSignalSpy verdict(&ocr, &RZPDFDocDisplayOCR::recognitionVerdict);

    ASSERT_TRUE(s.run(QStringLiteral("doOCRDocument:"), 0));
    // The sheet stood over the window with the document caption on its
    // second line, and is gone.
    EXPECT_EQ(shows.shown, 1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(sheet->titleLabel()->isHidden());
    EXPECT_FALSE(sheet->textLabel()->isHidden());
    EXPECT_EQ(sheet->textLabel()->text(), QStringLiteral("Recognizing text in the document…"));
    ASSERT_EQ(verdict.size(), 1);
    EXPECT_EQ(verdict.first(), (QVariantList{true, 0, false}));
    EXPECT_EQ(feedback, (QStringList{"completed sound", "Text recognition completed"}));

    const QByteArray saved = s.saved();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    bool available = false;
    for (int page = 0; page < 3; ++page) {
        const QString text = ledrintest::textWithPdftotext(saved, page + 1, &available);
        ASSERT_TRUE(available) << "pdftotext is needed";
        EXPECT_TRUE(text.simplified().contains(scanLines.at(page))) << page << ": " << text.toStdString();
    }

    // The whole run is one step of Undo.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(ledrintest::textWithPdftotext(s.saved(), page + 1, &available).trimmed().isEmpty()) << page;
}

TEST_F(OCRScreenTest, PagesAreDrawnAndSentToTheHelperWhileTheMainThreadWaits)
{
    // The helper notes each request in a fifo read here: the main thread
    // waits in it for the three pages' requests, handling no event, so
    // the pages are drawn and sent without it.
    const QByteArray log =
        QFile::encodeName(QDir(ledrintest::makeTempDir(QStringLiteral("requests"))).filePath(QStringLiteral("calls")));
    ASSERT_EQ(::mkfifo(log.constData(), 0600), 0);
    const int reader = ::open(log.constData(), O_RDONLY | O_NONBLOCK);
    // Held open, so the fifo never reads as ended between two helpers.
    const int keeper = ::open(log.constData(), O_WRONLY);
    const auto closeBoth = qScopeGuard([&] {
        ::close(reader);
        ::close(keeper);
    });
    ASSERT_GE(reader, 0);
    ASSERT_GE(keeper, 0);
    qputenv("LEDRIN_OCR_FAKE_LOG", log);
    Session s;
    ASSERT_TRUE(openThreeScans(s));
    RZPDFDocDisplayOCR &ocr = RZPDFDocDisplayOCR::of(*s.view);
    QSignalSpy finished(&ocr, &RZPDFDocDisplayOCR::recognitionFinished);
    ASSERT_TRUE(ocr.recognizePages(0, 3, false));

    QByteArray received;
    const QDeadlineTimer bound(ledrintest::hangBoundMs);
    while (received.count("doRecognize:\n") < 3 && !bound.hasExpired()) {
        pollfd arrived{reader, POLLIN, 0};
        if (::poll(&arrived, 1, int(std::max<qint64>(1, bound.remainingTime()))) <= 0)
            continue;
        char buffer[256];
        const ssize_t read = ::read(reader, buffer, sizeof buffer);
        if (read > 0)
            received.append(buffer, read);
    }
    EXPECT_EQ(received.count("doRecognize:\n"), 3) << received.toStdString();
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(ledrintest::hangBoundMs));
    EXPECT_TRUE(finished.first().first().toBool());
    for (int index = 0; index < 3; ++index) {
        const RZPDFPage::EnginePage engine = s.document->pageAtIndex(index)->pdfPage();
        engine->prepareForSelection();
        EXPECT_TRUE(engine->pageString().simplified().contains(scanLines.at(index)))
            << index << ": " << engine->pageString().toStdString();
    }
}

TEST_F(OCRScreenTest, CancelInTheProgressSheetStopsTheRunWhichIsNoSuccess)
{
    // Helpers that never answer: only Cancel ends the run.
    qputenv("LEDRIN_OCR_FAKE", "hang");
    Session s;
    ASSERT_TRUE(openThreeScans(s));
    RZPDFDocDisplayOCR &ocr = RZPDFDocDisplayOCR::of(*s.view);
    RZOCRProgressSheet *sheet = ocr.progressSheet();
    QSignalSpy verdict(&ocr, &RZPDFDocDisplayOCR::recognitionVerdict);

    ASSERT_TRUE(choose(s.window, QStringLiteral("doOCRDocument:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return sheet->isVisible(); }));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(verdict.wait(ledrintest::hangBoundMs));
    EXPECT_EQ(verdict.first(), (QVariantList{false, 2, true}));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(feedback, QStringList{"failed sound"});
    EXPECT_FALSE(ocr.isRecognizing());
    EXPECT_FALSE(s.document->performingOCR());
    bool available = false;
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(ledrintest::textWithPdftotext(s.saved(), page + 1, &available).trimmed().isEmpty()) << page;
}

TEST_F(OCRScreenTest, OpeningAScanOffersRecognitionAndTheLanguagesPickedAreStored)
{
    const platform::Sheet::Responder sheets = platform::Sheet::responder();
    platform::Sheet::setResponder({});
    KWPreferencesManager::sharedManager()->setOcrOnOpenDocument(true);
    platform::UserDefaults::standardUserDefaults().removeObject(QStringLiteral("ocrLanguages"));
    struct Restore {
        platform::Sheet::Responder sheets;
        ~Restore()
        {
            platform::Sheet::setResponder(sheets);
            KWPreferencesManager::sharedManager()->setOcrOnOpenDocument(false);
            platform::UserDefaults::standardUserDefaults().removeObject(QStringLiteral("ocrLanguages"));
        }
    } restore{sheets};
    Session s;
    ASSERT_TRUE(openThreeScans(s));
    QDialog *dialog = nullptr;
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        dialog = s.window->findChild<QDialog *>(QStringLiteral("documentOCRDialog"));
        return dialog && dialog->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, ledrintest::hangBoundMs));
    auto *picker = dialog->findChild<QListWidget *>(QStringLiteral("ocrLanguagePicker"));
    ASSERT_NE(picker, nullptr);
    // Sorted by name, scrolled to English, the one language on.
    QStringList names;
    for (int i = 0; i < picker->count(); ++i)
        names << picker->item(i)->text();
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(names.size(), 19);
    QListWidgetItem *english = picker->findItems(QStringLiteral("English"), Qt::MatchExactly).value(0);
    QListWidgetItem *german = picker->findItems(QStringLiteral("German"), Qt::MatchExactly).value(0);
    ASSERT_TRUE(english && german);
    EXPECT_EQ(english->checkState(), Qt::Checked);
    EXPECT_EQ(german->checkState(), Qt::Unchecked);
    // German on: clicked, then the space bar.
    picker->scrollToItem(german);
    QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, picker->visualItemRect(german).center());
    QTest::keyClick(picker, Qt::Key_Space);
    ASSERT_EQ(german->checkState(), Qt::Checked);

    QSignalSpy finished(&RZPDFDocDisplayOCR::of(*s.view), &RZPDFDocDisplayOCR::recognitionFinished);
    auto *thisPage = dialog->findChild<QPushButton *>(QStringLiteral("thisPageButton"));
    ASSERT_NE(thisPage, nullptr);
    QTest::mouseClick(thisPage, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(ledrintest::hangBoundMs));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_TRUE(s.text().contains(scanLines.first())) << s.text().toStdString();
    const RZPDFPage::EnginePage second = s.document->pageAtIndex(1)->pdfPage();
    second->prepareForSelection();
    EXPECT_TRUE(second->pageString().trimmed().isEmpty()) << second->pageString().toStdString();

    QStringList on;
    for (const QVariant &record :
         platform::UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("ocrLanguages")))
        if (record.toMap().value(QStringLiteral("languageEnabled")).toBool())
            on << record.toMap().value(QStringLiteral("languageName")).toString();
    EXPECT_EQ(on, (QStringList{"English", "German"}));
}

QAction *contextItem(QMenu *menu, const QString &selector)
{
    for (QAction *item : menu->actions())
        if (platform::actionSelector(item) == selector)
            return item;
    return nullptr;
}

TEST_F(OCRScreenTest, ARecognisedWordIsCorrectedInItsPopupAndTheSavedFileHasTheCorrection)
{
    Session s;
    ASSERT_TRUE(s.openPdf(*this, ocrtest::imagePage(ocrtest::scanOfLines(scanLines, 0)), QStringLiteral("Scan.pdf"),
                          QRectF(40, 400, 520, 380)));
    s.view->setFocus();
    recordFeedback();
    ASSERT_TRUE(s.recognize(false));
    ASSERT_TRUE(s.text().contains(QStringLiteral("Invoice number 4711"))) << s.text().toStdString();

    // A word of the recognised text picked with a double click, as a hand does it.
    const QTransform toPage = RZPDFViewGeometry::engineToPageTransform(*s.page());
    const auto pixelOf = [&](const QString &word) {
        const auto text = s.page()->pdfPage()->textPage();
        const qsizetype at = text->string.indexOf(word);
        return at < 0 ? QPoint(-1, -1)
                      : windowtest::pagePixel(s.view, toPage.map(text->characters[size_t(at + 1)].bounds.center()));
    };
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    const QPoint invoice = pixelOf(QStringLiteral("Invoice"));
    windowtest::doubleClick(s.view, invoice);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return s.view->selection().hasTextSelection(); }));
    ASSERT_EQ(s.view->saving().selectedText().trimmed(), QStringLiteral("Invoice"));

    // The context menu offers the correction for recognised text.
    QTest::mouseClick(s.view, Qt::RightButton, {}, invoice);
    QMenu *menu = windowtest::shownPopup();
    ASSERT_TRUE(menu);
    QAction *correct = contextItem(menu, QStringLiteral("doCorrectOCRText:"));
    ASSERT_TRUE(correct && correct->isVisible() && correct->isEnabled());
    QTest::mouseMove(menu, menu->actionGeometry(correct).center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(correct).center());
    RZCorrectOCRTextViewController *popover = nullptr;
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        popover = RZPDFDocDisplayOCRCorrection::of(*s.view).correctOCRTextPopover();
        return popover && popover->isVisible();
    }));
    EXPECT_EQ(popover->correctTextField()->text().trimmed(), QStringLiteral("Invoice"));
    EXPECT_GE(popover->width(), 150);

    // Typed over and applied with Return.
    QTest::keyClicks(popover->correctTextField(), QStringLiteral("Receipt"));
    QTest::keyClick(popover->correctTextField(), Qt::Key_Return);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !RZPDFDocDisplayOCRCorrection::of(*s.view).correctOCRTextPopover(); }));
    bool available = false;
    const QString corrected = ledrintest::textWithPdftotext(s.saved(), 1, &available);
    ASSERT_TRUE(available) << "pdftotext is needed";
    EXPECT_TRUE(corrected.contains(QStringLiteral("Receipt number 4711"))) << corrected.toStdString();
    EXPECT_FALSE(corrected.contains(QStringLiteral("Invoice"))) << corrected.toStdString();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(s.saved()));

    // One Undo step brings the recognised word back.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_TRUE(ledrintest::textWithPdftotext(s.saved(), 1, &available).contains(QStringLiteral("Invoice number")));

    // A click elsewhere closes the popup and changes nothing.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    const QPoint totals = pixelOf(QStringLiteral("totals"));
    windowtest::doubleClick(s.view, totals);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return s.view->saving().selectedText().contains(QStringLiteral("totals")); }));
    ASSERT_TRUE(choose(s.window, QStringLiteral("doCorrectOCRText:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        popover = RZPDFDocDisplayOCRCorrection::of(*s.view).correctOCRTextPopover();
        return popover && popover->isVisible();
    }));
    QTest::keyClicks(popover->correctTextField(), QStringLiteral("sums"));
    // Through the window system, which hands the click to the open popup first.
    const QPoint away = s.view->mapTo(s.window, QPoint(8, 8));
    QTest::mouseClick(s.window->windowHandle(), Qt::LeftButton, {}, away);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !RZPDFDocDisplayOCRCorrection::of(*s.view).correctOCRTextPopover(); }));
    const QString unchanged = ledrintest::textWithPdftotext(s.saved(), 1, &available);
    EXPECT_TRUE(unchanged.contains(QStringLiteral("Please check the totals"))) << unchanged.toStdString();
    EXPECT_FALSE(unchanged.contains(QStringLiteral("sums")));

    // Taking the recognised text off the whole document ends with the completion sound.
    QStringList played;
    KWSetSoundOutput([&](const QString &path) { played << QFileInfo(path).fileName(); });
    const bool removed = choose(s.window, QStringLiteral("removeOCRLayerOnlyInWholeDocument:"));
    KWSetSoundOutput({});
    ASSERT_TRUE(removed);
    EXPECT_EQ(played, QStringList{QStringLiteral("ocr_completed.wav")});
    EXPECT_FALSE(s.text().contains(QStringLiteral("totals"))) << s.text().toStdString();
}

TEST_F(OCRScreenTest, APageTheHelperCouldNotReadKeepsItsCodeAndIsNotOfferedAgain)
{
    // The helper answers every page with its failure code 4.
    qputenv("LEDRIN_OCR_FAKE", "reply");
    qputenv("LEDRIN_OCR_FAKE_RESULT", "4");
    Session s;
    ASSERT_TRUE(openThreeScans(s));
    RZPDFDocDisplayOCR &ocr = RZPDFDocDisplayOCR::of(*s.view);
    QSignalSpy verdict(&ocr, &RZPDFDocDisplayOCR::recognitionVerdict);
    const QByteArray before = s.entries();

    ASSERT_TRUE(choose(s.window, QStringLiteral("doOCR:")));
    ASSERT_TRUE(verdict.wait(ledrintest::hangBoundMs));
    EXPECT_EQ(verdict.first(), (QVariantList{false, 2, false}));
    EXPECT_TRUE(feedback.contains(QStringLiteral("failed sound"))) << feedback.join(", ").toStdString();
    EXPECT_EQ(s.page()->OCRResult(), 4);
    EXPECT_EQ(s.entries(), before);
    EXPECT_TRUE(s.text().trimmed().isEmpty());
    // The other pages were not asked.
    EXPECT_EQ(s.document->pageAtIndex(1)->OCRResult(), 0);
    // Still a scan, but not offered again; Ctrl offers it, and this time it reads.
    EXPECT_FALSE(choose(s.window, QStringLiteral("doOCR:")));
    qputenv("LEDRIN_OCR_FAKE_RESULT", "0");
    verdict.clear();
    ASSERT_TRUE(s.recognize(true));
    // The verdict comes right after the result is applied.
    ASSERT_EQ(verdict.size(), 1);
    EXPECT_EQ(verdict.first(), (QVariantList{true, 0, false}));
    EXPECT_EQ(s.page()->OCRResult(), 0);
    // The fake helper's canned line, its letters spread over the recognised width.
    EXPECT_TRUE(s.text().simplified().remove(QLatin1Char(' ')).contains(QStringLiteral("Helloworld")))
        << s.text().toStdString();
}

// The view as drawn now, in widget pixels.
QImage shown(RZPDFDocDisplay *view)
{
    view->repaint();
    return view->grab().toImage();
}

// Whether a pixel of the area is drawn dark (the scan's ink at full
// strength, or text drawn over the page).
bool hasDarkPixel(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && qGray(image.pixel(x, y)) < 100)
                return true;
    return false;
}

TEST_F(OCRScreenTest, ShowRecognizedTextFadesThePageUnderItsRecognisedText)
{
    // A scan with a red mark right of its first line: 480 to 540 points
    // from the left, 60 to 120 from the top, at 150 dots an inch.
    QImage scan = ocrtest::scanOfLines(scanLines, 0).convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&scan);
        painter.fillRect(QRect(1000, 125, 125, 125), Qt::red);
    }
    Session s;
    ASSERT_TRUE(s.openPdf(*this, ocrtest::imagePage(scan), QStringLiteral("Scan.pdf"), QRectF(40, 400, 520, 380)));
    s.view->setFocus();
    const QPoint mark = s.at(QPointF(510, 792 - 90));
    const auto isRed = [](const QColor &c) { return c.red() > 200 && c.green() < 60; };
    // The page's picture comes from the renderer.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return isRed(shown(s.view).pixelColor(mark)); }));

    QAction *item = windowtest::menuItem(s.window, QStringLiteral("toggleOCRLayer:"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(s.recognize(false));
    const QPointF invoice = s.originOf(QStringLiteral("Invoice"));
    const QTransform toPage = RZPDFViewGeometry::engineToPageTransform(*s.page());
    // The word's ink: from its baseline up to its capitals.
    const QRect word = QRect(s.at(toPage.map(invoice + QPointF(0, 18))), s.at(toPage.map(invoice + QPointF(60, 0))))
                           .normalized();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return hasDarkPixel(shown(s.view), word); })) << "the scan's own ink";

    // Shown: the page fades and the recognised words stand in dark text;
    // the item is ticked and the selection let go.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    s.view->selection().setTextRange({0, 0, 0, 3});
    ASSERT_TRUE(choose(s.window, QStringLiteral("toggleOCRLayer:")));
    platform::CommandDispatcher::instance().validate(item, s.window);
    EXPECT_TRUE(item->isChecked());
    EXPECT_FALSE(s.view->selection().hasTextSelection());
    const auto isFaded = [](const QColor &c) { return c.red() > 230 && c.green() > 180 && c.green() < 240; };
    EXPECT_TRUE(ledrintest::waitUntil([&] { return isFaded(shown(s.view).pixelColor(mark)); }))
        << "the page is drawn faded";
    const QImage image = shown(s.view);
    // The scan's ink fades like the mark: what stays dark is the text drawn over it.
    EXPECT_TRUE(hasDarkPixel(image, word)) << "the recognised text is drawn";

    // Hidden again: the page as it was.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toggleOCRLayer:")));
    platform::CommandDispatcher::instance().validate(item, s.window);
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(ledrintest::waitUntil([&] { return isRed(shown(s.view).pixelColor(mark)); }));

    // Taking the recognised text off the page stops showing it.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toggleOCRLayer:")));
    ASSERT_TRUE(choose(s.window, QStringLiteral("removeOCRLayerOnly:")));
    EXPECT_FALSE(s.view->drawing().showsOCRLayer());
    EXPECT_TRUE(ledrintest::waitUntil([&] { return isRed(shown(s.view).pixelColor(mark)); }));
}

namespace {

// The lines of ink of a picture of dark pixels (0 on 255): each the box of
// a run of rows that hold dark pixels, a pixel around them.
QList<QRect> inkLines(const QImage &dark)
{
    QList<QRect> lines;
    QRect line;
    for (int y = 0; y <= dark.height(); ++y) {
        int left = dark.width(), right = -1;
        for (int x = 0; y < dark.height() && x < dark.width(); ++x)
            if (qGray(dark.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = x;
            }
        if (right >= 0) {
            line = line.united(QRect(left, y, right - left + 1, 1));
        } else if (!line.isNull()) {
            lines.append(line.adjusted(-1, -1, 1, 1));
            line = QRect();
        }
    }
    return lines;
}

} // namespace

// A page stored turned (/Rotate) is shown upright, and so is the scan on it:
// its recognised text is drawn on the scan's own ink, line for line, not
// sideways, mirrored or upside down. An A4 page at 300 dots an inch, two
// lines of 11 points.
TEST_F(OCRScreenTest, ShowRecognizedTextDrawsTheWordsOfATurnedScanOnItsInk)
{
    const QSizeF a4(595, 842);
    const QImage upright = ocrtest::scanOfPage(a4, 300, {QStringLiteral("Invoice number 4711"),
                                                         QStringLiteral("Please check the totals")}, 11);
    // The lines' part of the page as shown (y up).
    const QRectF lines(40, 842 - 200, 300, 150);
    for (const int rotate : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotate);
        // Stored turned back, so that the page shows it upright.
        const QImage stored = upright.transformed(QTransform().rotate(-rotate));
        Session s;
        ASSERT_TRUE(s.openPdf(*this, ocrtest::imagePage(stored, rotate % 180 ? a4.transposed() : a4, rotate),
                              QStringLiteral("Turned%1.pdf").arg(rotate), lines));
        s.view->setFocus();
        const QRect area = QRect(s.at(lines.topLeft()), s.at(lines.bottomRight())).normalized();
        // The scan's own ink, once the renderer has drawn the page sharp:
        // two lines of text.
        QImage ink;
        ASSERT_TRUE(ledrintest::waitUntil([&] {
            ink = ocrtest::darkPixels(shown(s.view), area, 128);
            return inkLines(ink).size() == 2;
        }));
        ASSERT_TRUE(s.recognize(false));
        ASSERT_TRUE(s.text().contains(QStringLiteral("Invoice number 4711"))) << s.text().toStdString();
        ASSERT_TRUE(choose(s.window, QStringLiteral("toggleOCRLayer:")));
        // The page fades under the recognised text: what stays dark is the
        // text drawn over it.
        const QImage drawn = ocrtest::darkPixels(shown(s.view), area);
        for (const QRect &line : inkLines(ink)) {
            const ocrtest::InkMatch match = ocrtest::matchWithInk(drawn.copy(line), ink.copy(line));
            EXPECT_GT(match.drawn, match.ink / 3) << "drawn";
            EXPECT_GT(match.asDrawn, 0.6);
            EXPECT_GT(match.asDrawn, match.mirroredAcross + 0.1) << "drawn mirrored";
            EXPECT_GT(match.asDrawn, match.mirroredUpDown + 0.1) << "drawn upside down";
        }
    }
}

// Remove Recognized Text on a document that forbids changes asks for the
// owner password; refused, the file stays as it was, and given, the
// recognised text comes off.
TEST_F(OCRScreenTest, RemovingRecognisedTextFromAProtectedDocumentAsksForTheOwnerPassword)
{
    QByteArray recognised;
    {
        Session s;
        ASSERT_TRUE(s.openPdf(*this, ocrtest::imagePage(ocrtest::scanOfLines(scanLines, 0)),
                              QStringLiteral("Scan.pdf"), QRectF(40, 400, 520, 380)));
        s.view->setFocus();
        ASSERT_TRUE(s.recognize(false));
        recognised = s.saved();
        s.window->close();
    }
    const QString owner = QStringLiteral("owner-secret");
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(recognised, QString(), owner, 256, true,
                                                                             {QStringLiteral("--modify=none")});
    ASSERT_FALSE(locked.isEmpty()) << "qpdf is needed";
    // The owner-password sheet is answered by the keys below.
    const platform::Sheet::Responder sheets = platform::Sheet::responder();
    platform::Sheet::setResponder({});
    const auto restore = qScopeGuard([&] { platform::Sheet::setResponder(sheets); });
    Session s;
    ASSERT_TRUE(s.openPdf(*this, locked, QStringLiteral("Locked.pdf"), QRectF(40, 400, 520, 380)));
    ASSERT_FALSE(s.document->canModify());
    ASSERT_TRUE(s.text().contains(QStringLiteral("Invoice"))) << s.text().toStdString();
    s.view->setFocus();
    const QByteArray before = s.entries();
    const auto passwordDialog = [] {
        RZOwnerPasswordDialog *found = nullptr;
        ledrintest::waitUntil([&] {
            found = qobject_cast<RZOwnerPasswordDialog *>(QApplication::activeModalWidget());
            return found && found->isVisible();
        });
        return found;
    };

    // Refused: nothing changes, the file neither.
    ASSERT_TRUE(choose(s.window, QStringLiteral("removeOCRLayerOnly:")));
    RZOwnerPasswordDialog *dialog = passwordDialog();
    ASSERT_TRUE(dialog) << "no owner password asked for";
    const QPointer<RZOwnerPasswordDialog> asked(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !asked || !asked->isVisible(); }));
    EXPECT_FALSE(s.document->canModify());
    EXPECT_EQ(s.entries(), before);
    EXPECT_TRUE(s.text().contains(QStringLiteral("Invoice")));
    EXPECT_FALSE(s.document->isDocumentEdited());
    QFile file(s.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), locked);
    file.close();

    // Given: the command goes on and takes the recognised text off.
    ASSERT_TRUE(choose(s.window, QStringLiteral("removeOCRLayerOnly:")));
    dialog = passwordDialog();
    ASSERT_TRUE(dialog) << "no owner password asked for";
    dialog->passwordField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(dialog->passwordField(), owner);
    QTest::keyClick(dialog->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !s.text().contains(QStringLiteral("Invoice")); }))
        << s.text().toStdString();
    EXPECT_TRUE(s.document->canModify());
    EXPECT_TRUE(s.document->isDocumentEdited());
}

TEST_F(OCRScreenTest, SelectingTextOnAScanRecognisesItsPageUnlessThePreferencesSayNot)
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    prefs->setOcrOnOpenDocument(false);
    prefs->setOcrOnTextSelection(true);
    const auto restore = qScopeGuard([prefs] {
        prefs->setOcrOnOpenDocument(false);
        prefs->setOcrOnTextSelection(true);
    });
    Session s;
    ASSERT_TRUE(openThreeScans(s));
    RZPDFDocDisplayOCR &ocr = RZPDFDocDisplayOCR::of(*s.view);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    const QPoint onTheScan = s.at(ocrtest::lineOrigin(0) + QPointF(20, 8));

    // Both offers have their box in the Text Recognition pane.
    ASSERT_TRUE(choose(s.window, QStringLiteral("doPreferences:")));
    KWPreferencesTabViewController *tabs = nullptr;
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && (tabs = top->findChild<KWPreferencesTabViewController *>()))
                return true;
        return false;
    }));
    QTabBar *bar = tabs->tabView()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    auto *onOpen = tabs->findChild<QCheckBox *>(QStringLiteral("ocrOnOpenDocument"));
    auto *onSelection = tabs->findChild<QCheckBox *>(QStringLiteral("ocrOnTextSelection"));
    ASSERT_TRUE(onOpen && onSelection);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return onSelection->isVisible(); }));
    EXPECT_FALSE(onOpen->isChecked());
    EXPECT_TRUE(onSelection->isChecked());
    QTest::mouseClick(onOpen, Qt::LeftButton);
    EXPECT_TRUE(prefs->ocrOnOpenDocument());
    QTest::mouseClick(onSelection, Qt::LeftButton);
    EXPECT_FALSE(prefs->ocrOnTextSelection());

    // Turned off: a press on the scan starts nothing.
    s.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window, ledrintest::hangBoundMs));
    QTest::mouseClick(s.view, Qt::LeftButton, {}, onTheScan);
    EXPECT_FALSE(ocr.isRecognizing());
    EXPECT_TRUE(s.text().trimmed().isEmpty());

    // On: the press recognises the page, and only the page.
    QTest::mouseClick(onSelection, Qt::LeftButton);
    ASSERT_TRUE(prefs->ocrOnTextSelection());
    QSignalSpy finished(&ocr, &RZPDFDocDisplayOCR::recognitionFinished);
    s.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window, ledrintest::hangBoundMs));
    QTest::mouseClick(s.view, Qt::LeftButton, {}, onTheScan);
    EXPECT_TRUE(ocr.isRecognizing());
    ASSERT_TRUE(finished.wait(ledrintest::hangBoundMs));
    EXPECT_TRUE(s.text().contains(scanLines.first())) << s.text().toStdString();
    const RZPDFPage::EnginePage second = s.document->pageAtIndex(1)->pdfPage();
    second->prepareForSelection();
    EXPECT_TRUE(second->pageString().trimmed().isEmpty());
    // A page with text selects as before.
    QTest::mouseClick(s.view, Qt::LeftButton, {}, onTheScan);
    EXPECT_FALSE(ocr.isRecognizing());
}

} // namespace
