/*
 * Round-trip tests for objects placed on a PDF page: they are built, given private values and
 * geometry, saved to bytes, reopened and compared with what went in. Helpers make a coloured
 * one-page PDF to serve as appearance, a map of many value types, and hand-written PDF bytes for
 * odd input. Several tests save the reopened document once more, to see that nothing is lost or
 * stored twice. Some also draw the saved file with mutool and probe single pixels, so the outcome
 * does not rest on the engine's own reader alone.
 */
#include "kwpdf/KWPDFAnnotationShape.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "support/MutoolRender.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtEndian>

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;

using ledrintest::ref;

namespace {
// A one-page PDF of `size` points filled with `color`.
QByteArray boxPdf(const QColor &color, const QSizeF &size)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 units per inch one painter unit is one point, so the fill below covers the page with
    // the same numbers that set its size.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(size, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    p.fillRect(QRectF(QPointF(0, 0), size), color);
    // Ending the painter finishes the PDF, with its cross-reference table and trailer, so it must
    // come before the bytes are returned.
    p.end();
    return data;
}

// Control points as the application stores them: big-endian single floats.
QByteArray controlPoints(const QList<QPointF> &points)
{
    // Each coordinate takes four bytes, x before y, so two points give 16 bytes. The value 1 is
    // stored as 3F 80 00 00.
    QByteArray out;
    for (const QPointF &pt : points)
        for (double v : {pt.x(), pt.y()}) {
            const float f = float(v);
            quint32 bits;
            std::memcpy(&bits, &f, 4);
            char b[4];
            qToBigEndian(bits, b);
            out.append(b, 4);
        }
    return out;
}

// The map includes awkward cases: an integer beyond 32 bits, a double without a fraction, an
// invalid colour, a time with milliseconds and an offset, and a key whose space, slash and hash a
// PDF name must escape. The same name gives equal values again, so it serves as input and as
// expectation.
QVariantMap everyKind(const QString &name)
{
    QByteArray large(10000, '\0');
    // Multiplying by 7, which shares no factor with 256, runs through all 256 byte values before
    // repeating. The cast keeps the low eight bits: index 37 gives 259, stored as 3.
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i * 7);
    // RZType is also the key that marks typed values in the file. A user's map with that key must
    // come back as a map and not be taken for such a marker.
    QVariantMap inner{{QStringLiteral("RZType"), QStringLiteral("not ours")},
                      {QStringLiteral("depth"), QVariantList{1, QVariantList{2, QVariantList{3}}}}};
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("text"), QStringLiteral("Grüße ✓ 漢字 (paren) \\ slash")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff(\\)", 6)},
        {QStringLiteral("large"), large},
        {QStringLiteral("controlPoints"), controlPoints({{1, 2}, {100.5, 200.25}})},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("int"), 42},
        {QStringLiteral("negative"), -7},
        {QStringLiteral("big"), qint64(1) << 60},
        {QStringLiteral("half"), 0.5},
        {QStringLiteral("tenth"), 0.1},
        {QStringLiteral("whole"), 2.0},
        {QStringLiteral("color"), QColor::fromRgbF(0.25, 0.5, 0.75, 0.4)},
        {QStringLiteral("noColor"), QColor()},
        {QStringLiteral("date"), QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 678), QTimeZone(3600))},
        {QStringLiteral("list"), QVariantList{QStringLiteral("a"), 1, 1.5, true, QByteArray("b"), QColor(Qt::red)}},
        {QStringLiteral("map"), inner},
        {QStringLiteral("key with space/and#hash"), QStringLiteral("odd key")},
    };
}

// Compares the keys first, then value by value. A key missing from the result yields an invalid
// variant, and the trace names the key in the failure.
void expectSameValues(const QVariantMap &got, const QVariantMap &want)
{
    EXPECT_EQ(got.keys(), want.keys());
    for (auto it = want.cbegin(); it != want.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant g = got.value(it.key());
        EXPECT_EQ(g, it.value());
        // Equality alone is too weak, since QVariant compares numbers across types: an int 2
        // equals a double 2.0. The type check makes the "whole" value come back as a double.
        EXPECT_EQ(g.typeId(), it.value().typeId()) << g.typeName() << " vs " << it.value().typeName();
    }
}

