// A user meets the document's protection in real windows: a refused command
// (also one chosen from the menus) asks for the owner password and then
// carries on; Save As shows the options and writes the open password typed
// there; the permissions pane edits the permissions the saved file then has.
#include <gtest/gtest.h>

#include "security/SecurityTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/CompositionRoot.h"
#include "app/KWAppDelegate.h"
#include "app/MainMenu.h"
#include "app/RZPDFDocumentController.h"
#include "app/RZPDFDocumentWindow.h"
#include "convert/RZSaveAccessoryViewController.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platformwindow/CommandDispatcher.h"
#include "platformwindow/Sheet.h"
#include "security/KWPermissionsController.h"
#include "security/KWPermissionsPane.h"
#include "security/RZOwnerPasswordController.h"
#include "security/RZPasswordViewController.h"
#include "security/RZPasswordWindowController.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "widgets/RZMenu.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenuBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <functional>

using ledrin::CompositionRoot;
using ledrin::MainMenu;

namespace {

const QString Owner = QStringLiteral("Own3r!");

// Wires a document controller, an application delegate and the main menu together as the running
// application would, anew for each test. The tests then drive real windows through open, windowOf,
// waitForModal and typeAndReturn.
struct SecurityScreen : ::testing::Test {
    RZPDFDocumentController controller;
    KWAppDelegate delegate;
    // The sheets are answered by the keys and clicks of each test.
    platform::Sheet::Responder sheets = platform::Sheet::responder();

    SecurityScreen()
    {
        // Members are initialised before this body runs, so sheets already holds the previous
        // responder when it is replaced here. With an empty responder the dialogs really open and
        // wait for input.
        platform::Sheet::setResponder({});
        // Keeps settings left by an earlier test from changing what the windows show.
        windowtest::resetPreferences();
        CompositionRoot::install(&controller);
        delegate.setDocumentController(&controller);
        delegate.loadPanels();
        delegate.setMainMenu(MainMenu::build());
        // The dispatcher is shared by the whole process while the delegate lives only as long as
        // this fixture, hence the reset in the destructor.
        platform::CommandDispatcher::instance().setApplicationDelegate(&delegate);
    }
    ~SecurityScreen() override
    {
        for (platform::Document *d : controller.documents()) {
            // Clearing the change count first lets an edited document close without a question
            // about saving, which nobody would answer here.
            d->updateChangeCount(platform::Document::ChangeCleared);
            d->close();
        }
        // Deferred deletions run now, while the controller and the delegate still exist; members
        // are destroyed only after this body ends.
        windowtest::flushDeletes();
        // Otherwise the dispatcher would keep a pointer to a destroyed delegate into the next
        // test.
        platform::CommandDispatcher::instance().setApplicationDelegate(nullptr);
        platform::Sheet::setResponder(sheets);
    }

    // Works for files that open without asking anything: the callback writes to a local of this
    // call, so it has to run before openDocument returns. Gives null when the open fails or yields
    // another kind of document. A file that asks for a password is opened by its test directly,
    // with a variable that outlives the prompt.
    RZPDFDocument *open(const QString &path)
    {
        RZPDFDocument *opened = nullptr;
        controller.openDocument(QUrl::fromLocalFile(path), true,
                                [&](platform::Document *d, bool, const platform::Error &) {
                                    opened = qobject_cast<RZPDFDocument *>(d);
                                });
        return opened;
    }

    // Looks at the first window only. Null stands for a null document, one without windows, or a
    // first window of another type.
    static RZPDFDocumentWindow *windowOf(platform::Document *d)
    {
        return d && !d->windows().isEmpty() ? qobject_cast<RZPDFDocumentWindow *>(d->windows().first()) : nullptr;
    }

    // Polls until the active modal widget is a T and visible; a modal of another type is passed
    // over and the wait goes on. Gives null when the wait runs out with no such dialog, so callers
    // assert on the result before using it.
    template <class T>
    static T *waitForModal()
    {
        T *found = nullptr;
        ledrintest::waitUntil([&] {
            found = qobject_cast<T *>(QApplication::activeModalWidget());
            return found && found->isVisible();
        });
        return found;
    }

