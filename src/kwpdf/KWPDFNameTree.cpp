#include "kwpdf/KWPDFNameTree.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"

#include <algorithm>

namespace kwpdf {

namespace {
constexpr int MaxDepth = 32;
constexpr size_t MaxEntries = 1000000;

void collect(const KWPDFObject &node, NameEntries &out, std::vector<int> &seen, int depth)
{
    if (depth > MaxDepth || out.size() >= MaxEntries)
        return;
    const KWPDFObject names = node.objectForKey("Names").resolved();
    const QList<KWPDFObject> items = names.arrayValue();
    for (qsizetype i = 0; i + 1 < items.size() && out.size() < MaxEntries; i += 2) {
        const KWPDFObject key = items[i].resolved();
        if (key.objectType() == KWPDFObject::String)
            out.emplace_back(key.rawStringValue(), items[i + 1]);
    }
    for (const KWPDFObject &kid : node.objectForKey("Kids").resolved().arrayValue()) {
        if (kid.objectType() != KWPDFObject::Reference)
            continue;
        if (std::find(seen.begin(), seen.end(), kid.objectNumber()) != seen.end())
            continue;
        seen.push_back(kid.objectNumber());
        collect(kid.resolved(), out, seen, depth + 1);
    }
}
} // namespace

KWPDFObject catalog(const std::shared_ptr<KWPDFDocument> &document)
{
    if (!document)
        return {};
    KWPDFDocument::Private *d = document->d_func();
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    const int root = d->rootNumber();
    return root > 0 ? d->get(root, document) : KWPDFObject();
}

NameEntries nameTreeEntries(const KWPDFObject &root)
{
    NameEntries out;
    std::vector<int> seen;
    if (root.objectType() == KWPDFObject::Reference)
        seen.push_back(root.objectNumber());
    collect(root.resolved(), out, seen, 0);
    return out;
}

NameEntries namedTree(const std::shared_ptr<KWPDFDocument> &document, const QByteArray &tree)
{
    const KWPDFObject names = catalog(document).objectForKey("Names").resolved();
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
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<KWPDFObject> flat;
    for (const auto &[key, value] : sorted) {
        flat.append(KWPDFMakeStringFromBytes(key));
        flat.append(value);
    }
    const KWPDFObject cat = d->get(root, document);
    KWPDFObject names = cat.objectForKey("Names");
    int namesNum = 0;
    if (names.objectType() == KWPDFObject::Reference) {
        namesNum = names.objectNumber();
        names = d->get(namesNum, document);
    }
    if (names.objectType() != KWPDFObject::Dictionary)
        names = KWPDFMakeDictionary({});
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
    for (const auto &[key, value] : namedTree(document, "Dests"))
        if (key == name)
            return value.resolved();
    const KWPDFObject dests = catalog(document).objectForKey("Dests").resolved();
    return dests.objectForKey(name).resolved();
}

} // namespace kwpdf
