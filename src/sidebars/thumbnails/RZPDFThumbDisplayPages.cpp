/*
 * Carries out the thumbnails' commands as edits of the document's page list. The constructor ties
 * each command name to a handler and an enabling test. Delete, rotate and insert-blank-page first
 * pass passesPermissionGate, which on a refusal hands a retry to the permissions dialog. Blank
 * pages and copies are added to a copy of the page list that setPages then installs, while imports
 * from files or mime data run inside insertWithInserting, which finds the new pages by the growth
 * of the page count. The document and the selection are read from the view at the time of a call,
 * not stored here.
 */
#include "sidebars/thumbnails/RZPDFThumbDisplayPages.h"

#include "editing/RZPDFDocDisplayCropping.h"
#include "editing/RZPDFDocDisplayContentImport.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFDocumentForms.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFPageListEdit.h"
#include "model/edits/RZPDFPageRotation.h"
#include "platform/ActionInfo.h"
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <algorithm>

RZPDFThumbDisplayPages::RZPDFThumbDisplayPages(RZPDFThumbDisplay &view) : m_view(view)
{
    using platform::ActionState;
    const auto someSelected = [this](ActionState &s) { s.enabled = somePageSelected(); };
    // A gap between pages is enough for these commands, but it counts only while there is a
    // document.
    const auto gapOrSome = [this](ActionState &s) {
        s.enabled = m_view.document() && (m_view.pageSelection().hasGapSelection() || somePageSelected());
    };
    // Two names can lead to one handler: the context menu sends the Thumbs forms, such as
    // "deleteThumbs:", so both spellings have to stay registered with the same enabling test.
    addCommands({
        {QStringLiteral("delete:"), {[this](QAction *s) { deletePages(s); }, someSelected}},
        {QStringLiteral("deleteThumbs:"), {[this](QAction *s) { deletePages(s); }, someSelected}},
        {QStringLiteral("rotateLeft:"), {[this](QAction *s) { rotateLeft(s); }, someSelected}},
        {QStringLiteral("rotateRight:"), {[this](QAction *s) { rotateRight(s); }, someSelected}},
        {QStringLiteral("rotateThumbsLeft:"), {[this](QAction *s) { rotateLeft(s); }, someSelected}},
        {QStringLiteral("rotateThumbsRight:"), {[this](QAction *s) { rotateRight(s); }, someSelected}},
        {QStringLiteral("insertBlankPage:"), {[this](QAction *s) { insertBlankPage(s); }, gapOrSome}},
        {QStringLiteral("newFromSelection:"), {[this](QAction *s) { newFromSelection(s); }, gapOrSome}},
        {QStringLiteral("newFromThumbsSelection:"), {[this](QAction *s) { newFromSelection(s); }, gapOrSome}},
        {QStringLiteral("insertImage:"),
         {[this](QAction *s) { insertImage(s); }, [this](ActionState &s) { s.enabled = m_view.document(); }}},
    });
}

RZPDFThumbDisplayPages::~RZPDFThumbDisplayPages() = default;

bool RZPDFThumbDisplayPages::somePageSelected() const
{
    const RZPDFDocument *document = m_view.document();
    // The range stops at the page count because the selection knows no document: it starts with 30
    // bytes and may still mark pages past the end. In a document of 5 pages only indexes 0 to 4
    // are asked.
    return document && m_view.pageSelection().selectsPageInRange(0, document->pageCount());
}

// False means the caller must stop at once, even though the command may still happen: the dialog
// holds `again`, which starts the whole command over and so passes through this check a second
// time. Without a document, or without a document view to show the dialog, the command ends here
// silently.
bool RZPDFThumbDisplayPages::passesPermissionGate(QAction *sender, std::function<void()> again)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    if (document->canAssembleDocument())
        return true;
    if (RZPDFDocDisplay *view = m_view.docDisplay())
        view->permissions().showPermissionsDisallowDialog(platform::actionShownTitle(sender), std::move(again));
    return false;
}

// --- The page list ----------------------------------------------------------------------------------

bool RZPDFThumbDisplayPages::setPages(const RZPDFPageList &pages, const std::optional<RZPageSelection> &selection,
                                      const std::vector<RZPDFDocument::EnginePtr> &keep,
                                      const std::vector<RZPDFPageListEdit::NewEntry> &entries,
                                      RZPDFPageListEdit::Step step)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    // An absent selection and an empty one stay distinct: no value goes on as no value, while a
    // selection without pages becomes an empty list.
    std::optional<RZPageIndexes> select;
    if (selection)
        select = selection->selectedIndexes();
    // The selection passed after `select` is the one still showing now, which Undo brings back, so
    // it has to be read before the edit changes it.
    m_view.touchInteraction();
    // The thumbnails follow the edit's announcement (RZPDFThumbDisplay).
    return RZPDFPageListEdit(*document).setPages(pages, select, m_view.pageSelection().selectedIndexes(), keep, entries,
                                                 step);
}