    // The text goes in as key events, after what the field already holds, and Return is sent to
    // the field too. The dialog is thus accepted by its own key handling, with no button clicked.
    static void typeAndReturn(QWidget *field, const QString &text)
    {
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(SecurityScreen, ARefusedCommandCarriesOnOnceTheOwnerPasswordIsTyped)
{
    // The open password is empty, so the file opens without a question, while --modify=none leaves
    // changes to whoever knows the owner password.
    const QByteArray pdf = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        securitytest::plainPdf(), QString(), Owner, 256, true, {QStringLiteral("--modify=none")});
    // An empty result means the fixture could not be made. The test then fails instead of being
    // skipped, so a machine without qpdf does not pass unnoticed.
    if (pdf.isEmpty())
        FAIL() << "qpdf is needed";
    RZPDFDocument *document = open(windowtest::writeFile(pdf, QStringLiteral("Locked.pdf")));
    ASSERT_NE(document, nullptr);
    RZPDFDocumentWindow *window = windowOf(document);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs));
    window->activateWindow();
    ASSERT_FALSE(document->canModify());
    RZPDFDocDisplay *view = window->findChild<RZPDFDocDisplay *>();
    ASSERT_NE(view, nullptr);

    // A command that needs the modify permission is refused and hands the
    // dialog its continuation, as the editing commands do.
    int carriedOn = 0, cancelled = 0;
    // Declared before it is assigned because the lambda hands itself on as the continuation, which
    // it could not do from an auto declaration.
    std::function<void()> rotate;
    rotate = [&] {
        if (!document->canModify()) {
            view->permissions().showPermissionsDisallowDialog(QStringLiteral("Rotate Left"), nullptr, rotate,
                                                              [&] { ++cancelled; });
            return;
        }
        // Reached only once the document allows changes. Were the continuation run without the
        // owner's rights, the function would ask again and the count would stay at 0.
        ++carriedOn;
    };
    rotate();
    RZOwnerPasswordDialog *dialog = waitForModal<RZOwnerPasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Rotate Left"));
    EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);
    typeAndReturn(dialog->passwordField(), QStringLiteral("wrong"));
    // Asked again, with an empty field.
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        // dialog still points to the first prompt here, so only a different, visible one counts as
        // the second question; the pointer is then fetched afresh.
        auto *again = qobject_cast<RZOwnerPasswordDialog *>(QApplication::activeModalWidget());
        return again && again->isVisible() && again != dialog;
    }));
    dialog = waitForModal<RZOwnerPasswordDialog>();
    EXPECT_TRUE(dialog->passwordField()->text().isEmpty());
    // A wrong password must not run the command.
    EXPECT_EQ(carriedOn, 0);
    typeAndReturn(dialog->passwordField(), Owner);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return carriedOn == 1; }));
    // waitUntil returns as soon as the count reaches 1; the extra 50 ms give a second, unwanted
    // call time to show up in the check below.
    QTest::qWait(50);
    EXPECT_EQ(carriedOn, 1);
    // The wrong attempt did not count as a cancellation either.
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(document->pdfDocument()->isOwner());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The permissions pane was told: it is editable now.
    EXPECT_TRUE(delegate.permissionsController()->permissionsEnabled());
}

// A line of text above a picture the page content draws, on a Letter page.
QByteArray textAndPicture()
{
    // withPages puts the page's object number here; the page object is filled in below, once the
    // font, image and content have numbers to refer to.
    std::vector<int> pages;
    auto b = ledrintest::RawPdfBuilder::withPages(1, &pages);
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Two by two pixels with three 8-bit components take 2 × 2 × 3 = 12 bytes, the 24 hex digits
    // given here. A change of size or colour space needs matching data.
    const int image = b.addStream(QByteArray::fromHex("00ff00ff000000ff0000ffff"),
                                  "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceRGB >>");
    // The cm matrix scales the unit square to 200 by 100 points with its lower left corner at
    // (100, 300), so the picture covers y 300 to 400. PDF's y axis points up, which puts the text
    // at y 700 above it.
    const int content =
        b.addStream("BT /F1 14 Tf 72 700 Td (A line of text) Tj ET q 200 0 0 100 100 300 cm /Im1 Do Q\n");
    // The resource names F1 and Im1 have to match those used in the content stream, and /Parent
    // relies on the builder keeping its page tree in object 2.
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
                        + ledrintest::ref(font) + " >> /XObject << /Im1 " + ledrintest::ref(image)
                        + " >> >> /Contents " + ledrintest::ref(content) + " >>");
    return b.data();
}

