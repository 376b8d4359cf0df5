#include "StrokeTestSupport.h"

#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFKit.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFHighlightImprint.h"
#include "model/imprints/RZPDFLineImprint.h"
#include "model/imprints/RZPDFScribbleImprint.h"
#include "geometry/RZPathText.h"
#include "support/PdfFixtureBuilder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Kind = RZPDFImprint::Kind;

namespace {

RZBezierPath triangle()
{
    RZBezierPath path;
    path.moveTo(QPointF(100, 100));
    path.lineTo(QPointF(160, 100));
    path.curveTo(QPointF(100, 150), QPointF(150, 120), QPointF(120, 150));
    path.closePath();
    return path;
}

// Gives a stroke object a full style and a path, as the inspector and a
// finished drawing would.
template <class T>
std::shared_ptr<T> styled(std::shared_ptr<T> object)
{
    object->stillBeingInitialized();
    object->setColor(QColor(200, 0, 0));
    object->setFillColor(QColor(0, 0, 200, 128));
    object->setStrokeWidthF(3);
    object->setPatternArray(QVariantList{4.0, 2.0});
    object->setBezierPaths({triangle()});
    object->setBeingInitialized(false);
    object->sizeToFit();
    return object;
}

// The object a file would bring back for this engine object.
RZPDFImprintPtr readBack(const RZPDFImprintPtr &object)
{
    return RZPDFImprint::imprintWith(object->pdfImprint()->copy(), nullptr);
}

} // namespace

TEST(StrokeStorage, EachKindStoresItsKeysAndComesBackAsItsClass)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);

    auto line = RZPDFImprint::make<RZPDFLineImprint>(nullptr, nullptr);
    line->setColor(Qt::blue);
    line->setStrokeWidthF(2);
    line->setLineControlPointsOrigin(QPointF(10, 20), QPointF(200, 80));

    struct Case {
        const char *name;
        RZPDFImprintPtr object;
        QStringList keys;
        Kind kindBack;
    };
    const QStringList strokeKeys{"controlPoints", "color", "path", "fillColor", "strokeWidth", "pattern"};
    const Case cases[] = {
        {"stroke", styled(RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr)), strokeKeys, Kind::Stroke},
        {"scribble", styled(RZPDFImprint::make<RZPDFScribbleImprint>(nullptr, nullptr)), strokeKeys, Kind::Stroke},
        {"highlight", styled(RZPDFImprint::make<RZPDFHighlightImprint>(nullptr, nullptr)),
         strokeKeys + QStringList{"highlight"}, Kind::Highlight},
        {"line", line, {"controlPoints", "color", "strokeWidth", "line"}, Kind::Line},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(page->insertImprint(c.object, index++));
        const QVariantMap stored = c.object->storedDictionary();
        QStringList keys = stored.keys();
        keys.sort();
        QStringList expected = c.keys;
        expected.sort();
        // "locked" only when locked; "path" never for a line.
        EXPECT_EQ(keys, expected);

        const auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(c.object);
        if (c.kindBack != Kind::Line) {
            EXPECT_EQ(stored.value("path").toString(), stroke->pathString());
            EXPECT_EQ(stored.value("strokeWidth").toDouble(), 3.0);
            EXPECT_EQ(stored.value("pattern").toList(), (QVariantList{4.0, 2.0}));
            EXPECT_EQ(stored.value("fillColor").value<QColor>(), QColor(0, 0, 200, 128));
        }
        if (c.kindBack == Kind::Highlight) {
            EXPECT_EQ(stored.value("highlight"), QVariant(QStringLiteral("highlight")));
        }
        if (c.kindBack == Kind::Line) {
            EXPECT_EQ(stored.value("line"), QVariant(QStringLiteral("line")));
        }

        const auto engine = c.object->pdfImprint()->copy();
        const QRectF placed = engine->rect();
        const RZPDFImprintPtr back = RZPDFImprint::imprintWith(engine, nullptr);
        EXPECT_EQ(back->kind(), c.kindBack);
        // Reading changes nothing of what is stored.
        EXPECT_EQ(engine->dictionary(), stored);
        EXPECT_EQ(engine->rect(), placed);
        // No key gives a scribble: it comes back as a plain stroke.
        EXPECT_FALSE(std::dynamic_pointer_cast<RZPDFScribbleImprint>(back));
        const auto backStroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(back);
        ASSERT_TRUE(backStroke);
        EXPECT_EQ(backStroke->pathString(), stroke->pathString());
        EXPECT_EQ(backStroke->strokeWidthF(), stroke->strokeWidthF());
        EXPECT_EQ(backStroke->fillColor(), stroke->fillColor());
        EXPECT_EQ(backStroke->patternArray(), stroke->patternArray());
        EXPECT_EQ(back->controlPoints(), c.object->controlPoints());
        EXPECT_EQ(back->color(), c.object->color());
    }

    // The kinds' own ways.
    const auto highlight = readBack(cases[2].object);
    EXPECT_EQ(highlight->layer(), -1);
    EXPECT_EQ(std::dynamic_pointer_cast<RZPDFHighlightImprint>(highlight)->compositionOperation(), 17);
    EXPECT_FALSE(std::dynamic_pointer_cast<RZPDFHighlightImprint>(highlight)->isUsedWithGuides());
    EXPECT_EQ(cases[0].object->layer(), 0);

    cases[0].object->setLocked(true);
    cases[0].object->rerender();
    EXPECT_EQ(cases[0].object->storedDictionary().value("locked"), QVariant(true));
    EXPECT_TRUE(readBack(cases[0].object)->locked());
}

