#pragma once

#include "model/imprints/RZPDFAnnotation.h"

#include <QRectF>

// The popup of another annotation, its parent. Its engine annotation keeps
// where the parent's note window opens and whether it is open; on the page
// it shows as a small note indicator over the parent's top-right corner
// while the parent has text. Clicking the indicator selects the parent. It
// is never cached as a bitmap: what it shows follows its parent.
class RZPDFAnnotationPopup : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationPopup, AnnotationPopup)
public:
    static constexpr QSizeF indicatorSize{18, 16};

    // The wrapper of the annotation the note belongs to, or null.
    std::shared_ptr<RZPDFAnnotation> parent() const { return m_parent.lock(); }
    // Joins the note to `parent` (none unlinks it), both ways in the
    // engine too. The text of the previous parent goes with the popup to
    // the next one, unless that one has text of its own.
    void setParent(const std::shared_ptr<RZPDFAnnotation> &parent);
    QString savedContents() const { return m_savedContents; }
    // The indicator's rectangle (page space), from the parent.
    QRectF noteRect() const { return m_noteRect; }
    void updateNoteRect();
    // Recomputes the indicator after the parent moved.
    void transformNoteRect(const QTransform &transform);
    // Whether the indicator shows: the parent has text and is no caret.
    bool showsIndicator() const;

    // Bounds, hit test and selection outline are the indicator's.
    QRectF drawnBounds() const override;
    RZBezierPath boundsPath() const override;
    void addIfSelected(RZCollector &collector) override;
    void draw(RZCanvas &canvas) override;
    void transform(const QTransform &transform) override;
    // The engine rectangle is the note window's, kept by the note editor.
    void rerenderInRect(const QRectF &rect) override { Q_UNUSED(rect); }
    bool canBeCachedForScreen() const override { return false; }
    bool isUsedWithGuides() const override { return false; }
    bool canResize() const override { return false; }

private:
    std::weak_ptr<RZPDFAnnotation> m_parent;
    QString m_savedContents;
    QRectF m_noteRect;
};
