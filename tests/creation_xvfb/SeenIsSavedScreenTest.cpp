// What the document window shows is what is saved: in the whole window as a
// user has it (sidebar, toolbar and editing bar shown, the window away from
// the screen's corner), each kind of object made with the mouse, each text
// markup, a redaction and other programs' annotations are drawn on screen
// where MuPDF draws them in the saved file.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "inspector/RZHighlightMenu.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "render/RZPDFViewGeometry.h"
#include "support/MutoolRender.h"
#include "support/RawPdfBuilder.h"
#include "support/ScreenShot.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolBar>

#include <functional>

namespace {

using windowtest::choose;

// Two lines of text, and a square, a line and a highlight as another
// program writes them (with their own appearances).
QByteArray pageWithOthersAnnotations()
{
    std::vector<int> pages;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(
        1, &pages, nullptr,
        {"BT /F1 18 Tf 72 700 Td (Alpha Beta Gamma Delta) Tj ET\n"
         "BT /F1 18 Tf 72 660 Td (Epsilon Zeta Eta Theta) Tj ET\n"});
    const auto form = [&](const QByteArray &bbox, const QByteArray &ops, const QByteArray &more = {}) {
        return QByteArray::number(
            b.addStream(ops, "<< /Type /XObject /Subtype /Form /BBox [" + bbox + "] " + more + ">>"));
    };
    const int square = b.add("<< /Type /Annot /Subtype /Square /Rect [380 380 480 440] /C [0 0 1] /BS << /W 3 >> "
                             "/AP << /N " + form("380 380 480 440", "0 0 1 RG 3 w 381.5 381.5 97 57 re S") + " 0 R >> >>");
    const int line = b.add("<< /Type /Annot /Subtype /Line /Rect [370 300 520 360] /L [375 305 515 355] /C [1 0 0] "
                           "/BS << /W 2 >> /AP << /N " + form("370 300 520 360", "1 0 0 RG 2 w 375 305 m 515 355 l S")
                           + " 0 R >> >>");
    const int mark = b.add("<< /Type /Annot /Subtype /Highlight /Rect [70 655 200 680] "
                           "/QuadPoints [72 678 198 678 72 657 198 657] /C [1 1 0] "
                           "/AP << /N " + form("70 655 200 680", "/GS0 gs 1 1 0 rg 72 657 126 21 re f",
                                                    "/Resources << /ExtGState << /GS0 << /BM /Multiply >> >> >> ")
                           + " 0 R >> >>");
    b.appendEntries(pages[0], "/Annots [" + QByteArray::number(square) + " 0 R " + QByteArray::number(line) + " 0 R "
                                  + QByteArray::number(mark) + " 0 R]");
    return b.data();
}

// Pixels of `a` unlike every pixel around the same place in `b` (one pixel
// either way): what one picture shows and the other does not.
// Pixels in `ignored` do not count; each other such pixel is marked red on
// `marks` when given.
int unmatched(const QImage &a, const QImage &b, const QRect &area, const QRect &ignored, QImage *marks = nullptr)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (ignored.contains(x, y))
                continue;
            const QColor c = a.pixelColor(x, y);
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const QPoint p(x + dx, y + dy);
                    if (!b.rect().contains(p))
                        continue;
                    const QColor d = b.pixelColor(p);
                    found = std::abs(c.red() - d.red()) <= 60 && std::abs(c.green() - d.green()) <= 60
                            && std::abs(c.blue() - d.blue()) <= 60;
                }
            count += !found;
            if (!found && marks)
                marks->setPixelColor(x, y, Qt::red);
        }
    return count;
}

struct SeenIsSavedScreenTest : windowtest::WithApplication {
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;

