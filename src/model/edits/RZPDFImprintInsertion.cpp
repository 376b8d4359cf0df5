/*
 * Puts objects on pages and takes them off, leaving an inverse record with the undo manager.
 * addItems and deleteItems build a record for one page and hand it to addRemoveItems, while
 * addRemoveItemsInPages works over several pages. Both remove first, then insert, then announce
 * what went and what to select. The inverse swaps the two lists and carries page object lists from
 * before the change, from which insertionOrder and indexIn find the old stacking places. Undo runs
 * the inverse through the same function, which thereby registers the redo.
 */
#include "model/edits/RZPDFImprintInsertion.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditAnnouncements.h"
#include "model/edits/RZPDFUndoGroup.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

// Image proxies and image objects are one class for the duplicate test.
RZPDFImprint::Kind duplicateClass(const RZPDFImprint &imprint)
{
    const RZPDFImprint::Kind kind = imprint.kind();
    return kind == RZPDFImprint::Kind::ProxyImage ? RZPDFImprint::Kind::Image : kind;
}

bool sameClass(const RZPDFImprint &a, const RZPDFImprint &b)
{
    // Kinds tell the classes apart, except the subclasses that share one
    // (a freehand stroke is a stroke by kind).
    return duplicateClass(a) == duplicateClass(b) && typeid(a) == typeid(b);
}

bool isTextObject(const RZPDFImprint &imprint)
{
    // Comments and text fields are text objects too.
    const RZPDFImprint::Kind kind = imprint.kind();
    return kind == RZPDFImprint::Kind::Text || kind == RZPDFImprint::Kind::AnnotationFreeText
           || kind == RZPDFImprint::Kind::WidgetText;
}

QString commandName(RZPDFImprintInsertion::Command::Kind kind)
{
    using Kind = RZPDFImprintInsertion::Command::Kind;
    switch (kind) {
    case Kind::Cut: return RZLocalizedString(QStringLiteral("LedrinMenuCut"));
    case Kind::Paste: return RZLocalizedString(QStringLiteral("LedrinMenuPaste"));
    case Kind::Move: return RZLocalizedString(QStringLiteral("LedrinMenuMove"));
    case Kind::Duplicate: return RZLocalizedString(QStringLiteral("LedrinMenuDuplicate"));
    case Kind::Import: return QString();
    }
    return QString();
}

int indexIn(const RZPDFImprintList &list, const RZPDFImprintPtr &imprint)
{
    // Compares pointers, so a copy that merely looks the same is not found.
    const auto it = std::find(list.begin(), list.end(), imprint);
    return it == list.end() ? -1 : int(it - list.begin());
}

// The order to put objects back in: those of the snapshot by their index
// there, lowest first, so that each lands where it stood (taken in any
// other order, an object put back above a gap not yet filled would slip
// below its neighbours); the others after them, as given.
std::vector<size_t> insertionOrder(const RZPDFImprintList &objects, const std::optional<RZPDFImprintList> &snapshot)
{
    std::vector<size_t> order(objects.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (!snapshot)
        return order;
    // Objects missing from the snapshot rank after every index, and the stable sort keeps them in
    // the order given. Snapshot [A, B, C, D] and objects [D, X, B] give the ranks 3, maximum and
    // 1, so the result is 2, 0, 1: first B, then D, then X.
    const auto rank = [&](size_t i) {
        const int at = indexIn(*snapshot, objects[i]);
        return at < 0 ? std::numeric_limits<int>::max() : at;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank(a) < rank(b); });
    return order;
}

void prepare(const RZPDFImprintPtr &imprint, int pageNo)
{
    if (imprint)
        imprint->prepareForDrawingDocDisplayPageNo(nullptr, nullptr, pageNo);
}

} // namespace

RZPDFImprintInsertion::Command::Command(RZPDFDocument *document, Kind kind)
    : RZPDFEditStep(document, commandName(kind))
{
}

RZPDFImprintPtr RZPDFImprintInsertion::popupOf(RZPDFPage &page, const RZPDFImprint &annotation)
{
    if (!annotation.isAnnotation() || annotation.kind() == RZPDFImprint::Kind::AnnotationPopup)
        return nullptr;
    for (const RZPDFImprintPtr &imprint : page.imprints()) {
        const auto popup = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(imprint);
        // The link is read from the popup to its parent, so the page has to be scanned, and a
        // popup that has left the page is not found.
        if (popup && popup->parent().get() == &annotation)
            return popup;
    }
    return nullptr;
}

bool RZPDFImprintInsertion::hasImprintOfIdenticalDimensionAs(RZPDFPage &page, const RZPDFImprint &imprint)
{
    float angle = 0;
    const QRectF bounds = imprint.boundsWithRotation(&angle);
    for (const RZPDFImprintPtr &other : page.imprints()) {
        // The object itself is skipped, so one already on the page does not count as its own
        // duplicate.
        if (!other || other.get() == &imprint || !sameClass(*other, imprint))
            continue;
        float otherAngle = 0;
        const QRectF otherBounds = other->boundsWithRotation(&otherAngle);
        if (otherAngle == angle && otherBounds == bounds)
            return true;
    }
    return false;
}

