/*
 * Keeps the view's selections: a list of imprints, a text range and a character rectangle, the
 * last two using -1 for "none". Changes to the imprint list normally go through select(), which
 * stores the list and posts the notification, while selectNoChange() stores it silently. Clicks
 * and rectangles are resolved by passing the editing page's imprints to an RZCollector at the
 * display zoom, and selectItemAt() turns the result into a new selection. Redrawing works from the
 * current list, so code that replaces the list marks it both before and after. The last part locks
 * images according to a preference, which selectAllImprints() relies on.
 */
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayEditor.h"

#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZCollector.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/NotificationCenter.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayInputHandler.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace {

bool contains(const RZPDFImprintList &list, const RZPDFImprint *imprint)
{
    // Compared by address: an equal copy of an imprint is not the same imprint.
    return std::any_of(list.begin(), list.end(), [imprint](const RZPDFImprintPtr &p) { return p.get() == imprint; });
}

// True for the highlighter too, unlike selectsTextOnly() below.
bool usesTextTool(const RZPDFDocDisplay &view)
{
    return view.tool().selects() == RZPDFDocDisplayInputHandler::Selects::Text;
}

// The select-text tool, not the highlighter: Select All and Copy take text.
bool selectsTextOnly(const RZPDFDocDisplay &view)
{
    const RZPDFDocDisplayInputHandler &tool = view.tool();
    return tool.selects() == RZPDFDocDisplayInputHandler::Selects::Text && !tool.highlights();
}

// Share of the page an image must cover to be locked in mode 1.
constexpr float largeImageShare = 0.6f;

bool isImageObject(const RZPDFImprint &imprint)
{
    return imprint.kind() == RZPDFImprint::Kind::Image || imprint.kind() == RZPDFImprint::Kind::ProxyImage;
}

} // namespace

RZPDFDocDisplaySelection::RZPDFDocDisplaySelection(RZPDFDocDisplay &view) : m_view(view) {}

RZPDFDocDisplaySelection::~RZPDFDocDisplaySelection() = default;

RZPDFImprintList RZPDFDocDisplaySelection::editingPageImprints() const
{
    const RZPDFPagePtr page = m_view.editingPage();
    // Returned by value and empty without a page, so callers can loop over it with no null check.
    return page ? page->imprints() : RZPDFImprintList();
}

// --- The object selection ---------------------------------------------------------------------------------------

void RZPDFDocDisplaySelection::selectNoChange(const RZPDFImprintList &imprints)
{
    // For callers that must not set off the change notification; the editor's interactable is left
    // alone too.
    m_selection = imprints;
    hideOverlays();
}

void RZPDFDocDisplaySelection::select(const RZPDFImprintList &imprints)
{
    // Emptying the selection also drops what the editor has selected inside an object.
    if (imprints.empty())
        m_view.editor().clearSelectedInteractable();
    selectNoChange(imprints);
    // Without a document the list is still stored, but nothing is posted.
    if (m_view.document())
        changedSelection();
}

void RZPDFDocDisplaySelection::selectNone()
{
    select({});
}

bool RZPDFDocDisplaySelection::isSelected(const RZPDFImprint *imprint) const
{
    return contains(m_selection, imprint);
}

void RZPDFDocDisplaySelection::changedSelection()
{
    QVariantMap info;
    // The "selection" entry is there only when the document has pages. It can hold an empty list,
    // which is how observers learn that nothing is selected.
    if (m_view.document() && m_view.document()->pageCount() > 0) {
        QVariantList list;
        for (const RZPDFImprintPtr &imprint : m_selection)
            list.append(QVariant::fromValue(imprint));
        info.insert(QStringLiteral("selection"), list);
    }
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplaySelectionChangedNotification, &m_view, info);
    hideOverlays();
}

void RZPDFDocDisplaySelection::selectAllImprints()
{
    // Images locked by preference stay out.
    lockImagesPreferentially();
    // Marks the areas of the old selection while the list still holds it; the call after select()
    // does the same for the new one.
    selectionNeedsDisplay();
    RZPDFImprintList all;
    // Only unlocked imprints on layer 0 are taken, which is why the locking has to run before this
    // loop.
    for (const RZPDFImprintPtr &imprint : editingPageImprints())
        if (!imprint->locked() && imprint->layer() == 0)
            all.push_back(imprint);
    select(all);
    selectionNeedsDisplay();
}

// --- The text selection ----------------------------------------------------------------------------------------------

