#pragma once

#include "model/imprints/RZPDFIconAnnotation.h"

class KWPDFAnnotationSound;
class KWPDFSound;

// A sound annotation: an icon carrying a recorded sound. It shows no text.
class RZPDFAnnotationSound : public RZPDFIconAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationSound, AnnotationSound)
public:
    // A new sound icon (24 x 24 at the page origin) without a sound.
    static std::shared_ptr<RZPDFAnnotationSound> soundOnPage(RZPDFPage *page, const QColor &color);

    std::shared_ptr<KWPDFAnnotationSound> pdfAnnotationSound() const;
    std::shared_ptr<KWPDFSound> sound() const;
    // Stores the sound read from an AIFF file; false (nothing changed) when
    // the file cannot be read.
    bool setSoundFromFile(const QString &path);

    QString displayStringRep() const override { return QString(); }
};
