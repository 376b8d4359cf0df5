#include "model/imprints/RZPDFAnnotation.h"

#include "kwpdf/KWPDFAnnotation.h"

std::shared_ptr<KWPDFAnnotation> RZPDFAnnotation::pdfAnnotation() const
{
    return std::dynamic_pointer_cast<KWPDFAnnotation>(pdfImprint());
}

QString RZPDFAnnotation::contents() const
{
    const auto annotation = pdfAnnotation();
    return annotation ? annotation->contents() : QString();
}

QString RZPDFAnnotation::displayStringRep() const
{
    return contents();
}