// The colour mutool draws at a point of the page (PDF space, Letter page).
QColor colorAt(const QImage &image, const QPointF &pdfPoint)
{
    // PDF counts y upwards from the bottom and the image downwards from the top. At one pixel per
    // point on a page 792 high, the point (100, 625) is read at pixel (100, 167).
    return image.pixelColor(int(pdfPoint.x()), int(792 - pdfPoint.y()));
}

// Tolerant comparison for pixels from another renderer: each of red, green and blue may differ by
// up to 39, and alpha is not looked at.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}
} // namespace

// Takes three objects through save, reopen and a second save. Besides values and geometry it
// checks that the page text stays apart from the objects and that they are drawn in place.
TEST(KWPDFImprint, EveryValueKindSurvivesSaveAndReopenInOrderWithGeometry)
{
    auto doc = KWPDFDocument::initWithData(PdfFixtureBuilder().addTextPage(QStringLiteral("Page text")).data());
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);

    auto red = KWPDFImprint::imprintWithData(boxPdf(Qt::red, {100, 50}), QPointF(50, 600));
    auto green = KWPDFImprint::imprintWithData(boxPdf(Qt::green, {80, 80}), QPointF(300, 400));
    auto blue = KWPDFImprint::imprintWithData(boxPdf(Qt::blue, {40, 40}), QPointF(0, 0));
    ASSERT_TRUE(red && green && blue);
    EXPECT_EQ(red->size(), QSizeF(100, 50));
    EXPECT_EQ(red->imprintType(), KWPDFImprint::ContentImprint);
    red->setDictionary(everyKind(QStringLiteral("red")));
    green->setDictionary(everyKind(QStringLiteral("green")));
    blue->setDictionary({{QStringLiteral("name"), QStringLiteral("blue")}});
    // Stretched into another rectangle, merged into the page, turned.
    green->setSize(QSizeF(120, 60));
    blue->setFlatten(true);
    blue->setLocation(QPointF(400, 100));
    // The matrix moves what is drawn but not the rectangle: rect() stays at (400, 100) after
    // reopening, while the square shows from (410, 120) to (450, 160).
    blue->setMatrix(QTransform().translate(10, 20));
    red->setFileName(QStringLiteral("/tmp/picture.png"));

    // Inserted out of order: the list and z-order follow the indexes.
    ASSERT_TRUE(page->insertImprint(green, 0));
    ASSERT_TRUE(page->insertImprint(blue, 0));
    ASSERT_TRUE(page->insertImprint(red, 1));
    ASSERT_EQ(page->contentImprints().size(), 3u);
    EXPECT_EQ(page->contentImprints()[1], red);
    EXPECT_EQ(red->page(), page);

    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    bool qpdf = false;
    QString report;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, &qpdf, &report)) << report.toStdString();

    auto reread = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(reread);
    auto rpage = reread->pageAtIndex(0);
    const auto objects = rpage->contentImprints();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]->dictionary().value(QStringLiteral("name")), QStringLiteral("blue"));
    expectSameValues(objects[1]->dictionary(), everyKind(QStringLiteral("red")));
    expectSameValues(objects[2]->dictionary(), everyKind(QStringLiteral("green")));
    EXPECT_EQ(objects[1]->rect(), QRectF(50, 600, 100, 50));
    EXPECT_EQ(objects[2]->rect(), QRectF(300, 400, 120, 60));
    EXPECT_EQ(objects[0]->rect(), QRectF(400, 100, 40, 40));
    EXPECT_EQ(objects[0]->matrix(), QTransform().translate(10, 20));
    EXPECT_TRUE(objects[0]->flatten());
    EXPECT_FALSE(objects[1]->flatten());
    EXPECT_EQ(objects[1]->fileName(), QStringLiteral("/tmp/picture.png"));
    // The page's own content is untouched and the objects are not in it.
    EXPECT_EQ(rpage->pageString().trimmed(), QStringLiteral("Page text"));
    ASSERT_TRUE(objects[1]->document());
    EXPECT_EQ(objects[1]->document()->pageAtIndex(0)->mediaBox().size(), QSizeF(100, 50));
    EXPECT_EQ(objects[1]->document()->pageAtIndex(0)->image(1).pixelColor(50, 25), QColor(Qt::red));

    // Other readers see the objects as page content, where the editor draws them.
    bool mutool = false;
    const QImage shown = ledrintest::renderWithMutool(saved, 1, &mutool);
    EXPECT_TRUE(mutool) << "mutool is needed (tools/packages.txt)";
    if (mutool) {
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(near(colorAt(shown, {100, 625}), Qt::red));
        EXPECT_TRUE(near(colorAt(shown, {360, 430}), Qt::green));   // stretched to 120 x 60
        EXPECT_TRUE(near(colorAt(shown, {415, 125}), Qt::blue));   // moved by its matrix
        // This point lies in the blue square's unshifted place, 400 to 440 by 100 to 140, but
        // outside the shifted one. White here shows that the matrix was applied, since (415, 125)
        // lies in both.
        EXPECT_TRUE(near(colorAt(shown, {405, 105}), Qt::white));
    }
    // The engine opening the file as plain content shows the same.
    auto plain = KWPDFDocument::initWithData(saved, {{KWPDFDocumentOptionNoRemoveImprintsKey, true}});
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->pageAtIndex(0)->contentImprints().empty());
    EXPECT_EQ(plain->pageAtIndex(0)->image(1).pixelColor(100, 792 - 625), QColor(Qt::red));

    // Saving the reread document again neither loses nor duplicates anything.
    const QByteArray again = reread->dataRepresentationForUpdatedDocument();
    EXPECT_LT(again.size(), saved.size() * 11 / 10);
    auto third = KWPDFDocument::initWithData(again);
    ASSERT_TRUE(third);
    const auto thirdObjects = third->pageAtIndex(0)->contentImprints();
    ASSERT_EQ(thirdObjects.size(), 3u);
    expectSameValues(thirdObjects[2]->dictionary(), everyKind(QStringLiteral("green")));
    EXPECT_EQ(thirdObjects[2]->rect(), QRectF(300, 400, 120, 60));
}

