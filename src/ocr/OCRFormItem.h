#pragma once

#include <QRectF>
#include <QString>

// A form element the recogniser found: "checkBox" or "inputLine", with its
// rectangle in points from the bottom-left of the page image.
struct OCRFormItem
{
    QString itemType;
    QRectF rect;
};