void RZPDFDocDisplaySelection::selectNoneText()
{
    m_view.editor().clearSelectedInteractable();
    setStackedSelectionHighlight(false);
    // A redraw is asked for only if there was a range to remove; the rectangle below is treated
    // the same way.
    if (!(m_textRange == RZPDFTextRange())) {
        m_textRange = RZPDFTextRange();
        m_view.update();
    }
    if (m_rectCharSelection.page != -1) {
        m_rectCharSelection.page = -1;
        m_view.update();
    }
    hideOverlays();
}

void RZPDFDocDisplaySelection::selectAllText()
{
    RZPDFDocument *document = m_view.document();
    const int count = document ? document->pageCount() : 0;
    if (count <= 0)
        return;
    const RZPDFPagePtr last = document->pageAtIndex(count - 1);
    const RZPDFPage::EnginePage engine = last ? last->pdfPage() : nullptr;
    // The range is inclusive and counted from 0. With three pages and 120 characters on the last
    // it becomes {0, 0, 2, 119}.
    int length = 0;
    if (engine) {
        engine->prepareForSelection();
        length = int(engine->pageString().size());
    }
    // A last page without text leaves the end at -1: no text selection.
    m_textRange = {0, 0, count - 1, length - 1};
    setStackedSelectionHighlight(false);
    // The rectangle has to go, because hasTextSelectionOnCurrentPage() lets it decide ahead of the
    // range.
    m_rectCharSelection.page = -1;
    m_view.update();
}

void RZPDFDocDisplaySelection::selectAll(QAction *)
{
    if (selectsTextOnly(m_view))
        selectAllText();
    else
        selectAllImprints();
}

// --- The selection rectangle ----------------------------------------------------------------------------------------

void RZPDFDocDisplaySelection::setHasSelectionRect(bool on)
{
    // Only taking the rectangle away asks for a redraw here; switching it on does not.
    if (m_hasSelectionRect && !on)
        m_view.update();
    m_hasSelectionRect = on;
}

// Works out what the selection would be and changes nothing itself. The result is empty when the
// document may not be modified.
RZPDFImprintList RZPDFDocDisplaySelection::itemsSelectedBySelectionRect() const
{
    RZPDFDocument *document = m_view.document();
    if (!document || !document->canModify())
        return {};
    RZCollector collector(m_selectionRect, displayZoomFactor(), 0);
    for (const RZPDFImprintPtr &imprint : editingPageImprints())
        imprint->addIfSelected(collector);
    RZPDFImprintList result = collector.objects();
    // Joins the current selection to what the rectangle hits. With {A, B} selected and {B, C} hit,
    // the result is {B, C, A}; with m_doToggle set, B is in both and drops out, which leaves {C,
    // A}.
    for (const RZPDFImprintPtr &selected : m_selection) {
        const auto it = std::find(result.begin(), result.end(), selected);
        if (it != result.end()) {
            if (m_doToggle)
                result.erase(it);
        } else {
            result.push_back(selected);
        }
    }
    return result;
}

// --- Queries ---------------------------------------------------------------------------------------------------------------

bool RZPDFDocDisplaySelection::hasSingleImageSelected() const
{
    if (m_selection.size() != 1)
        return false;
    const RZPDFImprint::Kind kind = m_selection.front()->kind();
    return kind == RZPDFImprint::Kind::Image || kind == RZPDFImprint::Kind::ProxyImage;
}

bool RZPDFDocDisplaySelection::hasSingleImageSelectedOrContainsImages() const
{
    if (hasSingleImageSelected())
        return true;
    // The page's images count only while nothing is selected; any other selection answers no.
    if (!m_selection.empty())
        return false;
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page)
        return false;
    return page->holdsImages();
}

// Stricter than hasSingleImageSelectedOrContainsImages(): that one can be true for a page with
// several images while this returns null.
RZPDFImprintPtr RZPDFDocDisplaySelection::imageToCrop() const
{
    if (hasSingleImageSelected())
        return m_selection.front();
    const RZPDFPagePtr page = m_view.editingPage();
    // A page whose content draws no picture is answered without reading
    // its objects.
    if (hasSelection() || !page || !page->holdsImages())
        return nullptr;
    // Done before the imprints are read, as in lockImagesInPage().
    page->processEmbeddedImages();
    RZPDFImprintPtr found;
    for (const RZPDFImprintPtr &imprint : page->imprints()) {
        const RZPDFImprint::Kind kind = imprint->kind();
        if (kind != RZPDFImprint::Kind::Image && kind != RZPDFImprint::Kind::ProxyImage)
            continue;
        // With a second image the choice would be ambiguous, so none is offered.
        if (found)
            return nullptr;
        found = imprint;
    }
    // Without a selection only a locked image is offered. An unlocked one has to be selected first
    // and is then returned by the first branch.
    return found && found->locked() ? found : nullptr;
}