// Menu commands that change the page, chosen with the mouse in a document
// whose owner forbids changes: each asks for the owner password, titled
// with the command, before it does anything; cancelled, nothing happened;
// chosen again and the password typed, the command carries on.
TEST_F(SecurityScreen, MenuCommandsThatChangeThePageAskForTheOwnerPasswordFirst)
{
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        textAndPicture(), QString(), Owner, 256, true, {QStringLiteral("--modify=none")});
    if (locked.isEmpty())
        FAIL() << "qpdf is needed";
    // Whether the command has done its work in the window.
    using Done = std::function<bool(RZPDFDocument &, QWidget &)>;
    // Finds the bar by object name and counts it only while visible, since a hidden one may exist
    // already. The name is captured by value because the returned function outlives this call.
    const auto barShown = [](const QString &name) -> Done {
        return [name](RZPDFDocument &, QWidget &window) {
            for (QWidget *bar : window.findChildren<QWidget *>(name))
                if (bar->isVisible())
                    return true;
            return false;
        };
    };
    const struct Case {
        const char *selector;
        Done done;
        bool textSelected = false;
    } cases[] = {
        // The page's line selected.
        {"insertLineNumbers:",
         [](RZPDFDocument &document, QWidget &) {
             // Inserted line numbers are recognised as locked objects. The check run before the
             // password is typed confirms that the page has none to begin with.
             const RZPDFImprintList objects = document.pageAtIndex(0)->imprints();
             return std::any_of(objects.begin(), objects.end(), [](const RZPDFImprintPtr &o) { return o->locked(); });
         },
         true},
        // Nothing selected: every picture of the page would change.
        {"resampleImage:", barShown(QStringLiteral("RZResampleImageOverlayViewController"))},
        {"deskewAndAdjustImage:", barShown(QStringLiteral("RZDeskewImageOverlayViewController"))},
    };
    // Numbers the files Locked1.pdf, Locked2.pdf and so on. The documents stay open until the
    // fixture closes them, and each case needs one that is still locked.
    int opened = 0;
    // A failed ASSERT returns from the function it stands in. Inside this lambda it ends the one
    // case, and the loop below goes on to the next.
    const auto check = [&](const Case &c) {
        RZPDFDocument *document =
            open(windowtest::writeFile(locked, QStringLiteral("Locked%1.pdf").arg(++opened)));
        ASSERT_NE(document, nullptr);
        RZPDFDocumentWindow *window = windowOf(document);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
        ASSERT_FALSE(document->canModify());
        if (c.textSelected) {
            const RZPDFPage::EnginePage engine = document->pageAtIndex(0)->pdfPage();
            // The page's text is prepared before its length is read. The range ends on the last
            // character, not after it: a page string of 14 characters gives 13.
            engine->prepareForSelection();
            window->findChild<RZPDFDocDisplay *>()->selection().setTextRange({0, 0, 0, int(engine->pageString().size()) - 1});
        }
        const QString selector = QString::fromLatin1(c.selector);
        // The menu item is looked up for its text, which the dialog must show as its title; the
        // choosing itself is done with the mouse.
        QAction *item = rzmenu::itemWithSelector(delegate.mainMenu(), selector);
        ASSERT_NE(item, nullptr);

        ASSERT_TRUE(windowtest::popUpAndClick(delegate.mainMenu(), window, selector));
        RZOwnerPasswordDialog *dialog = waitForModal<RZOwnerPasswordDialog>();
        ASSERT_NE(dialog, nullptr) << "no owner password asked for";
        EXPECT_EQ(dialog->titleLabel()->text(), item->text());
        // Checked while the dialog is still up: the command must not have started its work before
        // asking.
        EXPECT_FALSE(c.done(*document, *window));
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_FALSE(c.done(*document, *window));
        // A cancelled command leaves no trace in the change count either.
        EXPECT_FALSE(document->isDocumentEdited());

        // The menu is used again only once the window is active, since the dialog that just closed
        // had taken the focus.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
        // The whole path is walked again: cancelling gave no rights, so the same command has to
        // ask once more.
        ASSERT_TRUE(windowtest::popUpAndClick(delegate.mainMenu(), window, selector));
        dialog = waitForModal<RZOwnerPasswordDialog>();
        ASSERT_NE(dialog, nullptr);
        typeAndReturn(dialog->passwordField(), Owner);
        // Nothing is chosen a second time after the password; the work can only come from the
        // continuation the dialog was given.
        EXPECT_TRUE(ledrintest::waitUntil([&] { return c.done(*document, *window); }));
        EXPECT_TRUE(document->canModify());
    };
    for (const Case &c : cases) {
        // Adds the command's selector to any failure in check, which would otherwise look the same
        // for every case.
        SCOPED_TRACE(c.selector);
        check(c);
    }
}