// Objects that share one appearance (copies, redaction boxes) store it once:
// each is a small form of its own, for its dictionary, that draws it where
// the object stands; saved again after reopening, they still share it.
TEST(KWPDFImprint, ObjectsSharingAnAppearanceStoreItOnce)
{
    const QByteArray fixture = PdfFixtureBuilder().addTextPage(QStringLiteral("Page text")).data();
    auto doc = KWPDFDocument::initWithData(fixture);
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    auto first = KWPDFImprint::imprintWithData(boxPdf(Qt::black, {100, 100}), QPointF(0, 0));
    ASSERT_TRUE(first);
    const int count = 40;
    for (int i = 0; i < count; ++i) {
        // Box 0 is the original and the other 39 are copies of it, so one appearance stands behind
        // them all.
        auto box = i == 0 ? first : first->copy();
        // Eight boxes to a row, 60 points apart, with rows 40 apart. Box 39 is in column 7 of row
        // 4, at (470, 260), and 37 wide.
        box->setLocation(QPointF(50 + (i % 8) * 60, 100 + (i / 8) * 40));
        box->setSize(QSizeF(30 + i % 8, 20));
        // The index makes each dictionary different, which is why every box needs a form of its
        // own here. With equal dictionaries they would become one form, as the next test shows.
        box->setDictionary({{QStringLiteral("index"), i}});
        ASSERT_TRUE(page->insertImprint(box, i));
    }
    // The file's objects as MuPDF's tool lists them.
    const auto objects = [](const QByteArray &pdf) {
        bool available = false;
        const QByteArray listed = PdfFixtureBuilder::toolOutput(
            QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("-g"), QStringLiteral("{}"),
                                       QStringLiteral("grep")}, pdf, &available);
        EXPECT_TRUE(available) << "mutool is needed";
        return int(listed.count(" 0 obj "));
    };
    // Each object one form of its own; the appearance's few objects once.
    const int plain = objects(fixture);
    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved));
    // The bound is 40 forms and 8 objects to spare. A separate appearance for each box would need
    // at least one more object apiece, 80 in all, and fail.
    EXPECT_LE(objects(saved), plain + count + 8);

    auto reread = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(reread);
    const auto read = reread->pageAtIndex(0)->contentImprints();
    ASSERT_EQ(int(read.size()), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(read[size_t(i)]->dictionary().value(QStringLiteral("index")), i);
        EXPECT_EQ(read[size_t(i)]->rect(), QRectF(50 + (i % 8) * 60, 100 + (i / 8) * 40, 30 + i % 8, 20));
    }
    bool mutool = false;
    const QImage shown = ledrintest::renderWithMutool(saved, 1, &mutool);
    ASSERT_TRUE(mutool) << "mutool is needed";
    EXPECT_TRUE(near(colorAt(shown, {65, 110}), Qt::black));
    // Box 39 ends at x 507. One point inside, 506, is black and one point outside, 508, is white,
    // so the appearance is scaled to the box's own width.
    EXPECT_TRUE(near(colorAt(shown, {50 + 7 * 60 + 36, 100 + 4 * 40 + 10}), Qt::black));
    EXPECT_TRUE(near(colorAt(shown, {50 + 7 * 60 + 38, 100 + 4 * 40 + 10}), Qt::white));

    // Saved again after reopening, they still share it.
    read.front()->setLocation(QPointF(40, 90));
    const QByteArray again = reread->dataRepresentationForUpdatedDocument();
    EXPECT_LE(objects(again), plain + count + 8);
    EXPECT_LT(again.size(), saved.size() * 11 / 10);
}

