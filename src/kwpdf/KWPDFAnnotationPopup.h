#pragma once

#include "kwpdf/KWPDFAnnotation.h"

// The note window of an annotation. Popups are not drawn on the page; their
// rectangle is where the note window opens.
class KWPDFAnnotationPopup : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationPopup>;

    bool isOpen() const;
    void setOpen(bool open);
    // The annotation the note belongs to; setting it links both ways.
    KWPDFAnnotation::Ptr parent() const;
    void setParent(const KWPDFAnnotation::Ptr &parent);

protected:
    KWPDFAnnotationPopup() = default;
    friend struct KWPDFAnnotationAccess;
};
