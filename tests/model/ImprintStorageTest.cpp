/*
 * Checks how a model object and its engine object keep each other's state: control points, colour,
 * lock and the key that chooses the class. The tests build engine objects with hand-made
 * dictionaries, turn them into model objects, and compare what was read or written back. Others go
 * through a real document and page to follow insertion, rerendering, copying, saving and moving.
 * The class registry is shared between tests, so the one that changes it has to restore it.
 */
#include "ModelFixtures.h"

#include "model/imprints/RZPDFAnnotationLink.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDrawing.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFImprintKinds.h"
#include "model/RZPDFPage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>

#include <limits>

using Kind = RZPDFImprint::Kind;

namespace {

// Gives an engine object something to draw; the frame has the same 50 x 40 size that engineObject
// sets afterwards.
QByteArray appearance()
{
    const QRectF frame(0, 0, 50, 40);
    return RZPDFDrawing::onePagePDF(frame, [&](QPainter &painter) { painter.fillRect(0, 0, 50, 40, Qt::gray); });
}

// An engine content object at (100, 200), 50 x 40, with `dictionary`.
KWPDFImprint::Ptr engineObject(const QVariantMap &dictionary)
{
    // The position comes with the data and the size is set after it, so the object covers (100,
    // 200) to (150, 240). The fallback checks below expect exactly that rectangle.
    auto engine = KWPDFImprint::imprintWithData(appearance(), QPointF(100, 200));
    engine->setSize(QSizeF(50, 40));
    engine->setDictionary(dictionary);
    return engine;
}

// Packs floats independently of the code under test, so values it might refuse, such as NaN or an
// odd count, can still be stored. 1.0 has the bits 3f800000 and is appended as 3f 80 00 00.
QByteArray bigEndianFloats(std::initializer_list<float> values)
{
    QByteArray out;
    for (float v : values) {
        quint32 bits;
        // Copying the bits into an integer allows shifting them; the shifts put the high byte
        // first whatever the byte order of the machine.
        std::memcpy(&bits, &v, 4);
        for (int shift : {24, 16, 8, 0})
            out.append(char((bits >> shift) & 0xff));
    }
    return out;
}

// Corners run (x0, y0), (x0, y1), (x1, y1), (x1, y0). The order matters, because the tests compare
// whole vectors and the same corners in another order would not be equal.
std::vector<QPointF> rectPoints(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// An object of the kind a key chooses, telling which key chose it.
class KeyedImprint : public RZPDFImprint {
public:
    // The new object starts with an empty key; the key of this one is not carried over.
    RZPDFImprintPtr newInstance() const override { return std::make_shared<KeyedImprint>(); }
    QString key;
};

// Reports a kind other than Image, which lets the tests tell the fallback class and the rounding
// of pictures apart from other kinds.
class ProxyLike : public RZPDFImprint {
public:
    Kind kind() const override { return Kind::ProxyImage; }
};

} // namespace

TEST(RZPDFImprintStorage, ControlPointsAreBigEndianSinglePrecisionPairs)
{
    // x is written before y: 1.0 gives 3f800000 and 2.0 gives 40000000.
    const QByteArray bytes = RZPDFImprint::swizeledControlPoints64({{1.0, 2.0}});
    EXPECT_EQ(bytes.toHex(), QByteArray("3f80000040000000"));
    // Each group of four bytes is reversed on its own, so 01020304 becomes 04030201 and the groups
    // keep their places.
    EXPECT_EQ(RZPDFImprint::swizeledControlPoints(QByteArray::fromHex("0102030405060708")).toHex(),
              QByteArray("0403020108070605"));

    auto read = RZPDFImprint::make<RZPDFImprint>(engineObject({{RZPDFImprint::ControlPointsKey, bytes}}), nullptr);
    ASSERT_EQ(read->nControlPoints(), 1);
    EXPECT_EQ(read->controlPoints()[0], QPointF(1, 2));

    // A stored matrix moves the points once, as they are read.
    auto engine = engineObject({{RZPDFImprint::ControlPointsKey, bytes}});
    // Doubles both coordinates and adds 10 to x: (1, 2) becomes (2 * 1 + 10, 2 * 2) = (12, 4).
    engine->setMatrix(QTransform(2, 0, 0, 2, 10, 0));
    auto moved = RZPDFImprint::make<RZPDFImprint>(engine, nullptr);
    EXPECT_EQ(moved->controlPoints()[0], QPointF(12, 4));
    // The engine's dictionary must hold the moved points too, so that the stored value agrees with
    // the object after the read.
    EXPECT_EQ(RZPDFImprint::controlPointsFromStoredValue(engine->dictionary().value(RZPDFImprint::ControlPointsKey))
                  ->at(0),
              QPointF(12, 4));
}

TEST(RZPDFImprintStorage, UntrustedDictionariesFallBackWithoutCrashing)
{
    // A point takes 8 bytes, two floats of four, so this is one point over the limit. Zeros are
    // finite coordinates, which leaves the count as the only reason to refuse it.
    const auto huge = QByteArray((RZPDFImprint::MaxStoredControlPoints + 1) * 8, '\0');
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *name;
        QVariant points;
    };
    // Three values of the wrong type, two with a coordinate that is not finite, and two of an
    // unusable length. The last holds one float, which is half a point.
    const Case fallbacks[] = {
        {"text instead of data", QStringLiteral("1 2 3 4")},
        {"a number", 42},
        {"a list", QVariantList{1, 2}},
        {"not a number", bigEndianFloats({1, nan})},
        {"infinite", bigEndianFloats({inf, 2})},
        {"too many points", huge},
        {"less than a point", bigEndianFloats({1})},
    };
    for (const Case &c : fallbacks) {
        SCOPED_TRACE(c.name);
        auto object = RZPDFImprint::make<RZPDFImprint>(
            engineObject({{RZPDFImprint::ControlPointsKey, c.points},
                          {RZPDFImprint::ColorKey, QStringLiteral("red")},
                          {RZPDFImprint::LockedKey, QStringLiteral("yes")}}),
            nullptr);
        // Points from where the object stands; a colour and a lock of the
        // wrong type count as none.
        EXPECT_EQ(object->controlPoints(), rectPoints(100, 200, 150, 240));
        // A QVariant would convert the text "red" to a colour and "yes" to true, so these two
        // checks hold only if the stored type itself is looked at.
        EXPECT_FALSE(object->hasColor());
        EXPECT_FALSE(object->locked());
    }
    // A trailing odd float is ignored.
    auto odd = RZPDFImprint::make<RZPDFImprint>(
        engineObject({{RZPDFImprint::ControlPointsKey, bigEndianFloats({1, 2, 3})}}), nullptr);
    // Twelve bytes are one and a half points: (1, 2) is kept and the 3 dropped. This differs from
    // the single float above, which leaves no whole point and falls back to the rectangle.
    EXPECT_EQ(odd->controlPoints(), std::vector<QPointF>{QPointF(1, 2)});

