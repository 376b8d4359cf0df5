// Smaller things a new user meets: alerts and windows carry the product's
// name, and Ctrl+= (the unshifted key of +) zooms in like Ctrl++.
#include "ShellSession.h"

#include "app/KWAppDelegate.h"
#include "app/KWDocInfoPane.h"
#include "app/RZPDFDocumentWindow.h"
#include "foundation/KWAppName.h"
#include "platform/Alert.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QFileInfo>
#include <QTest>

namespace {

using namespace shelltest;

const RegisterScenario zoomKeys(QStringLiteral("zoom-keys"), [] {
    report(QStringLiteral("displayName"), QGuiApplication::applicationDisplayName());
    auto *window = waitForWindow<RZPDFDocumentWindow>();
    if (!window)
        return;
    (void)QTest::qWaitFor([window] { return window->windowTitle().contains(QLatin1String("Page")); }, ledrintest::hangBoundMs);
    RZPDFDocDisplay *view = window->docDisplay();
    // The window settles (activation, first layout) before the keys.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs);
    QTest::qWait(500);
    // Each zoom-in key, measured against the zoom just before it.
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"equal", Qt::Key_Equal, Qt::ControlModifier},
                {"plus", Qt::Key_Plus, Qt::ControlModifier},
                {"minus", Qt::Key_Minus, Qt::ControlModifier}};
    for (const auto &k : keys) {
        const float before = view->zooming().zoom();
        press(window, k.key, k.modifiers);
        report(QString::fromLatin1(k.name), QString::number(double(view->zooming().zoom() / before), 'f', 2));
    }
    press(window, Qt::Key_Q, Qt::ControlModifier);
});

// Document Info shows the file as it is after Save As.
const RegisterScenario infoAfterSaveAs(QStringLiteral("info-after-save-as"), [] {
    auto *window = waitForWindow<RZPDFDocumentWindow>();
    if (!window || !chooseMenuItem(QStringLiteral("Document Info")))
        return;
    KWDocInfoPane *pane = KWAppDelegate::sharedDelegate()->docInfoView();
    (void)QTest::qWaitFor([pane] { return pane->isVisible(); }, ledrintest::hangBoundMs);
    report(QStringLiteral("modifiedBefore"), pane->modifiedField()->text());
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs);
    report(QStringLiteral("saveAs"), chooseMenuItem(QStringLiteral("Save As…")) ? QStringLiteral("1") : QStringLiteral("0"));
    auto *panel = waitForWindow<QFileDialog>();
    auto *name = panel ? panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name)
        return;
    name->setFocus();
    name->setText(QStringLiteral("Copy.pdf"));
    QTest::keyClick(name, Qt::Key_Return);
    (void)QTest::qWaitFor([panel] { return !panel->isVisible(); }, ledrintest::hangBoundMs);
    report(QStringLiteral("title"), window->windowTitle());
    report(QStringLiteral("modifiedAfter"), pane->modifiedField()->text());
    press(window, Qt::Key_Q, Qt::ControlModifier);
});

// On a file whose permissions forbid changes, Document Info's fields show
// that they cannot be edited, and typing into them changes nothing; the
// creator field, never edited, does not look like an entry field.
const RegisterScenario infoRestricted(QStringLiteral("info-restricted"), [] {
    auto *window = waitForWindow<RZPDFDocumentWindow>();
    if (!window)
        return;
    (void)QTest::qWaitFor([window] { return window->windowTitle().contains(QLatin1String("Page")); }, ledrintest::hangBoundMs);
    if (!chooseMenuItem(QStringLiteral("Document Info")))
        return;
    KWDocInfoPane *pane = KWAppDelegate::sharedDelegate()->docInfoView();
    (void)QTest::qWaitFor([pane] { return pane->isVisible(); }, ledrintest::hangBoundMs);
    QLineEdit *title = pane->titleField();
    report(QStringLiteral("titleText"), title->text());
    report(QStringLiteral("titleEditable"), title->isEnabled() && !title->isReadOnly() ? QStringLiteral("1") : QStringLiteral("0"));
    QLineEdit *creator = pane->applicationField();
    report(QStringLiteral("creatorLooksEditable"), creator->hasFrame() ? QStringLiteral("1") : QStringLiteral("0"));
    pane->activateWindow();
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("XYZ"));
    QTest::keyClick(title, Qt::Key_Return);
    report(QStringLiteral("titleAfter"), title->text());
    report(QStringLiteral("edited"), window->isWindowModified() ? QStringLiteral("1") : QStringLiteral("0"));
    QCoreApplication::exit(0);
});

