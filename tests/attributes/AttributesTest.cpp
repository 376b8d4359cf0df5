// The style commands of the selection over every kind of page object: a
// value reaches only the kinds that have the attribute, the step is named and
// announced, and one undo gives every object its own earlier value.
#include "annotations/AnnotationFixtures.h"
#include "view/ViewTestSupport.h"

#include "editing/RZPDFDocDisplayAttributes.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "foundation/RZLocalizedString.h"
#include "geometry/RZBezierPath.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UndoManager.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <map>

namespace {

using Attribute = RZPDFImprint::Attribute;
using Attrs = RZPDFDocDisplayAttributes;

// The loops of the tests run over this table, so an attribute left out of it is never checked. Its
// order is free. What counts is the enum value itself, which letterOf, noticeKey and actionKey use
// as an index from 0 to 7.
const Attribute allAttributes[] = {Attribute::StrokeColor, Attribute::FillColor,       Attribute::TextColor,
                                   Attribute::TextBackgroundColor, Attribute::StrokeWidth, Attribute::Pattern,
                                   Attribute::StrokeEndpoints, Attribute::Wrap};

// Values compared as the panels see them: colours to one 8-bit step, numbers
// as doubles.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // An object without the attribute answers an invalid QVariant. That equals only another
    // invalid one, so "has none" never passes for black, 0 or an empty list.
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    // One colour is enough to compare both sides as colours. toRgb() comes first because a grey or
    // CMYK colour spec would not give its channels on the same footing as an RGB one. The step of
    // 1 lets a value stored as a fraction round either way: 200 matches 199 and 201, not 198.
    if (a.typeId() == QMetaType::QColor || b.typeId() == QMetaType::QColor) {
        const QColor x = a.value<QColor>().toRgb(), y = b.value<QColor>().toRgb();
        return std::abs(x.red() - y.red()) <= 1 && std::abs(x.green() - y.green()) <= 1
            && std::abs(x.blue() - y.blue()) <= 1 && std::abs(x.alpha() - y.alpha()) <= 1;
    }
    // A string list and a variant list are compared in the same way, item by item through this
    // function. The pattern 3, 2 thus gets the numeric tolerance, while "Circle" and "Slash" do
    // not convert to numbers and end at the plain comparison. Lists of different length differ.
    if (a.typeId() == QMetaType::QVariantList || a.typeId() == QMetaType::QStringList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i]))
                return false;
        return true;
    }
    bool numeric = false;
    // Whether the number rule applies is decided by the first value alone. Going through double
    // lets a float 4.0f equal a double or an int 4, which QVariant may hold in different types for
    // the same attribute.
    const double d = a.toDouble(&numeric);
    if (numeric)
        return std::abs(d - b.toDouble()) < 1e-3;
    return a == b;
}

// What makeFixture hands to a test. The window is declared first and so destroyed last: the
// handles to the objects and the page are released before the window that took over the document.
// A null view means that the setup stopped early, which is why each test asserts it before
// anything else.
struct AttributesFixture {
    std::unique_ptr<viewtest::ViewWindow> window;
    RZPDFDocDisplay *view = nullptr;
    RZPDFPagePtr page;
    // Each object with the attributes its kind answers.
    std::vector<std::pair<RZPDFImprintPtr, std::string>> objects;
};

