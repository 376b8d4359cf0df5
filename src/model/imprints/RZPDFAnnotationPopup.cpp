/*
 * Ties a small note indicator to a parent annotation. setParent links wrappers and engine objects
 * in both directions, carries the text along and finally has updateNoteRect place the indicator.
 * That rectangle is worked out from the parent alone, which is why both transform methods ignore
 * their matrix and recompute it. Drawing, bounds, outline and hit test all ask showsIndicator
 * first, so they agree on whether there is anything on the page. The parent is held weakly and has
 * to be locked and checked at each use.
 */
#include "model/imprints/RZPDFAnnotationPopup.h"

#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationPopup.h"
#include "model/imprints/RZCollector.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The nearest whole point of a single-precision sum, halves away from zero.
double nearest(double value)
{
    return std::round(float(value));
}

} // namespace

void RZPDFAnnotationPopup::updateNoteRect()
{
    const std::shared_ptr<RZPDFAnnotation> owner = parent();
    if (!owner) {
        m_noteRect = QRectF();
        return;
    }
    // Normalized so that left and top are the smaller coordinates; with y running up, top() is
    // then the lower edge on the page.
    const QRectF b = owner->boundsWithRotation(nullptr).normalized();
    const auto &points = owner->controlPoints();
    // A line running down to the right (or back up to the left) has its
    // end at the lower right: the indicator goes there.
    bool slopesDown = false;
    if (points.size() == 2) {
        const QPointF p0 = points[0], p1 = points[1];
        // A line from (10,50) to (60,20) qualifies, and so does the same line drawn backwards. The
        // comparisons are strict, so level and upright lines keep the indicator at the top.
        slopesDown = (p1.x() > p0.x() && p0.y() > p1.y()) || (p0.x() > p1.x() && p1.y() > p0.y());
    }
    // A parent at (100,200) sized 50 x 30 gives x = 145.5, rounded to 146, and y = 226, or 188 for
    // a line sloping down.
    const double x = nearest(b.left() + b.width() - 4.5);
    const double y = slopesDown ? nearest(b.top() - 12) : nearest(b.top() + b.height() - 4);
    m_noteRect = QRectF(QPointF(x, y), indicatorSize);
}

bool RZPDFAnnotationPopup::showsIndicator() const
{
    // The text is read from the parent's engine annotation at each call, so emptying it hides the
    // indicator without any update of the rectangle.
    const std::shared_ptr<RZPDFAnnotation> owner = parent();
    const auto engine = owner ? owner->pdfAnnotation() : nullptr;
    return engine && !engine->contents().isEmpty() && engine->annotationType() != KWPDFAnnotation::Caret
        && !m_noteRect.isEmpty();
}

QRectF RZPDFAnnotationPopup::drawnBounds() const
{
    return showsIndicator() ? m_noteRect : QRectF();
}

RZBezierPath RZPDFAnnotationPopup::boundsPath() const
{
    return showsIndicator() ? RZBezierPath::bezierPathWithRect(m_noteRect) : RZBezierPath();
}

void RZPDFAnnotationPopup::addIfSelected(RZCollector &collector)
{
    const std::shared_ptr<RZPDFAnnotation> owner = parent();
    if (!owner || !showsIndicator())
        return;
    const QRectF area = collector.argRect();
    // An area without width or height is taken as a click at its corner, since an empty rectangle
    // intersects nothing.
    const bool hit = area.isEmpty() ? m_noteRect.contains(area.topLeft()) : area.intersects(m_noteRect);
    if (!hit)
        return;
    // The indicator stands for its parent: the parent is what gets selected.
    const auto &objects = collector.objects();
    // The parent may already have been collected, and it must not be listed twice.
    if (std::none_of(objects.begin(), objects.end(), [&](const auto &o) { return o == owner; }))
        collector.addObject(owner);
}

void RZPDFAnnotationPopup::draw(RZCanvas &canvas)
{
    // The indicator is a screen aid and is left out of output to other targets.
    if (!showsIndicator() || !canvas.isDrawingToScreen())
        return;
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    // A folded yellow sheet with three lines of text.
    const QRectF r = m_noteRect.adjusted(1, 1, -1, -1);
    painter.setPen(QPen(QColor(120, 100, 0), 0.8));
    painter.setBrush(QColor(255, 236, 120));
    painter.drawRoundedRect(r, 2, 2);
    painter.setPen(QPen(QColor(90, 80, 30), 0.8));
    // The lines sit at the quarters of the sheet: the 16-point indicator less its margins is 14
    // high, so they fall 3.5, 7 and 10.5 from its top().
    for (int i = 1; i <= 3; ++i) {
        const double y = r.top() + r.height() * i / 4.0;
        painter.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
    }
    painter.restore();
}

// The old parent is released before the new one is joined, and its text is read before the engine
// link is cut. Passing the current parent again skips the release and only restores links that
// differ.
void RZPDFAnnotationPopup::setParent(const std::shared_ptr<RZPDFAnnotation> &newParent)
{
    const auto self = std::static_pointer_cast<RZPDFAnnotationPopup>(shared_from_this());
    const auto enginePopup = std::dynamic_pointer_cast<KWPDFAnnotationPopup>(pdfAnnotation());
    if (const std::shared_ptr<RZPDFAnnotation> previous = parent(); previous && previous != newParent) {
        if (const auto engine = previous->pdfAnnotation()) {
            m_savedContents = engine->contents();
            engine->setPopup(nullptr);
        }
        // The previous parent may have another popup by now; only a link to this one is cleared.
        if (previous->popup() == self)
            previous->setPopup(nullptr);
    }
    const auto engineParent = newParent ? newParent->pdfAnnotation() : nullptr;
    if (enginePopup && enginePopup->parent() != engineParent)
        enginePopup->setParent(engineParent);
    // Set before updateNoteRect, which finds the parent through this field.
    m_parent = newParent;
    // Without a new parent the saved text stays here until a later call supplies one.
    if (!newParent)
        return;
    if (engineParent && enginePopup && engineParent->popup() != enginePopup)
        engineParent->setPopup(enginePopup);
    newParent->setPopup(self);
    // The text travels with the popup, but never over text already there.
    if (!m_savedContents.isNull() && engineParent) {
        // Moving from a parent with "abc" to an empty one copies "abc" over; if the new parent has
        // text, that stays. Either way the saved copy is then reset to null, which marks that
        // nothing is waiting.
        if (engineParent->contents().isEmpty())
            engineParent->setContents(m_savedContents);
        m_savedContents = QString();
    }
    updateNoteRect();
}

void RZPDFAnnotationPopup::transformNoteRect(const QTransform &transform)
{
    Q_UNUSED(transform);
    updateNoteRect();
}

void RZPDFAnnotationPopup::transform(const QTransform &transform)
{
    Q_UNUSED(transform);
    updateNoteRect();
}
