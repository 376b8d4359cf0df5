/*
 * Each change of the list is built as a complete new page list and handed to setPages, which
 * installs it, registers the previous list as the inverse and posts the notifications. Inserting,
 * removing and moving come down to index arithmetic that yields the new list and the selections
 * for after the edit and after its undo. Outline entries are registered as a separate inverse once
 * the pages are in, because an entry finds its page by index in the document's current list. Where
 * pages and entries belong to one edit, an RZPDFUndoGroup is opened ahead of both so that they
 * form one step.
 */
#include "model/edits/RZPDFPageListEdit.h"

#include "foundation/KWLogging.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "foundation/RZLocalizedString.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFUndoGroup.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString BookmarksShouldRefresh = QStringLiteral("RZPDFBookmarksShouldRefreshNotification");

// No selection leaves the key out, while an empty selection stores an empty list under it, so a
// receiver can tell the two apart.
QVariantMap selectionInfo(const std::optional<RZPageIndexes> &select)
{
    QVariantMap info;
    if (select) {
        QVariantList indexes;
        for (int index : *select)
            indexes.append(index);
        info.insert(RZPDFEditPageIndexesKey, indexes);
    }
    return info;
}

// Points `entry` at the page at `index`; false when there is none.
bool leadTo(KWPDFOutline &entry, const RZPDFDocument &document, int index)
{
    const RZPDFPagePtr page = document.pageAtIndex(index);
    if (!page || !page->pdfPage())
        return false;
    // A destination the entry already has is kept and given the new page, so whatever else it
    // holds is left as it was.
    const std::shared_ptr<KWPDFDestination> destination =
        entry.destination() ? entry.destination() : std::make_shared<KWPDFDestination>();
    destination->setPage(page->pdfPage());
    entry.setDestination(destination);
    return true;
}

QString stepName(RZPDFPageListEdit::Step step)
{
    using Step = RZPDFPageListEdit::Step;
    switch (step) {
    case Step::Unnamed: return QString();
    case Step::InsertBlankPage: return RZLocalizedString(QStringLiteral("Insert Blank Page"));
    case Step::Delete: return RZLocalizedString(QStringLiteral("LedrinMenuDelete"));
    case Step::Cut: return RZLocalizedString(QStringLiteral("LedrinMenuCut"));
    case Step::Paste: return RZLocalizedString(QStringLiteral("LedrinMenuPaste"));
    case Step::CropPage: return RZLocalizedString(QStringLiteral("Crop Page to Selection"));
    case Step::CropDocument: return RZLocalizedString(QStringLiteral("Crop Document to Selection"));
    }
    return QString();
}

// What undo and redo of an added entry share: the entry, and the page indexes it and its children
// lead to, since redo points them at pages again by index.
struct OutlineRecord {
    std::shared_ptr<KWPDFOutline> entry;
    int first = 0;
    std::vector<RZPDFPageListEdit::OutlineChild> children;
};

// The entry leaves with undo and comes back with redo, leading to the pages
// at its indexes then.
void registerOutlineStep(RZPDFDocument &document, const std::shared_ptr<const OutlineRecord> &record, bool added)
{
    platform::UndoManager *undo = document.undoManager();
    if (!undo)
        return;
    // QPointer turns null when the document is destroyed, so a handler that runs later finds that
    // out instead of using a dead pointer.
    QPointer<RZPDFDocument> alive(&document);
    undo->registerUndo(&document, [alive, record, added] {
        const RZPDFDocument::EnginePtr engine = alive ? alive->pdfDocument() : nullptr;
        if (!engine)
            return;
        if (added) {
            record->entry->removeFromParent();
        } else {
            // The indexes are looked up in the page list as it stands now, so the pages must be
            // back before this runs.
            leadTo(*record->entry, *alive, record->first);
            for (const RZPDFPageListEdit::OutlineChild &child : record->children)
                leadTo(*child.entry, *alive, child.page);
            engine->outlineRoot()->addChild(record->entry);
        }
        // Registering with the flag flipped from inside the handler makes the opposite step, so
        // undo and redo can alternate.
        registerOutlineStep(*alive, record, !added);
        platform::NotificationCenter::defaultCenter().post(BookmarksShouldRefresh, alive);
    });
}

} // namespace

