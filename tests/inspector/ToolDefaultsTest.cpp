// The editing bar's style controls against a document view: what each tool
// shows from a fresh store, the keys its defaults go under, choices with
// one, two or no objects selected, the tie between no line and width 0,
// and stored values that do not read.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"

#include "editing/RZPDFDocDisplayAttributes.h"
#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "inspector/RZColorInspectorButton.h"
#include "inspector/RZColorPicker.h"
#include "inspector/RZColorPickerViewController.h"
#include "inspector/RZEditingBar.h"
#include "inspector/RZHighlightPopUpButton.h"
#include "inspector/RZStrokeStylePopUpButton.h"
#include "inspector/RZStrokeWidthPopUpButton.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "geometry/RZBezierPath.h"
#include "platform/UserDefaults.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QMenu>

#include <functional>

namespace {

using Attribute = RZPDFImprint::Attribute;

struct ToolDefaultsTest : ::testing::Test {
    void SetUp() override
    {
        viewtest::resetViewPreferences();
        auto &defaults = platform::UserDefaults::standardUserDefaults();
        for (int state : {3, 5, 13, 20, 98, 99, 100})
            for (const char *key :
                 {"strokeColor", "fillColor", "textColor", "textBackgroundColor", "strokeWidth", "patternArray"})
                defaults.removeObject(QStringLiteral("%1-%2").arg(state).arg(QLatin1String(key)));
        defaults.removeObject(QStringLiteral("5-strokeColor-5000"));
    }
    platform::UserDefaults &defaults() { return platform::UserDefaults::standardUserDefaults(); }
};

QColor shown(const QVariantMap &values, const char *key)
{
    return values.value(QString::fromLatin1(key)).value<QColor>();
}

TEST_F(ToolDefaultsTest, EachToolShowsItsOwnDefaults)
{
    viewtest::ViewWindow w(viewtest::numberedPages(1), 0, QSize(800, 600), false);
    RZEditingBar bar;
    bar.setDocDisplay(w.view());
    RZColorInspectorButton *button = bar.colorInspectorButton();
    RZPDFDocDisplayPalette &palette = w.view()->toolPalette();

    palette.setPaletteItem(20);
    EXPECT_EQ(button->textColor(), QColor(Qt::black));
    EXPECT_TRUE(button->isStrokeColorHidden());
    EXPECT_FALSE(button->isTextColorHidden());
    palette.setPaletteItem(98);
    EXPECT_EQ(button->strokeColor(), QColor(Qt::black));
    EXPECT_FALSE(button->isStrokeColorHidden());
    EXPECT_TRUE(button->isEnabled());
    palette.setPaletteItem(13);
    EXPECT_FALSE(button->isEnabled());

    // The highlighter's colours depend on the markup kind chosen.
    palette.setPaletteItem(5);
    EXPECT_FALSE(button->strokeColor().isValid());
    QAction *underline = nullptr;
    for (QAction *item : bar.highlightPopup()->menu()->actions())
        if (item->property("tag").toInt() == 5000 || item->text() == QStringLiteral("Underline"))
            underline = item;
    ASSERT_TRUE(underline);
    bar.highlightPopup()->lastPerformedFrom(underline);
    EXPECT_EQ(button->keyForCurrentHighlightWithPaletteState(5), QStringLiteral("-5000"));
    EXPECT_EQ(button->strokeColor(), QColor(Qt::blue));

    // "nil" stands for no colour; a value that does not read is none too.
    palette.setPaletteItem(98);
    button->setDefaultsForPaletteState({{QStringLiteral("strokeColor"), RZColorInspectorButton::NilObject}}, 98);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("98-strokeColor")), QStringLiteral("nil"));
    EXPECT_FALSE(shown(button->defaultsForPaletteState(98), "strokeColor").isValid());
    defaults().setObject(QStringLiteral("98-strokeColor"), QStringLiteral("{1, 0, 0, 1} rm -rf"));
    EXPECT_FALSE(shown(button->defaultsForPaletteState(98), "strokeColor").isValid());
    defaults().setObject(QStringLiteral("98-strokeColor"), QStringLiteral("{0, 0, 1, 0.5}"));
    EXPECT_EQ(shown(button->defaultsForPaletteState(98), "strokeColor"), QColor::fromRgbF(0, 0, 1, 0.5));
    // The tool's look follows for the next object.
    palette.setPaletteItem(99);
    palette.setPaletteItem(98);
    EXPECT_EQ(RZPDFDocDisplayObjectFactory::of(*w.view()).currentLook().strokeColor, QColor::fromRgbF(0, 0, 1, 0.5));
}

