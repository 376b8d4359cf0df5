// The text box as a page object: what it stores, how it comes back, how it
// fits its text, the text and colour commands, and how it reacts to edits.
#include "TextBoxTestSupport.h"
#include "strokes/StrokeTestSupport.h"

#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFTextEditingHost.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/NotificationCenter.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/PdfTextTools.h"
#include "text/RZAttributedString.h"
#include "text/RZLayoutManager.h"
#include "text/RZTextFrame.h"
#include "text/RZTextStorage.h"
#include "textview/RZTextView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using textboxtest::text;

namespace {

// Sorted, so that a comparison with sorted() depends on which keys are there and not on their
// order.
QStringList keysOf(const RZPDFImprint &object)
{
    QStringList keys = object.storedDictionary().keys();
    keys.sort();
    return keys;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The format is merged, so properties that `f` does not set keep their values. Positions count
// from 0, and a line break takes one position like a character.
void format(QTextDocument &document, int from, int length, const QTextCharFormat &f)
{
    QTextCursor cursor(&document);
    cursor.setPosition(from);
    cursor.setPosition(from + length, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(f);
}

// A cursor reports the format of the character before it, so it has to stand behind the one asked
// about: for index 0 it goes to position 1.
QTextCharFormat formatAt(QTextDocument &document, int index)
{
    QTextCursor cursor(&document);
    cursor.setPosition(index + 1);
    return cursor.charFormat();
}

// A box holding `plain` placed on the page at (x, y) of `size`.
std::shared_ptr<RZPDFTextImprint> placedBox(RZPDFPage &page, const QString &plain, const QRectF &rect,
                                            float rotation = 0)
{
    // This source document dies when the function returns, while the box is used long after. Later
    // edits therefore have to go through box->textStorage(), never through this one.
    const auto document = text(plain);
    auto box = RZPDFTextImprint::imprintWithTextStorage(document.get(), &page);
    // Two opposite corners give the size. With page y up, rect.topLeft() is the lower left corner
    // on the page and the second point the upper right.
    box->setRectControlPointsOrigin(rect.topLeft(), rect.topLeft() + QPointF(rect.width(), rect.height()), rotation);
    // Added behind the objects already on the page. Insertion also causes the first render, so
    // render counts in the tests are taken after this call.
    page.insertImprint(box, int(page.imprints().size()));
    return box;
}

// The top left corner of the box in its own turned frame (page y up).
QPointF topLeft(const RZPDFImprint &box)
{
    // The rectangle's own origin is its lower corner on the page, so the upper one lies a height
    // away along the turned side. For a frame at (200, 300) and 80 high, no rotation gives (200,
    // 380) and 90 degrees gives (120, 300).
    float angle = 0;
    const QRectF r = box.boundsWithRotation(&angle);
    return r.topLeft() + QTransform().rotate(angle).map(QPointF(0, r.height()));
}

// The document view's part in editing a box in place: it makes the text
// view and takes it as a subview.
class EditingHost : public QWidget, public RZPDFTextEditingHost {
public:
    // The same rectangle is given whatever page is asked for; these tests use a single page.
    QRectF viewRectForPageNo(qint64) const override { return QRectF(0, 0, 612, 792); }
    RZTextEditor *makeTextEditor(QTextDocument *text) override
    {
        // Made without a parent here; addTextSubview() hands it to the host, which as its parent
        // widget then deletes it. The identity transform leaves the view's coordinates unscaled.
        auto *view = new RZTextView(text);
        view->setSuperviewTransform(QTransform(), false);
        return view;
    }
    void addTextSubview(RZTextEditor *editor) override
    {
        RZTextView *view = RZTextView::fromEditor(editor);
        view->setParent(this);
        view->show();
    }
    void setFocusImprint(RZPDFImprint *) override {}
    void redisplayViewRect(const QRectF &) override {}
    void focusDocumentView() override { setFocus(); }
};

// Editing starts in `host`, shown; the cursor stands at the end of the text.
QTextCursor editAtEnd(RZPDFTextImprint &box, EditingHost &host)
{
    // The host is shown before the box gets its views, so the text view is added to a visible
    // parent. The cursor works on the box's own text storage, so an insertion through it counts as
    // an edit of the box without any key events.
    host.show();
    EXPECT_TRUE(box.assignViews(&host, std::nullopt, 0));
    QTextCursor cursor(box.textStorage());
    cursor.movePosition(QTextCursor::End);
    return cursor;
}

// Measured against the layout manager's paint device, because font metrics depend on the
// resolution of the device. With another device the widths would not match those of the fitted
// boxes.
qreal lineWidth(const QString &line)
{
    return QFontMetricsF(textboxtest::testFont(), RZLayoutManager::paintDevice()).horizontalAdvance(line);
}

} // namespace

TEST(TextImprint, ANewBoxStoresOnlyItsTextUntilItsFirstRender)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const auto hello = text(QStringLiteral("Hello"));
    auto box = RZPDFTextImprint::imprintWithTextStorage(hello.get(), page.get());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->kind(), RZPDFImprint::Kind::Text);
    // The default place and size of a box that has not been given any rectangle yet.
    EXPECT_EQ(box->drawnBounds(), QRectF(0, 0, 100, 50));
    EXPECT_EQ(keysOf(*box), QStringList{QStringLiteral("textData")});
    EXPECT_EQ(box->rerenderCount(), 0);
    EXPECT_EQ(box->plainText(), QStringLiteral("Hello"));
    // No text view while nothing is edited or rendered.
    EXPECT_EQ(box->textFrame(), nullptr);

