/*
 * Reads and writes form fields whose entries may be spread over a widget and its chain of parents.
 * Reads climb that chain and take the nearest value; field writes go to the dictionary that holds
 * the name, while border, background and rotation stay in the widget's own /MK. Joining and
 * leaving a field rewire /Parent, /Kids and the form's /Fields, which have to agree with each
 * other. A new field value is written first, and then each widget of the field is brought up to
 * date.
 */
#include "kwpdf/KWPDFAnnotationWidget.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFNameTree.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

#include <QFont>
#include <QStringList>

#include <algorithm>
#include <unordered_set>

using kwpdf::AnnotationContext;
using kwpdf::withAnnotation;

namespace {
// Bounds both the climb through parents and the descent through kids, so a badly nested file
// cannot cause endless work.
constexpr int MaxLevels = 32;

// The chain of field dictionaries from the widget up (loops cut).
std::vector<std::pair<int, KWPDFObject>> fieldChain(const AnnotationContext &c)
{
    // The widget itself comes first and the topmost field last; callers looking for the nearest
    // value rely on this order. The climb ends at a parent that is not a reference or not a
    // dictionary.
    std::vector<std::pair<int, KWPDFObject>> chain;
    int num = c.number;
    for (int i = 0; i < MaxLevels && num > 0; ++i) {
        for (const auto &[seen, unused] : chain)
            if (seen == num)
                return chain;
        const KWPDFObject dict = c.get(num);
        if (dict.objectType() != KWPDFObject::Dictionary)
            break;
        chain.emplace_back(num, dict);
        const KWPDFObject parent = dict.objectForKey("Parent");
        num = parent.objectType() == KWPDFObject::Reference ? parent.objectNumber() : 0;
    }
    return chain;
}

// The widget annotations of the field `field`: the field itself when it is
// one, and the widgets among its kids, in /Kids order. Each field is read
// once (`met`): kids named twice at every level doubled the work with each.
void collectWidgets(const AnnotationContext &c, int field, int depth, std::vector<int> &out,
                    std::unordered_set<int> &met)
{
    if (field <= 0 || depth > MaxLevels || !met.insert(field).second)
        return;
    const KWPDFObject dict = c.get(field);
    if (dict.objectType() != KWPDFObject::Dictionary)
        return;
    if (dict.objectForKey("Subtype").nameValue() == "Widget")
        out.push_back(field);
    for (const KWPDFObject &kid : kwpdf::resolve(c, dict.objectForKey("Kids")).arrayValue()) {
        // Caps the result for files with huge kids arrays.
        if (out.size() > 10000)
            return;
        if (kid.objectType() == KWPDFObject::Reference && kid.objectNumber() != field) {
            // A kid with a name of its own is another field.
            const KWPDFObject kidDict = c.get(kid.objectNumber());
            if (depth > 0 || !kidDict.objectForKey("T").isValid() || kidDict.objectForKey("Subtype").nameValue() == "Widget")
                collectWidgets(c, kid.objectNumber(), depth + 1, out, met);
        }
    }
}
// Replaces the reference to `from` by one to `to` in the array at `key` of
// object `holder` (the array held directly or by reference); `to` 0 drops
// it, and `from` not found appends `to` when asked.
bool replaceInArray(const AnnotationContext &c, int holder, const QByteArray &key, int from, int to, bool append)
{
    // With [5 7], from 5 and to 9 give [9 7], from 5 and to 0 give [7], and from 0 and to 9 with
    // append give [5 7 9]. Every reference to from is replaced, not just the first. The result
    // tells whether the array was written, not whether from was in it.
    const KWPDFObject entry = c.get(holder).objectForKey(key);
    const bool indirect = entry.objectType() == KWPDFObject::Reference;
    const QList<KWPDFObject> items = (indirect ? c.get(entry.objectNumber()) : entry).arrayValue();
    QList<KWPDFObject> out;
    bool found = false;
    for (const KWPDFObject &item : items) {
        if (item.objectType() == KWPDFObject::Reference && item.objectNumber() == from) {
            found = true;
            if (to > 0)
                out.append(KWPDFMakeReference(to));
        } else {
            out.append(item);
        }
    }
    if (!found && append && to > 0)
        out.append(KWPDFMakeReference(to));
    const KWPDFObject made = KWPDFMakeArray(out);
    // An array held by reference is rewritten under its own number, so the holder's entry stays
    // valid; a direct one is stored back in the holder.
    return indirect ? c.d->put(made, entry.objectNumber()) > 0 : c.d->putKey(holder, key, made);
}

// The AcroForm dictionary's object number (made indirect when it is not).
int acroFormNumber(const AnnotationContext &c)
{
    const int root = c.d->rootNumber();
    if (root <= 0)
        return 0;
    const KWPDFObject form = c.get(root).objectForKey("AcroForm");
    if (form.objectType() == KWPDFObject::Reference)
        return form.objectNumber();
    // A direct form dictionary is copied into a new object, and the catalog is then pointed at it.
    // Callers need a number because they edit /Fields through its holder. 0 means there is no
    // usable form.
    const int num = c.d->put(form.objectType() == KWPDFObject::Dictionary ? form
                                                                         : KWPDFMakeDictionary({{"Fields", KWPDFMakeArray({})}}),
                             0);
    return num > 0 && c.d->putKey(root, "AcroForm", KWPDFMakeReference(num)) ? num : 0;
}

// The entries that belong to a field rather than to its widgets.
const char *const fieldKeys[] = {"T", "FT", "Ff", "V", "DV", "MaxLen", "Opt", "TI", "I", "TU", "TM"};

// Takes reference `num` out of its parent's kids, or out of the form's fields.
bool detachFromParent(const AnnotationContext &c, int num)
{
    // Reads /Parent to find the list that holds num, so it has to run before /Parent is
    // overwritten.
    const KWPDFObject up = c.get(num).objectForKey("Parent");
    if (up.objectType() == KWPDFObject::Reference)
        return replaceInArray(c, up.objectNumber(), "Kids", num, 0, false);
    const int form = acroFormNumber(c);
    return form > 0 && replaceInArray(c, form, "Fields", num, 0, false);
}
} // namespace

