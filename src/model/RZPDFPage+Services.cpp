// The services one page offers the document, the form code, the document
// view and the page commands: fields, link destinations, text under a
// point, content splicing, layers and identical objects.
#include "model/RZPDFPage.h"

#include "foundation/RZString.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFContentItem.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "model/imprints/RZPDFImprint.h"

#include <QHash>
#include <QSet>

namespace {

// Null for an object of another class. The pointer is borrowed: it is good only while something
// still holds the imprint.
RZPDFAnnotationWidget *asField(const RZPDFImprintPtr &imprint)
{
    return dynamic_cast<RZPDFAnnotationWidget *>(imprint.get());
}

// The key stands for one wrapper in memory, not for the object in the file: a wrapper made anew
// for the same link has another key.
QString addressKey(const void *p)
{
    return QString::asprintf("%p", p);
}

// Whether the object is a link leading to a page of its document (as the
// engine reads it); *page gets that page, null when it has left.
bool isPageLink(const RZPDFImprintPtr &imprint, std::shared_ptr<KWPDFPage> *page)
{
    if (imprint->kind() != RZPDFImprint::Kind::AnnotationLink)
        return false;
    const auto link = std::dynamic_pointer_cast<KWPDFAnnotationLink>(imprint->pdfImprint());
    const auto target = link ? link->destination() : nullptr;
    if (!target || target->type() != KWPDFDestination::PageType)
        return false;
    *page = target->page();
    return true;
}

} // namespace

// --- Form fields -----------------------------------------------------------------------------------------

void RZPDFPage::resetForm()
{
    // While the list is incomplete, hasImprints() asks the engine, so a page without objects is
    // left here before imprints() builds anything. The same test opens many of the methods below.
    if (!hasImprints())
        return;
    for (const RZPDFImprintPtr &imprint : imprints())
        if (RZPDFAnnotationWidget *field = asField(imprint))
            field->resetForm();
}

void RZPDFPage::setFieldNameValue(const QString &name, const QString &value)
{
    if (!hasImprints())
        return;
    for (const RZPDFImprintPtr &imprint : imprints())
        if (RZPDFAnnotationWidget *field = asField(imprint))
            field->setFieldNameValue(name, value);
}

// Several objects may share a name: they come in list order, matched by exact, case-sensitive
// comparison.
RZPDFImprintList RZPDFPage::widgetsNamed(const QString &name)
{
    RZPDFImprintList found;
    if (!hasImprints())
        return found;
    for (const RZPDFImprintPtr &imprint : imprints())
        if (imprint->answersFieldName() && imprint->fieldName() == name)
            found.push_back(imprint);
    return found;
}

QStringList RZPDFPage::widgetNames()
{
    QStringList names;
    if (!hasImprints())
        return names;
    for (const RZPDFImprintPtr &imprint : imprints())
        if (imprint->answersFieldName())
            names.append(imprint->fieldName());
    return names;
}

// Gives a new name to fields whose name is in `taken`; fields of this page that share a name get
// the same new one and so stay together. With "Name1" taken, fields Name1, Name1, Name2 in that
// order become Name2, Name2, Name3.
void RZPDFPage::renameFieldsNamedIn(const QStringList &taken)
{
    if (!hasImprints())
        return;
    QSet<QString> used(taken.begin(), taken.end());
    QHash<QString, QString> renamed;
    for (const RZPDFImprintPtr &imprint : imprints()) {
        if (!imprint->answersFieldName())
            continue;
        const QString name = imprint->fieldName();
        // A name met before on this page was settled then; searching again would part fields that
        // belong together.
        if (const auto known = renamed.constFind(name); known != renamed.constEnd()) {
            if (*known != name)
                imprint->setFieldName(*known);
            continue;
        }
        QString fresh = name;
        if (used.contains(name)) {
            // baseName() drops trailing digits but keeps one character: "Field12" counts on from
            // "Field", and "2024" from "2", giving "21" first.
            const QString base = baseName(name);
            for (int n = 1;; ++n) {
                fresh = QStringLiteral("%1%2").arg(base).arg(n);
                if (!used.contains(fresh))
                    break;
            }
        }
        renamed.insert(name, fresh);
        if (fresh != name) {
            used.insert(fresh);
            imprint->setFieldName(fresh);
        }
    }
}