// One page with one object of each kind: annotations and fields from the
// file, a text box, a stroke rectangle and a picture placed by our code.
// The letters say which attributes each has: s stroke colour, f fill, t text
// colour, b text background, w width, p pattern, e line ends, r wrap.
AttributesFixture makeFixture()
{
    using annotationtest::Annot;
    // The order of these entries matters twice: the letters below are matched to them by position,
    // and tests pick objects by index. The Square is objects[0] and the FreeText comment
    // objects[6].
    auto document = annotationtest::openDocument(annotationtest::pdfWithAnnots({
        {"/Subtype /Square /C [0 0 1] /IC [1 1 0] /BS << /W 2 >>", QRectF(100, 100, 50, 50)},
        {"/Subtype /Line /C [1 0 0] /L [200 200 300 250] /BS << /W 5 >> /LE [/None /OpenArrow]",
         QRectF(190, 190, 120, 70)},
        {"/Subtype /Ink /C [0 1 0] /InkList [[10 10 40 40]]", QRectF(5, 5, 40, 40)},
        {"/Subtype /Polygon /C [0 1 0] /Vertices [300 300 340 300 320 340]", QRectF(295, 295, 50, 50)},
        {"/Subtype /Link /Border [0 0 1] /C [0 0 1]", QRectF(400, 400, 80, 20)},
        {"/Subtype /Text /C [1 1 0] /Contents (Note)", QRectF(450, 100, 20, 20)},
        {"/Subtype /FreeText /DA (0 0 1 rg /Helv 12 Tf) /Contents (Comment) /C [1 1 1]", QRectF(100, 500, 120, 40)},
        {"/Subtype /Stamp /Name /Approved", QRectF(300, 100, 50, 50)},
        {"/Subtype /Widget /FT /Tx /T (Name) /DA (/Helv 10 Tf 0 g) /MK << /BG [1 1 1] /BC [0 0 0] >>",
         QRectF(100, 650, 150, 20)},
        {"/Subtype /Widget /FT /Btn /T (Check) /MK << /BG [1 1 1] /BC [0 0 0] >>", QRectF(300, 650, 20, 20)},
        {"/Subtype /Widget /FT /Ch /T (Pick) /Opt [(a) (b)] /MK << /BG [1 1 1] >>", QRectF(350, 650, 80, 20)},
        {"/Subtype /Widget /FT /Sig /T (Sign)", QRectF(450, 650, 100, 30)},
    }));
    AttributesFixture f;
    if (!document)
        return f;
    f.page = document->pageAtIndex(0);
    // One entry for each of the twelve annotations above, in the same order. The second one,
    // "sfwpe", belongs to the Line, the one object here with line ends. An annotation added in the
    // middle needs its letters at the same place.
    const char *const letters[] = {"sfwp", "sfwpe", "swp", "swp", "sw", "sf", "stbwpr", "s", "stbwp", "sfw", "sf", "s"};
    const RZPDFImprintList annotations = f.page->imprints();
    // If the page yields more or fewer objects than there are letters, pairing by index would read
    // past the table or give objects the wrong letters. Returning here leaves the view null and
    // the test stops at its first assertion.
    if (annotations.size() != std::size(letters))
        return f;
    for (size_t i = 0; i < annotations.size(); ++i)
        f.objects.emplace_back(annotations[i], letters[i]);

    QTextDocument text;
    text.setPlainText(QStringLiteral("Text box"));
    // The three objects made by code follow the twelve annotations: the text box is objects[12],
    // the stroke rectangle objects[13] and the picture objects[14]. Each of the first two is
    // inserted at the current size of the list, that is, at its end.
    auto box = RZPDFTextImprint::imprintWithTextStorage(&text, f.page.get());
    box->setTextBackgroundColor(QColor(200, 200, 255));
    f.page->insertImprint(box, int(f.page->imprints().size()));
    f.objects.emplace_back(box, "stbr");

    auto square = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr);
    square->stillBeingInitialized();
    // The colour, the width of 3 and the path are set between the two calls that mark the object
    // as being initialized, and its size is fitted only after that, when width and path are both
    // known. A later test reads this 3 back as the selected width.
    square->setColor(QColor(255, 0, 0));
    square->setStrokeWidthF(3);
    square->setBezierPath(RZBezierPath::bezierPathWithRect(QRectF(400, 200, 40, 40)));
    square->setBeingInitialized(false);
    square->sizeToFit();
    f.page->insertImprint(square, int(f.page->imprints().size()));
    f.objects.emplace_back(square, "sfwp");

    f.objects.emplace_back(viewtest::placePicture(f.page.get(), Qt::green, QRectF(500, 300, 30, 30)), "s");

    // The document moves into the window here, so from this point tests reach it through
    // f.window->document(). The page handle was taken before and stays in the fixture.
    f.window = std::make_unique<viewtest::ViewWindow>(std::move(document), 0, QSize(800, 600), false);
    f.view = f.window->view();
    return f;
}

char letterOf(Attribute a)
{
    // The letters stand in the order of the enum: StrokeColor, 0, gives 's' and StrokeEndpoints,
    // 6, gives 'e'. A ninth attribute would index the terminating zero, which is found in no
    // object's letters, so the string must grow with the enum.
    return "sftbwper"[int(a)];
}