bool KWPDFAnnotationWidget::joinFieldOf(const KWPDFAnnotationWidget &other)
{
    // Widgets of different field types cannot share one value, and object numbers mean something
    // only within one document.
    if (&other == this || other.annotationDocument() != annotationDocument() || other.fieldType() != fieldType())
        return false;
    int target = other.fieldObjectNumber();
    const int own = fieldObjectNumber();
    const bool ok = withAnnotation(this, false, [&](const AnnotationContext &c) {
        if (target <= 0 || own <= 0)
            return false;
        // Already in the same field: nothing is rewired, but the value is still shown again below.
        if (target == own)
            return true;
        const KWPDFObject targetDict = c.get(target);
        // Say widget 5 stands in /Fields as its own field and widget 8 joins it. A new field 12
        // gets the field entries of 5 and the kids [5], and takes the place of 5 in /Fields. After
        // that 8 is added, so the kids of 12 are [5 8].
        if (targetDict.objectForKey("Subtype").nameValue() == "Widget") {
            // A field that is its own widget first gets a field of its own
            // above it, in its place.
            KWPDFObject::Entries entries;
            for (const char *key : fieldKeys)
                if (const KWPDFObject v = targetDict.objectForKey(key); v.isValid())
                    entries.emplace_back(key, v);
            const KWPDFObject up = targetDict.objectForKey("Parent");
            if (up.objectType() == KWPDFObject::Reference)
                entries.emplace_back("Parent", up);
            entries.emplace_back("Kids", KWPDFMakeArray({KWPDFMakeReference(target)}));
            const int parent = c.d->put(KWPDFMakeDictionary(entries), 0);
            if (parent <= 0)
                return false;
            // The new field takes over the old position, which keeps the order of the fields. With
            // append set it is also listed when target was not in the array.
            const bool moved = up.objectType() == KWPDFObject::Reference
                ? replaceInArray(c, up.objectNumber(), "Kids", target, parent, true)
                : replaceInArray(c, acroFormNumber(c), "Fields", target, parent, true);
            if (!moved)
                return false;
            // Cleared only once the new field is in place, so a failure before this point leaves
            // the target widget with its entries. From here on it inherits them through /Parent.
            for (const char *key : fieldKeys)
                c.d->putKey(target, key, KWPDFObject());
            c.d->putKey(target, "Parent", KWPDFMakeReference(parent));
            target = parent;
        }
        // This widget leaves its own field (a field of its own goes away
        // with it) and joins the target's kids.
        if (own == c.number) {
            // Detaching comes first because it needs the old /Parent. The widget's own field
            // entries then go, as they would otherwise hide those of the joined field.
            detachFromParent(c, own);
            for (const char *key : fieldKeys)
                c.d->putKey(c.number, key, KWPDFObject());
        } else {
            replaceInArray(c, own, "Kids", c.number, 0, false);
        }
        c.d->putKey(c.number, "Parent", KWPDFMakeReference(target));
        // No reference has the number 0, so this always appends.
        return replaceInArray(c, target, "Kids", 0, c.number, true);
    });
    if (!ok)
        return false;
    changed();
    // The widget shows the value of the field it joined.
    setFieldValue(value());
    return true;
}