// Objects alike but for their place (redaction boxes: one appearance, one
// dictionary) are one form drawn at each place. Reopened, each is an object
// of its own, and one changed after reopening is written on its own while
// the others go on sharing.
TEST(KWPDFImprint, ObjectsAlikeButForTheirPlaceAreOneFormDrawnAtEachPlace)
{
    const QByteArray fixture = PdfFixtureBuilder().addTextPage(QStringLiteral("Page text")).data();
    auto doc = KWPDFDocument::initWithData(fixture);
    ASSERT_TRUE(doc);
    auto page = doc->pageAtIndex(0);
    auto first = KWPDFImprint::imprintWithData(boxPdf(Qt::black, {100, 100}), QPointF(0, 0));
    ASSERT_TRUE(first);
    const QVariantMap box{{QStringLiteral("fill"), QColor(Qt::black)}, {QStringLiteral("path"), QStringLiteral("box")}};
    const int count = 40;
    // Fractions exact in binary, such as 60.25 and 30.5, suit a comparison for equality after
    // reopening. The top-left of QRectF is its smallest x and y, on a PDF page the lower left
    // corner.
    const auto rectOf = [](int i) { return QRectF(50 + (i % 8) * 60.25, 100 + (i / 8) * 40, 30.5 + i % 8, 20); };
    for (int i = 0; i < count; ++i) {
        auto object = i == 0 ? first : first->copy();
        object->setLocation(rectOf(i).topLeft());
        object->setSize(rectOf(i).size());
        object->setDictionary(box);
        ASSERT_TRUE(page->insertImprint(object, i));
    }
    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved));
    // The search runs over the raw file bytes, so one hit means that all 40 boxes hang on one
    // stored form. It needs form dictionaries to be written uncompressed.
    EXPECT_EQ(saved.count("/RZEditor"), 1);

    auto reread = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(reread);
    const auto read = reread->pageAtIndex(0)->contentImprints();
    ASSERT_EQ(int(read.size()), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(read[size_t(i)]->dictionary(), box);
        EXPECT_EQ(read[size_t(i)]->rect(), rectOf(i));
        EXPECT_TRUE(read[size_t(i)]->matrix().isIdentity());
    }
    bool mutool = false;
    const QImage shown = ledrintest::renderWithMutool(saved, 1, &mutool);
    ASSERT_TRUE(mutool) << "mutool is needed";
    EXPECT_TRUE(near(colorAt(shown, {65, 110}), Qt::black));
    // Box 39 runs from x 471.75 to 509.25. The probes at 508.75 and 511.75 fall on pixels 508 and
    // 511, just inside and just outside.
    EXPECT_TRUE(near(colorAt(shown, {50 + 7 * 60.25 + 37, 100 + 4 * 40 + 10}), Qt::black));
    EXPECT_TRUE(near(colorAt(shown, {50 + 7 * 60.25 + 40, 100 + 4 * 40 + 10}), Qt::white));

    // Saved again unchanged they still share; one moved still shares, one
    // given another dictionary has a form of its own.
    EXPECT_EQ(reread->dataRepresentationForUpdatedDocument().count("/RZEditor"), 1);
    // A new place keeps a box on the shared form, a new dictionary does not. That makes two
    // private dictionaries, one for 39 boxes and one for box 5.
    read[3]->setLocation(QPointF(400, 600));
    const QVariantMap other{{QStringLiteral("fill"), QColor(Qt::black)}, {QStringLiteral("path"), QStringLiteral("x")}};
    read[5]->setDictionary(other);
    const QByteArray again = reread->dataRepresentationForUpdatedDocument();
    EXPECT_EQ(again.count("/RZEditor"), 2);
    auto third = KWPDFDocument::initWithData(again);
    ASSERT_TRUE(third);
    const auto last = third->pageAtIndex(0)->contentImprints();
    ASSERT_EQ(int(last.size()), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(last[size_t(i)]->dictionary(), i == 5 ? other : box);
        EXPECT_EQ(last[size_t(i)]->rect(), i == 3 ? QRectF(QPointF(400, 600), rectOf(3).size()) : rectOf(i));
    }
}