// The values differ from those that makeFixture sets, so a setter that did nothing would be
// noticed: the width is 4 where the fixture has 2, 5 and 3. Each has the type its attribute takes:
// a float, a list of numbers, a list of two names, or a colour.
QVariant valueFor(Attribute a)
{
    switch (a) {
    case Attribute::StrokeWidth:
        return 4.0f;
    case Attribute::Pattern:
        return QVariantList{3.0, 2.0};
    case Attribute::StrokeEndpoints:
        return QStringList{QStringLiteral("Circle"), QStringLiteral("Slash")};
    case Attribute::Wrap:
        return 1;
    default:
        return QColor(10, 200, 30);
    }
}

// The key under which the new value stands in the "action" map of the selection notice. Stroke and
// fill colour have keys of their own here, although they share one undo name in actionKey.
const char *noticeKey(Attribute a)
{
    static const char *const keys[] = {"strokeColor", "fillColor",    "textColor",       "textBackgroundColor",
                                       "strokeWidth", "patternArray", "strokeEndpoints", "wrap"};
    return keys[int(a)];
}

const char *actionKey(Attribute a)
{
    // Indexed by the enum value like the table of notice keys. These are keys into the localized
    // strings, so a test passes them through RZLocalizedString before comparing them with the name
    // of the undo step.
    static const char *const keys[] = {"LedrinMenuSetColor",     "LedrinMenuSetColor",
                                       "LedrinMenuSetTextColor", "LedrinMenuSetTextBackgroundColor",
                                       "LedrinMenuSetLineWidth", "LedrinMenuSetLinePattern",
                                       "LedrinMenuSetStrokeEndPoints", ""};
    return keys[int(a)];
}

using Snapshot = std::map<std::pair<const RZPDFImprint *, int>, QVariant>;

Snapshot snapshotOf(const AttributesFixture &f)
{
    // The key is the object's address with the attribute, which works because undo and redo change
    // the same objects in place and the fixture keeps them alive. Attributes that an object lacks
    // are stored too, as invalid values: 15 objects with 8 attributes give 120 entries.
    Snapshot all;
    for (const auto &[object, letters] : f.objects)
        for (Attribute a : allAttributes)
            all[{object.get(), int(a)}] = object->attribute(a);
    return all;
}

void expectSnapshot(const AttributesFixture &f, const Snapshot &expected, const char *when)
{
    // Goes over the pairs that snapshotOf stored, so a change that leaked into an attribute nobody
    // set fails as well. The message names the moment, the kind and the letter, since one call
    // makes 120 checks.
    for (const auto &[object, letters] : f.objects)
        for (Attribute a : allAttributes)
            EXPECT_TRUE(sameValue(object->attribute(a), expected.at({object.get(), int(a)})))
                << when << ": kind " << int(object->kind()) << " attribute " << letterOf(a);
}

RZPDFImprintList allObjects(const AttributesFixture &f)
{
    // Keeps the order of the fixture. Selections are compared with this list after an undo, so the
    // order of the objects counts as well as their presence.
    RZPDFImprintList list;
    for (const auto &entry : f.objects)
        list.push_back(entry.first);
    return list;
}

struct AttributesTest : ::testing::Test {
    void SetUp() override { viewtest::resetViewPreferences(); }
};