void RZPDFImprintInsertion::addRemoveItems(RZPDFDocument &document, const Record &record)
{
    const RZPDFPagePtr page = record.page;
    // A null page, or one that is not in the document, ends the call before anything is changed or
    // registered.
    const int pageNo = page ? document.indexOfPage(page) : -1;
    if (pageNo < 0)
        return;

    // Copied before the removals, so it still shows where each removed object and its popup stood.
    const RZPDFImprintList snapshot = page->imprints();
    // links, removedPopups and removed grow together, one entry per object that really left. The
    // inverse matches them by index, so an object that is skipped must add to none of them.
    std::vector<std::optional<PopupLink>> links;
    std::vector<RZPDFImprintPtr> removedPopups;
    // Only what really left the page comes back on undo.
    RZPDFImprintList removed;
    // What the views let go of: the objects and the popups that went along.
    RZPDFImprintList gone;
    for (const RZPDFImprintPtr &imprint : record.remove) {
        if (!imprint)
            continue;
        std::optional<PopupLink> link;
        // Looked up while both are still on the page, since popupOf needs the page's list and the
        // popup's link to its parent.
        const RZPDFImprintPtr popup = popupOf(*page, *imprint);
        if (!page->removeImprint(imprint))
            continue;
        removed.push_back(imprint);
        gone.push_back(imprint);
        if (popup) {
            page->removeImprint(popup);
            gone.push_back(popup);
        } else if (const auto note = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(imprint)) {
            // A note deleted alone takes its parent's text with it; undo
            // brings the text back exactly.
            if (const auto parent = note->parent()) {
                // The text is saved before it is cleared; the link travels in the inverse, and the
                // insertion loop below sets parent and text again from it.
                const auto engine = parent->pdfAnnotation();
                link = PopupLink{parent, engine ? engine->contents() : QString()};
                if (engine)
                    engine->setContents(QString());
            }
            note->setParent(nullptr);
        }
        links.push_back(link);
        removedPopups.push_back(popup);
    }

    // Registered after the removals, because the inverse needs to know what they really took off.
    if (platform::UndoManager *undo = document.undoManager()) {
        Record inverse;
        inverse.insert = removed;
        inverse.remove = record.insert;
        inverse.page = page;
        inverse.snapshot = snapshot;
        inverse.popupLinks = links;
        inverse.popups = removedPopups;
        QPointer<RZPDFDocument> target(&document);
        undo->registerUndo(&document, [target, inverse] {
            if (target)
                addRemoveItems(*target, inverse);
        });
    }

    for (const size_t i : insertionOrder(record.insert, record.snapshot)) {
        const RZPDFImprintPtr &imprint = record.insert[i];
        if (!imprint)
            continue;
        // A record built by addItems has no popups, so a missing entry simply means that none goes
        // in.
        const RZPDFImprintPtr popup = i < record.popups.size() ? record.popups[i] : nullptr;
        const int count = int(page->imprints().size());
        const int at = record.snapshot ? indexIn(*record.snapshot, imprint) : -1;
        // Back to the old index if the page is long enough by now, otherwise on top. After B is
        // deleted from [A, B, C], undo finds at 1 and count 2 and inserts at 1; for C, at and
        // count are both 2, so it goes on top.
        const int index = at >= 0 && at < count ? at : count;
        page->insertImprint(imprint, index);
        // Directly above its parent. index is at most the old count and the parent has just gone
        // in, so index + 1 is still within the list.
        if (popup)
            page->insertImprint(popup, index + 1);
        // The list, the entry for this index and the link inside the entry can each be absent;
        // only a note that was removed without its parent has a link.
        if (record.popupLinks && i < record.popupLinks->size() && (*record.popupLinks)[i]) {
            const PopupLink &link = *(*record.popupLinks)[i];
            if (const auto note = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(imprint)) {
                note->setParent(link.parent);
                if (const auto engine = link.parent->pdfAnnotation())
                    engine->setContents(link.contents);
            }
        }
        prepare(imprint, pageNo);
        prepare(popup, pageNo);
    }
    page->pageChanged();

    // Announced only now, so that whoever follows the announcements finds the page with both
    // removals and insertions done.
    rzedits::announceRemoval(document, page, gone);
    RZPDFImprintList inserted;
    std::copy_if(record.insert.begin(), record.insert.end(), std::back_inserter(inserted),
                 [](const RZPDFImprintPtr &imprint) { return imprint != nullptr; });
    rzedits::announceSelection(document, page, inserted, true);
}

