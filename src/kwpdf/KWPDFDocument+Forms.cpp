// Document-level form, script, annotation and signature queries.
#include "kwpdf/KWPDFAction.h"
#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "kwpdf/KWPDFDigitalSignature.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFNameTree.h"
#include "kwpdf/KWPDFObjectDate.h"
#include "kwpdf/KWPDFPage.h"

#include <QSet>
#include <QStringList>

using Lock = std::lock_guard<std::recursive_mutex>;

// Answers questions about a document by walking its objects: the catalog for form fields and
// calculation order, the JavaScript name tree for scripts, and the pages for signatures.
// Calculation order and lookup by number both hold the document's recursive mutex, give an empty
// result while it is locked or has no open PDF, and get their objects from
// KWPDFAnnotationAccess::wrap. The last method works on annotations that are still alive instead,
// updating those marked stale.
bool KWPDFDocument::hasFields() const
{
    auto self = std::const_pointer_cast<KWPDFDocument>(shared_from_this());
    const KWPDFObject form = kwpdf::catalog(self).objectForKey("AcroForm").resolved();
    return !form.objectForKey("Fields").resolved().arrayValue().isEmpty();
}

// The result keeps the order of the CO array, since one field's calculation may use another's
// result.
std::vector<std::shared_ptr<KWPDFAnnotationWidget>> KWPDFDocument::acroFormCalculationOrder()
{
    std::vector<std::shared_ptr<KWPDFAnnotationWidget>> out;
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return out;
    auto self = shared_from_this();
    const KWPDFObject form = kwpdf::catalog(self).objectForKey("AcroForm").resolved();
    QSet<int> seen;
    for (const KWPDFObject &ref : form.objectForKey("CO").resolved().arrayValue()) {
        // Only references carry an object number to wrap, so direct entries are skipped. A
        // repeated field keeps its first place: CO listing 5, 7, 5 gives 5, 7.
        if (ref.objectType() != KWPDFObject::Reference || seen.contains(ref.objectNumber()))
            continue;
        seen.insert(ref.objectNumber());
        // A field is its own widget, or the first of its kids is.
        int num = ref.objectNumber();
        KWPDFObject dict = d->get(num, self);
        // Field 12 with no Widget subtype and kids 15 and 16 is represented by 15. With no kids
        // the number becomes 0 and the field is dropped below.
        if (dict.objectForKey("Subtype").nameValue() != "Widget") {
            const QList<KWPDFObject> kids = dict.objectForKey("Kids").resolved().arrayValue();
            num = kids.isEmpty() ? 0 : kids.first().objectNumber();
        }
        if (num <= 0)
            continue;
        // The cast leaves out an object that wraps to null or to another kind of annotation.
        if (auto w = std::dynamic_pointer_cast<KWPDFAnnotationWidget>(KWPDFAnnotationAccess::wrap(self, num)))
            out.push_back(w);
    }
    return out;
}

QString KWPDFDocument::embeddedJavaScriptCode() const
{
    auto self = std::const_pointer_cast<KWPDFDocument>(shared_from_this());
    QStringList scripts;
    for (const auto &[name, value] : kwpdf::namedTree(self, "JavaScript")) {
        auto action = KWPDFAction::actionWithDictionary(value, self);
        // Empty scripts are skipped so that they add no blank lines to the joined text. With no
        // scripts at all the result is an empty string.
        if (action && action->actionType() == KWPDFAction::JavaScript && !action->javaScriptCode().isEmpty())
            scripts.append(action->javaScriptCode());
    }
    return scripts.join(QLatin1Char('\n'));
}

std::shared_ptr<KWPDFAnnotation> KWPDFDocument::annotationWithObjectNumber(int number)
{
    Lock lock(d->mutex);
    if (!d->pdf || d->locked || number <= 0)
        return nullptr;
    auto self = shared_from_this();
    const KWPDFObject dict = d->get(number, self);
    // Only annotation dictionaries: a Hide action may name anything.
    if (dict.objectType() != KWPDFObject::Dictionary || dict.objectForKey("Subtype").objectType() != KWPDFObject::Name
        || dict.objectForKey("Rect").objectType() != KWPDFObject::Array)
        return nullptr;
    return KWPDFAnnotationAccess::wrap(self, number);
}

std::vector<std::shared_ptr<KWPDFDigitalSignature>> KWPDFDocument::digitalSignatures()
{
    std::vector<std::shared_ptr<KWPDFDigitalSignature>> out;
    // Must come before pages() is walked, so that signatures on later pages are found too.
    completePageList();
    for (const auto &page : pages()) {
        // A page without annotations is not parsed again: the window asks
        // as it is made, before its first frame.
        if (!page->mayHoldAnnotations())
            continue;
        for (const auto &annotation : page->annotationImprints()) {
            auto widget = std::dynamic_pointer_cast<KWPDFAnnotationWidgetSignature>(annotation);
            if (!widget)
                continue;
            auto sig = std::make_shared<KWPDFDigitalSignature>();
            sig->fieldName = widget->fieldName();
            sig->widget = widget;
            sig->widgetNumber = widget->objectNumber();
            const KWPDFObject v = widget->value().resolved();
            // A field without a value dictionary holding Contents is still returned, with isSigned
            // and the details below left at their defaults. Signed means only that Contents is
            // present; no digest or certificate is checked here.
            if (v.objectType() == KWPDFObject::Dictionary && v.objectForKey("Contents").isValid()) {
                sig->isSigned = true;
                sig->signerName = v.objectForKey("Name").resolved().stringValue();
                sig->signingTime = KWPDFObjectDate::dateFromPDFString(v.objectForKey("M").resolved().stringValue());
                sig->reason = v.objectForKey("Reason").resolved().stringValue();
                sig->location = v.objectForKey("Location").resolved().stringValue();
                sig->contactInfo = v.objectForKey("ContactInfo").resolved().stringValue();
                sig->filter = v.objectForKey("Filter").stringValue();
                sig->subFilter = v.objectForKey("SubFilter").stringValue();
            }
            out.push_back(sig);
        }
    }
    return out;
}

void KWPDFDocument::Private::updateAppearances()
{
    std::vector<KWPDFAnnotation::Ptr> stale;
    // Strong pointers are gathered first, so each annotation outlives its update and the map is
    // not being iterated if update() changes it. Expired entries are passed over.
    for (const auto &[num, weak] : annotations)
        if (auto a = weak.lock(); a && a->ref()->stale)
            stale.push_back(a);
    for (const auto &a : stale)
        a->update();
}
