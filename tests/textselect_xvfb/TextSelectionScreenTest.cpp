// Selecting the text of pages made elsewhere, in a real document window, as
// a user does it: drags, double and triple clicks, Shift and Alt, on a
// two-column page, a rotated page and invisible text over a picture; the
// selection drawn at two zooms; copying as plain text and RTF; markup made
// from the selection as one undo step and read by other programs; links made
// from the addresses of the text, once; a word looked up in the dictionary
// from the context menu and the Edit menu, with the dictionary programs or
// dictd's databases read directly when no dictionary server runs.
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "editing/RZDictionaryLookup.h"
#include "editing/RZPDFDocDisplayTextMarkup.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFTextPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationMarkup.h"
#include "platform/ActionInfo.h"
#include "platform/UserDefaults.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "support/DictdDatabaseBuilder.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "foundation/KWPreferencesManager.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextMouse.h"
#include "view/RZPDFDocDisplayTextSelection.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPolygonF>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <optional>

namespace {

using windowtest::choose;
using Builder = ledrintest::PdfFixtureBuilder;
using CharRange = RZPDFDocDisplayTextSelection::CharRange;

// A line drawn as a word processor exports it: kerned pieces in one TJ array.
QByteArray kernedLine(const QByteArray &pieces, double x, double y, double size = 12, int renderMode = 0)
{
    return "BT /F1 " + QByteArray::number(size) + " Tf " + QByteArray::number(renderMode) + " Tr 1 0 0 1 "
        + QByteArray::number(x) + " " + QByteArray::number(y) + " Tm [" + pieces + "] TJ ET\n";
}

// Two columns of three lines each, the right column beside the left.
QByteArray twoColumnContent()
{
    return kernedLine("(Left col)-12(umn one)", 72, 700) + kernedLine("(Left column )8(two)", 72, 684)
        + kernedLine("(Left column three)", 72, 668) + kernedLine("(Right col)-10(umn one)", 340, 700)
        + kernedLine("(Right column two)", 340, 684) + kernedLine("(Right column three)", 340, 668);
}

// A grey picture with the same words over it in invisible text, as a
// recognised scan has.
QByteArray invisibleOverPicture()
{
    QByteArray grey(16, char(0xC0));
    return "q 300 0 0 60 72 640 cm BI /W 4 /H 4 /CS /G /BPC 8 ID " + grey + " EI Q\n"
        + kernedLine("(Scanned words hidden here)", 80, 660, 14, 3);
}

struct Session : windowtest::ScreenSession {
    RZPDFDocDisplayTextSelection &text() const { return RZPDFDocDisplayTextSelection::of(*view); }
    RZPDFPage::EnginePage engine(int page) const
    {
        RZPDFPage::EnginePage e = document->pageAtIndex(page)->pdfPage();
        e->prepareForSelection();
        return e;
    }
    QString pageString(int page) const { return engine(page)->pageString(); }
    int indexOf(const QString &needle, int page = 0) const
    {
        const int at = int(pageString(page).indexOf(needle));
        EXPECT_GE(at, 0) << needle.toStdString();
        return at;
    }
    // The widget point of a page point.
    QPoint at(const QPointF &pagePoint, int page = 0) const
    {
        const QPointF inView = RZPDFViewGeometry::pageToView(pagePoint, view->viewRectForPageNo(page));
        return view->geometry().viewToWidget(inView).toPoint();
    }
    // The centre of a character's box, in page space; `dx` moves it along
    // the box as a fraction of its width.
    QPointF charPoint(int page, int index, double dx = 0) const
    {
        const QRectF box = engine(page)->characterBounds(index);
        const QPointF centre = box.center() + QPointF(dx * box.width(), 0);
        return RZPDFViewGeometry::engineToPageTransform(*document->pageAtIndex(page)).map(centre);
    }
    QPoint charAt(int page, int index, double dx = 0) const { return at(charPoint(page, index, dx), page); }

    void press(const QPoint &p, Qt::KeyboardModifiers modifiers = {}) const
    {
        QTest::mousePress(view, Qt::LeftButton, modifiers, p);
    }
    void drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers = {}) const
    {
        QTest::mousePress(view, Qt::LeftButton, modifiers, from);
        dragPressed(from, to, modifiers);
    }
    // A double click whose second press is held and dragged.
    void doubleClickDrag(const QPoint &from, const QPoint &to) const
    {
        windowtest::clicks(view, from, 2, {}, true);
        dragPressed(from, to);
    }
    // Moves with the button held, then the release.
    void dragPressed(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers = {}) const
    {
        for (int i = 1; i <= 4; ++i) {
            const QPoint p = from + (to - from) * (i / 5.0);
            QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, modifiers);
            QApplication::sendEvent(view, &move);
        }
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, to);
        QApplication::processEvents();
    }
    void clicks(const QPoint &p, int count, Qt::KeyboardModifiers modifiers = {}) const
    {
        windowtest::clicks(view, p, count, modifiers);
    }
    void click(const QPoint &p, Qt::KeyboardModifiers modifiers = {}) const { clicks(p, 1, modifiers); }
    // The pointer's shape after it moves there with these keys held.
    Qt::CursorShape cursorAt(const QPoint &p, Qt::KeyboardModifiers modifiers = {}) const
    {
        QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(view, &move);
        return view->cursor().shape();
    }
    // The selected characters as (first page, first char, last page, last char).
    std::tuple<int, int, int, int> selection() const
    {
        return {view->selection().textRange().startPage, view->selection().textRange().startChar,
                view->selection().textRange().endPage, view->selection().textRange().endChar};
    }
    QString selectedText() const { return text().selectedText().string; }
    // The document as it would be saved, checked by qpdf when it is there.
    QByteArray checkedData() const
    {
        const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
        if (!saved)
            return {};
        bool available = false;
        QString report;
        const bool checked = Builder::qpdfCheck(*saved, {}, &available, &report);
        EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
        EXPECT_TRUE(checked) << report.toStdString();
        return *saved;
    }
    // Every object of the file, one a line, as mutool lists them.
    static QByteArray objectsShownByMutool(const QByteArray &pdf, bool *available)
    {
        return Builder::toolOutput(QStringLiteral("mutool"),
                                   {QStringLiteral("show"), QStringLiteral("{}"), QStringLiteral("grep")}, pdf,
                                   available);
    }
};

