/*
 * Takes redacted text out of places besides the plainly visible page text: scripts of actions,
 * names of destinations, page label prefixes, XFA packets, annotation names, button captions,
 * looks not shown now, the texts of marked content, and text in hidden layers. One Walk does the
 * catalog and then the pages, an order that must stay, because the catalog pass fills the hidden
 * layers and renamed destinations that the page pass reads. Most steps return a Changed: null for
 * untouched, else the new value, which the caller one level up puts in its place. Hits are added
 * up in the shared result, where annotation and page content changes also leave pairs of functions
 * for undo and redo.
 */
#include "model/edits/RZPDFRedactedDocumentPlaces.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationTextState.h"
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFCatalog.h"
#include "kwpdf/KWPDFContentItem.h"
#include "kwpdf/KWPDFContentTokens.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/KWPDFXmp.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFFormFieldEdit.h"
#include "model/edits/RZPDFRedactedObjectWalk.h"
#include "model/imprints/RZPDFImprint.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

namespace {

using Finder = RZPDFRedactedObjectWalk::Finder;
using Token = KWPDFContentToken;
using Changed = RZPDFRedactedObjectWalk::Changed;

// A text as a hex string token.
QByteArray hexToken(const QString &text)
{
    // Hex digits need no escaping, whatever bytes the text has, so the token can stand wherever a
    // string stood. The raw bytes 48 69 become <4869>.
    return '<' + KWPDFMakeString(text).rawStringValue().toHex() + '>';
}

// `bytes` with the ranges replaced (ranges apart, any order).
QByteArray spliced(QByteArray bytes, std::vector<std::pair<Token, QByteArray>> replacements)
{
    // Going from the last range to the first keeps the offsets of those still to do valid. With
    // ranges at 2 to 4 and 10 to 12, the one at 10 is replaced first, so a longer text there does
    // not move the one at 2.
    std::sort(replacements.begin(), replacements.end(),
              [](const auto &a, const auto &b) { return a.first.start > b.first.start; });
    for (const auto &[token, with] : replacements)
        bytes.replace(token.start, token.end - token.start, with);
    return bytes;
}

// Whether `bytes` hold the name `key` followed by a string.
bool namesAText(const QByteArray &bytes, const QByteArray &key)
{
    // The key may turn up inside a longer name, so a match that no string follows is passed over
    // and the search goes on one byte further.
    for (qsizetype at = bytes.indexOf(key); at >= 0; at = bytes.indexOf(key, at + 1)) {
        qsizetype next = at + key.size();
        while (next < bytes.size() && std::isspace(uchar(bytes[next])))
            ++next;
        // A single < opens a hex string and << a dictionary. So "/E (x)" and "/E<41>" count, while
        // "/E <<" and "/EMC" do not.
        if (next < bytes.size() && (bytes[next] == '(' || bytes[next] == '<') && (next + 1 >= bytes.size() || bytes[next + 1] != '<'))
            return true;
    }
    return false;
}

// The keys of marked content whose text readers take for the content's.
bool isTextKey(const QByteArray &name)
{
    // Names are compared without their slash, so callers working on raw tokens cut it off first.
    return name == "ActualText" || name == "Alt" || name == "E";
}

// The marked-content operator's bytes with the hits out of its actual and
// alternate texts; *hits counts them.
QByteArray propertiesWithout(const QByteArray &op, const Finder &find, int *hits)
{
    // The token offsets count from the start of this operator's bytes, which is also what
    // spliced() works on. The hits are added to *hits, not assigned, so the caller sets it to
    // zero.
    const std::vector<Token> tokens = kwpdf::contentTokens(op);
    std::vector<std::pair<Token, QByteArray>> replacements;
    // Looks at neighbouring pairs of tokens. Writing i + 1 < size() rather than size() - 1 keeps
    // an empty token list from wrapping around to a huge count.
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const Token &key = tokens[i], &value = tokens[i + 1];
        if (key.kind != Token::Name || (value.kind != Token::Literal && value.kind != Token::Hex)
            || !isTextKey(op.mid(key.start + 1, key.end - key.start - 1)))
            continue;
        const QString text =
            KWPDFMakeStringFromBytes(kwpdf::contentStringBytes(op.mid(value.start, value.end - value.start), value.kind)).stringValue();
        const auto found = find(text);
        if (found.empty())
            continue;
        *hits += int(found.size());
        // Only noted here: changing the bytes at once would shift the offsets of the tokens that
        // follow.
        replacements.emplace_back(value, hexToken(RZPDFRedactedAnnotations::without(text, found)));
    }
    return replacements.empty() ? op : spliced(op, replacements);
}

// A text operator's bytes drawing nothing: every string it shows emptied.
QByteArray textEmptied(const QByteArray &op)
{
    // The operator and its numbers stay, so the moves it makes between strings are still there:
    // [(Ab) -120 (c)] TJ becomes [() -120 ()] TJ.
    std::vector<std::pair<Token, QByteArray>> replacements;
    for (const Token &token : kwpdf::contentTokens(op))
        if (token.kind == Token::Literal || token.kind == Token::Hex)
            replacements.emplace_back(token, QByteArray("()"));
    return spliced(op, replacements);
}

// --- the walk --------------------------------------------------------------------------------

class Walk : public RZPDFRedactedObjectWalk {
public:
    using RZPDFRedactedObjectWalk::RZPDFRedactedObjectWalk;