    void SetUp() override
    {
        const QString path = windowtest::writeFile(pageWithOthersAnnotations(), QStringLiteral("Seen.pdf"));
        ASSERT_TRUE(openAtActualSize(path, QRectF(60, 250, 480, 470), &document, &view, &window));
        // The whole window as a user has it, away from the screen's corner.
        window->move(140, 90);
        auto *controller =
            window->findChild<RZPDFDocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(controller);
        if (controller->isSidebarCollapsed())
            ASSERT_TRUE(choose(window, QStringLiteral("toggleViews:"), 0));
        if (controller->isEditingBarCollapsed())
            ASSERT_TRUE(choose(window, QStringLiteral("toggleViews:"), 1));
        QApplication::processEvents();
        ASSERT_FALSE(controller->isSidebarCollapsed());
        ASSERT_TRUE(controller->editingBarRow()->isVisible());
        ASSERT_GT(view->mapTo(window, QPoint(0, 0)).x(), 50) << "the sidebar lies left of the page";
        view->zooming().setZoom(1);
        view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(60, 250, 480, 470), view->viewRectForPageNo(0)));
        QApplication::processEvents();
    }

    QPoint at(const QPointF &pagePoint) const { return windowtest::pagePixel(view, pagePoint); }
    void drag(const QPointF &from, const QPointF &to) const
    {
        QTest::mousePress(view, Qt::LeftButton, {}, at(from));
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(view, at(from + (to - from) * (i / 5.0)));
        QTest::mouseRelease(view, Qt::LeftButton, {}, at(to));
        QApplication::processEvents();
    }
    void click(const QPointF &point) const
    {
        QTest::mouseClick(view, Qt::LeftButton, {}, at(point));
        QApplication::processEvents();
    }
    // Drags the Select Text tool over the first line's words [from, to).
    void selectText(const QString &from, const QString &to) const
    {
        ASSERT_TRUE(choose(window, QStringLiteral("toolSelectText:"), 1001));
        const RZPDFPage::EnginePage engine = document->pageAtIndex(0)->pdfPage();
        engine->prepareForSelection();
        const QString text = engine->pageString();
        const qsizetype first = text.indexOf(from), last = text.indexOf(to) + to.size() - 1;
        ASSERT_GE(first, 0);
        ASSERT_GT(last, first);
        const QTransform toPage = RZPDFViewGeometry::engineToPageTransform(*document->pageAtIndex(0));
        const QRectF a = toPage.mapRect(engine->characterBounds(int(first)));
        const QRectF b = toPage.mapRect(engine->characterBounds(int(last)));
        drag(QPointF(a.left() + 1, a.center().y()), QPointF(b.right() - 1, b.center().y()));
    }

    // The page as the window shows it, and the saved file's page as mutool
    // draws it placed the same way, over the part of the page in sight.
    void compareWithSaved(const char *what)
    {
        SCOPED_TRACE(what);
        // Nothing selected: handles are the window's own, not the file's.
        ASSERT_TRUE(choose(window, QStringLiteral("toolEdit:"), 1000));
        click(QPointF(150, 420));
        ASSERT_TRUE(viewtest::waitUntilSettled(view));
        const QImage screen = ledrintest::grabScreen(window);
        const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
        ASSERT_TRUE(saved);
        bool available = false;
        const QImage drawn = ledrintest::renderWithMutool(*saved, 1, &available);
        ASSERT_TRUE(available) << "mutool is needed";
        ASSERT_FALSE(drawn.isNull());

        // The saved page where the window shows the page, in window pixels.
        const QPoint viewOrigin = view->mapTo(window, QPoint(0, 0));
        const QRectF pageInWindow =
            QRectF(at(QPointF(0, 792)), at(QPointF(612, 0))).normalized().translated(viewOrigin);
        QImage expected(screen.size(), QImage::Format_RGB32);
        expected.fill(Qt::magenta);
        {
            QPainter painter(&expected);
            painter.drawImage(pageInWindow.topLeft(), drawn);
        }
        // The page in sight, less a margin for its edge.
        const QRect area = QRect(view->rect().translated(viewOrigin))
                               .intersected(pageInWindow.toAlignedRect())
                               .adjusted(3, 3, -3, -3);
        ASSERT_GT(area.width(), 300);
        ASSERT_GT(area.height(), 300);
        // The window's page-number badge in the corner is not the page's.
        const QRect badge(area.right() - 66, area.bottom() - 20, 67, 21);
        QImage marks = screen;
        const int onScreenOnly = unmatched(screen, expected, area, badge, &marks);
        const int savedOnly = unmatched(expected, screen, area, badge, &marks);
        if (onScreenOnly > 40 || savedOnly > 40) {
            ledrintest::keepScreenShot(screen, QStringLiteral("seen-%1.png").arg(QLatin1String(what)));
            ledrintest::keepScreenShot(expected, QStringLiteral("saved-%1.png").arg(QLatin1String(what)));
            ledrintest::keepScreenShot(marks, QStringLiteral("unlike-%1.png").arg(QLatin1String(what)));
        }
        EXPECT_LE(onScreenOnly, 40) << "pixels on screen that the saved file does not draw there";
        EXPECT_LE(savedOnly, 40) << "pixels of the saved file that the screen does not show there";
    }
};

} // namespace

TEST_F(SeenIsSavedScreenTest, EachObjectKindIsShownWhereItIsSaved)
{
    // Other programs' square, line and highlight, before anything is made.
    compareWithSaved("others");

    struct Case {
        const char *what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"rectangle", [&] {
             ASSERT_TRUE(choose(window, QStringLiteral("toolShapeItem:"), 100));
             drag({80, 560}, {180, 620});
         }},
        {"oval", [&] {
             ASSERT_TRUE(choose(window, QStringLiteral("toolShapeItem:"), 101));
             drag({200, 560}, {300, 620});
         }},
        {"line", [&] {
             ASSERT_TRUE(choose(window, QStringLiteral("toolShapeItem:"), 102));
             drag({320, 560}, {440, 630});
         }},
        {"scribble", [&] {
             ASSERT_TRUE(choose(window, QStringLiteral("toolScribble:")));
             drag({80, 480}, {200, 520});
         }},
        {"polygon", [&] {
             ASSERT_TRUE(choose(window, QStringLiteral("toolPolygon:")));
             click({220, 470});
             click({320, 470});
             click({300, 530});
             windowtest::doubleClick(view, at({240, 530}));
             QApplication::processEvents();
         }},
        {"highlight", [&] {
             selectText(QStringLiteral("Alpha"), QStringLiteral("Beta"));
             ASSERT_TRUE(choose(window, QStringLiteral("setHighlightColor:"), 1));
         }},
        {"underline", [&] {
             selectText(QStringLiteral("Gamma"), QStringLiteral("Gamma"));
             ASSERT_TRUE(choose(window, QStringLiteral("setHighlightColor:"), RZHighlightMenu::UnderlineTag));
         }},
        {"strike-out", [&] {
             selectText(QStringLiteral("Delta"), QStringLiteral("Delta"));
             ASSERT_TRUE(choose(window, QStringLiteral("setHighlightColor:"), RZHighlightMenu::StrikeOutTag));
         }},
        {"redaction", [&] {
             selectText(QStringLiteral("Zeta"), QStringLiteral("Eta"));
             ASSERT_TRUE(choose(window, QStringLiteral("redactBlock:")));
         }},
        {"text box", [&] {
             ASSERT_TRUE(choose(window, QStringLiteral("toolText:")));
             drag({80, 300}, {260, 330});
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Typed"));
             click({300, 270});
         }},
    };
    for (const Case &c : cases) {
        c.make();
        if (HasFatalFailure())
            return;
        compareWithSaved(c.what);
    }
}
