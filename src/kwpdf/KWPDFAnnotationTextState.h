#pragma once

#include "kwpdf/KWPDFObject.h"

#include <QString>

class KWPDFAnnotation;

// An annotation's dictionary as it stands, its text and the drawing of it
// included, to be put back exactly after the text was taken out of it.
class KWPDFAnnotationTextState
{
public:
    static KWPDFAnnotationTextState of(const KWPDFAnnotation &annotation);
    // The dictionary as it was taken (entries added since go) and the
    // drawing as it was, drawn again only if it was waiting to be.
    void restore(KWPDFAnnotation &annotation) const;

    // Makes `text` the annotation's only text (the rich text goes). A free
    // text is drawn again at once by the engine, into new objects: the
    // former drawing is left as it was, for restore().
    static void replaceText(KWPDFAnnotation &annotation, const QString &text);

private:
    KWPDFObject::Entries m_entries;
    bool m_stale = false;
    bool m_drawnByApplication = false;
};
