#include "editing/RZPDFDocDisplayPages.h"

#include "editing/RZPDFDocDisplayTextEditing.h"
#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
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

RZPDFPagePtr RZPDFDocDisplayPages::snapshotOf(const RZPDFPagePtr &page,
                                              std::vector<RZPDFDocument::EnginePtr> &kept) const
{
    RZPDFDocument *document = m_view.document();
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    const RZPDFPage::EnginePage copy = engine ? engine->copy() : nullptr;
    if (!document || !copy)
        return nullptr;
    // The engine's copy brings the objects as last written; the application's
    // objects are copied instead, as they are now.
    for (const std::shared_ptr<KWPDFImprint> &object : copy->imprints())
        copy->removeImprint(object);
    if (const RZPDFDocument::EnginePtr holder = copy->document()) {
        document->keepExtraDocument(holder);
        kept.push_back(holder);
    }
    const RZPDFPagePtr snapshot = RZPDFPage::pageWith(copy, document);
    if (!snapshot)
        return nullptr;
    for (const RZPDFImprintPtr &imprint : page->imprints()) {
        // Proxies of the content's images come back with the content.
        if (imprint->kind() == RZPDFImprint::Kind::ProxyImage && !imprint->pdfImprint())
            continue;
        const RZPDFImprintPtr object = imprint->copy();
        if (!object || !snapshot->insertImprint(object, int(snapshot->imprints().size())))
            continue;
        // A field keeps its name, which a copy next to the original loses.
        if (object->answersFieldName())
            object->setFieldName(imprint->fieldName());
    }
    return snapshot;
}

bool RZPDFDocDisplayPages::setPages(const RZPDFPageList &pages, const std::optional<RZPageIndexes> &selection,
                                    const Info &info)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    m_view.textEditing().endEditing();
    m_view.resignViews();

    RZPDFPageList previous = document->pages();
    Info undoInfo;
    for (size_t i = 0; i < previous.size(); ++i) {
        if (i < pages.size() && previous[i] == pages[i])
            continue;
        if (const RZPDFPagePtr snapshot = snapshotOf(previous[i], undoInfo.extraDocuments))
            previous[i] = snapshot;
    }
    if (undoInfo.extraDocuments.empty())
        undoInfo = info;
    const RZPageIndexes previousSelection = m_pageSelection;

    if (!document->setPages(pages, {})) {
        KWLog(QStringLiteral("The new page list was refused; the pages stay as they were."));
        return false;
    }
    for (const RZPDFDocument::EnginePtr &extra : info.extraDocuments)
        document->keepExtraDocument(extra);

    if (platform::UndoManager *undo = document->undoManager()) {
        QPointer<RZPDFDocDisplay> view(&m_view);
        undo->registerUndo(&m_view, [this, view, previous, previousSelection, undoInfo] {
            if (view)
                setPages(previous, previousSelection, undoInfo);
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