TEST_F(SecurityScreen, SaveAsShowsTheOptionsAndThePermissionsPaneEditsTheSavedFile)
{
    // The document itself is not encrypted, so qpdf is needed only to inspect the saved file;
    // checking first avoids going through all the dialogs for nothing.
    if (!securitytest::qpdfAvailable())
        FAIL() << "qpdf is needed";
    const QString folder = ledrintest::makeTempDir(QStringLiteral("screen"));
    // The folder is passed on because the save panel starts in the document's own folder, where
    // the test expects the result.
    RZPDFDocument *document = open(windowtest::writeFile(securitytest::plainPdf(), QStringLiteral("Plain.pdf"), folder));
    ASSERT_NE(document, nullptr);
    RZPDFDocumentWindow *window = windowOf(document);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
    auto &dispatcher = platform::CommandDispatcher::instance();

    // The permissions pane: add an owner password, then allow printing only.
    QAction *pane = rzmenu::itemWithSelector(delegate.mainMenu(), QStringLiteral("doPermissions:"));
    ASSERT_NE(pane, nullptr);
    dispatcher.perform(QStringLiteral("doPermissions:"), pane, window);
    auto *permissions = qobject_cast<KWPermissionsPane *>(delegate.permissionsView());
    ASSERT_NE(permissions, nullptr);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return permissions->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(permissions->window(), ledrintest::hangBoundMs));
    // Without an owner password anyone could lift a restriction, so the boxes stay off until one
    // is set.
    EXPECT_FALSE(permissions->box(KWPermissionsPane::Print)->isEnabled());
    ASSERT_TRUE(permissions->addChangeButton()->isEnabled());
    QTest::mouseClick(permissions->addChangeButton(), Qt::LeftButton);
    auto *change = waitForModal<RZChangeOwnerPasswordDialog>();
    ASSERT_NE(change, nullptr);
    change->passwordField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(change->passwordField(), Owner);
    // One field alone is not enough; OK comes on when the second entry matches the first.
    EXPECT_FALSE(change->okButton()->isEnabled());
    change->verifyField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(change->verifyField(), Owner);
    EXPECT_TRUE(change->okButton()->isEnabled());
    QTest::mouseClick(change->okButton(), Qt::LeftButton);
    // The boxes coming on is the sign that the new owner password has been taken.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return permissions->box(KWPermissionsPane::Print)->isEnabled(); }));
    // Clicks 6 pixels from the left edge, on the check mark. A check box reacts only over its mark
    // and label, so the middle of a wide one could miss. All of them start checked, so one click
    // turns each off.
    for (KWPermissionsPane::Box box : {KWPermissionsPane::ModifyContent, KWPermissionsPane::ModifyPages,
                                       KWPermissionsPane::CopyText, KWPermissionsPane::Annotate})
        QTest::mouseClick(permissions->box(box), Qt::LeftButton, {}, QPoint(6, permissions->box(box)->height() / 2));
    EXPECT_FALSE(permissions->box(KWPermissionsPane::ModifyContent)->isChecked());
    // This box was not clicked; it has to go off along with the others.
    EXPECT_FALSE(permissions->box(KWPermissionsPane::FillForms)->isChecked());
    EXPECT_TRUE(permissions->box(KWPermissionsPane::Print)->isChecked());
    // The document has to count as edited now for the wait after Save As to mean anything.
    EXPECT_TRUE(document->isDocumentEdited());

    // Save As: the options show under the file list; an open password is
    // typed twice and the file name is confirmed with Return.
    QAction *saveAs = rzmenu::itemWithSelector(delegate.mainMenu(), QStringLiteral("saveDocumentAs:"));
    ASSERT_NE(saveAs, nullptr);
    // The permissions panel was used last, so the document window is made active again before its
    // command runs.
    window->activateWindow();
    dispatcher.perform(QStringLiteral("saveDocumentAs:"), saveAs, window);
    auto *panel = waitForModal<RZSavePanel>();
    ASSERT_NE(panel, nullptr);
    RZSaveAccessoryViewController *options = panel->accessory();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->view()->isVisible());
    EXPECT_TRUE(options->saveFormatPopup()->isVisible());
    // A document that has just been given an owner password gets AES-128 preselected.
    EXPECT_EQ(options->encryptionPopup()->currentData().toInt(), KWPDFEncryptionAES128);
    EXPECT_TRUE(options->securePasswordField()->isEnabled());
    // Key clicks add to what a field holds, so both are emptied before the open password is typed.
    options->securePasswordField()->clear();
    options->secureVerifyField()->clear();
    options->securePasswordField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(options->securePasswordField(), QStringLiteral("op3n"));
    options->secureVerifyField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(options->secureVerifyField(), QStringLiteral("op3n"));
    // This is the object name of the name field in Qt's own file dialog, so it is found only when
    // the panel is that dialog and not the platform's native one.
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    const QString target = folder + QStringLiteral("/Protected.pdf");
    name->setFocus(Qt::OtherFocusReason);
    // Selected, the suggested name is replaced by the typing instead of extended.
    name->selectAll();
    // The panel opens in the document's folder.
    QTest::keyClicks(name, QStringLiteral("Protected.pdf"));
    QTest::keyClick(name, Qt::Key_Return);
    // The file can exist before it is fully written, so the next wait holds on until the document
    // counts as saved.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFile::exists(target); }));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));

    EXPECT_TRUE(securitytest::requiresPassword(target)) << "opens without its open password";
    // Passwords set anew leave the metadata in the clear.
    EXPECT_TRUE(securitytest::readFile(target).contains("/EncryptMetadata false"));
    // Reading with the open password shows the restrictions as a plain reader meets them.
    const QString shown = securitytest::showEncryption(target, QStringLiteral("op3n"));
    EXPECT_TRUE(shown.contains(QStringLiteral("print low resolution: allowed"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("modify other: not allowed"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("modify forms: not allowed"))) << shown.toStdString();
    // Copying was turned off, yet reading the text for accessibility stays allowed; the two are
    // separate permissions.
    EXPECT_TRUE(shown.contains(QStringLiteral("extract for accessibility: allowed"))) << shown.toStdString();
    bool ran = false;
    QString output;
    // Has qpdf go through the saved file with the open password, which finds damage in the
    // structure that the permission lines would not reveal. Its output is printed on failure.
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(securitytest::readFile(target), QStringLiteral("op3n"),
                                                         &ran, &output))
        << output.toStdString();
    // The owner password still gives the owner's rights.
    EXPECT_TRUE(securitytest::opensWith(target, Owner));
}