    // Inserting the box into a page is what renders it first, and rendering is what completes the
    // dictionary: three keys join textData. The layout made for it is not kept, so there is still
    // no text frame afterwards.
    ASSERT_TRUE(page->insertImprint(box, 0));
    EXPECT_GT(box->rerenderCount(), 0);
    EXPECT_EQ(box->textFrame(), nullptr);
    EXPECT_EQ(keysOf(*box), sorted({"alphaString", "controlPoints", "locked", "textData"}));
    // The key is present even when no character is translucent; its value is then empty.
    EXPECT_EQ(box->storedDictionary().value(QStringLiteral("alphaString")).toString(), QString());
    EXPECT_EQ(box->storedDictionary().value(QStringLiteral("locked")).toBool(), false);
}

// Each case starts from a stored dictionary, optionally changes the box, renders it and compares
// the keys that come out. Four keys are expected in all cases, and `extra` names those that the
// case adds.
TEST(TextImprint, TheDictionaryIsRebuiltWholeWithOnlyTheKeysThatApply)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QByteArray rtf = rztextstorage::getTextData(*text(QStringLiteral("Page 1")));
    struct Case {
        const char *name;
        QVariantMap stored;
        // Left empty where the stored dictionary alone is the case; the loop tests it before the
        // call, since calling an empty std::function throws.
        std::function<void(RZPDFTextImprint &)> change;
        QStringList extra;
    };
    // The keys are not copied from the old dictionary but derived from the box's state. So "color"
    // and "foo" vanish, a "wrap" of 0 is left out instead of stored as 0, and a background appears
    // once one is set.
    const Case cases[] = {
        {"plain, foreign keys dropped", {{"textData", rtf}, {"color", QColor(Qt::red)}, {"foo", 3}}, {}, {}},
        {"background", {{"textData", rtf}}, [](RZPDFTextImprint &b) { b.setTextBackgroundColor(Qt::yellow); },
         {"backgroundColor"}},
        {"wrapping", {{"textData", rtf}}, [](RZPDFTextImprint &b) { b.setWrap(1); }, {"wrap"}},
        {"not wrapping", {{"textData", rtf}, {"wrap", 0}}, {}, {}},
        {"tagged with any value", {{"textData", rtf}, {"tag", 7}}, {}, {"tag"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = KWPDFImprint::imprintWithData({}, QPointF(50, 60));
        engine->setSize(QSizeF(120, 40));
        // Set before the model object is made from the engine object, because the box takes its
        // text and settings from this dictionary.
        engine->setDictionary(c.stored);
        auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(RZPDFImprint::imprintWith(engine, page.get()));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->plainText(), QStringLiteral("Page 1"));
        if (c.change)
            c.change(*box);
        // Needed for the cases without a change: nothing else would rebuild the dictionary, and
        // the foreign keys would still be in it.
        box->rerenderImprint();
        QStringList expected{"alphaString", "controlPoints", "locked", "textData"};
        expected += c.extra;
        EXPECT_EQ(keysOf(*box), sorted(expected));
        const QVariantMap stored = box->storedDictionary();
        if (c.extra.contains("tag")) {
            // The stored value of a tag does not matter, just its presence: 7 goes in and
            // "pageNumber" comes out.
            EXPECT_EQ(stored.value("tag").toString(), QStringLiteral("pageNumber"));
        }
        if (c.extra.contains("wrap")) {
            EXPECT_EQ(stored.value("wrap").toInt(), 1);
        }
        if (c.extra.contains("backgroundColor")) {
            EXPECT_EQ(stored.value("backgroundColor").value<QColor>(), QColor(Qt::yellow));
        }
    }
}

