// A file opened again comes back at the page and zoom it was left at, in a
// window of the size it had: after closing it and handing it over from a
// second start, and after Quit and the next start's restore.
#include "ShellSession.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "app/RZTextField.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

using namespace shelltest;

RZPDFDocumentWindowController *controllerOf(QWidget *window)
{
    return window ? window->findChild<RZPDFDocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

// Until the window's title counts its pages: the view is laid out.
RZPDFDocumentWindow *waitForLaidOutWindow()
{
    auto *window = waitForWindow<RZPDFDocumentWindow>();
    if (window)
        (void)QTest::qWaitFor([window] { return window->windowTitle().contains(QLatin1String("Page")); }, ledrintest::hangBoundMs);
    QTest::qWait(300);
    return window;
}

// Goes to the last page at 121 % in a window of 700 × 560, as a person
// would: typing in the toolbar's fields and dragging the window's size.
RZPDFDocumentWindow *leaveAtLastPage()
{
    RZPDFDocumentWindow *window = waitForLaidOutWindow();
    RZPDFDocumentWindowController *c = controllerOf(window);
    if (!c)
        return nullptr;
    window->resize(700, 560);
    (void)QTest::qWaitFor([window] { return window->size() == QSize(700, 560); }, ledrintest::hangBoundMs);
    QTest::qWait(300);
    typeInto(c->scaleFactorView(), QStringLiteral("121"));
    typeInto(c->pageNumberView(), QStringLiteral("3"));
    (void)QTest::qWaitFor([window] {
        return window->docDisplay()->startingPageInView() == 2 && qRound(window->docDisplay()->zooming().zoom() * 100) == 121;
    }, ledrintest::hangBoundMs);
    QTest::qWait(300);
    report(QStringLiteral("left"), QStringLiteral("%1@%2").arg(window->docDisplay()->startingPageInView()).arg(window->docDisplay()->zooming().zoom()));
    return window;
}

void reportView(RZPDFDocumentWindow *window)
{
    if (!window)
        return;
    report(QStringLiteral("page"), QString::number(window->docDisplay()->startingPageInView()));
    report(QStringLiteral("zoom"), QString::number(qRound(window->docDisplay()->zooming().zoom() * 100)));
    report(QStringLiteral("size"), QStringLiteral("%1x%2").arg(window->width()).arg(window->height()));
}

const RegisterScenario closeAndReceive(QStringLiteral("close-then-receive"), [] {
    if (RZPDFDocumentWindow *window = leaveAtLastPage())
        press(window, Qt::Key_W, Qt::ControlModifier);
    (void)QTest::qWaitFor([] { return !waitForWindowWhere([](QWidget *w) { return qobject_cast<RZPDFDocumentWindow *>(w); }, 1); }, ledrintest::hangBoundMs);
    report(QStringLiteral("closed"), QStringLiteral("1"));
    // The second start hands the file over.
    RZPDFDocumentWindow *window = waitForLaidOutWindow();
    reportView(window);
    if (window)
        press(window, Qt::Key_Q, Qt::ControlModifier);
});

// A later start only hands its files to the running one and ends.
const RegisterScenario handOver(QStringLiteral("hand-over"), [] {});

const RegisterScenario leaveAndQuit(QStringLiteral("leave-then-quit"), [] {
    if (RZPDFDocumentWindow *window = leaveAtLastPage())
        press(window, Qt::Key_Q, Qt::ControlModifier);
});

const RegisterScenario restored(QStringLiteral("report-restored"), [] {
    RZPDFDocumentWindow *window = waitForLaidOutWindow();
    reportView(window);
    if (window)
        press(window, Qt::Key_Q, Qt::ControlModifier);
});

void expectLeftView(const Outcome &outcome)
{
    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    EXPECT_EQ(outcome.value(QStringLiteral("page")), QStringLiteral("2")) << qPrintable(outcome.output);
    EXPECT_EQ(outcome.value(QStringLiteral("zoom")), QStringLiteral("121"));
    EXPECT_EQ(outcome.value(QStringLiteral("size")), QStringLiteral("700x560"));
}

} // namespace

TEST(ShellRememberedView, AReopenedFileComesBackWhereItWasLeft)
{
    const Session session;
    const QString file = windowtest::writeFile(windowtest::numberedPages(3, QSizeF(400, 500)),
                                               QStringLiteral("Report.pdf"), session.folder());

    {
        SCOPED_TRACE("closed, then handed over by a second start");
        std::unique_ptr<QProcess> first(session.start(QStringLiteral("close-then-receive"), {file}));
        QString output;
        ASSERT_TRUE(ledrintest::waitUntil(
            [&] {
                output += QString::fromUtf8(first->readAllStandardOutput());
                return output.contains(QStringLiteral("closed=1"));
            })) << qPrintable(output);
        const Outcome second = session.run(QStringLiteral("hand-over"), {file});
        EXPECT_EQ(second.exitCode, 0) << qPrintable(second.errors);
        Outcome outcome;
        outcome.finished = first->waitForFinished(ledrintest::hangBoundMs);
        outcome.output = output + QString::fromUtf8(first->readAllStandardOutput());
        outcome.errors = QString::fromUtf8(first->readAllStandardError());
        first->kill();
        expectLeftView(outcome);
    }
    {
        SCOPED_TRACE("quit, then restored at the next start");
        const Outcome left = session.run(QStringLiteral("leave-then-quit"), {file});
        EXPECT_TRUE(left.finished) << qPrintable(left.errors);
        expectLeftView(session.run(QStringLiteral("report-restored")));
    }
}
