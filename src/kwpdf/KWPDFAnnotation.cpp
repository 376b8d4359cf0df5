/*
 * Reads and writes one PDF annotation as entries of its dictionary in a document, and keeps its
 * drawn appearance in step with them. Getters go through withAnnotation() to the dictionary and
 * turn its values into Qt types, while nearly all setters go through setObjectForKey() or putKey()
 * and then call changed(). Setters that affect the look also call appearanceChanged(), which sets
 * a stale mark in the shared Ref; update() later has the engine redraw and clears it. A wrapper
 * has to be bound to a document and an object number through KWPDFAnnotationAccess::bind() before
 * its entries can be reached. That step also records it in the document's annotation table under
 * that number.
 */
#include "kwpdf/KWPDFAnnotation.h"

#include "kwpdf/KWPDFAction.h"
#include "kwpdf/KWPDFAnnotationPopup.h"
#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFGeometry.h"
#include "kwpdf/KWPDFObjectDate.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

#include <QUuid>

#include <cmath>

using kwpdf::AnnotationContext;
using kwpdf::withAnnotation;

namespace {
// Indexed by AnnotationType, so the order must match the enum in the header: entry 9 is
// "Highlight" and Highlight is 9. Entry 0 is a placeholder for UnknownType, and both lookups below
// skip it.
const char *const subtypeNames[] = {"",          "Text",      "Link",      "FreeText", "Line",      "Square",
                                    "Circle",    "Polygon",   "PolyLine",  "Highlight", "Underline", "Squiggly",
                                    "StrikeOut", "Stamp",     "Caret",     "Ink",      "Popup",     "FileAttachment",
                                    "Sound",     "Movie",     "Widget",    "Screen",   "PrinterMark", "TrapNet",
                                    "Watermark", "3D",        "Redact"};
constexpr int subtypeCount = int(sizeof subtypeNames / sizeof subtypeNames[0]);

// Trigger keys in trigger order; page close and field calculate share "C".
const char *const triggerKeys[] = {"E", "X", "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI", "O",
                                   "C", "K", "F", "V", "C", "WC", "WS", "DS", "WP", "DP"};
constexpr int triggerCount = int(sizeof triggerKeys / sizeof triggerKeys[0]);

const QByteArray privateKey = "RZ_Private";
const QByteArray flattenKey = "RZ_Flatten";
} // namespace

namespace kwpdf {
// Follows a reference to its target. Code that needs the object number itself, as for P or Popup,
// must call value() instead.
KWPDFObject AnnotationContext::entry(const QByteArray &key) const
{
    return resolve(*this, value(key));
}

// Follows one reference only. Values nested inside a resolved dictionary may be references again,
// which is why strokeWidth() resolves W separately after fetching BS.
KWPDFObject resolve(const AnnotationContext &ctx, const KWPDFObject &value)
{
    if (value.objectType() == KWPDFObject::Reference)
        return ctx.get(value.objectNumber());
    return value;
}

KWPDFObject rectArray(const QRectF &rect)
{
    // Normalizing puts the smaller coordinates first, so a rectangle at (10, 20) with width -5 and
    // height 8 is written as [5 20 10 28]. In PDF space y grows upwards, so top() here is the
    // lower edge.
    const QRectF r = rect.normalized();
    return KWPDFMakeArray({KWPDFMakeReal(r.left()), KWPDFMakeReal(r.top()), KWPDFMakeReal(r.right()),
                           KWPDFMakeReal(r.bottom())});
}

KWPDFObject pointsArray(const QList<QPointF> &points)
{
    QList<KWPDFObject> items;
    items.reserve(points.size() * 2);
    for (const QPointF &p : points) {
        items.append(KWPDFMakeReal(p.x()));
        items.append(KWPDFMakeReal(p.y()));
    }
    return KWPDFMakeArray(items);
}

// Reads x, y pairs and stops after `limit` points. A leftover single number is ignored, so [1 2 3
// 4 5] gives (1, 2) and (3, 4), but a pair with an unusable number empties the whole result, so
// callers get no half-read shape.
QList<QPointF> pointsFromArray(const KWPDFObject &array, int limit)
{
    QList<QPointF> points;
    const QList<KWPDFObject> items = array.arrayValue();
    for (qsizetype i = 0; i + 1 < items.size() && points.size() < limit; i += 2) {
        double x, y;
        if (!finiteNumber(items[i], &x) || !finiteNumber(items[i + 1], &y))
            return {};
        points.append(QPointF(x, y));
    }
    return points;
}
} // namespace kwpdf

// ---- statics ----

QByteArray KWPDFAnnotation::triggerKey(int trigger)
{
    // Keys are not unique: triggers 11 and 15 both give "C", so a key alone cannot be turned back
    // into a trigger without knowing which kind of object holds it.
    return trigger >= 0 && trigger < triggerCount ? QByteArray(triggerKeys[trigger]) : QByteArray();
}

int KWPDFAnnotation::annotationTypeForSubtype(const QByteArray &subtype)
{
    if (subtype.isEmpty())
        return UnknownType;
    // The comparison is exact and case-sensitive. The index of the match is the type, so "Square"
    // gives 5, and a name not in the table falls through to UnknownType.
    for (int i = 1; i < subtypeCount; ++i)
        if (subtype == subtypeNames[i])
            return i;
    return UnknownType;
}