// An AES-256 file opened with its owner password alone: its open password
// cannot be read back from the owner's, yet the permissions pane changes the
// owner password, and the saved file opens with the same open password and
// the new owner password, no longer with the old one.
TEST_F(SecurityScreen, TheOwnerPasswordOfAnAES256FileOpenedByItsOwnerChangesAndTheOpenPasswordStays)
{
    // The local named open hides the fixture's method of that name. That method would not do here
    // anyway, as this file asks for a password before it opens.
    const QString open = QStringLiteral("us3r"), changed = QStringLiteral("n3w-0wner");
    const QByteArray pdf = ledrintest::PdfFixtureBuilder::encryptWithQpdf(securitytest::plainPdf(), open, Owner, 256,
                                                                         true, {QStringLiteral("--modify=none")});
    if (pdf.isEmpty())
        FAIL() << "qpdf is needed";
    const QString path = windowtest::writeFile(pdf, QStringLiteral("Both.pdf"), ledrintest::makeTempDir(QStringLiteral("aes")));
    // Declared outside the callback because it is filled in later, after the password has been
    // typed.
    RZPDFDocument *document = nullptr;
    controller.openDocument(QUrl::fromLocalFile(path), true, [&](platform::Document *d, bool, const platform::Error &) {
        document = qobject_cast<RZPDFDocument *>(d);
    });
    // The open password's sheet takes the owner password.
    auto *sheet = waitForModal<RZPasswordWindowController>();
    ASSERT_NE(sheet, nullptr) << "no open password asked for";
    // The prompt asks for the open password, but the owner password opens the file as well and
    // brings the owner's rights with it.
    typeAndReturn(sheet->contentViewController()->askPasswordField(), Owner);
    // The document arrives only after the prompt has been answered, so it has to be waited for.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document != nullptr; }));
    ASSERT_TRUE(document->pdfDocument()->isOwner());
    RZPDFDocumentWindow *window = windowOf(document);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
    auto &dispatcher = platform::CommandDispatcher::instance();

    // Change Owner Password in the permissions pane.
    dispatcher.perform(QStringLiteral("doPermissions:"),
                       rzmenu::itemWithSelector(delegate.mainMenu(), QStringLiteral("doPermissions:")), window);
    auto *permissions = qobject_cast<KWPermissionsPane *>(delegate.permissionsView());
    ASSERT_NE(permissions, nullptr);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return permissions->isVisible(); }));
    // Being opened by its owner is what lets this document's password be changed.
    ASSERT_TRUE(permissions->addChangeButton()->isEnabled());
    QTest::mouseClick(permissions->addChangeButton(), Qt::LeftButton);
    auto *change = waitForModal<RZChangeOwnerPasswordDialog>();
    ASSERT_NE(change, nullptr);
    change->passwordField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(change->passwordField(), changed);
    change->verifyField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(change->verifyField(), changed);
    QTest::mouseClick(change->okButton(), Qt::LeftButton);
    // A password change counts as an edit, which also gives the save below something to write.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->isDocumentEdited(); }));
    // Lets a message about a refused change come up, if there is one, so that the next check can
    // see it.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the change was refused";

    // Saved in place.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
    dispatcher.perform(QStringLiteral("saveDocument:"),
                       rzmenu::itemWithSelector(delegate.mainMenu(), QStringLiteral("saveDocument:")), window);
    // The change count is cleared when the save is done; reading the file earlier could meet the
    // old one.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
    EXPECT_TRUE(securitytest::requiresPassword(path)) << "opens without its open password";
    // The open password was never typed in this test, so the file can only have kept it from
    // before.
    EXPECT_TRUE(securitytest::opensWith(path, open)) << "the open password no longer opens it";
    EXPECT_FALSE(securitytest::opensWith(path, Owner)) << "the old owner password still opens it";
    // Shown with the new password, and qpdf itself says which of the two passwords it was given.
    const QString shown = securitytest::showEncryption(path, changed);
    EXPECT_TRUE(shown.contains(QStringLiteral("Supplied password is owner password"))) << shown.toStdString();
    // Changing the password leaves the permissions as they were in the original file.
    EXPECT_TRUE(shown.contains(QStringLiteral("modify other: not allowed"))) << shown.toStdString();
}