bool KWPDFAnnotationWidget::leaveField(const QString &name)
{
    // The sole widget of a field has nobody to part from, so a rename is enough.
    if (fieldWidgetNumbers().size() <= 1) {
        setFieldName(name);
        return true;
    }
    const int field = fieldObjectNumber();
    const bool ok = withAnnotation(this, false, [&](const AnnotationContext &c) {
        // A widget that holds the shared field's name itself cannot be separated from it.
        if (field <= 0 || field == c.number)
            return false;
        const auto chain = fieldChain(c);
        // Copies the nearest value of each field entry onto the widget while the old chain is
        // still known, since the widget will no longer inherit from that field. A null entry
        // counts as absent and the search goes on upwards.
        for (const char *key : fieldKeys) {
            for (const auto &[num, dict] : chain) {
                const KWPDFObject v = dict.objectForKey(key);
                if (v.isValid() && v.objectType() != KWPDFObject::Null) {
                    if (num != c.number)
                        c.d->putKey(c.number, key, v);
                    break;
                }
            }
        }
        if (!detachFromParent(c, c.number))
            return false;
        // The new field becomes a sibling of the old one. If the old field is address.city,
        // leaving with the name town makes address.town; a field without a parent gets its sibling
        // in the form's /Fields.
        const KWPDFObject up = c.get(field).objectForKey("Parent");
        bool placed = false;
        if (up.objectType() == KWPDFObject::Reference) {
            placed = c.d->putKey(c.number, "Parent", up)
                && replaceInArray(c, up.objectNumber(), "Kids", 0, c.number, true);
        } else {
            const int form = acroFormNumber(c);
            placed = c.d->putKey(c.number, "Parent", KWPDFObject()) && form > 0
                && replaceInArray(c, form, "Fields", 0, c.number, true);
        }
        // Written last, because the loop above has copied the old field's /T onto the widget.
        return placed && c.d->putKey(c.number, "T", KWPDFMakeString(name));
    });
    if (ok)
        changed();
    return ok;
}

bool KWPDFAnnotationWidget::createWidget(KWPDFAnnotationWidget *widget, const QByteArray &fieldType, const QString &name,
                                         const QRectF &rect, const std::shared_ptr<KWPDFPage> &page,
                                         const KWPDFObject::Entries &extra)
{
    // The print flag is a bit number counted from 1, hence the shift by one less. In /DA, size 0
    // stands for automatic and "0 g" for black.
    KWPDFObject::Entries entries{{"FT", KWPDFMakeName(QString::fromLatin1(fieldType))},
                                 {"T", KWPDFMakeString(name)},
                                 {"F", KWPDFMakeInteger(1 << (FlagPrint - 1))},
                                 {"DA", KWPDFMakeString(QStringLiteral("/Helv 0 Tf 0 g"))},
                                 {"MK", KWPDFMakeDictionary({})}};
    KWPDFObject dict = KWPDFMakeDictionary(entries);
    dict.addEntriesFromDictionary(extra, {});
    return createRaw(widget, "Widget", rect, page, dict.entries());
}

int KWPDFAnnotationWidget::fieldObjectNumber() const
{
    // The nearest dictionary with a /T is the field; kids without a name belong to it. When no
    // level has a name, the widget counts as its own field.
    return withAnnotation(this, 0, [](const AnnotationContext &c) {
        for (const auto &[num, dict] : fieldChain(c))
            if (dict.objectForKey("T").isValid())
                return num;
        return c.number;
    });
}