    void run()
    {
        if (!m_pdf)
            return;
        catalogPlaces();
        for (int index = 0; index < m_document.pageCount(); ++index)
            pagePlaces(index);
    }

private:
    // An action and those it leads on to: a script holding the text is
    // blanked (a script without its word may do anything else).
    Changed action(const KWPDFObject &value, int depth)
    {
        // A chain of Next entries may lead back to itself, and this limit is what ends it.
        // Anything deeper counts as unchanged.
        if (depth > deepest)
            return std::nullopt;
        return entriesThrough(value, [&](const QByteArray &key, const KWPDFObject &entry) -> Changed {
            if (key == "JS") {
                const QString script = textOf(entry);
                const auto found = script.isEmpty() ? RZPDFRedactedAnnotations::Hits() : m_find(script);
                if (found.empty())
                    return std::nullopt;
                // Every hit counts although the script goes as a whole: a script with the word
                // three times adds 3 and is replaced by one empty string.
                m_result.hits += int(found.size());
                return KWPDFMakeString(QString());
            }
            if (key != "Next")
                return std::nullopt;
            // Next holds either one action or an array of them. The single one is handled here,
            // and the array item by item below.
            if (entry.objectType() != KWPDFObject::Array)
                return through(entry, [&](const KWPDFObject &next) { return action(next, depth + 1); });
            // A copy of the list. It becomes a new array only when some item changed; otherwise
            // null tells the caller to keep the entry as it was.
            QList<KWPDFObject> items = entry.arrayValue();
            bool changed = false;
            for (KWPDFObject &item : items)
                if (const Changed after = through(item, [&](const KWPDFObject &next) { return action(next, depth + 1); })) {
                    item = *after;
                    changed = true;
                }
            return changed ? Changed(KWPDFMakeArray(items)) : std::nullopt;
        });
    }

    // Additional actions: each of them.
    Changed additionalActions(const KWPDFObject &value)
    {
        // The keys name the events and do not matter here. Each entry starts a chain of its own,
        // so the depth begins at 0 again.
        return entriesThrough(value, [&](const QByteArray &, const KWPDFObject &entry) {
            return through(entry, [&](const KWPDFObject &a) { return action(a, 0); });
        });
    }

    // A name tree's entries in order, each node followed once.
    void nameTreeEntries(const KWPDFObject &stored, int depth, std::vector<std::pair<KWPDFObject, KWPDFObject>> &out,
                         QSet<int> &seen)
    {
        if (depth > deepest)
            return;
        // Only nodes stored as objects have a number to remember. A node written directly into its
        // parent is bounded by the depth alone.
        if (stored.objectType() == KWPDFObject::Reference) {
            if (seen.contains(stored.objectNumber()))
                return;
            seen.insert(stored.objectNumber());
        }
        const KWPDFObject node = valueOf(stored);
        const QList<KWPDFObject> names = valueOf(node.objectForKey("Names")).arrayValue();
        // The list runs key, value, key, value, and an odd key left at the end is ignored. Keys
        // are resolved because their text is needed, but values stay as stored, so a reference
        // goes into the rebuilt tree as a reference.
        for (qsizetype i = 0; i + 1 < names.size(); i += 2)
            out.emplace_back(valueOf(names[i]), names[i + 1]);
        for (const KWPDFObject &kid : valueOf(node.objectForKey("Kids")).arrayValue())
            nameTreeEntries(kid, depth + 1, out, seen);
    }

    // The keys of one tree taken so far, and the number to try next after
    // each base: counted from 2 for every key, thousands of keys that were
    // all the hit cost their count squared.
    struct TakenKeys {
        // Must hold the kept keys of the whole tree before the first renaming, or a new name could
        // equal a key that comes later.
        QSet<QString> keys;
        // The number to try next for each base. An absent base reads as 0, which renamed() raises
        // to 2.
        QHash<QString, int> next;
    };

    // A key without the hits, told apart from the keys taken: nothing left
    // of it names the entry by `fallback` and a number.
    QString renamed(const QString &key, const QString &fallback, TakenKeys &taken)
    {
        // If "plan" is what remains and it is taken, the result is "plan 2", and the next such key
        // starts at 3. If nothing remains, the fallback gets a number from the start: "Destination
        // 2", then "Destination 3", never the bare word.
        QString name = stripped(key).trimmed();
        if (name.isEmpty() || taken.keys.contains(name)) {
            const QString base = name.isEmpty() ? fallback : name;
            // A reference into the hash, so the count reached by the loop is kept for the next key
            // with this base.
            int &n = taken.next[base];
            // The test for an empty name forces a first pass when nothing was left of the key, as
            // an empty name is not among the taken ones.
            for (n = std::max(n, 2); taken.keys.contains(name) || name.isEmpty(); ++n)
                name = QStringLiteral("%1 %2").arg(base).arg(n);
        }
        // Entered at once, so that two keys reduced to the same text in one tree still get
        // different names.
        taken.keys.insert(name);
        return name;
    }