TEST_F(SecurityScreen, WindowPermissionsBringsTheCoveredPanelToTheFront)
{
    RZPDFDocument *document = open(windowtest::writeFile(securitytest::plainPdf(), QStringLiteral("Covered.pdf")));
    ASSERT_NE(document, nullptr);
    RZPDFDocumentWindow *window = windowOf(document);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
    // The fixture has already loaded the panels, so the pane can be had before the command first
    // shows it.
    auto *permissions = qobject_cast<KWPermissionsPane *>(delegate.permissionsView());
    ASSERT_NE(permissions, nullptr);
    QWidget *panel = permissions->window();
    // Asks which top-level window is seen at the panel's centre, so a panel that is visible but
    // covered gives false. The geometry is read on each call and follows the panel when it moves.
    const auto inFront = [&] { return QApplication::topLevelAt(panel->geometry().center()) == panel; };

    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("doPermissions:")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, ledrintest::hangBoundMs));
    ASSERT_TRUE(ledrintest::waitUntil(inFront));
    EXPECT_TRUE(permissions->isVisible());

    // A click in the document window brings it over the panel.
    panel->move(window->geometry().center() - QPoint(panel->width() / 2, panel->height() / 2));
    // The panel now sits over the middle of the document window: for a centre of (500, 400) and a
    // panel of 300 by 200 it moves to (350, 300). Raising the window therefore has to hide the
    // panel's centre.
    window->raise();
    window->activateWindow();
    // The command must not be chosen before the panel is covered; while it is in sight the same
    // command puts it away.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QApplication::topLevelAt(panel->geometry().center()) == window; }));
    // Chosen again, the permissions come to the front rather than go away.
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("doPermissions:")));
    EXPECT_TRUE(ledrintest::waitUntil(inFront));
    // The panel was visible but covered all along, so the command must go by what is in front, not
    // by visibility alone.
    EXPECT_TRUE(panel->isVisible() && permissions->isVisible());
    // In sight, the same command puts them away.
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("doPermissions:")));
    // Checked without a wait: the panel has to be hidden by the time the command has run.
    EXPECT_FALSE(panel->isVisible());
}

