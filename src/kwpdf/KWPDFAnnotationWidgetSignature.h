#pragma once

#include "kwpdf/KWPDFAnnotationWidget.h"

#include <functional>

class QPainter;

// A signature field. Its normal appearance is the drawn signature.
class KWPDFAnnotationWidgetSignature : public KWPDFAnnotationWidget
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationWidgetSignature>;

    // A new field for `page`; `pdfData` (optional) becomes its appearance.
    static Ptr initWithData(const QByteArray &pdfData, const QRectF &rect, const std::shared_ptr<KWPDFPage> &page);

    bool isSigned() const;
    // The normal appearance becomes what `draw` paints into the field's
    // rectangle (points, y down, origin top left); no drawing clears it.
    bool renderSignatureAppearance(const std::function<void(QPainter &painter, const QRectF &bounds)> &draw);

protected:
    KWPDFAnnotationWidgetSignature() = default;
    friend struct KWPDFAnnotationAccess;
};