    // A broken matrix is not applied.
    auto broken = engineObject({{RZPDFImprint::ControlPointsKey, bigEndianFloats({1, 2})}});
    // Applied to the point, the NaN would spread into x; the stored (1, 2) has to come through
    // unchanged instead.
    broken->setMatrix(QTransform(std::nan(""), 0, 0, 1, 0, 0));
    EXPECT_EQ(RZPDFImprint::make<RZPDFImprint>(broken, nullptr)->controlPoints()[0], QPointF(1, 2));

    // Typed values are read as they were stored.
    auto typed = RZPDFImprint::make<RZPDFImprint>(
        engineObject({{RZPDFImprint::ColorKey, QColor(255, 0, 0)}, {RZPDFImprint::LockedKey, true}}), nullptr);
    EXPECT_EQ(typed->color(), QColor(255, 0, 0));
    EXPECT_TRUE(typed->locked());
}

TEST(RZPDFImprintStorage, PointsFromLocationAndSize)
{
    // The argument means one page without annotations, so the page's list holds just what a test
    // inserts.
    auto upright = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}));
    auto turned = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}, 612, 792, 180));
    ASSERT_TRUE(upright && turned);
    EXPECT_EQ(RZPDFImprint::make<RZPDFImprint>(engineObject({}), upright->pageAtIndex(0).get())->drawnBounds(),
              QRectF(100, 200, 50, 40));
    // Stored before the page was half turned, an object comes from the
    // engine placed through the page's turn, and reads where the turned page
    // shows it.
    auto stored = engineObject({});
    // Without this matrix the object would be placed as if the page were not turned.
    stored->setMatrix(turned->pageAtIndex(0)->engineToPageTransform());
    ASSERT_TRUE(turned->pageAtIndex(0)->pdfPage()->insertImprint(stored, 0));
    ASSERT_EQ(turned->pageAtIndex(0)->imprints().size(), 1u);
    // A half turn of the 612 x 792 page takes the far corner (150, 240) to (612 - 150, 792 - 240)
    // = (462, 552), and the size stays 50 x 40.
    EXPECT_EQ(turned->pageAtIndex(0)->imprints().front()->drawnBounds(), QRectF(462, 552, 50, 40));
    // Without an engine object: a black object at the origin.
    auto none = RZPDFImprint::make<RZPDFImprint>(nullptr, nullptr);
    EXPECT_EQ(none->color(), QColor(Qt::black));
    EXPECT_EQ(none->drawnBounds(), QRectF());
}

