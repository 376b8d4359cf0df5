#include "view/RZPDFDocDisplayChanges.h"
#include "view/RZPDFDocDisplayEditor.h"
#include "view/RZPDFDocDisplayInputHandler.h"

#include "foundation/KWPreferencesManager.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayOpening.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocScrollingView.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayViewingSettings.h"
#include "view/RZPDFPageLayout.h"

#include <QApplication>

#include <algorithm>
#include <QTimer>

namespace {

const QString ReasonKey = QStringLiteral("Reason");
const QString FieldNameRenamed = QStringLiteral("FieldNameRenamed");

std::optional<QRectF> rectForKey(const QVariantMap &userInfo, const QString &key)
{
    const QVariant value = userInfo.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toRectF();
}

} // namespace

RZPDFDocDisplayChanges::RZPDFDocDisplayChanges(RZPDFDocDisplay &view) : QObject(&view), m_view(view) {}

// --- Document changes -------------------------------------------------------------------------

void RZPDFDocDisplayChanges::documentChanged(const QVariantMap &userInfo)
{
    // A field renamed in its properties changes nothing that is shown.
    if (userInfo.value(ReasonKey).toString() == FieldNameRenamed)
        return;
    if (userInfo.isEmpty()) {
        wholeDocumentChanged();
        return;
    }
    const RZPDFPagePtr page = userInfo.value(RZPDFPageKey).value<RZPDFPagePtr>();
    const RZPDFImprintPtr imprint = userInfo.value(RZPDFImprintKey).value<RZPDFImprintPtr>();
    RZPDFDocument *document = m_view.document();
    const bool isEditingPage =
        page && document && document->indexOfPage(page) == m_view.startingPageInView();
    // Another page's change shows only where that page is in sight, unless
    // its frame (size or turn) changed, which may move the pages after it.
    // Redact All changes every page of a long document, most of them far
    // from the view: repainting the pages in sight for each made the edit
    // half as long again in a window.
    const bool frameChanged = !imprint && userInfo.contains(RZPDFImprintRectKey);
    if (isEditingPage)
        editingPageChanged(userInfo, page);
    else if (!page || frameChanged || m_view.isPageInSight(page))
        m_view.update();

    // Typing changes a text object's text but not its frame: its page's
    // search results are found again.
    if (imprint && imprint->kind() == RZPDFImprint::Kind::Text && page) {
        const std::optional<QRectF> rect = rectForKey(userInfo, RZPDFImprintRectKey);
        const std::optional<QRectF> prev = rectForKey(userInfo, RZPDFImprintPrevRectKey);
        if (!rect || !prev || *rect == *prev)
            emit activeResultsNeedRecomputing(page);
    }
}

void RZPDFDocDisplayChanges::wholeDocumentChanged()
{
    RZPDFDocument *document = m_view.document();
    const qint64 count = document ? document->pageCount() : 0;
    if (m_view.m_startingPageInView >= count)
        m_view.m_startingPageInView = std::max<qint64>(0, count - 1);
    if (count >= 2 && m_view.m_startingPageInView == 0 && RZPDFDocDisplayOpening::startsOnSecondPage(document))
        m_view.m_startingPageInView = 1;
    m_view.computeFramingBoundsRect();
    if (!m_duringSave)
        m_view.newPageDisplayedLeaveUndo(true, true);
}

bool RZPDFDocDisplayChanges::pruneSelection(const RZPDFPagePtr &page)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (!selection.hasSelection())
        return false;
    const RZPDFImprintList onPage = page->imprints();
    RZPDFImprintList kept = selection.selection();
    bool dropped = false;
    for (size_t i = kept.size(); i > 0; --i) {
        if (std::find(onPage.begin(), onPage.end(), kept[i - 1]) == onPage.end()) {
            kept.erase(kept.begin() + qsizetype(i - 1));
            dropped = true;
        }
    }
    if (dropped) {
        selection.select(kept);
        selection.selectionNeedsDisplay();
    }
    return dropped;
}

