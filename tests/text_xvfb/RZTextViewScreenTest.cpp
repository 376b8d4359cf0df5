// Text views in a real window under an X server: typed text with styles and
// a selection, a comb field, a reflected view, a centred single-line field
// and aligned paragraphs. The window's pixels are checked and kept as a PNG
// (in LEDRIN_SCREENSHOT_DIR when set) for a person to look at.
#include <gtest/gtest.h>

#include "text/RZTextAlignment.h"
#include "textview/RZTextView.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Outlines every view and the cells of comb fields, as a form would.
class Page : public QWidget {
public:
    QList<RZTextView *> views;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QColor(180, 180, 180));
        for (RZTextView *v : views) {
            // Widened by a pixel at the left and top, the outline runs beside the view and not
            // over its text.
            const QRectF f = v->frame().adjusted(-1, -1, 0, 0);
            p.drawRect(f);
            // Only inner borders are drawn, so a count of 0 or 1 gives none. With 250 pixels and
            // 10 cells, border 3 stands at 10 + 75 = 85.
            for (int i = 1; i < v->combingCount(); ++i) {
                const qreal x = f.x() + 1 + v->bounds().width() * i / v->combingCount();
                p.drawLine(QPointF(x, f.top()), QPointF(x, f.bottom()));
            }
        }
    }
};

// Inclusive bounds of the dark pixels found; -1 means none, so callers check empty() before they
// use the numbers.
struct InkBox {
    int top = -1, bottom = -1, left = -1, right = -1;
    bool empty() const { return top < 0; }
};

// The page's grey outlines, at 180, are lighter than the default threshold and do not count as
// ink. Rows are scanned downwards, so the first hit fixes the top, while left and right may still
// widen with each further row.
InkBox inkIn(const QImage &image, const QRect &area, int threshold = 140)
{
    InkBox box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) >= threshold)
                continue;
            if (box.top < 0)
                box.top = y, box.left = x, box.right = x;
            box.bottom = y;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
        }
    }
    return box;
}

RZTextView *addView(Page &page, QTextDocument &text, const QRectF &frame)
{
    text.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    auto *view = new RZTextView(&text, &page);
    view->setFrame(frame);
    page.views.append(view);
    return view;
}

// Merging keeps the properties that f does not set. The range runs between caret positions: 4 to 9
// is "quick", and character 9 is left out.
void format(QTextDocument &text, int from, int to, const QTextCharFormat &f)
{
    QTextCursor c(&text);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    c.mergeCharFormat(f);
}

} // namespace