QByteArray KWPDFAnnotation::subtypeForAnnotationType(int type)
{
    return type > 0 && type < subtypeCount ? QByteArray(subtypeNames[type]) : QByteArray();
}

// ---- life ----

KWPDFAnnotation::KWPDFAnnotation() : m_ref(std::make_unique<Ref>()) {}

// Ties a wrapper to object `number` of `doc` and records it there, taking it out of the document
// it belonged to before. The wrapper must already be owned by a shared_ptr, because
// shared_from_this() is called on it, so this cannot run from a constructor.
void KWPDFAnnotationAccess::bind(KWPDFAnnotation *annotation, const std::shared_ptr<KWPDFDocument> &doc, int number,
                                 bool keep)
{
    KWPDFAnnotation::Ref *ref = annotation->ref();
    if (auto old = ref->document.lock()) {
        KWPDFDocument::Private *od = old->d_func();
        std::lock_guard<std::recursive_mutex> lock(od->mutex);
        auto it = od->annotations.find(ref->number);
        // The slot is erased only while it still points at this wrapper; another wrapper may have
        // been registered under the same number since. The old document's lock ends with this
        // block, before the new document's lock is taken.
        if (it != od->annotations.end() && it->second.lock().get() == annotation)
            od->annotations.erase(it);
    }
    KWPDFDocument::Private *d = doc->d_func();
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    ref->document = doc;
    ref->number = number;
    // `document` has to be locked before use and does not hold the document alive, whereas `keep`
    // does. Without it a private document that nobody else holds would vanish under its
    // annotation.
    ref->keep = keep ? doc : nullptr;
    d->annotations[number] = std::static_pointer_cast<KWPDFAnnotation>(annotation->shared_from_this());
}

bool KWPDFAnnotation::createRaw(KWPDFAnnotation *annotation, const QByteArray &subtype, const QRectF &rect,
                                const std::shared_ptr<KWPDFPage> &page, const KWPDFObject::Entries &extra)
{
    // An annotation without a page still needs a document to hold its object, so it gets a blank
    // one, which bind() then keeps alive.
    std::shared_ptr<KWPDFDocument> doc = page ? page->document() : KWPDFDocument::blankDocument();
    if (!doc)
        return false;
    KWPDFDocument::Private *d = doc->d_func();
    // The lock covers everything from the check of the document's state to the registration of the
    // new object. bind() takes the same mutex again, which works because it is recursive.
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    if (!d->pdf || d->locked)
        return false;
    const QString now = KWPDFObjectDate::pdfStringFromDate(QDateTime::currentDateTime());
    // A rectangle without positive width and height is written as [0 0 0 0], so a negative width
    // is not normalized on this path. M and CreationDate share one time string and therefore start
    // out equal.
    KWPDFObject::Entries entries{
        {"Type", KWPDFMakeName(QStringLiteral("Annot"))},
        {"Subtype", KWPDFMakeName(QString::fromLatin1(subtype))},
        {"Rect", kwpdf::rectArray(rect.isValid() ? rect : QRectF())},
        {"NM", KWPDFMakeString(QUuid::createUuid().toString(QUuid::WithoutBraces))},
        {"M", KWPDFMakeString(now)},
        {"CreationDate", KWPDFMakeString(now)},
    };
    // Without a page, P points to the first page of the blank document. update() needs a page
    // number to draw, and it reads it from P first.
    const int pageNumber = page ? page->pageObjectNumber()
                                : (doc->pageAtIndex(0) ? doc->pageAtIndex(0)->pageObjectNumber() : 0);
    if (pageNumber > 0)
        entries.emplace_back("P", KWPDFMakeReference(pageNumber));
    KWPDFObject dict = KWPDFMakeDictionary(entries);
    // The caller's entries are merged after the standard ones are in place, so a kind can add its
    // own keys before the object is stored.
    dict.addEntriesFromDictionary(extra, {});
    const int num = d->put(dict, 0);
    if (num <= 0)
        return false;
    KWPDFAnnotationAccess::bind(annotation, doc, num, true);
    // A new annotation starts stale, so the first update() draws it, using whatever style was set
    // in the meantime.
    annotation->m_ref->stale = true;
    return true;
}

// ---- kind ----

QString KWPDFAnnotation::subtype() const
{
    return objectForKey("Subtype").stringValue();
}

int KWPDFAnnotation::annotationType() const
{
    return annotationTypeForSubtype(objectForKey("Subtype").nameValue());
}

