#pragma once
// Inside the engine only: the catalog and its name trees.

#include "kwpdf/KWPDFCatalog.h"
#include "kwpdf/KWPDFObject.h"

#include <memory>
#include <utility>
#include <vector>

class KWPDFDocument;

namespace kwpdf {
using NameEntries = std::vector<std::pair<QByteArray, KWPDFObject>>;
// Entries of a name tree in order (kids followed once each, depth and size limited).
NameEntries nameTreeEntries(const KWPDFObject &root);
// /Root /Names /<tree>.
NameEntries namedTree(const std::shared_ptr<KWPDFDocument> &document, const QByteArray &tree);
// Replaces /Root /Names /<tree> with a flat tree of the entries.
bool setNamedTree(const std::shared_ptr<KWPDFDocument> &document, const QByteArray &tree, const NameEntries &entries);
// A named destination (the Dests name tree, then the catalog's /Dests).
KWPDFObject lookupDestination(const std::shared_ptr<KWPDFDocument> &document, const QByteArray &name);
} // namespace kwpdf
