/*
 * Connects the view with the document's insertion and deletion of page objects, in two directions.
 * The commands add the view's document, and where needed its editing page, and pass the work on;
 * without a document they do nothing. The two follow methods run the other way: they read an
 * edit's user info and bring the page shown, the selection and the repainting into line with it.
 * They change only the view, never the document's objects on the page.
 */
#include "editing/RZPDFDocDisplayInsertion.h"

#include "editing/RZPDFDocDisplayNotes.h"

#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/imprints/RZPDFImprint.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <algorithm>

namespace {

// A missing key gives an empty list, and values that hold no object are dropped, so callers can
// dereference every entry without a test.
RZPDFImprintList imprintsOf(const QVariantMap &info)
{
    RZPDFImprintList list;
    for (const QVariant &value : info.value(RZPDFEditImprintsKey).toList())
        if (const auto imprint = value.value<RZPDFImprintPtr>())
            list.push_back(imprint);
    return list;
}

} // namespace

RZPDFDocDisplayInsertion::RZPDFDocDisplayInsertion(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayInsertion"));
}

void RZPDFDocDisplayInsertion::addRemoveItems(const Record &record)
{
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintInsertion::addRemoveItems(*document, record);
}

void RZPDFDocDisplayInsertion::addItems(const RZPDFImprintList &imprints)
{
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = m_view.editingPage();
    if (!document || !page)
        return;
    RZPDFImprintInsertion::addItems(*document, page, imprints);
    // A locked tool stays active for the next object; otherwise one insertion ends its use.
    if (!m_view.toolPalette().editingBarLockedTool())
        m_view.toolPalette().setPaletteItemShouldSelect();
}

void RZPDFDocDisplayInsertion::deleteItems(const RZPDFImprintList &imprints)
{
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintInsertion::deleteItems(*document, m_view.editingPage(), imprints);
}

void RZPDFDocDisplayInsertion::addRemoveItemsInPages(const PagesRecord &record, const QString &stepName)
{
    if (RZPDFDocument *document = m_view.document())
        RZPDFImprintInsertion::addRemoveItemsInPages(*document, record, stepName);
}

void RZPDFDocDisplayInsertion::followRemoval(const QVariantMap &info)
{
    const RZPDFImprintList gone = imprintsOf(info);
    RZPDFDocDisplaySelection &selection = m_view.selection();
    // The area of the objects that went is repainted.
    selection.selectionNeedsDisplay();
    // Every removed object is told, selected or not, since this view may have been drawing it
    // either way.
    for (const RZPDFImprintPtr &imprint : gone)
        imprint->noMoreDrawingIn(&m_view);
    RZPDFImprintList kept = selection.selection();
    const size_t before = kept.size();
    // Compares pointers, not contents, so an identical duplicate that is still on the page stays
    // selected.
    std::erase_if(kept, [&gone](const RZPDFImprintPtr &imprint) {
        return std::find(gone.begin(), gone.end(), imprint) != gone.end();
    });
    // The selection is set again only if it lost something. With A, B and C selected and B
    // removed, A and C are selected anew; if only an unselected D went, nothing is touched.
    if (kept.size() != before)
        selection.select(kept);
}

// Handles three cases in order: an edit without a single page, an edit that is not an insertion,
// and an insertion. Only the last one turns the view to another page.
void RZPDFDocDisplayInsertion::followSelection(const QVariantMap &info)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    const RZPDFImprintList imprints = imprintsOf(info);
    const RZPDFPagePtr page = info.value(RZPDFEditPageKey).value<RZPDFPagePtr>();
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (!page) {
        // An edit over several pages: what lies on the page being edited.
        const RZPDFPagePtr editing = m_view.editingPage();
        RZPDFImprintList here;
        std::copy_if(imprints.begin(), imprints.end(), std::back_inserter(here),
                     [&editing](const RZPDFImprintPtr &imprint) { return editing && imprint->page() == editing; });
        selection.select(here);
        selection.selectionNeedsDisplay();
        m_view.update();
        return;
    }
    if (!info.value(RZPDFEditInsertionKey).toBool()) {
        // An edit on another page leaves this view's selection alone.
        if (page == m_view.editingPage()) {
            // The first call covers the objects selected until now, the second the newly selected
            // ones.
            selection.selectionNeedsDisplay();
            selection.select(imprints);
            selection.selectionNeedsDisplay();
        }
        m_view.update();
        return;
    }
    // The index is negative when the page is not in the document, and then there is nothing to
    // turn to.
    const int pageNo = document->indexOfPage(page);
    if (pageNo < 0)
        return;
    m_view.mouse().flipStartingPageInViewTo(pageNo);
    // A note put back open (a redone insertion) opens again.
    if (!imprints.empty())
        RZPDFDocDisplayNotes::of(m_view).prepareForDrawing(page);
    const bool highlighter = m_view.toolPalette().paletteItemHighlightsText();
    if (!imprints.empty()) {
        // The last object decides for the whole list. After a highlight, or while a highlighting
        // tool is active, nothing stays selected.
        if (imprints.back()->kind() == RZPDFImprint::Kind::Highlight || highlighter)
            selection.select({});
        else
            selection.select(imprints);
    } else {
        // An insertion step that names no objects clears the selection and gives the view the
        // focus, except while highlighting.
        selection.select({});
        if (!highlighter && !m_view.hasFocus())
            m_view.setFocus(Qt::OtherFocusReason);
    }
    selection.selectionNeedsDisplay();
}
