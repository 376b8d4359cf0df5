/*
 * Builds caret annotations by filling a new wrapper and passing its entries to createRaw, which
 * must succeed before the wrapper is handed out.
 */
#include "kwpdf/KWPDFAnnotationCaret.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

KWPDFAnnotationCaret::Ptr KWPDFAnnotationCaret::annotationWithContents(const QString &contents, const QRectF &rect,
                                                                      const QString &title,
                                                                      const std::shared_ptr<KWPDFPage> &page,
                                                                      const QColor &color)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationCaret>();
    // Normalizing turns a rectangle dragged backwards, such as one 20 wide to the left, into one
    // with positive width and height. A missing or invalid colour becomes pure blue.
    if (!createRaw(a.get(), "Caret", rect.normalized(), page,
                   {{"Contents", KWPDFMakeString(contents)},
                    {"T", KWPDFMakeString(title)},
                    {"C", kwpdf::colorArray(color.isValid() ? color : QColor::fromRgbF(0, 0, 1))}}))
        return nullptr;
    return a;
}
