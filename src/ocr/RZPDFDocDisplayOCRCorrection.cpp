/*
 * Lets the user retype selected recognised text in a popup placed over it. The query and the
 * command both go through recognisedSelection, so they agree on what counts as recognised text.
 * The command maps the selection's page rectangle to view and then widget coordinates, fills the
 * popup from the page string and returns while it is still open. The replacement comes later, from
 * the completion handler, which passes on only the new text and not the range.
 */
#include "ocr/RZPDFDocDisplayOCRCorrection.h"

#include "editing/RZPDFDocDisplayContentText.h"
#include "kwpdf/KWPDFOCRLayer.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "ocr/RZCorrectOCRTextViewController.h"
#include "platform/ActionInfo.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplayTextSelection.h"

#include <QAction>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {

using TextSelection = RZPDFDocDisplayTextSelection;

// The selected characters of the editing page when they are recognised text.
TextSelection::CharRange recognisedSelection(RZPDFDocDisplay &view, RZPDFPagePtr *pageOut = nullptr)
{
    if (!view.selection().textRange().isSet())
        return {};
    const RZPDFPagePtr page = view.editingPage();
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return {};
    const TextSelection::CharRange range = TextSelection::of(view).selectedCharRangeInPage(page->pageIndex());
    if (!range.found())
        return {};
    engine->prepareForSelection();
    if (!KWPDFOCRLayer::isOCRTextInRange(*engine, range.location, range.length))
        return {};
    // Written only on success, so a caller must check found() on the result before using the page.
    if (pageOut)
        *pageOut = page;
    return range;
}

} // namespace

RZPDFDocDisplayOCRCorrection::RZPDFDocDisplayOCRCorrection(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayOCRCorrection"));
    addCommand(QStringLiteral("doCorrectOCRText:"), {[this](QAction *) { doCorrectOCRText(); }, {}});
}

int RZPDFDocDisplayOCRCorrection::popoverWidth(double scale, double selectionWidth)
{
    // At scale 1.5 a selection 80 wide gives 120 and is raised to 150, while one 200 wide gives
    // 300.
    return std::max(150, int(std::lround(scale * selectionWidth)));
}

bool RZPDFDocDisplayOCRCorrection::selectionIsOCRText() const
{
    return recognisedSelection(m_view).found();
}

bool RZPDFDocDisplayOCRCorrection::doCorrectOCRText()
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return false;
    // Tested before the selection, so the dialog shows even when nothing suitable is selected.
    if (!document->canModify()) {
        m_view.permissions().showPermissionsDisallowDialog(QString());
        return false;
    }
    RZPDFPagePtr page;
    const TextSelection::CharRange range = recognisedSelection(m_view, &page);
    if (!range.found())
        return false;
    // The page is set here because the range was found; a rectangle without width or height is not
    // valid and ends the command.
    const QRectF onPage = TextSelection::of(m_view).boundsForCharRange(range, page->pageIndex());
    if (!onPage.isValid())
        return false;
    const int index = page->pageIndex();
    const QRectF inView = RZPDFViewGeometry::pageToView(onPage, m_view.viewRectForPageNo(index));
    const QRect inWidget = m_view.geometry().viewToWidget(inView).toAlignedRect();

    // One popup at a time: a former one answers first.
    if (m_popover)
        m_popover->close();
    auto *popover = new RZCorrectOCRTextViewController(&m_view);
    // Closing deletes the popup, so it is held through QPointers, which become null by themselves.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    m_popover = popover;
    popover->setWidthConstraint(popoverWidth(m_view.zooming().currentViewingScale(), onPage.width()));
    popover->correctTextField()->setText(page->pdfPage()->pageString().mid(range.location, range.length));
    const QPointer<RZPDFDocDisplayOCRCorrection> self(this);
    const QPointer<RZCorrectOCRTextViewController> shown(popover);
    popover->setCompletionHandler([self, shown](bool apply, const QString &text) {
        if (self && apply)
            RZPDFDocDisplayContentText::of(self->m_view).correctText(RZPDFDocDisplayContentText::Kind::Replace, text);
        if (shown)
            shown->close();
        // A former popup that answers late must not clear the pointer to its successor.
        if (self && self->m_popover == shown)
            self->m_popover = nullptr;
    });
    popover->showRelativeTo(inWidget, &m_view);
    // True means the popup was opened, not that any text changed.
    return true;
}