// The alpha string is a flat list of triples: start, length and alpha with two decimals. The test
// writes one such run, sends it through a saved file, and then feeds in a string whose runs do not
// fit the text.
TEST(TextImprint, AlphaRunsAreStoredApartAndComeBackOnExactlyTheirCharacters)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto box = placedBox(*page, QStringLiteral("Hello world, all"), QRectF(72, 600, 200, 30));
    QTextCharFormat red;
    red.setForeground(QColor(Qt::red));
    format(*box->textStorage(), 0, 16, red);
    QTextCharFormat half;
    half.setForeground(QColor(255, 0, 0, 128));
    // Five characters from index 5, that is 5 to 9, get alpha 128. As 128 / 255 is 0.502, the run
    // is stored as "5,5,0.50"; the opaque red around it needs no entry.
    format(*box->textStorage(), 5, 5, half);
    box->rerenderImprint();
    EXPECT_EQ(box->storedDictionary().value("alphaString").toString(), QStringLiteral("5,5,0.50"));

    QByteArray saved;
    auto reopened = stroketest::saveAndReopen(*document, &saved);
    ASSERT_TRUE(reopened);
    auto back = textboxtest::firstBox(*reopened);
    ASSERT_TRUE(back);
    QTextDocument &t = *back->textStorage();
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const QColor c = formatAt(t, i).foreground().color();
        // rgb() leaves the alpha out, so this checks that the colour itself survived on all 16
        // characters, translucent or not. The alpha is compared on its own, with room for the
        // rounding to two decimals.
        EXPECT_EQ(c.rgb(), QColor(Qt::red).rgb());
        EXPECT_NEAR(c.alphaF(), i >= 5 && i < 10 ? 0.5 : 1.0, 0.01);
    }

    // A stored alpha string that lies about the text is applied only as far
    // as it fits; nothing else changes.
    auto engine = back->pdfImprint()->copy();
    QVariantMap stored = engine->dictionary();
    // Three triples: 0,2,0.25 fits and is applied. The second starts before the text and the third
    // has a length beyond 32 bits. Trimmed to the text, both would cover character 3, so its alpha
    // of 1.0 shows that they are dropped whole.
    stored.insert("alphaString", QStringLiteral("0,2,0.25,-4,9,0.5,3,99999999999,0.1"));
    engine->setDictionary(stored);
    auto lying = std::dynamic_pointer_cast<RZPDFTextImprint>(RZPDFImprint::imprintWith(engine, nullptr));
    ASSERT_TRUE(lying);
    EXPECT_NEAR(formatAt(*lying->textStorage(), 0).foreground().color().alphaF(), 0.25, 0.01);
    EXPECT_NEAR(formatAt(*lying->textStorage(), 3).foreground().color().alphaF(), 1.0, 0.01);
}

// Sets one of each kind of style, saves, and reads the result back in two ways: as a box with its
// dictionary, and as plain page text through the engine and other programs.
TEST(TextImprint, SavedBoxesKeepTextAndStylesAndStayRealText)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto box = placedBox(*page, QStringLiteral("Quarterly figures\nsecond line"), QRectF(72, 600, 260, 60));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(18);
    // The first nine characters are the word "Quarterly". Index 0 is later expected to be bold and
    // index 12, inside "figures", not to be, which shows that the run keeps its end.
    format(*box->textStorage(), 0, 9, bold);
    box->setTextColor(QColor(0, 0, 200));
    box->align(RZTextAlignment::Center);
    box->setUnderline(true);
    box->setTextBackgroundColor(QColor(255, 255, 0));
    box->setWrap(1);
    // Fitted before the bounds are noted, since the text has become larger and wraps. The reopened
    // box is compared with this final frame.
    box->fitSizeBox();
    const QRectF placed = box->drawnBounds();

    QByteArray saved;
    auto reopened = stroketest::saveAndReopen(*document, &saved);
    ASSERT_TRUE(reopened);
    // Two separate answers: `qpdf` tells whether the tool could be run, the return value whether
    // the file passed. A missing tool is reported as such and not as a broken file.
    bool qpdf = false;
    QString report;
    const bool checked = ledrintest::PdfFixtureBuilder::qpdfCheck(saved, {}, &qpdf, &report);
    EXPECT_TRUE(qpdf) << "qpdf is needed (tools/packages.txt)";
    if (qpdf) {
        EXPECT_TRUE(checked) << report.toStdString();
    }

    auto back = textboxtest::firstBox(*reopened);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->plainText(), QStringLiteral("Quarterly figures\nsecond line"));
    // All optional keys set above are back after reading, and there is no "tag", since this box
    // never had one.
    EXPECT_EQ(keysOf(*back), sorted({"alphaString", "backgroundColor", "controlPoints", "locked", "textData", "wrap"}));
    EXPECT_EQ(back->wrap(), 1);
    EXPECT_EQ(back->textBackgroundColor(), QColor(255, 255, 0));
    EXPECT_EQ(back->textColor().rgb(), QColor(0, 0, 200).rgb());
    EXPECT_EQ(back->alignment(), RZTextAlignment::Center);
    EXPECT_TRUE(back->underline());
    const QTextCharFormat first = formatAt(*back->textStorage(), 0);
    EXPECT_EQ(first.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(first.fontPointSize(), 18);
    EXPECT_NE(formatAt(*back->textStorage(), 12).fontWeight(), QFont::Bold);
    EXPECT_NEAR(back->drawnBounds().x(), placed.x(), 0.01);
    EXPECT_NEAR(back->drawnBounds().height(), placed.height(), 0.01);

    // The text is text on the page for every reader.
    // (Ligatures come out as their compatibility characters: "ﬁ" for "fi".)
    const auto plain = [](const QString &s) { return s.normalized(QString::NormalizationForm_KC); };
    // Read as page content here, not as an object: the page's own string has to contain the box's
    // words.
    const auto asContent = KWPDFDocument::initWithData(saved, {{KWPDFDocumentOptionNoRemoveImprintsKey, true}});
    ASSERT_TRUE(asContent);
    const QString engineText = plain(asContent->pageAtIndex(0)->pageString());
    EXPECT_TRUE(engineText.contains(QStringLiteral("Quarterly figures"))) << engineText.toStdString();
    EXPECT_EQ(ledrintest::textsReadersMiss(saved, {QStringLiteral("Quarterly figures"), QStringLiteral("second line")}),
              QString());
}

