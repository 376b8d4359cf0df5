// The view's Save and Save As, the file handed to other programs, and text
// read aloud.
#include "PagesTestSupport.h"
#include "view/ViewTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/Alert.h"
#include "platformwindow/Sheet.h"
#include "support/OtherReaders.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySaving.h"
#include "view/RZPDFDocDisplayToolbarValidation.h"
#include "view/RZSpeechSynthesizer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

using viewtest::ViewWindow;

namespace {

struct SignedAlerts : RZOwnerPasswordPrompt {
    int alerts = 0;
    void showSignedDocumentAlert(QWidget *) override { ++alerts; }
    QObject *askOwnerPassword(QWidget *, const QString &, const QString &,
                              std::function<void(std::optional<QString>)>) override
    {
        return nullptr;
    }
    void documentUnlockedAsOwner(RZPDFDocument &) override {}
};

// Stands in for the desktop's speech service.
struct FakeSpeech : RZSpeechSynthesizer {
    QStringList *spoken;
    int *stops;
    bool speaking = false;
    FakeSpeech(QStringList *s, int *t) : spoken(s), stops(t) {}
    void startSpeakingString(const QString &text) override
    {
        spoken->append(text);
        speaking = true;
    }
    void stopSpeaking() override
    {
        ++*stops;
        speaking = false;
    }
    bool isSpeaking() const override { return speaking; }
};

// Stands in for the desktop's handler of file addresses.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

struct SaveShareSpeech : ::testing::Test {
    SignedAlerts prompt;
    platform::Alert::Responder alertsBefore;
    QStringList alertTexts;
    int alertAnswer = 2; // Cancel
    // Save panels shown (and closed unanswered).
    int panels = 0;

    SaveShareSpeech()
    {
        viewtest::resetViewPreferences();
        // Test files live in the temporary folder, which otherwise counts as
        // handed over by other programs and opens them untitled.
        RZPDFDocumentReading::setHandedOverFolders({});
        RZOwnerPasswordPrompt::install(&prompt);
        platform::Alert::setResponder([this](const platform::Alert &alert) {
            alertTexts << alert.messageText << alert.informativeText << alert.buttons.join(QLatin1Char('|'));
            return alertAnswer;
        });
        platform::Sheet::setResponder([this](QDialog *dialog) {
            panels += qobject_cast<QFileDialog *>(dialog) != nullptr;
            return int(QDialog::Rejected);
        });
    }
    ~SaveShareSpeech() override
    {
        RZOwnerPasswordPrompt::install(nullptr);
        platform::Alert::setResponder({});
        platform::Sheet::setResponder({});
        RZSpeechSynthesizer::setMaker({});
    }

