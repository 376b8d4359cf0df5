/*
 * Creates signature fields and gives them their look through setDocument, from ready PDF data or
 * from a callback painted into a PDF of the field's size.
 */
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPainting.h"

KWPDFAnnotationWidgetSignature::Ptr KWPDFAnnotationWidgetSignature::initWithData(const QByteArray &pdfData,
                                                                                const QRectF &rect,
                                                                                const std::shared_ptr<KWPDFPage> &page)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationWidgetSignature>();
    if (!createWidget(a.get(), "Sig", QString(), rect, page))
        return nullptr;
    // Cleared before the optional document is set, so a field made without data counts as up to
    // date.
    a->ref()->stale = false;
    if (!pdfData.isEmpty())
        if (auto doc = KWPDFDocument::initWithData(pdfData))
            a->setDocument(doc);
    return a;
}

bool KWPDFAnnotationWidgetSignature::isSigned() const
{
    // A value dictionary without /Contents, the entry for the signature bytes, counts as unsigned.
    const KWPDFObject v = value().resolved();
    return v.objectType() == KWPDFObject::Dictionary && v.objectForKey("Contents").isValid();
}

bool KWPDFAnnotationWidgetSignature::renderSignatureAppearance(
    const std::function<void(QPainter &, const QRectF &)> &draw)
{
    if (!draw) {
        // Stale is cleared even when removing the appearance fails; only the result reports that.
        const bool ok = setAppearance(KWPDFObject());
        ref()->stale = false;
        return ok;
    }
    auto doc = KWPDFDocument::initWithData(kwpdf::paintedPDF(rect().size(), draw));
    return doc && setDocument(doc);
}
