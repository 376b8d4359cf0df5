#pragma once

#include "model/imprints/RZPDFAnnotation.h"

#include <QRectF>

// The note window of another annotation. It is never cached as a bitmap:
// what it shows follows its parent.
class RZPDFAnnotationPopup : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationPopup, AnnotationPopup)
public:
    // The wrapper of the annotation the note belongs to, or null.
    std::shared_ptr<RZPDFAnnotation> parent() const { return m_parent.lock(); }
    // Joins the note to `parent`, which then holds it as its popup.
    void setParent(const std::shared_ptr<RZPDFAnnotation> &parent);
    // Where the note window opens: the popup's own rectangle, or beside its
    // parent when it has none.
    QRectF noteRect() const { return m_noteRect; }
    void updateNoteRect();
    // Moves the note window with its parent.
    void transformNoteRect(const QTransform &transform);
    bool canBeCachedForScreen() const override { return false; }

private:
    std::weak_ptr<RZPDFAnnotation> m_parent;
    QRectF m_noteRect;
};