bool RZPDFDocDisplaySelection::isTextImprint(const RZPDFImprint &imprint)
{
    // Comments and text fields are text objects too.
    const RZPDFImprint::Kind kind = imprint.kind();
    return kind == RZPDFImprint::Kind::Text || kind == RZPDFImprint::Kind::AnnotationFreeText
           || kind == RZPDFImprint::Kind::WidgetText;
}

bool RZPDFDocDisplaySelection::itemIsAnnotation(const RZPDFImprint &imprint)
{
    return imprint.isAnnotation();
}

bool RZPDFDocDisplaySelection::hasSingleTextItemSelected() const
{
    return m_selection.size() == 1 && isTextImprint(*m_selection.front());
}

bool RZPDFDocDisplaySelection::hasSingleStampSelected() const
{
    return m_selection.size() == 1 && m_selection.front()->kind() == RZPDFImprint::Kind::AnnotationStamp;
}

bool RZPDFDocDisplaySelection::hasAtLeastOneTextItemSelected() const
{
    return std::any_of(m_selection.begin(), m_selection.end(),
                       [](const RZPDFImprintPtr &imprint) { return isTextImprint(*imprint); });
}

bool RZPDFDocDisplaySelection::hasCopyableSelection() const
{
    if (m_selection.empty() || selectsTextOnly(m_view))
        return false;
    // Walks the page and not the selection, so a selected imprint that is not on the editing page
    // does not count as copyable.
    for (const RZPDFImprintPtr &imprint : editingPageImprints())
        if (isSelected(imprint.get()) && isCopyable(*imprint))
            return true;
    return false;
}

bool RZPDFDocDisplaySelection::isCopyable(const RZPDFImprint &imprint)
{
    switch (imprint.kind()) {
    case RZPDFImprint::Kind::AnnotationMarkup:
    case RZPDFImprint::Kind::AnnotationCaret:
        return false;
    case RZPDFImprint::Kind::AnnotationStamp: {
        // A stamp that stands for a highlight is copied with the text it marks.
        const auto *annotation = dynamic_cast<const RZPDFAnnotation *>(&imprint);
        const std::shared_ptr<KWPDFAnnotation> engine = annotation ? annotation->pdfAnnotation() : nullptr;
        const QString highlight = QStringLiteral("Highlight");
        // The comparison is exact, upper and lower case included. A stamp without an engine
        // annotation has nothing to compare and is copyable.
        return !(engine && (engine->subject() == highlight || engine->title() == highlight));
    }
    default:
        return true;
    }
}

bool RZPDFDocDisplaySelection::hasTextSelection() const
{
    if (!usesTextTool(m_view))
        return false;
    // An end of -1, as selectAllText() leaves it when the last page has no text, makes this false
    // although the start is set.
    if (m_textRange.startPage != -1 && m_textRange.startChar != -1 && m_textRange.endChar != -1)
        return true;
    // isNull() is true only when width and height are both zero: a rectangle of 40 by 0 still
    // counts as a selection, one of 0 by 0 does not.
    return m_rectCharSelection.page != -1 && !m_rectCharSelection.rect.size().isNull();
}

bool RZPDFDocDisplaySelection::hasTextSelectionOnCurrentPage() const
{
    if (!usesTextTool(m_view))
        return false;
    const qint64 editing = m_view.startingPageInView();
    // The range is asked only when there is no character rectangle; otherwise the rectangle alone
    // decides.
    if (m_rectCharSelection.page == -1)
        return m_textRange.startPage == editing && hasTextSelection();
    return m_rectCharSelection.page == editing && !m_rectCharSelection.rect.size().isNull();
}

QRectF RZPDFDocDisplaySelection::selectionBoundsRectangle() const
{
    // Starts as a null rectangle, which united() ignores, so the origin is not drawn into the
    // result. An empty selection gives back the null rectangle. These bounds depend on the zoom;
    // the precise variant below unites the plain bounds() instead.
    QRectF bounds;
    const float zoom = displayZoomFactor();
    for (const RZPDFImprintPtr &imprint : m_selection)
        bounds = bounds.united(imprint->selectionBoundsWithZoom(zoom));
    return bounds;
}

QRectF RZPDFDocDisplaySelection::selectionBoundsRectanglePrecise() const
{
    QRectF bounds;
    for (const RZPDFImprintPtr &imprint : m_selection)
        bounds = bounds.united(imprint->bounds());
    return bounds;
}

