#pragma once

#include "kwpdf/KWPDFAnnotation.h"

class KWPDFSound;

// An icon carrying a recorded sound.
class KWPDFAnnotationSound : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationSound>;

    static Ptr annotationWithRect(const QRectF &rect, const QColor &color, const std::shared_ptr<KWPDFPage> &page);

    // Decoded sound data past this many bytes is not loaded (10 minutes of
    // 44.1 kHz 16-bit stereo).
    static constexpr qint64 maximumSoundBytes = qint64(10) * 60 * 44100 * 2 * 2;

    // None when the file holds no readable sound, or one past the maximum.
    std::shared_ptr<KWPDFSound> sound() const;
    bool setSound(const std::shared_ptr<KWPDFSound> &sound);

protected:
    KWPDFAnnotationSound() = default;
    friend struct KWPDFAnnotationAccess;
};
