#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A link: a rectangle leading to a page of the document, a URL or a file.
class RZPDFAnnotationLink : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationLink, AnnotationLink)
public:
    // The page of this document the link leads to; null when it leads
    // elsewhere or the page is not in the document's list.
    RZPDFPagePtr destination() const;
    // Leads to the page; null clears the destination.
    void setDestination(const RZPDFPagePtr &page);
    // The URL or file the link leads to, else its contents.
    QString displayStringRep() const override;
};