// The top edge has to stay because text grows downwards. With page y up, a change of height
// therefore moves the box's origin as well. The turned case checks the same corner in the box's
// own frame.
TEST(TextImprint, FittingFollowsTheTextAndKeepsTheTopEdge)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const qreal lineHeight = QFontMetricsF(textboxtest::testFont(), RZLayoutManager::paintDevice()).height();
    const QString longLine = QStringLiteral("A much longer line of text");
    struct Case {
        const char *name;
        int wrap;
        float rotation;
        QString text;
        // Where text wraps, the width is given and the height follows; 0 then stands for the 150
        // that the box was placed with.
        qreal width;  // expected, 0: the box's own
        int lines;
    };
    // The starting box is 150 by 80, so the cases make it both grow and shrink. "Hi\n" counts as
    // two lines although the second is empty, because the caret can stand there.
    const Case cases[] = {
        {"unwrapped widens to the longest line", 0, 0, QStringLiteral("Short\n") + longLine, lineWidth(longLine), 2},
        {"unwrapped narrows too", 0, 0, QStringLiteral("Hi"), lineWidth(QStringLiteral("Hi")), 1},
        {"a final line break adds a line", 0, 0, QStringLiteral("Hi\n"), lineWidth(QStringLiteral("Hi")), 2},
        {"wrapped keeps the width", 1, 0, longLine + QLatin1Char(' ') + longLine, 0, 3},
        {"turned by 90 degrees", 0, 90, QStringLiteral("Short\n") + longLine, lineWidth(longLine), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto box = placedBox(*page, c.text, QRectF(200, 300, 150, 80), c.rotation);
        box->setWrap(c.wrap);
        // Taken after setWrap() and before the fit, so that a shift can come from the fit alone.
        const QPointF top = topLeft(*box);
        box->fitSizeBox();
        float angle = 0;
        const QRectF r = box->boundsWithRotation(&angle);
        EXPECT_NEAR(angle, c.rotation, 0.01);
        EXPECT_NEAR(r.width(), c.width > 0 ? c.width : 150, 1.0);
        // One point of margin above and below the lines.
        EXPECT_NEAR(r.height(), c.lines * lineHeight + 2, c.lines * 1.5);
        const QPointF after = topLeft(*box);
        EXPECT_NEAR(after.x(), top.x(), 0.01);
        EXPECT_NEAR(after.y(), top.y(), 0.01);
        page->removeImprint(box);
    }

    // A box without extent takes the fitted size where scaling cannot.
    auto flat = placedBox(*page, QStringLiteral("Hi"), QRectF(10, 700, 0.5, 0.2));
    flat->fitSizeBox();
    EXPECT_NEAR(flat->drawnBounds().width(), lineWidth(QStringLiteral("Hi")), 1.0);
    EXPECT_NEAR(flat->drawnBounds().height(), lineHeight + 2, 1.5);
    // The box began at y 700 with a height of 0.2, so its top edge was at 700.2. It has to stay
    // there while the box grows downwards to a full line.
    EXPECT_NEAR(flat->drawnBounds().top() + flat->drawnBounds().height(), 700.2, 0.01);
}

