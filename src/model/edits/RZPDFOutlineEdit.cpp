/*
 * Edits the document's outline tree and its page bookmarks by moving live entries in and out of
 * their parents. An edit notes the positions or title it replaces and registers a call that brings
 * them back. insertEntries and removeEntries are each other's inverse, as are placeBookmark and
 * removeBookmark; placeEntries and renameEntry are their own. The steps hold the entries
 * themselves, so what comes back is the same object that other steps refer to.
 */
#include "model/edits/RZPDFOutlineEdit.h"

#include "model/edits/RZPDFEditInverse.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFUndoGroup.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QVariantList>

#include <algorithm>

using ledrin::registerEditInverse;

RZPDFOutlineEdit::OutlinePtr RZPDFOutlineEdit::root() const
{
    const auto pdf = m_document.pdfDocument();
    return pdf ? pdf->outlineRoot() : nullptr;
}

// Walks up the parents to the root, which counts as inside itself. A removed entry answers false,
// because its chain ends before the root.
bool RZPDFOutlineEdit::inOutline(const OutlinePtr &entry) const
{
    const OutlinePtr top = root();
    OutlinePtr at = entry;
    // Bounded: a damaged tree never loops for ever.
    for (int depth = 0; at && top && depth < 10000; ++depth) {
        if (at == top)
            return true;
        at = at->parent();
    }
    return false;
}

void RZPDFOutlineEdit::registerInverse(std::function<void(RZPDFOutlineEdit &)> inverse, const QString &actionName)
{
    if (!registerEditInverse<RZPDFOutlineEdit>(m_document, std::move(inverse)))
        return;
    platform::UndoManager *undo = m_document.undoManager();
    // During undo and redo the name stays: undoing an insertion runs removeEntries, whose own name
    // would otherwise replace Add TOC Entry.
    if (!actionName.isEmpty() && !undo->isUndoing() && !undo->isRedoing())
        undo->setActionName(RZLocalizedString(actionName));
}

void RZPDFOutlineEdit::announce(const Entries &select, bool restored)
{
    QVariantList entries;
    for (const OutlinePtr &e : select)
        entries << QVariant::fromValue(e);
    platform::NotificationCenter::defaultCenter().post(RZPDFEditOutlineChangedNotification, &m_document,
                                                      {{RZPDFEditOutlineEntriesKey, entries},
                                                       {RZPDFEditRestoredKey, restored}});
}

// positions[k] is the index for entries[k], counted with the entries before it already in place; a
// missing one is 0, and one past the end is clamped. Null entries and those that still have a
// parent are passed over. A null `parent` means the root.
void RZPDFOutlineEdit::insertEntries(const Entries &entries, const OutlinePtr &parent, const std::vector<int> &positions)
{
    const OutlinePtr top = root();
    const OutlinePtr into = parent ? parent : top;
    if (!top || !into || entries.empty() || !inOutline(into))
        return;
    Entries inserted;
    for (size_t k = 0; k < entries.size(); ++k) {
        const OutlinePtr &e = entries[k];
        if (!e || e->parent())
            continue;
        const int position = k < positions.size() ? positions[k] : 0;
        into->insertChild(e, std::clamp(position, 0, into->childCount()));
        inserted.push_back(e);
    }
    if (inserted.empty())
        return;
    registerInverse([inserted](RZPDFOutlineEdit &edit) { edit.removeEntries(inserted); },
                    QStringLiteral("Add TOC Entry"));
    const platform::UndoManager *undo = m_document.undoManager();
    announce(inserted, undo && (undo->isUndoing() || undo->isRedoing()));
}

void RZPDFOutlineEdit::insertNewEntry(const OutlinePtr &entry, int pageNo)
{
    const OutlinePtr top = root();
    if (!top || !entry)
        return;
    int at = top->childCount();
    // The entry goes before the first top-level one that points to a later page, else to the end.
    // With entries on pages 0, 2 and 5, pageNo 2 gives index 2, behind the one on the same page.
    // Entries without a page destination are passed over.
    for (int i = 0; i < top->childCount(); ++i) {
        const auto dest = top->childAtIndex(i)->destination();
        const auto page = dest && dest->type() == KWPDFDestination::PageType ? dest->page() : nullptr;
        if (page && page->pageIndex() > pageNo) {
            at = i;
            break;
        }
    }
    insertEntries({entry}, top, {at});
}