KWPDFObject KWPDFAnnotationWidget::inheritedValue(const QByteArray &key) const
{
    // The nearest level wins, and null counts as absent. References are resolved, so callers get
    // the value itself; an invalid object means that no level has the key.
    return withAnnotation(this, KWPDFObject(), [&](const AnnotationContext &c) {
        for (const auto &[num, dict] : fieldChain(c)) {
            const KWPDFObject v = kwpdf::resolve(c, dict.objectForKey(key));
            if (v.isValid() && v.objectType() != KWPDFObject::Null)
                return v;
        }
        return KWPDFObject();
    });
}

bool KWPDFAnnotationWidget::setFieldEntry(const QByteArray &key, const KWPDFObject &value)
{
    // The entry goes to the field even when the value read came from a level further up. The field
    // then overrides that level, and other fields below the same parent keep what they inherit.
    const int field = fieldObjectNumber();
    const bool ok = withAnnotation(this, false, [&](const AnnotationContext &c) {
        return c.d->putKey(field > 0 ? field : c.number, key, value);
    });
    if (ok)
        changed();
    return ok;
}

int KWPDFAnnotationWidget::widgetType() const
{
    const QString ft = fieldType();
    if (ft == QLatin1String("Tx"))
        return TextWidget;
    if (ft == QLatin1String("Btn"))
        return ButtonWidget;
    if (ft == QLatin1String("Ch"))
        return ChoiceWidget;
    if (ft == QLatin1String("Sig"))
        return SignatureWidget;
    return NoWidget;
}

QString KWPDFAnnotationWidget::fieldType() const
{
    return inheritedValue("FT").stringValue();
}

QString KWPDFAnnotationWidget::fieldName() const
{
    return withAnnotation(this, QString(), [](const AnnotationContext &c) {
        // The chain runs upwards, so each part goes in front: an unnamed widget below city below
        // address gives address.city. Levels without a name add nothing.
        QStringList parts;
        for (const auto &[num, dict] : fieldChain(c)) {
            const KWPDFObject t = kwpdf::resolve(c, dict.objectForKey("T"));
            if (t.objectType() == KWPDFObject::String)
                parts.prepend(t.stringValue());
        }
        return parts.join(QLatin1Char('.'));
    });
}

void KWPDFAnnotationWidget::setFieldName(const QString &name)
{
    // A field below a parent keeps the parent's part of the name.
    const QString full = fieldName();
    // With the full name address.city, both address.town and town store town. A name with another
    // prefix is stored whole.
    const int dot = full.lastIndexOf(QLatin1Char('.'));
    QString own = name;
    if (dot > 0 && name.startsWith(full.left(dot + 1)))
        own = name.mid(dot + 1);
    setFieldEntry("T", KWPDFMakeString(own));
}

KWPDFObject KWPDFAnnotationWidget::value() const
{
    return inheritedValue("V");
}

std::vector<int> KWPDFAnnotationWidget::fieldWidgetNumbers() const
{
    const int field = fieldObjectNumber();
    return withAnnotation(this, std::vector<int>(), [&](const AnnotationContext &c) {
        std::vector<int> out;
        std::unordered_set<int> met;
        collectWidgets(c, field > 0 ? field : c.number, 0, out, met);
        // The result holds at least this widget, even when the walk through the kids does not
        // reach it.
        if (std::find(out.begin(), out.end(), c.number) == out.end())
            out.insert(out.begin(), c.number);
        return out;
    });
}

std::vector<KWPDFAnnotationWidget::Ptr> KWPDFAnnotationWidget::fieldWidgets() const
{
    std::vector<Ptr> out;
    const std::vector<int> numbers = fieldWidgetNumbers();
    withAnnotation(this, false, [&](const AnnotationContext &c) {
        for (int num : numbers) {
            // This widget stands in the list as the very object it was called on, which
            // setFieldValue relies on to tell it from its siblings. Numbers that do not wrap to a
            // widget are left out.
            if (num == c.number)
                out.push_back(std::const_pointer_cast<KWPDFAnnotationWidget>(
                    std::dynamic_pointer_cast<const KWPDFAnnotationWidget>(shared_from_this())));
            else if (auto w = std::dynamic_pointer_cast<KWPDFAnnotationWidget>(KWPDFAnnotationAccess::wrap(c.doc, num)))
                out.push_back(w);
        }
        return true;
    });
    return out;
}

