// Colour strings and shades, the palette built from its entries, finding a
// colour in it, the swatches it draws, and the opacity and colour pickers
// of the popover.
#include <gtest/gtest.h>

#include "inspector/RZColorInspector.h"
#include "inspector/RZColorPicker.h"
#include "inspector/RZColorPickerExtensions.h"
#include "inspector/RZColorPickerTabViewController.h"
#include "inspector/RZColorPickerViewController.h"
#include "inspector/RZOpacityPickerViewController.h"
#include "platform/UserDefaults.h"

#include <QDataStream>
#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <QToolButton>

namespace {

using namespace rzcolorpicker;

bool sameRgba(const QColor &a, const QColor &b)
{
    return a.isValid() && b.isValid() && std::abs(a.redF() - b.redF()) < 1e-3 && std::abs(a.greenF() - b.greenF()) < 1e-3
        && std::abs(a.blueF() - b.blueF()) < 1e-3 && std::abs(a.alphaF() - b.alphaF()) < 1e-3;
}

// Runs a table of strings through colorFromPropertyRepresentation, then the other variants it
// takes: a QColor, a QColor streamed into bytes, and values that hold no colour. An invalid QColor
// is the sole sign of failure.
TEST(ColorStrings, ParseBracketsAndWebColours)
{
    const QColor red = QColor::fromRgbF(1, 0, 0, 1);
    const QColor grey = QColor::fromRgbF(0.5, 0.5, 0.5, 1);
    struct Case {
        const char *text;
        QColor expected; // invalid: none
    };
    // Two numbers in brackets are a grey and its alpha, four are red, green, blue and alpha; three
    // or five give no colour. Spaces around the numbers are allowed, but an empty place or text
    // after the closing bracket is not. Web colours take three or six hex digits, with hash signs
    // at the ends ignored. "#+F0000" has six characters after the hash and still fails, as a plus
    // sign is not a hex digit.
    const Case cases[] = {
        {"{1, 0, 0, 1}", red},
        {"{ 0.5 , 1 }", grey},
        {"{1,0,0,1}", red},
        {"{1, 0, 0}", {}},
        {"{1, 0, 0, 1, 1}", {}},
        {"{1, 0, 0, 1} x", {}},
        {"{1, 0, 0, 1", {}},
        {"{}", {}},
        {"1, 0, 0, 1", {}},
        {"{1, , 0, 1}", {}},
        {"#FF0000", red},
        {"FF0000", red},
        {"##FF0000##", red},
        {"#F00", red},
        {"#GG0000", {}},
        {"#FF00", {}},
        {"#+F0000", {}},
        {"", {}},
        {"#", {}},
    };
    for (const Case &c : cases) {
        // Names the string in the failure message, since the expectations below are the same for
        // all rows.
        SCOPED_TRACE(c.text);
        const QColor parsed = colorFromPropertyRepresentation(QString::fromLatin1(c.text));
        EXPECT_EQ(parsed.isValid(), c.expected.isValid());
        // sameRgba is false for a pair of invalid colours, so the channels are compared only where
        // a colour is expected.
        if (c.expected.isValid()) {
            EXPECT_TRUE(sameRgba(parsed, c.expected));
        }
    }
    // A colour and a colour written out come back; other values give none.
    EXPECT_TRUE(sameRgba(colorFromPropertyRepresentation(QColor(Qt::blue)), QColor(Qt::blue)));
    QByteArray archived;
    {
        // The inner block ends the stream before the bytes are read back.
        QDataStream out(&archived, QIODevice::WriteOnly);
        out << QColor(Qt::green);
    }
    EXPECT_TRUE(sameRgba(colorFromPropertyRepresentation(archived), QColor(Qt::green)));
    // Four bytes are fewer than a streamed QColor takes, so reading them has to end in an invalid
    // colour and not in a half-filled one. A plain number is refused too.
    EXPECT_FALSE(colorFromPropertyRepresentation(QByteArray("junk")).isValid());
    EXPECT_FALSE(colorFromPropertyRepresentation(42).isValid());
}

// Hue is counted in turns from 0 to 1 and wraps round, while saturation and brightness stop at the
// ends of their range.
TEST(ColorStrings, ShadesStayInRange)
{
    const QColor red = QColor::fromRgbF(1, 0, 0, 0.5);
    // Red has hue 0, so a shift of -0.1 wraps to 0.9 and a shift of 1.5 leaves 0.5 after dropping
    // the whole turn.
    EXPECT_NEAR(hueComponent(colorAdjustedByHue(red, -0.1)), 0.9, 1e-3);
    EXPECT_NEAR(hueComponent(colorAdjustedByHue(red, 1.5)), 0.5, 1e-3);
    // Beyond a whole turn the hue still wraps into range.
    const QColor blue = QColor::fromRgbF(0, 0.4, 1, 1);
    // The hue of this blue is 216 degrees, or 0.6. Adding 1.5 gives 2.1, which wraps to 0.1;
    // taking away 2.25 gives -1.65, which wraps to 0.35. The expected values add 0.5 and 0.75
    // instead, the same shifts without their whole turns, because fmod would keep a negative sign.
    const double h = hueComponent(blue);
    EXPECT_NEAR(hueComponent(colorAdjustedByHue(blue, 1.5)), std::fmod(h + 0.5, 1.0), 1e-3);
    EXPECT_NEAR(hueComponent(colorAdjustedByHue(blue, -2.25)), std::fmod(h + 0.75, 1.0), 1e-3);
    // A hue shift leaves the opacity alone.
    EXPECT_NEAR(colorAdjustedByHue(red, -0.1).alphaF(), 0.5, 1e-3);

    // Saturation 0.9 + 0.5 would be 1.4 and is held at 1. Brightness 0.6 - 0.9 would be -0.3 and
    // is held at 0.
    const QColor pale = QColor::fromHsvF(0.3f, 0.9f, 0.6f);
    EXPECT_NEAR(saturationComponent(colorAdjustedBySaturationBrightness(pale, 0.5, 0)), 1.0, 1e-3);
    EXPECT_NEAR(brightnessComponent(colorAdjustedBySaturationBrightness(pale, 0, -0.9)), 0.0, 1e-3);

    // Another colour model comes back unchanged and has no components here.
    const QColor cmyk = QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f);
    // The comparison is exact, so even a conversion to RGB and back would fail it.
    EXPECT_EQ(colorAdjustedByHue(cmyk, 0.2), cmyk);
    EXPECT_EQ(colorAdjustedBySaturationBrightness(cmyk, 0.2, 0.2), cmyk);
    EXPECT_EQ(hueComponent(cmyk) + saturationComponent(cmyk) + brightnessComponent(cmyk), 0.0);
}