void RZPDFOutlineEdit::removeEntries(const Entries &entries)
{
    const OutlinePtr top = root();
    if (!top || entries.empty() || !entries.front())
        return;
    // One parent is noted for the whole list, so the entries are to be siblings, in ascending
    // order. Removing B and D from A, B, C, D notes 1 and 3; undo puts B at 1, then D at 3, and
    // the old row is back.
    const OutlinePtr parent = entries.front()->parent();
    std::vector<int> positions;
    Entries removed;
    for (const OutlinePtr &e : entries) {
        if (!e || !e->parent() || !inOutline(e))
            continue;
        positions.push_back(e->parent()->indexOfChild(e));
        removed.push_back(e);
    }
    // Later siblings first, so the noted positions stay right.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        (*it)->removeFromParent();
    if (removed.empty())
        return;
    registerInverse([removed, parent, positions](RZPDFOutlineEdit &edit) { edit.insertEntries(removed, parent, positions); },
                    QStringLiteral("Remove TOC Entry"));
    announce({}, false);
}

void RZPDFOutlineEdit::placeEntries(const std::vector<Place> &places, const QString &actionName)
{
    std::vector<Place> given;
    for (const Place &p : places)
        if (p.entry && p.parent && inOutline(p.entry) && inOutline(p.parent))
            given.push_back(p);
    if (given.empty())
        return;
    // Noted before anything moves, as a removal would shift the indexes of later siblings.
    std::vector<Place> before;
    for (const Place &p : given)
        before.push_back({p.entry, p.entry->parent(), p.entry->parent() ? p.entry->parent()->indexOfChild(p.entry) : 0});
    // All entries leave before the first goes in, so the indexes count in the finished rows,
    // filled from the lowest up. In A, B, C, D with D to 0 and A to 3, B and C remain; D goes in
    // front and A lands at 3.
    for (const Place &p : given)
        p.entry->removeFromParent();
    std::vector<Place> order = given;
    std::stable_sort(order.begin(), order.end(), [](const Place &a, const Place &b) { return a.index < b.index; });
    for (const Place &p : order)
        p.parent->insertChild(p.entry, std::clamp(p.index, 0, p.parent->childCount()));
    // The way back, lowest index first in each parent.
    std::stable_sort(before.begin(), before.end(), [](const Place &a, const Place &b) { return a.index < b.index; });
    registerInverse([before, actionName](RZPDFOutlineEdit &edit) { edit.placeEntries(before, actionName); }, {});
    // Set during undo and redo too, because the same name fits both directions.
    if (platform::UndoManager *undo = m_document.undoManager())
        undo->setActionName(RZLocalizedString(actionName));
    Entries moved;
    for (const Place &p : given)
        moved.push_back(p.entry);
    announce(moved, false);
}

void RZPDFOutlineEdit::renameEntry(const OutlinePtr &entry, const QString &title)
{
    // An unchanged title registers no step.
    if (!entry || title == entry->title() || !inOutline(entry))
        return;
    const QString old = entry->title();
    entry->setTitle(title);
    registerInverse([entry, old](RZPDFOutlineEdit &edit) { edit.renameEntry(entry, old); }, {});
    if (platform::UndoManager *undo = m_document.undoManager())
        undo->setActionName(RZLocalizedString(QStringLiteral("Edit TOC Entry")));
}

RZPDFOutlineEdit::OutlinePtr RZPDFOutlineEdit::bookmarkOf(const std::shared_ptr<KWPDFPage> &page) const
{
    const auto pdf = m_document.pdfDocument();
    const OutlinePtr bookmarks = pdf && page ? pdf->bookmarksOutlineRoot() : nullptr;
    return bookmarks ? bookmarks->childWithDestinationToPage(page) : nullptr;
}