// A script's long text was laid out and drawn whole again at every step of
// setting it and of the fit that follows (seven times in all), holding the
// window for a second at tens of thousands of characters. Each draws the
// box once, as it stands at the end.
TEST(TextImprint, AScriptsTextAndTheFitAfterItDrawTheBoxOnceEach)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QString line = QStringLiteral("A line of some words");
    const struct {
        const char *name;
        int wrap;
        QString text;
    } cases[] = {
        {"lines within the page", 0, line + QLatin1Char('\n') + line},
        {"a word growing past the page", 0, QString(2000, QLatin1Char('w'))},
        {"wrapped", 1, QStringList(8, line).join(QLatin1Char(' '))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto box = placedBox(*page, QStringLiteral("Hi"), QRectF(200, 300, 150, 80));
        box->setWrap(c.wrap);
        // Read after placing and setWrap(), which may render the box themselves; only what follows
        // is counted.
        const int before = box->rerenderCount();
        box->setTextStorageFromScript(c.text);
        EXPECT_EQ(box->rerenderCount(), before + 1);
        box->resizedWithRefresh();
        EXPECT_EQ(box->rerenderCount(), before + 2);
        // Drawn where the fit left it, within the page.
        const QRectF shown = box->drawnBounds();
        EXPECT_LE(shown.right(), page->bounds().right() + 0.01);
        // The appearance is a small document of its own whose page is as large as the box was when
        // drawn. If the one render had come before the final size was set, the two sizes would
        // differ.
        const auto appearance = box->pdfImprint()->document();
        ASSERT_TRUE(appearance && appearance->pageAtIndex(0));
        const QSizeF drawn = appearance->pageAtIndex(0)->bounds().size();
        EXPECT_NEAR(drawn.width(), shown.width(), 1.0);
        EXPECT_NEAR(drawn.height(), shown.height(), 1.0);
        EXPECT_EQ(box->plainText(), c.text);
        page->removeImprint(box);
    }
}

// Runs the commands one after another on the same box, so the blocks depend on their order: each
// starts from the colours and formats the previous ones left.
TEST(TextImprint, ColourAlphaUnderlineAndAlignmentCommands)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto box = placedBox(*page, QStringLiteral("Some words"), QRectF(72, 500, 120, 30));
    // Counts stretches of text that carry a foreground of their own. A stretch without one has an
    // invalid value and adds nothing, so text in the default colour gives 0.
    const auto colourRuns = [&] {
        int runs = 0;
        for (const auto &[range, value] :
             rzattributedstring::attributeRuns(*box->textStorage(), QTextFormat::ForegroundBrush))
            runs += value.isValid() && range.length > 0;
        return runs;
    };

    // The whole text takes the colour as a single run, whatever runs it had before.
    box->setTextColor(QColor(Qt::green));
    EXPECT_EQ(colourRuns(), 1);
    EXPECT_EQ(box->color(), QColor(Qt::green));
    // Black is the absence of a colour; no colour changes nothing.
    box->setTextColor(QColor(Qt::black));
    EXPECT_EQ(colourRuns(), 0);
    EXPECT_EQ(box->textColor(), QColor(Qt::black));
    box->setTextColor(QColor(Qt::blue));
    // An invalid colour is the "no colour" case: the blue set just before has to remain, where
    // black would have removed it.
    box->setColor(QColor());
    EXPECT_EQ(box->textColor(), QColor(Qt::blue));

    struct AlphaCase {
        float given;
        double stored;
        const char *alphaString;
    };
    // Alpha is held between 0 and 1: 1.5 becomes 1 and -1 becomes 0, while NaN counts as opaque.
    // "Some words" has ten characters, so 0.25 is stored as "0,10,0.25"; full opacity stores no
    // run at all.
    for (const AlphaCase c : {AlphaCase{1.5f, 1.0, ""}, AlphaCase{-1.0f, 0.0, "0,10,0.00"},
                              AlphaCase{0.25f, 0.25, "0,10,0.25"}, AlphaCase{NAN, 1.0, ""}}) {
        SCOPED_TRACE(c.given);
        box->setAlpha(c.given);
        EXPECT_NEAR(box->alpha(), c.stored, 0.01);
        // Read with no render asked for in between: setAlpha() itself has to leave the stored
        // dictionary up to date.
        EXPECT_EQ(box->storedDictionary().value("alphaString").toString(), QString::fromLatin1(c.alphaString));
    }
    box->setTextBackgroundColor(QColor(Qt::yellow));
    // The background has the same upper limit, so 2 is taken as 1. Its alpha is part of the
    // background colour, as the next check shows.
    box->setBackgroundAlpha(2);
    EXPECT_DOUBLE_EQ(box->backgroundAlpha(), 1.0);
    box->setBackgroundAlpha(0.5f);
    EXPECT_NEAR(box->textBackgroundColor().alphaF(), 0.5, 0.01);

    // Underline is on only when the whole text is underlined.
    QTextCharFormat under;
    under.setFontUnderline(true);
    // Four of the ten characters are underlined, which is not yet the whole text.
    format(*box->textStorage(), 0, 4, under);
    EXPECT_FALSE(box->underline());
    box->setUnderline(true);
    EXPECT_TRUE(box->underline());
    box->setUnderline(false);
    EXPECT_FALSE(box->underline());
    // Character 1 was underlined on its own before the command, so switching the underline off has
    // to clear such single runs too.
    EXPECT_FALSE(formatAt(*box->textStorage(), 1).fontUnderline());

    box->align(RZTextAlignment::Right);
    EXPECT_EQ(box->alignment(), RZTextAlignment::Right);
    // AlignAbsolute keeps "right" on the right side; without it Qt mirrors the alignment in text
    // that runs from right to left.
    EXPECT_EQ(box->textStorage()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight | Qt::AlignAbsolute);

    std::vector<QFont> fonts;
    // The callback gets a font and returns the one to use instead, so a size can change while
    // family and style stay. Afterwards the text has one font, and collecting the fonts gives one
    // entry.
    box->convertFont([](const QFont &font) {
        QFont f = font;
        f.setPointSizeF(20);
        return f;
    });
    box->fontAttributesInto(fonts);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_DOUBLE_EQ(fonts.front().pointSizeF(), 20);

    box->setTextStorageFromScript(QStringLiteral("From a script"));
    EXPECT_EQ(box->plainText(), QStringLiteral("From a script"));
    // Setting the text from outside works on the storage alone and leaves no layout behind.
    EXPECT_EQ(box->textFrame(), nullptr);
}