TEST(StrokeStorage, NewObjectsAndMissingKeys)
{
    // No engine object: a blank 10 x 10 one, black, width 1.
    auto fresh = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr);
    ASSERT_TRUE(fresh->pdfImprint());
    EXPECT_EQ(fresh->pdfImprint()->size(), QSizeF(10, 10));
    EXPECT_EQ(fresh->color(), QColor(Qt::black));
    EXPECT_EQ(fresh->strokeWidthF(), 1.0f);
    EXPECT_FALSE(fresh->fillColor().isValid());
    EXPECT_FALSE(fresh->patternArray());

    auto freshLine = RZPDFImprint::make<RZPDFLineImprint>(nullptr, nullptr);
    EXPECT_EQ(freshLine->controlPoints(), (std::vector<QPointF>{QPointF(), QPointF()}));
    EXPECT_EQ(freshLine->color(), QColor(Qt::black));
    EXPECT_EQ(freshLine->strokeWidthF(), 1.0f);

    // Neither "path" nor "line": the defaults of a new object, whatever else
    // is stored.
    auto engine = KWPDFImprint::imprintWithData({}, QPointF(0, 0));
    engine->setDictionary({{"highlight", "highlight"}, {"strokeWidth", 5.0}});
    const RZPDFImprintPtr bare = RZPDFImprint::imprintWith(engine, nullptr);
    ASSERT_EQ(bare->kind(), Kind::Highlight);
    EXPECT_EQ(std::dynamic_pointer_cast<RZPDFStrokeImprint>(bare)->strokeWidthF(), 1.0f);
    EXPECT_EQ(bare->color(), QColor(Qt::black));
    // A highlight without a path is the rectangle of its bounds.
    EXPECT_EQ(std::dynamic_pointer_cast<RZPDFStrokeImprint>(bare)->bezierPath(),
              RZBezierPath::bezierPathWithRect(bare->bounds()));

    // A stroke without a colour keeps its path and comes back without one;
    // a missing width reads as 0.
    auto uncoloured = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr);
    uncoloured->setColor(QColor());
    uncoloured->setBezierPath(triangle());
    const QVariantMap stored = uncoloured->storedDictionary();
    EXPECT_FALSE(stored.contains("color"));
    ASSERT_TRUE(stored.contains("path"));
    auto stripped = uncoloured->pdfImprint()->copy();
    QVariantMap withoutWidth = stored;
    withoutWidth.remove("strokeWidth");
    stripped->setDictionary(withoutWidth);
    const auto back = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFImprint::imprintWith(stripped, nullptr));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->hasColor());
    EXPECT_EQ(back->strokeWidthF(), 0.0f);
    EXPECT_EQ(back->bezierPath(), triangle());

    // An object that is only being placed still stores its (empty) path, so
    // that the file brings it back as a stroke rather than a picture.
    auto empty = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr);
    empty->rerender();
    EXPECT_EQ(readBack(empty)->kind(), Kind::Stroke);
}

TEST(StrokeStorage, PatternsAreCutToSixtyFourEntries)
{
    QVariantList long70;
    for (int i = 0; i < 70; ++i)
        long70.append(double(i % 5 + 1));
    auto object = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr);
    object->setBezierPath(triangle());
    object->setPatternArray(long70);
    EXPECT_EQ(object->patternArray()->size(), 64);
    EXPECT_EQ(object->storedDictionary().value("pattern").toList(), long70.mid(0, 64));

    // The same for a stored pattern read from a file.
    auto engine = object->pdfImprint()->copy();
    QVariantMap dictionary = engine->dictionary();
    dictionary.insert("pattern", long70);
    engine->setDictionary(dictionary);
    const auto back = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFImprint::imprintWith(engine, nullptr));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->patternArray()->size(), 64);
    // A stored pattern that is not a list is no pattern.
    dictionary.insert("pattern", QStringLiteral("4 2"));
    engine->setDictionary(dictionary);
    EXPECT_FALSE(std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFImprint::imprintWith(engine, nullptr))
                     ->patternArray());
}