// Adds to `values` under two keys, the object's class name and then the field name, so calls for
// several pages can fill one map. Where both keys agree, the later field's value stays.
void RZPDFPage::widgetValuesInto(QVariantMap &values)
{
    if (!hasImprints())
        return;
    for (const RZPDFImprintPtr &imprint : imprints()) {
        const RZPDFAnnotationWidget *field = asField(imprint);
        if (!field)
            continue;
        const QVariant value = field->valueOrNil();
        // toMap() yields a copy, so the inner map has to be put back after the insertion.
        QVariantMap byName = values.value(imprint->className()).toMap();
        // A field without a value is entered as an empty string, so its name is still in the map.
        byName.insert(field->fieldName(), value.isValid() ? value : QVariant(QString()));
        values.insert(imprint->className(), byName);
    }
}

// Expects the two-level map widgetValuesInto() makes. A class missing from it reads as an empty
// map, which makes its required fields count as not filled.
RZPDFImprintList RZPDFPage::widgetsRequiredAndNotFilledValuesFrom(const QVariantMap &values)
{
    RZPDFImprintList missing;
    if (!hasImprints())
        return missing;
    for (const RZPDFImprintPtr &imprint : imprints()) {
        const RZPDFAnnotationWidget *field = asField(imprint);
        if (!field || !field->required())
            continue;
        const QVariantMap byName = values.value(imprint->className()).toMap();
        const auto it = byName.constFind(field->fieldName());
        // Only text is tested for being empty; a valid value of another type, such as false or 0,
        // counts as filled.
        const bool blank = it == byName.constEnd() || !it->isValid()
            || (it->typeId() == QMetaType::QString && rzstring::trim(it->toString()).isEmpty());
        if (blank)
            missing.push_back(imprint);
    }
    return missing;
}

// --- Link destinations ------------------------------------------------------------------------------------

QVariantMap RZPDFPage::annotLinksDest()
{
    QVariantMap map;
    for (const RZPDFImprintPtr &imprint : imprints()) {
        std::shared_ptr<KWPDFPage> current;
        if (!isPageLink(imprint, &current))
            continue;
        // The cast rests on the kind isPageLink() has just tested.
        const auto *link = static_cast<const RZPDFAnnotationLink *>(imprint.get());
        const RZPDFPagePtr target = link->destination();
        // The entry shares ownership of the link and its page, which keeps the link's address from
        // passing to another object while the map lives. With no target the entry is an invalid
        // variant, which setAnnotLinksDest() reads as an empty list.
        map.insert(addressKey(imprint.get()), target ? QVariant(QVariantList{QVariant::fromValue(imprint),
                                                                             QVariant::fromValue(target)})
                                                     : QVariant());
    }
    return map;
}

// Compares against the document's pages as they are now, so it belongs after the page list has
// changed. With an empty `saved` it restores nothing and only clears links whose page is not
// listed.
void RZPDFPage::setAnnotLinksDest(const QVariant &saved)
{
    const QVariantMap savedMap = saved.toMap();
    RZPDFDocument *doc = document();
    // Compares engine pages, because a link's current target is known only as one. A null page, or
    // a page without a document, counts as not listed.
    auto listed = [doc](const std::shared_ptr<KWPDFPage> &engine) {
        if (doc && engine)
            for (const RZPDFPagePtr &page : doc->pages())
                if (page->pdfPage() == engine)
                    return true;
        return false;
    };
    for (const RZPDFImprintPtr &imprint : imprints()) {
        if (imprint->kind() != RZPDFImprint::Kind::AnnotationLink)
            continue;
        auto *link = static_cast<RZPDFAnnotationLink *>(imprint.get());
        // The engine forgets a destination whose page left the document: the
        // saved page brings it back once the page is listed again.
        const QVariantList entry = savedMap.value(addressKey(imprint.get())).toList();
        const RZPDFPagePtr savedPage = entry.size() == 2 ? entry.at(1).value<RZPDFPagePtr>() : nullptr;
        if (savedPage && listed(savedPage->pdfPage())) {
            link->setDestination(savedPage);
            continue;
        }
        std::shared_ptr<KWPDFPage> current;
        // A link that leads to no page is left alone; one whose page is gone or unlisted loses its
        // destination.
        if (isPageLink(imprint, &current) && !listed(current))
            link->setDestination(nullptr);
    }
}

// --- Text under a point --------------------------------------------------------------------------------------

