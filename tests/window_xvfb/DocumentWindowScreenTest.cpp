// The whole document window on a real screen: title with the page count,
// working page and zoom fields, the sidebar, the page drawn with exactly the
// engine's pixels; its first frame already the one it keeps in front. The screenshot is kept as a PNG (in LEDRIN_SCREENSHOT_DIR
// when set) for a person to look at.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "app/RZTextField.h"
#include "app/RZToolbar.h"
#include "platform/ActionInfo.h"
#include "sidebars/RZDocumentSplitViewController.h"
#include "sidebars/RZSidebarViewController.h"
#include "support/ScreenShot.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "widgets/RZWindowDimming.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QTest>

namespace {

// Counts the paints of each of the given widgets.
class PaintCount : public QObject {
public:
    explicit PaintCount(const QList<QWidget *> &widgets)
    {
        for (QWidget *widget : widgets)
            widget->installEventFilter(this);
    }
    int total() const
    {
        int sum = 0;
        for (const int n : m_counts)
            sum += n;
        return sum;
    }
    int mostOfOne() const
    {
        int most = 0;
        for (const int n : m_counts)
            most = std::max(most, n);
        return most;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_counts[watched];
        return false;
    }

private:
    QHash<QObject *, int> m_counts;
};

void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

TEST(DocumentWindowScreen, FullWindowWithWorkingFieldsAndASharpPage)
{
    windowtest::resetPreferences();
    windowtest::DocumentWindow w(windowtest::writeFile(windowtest::numberedPages(3, QSizeF(400, 500)),
                                                       QStringLiteral("Report.pdf")));
    RZPDFDocumentWindow *window = w.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(w.waitUntilShownAndActive());
    RZPDFDocumentWindowController *c = w.controller();
    // The page-number badge is no engine pixel.
    w.view()->drawing().setShowPageNumbers(false);

    EXPECT_EQ(windowtest::shownTitle(window), QStringLiteral("Report.pdf (Page 1 of 3)"));
    EXPECT_TRUE(c->sidebarViewController()->isVisible());
    EXPECT_TRUE(c->editingBarRow()->isVisible());
    EXPECT_EQ(c->pageNumberView()->text(), QStringLiteral("1"));
    // The page is fitted to the window as it opens; the field shows that zoom.
    EXPECT_EQ(c->scaleFactorView()->text(), QStringLiteral("%1%").arg(qRound(w.view()->zooming().zoom() * 100)));
    // The fields' text is not dimmed while the window is in front.
    EXPECT_EQ(c->pageNumberView()->palette().color(QPalette::Text),
              QApplication::palette(c->pageNumberView()).color(QPalette::Active, QPalette::Text));

    EXPECT_TRUE(viewtest::waitUntilSettled(w.view()));
    QImage shot = ledrintest::grabScreen(window);
    ledrintest::keepScreenShot(shot, QStringLiteral("document-window.png"));
    EXPECT_LT(viewtest::engineMismatch(shot, w.view(), 0, w.view()->mapTo(window, QPoint())), 0.002);

    // Typing a page number and a zoom works the view.
    typeInto(c->pageNumberView(), QStringLiteral("2"));
    EXPECT_EQ(w.view()->startingPageInView(), 1);
    EXPECT_EQ(windowtest::shownTitle(window), QStringLiteral("Report.pdf (Page 2 of 3)"));
    typeInto(c->scaleFactorView(), QStringLiteral("150"));
    EXPECT_FLOAT_EQ(w.view()->zooming().zoom(), 1.5f);
    EXPECT_EQ(c->scaleFactorView()->text(), QStringLiteral("150%"));
    // At this zoom a page takes more than one screen: Page Down scrolls
    // through it before it turns to the next one.
    for (int i = 0; i < 6 && w.view()->startingPageInView() != 2; ++i)
        QTest::keyClick(c->scaleFactorView(), Qt::Key_PageDown);
    EXPECT_EQ(w.view()->startingPageInView(), 2);
    EXPECT_EQ(windowtest::shownTitle(window), QStringLiteral("Report.pdf (Page 3 of 3)"));

    EXPECT_TRUE(viewtest::waitUntilSettled(w.view()));
    shot = ledrintest::grabScreen(window);
    ledrintest::keepScreenShot(shot, QStringLiteral("document-window-page3-zoom150.png"));
    EXPECT_LT(viewtest::engineMismatch(shot, w.view(), 2, w.view()->mapTo(window, QPoint())), 0.002);

    // Behind another window the fields' text dims.
    const std::unique_ptr<QWidget> other = windowtest::bringAnotherWindowToFront();
    ASSERT_TRUE(other);
    EXPECT_FALSE(window->isMainWindow());
    EXPECT_EQ(c->pageNumberView()->palette().color(QPalette::Text),
              QApplication::palette(c->pageNumberView()).color(QPalette::Disabled, QPalette::Text));
}

TEST(DocumentWindowScreen, TheFirstFrameIsTheOneKeptOnceTheWindowIsInFront)
{
    windowtest::resetPreferences();
    windowtest::DocumentWindow w(windowtest::writeFile(windowtest::numberedPages(3, QSizeF(400, 500)),
                                                       QStringLiteral("First.pdf")),
                                 false);
    RZPDFDocumentWindow *window = w.window();
    ASSERT_NE(window, nullptr);
    RZPDFDocumentWindowController *c = w.controller();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    w.document()->showWindows();

    // Shown, before the window system has activated it: it already draws as
    // the window in front, its bars judged for its page.
    EXPECT_TRUE(window->isMainWindow());
    EXPECT_FALSE(RZIsWindowDimmed(c->editingBarRow()));
    EXPECT_EQ(c->pageNumberView()->palette().color(QPalette::Text),
              QApplication::palette(c->pageNumberView()).color(QPalette::Active, QPalette::Text));
    const auto pageAction = [c](int tag) {
        for (QAction *a : c->toolbar()->findChildren<QAction *>())
            if (platform::actionSelector(a) == QLatin1String("pageAction:") && platform::actionTag(a) == tag)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    ASSERT_TRUE(pageAction(0) && pageAction(1));
    EXPECT_FALSE(pageAction(0)->isEnabled());
    EXPECT_TRUE(pageAction(1)->isEnabled());
    // The toolbar and the editing bar as first drawn and as kept.
    const QRect bars(0, 0, window->width(), c->editingBarRow()->geometry().bottom() + 1);
    const QImage first = window->grab(bars).toImage();

    // The first frame on the screen is the bars' only paint: coming to the
    // front repaints none of them, so the page's next frame does not wait
    // for them.
    QList<QWidget *> barWidgets{c->toolbar(), c->editingBarRow()};
    barWidgets += c->toolbar()->findChildren<QWidget *>();
    barWidgets += c->editingBarRow()->findChildren<QWidget *>();
    PaintCount barPaints(barWidgets);
    PaintCount viewPaints({w.view()});
    ASSERT_TRUE(w.waitUntilShownAndActive());
    // A frame of the window's after everything pending: the view's.
    const int viewed = viewPaints.total();
    w.view()->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewPaints.total() > viewed; }, ledrintest::hangBoundMs));
    EXPECT_EQ(barPaints.mostOfOne(), 1);

    EXPECT_EQ(window->grab(bars).toImage(), first);

    // Once another window is in front, this one dims as before.
    const std::unique_ptr<QWidget> other = windowtest::bringAnotherWindowToFront();
    ASSERT_TRUE(other);
    EXPECT_FALSE(window->isMainWindow());
    EXPECT_TRUE(RZIsWindowDimmed(c->editingBarRow()));
    EXPECT_NE(window->grab(bars).toImage(), first);
}