// Builds a palette source. The first argument counts entries, not finished columns: with 30, the
// readable ones stand at 0, 5, 10, 15, 20 and 25, and the palette makes five shades of each, which
// is 30 colours again.
QVariantList entries(int columns, int extra)
{
    QVariantList list;
    for (int p = 0; p < columns; ++p)
        // Only every fifth entry is read; the others are decoys.
        list.append(p % 5 == 0 ? QStringLiteral("{0.8, 0.3, 0.2, 1}") : QStringLiteral("#00FF00"));
    // Opaque greys written in the two-number form: 0, 0.1, 0.2 and so on.
    for (int k = 0; k < extra; ++k)
        list.append(QStringLiteral("{%1, 1}").arg(k / 10.0));
    // An unreadable entry at the end, which must not add to the palette's count.
    list.append(QStringLiteral("not a colour"));
    return list;
}

// Pins the order of the palette's indices, which the pickers use as button numbers: shades first,
// then the single colours, then no colour, then custom.
TEST(ColorPalette, ColumnsOfShadesThenTheRestThenNoColourAndCustom)
{
    const RZColorPicker palette(entries(30, 10));
    // 30 shades and 10 greys fill 0 to 39, no colour is 40 and custom is 41, so the count is 42.
    EXPECT_EQ(palette.countOfColors(), 42);
    EXPECT_EQ(palette.noColorIndex(), 40);
    // The two special entries differ in type: no colour is an invalid variant, custom is a string.
    // Code that reads an entry has to tell them apart before asking for a QColor.
    EXPECT_FALSE(palette.colorAtIndex(40).isValid());
    EXPECT_EQ(palette.colorAtIndex(41).toString(), RZColorPicker::CustomColor);
    // The decoys never appear; each base is the middle of its column.
    for (qsizetype i = 0; i < 40; ++i)
        EXPECT_NE(palette.colorAtIndex(i).value<QColor>(), QColor(Qt::green)) << i;
    // The first column covers indices 0 to 4, so its middle, 2, is the colour as it was written.
    EXPECT_TRUE(sameRgba(palette.colorAtIndex(2).value<QColor>(), QColor::fromRgbF(0.8, 0.3, 0.2, 1)));
    // The darker shade above it, the paler ones below.
    EXPECT_LT(brightnessComponent(palette.colorAtIndex(0).value<QColor>()), 0.8);
    EXPECT_LT(saturationComponent(palette.colorAtIndex(4).value<QColor>()),
              saturationComponent(palette.colorAtIndex(3).value<QColor>()));

    // Nothing readable: only the custom entry.
    const RZColorPicker empty({});
    EXPECT_EQ(empty.countOfColors(), 1);
    // Without a no-colour entry, looking up an invalid colour finds nothing. In a palette that has
    // the entry, the same lookup returns its index.
    EXPECT_EQ(empty.indexOfColor({}), RZColorPicker::NotFound);
}

