#include "sidebars/thumbnails/RZPDFThumbDisplayPages.h"

#include "editing/RZPDFDocDisplayCropping.h"
#include "editing/RZPDFDocDisplayInserting.h"
#include "editing/RZPDFDocDisplayPages.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFDocumentForms.h"
#include "model/RZPDFPage.h"
#include "platform/UndoManager.h"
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
    const auto gapOrSome = [this](ActionState &s) {
        s.enabled = m_view.document() && (m_view.pageSelection().hasGapSelection() || somePageSelected());
    };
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
    return document && m_view.pageSelection().selectsPageInRange(0, document->pageCount());
}

bool RZPDFThumbDisplayPages::passesPermissionGate(QAction *sender, std::function<void()> again)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    if (document->canAssembleDocument())
        return true;
    if (RZPDFDocDisplay *view = m_view.docDisplay())
        view->permissions().showPermissionsDisallowDialog(sender ? sender->text() : QString(), std::move(again));
    return false;
}

// --- The page list ----------------------------------------------------------------------------------

bool RZPDFThumbDisplayPages::setPages(const RZPDFPageList &pages, const std::optional<RZPageSelection> &selection,
                                      const std::vector<RZPDFDocument::EnginePtr> &keep, bool samePages)
{
    RZPDFDocument *document = m_view.document();
    RZPDFDocDisplay *view = m_view.docDisplay();
    if (!document || !view)
        return false;
    platform::UndoManager *undo = document->undoManager();
    const RZPageSelection before = m_view.pageSelection();
    const RZPDFPageList previous = document->pages();
    QPointer<RZPDFThumbDisplay> self(&m_view);
    std::vector<int> indexes;
    if (selection)
        indexes = selection->selectedIndexes();
    // Undo runs a group's entries last to first: this one, registered
    // first, puts the selection back after the list is back.
    if (undo && !samePages) {
        std::function<void(const RZPageSelection &)> restore;
        auto registerRestore = std::make_shared<std::function<void(const RZPageSelection &)>>();
        *registerRestore = [undo, self, registerRestore](const RZPageSelection &wanted) {
            undo->registerUndo(self, [undo, self, registerRestore, wanted] {
                if (!self)
                    return;
                (*registerRestore)(self->pageSelection());
                self->touchInteraction();
                self->setPageSelection(wanted);
            });
        };
        (*registerRestore)(before);
    }
    m_view.touchInteraction();
    bool done = false;
    if (samePages) {
        done = view->pageCommands().setPagesNoUndo(pages, RZPageIndexes(indexes.begin(), indexes.end()));
        if (done) {
            document->updateChangeCount(undo && undo->isUndoing() ? platform::Document::ChangeUndone
                                                                  : platform::Document::ChangeDone);
            if (undo)
                undo->registerUndo(self, [this, self, previous, before] {
                    if (self)
                        setPages(previous, before, {}, true);
                });
        }
    } else {
        RZPDFDocDisplayPages::Info info;
        info.extraDocuments = keep;
        done = view->pageCommands().setPages(pages, RZPageIndexes(indexes.begin(), indexes.end()), info);
    }
    if (!done)
        return false;
    m_view.touchInteraction();
    m_view.setPageSelection(selection ? *selection : RZPageSelection());
    m_view.sizeForDocumentView();
    return true;
}

int RZPDFThumbDisplayPages::insertionIndex() const
{
    const RZPDFDocument *document = m_view.document();
    const int count = document ? document->pageCount() : 0;
    const RZPageSelection &selection = m_view.pageSelection();
    qint64 index = 0;
    if (selection.lastPageSelected() >= 0)
        index = selection.lastPageSelected() + 1;
    else if (selection.hasGapSelection())
        index = selection.gapSelectedAfterPage() + 1;
    return int(std::clamp<qint64>(index, 0, count));
}

void RZPDFThumbDisplayPages::addOutlineEntry(int first, const QString &title,
                                             const std::vector<RZPDFDocDisplayPages::OutlineChild> &children)
{
    if (RZPDFDocDisplay *view = m_view.docDisplay())
        view->pageCommands().addOutlineEntry(title.isNull() ? QStringLiteral("---") : title, first, children);
}