RZPageIndexes RZPDFPageListEdit::normalized(RZPageIndexes indexes)
{
    // std::unique drops just adjacent duplicates, so the sort has to come first: {3, -1, 3, 0}
    // becomes {-1, 0, 3, 3}, then {-1, 0, 3}, then {0, 3}. The binary searches below rely on the
    // ascending order too.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    indexes.erase(std::remove_if(indexes.begin(), indexes.end(), [](int i) { return i < 0; }), indexes.end());
    return indexes;
}

bool RZPDFPageListEdit::setPages(const RZPDFPageList &pages, const std::optional<RZPageIndexes> &select,
                                 const RZPageIndexes &selectOnUndo, const std::vector<EnginePtr> &keep)
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // Posted ahead of the attempt, so receivers may hear it with no change following when the list
    // is refused.
    center.post(RZPDFEditPageListWillChangeNotification, &m_document);
    // A copy, because the document's own list is replaced on the next line and the undo handler
    // needs the old one.
    const RZPDFPageList previous = m_document.pages();
    if (!m_document.setPages(pages, {})) {
        KWLog(QStringLiteral("The new page list was refused; the pages stay as they were."));
        return false;
    }
    for (const EnginePtr &extra : keep)
        m_document.keepExtraDocument(extra);
    if (platform::UndoManager *undo = m_document.undoManager()) {
        QPointer<RZPDFDocument> document(&m_document);
        // The two selections trade places on undo. Removing the last of five pages passes {3} to
        // select and {4} for undo: undo selects {4}, and redo selects {3} again. An absent
        // selection comes back on redo as an empty one.
        const RZPageIndexes selected = select.value_or(RZPageIndexes());
        undo->registerUndo(&m_document, [document, previous, selectOnUndo, selected, keep] {
            if (document)
                RZPDFPageListEdit(*document).setPages(previous, selectOnUndo, selected, keep);
        });
    }
    m_document.somePagesChanged();
    center.post(RZPDFEditPageListChangedNotification, &m_document, selectionInfo(select));
    return true;
}

bool RZPDFPageListEdit::setPages(const RZPDFPageList &pages, const std::optional<RZPageIndexes> &select,
                                 const RZPageIndexes &selectOnUndo, const std::vector<EnginePtr> &keep,
                                 const std::vector<NewEntry> &entries, Step step)
{
    // Opened before the first registration, so the page list and the entries added after it are
    // undone together.
    RZPDFUndoGroup group(m_document, stepName(step));
    if (!setPages(pages, select, selectOnUndo, keep))
        return false;
    for (const NewEntry &entry : entries)
        addOutlineEntry(entry.title, entry.first, entry.children);
    return true;
}

bool RZPDFPageListEdit::insertPagesWithEntry(const RZPDFPageList &pages, int index, const QString &title)
{
    RZPDFUndoGroup group(m_document);
    // Clamped here as well as in insertPages, because the entry must lead to where the pages
    // really went: index 99 in a list of 10 means 10 for both.
    index = std::clamp(index, 0, int(m_document.pages().size()));
    if (!insertPages(pages, index))
        return false;
    addOutlineEntry(title, index);
    return true;
}

bool RZPDFPageListEdit::insertPages(const RZPDFPageList &pages, int index, const RZPageIndexes &selectOnUndo,
                                   const std::vector<EnginePtr> &keep)
{
    if (pages.empty())
        return false;
    RZPDFPageList list = m_document.pages();
    index = std::clamp(index, 0, int(list.size()));
    list.insert(list.begin() + index, pages.begin(), pages.end());
    RZPageIndexes inserted;
    for (int i = 0; i < int(pages.size()); ++i)
        inserted.push_back(index + i);
    return setPages(list, inserted, selectOnUndo, keep);
}

