/*
 * Creates links and keeps their target in step with a destination object. Each factory turns a
 * page, URL or file into an action and stores it under A. Later, destination() builds an object
 * from the dictionary on first use and caches it, and changes to that object come back through
 * destinationChanged, which rewrites the entries. Replacing the target drops the cache so the next
 * read starts from the dictionary.
 */
#include "kwpdf/KWPDFAnnotationLink.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFPage.h"

namespace {
KWPDFObject::Entries linkEntries(const KWPDFObject &action)
{
    // Three zeros mean no visible border; PDF would otherwise assume a width of 1.
    KWPDFObject::Entries e{{"Border", KWPDFMakeArray({KWPDFMakeInteger(0), KWPDFMakeInteger(0), KWPDFMakeInteger(0)})}};
    // A destination that yields no action leaves the link without A.
    if (action.isValid())
        e.emplace_back("A", action);
    return e;
}

std::shared_ptr<KWPDFDocument> documentOf(const std::shared_ptr<KWPDFPage> &page)
{
    return page ? page->document() : nullptr;
}
} // namespace

KWPDFAnnotationLink::Ptr KWPDFAnnotationLink::annotationWithRectDestinationPage(
    const QRectF &rect, const std::shared_ptr<KWPDFPage> &destination, const std::shared_ptr<KWPDFPage> &page)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationLink>();
    KWPDFDestination dest;
    dest.setPage(destination);
    if (!createRaw(a.get(), "Link", rect, page, linkEntries(dest.actionObject(documentOf(page)))))
        return nullptr;
    return a;
}

KWPDFAnnotationLink::Ptr KWPDFAnnotationLink::annotationWithRectDestinationURL(const QRectF &rect, const QString &url,
                                                                              const std::shared_ptr<KWPDFPage> &page)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationLink>();
    KWPDFDestination dest;
    // Turns a null string into an empty one that is not null, so setURL never receives a null
    // string from here.
    dest.setURL(url.isNull() ? QStringLiteral("") : url);
    if (!createRaw(a.get(), "Link", rect, page, linkEntries(dest.actionObject(documentOf(page)))))
        return nullptr;
    return a;
}

KWPDFAnnotationLink::Ptr KWPDFAnnotationLink::annotationWithRectDestinationFile(const QString &file, const QRectF &rect,
                                                                               const std::shared_ptr<KWPDFPage> &page)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationLink>();
    KWPDFDestination dest;
    dest.setFileURL(file, file, 0);
    if (!createRaw(a.get(), "Link", rect, page, linkEntries(dest.actionObject(documentOf(page)))))
        return nullptr;
    return a;
}

double KWPDFAnnotationLink::borderWidth() const
{
    // The qualified call matters: strokeWidth() is overridden to call borderWidth(), so an
    // unqualified call would recurse without end. The setter below has the same constraint.
    return KWPDFAnnotation::strokeWidth();
}

void KWPDFAnnotationLink::setBorderWidth(double width)
{
    KWPDFAnnotation::setStrokeWidth(width);
}

std::shared_ptr<KWPDFDestination> KWPDFAnnotationLink::destination() const
{
    if (!m_destination) {
        KWPDFObject dict = annotDict();
        m_destination = KWPDFDestination::destinationWithDictionary(dict, annotationDocument());
        // A weak pointer, because the link owns the destination and the destination owns the
        // handler; a shared one would form a cycle and keep both alive. If the link is gone, a
        // change simply does nothing here.
        std::weak_ptr<KWPDFAnnotationLink> self =
            std::static_pointer_cast<KWPDFAnnotationLink>(const_cast<KWPDFAnnotationLink *>(this)->shared_from_this());
        m_destination->setChangeHandler([self](const KWPDFDestination &d) {
            if (auto link = self.lock())
                link->destinationChanged(d);
        });
    }
    return m_destination;
}

void KWPDFAnnotationLink::setDestination(const std::shared_ptr<KWPDFDestination> &destination)
{
    // The object passed in is neither kept nor given a handler. Callers wanting live edits must
    // fetch destination() again.
    m_destination.reset();
    if (destination)
        destinationChanged(*destination);
    else
        destinationChanged(KWPDFDestination());
}

void KWPDFAnnotationLink::destinationChanged(const KWPDFDestination &destination)
{
    // PDF gives a link either Dest or A, not both, so Dest is emptied before the action is
    // written.
    setObjectForKey("Dest", KWPDFObject());
    setObjectForKey("A", destination.actionObject(annotationDocument()));
}

void KWPDFAnnotationAccess::forgetDestination(KWPDFAnnotation &annotation)
{
    // Does nothing for other annotation types. Destinations already handed out keep their handler
    // and can still write to the link.
    if (auto *link = dynamic_cast<KWPDFAnnotationLink *>(&annotation))
        link->m_destination.reset();
}