// A lookup compares red, green and blue, each within 0.005, and leaves alpha out.
TEST(ColorPalette, FindsColoursWithinHalfAPercent)
{
    const RZColorPicker palette(entries(0, 10));
    // The value is taken from the palette itself, so the offsets below are measured from what it
    // really stores at that index.
    const QColor grey = palette.colorAtIndex(5).value<QColor>();
    ASSERT_TRUE(grey.isValid());
    const double g = grey.redF();
    // All three channels are off by 0.004 and alpha is 0.2 instead of 1, yet the entry is found.
    // In the next check a single channel off by 0.006 is enough to miss.
    EXPECT_EQ(palette.indexOfColor(QColor::fromRgbF(g + 0.004, g - 0.004, g + 0.004, 0.2)), 5);
    EXPECT_EQ(palette.indexOfColor(QColor::fromRgbF(g, g, g + 0.006)), RZColorPicker::NotFound);
    // A grey written as RGB and an RGB palette entry match each other.
    EXPECT_EQ(palette.indexOfColor(QColor::fromRgbF(g, g, g)), 5);
    EXPECT_EQ(palette.indexOfColor({}), palette.noColorIndex());
    // This CMYK colour is a mid grey to the eye, but colours of that model are not converted for
    // the lookup.
    EXPECT_EQ(palette.indexOfColor(QColor::fromCmykF(0, 0, 0, 0.5)), RZColorPicker::NotFound);
}

// layersFor decides what a swatch is made of, and drawOval paints it. The first half checks the
// decision, the second half reads pixels.
TEST(ColorPalette, SwatchLayers)
{
    const RZColorPicker palette(entries(5, 0));
    const QColor base = palette.colorAtIndex(2).value<QColor>();
    // An opaque palette colour is reported by its index, here 2, the middle of the only column.
    RZColorPicker::Layers l = palette.layersFor(base, {});
    EXPECT_EQ(l.storedFill, 2);
    EXPECT_FALSE(l.noColor);
    // A translucent fill is still painted but has no stored index, although indexOfColor, which
    // ignores alpha, would find the base colour.
    QColor half = base;
    half.setAlphaF(0.5f);
    l = palette.layersFor(half, {});
    EXPECT_TRUE(l.fill);
    EXPECT_EQ(l.storedFill, RZColorPicker::NotFound);
    // The no-colour mark needs both fill and stroke to be absent. A stroke alone, as in the next
    // case, is enough to suppress it.
    l = palette.layersFor({}, {});
    EXPECT_TRUE(l.noColor);
    EXPECT_FALSE(l.fill || l.stroke);
    l = palette.layersFor({}, base);
    EXPECT_FALSE(l.noColor);
    EXPECT_EQ(l.storedStroke, 2);

    // At opacity 40 the disc is drawn at 0.4, the no-colour mark at full.
    const auto render = [&](const QColor &fill) {
        // The image starts fully transparent, so the alpha read from a pixel comes from the swatch
        // alone.
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        palette.drawOval(p, fill, {}, 40, false);
        p.end();
        return image;
    };
    // The centre of the 24 by 24 image lies inside the disc. The tolerance of 0.02 leaves room for
    // 8-bit rounding, whose step is about 0.004.
    EXPECT_NEAR(render(QColor(Qt::black)).pixelColor(12, 12).alphaF(), 0.4, 0.02);
    EXPECT_NEAR(render({}).pixelColor(9, 10).alphaF(), 1.0, 0.02);
}