TEST(RZPDFImprintStorage, TheFirstPresentKeyChoosesTheClass)
{
    const QStringList appKeys{"textData", "line", "highlight", "path"};
    // Replaces the factories of four keys. Each lambda captures its key by value, since the loop
    // variable is gone by the time a factory runs.
    for (const QString &key : appKeys)
        RZPDFImprint::setClassForKey(key, [key](const RZPDFImprint::EngineImprint &engine, RZPDFPage *page) {
            auto object = RZPDFImprint::make<KeyedImprint>(engine, page);
            object->key = key;
            return RZPDFImprintPtr(object);
        });
    // Gives the key whose factory made the object, or a null string when the object is not a
    // KeyedImprint.
    const auto chosenKey = [](const QVariantMap &dictionary) {
        const RZPDFImprintPtr object = RZPDFImprint::imprintWith(engineObject(dictionary), nullptr);
        const auto keyed = std::dynamic_pointer_cast<KeyedImprint>(object);
        return keyed ? keyed->key : QString();
    };
    // A QVariantMap sorts its keys, so "path" comes before "textData" there. Getting "textData"
    // shows that the fixed order of keys decides and not the order in the map.
    EXPECT_EQ(chosenKey({{"path", "m 0 0"}, {"textData", QByteArray("rtf")}}), QStringLiteral("textData"));
    EXPECT_EQ(chosenKey({{"path", "m 0 0"}, {"highlight", true}}), QStringLiteral("highlight"));
    EXPECT_EQ(chosenKey({{"widgetChoice", 1}, {"line", 1}}), QStringLiteral("line"));
    // The wrappers' keys come first in the order.
    EXPECT_EQ(RZPDFImprint::imprintWith(engineObject({{"textData", QByteArray("x")}, {"link", 1}}), nullptr)->kind(),
              Kind::AnnotationLink);
    EXPECT_EQ(RZPDFImprint::imprintWith(engineObject({{"widgetChoice", 1}}), nullptr)->kind(), Kind::WidgetChoice);
    // None of the nine (control points alone choose nothing): a picture.
    const RZPDFImprintPtr picture = RZPDFImprint::imprintWith(
        engineObject({{RZPDFImprint::ControlPointsKey, RZPDFImprint::swizeledControlPoints64({{1, 1}})}}),
        nullptr);
    EXPECT_EQ(picture->kind(), Kind::Image);
    EXPECT_FALSE(std::dynamic_pointer_cast<KeyedImprint>(picture));
    // A subclass that inherits the factory gets itself when no key chooses.
    EXPECT_TRUE(std::dynamic_pointer_cast<ProxyLike>(RZPDFImprint::imprintWithFallback(
        engineObject({}), nullptr, &RZPDFImprint::make<ProxyLike>)));
    // The lambdas must not stay registered, or later tests would get KeyedImprint objects for
    // these keys.
    for (const QString &key : appKeys)
        RZPDFImprint::setClassForKey(key, nullptr);
    // All nine keys are still listed although four of them have just lost their factory: the order
    // does not depend on what is registered.
    EXPECT_EQ(RZPDFImprint::classChoosingKeys(),
              (QStringList{"link", "annotationText", "widgetButton", "widgetText", "textData", "line", "highlight",
                           "path", "widgetChoice"}));
    // The classes the model installs come back for the tests that follow.
    RZPDFImprintKinds::registerAll();
}