TEST_F(AttributesTest, EachSetterReachesOnlyTheKindsThatHaveItAndOneUndoRestoresAll)
{
    AttributesFixture f = makeFixture();
    ASSERT_TRUE(f.view);
    ASSERT_EQ(f.objects.size(), 15u);
    platform::UndoManager *undo = f.window->document()->undoManager();
    // With grouping by event off, a test opens and closes each group itself, and one undo() takes
    // back exactly what was done between the two calls.
    undo->setGroupsByEvent(false);
    Attrs &attrs = Attrs::of(*f.view);

    // Each kind answers exactly its attributes.
    for (const auto &[object, letters] : f.objects)
        for (Attribute a : allAttributes)
            EXPECT_EQ(object->answers(a), letters.find(letterOf(a)) != std::string::npos)
                << "kind " << int(object->kind()) << " attribute " << letterOf(a);

    for (Attribute a : allAttributes) {
        SCOPED_TRACE(letterOf(a));
        if (a == Attribute::Wrap)
            continue; // no singular setter: the wrap command has its own test
        f.view->selection().select(allObjects(f));
        const Snapshot before = snapshotOf(f);
        // Created after select(), so that it records the notices of the command and not that of
        // selecting the objects.
        viewtest::Recorder notices(RZPDFDocDisplaySelectionChangedNotification, f.view);
        undo->beginUndoGrouping();
        // A single call on the mixed selection. Fill colour, for instance, has to reach 6 of the
        // 15 objects and pass over the other 9 without giving them a value.
        attrs.setValueOfSelection(a, valueFor(a));
        undo->endUndoGrouping();

        for (const auto &[object, letters] : f.objects) {
            const bool has = letters.find(letterOf(a)) != std::string::npos;
            if (has) {
                EXPECT_TRUE(sameValue(object->attribute(a), valueFor(a))) << "kind " << int(object->kind());
            } else {
                EXPECT_FALSE(object->attribute(a).isValid()) << "kind " << int(object->kind());
            }
        }
        // The value list counts only the objects that have the attribute.
        const qsizetype answering = std::count_if(f.objects.begin(), f.objects.end(), [a](const auto &e) {
            return e.second.find(letterOf(a)) != std::string::npos;
        });
        // By the letters this is 15 for stroke colour, 6 for fill, 3 for each of the two text
        // colours, 9 for width, 7 for pattern and 1 for line ends.
        EXPECT_EQ(attrs.valuesOfSelection(a).size(), answering);
        // An assertion that ends the test, because the lines below read the last notice and need
        // at least one to be there.
        ASSERT_GE(notices.count(), 1);
        const QVariantMap action = notices.last().value(QStringLiteral("action")).toMap();
        EXPECT_TRUE(sameValue(action.value(QString::fromLatin1(noticeKey(a))), valueFor(a)));
        // The notice lists the whole selection of 15, including the objects that the value did not
        // reach.
        EXPECT_EQ(notices.last().value(QStringLiteral("selection")).toList().size(), qsizetype(f.objects.size()));
        EXPECT_EQ(undo->undoActionName(), RZLocalizedString(QString::fromLatin1(actionKey(a))));

        // The user selects something else; undo selects the objects again.
        f.view->selection().selectNone();
        undo->undo();
        // The full snapshot is compared, so every object must have its own earlier value again and
        // not one value common to all.
        expectSnapshot(f, before, "after undo");
        EXPECT_EQ(f.view->selection().selection(), allObjects(f));
        undo->redo();
        for (const auto &[object, letters] : f.objects)
            if (letters.find(letterOf(a)) != std::string::npos) {
                EXPECT_TRUE(sameValue(object->attribute(a), valueFor(a))) << "redo, kind " << int(object->kind());
            }
        // Takes back the redo, so the next attribute starts from the values of the fixture again.
        undo->undo();
    }
}

TEST_F(AttributesTest, NoneIsHandedOnAndAnnouncedAsTheKindsOfValueSay)
{
    AttributesFixture f = makeFixture();
    ASSERT_TRUE(f.view);
    platform::UndoManager *undo = f.window->document()->undoManager();
    undo->setGroupsByEvent(false);
    Attrs &attrs = Attrs::of(*f.view);
    f.view->selection().select(allObjects(f));
    const Snapshot before = snapshotOf(f);

    viewtest::Recorder notices(RZPDFDocDisplaySelectionChangedNotification, f.view);
    undo->beginUndoGrouping();
    // An invalid QVariant is how a caller asks for no value. Here it removes the fill of the
    // objects that have one. The others answered invalid before, so the loop below can demand it
    // of all.
    attrs.setValueOfSelection(Attribute::FillColor, QVariant());
    undo->endUndoGrouping();
    for (const auto &[object, letters] : f.objects)
        EXPECT_FALSE(object->attribute(Attribute::FillColor).isValid()) << "kind " << int(object->kind());
    // The notice does not carry the invalid value itself but the marker NilObject, which lets a
    // receiver tell "set to none" from a notice with no fill in it.
    EXPECT_EQ(notices.last().value(QStringLiteral("action")).toMap().value(QStringLiteral("fillColor")),
              QVariant(Attrs::NilObject));
    undo->undo();
    expectSnapshot(f, before, "fill undone");
    undo->redo();
    for (const auto &[object, letters] : f.objects)
        EXPECT_FALSE(object->attribute(Attribute::FillColor).isValid());
    undo->undo();

    // No text colour leaves "action" out; no text background names it nil.
    attrs.setValueOfSelection(Attribute::TextColor, QVariant());
    EXPECT_FALSE(notices.last().contains(QStringLiteral("action")));
    attrs.setValueOfSelection(Attribute::TextBackgroundColor, QVariant());
    EXPECT_EQ(notices.last().value(QStringLiteral("action")).toMap().value(QStringLiteral("textBackgroundColor")),
              QVariant(Attrs::NilObject));

    // Nothing selected: nothing registered, still announced; width 1.
    f.view->selection().selectNone();
    // Emptying the undo stack and the recorder first gives the checks meaning: canUndo() and the
    // count of 1 can then only come from the one command that follows.
    undo->removeAllActions();
    notices.clear();
    attrs.setValueOfSelection(Attribute::StrokeWidth, 9.0f);
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(notices.count(), 1);
    // With no object to ask, the width falls back to 1. The 9 passed just before is not
    // remembered, and the colour, which has no such fallback, is invalid.
    EXPECT_FLOAT_EQ(attrs.selectedStrokeWidth(), 1.0f);
    EXPECT_FALSE(attrs.selectedValue(Attribute::StrokeColor).isValid());
}

