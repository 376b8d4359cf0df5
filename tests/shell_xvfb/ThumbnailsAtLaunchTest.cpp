// A document window's first frame draws the page without the sidebar; the
// sidebar follows by itself: launched with a file and given no input at
// all, the screen shows the thumbnails and the sidebar's tabs.
#include "ShellSession.h"

#include "app/RZPDFDocumentWindow.h"
#include "sidebars/RZSidebarViewController.h"
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"
#include "support/RawPdfBuilder.h"
#include "window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include <functional>

namespace {

using namespace shelltest;

// What the screen shows of `part` of `window`, as the X server holds it:
// nothing is drawn for the look.
QImage onScreen(QWidget *window, QWidget *part)
{
    const QPoint at = part->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), part->width(), part->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int pixelsWhere(const QImage &image, const std::function<bool(const QColor &)> &match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y));
    return n;
}

const RegisterScenario noInput(QStringLiteral("thumbnails-at-launch"), [] {
    auto *window = waitForWindow<RZPDFDocumentWindow>();
    if (!window)
        return;
    auto *thumbnails = window->findChild<RZPDFThumbDisplay *>();
    auto *sidebar = window->findChild<RZSidebarViewController *>();
    QWidget *inSight = thumbnails ? thumbnails->parentWidget() : nullptr; // the scroll area's viewport
    if (!inSight || !sidebar) {
        QCoreApplication::exit(0);
        return;
    }
    // Only a guard: on a sound window they come within a second.
    const int bound = ledrintest::hangBoundMs / 3;
    // The pages are blue all over.
    const bool pages = ledrintest::waitUntil(
        [&] {
            return pixelsWhere(onScreen(window, inSight), [](const QColor &c) {
                       return c.blue() > 180 && c.red() < 90 && c.green() < 90;
                   }) > 400;
        },
        bound);
    report(QStringLiteral("thumbnails"), pages ? QStringLiteral("1") : QStringLiteral("0"));
    // The tabs' titles: dark letters.
    QTabBar *tabs = sidebar->tabView()->tabBar();
    const bool titles = ledrintest::waitUntil(
        [&] { return pixelsWhere(onScreen(window, tabs), [](const QColor &c) { return c.lightness() < 100; }) > 30; },
        bound);
    report(QStringLiteral("tabs"), titles ? QStringLiteral("1") : QStringLiteral("0"));
    QCoreApplication::exit(0);
});

} // namespace

TEST(ShellThumbnails, TheSidebarComesInByItselfAfterALaunch)
{
    const Session session;
    std::vector<int> pages;
    const QByteArray pdf =
        ledrintest::RawPdfBuilder::withPages(3, &pages, nullptr, {"0 0 1 rg 0 0 612 792 re f"}).data();
    const QString file = windowtest::writeFile(pdf, QStringLiteral("Blue.pdf"), session.folder());
    const Outcome outcome = session.run(QStringLiteral("thumbnails-at-launch"), {file});
    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    EXPECT_EQ(outcome.value(QStringLiteral("thumbnails")), QStringLiteral("1")) << qPrintable(outcome.output);
    EXPECT_EQ(outcome.value(QStringLiteral("tabs")), QStringLiteral("1")) << qPrintable(outcome.output);
}
