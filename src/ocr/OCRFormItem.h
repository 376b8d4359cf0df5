#pragma once

#include <QRectF>
#include <QString>

namespace ledrin {

// A form element the recogniser found: "checkBox" or "inputLine", with its
// rectangle in points from the bottom-left of the page image.
struct OCRFormItem
{
    QString itemType;
    QRectF rect;
};

} // namespace ledrin
