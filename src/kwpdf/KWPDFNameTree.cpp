/*
 * Reads PDF name trees into flat lists of keys and values, writes such a list back as a tree, and
 * looks up named destinations. Reading goes depth first and remembers the object numbers it has
 * visited, so a tree whose nodes point back at each other still ends. Writing replaces one tree
 * below the catalog's /Names with a single node. Lookups use an index kept in the document's
 * private data under the document's mutex, rebuilt when the document's generation or its MuPDF
 * document differs.
 */
#include "kwpdf/KWPDFNameTree.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"

#include <algorithm>
#include <unordered_set>

namespace kwpdf {

namespace {
constexpr int MaxDepth = 32;
constexpr size_t MaxEntries = 1000000;

void collect(const KWPDFObject &node, NameEntries &out, std::unordered_set<int> &seen, int depth)
{
    // Both limits bound the work on a damaged tree: the depth limits the recursion, the count the
    // memory. Entries collected up to that point are kept.
    if (depth > MaxDepth || out.size() >= MaxEntries)
        return;
    const KWPDFObject names = node.objectForKey("Names").resolved();
    const QList<KWPDFObject> items = names.arrayValue();
    // Keys and values alternate, so five items give two pairs and the unpaired fifth is ignored.
    for (qsizetype i = 0; i + 1 < items.size() && out.size() < MaxEntries; i += 2) {
        const KWPDFObject key = items[i].resolved();
        // The value is stored unresolved, so a reference stays a reference and can be written back
        // as one by setNamedTree.
        if (key.objectType() == KWPDFObject::String)
            out.emplace_back(key.rawStringValue(), items[i + 1]);
    }
    for (const KWPDFObject &kid : node.objectForKey("Kids").resolved().arrayValue()) {
        // A direct kid has no object number to remember in the visited set, so only references are
        // followed.
        if (kid.objectType() != KWPDFObject::Reference)
            continue;
        // Each node once, looked up in constant time: a tree of 50,000
        // nodes cost seconds looked up in a list.
        if (!seen.insert(kid.objectNumber()).second)
            continue;
        collect(kid.resolved(), out, seen, depth + 1);
    }
}
} // namespace

KWPDFObject catalog(const std::shared_ptr<KWPDFDocument> &document)
{
    if (!document)
        return {};
    KWPDFDocument::Private *d = document->d_func();
    // The mutex is recursive, and has to be: lookupDestination already holds it when it gets here.
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    const int root = d->rootNumber();
    return root > 0 ? d->get(root, document) : KWPDFObject();
}

NameEntries nameTreeEntries(const KWPDFObject &root)
{
    NameEntries out;
    std::unordered_set<int> seen;
    // Noting the root's own number keeps a kid that refers back to the root from being walked
    // again.
    if (root.objectType() == KWPDFObject::Reference)
        seen.insert(root.objectNumber());
    collect(root.resolved(), out, seen, 0);
    return out;
}

NameEntries namedTree(const std::shared_ptr<KWPDFDocument> &document, const QByteArray &tree)
{
    const KWPDFObject names = catalog(document).objectForKey("Names").resolved();
    // Passed on unresolved, so that nameTreeEntries can still see the root's object number.
    return nameTreeEntries(names.objectForKey(tree));
}

bool setNamedTree(const std::shared_ptr<KWPDFDocument> &document, const QByteArray &tree, const NameEntries &entries)
{
    if (!document)
        return false;
    KWPDFDocument::Private *d = document->d_func();
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    const int root = d->rootNumber();
    if (root <= 0)
        return false;
    // Name trees are sorted by key.
    NameEntries sorted = entries;
    // The sort is stable: entries with equal keys keep the order the caller gave them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<KWPDFObject> flat;
    for (const auto &[key, value] : sorted) {
        flat.append(KWPDFMakeStringFromBytes(key));
        flat.append(value);
    }
    const KWPDFObject cat = d->get(root, document);
    KWPDFObject names = cat.objectForKey("Names");
    int namesNum = 0;
    // /Names may be an object of its own or sit directly in the catalog. The number is remembered
    // so the edited dictionary goes back to the same place; 0 means it is direct.
    if (names.objectType() == KWPDFObject::Reference) {
        namesNum = names.objectNumber();
        names = d->get(namesNum, document);
    }
    if (names.objectType() != KWPDFObject::Dictionary)
        names = KWPDFMakeDictionary({});
    // An empty list removes the tree's key instead of writing an empty tree; the other entries of
    // /Names stay.
    if (sorted.empty())
        names.addEntriesFromDictionary({}, {tree});
    else
        names.addEntriesFromDictionary({{tree, KWPDFMakeDictionary({{"Names", KWPDFMakeArray(flat)}})}}, {});
    if (namesNum > 0)
        return d->put(names, namesNum) == namesNum;
    return d->putKey(root, "Names", names);
}

KWPDFObject lookupDestination(const std::shared_ptr<KWPDFDocument> &document, const QByteArray &name)
{
    if (!document)
        return {};
    KWPDFDocument::Private *d = document->d_func();
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    // Read once for each state of the document: read for every lookup, the
    // tree cost an outline of thousands of named destinations minutes.
    const quint64 now = d->generation.load();
    auto &named = d->namedDestinations;
    // The MuPDF document is compared as well as the generation, so an index made from another one
    // is not reused.
    if (!named || named->generation != now || named->pdf != d->pdf) {
        named.emplace();
        named->generation = now;
        named->pdf = d->pdf;
        // The first entry of a name wins.
        for (const auto &[key, value] : namedTree(document, "Dests"))
            named->byName.insert(key, value);
        // The catalog may also hold destinations in a plain /Dests dictionary, kept here as the
        // fallback for names the tree lacks.
        named->inCatalog = catalog(document).objectForKey("Dests").resolved();
    }
    // The tree is asked first, then the catalog's dictionary. Values are resolved only now, for
    // the one name wanted, not for the whole index.
    const auto found = named->byName.constFind(name);
    if (found != named->byName.constEnd())
        return found.value().resolved();
    return named->inCatalog.objectForKey(name).resolved();
}

} // namespace kwpdf
