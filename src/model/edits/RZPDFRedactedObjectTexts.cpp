/*
 * Walks the raw object tree from the document catalog and from each page, and takes found text out
 * of the structure tree, layers, article threads, form fields, page metadata and private
 * application data. Visitors pass a Changed upwards: nothing means the stored value stays, a value
 * means the entry is replaced and the dictionary or list around it rebuilt. The catalog and the
 * pages, where the walk starts, are stored by object number at the end, and only if something
 * below them changed. Dropping page thumbnails is a separate entry point that uses the same walk
 * class but searches no text.
 */
#include "model/edits/RZPDFRedactedObjectTexts.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFCatalog.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFXmp.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFRedactedObjectWalk.h"

namespace {

class ObjectTextsWalk : public RZPDFRedactedObjectWalk {
public:
    using RZPDFRedactedObjectWalk::RZPDFRedactedObjectWalk;

    // Does the catalog first, then each page; a catalog that cannot be rewritten does not keep the
    // pages from being cleaned.
    void run()
    {
        if (!m_pdf)
            return;
        const KWPDFObject catalog = kwpdf::catalog(m_pdf);
        // The catalog is written back by its object number, so one without a number is not walked.
        if (catalog.objectType() == KWPDFObject::Dictionary && catalog.objectNumber() > 0) {
            const Changed after = entriesThrough(catalog, [&](const QByteArray &key, const KWPDFObject &entry) -> Changed {
                if (key == "StructTreeRoot")
                    return through(entry, [&](const KWPDFObject &root) { return structureElement(root, 0); });
                if (key == "OCProperties")
                    return through(entry, [&](const KWPDFObject &properties) { return layers(properties); });
                if (key == "Threads")
                    return listThrough(entry, [&](const KWPDFObject &thread) {
                        // Only the thread's information dictionary, under I, is searched, and
                        // there every entry whatever its key.
                        return entriesThrough(thread, [&](const QByteArray &k, const KWPDFObject &info) -> Changed {
                            return k == "I" ? through(info, [&](const KWPDFObject &i) { return everyText(i); })
                                            : std::nullopt;
                        });
                    });
                if (key == "AcroForm")
                    return through(entry, [&](const KWPDFObject &form) {
                        // Only the field tree is followed here; the form's other entries stay as
                        // they are.
                        return entriesThrough(form, [&](const QByteArray &k, const KWPDFObject &fields) -> Changed {
                            return k == "Fields" ? fieldList(fields, 0) : std::nullopt;
                        });
                    });
                if (key == "PieceInfo")
                    return pieceInfo(entry);
                // Keys not listed above keep their entries.
                return std::nullopt;
            });
            // One store covers the changes under all the keys above, as they were gathered into a
            // single new dictionary.
            if (after)
                store(catalog.objectNumber(), *after);
        }
        for (int index = 0; index < m_document.pageCount(); ++index)
            pageTexts(index);
    }

    // A thumbnail is a picture of the page, which no text search can look into, so it goes from
    // every page that has one. This adds nothing to the hits.
    void dropThumbnails()
    {
        for (int index = 0; m_pdf && index < m_document.pageCount(); ++index) {
            const int number = pageNumber(index);
            // A page without an engine object has number 0; the empty object used for it has no
            // Thumb, so the page is skipped.
            const KWPDFObject page = number > 0 ? m_pdf->objectWithNumber(number) : KWPDFObject();
            if (!page.objectForKey("Thumb").isValid())
                continue;
            // The page dictionary is rebuilt from its other entries, which keep their order.
            KWPDFObject::Entries entries;
            for (const auto &[key, value] : page.entries())
                if (key != "Thumb")
                    entries.emplace_back(key, value);
            store(number, KWPDFMakeDictionary(entries));
        }
    }

private:
    // Each item of a list (an array, as stored) rebuilt through references.
    template <typename Rebuild>
    Changed listThrough(const KWPDFObject &stored, Rebuild rebuild)
    {
        // Both the list and each of its items may be references, so each level goes through the
        // reference before it is rebuilt.
        return through(stored, [&](const KWPDFObject &list) {
            return itemsThrough(list, [&](const KWPDFObject &item) { return through(item, rebuild); });
        });
    }

    // Gives 0 when the model has no page at the index or the page has no engine object; callers
    // must check for that before looking the object up.
    int pageNumber(int index) const
    {
        const RZPDFPagePtr page = m_document.pageAtIndex(index);
        const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
        return engine ? engine->pageObjectNumber() : 0;
    }

    // For dictionaries whose entries are all text, so the key does not matter.
    Changed everyText(const KWPDFObject &dictionary)
    {
        return entriesThrough(dictionary, [&](const QByteArray &, const KWPDFObject &entry) { return textWithout(entry); });
    }