struct TextSelectionScreenTest : windowtest::WithApplication {
    Session openSession(const QByteArray &pdf, bool continuous = false)
    {
        KWPreferencesManager::sharedManager()->setContinuousScrolling(continuous);
        Session s;
        s.path = windowtest::writeFile(pdf, QStringLiteral("Text.pdf"));
        s.document = open(s.path);
        if (!s.document)
            return s;
        s.view = placedView(s.document);
        s.window = windowOf(s.document);
        if (!s.view || !s.window)
            return s;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(s.window, ledrintest::hangBoundMs));
        s.window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(s.window, ledrintest::hangBoundMs));
        s.view->zooming().setZoom(1);
        EXPECT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
        return s;
    }
    void showTop(const Session &s, int page = 0, const QRectF &area = QRectF(60, 560, 480, 180)) const
    {
        const QRectF shown = RZPDFViewGeometry::pageToView(area, s.view->viewRectForPageNo(page));
        s.view->scrollRectToVisible(shown);
        QApplication::processEvents();
        EXPECT_TRUE(s.view->visibleRect().contains(shown));
    }
};

// Stands in for the desktop's opening of addresses.
class UrlSpy : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

QByteArray twoColumnPdf()
{
    Builder b;
    b.addPage({QSizeF(612, 792), twoColumnContent(), 0, {}});
    return b.data();
}

