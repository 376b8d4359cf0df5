#include "editing/RZPDFDocDisplayPages.h"

#include "editing/RZPDFDocDisplayTextEditing.h"
#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

RZPageIndexes normalized(RZPageIndexes selection)
{
    std::sort(selection.begin(), selection.end());
    selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
    selection.erase(std::remove_if(selection.begin(), selection.end(), [](int i) { return i < 0; }),
                    selection.end());
    return selection;
}

const QString BookmarksShouldRefresh = QStringLiteral("RZPDFBookmarksShouldRefreshNotification");

// Points `entry` at the page at `index`; false when there is none.
bool leadTo(KWPDFOutline &entry, const RZPDFDocument &document, int index)
{
    const RZPDFPagePtr page = document.pageAtIndex(index);
    if (!page || !page->pdfPage())
        return false;
    const std::shared_ptr<KWPDFDestination> destination =
        entry.destination() ? entry.destination() : std::make_shared<KWPDFDestination>();
    destination->setPage(page->pdfPage());
    entry.setDestination(destination);
    return true;
}

struct OutlineRecord {
    std::shared_ptr<KWPDFOutline> entry;
    int first = 0;
    std::vector<RZPDFDocDisplayPages::OutlineChild> children;
};

// The entry leaves with Undo and comes back with Redo, leading to the pages
// at its indices then.
void registerOutlineStep(platform::UndoManager *undo, RZPDFDocDisplay *view,
                         const std::shared_ptr<const OutlineRecord> &record, bool added)
{
    QPointer<RZPDFDocDisplay> alive(view);
    undo->registerUndo(view, [undo, alive, record, added] {
        RZPDFDocument *document = alive ? alive->document() : nullptr;
        const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
        if (!engine)
            return;
        if (added) {
            record->entry->removeFromParent();
        } else {
            leadTo(*record->entry, *document, record->first);
            for (const RZPDFDocDisplayPages::OutlineChild &child : record->children)
                leadTo(*child.entry, *document, child.page);
            engine->outlineRoot()->addChild(record->entry);
        }
        registerOutlineStep(undo, alive, record, !added);
        platform::NotificationCenter::defaultCenter().post(BookmarksShouldRefresh, alive);
    });
}

} // namespace

RZPDFDocDisplayPages::RZPDFDocDisplayPages(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    auto canRotate = [this](platform::ActionState &s) { s.enabled = okToRotate(); };
    addCommands({
        {QStringLiteral("rotateLeft:"), {[this](QAction *sender) { rotateLeft(sender); }, canRotate}},
        {QStringLiteral("rotateRight:"), {[this](QAction *sender) { rotateRight(sender); }, canRotate}},
        {QStringLiteral("flipHorizontal:"), {[this](QAction *sender) { flipHorizontal(sender); }, canRotate}},
        {QStringLiteral("flipVertical:"), {[this](QAction *sender) { flipVertical(sender); }, canRotate}},
    });
}

RZPDFDocDisplayPages::~RZPDFDocDisplayPages() = default;

void RZPDFDocDisplayPages::setPageSelection(const RZPageIndexes &selection)
{
    m_pageSelection = normalized(selection);
}

// --- The page list ---------------------------------------------------------------------------------------

bool RZPDFDocDisplayPages::setPages(const RZPDFPageList &pages, const std::optional<RZPageIndexes> &selection,
                                    const Info &info)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    m_view.textEditing().endEditing();
    m_view.resignViews();

    // Undo puts back the very pages: a page leaving the list keeps its
    // objects in the engine document, so nothing is copied (a copy would
    // bring its own fonts and images into the file, and lose the outline
    // entries and the undo steps that name the page).
    const RZPDFPageList previous = document->pages();
    const RZPageIndexes previousSelection = m_pageSelection;

    if (!document->setPages(pages, {})) {
        KWLog(QStringLiteral("The new page list was refused; the pages stay as they were."));
        return false;
    }
    for (const RZPDFDocument::EnginePtr &extra : info.extraDocuments)
        document->keepExtraDocument(extra);

    if (platform::UndoManager *undo = document->undoManager()) {
        QPointer<RZPDFDocDisplay> view(&m_view);
        undo->registerUndo(&m_view, [this, view, previous, previousSelection, info] {
            if (view)
                setPages(previous, previousSelection, info);
        });
    }
    showNewList(selection);
    return true;
}

bool RZPDFDocDisplayPages::setPagesNoUndo(const RZPDFPageList &pages,
                                          const std::optional<RZPageIndexes> &selection)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    m_view.textEditing().endEditing();
    m_view.resignViews();
    if (!document->setPages(pages, {}))
        return false;
    showNewList(selection);
    return true;
}