TEST_F(AttributesTest, ALockedDrawingToolKeepsTheSelectionAsItIs)
{
    AttributesFixture f = makeFixture();
    ASSERT_TRUE(f.view);
    platform::UndoManager *undo = f.window->document()->undoManager();
    undo->setGroupsByEvent(false);
    undo->removeAllActions();
    Attrs &attrs = Attrs::of(*f.view);
    f.view->selection().select(allObjects(f));
    const Snapshot before = snapshotOf(f);
    f.view->toolPalette().setPaletteState(99);
    f.view->toolPalette().setEditingBarLockedTool(99);
    // The objects are selected again after the tool is locked, so the commands below run with all
    // 15 selected and the lock is the one thing that holds them back.
    f.view->selection().select(allObjects(f));
    viewtest::Recorder notices(RZPDFDocDisplaySelectionChangedNotification, f.view);
    for (Attribute a : {Attribute::StrokeColor, Attribute::FillColor, Attribute::StrokeWidth, Attribute::Pattern}) {
        attrs.setValueOfSelection(a, valueFor(a));
        // The notice reports an empty selection although objects are selected, and its "action"
        // still carries the new value. A receiver learns the value without taking it for a change
        // to the objects.
        EXPECT_TRUE(notices.last().value(QStringLiteral("selection")).toList().isEmpty());
        EXPECT_TRUE(sameValue(notices.last().value(QStringLiteral("action")).toMap().value(noticeKey(a)), valueFor(a)));
    }
    // The stack was emptied before the commands ran, so nothing to undo means that none of the
    // four registered a step.
    EXPECT_FALSE(undo->canUndo());
    expectSnapshot(f, before, "locked tool");
    f.view->toolPalette().setEditingBarLockedTool(0);
}

TEST_F(AttributesTest, SelectedValuesAreTheLastObjectsWithGreysAsEqualParts)
{
    AttributesFixture f = makeFixture();
    ASSERT_TRUE(f.view);
    Attrs &attrs = Attrs::of(*f.view);
    // These positions come from makeFixture: 13 is the stroke rectangle and 14 the picture, the
    // last two objects added.
    const RZPDFImprintPtr square = f.objects[13].first, picture = f.objects[14].first;
    square->setAttribute(Attribute::StrokeColor, QColor::fromRgbF(0.5, 0.5, 0.5, 0.25));
    f.view->selection().select({square, picture});
    // The picture comes last but has no fill: the square's answers.
    picture->setColor(QColor::fromRgbF(0.5, 0.5, 0.5, 0.25));
    const QColor grey = attrs.selectedValue(Attribute::StrokeColor).value<QColor>();
    EXPECT_NEAR(grey.redF(), grey.greenF(), 1e-6);
    EXPECT_NEAR(grey.greenF(), grey.blueF(), 1e-6);
    // The alpha has a wider margin than the equality of the three colour parts: 0.01 is about two
    // and a half 8-bit steps, enough for rounding when the colour is stored.
    EXPECT_NEAR(grey.alphaF(), 0.25, 0.01);
    // The picture is last but has no width, so the answer comes from the object before it: the 3
    // that the fixture gave the rectangle.
    EXPECT_FLOAT_EQ(attrs.selectedStrokeWidth(), 3.0f);
}