// Checks the depth limit from both sides. Wrapping 31 times puts the leaf on level 32, counted
// from the entry "deep" as level 1, so it is kept. Wrapped 32 times the leaf falls on level 33: it
// is dropped and the map on level 32 comes back empty.
TEST(KWPDFImprint, PrivateValuesComeBackAsDeepAsTheyWereWritten)
{
    // The writer keeps values nested up to 32 levels below the dictionary
    // and leaves deeper ones out; the reader must take back all it wrote.
    const auto nested = [](int levels, const QVariant &leaf, bool inLists = false) {
        // Wraps from the inside out: nested(2, 1) is {a: {a: 1}}, or [[1]] with lists.
        QVariant v = leaf;
        for (int i = 0; i < levels; ++i)
            v = inLists ? QVariant(QVariantList{v}) : QVariant(QVariantMap{{QStringLiteral("a"), v}});
        return v;
    };
    const QVariant cut = nested(31, QVariantMap()); // the deepest level kept, emptied
    struct Case {
        const char *name;
        QVariant deep;
        QVariant expected;
    };
    const Case cases[] = {
        {"maps to the last level", nested(31, 1), nested(31, 1)},
        {"a colour at the last level", nested(31, QColor(Qt::red)), nested(31, QColor(Qt::red))},
        {"lists to the last level", nested(31, 1, true), nested(31, 1, true)},
        {"maps one level too deep", nested(32, 1), cut},
        {"maps far too deep", nested(40, 1), cut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = KWPDFDocument::blankDocument();
        ASSERT_TRUE(doc);
        auto box = KWPDFImprint::imprintWithData(boxPdf(Qt::red, {10, 10}), QPointF(10, 10));
        ASSERT_TRUE(box);
        // The plain entry beside the deep one shows that cutting one value leaves its neighbour
        // alone.
        box->setDictionary({{QStringLiteral("ok"), 1}, {QStringLiteral("deep"), c.deep}});
        ASSERT_TRUE(doc->pageAtIndex(0)->addImprint(box));
        auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
        ASSERT_TRUE(reread);
        const auto objects = reread->pageAtIndex(0)->contentImprints();
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->dictionary(),
                  (QVariantMap{{QStringLiteral("ok"), 1}, {QStringLiteral("deep"), c.expected}}));
    }
}