int RZPDFThumbDisplayPages::insertionIndex() const
{
    const RZPDFDocument *document = m_view.document();
    const int count = document ? document->pageCount() : 0;
    const RZPageSelection &selection = m_view.pageSelection();
    // Computed in 64 bits and narrowed only after the clamp. With pages 2 and 4 selected the
    // result is 5; a gap after page -1, the one before the first page, gives 0; a last selected
    // page of 6 in a document of 3 pages gives 7, clamped to 3. The result can therefore be used
    // as an iterator offset into the page list.
    qint64 index = 0;
    if (selection.lastPageSelected() >= 0)
        index = selection.lastPageSelected() + 1;
    else if (selection.hasGapSelection())
        index = selection.gapSelectedAfterPage() + 1;
    return int(std::clamp<qint64>(index, 0, count));
}

RZPDFPageListEdit::NewEntry RZPDFThumbDisplayPages::entryFor(int first, const QString &title,
                                                             const std::vector<RZPDFPageListEdit::OutlineChild> &children)
{
    // Only a null title becomes "---"; an empty title that is not null is kept as it is.
    return {title.isNull() ? QStringLiteral("---") : title, first, children};
}

// Works in three stages: collect the outline entries that point at each source page, copy the
// pages, then build one new list and one new outline entry for setPages. Until setPages runs, the
// document's page list is untouched, so a failed copy leaves it as it was.
bool RZPDFThumbDisplayPages::insertCopies(const RZPDFPageList &pages, int index, const QString &title,
                                          const QString &titleWithEntries, RZPDFPageListEdit::Step step)
{
    RZPDFDocument *document = m_view.document();
    if (!document || pages.empty())
        return false;
    // The outline entries that pointed at each page come along.
    std::vector<std::vector<std::shared_ptr<KWPDFOutline>>> pointing;
    for (const RZPDFPagePtr &page : pages) {
        const RZPDFDocument *source = page->document();
        const RZPDFDocument::EnginePtr sourceEngine = source ? source->pdfDocument() : nullptr;
        std::vector<std::shared_ptr<KWPDFOutline>> saved;
        if (sourceEngine && page->pdfPage()) {
            // The engine page collects its entries in a store of its own. They are taken out and
            // the store is cleared straight away, so that nothing from this call is left on the
            // source page for a later one to find.
            page->pdfPage()->saveOutlineItemsPointingToThePageFromOutline(sourceEngine->outlineRoot());
            saved = page->pdfPage()->savedPointingOutlines();
            page->pdfPage()->clearSavedPointingOutlines();
        }
        // Pushed for a page without entries or without an engine too: `pointing` is read by the
        // index of the copy below, and a skipped page would shift the entries of those after it.
        pointing.push_back(saved);
    }
    RZPDFPageList copies;
    std::vector<RZPDFDocument::EnginePtr> keep;
    if (!RZPDFDocDisplayContentImport::copyPages(pages, copies, keep))
        return false;
    // PDF form fields with the same full name are one field with one value, so copies that kept
    // their names would be tied to the fields already in the document.
    for (const RZPDFPagePtr &page : copies)
        RZPDFDocumentForms::renameDuplicatedFieldNamesIn(*document, *page);
    RZPDFPageList list = document->pages();
    // Callers may pass any index; one outside the list would make the iterator below invalid. The
    // clamped value also serves for the selection and the outline targets, so all three agree.
    index = std::clamp(index, 0, int(list.size()));
    list.insert(list.begin() + index, copies.begin(), copies.end());
    RZPageSelection selection;
    selection.select(index, qint64(copies.size()));
    // Each entry is retargeted to the place of its copy: with two pages inserted at 3, entries of
    // the first point at page 3 and those of the second at page 4.
    std::vector<RZPDFPageListEdit::OutlineChild> children;
    for (size_t k = 0; k < copies.size(); ++k)
        for (const std::shared_ptr<KWPDFOutline> &entry : pointing[k])
            children.push_back({entry, index + int(k)});
    const QString entryTitle = children.empty() || titleWithEntries.isNull() ? title : titleWithEntries;
    return setPages(list, selection, keep, {entryFor(index, entryTitle, children)}, step);
}

bool RZPDFThumbDisplayPages::moveSelectedPagesTo(int index)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    m_view.touchInteraction();
    // Filled by the edit with the indexes the moved pages have afterwards; the old selection would
    // name whatever pages now stand in their former places.
    RZPageIndexes placed;
    if (!RZPDFPageListEdit(*document).movePages(m_view.pageSelection().selectedIndexes(), index, &placed))
        return false;
    // Set here too: a move that changes nothing announces nothing.
    m_view.setPageSelection(RZPageSelection::withIndexes(placed));
    return true;
}

