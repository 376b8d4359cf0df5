/*
 * Wraps object lists and optional facts into user info and posts them on the default notification
 * centre. A selection is posted even when its list is empty, a removal is not.
 */
#include "model/edits/RZPDFEditAnnouncements.h"

#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/NotificationCenter.h"

namespace rzedits {

// The wrapped entries are shared pointers, so the notification keeps removed objects alive while
// it is handled.
QVariantList variantList(const RZPDFImprintList &imprints)
{
    QVariantList list;
    for (const RZPDFImprintPtr &imprint : imprints)
        list.append(QVariant::fromValue(imprint));
    return list;
}

void announceSelection(RZPDFDocument &document, const RZPDFPagePtr &page, const RZPDFImprintList &imprints,
                       bool insertion)
{
    QVariantMap info{{RZPDFEditImprintsKey, variantList(imprints)}};
    // Left out rather than sent as null; receivers take the missing key for an edit over several
    // pages.
    if (page)
        info.insert(RZPDFEditPageKey, QVariant::fromValue(page));
    if (insertion)
        info.insert(RZPDFEditInsertionKey, true);
    platform::NotificationCenter::defaultCenter().post(RZPDFEditSelectNotification, &document, info);
}

void announceRemoval(RZPDFDocument &document, const RZPDFPagePtr &page, const RZPDFImprintList &imprints)
{
    // Unlike a selection, where an empty list means select nothing.
    if (imprints.empty())
        return;
    platform::NotificationCenter::defaultCenter().post(
        RZPDFEditRemovedNotification, &document,
        {{RZPDFEditPageKey, QVariant::fromValue(page)}, {RZPDFEditImprintsKey, variantList(imprints)}});
}

RZPDFPagePtr pageOf(const RZPDFImprintList &imprints)
{
    // A null first entry gives null too, even if later entries have a page.
    return imprints.empty() || !imprints.front() ? nullptr : imprints.front()->page();
}

} // namespace rzedits