void RZPDFImprintInsertion::addItems(RZPDFDocument &document, const RZPDFPagePtr &page,
                                     const RZPDFImprintList &imprints)
{
    if (!page || document.indexOfPage(page) < 0)
        return;
    // Copies of content images are found too.
    page->processEmbeddedImages();
    // The objects are compared with what is on the page, not with each other, since none of them
    // goes in before addRemoveItems below.
    for (const RZPDFImprintPtr &imprint : imprints) {
        if (!imprint)
            continue;
        const bool text = isTextObject(*imprint);
        // Bounded: a page full of copies at every step still ends.
        for (int guard = 0; guard < 10000 && hasImprintOfIdenticalDimensionAs(*page, *imprint); ++guard) {
            float angle = 0;
            const QRectF bounds = imprint->boundsWithRotation(&angle);
            // Repeated until the place is free: with one copy at the same place and another at (8,
            // -8) from it, the new object ends at (16, -16). A text 20 high goes to -20 and, if
            // that is taken, to -40.
            imprint->transform(text ? QTransform::fromTranslate(0, -std::abs(bounds.height()))
                                    : QTransform::fromTranslate(8, -8));
        }
    }
    Record record;
    record.insert = imprints;
    record.page = page;
    // The shift itself is not recorded: undo takes the objects off the page, and redo puts them
    // back already shifted.
    addRemoveItems(document, record);
}

void RZPDFImprintInsertion::deleteItems(RZPDFDocument &document, const RZPDFPagePtr &page,
                                        const RZPDFImprintList &imprints)
{
    Record record;
    record.remove = imprints;
    record.page = page;
    addRemoveItems(document, record);
}

void RZPDFImprintInsertion::addRemoveItemsInPages(RZPDFDocument &document, const PagesRecord &given,
                                                  const QString &stepName)
{
    // Undo and redo come back through here unnamed, inside the step they run.
    std::optional<RZPDFUndoGroup> step;
    // Opened before anything is registered and closed when the function returns, so the whole
    // change falls into one step.
    if (!stepName.isEmpty())
        step.emplace(document, stepName);
    // Only what the document's pages hold can leave them (and come back on
    // undo); pages of another document are left alone.
    PagesRecord record = given;
    // The null test has to come first, and these entries have to go, because the code below uses
    // entry.page without checking it.
    const auto foreign = [&document](const PageEntry &entry) {
        return !entry.page || document.indexOfPage(entry.page) < 0;
    };
    std::erase_if(record.insert, foreign);
    std::erase_if(record.remove, foreign);
    for (PageEntry &entry : record.remove)
        std::erase_if(entry.imprints, [&entry](const RZPDFImprintPtr &imprint) {
            return !imprint || entry.page->indexOfImprint(imprint.get()) < 0;
        });
    for (PageEntry &entry : record.insert)
        std::erase(entry.imprints, nullptr);
    if (record.insert.empty() && record.remove.empty())
        return;
    PagesRecord inverse;
    // select keeps its default of false in the inverse, so undo and redo collect nothing for
    // selection.
    inverse.insert = record.remove;
    inverse.remove = record.insert;
    // Copied before the loops below change the pages, so the positions are the old ones.
    for (const PageEntry &entry : record.insert.empty() ? record.remove : record.insert)
        inverse.order[entry.page.get()] = entry.page->imprints();
    if (platform::UndoManager *undo = document.undoManager()) {
        QPointer<RZPDFDocument> target(&document);
        undo->registerUndo(&document, [target, inverse] {
            if (target)
                addRemoveItemsInPages(*target, inverse);
        });
    }

    for (const PageEntry &entry : record.remove) {
        for (const RZPDFImprintPtr &imprint : entry.imprints)
            entry.page->removeImprint(imprint);
        entry.page->pageChanged();
    }
    RZPDFImprintList collected;
    for (const PageEntry &entry : record.insert) {
        if (entry.imprints.empty())
            continue;
        const RZPDFImprintPtr &last = entry.imprints.back();
        const auto order = record.order.find(entry.page.get());
        // The last object decides for the whole entry. A record without an order puts its objects
        // on top as given; the inverse of a plain removal holds the page's old list, and the
        // objects are sorted back into it.
        if (order != record.order.end() && indexIn(order->second, last) >= 0) {
            for (const size_t i : insertionOrder(entry.imprints, order->second)) {
                const RZPDFImprintPtr &imprint = entry.imprints[i];
                const int count = int(entry.page->imprints().size());
                const int at = indexIn(order->second, imprint);
                // Putting A and C back on a page holding [B], with the old list [A, B, C]: A has
                // at 0 and count 1 and goes in at 0; C then has at 2 and count 2 and goes on top.
                entry.page->insertImprint(imprint, at >= 0 && at < count ? at : count);
            }
        } else {
            for (const RZPDFImprintPtr &imprint : entry.imprints) {
                entry.page->insertImprint(imprint, int(entry.page->imprints().size()));
                if (record.select)
                    collected.push_back(imprint);
            }
        }
        prepare(last, document.indexOfPage(entry.page));
        entry.page->pageChanged();
    }
    // Held back until the insertions are done too, so the pages are in their final state when this
    // is heard.
    for (const PageEntry &entry : record.remove)
        rzedits::announceRemoval(document, entry.page, entry.imprints);
    // The page is null because the objects may lie on several pages; the list is empty unless the
    // record asked for selection.
    rzedits::announceSelection(document, nullptr, collected);
}