bool RZPDFThumbDisplayPages::insertCopies(const RZPDFPageList &pages, int index, const QString &title,
                                          const QString &titleWithEntries)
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
            page->pdfPage()->saveOutlineItemsPointingToThePageFromOutline(sourceEngine->outlineRoot());
            saved = page->pdfPage()->savedPointingOutlines();
            page->pdfPage()->clearSavedPointingOutlines();
        }
        pointing.push_back(saved);
    }
    RZPDFPageList copies;
    std::vector<RZPDFDocument::EnginePtr> keep;
    if (!RZPDFDocDisplayInserting::copyPages(pages, copies, keep))
        return false;
    for (const RZPDFPagePtr &page : copies)
        RZPDFDocumentForms::renameDuplicatedFieldNamesIn(*document, *page);
    RZPDFPageList list = document->pages();
    index = std::clamp(index, 0, int(list.size()));
    list.insert(list.begin() + index, copies.begin(), copies.end());
    RZPageSelection selection;
    selection.select(index, qint64(copies.size()));
    platform::UndoManager *undo = document->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    const bool done = setPages(list, selection, keep);
    if (done) {
        std::vector<RZPDFDocDisplayPages::OutlineChild> children;
        for (size_t k = 0; k < copies.size(); ++k)
            for (const std::shared_ptr<KWPDFOutline> &entry : pointing[k])
                children.push_back({entry, index + int(k)});
        addOutlineEntry(index, children.empty() || titleWithEntries.isNull() ? title : titleWithEntries, children);
    }
    if (undo)
        undo->endUndoGrouping();
    return done;
}

bool RZPDFThumbDisplayPages::moveSelectedPagesTo(int index)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    const RZPageSelection &selection = m_view.pageSelection();
    const RZPDFPageList moved = selection.arrayWithElementsAtSelectedIndicesIn(document->pages());
    if (moved.empty())
        return false;
    RZPDFPageList list = selection.arrayWithoutElementsAtSelectedIndicesIn(document->pages());
    int at = std::clamp(index, 0, document->pageCount());
    for (int i : selection.selectedIndexes())
        if (i < index)
            --at;
    at = std::clamp(at, 0, int(list.size()));
    list.insert(list.begin() + at, moved.begin(), moved.end());
    RZPageSelection after;
    after.select(at, qint64(moved.size()));
    if (list == document->pages()) {
        m_view.setPageSelection(after);
        return true;
    }
    return setPages(list, after, {}, true);
}

// --- Commands ----------------------------------------------------------------------------------------

void RZPDFThumbDisplayPages::deletePages(QAction *sender)
{
    QPointer<QAction> again(sender);
    if (!passesPermissionGate(sender, [this, again] { deletePages(again); }))
        return;
    RZPDFDocument *document = m_view.document();
    const RZPageSelection &selection = m_view.pageSelection();
    const RZPDFPageList kept = selection.arrayWithoutElementsAtSelectedIndicesIn(document->pages());
    const qint64 first = selection.firstPageSelected();
    const qint64 remaining = qint64(kept.size());
    RZPageSelection after;
    if (first >= 0 && first < remaining)
        after.select(first, 1);
    else if (first > 0)
        after.select(first - 1, 1);
    if (kept.empty() && document->pageCount() > 0) {
        // A document keeps at least its engine side; removing every page
        // leaves an empty list, which the document accepts.
    }
    if (setPages(kept, after))
        if (platform::UndoManager *undo = document->undoManager())
            undo->setActionName(RZLocalizedString(QStringLiteral("LedrinMenuDelete")));
}