TEST_F(ToolDefaultsTest, ColourOfOneObjectStaysWithItOfSeveralBecomesTheDefault)
{
    viewtest::ViewWindow w(viewtest::numberedPages(1), 0, QSize(800, 600), false);
    RZPDFPage *page = w.document()->pageAtIndex(0).get();
    const auto a = viewtest::placePicture(page, Qt::red, QRectF(100, 100, 50, 50));
    const auto b = viewtest::placePicture(page, Qt::red, QRectF(200, 100, 50, 50));
    RZEditingBar bar;
    bar.setDocDisplay(w.view());
    RZPDFDocDisplayPalette &palette = w.view()->toolPalette();
    palette.setPaletteItem(1);
    RZPDFDocDisplayAttributes &attributes = RZPDFDocDisplayAttributes::of(*w.view());
    const QColor green = QColor::fromRgbF(0, 0.5, 0, 1);

    w.view()->selection().select({a});
    attributes.setValueOfSelection(Attribute::StrokeColor, green);
    EXPECT_EQ(a->color(), green);
    EXPECT_FALSE(defaults().objectForKey(QStringLiteral("1-strokeColor")).isValid());

    w.view()->selection().select({a, b});
    attributes.setValueOfSelection(Attribute::StrokeColor, QColor(Qt::blue));
    EXPECT_EQ(a->color(), QColor(Qt::blue));
    EXPECT_EQ(b->color(), QColor(Qt::blue));
    // A selection tool keeps the defaults of the tool before it.
    const int state = bar.colorInspectorButton()->paletteState();
    EXPECT_EQ(shown(bar.colorInspectorButton()->defaultsForPaletteState(state), "strokeColor"), QColor(Qt::blue));
    defaults().removeObject(QStringLiteral("%1-strokeColor").arg(state));
}

TEST_F(ToolDefaultsTest, NoLineAndWidthZeroGoTogether)
{
    viewtest::ViewWindow w(viewtest::numberedPages(1), 0, QSize(800, 600), false);
    RZEditingBar bar;
    bar.setDocDisplay(w.view());
    w.view()->toolPalette().setPaletteItem(100);
    RZStrokeStylePopUpButton *style = bar.strokeStylePopup();
    RZStrokeWidthPopUpButton *width = bar.strokeWidthPopup();
    EXPECT_TRUE(style->isEnabled());

    style->chooseStyle(0);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("100-patternArray")), QStringLiteral("nil"));
    EXPECT_EQ(width->strokeWidthF(), 0.0f);
    EXPECT_EQ(RZPDFDocDisplayObjectFactory::of(*w.view()).currentLook().strokeWidth, 0.0f);
    style->chooseStyle(4);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("100-patternArray")), QStringLiteral("7,2,0,0"));
    EXPECT_EQ(width->strokeWidthF(), 1.0f);
    // Dashes keep a wider line as it was.
    width->chooseWidth(3);
    style->chooseStyle(1);
    EXPECT_EQ(width->strokeWidthF(), 3.0f);
    width->chooseWidth(0);
    EXPECT_EQ(style->selectedStyle(), 0);
    width->chooseWidth(2);
    EXPECT_EQ(style->selectedStyle(), 1);
    // A custom width shows in the title truncated; the sheet's bounds hold.
    width->chooseWidth(2.5f);
    EXPECT_EQ(width->text(), QStringLiteral("2"));
    width->chooseWidth(-1);
    width->chooseWidth(1e9f);
    EXPECT_EQ(width->strokeWidthF(), 2.5f);

    // Stored values that do not read fall back to a solid line.
    for (const char *bad : {"1,2", "a,b,c,d", "-1,2,0,0", "", "nan,1,1,1"}) {
        defaults().setObject(QStringLiteral("100-patternArray"), QString::fromLatin1(bad));
        EXPECT_EQ(RZStrokeStylePopUpButton::defaultStyleForPaletteState(100), 1) << bad;
    }

    // Line ends only for the line tool; a stored value that is not two
    // known names reads as none at both ends.
    EXPECT_FALSE(style->strokeEndpointsVisible());
    w.view()->toolPalette().setPaletteItem(102);
    EXPECT_TRUE(style->strokeEndpointsVisible());
    style->chooseEndpoint(true, 1);
    style->chooseEndpoint(false, 7);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("102-strokeEndpoints")), QStringLiteral("Circle,ClosedArrow"));
    EXPECT_EQ(RZPDFDocDisplayObjectFactory::of(*w.view()).currentLook().strokeEndpoints,
              (QStringList{QStringLiteral("Circle"), QStringLiteral("ClosedArrow")}));
    for (const char *bad : {"Circle", "Circle,Nope", "Circle,None,None", ""}) {
        defaults().setObject(QStringLiteral("102-strokeEndpoints"), QString::fromLatin1(bad));
        EXPECT_EQ(RZStrokeStylePopUpButton::defaultEndpointsForPaletteState(102),
                  (QStringList{QStringLiteral("None"), QStringLiteral("None")}))
            << bad;
    }
    defaults().removeObject(QStringLiteral("102-strokeEndpoints"));
    w.view()->toolPalette().setPaletteItem(98);
    EXPECT_FALSE(style->strokeEndpointsVisible());

    // No line styles for the text box tool; the comment tool has them.
    w.view()->toolPalette().setPaletteItem(20);
    EXPECT_FALSE(width->isEnabled());
    EXPECT_FALSE(style->isEnabled());
    w.view()->toolPalette().setPaletteItem(24);
    EXPECT_TRUE(width->isEnabled());
}