    // --- the structure tree ---

    Changed structureElement(const KWPDFObject &element, int depth)
    {
        // Bounds the recursion, so a tree whose kids lead back to an ancestor still ends. Elements
        // below the limit are left as stored.
        if (depth > deepest)
            return std::nullopt;
        return entriesThrough(element, [&](const QByteArray &key, const KWPDFObject &entry) -> Changed {
            if (key == "Alt" || key == "ActualText" || key == "T" || key == "E")
                return textWithout(entry);
            if (key != "K")
                return std::nullopt;
            // Kids: an element, or a list of them (marked-content numbers
            // and references among them hold no text).
            return through(entry, [&](const KWPDFObject &kids) -> Changed {
                // A single kid may stand without a list around it; it is handled as an element one
                // level down, just like the items of a list.
                if (kids.objectType() != KWPDFObject::Array)
                    return structureElement(kids, depth + 1);
                return itemsThrough(kids, [&](const KWPDFObject &kid) {
                    return through(kid, [&](const KWPDFObject &e) { return structureElement(e, depth + 1); });
                });
            });
        });
    }

    // --- layers ---

    Changed layers(const KWPDFObject &properties)
    {
        return entriesThrough(properties, [&](const QByteArray &key, const KWPDFObject &entry) -> Changed {
            if (key == "OCGs")
                return listThrough(entry, [&](const KWPDFObject &group) { return layerName(group); });
            // The default configuration is a single dictionary and Configs a list of further ones;
            // both hold the same kinds of names.
            if (key == "D")
                return through(entry, [&](const KWPDFObject &config) { return configuration(config); });
            if (key == "Configs")
                return listThrough(entry, [&](const KWPDFObject &config) { return configuration(config); });
            return std::nullopt;
        });
    }

    // A layer keeps a name to be listed by.
    Changed layerName(const KWPDFObject &group)
    {
        return entriesThrough(group, [&](const QByteArray &key, const KWPDFObject &entry) -> Changed {
            const Changed name = key == "Name" ? textWithout(entry) : std::nullopt;
            if (!name)
                return std::nullopt;
            // Reached only when hits were taken out. A layer named "Smith" would be left blank and
            // becomes "Layer"; a longer name keeps its rest, trimmed.
            const QString rest = name->stringValue().trimmed();
            return KWPDFMakeString(rest.isEmpty() ? RZLocalizedString(QStringLiteral("Layer")) : rest);
        });
    }

    Changed configuration(const KWPDFObject &config)
    {
        return entriesThrough(config, [&](const QByteArray &key, const KWPDFObject &entry) -> Changed {
            if (key == "Name" || key == "Creator")
                return textWithout(entry);
            // Order is not a plain text but nested lists, so it has its own walk.
            if (key == "Order")
                return orderLabels(entry, 0);
            return std::nullopt;
        });
    }

    // The labels of the layers' order (strings among its nested lists).
    Changed orderLabels(const KWPDFObject &stored, int depth)
    {
        // References among the items are the layers themselves, whose names are cleaned through
        // OCGs, so they are not followed from here.
        if (depth > deepest || stored.objectType() == KWPDFObject::Reference)
            return std::nullopt;
        if (stored.objectType() == KWPDFObject::String)
            return textWithout(stored);
        // A nested list is rebuilt only if a label somewhere inside it changed.
        return itemsThrough(stored, [&](const KWPDFObject &item) { return orderLabels(item, depth + 1); });
    }

    // --- fields ---

    Changed fieldList(const KWPDFObject &stored, int depth)
    {
        // Bounds the descent through Kids, which in a damaged file may lead back to a parent.
        if (depth > deepest)
            return std::nullopt;
        return listThrough(stored, [&](const KWPDFObject &field) {
            return entriesThrough(field, [&](const QByteArray &key, const KWPDFObject &entry) -> Changed {
                // Covers the field entries TM and RV, at each level of the field tree. Values,
                // tooltips and options are not handled here.
                if (key == "TM")
                    return textWithout(entry);
                if (key == "RV")
                    return richValue(entry);
                if (key == "Kids")
                    return fieldList(entry, depth + 1);
                return std::nullopt;
            });
        });
    }

