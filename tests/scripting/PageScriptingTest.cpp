// Page objects made by scripts: defaults by kind, the script's place and
// size, and what other readers find in the saved file.
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/scripting/RZPDFPageScripting.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/NonFilePaths.h"
#include "support/TestSupport.h"
#include "render/RZPDFViewGeometry.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <limits>

using ledrintest::PdfFixtureBuilder;
using Kind = RZPDFPageScripting::NewKind;

namespace {

// Drives RZPDFPageScripting on the first page of small documents built in memory, checking where
// inserted objects land, how page turns read back and which error codes refused calls give. The
// helpers here open the document and turn an object's place into a rectangle that can be compared.
// Tests insert through a NewObject, then read the live object list, or take the bytes from
// dataOfType and give them to qpdf, mutool or a second open. A turn alters both the page's width
// and the places read from its objects, so the order of inserting, turning and saving matters.
std::unique_ptr<RZPDFDocument> opened(const QByteArray &pdf)
{
    auto document = std::make_unique<RZPDFDocument>();
    if (!document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

// The page holds the text "page" but starts with an empty list of scripted objects, which the
// tests that count objects rely on. The result is null if the bytes can't be opened, so callers
// assert it before use.
std::unique_ptr<RZPDFDocument> blank()
{
    return opened(PdfFixtureBuilder().addTextPage(QStringLiteral("page")).data());
}

// Whole points, for places read back from single-precision numbers.
QRectF rounded(const QRectF &r)
{
    // Each number is rounded separately, so a far edge isn't rounded as such: x 10.4 and width
    // 20.4 give 10 and 20, though the right edge at 30.8 would round to 31.
    return QRectF(std::round(r.x()), std::round(r.y()), std::round(r.width()), std::round(r.height()));
}

QRectF placed(const RZPDFImprint &imprint)
{
    // The cast drops const just to call the four accessors; nothing is assigned through it.
    RZPDFImprint &object = const_cast<RZPDFImprint &>(imprint);
    return QRectF(object.xPosition(), object.yPosition(), object.width(), object.height());
}

} // namespace

TEST(PageScripting, NewObjectsTakeTheirKindsDefaultsAndTheScriptsPlace)
{
    const QString picture = ledrintest::makeTempDir(QStringLiteral("image")) + QStringLiteral("/logo.png");
    // With no size from the script, the image case below expects these 40 x 30 pixels to become 40
    // x 30 points.
    QImage image(40, 30, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is saved.
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    struct Case {
        const char *name;
        RZPDFPageScripting::NewObject object;
        RZPDFImprint::Kind kind;
        QRectF expected; // null: only the size is checked
        // Left empty where the rectangle above already covers the size, and for the note, whose
        // place alone is checked further down.
        QSizeF size;
    };
    // In each object the four numbers are x, y, width and height. A width and height of 0 leave
    // the kind its own size: text given 0 and 0 becomes 100 x 50, while 200 x 80 is kept as given.
    const Case cases[] = {
        {"text at the script's place", {Kind::Text, 50, 60, 0, 0, QStringLiteral("Hello"), {}},
         RZPDFImprint::Kind::Text, QRectF(50, 60, 100, 50), {}},
        {"text sized by the script", {Kind::Text, 10, 20, 200, 80, {}, {}}, RZPDFImprint::Kind::Text,
         QRectF(10, 20, 200, 80), {}},
        {"check box with only x and y keeps 24 x 24", {Kind::CheckBox, 300, 400, 0, 0, {}, {}},
         RZPDFImprint::Kind::WidgetButton, QRectF(300, 400, 24, 24), {}},
        {"radio button", {Kind::RadioButton, 0, 0, 0, 0, {}, {}}, RZPDFImprint::Kind::WidgetButton, {},
         QSizeF(24, 24)},
        {"note keeps its place", {Kind::Note, 0, 0, 0, 0, {}, {}}, RZPDFImprint::Kind::AnnotationText, {}, {}},
        {"link", {Kind::Link, 100, 100, 50, 20, {}, {}}, RZPDFImprint::Kind::AnnotationLink,
         QRectF(100, 100, 50, 20), {}},
        {"image from a file, at its size", {Kind::Image, 200, 300, 0, 0, {}, picture}, RZPDFImprint::Kind::Image,
         QRectF(200, 300, 40, 30), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case keeps an earlier insert from having already marked it
        // edited.
        auto document = blank();
        ASSERT_TRUE(document);
        RZPDFPage &page = *document->pageAtIndex(0);
        platform::Error error;
        // Index -1 appends, which is why the new object is looked for at the back of the list.
        const RZPDFImprintPtr made = RZPDFPageScripting(page).insertInImprintsViaScript(c.object, -1, &error);
        ASSERT_TRUE(made) << qPrintable(error.localizedDescription());
        EXPECT_EQ(made->kind(), c.kind);
        EXPECT_EQ(RZPDFPageScripting(page).imprintsViaScript().back(), made);
        EXPECT_TRUE(document->isDocumentEdited());
        if (!c.expected.isNull()) {
            EXPECT_EQ(placed(*made), c.expected);
        }
        if (!c.size.isEmpty()) {
            EXPECT_EQ(placed(*made).size(), c.size);
        }
        if (c.object.kind == Kind::Note) {
            // The note was given x 0 and y 0, yet is expected at 100, 100: for this kind zeros
            // leave the default place instead of meaning the page's corner.
            EXPECT_EQ(placed(*made).topLeft(), QPointF(100, 100));
        }
        EXPECT_TRUE(page.bounds().contains(placed(*made).topLeft()));
    }
}

TEST(PageScripting, ObjectsInsertRemoveAndSurviveTheSavedFile)
{
    auto document = blank();
    ASSERT_TRUE(document);
    RZPDFPage &page = *document->pageAtIndex(0);
    RZPDFPageScripting scripting(page);
    const auto first = scripting.insertInImprintsViaScript({Kind::Text, 72, 72, 0, 0, QStringLiteral("Scripted box"), {}},
                                                           -1, nullptr);
    const auto note = scripting.insertInImprintsViaScript({Kind::Note, 0, 0, 0, 0, {}, {}}, -1, nullptr);
    // Scripted index 0 puts an object below the others.
    const auto bottom = scripting.insertInImprintsViaScript({Kind::CheckBox, 0, 0, 0, 0, {}, {}}, 0, nullptr);
    ASSERT_TRUE(first && note && bottom);
    // The text and the note are appended in turn, then the check box goes in at 0 and moves both
    // up by one. The comparison is by pointer, so the list must hold the very objects the inserts
    // returned.
    EXPECT_EQ(scripting.imprintsViaScript(), (std::vector<RZPDFImprintPtr>{bottom, first, note}));
    platform::Error error;
    // Three objects have indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_FALSE(scripting.removeFromImprintsViaScriptAtIndex(3, &error));
    EXPECT_EQ(error.code(), -1728);
    EXPECT_FALSE(scripting.insertInImprintsViaScript({Kind::Image, 0, 0, 0, 0, {}, QStringLiteral("/nonexistent.png")},
                                                     -1, &error));
    // The same error object still held -1728 from the removal, so this also shows that a failing
    // call overwrites an older code.
    EXPECT_EQ(error.code(), -50);
    ASSERT_TRUE(scripting.removeFromImprintsViaScriptAtIndex(0, nullptr));
    EXPECT_EQ(scripting.imprintsViaScript(), (std::vector<RZPDFImprintPtr>{first, note}));

    // The rotation is truncated to whole degrees.
    scripting.setRotationFromScript(90.7);
    EXPECT_EQ(scripting.rotationFromScript(), 90.0f);
    // A quarter turn swaps the sides of the 612 x 792 page, so the width now reads as the former
    // height.
    EXPECT_EQ(scripting.width(), 792.0f);

    // Saved after the removal and the turn, so the other readers get a turned page with the text
    // box and the note.
    const std::optional<QByteArray> pdf = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(*pdf));
    bool available = false;
    const QString text = ledrintest::textWithMutool(*pdf, 1, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(text.contains(QStringLiteral("Scripted box"))) << qPrintable(text);
    // The note is a text annotation of the page, as qpdf reads the file.
    const QByteArray plain = PdfFixtureBuilder::toolOutput(
        QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                 QStringLiteral("{}"), QStringLiteral("-")},
        *pdf, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    // qpdf's --qdf form writes dictionaries as plain text, and with object streams disabled none
    // is packed away, so a simple byte search can find the subtype.
    EXPECT_TRUE(plain.contains("/Subtype /Text")) << "no note in the file";
}

TEST(PageScripting, RotationReadsAsShownAndBadValuesAreRefused)
{
    // A page without annotations takes a turn into its content: the engine
    // then keeps no rotation, but the page still shows turned.
    auto document = blank();
    ASSERT_TRUE(document);
    RZPDFPage &page = *document->pageAtIndex(0);
    RZPDFPageScripting scripting(page);
    // The signs run opposite ways: -90 here reads as 90 through the script.
    page.rotatePage(-90); // a quarter turn clockwise, as Rotate Right does
    EXPECT_EQ(scripting.rotationFromScript(), 90.0f);
    struct Turn {
        double set;
        float reads;
        float width;
    };
    // Each value sets the turn outright and isn't added to the last one: 180 after 90 reads 180,
    // not 270. Results are brought into 0 to 270, so -90 reads 270 and 360 reads 0. The width is
    // 792 at 90 and 270, and 612 otherwise.
    const Turn turns[] = {{90, 90, 792}, {180, 180, 612}, {-90, 270, 792}, {360, 0, 612}, {0, 0, 612}};
    for (const Turn &t : turns) {
        SCOPED_TRACE(t.set);
        platform::Error error;
        ASSERT_TRUE(scripting.setRotationFromScript(t.set, &error)) << qPrintable(error.localizedDescription());
        EXPECT_EQ(scripting.rotationFromScript(), t.reads);
        EXPECT_EQ(scripting.width(), t.width);
    }

    // Values a script may not give change nothing and say why.
    ASSERT_TRUE(scripting.setRotationFromScript(90));
    struct Bad {
        const char *name;
        // One signature for turns and inserts lets a single loop check them all; false means
        // refused.
        std::function<bool(platform::Error *)> call;
        int number;
    };
    const auto turn = [&](double degrees) {
        // degrees is captured by value because the returned lambda outlives this call's parameter;
        // a reference to it would dangle by the time the loop runs. The box helper copies its four
        // numbers for the same reason.
        return [&, degrees](platform::Error *e) { return scripting.setRotationFromScript(degrees, e); };
    };
    // A text box placed and sized so, which the saved file could not hold.
    const auto box = [&](float x, float y, float width, float height) {
        return [&, x, y, width, height](platform::Error *e) {
            return bool(scripting.insertInImprintsViaScript({Kind::Text, x, y, width, height, {}, {}}, -1, e));
        };
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // 45 is refused although 90.7 is accepted elsewhere, because 90.7 truncates to a quarter turn
    // and 45 does not. Converting NaN, infinity or 1e30 to an int is undefined in C++, so such
    // values have to be caught before any truncation. A width of 0 means not given, but a negative
    // one is an error.
    const Bad bad[] = {
        {"rotation 45", turn(45), -50},
        {"rotation not a number", turn(std::numeric_limits<double>::quiet_NaN()), -50},
        {"rotation infinite", turn(-std::numeric_limits<double>::infinity()), -50},
        {"rotation 1e30", turn(1e30), -50},
        {"negative width", box(10, 10, -50, 0), -50},
        {"x not a number", box(nan, 10, 0, 0), -50},
        {"y infinite", box(10, infinity, 0, 0), -50},
        {"x 1e30", box(1e30f, 10, 0, 0), -50},
        {"width not a number", box(10, 10, nan, 0), -50},
        {"height 1e30", box(10, 10, 0, 1e30f), -50},
        {"index past the end",
         [&](platform::Error *e) {
             // The list is empty here, so 0 and -1 are the places that exist. A bad index gives
             // -1728, unlike the -50 of a bad value.
             return bool(scripting.insertInImprintsViaScript({Kind::Note, 0, 0, 0, 0, {}, {}}, 99, e));
         },
         -1728},
        {"index below -1",
         [&](platform::Error *e) {
             // Just -1 stands for the end; negative numbers don't count backwards from it.
             return bool(scripting.insertInImprintsViaScript({Kind::Note, 0, 0, 0, 0, {}, {}}, -2, e));
         },
         -1728},
    };
    for (const Bad &c : bad) {
        SCOPED_TRACE(c.name);
        // A fresh error for each call keeps a code left by the previous case from passing the
        // check.
        platform::Error error;
        EXPECT_FALSE(c.call(&error));
        EXPECT_EQ(error.code(), c.number);
        EXPECT_EQ(scripting.rotationFromScript(), 90.0f);
        // A refused insert must not leave a half-made object in the list.
        EXPECT_TRUE(scripting.imprintsViaScript().empty());
    }
    // The end of the list is a place: the new object goes on top.
    EXPECT_TRUE(scripting.insertInImprintsViaScript({Kind::Note, 0, 0, 0, 0, {}, {}}, 0, nullptr));
    // The list holds one object now, so index 1 equals its size and is still accepted.
    EXPECT_TRUE(scripting.insertInImprintsViaScript({Kind::Note, 0, 0, 0, 0, {}, {}}, 1, nullptr));
    EXPECT_EQ(scripting.imprintsViaScript().size(), 2u);
}

TEST(PageScripting, ObjectsOfATurnedPageArePlacedAsThePageShowsThem)
{
    const QString picture = ledrintest::makeTempDir(QStringLiteral("image")) + QStringLiteral("/logo.png");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    auto document = blank();
    ASSERT_TRUE(document);
    // Each kind at its place on the upright page; the annotations among
    // them keep the page's rotation in the file.
    const std::vector<RZPDFPageScripting::NewObject> made = {
        {Kind::Text, 50, 60, 100, 50, QStringLiteral("Turned"), {}},
        {Kind::Image, 200, 300, 0, 0, {}, picture},
        {Kind::CheckBox, 300, 400, 0, 0, {}, {}},
        {Kind::Link, 100, 500, 50, 20, {}, {}},
    };
    RZPDFPageScripting scripting(*document->pageAtIndex(0));
    std::vector<QRectF> upright;
    for (const auto &object : made) {
        const RZPDFImprintPtr imprint = scripting.insertInImprintsViaScript(object, -1, nullptr);
        ASSERT_TRUE(imprint);
        // Recorded before any turn; every later expectation is worked out from these rectangles,
        // so rounding doesn't build up from one turn to the next.
        upright.push_back(imprint->bounds());
    }
    // Taken while the page is upright, so that qpdf can later turn it from 0 each time.
    const std::optional<QByteArray> uprightFile = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(uprightFile);

    // Where the page as shown has each object: its place in the file, put
    // through the page's own transform.
    const auto expectTurnedPlaces = [&](RZPDFDocument &turned, const char *how) {
        SCOPED_TRACE(how);
        const RZPDFPage &page = *turned.pageAtIndex(0);
        const QTransform shown = RZPDFViewGeometry::engineToPageTransform(page);
        const auto objects = RZPDFPageScripting(*turned.pageAtIndex(0)).imprintsViaScript();
        // Stops before the loop, which would index past the end of a shorter list.
        ASSERT_EQ(objects.size(), made.size());
        for (size_t i = 0; i < made.size(); ++i) {
            SCOPED_TRACE(i);
            const QRectF expected = shown.mapRect(upright[i]);
            EXPECT_EQ(rounded(objects[i]->bounds()), rounded(expected));
            // A script reads an annotation's place and size as the page shows it.
            if (i >= 2) {
                // Indexes 2 and 3 are the check box and the link. The text box and the picture, at
                // 0 and 1, are compared by bounds() alone.
                EXPECT_EQ(rounded(placed(*objects[i])), rounded(expected));
            }
        }
    };
    // The document is not turned back between passes, as setting 180 replaces the 90 before it.
    for (int turn : {90, 180, 270}) {
        SCOPED_TRACE(turn);
        // Turned by a script.
        ASSERT_TRUE(scripting.setRotationFromScript(turn));
        ASSERT_EQ(document->pageAtIndex(0)->rotationAngle(), turn);
        expectTurnedPlaces(*document, "turned by a script");
        // Saved and opened again.
        const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
        ASSERT_TRUE(saved);
        auto reopened = opened(*saved);
        ASSERT_TRUE(reopened);
        // Objects are matched by index, so saving and opening must keep their order as well as
        // their places.
        expectTurnedPlaces(*reopened, "saved and opened again");
        // Turned by another program.
        bool available = false;
        // For 90 the argument becomes --rotate=+90:1, with which qpdf adds 90 degrees to page 1.
        // The plus makes it relative, hence the upright file as input.
        const QByteArray other = ledrintest::runOtherReader(
            QStringLiteral("qpdf"), {QStringLiteral("--rotate=+%1:1").arg(turn), QStringLiteral("IN"), QStringLiteral("OUT")},
            *uprightFile, QStringLiteral("turned.pdf"), &available);
        ASSERT_TRUE(available) << "qpdf is needed";
        auto turnedElsewhere = opened(other);
        ASSERT_TRUE(turnedElsewhere);
        ASSERT_EQ(turnedElsewhere->pageAtIndex(0)->rotationAngle(), turn);
        expectTurnedPlaces(*turnedElsewhere, "turned by another program");
    }
}

// A script's picture path that names a FIFO held the call until something
// wrote to it; a folder or a device was read as a picture. Each is refused
// at once, the error saying what the path is.
TEST(PageScripting, APicturePathThatIsNoFileIsRefusedForWhatItIs)
{
    auto document = blank();
    ASSERT_TRUE(document);
    RZPDFPageScripting scripting(*document->pageAtIndex(0));
    ledrintest::forEachNonFilePath(QStringLiteral("logo"), QStringLiteral(".png"), [&](const ledrintest::NonFilePath &special) {
        platform::Error error;
        EXPECT_FALSE(scripting.insertInImprintsViaScript({Kind::Image, 0, 0, 0, 0, {}, special.path}, -1, &error));
        EXPECT_EQ(error.code(), -50);
        // A missing picture gives -50 too, so the code alone can't tell the cases apart and the
        // message has to name what the path is.
        EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(special.named)))
            << error.localizedDescription().toStdString();
    });
    // One page serves all the paths, so a single check at the end shows that no refused picture
    // left an object behind.
    EXPECT_TRUE(scripting.imprintsViaScript().empty());
}