    // A name tree rebuilt flat, with the hits out of its keys (renamed
    // entries noted in `renames`) and its values through `value`; null when
    // nothing changed.
    template <typename Value>
    Changed nameTree(const KWPDFObject &stored, const QString &fallback, QHash<QString, QString> *renames, Value value)
    {
        std::vector<std::pair<KWPDFObject, KWPDFObject>> entries;
        QSet<int> seen;
        nameTreeEntries(stored, 0, entries, seen);
        bool changed = false;
        TakenKeys taken;
        // A first pass enters the keys that stay as they are. Renaming in the second pass can then
        // avoid them all, including those further on in the tree.
        for (const auto &entry : entries)
            if (!holds(entry.first.stringValue()))
                taken.keys.insert(entry.first.stringValue());
        std::vector<std::pair<QByteArray, KWPDFObject>> rebuilt;
        for (auto &[key, held] : entries) {
            KWPDFObject name = key;
            if (holds(key.stringValue())) {
                const QString fresh = renamed(key.stringValue(), fallback, taken);
                // Only the destinations pass a table here, since links refer to them by name.
                // Scripts pass null.
                if (renames)
                    renames->insert(key.stringValue(), fresh);
                name = KWPDFMakeString(fresh);
                changed = true;
            }
            KWPDFObject entry = held;
            // The value is changed independently of its key: a script may hold a hit under a
            // harmless name, and the other way round.
            if (const Changed after = value(held)) {
                entry = *after;
                changed = true;
            }
            // The raw bytes of the key are kept, not its decoded text, because the sort below
            // compares bytes. A renamed key may belong at another place than the old one.
            rebuilt.emplace_back(name.rawStringValue(), entry);
        }
        // Leaves before an object is made, so a tree without hits keeps its nodes as they are.
        if (!changed)
            return std::nullopt;
        // Readers look names up in order.
        std::stable_sort(rebuilt.begin(), rebuilt.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<KWPDFObject> names;
        for (const auto &[key, entry] : rebuilt)
            names << KWPDFMakeStringFromBytes(key) << entry;
        // A single node with the whole list and no Kids takes the place of all the old nodes. It
        // is stored as an object of its own, and the parent entry gets the reference to it.
        const int number = m_pdf->setObject(KWPDFMakeDictionary({{"Names", KWPDFMakeArray(names)}}), 0);
        if (number <= 0)
            return std::nullopt;
        return KWPDFMakeReference(number);
    }

    // --- the catalog ---

    void catalogPlaces()
    {
        // The catalog must be a dictionary with an object number, as the changed one is stored
        // back under that same number and whatever refers to it goes on finding it.
        const KWPDFObject catalog = kwpdf::catalog(m_pdf);
        if (catalog.objectType() != KWPDFObject::Dictionary || catalog.objectNumber() <= 0)
            return;
        // Read here once for the whole walk; hides() and marks() consult it on every page.
        m_hiddenGroups = hiddenGroups(catalog);
        const Changed after = entriesThrough(catalog, [&](const QByteArray &key, const KWPDFObject &entry) -> Changed {
            if (key == "OpenAction")
                return through(entry, [&](const KWPDFObject &a) { return action(a, 0); });
            if (key == "AA")
                return through(entry, [&](const KWPDFObject &a) { return additionalActions(a); });
            if (key == "Names")
                return through(entry, [&](const KWPDFObject &names) { return nameTrees(names); });
            if (key == "Dests")
                return through(entry, [&](const KWPDFObject &dests) { return destinationDictionary(dests); });
            if (key == "PageLabels")
                return through(entry, [&](const KWPDFObject &labels) { return pageLabels(labels, 0); });
            if (key == "AcroForm")
                return through(entry, [&](const KWPDFObject &form) { return formData(form); });
            return std::nullopt;
        });
        if (after)
            store(catalog.objectNumber(), *after);
    }

    // Handles the two trees whose keys or values may hold the text here, scripts and destinations,
    // and leaves other trees alone. Scripts are cleaned in both key and action. For destinations
    // only the key changes, and the old and new names are noted so that links can follow.
    Changed nameTrees(const KWPDFObject &names)
    {
        return entriesThrough(names, [&](const QByteArray &key, const KWPDFObject &tree) -> Changed {
            if (key == "JavaScript")
                return nameTree(tree, QStringLiteral("Script"), nullptr, [&](const KWPDFObject &entry) {
                    return through(entry, [&](const KWPDFObject &a) { return action(a, 0); });
                });
            if (key == "Dests")
                return nameTree(tree, QStringLiteral("Destination"), &m_renamedDestinations,
                                [](const KWPDFObject &) { return Changed(); });
            return std::nullopt;
        });
    }

    // The catalog's own dictionary of destinations, by name.
    Changed destinationDictionary(const KWPDFObject &dests)
    {
        // Here the names are the dictionary's own keys, read and written back as UTF-8. The
        // values, the places they lead to, are not touched.
        if (dests.objectType() != KWPDFObject::Dictionary)
            return std::nullopt;
        KWPDFObject::Entries entries = dests.entries();
        TakenKeys taken;
        // As in nameTree(), the names that stay are taken first, so that no new name can replace
        // an entry found later in the dictionary.
        for (const auto &entry : entries)
            if (!holds(QString::fromUtf8(entry.first)))
                taken.keys.insert(QString::fromUtf8(entry.first));
        bool changed = false;
        for (auto &entry : entries) {
            const QString name = QString::fromUtf8(entry.first);
            if (!holds(name))
                continue;
            const QString fresh = renamed(name, QStringLiteral("Destination"), taken);
            // Goes into the same table as the names of the tree, so destinationRenamed() needs one
            // lookup for both kinds.
            m_renamedDestinations.insert(name, fresh);
            entry.first = fresh.toUtf8();
            changed = true;
        }
        return changed ? Changed(KWPDFMakeDictionary(entries)) : std::nullopt;
    }

    // The prefixes of the page labels (a number tree).
    Changed pageLabels(const KWPDFObject &node, int depth)
    {
        // Guards against Kids that lead back to a node above them.
        if (depth > deepest)
            return std::nullopt;
        return entriesThrough(node, [&](const QByteArray &key, const KWPDFObject &entry) -> Changed {
            if (key != "Nums" && key != "Kids")
                return std::nullopt;
            QList<KWPDFObject> items = valueOf(entry).arrayValue();
            bool changed = false;
            // Nums alternates a page number with a label dictionary, so the labels are at 1, 3, 5
            // and so on. Kids is a plain list of nodes, visited from 0 one by one.
            for (qsizetype i = key == "Nums" ? 1 : 0; i < items.size(); i += key == "Nums" ? 2 : 1) {
                const Changed after = through(items[i], [&](const KWPDFObject &item) -> Changed {
                    if (key == "Kids")
                        return pageLabels(item, depth + 1);
                    return entriesThrough(item, [&](const QByteArray &k, const KWPDFObject &prefix) -> Changed {
                        return k == "P" ? textWithout(prefix) : std::nullopt;
                    });
                });
                if (after) {
                    items[i] = *after;
                    changed = true;
                }
            }
            // A list stored as an object of its own is stored as this one's.
            return changed ? Changed(KWPDFMakeArray(items)) : std::nullopt;
        });
    }

    // The XFA form data: its texts, or where that cannot be read, named.
    Changed formData(const KWPDFObject &form)
    {
        // Returns null on every path: the form dictionary keeps its entries, and the packets are
        // dealt with through their own stored streams.
        return entriesThrough(form, [&](const QByteArray &key, const KWPDFObject &xfa) -> Changed {
            if (key != "XFA")
                return std::nullopt;
            const KWPDFObject packets = valueOf(xfa);
            // A single stream rather than a list. It is passed on as stored, not resolved, so that
            // its object number is not lost.
            if (packets.objectType() != KWPDFObject::Array) {
                xfaPacket(xfa);
                return std::nullopt;
            }
            // The array mixes packet names with streams. A stream can only be held by reference,
            // so taking the references skips the names.
            for (const KWPDFObject &item : packets.arrayValue())
                if (item.objectType() == KWPDFObject::Reference)
                    xfaPacket(item);
            return std::nullopt;
        });
    }

    void xfaPacket(const KWPDFObject &stored)
    {
        xmlStream(stored, RZLocalizedString(QStringLiteral("the XFA form data")));
    }

    // The layers a reader hides until they are turned on.
    static QSet<int> hiddenGroups(const KWPDFObject &catalog)
    {
        // Layers are told apart by object number. With layers 4, 5 and 6, a base state of OFF and
        // 5 listed as ON, the result is 4 and 6. With another base state it is just the OFF list.
        QSet<int> hidden;
        const KWPDFObject properties = valueOf(catalog.objectForKey("OCProperties"));
        const KWPDFObject config = valueOf(properties.objectForKey("D"));
        const auto numbers = [](const KWPDFObject &list) {
            QSet<int> out;
            for (const KWPDFObject &item : valueOf(list).arrayValue())
                if (item.objectType() == KWPDFObject::Reference)
                    out.insert(item.objectNumber());
            return out;
        };
        if (config.objectForKey("BaseState").nameValue() == "OFF") {
            hidden = numbers(properties.objectForKey("OCGs"));
            hidden.subtract(numbers(config.objectForKey("ON")));
        }
        // Added last, so a layer listed both as ON and as OFF counts as hidden.
        hidden += numbers(config.objectForKey("OFF"));
        return hidden;
    }

    // Whether marked content with these properties is hidden: a hidden layer,
    // or a membership of hidden layers (shown when any, or all, are on).
    bool hides(const KWPDFObject &stored) const
    {
        // The properties must come in unresolved: a layer is recognised by the number of its
        // reference, which the resolved dictionary need not give.
        if (stored.objectType() == KWPDFObject::Reference && m_hiddenGroups.contains(stored.objectNumber()))
            return true;
        const KWPDFObject membership = valueOf(stored);
        if (membership.objectForKey("Type").nameValue() != "OCMD")
            return false;
        const KWPDFObject groups = membership.objectForKey("OCGs");
        // A membership may name one layer directly instead of a list, and that one is treated as a
        // list of one.
        QList<KWPDFObject> list =
            groups.objectType() == KWPDFObject::Reference ? QList<KWPDFObject>{groups} : valueOf(groups).arrayValue();
        const auto hidden = [&](const KWPDFObject &g) {
            return g.objectType() == KWPDFObject::Reference && m_hiddenGroups.contains(g.objectNumber());
        };
        const QByteArray policy = membership.objectForKey("P").nameValue();
        // Has to come before the policies, since all_of over an empty list is true and would make
        // content without any layers hidden.
        if (list.isEmpty())
            return false;
        // Say layers 4 and 5 are named and only 4 is hidden. Under AllOn the content is hidden, as
        // one layer off is enough; under AnyOn, also the default, it shows, as 5 is still on.
        // Content with another policy is taken as shown.
        if (policy == "AllOn")
            return std::any_of(list.begin(), list.end(), hidden);
        if (policy.isEmpty() || policy == "AnyOn")
            return std::all_of(list.begin(), list.end(), hidden);
        return false;
    }

    // --- pages ---

    void pagePlaces(int index)
    {
        // A page without an engine page is skipped, and the walk goes on with the next one.
        const RZPDFPagePtr page = m_document.pageAtIndex(index);
        const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
        if (!engine)
            return;
        const int number = engine->pageObjectNumber();
        const KWPDFObject dictionary = number > 0 ? m_pdf->objectWithNumber(number) : KWPDFObject();
        const Changed after = entriesThrough(dictionary, [&](const QByteArray &key, const KWPDFObject &entry) -> Changed {
            if (key == "AA")
                return through(entry, [&](const KWPDFObject &a) { return additionalActions(a); });
            if (key == "Resources")
                return through(entry, [&](const KWPDFObject &resources) { return propertyLists(resources); });
            return std::nullopt;
        });
        // Stored before the annotations and content are handled, because contentPlaces() reads the
        // page dictionary again by its number.
        if (after)
            store(number, *after);
        // The annotation's own texts come first: that step may draw it again, and
        // appearanceStates() should read the looks as they are afterwards.
        for (const auto &annotation : engine->annotationImprints()) {
            annotationPlaces(page, annotation);
            appearanceStates(annotation);
        }
        contentPlaces(page, engine, index);
    }

    // The actual and alternate texts of property lists named by content.
    Changed propertyLists(const KWPDFObject &resources)
    {
        // Goes down from the resources to Properties, to each named list, to its texts. Each level
        // returns its rebuilt value to the one above, so a changed text works its way up to the
        // page dictionary.
        return entriesThrough(resources, [&](const QByteArray &key, const KWPDFObject &lists) -> Changed {
            if (key != "Properties")
                return std::nullopt;
            return through(lists, [&](const KWPDFObject &all) {
                return entriesThrough(all, [&](const QByteArray &, const KWPDFObject &list) {
                    return through(list, [&](const KWPDFObject &properties) {
                        return entriesThrough(properties, [&](const QByteArray &k, const KWPDFObject &text) -> Changed {
                            return isTextKey(k) ? textWithout(text) : std::nullopt;
                        });
                    });
                });
            });
        });
    }

    // A destination named by a name that changed.
    Changed destinationRenamed(const KWPDFObject &value) const
    {
        // Only a name or a string refers to a destination by name. An array gives the place itself
        // and needs no change.
        const KWPDFObject::Type type = value.objectType();
        if (type != KWPDFObject::Name && type != KWPDFObject::String)
            return std::nullopt;
        const auto it = m_renamedDestinations.find(value.stringValue());
        if (it == m_renamedDestinations.end())
            return std::nullopt;
        // The kind is kept because it decides where a reader looks: names in the catalog's
        // dictionary, strings in the name tree.
        return type == KWPDFObject::Name ? KWPDFMakeName(*it) : KWPDFMakeString(*it);
    }

    // Cleans the annotation in place: its name, actions, destination and, for a push button, its
    // captions. The text state is captured on both sides of the edits, and the two states become
    // the undo and the redo. Needs the table of renamed destinations to be complete.
    void annotationPlaces(const RZPDFPagePtr &page, const std::shared_ptr<KWPDFAnnotation> &annotation)
    {
        if (!annotation)
            return;
        // Must be captured before the first write below, as this is what undo restores.
        const KWPDFAnnotationTextState before = KWPDFAnnotationTextState::of(*annotation);
        bool changed = false;
        const auto set = [&](const QByteArray &key, const Changed &value) {
            if (value) {
                annotation->setObjectForKey(key, *value);
                changed = true;
            }
        };
        if (const QString name = annotation->objectForKey("NM").stringValue(); holds(name)) {
            // When nothing but blanks is left, an empty object is set instead of an empty string.
            const QString rest = stripped(name).trimmed();
            set("NM", rest.isEmpty() ? KWPDFObject() : KWPDFMakeString(rest));
        }
        set("A", through(annotation->objectForKey("A"), [&](const KWPDFObject &a) -> Changed {
            Changed after = action(a, 0);
            // A link to a renamed destination follows it.
            const KWPDFObject current = after ? *after : a;
            // Works on the result of action(), not on the stored value, so that a blanked script
            // and a new target in the same action both survive.
            if (const Changed target = destinationRenamed(current.objectForKey("D"))) {
                KWPDFObject::Entries entries = current.entries();
                for (auto &[k, v] : entries)
                    if (k == "D")
                        v = *target;
                after = KWPDFMakeDictionary(entries);
            }
            return after;
        }));
        set("AA", through(annotation->objectForKey("AA"), [&](const KWPDFObject &a) { return additionalActions(a); }));
        set("Dest", destinationRenamed(annotation->objectForKey("Dest")));
        // A push button's captions: normal, rollover and down.
        if (const auto button = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(annotation);
            button && button->buttonType() == KWPDFAnnotationWidgetButton::PushButton) {
            // The captions are the MK entries CA, RC and AC. They are written here directly and
            // not through set(), because the button must be drawn again once they are in place.
            const KWPDFObject look = valueOf(annotation->objectForKey("MK"));
            const QString caption = button->title();
            const Changed captions = entriesThrough(look, [&](const QByteArray &key, const KWPDFObject &text) -> Changed {
                return key == "CA" || key == "RC" || key == "AC" ? textWithout(text) : std::nullopt;
            });
            if (captions) {
                annotation->setObjectForKey("MK", *captions);
                // Drawn again with the caption it has now.
                button->setTitle(button->title());
                changed = true;
            }
        }
        // Without a change there is nothing to redraw, and no empty step is added for undo.
        if (!changed)
            return;
        const KWPDFAnnotationTextState after = KWPDFAnnotationTextState::of(*annotation);
        // Looks for the page object that wraps this annotation, comparing pointers to the engine
        // object. It stays null when the page has none, which the function below allows for.
        RZPDFImprintPtr object;
        for (const RZPDFImprintPtr &imprint : page->imprints())
            if (imprint && imprint->pdfImprint() == std::static_pointer_cast<KWPDFImprint>(annotation))
                object = imprint;
        // Holds its shared pointers by value, since it is kept in the result and called again by
        // undo and redo long after this method has returned.
        const auto shown = [object, page] {
            // Only form fields need their look drawn again here; for the others, refreshing the
            // page is enough.
            if (object && object->isAnnotation() && std::dynamic_pointer_cast<KWPDFAnnotationWidget>(object->pdfImprint()))
                RZPDFFormFieldEdit::redrawn(object);
            page->markCacheToBeCleared();
            page->pageChanged();
        };
        // Called once now for the change itself, and later again after each restore.
        shown();
        m_result.changes.push_back({[annotation, before, shown] {
                                        before.restore(*annotation);
                                        shown();
                                    },
                                    [annotation, after, shown] {
                                        after.restore(*annotation);
                                        shown();
                                    }});
    }

    // The looks of an annotation other than the one shown (a button's
    // rollover and down looks, a check box's other state), which a reader
    // shows as the pointer passes or the state changes.
    void appearanceStates(const std::shared_ptr<KWPDFAnnotation> &annotation)
    {
        if (!annotation)
            return;
        // An entry of AP is either one stream or a dictionary with a stream for each state. With
        // the state Off shown, the normal look for Yes is searched and the one for Off is not,
        // while both states of the down look are.
        const KWPDFObject looks = valueOf(annotation->objectForKey("AP"));
        const QByteArray shown = annotation->objectForKey("AS").nameValue();
        for (const auto &[key, look] : looks.entries()) {
            if (valueOf(look).objectType() == KWPDFObject::Stream) {
                // The normal look, as a single stream, is the one on show, and this pass leaves it
                // out.
                if (key != "N")
                    withoutShownText(look);
                continue;
            }
            for (const auto &[state, stream] : valueOf(look).entries())
                if (key != "N" || state != shown)
                    withoutShownText(stream);
        }
    }

    // A content stream whose text objects showing a hit draw no text, and
    // whose other strings (marked content's texts) lose the hits.
    void withoutShownText(const KWPDFObject &stored)
    {
        const int number = stored.objectType() == KWPDFObject::Reference ? stored.objectNumber() : 0;
        // The new bytes are stored under the object's number, so one is required. Several
        // annotations may share a stream, and the set sees to it that it is handled once.
        if (number <= 0 || m_seen.contains(number))
            return;
        m_seen.insert(number);
        const KWPDFObject stream = stored.resolvedStream();
        const QByteArray bytes = stream.decodedData();
        // Ranges in the bytes as first read. They are all applied together at the end, so the
        // offsets stay right while the tokens are gone through.
        std::vector<std::pair<Token, QByteArray>> replacements;
        std::vector<Token> shownStrings;
        QString shownText;
        int hits = 0;
        const auto textOfToken = [&](const Token &token) {
            return KWPDFMakeStringFromBytes(
                       kwpdf::contentStringBytes(bytes.mid(token.start, token.end - token.start), token.kind))
                .stringValue();
        };
        // A word may be split over several strings, as in (Sec) -20 (ret), so the strings of a
        // text object are joined before searching. On a hit all of them are emptied, not only
        // those that hold a part of it.
        const auto endText = [&] {
            if (const auto found = shownText.isEmpty() ? RZPDFRedactedAnnotations::Hits() : m_find(shownText);
                !found.empty()) {
                hits += int(found.size());
                for (const Token &token : shownStrings)
                    replacements.emplace_back(token, QByteArray("()"));
            }
            // Cleared with or without a hit, so that no text runs over from one text object into
            // the next.
            shownStrings.clear();
            shownText.clear();
        };
        bool inText = false;
        for (const Token &token : kwpdf::contentTokens(bytes)) {
            const QByteArray word = bytes.mid(token.start, token.end - token.start);
            // BT closes what came before it just as ET does, so a missing ET does not join two
            // text objects.
            if (token.kind == Token::Other && (word == "BT" || word == "ET")) {
                endText();
                inText = word == "BT";
            } else if (token.kind == Token::Literal || token.kind == Token::Hex) {
                const QString text = textOfToken(token);
                if (inText) {
                    shownStrings.push_back(token);
                    shownText += text;
                } else if (const auto found = holds(text) ? m_find(text) : RZPDFRedactedAnnotations::Hits();
                           !found.empty()) {
                    hits += int(found.size());
                    // Outside a text object the string draws nothing, so only the hits are cut out
                    // and the rest of the text stays.
                    replacements.emplace_back(token, hexToken(RZPDFRedactedAnnotations::without(text, found)));
                }
            }
        }
        // Covers a stream that ends without a last ET; after a proper ET there is nothing left to
        // search.
        endText();
        // A stream without hits is not written again.
        if (hits == 0)
            return;
        m_result.hits += hits;
        storeData(number, stream, spliced(bytes, replacements));
    }

    // --- page content ---

    // Whether content bytes may hold marked content with a text of its own,
    // or content a hidden layer holds (a tagged page marks all its content).
    bool marks(const QByteArray &bytes) const
    {
        // A quick look at the bytes to avoid parsing most content. It may say yes too often, as
        // "/Alt" also matches the start of a longer name, which costs only the closer reading
        // later. Layers matter only when some are hidden.
        return bytes.contains("BDC")
            && (bytes.contains("/ActualText") || bytes.contains("/Alt")
                || (!m_hiddenGroups.isEmpty() && bytes.contains("/OC")) || namesAText(bytes, "/E"));
    }

    // Whether a form the resources name, or one those forms name, marks its
    // content so.
    bool formsMark(const KWPDFObject &resources, int depth, QSet<int> &seen) const
    {
        if (depth > deepest)
            return false;
        for (const auto &[name, stored] : valueOf(resources.objectForKey("XObject")).entries()) {
            // A form is a stream and so held by reference. The numbers seen stop forms that name
            // each other from being followed round and round.
            const int number = stored.objectType() == KWPDFObject::Reference ? stored.objectNumber() : 0;
            if (number <= 0 || seen.contains(number))
                continue;
            seen.insert(number);
            const KWPDFObject form = stored.resolved();
            // Images are XObjects too, but have no content operators to search.
            if (form.objectForKey("Subtype").nameValue() != "Form")
                continue;
            // The form's own bytes are tried first, and its nested forms only when those show
            // nothing.
            if (marks(m_pdf->streamData(number, true))
                || formsMark(valueOf(form.objectForKey("Resources")), depth + 1, seen))
                return true;
        }
        return false;
    }

    // The resources that apply to the page (inherited ones too).
    KWPDFObject pageResources(const KWPDFObject &pageDictionary) const
    {
        KWPDFObject node = pageDictionary;
        // Climbs from the page through its parents, and the nearest resources win. The limit ends
        // a chain of parents that loops.
        for (int up = 0; up < deepest && node.objectType() == KWPDFObject::Dictionary; ++up) {
            const KWPDFObject resources = valueOf(node.objectForKey("Resources"));
            if (resources.objectType() == KWPDFObject::Dictionary)
                return resources;
            node = valueOf(node.objectForKey("Parent"));
        }
        return {};
    }

    // Whether the page's content, or a form it draws, may hold such marked
    // content: only then is the content read.
    bool marksContent(const KWPDFObject &pageDictionary) const
    {
        const KWPDFObject contents = pageDictionary.objectForKey("Contents");
        QList<KWPDFObject> streams =
            contents.objectType() == KWPDFObject::Array ? contents.arrayValue() : QList<KWPDFObject>{contents};
        // Contents may also be a reference to an array. Taken as it stands, it would look like one
        // stream, so the array's items replace it here.
        if (contents.objectType() == KWPDFObject::Reference && valueOf(contents).objectType() == KWPDFObject::Array)
            streams = valueOf(contents).arrayValue();
        for (const KWPDFObject &stream : streams)
            if (stream.objectType() == KWPDFObject::Reference && marks(m_pdf->streamData(stream.objectNumber(), true)))
                return true;
        // Started afresh for each page, since a form used on two pages has to be found for both.
        QSet<int> seen;
        return formsMark(pageResources(pageDictionary), 0, seen);
    }

    // The property lists that apply in content stream `index`: a form's
    // own, else those of what drew it, else the page's.
    KWPDFObject propertyLists(const KWPDFPageContent &content, int index, const KWPDFObject &pageLists) const
    {
        // Climbs from the stream to the one that drew it. Take stream 3 drawn by 1, itself drawn
        // by page stream 0: the resources of 3 are tried, then those of 1, and at depth 0 the
        // page's lists are returned.
        for (int i = index, up = 0; i >= 0 && i < int(content.streams.size()) && up <= deepest; ++up) {
            const KWPDFPageContent::Stream &stream = content.streams[size_t(i)];
            if (stream.depth == 0)
                break;
            const KWPDFObject resources =
                valueOf(m_pdf->objectWithNumber(stream.objectNumber).objectForKey("Resources"));
            // A form with resources of its own settles it, even if they have no Properties: names
            // in it are not looked up any further out.
            if (resources.objectType() == KWPDFObject::Dictionary)
                return valueOf(resources.objectForKey("Properties"));
            i = stream.parent;
        }
        return pageLists;
    }

    // Cleans the texts of marked content and empties the text operators that draw a hit inside a
    // hidden layer. Every change is first collected as a byte range of the content as read, then
    // all are handed to the engine in one call, with the content state before and after kept for
    // undo and redo.
    void contentPlaces(const RZPDFPagePtr &page, const RZPDFPage::EnginePage &engine, int index)
    {
        const KWPDFObject dictionary = m_pdf->objectWithNumber(engine->pageObjectNumber());
        if (!marksContent(dictionary))
            return;
        const auto content = engine->pageContent();
        if (!content || content->ops.empty())
            return;
        // The page's property lists, found by name.
        const KWPDFObject lists = valueOf(pageResources(dictionary).objectForKey("Properties"));
        // Decoded bytes of each stream, fetched when an operator in it is first asked for. A null
        // array means not fetched yet.
        std::vector<QByteArray> streamBytes(content->streams.size());
        const auto bytesOf = [&](const KWPDFPageContent::Op &op) {
            QByteArray &bytes = streamBytes[size_t(op.stream)];
            if (bytes.isNull())
                bytes = m_pdf->streamData(content->streams[size_t(op.stream)].objectNumber, true);
            return bytes.mid(op.start, op.end - op.start);
        };
        // Splices of the page's streams and of the forms it draws (the page
        // gets its own copy of a form it changes).
        std::map<std::pair<int, int>, KWPDFContentItem> items;
        const auto change = [&](const KWPDFPageContent::Op &op, const QByteArray &bytes) {
            KWPDFContentItem item;
            item.stream = op.stream;
            item.streamObject = content->streams[size_t(op.stream)].objectNumber;
            item.start = op.start;
            item.end = op.end;
            item.replacement = bytes;
            item.generation = content->generation;
            // Keyed by stream and start, and insert() keeps the first entry. A text operator lying
            // in two nested hidden spans is thus replaced once.
            items.insert({{op.stream, op.start}, item});
        };

        // Marked content hidden by its layer: each op index and its text.
        struct Hidden {
            // A range of bytes: the stream's index, and where the marked content starts and ends
            // in it.
            int stream = 0, start = 0, end = 0;
        };
        std::vector<Hidden> hidden;
        for (const KWPDFPageContent::Op &op : content->ops) {
            if (op.name() != "BDC")
                continue;
            const QByteArray bytes = bytesOf(op);
            int hits = 0;
            const QByteArray cleaned = propertiesWithout(bytes, m_find, &hits);
            if (hits > 0) {
                m_result.hits += hits;
                change(op, cleaned);
            }
            // At least three tokens are needed: the tag, the properties and the operator itself.
            // The tag OC is the one that ties content to a layer.
            const std::vector<Token> tokens = kwpdf::contentTokens(bytes);
            if (tokens.size() < 3 || bytes.mid(tokens[0].start, tokens[0].end - tokens[0].start) != "/OC")
                continue;
            const Token &name = tokens[1];
            // Only a name can lead to a layer here. Properties written in place give an empty
            // object, which hides() answers with no.
            const KWPDFObject properties =
                name.kind == Token::Name ? propertyLists(*content, op.stream, lists)
                                               .objectForKey(bytes.mid(name.start + 1, name.end - name.start - 1))
                                         : KWPDFObject();
            if (!hides(properties))
                continue;
            // The operator tells only where the marked content begins; its span also gives the
            // end, which the search for text below needs.
            for (const KWPDFPageContent::Span &span : content->spans)
                if (span.stream == op.stream && span.start <= op.start && op.end <= span.end && span.tag == "OC") {
                    hidden.push_back({span.stream, span.start, span.end});
                    break;
                }
        }
        // Text drawn in hidden marked content: the operators drawing a hit.
        std::vector<int> glyphOps;
        QString text;
        // The text and glyphOps grow together, one operator index for each UTF-16 unit, so a
        // position in the text leads straight to the operator that drew it.
        for (const Hidden &span : hidden) {
            text.clear();
            glyphOps.clear();
            for (const KWPDFPageContent::Glyph &glyph : content->glyphs) {
                const KWPDFPageContent::Op &op = content->ops[size_t(glyph.op)];
                if (op.stream != span.stream || op.start < span.start || op.end > span.end)
                    continue;
                // One glyph can stand for several units, such as a ligature for "fi". Its operator
                // is entered for each of them, or all later positions would be off.
                for (int u = 0; u < glyph.unitCount; ++u) {
                    text += QChar(glyph.units[u]);
                    glyphOps.push_back(glyph.op);
                }
            }
            const auto found = holds(text) ? m_find(text) : RZPDFRedactedAnnotations::Hits();
            if (found.empty())
                continue;
            m_result.hits += int(found.size());
            // A set, because a hit usually covers many units of the same operator. A hit at 3 of
            // length 2 takes the operators of units 3 and 4, which may be one or two.
            std::set<int> ops;
            for (const auto &[at, length] : found)
                for (int i = at; i < at + length && i < int(glyphOps.size()); ++i)
                    ops.insert(glyphOps[size_t(i)]);
            // The operator loses all its strings, so text beside the hit in the same operator goes
            // with it.
            for (int op : ops)
                change(content->ops[size_t(op)], textEmptied(bytesOf(content->ops[size_t(op)])));
        }
        if (items.empty())
            return;
        // Taken before anything is replaced, for undo and for the way back on failure. Without it
        // the content is not touched.
        const auto before = engine->contentState();
        if (!before)
            return;
        std::vector<KWPDFContentItem> all;
        for (const auto &[at, item] : items)
            all.push_back(item);
        // When the engine refuses, the content goes back to its former state, the page is reported
        // under its number counted from 1, and no step for undo is added.
        if (!engine->replaceContent(all)) {
            engine->restoreContent(before);
            leave(RZLocalizedString(QStringLiteral("marked content on page %1")).arg(index + 1));
            return;
        }
        // A form given a new copy leaves the old one named in the
        // resources: it goes, or the saved file would still hold it.
        engine->dropUndrawnXObjects();
        // Captured after the undrawn forms were dropped, so that redo does not bring them back.
        const auto after = engine->contentState();
        // Rebuilds the page's objects from the engine page, since those made from the old content
        // no longer match it.
        const auto shown = [page, engine] {
            page->resetFromKWPDFpage(engine);
            page->markCacheToBeCleared();
            page->pageChanged();
        };
        shown();
        m_result.changes.push_back({[engine, before, shown] {
                                        engine->restoreContent(before);
                                        shown();
                                    },
                                    [engine, after, shown] {
                                        engine->restoreContent(after);
                                        shown();
                                    }});
    }

    // Object numbers of the layers hidden at first. Filled by catalogPlaces() before any page is
    // visited, and not changed after that.
    QSet<int> m_hiddenGroups;
    // Named destinations renamed: old name, new name.
    QHash<QString, QString> m_renamedDestinations;
};

} // namespace

// Without a finder nothing happens. The Walk is gone when this returns, while the functions it put
// into the result live on, so they must capture what they need themselves and never the Walk.
void RZPDFRedactedDocumentPlaces::takeOut(RZPDFDocument &document, const Finder &find, Result &result)
{
    if (find)
        Walk(document, find, result).run();
}