TEST(RZPDFImprintStorage, RerenderingIsSuspendedWhileInitialisingOrDragging)
{
    auto document = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(QImage(30, 20, QImage::Format_RGB32), page.get());
    // Being made for a page does not render the object; that starts with the insertion below.
    EXPECT_EQ(object->rerenderCount(), 0);
    ASSERT_TRUE(page->insertImprint(object, 0));
    // How many renderings an insertion takes is left open. The later checks count from this value,
    // so they hold for any number above zero.
    const int placed = object->rerenderCount();
    EXPECT_GT(placed, 0);

    // Both changes up to doneInitialization leave the count alone, and the end of the
    // initialisation then renders once for the two together.
    object->stillBeingInitialized();
    object->setColor(Qt::green);
    object->setRectControlPointsOrigin(QPointF(10, 10), QPointF(40, 30), 0);
    EXPECT_EQ(object->rerenderCount(), placed);
    object->doneInitialization();
    EXPECT_EQ(object->rerenderCount(), placed + 1);
    // The single rendering also wrote the colour that was set while rendering was suspended.
    EXPECT_EQ(object->storedDictionary().value(RZPDFImprint::ColorKey).value<QColor>(), QColor(Qt::green));
    object->setColor(Qt::blue);
    EXPECT_EQ(object->rerenderCount(), placed + 2);

    // A drag leaves the engine object alone until it ends.
    const QVariantMap before = object->storedDictionary();
    object->beingDragged(1);
    // Neither the change nor the explicit rerender may reach the stored dictionary while the drag
    // lasts.
    object->setLocked(true);
    object->rerender();
    EXPECT_EQ(object->storedDictionary(), before);
    object->beingDragged(0);
    // Rendering by hand after the drag writes the lock that was held back.
    object->rerender();
    EXPECT_TRUE(object->storedDictionary().value(RZPDFImprint::LockedKey).toBool());
}

TEST(RZPDFImprintStorage, CopiesAndRounding)
{
    auto document = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(QImage(30, 20, QImage::Format_RGB32), page.get());
    ASSERT_TRUE(page->insertImprint(object, 0));
    object->setColor(QColor(1, 2, 3));
    object->setLocked(true);
    object->setRectControlPointsOrigin(QPointF(10.4, 10.6), QPointF(40, 30), 0);

    const RZPDFImprintPtr copy = object->copy();
    // A copy belongs to no page until it is inserted, yet it already carries the points, colour
    // and lock.
    EXPECT_EQ(copy->page(), nullptr);
    EXPECT_EQ(copy->controlPoints(), object->controlPoints());
    EXPECT_EQ(copy->color(), QColor(1, 2, 3));
    EXPECT_TRUE(copy->locked());
    // The copy needs an engine object of its own; with a shared one, changing either object would
    // change both.
    EXPECT_NE(copy->pdfImprint(), object->pdfImprint());
    EXPECT_EQ(copy->rerenderCount(), 0);
    ASSERT_TRUE(page->insertImprint(copy, 1));
    EXPECT_GT(copy->rerenderCount(), 0);

    // Pictures land on whole points; other kinds stay where they are.
    object->fixTransform();
    // Each coordinate goes to the nearest whole number: 10.4 to 10 and 10.6 to 11.
    EXPECT_EQ(object->controlPoints()[0], QPointF(10, 11));
    // Reports ProxyImage, so the same coordinates must keep their fractions.
    auto proxy = RZPDFImprint::make<ProxyLike>(nullptr, nullptr);
    proxy->setControlPointsNoSideEffects({{10.4, 10.6}});
    proxy->fixTransform();
    EXPECT_EQ(proxy->controlPoints()[0], QPointF(10.4, 10.6));
}