bool RZPDFPageListEdit::removePages(const RZPageIndexes &indexes, Step step)
{
    const RZPageIndexes removed = normalized(indexes);
    const RZPDFPageList &pages = m_document.pages();
    RZPDFPageList kept;
    // The indexes that do name a page; those past the end drop out here, so undo selects pages
    // that exist in the old list.
    RZPageIndexes named;
    for (int i = 0; i < int(pages.size()); ++i) {
        if (std::binary_search(removed.begin(), removed.end(), i))
            named.push_back(i);
        else
            kept.push_back(pages[size_t(i)]);
    }
    if (named.empty())
        return false;
    // Removing {1, 2} from five pages selects 1, now the former page 3; removing {4} selects 3.
    // With no page left the selection is empty.
    const int first = named.front();
    RZPageIndexes after;
    if (first < int(kept.size()))
        after.push_back(first);
    else if (first > 0)
        after.push_back(first - 1);
    return setPages(kept, after, named, {}, {}, step);
}

bool RZPDFPageListEdit::movePages(const RZPageIndexes &indexes, int index, RZPageIndexes *placed)
{
    const RZPageIndexes chosen = normalized(indexes);
    const RZPDFPageList &pages = m_document.pages();
    RZPDFPageList moved, list;
    RZPageIndexes named;
    for (int i = 0; i < int(pages.size()); ++i) {
        if (std::binary_search(chosen.begin(), chosen.end(), i)) {
            moved.push_back(pages[size_t(i)]);
            named.push_back(i);
        } else {
            list.push_back(pages[size_t(i)]);
        }
    }
    if (moved.empty())
        return false;
    // The place counted in the list without the moved pages.
    int at = std::clamp(index, 0, int(pages.size()));
    // Chosen pages ahead of the target leave gaps that close up. Moving {1, 4} before 3 in a list
    // of six: the rest is 0, 2, 3, 5, one chosen page stood before 3, so the place is 2 and the
    // order becomes 0, 2, 1, 4, 3, 5.
    at -= int(std::count_if(named.begin(), named.end(), [index](int i) { return i < index; }));
    at = std::clamp(at, 0, int(list.size()));
    list.insert(list.begin() + at, moved.begin(), moved.end());
    RZPageIndexes after;
    for (int i = 0; i < int(moved.size()); ++i)
        after.push_back(at + i);
    if (placed)
        *placed = after;
    // `placed` is filled before this, so it also holds when the order is unchanged and setPages is
    // not called.
    return list == pages || setPages(list, after, named);
}

std::shared_ptr<KWPDFOutline> RZPDFPageListEdit::addOutlineEntry(const QString &title, int first,
                                                                const std::vector<OutlineChild> &children)
{
    const EnginePtr engine = m_document.pdfDocument();
    if (!engine)
        return nullptr;
    auto record = std::make_shared<OutlineRecord>();
    record->entry = KWPDFOutline::outlineWithTitle(title, 0, QColor(), nullptr);
    // Tested before the outline is touched, so a missing page leaves no entry behind.
    if (!leadTo(*record->entry, m_document, first))
        return nullptr;
    record->first = first;
    std::vector<std::shared_ptr<KWPDFOutline>> entries;
    // A child with no entry or no page is left out of both the entry and the record; the others
    // still go in.
    for (const OutlineChild &child : children) {
        if (!child.entry || !leadTo(*child.entry, m_document, child.page))
            continue;
        record->children.push_back(child);
        entries.push_back(child.entry);
    }
    record->entry->setChildren(entries);
    // Entries carried from another document belong to this one now.
    record->entry->setDocument(engine);
    engine->outlineRoot()->addChild(record->entry);
    registerOutlineStep(m_document, record, true);
    platform::NotificationCenter::defaultCenter().post(BookmarksShouldRefresh, &m_document);
    return record->entry;
}
