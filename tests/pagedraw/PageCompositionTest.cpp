// The page composition: zoomed sections, page cache, thumbnail or
// checkerboard; objects bottom-up with note windows last; the badge; the
// page-open script.
#include "PageDrawTestSupport.h"

#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "render/RZPDFPageDrawer.h"
#include "render/RZPDFPageExtraVars.h"
#include "render/RZPDFScriptRunner.h"
#include "support/RawPdfBuilder.h"
#include "view/RZPDFDocDisplay.h"
#include "view/ViewTestSupport.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

using namespace pagedrawtest;

namespace {

// Checks what the page drawer puts on a canvas, and in which order, by drawing into a bitmap and
// then reading single pixels or a log of names. Page state is first planted in RZPDFPageExtraVars
// or inserted as objects, and then an RZPDFPageDrawer made for the page draws it. The page cache
// and the zoomed section are plain colours, so one pixel tells which layer won. Recording objects,
// note windows and a fake script runner write down their calls in the order they come.
const QColor cacheColor(0, 200, 0);
const QColor sectionColor(0, 0, 220);

// The pixel of a page point in a bitmap of the whole page at `scale`.
QColor pixelAt(const QImage &image, const QPointF &point, double scale)
{
    // Page points count up from the bottom and image rows down from the top. In a 792 pixel high
    // image at scale 1, point (50, 50) is column 50, row 791 - 50 = 741.
    return image.pixelColor(int(point.x() * scale), image.height() - 1 - int(point.y() * scale));
}

// A note window that records when it is drawn.
class RecordingPopup : public RZPDFAnnotationPopup {
public:
    RecordingPopup(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}
    // Paints nothing; the order of names in the log is the order of drawing.
    void drawIn(RZCanvas &, QObject *) override { m_log->append(m_name); }

private:
    QString m_name;
    // Not owned, so the log has to outlive the note window.
    QStringList *m_log;
};

// Answers the permission question with a fixed value and collects the code it is told to run
// without running it.
class FakeScriptRunner : public RZPDFScriptRunner {
public:
    bool allow = true;
    QStringList scripts;
    bool userAllowsScripts(RZPDFDocument *) override { return allow; }
    void executeJavaScript(QWidget *, const QString &code) override { scripts.append(code); }
};

} // namespace

TEST(PageComposition, ZoomedSectionsAndThePageCacheShareTheDirtyRect)
{
    // An empty rect stands for drawing without a dirty rectangle. The flag is the expected answer
    // of drawZoomedWithRect: whether the page cache still has to be drawn after the sections.
    struct Case {
        const char *name;
        std::optional<QRectF> rect;
        bool more;
        std::vector<std::pair<QPointF, QColor>> samples;
    };
    // drawOnScreen starts from a magenta bitmap, so this colour means that no layer touched the
    // pixel.
    const QColor nothing(Qt::magenta);
    // The section covers (100, 100, 200, 300).
    const std::vector<Case> cases = {
        // A rect wholly inside the section: the section clipped to it, and
        // the cache only outside the section (so not over it).
        {"rect inside section", QRectF(150, 150, 50, 50), true,
         {{QPointF(175, 175), sectionColor}, {QPointF(120, 120), nothing}}},
        // The section wholly inside the rect stops the page cache.
        {"section inside rect", QRectF(0, 0, 612, 792), false,
         {{QPointF(200, 200), sectionColor}, {QPointF(50, 50), nothing}, {QPointF(500, 700), nothing}}},
        // Overlapping: the section's part, then the cache around it.
        {"overlap", QRectF(50, 50, 200, 200), true,
         {{QPointF(150, 150), sectionColor}, {QPointF(60, 60), cacheColor}, {QPointF(400, 400), nothing}}},
        // No rect: the whole section and the cache under the exclusion.
        {"no rect", std::nullopt, true,
         {{QPointF(150, 350), sectionColor}, {QPointF(50, 50), cacheColor}, {QPointF(500, 700), cacheColor}}},
    };
    auto document = openDocument(pagesWithContent(1));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    // One pixel per page point, so at scale 1 the cache covers the whole page.
    RZPDFPageExtraVars::of(*page).setPageCache(solid(QSize(612, 792), cacheColor));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RZPDFPageDrawer drawer(*page);
        // Planted anew for each case, because the end of the loop clears it.
        RZPDFPageExtraVars::of(*page).zoomedAreas = {
            {QRectF(100, 100, 200, 300), solid(QSize(200, 300), sectionColor)}};
        bool more = false;
        QImage image = drawOnScreen(*page, 1, [&](RZCanvas &canvas) {
            // Saving and restoring keeps whatever the call does to the painter's state, such as
            // its clip, from outlasting it.
            canvas.painter().save();
            // A missing rect is passed here as a null QRectF, but as a null pointer to
            // drawUncachedIn below. This first drawing serves only for the return value; its image
            // is replaced.
            more = drawer.drawZoomedWithRect(canvas, c.rect ? *c.rect : QRectF(), 1.0);
            canvas.painter().restore();
        });
        EXPECT_EQ(more, c.more);
        image = drawOnScreen(*page, 1, [&](RZCanvas &canvas) {
            drawer.drawUncachedIn(canvas, nullptr, nullptr, nullptr, 1, c.rect ? &*c.rect : nullptr, 1.0);
        });
        // In the overlap case the rect spans 50 to 250 both ways and the section starts at 100. So
        // (150, 150) lies in both and shows the section, (60, 60) lies only in the rect and shows
        // the cache, and (400, 400) lies outside the rect and stays magenta.
        for (const auto &[point, color] : c.samples)
            EXPECT_EQ(pixelAt(image, point, 1), color) << point.x() << "," << point.y();
        drawer.clearAllZoomedAreas();
        EXPECT_TRUE(RZPDFPageExtraVars::of(*page).zoomedAreas.empty());
    }
}