TEST(RZPDFImprintStorage, StoredObjectsSurviveSaveAndReopen)
{
    auto document = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const RZPDFImprintPtr object = modeltest::placePicture(page.get(), Qt::magenta, QRectF(100, 100, 60, 40));
    ASSERT_TRUE(object);
    object->setColor(QColor(10, 20, 30));
    object->setLocked(true);
    // Makes sure the colour and lock are in the stored dictionary, which is what the saved file
    // carries.
    object->rerender();

    const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    auto reopened = modeltest::openDocument(*saved);
    ASSERT_TRUE(reopened);
    const RZPDFImprintList list = reopened->pageAtIndex(0)->imprints();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->kind(), Kind::Image);
    // The rectangle at (100, 100) of 60 x 40 ends at (160, 140), with its corners in the stored
    // order.
    EXPECT_EQ(list[0]->controlPoints(), rectPoints(100, 100, 160, 140));
    EXPECT_EQ(list[0]->color(), QColor(10, 20, 30));
    EXPECT_TRUE(list[0]->locked());
    EXPECT_FALSE(reopened->isDocumentEdited());
    // Reading the list writes nothing back.
    EXPECT_EQ(reopened->pdfDocument()->dataRepresentation(), *saved);
    EXPECT_FALSE(list[0]->computeImageRep().isNull());
}

TEST(RZPDFImprintStorage, PathsAreKeptOnlyWhereAFileExists)
{
    RZPDFImprint object;
    const QString file = ledrintest::makeTempDir() + QStringLiteral("/picture.png");
    // Creates an empty file, closed again when the temporary QFile goes at the end of the
    // statement. Its existence is all that matters here.
    QFile(file).open(QIODevice::WriteOnly);
    object.setPath(file);
    EXPECT_EQ(object.path(), file);
    // A path without a file is ignored and the earlier one stays, as the next check shows.
    object.setPath(file + QStringLiteral(".missing"));
    EXPECT_EQ(object.path(), file);
    object.setPath(QString(""));
    EXPECT_EQ(object.path(), QString(""));
}

// A note another program keeps upright (no-rotate) on a turned page, moved
// as the page is shown, moves in the file by the same step turned back: its
// rectangle keeps its size and does not jump by its own height.
TEST(ImprintStorage, AnUprightNoteMovedOnATurnedPageMovesByTheStepInTheFile)
{
    for (int turn : {90, 180, 270}) {
        SCOPED_TRACE(turn);
        // /F 20 is the sum of the PDF flags Print (4) and NoRotate (16). The sides differ, 24 by
        // 20, so a quarter turn that swapped them would show in the size checks.
        auto document = modeltest::openDocument(
            modeltest::pdfWithAnnotations({{{"/Subtype /Text /F 20 /Contents (kept)", "[200 500 224 520]"}}}, 612, 792,
                                          turn));
        ASSERT_TRUE(document);
        const RZPDFPagePtr page = document->pageAtIndex(0);
        RZPDFImprintPtr note;
        for (const RZPDFImprintPtr &o : page->imprints())
            if (o->isAnnotation())
                note = o;
        ASSERT_TRUE(note);
        // The same engine object is read before and after the move, so the comparison sees the
        // rectangle as the file will hold it.
        const auto engine = note->pdfImprint();
        const QRectF before = engine->rect();
        const QPointF step(30, -20);
        note->transform(QTransform::fromTranslate(step.x(), step.y()));
        // The page-space step in the file's space: the turn's linear part.
        const QTransform toFile = page->engineToPageTransform().inverted();
        // Subtracting the mapped origin removes the translation and leaves the direction alone.
        // For a half turn (30, -20) maps to (582, 812) and the origin to (612, 792), which gives
        // (-30, 20).
        const QPointF inFile = toFile.map(step) - toFile.map(QPointF(0, 0));
        const QRectF after = engine->rect();
        EXPECT_NEAR(after.width(), before.width(), 0.01);
        EXPECT_NEAR(after.height(), before.height(), 0.01);
        EXPECT_NEAR(after.x() - before.x(), inFile.x(), 0.01);
        EXPECT_NEAR(after.y() - before.y(), inFile.y(), 0.01);
    }
}