void RZPDFDocDisplayChanges::editingPageChanged(const QVariantMap &userInfo, const RZPDFPagePtr &page)
{
    RZPDFImprintPtr imprint = userInfo.value(RZPDFImprintKey).value<RZPDFImprintPtr>();
    // Selected objects that left the page leave the selection; the page's
    // search results are found again as for any change of its objects.
    if (pruneSelection(page))
        imprint = nullptr;
    if (!imprint) {
        // The page itself changed (size, rotation, content).
        if (!RZPDFPageLayout::roughlyEqual(m_view.computeFramingBoundsRect(), m_view.bounds()))
            m_view.placePDFPageView();
        emit activeResultsNeedRecomputing(page);
        // Its content may look different even where the layout stays.
        m_view.drawing().setNeedsDisplayInPageRect(page->bounds());
        return;
    }
    const std::optional<QRectF> rect = rectForKey(userInfo, RZPDFImprintRectKey);
    const std::optional<QRectF> prev = rectForKey(userInfo, RZPDFImprintPrevRectKey);
    // While text is typed the text view draws itself; only a move or a
    // resize of its object needs the view.
    const QWidget *focus = QApplication::focusWidget();
    if (!prev && focus && focus->window() == m_view.window() && focus->inherits("RZTextView"))
        return;
    const float zoom = m_view.zooming().zoom() * m_view.zooming().viewingScale();
    QRectF dirty;
    if (prev)
        dirty = RZPDFImprint::rectExpandedForSelection(*prev, zoom);
    if (rect)
        dirty = dirty.united(RZPDFImprint::rectExpandedForSelection(*rect, zoom));
    if (!dirty.isNull())
        m_view.drawing().setNeedsDisplayInPageRect(dirty);
}

void RZPDFDocDisplayChanges::documentReordered()
{
    m_view.clampStartingPage();
    m_view.computeFramingBoundsRect();
    m_view.drawing().clearZoomedRenderCache();
    m_view.update();
    if (!m_duringSave) {
        m_view.m_preparedPages.clear();
        m_view.newPageDisplayedLeaveUndo(true, true);
    }
    emit activeResultsNeedRecomputing(nullptr);
}

void RZPDFDocDisplayChanges::documentTextChanged(const QVariantMap &userInfo)
{
    emit activeResultsNeedRecomputing(userInfo.value(RZPDFPageKey).value<RZPDFPagePtr>());
}

// --- Saving and reverting --------------------------------------------------------------------------

void RZPDFDocDisplayChanges::preSaveNotification()
{
    m_duringSave = true;
    // A save whose panel was cancelled never writes and never announces its
    // end; the view must not go on ignoring page changes. A save that
    // writes does so within this turn of the event loop.
    const quint64 generation = ++m_saveGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_saveGeneration)
            m_duringSave = false;
    });
    // Continuous scrolling reopens on the page nearest the centre.
    if (m_view.isInWindow() && m_view.layout().continuous)
        m_view.m_startingPageInView = m_view.pageClosestToCenter();
    m_view.viewingSettings().saveDocumentViewingDefaultsWithWindow(m_view.window());
}

void RZPDFDocDisplayChanges::postSaveNotification()
{
    ++m_saveGeneration;
    m_duringSave = false;
}

void RZPDFDocDisplayChanges::wasSavedOrReverted()
{
    documentReordered();
    m_view.selection().setLastPageStartingCache(-1);
    if (const std::optional<QVariantMap> old = m_view.viewingSettings().oldFormatEntry())
        m_view.m_startingPageInView = old->value(QStringLiteral("startPage")).toLongLong();
    if (m_view.document())
        m_view.resignViews();
    m_view.setStartingPageInView(m_view.startingPageInView());
    if (!m_duringSave)
        m_view.placePDFPageViewNoFocus();
    m_view.prepareForDrawing();
    m_view.update();
}

// --- Preferences ------------------------------------------------------------------------------------

void RZPDFDocDisplayChanges::userDefaultsChanged()
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    const bool facingPageOne = prefs->facingPagesStart() == 0;
    if (facingPageOne != m_view.layout().facingPageOne) {
        m_view.setFacingPageOne(facingPageOne);
        m_view.tool().releasePending();
        if (m_view.isInWindow())
            m_view.resignViews();
        m_view.setFramingForNewSinglePage();
        m_view.newPageDisplayedLeaveUndo(false, true);
    }
    // Real size on screen turned on or off: the pages fit the window again.
    const float scale = RZPDFDocDisplayZooming::readViewingScale();
    if (!(scale == m_view.zooming().viewingScale())) {
        m_view.zooming().setViewingScale(scale);
        const RZPDFDocScrollingView *scrollView = m_view.enclosingScrollView();
        const QRectF frame = scrollView ? QRectF(QPointF(), QSizeF(scrollView->size())) : QRectF();
        const float zoom = m_view.zooming().zoomForFitUsingFrame(frame, false);
        m_view.zooming().zoomsByViewState()[size_t(m_view.layout().viewState)] = zoom;
        m_view.zooming().setZoom(zoom);
    }
    const float every = prefs->gridlineEvery();
    const float grid = every > 0 ? every : 18;
    if (grid != m_view.drawing().lastGridValue()) {
        m_view.drawing().setLastGridValue(grid);
        if (m_view.drawing().viewGrid())
            m_view.update();
    }
}