QPointF RZPDFDocDisplaySelection::centerPointOfSelection() const
{
    // Also keeps the division below from dividing by zero.
    if (m_selection.empty())
        return QPointF(0, 0);
    QPointF sum;
    for (const RZPDFImprintPtr &imprint : m_selection)
        sum += imprint->centerPoint();
    // The mean of the centres, not the middle of the bounding box: centres at x 10, 20 and 90 give
    // 40.
    return sum / double(m_selection.size());
}

// Works from m_selection as it is at the moment of the call. Code that changes the selection calls
// it before, to clear the old marks, and after, to draw the new ones.
void RZPDFDocDisplaySelection::selectionNeedsDisplay() const
{
    const float zoom = displayZoomFactor();
    for (const RZPDFImprintPtr &imprint : m_selection)
        m_view.drawing().setNeedsDisplayInPageRect(imprint->selectionBoundsWithZoom(zoom));
}

// Turns two positions, in either order, into a first index and a length. By the arithmetic, kind 1
// stands for the item at the location, which is included, and kind 2 for the gap just after it.
// Kinds other than 1 and 2 have no case of their own.
RZPDFDocDisplaySelection::Range
RZPDFDocDisplaySelection::computeRangeForSelectionRangeStart(const RangePosition &start, const RangePosition &end)
{
    const qint64 a = start.location, ka = start.kind, b = end.location, kb = end.kind;
    qint64 first = 0, last = 0;
    if (ka == 1 && kb == 1) {
        // Both ends are items and both are included: 5 and 2 give first 2, last 5, so {2, 4}.
        first = std::min(a, b);
        last = std::max(a, b);
    } else if (ka == 2 && kb == 2) {
        // Between two gaps the item at the lower location is left out: 5 and 2 give 3 to 5, so {3,
        // 3}. Equal locations give length 0, for example 4 and 4 give {5, 0}. A gap at -1 lies
        // before item 0, and max() keeps the start from going below 0.
        first = std::max<qint64>(0, std::min(a, b) + 1);
        last = std::max(a, b);
    } else if (kb == 2) {
        // The start is an item and the end a gap. Item 2 to gap 5 gives 2 to 5, so {2, 4}; item 5
        // back to gap 2 gives 3 to 5, so {3, 3}.
        first = std::max<qint64>(0, std::min(a, b + 1));
        last = std::max(b, a + ka - 1);
    } else {
        // The mirrored case, from a gap to an item. Gap 2 to item 5 gives 3 to 5, so {3, 3}; gap 5
        // back to item 2 gives 2 to 5, so {2, 4}.
        first = std::max<qint64>(0, std::min(a + 1, b));
        last = std::max(b + kb - 1, a + ka - 2);
    }
    return {first, last - first + 1};
}

// --- Hit testing and click selection ----------------------------------------------------------------------------

float RZPDFDocDisplaySelection::displayZoomFactor() const
{
    // The product of both factors: a zoom of 1.5 at a viewing scale of 2 gives 3. The collectors
    // and the selection bounds need this value, not the zoom alone.
    return m_view.zooming().zoom() * m_view.zooming().viewingScale();
}

RZPDFImprintList RZPDFDocDisplaySelection::hitTest(const QPointF &point, bool removeHidden) const
{
    // A point is tested as a rectangle of zero size, so clicks go through the same addIfSelected()
    // as the selection rectangle.
    RZCollector collector(QRectF(point, QSizeF(0, 0)), displayZoomFactor(), 0);
    for (const RZPDFImprintPtr &imprint : editingPageImprints())
        imprint->addIfSelected(collector);
    RZPDFImprintList hit = collector.objects();
    if (removeHidden)
        hit.erase(std::remove_if(hit.begin(), hit.end(),
                                 [](const RZPDFImprintPtr &imprint) { return imprint->isHiddenForScreen(); }),
                  hit.end());
    return hit;
}

RZPDFImprintPtr RZPDFDocDisplaySelection::topmostImprintAt(const QPointF &point, bool removeHidden) const
{
    const RZPDFImprintList hit = hitTest(point, removeHidden);
    // The last object collected is taken as the topmost.
    return hit.empty() ? nullptr : hit.back();
}

RZPDFImprintList RZPDFDocDisplaySelection::handleTest(const QPointF &point) const
{
    RZCollector collector(point, displayZoomFactor(), 0);
    // Only imprints already selected are asked for their handles.
    for (const RZPDFImprintPtr &imprint : m_selection)
        imprint->addIfControlPointSelected(collector);
    return collector.objects();
}