TEST_F(TextSelectionScreenTest, GesturesSelectTheCharactersUnderThem)
{
    Session s = openSession(twoColumnPdf());
    ASSERT_TRUE(s.view);
    showTop(s);
    const QString page = s.pageString(0);
    // The engine reads the left column before the right one.
    ASSERT_LT(page.indexOf(QLatin1String("Left column three")), page.indexOf(QLatin1String("Right column one")));
    const int one = s.indexOf(QStringLiteral("Left column one"));
    const int two = s.indexOf(QStringLiteral("Left column two"));
    const int three = s.indexOf(QStringLiteral("Left column three"));
    const int right = s.indexOf(QStringLiteral("Right column two"));

    struct Case {
        const char *name;
        std::function<void()> gesture;
        QString expected;
    };
    const Case cases[] = {
        // From the left edge of "c" in line one to the left edge of "t" in line two.
        {"drag down the column", [&] { s.drag(s.charAt(0, one + 5, -0.3), s.charAt(0, two + 12, -0.3)); },
         QStringLiteral("column one\nLeft column ")},
        {"drag backwards", [&] { s.drag(s.charAt(0, two + 12, -0.3), s.charAt(0, one + 5, -0.3)); },
         QStringLiteral("column one\nLeft column ")},
        // The last character of a line, or of a column's line beside the
        // other column, is taken past its middle or beyond the line's end.
        {"drag past the end of a line",
         [&] { s.drag(s.charAt(0, one + 5, -0.3), s.at(s.charPoint(0, one + 14) + QPointF(12, 0))); },
         QStringLiteral("column one")},
        {"drag onto the right half of the last character",
         [&] { s.drag(s.charAt(0, two + 12, -0.3), s.charAt(0, two + 14, 0.3)); }, QStringLiteral("two")},
        {"drag back from past the end of a line",
         [&] { s.drag(s.at(s.charPoint(0, three + 16) + QPointF(12, 0)), s.charAt(0, three + 12, -0.3)); },
         QStringLiteral("three")},
        {"double click takes the word", [&] { s.clicks(s.charAt(0, two + 7), 2); }, QStringLiteral("column")},
        {"triple click takes the line", [&] { s.clicks(s.charAt(0, three + 2), 3); },
         QStringLiteral("Left column three")},
        {"drag after a double click goes by words",
         [&] { s.doubleClickDrag(s.charAt(0, one + 7), s.charAt(0, two + 2)); },
         QStringLiteral("column one\nLeft")},
        {"Shift-click after the end moves the end",
         [&] {
             s.clicks(s.charAt(0, one + 7), 2);
             s.click(s.charAt(0, three + 1), Qt::ShiftModifier);
         },
         QStringLiteral("column one\nLeft column two\nLeft")},
        {"Shift-click before the start moves the start",
         [&] {
             s.clicks(s.charAt(0, two + 7), 2);
             s.click(s.charAt(0, one + 5), Qt::ShiftModifier);
         },
         QStringLiteral("column one\nLeft column")},
        {"Alt-drag takes a rectangle of the right column",
         [&] {
             const QPointF a = s.charPoint(0, right, -0.6), b = s.charPoint(0, right + 15) + QPointF(60, 0);
             s.drag(s.at(a + QPointF(0, 20)), s.at(b - QPointF(0, 20)), Qt::AltModifier);
         },
         QStringLiteral("Right column one\nRight column two\nRight column three")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.view->selection().selectNoneText();
        c.gesture();
        EXPECT_EQ(s.selectedText(), c.expected);
    }

    // The same word clicked again leaves the selection as it is.
    s.clicks(s.charAt(0, two + 7), 2);
    const auto before = s.selection();
    s.clicks(s.charAt(0, two + 8), 2);
    EXPECT_EQ(s.selection(), before);
    // A plain click on text removes the selection.
    s.click(s.charAt(0, three + 3));
    EXPECT_EQ(s.selection(), std::make_tuple(-1, -1, -1, -1));
}

TEST_F(TextSelectionScreenTest, DragsCrossPagesInContinuousScrolling)
{
    Builder b;
    b.addPage({QSizeF(300, 200), kernedLine("(First page words)", 40, 40), 0, {}});
    b.addPage({QSizeF(300, 200), kernedLine("(Second page words)", 40, 150), 0, {}});
    Session s = openSession(b.data(), true);
    ASSERT_TRUE(s.view);
    const QPointF top = RZPDFViewGeometry::pageToView(QPointF(40, 40), s.view->viewRectForPageNo(0));
    const QPointF bottom = RZPDFViewGeometry::pageToView(QPointF(200, 160), s.view->viewRectForPageNo(1));
    s.view->scrollRectToVisible(QRectF(top, bottom).normalized());
    QApplication::processEvents();
    const int words = s.indexOf(QStringLiteral("words"));
    const int page = s.indexOf(QStringLiteral("page"), 1);

    // Forwards by characters, then backwards by words.
    s.drag(s.charAt(0, words, -0.3), s.charAt(1, page + 2, -0.3));
    EXPECT_EQ(s.selection(), std::make_tuple(0, words, 1, page + 1));
    EXPECT_EQ(s.selectedText(), QStringLiteral("words\nSecond pa"));
    s.doubleClickDrag(s.charAt(1, page + 1), s.charAt(0, words - 3));
    EXPECT_EQ(s.selectedText(), QStringLiteral("page words\nSecond page"));
}

TEST_F(TextSelectionScreenTest, RotatedPagesAndInvisibleTextSelectLikeAnyOther)
{
    Builder b;
    b.addPage({QSizeF(612, 792), kernedLine("(Turned page words)", 100, 600), 90, {}});
    b.addPage({QSizeF(612, 792), invisibleOverPicture(), 0, {}});
    Session s = openSession(b.data());
    ASSERT_TRUE(s.view);

    // The rotated page shows its line upright or across: the gestures follow the glyphs.
    const int turned = s.indexOf(QStringLiteral("page"));
    const QPointF shown = s.charPoint(0, turned);
    showTop(s, 0, QRectF(shown - QPointF(60, 60), QSizeF(120, 120)));
    s.clicks(s.charAt(0, turned + 1), 2);
    EXPECT_EQ(s.selectedText(), QStringLiteral("page"));
    s.drag(s.charAt(0, turned - 7, -0.3), s.charAt(0, turned + 4, -0.3));
    EXPECT_EQ(s.selectedText(), QStringLiteral("Turned page"));
    // The highlighter finds the turned text too: a highlight, not a stroke.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolHighlightText:")));
    s.drag(s.charAt(0, turned - 7, -0.3), s.charAt(0, turned + 4, -0.3));
    const RZPDFImprintList marks = s.document->pageAtIndex(0)->imprints();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks.front()->kind(), RZPDFImprint::Kind::AnnotationMarkup);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));

    ASSERT_TRUE(choose(s.window, QStringLiteral("pageDown:")));
    ASSERT_EQ(s.view->startingPageInView(), 1);
    showTop(s, 1);
    const int hidden = s.indexOf(QStringLiteral("words hidden"), 1);
    s.drag(s.charAt(1, hidden, -0.3), s.charAt(1, hidden + 12, -0.3));
    EXPECT_EQ(s.selectedText(), QStringLiteral("words hidden"));
}

TEST_F(TextSelectionScreenTest, TheSelectionIsDrawnOverItsGlyphsAtEveryZoom)
{
    Session s = openSession(twoColumnPdf());
    ASSERT_TRUE(s.view);
    const int two = s.indexOf(QStringLiteral("Left column two"));
    for (const float zoom : {1.0f, 2.0f}) {
        SCOPED_TRACE(zoom);
        s.view->zooming().setZoom(zoom);
        showTop(s, 0, QRectF(60, 660, 200, 60));
        s.clicks(s.charAt(0, two + 7), 2);
        const QImage shot = s.view->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const auto tinted = [&](const QPoint &p) {
            const QColor c = shot.pixelColor(QPoint(int(p.x() * ratio), int(p.y() * ratio)));
            const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            return qGray(c.rgb()) < 235 || spread > 25;
        };
        // Between the letters of the selected word the paper is tinted;
        // beside the word it is not.
        const QRectF box = s.text().boundsForCharRange({two + 5, 6}, 0);
        const QPoint inside = s.at(QPointF(box.center().x(), box.top() + 1));
        const QPoint outside = s.at(QPointF(box.right() + 40, box.top() + 1));
        EXPECT_TRUE(tinted(inside));
        EXPECT_FALSE(tinted(outside));
    }
}