TEST(PageComposition, CheckerboardSquaresAreTwelveScreenPointsAtAnyScale)
{
    // The tile is in page points and holds two squares a side. At scale 2, 12 points are 24
    // pixels, or two squares of 12; at 0.5 it takes 48 points to cover the same 24 pixels.
    EXPECT_DOUBLE_EQ(RZPDFPageDrawer::checkerboardTile(2), 12);
    EXPECT_DOUBLE_EQ(RZPDFPageDrawer::checkerboardTile(0.5), 48);
    // No window: no page cache comes, and without a thumbnail the page
    // shows the checkerboard.
    auto document = openDocument(pagesWithContent(1));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    // The same pixel positions are checked at every scale, which works only because the squares do
    // not grow with the zoom.
    for (float scale : {2.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(scale);
        const QImage image = drawOnScreen(*page, scale, [&](RZCanvas &canvas) {
            RZPDFPageDrawer(*page).drawUncachedIn(canvas, nullptr, nullptr, nullptr, scale, nullptr, 1.0);
        });
        const int bottom = image.height() - 1;
        // Takes the height from the bottom row, as the pattern starts at the page's lower left
        // corner.
        const auto grey = [&](int x, int yUp) { return qGray(image.pixel(x, bottom - yUp)); };
        // From the page's lower left: white, with the upper-left and
        // lower-right squares of each tile at 253.
        EXPECT_EQ(grey(6, 6), 255);
        EXPECT_EQ(grey(6, 18), 253);
        EXPECT_EQ(grey(18, 6), 253);
        EXPECT_EQ(grey(18, 18), 255);
        // Pixel 30 is in the third square of the row, the first of the next tile, so the pattern
        // repeats after 24 pixels.
        EXPECT_EQ(grey(30, 6), 255);
        // Square edges every 12 pixels along a row.
        for (int x = 1; x < 120; ++x)
            EXPECT_EQ(grey(x, 3) != grey(x - 1, 3), x % 12 == 0) << x;
    }
    EXPECT_TRUE(RZPDFPageExtraVars::of(*page).pageCache().isNull());
}

TEST(PageComposition, ObjectsBottomUpWithNoteWindowsLastAndOnlyWithText)
{
    // Three annotations to be parents: a square with text, one without, a
    // caret with text.
    const QByteArray pdf = pageWithEntries([](ledrintest::RawPdfBuilder &b) {
        const int withText = b.add("<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /Contents (Note) >>");
        const int empty = b.add("<< /Type /Annot /Subtype /Square /Rect [70 10 120 60] /Contents () >>");
        const int caret = b.add("<< /Type /Annot /Subtype /Caret /Rect [130 10 140 20] /Contents (Caret) >>");
        // The order in this array fixes the order of the page's objects, and so which parent each
        // index below means.
        return "/Annots [" + QByteArray::number(withText) + " 0 R " + QByteArray::number(empty) + " 0 R "
            + QByteArray::number(caret) + " 0 R]";
    });
    auto document = openDocument(pdf);
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const RZPDFImprintList parents = page->imprints();
    // The parents are picked by index below, so the test stops if the page did not yield all three
    // annotations.
    ASSERT_EQ(parents.size(), 3u);

    QStringList log;
    const auto object = [&](const char *name, const QRectF &bounds) {
        return std::make_shared<RecordingImprint>(QString::fromLatin1(name), &log, bounds);
    };
    const auto popup = [&](const char *name, const RZPDFImprintPtr &parent) {
        auto p = std::make_shared<RecordingPopup>(QString::fromLatin1(name), &log);
        // A square from (200, 200) to (300, 300), inside the dirty rectangle, so no note window is
        // left out because of its place.
        p->setControlPointsNoSideEffects({{200, 200}, {200, 300}, {300, 300}, {300, 200}});
        // Casting a null parent gives null again, which is how the note of nobody gets no parent.
        p->setParent(std::dynamic_pointer_cast<RZPDFAnnotation>(parent));
        return p;
    };
    const auto proxy = std::make_shared<RecordingProxy>(QStringLiteral("Im0"), &log, QRectF(10, 10, 50, 50));
    // Going in at index 0 moves the three annotations up to 1, 2 and 3, so the next object goes in
    // at 4. The parents were fetched earlier and are not affected.
    ASSERT_TRUE(page->insertImprint(object("bottom", QRectF(10, 100, 50, 50)), 0));
    ASSERT_TRUE(page->insertImprint(popup("note of square", parents[0]), 4));
    ASSERT_TRUE(page->insertImprint(proxy, 5));
    ASSERT_TRUE(page->insertImprint(object("top", QRectF(100, 100, 50, 50)), 6));
    ASSERT_TRUE(page->insertImprint(popup("note of empty square", parents[1]), 7));
    ASSERT_TRUE(page->insertImprint(popup("note of caret", parents[2]), 8));
    ASSERT_TRUE(page->insertImprint(popup("note of nobody", nullptr), 9));
    ASSERT_TRUE(page->insertImprint(object("far away", QRectF(500, 700, 50, 50)), 10));

    // Ends at 400 both ways, which leaves out only the object at (500, 700).
    const QRectF dirty(0, 0, 400, 400);
    drawOnScreen(*page, 1, [&](RZCanvas &canvas) {
        RZPDFPageDrawer(*page).drawImprintsInView(canvas, nullptr, nullptr, nullptr, 1, &dirty, 1.0);
    });
    // The square's note was inserted below the top object and still comes after it. The notes
    // missing here belong to a parent with empty text, to a caret and to nobody.
    EXPECT_EQ(log, (QStringList{"bottom", "top", "note of square"}));
    // The proxy lies inside the dirty rectangle, so it is not its place that keeps it from being
    // drawn in this pass.
    EXPECT_EQ(proxy->draws(), 0);

    // Printing skips nothing for the dirty rectangle.
    log.clear();
    // Neither filled nor given a page transform, because only the log is read for this drawing.
    QImage paper(612, 792, QImage::Format_RGB32);
    QPainter painter(&paper);
    RZCanvas print(painter, RZCanvas::Target::Print);
    RZPDFPageDrawer(*page).drawImprintsInView(print, nullptr, nullptr, nullptr, 1, &dirty, 1.0);
    // The same dirty rectangle is passed as before, yet the far object now appears; the rules for
    // note windows stay the same.
    EXPECT_EQ(log, (QStringList{"bottom", "top", "far away", "note of square"}));
}

TEST(PageComposition, ADoubledTextObjectIsABlueBoxAtTheOffsetAndItselfInPlace)
{
    auto document = openDocument(pagesWithContent(1));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    QStringList log;
    auto text = std::make_shared<RecordingImprint>(QStringLiteral("text"), &log, QRectF(100, 100, 100, 50));
    text->setKind(RZPDFImprint::Kind::Text);
    ASSERT_TRUE(page->insertImprint(text, 0));
    const RZPDFImprintList doubled{text};
    // Moves the second appearance clear of the first: the text's middle at (150, 125) lands at
    // (350, 425).
    const QTransform offset = QTransform::fromTranslate(200, 300);
    const QImage image = drawOnScreen(*page, 1, [&](RZCanvas &canvas) {
        // The box's colour is judged against white, so the magenta start colour has to be covered
        // first.
        canvas.painter().fillRect(QRectF(0, 0, 612, 792), Qt::white);
        RZPDFPageDrawer(*page).drawImprintsInView(canvas, nullptr, &doubled, &offset, 1, nullptr, 1.0);
    });
    // One entry only: the object draws itself in place, while the copy at the offset is made
    // without calling it.
    EXPECT_EQ(log, QStringList{"text"});
    const QColor ghost = pixelAt(image, QPointF(350, 425), 1);
    EXPECT_GT(ghost.blue(), 250);
    EXPECT_LT(ghost.red(), 220);
    // Equal red and green, both reduced, with blue almost full: a blue tint over the white paper.
    EXPECT_EQ(ghost.red(), ghost.green());
    EXPECT_EQ(pixelAt(image, QPointF(150, 125), 1), QColor(Qt::red));
}

TEST(PageComposition, PrintingDrawsContentUnlessOnlyObjectsAreAsked)
{
    auto document = openDocument(pagesWithContent(1));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    for (bool objectsOnly : {false, true}) {
        SCOPED_TRACE(objectsOnly);
        QImage paper(612, 792, QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        // Maps the page's area onto paper of the same size, one pixel per point, with the page's
        // bottom at the bottom row as pixelAt expects.
        painter.setTransform(RZCanvas::transformForArea(QRectF(0, 0, 612, 792), QSizeF(612, 792)));
        RZCanvas print(painter, RZCanvas::Target::Print);
        RZDrawingOptions options;
        options.imprintsOnly = objectsOnly;
        print.setOptions(options);
        RZPDFPageDrawer(*page).drawUncachedIn(print, nullptr, nullptr, nullptr, 1, nullptr, 1.0);
        // Painting ends before the paper is read, so everything drawn has reached the image.
        painter.end();
        // The content's blue box.
        const QColor inBox = pixelAt(paper, QPointF(250, 300), 1);
        // Bare white paper has equal blue and red, so the left side is false when the content was
        // left out.
        EXPECT_EQ(inBox.blue() > inBox.red() + 50, !objectsOnly);
    }
}

TEST(PageComposition, BadgeSaysPageAndCountInTheDocumentViewAndPageElsewhere)
{
    // The index counts from zero and the text from one, so index 2 reads as 3.
    EXPECT_EQ(RZPDFPageDrawer::pageNumberText(true, 2, 10), QStringLiteral("3 / 10"));
    EXPECT_EQ(RZPDFPageDrawer::pageNumberText(false, 2, 10), QStringLiteral("3"));

    viewtest::resetViewPreferences();
    viewtest::ViewWindow w(pagesWithContent(10));
    RZPDFDocDisplay *view = w.view();
    const RZPDFPagePtr page = w.document()->pageAtIndex(2);
    // The badge keeps its screen size: 60 or 30 points wide, 14 high, at the
    // lower right.
    for (float scale : {2.0f, 0.5f}) {
        // A null widget stands for drawing outside the document view.
        for (QWidget *in : std::initializer_list<QWidget *>{view, nullptr}) {
            SCOPED_TRACE(scale);
            SCOPED_TRACE(in ? "document view" : "elsewhere");
            const QImage image = drawOnScreen(*page, scale, [&](RZCanvas &canvas) {
                canvas.painter().fillRect(QRectF(0, 0, 612, 792), Qt::white);
                RZPDFPageDrawer(*page).drawPageNumberIn(canvas, in, scale, 2, 10);
            });
            const int right = image.width() - 1, bottom = image.height() - 1;
            const QColor inBoth = image.pixelColor(right - 2, bottom - 2);
            // 45 pixels from the right edge is inside a badge 60 wide but beyond one 30 wide.
            // Likewise 2 pixels up is inside the height of 14 and 16 is above it. The offsets are
            // the same for both scales, which is what shows that the badge does not zoom.
            const QColor wideOnly = image.pixelColor(right - 45, bottom - 2);
            const QColor above = image.pixelColor(right - 2, bottom - 16);
            EXPECT_NE(inBoth, QColor(Qt::white));
            EXPECT_EQ(above, QColor(Qt::white));
            if (in) {
                // The document view's badge is tinted blue, while elsewhere it is a neutral grey
                // with equal red and blue.
                EXPECT_GT(inBoth.blue(), inBoth.red() + 20);
                EXPECT_NE(wideOnly, QColor(Qt::white));
            } else {
                EXPECT_EQ(inBoth.red(), inBoth.blue());
                EXPECT_EQ(wideOnly, QColor(Qt::white));
            }
        }
    }
}

TEST(PageComposition, PageOpenScriptRunsOnceInTheDocumentViewOnlyWhenAllowed)
{
    const QByteArray pdf = pageWithEntries([](ledrintest::RawPdfBuilder &) {
        // The script is a PDF string, so its inner parentheses are escaped; the runner receives it
        // as pageOpened().
        return QByteArray("/AA << /O << /S /JavaScript /JS (pageOpened\\(\\)) >> >>");
    });
    struct Case {
        const char *name;
        bool preference;
        bool userAllows;
        bool inDocumentView;
        int runs;
    };
    const Case cases[] = {
        {"allowed", true, true, true, 1},
        {"preference off", false, true, true, 0},
        {"user refuses", true, false, true, 0},
        {"thumbnail view", true, true, false, 0},
    };
    FakeScriptRunner runner;
    RZPDFScriptRunner::install(&runner);
    viewtest::resetViewPreferences();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set on the shared preferences manager, so it outlives the case and is switched on again
        // at the end of the test.
        KWPreferencesManager::sharedManager()->setEnableJavascript(c.preference);
        runner.allow = c.userAllows;
        runner.scripts.clear();
        // The document view draws the page itself as well; a thumbnail view
        // draws a document shown in no window.
        std::unique_ptr<viewtest::ViewWindow> window;
        std::unique_ptr<RZPDFDocument> alone;
        QWidget thumbnails;
        QWidget *view = &thumbnails;
        RZPDFDocument *document = nullptr;
        if (c.inDocumentView) {
            window = std::make_unique<viewtest::ViewWindow>(pdf);
            view = window->view();
            document = window->document();
        } else {
            alone = openDocument(pdf);
            document = alone.get();
        }
        const RZPDFPagePtr page = document->pageAtIndex(0);
        // Three draws of the same page, so a script started by each draw would be counted three
        // times.
        for (int i = 0; i < 3; ++i) {
            // Runs anything already queued, by the window's own painting for example, before the
            // count is taken. Otherwise such a run could be mistaken for one made during the draw.
            QApplication::processEvents();
            const int before = int(runner.scripts.size());
            drawOnScreen(*page, 1, [&](RZCanvas &canvas) {
                const QRectF all(0, 0, 612, 792);
                RZPDFPageDrawer(*page).drawIn(canvas, view, false, 1, &all, 1.0);
            });
            // Never during a draw: on a later turn of the main loop.
            EXPECT_EQ(runner.scripts.size(), before);
            // Gives a script queued by this draw its turn of the event loop.
            QApplication::processEvents();
        }
        EXPECT_EQ(runner.scripts.size(), c.runs);
        if (c.runs) {
            EXPECT_EQ(runner.scripts.front(), QStringLiteral("pageOpened()"));
        }
        // In the document view the page is marked as done even when the preference or the user
        // kept the script from running. Drawing elsewhere leaves the mark unset.
        EXPECT_EQ(page->pdfPage()->jsOpenPageActionWasPerformed(), c.inDocumentView);
    }
    // The runner is a local object, so it has to be uninstalled before it goes out of scope and
    // leaves a dangling pointer.
    RZPDFScriptRunner::install(nullptr);
    KWPreferencesManager::sharedManager()->setEnableJavascript(true);
}