QString KWPDFAnnotation::annotationTypeName() const
{
    const QString name = subtype();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

// ---- identity and dictionary ----

std::shared_ptr<KWPDFDocument> KWPDFAnnotation::annotationDocument() const
{
    return m_ref->document.lock();
}

int KWPDFAnnotation::objectNumber() const
{
    return m_ref->number;
}

KWPDFObject KWPDFAnnotation::annotDict() const
{
    return withAnnotation(this, KWPDFObject(), [](const AnnotationContext &c) { return c.dict(); });
}

KWPDFObject KWPDFAnnotation::objectForKey(const QByteArray &key) const
{
    // The result has its reference followed. Where the reference itself matters, read it from
    // annotDict() or through the context's value().
    return withAnnotation(this, KWPDFObject(), [&](const AnnotationContext &c) { return c.entry(key); });
}

bool KWPDFAnnotation::setObjectForKey(const QByteArray &key, const KWPDFObject &value)
{
    const bool ok = withAnnotation(this, false, [&](const AnnotationContext &c) {
        return c.d->putKey(c.number, key, value);
    });
    // changed() runs after the context has been left, and only if the write succeeded. The
    // appearance is not marked stale here; setters whose key affects the drawing call
    // appearanceChanged() themselves.
    if (ok)
        changed();
    return ok;
}

// ---- texts ----

QString KWPDFAnnotation::contents() const
{
    return objectForKey("Contents").stringValue();
}

void KWPDFAnnotation::setContents(const QString &contents)
{
    setObjectForKey("Contents", KWPDFMakeString(contents));
    // Kinds that show their text draw it again.
    const int type = annotationType();
    if (type == FreeText || type == Stamp)
        appearanceChanged();
}

QString KWPDFAnnotation::title() const
{
    return objectForKey("T").stringValue();
}

void KWPDFAnnotation::setTitle(const QString &title)
{
    setObjectForKey("T", KWPDFMakeString(title));
}

QString KWPDFAnnotation::subject() const
{
    return objectForKey("Subj").stringValue();
}

void KWPDFAnnotation::setSubject(const QString &subject)
{
    setObjectForKey("Subj", KWPDFMakeString(subject));
}

QDateTime KWPDFAnnotation::modified() const
{
    const KWPDFObject m = objectForKey("M");
    // A missing entry or one of another type gives an invalid date, so the date parser only sees
    // real strings.
    if (m.objectType() != KWPDFObject::String)
        return {};
    return KWPDFObjectDate::dateFromPDFString(m.stringValue());
}

void KWPDFAnnotation::setModified(const QDateTime &date)
{
    setObjectForKey("M", date.isValid() ? KWPDFMakeString(KWPDFObjectDate::pdfStringFromDate(date)) : KWPDFObject());
}

QString KWPDFAnnotation::tooltip() const
{
    const KWPDFObject tu = objectForKey("TU");
    return tu.isValid() ? tu.stringValue() : QString();
}

void KWPDFAnnotation::setTooltip(const QString &tooltip)
{
    setObjectForKey("TU", tooltip.isEmpty() ? KWPDFObject() : KWPDFMakeString(tooltip));
}

// ---- colours ----

QColor KWPDFAnnotation::color() const
{
    return kwpdf::colorFromArray(objectForKey("C"));
}

void KWPDFAnnotation::setColor(const QColor &color)
{
    // An invalid colour removes the entry, which is how "no colour" is stored. The appearance is
    // marked stale in both cases because the drawing changes either way.
    setObjectForKey("C", color.isValid() ? kwpdf::colorArray(color) : KWPDFObject());
    appearanceChanged();
}

QColor KWPDFAnnotation::fillColor() const
{
    return kwpdf::colorFromArray(objectForKey("IC"));
}

void KWPDFAnnotation::setFillColor(const QColor &color)
{
    setObjectForKey("IC", color.isValid() ? kwpdf::colorArray(color) : KWPDFObject());
    appearanceChanged();
}

double KWPDFAnnotation::opacity() const
{
    double v = 1;
    // A missing or unusable value counts as fully opaque, and stored values outside 0 to 1 are
    // pulled into that range, so 1.5 reads as 1.
    return kwpdf::finiteNumber(objectForKey("CA"), &v) ? std::clamp(v, 0.0, 1.0) : 1.0;
}

void KWPDFAnnotation::setOpacity(double alpha)
{
    // NaN has to be refused before the clamp, since std::clamp would let it through unchanged.
    if (!std::isfinite(alpha))
        return;
    alpha = std::clamp(alpha, 0.0, 1.0);
    // Full opacity is stored by removing CA, which opacity() reads back as 1. An alpha of 1.7 is
    // clamped to 1 and removes the entry; 0.4 is written as it is.
    setObjectForKey("CA", alpha >= 1 ? KWPDFObject() : KWPDFMakeReal(alpha));
    appearanceChanged();
}

// ---- border ----

double KWPDFAnnotation::strokeWidth() const
{
    return withAnnotation(this, 1.0, [](const AnnotationContext &c) {
        double w = 1;
        // The width in BS takes precedence, and the third number of the older Border array is used
        // only when BS has no usable one. For example, Border [0 0 3] without BS gives 3. A
        // negative width reads as 0, and with neither entry the width is 1.
        const KWPDFObject bs = c.entry("BS");
        if (kwpdf::finiteNumber(kwpdf::resolve(c, bs.objectForKey("W")), &w))
            return std::max(0.0, w);
        const QList<KWPDFObject> border = c.entry("Border").arrayValue();
        if (border.size() >= 3 && kwpdf::finiteNumber(border[2], &w))
            return std::max(0.0, w);
        return 1.0;
    });
}

void KWPDFAnnotation::setStrokeWidth(double width)
{
    if (!std::isfinite(width) || width < 0)
        return;
    const bool ok = withAnnotation(this, false, [&](const AnnotationContext &c) {
        // An existing BS dictionary is extended rather than replaced, so a dash style already
        // stored in it survives a change of width.
        KWPDFObject bs = c.entry("BS");
        if (bs.objectType() != KWPDFObject::Dictionary)
            bs = KWPDFMakeDictionary({{"Type", KWPDFMakeName(QStringLiteral("Border"))}});
        bs.addEntriesFromDictionary({{"W", KWPDFMakeReal(width)}}, {});
        // Border is dropped so that the annotation does not carry two descriptions of its border
        // that could disagree. strokeWidth() and strokePattern() then both read BS.
        c.d->putKey(c.number, "Border", KWPDFObject());
        return c.d->putKey(c.number, "BS", bs);
    });
    if (ok) {
        changed();
        appearanceChanged();
    }
}

QList<double> KWPDFAnnotation::strokePattern() const
{
    return withAnnotation(this, QList<double>(), [](const AnnotationContext &c) {
        QList<KWPDFObject> dash;
        const KWPDFObject bs = c.entry("BS");
        // Once BS is a dictionary it alone decides: with a style other than D the line is solid,
        // even if Border has a dash array. The fourth element of Border counts only when there is
        // no BS.
        if (bs.objectType() == KWPDFObject::Dictionary) {
            if (bs.objectForKey("S").nameValue() == "D")
                dash = kwpdf::resolve(c, bs.objectForKey("D")).arrayValue();
        } else {
            const QList<KWPDFObject> border = c.entry("Border").arrayValue();
            if (border.size() >= 4)
                dash = border[3].arrayValue();
        }
        QList<double> out;
        for (const KWPDFObject &v : dash) {
            double x;
            // One bad or negative entry, or a 65th entry, discards the whole pattern, and the line
            // is treated as solid instead of being drawn with part of a pattern.
            if (!kwpdf::finiteNumber(v, &x) || x < 0 || out.size() >= 64)
                return QList<double>();
            out.append(x);
        }
        return out;
    });
}

void KWPDFAnnotation::setStrokePattern(const QList<double> &pattern)
{
    // The whole pattern is checked before anything is written, so a bad value leaves the stored
    // border untouched.
    for (double v : pattern)
        if (!std::isfinite(v) || v < 0)
            return;
    const bool ok = withAnnotation(this, false, [&](const AnnotationContext &c) {
        KWPDFObject bs = c.entry("BS");
        if (bs.objectType() != KWPDFObject::Dictionary) {
            double w = 1;
            // The width is carried over from Border into the new BS because Border is removed
            // below. With Border [0 0 3], BS starts with W 3; without this the line would fall
            // back to a width of 1.
            const QList<KWPDFObject> border = c.entry("Border").arrayValue();
            if (border.size() >= 3)
                kwpdf::finiteNumber(border[2], &w);
            bs = KWPDFMakeDictionary({{"Type", KWPDFMakeName(QStringLiteral("Border"))}, {"W", KWPDFMakeReal(w)}});
        }
        if (pattern.isEmpty()) {
            // An empty pattern means a solid line. Style S is enough for strokePattern() to return
            // nothing, since it looks at the dash array only under style D.
            bs.addEntriesFromDictionary({{"S", KWPDFMakeName(QStringLiteral("S"))}}, {"D"});
        } else {
            QList<KWPDFObject> dash;
            for (double v : pattern)
                dash.append(KWPDFMakeReal(v));
            bs.addEntriesFromDictionary({{"S", KWPDFMakeName(QStringLiteral("D"))}, {"D", KWPDFMakeArray(dash)}}, {});
        }
        c.d->putKey(c.number, "Border", KWPDFObject());
        return c.d->putKey(c.number, "BS", bs);
    });
    if (ok) {
        changed();
        appearanceChanged();
    }
}

// ---- flags ----

int KWPDFAnnotation::annotationFlags() const
{
    const KWPDFObject f = objectForKey("F");
    return f.objectType() == KWPDFObject::Integer ? int(f.integerValue()) : 0;
}

bool KWPDFAnnotation::flag(int bit) const
{
    // Bits count from 1 as in the PDF tables, hence the shift by bit - 1: FlagPrint is 3 and tests
    // the value 4.
    return bit >= 1 && bit <= 32 && (annotationFlags() & (1 << (bit - 1)));
}

void KWPDFAnnotation::setFlag(int bit, bool value)
{
    if (bit < 1 || bit > 31)
        return;
    int f = annotationFlags();
    // Changes one bit and keeps the others. With flags 4, setting bit 8 gives 4 | 128 = 132, and
    // then clearing bit 3 leaves 128.
    f = value ? (f | (1 << (bit - 1))) : (f & ~(1 << (bit - 1)));
    setObjectForKey("F", KWPDFMakeInteger(f));
}

bool KWPDFAnnotation::isOnHiddenLayer() const
{
    // A popup takes its answer from its parent. A parent that is itself a popup ends the search
    // with false, so popups that name each other as parent cannot recurse without end.
    if (const auto *popup = dynamic_cast<const KWPDFAnnotationPopup *>(this)) {
        const auto parent = popup->parent();
        return parent && !dynamic_cast<const KWPDFAnnotationPopup *>(parent.get()) && parent->isOnHiddenLayer();
    }
    return withAnnotation(this, false, [](const AnnotationContext &c) {
        // Only a result of exactly 1 counts as hidden; with any other result the annotation is
        // treated as visible.
        return kw_annot_on_hidden_layer(c.d->pdf, c.number, nullptr) == 1;
    });
}

// ---- popup ----

std::shared_ptr<KWPDFAnnotationPopup> KWPDFAnnotation::popup() const
{
    return withAnnotation(this, std::shared_ptr<KWPDFAnnotationPopup>(), [&](const AnnotationContext &c) {
        // Reads the raw entry because the target's object number is needed to find its wrapper. An
        // annotation naming itself is refused, and the cast gives null when the target is not a
        // popup.
        const KWPDFObject ref = c.value("Popup");
        if (ref.objectType() != KWPDFObject::Reference || ref.objectNumber() == c.number)
            return std::shared_ptr<KWPDFAnnotationPopup>();
        return std::dynamic_pointer_cast<KWPDFAnnotationPopup>(KWPDFAnnotationAccess::wrap(c.doc, ref.objectNumber()));
    });
}

void KWPDFAnnotation::setPopup(const std::shared_ptr<KWPDFAnnotationPopup> &popup)
{
    if (popup.get() == this)
        return;
    if (!popup) {
        setObjectForKey("Popup", KWPDFObject());
        return;
    }
    // Both ends of the link live in one document.
    if (popup->annotationDocument() != annotationDocument())
        return;
    // The link is stored at both ends: Popup here and Parent on the popup. Object numbers mean
    // something only within one document, which is why the documents are compared first.
    setObjectForKey("Popup", KWPDFMakeReference(popup->objectNumber()));
    if (popup->objectForKey("Parent").objectNumber() != objectNumber())
        popup->setObjectForKey("Parent", KWPDFMakeReference(objectNumber()));
}

std::shared_ptr<KWPDFAnnotationPopup> KWPDFAnnotation::createDefaultPopupWithRect(const QRectF &rect)
{
    // An existing popup is returned as it is and `rect` is then ignored, so repeated calls do not
    // pile up popups. A popup cannot be given a popup of its own.
    if (auto existing = popup())
        return existing;
    if (annotationType() == Popup)
        return nullptr;
    QRectF where = rect.normalized();
    if (where.isEmpty()) {
        // Beside the annotation, top edges level.
        const QRectF r = this->rect();
        where = QRectF(r.right() + 10, r.bottom() - 120, 200, 120);
    }
    auto doc = annotationDocument();
    if (!doc)
        return nullptr;
    auto p = KWPDFAnnotationAccess::make<KWPDFAnnotationPopup>();
    KWPDFObject::Entries extra{{"Open", KWPDFMakeBoolean(false)}, {"Parent", KWPDFMakeReference(objectNumber())}};
    {
        KWPDFDocument::Private *d = doc->d_func();
        std::lock_guard<std::recursive_mutex> lock(d->mutex);
        const QString now = KWPDFObjectDate::pdfStringFromDate(QDateTime::currentDateTime());
        KWPDFObject::Entries entries{{"Type", KWPDFMakeName(QStringLiteral("Annot"))},
                                     {"Subtype", KWPDFMakeName(QStringLiteral("Popup"))},
                                     {"Rect", kwpdf::rectArray(where)},
                                     {"M", KWPDFMakeString(now)}};
        entries.insert(entries.end(), extra.begin(), extra.end());
        // P is taken from the dictionary itself and not through objectForKey(), which would follow
        // the reference and return the page instead of the link to it.
        const KWPDFObject raw = annotDict().objectForKey("P");
        if (raw.objectType() == KWPDFObject::Reference)
            entries.emplace_back("P", raw);
        const int num = d->put(KWPDFMakeDictionary(entries), 0);
        if (num <= 0)
            return nullptr;
        // Binding must come before setPopup(), which compares the two documents and writes the
        // popup's object number.
        KWPDFAnnotationAccess::bind(p.get(), doc, num, true);
    }
    setPopup(p);
    return p;
}

// ---- actions ----

std::map<int, std::shared_ptr<KWPDFAction>> KWPDFAnnotation::additionalActions() const
{
    std::map<int, std::shared_ptr<KWPDFAction>> out;
    auto doc = annotationDocument();
    const KWPDFObject aa = objectForKey("AA").resolved();
    for (const auto &[key, value] : aa.entries()) {
        // Keys that are not in the table below leave this at -1 and are skipped, as are entries
        // from which no action can be made. The numbers match the Trigger enum, so callers can
        // look up the result by trigger.
        int trigger = -1;
        // Annotation and field triggers; "C" of a field is calculate.
        static const std::pair<const char *, int> keys[] = {{"E", 0}, {"X", 1}, {"D", 2}, {"U", 3}, {"Fo", 4},
                                                            {"Bl", 5}, {"PO", 6}, {"PC", 7}, {"PV", 8}, {"PI", 9},
                                                            {"K", 12}, {"F", 13}, {"V", 14}, {"C", 15}};
        for (const auto &[k, t] : keys)
            if (key == k)
                trigger = t;
        if (trigger < 0)
            continue;
        if (auto action = KWPDFAction::actionWithDictionary(value.resolved(), doc))
            out[trigger] = action;
    }
    return out;
}

std::shared_ptr<KWPDFAction> KWPDFAnnotation::actionForAdditionalActionType(int trigger) const
{
    const auto all = additionalActions();
    auto it = all.find(trigger);
    return it == all.end() ? nullptr : it->second;
}

std::shared_ptr<KWPDFAction> KWPDFAnnotation::mouseUpAction() const
{
    // The annotation's main action wins; the mouse-up trigger in AA is consulted only when A
    // yields no action.
    if (auto a = KWPDFAction::actionWithDictionary(objectForKey("A"), annotationDocument()))
        return a;
    return actionForAdditionalActionType(TriggerMouseUp);
}

// ---- appearance ----

void KWPDFAnnotation::appearanceChanged()
{
    // The kinds drawn entirely from their style and geometry are drawn again
    // even over an appearance the application gave: keeping it would show
    // and save the old style.
    const int type = annotationType();
    // The last test relies on the text markup kinds being consecutive in the enum: Highlight,
    // Underline, Squiggly and StrikeOut are 9 to 12.
    const bool styleDrawn = type == Square || type == Circle || type == Line || type == Polygon || type == PolyLine
        || type == Ink || (type >= Highlight && type <= StrikeOut);
    if (styleDrawn)
        m_ref->drawnByApplication = false;
    // Other kinds, such as stamps, keep an appearance given through setDocument(). Setting a
    // colour on such a stamp stores the colour but leaves the picture alone, while a square in the
    // same position is redrawn.
    if (!m_ref->drawnByApplication)
        m_ref->stale = true;
    changed();
}

bool KWPDFAnnotation::hasAppearance() const
{
    return objectForKey("AP").objectType() == KWPDFObject::Dictionary;
}

void KWPDFAnnotation::update()
{
    if (!m_ref->stale)
        return;
    const int type = annotationType();
    // Links and popups are drawn by the application (or not at all).
    if (type == Link || type == Popup || type == UnknownType) {
        m_ref->stale = false;
        return;
    }
    const bool done = withAnnotation(this, false, [&](const AnnotationContext &c) {
        // Takes the page from P, or the document's first page when the annotation names none,
        // because the engine call needs a page number.
        int pageNum = c.value("P").objectNumber();
        if (pageNum <= 0 && c.doc->pageAtIndex(0))
            pageNum = c.doc->pageAtIndex(0)->pageObjectNumber();
        kw_status st;
        return pageNum > 0 && kw_annot_update(c.d->pdf, pageNum, c.number, &st) >= 0;
    });
    // The mark is cleared even when drawing failed. Otherwise each later read of the appearance
    // would repeat the failed attempt; the next appearanceChanged() allows a new one.
    m_ref->stale = false;
    if (done)
        changed();
}

// The normal (or other) appearance stream's number, the state chosen by /AS.
static int appearanceStream(const AnnotationContext &c, const QString &which)
{
    const KWPDFObject ap = c.entry("AP");
    KWPDFObject v = ap.objectForKey(which.toLatin1());
    // A reference leads either straight to a stream, which is the answer, or to a dictionary of
    // states, which is searched below. The stream's number is returned, not its content, so
    // callers can copy or edit the object in place; 0 means there is none.
    if (v.objectType() == KWPDFObject::Reference) {
        const KWPDFObject target = c.get(v.objectNumber());
        if (target.objectType() == KWPDFObject::Stream)
            return v.objectNumber();
        v = target;
    }
    if (v.objectType() == KWPDFObject::Dictionary) {
        // With N holding Yes 12 0 R and Off 13 0 R, an AS of Yes gives 12. If AS is missing or
        // names a state that is not there, the fallback gives 13.
        KWPDFObject state = v.objectForKey(c.value("AS").nameValue());
        if (state.objectType() != KWPDFObject::Reference) {
            // No state chosen: the off state, else the first one.
            state = v.objectForKey("Off");
            if (state.objectType() != KWPDFObject::Reference && !v.entries().empty())
                state = v.entries().front().second;
        }
        if (state.objectType() == KWPDFObject::Reference && c.get(state.objectNumber()).objectType() == KWPDFObject::Stream)
            return state.objectNumber();
    }
    return 0;
}

// Copies the chosen appearance stream into a new document as a page of its own. The result is
// separate from the annotation: edits to it reach the annotation only when it is passed to
// setDocument().
static std::shared_ptr<KWPDFDocument> appearanceDocument(const KWPDFAnnotation *annotation, const QString &which)
{
    return withAnnotation(annotation, std::shared_ptr<KWPDFDocument>(), [&](const AnnotationContext &c) {
        const int stream = appearanceStream(c, which);
        if (stream <= 0)
            return std::shared_ptr<KWPDFDocument>();
        auto doc = KWPDFDocument::emptyDocument();
        if (!doc)
            return doc;
        KWPDFDocument::Private *d = doc->d_func();
        std::lock_guard<std::recursive_mutex> lock(d->mutex);
        kw_status st;
        // The engine adds the page first, and loadPages() then builds the document's page list
        // from it. If either step fails, null is returned rather than a document without its page.
        if (kw_doc_page_from_xobject(d->pdf, c.d->pdf, stream, &st) <= 0 || !d->loadPages(doc.get(), nullptr))
            return std::shared_ptr<KWPDFDocument>();
        return doc;
    });
}

std::shared_ptr<KWPDFDocument> KWPDFAnnotation::document() const
{
    // Reading is where a pending redraw takes place, so this const method has to cast constness
    // away. Without it the caller would get the appearance from before the last style change.
    const_cast<KWPDFAnnotation *>(this)->update();
    return appearanceDocument(this, QStringLiteral("N"));
}

QByteArray KWPDFAnnotation::pdfDataForAppearance(const QString &which) const
{
    // Only a request for the normal appearance triggers the pending redraw; other appearances are
    // read as they stand.
    if (which == QLatin1String("N"))
        const_cast<KWPDFAnnotation *>(this)->update();
    auto doc = appearanceDocument(this, which);
    return doc ? doc->dataRepresentation() : QByteArray();
}

bool KWPDFAnnotation::setDocument(const std::shared_ptr<KWPDFDocument> &document, KWPDFError *error)
{
    if (!document || document->isLocked() || document->pageCount() == 0) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("the appearance needs a page"));
        return false;
    }
    if (document.get() == annotationDocument().get()) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("an annotation cannot show its own document"));
        return false;
    }
    const bool ok = withAnnotation(this, false, [&](const AnnotationContext &c) {
        KWPDFDocument::Private *sd = document->d_func();
        std::lock_guard<std::recursive_mutex> lock(sd->mutex);
        kw_status st;
        kw_rect box;
        // Turns the first page of the given document into a form in this annotation's document.
        // Later pages are not used.
        const int form = kw_xobject_from_page(c.d->pdf, sd->pdf, 0, &box, &st);
        if (form <= 0) {
            if (error)
                *error = kwpdf::errorFrom(st);
            return false;
        }
        KWPDFObject ap = c.entry("AP");
        const KWPDFObject n = kwpdf::resolve(c, ap.objectForKey("N"));
        const QByteArray state = c.value("AS").nameValue();
        if (n.objectType() == KWPDFObject::Dictionary && !state.isEmpty()) {
            // A field with states: the appearance of the current state.
            KWPDFObject states = n;
            // Only the current state is replaced. With AS Yes, N holding Yes 12 and Off 13, and a
            // new form 40, the result is Yes 40 and Off 13.
            states.addEntriesFromDictionary({{state, KWPDFMakeReference(form)}}, {});
            ap.addEntriesFromDictionary({{"N", states}}, {});
        } else {
            // Without states the whole AP dictionary is replaced, so old rollover or pressed
            // appearances do not linger beside the new normal one.
            ap = KWPDFMakeDictionary({{"N", KWPDFMakeReference(form)}});
        }
        return c.d->putKey(c.number, "AP", ap);
    });
    if (ok) {
        // Clearing the stale mark stops update() from drawing over the new picture, and
        // drawnByApplication protects it from later style changes for the kinds that
        // appearanceChanged() does not always redraw.
        m_ref->stale = false;
        m_ref->drawnByApplication = true;
        changed();
    }
    return ok;
}

