/*
 * Cuts pages to the selection rectangle, either replacing them in the document or copying them
 * into a new one. A cropped page is made by exporting the rectangle as PDF data, reading that back
 * as an engine document and copying the overlapping objects onto its first page. The replacements
 * gather in a local page list, which goes to the document in a single setPages call. The engine
 * documents behind new pages are handed to the documents that use them, because the pages draw on
 * them.
 */
#include "editing/RZPDFDocDisplayCropping.h"

#include "editing/RZPDFDocDisplayPages.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/DocumentController.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>

#include <algorithm>

RZPDFDocDisplayCropping::RZPDFDocDisplayCropping(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayCropping"));
    addCommands({
        {QStringLiteral("cropPageToSelection:"), {[this](QAction *sender) { cropPageToSelection(sender); }, {}}},
        {QStringLiteral("cropDocumentToSelection:"),
         {[this](QAction *sender) { cropDocumentToSelection(sender); }, {}}},
        {QStringLiteral("newFromSelection:"), {[this](QAction *sender) { newFromSelection(sender); }, {}}},
    });
}

// --- Cropping ---------------------------------------------------------------------------------------

RZPDFPagePtr RZPDFDocDisplayCropping::croppedPage(const RZPDFPagePtr &page, const QRectF &rect,
                                                  std::vector<RZPDFDocument::EnginePtr> &kept)
{
    RZPDFDocument *document = m_view.document();
    // The part of the rectangle off the page is cut away. On a page of 600 by 800 at the origin, a
    // rectangle of 200 by 200 at (500, 700) leaves 100 by 100. An empty result makes the caller
    // keep the old page.
    const QRectF area = rect.intersected(page->bounds());
    if (!document || area.isEmpty())
        return nullptr;
    const QByteArray content = document->exports().PDFdataInRect(area, false, page);
    const RZPDFDocument::EnginePtr holder = content.isEmpty() ? nullptr : KWPDFDocument::initWithData(content);
    if (!holder || holder->pageCount() < 1)
        return nullptr;
    // The new page is built on a page of this engine document, so the document must hold on to it.
    // The kept list carries it to the page-list step as well.
    document->keepExtraDocument(holder);
    kept.push_back(holder);
    const RZPDFPagePtr cropped = RZPDFPage::pageWith(holder->pageAtIndex(0), document);
    if (!cropped)
        return nullptr;
    // Objects keep their place over the content. With the area starting at (100, 50) and the new
    // page at (0, 0), an object at (120, 70) moves by (-100, -50) to (20, 20).
    const QTransform move =
        QTransform::fromTranslate(cropped->bounds().left() - area.left(), cropped->bounds().top() - area.top());
    for (const RZPDFImprintPtr &imprint : page->imprints()) {
        // Pictures of the content came with the content.
        if (imprint->kind() == RZPDFImprint::Kind::ProxyImage || !imprint->drawnBounds().intersects(area))
            continue;
        // The original stays untouched on the old page. An object that reaches only partly into
        // the area is copied whole, not clipped.
        const RZPDFImprintPtr copy = imprint->copy();
        if (!copy)
            continue;
        copy->transform(move);
        // Appending in the order of the old page preserves which object lies over which.
        cropped->insertImprint(copy, int(cropped->imprints().size()));
        // A field keeps its name, so that it stays the same field: the page
        // it stood on, whose name the insertion avoided, leaves for this one.
        if (const auto *field = dynamic_cast<const RZPDFAnnotationWidget *>(imprint.get()))
            if (const auto *widget = dynamic_cast<const RZPDFAnnotationWidget *>(copy.get()))
                if (const auto engine = widget->pdfWidget())
                    engine->setFieldName(field->fieldName());
    }
    return cropped;
}