quint64 RZPDFPage::charPositionInPageAtPoint(const QPointF &point)
{
    const EnginePage engine = pdfPage();
    if (!engine)
        return 0;
    engine->prepareForSelection();
    // Page coordinates start at (0, 0), the engine's at the corner of the visible box: with that
    // corner at (50, 40), the point (10, 10) is asked for as (60, 50).
    const QPointF at = point + pageOriginOffset();
    int position = engine->charPositionForPoint(at);
    // A point beside the text takes the closest character instead.
    if (position == KWPDFNotFound)
        position = engine->closestCharPositionForPoint(at);
    // 0 stands both for the first character and for none found; hasCharPositionInPageAtPoint()
    // tells whether text is there.
    return position == KWPDFNotFound || position < 0 ? 0 : quint64(position);
}

bool RZPDFPage::hasCharPositionInPageAtPoint(const QPointF &point, float tolerance)
{
    const EnginePage engine = pdfPage();
    if (!engine)
        return false;
    engine->prepareForSelection();
    // No closest character is tried here, since that would answer yes far from any text; only
    // `tolerance` widens the hit.
    return engine->charPositionForPoint(point + pageOriginOffset(), nullptr, tolerance) != KWPDFNotFound;
}

// --- Content splicing ------------------------------------------------------------------------------------------

bool RZPDFPage::replaceRanges(int stream, const std::vector<KWPDFContentSplice> &entries)
{
    const EnginePage engine = pdfPage();
    if (!engine || !engine->replaceRanges(stream, entries))
        return false;
    // Reported only once the engine has accepted the splices, so a refused edit sends no change.
    markCacheToBeCleared();
    return true;
}

void RZPDFPage::markCacheToBeCleared()
{
    // pageChanged() stays silent while the object list is being built; this Content report goes
    // out regardless.
    tellChange(Change::Content, nullptr);
    pageChanged();
}

// --- Layers ----------------------------------------------------------------------------------------------------------

RZPDFImprintList RZPDFPage::lockedItemsInLayer(int layer)
{
    RZPDFImprintList found;
    if (!hasImprints())
        return found;
    for (const RZPDFImprintPtr &imprint : imprints())
        if (imprint->locked() && imprint->layer() == layer)
            found.push_back(imprint);
    return found;
}

// Index of the topmost object of the layer. For objects of layers -1, -1, 0, 0 it is 1 for layer
// -1 and 3 for layer 0; layer 1, having none, takes the 3 of the layer below.
int RZPDFPage::maxIndexForLayer(int layer)
{
    if (!hasImprints())
        return 0;
    const RZPDFImprintList list = imprints();
    for (size_t i = list.size(); i > 0; --i)
        if (list[i - 1]->layer() == layer)
            return int(i - 1);
    // Layers are few (-1 and 0): the recursion ends at once.
    return layer < 1 ? -1 : maxIndexForLayer(layer - 1);
}

// Index of the lowest object of the layer: for layers -1, -1, 0, 0 it is 2 for layer 0.
int RZPDFPage::minIndexForLayer(int layer)
{
    if (!hasImprints())
        return 0;
    const RZPDFImprintList list = imprints();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->layer() == layer)
            return int(i);
    // This may be the index of an object in a lower layer, so the answer does not prove that the
    // layer holds anything.
    return layer > 0 ? maxIndexForLayer(layer - 1) : 0;
}

bool RZPDFPage::insertImprint(const RZPDFImprintPtr &imprint)
{
    if (!imprint)
        return false;
    // The object goes just above the top of its own layer: on a page with layers -1, -1, 0, 0 a
    // new one of layer -1 gets index 2, one of layer 0 index 4.
    const int top = maxIndexForLayer(imprint->layer());
    const int count = int(imprints().size());
    // A page without objects answers 0 for every layer: the place is then
    // the only one there is.
    return insertImprint(imprint, top < 0 ? 0 : std::min(top + 1, count));
}

bool RZPDFPage::hasImprintOfIdenticalDimensionAs(const RZPDFImprintPtr &imprint)
{
    // The list is not built for this question, so false can also mean that the page has not been
    // read yet.
    if (!imprint || !isImprintListBuilt())
        return false;
    // A picture drawn by the page content and an image object count as the same kind, so one can
    // match the other.
    auto kindOf = [](const RZPDFImprint &o) {
        return o.kind() == RZPDFImprint::Kind::ProxyImage ? RZPDFImprint::Kind::Image : o.kind();
    };
    float angle = 0;
    const QRectF rect = imprint->boundsWithRotation(&angle);
    for (const RZPDFImprintPtr &other : imprints()) {
        if (other == imprint || kindOf(*other) != kindOf(*imprint))
            continue;
        float otherAngle = 0;
        // QRectF's comparison allows for rounding, while the angles must be exactly equal.
        if (other->boundsWithRotation(&otherAngle) == rect && otherAngle == angle)
            return true;
    }
    return false;
}
