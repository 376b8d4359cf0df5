/*
 * Creates sound icons and converts between the dictionary's sound stream and a KWPDFSound. Reading
 * follows the /Sound reference, decodes the stream up to a limit and turns unsigned samples into
 * signed ones; writing stores signed samples in a new stream and then points /Sound at it. Both
 * run with the document locked by withAnnotation.
 */
#include "kwpdf/KWPDFAnnotationSound.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFPrivateDictionary.h"
#include "kwpdf/KWPDFSound.h"

KWPDFAnnotationSound::Ptr KWPDFAnnotationSound::annotationWithRect(const QRectF &rect, const QColor &color,
                                                                  const std::shared_ptr<KWPDFPage> &page)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationSound>();
    KWPDFObject::Entries extra{{"Name", KWPDFMakeName(QStringLiteral("Speaker"))}};
    // Without a valid colour no /C entry is written; there is no default here.
    if (color.isValid())
        extra.emplace_back("C", kwpdf::colorArray(color));
    if (!createRaw(a.get(), "Sound", rect, page, extra))
        return nullptr;
    return a;
}

std::shared_ptr<KWPDFSound> KWPDFAnnotationSound::sound() const
{
    return kwpdf::withAnnotation(this, std::shared_ptr<KWPDFSound>(), [](const kwpdf::AnnotationContext &c) {
        const KWPDFObject ref = c.value("Sound");
        if (ref.objectType() != KWPDFObject::Reference)
            return std::shared_ptr<KWPDFSound>();
        const KWPDFObject s = c.get(ref.objectNumber());
        if (s.objectType() != KWPDFObject::Stream)
            return std::shared_ptr<KWPDFSound>();
        // The rate in /R is required. The results for /C and /B are ignored, so these presets of
        // one channel and eight bits stand in for missing entries.
        double rate = 0, channels = 1, bits = 8;
        if (!kwpdf::finiteNumber(s.objectForKey("R"), &rate))
            return std::shared_ptr<KWPDFSound>();
        kwpdf::finiteNumber(s.objectForKey("C"), &channels);
        kwpdf::finiteNumber(s.objectForKey("B"), &bits);
        const QByteArray encoding = s.objectForKey("E").nameValue();
        // A sound is played from memory whole; a stream that decodes past
        // the maximum is not loaded.
        bool tooLarge = false;
        QByteArray data = c.doc->decodedStreamData(ref.objectNumber(), maximumSoundBytes, &tooLarge);
        if (tooLarge)
            return std::shared_ptr<KWPDFSound>();
        // An absent encoding counts as Raw, the PDF default. Flipping the top bit of a sample's
        // first byte, the high one in PDF's big-endian order, turns unsigned into signed: 0x80
        // (silence) becomes 0x00 and 0xFF becomes 0x7F.
        if (encoding == "Raw" || encoding.isEmpty()) {
            // Unsigned samples: shift to signed.
            const int bytes = (int(bits) + 7) / 8;
            for (qsizetype i = 0; i + bytes <= data.size(); i += bytes)
                data[i] = char(uchar(data[i]) ^ 0x80);
        } else if (encoding != "Signed") {
            return std::shared_ptr<KWPDFSound>();   // mu-law and A-law are not read
        }
        return KWPDFSound::soundWithSamples(data, rate, int(channels), int(bits));
    });
}

bool KWPDFAnnotationSound::setSound(const std::shared_ptr<KWPDFSound> &sound)
{
    // A null sound is refused and leaves the current one in place; it does not clear the entry.
    if (!sound)
        return false;
    const bool ok = kwpdf::withAnnotation(this, false, [&](const kwpdf::AnnotationContext &c) {
        const KWPDFObject stream = KWPDFMakeStreamByDeflatingWithID(
            sound->samples(),
            {{"Type", KWPDFMakeName(QStringLiteral("Sound"))},
             {"R", KWPDFMakeReal(sound->sampleRate())},
             {"C", KWPDFMakeInteger(sound->channels())},
             {"B", KWPDFMakeInteger(sound->bitsPerSample())},
             {"E", KWPDFMakeName(QStringLiteral("Signed"))}},
            0);
        // The stream must be stored first, as its object number is what /Sound refers to.
        const int num = c.d->put(stream, 0);
        return num > 0 && c.d->putKey(c.number, "Sound", KWPDFMakeReference(num));
    });
    if (ok)
        appearanceChanged();
    return ok;
}