TEST(StrokeStorage, StoredPathsWithNanAndAMatrix)
{
    auto engine = KWPDFImprint::imprintWithData({}, QPointF(0, 0));
    engine->setDictionary({{"path", QStringLiteral("0.00 0.00 m\n"
                                                   "nan nan 5.00 5.00 10.00 10.00 c\n"
                                                   "nan 3.00 l\n"
                                                   "20.00 nan m\n"
                                                   "20.00 10.00 l\n"
                                                   "1 cap\n0 join\n1.000 strokewidth\n")},
                           {"strokeWidth", 2.0},
                           {"color", QColor(Qt::black)},
                           {"controlPoints", RZPDFImprint::swizeledControlPoints64(
                                                 {{-1, -1}, {-1, 11}, {21, 11}, {21, -1}})}});
    const auto object = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFImprint::imprintWith(engine, nullptr));
    ASSERT_TRUE(object);
    const RZBezierPath path = object->bezierPath();
    // The control point that is not a number is the end point; the line and
    // the move whose end is not a number are left out.
    ASSERT_EQ(path.elementCount(), 3);
    EXPECT_EQ(path.elementAt(1).type, RZBezierPath::ElementType::CurveTo);
    EXPECT_EQ(path.elementAt(1).points[0], QPointF(10, 10));
    EXPECT_EQ(path.elementAt(1).points[1], QPointF(5, 5));
    EXPECT_EQ(path.elementAt(2).endPoint(), QPointF(20, 10));

    // Nothing that is not a number reaches the stored text or the appearance.
    object->rerender();
    EXPECT_FALSE(object->storedDictionary().value("path").toString().contains("nan"));
    EXPECT_GT(stroketest::inkedPixels(stroketest::appearanceImage(*object)), 0);

    // A path handed over with a control point that is not a number is
    // stored as "nan" and comes back with the end point there.
    RZBezierPath odd;
    odd.moveTo(QPointF(0, 0));
    odd.curveTo(QPointF(30, 0), QPointF(std::nan(""), 4), QPointF(20, 10));
    object->setBezierPath(odd);
    EXPECT_TRUE(object->storedDictionary().value("path").toString().contains("nan"));
    const auto back = std::dynamic_pointer_cast<RZPDFStrokeImprint>(readBack(object));
    EXPECT_EQ(back->bezierPath().elementAt(1).points[0], QPointF(30, 0));
    EXPECT_EQ(back->bezierPath().elementAt(1).points[1], QPointF(20, 10));

    // The engine object's matrix moves the stored paths as they are read.
    auto moved = object->pdfImprint()->copy();
    moved->setMatrix(QTransform::fromTranslate(100, 50));
    const auto shifted = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFImprint::imprintWith(moved, nullptr));
    EXPECT_EQ(shifted->bezierPath().elementAt(0).points[0], QPointF(100, 50));
}

TEST(StrokeStorage, CopiesKeepTheirKindStyleAndPaths)
{
    const auto original = styled(RZPDFImprint::make<RZPDFHighlightImprint>(nullptr, nullptr));
    const auto copy = std::dynamic_pointer_cast<RZPDFHighlightImprint>(original->copy());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->pdfImprint(), original->pdfImprint());
    EXPECT_EQ(copy->page(), nullptr);
    EXPECT_EQ(copy->bezierPaths(), original->bezierPaths());
    EXPECT_EQ(copy->fillColor(), original->fillColor());
    EXPECT_EQ(copy->strokeWidthF(), original->strokeWidthF());
    EXPECT_EQ(copy->patternArray(), original->patternArray());
    EXPECT_EQ(copy->controlPoints(), original->controlPoints());
    EXPECT_EQ(copy->color(), original->color());

    auto line = RZPDFImprint::make<RZPDFLineImprint>(nullptr, nullptr);
    line->setLineControlPointsOrigin(QPointF(1, 2), QPointF(30, 40));
    const auto lineCopy = std::dynamic_pointer_cast<RZPDFLineImprint>(line->copy());
    ASSERT_TRUE(lineCopy);
    EXPECT_EQ(lineCopy->controlPoints(), line->controlPoints());
}

TEST(StrokeStorage, TheBlankStartOfNewStrokesIsReadOnce)
{
    // Many boxes in a row (a redaction of every hit) start from it.
    const auto first = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr)->pdfImprint();
    ASSERT_TRUE(first);
    // Another file in its place later is not read again.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ledrintest::PdfFixtureBuilder builder;
    builder.addPage({QSizeF(40, 30), "0 0 1 rg 0 0 40 30 re f", 0, {}});
    QFile other(dir.filePath("blankpage.pdf"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(builder.data());
    other.close();
    KWPDFSetResourcePath(dir.path());
    const auto second = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr)->pdfImprint();
    KWPDFSetResourcePath(QString());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pdfDataForAppearance(), first->pdfDataForAppearance());
}