// The icon is rendered when a pixmap is asked for, after its palette has been destroyed. It
// therefore has to hold by itself whatever it needs to draw, and the result must match a direct
// drawOval pixel for pixel.
TEST(ColorPalette, SwatchIconsAreDrawnWhenShownAsThePaletteWasWhenMade)
{
    const QColor fill(200, 40, 40);
    QImage expected(24, 24, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QIcon icon;
    {
        // The palette is gone by the time the swatch is first shown.
        const RZColorPicker palette(entries(5, 0));
        QPainter p(&expected);
        // The direct drawing needs the same smoothing as the icon, or the edge pixels would differ
        // in the exact comparison.
        p.setRenderHint(QPainter::Antialiasing);
        palette.drawOval(p, fill, {}, 60, true);
        p.end();
        icon = palette.ovalWithFillColor(fill, {}, 60, true);
    }
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.actualSize(QSize(24, 24)), QSize(24, 24));
    // Both images need one pixel format before they can be compared. The ratio of 1.0 is given so
    // that the screen's own scale does not change the size.
    const QImage once = icon.pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(expected.format());
    EXPECT_EQ(once, expected);
    // At ratio 2 the 24-point swatch has to be drawn with 48 pixels a side.
    const QPixmap twice = icon.pixmap(QSize(24, 24), 2.0);
    EXPECT_EQ(twice.size(), QSize(48, 48));
    EXPECT_EQ(twice.devicePixelRatio(), 2.0);
    // Disabled, the swatch is greyed as any other icon.
    EXPECT_NE(icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage().convertToFormat(expected.format()), once);
}

// An inspected object with settable colours that records what a picker reports. Its two flags
// select the tabs: with text hidden, fill and stroke are offered; with text shown, the stroke is
// offered only if the text is bordered.
struct Inspector : RZColorInspector {
    QColor fill, stroke, background, text;
    bool textHidden = true, bordered = false;
    // Choosing no colour reports an invalid variant, so the field starts with a valid string;
    // otherwise a click that never arrived would look like that choice. The alpha of -1 does the
    // same for opacity.
    QVariant chosen = QStringLiteral("untouched");
    double alpha = -1;
    QString identifier;
    QColor fillColor() const override { return fill; }
    QColor strokeColor() const override { return stroke; }
    QColor backgroundColor() const override { return background; }
    QColor textColor() const override { return text; }
    bool isStrokeColorHidden() const override { return !textHidden && !bordered; }
    bool isFillColorHidden() const override { return false; }
    bool isTextColorBordered() const override { return bordered; }
    bool isTextColorHidden() const override { return textHidden; }
    bool isOpacityHidden() const override { return false; }
    void pickerChose(RZColorPickerViewController &picker) override
    {
        // The picker's answers are copied during the call, so the checks do not depend on the
        // picker afterwards.
        chosen = picker.selectedColor();
        alpha = picker.selectedAlpha();
        identifier = picker.identifier();
    }
};

// Covers the rounding of a colour's alpha to a button, the choice of which colour is inspected,
// and the report after a click.
TEST(OpacityPicker, RoundsToTheButtonsAndReportsTheChoice)
{
    struct Case {
        double alpha;
        int opacity;
    };
    // The buttons stand 20 apart and the nearest one wins: 0.55 goes to 60 and 0.29 to 20. The two
    // values halfway between buttons go down, 0.5 to 40 and 0.3 to 20.
    for (const Case c : {Case{1.0, 100}, Case{0.99, 100}, Case{0.55, 60}, Case{0.5, 40}, Case{0.3, 20},
                         Case{0.29, 20}, Case{0.0, 0}}) {
        QColor color(Qt::red);
        color.setAlphaF(float(c.alpha));
        EXPECT_EQ(RZOpacityPickerViewController::opacityForColor(color), c.opacity) << c.alpha;
    }
    // No colour counts as fully opaque.
    EXPECT_EQ(RZOpacityPickerViewController::opacityForColor({}), 100);

    // A text box's background colour counts before its text colour.
    Inspector box;
    box.text = QColor(Qt::black);
    box.background = QColor::fromRgbF(1, 1, 0, 0.5);
    RZOpacityPickerViewController picker(&box);
    // The background's alpha of 0.5 gives 40; the opaque black text would have given 100.
    EXPECT_EQ(picker.selectedOpacity(), 40);
    // The inspected colour is handed out opaque, its alpha being shown by the selected button
    // instead.
    EXPECT_EQ(picker.inspectedColor().alphaF(), 1.0);
    picker.opacityButton(80)->click();
    EXPECT_EQ(box.identifier, QStringLiteral("opacity"));
    // The button's percentage is reported as a fraction, 80 as 0.8.
    EXPECT_DOUBLE_EQ(box.alpha, 0.8);

    Inspector nothing;
    RZOpacityPickerViewController plain(&nothing);
    EXPECT_EQ(plain.selectedOpacity(), 100);
}