KWPDFObject KWPDFAnnotation::appearance() const
{
    return objectForKey("AP");
}

bool KWPDFAnnotation::setAppearance(const KWPDFObject &appearance)
{
    // An invalid object is let through on purpose: it removes AP. Any other value that is not a
    // dictionary is refused.
    if (appearance.isValid() && appearance.objectType() != KWPDFObject::Dictionary)
        return false;
    const bool ok = setObjectForKey("AP", appearance);
    // Clears a pending redraw, which would otherwise replace the appearance just written.
    if (ok)
        m_ref->stale = false;
    return ok;
}

// ---- private dictionary and geometry ----

QVariantMap KWPDFAnnotation::dictionary() const
{
    return withAnnotation(this, QVariantMap(), [](const AnnotationContext &c) {
        const KWPDFObject stored = c.entry(privateKey);
        // Handed to the decoder to fetch data stored in streams of their own. A number that is not
        // a stream, or data longer than the decoder's limit, gives an empty array.
        auto load = [&](int num, qint64 limit) {
            const KWPDFObject s = c.get(num);
            if (s.objectType() != KWPDFObject::Stream)
                return QByteArray();
            const QByteArray data = c.doc->streamData(num, true);
            return data.size() > limit ? QByteArray() : data;
        };
        return kwpdf::decodePrivate(stored, load);
    });
}