void RZPDFThumbDisplayPages::rotateBy(int degrees, QAction *sender)
{
    RZPDFDocDisplay *view = m_view.docDisplay();
    if (!view || !somePageSelected())
        return;
    const RZPageSelection selection = m_view.pageSelection();
    const std::vector<int> indexes = selection.selectedIndexes();
    view->pageCommands().rotatePages(RZPageIndexes(indexes.begin(), indexes.end()), degrees);
    m_view.touchInteraction();
    m_view.setPageSelection(selection);
    m_view.sizeForDocumentView();
    (void)sender;
}

void RZPDFThumbDisplayPages::rotateLeft(QAction *sender)
{
    QPointer<QAction> again(sender);
    if (passesPermissionGate(sender, [this, again] { rotateLeft(again); }))
        rotateBy(90, sender);
}

void RZPDFThumbDisplayPages::rotateRight(QAction *sender)
{
    QPointer<QAction> again(sender);
    if (passesPermissionGate(sender, [this, again] { rotateRight(again); }))
        rotateBy(-90, sender);
}

void RZPDFThumbDisplayPages::insertBlankPage(QAction *sender)
{
    QPointer<QAction> again(sender);
    if (!passesPermissionGate(sender, [this, again] { insertBlankPage(again); }))
        return;
    RZPDFDocument *document = m_view.document();
    const RZPageSelection &selection = m_view.pageSelection();
    QRectF rect = document->defaultPageSizeForCreation();
    int rotation = document->defaultPageRotationWhenNone();
    const qint64 first = selection.firstPageSelected();
    if (!selection.hasGapSelection() && first >= 0 && first < document->pageCount()) {
        const RZPDFPagePtr page = document->pageAtIndex(int(first));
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
    platform::UndoManager *undo = document->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    std::vector<RZPDFDocument::EnginePtr> keep;
    if (blank->pdfPage() && blank->pdfPage()->document())
        keep.push_back(blank->pdfPage()->document());
    if (setPages(list, after, keep))
        addOutlineEntry(index, QString(), {});
    if (undo) {
        undo->endUndoGrouping();
        undo->setActionName(RZLocalizedString(QStringLiteral("Insert Blank Page")));
    }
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
    const int index = insertionIndex();
    const int before = document->pageCount();
    RZPDFDocDisplayInserting &inserting = RZPDFDocDisplayInserting::of(*view);
    inserting.setPagesInsertionIndex(index);
    m_view.setAddingPagesFromFiles(true);
    const bool done = insert();
    m_view.setAddingPagesFromFiles(false);
    inserting.setPagesInsertionIndex(std::nullopt);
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
    return insertWithInserting([view, paths] { return view && RZPDFDocDisplayInserting::of(*view).addDataFromFiles(paths); });
}

bool RZPDFThumbDisplayPages::insertFromMimeData(const QMimeData *mime)
{
    RZPDFDocDisplay *view = m_view.docDisplay();
    return insertWithInserting([view, mime] { return view && RZPDFDocDisplayInserting::of(*view).insertFromMimeData(mime); });
}

void RZPDFThumbDisplayPages::insertImage(QAction *sender)
{
    if (RZPDFDocDisplay *view = m_view.docDisplay())
        RZPDFDocDisplayInserting::of(*view).insertImage(sender, insertionIndex());
}

// --- Context menu ----------------------------------------------------------------------------------------

QMenu *RZPDFThumbDisplayPages::contextMenu()
{
    if (m_menu)
        return m_menu;
    m_menu = new QMenu(&m_view);
    m_menu->setObjectName(QStringLiteral("thumbnailsContextMenu"));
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
        connect(action, &QAction::triggered, this, [this, name, action] {
            if (m_view.respondsTo(name))
                m_view.perform(name, action);
        });
    }
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        for (QAction *action : m_menu->actions()) {
            const QString name = action->data().toString();
            if (name.isEmpty())
                continue;
            platform::ActionState state;
            state.enabled = m_view.respondsTo(name);
            if (state.enabled)
                m_view.validate(name, state);
            action->setEnabled(state.enabled);
        }
    });
    return m_menu;
}

void RZPDFThumbDisplayPages::popUpContextMenu(const QPoint &globalPosition)
{
    contextMenu()->popup(globalPosition);
}
