/*
 * Reads texts out of strings and streams, cuts the hits from them and writes the changed objects
 * back under their own numbers. holds() only tests, while stripped() and xmlStream() also add to
 * the hit count. Numbered objects end in store(), which sets the object and records its undo and
 * redo together. xmlStream() shares m_seen with through(), so an object reached by several
 * references is handled once.
 */
#include "model/edits/RZPDFRedactedObjectWalk.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFXmp.h"
#include "model/RZPDFDocument.h"

RZPDFRedactedObjectWalk::RZPDFRedactedObjectWalk(RZPDFDocument &document, const Finder &find, Result &result)
    : m_document(document), m_pdf(document.pdfDocument()), m_find(find), m_result(result)
{
}

KWPDFObject RZPDFRedactedObjectWalk::valueOf(const KWPDFObject &stored)
{
    return stored.objectType() == KWPDFObject::Reference ? stored.resolved() : stored;
}

QString RZPDFRedactedObjectWalk::textOf(const KWPDFObject &stored)
{
    const KWPDFObject value = valueOf(stored);
    if (value.objectType() == KWPDFObject::String)
        return value.stringValue();
    if (value.objectType() == KWPDFObject::Stream)
        return KWPDFMakeStringFromBytes(value.decodedData()).stringValue();
    return {};
}

QString RZPDFRedactedObjectWalk::stripped(const QString &text)
{
    const auto found = text.isEmpty() ? RZPDFRedactedAnnotations::Hits() : m_find(text);
    m_result.hits += int(found.size());
    return found.empty() ? text : RZPDFRedactedAnnotations::without(text, found);
}

bool RZPDFRedactedObjectWalk::holds(const QString &text) const
{
    return !text.isEmpty() && !m_find(text).empty();
}

bool RZPDFRedactedObjectWalk::bytesHold(const QByteArray &bytes) const
{
    return RZPDFRedactedDocumentTexts::bytesHold(bytes, m_find);
}

RZPDFRedactedObjectWalk::Changed RZPDFRedactedObjectWalk::textWithout(const KWPDFObject &stored)
{
    // Tested before stripping, so a text without hits answers null and its object is not stored
    // again.
    const QString text = textOf(stored);
    if (!holds(text))
        return std::nullopt;
    return KWPDFMakeString(stripped(text));
}

void RZPDFRedactedObjectWalk::store(int number, const KWPDFObject &after)
{
    KWPDFObject before = m_pdf->objectWithNumber(number);
    // A stream read from the document reads its bytes when asked: undo
    // needs them as they are now.
    if (before.objectType() == KWPDFObject::Stream)
        before = KWPDFMakeStream(before.dictionary().entries(), before.rawData());
    // Nothing is recorded when the object cannot be read or set, so undo holds only changes that
    // took place.
    if (!before.isValid() || m_pdf->setObject(after, number) < 0)
        return;
    // Both closures share ownership of the document, so they can still run after this walk is
    // gone.
    const std::shared_ptr<KWPDFDocument> pdf = m_pdf;
    m_result.changes.push_back({[pdf, number, before] { pdf->setObject(before, number); },
                                [pdf, number, after] { pdf->setObject(after, number); }});
}

void RZPDFRedactedObjectWalk::storeData(int number, const KWPDFObject &stream, const QByteArray &data)
{
    KWPDFObject::Entries entries;
    // These three entries describe the old encoded bytes and would misdescribe the new ones; the
    // others, such as Type and Subtype, are kept.
    for (const auto &[key, value] : stream.dictionary().entries())
        if (key != "Filter" && key != "DecodeParms" && key != "Length")
            entries.emplace_back(key, value);
    store(number, KWPDFMakeStreamByDeflatingWithID(data, entries, number));
}

void RZPDFRedactedObjectWalk::xmlStream(const KWPDFObject &stored, const QString &place)
{
    const KWPDFObject stream = stored.resolvedStream();
    // The cleaned stream is stored under this number, so a value without one is passed over.
    const int number = stored.objectNumber();
    if (!stream.isValid() || number <= 0 || m_seen.contains(number))
        return;
    m_seen.insert(number);
    const QByteArray packet = stream.decodedData();
    if (!holds(QString::fromUtf8(packet)))
        return;
    // Counted apart and added only once the cleaned packet is accepted: a packet left as it was
    // adds no hits.
    int hits = 0;
    const QByteArray cleaned = KWPDFXmp::packetWithTexts(packet, [&](const QString &text) {
        const auto found = text.isEmpty() ? RZPDFRedactedAnnotations::Hits() : m_find(text);
        hits += int(found.size());
        return found.empty() ? text : RZPDFRedactedAnnotations::without(text, found);
    });
    // Names of elements, or a packet that does not read as XML.
    if (holds(QString::fromUtf8(cleaned))) {
        leave(place);
        // The empty key names the whole object, which RZPDFRedactionLeftovers::placesOf then skips
        // instead of naming it twice.
        m_result.named.insert({number, QByteArray()});
        return;
    }
    m_result.hits += hits;
    storeData(number, stream, cleaned);
}

void RZPDFRedactedObjectWalk::leave(const QString &place)
{
    if (!m_result.left.contains(place))
        m_result.left << place;
}