    // A rich-text value: its texts without the hits; where they stay in the
    // markup, the hits go from the whole of it.
    Changed richValue(const KWPDFObject &stored)
    {
        // A stream is cleaned in place as an object of its own, so the entry pointing to it does
        // not change and nothing is returned.
        if (valueOf(stored).objectType() == KWPDFObject::Stream) {
            xmlStream(stored, RZLocalizedString(QStringLiteral("the rich text of a form field")));
            return std::nullopt;
        }
        const QString text = textOf(stored);
        // The raw markup is searched, tags included, so a hit in an attribute is noticed as well.
        if (!holds(text))
            return std::nullopt;
        // Kept apart from the result until it is clear that this attempt is the one used.
        int hits = 0;
        const QString cleaned = QString::fromUtf8(KWPDFXmp::packetWithTexts(text.toUtf8(), [&](const QString &t) {
            return RZPDFRedactedDocumentTexts::without(t, m_find, &hits);
        }));
        // Cleaning text by text misses a hit in a tag or one that the markup splits. The whole
        // string is then stripped, starting from the original and not from the half-cleaned copy,
        // and the count of the first attempt is dropped.
        if (holds(cleaned))
            return KWPDFMakeString(stripped(text));
        m_result.hits += hits;
        return KWPDFMakeString(cleaned);
    }

    // --- pages and private data ---

    void pageTexts(int index)
    {
        const int number = pageNumber(index);
        const KWPDFObject page = number > 0 ? m_pdf->objectWithNumber(number) : KWPDFObject();
        const Changed after = entriesThrough(page, [&](const QByteArray &key, const KWPDFObject &entry) -> Changed {
            // The metadata stream is cleaned as its own object, so the page entry stays and falls
            // through to the empty return. Pages are counted from 1 in the words for the user.
            if (key == "Metadata")
                xmlStream(entry, RZLocalizedString(QStringLiteral("the XMP metadata of page %1")).arg(index + 1));
            else if (key == "PieceInfo")
                return pieceInfo(entry);
            return std::nullopt;
        });
        // A page whose own dictionary did not change is not stored again.
        if (after)
            store(number, *after);
    }

    // An application's private data is its own to read: an entry that
    // holds the text anywhere goes whole.
    Changed pieceInfo(const KWPDFObject &stored)
    {
        // Rebuilds the dictionary with only the entries that do not lead to the text.
        return through(stored, [&](const KWPDFObject &pieces) -> Changed {
            KWPDFObject::Entries kept;
            for (const auto &[key, value] : pieces.entries()) {
                // A fresh set for each entry. Shared between them, it would make an object used by
                // two applications count as searched for the second, whose entry would then be
                // kept although it holds the text.
                QSet<int> seen;
                // An entry dropped counts as one hit, however often it holds the text.
                if (reaches(value, 0, seen))
                    ++m_result.hits;
                else
                    kept.emplace_back(key, value);
            }
            // Entries are only ever left out, so an equal count means nothing changed.
            if (kept.size() == pieces.entries().size())
                return std::nullopt;
            return KWPDFMakeDictionary(kept);
        });
    }

    // Whether a value, or anything it leads to, holds the text.
    bool reaches(const KWPDFObject &value, int depth, QSet<int> &seen) const
    {
        // Past the depth limit the answer is no, so text nested deeper does not make the entry go.
        if (depth > deepest)
            return false;
        switch (value.objectType()) {
        case KWPDFObject::String:
        case KWPDFObject::Name:
            return holds(value.stringValue());
        case KWPDFObject::Reference:
            // An object already met was searched, or is being searched further up, so it adds
            // nothing new; this also ends loops of references.
            if (seen.contains(value.objectNumber()))
                return false;
            seen.insert(value.objectNumber());
            return reaches(value.resolved(), depth + 1, seen);
        case KWPDFObject::Stream:
            // The decoded bytes are tried in several encodings, as private data need not be text.
            // If they hold nothing, the stream's dictionary is searched like any other.
            if (bytesHold(value.decodedData()))
                return true;
            [[fallthrough]];
        case KWPDFObject::Dictionary:
            // Keys count too, since an application may use the text itself as a key.
            for (const auto &[key, entry] : value.entries())
                if (holds(QString::fromUtf8(key)) || reaches(entry, depth + 1, seen))
                    return true;
            return false;
        case KWPDFObject::Array:
            for (const KWPDFObject &item : value.arrayValue())
                if (reaches(item, depth + 1, seen))
                    return true;
            return false;
        default:
            // Numbers, booleans and the like hold no text.
            return false;
        }
    }
};

} // namespace

// Without a finder nothing is walked, and the result stays as the caller passed it.
void RZPDFRedactedObjectTexts::takeOut(RZPDFDocument &document, const Finder &find, Result &result)
{
    if (find)
        ObjectTextsWalk(document, find, result).run();
}

void RZPDFRedactedObjectTexts::dropThumbnails(RZPDFDocument &document, Result &result)
{
    // The walk must be built with a finder, but dropping thumbnails does not call it, so an empty
    // one will do.
    static const Finder none;
    ObjectTextsWalk(document, none, result).dropThumbnails();
}