// Help and the update check say why when they cannot do anything: no
// browser to show the help, no update feed set.
const RegisterScenario helpWithoutBrowser(QStringLiteral("help-without-browser"), [] {
    platform::Alert::setResponder([](const platform::Alert &alert) {
        report(QStringLiteral("alert"), alert.messageText);
        return 0;
    });
    if (QWidget *panel = waitForWindowWhere([](QWidget *w) { return w->inherits("QFileDialog"); }))
        press(panel, Qt::Key_Escape);
    qputenv("PATH", "/nonexistent");
    qunsetenv("BROWSER");
    report(QStringLiteral("help"), chooseMenuItem(QStringLiteral("doReadMe:")) ? QStringLiteral("1") : QStringLiteral("0"));
    report(QStringLiteral("check"), chooseMenuItem(QStringLiteral("Check for Updates…")) ? QStringLiteral("1") : QStringLiteral("0"));
    QTest::qWait(500);
    QCoreApplication::exit(0);
});

} // namespace

TEST(ShellSmallGaps, HelpAndUpdateCheckSayWhyNothingHappens)
{
    const Session session;
    const Outcome outcome = session.run(QStringLiteral("help-without-browser"));
    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("alert=The help could not be opened."))) << qPrintable(outcome.output);
    EXPECT_EQ(outcome.output.count(QStringLiteral("alert=")), 2) << qPrintable(outcome.output);
}

TEST(ShellSmallGaps, DocumentInfoFollowsSaveAs)
{
    const Session session;
    const QString file = windowtest::writeFile(windowtest::numberedPages(1), QStringLiteral("One.pdf"), session.folder());
    const Outcome outcome = session.run(QStringLiteral("info-after-save-as"), {file});
    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    EXPECT_TRUE(outcome.value(QStringLiteral("modifiedBefore")).isEmpty()) << qPrintable(outcome.output);
    EXPECT_TRUE(outcome.value(QStringLiteral("title")).startsWith(QStringLiteral("Copy.pdf"))) << qPrintable(outcome.output);
    EXPECT_FALSE(outcome.value(QStringLiteral("modifiedAfter")).isEmpty()) << qPrintable(outcome.output);
    EXPECT_TRUE(QFileInfo::exists(session.folder() + QStringLiteral("/Copy.pdf")));
}

TEST(ShellSmallGaps, DocumentInfoOfARestrictedFileIsReadOnly)
{
    const Session session;
    const QByteArray restricted = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        windowtest::numberedPages(1), QString(), QStringLiteral("owner"), 128, true, {QStringLiteral("--modify=none")});
    if (restricted.isEmpty())
        FAIL() << "qpdf is needed to make the restricted file";
    const QString file = windowtest::writeFile(restricted, QStringLiteral("Locked.pdf"), session.folder());
    const Outcome outcome = session.run(QStringLiteral("info-restricted"), {file});
    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    EXPECT_EQ(outcome.value(QStringLiteral("titleEditable")), QStringLiteral("0")) << qPrintable(outcome.output);
    EXPECT_EQ(outcome.value(QStringLiteral("creatorLooksEditable")), QStringLiteral("0"));
    EXPECT_EQ(outcome.value(QStringLiteral("titleAfter")), outcome.value(QStringLiteral("titleText")));
    EXPECT_EQ(outcome.value(QStringLiteral("edited")), QStringLiteral("0"));
}

TEST(ShellSmallGaps, ProductNameAndZoomKeys)
{
    const Session session;
    const QString file = windowtest::writeFile(windowtest::numberedPages(1), QStringLiteral("One.pdf"), session.folder());
    const Outcome outcome = session.run(QStringLiteral("zoom-keys"), {file});
    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    EXPECT_EQ(outcome.value(QStringLiteral("displayName")), KWAppNameAppName);
    EXPECT_EQ(outcome.value(QStringLiteral("equal")), QStringLiteral("1.10")) << qPrintable(outcome.output);
    EXPECT_EQ(outcome.value(QStringLiteral("plus")), QStringLiteral("1.10"));
    EXPECT_EQ(outcome.value(QStringLiteral("minus")), QStringLiteral("0.91"));
}