// Window ▸ Permissions shows the pane whole: the wrapped first line and
// every control inside the panel, none squeezed below its size.
TEST_F(SecurityScreen, ThePermissionsPaneShowsWholeInItsPanel)
{
    RZPDFDocument *document = open(windowtest::writeFile(securitytest::plainPdf(), QStringLiteral("Whole.pdf")));
    ASSERT_NE(document, nullptr);
    RZPDFDocumentWindow *window = windowOf(document);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto *permissions = qobject_cast<KWPermissionsPane *>(delegate.permissionsView());
    ASSERT_NE(permissions, nullptr);
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("doPermissions:")));
    QWidget *panel = permissions->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    // Lets pending layout work finish, so that the sizes measured below are final.
    QApplication::processEvents();
    const QString first = permissions->permissionsLabel()->text();
    // The document has no protection, so the pane's first line speaks of the owner password; this
    // makes sure the text being measured is that one.
    ASSERT_TRUE(first.contains(QStringLiteral("owner password"))) << first.toStdString();
    // Only direct children are measured, as those are what the pane itself lays out.
    for (QWidget *child : permissions->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // A hidden child takes no room in the layout, so its geometry says nothing.
        if (!child->isVisible())
            continue;
        const char *name = child->metaObject()->className();
        // Positions are relative to the pane; they are mapped to the panel, whose rectangle they
        // are compared with.
        const QRect shown(child->mapTo(panel, QPoint(0, 0)), child->size());
        EXPECT_TRUE(panel->rect().contains(shown)) << name;
        // A wrapped label needs its height for the width it has.
        const int needed = child->hasHeightForWidth() ? child->heightForWidth(child->width())
                                                      : child->minimumSizeHint().height();
        // A label that wraps to three lines at its present width needs the height of three; its
        // minimum size hint alone could let a cut-off text pass. A widget without a size hint
        // gives -1 and meets the check at any height.
        EXPECT_GE(child->height(), needed) << name;
    }
}

} // namespace
