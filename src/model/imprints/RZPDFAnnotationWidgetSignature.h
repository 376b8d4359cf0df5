#pragma once

#include "model/imprints/RZPDFAnnotationWidget.h"

#include <QPainterPath>

// A signature field. It shows its drawn signature, or while it has none a
// placeholder: corner marks and a small "sign here" banner.
class RZPDFAnnotationWidgetSignature : public RZPDFAnnotationWidget {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationWidgetSignature, WidgetSignature)
public:
    void draw(RZCanvas &canvas) override;
    // The placeholder's marks in `bounds` (y up): four corner brackets, or
    // the rectangle itself when a side is under 20 points.
    static QPainterPath placeholderMarks(const QRectF &bounds);
    // The scale of the 110 x 20 banner in a field of `size`.
    static double bannerScale(const QSizeF &size);
    static constexpr QSizeF bannerSize{110, 20};
};