// A rectangle outline `width` points wide (0: no line) drawn dashed.
std::shared_ptr<RZPDFImprint> dashedRectangle(RZPDFPage *page, float width)
{
    auto stroke = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, page);
    stroke->stillBeingInitialized();
    stroke->setColor(Qt::black);
    stroke->setStrokeWidthF(width);
    RZBezierPath path;
    path.appendRect(QRectF(100, 100, 100, 100));
    stroke->setBezierPaths({path});
    stroke->setPatternArray(QVariantList{7.0, 2.0, 0.0, 0.0});
    stroke->setBeingInitialized(false);
    stroke->sizeToFit();
    page->insertImprint(stroke, int(page->imprints().size()));
    return stroke;
}

// On selected objects the bar ties no line and width 0 the same way as in
// the tools' defaults: a width given to objects that had no line draws them
// solid, a line style chosen for them gives them the thinnest width, and
// objects that had a line keep their dashes and width.
TEST_F(ToolDefaultsTest, ALineGivenToSelectedObjectsWithoutOneIsSolidAndThin)
{
    viewtest::ViewWindow w(viewtest::numberedPages(1), 0, QSize(800, 600), false);
    RZEditingBar bar;
    bar.setDocDisplay(w.view());
    RZPDFPage *page = w.document()->pageAtIndex(0).get();
    struct Case {
        const char *name;
        float widthBefore;
        std::function<void()> choose;
        float widthAfter;
        bool dashKept;
    };
    const Case cases[] = {
        {"width for no line", 0, [&] { bar.strokeWidthPopup()->chooseWidth(3); }, 3, false},
        {"width for a line", 2, [&] { bar.strokeWidthPopup()->chooseWidth(3); }, 3, true},
        {"dashes for no line", 0, [&] { bar.strokeStylePopup()->chooseStyle(4); }, 1, true},
        {"dashes for a line", 3, [&] { bar.strokeStylePopup()->chooseStyle(4); }, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<RZPDFImprint> object = dashedRectangle(page, c.widthBefore);
        w.view()->selection().select({object});
        c.choose();
        EXPECT_FLOAT_EQ(object->attribute(Attribute::StrokeWidth).toFloat(), c.widthAfter);
        const QVariantList pattern = object->attribute(Attribute::Pattern).toList();
        if (c.dashKept) {
            ASSERT_EQ(pattern.size(), 4);
            EXPECT_NE(pattern.value(0).toDouble(), 0.0);
        } else {
            EXPECT_TRUE(pattern.isEmpty() || pattern.value(0).toDouble() == 0.0)
                << qPrintable(QVariant(pattern).toString());
        }
    }
}

} // namespace