RZPDFOutlineEdit::OutlinePtr RZPDFOutlineEdit::addBookmark(const std::shared_ptr<KWPDFPage> &page, const QString &title)
{
    const auto pdf = m_document.pdfDocument();
    // A page gets one bookmark: a second request answers null, as does a page of another document
    // or one with a negative index.
    if (!pdf || !page || page->document() != pdf || page->pageIndex() < 0 || bookmarkOf(page))
        return nullptr;
    auto dest = std::make_shared<KWPDFDestination>();
    dest->setPage(page);
    dest->setBounds(page->bounds());
    // A null title asks for the default, such as Page 3 for index 2 in English; an empty title
    // that is not null is kept.
    const QString name = title.isNull()
                             ? QStringLiteral("%1 %2").arg(RZLocalizedString(QStringLiteral("Page"))).arg(page->pageIndex() + 1)
                             : title;
    const OutlinePtr bookmark = KWPDFOutline::bookmarkWithTitle(name, dest);
    bookmark->setDocument(pdf);
    const OutlinePtr bookmarks = pdf->bookmarksOutlineRoot();
    int at = bookmarks ? bookmarks->childCount() : 0;
    // Keeps page order: for page index 3 among bookmarks on 0, 2 and 5 the position is 2.
    for (int i = 0; i < at; ++i) {
        const auto other = bookmarks->childAtIndex(i)->destination();
        const auto otherPage = other ? other->page() : nullptr;
        if (otherPage && otherPage->pageIndex() >= page->pageIndex()) {
            at = i;
            break;
        }
    }
    placeBookmark(bookmark, at);
    return bookmark;
}

void RZPDFOutlineEdit::placeBookmark(const OutlinePtr &bookmark, int at)
{
    const auto pdf = m_document.pdfDocument();
    if (!pdf || !bookmark || bookmark->parent())
        return;
    OutlinePtr bookmarks = pdf->bookmarksOutlineRoot();
    if (!bookmarks)
        bookmarks = pdf->createBookmarksTopLevel();
    if (!bookmarks)
        return;
    bookmarks->insertChild(bookmark, std::clamp(at, 0, bookmarks->childCount()));
    registerInverse([bookmark](RZPDFOutlineEdit &edit) { edit.removeBookmark(bookmark); }, QStringLiteral("Add Bookmark"));
    announce({bookmark}, false);
}

void RZPDFOutlineEdit::removeBookmark(const OutlinePtr &bookmark)
{
    const auto pdf = m_document.pdfDocument();
    const OutlinePtr bookmarks = pdf ? pdf->bookmarksOutlineRoot() : nullptr;
    if (!bookmarks || !bookmark || !bookmark->isBookmark() || bookmark->isBookmarksRoot()
        || bookmark->parent() != bookmarks)
        return;
    const int at = bookmarks->indexOfChild(bookmark);
    bookmarks->removeChild(bookmark);
    // An emptied root is not kept: it leaves the tree and the document's reference to it is
    // cleared. placeBookmark makes a new one when a bookmark comes back.
    if (bookmarks->childCount() == 0) {
        bookmarks->removeFromParent();
        pdf->setBookmarksOutlineRoot(nullptr);
    }
    // The very bookmark comes back, so that undoing further finds it.
    registerInverse([bookmark, at](RZPDFOutlineEdit &edit) { edit.placeBookmark(bookmark, at); },
                    QStringLiteral("Remove TOC Entry"));
    announce({}, false);
}

void RZPDFOutlineEdit::removeBookmarks(const Entries &bookmarks)
{
    RZPDFUndoGroup step(m_document, RZLocalizedString(QStringLiteral("Remove TOC Entry")));
    // Each removal notes the index of that moment, so the inverses have to run last first.
    // Removing the first two, B and then C, notes 0 both times; C back at 0 and then B at 0
    // restores the order.
    for (const OutlinePtr &bookmark : bookmarks)
        removeBookmark(bookmark);
}
