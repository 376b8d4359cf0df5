// What the document window shows is what is saved: in the whole window as a
// user has it (sidebar, toolbar and editing bar shown, the window away from
// the screen's corner), each kind of object made with the mouse, each text
// markup, a redaction and other programs' annotations are drawn on screen
// where MuPDF draws them in the saved file; so are they on a page turned by
// Rotate Right or saved turned by another program, where a click on one
// selects it, an object is made, moved and scaled under the pointer, and a
// comment's text shows while it is typed or its box resized as it is saved.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "inspector/RZHighlightMenu.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "model/imprints/RZPDFImprint.h"
#include "kwpdf/KWPDFImprint.h"
#include "render/RZPDFViewGeometry.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/RawPdfBuilder.h"
#include "support/ScreenShot.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayZooming.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

namespace {

using windowtest::choose;

// Two lines of text, and a square, a line, a highlight and annotations
// drawn from their own appearances as another program writes them, the page
// turned by `turn` when given.
QByteArray pageWithOthersAnnotations(int turn = 0)
{
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(
        1, &pages, &catalog,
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
    QByteArray annots = ledrintest::ref(square) + " " + ledrintest::ref(line) + " " + ledrintest::ref(mark);

    // Each appearance a red bar along its foot and a blue corner at its top
    // left, over a grey ground: drawn upright, turned or squeezed, it shows.
    const auto marked = [&](double width, double height) {
        const QByteArray w = QByteArray::number(width), h = QByteArray::number(height);
        return form("0 0 " + w + " " + h,
                    "0.8 g 0 0 " + w + " " + h + " re f 1 0 0 rg 0 0 " + w + " 5 re f 0 0 1 rg 0 " + h + " m 10 " + h
                        + " l 0 " + QByteArray::number(height - 10) + " l f");
    };
    struct Other {
        QRectF rect; // x, y, width, height on the upright page
        QByteArray entries;
    };
    const int attached = b.addStream("attached", "<< /Type /EmbeddedFile >>");
    const Other others[] = {
        {{80, 335, 100, 30}, "/Subtype /Stamp /Name /Approved"},
        {{190, 335, 90, 20}, "/Subtype /Widget /FT /Tx /T (field) /F 4 /DA (/Helv 10 Tf 0 g)"},
        {{80, 380, 30, 20}, "/Subtype /Widget /FT /Btn /T (box) /F 4 /V /Yes /AS /Yes"},
        {{180, 375, 20, 30}, "/Subtype /FileAttachment /Name /Paperclip /F 4 "
                             "/FS << /Type /Filespec /F (a.txt) /EF << /F " + ledrintest::ref(attached) + " >> >>"},
        // Readers keep a note marked so upright at its corner, however the
        // page is turned.
        {{240, 400, 20, 30}, "/Subtype /Text /Name /Comment /F 28"},
    };
    QByteArray fields;
    for (const Other &o : others) {
        const QByteArray rect = QByteArray::number(o.rect.left()) + " " + QByteArray::number(o.rect.top()) + " "
                                + QByteArray::number(o.rect.right()) + " " + QByteArray::number(o.rect.bottom());
        const QByteArray look = ledrintest::ref(marked(o.rect.width(), o.rect.height()).toInt());
        const bool box = o.entries.contains("/AS /Yes");
        const int annotation = b.add("<< /Type /Annot " + o.entries + " /Rect [" + rect + "] /P "
                                     + ledrintest::ref(pages[0]) + " /AP << /N "
                                     + (box ? "<< /Yes " + look + " /Off " + look + " >>" : look) + " >> >>");
        annots += " " + ledrintest::ref(annotation);
        if (o.entries.contains("/Widget"))
            fields += " " + ledrintest::ref(annotation);
    }
    b.appendEntries(catalog, "/AcroForm << /Fields [" + fields + "] /DR << /Font << /Helv << /Type /Font "
                             "/Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
    b.appendEntries(pages[0], "/Annots [" + annots + "]" + (turn ? " /Rotate " + QByteArray::number(turn) : QByteArray()));
    return b.data();
}

// Pixels of `a` unlike every pixel around the same place in `b` (one pixel
// either way): what one picture shows and the other does not.
// Pixels in `ignored` do not count; each other such pixel is marked red on
// `marks` when given.
int unmatched(const QImage &a, const QImage &b, const QRect &area, const QRegion &ignored, QImage *marks = nullptr)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (ignored.contains(QPoint(x, y)))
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

    // The page area the objects are made in, before any turn.
    static constexpr QRectF uprightArea{60, 250, 480, 470};

    void SetUp() override { openWindow(windowtest::writeFile(pageWithOthersAnnotations(), QStringLiteral("Seen.pdf"))); }

    // Opens the file in a window as a user has it, the objects' area in sight.
    void openWindow(const QString &path)
    {
        // Within the page however it is turned; showObjectsArea then
        // brings the objects' area in sight.
        ASSERT_TRUE(openAtActualSize(path, QRectF(60, 60, 480, 470), &document, &view, &window));
        // The whole window as a user has it, away from the screen's corner.
        window->move(140, 90);
        auto *controller =
            window->findChild<RZPDFDocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(controller);
        if (controller->isSidebarCollapsed()) {
            ASSERT_TRUE(choose(window, QStringLiteral("toggleViews:"), 0));
        }
        if (controller->isEditingBarCollapsed()) {
            ASSERT_TRUE(choose(window, QStringLiteral("toggleViews:"), 1));
        }
        QApplication::processEvents();
        ASSERT_FALSE(controller->isSidebarCollapsed());
        ASSERT_TRUE(controller->editingBarRow()->isVisible());
        ASSERT_GT(view->mapTo(window, QPoint(0, 0)).x(), 50) << "the sidebar lies left of the page";
        showObjectsArea();
    }

    // Where the page as drawn in the file shows a point of the upright page
    // (the file's own page space, its boxes at the origin).
    QPointF shown(const QPointF &upright) const
    {
        return RZPDFViewGeometry::engineToPageTransform(*document->pageAtIndex(0)).map(upright);
    }
    void showObjectsArea()
    {
        view->zooming().setZoom(1);
        const QRectF area = RZPDFViewGeometry::engineToPageTransform(*document->pageAtIndex(0)).mapRect(uprightArea);
        view->scrollRectToVisible(RZPDFViewGeometry::pageToView(area, view->viewRectForPageNo(0)));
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

    // The page as the window shows it, and the saved file's page (or the
    // file given) as mutool draws it placed the same way, over the part of
    // the page in sight.
    void compareWithSaved(const QString &what, const QByteArray &file = {})
    {
        // Nothing selected: handles are the window's own, not the file's.
        ASSERT_TRUE(choose(window, QStringLiteral("toolEdit:"), 1000));
        click(shown(QPointF(150, 420)));
        ASSERT_TRUE(viewtest::waitUntilSettled(view));
        compareWithSaved(ledrintest::grabScreen(window), what, file);
    }
    // Where the window shows an object's rectangle in the file.
    QRect inWindow(const RZPDFImprint &o) const
    {
        RZPDFPage &page = *document->pageAtIndex(0);
        const QRectF inPage = RZPDFViewGeometry::engineToPageTransform(page).mapRect(
            QRectF(o.pdfImprint()->location(), o.pdfImprint()->size()));
        return QRectF(at(inPage.topLeft()), at(inPage.bottomRight()))
            .normalized()
            .toRect()
            .translated(view->mapTo(window, QPoint(0, 0)));
    }
    // The same for a picture of the window taken earlier; with `editing`,
    // the object being edited, but the handles at its corners and the
    // outline the window draws around it.
    void compareWithSaved(const QImage &screen, const QString &what, const QByteArray &file = {},
                          const RZPDFImprintPtr &editing = nullptr)
    {
        SCOPED_TRACE(what.toStdString());
        std::optional<QByteArray> saved = file;
        if (file.isEmpty())
            saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
        ASSERT_TRUE(saved);
        bool available = false;
        const QImage drawn = ledrintest::renderWithMutool(*saved, 1, &available);
        ASSERT_TRUE(available) << "mutool is needed";
        ASSERT_FALSE(drawn.isNull());

        // The saved page where the window shows the page, in window pixels.
        const QPoint viewOrigin = view->mapTo(window, QPoint(0, 0));
        const QSizeF size = document->pageAtIndex(0)->bounds().size();
        const QRectF pageInWindow = QRectF(at(QPointF(0, size.height())), at(QPointF(size.width(), 0)))
                                        .normalized()
                                        .translated(viewOrigin);
        QImage expected(screen.size(), QImage::Format_RGB32);
        expected.fill(Qt::magenta);
        {
            QPainter painter(&expected);
            painter.drawImage(pageInWindow.topLeft(), drawn);
        }
        // The page in sight, less a margin for its edge.
        QRect area = QRect(view->rect().translated(viewOrigin))
                         .intersected(pageInWindow.toAlignedRect())
                         .adjusted(3, 3, -3, -3);
        ASSERT_GT(area.width(), 300);
        ASSERT_GT(area.height(), 300);
        // The window's page-number badge in the corner is not the page's.
        QRegion ignored(area.right() - 66, area.bottom() - 20, 67, 21);
        if (editing) {
            const QRectF bounds = editing->bounds();
            const QRect box = QRectF(at(bounds.topLeft()), at(bounds.bottomRight()))
                                  .normalized()
                                  .toRect()
                                  .translated(viewOrigin);
            for (const QPoint &corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
                ignored += QRect(corner - QPoint(5, 5), QSize(11, 11));
            ignored += QRegion(box.adjusted(-2, -2, 2, 2)) - QRegion(box.adjusted(2, 2, -2, -2));
        }
        // On a page turned a quarter the window draws a comment's one-point
        // frame half a pixel off: what lies beyond it still counts.
        RZPDFPage &page = *document->pageAtIndex(0);
        if (page.rotationAngle() % 180 != 0)
            for (const RZPDFImprintPtr &o : page.imprints()) {
                if (!std::dynamic_pointer_cast<RZPDFAnnotationFreeText>(o))
                    continue;
                const QRect box = inWindow(*o);
                ignored += QRegion(box.adjusted(-2, -2, 2, 2)) - QRegion(box.adjusted(2, 2, -2, -2));
            }
        QImage marks = screen;
        const int onScreenOnly = unmatched(screen, expected, area, ignored, &marks);
        const int savedOnly = unmatched(expected, screen, area, ignored, &marks);
        if (onScreenOnly > 40 || savedOnly > 40) {
            ledrintest::keepScreenShot(screen, QStringLiteral("seen-%1.png").arg(what));
            ledrintest::keepScreenShot(expected, QStringLiteral("saved-%1.png").arg(what));
            ledrintest::keepScreenShot(marks, QStringLiteral("unlike-%1.png").arg(what));
        }
        EXPECT_LE(onScreenOnly, 40) << "pixels on screen that the saved file does not draw there";
        EXPECT_LE(savedOnly, 40) << "pixels of the saved file that the screen does not show there";
    }

    // Each kind of object made as a user makes it, on the upright page.
    struct Made {
        const char *what;
        std::function<void()> make;
    };
    std::vector<Made> eachKind()
    {
        return {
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
            {"squiggle", [&] {
                 selectText(QStringLiteral("Theta"), QStringLiteral("Theta"));
                 ASSERT_TRUE(choose(window, QStringLiteral("setHighlightColor:"), RZHighlightMenu::SquigglyTag));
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
            {"note", [&] {
                 ASSERT_TRUE(choose(window, QStringLiteral("toolNote:")));
                 click({350, 500});
             }},
            {"comment", [&] {
                 ASSERT_TRUE(choose(window, QStringLiteral("toolComment:")));
                 drag({420, 530}, {520, 470});
                 QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Said"));
                 ASSERT_TRUE(choose(window, QStringLiteral("toolEdit:"), 1000));
                 click({300, 270});
             }},
            {"check box", [&] {
                 ASSERT_TRUE(choose(window, QStringLiteral("toolFormItem:"), 11));
                 drag({290, 400}, {314, 424});
             }},
        };
    }
};

TEST_F(SeenIsSavedScreenTest, EachObjectKindIsShownWhereItIsSaved)
{
    // Other programs' square, line and highlight, before anything is made.
    compareWithSaved(QStringLiteral("others"));
    for (const Made &m : eachKind()) {
        m.make();
        if (HasFatalFailure())
            return;
        compareWithSaved(QLatin1String(m.what));
    }
}

TEST_F(SeenIsSavedScreenTest, TurnedPagesShowEachObjectWhereItIsSaved)
{
    for (const Made &m : eachKind()) {
        SCOPED_TRACE(m.what);
        m.make();
        if (HasFatalFailure())
            return;
    }
    // Turned by the command, a quarter turn at a time, then saved and
    // opened again (the next turn is made in the file opened).
    for (int turn : {90, 180, 270}) {
        ASSERT_TRUE(choose(window, QStringLiteral("rotateRight:")));
        ASSERT_EQ(document->pageAtIndex(0)->pdfPage()->rotationAngle(), turn);
        showObjectsArea();
        compareWithSaved(QStringLiteral("turned-%1").arg(turn));
        const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
        ASSERT_TRUE(saved);
        openWindow(windowtest::writeFile(*saved, QStringLiteral("Saved%1.pdf").arg(turn)));
        if (HasFatalFailure())
            return;
        ASSERT_EQ(document->pageAtIndex(0)->pdfPage()->rotationAngle(), turn);
        compareWithSaved(QStringLiteral("reopened-%1").arg(turn), *saved);
    }
    ASSERT_TRUE(choose(window, QStringLiteral("rotateRight:")));
    const std::optional<QByteArray> upright = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(upright);

    // Turned by another program, then opened: a file it wrote turned, with
    // its own annotations, and the file saved here turned by it.
    for (int turn : {90, 180, 270}) {
        const QByteArray others = pageWithOthersAnnotations(turn);
        openWindow(windowtest::writeFile(others, QStringLiteral("Others%1.pdf").arg(turn)));
        if (HasFatalFailure())
            return;
        compareWithSaved(QStringLiteral("others-%1").arg(turn), others);

        bool available = false;
        const QByteArray turned = ledrintest::runOtherReader(
            QStringLiteral("qpdf"), {QStringLiteral("--rotate=+%1:1").arg(turn), QStringLiteral("IN"), QStringLiteral("OUT")},
            *upright, QStringLiteral("turned.pdf"), &available);
        ASSERT_TRUE(available) << "qpdf is needed";
        ASSERT_FALSE(turned.isEmpty());
        openWindow(windowtest::writeFile(turned, QStringLiteral("Turned%1.pdf").arg(turn)));
        if (HasFatalFailure())
            return;
        ASSERT_EQ(document->pageAtIndex(0)->pdfPage()->rotationAngle(), turn);
        compareWithSaved(QStringLiteral("opened-%1").arg(turn), turned);
    }
}

TEST_F(SeenIsSavedScreenTest, ACommentTypedOnATurnedPageIsShownAsItIsSaved)
{
    // The text being typed shows turned with the page, where the saved
    // comment draws it, and the rest of the page, other programs'
    // annotations among it, shows meanwhile as it is saved.
    const std::pair<int, std::vector<const char *>> turns[] = {
        {90, {"rotateRight:"}}, {180, {"rotateRight:", "rotateRight:"}}, {270, {"rotateLeft:"}}};
    for (const auto &[turn, turning] : turns) {
        SCOPED_TRACE(turn);
        openWindow(windowtest::writeFile(pageWithOthersAnnotations(), QStringLiteral("Typed.pdf")));
        if (HasFatalFailure())
            return;
        for (const char *command : turning)
            ASSERT_TRUE(choose(window, QLatin1String(command)));
        ASSERT_EQ(document->pageAtIndex(0)->rotationAngle(), turn);
        showObjectsArea();
        ASSERT_TRUE(choose(window, QStringLiteral("toolComment:")));
        const RZPDFImprintList before = document->pageAtIndex(0)->imprints();
        drag(shown({240, 620}), shown({380, 500}));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Said so"));
        ASSERT_TRUE(viewtest::waitUntilSettled(view));
        const QImage typing = ledrintest::grabScreen(window);
        RZPDFImprintPtr comment;
        for (const RZPDFImprintPtr &o : document->pageAtIndex(0)->imprints())
            if (std::find(before.begin(), before.end(), o) == before.end())
                comment = o;
        ASSERT_TRUE(std::dynamic_pointer_cast<RZPDFAnnotationFreeText>(comment));
        compareWithSaved(QStringLiteral("typed-%1").arg(turn));
        compareWithSaved(typing, QStringLiteral("typing-%1").arg(turn), {}, comment);
    }
}

TEST_F(SeenIsSavedScreenTest, ABoxResizedOnATurnedPageShowsTurnedWhileDragged)
{
    // Mid-drag, before the button is let go, the box shows at its new size
    // as the file saved at that moment draws it: turned with the page.
    for (const char *tool : {"toolText:", "toolComment:"}) {
        SCOPED_TRACE(tool);
        openWindow(windowtest::writeFile(pageWithOthersAnnotations(), QStringLiteral("Resized.pdf")));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(choose(window, QStringLiteral("rotateRight:")));
        showObjectsArea();
        view->guides().setSnapToGuides(false);
        const RZPDFImprintList before = document->pageAtIndex(0)->imprints();
        ASSERT_TRUE(choose(window, QLatin1String(tool)));
        drag(shown({240, 620}), shown({380, 500}));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Said so"));
        RZPDFImprintPtr box;
        for (const RZPDFImprintPtr &o : document->pageAtIndex(0)->imprints())
            if (std::find(before.begin(), before.end(), o) == before.end())
                box = o;
        ASSERT_TRUE(box);
        ASSERT_TRUE(choose(window, QStringLiteral("toolEdit:"), 1000));
        click(shown(QPointF(150, 420)));
        click(box->bounds().center());
        ASSERT_EQ(view->selection().selection(), RZPDFImprintList{box});

        // The top right corner as shown, dragged away from every other
        // object's edge: no alignment guide shows.
        const QPointF from = box->bounds().bottomRight(), to = from + QPointF(20, 20);
        QTest::mousePress(view, Qt::LeftButton, {}, at(from));
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(view, at(from + (to - from) * (i / 4.0)));
        ASSERT_TRUE(viewtest::waitUntilSettled(view));
        const QImage dragging = ledrintest::grabScreen(window);
        compareWithSaved(dragging, QStringLiteral("resizing-%1").arg(QLatin1String(tool)), {}, box);
        QTest::mouseRelease(view, Qt::LeftButton, {}, at(to));
        QApplication::processEvents();
    }
}

TEST_F(SeenIsSavedScreenTest, AClickOnAnObjectOfATurnedPageSelectsIt)
{
    struct Case {
        const char *what;
        QPointF inside; // on the upright page, where the object is drawn
    };
    const Case cases[] = {{"rectangle", {100, 562}}, {"note", {358, 508}}, {"text box", {120, 315}}};
    std::map<std::string, RZPDFImprintPtr> made;
    for (const Made &m : eachKind()) {
        const auto is = [&](const Case &c) { return std::string(c.what) == m.what; };
        if (std::none_of(std::begin(cases), std::end(cases), is))
            continue;
        const RZPDFImprintList before = document->pageAtIndex(0)->imprints();
        m.make();
        if (HasFatalFailure())
            return;
        for (const RZPDFImprintPtr &o : document->pageAtIndex(0)->imprints())
            if (std::find(before.begin(), before.end(), o) == before.end())
                made[m.what] = o;
        ASSERT_TRUE(made[m.what]) << m.what;
    }
    for (int turn : {90, 180, 270}) {
        ASSERT_TRUE(choose(window, QStringLiteral("rotateRight:")));
        showObjectsArea();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " turned " + std::to_string(turn));
            ASSERT_TRUE(choose(window, QStringLiteral("toolEdit:"), 1000));
            click(shown(QPointF(150, 420)));
            ASSERT_TRUE(view->selection().selection().empty());
            click(shown(c.inside));
            EXPECT_EQ(view->selection().selection(), RZPDFImprintList{made[c.what]});
        }
        // Another program's note kept upright is hit where it is drawn, just
        // inside the corner of its rectangle the page still shows.
        SCOPED_TRACE("upright note turned " + std::to_string(turn));
        RZPDFImprintPtr kept;
        for (const RZPDFImprintPtr &o : document->pageAtIndex(0)->imprints())
            if (std::dynamic_pointer_cast<RZPDFAnnotationText>(o)
                && !o->pdfImprint()->dictionary().contains(RZPDFImprint::ControlPointsKey))
                kept = o;
        ASSERT_TRUE(kept);
        click(shown(QPointF(150, 420)));
        click(shown(QPointF(240, 430)) + QPointF(4, -4));
        EXPECT_EQ(view->selection().selection(), RZPDFImprintList{kept});
    }
}

TEST_F(SeenIsSavedScreenTest, OnATurnedPageAnObjectIsMadeMovedAndScaledUnderThePointer)
{
    view->guides().setSnapToGuides(false);
    // Where each turn's rectangle is drawn, on the upright page: apart from
    // the others, which turn with the page.
    const std::pair<int, QRectF> turns[] = {
        {90, {300, 300, 90, 50}}, {180, {420, 300, 90, 50}}, {270, {300, 380, 90, 50}}};
    const auto near = [](const QRectF &a, const QRectF &b) {
        return std::abs(a.left() - b.left()) <= 2 && std::abs(a.top() - b.top()) <= 2
            && std::abs(a.right() - b.right()) <= 2 && std::abs(a.bottom() - b.bottom()) <= 2;
    };
    const auto text = [](const QRectF &r) {
        return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    for (const auto &[turn, upright] : turns) {
        SCOPED_TRACE(turn);
        ASSERT_TRUE(choose(window, QStringLiteral("rotateRight:")));
        ASSERT_EQ(document->pageAtIndex(0)->pdfPage()->rotationAngle(), turn);
        showObjectsArea();
        // Drawn from one corner to the other as the page is shown.
        const QRectF drawn = QRectF(shown(upright.topLeft()), shown(upright.bottomRight())).normalized();
        const RZPDFImprintList before = document->pageAtIndex(0)->imprints();
        ASSERT_TRUE(choose(window, QStringLiteral("toolShapeItem:"), 100));
        drag(drawn.topLeft(), drawn.bottomRight());
        RZPDFImprintPtr made;
        for (const RZPDFImprintPtr &o : document->pageAtIndex(0)->imprints())
            if (std::find(before.begin(), before.end(), o) == before.end())
                made = o;
        ASSERT_TRUE(made);
        EXPECT_TRUE(near(made->bounds().normalized(), drawn)) << text(made->bounds().normalized());

        // Moved by its inside, then scaled by the handle at its corner.
        ASSERT_TRUE(choose(window, QStringLiteral("toolEdit:"), 1000));
        click(drawn.center());
        ASSERT_EQ(view->selection().selection(), RZPDFImprintList{made});
        const QPointF step(30, -20);
        drag(drawn.center(), drawn.center() + step);
        const QRectF moved = drawn.translated(step);
        EXPECT_TRUE(near(made->bounds().normalized(), moved)) << text(made->bounds().normalized());
        drag(moved.bottomRight(), moved.bottomRight() + QPointF(20, 10));
        EXPECT_TRUE(near(made->bounds().normalized(), moved.adjusted(0, 0, 20, 10)))
            << text(made->bounds().normalized());
        compareWithSaved(QStringLiteral("gestures-%1").arg(turn));
    }
}

} // namespace