void KWPDFAnnotationWidget::valueWritten() {}

void KWPDFAnnotationWidget::setFieldValue(const KWPDFObject &value)
{
    // The value is written before the hook and the loop, so both see the new one.
    setFieldEntry("V", value);
    valueWritten();
    const bool button = fieldType() == QLatin1String("Btn");
    // Every widget of the field shows the new value: a button the state of
    // that name when it has one (else off), the others a new appearance.
    const QByteArray state = value.objectType() == KWPDFObject::Name ? value.nameValue() : value.stringValue().toUtf8();
    for (const Ptr &widget : fieldWidgets()) {
        if (button) {
            const KWPDFObject states = widget->appearance().objectForKey("N").resolved();
            // For the value Yes, widgets whose normal appearance has a Yes state get /AS Yes and
            // the others get Off. In a radio group this turns the former choice off.
            const bool has = !state.isEmpty() && state != "Off" && states.objectForKey(state).isValid();
            widget->setObjectForKey("AS", KWPDFMakeName(has ? QString::fromUtf8(state) : QStringLiteral("Off")));
        } else {
            // What a format script made of the old value goes with it.
            if (fieldType() == QLatin1String("Tx") && widget->objectForKey("RZ_Formatted").isValid())
                widget->setObjectForKey("RZ_Formatted", KWPDFObject());
            KWPDFAnnotationAccess::appearanceChanged(widget.get());
            // A sibling's wrapper may not outlive this call: drawn now.
            if (widget.get() != this)
                widget->update();
        }
    }
}

KWPDFObject KWPDFAnnotationWidget::defaultValue() const
{
    return inheritedValue("DV");
}

void KWPDFAnnotationWidget::setDefaultValue(const KWPDFObject &value)
{
    setFieldEntry("DV", value);
}

QString KWPDFAnnotationWidget::stringValue() const
{
    const KWPDFObject v = value();
    // A list with several choices, such as Red and Blue, reads as Red|Blue.
    if (v.objectType() == KWPDFObject::Array) {
        QStringList parts;
        for (const KWPDFObject &item : v.arrayValue())
            parts.append(item.resolved().stringValue());
        return parts.join(QLatin1Char('|'));
    }
    // Long text may be kept in a stream, whose decoded bytes are read like those of a string.
    if (v.objectType() == KWPDFObject::Stream)
        return KWPDFMakeStringFromBytes(v.decodedData()).stringValue();
    return v.stringValue();
}

int KWPDFAnnotationWidget::fieldFlags() const
{
    const KWPDFObject ff = inheritedValue("Ff");
    return ff.objectType() == KWPDFObject::Integer ? int(ff.integerValue()) : 0;
}

bool KWPDFAnnotationWidget::fieldFlag(int bit) const
{
    // Bits count from 1 as in the PDF format: bit 13, multiline, tests 1 << 12, which is 4096.
    return bit >= 1 && bit <= 32 && (fieldFlags() & (1 << (bit - 1)));
}

void KWPDFAnnotationWidget::setFieldFlag(int bit, bool value)
{
    // Bit 32 would be the sign bit of an int, so it can be read but not set here.
    if (bit < 1 || bit > 31)
        return;
    // Starts from the inherited flags, so writing them on the field keeps the other bits. Flags 2
    // with bit 1 set become 3; clearing bit 2 then leaves 1.
    int ff = fieldFlags();
    ff = value ? (ff | (1 << (bit - 1))) : (ff & ~(1 << (bit - 1)));
    setFieldEntry("Ff", KWPDFMakeInteger(ff));
}

KWPDFObject KWPDFAnnotationWidget::mkEntry(const QByteArray &key) const
{
    return objectForKey("MK").objectForKey(key);
}

void KWPDFAnnotationWidget::setMkEntry(const QByteArray &key, const KWPDFObject &value)
{
    // Changes a copy of /MK and stores it whole, so its other entries survive. An invalid value
    // removes the key. The appearance is not marked as changed here; the callers do that once
    // after all their edits.
    KWPDFObject mk = objectForKey("MK");
    if (mk.objectType() != KWPDFObject::Dictionary)
        mk = KWPDFMakeDictionary({});
    if (value.isValid())
        mk.addEntriesFromDictionary({{key, value}}, {});
    else
        mk.addEntriesFromDictionary({}, {key});
    setObjectForKey("MK", mk);
}