void KWPDFAnnotation::setDictionary(const QVariantMap &dictionary)
{
    const bool ok = withAnnotation(this, false, [&](const AnnotationContext &c) {
        // Counterpart of the loader in dictionary(): it stores data as a separate stream object
        // and returns a reference to it, or an invalid object when storing fails.
        auto makeStream = [&](const QByteArray &data) {
            const int num = c.d->put(KWPDFMakeStreamByDeflatingWithID(data, {}, 0), 0);
            return num > 0 ? KWPDFMakeReference(num) : KWPDFObject();
        };
        // An empty map removes the entry altogether instead of storing an empty dictionary.
        return c.d->putKey(c.number, privateKey,
                           dictionary.isEmpty() ? KWPDFObject() : kwpdf::encodePrivate(dictionary, makeStream));
    });
    if (ok)
        changed();
}

QPointF KWPDFAnnotation::location() const
{
    return CGRectFromPDFArray(objectForKey("Rect")).topLeft();
}

QSizeF KWPDFAnnotation::size() const
{
    return CGRectFromPDFArray(objectForKey("Rect")).size();
}

// Does nothing by default. Kinds with points of their own override it to move them along with the
// rectangle.
void KWPDFAnnotation::moveGeometry(const QRectF &, const QRectF &) {}