// Follows one list that mixes placed content with annotations through add, insert, move, remove
// and undo. The page keeps a single order for both kinds, and /Annots has to agree with it.
TEST(KWPDFImprint, ListEditsKeepContentAndAnnotationOrder)
{
    auto doc = KWPDFDocument::blankDocument();
    auto page = doc->pageAtIndex(0);
    auto a = KWPDFImprint::imprintWithData({}, QPointF(10, 10));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), QSizeF(612, 792));   // no data: a blank Letter page
    auto b = a->copy();
    auto square = KWPDFAnnotationShape::annotationWithContents(QStringLiteral("s"), QRectF(100, 100, 50, 50),
                                                               QStringLiteral("me"), page);
    auto circle = KWPDFAnnotationShape::annotationWithContents(QStringLiteral("c"), QRectF(200, 100, 50, 50),
                                                               QStringLiteral("me"), page, QColor(), QStringLiteral("Circle"));
    ASSERT_TRUE(square && circle);
    EXPECT_FALSE(b->page());
    // Adding appends, inserting shifts what follows: a; a, square; a, circle, square; and last b,
    // a, circle, square.
    ASSERT_TRUE(page->addImprint(a));
    ASSERT_TRUE(page->addImprint(square));
    ASSERT_TRUE(page->insertImprint(circle, 1));   // between a and square
    ASSERT_TRUE(page->insertImprint(b, 0));
    auto order = page->imprints();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], b);
    EXPECT_EQ(order[1], a);
    EXPECT_EQ(order[2], circle);
    EXPECT_EQ(order[3], square);
    // /Annots follows the relative order.
    auto annots = page->pageDictionary().objectForKey("Annots").resolved().arrayValue();
    ASSERT_EQ(annots.size(), 2);
    EXPECT_EQ(annots[0].objectNumber(), circle->objectNumber());
    EXPECT_EQ(annots[1].objectNumber(), square->objectNumber());

    // Moving an object that is already listed.
    ASSERT_TRUE(page->insertImprint(square, 0));
    annots = page->pageDictionary().objectForKey("Annots").resolved().arrayValue();
    EXPECT_EQ(annots[0].objectNumber(), square->objectNumber());
    EXPECT_EQ(page->imprints().size(), 4u);

    ASSERT_TRUE(page->removeImprint(circle));
    EXPECT_FALSE(circle->page());
    // After the first removal the object has no page, so a second one returns false instead of
    // taking out something else.
    EXPECT_FALSE(page->removeImprint(circle));
    EXPECT_EQ(page->pageDictionary().objectForKey("Annots").resolved().arrayValue().size(), 1);
    ASSERT_TRUE(page->removeImprintAtIndex(1));   // b
    EXPECT_EQ(page->contentImprints().size(), 1u);
    // A removed annotation can come back (undo).
    ASSERT_TRUE(page->insertImprint(circle, 3));
    EXPECT_EQ(page->annotationImprints().size(), 2u);

    auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(reread);
    const auto again = reread->pageAtIndex(0)->imprints();
    ASSERT_EQ(again.size(), 3u);
    // In the page list square stood before a, but the file holds content and annotations in
    // separate places, so content comes back first. The order among the annotations is kept.
    EXPECT_FALSE(again[0]->isAnnotation());
    EXPECT_EQ(std::static_pointer_cast<KWPDFAnnotation>(again[1])->contents(), QStringLiteral("s"));
    EXPECT_EQ(std::static_pointer_cast<KWPDFAnnotation>(again[2])->contents(), QStringLiteral("c"));
}