QColor KWPDFAnnotationWidget::color() const
{
    return kwpdf::colorFromArray(mkEntry("BC"));
}

void KWPDFAnnotationWidget::setColor(const QColor &color)
{
    // An invalid colour removes the entry, after which hasBorder() is false.
    setMkEntry("BC", color.isValid() ? kwpdf::colorArray(color) : KWPDFObject());
    appearanceChanged();
}

QColor KWPDFAnnotationWidget::fillColor() const
{
    return kwpdf::colorFromArray(mkEntry("BG"));
}

void KWPDFAnnotationWidget::setFillColor(const QColor &color)
{
    setMkEntry("BG", color.isValid() ? kwpdf::colorArray(color) : KWPDFObject());
    appearanceChanged();
}

bool KWPDFAnnotationWidget::hasBorder() const
{
    return color().isValid() && strokeWidth() > 0;
}

void KWPDFAnnotationWidget::setHasBorder(bool border)
{
    // Turning the border on fills in only what is missing, so an existing colour or width stays.
    // Turning it off discards both, so turning it on again gives black at width 1.
    if (border) {
        if (!color().isValid())
            setMkEntry("BC", kwpdf::colorArray(Qt::black));
        if (strokeWidth() <= 0)
            setStrokeWidth(1);
    } else {
        setMkEntry("BC", KWPDFObject());
        setStrokeWidth(0);
    }
    appearanceChanged();
}

int KWPDFAnnotationWidget::rotation() const
{
    const KWPDFObject r = mkEntry("R");
    // The remainder keeps the sign of the value, so -90 stays -90 and becomes 270 below, while 450
    // gives 90.
    const int degrees = r.objectType() == KWPDFObject::Integer ? int(r.integerValue() % 360) : 0;
    return degrees < 0 ? degrees + 360 : degrees;
}

bool KWPDFAnnotationWidget::getFontName(QString *name, double *size, QColor *color) const
{
    KWPDFObject da = inheritedValue("DA");
    // When no level of the field has a default appearance, the form's own applies to it.
    if (da.objectType() != KWPDFObject::String) {
        auto doc = annotationDocument();
        da = kwpdf::catalog(doc).objectForKey("AcroForm").resolved().objectForKey("DA").resolved();
    }
    return kwpdf::parseDA(da.stringValue(), name, size, color);
}




void KWPDFAnnotationWidget::setDefaultAppearance(const QString *name, const double *size, const QColor *color)
{
    QString n;
    double s = 0;
    QColor c;
    // Font, size and colour share one string, so the present parts are read first and the string
    // is rewritten whole. A default that came from the form is thereby copied to the field, and
    // the form's stays as it is.
    getFontName(&n, &s, &c);
    setFieldEntry("DA", KWPDFMakeString(kwpdf::makeDA(name ? *name : n, size ? *size : s, color ? *color : c)));
    appearanceChanged();
}

QFont KWPDFAnnotationWidget::fontForName(const QString &name, double size)
{
    QString family = QStringLiteral("Helvetica");
    // Only the family is chosen: Times-Bold gives plain Times. An unknown name is taken as a
    // family name, and an empty one gives Helvetica.
    if (name == QLatin1String("TiRo") || name.startsWith(QLatin1String("Times")))
        family = QStringLiteral("Times");
    else if (name == QLatin1String("Cour") || name.startsWith(QLatin1String("Courier")))
        family = QStringLiteral("Courier");
    else if (!name.isEmpty() && name != QLatin1String("Helv") && !name.startsWith(QLatin1String("Helvetica")))
        family = name;
    QFont font(family);
    // QFont needs a point size above 0, so the automatic size 0 becomes 12.
    font.setPointSizeF(size > 0 ? size : 12);
    return font;
}

void KWPDFAnnotationWidget::setFontName(const QString &name)
{
    setDefaultAppearance(&name, nullptr, nullptr);
}

void KWPDFAnnotationWidget::setFontSize(double size)
{
    setDefaultAppearance(nullptr, &size, nullptr);
}

void KWPDFAnnotationWidget::setTextColor(const QColor &color)
{
    setDefaultAppearance(nullptr, nullptr, &color);
}