TEST_F(TextSelectionScreenTest, CopyJoinsLinesPagesAndColumns)
{
    Builder b;
    b.addPage({QSizeF(612, 792), twoColumnContent(), 0, {}});
    b.addPage({QSizeF(612, 792), kernedLine("(Second page text)", 72, 700), 0, {}});
    Session s = openSession(b.data());
    ASSERT_TRUE(s.view);
    showTop(s);

    // A rectangle over the first line of both columns: far apart, a tab.
    const int left = s.indexOf(QStringLiteral("Left column one"));
    const QPointF from = s.charPoint(0, left, -0.6) + QPointF(0, 6);
    const QPointF to = s.charPoint(0, s.indexOf(QStringLiteral("Right column one")) + 15, 0.6) - QPointF(0, 6);
    s.drag(s.at(from), s.at(to), Qt::AltModifier);
    ASSERT_TRUE(choose(s.window, QStringLiteral("copy:")));
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text(), QStringLiteral("Left column one\tRight column one"));
    const QByteArray rtf = mime->data(QStringLiteral("text/rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.left(40).toStdString();
    EXPECT_TRUE(rtf.contains("Right column one")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("Helvetica")) << rtf.toStdString();

    // Across pages: one line break between them.
    s.view->selection().selectNoneText();
    const int last = int(s.pageString(0).size()) - 3;
    s.view->selection().setTextRange({0, last, 1, 5});
    ASSERT_TRUE(choose(s.window, QStringLiteral("copy:")));
    EXPECT_EQ(QApplication::clipboard()->text(), s.pageString(0).mid(last) + QStringLiteral("\nSecond"));

    // Nothing selected: Copy is not the text selection's.
    s.view->selection().selectNoneText();
    EXPECT_FALSE(s.text().respondsTo(QStringLiteral("copy:")));
}

TEST_F(TextSelectionScreenTest, SelectionGeometryEdgeCases)
{
    Builder b;
    b.addPage({QSizeF(612, 792), twoColumnContent(), 0, {}});
    b.addPage({QSizeF(612, 792), "", 0, {}});
    Session s = openSession(b.data());
    ASSERT_TRUE(s.view);
    RZPDFDocDisplayTextSelection &text = s.text();

    text.setSelectionRange({5, 3}, 0);
    EXPECT_EQ(text.selectedCharRangeInPage(0), (CharRange{5, 3}));
    s.view->selection().setTextRange({0, 9, 0, 4});
    const CharRange backwards = text.selectedCharRangeInPage(0);
    s.view->selection().setTextRange({0, 4, 0, 9});
    EXPECT_EQ(text.selectedCharRangeInPage(0), backwards);
    s.view->selection().setTextRange({0, 7, 0, 7});
    EXPECT_FALSE(text.selectedCharRangeInPage(0).found());
    // A page without text selects nothing, whatever the indices say.
    s.view->selection().setTextRange({0, 3, 1, 4});
    EXPECT_FALSE(text.selectedCharRangeInPage(1).found());
    EXPECT_EQ(text.boundsForCharRange({100000, 2}, 0), QRectF(0, 0, -1, -1));

    // Quad points: four a line, upper corners first, around the glyphs.
    const int two = s.indexOf(QStringLiteral("Left column two"));
    const QList<QPointF> quads = text.engineQuadPointsForCharRange({two, 4}, 0);
    ASSERT_EQ(quads.size(), 4);
    const RZPDFPage::EnginePage engine = s.engine(0);
    QRectF glyphs;
    for (int i = two; i < two + 4; ++i)
        glyphs = glyphs.united(engine->characterBounds(i));
    EXPECT_EQ(QPolygonF(quads).boundingRect(), glyphs);
    EXPECT_GT(quads[0].y(), quads[2].y());

    // Bottoms 3 apart are one line, read left to right; more is two lines.
    EXPECT_TRUE(RZPDFDocDisplayTextSelection::approxEqualsLine(100.0f, 103.0f));
    EXPECT_FALSE(RZPDFDocDisplayTextSelection::approxEqualsLine(100.0f, 103.5f));
    EXPECT_TRUE(RZPDFDocDisplayTextSelection::sortsBefore(QRectF(10, 103, 20, 12), QRectF(50, 100, 20, 12)));
    EXPECT_TRUE(RZPDFDocDisplayTextSelection::sortsBefore(QRectF(50, 110, 20, 12), QRectF(10, 100, 20, 12)));
}

TEST_F(TextSelectionScreenTest, LookupFindsWordsLongerThanOneLetter)
{
    Builder b;
    b.addPage({QSizeF(300, 200), kernedLine("(Some words)", 40, 100), 0, {}});
    b.addPage({QSizeF(300, 200), kernedLine("(I see a cat)", 40, 100), 0, {}});
    Session s = openSession(b.data(), true);
    ASSERT_TRUE(s.view);
    RZPDFDocDisplayTextMouse &mouse = RZPDFDocDisplayTextMouse::of(*s.view);
    const auto viewPoint = [&](int page, int index) {
        return RZPDFViewGeometry::pageToView(s.charPoint(page, index), s.view->viewRectForPageNo(page));
    };
    const auto found = mouse.wordForLookupAt(viewPoint(1, 3));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->word, QStringLiteral("see"));
    // On the baseline the text was drawn on, below the page's top.
    const QPointF onPage = RZPDFViewGeometry::viewToPage(found->baselineOrigin, s.view->viewRectForPageNo(1));
    EXPECT_NEAR(onPage.y(), 100, 0.5);
    EXPECT_EQ(s.view->startingPageInView(), 0);
    EXPECT_EQ(mouse.granularity(), RZPDFDocDisplayTextMouse::Character);
    EXPECT_FALSE(mouse.wordForLookupAt(viewPoint(1, 0)));
    EXPECT_FALSE(mouse.wordForLookupAt(s.view->viewRectForPageNo(0).topLeft() - QPointF(30, 30)));
}

QAction *lookUpItemOf(QMenu *menu)
{
    for (QAction *item : menu->actions())
        if (platform::actionSelector(item) == QLatin1String("lookUpWord:"))
            return item;
    return nullptr;
}