void KWPDFAnnotation::setLocation(const QPointF &location)
{
    if (!KWPDFCGPointIsValid(location))
        return;
    const QRectF from = rect();
    const QRectF to(location, from.size());
    if (from == to)
        return;
    // Runs before Rect is written and receives both rectangles, so an override can work out the
    // shift or scale. Setting the same location again returns above and causes no write.
    moveGeometry(from, to);
    setObjectForKey("Rect", kwpdf::rectArray(to));
}

void KWPDFAnnotation::setSize(const QSizeF &size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() < 0 || size.height() < 0)
        return;
    const QRectF from = rect();
    // The top left corner of the QRectF stays fixed, which is the lower left in PDF space, so the
    // annotation grows to the right and upwards. A 50 by 20 rectangle at (100, 500) set to 80 by
    // 40 ends at x 180 and y 540.
    const QRectF to(from.topLeft(), size);
    if (from == to)
        return;
    moveGeometry(from, to);
    setObjectForKey("Rect", kwpdf::rectArray(to));
    const int type = annotationType();
    // Kinds drawn from their rectangle are drawn again at the new size.
    if (type == Square || type == Circle || type == FreeText)
        appearanceChanged();
}

QTransform KWPDFAnnotation::matrix() const
{
    return withAnnotation(this, QTransform(), [](const AnnotationContext &c) {
        const int stream = appearanceStream(c, QStringLiteral("N"));
        if (stream <= 0)
            return QTransform();
        const QList<KWPDFObject> m = c.get(stream).objectForKey("Matrix").arrayValue();
        double v[6];
        // All six numbers must be present and finite; otherwise the identity is returned, which is
        // also what PDF assumes for a form without a Matrix.
        if (m.size() != 6)
            return QTransform();
        for (int i = 0; i < 6; ++i)
            if (!kwpdf::finiteNumber(m[i], &v[i]))
                return QTransform();
        return QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    });
}