// The tabs follow the inspected object's hidden flags, and the index of the last tab is kept in
// the user defaults under one key, whichever object is inspected.
TEST(ColorPopover, OffersTheTabsThatFitAndRemembersTheLast)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    // The defaults outlive a single test, so an index stored earlier has to go first.
    defaults.removeObject(RZColorPickerTabViewController::TabIndexKey);
    Inspector rectangle; // no text colour
    Inspector textBox;
    textBox.textHidden = false;
    Inspector comment;
    comment.textHidden = false;
    comment.bordered = true;
    const QStringList fill{QStringLiteral("fillColor")};
    EXPECT_EQ(RZColorPickerTabViewController(&rectangle).tabIdentifiers(),
              (QStringList{QStringLiteral("fillColor"), QStringLiteral("strokeColor"), QStringLiteral("opacity")}));
    EXPECT_EQ(RZColorPickerTabViewController(&textBox).tabIdentifiers(),
              (QStringList{QStringLiteral("fillColor"), QStringLiteral("textColor"), QStringLiteral("opacity")}));
    {
        // This popover is gone before the next one is made, so the index can come back only
        // through the defaults.
        RZColorPickerTabViewController all(&comment);
        EXPECT_EQ(all.tabIdentifiers().size(), 4);
        all.setSelectedTabIndex(3);
    }
    EXPECT_EQ(RZColorPickerTabViewController(&comment).selectedTabIndex(), 3);
    // Fewer tabs than the stored index: the first.
    EXPECT_EQ(RZColorPickerTabViewController(&rectangle).selectedTabIndex(), 0);

    // The stroke page shows rings with the current colour selected; a
    // click reports the entry, the custom one included.
    rectangle.stroke = RZColorPicker::sharedColorPicker().colorAtIndex(0).value<QColor>();
    RZColorPickerTabViewController popover(&rectangle);
    RZColorPickerViewController *stroke = popover.picker(QStringLiteral("strokeColor"));
    ASSERT_TRUE(stroke);
    // If the shared palette has no colour at index 0, the stroke is invalid and no button is
    // expected to be selected.
    EXPECT_EQ(stroke->selectedColorIndex(), rectangle.stroke.isValid() ? 0 : RZColorPicker::NotFound);
    // The custom entry is the last of any palette, so its index is the count less one.
    const qsizetype custom = RZColorPicker::sharedColorPicker().countOfColors() - 1;
    stroke->colorButton(custom)->click();
    EXPECT_EQ(rectangle.chosen.toString(), RZColorPicker::CustomColor);
    const qsizetype none = RZColorPicker::sharedColorPicker().noColorIndex();
    // A palette without readable colours has no such entry and no button to click.
    if (none >= 0) {
        popover.picker(QStringLiteral("fillColor"))->colorButton(none)->click();
        EXPECT_FALSE(rectangle.chosen.isValid());
    }
}

} // namespace

#include "inspector/RZSimpleColorInspectorButton.h"