// A StarDict dictionary of one word, as sdcv reads it: the words with the
// places of their definitions (big-endian), the definitions, and the book.
void writeStarDict(const QString &folder, const QByteArray &word, const QByteArray &definition)
{
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/dic")));
    QByteArray index = word + '\0';
    for (quint32 value : {quint32(0), quint32(definition.size())})
        for (int shift = 24; shift >= 0; shift -= 8)
            index += char((value >> shift) & 0xFF);
    const QByteArray book = "StarDict's dict ifo file\nversion=2.4.2\nbookname=Tiny Test\nwordcount=1\nidxfilesize="
                            + QByteArray::number(index.size()) + "\nsametypesequence=m\n";
    for (const auto &[name, data] : {std::pair{"tiny.idx", index}, {"tiny.dict", definition}, {"tiny.ifo", book}}) {
        QFile file(folder + QStringLiteral("/dic/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
}

TEST_F(TextSelectionScreenTest, LookUpShowsTheDefinitionsOfTheDesktopsDictionaries)
{
    // The real sdcv over a dictionary of one word ("some"), a dict of our
    // own that answers as dictd's client does (with WordNet's entry, with no
    // match, or reaching no server, as the test says), and a dictd database
    // of one word ("words") read without a server.
    const QString sdcv = QStandardPaths::findExecutable(QStringLiteral("sdcv"));
    ASSERT_FALSE(sdcv.isEmpty()) << "sdcv is needed";
    const QString programs = ledrintest::makeTempDir(QStringLiteral("dictionary"));
    const QString onlySdcv = ledrintest::makeTempDir(QStringLiteral("onlysdcv"));
    for (const QString &folder : {programs, onlySdcv})
        ASSERT_TRUE(QFile::link(sdcv, folder + QStringLiteral("/sdcv")));
    const QString dictArguments = programs + QStringLiteral("/arguments");
    QFile program(programs + QStringLiteral("/dict"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dictArguments.toUtf8() + "'\n"
                  "case \"$LEDRIN_TEST_DICT\" in\n"
                  "found) printf '1 definition found\\n\\nFrom WordNet (r) 3.0 (2006) [wn]:\\n\\n  words\\n"
                  "      n 1: the words that are spoken; \"I listened to his words very\\n"
                  "           carefully\" [syn: {words}, {speech}]\\n'; exit 0;;\n"
                  "server) echo 'Cannot connect to any servers (use -v to see why)' >&2; exit 41;;\n"
                  "*) echo \"No definitions found for \\\"$2\\\"\" >&2; exit 20;;\n"
                  "esac\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString dictionaries = ledrintest::makeTempDir(QStringLiteral("stardict"));
    const QString noStarDict = ledrintest::makeTempDir(QStringLiteral("nostardict"));
    writeStarDict(dictionaries, "some", "a certain number\nof things");
    ledrintest::DictdDatabase tinyDictd;
    tinyDictd.entries = {{"00-database-short", "00-database-short\n     Tiny Dictd Dictionary\n"},
                         {"words", "words\n    n 1: language that is spoken or written; \"he put his\n"
                                   "         thoughts into words\"\n"}};
    const QString databases = ledrintest::makeTempDir(QStringLiteral("dictd"));
    ASSERT_TRUE(tinyDictd.write(databases));
    const QString noDatabases = ledrintest::makeTempDir(QStringLiteral("nodictd"));
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    const QByteArray path = qgetenv("PATH"), home = qgetenv("HOME");
    const auto restore = qScopeGuard([path, home, &defaults] {
        qputenv("PATH", path);
        qputenv("HOME", home);
        qunsetenv("STARDICT_DATA_DIR");
        qunsetenv("LEDRIN_TEST_DICT");
        defaults.removeObject(RZDictionaryLookup::databaseFolderKey());
    });
    qputenv("PATH", programs.toUtf8());
    // sdcv reads the user's own dictionaries too: a home without any.
    qputenv("HOME", ledrintest::makeTempDir(QStringLiteral("home")).toUtf8());
    qputenv("STARDICT_DATA_DIR", dictionaries.toUtf8());
    qputenv("LEDRIN_TEST_DICT", "found");
    // Not the machine's own databases.
    defaults.setObject(RZDictionaryLookup::databaseFolderKey(), noDatabases);

    Builder b;
    b.addPage({QSizeF(300, 200), kernedLine("(Some words)", 40, 100), 0, {}});
    Session s = openSession(b.data());
    ASSERT_TRUE(s.view);
    const auto definition = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("lookUpWindow") && top->isVisible())
                return top->findChild<QTextBrowser *>(QStringLiteral("definitionText"))->toPlainText();
        return QString();
    };
    const auto lookUpAtPointer = [&] {
        QTest::mouseClick(s.view, Qt::RightButton, {}, s.charAt(0, 6));
        QMenu *menu = windowtest::shownPopup();
        QAction *item = menu ? lookUpItemOf(menu) : nullptr;
        if (!item || !item->isVisible() || !item->isEnabled())
            return false;
        EXPECT_EQ(item->text(), QStringLiteral("Look Up “words”"));
        QTest::mouseMove(menu, menu->actionGeometry(item).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        windowtest::closePopups();
        return true;
    };
    const auto shows = [&](const QString &text) {
        return ledrintest::waitUntil([&] { return definition() == text; });
    };

    // The page's context menu looks up the word under the pointer: sdcv
    // knows none, dict's entry reads as text, its wrapped lines joined.
    ASSERT_TRUE(lookUpAtPointer());
    EXPECT_TRUE(ledrintest::waitUntil([&] { return definition().contains(QLatin1String("speech")); }))
        << definition().toStdString();
    EXPECT_TRUE(definition().contains(QStringLiteral("n 1: the words that are spoken; \"I listened to his words very "
                                                      "carefully\" [syn: words, speech]")))
        << definition().toStdString();
    EXPECT_TRUE(definition().contains(QLatin1String("WordNet (r) 3.0 (2006)")));
    EXPECT_FALSE(definition().contains(QLatin1String("definition found")));
    QFile passed(dictArguments);
    ASSERT_TRUE(passed.open(QIODevice::ReadOnly));
    EXPECT_EQ(passed.readAll(), QByteArray("--\nwords\n"));

    // The Edit menu looks up the word selected: sdcv's definition, as text
    // with its dictionary's name, none of sdcv's own "-->" lines.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    windowtest::doubleClick(s.view, s.charAt(0, 1));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return s.view->selection().hasTextSelection(); }));
    QAction *editItem = windowtest::menuItem(s.window, QStringLiteral("lookUpWord:"));
    ASSERT_TRUE(editItem);
    ASSERT_TRUE(choose(s.window, QStringLiteral("lookUpWord:")));
    EXPECT_EQ(editItem->text(), QStringLiteral("Look Up “Some”"));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return definition().contains(QLatin1String("a certain number\nof things")); }))
        << definition().toStdString();
    EXPECT_TRUE(definition().startsWith(QLatin1String("some\n"))) << definition().toStdString();
    EXPECT_TRUE(definition().contains(QLatin1String("Tiny Test")));
    EXPECT_FALSE(definition().contains(QLatin1String("-->")));

    // A word no dictionary knows, whichever knows none: sdcv's, or the
    // dictd server when sdcv has no dictionary at all.
    const QString nothingFound = QStringLiteral("No definition of “words” was found.");
    qputenv("LEDRIN_TEST_DICT", "none");
    ASSERT_TRUE(lookUpAtPointer());
    EXPECT_TRUE(shows(nothingFound)) << definition().toStdString();
    qputenv("STARDICT_DATA_DIR", noStarDict.toUtf8());
    ASSERT_TRUE(lookUpAtPointer());
    EXPECT_TRUE(shows(nothingFound)) << definition().toStdString();

    // No dictd server runs: its databases are read directly, the same
    // entry as dict would show, with the database's name.
    qputenv("LEDRIN_TEST_DICT", "server");
    defaults.setObject(RZDictionaryLookup::databaseFolderKey(), databases);
    const QString fromDatabase = QStringLiteral("words\n    n 1: language that is spoken or written; \"he put his "
                                                "thoughts into words\"\nTiny Dictd Dictionary");
    ASSERT_TRUE(lookUpAtPointer());
    EXPECT_TRUE(shows(fromDatabase)) << definition().toStdString();
    // A word the databases do not hold is not found; nothing is missing.
    ASSERT_TRUE(choose(s.window, QStringLiteral("lookUpWord:")));
    EXPECT_TRUE(shows(QStringLiteral("No definition of “Some” was found."))) << definition().toStdString();
    // Nor is dict itself needed, nor sdcv: the databases are enough.
    for (const QString &programsLeft : {onlySdcv, ledrintest::makeTempDir(QStringLiteral("none"))}) {
        qputenv("PATH", programsLeft.toUtf8());
        ASSERT_TRUE(lookUpAtPointer());
        EXPECT_TRUE(shows(fromDatabase)) << definition().toStdString();
    }

    // No dictionary at all: sdcv has none, dict reaches no server and the
    // folder holds no database.
    qputenv("PATH", programs.toUtf8());
    defaults.setObject(RZDictionaryLookup::databaseFolderKey(), noDatabases);
    ASSERT_TRUE(lookUpAtPointer());
    EXPECT_TRUE(ledrintest::waitUntil(
        [&] { return definition().startsWith(QStringLiteral("No dictionary is installed, so “words” cannot be looked up.")); }))
        << definition().toStdString();
    EXPECT_TRUE(definition().contains(QLatin1String("is dictd running?")));

    // No dictionary program nor database: the items say so and do nothing.
    qputenv("PATH", ledrintest::makeTempDir(QStringLiteral("nothing")).toUtf8());
    EXPECT_FALSE(choose(s.window, QStringLiteral("lookUpWord:")));
    EXPECT_EQ(editItem->text(), QStringLiteral("Look Up “Some” (no dictionary program installed)"));
    QTest::mouseClick(s.view, Qt::RightButton, {}, s.charAt(0, 6));
    QMenu *menu = windowtest::shownPopup();
    ASSERT_TRUE(menu);
    QAction *item = lookUpItemOf(menu);
    ASSERT_TRUE(item && item->isVisible());
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(item->text(), QStringLiteral("Look Up “words” (no dictionary program installed)"));
    windowtest::closePopups();
    // Away from the text the context menu offers none.
    QTest::mouseClick(s.view, Qt::RightButton, {}, s.at(QPointF(250, 30)));
    menu = windowtest::shownPopup();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(lookUpItemOf(menu)->isVisible());
    windowtest::closePopups();
}

TEST(TextSelectionRules, ShiftMovesTheNearerEnd)
{
    using End = RZPDFDocDisplayTextMouse::End;
    struct Case {
        const char *name;
        int page;
        CharRange clicked;
        End expected;
    };
    // The selection runs from page 1 character 10 to page 1 character 20;
    // pages hold 100 characters.
    const Case cases[] = {
        {"before the start", 1, {5, 0}, End::Start},
        {"after the end", 1, {30, 0}, End::End},
        {"inside, nearer the start", 1, {12, 0}, End::Start},
        {"inside, nearer the end", 1, {19, 0}, End::End},
        {"a later page", 2, {0, 0}, End::End},
        {"an earlier page", 0, {90, 0}, End::Start},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RZPDFDocDisplayTextMouse::nearerEnd(c.page, c.clicked, 100, 1, 10, 1, 20), c.expected);
    }
    // A page without text does not divide by nothing.
    EXPECT_EQ(RZPDFDocDisplayTextMouse::nearerEnd(1, {0, 0}, 0, 1, 0, 1, 0), End::Start);
}

