#pragma once

#include "model/RZPDFPage.h"

#include <QVariantList>

class RZPDFDocument;

// Posting what the edits of this folder announce (RZPDFEditNotifications.h),
// with the document as sender. Main thread only.
namespace rzedits {

QVariantList variantList(const RZPDFImprintList &imprints);
// The objects to select after an edit on `page` (null: over several pages).
void announceSelection(RZPDFDocument &document, const RZPDFPagePtr &page, const RZPDFImprintList &imprints,
                       bool insertion = false);
// Objects that left `page`.
void announceRemoval(RZPDFDocument &document, const RZPDFPagePtr &page, const RZPDFImprintList &imprints);
// The page of the first object of the list; null for none.
RZPDFPagePtr pageOf(const RZPDFImprintList &imprints);

} // namespace rzedits