// Returns true when the imprint under the point is selected afterwards. A handle, a miss, a
// missing right and an imprint toggled off all give false.
bool RZPDFDocDisplaySelection::selectItemAt(const QPointF &point, bool toggle)
{
    m_controlPointItem = nullptr;
    if (hasSelection()) {
        const RZPDFImprintList handles = handleTest(point);
        // Where handles overlap, the last one found wins. The drag state is reset along with it,
        // so nothing is left over from an earlier drag.
        m_controlPointItem = handles.empty() ? nullptr : handles.back();
        m_controlPointDragged = false;
        m_controlPointIndex = -1;
        // A handle keeps the selection, Shift or not: the drag scales it.
        if (m_controlPointItem)
            return false;
    }
    const RZPDFImprintPtr hit = topmostImprintAt(point);
    RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    // Without the right to modify the document, only annotations can be picked, and only if those
    // may be modified. Any other click, a miss included, leaves the selection as it is.
    if (!document->canModify() && !(document->canModifyAnnotations() && hit && itemIsAnnotation(*hit)))
        return false;

    // Toggling needs a selection to work on; with none, the click is handled as a plain one below.
    // A toggling click that misses keeps the selection.
    if (toggle && hasSelection()) {
        if (!hit)
            return false;
        selectionNeedsDisplay();
        // Edited as a copy and handed to select(), so that the change is announced like any other.
        RZPDFImprintList list = m_selection;
        const auto it = std::find(list.begin(), list.end(), hit);
        const bool added = it == list.end();
        if (added)
            list.push_back(hit);
        else
            list.erase(it);
        select(list);
        selectionNeedsDisplay();
        return added;
    }
    selectionNeedsDisplay();
    if (hit) {
        // Clicking a member of a larger selection keeps all of it: with A and B selected, a click
        // on A leaves both.
        if (!isSelected(hit.get()))
            select({hit});
        selectionNeedsDisplay();
        return true;
    }
    selectNone();
    return false;
}

QPointF RZPDFDocDisplaySelection::gridSnap(const QPointF &point)
{
    return gridSnap(point, KWPreferencesManager::sharedManager()->gridlineEvery());
}

QPointF RZPDFDocDisplaySelection::gridSnap(const QPointF &point, float spacing)
{
    // A spacing of zero or less falls back to the default, which also rules out a division by
    // zero.
    const float s = spacing > 0 ? spacing : defaultGridSpacing;
    // Adding half a step before cutting off the fraction rounds a coordinate of zero or more to
    // the nearest grid line. With spacing 10, 14 becomes 19 / 10, cut to 1, so 10; 15 becomes 20 /
    // 10, so 20.
    const auto snap = [s](double c) { return float(std::trunc((float(c) + s / 2) / s)) * s; };
    return QPointF(snap(point.x()), snap(point.y()));
}

// --- Images locked by preference ---------------------------------------------------------------

void RZPDFDocDisplaySelection::lockImagesInPage(const RZPDFPagePtr &page, int mode)
{
    if (!page)
        return;
    page->processEmbeddedImages();
    const QRectF pageBounds = page->bounds();
    const float pageArea = float(pageBounds.width()) * float(pageBounds.height());
    for (const RZPDFImprintPtr &imprint : page->imprints()) {
        if (!imprint || !isImageObject(*imprint))
            continue;
        // Mode 0 unlocks every image and mode 2 locks every one. Mode 1 locks the large ones and
        // leaves the lock of the others as it was. Any other value ends the method without a
        // change.
        switch (mode) {
        case 0:
            imprint->setLocked(false);
            break;
        case 2:
            imprint->setLocked(true);
            break;
        case 1: {
            const QRectF r = imprint->bounds();
            const float area = float(r.width()) * float(r.height());
            // On a page of 600 by 800, an image of 500 by 600 covers 0.625 and is locked; one of
            // 400 by 600 covers 0.5 and is not touched. The first test avoids dividing by the area
            // of an empty page.
            if (pageArea > 0 && area / pageArea > largeImageShare)
                imprint->setLocked(true);
            break;
        }
        default:
            return;
        }
    }
}

void RZPDFDocDisplaySelection::lockImagesPreferentially()
{
    // Runs once per starting page: calls repeated on the same page return here, so locks changed
    // since then are not overwritten.
    if (m_view.startingPageInView() == m_lastPageStartingCache)
        return;
    m_lastPageStartingCache = m_view.startingPageInView();
    lockImagesInPage(m_view.editingPage(), KWPreferencesManager::sharedManager()->lockImages());
}
