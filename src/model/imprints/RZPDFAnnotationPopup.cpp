#include "model/imprints/RZPDFAnnotationPopup.h"

void RZPDFAnnotationPopup::updateNoteRect()
{
    const QRectF own = drawnBounds();
    if (!own.isEmpty()) {
        m_noteRect = own;
        return;
    }
    // A note without a rectangle of its own opens to the right of its parent.
    const std::shared_ptr<RZPDFAnnotation> owner = parent();
    const QRectF beside = owner ? owner->drawnBounds() : QRectF();
    m_noteRect = QRectF(beside.right(), beside.bottom() - 120, 180, 120);
}

void RZPDFAnnotationPopup::setParent(const std::shared_ptr<RZPDFAnnotation> &parent)
{
    m_parent = parent;
    if (parent)
        parent->setPopup(std::static_pointer_cast<RZPDFAnnotationPopup>(shared_from_this()));
}

void RZPDFAnnotationPopup::transformNoteRect(const QTransform &transform)
{
    if (!m_noteRect.isNull())
        m_noteRect = transform.mapRect(m_noteRect);
}