std::shared_ptr<KWPDFOutline> RZPDFDocDisplayPages::addOutlineEntry(const QString &title, int first,
                                                                   const std::vector<OutlineChild> &children)
{
    RZPDFDocument *document = m_view.document();
    const RZPDFDocument::EnginePtr engine = document ? document->pdfDocument() : nullptr;
    if (!engine)
        return nullptr;
    auto record = std::make_shared<OutlineRecord>();
    record->entry = KWPDFOutline::outlineWithTitle(title, 0, QColor(), nullptr);
    if (!leadTo(*record->entry, *document, first))
        return nullptr;
    record->first = first;
    std::vector<std::shared_ptr<KWPDFOutline>> entries;
    for (const OutlineChild &child : children) {
        if (!child.entry || !leadTo(*child.entry, *document, child.page))
            continue;
        record->children.push_back(child);
        entries.push_back(child.entry);
    }
    record->entry->setChildren(entries);
    // Entries carried from another document belong to this one now.
    record->entry->setDocument(engine);
    engine->outlineRoot()->addChild(record->entry);
    if (platform::UndoManager *undo = document->undoManager())
        registerOutlineStep(undo, &m_view, record, true);
    platform::NotificationCenter::defaultCenter().post(BookmarksShouldRefresh, &m_view);
    return record->entry;
}

void RZPDFDocDisplayPages::showNewList(const std::optional<RZPageIndexes> &selection)
{
    RZPDFDocument *document = m_view.document();
    if (selection) {
        setPageSelection(*selection);
        m_view.setStartingPageInView(m_pageSelection.empty() ? 0 : m_pageSelection.front());
    } else {
        m_pageSelection.clear();
        m_view.setStartingPageInView(0);
    }
    m_view.selection().setHasSelectionRect(false);
    m_view.newPageDisplayedLeaveUndo();
    if (document)
        document->pageChanged(m_view.editingPage(), nullptr, nullptr, nullptr, false);
    m_view.update();
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayMultiplePagesChangedNotification, &m_view);
}

// --- Rotation --------------------------------------------------------------------------------------------

bool RZPDFDocDisplayPages::okToRotate() const
{
    const RZPDFDocument *document = m_view.document();
    return document && document->pageCount() > 0;
}

void RZPDFDocDisplayPages::rotatePages(const RZPageIndexes &selection, int degrees)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    const RZPageIndexes pages = normalized(selection);
    if (platform::UndoManager *undo = document->undoManager()) {
        QPointer<RZPDFDocDisplay> view(&m_view);
        undo->registerUndo(&m_view, [this, view, pages, degrees] {
            if (view)
                rotatePages(pages, -degrees);
        });
        undo->setActionName(RZLocalizedString(QStringLiteral("LedrinMenuRotate")));
    }
    m_pageSelection = pages;
    for (int index : pages) {
        if (const RZPDFPagePtr page = document->pageAtIndex(index))
            page->rotatePage(degrees);
    }
    m_view.update();
    m_view.computeFramingBoundsRect();
    m_view.newPageDisplayedLeaveUndo(true, false);
    // Pictures made at the old angle are of no use any more.
    m_view.clearZoomedRenderCache();
}

void RZPDFDocDisplayPages::rotateBy(int degrees, QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!okToRotate())
        return;
    if (document->canAssembleDocument()) {
        const int editing = int(std::clamp<qint64>(m_view.startingPageInView(), 0, document->pageCount() - 1));
        rotatePages({editing}, degrees);
        return;
    }
    // Asked again once the owner password unlocked the document.
    QPointer<QAction> again(sender);
    QPointer<RZPDFDocDisplay> view(&m_view);
    const QString title = sender ? sender->text().remove(QLatin1Char('&')) : QString();
    m_view.permissions().showPermissionsDisallowDialog(title, [this, view, again, degrees] {
        if (view)
            rotateBy(degrees, again.data());
    });
}

void RZPDFDocDisplayPages::rotateLeft(QAction *sender)
{
    rotateBy(90, sender);
}

void RZPDFDocDisplayPages::rotateRight(QAction *sender)
{
    rotateBy(-90, sender);
}

void RZPDFDocDisplayPages::flipHorizontal(QAction *)
{
    KWLog(QStringLiteral("flip horiz"));
}

void RZPDFDocDisplayPages::flipVertical(QAction *)
{
    KWLog(QStringLiteral("flip vert"));
}