void KWPDFAnnotation::setMatrix(const QTransform &matrix)
{
    const bool ok = withAnnotation(this, false, [&](const AnnotationContext &c) {
        const int stream = appearanceStream(c, QStringLiteral("N"));
        if (stream <= 0)
            return false;
        // The matrix belongs to the appearance stream, not to the annotation dictionary, so
        // nothing can be stored without a normal appearance. The order matches matrix(): m11, m12,
        // m21, m22, dx, dy.
        return c.d->putKey(stream, "Matrix",
                           KWPDFMakeArray({KWPDFMakeReal(matrix.m11()), KWPDFMakeReal(matrix.m12()),
                                           KWPDFMakeReal(matrix.m21()), KWPDFMakeReal(matrix.m22()),
                                           KWPDFMakeReal(matrix.dx()), KWPDFMakeReal(matrix.dy())}));
    });
    if (ok)
        changed();
}

bool KWPDFAnnotation::flatten() const
{
    return objectForKey(flattenKey).boolValue();
}

void KWPDFAnnotation::setFlatten(bool flatten)
{
    // False is stored by removing the key, so only annotations marked for flattening carry it.
    setObjectForKey(flattenKey, flatten ? KWPDFMakeBoolean(true) : KWPDFObject());
}

KWPDFImprint::Ptr KWPDFAnnotation::copy() const
{
    return withAnnotation(this, KWPDFImprint::Ptr(), [&](const AnnotationContext &c) -> KWPDFImprint::Ptr {
        kw_status st;
        // Source and target are the same document, so the copy becomes a new object beside the
        // original.
        const int num = kw_annot_copy(c.d->pdf, c.d->pdf, c.number, &st);
        if (num <= 0)
            return nullptr;
        c.d->touch();
        KWPDFAnnotation::Ptr other = KWPDFAnnotationAccess::wrap(c.doc, num);
        if (other) {
            // The copy holds the document itself and so remains usable after the original wrapper
            // is gone. Carrying over the stale mark makes a redraw still pending on the original
            // happen on the copy too.
            other->m_ref->keep = c.doc;
            other->m_ref->stale = m_ref->stale;
        }
        return other;
    });
}