TEST(TextSelectionRules, AddressesFoundInText)
{
    struct Case {
        QString text;
        QStringList destinations;
    };
    const Case cases[] = {
        {QStringLiteral("See https://example.com/docs."), {QStringLiteral("https://example.com/docs")}},
        {QStringLiteral("or www.example.org, today"), {QStringLiteral("http://www.example.org")}},
        {QStringLiteral("mail info@example.org now"), {QStringLiteral("mailto:info@example.org")}},
        {QStringLiteral("call +1 555 123 4567"), {QStringLiteral("tel:+15551234567")}},
        {QStringLiteral("dial tel:030-1234567"), {QStringLiteral("tel:030-1234567")}},
        {QStringLiteral("https://example.com/a/\nlong/path"), {QStringLiteral("https://example.com/a/long/path")}},
        // Never a script, a local file or a date.
        {QStringLiteral("javascript:alert(1) file:///etc/passwd on 2026-12-13"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList found;
        for (const auto &a : RZPDFDocDisplayTextMarkup::detectAddresses(c.text))
            found << a.destination;
        EXPECT_EQ(found, c.destinations);
    }
}

TEST_F(TextSelectionScreenTest, MarkupFromTheSelectionIsOneUndoStepPerGesture)
{
    Builder b;
    b.addPage({QSizeF(612, 792), twoColumnContent(), 0, {}});
    b.addPage({QSizeF(612, 792), kernedLine("(Second page text)", 72, 700), 0, {}});
    b.addPage({QSizeF(612, 792), kernedLine("(Third page text)", 72, 700), 0, {}});
    Session s = openSession(b.data());
    ASSERT_TRUE(s.view);

    struct Kind {
        int tag;
        const char *subtype;
    };
    for (const Kind kind : {Kind{1, "Highlight"}, Kind{5000, "Underline"}, Kind{5001, "StrikeOut"},
                            Kind{5002, "Squiggly"}}) {
        SCOPED_TRACE(kind.subtype);
        // From page 1 to page 3: one annotation on each.
        s.view->selection().setTextRange({0, s.indexOf(QStringLiteral("column three")), 2, 4});
        ASSERT_TRUE(choose(s.window, QStringLiteral("setHighlightColor:"), kind.tag));
        for (int page = 0; page < 3; ++page) {
            const RZPDFImprintList objects = s.document->pageAtIndex(page)->imprints();
            ASSERT_EQ(objects.size(), 1u) << page;
            const auto *markup = dynamic_cast<const RZPDFAnnotationMarkup *>(objects.front().get());
            ASSERT_TRUE(markup);
            EXPECT_EQ(markup->pdfAnnotation()->subtype(), QString::fromLatin1(kind.subtype));
            EXPECT_EQ(markup->quadPoints().size() % 4, 0);
        }
        const QList<QPointF> third = s.text().engineQuadPointsForCharSelectionInPage(2);
        ASSERT_EQ(third.size(), 4);
        QRectF glyphs;
        for (int i = 0; i <= 4; ++i)
            glyphs = glyphs.united(s.engine(2)->characterBounds(i));
        EXPECT_EQ(QPolygonF(third).boundingRect(), glyphs);
        ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
        for (int page = 0; page < 3; ++page)
            EXPECT_TRUE(s.document->pageAtIndex(page)->imprints().empty()) << page;
    }

    // A rectangle over three lines: one markup a line.
    showTop(s);
    const QPointF from = s.charPoint(0, s.indexOf(QStringLiteral("Left column one")), -0.6) + QPointF(0, 6);
    const QPointF to = s.charPoint(0, s.indexOf(QStringLiteral("Left column three")) + 6, 0) - QPointF(0, 6);
    s.drag(s.at(from), s.at(to), Qt::AltModifier);
    ASSERT_TRUE(choose(s.window, QStringLiteral("setHighlightColor:"), 5000));
    EXPECT_EQ(s.document->pageAtIndex(0)->imprints().size(), 3u);
    // Remove takes every markup the selection touches, in one step.
    ASSERT_TRUE(choose(s.window, QStringLiteral("removeHighlightColor:")));
    EXPECT_TRUE(s.document->pageAtIndex(0)->imprints().empty());
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(s.document->pageAtIndex(0)->imprints().size(), 3u);

    // Other programs draw and list what was written.
    const QByteArray saved = s.checkedData();
    ASSERT_FALSE(saved.isEmpty());
    bool available = false;
    const QByteArray shown = s.objectsShownByMutool(saved, &available);
    if (!available)
        FAIL() << "mutool is missing";
    EXPECT_EQ(shown.count("/Subtype/Underline"), 3) << shown.toStdString();
    EXPECT_EQ(shown.count("/QuadPoints"), 3);
    const QImage drawn = ledrintest::renderWithPoppler(saved, 1, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    // The underline lies just below the glyphs the rectangle took of the
    // first line ("Left co").
    const QRectF glyphs = s.text().boundsForCharRange({s.indexOf(QStringLiteral("Left column one")), 7}, 0);
    int dark = 0;
    for (int x = int(glyphs.left()) + 2; x < int(glyphs.right()) - 2; ++x)
        for (int y = int(792 - glyphs.top()) - 3; y <= int(792 - glyphs.top()) + 3; ++y)
            dark += drawn.pixelColor(x, y).lightness() < 200 ? 1 : 0;
    EXPECT_GT(dark, int(glyphs.width()) / 2);
}

TEST_F(TextSelectionScreenTest, TheHighlighterHighlightsWhatItSelects)
{
    Session s = openSession(twoColumnPdf());
    ASSERT_TRUE(s.view);
    showTop(s);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolHighlightText:")));
    const int two = s.indexOf(QStringLiteral("Left column two"));
    s.drag(s.charAt(0, two, -0.3), s.charAt(0, two + 4, -0.3));
    RZPDFImprintList objects = s.document->pageAtIndex(0)->imprints();
    ASSERT_EQ(objects.size(), 1u);
    const QRectF first = objects.front()->bounds();
    // Extended with Shift, the highlight is replaced by one over the whole.
    s.click(s.charAt(0, two + 11), Qt::ShiftModifier);
    objects = s.document->pageAtIndex(0)->imprints();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_GT(objects.front()->bounds().width(), first.width() * 2);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(s.document->pageAtIndex(0)->imprints().size(), 0u);
}

TEST_F(TextSelectionScreenTest, AddressesBecomeLinksOnceAndOpenWhenClicked)
{
    Builder b;
    b.addPage({QSizeF(612, 792),
               kernedLine("(Visit https://example.com/docs or call +1 555 123 4567.)", 72, 700)
                   + kernedLine("(Read https://example.com/a/)", 72, 684) + kernedLine("(long/path and javascript:alert\\(1\\))", 72, 668),
               0,
               {}});
    b.addPage({QSizeF(612, 792), kernedLine("(Again https://example.com/docs here)", 72, 700), 0, {}});
    // The command joins the menus as the application launches.
    delegate.applyLaunchMenuChanges();
    Session s = openSession(b.data());
    ASSERT_TRUE(s.view);
    showTop(s);

    ASSERT_TRUE(choose(s.window, QStringLiteral("createLinksFromURLs:")));
    const auto links = [&](int page) {
        QStringList out;
        for (const RZPDFImprintPtr &imprint : s.document->pageAtIndex(page)->imprints()) {
            const auto *annotation = dynamic_cast<const RZPDFAnnotation *>(imprint.get());
            const auto link = std::dynamic_pointer_cast<KWPDFAnnotationLink>(annotation->pdfAnnotation());
            out << (link && link->destination() ? link->destination()->URL() : QString());
        }
        return out;
    };
    EXPECT_EQ(links(0), (QStringList{QStringLiteral("https://example.com/docs"), QStringLiteral("tel:+15551234567"),
                                      QStringLiteral("https://example.com/a/long/path"),
                                      QStringLiteral("https://example.com/a/long/path")}));
    EXPECT_EQ(links(1), QStringList{QStringLiteral("https://example.com/docs")});
    // The link covers the address's glyphs.
    const int docs = s.indexOf(QStringLiteral("https://example.com/docs"));
    const QRectF glyphs = s.text().boundsForCharRange({docs, 24}, 0);
    EXPECT_LT((s.document->pageAtIndex(0)->imprints().front()->bounds().center() - glyphs.center()).manhattanLength(),
              1.0);
    EXPECT_EQ(s.view->toolPalette().paletteState(), RZPDFDocDisplayPalette::SelectObjects);
    // Other programs read the links the file now holds.
    bool available = false;
    const QByteArray shown = s.objectsShownByMutool(s.checkedData(), &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_EQ(shown.count("/Subtype/Link"), 5) << shown.toStdString();
    EXPECT_EQ(shown.count("(tel:+15551234567)"), 1) << shown.toStdString();

    // A second run finds every link there already and changes nothing.
    platform::UndoManager *undo = s.document->undoManager();
    const QString undoName = undo->undoActionName();
    ASSERT_TRUE(choose(s.window, QStringLiteral("createLinksFromURLs:")));
    EXPECT_EQ(links(0).size(), 4);
    EXPECT_EQ(links(1).size(), 1);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_TRUE(links(0).isEmpty());
    EXPECT_TRUE(links(1).isEmpty());
    EXPECT_FALSE(undo->canUndo()) << undoName.toStdString();

    // The pointer tells what a click does: the hand on an address's
    // characters, the I-beam on the rest of its line, a crosshair with Alt.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    const QPoint onAddress = s.charAt(0, docs + 10);
    EXPECT_EQ(s.cursorAt(onAddress), Qt::PointingHandCursor);
    EXPECT_EQ(s.cursorAt(s.charAt(0, s.indexOf(QStringLiteral("Visit")) + 1)), Qt::IBeamCursor);
    EXPECT_EQ(s.cursorAt(s.charAt(0, docs - 2)), Qt::IBeamCursor);
    EXPECT_EQ(s.cursorAt(onAddress, Qt::AltModifier), Qt::CrossCursor);
    EXPECT_EQ(s.cursorAt(s.at(QPointF(500, 200))), Qt::ArrowCursor);

    // A click on an address in the text opens it; on other words nothing opens.
    UrlSpy opened;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("javascript"), &opened, "open");
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    s.click(s.charAt(0, docs + 10));
    s.click(s.charAt(0, s.indexOf(QStringLiteral("javascript")) + 3));
    s.click(s.charAt(0, s.indexOf(QStringLiteral("Visit")) + 1));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("javascript"));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.com/docs"))});
}

} // namespace

#include "TextSelectionScreenTest.moc"
