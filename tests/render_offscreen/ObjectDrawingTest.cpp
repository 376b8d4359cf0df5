// How page objects draw: print and screen rules, opacity, appearances
// turned by their matrix, blend modes, and appearances made from an
// object's own drawing.
#include "OffscreenFixtures.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDrawing.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace offscreentest;

namespace {

const QColor pureRed(255, 0, 0);
// The box fills the 50 by 50 rectangles used by the annotations that carry it.
const QByteArray redBox = "1 0 0 rg 0 0 50 50 re f\n";

// Gives null for an object whose engine object is page content and not an annotation;
// objectsByName uses this to pass over such objects.
std::shared_ptr<KWPDFAnnotation> engineAnnotation(const RZPDFImprintPtr &o)
{
    return std::dynamic_pointer_cast<KWPDFAnnotation>(o->pdfImprint());
}

// The page's objects by the /NM they were given.
std::map<QString, RZPDFImprintPtr> objectsByName(RZPDFPage &page)
{
    // A repeated name keeps the last object, so the names in a fixture must differ. A test that
    // compares the map's size with its list notices a lost one.
    std::map<QString, RZPDFImprintPtr> found;
    for (const auto &o : page.imprints())
        if (auto a = engineAnnotation(o))
            found[a->objectForKey("NM").stringValue()] = o;
    return found;
}

// Draws the object onto a transparent bitmap of the page and answers
// whether anything showed.
bool drawsOn(const RZPDFImprintPtr &o, RZCanvas::Target target, const RZDrawingOptions &options = {})
{
    QImage image(612, 792, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Page coordinates have y upward and image rows run down; this transform turns one into the
    // other at one pixel per unit.
    painter.setTransform(RZCanvas::transformForArea(QRectF(0, 0, 612, 792), QSizeF(612, 792)));
    RZCanvas canvas(painter, target);
    // The options must be on the canvas before drawIn, which takes no others and decides by them
    // whether to draw.
    canvas.setOptions(options);
    o->drawIn(canvas);
    painter.end();
    // The bitmap starts fully transparent and one pixel per page unit, so a single painted pixel
    // counts as drawn.
    return inkPixels(image) > 0;
}

// A one-page appearance: red on the left half, blue on the right.
QByteArray halves(const QSizeF &size)
{
    const QRectF frame(QPointF(0, 0), size);
    return RZPDFDrawing::onePagePDF(frame, [&](QPainter &p) {
        p.fillRect(QRectF(0, 0, size.width() / 2, size.height()), pureRed);
        p.fillRect(QRectF(size.width() / 2, 0, size.width() / 2, size.height()), Qt::blue);
    });
}

// Draws just as the base class does and differs in its kind alone, so a difference in the result
// must come from the kind.
class TextKindImprint : public RZPDFImprint {
public:
    Kind kind() const override { return Kind::Text; }
};

// Draws its appearance with a chosen compositing operation.
class Blending : public RZPDFImprint {
public:
    int operation = 2;
    int compositionOperation() const override { return operation; }
    // Sends the engine object's own document through the appearance drawing, where the chosen
    // operation takes effect. The operation can be changed between draws.
    void draw(RZCanvas &canvas) override { drawWithAppearanceDocument(canvas, pdfImprint()->document()); }
};

// Draws words of its own.
class Stamped : public RZPDFImprint {
public:
    void draw(RZCanvas &canvas) override
    {
        QPainter &p = canvas.painter();
        const QRectF b = bounds();
        // Saving and restoring keep the shift, the flip and the font from reaching whatever is
        // painted next.
        p.save();
        p.translate(b.x() + 2, b.y() + b.height() - 14);
        // QPainter draws text for y pointing down, while the canvas has y up, so without this flip
        // the words would be upside down. The baseline lies 14 units below the top edge: for
        // bounds from y 100 to 140 it is at 126.
        p.scale(1, -1);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        p.drawText(QPointF(0, 0), QStringLiteral("Stamped"));
        p.restore();
    }
};

template <class T>
std::shared_ptr<T> contentObject(const QByteArray &appearance, const QRectF &rect)
{
    auto made = RZPDFImprint::make<T>(KWPDFImprint::imprintWithData(appearance, QPointF()), nullptr);
    // In page coordinates topLeft is the corner with the lowest y. The two points are opposite
    // corners: (20, 20, 40, 20) gives (20, 20) and (60, 40).
    made->setRectControlPointsOrigin(rect.topLeft(), rect.topLeft() + QPointF(rect.width(), rect.height()), 0);
    return made;
}

QColor drawnColour(const std::function<void(RZCanvas &)> &draw, RZCanvas::Target target, const QColor &under)
{
    QImage image(100, 50, QImage::Format_RGBA8888_Premultiplied);
    // The backdrop matters: a transparent one leaves the object's own alpha readable, and an
    // opaque one gives a blend something to work on.
    image.fill(under);
    QPainter painter(&image);
    painter.setTransform(RZCanvas::transformForArea(QRectF(0, 0, 100, 50), QSizeF(100, 50)));
    RZCanvas canvas(painter, target);
    draw(canvas);
    painter.end();
    // The middle pixel is read after the painter has ended, when the image is complete.
    return pixel(image, 50, 25);
}

} // namespace

TEST(ObjectDrawing, PrintRulesByKindAndFlags)
{
    // The /F values are sums of PDF annotation flags: 2 hides, 4 prints and 32 means no view. So 6
    // is hidden and printing, and 36 is no view and printing.
    auto document = openDocument(annotatedPdf({
        {"/Subtype /Text /NM (note) /F 0 /Contents (n)"},
        {"/Subtype /Text /NM (printing note) /F 4 /Contents (n)"},
        {"/Subtype /FreeText /NM (comment) /F 4 /DA (/Helv 12 Tf 0 g) /Contents (c)"},
        {"/Subtype /Square /NM (square) /F 0"},
        {"/Subtype /Square /NM (printing square) /F 4"},
        {"/Subtype /Square /NM (hidden) /F 6"},
        {"/Subtype /Square /NM (no view) /F 36"},
    }));
    ASSERT_TRUE(document);
    auto objects = objectsByName(*document->pageAtIndex(0));
    // Also shows that no two annotations were lost under one name.
    ASSERT_EQ(objects.size(), 7u);
    struct Case {
        const char *name;
        bool printsPlain, printsWithNotes, printsWithComments;
        bool hiddenForScreen, alwaysHidden;
    };
    // Notes follow printNotes and free text follows printComments, whatever their print flag says.
    // Squares follow the flag and ignore both options. Hidden wins over the print flag, while no
    // view keeps an object off the screen and still lets it print.
    const Case cases[] = {
        {"note", false, true, false, false, false},
        {"printing note", false, true, false, false, false},
        {"comment", false, false, true, false, false},
        {"square", false, false, false, false, false},
        {"printing square", true, true, true, false, false},
        {"hidden", false, false, false, true, true},
        {"no view", true, true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RZPDFImprintPtr o = objects.at(QString::fromLatin1(c.name));
        RZDrawingOptions withNotes, withComments;
        withNotes.printNotes = true;
        withComments.printComments = true;
        EXPECT_EQ(o->shouldPrint({}), c.printsPlain);
        EXPECT_EQ(o->shouldPrint(withNotes), c.printsWithNotes);
        EXPECT_EQ(o->shouldPrint(withComments), c.printsWithComments);
        EXPECT_EQ(o->isHiddenForScreen(), c.hiddenForScreen);
        EXPECT_EQ(o->isAlwaysHidden(), c.alwaysHidden);
    }
    // The application's own objects print; an object without an engine
    // object does not.
    EXPECT_TRUE(contentObject<RZPDFImprint>(halves(QSizeF(10, 10)), QRectF(0, 0, 10, 10))->shouldPrint({}));
    // There is no engine object to ask here, and the answer is no rather than a failure.
    EXPECT_FALSE(RZPDFImprint().shouldPrint({}));
}

TEST(ObjectDrawing, WhatDrawsOnScreenInPrintAndWhileFlattening)
{
    // All four share one rectangle and one appearance, so the flags alone can explain a
    // difference.
    auto document = openDocument(annotatedPdf({
        {"/Subtype /Square /NM (printing) /F 4", "[100 100 150 150]", redBox},
        {"/Subtype /Square /NM (not printing) /F 0", "[100 100 150 150]", redBox},
        {"/Subtype /Square /NM (hidden) /F 6", "[100 100 150 150]", redBox},
        {"/Subtype /Square /NM (no view) /F 36", "[100 100 150 150]", redBox},
    }));
    ASSERT_TRUE(document);
    auto objects = objectsByName(*document->pageAtIndex(0));
    using T = RZCanvas::Target;
    struct Case {
        const char *name;
        T target;
        bool flattening;
        bool drawn;
    };
    // Flattening applies the print flag even on a bitmap, and leaves out a no-view object that
    // plain printing draws. A hidden object still draws on the screen target, so drawIn doesn't
    // hide it there; isHiddenForScreen is what reports that state.
    const Case cases[] = {
        {"printing", T::Bitmap, false, true},     {"printing", T::Print, true, true},
        {"not printing", T::Print, false, false}, {"not printing", T::Screen, false, true},
        {"not printing", T::Bitmap, true, false}, {"hidden", T::Print, false, false},
        {"hidden", T::Screen, false, true},       {"hidden", T::Screen, true, false},
        {"no view", T::Print, false, true},       {"no view", T::Print, true, false},
    };
    for (const Case &c : cases) {
        RZDrawingOptions options;
        options.flattening = c.flattening;
        EXPECT_EQ(drawsOn(objects.at(QString::fromLatin1(c.name)), c.target, options), c.drawn)
            << c.name << " target " << int(c.target) << " flattening " << c.flattening;
    }

    // Saving rebuilds an annotation's appearance from its drawing: one that
    // does not print keeps what it shows all the same.
    for (const char *name : {"printing", "not printing"}) {
        const RZPDFImprintPtr o = objects.at(QString::fromLatin1(name));
        // If the rebuild applied the print rule, the object without the print flag would get an
        // empty appearance, and the draw after it would show nothing.
        ASSERT_TRUE(o->setupAppearance()) << name;
        EXPECT_TRUE(drawsOn(o, T::Screen)) << name;
    }
}

TEST(ObjectDrawing, OnlyPlainPicturesTakeTheColoursAlpha)
{
    const QByteArray appearance = halves(QSizeF(100, 50));
    auto picture = contentObject<RZPDFImprint>(appearance, QRectF(0, 0, 100, 50));
    auto text = contentObject<TextKindImprint>(appearance, QRectF(0, 0, 100, 50));
    for (const auto &o : std::vector<RZPDFImprintPtr>{picture, text}) {
        o->setColor(QColor(0, 0, 0, 128));
        // Draws on a transparent backdrop, so the alpha read back is the object's own: 128 for the
        // picture, and 255 for text, which ignores the alpha of its colour here.
        const QColor c = drawnColour([&](RZCanvas &canvas) { o->draw(canvas); }, RZCanvas::Target::Bitmap,
                                     Qt::transparent);
        EXPECT_NEAR(c.alpha(), o == picture ? 128 : 255, 3);
    }
}

TEST(ObjectDrawing, AppearancesTurnWithTheMatrix)
{
    // A tall appearance, red on its left half, turned a quarter by its form's
    // /Matrix into a wide rectangle: the matrix is part of the appearance's
    // page already, so it is drawn turned once, as the file's readers draw it.
    const QByteArray pdf = annotatedPdf({{"/Subtype /Stamp /NM (turned) /F 4", "[100 100 200 150]",
                                          "1 0 0 rg 0 0 25 100 re f 0 0 1 rg 25 0 25 100 re f\n",
                                          "/BBox [0 0 50 100] /Matrix [0 1 -1 0 0 0]"}});
    auto document = openDocument(pdf);
    ASSERT_TRUE(document);
    const RZPDFImprintPtr o = objectsByName(*document->pageAtIndex(0)).at(QStringLiteral("turned"));
    QImage image(612, 792, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setTransform(RZCanvas::transformForArea(QRectF(0, 0, 612, 792), QSizeF(612, 792)));
        RZCanvas canvas(painter, RZCanvas::Target::Screen);
        o->drawIn(canvas);
    }
    // The file is rendered separately as a reference, so the test catches an object that is drawn
    // differently from the page it came from.
    const QImage file = renderPdf(pdf);
    // The same pixel positions are used in both images, which works only when their sizes agree.
    ASSERT_EQ(file.size(), image.size());
    // The appearance's left half lands at the bottom of the rectangle.
    const struct {
        int x, y;
        QColor colour;
    } points[] = {{150, 792 - 110, pureRed}, {150, 792 - 140, Qt::blue}, {105, 792 - 145, Qt::blue},
                  {195, 792 - 105, pureRed}};
    for (const auto &p : points) {
        EXPECT_TRUE(near(pixel(image, p.x, p.y), p.colour)) << p.x << "," << p.y;
        EXPECT_TRUE(near(pixel(file, p.x, p.y), p.colour)) << p.x << "," << p.y;
    }
}

TEST(ObjectDrawing, BlendModesFollowTheCompositionOperation)
{
    const QRectF frame(0, 0, 100, 50);
    const QByteArray appearance
        = RZPDFDrawing::onePagePDF(frame, [&](QPainter &p) { p.fillRect(frame, QColor(100, 255, 255)); });
    auto o = contentObject<Blending>(appearance, frame);
    const QColor under(200, 200, 0);
    struct Case {
        int operation;
        RZCanvas::Target target;
        QColor expected;
    };
    // Operation 2 replaces the backdrop. Operation 14 multiplies the channels: 100 * 200 / 255 =
    // 78, 255 * 200 / 255 = 200, and 0. Operation 17 takes the smaller channel on screen, (100,
    // 200, 0), but gives the multiplied colour on a bitmap.
    const Case cases[] = {
        {2, RZCanvas::Target::Screen, QColor(100, 255, 255)},
        {14, RZCanvas::Target::Screen, QColor(78, 200, 0)},
        {17, RZCanvas::Target::Screen, QColor(100, 200, 0)},
        {17, RZCanvas::Target::Bitmap, QColor(78, 200, 0)},
    };
    for (const Case &c : cases) {
        // One object serves all the cases, because the operation is asked for again at each draw.
        o->operation = c.operation;
        const QColor got = drawnColour([&](RZCanvas &canvas) { o->draw(canvas); }, c.target, under);
        EXPECT_TRUE(near(got, c.expected, 4)) << c.operation << " " << got.name().toStdString();
    }
    // Into PDF the blend goes with the composed appearance.
    auto canvas = RZCanvas::forPDF(frame);
    // The backdrop goes into the same PDF first, since a blend needs something beneath it on the
    // page.
    canvas->painter().fillRect(frame, under);
    o->operation = 14;
    o->draw(*canvas);
    // The blend can be seen once the finished PDF is rendered; the result has to match operation
    // 14 in the table.
    EXPECT_TRUE(near(pixel(renderPdf(canvas->finishPDF()), 50, 25), QColor(78, 200, 0), 4));
}

TEST(ObjectDrawing, AnAnnotationTakesTheObjectsOwnDrawingAsItsAppearance)
{
    auto document = openDocument(annotatedPdf({{"/Subtype /Square /NM (box) /F 4", "[100 100 200 140]"}}));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const auto engine = engineAnnotation(objectsByName(*page).at(QStringLiteral("box")));
    // A second object is made over the engine annotation that the page's own object already uses,
    // so the appearance it builds is stored in that annotation.
    auto stamped = RZPDFImprint::make<Stamped>(engine, page.get());
    stamped->setColor(QColor(0, 0, 0, 128));
    ASSERT_TRUE(stamped->setupAppearance());
    const QByteArray appearance = engine->pdfDataForAppearance();
    EXPECT_TRUE(pageText(appearance).contains(QStringLiteral("Stamped")));
    // Extractable words and no image objects show that the drawing was stored as vectors and not
    // as a picture of itself.
    EXPECT_EQ(imageObjectCount(appearance), 0);
    // The colour's alpha goes into the annotation's /CA entry as a fraction: 128 / 255 is about
    // 0.502.
    EXPECT_NEAR(engine->objectForKey("CA").realValue(), 0.5, 0.01);

    // Content objects have no annotation to hold an appearance, so the call reports false.
    EXPECT_FALSE(contentObject<Stamped>(halves(QSizeF(10, 10)), QRectF(0, 0, 10, 10))->setupAppearance());
}

TEST(ObjectDrawing, SelectionHandlesAndTheOutlineRectangle)
{
    auto o = contentObject<RZPDFImprint>(halves(QSizeF(10, 10)), QRectF(20, 20, 40, 20));
    QImage image(100, 100, QImage::Format_RGBA8888_Premultiplied);
    // Mid grey tells three results apart: white handle fill, dark handle frame, and pixels left
    // alone.
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    painter.setTransform(RZCanvas::transformForArea(QRectF(0, 0, 100, 100), QSizeF(100, 100)));
    painter.setPen(Qt::black);
    std::vector<QRectF> redisplayed;
    RZPDFImprint::SelectionContext context;
    context.painter = &painter;
    context.zoom = 0.5f;
    context.visiblePageRect = QRectF(0, 0, 100, 100);
    // Shifting by 10 makes the two coordinate systems differ, so a rectangle stored without
    // conversion would show up in the checks.
    context.pageToScrollView = [](const QRectF &r) { return r.translated(10, 0); };
    context.redisplay = [&](const QRectF &r) { redisplayed.push_back(r); };
    o->drawSelection(context);
    // The first draw has no earlier outline to clear, so it asks for no redisplay.
    EXPECT_TRUE(redisplayed.empty());
    // The bounds (20, 20, 40, 20) grow by 1.25 on each side at this zoom, to (18.75, 18.75, 42.5,
    // 22.5), and are stored after the shift of 10, in scroll view coordinates.
    EXPECT_EQ(o->prevOutlineRect(), QRectF(28.75, 18.75, 42.5, 22.5));
    o->drawSelection(context);
    // The second draw asks for the stored rectangle to be redisplayed, so an outline that has
    // moved leaves nothing behind.
    ASSERT_EQ(redisplayed.size(), 1u);
    EXPECT_EQ(redisplayed[0], QRectF(28.75, 18.75, 42.5, 22.5));
    painter.end();
    // A 10-unit handle at (20, 20): white inside, framed in the pen's colour.
    EXPECT_EQ(pixel(image, 21, 78), QColor(Qt::white));
    // Column 15 is the left edge of the handle, which reaches 5 units each way from x = 20.
    EXPECT_LT(qGray(pixel(image, 15, 80).rgb()), 40);
    // The middle of the object keeps its grey: drawing the selection paints neither the object nor
    // a fill.
    EXPECT_EQ(pixel(image, 40, 70), QColor(128, 128, 128));
}
