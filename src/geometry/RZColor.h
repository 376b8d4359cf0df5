#pragma once

#include <QColor>
#include <QString>
#include <QVariantList>

// A colour as four numbers (red, green, blue, alpha in RGB), the form the
// preferences and the page objects store colours in.
namespace rzcolor {

// "%.2f, %.2f, %.2f, %.2f"; a null string for an invalid colour.
QString colorString(const QColor &color);
// Four parts separated by ", " give a colour (components clamped to 0..1);
// any other text gives an invalid colour.
QColor colorWithString(const QString &text);
// The four components as doubles; empty for an invalid colour.
QVariantList colorArray(const QColor &color);
// A colour from entries 0 to 3; an invalid colour when there are fewer.
QColor colorWithArray(const QVariantList &array);

} // namespace rzcolor