namespace {

// How many pixels the box draws on screen into a transparent 100 x 60 image
// of the page's lower left corner.
int inkedOnScreen(RZPDFTextImprint &box)
{
    // The image starts fully transparent, so a pixel with any alpha was drawn by the box. Soft
    // edges of letters count as well.
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The first canvas maps the page area to the image; the second draws through the same
        // painter but as a screen target. The block ends both before the pixels are read.
        auto canvas = RZCanvas::forImage(image, QRectF(0, 0, 100, 60));
        RZCanvas screen(canvas->painter(), RZCanvas::Target::Screen);
        box.drawIn(screen, nullptr);
    }
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

} // namespace

TEST(TextImprint, AnEmptyBoxWithoutBackgroundDrawsNothing)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto box = placedBox(*page, QString(), QRectF(10, 10, 80, 40));
    EXPECT_EQ(inkedOnScreen(*box), 0);
    box->setTextBackgroundColor(QColor(Qt::red));
    // The box covers 80 by 40 of the image at one pixel per point, about 3200 pixels. The limit of
    // 1000 tells a filled background from stray marks without depending on the edges.
    EXPECT_GT(inkedOnScreen(*box), 1000);
}

// During a resize the text is drawn from a live layout and the stored appearance is left alone.
// The first drawing after the end renders again and gives the layout up.
TEST(TextImprint, WhileResizedTheTextIsLaidOutLiveAndTheViewGoesAfterwards)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto box = placedBox(*page, QStringLiteral("Wide text that wraps"), QRectF(10, 10, 80, 40));
    const int stored = box->rerenderCount();
    box->beingDragged(3);
    // The corners are 50 apart in x, where the box was 80 wide. The live text frame has to take
    // this new width.
    box->setRectControlPointsOrigin(QPointF(10, 10), QPointF(60, 50), 0);
    EXPECT_GT(inkedOnScreen(*box), 20);
    ASSERT_NE(box->textFrame(), nullptr);
    // A live layout is not editing: there is a frame to draw from but no editor.
    EXPECT_EQ(box->textEditor(), nullptr);
    // Laid out at the new width while nothing is rendered.
    EXPECT_NEAR(box->textFrame()->bounds().width(), 50, 0.01);
    EXPECT_EQ(box->rerenderCount(), stored);
    box->beingDragged(0);
    // Ends the resize after the drag state is cleared. The frame and the counter are looked at
    // after one more drawing, when the box is shown from its stored form again.
    box->resized();
    EXPECT_GT(inkedOnScreen(*box), 20);
    EXPECT_EQ(box->textFrame(), nullptr);
    EXPECT_GT(box->rerenderCount(), stored);
}

