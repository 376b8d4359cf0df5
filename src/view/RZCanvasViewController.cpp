/*
 * Puts one scroll view edge to edge into the canvas and passes on the document it is given,
 * looking the view up among its direct children by tag.
 */
#include "view/RZCanvasViewController.h"

#include "widgets/RZView.h"
#include "model/RZPDFDocument.h"
#include "view/RZPDFDocScrollingView.h"

#include <QVBoxLayout>

RZCanvasViewController::RZCanvasViewController(QWidget *parent) : RZViewController(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new RZPDFDocScrollingView(this));
}

RZPDFDocScrollingView *RZCanvasViewController::docScrollingView()
{
    // The guarded pointer turns null when the view is destroyed, so the next call searches again.
    if (!m_docScrollingView) {
        for (auto *child : findChildren<RZPDFDocScrollingView *>(Qt::FindDirectChildrenOnly)) {
            if (rzview::tag(child) == RZPDFDocScrollingView::viewTag) {
                m_docScrollingView = child;
                break;
            }
        }
    }
    return m_docScrollingView;
}

void RZCanvasViewController::setRepresentedObject(platform::Document *document)
{
    RZViewController::setRepresentedObject(document);
    // A document of another type casts to null, and the scroll view is then given null.
    if (RZPDFDocScrollingView *scrollView = docScrollingView())
        scrollView->setDocument(qobject_cast<RZPDFDocument *>(document));
}