TEST(RZTextViewScreen, DrawsTextCombReflectionAndCentring)
{
    Page page;
    page.resize(640, 300);
    QTextDocument styled, comb, reflected, centred, aligned;
    RZTextView *a = addView(page, styled, QRectF(10, 10, 290, 120));
    RZTextView *b = addView(page, comb, QRectF(10, 160, 250, 30));
    RZTextView *c = addView(page, reflected, QRectF(330, 10, 290, 60));
    RZTextView *d = addView(page, centred, QRectF(330, 90, 290, 60));
    RZTextView *e = addView(page, aligned, QRectF(330, 170, 290, 110));
    page.show();
    // Nothing can be grabbed from the screen until the window is shown there, so the test stops
    // here if that takes too long.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, ledrintest::hangBoundMs));
    page.activateWindow();

    a->setFocus();
    QTest::keyClicks(a, "The quick brown fox");
    QTest::keyClick(a, Qt::Key_Return);
    QTest::keyClicks(a, "jumps over the dog");
    QTextCharFormat underline, red, big;
    underline.setFontUnderline(true);
    red.setForeground(QColor(220, 0, 0));
    big.setFontPointSize(22);
    big.setFontWeight(QFont::Bold);
    // The first line has 19 characters and a break: "brown" is 10 to 15 and "fox" 16 to 19. The
    // second line starts at 20, which puts "over" at 26.
    format(styled, 4, 9, underline);
    format(styled, 10, 15, red);
    format(styled, 16, 19, big);
    a->setSelectedRange({26, 4}); // "over"

    b->setCombingCount(10);
    b->setMultiline(false);
    b->setFocus();
    QTest::keyClicks(b, "0123456789");

    c->setReflectVertically(true);
    c->setFocus();
    QTest::keyClicks(c, "Reflected text");

    d->setMultiline(false);
    d->setCentersVerticallyForSingleLine(true);
    d->setFocus();
    QTest::keyClicks(d, "Centred field");

    e->setFocus();
    QTest::keyClicks(e, "Right aligned");
    QTest::keyClick(e, Qt::Key_Return);
    QTest::keyClicks(e, "Centred paragraph");
    QTextCursor(aligned.begin()).mergeBlockFormat([] { QTextBlockFormat f; f.setAlignment(rzQtAlignment(RZTextAlignment::Right)); return f; }());
    QTextCursor(aligned.lastBlock()).mergeBlockFormat([] { QTextBlockFormat f; f.setAlignment(rzQtAlignment(RZTextAlignment::Center)); return f; }());
    // Typing into the other views took the focus away. It comes back here because the band is
    // compared below with the highlight colour of the active palette.
    a->setFocus();
    a->setSelectedRange({26, 4});

    page.update();
    QTest::qWait(300);
    page.repaint();
    // Grabbing the screen checks what the X server shows, not a fresh rendering of the widgets;
    // hence the update, wait and repaint before it.
    const QImage shot = page.screen()->grabWindow(page.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), page.size() * page.devicePixelRatio());
    const QString dir = qEnvironmentVariableIsSet("LEDRIN_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("LEDRIN_SCREENSHOT_DIR")
                            : ledrintest::makeTempDir(QStringLiteral("shot"));
    QDir().mkpath(dir);
    // Saved before the pixel checks, so the picture is there to look at when one of them fails.
    ASSERT_TRUE(shot.save(dir + QStringLiteral("/textviews.png")));

    const auto area = [](RZTextView *v) { return v->frame().toRect().adjusted(1, 1, -1, -1); };

    // Styled text: red glyphs and the selection band are there.
    bool sawRed = false, sawBand = false;
    const QColor band = a->palette().color(QPalette::Active, QPalette::Highlight);
    for (int y = 12; y < 128; ++y) {
        for (int x = 12; x < 298; ++x) {
            const QColor px = shot.pixelColor(x, y);
            sawRed = sawRed || (px.red() > 180 && px.green() < 80 && px.blue() < 80);
            sawBand = sawBand || (std::abs(px.hue() - band.hue()) < 12 && px.saturation() > 40 && px.value() > 150);
        }
    }
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawBand);

    // Comb: one glyph centred in each of the ten cells.
    const QRect combArea = area(b);
    for (int cell = 0; cell < 10; ++cell) {
        // Cells are 25 wide. Starting 2 pixels in and stopping at 22 keeps borders and neighbours
        // out: cell 3 is searched from 88 to 108 and its glyph expected around 97.5.
        const int left = combArea.left() + cell * 25 + 2, right = combArea.left() + cell * 25 + 22;
        const InkBox ink = inkIn(shot, QRect(QPoint(left, combArea.top()), QPoint(right, combArea.bottom())));
        ASSERT_FALSE(ink.empty()) << "cell " << cell;
        EXPECT_NEAR((ink.left + ink.right) / 2.0, combArea.left() - 1 + cell * 25 + 12.5, 2.5) << "cell " << cell;
    }

    // Reflected: the line sits at the bottom of its view.
    const InkBox mirrored = inkIn(shot, area(c));
    ASSERT_FALSE(mirrored.empty());
    // The view's centre is at 40, so all ink of its single line must lie in the lower half.
    EXPECT_GT(mirrored.top, int(c->frame().center().y()));

    // Centred single line: ink around the middle of its view.
    const InkBox middle = inkIn(shot, area(d));
    ASSERT_FALSE(middle.empty());
    EXPECT_NEAR((middle.top + middle.bottom) / 2.0, d->frame().center().y(), 5);

    // Aligned paragraphs: the first ends at the right edge, the second is centred.
    const QRectF ef = e->frame();
    // Each paragraph is searched in its own band of 16 rows, starting 1 and 20 below the top, to
    // keep the two apart. The view runs from 330 to 620, so the first must reach past 614 and the
    // second be centred near 475.
    const InkBox right = inkIn(shot, QRect(int(ef.left()) + 1, int(ef.top()) + 1, int(ef.width()) - 2, 16));
    ASSERT_FALSE(right.empty());
    EXPECT_GT(right.right, int(ef.right()) - 6);
    const InkBox centre = inkIn(shot, QRect(int(ef.left()) + 1, int(ef.top()) + 20, int(ef.width()) - 2, 16));
    ASSERT_FALSE(centre.empty());
    EXPECT_NEAR((centre.left + centre.right) / 2.0, ef.center().x(), 4);
}