// Follows one wrapped box through fitting, a live resize, drawing and saving, while the number of
// widgets in the application has to stay the same.
TEST(TextImprint, WrappedTextIsLaidOutDrawnAndSavedWithoutAWidget)
{
    // Counted before the document and the box exist, so that a widget made at any later step shows
    // up as a difference.
    const qsizetype widgets = QApplication::allWidgets().size();
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto box = placedBox(*page, QStringLiteral("alpha bravo charlie delta echo foxtrot golf"), QRectF(10, 50, 90, 20));
    box->setWrap(1);
    box->fitSizeBox();
    box->resized();
    // Resized in place: the lines are laid out live, by no widget.
    box->beingDragged(3);
    EXPECT_GT(inkedOnScreen(*box), 20);
    ASSERT_TRUE(box->textFrame());
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);
    // The line breaks have to be read now, while the live frame exists; it is gone after the
    // resize ends. A fragment includes the space at which the line was broken, so it is trimmed
    // before the search.
    QStringList lines;
    for (const RZLayoutManager::LineFragment &line : box->textFrame()->layoutManager()->lineFragments())
        lines << box->plainText().mid(line.range.location, line.range.length).trimmed();
    box->beingDragged(0);
    box->resized();
    EXPECT_GT(inkedOnScreen(*box), 20);
    EXPECT_EQ(box->textFrame(), nullptr);
    // With fewer than three lines the box would hardly have wrapped, and the search below would
    // prove little.
    ASSERT_GE(lines.size(), 3) << lines.join(u'|').toStdString();

    QByteArray saved;
    // Just the saved bytes matter here; the reopened document is dropped at once.
    ASSERT_TRUE(stroketest::saveAndReopen(*document, &saved));
    QString report;
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved, {}, nullptr, &report)) << report.toStdString();
    // Every line whole, as the box broke it, for every reader.
    bool poppler = false;
    bool mutool = false;
    const QString byPoppler = ledrintest::textWithPoppler(saved, 1, &poppler);
    const QString byMutool = ledrintest::textWithMutool(saved, 1, &mutool);
    ASSERT_TRUE(poppler && mutool) << "pdftotext and mutool are needed";
    // A line is searched for as one string, so words placed singly or broken at other points than
    // in the box would be missed.
    for (const QString &line : lines) {
        EXPECT_TRUE(byPoppler.contains(line)) << line.toStdString() << " in " << byPoppler.toStdString();
        EXPECT_TRUE(byMutool.contains(line)) << line.toStdString() << " in " << byMutool.toStdString();
    }
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);
}

// A QObject belongs to the thread that made it, and events posted to it are handled there. If the
// box's helpers stayed with a finished thread, the announcement after an edit would never arrive.
TEST(TextImprint, ABoxFirstMadeOnAWorkerThreadStillFitsAndAnnouncesEdits)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    placedBox(*document->pageAtIndex(0), QStringLiteral("Hi"), QRectF(100, 100, 150, 30));
    // Reopened to get a page whose objects have not been made yet; on the first document the box
    // already exists on this thread.
    auto reopened = stroketest::saveAndReopen(*document);
    ASSERT_TRUE(reopened);
    // As the annotations sidebar lists a page: its objects are made on a
    // thread that has ended by the time the box is edited.
    const RZPDFPagePtr page = reopened->pageAtIndex(0);
    // The lambda holds its own copy of the page pointer. The join makes sure that the thread has
    // ended before this one touches the objects.
    std::thread([page] { page->imprints(); }).join();
    auto box = textboxtest::firstBox(*reopened);
    ASSERT_TRUE(box);
    int announced = 0;
    platform::NotificationToken token = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFTextImprint::TextWasEditedNotification, reopened.get(),
        [&](const platform::Notification &) { ++announced; });

    EditingHost host;
    QTextCursor cursor = editAtEnd(*box, host);
    cursor.insertText(QStringLiteral(" there, a longer line now"));
    // The announcement is posted, not sent within the edit, so the event loop has to turn once
    // before the count is checked.
    QApplication::processEvents();
    EXPECT_GT(announced, 0);
    box->fitSizeBox();
    EXPECT_NEAR(box->drawnBounds().width(), lineWidth(QStringLiteral("Hi there, a longer line now")), 1.0);
    // Editing ends while the host still exists, since the text view is its child.
    box->resignViews(&host);
}

// Replaces the step that schedules a fit with one that just records the target. The test can then
// see the state between edit and fit, run the fit itself, and destroy a box while a fit is
// pending.
TEST(TextImprint, EditsFitTheBoxLaterThroughAGuardedPointerAndAnnounceThemselves)
{
    // Static, so the poster lambda can reach it without a capture. It outlives the test body,
    // hence the clear() for a repeated run in the same process.
    static std::vector<QPointer<QObject>> posted;
    posted.clear();
    RZPDFTextImprint::setDeferredFitPoster([](QObject *target, QObject *) { posted.emplace_back(target); });
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto box = placedBox(*page, QStringLiteral("Hi"), QRectF(100, 100, 150, 30));
    int announced = 0;
    platform::NotificationToken token = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFTextImprint::TextWasEditedNotification, document.get(), [&](const platform::Notification &n) {
            // The notification carries the page of the edited box; one that names another page, or
            // none, adds nothing.
            announced += n.userInfo.value(RZPDFTextImprint::PageKey).value<RZPDFPagePtr>() == page;
        });

    EditingHost host;
    QTextCursor cursor = editAtEnd(*box, host);
    cursor.insertText(QStringLiteral(" there, a longer line now"));
    ASSERT_FALSE(posted.empty());
    // Not fitted within the edit, and announced only after it.
    EXPECT_NEAR(box->drawnBounds().width(), 150, 0.01);
    EXPECT_EQ(announced, 0);
    QApplication::processEvents();
    EXPECT_GT(announced, 0);
    ASSERT_TRUE(posted.back());
    // Called by name through the meta-object, as the recorded target is known just as a QObject.
    // This is the fit that was postponed, and it uses the text as it stands now.
    QMetaObject::invokeMethod(posted.back().data(), "fitSizeBox");
    EXPECT_NEAR(box->drawnBounds().width(), lineWidth(QStringLiteral("Hi there, a longer line now")), 1.0);

    // A box gone before its fit leaves nothing behind to call.
    cursor.insertText(QStringLiteral("!"));
    // The new edit has posted another fit, whose target is still alive at this point.
    const QPointer<QObject> pending = posted.back();
    ASSERT_TRUE(pending);
    // The page and this test each hold the box. After both let go it is destroyed, and the guarded
    // pointer turns null instead of dangling.
    page->removeImprint(box);
    box.reset();
    EXPECT_TRUE(pending.isNull());
    // The poster is set for the whole class, so it would otherwise still catch the fits of later
    // tests.
    RZPDFTextImprint::setDeferredFitPoster(nullptr);
}

