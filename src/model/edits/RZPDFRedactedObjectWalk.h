#pragma once

#include "kwpdf/KWPDFObject.h"
#include "model/edits/RZPDFRedactedDocumentTexts.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class KWPDFDocument;
class RZPDFDocument;

// What the walks that take found text out of the document's own objects
// share: the text without its hits, an object stored changed (undo puts
// back what was there), values rebuilt through references, and the places
// named where the text stays. Main thread only.
class RZPDFRedactedObjectWalk {
public:
    using Finder = RZPDFRedactedDocumentTexts::Finder;
    using Result = RZPDFRedactedDocumentTexts::Result;
    using Changed = std::optional<KWPDFObject>;

    RZPDFRedactedObjectWalk(RZPDFDocument &document, const Finder &find, Result &result);

protected:
    // As deep as any walk goes into nested objects.
    static constexpr int deepest = 32;

    static KWPDFObject valueOf(const KWPDFObject &stored);
    // The text of a string, or of a stream of text.
    static QString textOf(const KWPDFObject &stored);

    // The text without the hits, counted.
    QString stripped(const QString &text);
    bool holds(const QString &text) const;
    // Whether decoded bytes hold the text, read as ASCII, UTF-8 or UTF-16.
    bool bytesHold(const QByteArray &bytes) const;
    // A string whose text holds hits, without them; null otherwise.
    Changed textWithout(const KWPDFObject &stored);

    // Object `number` becomes `after`; undo puts back what it was.
    void store(int number, const KWPDFObject &after);
    // Stream `number` (`stream` as stored) holds `data` instead, compressed.
    void storeData(int number, const KWPDFObject &stream, const QByteArray &data);
    // The XML stream's texts (an XMP packet, XFA data, a rich text) without
    // the hits; named as `place` when the text stays in its names or the
    // stream does not read as XML.
    void xmlStream(const KWPDFObject &stored, const QString &place);

    // `rebuild` applied to a value as stored: an object of its own is
    // stored changed (its reference stays, so nothing is answered), a direct
    // value is answered changed. Each object is rebuilt once.
    template <typename Rebuild>
    Changed through(const KWPDFObject &stored, Rebuild rebuild)
    {
        if (stored.objectType() != KWPDFObject::Reference)
            return rebuild(stored);
        const int number = stored.objectNumber();
        if (number <= 0 || m_seen.contains(number))
            return std::nullopt;
        m_seen.insert(number);
        if (const Changed after = rebuild(stored.resolved()))
            store(number, *after);
        return std::nullopt;
    }

    // A dictionary with some entries rebuilt.
    template <typename Rebuild>
    Changed entriesThrough(const KWPDFObject &dictionary, Rebuild rebuild)
    {
        if (dictionary.objectType() != KWPDFObject::Dictionary)
            return std::nullopt;
        KWPDFObject::Entries entries = dictionary.entries();
        bool changed = false;
        for (auto &[key, value] : entries)
            if (const Changed after = rebuild(key, value)) {
                value = *after;
                changed = true;
            }
        return changed ? Changed(KWPDFMakeDictionary(entries)) : std::nullopt;
    }

    // An array with some items rebuilt.
    template <typename Rebuild>
    Changed itemsThrough(const KWPDFObject &array, Rebuild rebuild)
    {
        if (array.objectType() != KWPDFObject::Array)
            return std::nullopt;
        QList<KWPDFObject> items = array.arrayValue();
        bool changed = false;
        for (KWPDFObject &item : items)
            if (const Changed after = rebuild(item)) {
                item = *after;
                changed = true;
            }
        return changed ? Changed(KWPDFMakeArray(items)) : std::nullopt;
    }

    void leave(const QString &place);

    RZPDFDocument &m_document;
    const std::shared_ptr<KWPDFDocument> m_pdf;
    const Finder &m_find;
    Result &m_result;
    QSet<int> m_seen;
};