TEST_F(AttributesTest, AlignmentWrapAndUnderlineReachOnlyTextAndUndoEachObjectsOwn)
{
    AttributesFixture f = makeFixture();
    ASSERT_TRUE(f.view);
    platform::UndoManager *undo = f.window->document()->undoManager();
    undo->setGroupsByEvent(false);
    Attrs &attrs = Attrs::of(*f.view);
    auto comment = std::dynamic_pointer_cast<RZPDFTextImprint>(f.objects[6].first);
    auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(f.objects[12].first);
    ASSERT_TRUE(comment);
    ASSERT_TRUE(box);
    const RZPDFImprintPtr square = f.objects[13].first;

    // Mixed alignments: each object's own comes back.
    box->align(RZTextAlignment::Justified);
    comment->align(RZTextAlignment::Right);
    // The rectangle stands between the two text objects on purpose for the checks: it has no text,
    // and the commands must pass over it and still reach the comment behind it.
    f.view->selection().select({box, square, comment});
    // With the box justified and the comment to the right the answer is 4. Once both are centred
    // it is 2, the number that was passed to align().
    EXPECT_EQ(attrs.selectionAlignment(), 4);
    undo->beginUndoGrouping();
    attrs.align(2);
    undo->endUndoGrouping();
    EXPECT_EQ(box->alignment(), RZTextAlignment::Center);
    EXPECT_EQ(comment->alignment(), RZTextAlignment::Center);
    EXPECT_EQ(attrs.selectionAlignment(), 2);
    EXPECT_EQ(undo->undoActionName(), RZLocalizedString(QStringLiteral("LedrinMenuAlignmentChange")));
    f.view->selection().selectNone();
    undo->undo();
    EXPECT_EQ(box->alignment(), RZTextAlignment::Justified);
    EXPECT_EQ(comment->alignment(), RZTextAlignment::Right);
    EXPECT_EQ(f.view->selection().selection(), (RZPDFImprintList{box, square, comment}));
    undo->redo();
    EXPECT_EQ(box->alignment(), RZTextAlignment::Center);

    // Wrap: the last text object decides, every text object follows.
    box->setWrap(0);
    comment->setWrap(1);
    f.view->selection().select({box, square, comment});
    EXPECT_TRUE(attrs.selectedWrap());
    undo->beginUndoGrouping();
    // The command flips the state of the last text object and gives the result to all. The comment
    // is last and wraps, so both become 0. For the box that is no change, and the undo must bring
    // back its 0 and the comment's 1.
    attrs.makeWrap();
    undo->endUndoGrouping();
    EXPECT_EQ(box->wrap(), 0);
    EXPECT_EQ(comment->wrap(), 0);
    undo->undo();
    EXPECT_EQ(box->wrap(), 0);
    EXPECT_EQ(comment->wrap(), 1);
    f.view->selection().select({square});
    EXPECT_TRUE(attrs.valuesOfSelection(Attribute::Wrap).isEmpty());
    EXPECT_FALSE(attrs.selectedWrap());

    // Underline: on for both, then undo gives each its own text back.
    f.view->selection().select({box, square, comment});
    EXPECT_FALSE(attrs.isSelectionUnderlined());
    undo->beginUndoGrouping();
    attrs.underline(true);
    undo->endUndoGrouping();
    EXPECT_TRUE(box->underline());
    EXPECT_TRUE(attrs.isSelectionUnderlined());
    f.view->selection().selectNone();
    undo->undo();
    EXPECT_FALSE(box->underline());
    EXPECT_EQ(f.view->selection().selection(), (RZPDFImprintList{box, square, comment}));

    // A size step reaches the text box; one undo gives it its own text back.
    const auto sizeOf = [](const RZPDFTextImprint &text) {
        std::vector<QFont> fonts;
        text.fontAttributesInto(fonts);
        return fonts.empty() ? 0.0 : fonts.front().pointSizeF();
    };
    const double boxSize = sizeOf(*box);
    ASSERT_GT(boxSize, 0);
    undo->beginUndoGrouping();
    // Nothing is selected anew here: undoing the underline has put the three objects back into the
    // selection. The step passed in makes the text one point larger, as the check after it shows.
    attrs.changeFont(RZPDFDocDisplayTextEditing::sizeStep(3));
    undo->endUndoGrouping();
    EXPECT_DOUBLE_EQ(sizeOf(*box), boxSize + 1);
    EXPECT_EQ(undo->undoActionName(), RZLocalizedString(QStringLiteral("LedrinMenuFontChange")));
    undo->undo();
    EXPECT_DOUBLE_EQ(sizeOf(*box), boxSize);
}

} // namespace