TEST(TextImprint, ClicksPlaceTheCaretSelectAWordOrAParagraphAndPermissionsStopTyping)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto box = placedBox(*page, QStringLiteral("Hello world\nSecond paragraph"), QRectF(100, 400, 200, 40));
    box->fitSizeBox();
    EditingHost host;
    ASSERT_TRUE(box->assignViews(&host, std::nullopt, 0));
    RZTextView *view = RZTextView::fromEditor(box->textEditor());
    ASSERT_TRUE(view);
    // The drag type is 1 while the box is edited and returns to 0 when the views are given up.
    EXPECT_EQ(box->dragType(), 1);
    const QRectF r = box->drawnBounds();
    // The middle of a character, on the page.
    const auto pointOf = [&](int index) {
        const QRectF c = view->layoutManager()->rectArrayForCharacterRange({index, 1}).first();
        return QPointF(r.x() + c.center().x(), r.y() + r.height() - c.center().y());
    };
    struct Case {
        int clicks;
        int at;
        RZTextRange selected;
    };
    // "world" takes 6 to 10, the line break 11 and "Second" 12 to 17. Two clicks at 8 select {6,
    // 5}. Three clicks there select {0, 12}, the break included, while the last paragraph has none
    // and gives {12, 16}.
    for (const Case c : {Case{2, 8, {6, 5}}, Case{3, 8, {0, 12}}, Case{3, 15, {12, 16}}, Case{2, 14, {12, 6}}}) {
        // A label for failures: two clicks at 8 show as 208.
        SCOPED_TRACE(c.clicks * 100 + c.at);
        box->placeCaret(pointOf(c.at), c.clicks);
        EXPECT_EQ(view->selectedRange().location, c.selected.location);
        EXPECT_EQ(view->selectedRange().length, c.selected.length);
    }
    EXPECT_TRUE(view->isEditable());
    box->resignViews(&host);
    EXPECT_EQ(box->textFrame(), nullptr);
    EXPECT_EQ(box->dragType(), 0);

    // Giving up the views a second time, with nothing being edited, has to do no harm.
    box->resignViews(&host);

    // A file whose annotations may not be changed: the text shows but takes
    // no typing.
    const QByteArray saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
    // Encrypted so that annotations and contents may not be changed. An empty result means that no
    // such file could be made, and the test then fails with that reason.
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        saved, {}, QStringLiteral("owner"), 128, true, {QStringLiteral("--annotate=n"), QStringLiteral("--modify=none")});
    if (locked.isEmpty())
        FAIL() << "qpdf is needed to make a file with restricted permissions";
    RZPDFDocument restricted;
    ASSERT_TRUE(restricted.readFromData(locked, QStringLiteral("application/pdf"), nullptr));
    ASSERT_FALSE(restricted.canModifyAnnotations());
    auto shown = textboxtest::firstBox(restricted);
    ASSERT_TRUE(shown);
    // Views are still assigned for a restricted file, so the text can be shown and selected; the
    // view is merely not editable.
    ASSERT_TRUE(shown->assignViews(&host, std::nullopt, 0));
    RZTextView *shownView = RZTextView::fromEditor(shown->textEditor());
    ASSERT_TRUE(shownView);
    EXPECT_FALSE(shownView->isEditable());
    // The caret gets a definite place first, so that unchanged text means the keys were refused
    // and not that they had nowhere to go.
    shownView->setSelectedRange({0, 0});
    QTest::keyClicks(shownView, QStringLiteral("xyz"));
    EXPECT_EQ(shown->plainText(), QStringLiteral("Hello world\nSecond paragraph"));
    shown->resignViews(&host);
}