namespace {

// The button is itself the inspected object of the popover: a click in the picker reports to it,
// it takes the colour over and then emits colorChanged.
TEST(SimpleColorButton, ReportsEveryChoiceNoneIncluded)
{
    RZSimpleColorInspectorButton button;
    EXPECT_EQ(button.fillColor(), QColor(Qt::black));
    QList<QColor> heard;
    QObject::connect(&button, &RZSimpleColorInspectorButton::colorChanged, [&](const QColor &c) { heard.append(c); });
    RZColorPickerTabViewController popover(&button);
    // The button offers its fill alone, without stroke, text or opacity tabs.
    EXPECT_EQ(popover.tabIdentifiers(), QStringList{QStringLiteral("fillColor")});
    const RZColorPicker &palette = RZColorPicker::sharedColorPicker();
    popover.picker(QStringLiteral("fillColor"))->colorButton(0)->click();
    if (palette.noColorIndex() >= 0)
        popover.picker(QStringLiteral("fillColor"))->colorButton(palette.noColorIndex())->click();
    // One signal per click, the second only where the palette has a no-colour entry. The check is
    // fatal because first() and last() below need a list that is not empty.
    ASSERT_EQ(heard.size(), palette.noColorIndex() >= 0 ? 2 : 1);
    EXPECT_EQ(palette.indexOfColor(heard.first()), 0);
    if (palette.noColorIndex() >= 0) {
        // Choosing none is signalled as an invalid colour and also replaces the button's former
        // colour.
        EXPECT_FALSE(heard.last().isValid());
        EXPECT_FALSE(button.fillColor().isValid());
    }
}

} // namespace

#include "foundation/KWPreferencesManager.h"
#include "inspector/RZHighlightMenu.h"
#include "inspector/RZHighlightPopUpButton.h"
#include "platform/NotificationCenter.h"

#include <QMenu>

namespace {

// The same colours appear in a filled menu and in a pop-up button, and both have to take up a
// changed preference without being built again.
TEST(HighlightMenu, ColoursMarkupAndCustomColoursThatFollowThePreferences)
{
    KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    ASSERT_TRUE(preferences);
    // The preferences object is shared, so the old colour is kept and put back on the last line of
    // the test.
    const QColor before = preferences->customHighlightColor2();
    QMenu full;
    RZHighlightMenu::fill(&full, false, true);
    QStringList keys;
    for (QAction *item : full.actions())
        if (!item->shortcut().isEmpty())
            keys.append(item->shortcut().toString(QKeySequence::PortableText));
    // Items without a shortcut are skipped. The first seven keys match the seven colours checked
    // below; the two after them belong to other items of the menu.
    EXPECT_EQ(keys, (QStringList{"Ctrl+Alt+Shift+1", "Ctrl+Alt+Shift+2", "Ctrl+Alt+Shift+3", "Ctrl+Alt+Shift+4",
                                 "Ctrl+Alt+Shift+5", "Ctrl+Alt+Shift+6", "Ctrl+Alt+Shift+7", "Ctrl+Alt+Shift+8",
                                 "Ctrl+Alt+Shift+0"}));
    EXPECT_EQ(full.actions().at(1)->data().value<QColor>().toRgb(), QColor::fromRgbF(1, 65 / 255.f, 126 / 255.f, 0.5f).toRgb());
    // Each colour has a name of its own; the custom ones are numbered as
    // the preferences' wells stand.
    QStringList names;
    for (int i = 0; i < 7; ++i)
        names << full.actions().at(i)->text();
    EXPECT_EQ(names, (QStringList{"Yellow Green", "Pink", "Lilac", "Light Blue", "Custom 1", "Custom 2", "Custom 3"}));

    RZHighlightPopUpButton colours(true);
    const QList<QAction *> items = colours.menu()->actions();
    ASSERT_EQ(items.size(), 7);
    // Tags start at 1, so the item at position 5 has tag 6.
    EXPECT_EQ(colours.selectedTag(), 1);
    colours.lastPerformedFrom(items.at(5));
    EXPECT_EQ(colours.selectedTag(), 6);

    preferences->setCustomHighlightColor2(QColor(10, 20, 30));
    // The notification is what makes the menus read the preference again, so it is posted after
    // the new colour has been set.
    platform::NotificationCenter::defaultCenter().post(KWPreferencesDidChangeNotification);
    // rgb() leaves the alpha out, so an opacity added to the highlight does not disturb the
    // comparison.
    EXPECT_EQ(colours.selectedColor().rgb(), QColor(10, 20, 30).rgb());
    // The pixel in the middle of the 16 by 14 icon shows that the icon was redrawn too, not just
    // the stored colour.
    EXPECT_EQ(colours.icon().pixmap(QSize(16, 14)).toImage().pixelColor(8, 7).rgb(), QColor(10, 20, 30).rgb());
    EXPECT_EQ(full.actions().at(5)->data().value<QColor>().rgb(), QColor(10, 20, 30).rgb());
    // The checks since the colour was changed do not end the test when they fail, so this line is
    // reached either way.
    preferences->setCustomHighlightColor2(before);
}

} // namespace
