#pragma once

#include "ocr/OCRFormItem.h"
#include "ocr/OCRTextRun.h"

#include <QByteArray>
#include <QList>
#include <QRectF>

namespace ledrin {

class OCRTextMeasurer;

// Reads the recognition helper's result XML into text runs (one per line)
// or form items. Coordinates in the XML are twentieths of a point from the
// top-left of the page image; results are points from its bottom-left, with
// bitmapHeight the image height in points. The XML comes from another
// process: anything that does not parse, carries a DTD or is too large or
// too deep reads as an empty result.
class OCRResultReader
{
public:
    static constexpr int MaxElements = 500000;
    static constexpr int MaxDepth = 256;

    static QList<OCRTextRun> collectStringsAndRectsFromData(const QByteArray &xml, double bitmapHeight,
                                                            const OCRTextMeasurer &measurer);
    static QList<OCRFormItem> collectFormFieldsFromData(const QByteArray &xml, double bitmapHeight);

    // "12abc" reads 12, missing or non-numeric 0 (clamped to int).
    static int intValue(const QString &value);
    // True when the value starts with Y, y, T, t or a digit 1 to 9.
    static bool boolValue(const QString &value);
    static QRectF rectFromOCRItem(int l, int t, int r, int b, double bitmapHeight);
};

} // namespace ledrin