// --- Commands ----------------------------------------------------------------------------------------

void RZPDFThumbDisplayPages::deletePages(QAction *sender)
{
    // The retry can run long after this call, when the action may be gone. The QPointer then reads
    // as null instead of dangling.
    QPointer<QAction> again(sender);
    if (!passesPermissionGate(sender, [this, again] { deletePages(again); }))
        return;
    removeSelectedPages(RZPDFPageListEdit::Step::Delete);
}

void RZPDFThumbDisplayPages::removeSelectedPages(RZPDFPageListEdit::Step step)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    m_view.touchInteraction();
    RZPDFPageListEdit(*document).removePages(m_view.pageSelection().selectedIndexes(), step);
}

// Shared by both directions, after the permission check of the callers. Positive degrees turn
// left, which is the opposite sense of the clockwise angle a PDF page stores.
void RZPDFThumbDisplayPages::rotateBy(int degrees)
{
    RZPDFDocument *document = m_view.document();
    if (!document || !somePageSelected())
        return;
    m_view.touchInteraction();
    RZPDFPageRotation(*document).rotatePages(m_view.pageSelection().selectedIndexes(), degrees);
}

void RZPDFThumbDisplayPages::rotateLeft(QAction *sender)
{
    QPointer<QAction> again(sender);
    if (passesPermissionGate(sender, [this, again] { rotateLeft(again); }))
        rotateBy(90);
}

void RZPDFThumbDisplayPages::rotateRight(QAction *sender)
{
    QPointer<QAction> again(sender);
    if (passesPermissionGate(sender, [this, again] { rotateRight(again); }))
        rotateBy(-90);
}

void RZPDFThumbDisplayPages::insertBlankPage(QAction *sender)
{
    QPointer<QAction> again(sender);
    if (!passesPermissionGate(sender, [this, again] { insertBlankPage(again); }))
        return;
    // Needs no null test, since the gate passes only with a document.
    RZPDFDocument *document = m_view.document();
    // Held by reference on purpose: copying a selection drops its gap, and the test for a gap
    // below would then fail.
    const RZPageSelection &selection = m_view.pageSelection();
    QRectF rect = document->defaultPageSizeForCreation();
    int rotation = document->defaultPageRotationWhenNone();
    const qint64 first = selection.firstPageSelected();
    // The new page takes after the first selected page but goes in after the last: with pages 2
    // and 5 selected it has the size of page 2 and lands at index 6. With a gap, or no selected
    // page inside the document, the document's defaults apply.
    if (!selection.hasGapSelection() && first >= 0 && first < document->pageCount()) {
        const RZPDFPagePtr page = document->pageAtIndex(int(first));
        // Size and angle are taken separately, so the size must be the unrotated one. Bounds
        // already turned would be turned again when the angle is set on the blank page.
        rect = page->boundsWithoutRotation();
        rotation = page->rotationAngle();
    }
    const RZPDFPagePtr blank = RZPDFPage::blankPageWithRect(QRectF(QPointF(0, 0), rect.size()), document);
    if (!blank)
        return;
    if (rotation != 0)
        blank->setRotationAngle(rotation);
    const int index = insertionIndex();
    RZPDFPageList list = document->pages();
    list.insert(list.begin() + index, blank);
    RZPageSelection after;
    after.select(index, 1);
    // The blank page lives in an engine document, which is handed over with the list so that it
    // stays alive as long as the page needs it.
    std::vector<RZPDFDocument::EnginePtr> keep;
    if (blank->pdfPage() && blank->pdfPage()->document())
        keep.push_back(blank->pdfPage()->document());
    setPages(list, after, keep, {entryFor(index, QString(), {})}, RZPDFPageListEdit::Step::InsertBlankPage);
}

std::unique_ptr<RZPDFDocument> RZPDFThumbDisplayPages::copyOfSelectedPages() const
{
    RZPDFDocument *document = m_view.document();
    return document ? RZPDFDocDisplayCropping::documentOfPages(*document, m_view.selectedPages()) : nullptr;
}

void RZPDFThumbDisplayPages::newFromSelection(QAction *)
{
    RZPDFDocDisplayCropping::openNewDocument(copyOfSelectedPages());
}