bool RZPDFDocDisplayCropping::cropPageRangeToSelection(int first, int count, RZPDFPageListEdit::Step step)
{
    RZPDFDocument *document = m_view.document();
    if (!document || !m_view.selection().hasSelectionRect())
        return false;
    const QRectF rect = m_view.selection().selectionRect().normalized();
    // Text editing and the view's other editors are closed before the page list is read, because
    // the pages they work on are about to be replaced.
    RZPDFDocDisplayTextEditing::of(m_view).endEditing();
    m_view.resignViews();
    RZPDFPageList pages = document->pages();
    RZPDFDocDisplayPages::Info info;
    info.step = step;
    bool changed = false;
    // Indexes outside the document are skipped and not shifted: first -1 with count 3 crops pages
    // 0 and 1.
    for (int i = std::max(first, 0); i < first + count && i < int(pages.size()); ++i) {
        if (const RZPDFPagePtr cropped = croppedPage(pages[size_t(i)], rect, info.extraDocuments)) {
            pages[size_t(i)] = cropped;
            changed = true;
        }
    }
    // Nothing was replaced, so no step is recorded.
    if (!changed)
        return false;
    // A changed list holds at least one page, so the upper bound of the clamp is not below zero.
    const int current = int(std::clamp<qint64>(m_view.startingPageInView(), 0, qint64(pages.size()) - 1));
    if (!RZPDFDocDisplayPages::of(m_view).setPages(pages, RZPageIndexes{current}, info))
        return false;
    // The view is laid out again only after the document has accepted the new pages, whose sizes
    // may differ.
    m_view.placePDFPageView();
    m_view.update();
    return true;
}

// Both crop commands pass through here, so the permission check stands in one place.
// cropPageRangeToSelection does not make it, and a direct caller has to.
void RZPDFDocDisplayCropping::crop(bool wholeDocument)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    if (!document->canModify()) {
        m_view.permissions().showPermissionsDisallowDialog(QString());
        return;
    }
    if (wholeDocument)
        cropPageRangeToSelection(0, document->pageCount(), RZPDFPageListEdit::Step::CropDocument);
    else
        cropPageRangeToSelection(int(m_view.startingPageInView()), 1, RZPDFPageListEdit::Step::CropPage);
}

void RZPDFDocDisplayCropping::cropPageToSelection(QAction *)
{
    crop(false);
}

void RZPDFDocDisplayCropping::cropDocumentToSelection(QAction *)
{
    crop(true);
}

// --- New documents ----------------------------------------------------------------------------------

std::unique_ptr<RZPDFDocument> RZPDFDocDisplayCropping::documentOfPages(RZPDFDocument &source,
                                                                        const RZPDFPageList &pages, const QRectF *rect)
{
    // An empty list, a failed copy and a copy without pages all answer null, which openNewDocument
    // accepts and ignores.
    if (pages.empty())
        return nullptr;
    std::unique_ptr<RZPDFDocument> copy = source.exports().documentCopyWithPages(pages, rect);
    if (!copy || copy->pageCount() == 0)
        return nullptr;
    // The copy shares engine objects with the source's documents.
    if (source.pdfDocument())
        copy->keepExtraDocument(source.pdfDocument());
    // Pages that were cropped earlier rest on these extra documents and not on the main one, so
    // the copy needs them too.
    for (const RZPDFDocument::EnginePtr &extra : source.extraDocuments())
        copy->keepExtraDocument(extra);
    return copy;
}

void RZPDFDocDisplayCropping::openNewDocument(std::unique_ptr<RZPDFDocument> document)
{
    if (!document)
        return;
    // Ownership leaves the smart pointer here. The document has to outlive this function, as its
    // windows go on showing it.
    RZPDFDocument *shown = document.release();
    if (platform::DocumentController *controller = platform::DocumentController::sharedDocumentController())
        controller->addDocument(shown);
    shown->makeWindowControllers();
    shown->showWindows();
    shown->updateChangeCount(platform::Document::ChangeDone);
}

void RZPDFDocDisplayCropping::newFromSelection(QAction *)
{
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = m_view.editingPage();
    if (!document || !page)
        return;
    const RZPDFDocDisplaySelection &selection = m_view.selection();
    const QRectF rect = selection.selectionRect().normalized();
    // The rectangle counts only while a rectangle-selecting tool is chosen and it has an area.
    // Otherwise the whole page is copied.
    const bool cut = selection.hasSelectionRect() && m_view.toolPalette().paletteItemSelectsRect() && !rect.isEmpty();
    openNewDocument(documentOfPages(*document, {page}, cut ? &rect : nullptr));
}
