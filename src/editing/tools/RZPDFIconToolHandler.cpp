/*
 * Makes file attachment and sound icons, keeps them at a fixed size and opens the matching editor
 * after insertion. The icon kind given at construction decides both what make() builds and what
 * grabs() accepts.
 */
#include "editing/tools/RZPDFIconToolHandler.h"

#include "editing/RZPDFDocDisplayLinksAndFiles.h"
#include "model/imprints/RZPDFAnnotationFileAttachment.h"
#include "model/imprints/RZPDFAnnotationSound.h"
#include "view/RZPDFDocDisplay.h"

#include <algorithm>

bool RZPDFIconToolHandler::grabs(const RZPDFImprint &imprint) const
{
    if (m_icon == Icon::Sound)
        return dynamic_cast<const RZPDFAnnotationSound *>(&imprint) != nullptr;
    return dynamic_cast<const RZPDFAnnotationFileAttachment *>(&imprint) != nullptr;
}

RZPDFImprintPtr RZPDFIconToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    RZPDFImprintPtr icon;
    if (m_icon == Icon::Sound)
        icon = RZPDFAnnotationSound::soundOnPage(page.get(), Qt::blue);
    else
        icon = RZPDFAnnotationFileAttachment::markupWithURL(QString(), Qt::blue, page.get());
    if (!icon)
        return nullptr;
    icon->stillBeingInitialized();
    const qreal side = RZPDFIconAnnotation::IconSide;
    // Inside the page wherever the click was, below and right of it (page
    // space is y up).
    const QRectF bounds = page->bounds();
    // Holds the upper left corner where the whole icon fits. If the side were 20 on a page of 600
    // by 800 from zero, a click at (595, 5) would give (580, 20). The inner max and min keep the
    // clamp limits in order on a page smaller than the icon.
    const QPointF inside(std::clamp(origin.x(), bounds.left(), std::max(bounds.left(), bounds.right() - side)),
                         std::clamp(origin.y(), std::min(bounds.bottom(), bounds.top() + side), bounds.bottom()));
    icon->setRectControlPointsOrigin(inside, inside + QPointF(side, -side), 0);
    icon->normalizeRectangle();
    return icon;
}

void RZPDFIconToolHandler::finish(const RZPDFImprintPtr &object, bool, bool)
{
    // An icon keeps its own size, however the press moved.
    const QRectF b = object->drawnBounds().normalized();
    const qreal side = RZPDFIconAnnotation::IconSide;
    // With y up, bottom() is the upper edge, so the icon keeps its upper left corner and gets its
    // standard side again.
    object->setRectControlPointsOrigin(QPointF(b.left(), b.bottom()), QPointF(b.left() + side, b.bottom() - side), 0);
    object->normalizeRectangle();
    // The object is inserted before its editor opens, so the editor works on an icon already on
    // the page.
    insert(object);
    object->setBeingCreated(false);
    RZPDFDocDisplayLinksAndFiles &tools = RZPDFDocDisplayLinksAndFiles::of(m_view);
    if (const auto attachment = std::dynamic_pointer_cast<RZPDFAnnotationFileAttachment>(object))
        tools.editAttachment(attachment);
    else if (const auto sound = std::dynamic_pointer_cast<RZPDFAnnotationSound>(object))
        tools.editSound(sound);
}
