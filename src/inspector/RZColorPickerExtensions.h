#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

// Colours of the colour palette's entries and their shades: property strings
// ("{r, g, b, a}", "{w, a}"), web colours ("#RRGGBB", "#RGB"), and the hue,
// saturation and brightness shifts the palette's columns are made with.
// Only RGB and grey colours have components here; any other model (CMYK, a
// pattern) reports 0 and comes back unchanged from the adjustments.
namespace rzcolorpicker {

// A string (bracketed, else web), a colour, or a colour written with
// QDataStream (an archived colour); an invalid colour for anything else.
QColor colorFromPropertyRepresentation(const QVariant &value);
// "{" n ("," n)* "}" with exactly 2 or 4 numbers and nothing after "}";
// white space between tokens.
QColor colorFromString(const QString &text);
// Six or three hexadecimal digits, with any "#" at either end stripped.
QColor colorFromWebColorString(const QString &text);

// RGB or grey.
bool canProvideRGBColor(const QColor &color);
double hueComponent(const QColor &color);
double saturationComponent(const QColor &color);
double brightnessComponent(const QColor &color);

// Saturation and brightness moved by the deltas, each kept within 0..1.
QColor colorAdjustedBySaturationBrightness(const QColor &color, double saturation, double brightness);
// Hue moved by `delta` turns, wrapped into 0..1 whatever the delta.
QColor colorAdjustedByHue(const QColor &color, double delta);

} // namespace rzcolorpicker
