/*
 * Links a note window to its annotation and stores whether it is open. The parent is looked up
 * from the stored /Parent reference on each call, and changing it goes through setPopup on the
 * annotations concerned.
 */
#include "kwpdf/KWPDFAnnotationPopup.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"

bool KWPDFAnnotationPopup::isOpen() const
{
    return objectForKey("Open").boolValue();
}

void KWPDFAnnotationPopup::setOpen(bool open)
{
    setObjectForKey("Open", KWPDFMakeBoolean(open));
}

KWPDFAnnotation::Ptr KWPDFAnnotationPopup::parent() const
{
    return kwpdf::withAnnotation(this, KWPDFAnnotation::Ptr(), [](const kwpdf::AnnotationContext &c) {
        // Read unresolved because the object number is needed; a popup naming itself as parent
        // counts as having none.
        const KWPDFObject ref = c.value("Parent");
        if (ref.objectType() != KWPDFObject::Reference || ref.objectNumber() == c.number)
            return KWPDFAnnotation::Ptr();
        return KWPDFAnnotationAccess::wrap(c.doc, ref.objectNumber());
    });
}

void KWPDFAnnotationPopup::setParent(const KWPDFAnnotation::Ptr &parent)
{
    const KWPDFAnnotation::Ptr old = this->parent();
    if (old == parent)
        return;
    auto self = std::static_pointer_cast<KWPDFAnnotationPopup>(shared_from_this());
    // The old parent is cleared only if it still points here, so another popup it has since been
    // given survives.
    if (old && old->popup() == self)
        old->setPopup(nullptr);
    if (!parent) {
        setObjectForKey("Parent", KWPDFObject());
        return;
    }
    parent->setPopup(self);
}
