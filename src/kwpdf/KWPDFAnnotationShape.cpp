/*
 * Creates square and circle annotations, passing their text, title, colour and a border one unit
 * wide to createRaw in one go. A null pointer comes back when that fails.
 */
#include "kwpdf/KWPDFAnnotationShape.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

KWPDFAnnotationShape::Ptr KWPDFAnnotationShape::annotationWithContents(const QString &contents, const QRectF &rect,
                                                                      const QString &title,
                                                                      const std::shared_ptr<KWPDFPage> &page,
                                                                      const QColor &color, const QString &subtype)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationShape>();
    // Only the exact word "Circle" gives a circle; other values, "circle" included, give a square.
    const QByteArray kind = subtype == QLatin1String("Circle") ? "Circle" : "Square";
    if (!createRaw(a.get(), kind, rect, page,
                   {{"Contents", KWPDFMakeString(contents)},
                    {"T", KWPDFMakeString(title)},
                    {"C", kwpdf::colorArray(color.isValid() ? color : QColor::fromRgbF(0.9, 0, 0))},
                    {"BS", KWPDFMakeDictionary({{"W", KWPDFMakeReal(1)}})}}))
        return nullptr;
    return a;
}