// Runs `insert` with the import set to put its pages at the insertion index. `insert` must finish
// its page changes before it returns, because the index and the flag are withdrawn and the pages
// counted right after it. The refusal dialog gets no retry here, so the user has to repeat the
// drop or paste.
bool RZPDFThumbDisplayPages::insertWithInserting(const std::function<bool()> &insert)
{
    RZPDFDocument *document = m_view.document();
    RZPDFDocDisplay *view = m_view.docDisplay();
    if (!document || !view)
        return false;
    if (!document->canAssembleDocument()) {
        view->permissions().showPermissionsDisallowDialog(QString());
        return false;
    }
    // Both values are fixed before `insert` runs, since the import changes the page count and may
    // change the selection they derive from.
    const int index = insertionIndex();
    const int before = document->pageCount();
    RZPDFDocDisplayContentImport &inserting = RZPDFDocDisplayContentImport::of(*view);
    inserting.setPagesInsertionIndex(index);
    m_view.setAddingPagesFromFiles(true);
    const bool done = insert();
    m_view.setAddingPagesFromFiles(false);
    inserting.setPagesInsertionIndex(std::nullopt);
    // Growth from 10 to 13 pages with an index of 4 selects pages 4 to 6. Pages that did arrive
    // are selected even when `insert` reports failure, though the result is then false.
    const int added = document->pageCount() - before;
    if (added > 0) {
        RZPageSelection after;
        after.select(index, added);
        m_view.touchInteraction();
        m_view.setPageSelection(after);
    }
    return done && added > 0;
}

bool RZPDFThumbDisplayPages::addDataFromFiles(const QStringList &paths)
{
    RZPDFDocDisplay *view = m_view.docDisplay();
    return insertWithInserting([view, paths] { return view && RZPDFDocDisplayContentImport::of(*view).addDataFromFiles(paths); });
}

bool RZPDFThumbDisplayPages::insertFromMimeData(const QMimeData *mime)
{
    RZPDFDocDisplay *view = m_view.docDisplay();
    return insertWithInserting([view, mime] { return view && RZPDFDocDisplayContentImport::of(*view).insertFromMimeData(mime); });
}

void RZPDFThumbDisplayPages::insertImage(QAction *sender)
{
    if (RZPDFDocDisplay *view = m_view.docDisplay())
        RZPDFDocDisplayContentImport::of(*view).insertImage(sender, insertionIndex());
}

// --- Context menu ----------------------------------------------------------------------------------------

QMenu *RZPDFThumbDisplayPages::contextMenu()
{
    // Built on the first call and reused; the view is its parent and deletes it. Enabled states
    // are therefore not set here but each time the menu is about to show.
    if (m_menu)
        return m_menu;
    m_menu = new QMenu(&m_view);
    m_menu->setObjectName(QStringLiteral("thumbnailsContextMenu"));
    // A pair of nulls stands for a separator. Cut, copy and paste have no handler in this class,
    // which is why the actions go through the view's perform rather than to methods here.
    const std::pair<const char *, const char *> items[] = {
        {"LedrinContextMenuCut", "cutThumbs:"},
        {"LedrinContextMenuCopy", "copyThumbs:"},
        {"LedrinContextMenuPaste", "pasteThumbs:"},
        {"LedrinContextMenuDelete", "deleteThumbs:"},
        {nullptr, nullptr},
        {"LedrinContextMenuNewFromSelection", "newFromThumbsSelection:"},
        {nullptr, nullptr},
        {"LedrinContextMenuInsertImage", "insertImage:"},
        {"LedrinContextMenuInsertBlankPage", "insertBlankPage:"},
        {nullptr, nullptr},
        {"LedrinContextMenuRotateLeft", "rotateThumbsLeft:"},
        {"LedrinContextMenuRotateRight", "rotateThumbsRight:"},
    };
    for (const auto &[title, selector] : items) {
        if (!title) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(RZLocalizedString(QString::fromLatin1(title)));
        const QString name = QString::fromLatin1(selector);
        action->setData(name);
        action->setObjectName(name);
        // Asked again at the click, as the view may have stopped responding to the name since the
        // menu opened.
        connect(action, &QAction::triggered, this, [this, name, action] {
            if (m_view.respondsTo(name))
                m_view.perform(name, action);
        });
    }
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        for (QAction *action : m_menu->actions()) {
            const QString name = action->data().toString();
            // Separators carry no data, so their name is empty and they are left alone.
            if (name.isEmpty())
                continue;
            platform::ActionState state;
            state.enabled = m_view.respondsTo(name);
            // Two steps: responding to the name makes an item enabled, and validate may then turn
            // it off, for instance when no page is selected.
            if (state.enabled)
                m_view.validate(name, state);
            action->setEnabled(state.enabled);
        }
    });
    return m_menu;
}

void RZPDFThumbDisplayPages::popUpContextMenu(const QPoint &globalPosition)
{
    // popup returns at once, without waiting for a choice; the chosen action arrives later through
    // its triggered signal.
    contextMenu()->popup(globalPosition);
}
