// Which wrapper class an annotation dictionary gets.
#include "kwpdf/KWPDFAnnotationCaret.h"
#include "kwpdf/KWPDFAnnotationFileAttachment.h"
#include "kwpdf/KWPDFAnnotationFreeText.h"
#include "kwpdf/KWPDFAnnotationInk.h"
#include "kwpdf/KWPDFAnnotationLine.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFAnnotationMarkup.h"
#include "kwpdf/KWPDFAnnotationPolygon.h"
#include "kwpdf/KWPDFAnnotationPopup.h"
#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFAnnotationShape.h"
#include "kwpdf/KWPDFAnnotationSound.h"
#include "kwpdf/KWPDFAnnotationStamp.h"
#include "kwpdf/KWPDFAnnotationText.h"
#include "kwpdf/KWPDFAnnotationWidgetButtonSubmit.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"

namespace {
using A = KWPDFAnnotationAccess;

// A field attribute looked up through the /Parent chain (loops cut).
KWPDFObject inherited(KWPDFDocument::Private *d, const std::shared_ptr<KWPDFDocument> &doc, KWPDFObject dict,
                      const QByteArray &key)
{
    // Object numbers of the parents already visited. The starting dictionary comes without a
    // number, so in a loop it may be read a second time before the repeat is noticed.
    std::vector<int> seen;
    // At most 32 dictionaries are read, the field itself and 31 ancestors, so a very long chain of
    // distinct parents ends too.
    for (int depth = 0; depth < 32 && dict.objectType() == KWPDFObject::Dictionary; ++depth) {
        KWPDFObject v = dict.objectForKey(key);
        if (v.objectType() == KWPDFObject::Reference)
            v = d->get(v.objectNumber(), doc);
        // A missing value and an explicit null both send the search on to the parent; the nearest
        // real value wins, so a child overrides its ancestors.
        if (v.isValid() && v.objectType() != KWPDFObject::Null)
            return v;
        // Only a parent given by reference is followed, since the loop check compares object
        // numbers and a direct dictionary has none.
        const KWPDFObject parent = dict.objectForKey("Parent");
        if (parent.objectType() != KWPDFObject::Reference
            || std::find(seen.begin(), seen.end(), parent.objectNumber()) != seen.end())
            break;
        seen.push_back(parent.objectNumber());
        dict = d->get(parent.objectNumber(), doc);
    }
    return {};
}

// Picks the widget class from the field type, which a widget may take from an ancestor field. The
// caller must pass the dictionary already resolved and must still bind the result.
KWPDFAnnotation::Ptr makeWidget(KWPDFDocument::Private *d, const std::shared_ptr<KWPDFDocument> &doc,
                                const KWPDFObject &dict)
{
    const QByteArray ft = inherited(d, doc, dict, "FT").nameValue();
    if (ft == "Tx")
        return A::make<KWPDFAnnotationWidgetText>();
    if (ft == "Ch")
        return A::make<KWPDFAnnotationWidgetChoice>();
    if (ft == "Sig")
        return A::make<KWPDFAnnotationWidgetSignature>();
    if (ft == "Btn") {
        // The flags are inheritable like the type, whereas the action below is read from the
        // widget's own dictionary alone.
        const qint64 ff = inherited(d, doc, dict, "Ff").integerValue();
        KWPDFObject action = dict.objectForKey("A");
        if (action.objectType() == KWPDFObject::Reference)
            action = d->get(action.objectNumber(), doc);
        // Bit 16 from zero (65536) marks a push button in PDF. Flags of 65537 with a SubmitForm
        // action give the submit class; flags of 32768, or any other action, fall through to the
        // plain button.
        if ((ff & (1 << 16)) && action.objectForKey("S").nameValue() == "SubmitForm")
            return A::make<KWPDFAnnotationWidgetButtonSubmit>();
        return A::make<KWPDFAnnotationWidgetButton>();
    }
    // A missing or unknown field type still yields a usable widget wrapper rather than null.
    return A::make<KWPDFAnnotationWidget>();
}
} // namespace

KWPDFAnnotation::Ptr KWPDFAnnotationAccess::wrap(const std::shared_ptr<KWPDFDocument> &doc, int number)
{
    if (!doc || number <= 0)
        return nullptr;
    KWPDFDocument::Private *d = doc->d_func();
    // Held from the cache lookup until after bind, so the lookup and the creation of a wrapper
    // count as one step for other threads taking this mutex.
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    auto it = d->annotations.find(number);
    if (it != d->annotations.end()) {
        // The map holds weak references. A live wrapper is returned as is, so callers share one
        // object and its state; an expired entry falls through and a new wrapper is made.
        if (auto existing = it->second.lock())
            return existing;
    }
    const KWPDFObject dict = d->get(number, doc);
    // Checked before anything is constructed, so a number that leads to no dictionary gives null
    // and leaves no half-made wrapper.
    if (dict.objectType() != KWPDFObject::Dictionary)
        return nullptr;
    KWPDFAnnotation::Ptr a;
    switch (KWPDFAnnotation::annotationTypeForSubtype(dict.objectForKey("Subtype").nameValue())) {
    case KWPDFAnnotation::Text: a = make<KWPDFAnnotationText>(); break;
    case KWPDFAnnotation::Link: a = make<KWPDFAnnotationLink>(); break;
    case KWPDFAnnotation::FreeText: a = make<KWPDFAnnotationFreeText>(); break;
    case KWPDFAnnotation::Line: a = make<KWPDFAnnotationLine>(); break;
    // Related subtypes share a class here and in the cases below; the Subtype entry in the
    // dictionary still tells them apart.
    case KWPDFAnnotation::Square:
    case KWPDFAnnotation::Circle: a = make<KWPDFAnnotationShape>(); break;
    case KWPDFAnnotation::Polygon:
    case KWPDFAnnotation::PolyLine: a = make<KWPDFAnnotationPolygon>(); break;
    case KWPDFAnnotation::Highlight:
    case KWPDFAnnotation::Underline:
    case KWPDFAnnotation::Squiggly:
    case KWPDFAnnotation::StrikeOut: a = make<KWPDFAnnotationMarkup>(); break;
    case KWPDFAnnotation::Stamp: a = make<KWPDFAnnotationStamp>(); break;
    case KWPDFAnnotation::Caret: a = make<KWPDFAnnotationCaret>(); break;
    case KWPDFAnnotation::Ink: a = make<KWPDFAnnotationInk>(); break;
    case KWPDFAnnotation::Popup: a = make<KWPDFAnnotationPopup>(); break;
    case KWPDFAnnotation::FileAttachment: a = make<KWPDFAnnotationFileAttachment>(); break;
    case KWPDFAnnotation::Sound: a = make<KWPDFAnnotationSound>(); break;
    case KWPDFAnnotation::Widget: a = makeWidget(d, doc, dict); break;
    // Subtypes without a class of their own get the base wrapper, so null is returned only for bad
    // arguments or a non-dictionary object.
    default: a = make<KWPDFAnnotation>(); break;
    }
    // Binding waits until the concrete class is chosen, because make only constructs the object
    // and does not know the document or number.
    bind(a.get(), doc, number, false);
    return a;
}