    // The document read from a file of its own, so that Save writes there.
    static std::unique_ptr<RZPDFDocument> fromFile(const QByteArray &pdf, QString *path)
    {
        *path = ledrintest::makeTempDir() + QStringLiteral("/Form.pdf");
        EXPECT_TRUE(ledrintest::writeFile(*path, pdf));
        auto document = std::make_unique<RZPDFDocument>();
        platform::Error error;
        EXPECT_TRUE(document->loadFromUrl(QUrl::fromLocalFile(*path), QStringLiteral("application/pdf"), &error));
        return document;
    }
};

TEST_F(SaveShareSpeech, ASignedDocumentIsNotSavedInPlaceButSaveAsGoesOn)
{
    QString path;
    ViewWindow w(fromFile(pagestest::threePages(), &path));
    RZPDFDocument *document = w.document();
    document->pageAtIndex(0)->rotatePage(90);
    document->setHasValidDigitalSignatures(true);
    viewtest::Recorder saves(RZPDFPreSaveNotification, document);
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    w.view()->perform(QStringLiteral("saveDocument:"), nullptr);
    EXPECT_EQ(prompt.alerts, 1);
    EXPECT_EQ(saves.count(), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);

    // The empty required field is warned about before Save As too; Save on
    // the sheet goes to the save panel.
    alertAnswer = 0;
    w.view()->perform(QStringLiteral("saveDocumentAs:"), nullptr);
    EXPECT_EQ(prompt.alerts, 1);
    EXPECT_EQ(panels, 1);
}

TEST_F(SaveShareSpeech, AnEmptyRequiredFieldIsNamedAndTheSheetsButtonsDoWhatTheySay)
{
    QString path;
    ViewWindow w(fromFile(pagestest::threePages(), &path));
    RZPDFDocument *document = w.document();
    viewtest::Recorder saves(RZPDFPreSaveNotification, document);

    // Go to Page shows the field's page and saves nothing.
    alertAnswer = 1;
    w.view()->perform(QStringLiteral("saveDocument:"), nullptr);
    ASSERT_EQ(alertTexts.size(), 3);
    EXPECT_EQ(alertTexts[0], QStringLiteral("This document has form fields that are required but not yet filled."));
    EXPECT_EQ(alertTexts[1], QStringLiteral("The first field not filled is named: Name"));
    EXPECT_EQ(alertTexts[2], QStringLiteral("Save|Go to Page|Cancel"));
    EXPECT_EQ(w.view()->startingPageInView(), 1);
    EXPECT_EQ(saves.count(), 0);

    // Cancel does nothing; Save opens the save panel.
    alertAnswer = 2;
    w.view()->perform(QStringLiteral("saveDocument:"), nullptr);
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(panels, 0);
    alertAnswer = 0;
    w.view()->perform(QStringLiteral("saveDocument:"), nullptr);
    EXPECT_EQ(panels, 1);

    // Filled, the field no longer stops Save, which writes the file in place
    // with the rotated page turned for other readers.
    auto field = RZPDFDocDisplaySaving::formFieldRequiredAndNotFilled(*document);
    ASSERT_NE(field, nullptr);
    field->setFieldNameValue(QStringLiteral("Name"), QStringLiteral("Ada"));
    EXPECT_EQ(RZPDFDocDisplaySaving::formFieldRequiredAndNotFilled(*document), nullptr);
    document->pageAtIndex(2)->rotatePage(-90);
    document->updateChangeCount(platform::Document::ChangeDone);
    alertTexts.clear();
    w.view()->perform(QStringLiteral("saveDocument:"), nullptr);
    EXPECT_TRUE(alertTexts.isEmpty());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    bool available = true;
    const QImage third = ledrintest::renderWithPoppler(pdf, 3, &available);
    if (!available)
        FAIL() << "pdftoppm is needed";
    EXPECT_GT(third.width(), third.height());
}

TEST_F(SaveShareSpeech, TheShareMenuHandsTheFileToTheMailProgramAndToTheDesktop)
{
    // The toolbar's Share: an untitled document has no file to share.
    QAction shareButton;
    shareButton.setProperty(RZPDFDocDisplayToolbarValidation::identifierProperty(), QStringLiteral("toolbarShare"));
    platform::ActionState state;
    state.action = &shareButton;
    ViewWindow untitled(pagestest::threePages());
    untitled.view()->validate(QStringLiteral("share:"), state);
    EXPECT_FALSE(state.enabled);

    QString path;
    ViewWindow w(fromFile(pagestest::threePages(), &path));
    w.view()->validate(QStringLiteral("share:"), state);
    EXPECT_TRUE(state.enabled);
    // A menu item never shares.
    platform::ActionState menuItem;
    w.view()->validate(QStringLiteral("share:"), menuItem);
    EXPECT_FALSE(menuItem.enabled);

    // The mail program records its arguments, one a line.
    QString record;
    RZPDFDocumentExport::setMailProgram(pagestest::fakeMailProgram(&record));
    EXPECT_TRUE(w.view()->saving().mailFile());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(record).size() > 0; }));
    EXPECT_EQ(pagestest::linesOf(record),
              (QStringList{QStringLiteral("--attach"), QFileInfo(path).absoluteFilePath()}));
    RZPDFDocumentExport::setMailProgram({});

    // Opening elsewhere hands the desktop the file's address.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    EXPECT_TRUE(w.view()->saving().openInOtherApplication());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())});
}

TEST_F(SaveShareSpeech, SpeakingReadsTheSelectionOrTheWholePageAndStopsOnlyWhenSpeaking)
{
    QStringList spoken;
    int stops = 0;
    RZSpeechSynthesizer::setMaker([&] { return std::make_unique<FakeSpeech>(&spoken, &stops); });
    ViewWindow w(pagestest::threePages());
    RZPDFDocDisplay *view = w.view();
    platform::ActionState state;
    view->validate(QStringLiteral("stopSpeaking:"), state);
    EXPECT_FALSE(state.enabled);
    view->perform(QStringLiteral("stopSpeaking:"), nullptr);
    EXPECT_EQ(stops, 0);

    // Without a selection: the editing page.
    view->navigation().gotoPageNo(1);
    view->perform(QStringLiteral("startSpeaking:"), nullptr);
    ASSERT_EQ(spoken.size(), 1);
    EXPECT_EQ(spoken[0].simplified(), QStringLiteral("Beta"));
    view->validate(QStringLiteral("stopSpeaking:"), state);
    EXPECT_TRUE(state.enabled);

    // While speaking, Start stops first and reads the selection (end
    // character included), across pages in order.
    view->selection().setTextRange({2, 2, 0, 0});
    view->perform(QStringLiteral("startSpeaking:"), nullptr);
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(spoken.size(), 2);
    EXPECT_TRUE(spoken[1].startsWith(QStringLiteral("Al")));
    EXPECT_TRUE(spoken[1].contains(QStringLiteral("Beta")));
    EXPECT_TRUE(spoken[1].endsWith(QStringLiteral("Gam")));
    view->perform(QStringLiteral("stopSpeaking:"), nullptr);
    EXPECT_EQ(stops, 2);
    view->validate(QStringLiteral("stopSpeaking:"), state);
    EXPECT_FALSE(state.enabled);
}

} // namespace

#include "SaveShareSpeechTest.moc"
