// A screen reader's view of a document window: with the accessibility
// bridge on, a separate AT-SPI client reads this process's tree over its
// own session bus and finds the pages, their text and the selected object.
#include "../view/ViewTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "render/RZPDFViewGeometry.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// A session bus of this test alone, and the bridge switched on, before the
// application object is made (the bridge reads both when it starts).
struct PrivateSessionBus {
    // Stays 0 until the daemon's process id was read; the destructor signals only a positive one.
    long pid = 0;
    bool running = false;
    // An early return leaves `running` false, which the test reports at its first assertion.
    PrivateSessionBus()
    {
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        FILE *out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out)
            return;
        char address[1024] = {0}, pidText[64] = {0};
        // The address is read from the first line and the process id from the second, in the order
        // the daemon prints them.
        const bool read = fgets(address, sizeof address, out) && fgets(pidText, sizeof pidText, out);
        pclose(out);
        if (!read)
            return;
        // fgets keeps the newline, which must not become part of the address in the environment.
        address[strcspn(address, "\n")] = 0;
        pid = std::atol(pidText);
        // atol gives 0 for text that is no number, so that counts as not started.
        running = pid > 0 && address[0];
        if (running)
            setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    }
    ~PrivateSessionBus()
    {
        // The daemon has forked itself off and does not end with this process, so without the
        // signal it would outlive the test run.
        if (pid > 0)
            kill(pid_t(pid), SIGTERM);
    }
} privateBus;

// Prints one line per element of the application with the given process
// id: role|name|text|selected.
const char *kClient = R"(
import sys, time, pyatspi
pid = int(sys.argv[1])
app = None
deadline = time.time() + 150
while app is None and time.time() < deadline:
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        try:
            if a is not None and a.get_process_id() == pid:
                app = a
        except Exception:
            pass
    if app is None:
        time.sleep(0.2)
if app is None:
    print("no application")
    sys.exit(2)
def walk(node, depth):
    if depth > 40:
        return
    try:
        role = node.getRoleName()
        name = node.name or ''
    except Exception:
        return
    text = ''
    try:
        t = node.queryText()
        text = t.getText(0, -1)
    except Exception:
        pass
    selected = node.getState().contains(pyatspi.STATE_SELECTED)
    print('%s|%s|%s|%s' % (role, name, text.replace('\n', ' '), 'selected' if selected else ''))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1)
walk(app, 0)
)";

// This process plays the application and the client runs as its child. The picture is selected
// first, then the client walks the tree and prints it, and the checks at the end search the
// printed lines.
TEST(ScreenReaderTest, FindsThePagesTheirTextAndTheSelectedObject)
{
    ASSERT_TRUE(privateBus.running) << "dbus-daemon could not start (is it installed?)";
    const QString python = QStringLiteral("/usr/bin/python3");
    // Tries the import in a process of its own, so that a missing package fails with a plain
    // message before any window is made.
    ASSERT_EQ(QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}), 0)
        << "python3-pyatspi is missing";

    viewtest::resetViewPreferences();
    viewtest::ViewWindow window(viewtest::numberedPages(2), 0, QSize(700, 600));
    RZPDFDocDisplay *view = window.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window(), ledrintest::hangBoundMs));
    ASSERT_TRUE(viewtest::waitUntilSettled(view));
    RZPDFPage *page = window.document()->pageAtIndex(0).get();
    const RZPDFImprintPtr picture = viewtest::placePicture(page, Qt::red, QRectF(300, 500, 80, 80));
    ASSERT_TRUE(picture);
    // Selected by a click, as a user selects it.
    view->toolPalette().setPaletteItemSelects();
    view->update();
    // The picture covers 300 to 380 in x and 500 to 580 in y, so its centre is (340, 540) in page
    // coordinates. The click needs widget coordinates, hence the two conversions, page to view and
    // view to widget.
    const QPointF centre = RZPDFViewGeometry::pageToView(QPointF(340, 540), view->viewRectForPageNo(0));
    QTest::mouseClick(view, Qt::LeftButton, {}, view->geometry().viewToWidget(centre).toPoint());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return view->selection().isSelected(picture.get()); }));

    const QString script = ledrintest::makeTempDir(QStringLiteral("atspi")) + QStringLiteral("/tree.py");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kClient);
    file.close();
    // The client asks this process over the bus: events keep flowing meanwhile.
    QProcess client;
    client.start(python, {script, QString::number(QCoreApplication::applicationPid())});
    ASSERT_TRUE(client.waitForStarted(ledrintest::hangBoundMs));
    // Blocking in waitForFinished instead would leave the client's questions about the tree
    // unanswered, and both sides would wait for each other.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return client.state() == QProcess::NotRunning; }));
    const QStringList lines = QString::fromUtf8(client.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The script exits with 2 when it finds no application with this process id within 150
    // seconds.
    ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString() << lines.join('\n').toStdString();

    // A line counts only when it splits into exactly four fields. The empty piece after the last
    // newline is passed over, and so is an element whose name or text itself holds a '|'.
    const auto any = [&](const std::function<bool(const QStringList &)> &test) {
        for (const QString &line : lines)
            if (const QStringList f = line.split(QLatin1Char('|')); f.size() == 4 && test(f))
                return true;
        return false;
    };
    // Field 1 is the accessible name, field 2 the text and field 3 the selection mark. The
    // comparisons heed case, so the name "page 1" and the text "Page 1" are told apart.
    EXPECT_TRUE(any([](const QStringList &f) { return f[1] == QLatin1String("page 1"); })) << lines.join('\n').toStdString();
    EXPECT_TRUE(any([](const QStringList &f) { return f[1] == QLatin1String("page 2"); }));
    EXPECT_TRUE(any([](const QStringList &f) { return f[2].contains(QLatin1String("Page 1")); }));
    EXPECT_TRUE(any([](const QStringList &f) { return f[3] == QLatin1String("selected"); }));
}

} // namespace