// Contrasts copying a page with moving it. A copy gets new wrappers with equal values, while
// inserting the page into another document moves the page itself, so pointers held by the caller
// stay in use.
TEST(KWPDFImprint, PagesCarryTheirObjectsToOtherDocuments)
{
    auto source = KWPDFDocument::initWithData(PdfFixtureBuilder().addTextPage(QStringLiteral("One")).addTextPage(QStringLiteral("Two")).data());
    auto target = KWPDFDocument::blankDocument();
    ASSERT_TRUE(source && target);
    auto page = source->pageAtIndex(1);
    auto box = KWPDFImprint::imprintWithData(boxPdf(Qt::red, {20, 20}), QPointF(30, 30));
    box->setDictionary({{QStringLiteral("k"), QStringLiteral("v")}});
    auto note = KWPDFAnnotationShape::annotationWithContents(QStringLiteral("note"), QRectF(100, 100, 40, 40),
                                                             QStringLiteral("me"), page);
    ASSERT_TRUE(page->addImprint(box));
    ASSERT_TRUE(page->addImprint(note));

    // A copy of the page brings copies of both.
    auto copy = page->copy();
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->imprints().size(), 2u);
    EXPECT_NE(copy->imprints()[0], box);
    EXPECT_EQ(copy->imprints()[0]->dictionary(), box->dictionary());

    // Moving the page: the same wrappers, now in the target document.
    ASSERT_TRUE(target->insertPage(page, 1));
    EXPECT_EQ(page->document(), target);
    ASSERT_EQ(page->imprints().size(), 2u);
    EXPECT_EQ(page->imprints()[1], note);
    EXPECT_EQ(note->annotationDocument(), target);
    EXPECT_EQ(note->contents(), QStringLiteral("note"));
    EXPECT_EQ(source->pageCount(), 1);

    auto reread = KWPDFDocument::initWithData(target->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(reread);
    const auto objects = reread->pageAtIndex(1)->imprints();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->dictionary().value(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(objects[0]->rect(), QRectF(30, 30, 20, 20));
    EXPECT_EQ(std::static_pointer_cast<KWPDFAnnotation>(objects[1])->contents(), QStringLiteral("note"));
    // The source survives saving without the page.
    EXPECT_TRUE(KWPDFDocument::initWithData(source->dataRepresentationForUpdatedDocument()));
}

namespace {
// Q closes the q of the page's first content stream, so the text between cannot alter the graphics
// state of what follows. The matrix scales by 2 and 3 and moves to (100, 200), which turns the 10
// by 10 form into a rectangle of 20 by 30.
const QByteArray defaultTag = "Q\n/RZImprints BMC\nq 2 0 0 3 100 200 cm /RZImp0 Do Q\nEMC\n";

// A page whose content draws one of our forms (a 10 x 10 red square) with
// the given private dictionary syntax, through the given tagged stream.
QByteArray taggedPage(const QByteArray &privateDict, const QByteArray &tagged = defaultTag,
                      const QByteArray &formExtra = {})
{
    RawPdfBuilder b;
    // The page names the tree as parent and the tree names the page as kid, so their numbers are
    // reserved before either is written.
    const int catalog = b.reserve(), tree = b.reserve(), page = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int q = b.addStream("q");
    const int text = b.addStream("BT /F1 12 Tf 72 700 Td (Kept) Tj ET");
    const int form = b.addStream("1 0 0 rg 0 0 10 10 re f",
                                 "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] " + formExtra
                                     + " /PieceInfo << /RZEditor << /Private " + privateDict + " >> >> >>");
    const int tag = b.addStream(tagged);
    b.set(page, "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
                    + ref(font) + " >> /XObject << /RZImp0 " + ref(form) + " >> >> /Contents [" + ref(q) + " "
                    + ref(text) + " " + ref(tag) + "] >>");
    b.set(tree, "<< /Type /Pages /Count 1 /Kids [" + ref(page) + "] >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    b.setRoot(catalog);
    return b.data();
}

QByteArray deeplyNested(int depth)
{
    QByteArray s;
    for (int i = 0; i < depth; ++i)
        s += "<< /a ";
    s += "1";
    for (int i = 0; i < depth; ++i)
        s += " >>";
    return s;
}
} // namespace

// Feeds hand-written files to the reader. Bad private values may cost an entry or the whole
// dictionary but not the object, while a tagged stream of the wrong shape yields no object at all.
TEST(KWPDFImprint, StoredObjectsOfOtherWritersAreReadWithoutTrustingThem)
{
    // Geometry comes from the drawing matrix when nothing else is stored.
    {
        auto doc = KWPDFDocument::initWithData(taggedPage("<< /name (plain) >>"));
        ASSERT_TRUE(doc);
        const auto objects = doc->pageAtIndex(0)->contentImprints();
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->rect(), QRectF(100, 200, 20, 30));
        EXPECT_EQ(objects[0]->dictionary().value(QStringLiteral("name")), QStringLiteral("plain"));
        EXPECT_EQ(doc->pageAtIndex(0)->pageString().trimmed(), QStringLiteral("Kept"));
    }
    // Values of a wrong shape are left out, the rest comes back.
    struct Case
    {
        const char *what;
        QByteArray dict;
        QStringList keys;
    };
    // 120000 elements are valid syntax but more than the reader accepts for one value, so the
    // entry is left out.
    const QByteArray hugeArray = "[" + QByteArray("0 ").repeated(120000) + "]";
    const Case cases[] = {
        {"bad colour", "<< /ok 1 /c << /RZType /Color /V (red) >> /d << /RZType /Color /V [1 0] >> >>", {"ok"}},
        {"infinite number", "<< /ok 1 /inf 1e400 /r << /RZType /Real /V (nan-ish) >> >>", {"ok"}},
        {"data pointing at no stream", "<< /ok 1 /d << /RZType /Data /V 1 0 R >> /e << /RZType /Data /V 999 0 R >> >>", {"ok"}},
        {"unknown type", "<< /ok 1 /u << /RZType /Spaceship /V 3 >> >>", {"ok"}},
        {"not a dictionary", "[1 2 3]", {}},
        {"nested too deep", "<< /ok 1 /deep " + deeplyNested(40) + " >>", {"ok"}},
        {"too deep for the reader", "<< /ok 1 /deep " + deeplyNested(80) + " >>", {}},
        {"huge array", "<< /ok 1 /many " + hugeArray + " >>", {"ok"}},
    };
    // The two depths fail differently: 40 levels cost the entry /deep alone, 80 levels leave the
    // dictionary empty. The number 1e400 is beyond the range of a double, about 1.8e308. Whatever
    // the dictionary holds, one object with its rectangle from the matrix has to come back.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = KWPDFDocument::initWithData(taggedPage(c.dict));
        ASSERT_TRUE(doc);
        const auto objects = doc->pageAtIndex(0)->contentImprints();
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->dictionary().keys(), c.keys);
        EXPECT_EQ(objects[0]->rect(), QRectF(100, 200, 20, 30));
        EXPECT_TRUE(KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument()));
    }
    // Stored geometry that is not finite is not used.
    {
        auto doc = KWPDFDocument::initWithData(taggedPage("<< >>", defaultTag, "/Location [1e400 3] /Size [5 5]"));
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->pageAtIndex(0)->contentImprints().size(), 1u);
    }
    // A tagged stream that is not exactly ours stays ordinary content.
    const QByteArray notOurs[] = {
        "Q\n/RZImprints BMC\nq 1 0 0 1 0 0 cm /Missing Do Q\nEMC\n",
        "Q\n/RZImprints BMC\nq 1 0 0 1 0 0 cm /RZImp0 Do Q\n",
        "Q\n/RZImprints BMC\nq 1 0 0 cm /RZImp0 Do Q\nEMC\n",
        "Q\n/RZImprints BMC\nq 1 0 0 1 0 0 cm /RZImp0 Do Q\nEMC\n0 0 m",
        "garbage ((( <<",
    };
    // The entries break different rules: a form name missing from the resources, no closing EMC, a
    // matrix of three numbers instead of six, operators after EMC, and plain garbage. A stream
    // that matches in part is not taken as ours.
    for (const QByteArray &tag : notOurs) {
        SCOPED_TRACE(tag.toStdString());
        auto doc = KWPDFDocument::initWithData(taggedPage("<< >>", tag));
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->pageAtIndex(0)->contentImprints().empty());
        // Three entries mean that q, the text and the tagged stream are still there: nothing was
        // cut out of the page.
        EXPECT_EQ(doc->pageAtIndex(0)->pageDictionary().objectForKey("Contents").resolved().arrayValue().size(), 3);
    }
}
