#include "kwpdf/KWPDFAnnotationWidget.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFNameTree.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

#include <QStringList>

using kwpdf::AnnotationContext;
using kwpdf::withAnnotation;

namespace {
constexpr int MaxLevels = 32;

// The chain of field dictionaries from the widget up (loops cut).
std::vector<std::pair<int, KWPDFObject>> fieldChain(const AnnotationContext &c)
{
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
} // namespace

bool KWPDFAnnotationWidget::createWidget(KWPDFAnnotationWidget *widget, const QByteArray &fieldType, const QString &name,
                                         const QRectF &rect, const std::shared_ptr<KWPDFPage> &page,
                                         const KWPDFObject::Entries &extra)
{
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
    return withAnnotation(this, 0, [](const AnnotationContext &c) {
        for (const auto &[num, dict] : fieldChain(c))
            if (dict.objectForKey("T").isValid())
                return num;
        return c.number;
    });
}

KWPDFObject KWPDFAnnotationWidget::inheritedValue(const QByteArray &key) const
{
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

void KWPDFAnnotationWidget::setFieldValue(const KWPDFObject &value)
{
    setFieldEntry("V", value);
    if (fieldType() == QLatin1String("Btn")) {
        // The widget shows the state of that name when it has one, else off.
        const QByteArray state = value.objectType() == KWPDFObject::Name ? value.nameValue() : value.stringValue().toUtf8();
        const KWPDFObject states = appearance().objectForKey("N").resolved();
        const bool has = !state.isEmpty() && states.objectForKey(state).isValid();
        setObjectForKey("AS", KWPDFMakeName(has ? QString::fromUtf8(state) : QStringLiteral("Off")));
    } else {
        appearanceChanged();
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
    if (v.objectType() == KWPDFObject::Array) {
        QStringList parts;
        for (const KWPDFObject &item : v.arrayValue())
            parts.append(item.resolved().stringValue());
        return parts.join(QLatin1Char('|'));
    }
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
    return bit >= 1 && bit <= 32 && (fieldFlags() & (1 << (bit - 1)));
}

void KWPDFAnnotationWidget::setFieldFlag(int bit, bool value)
{
    if (bit < 1 || bit > 31)
        return;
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
    const int degrees = r.objectType() == KWPDFObject::Integer ? int(r.integerValue() % 360) : 0;
    return degrees < 0 ? degrees + 360 : degrees;
}

bool KWPDFAnnotationWidget::getFontName(QString *name, double *size, QColor *color) const
{
    KWPDFObject da = inheritedValue("DA");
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
    getFontName(&n, &s, &c);
    setFieldEntry("DA", KWPDFMakeString(kwpdf::makeDA(name ? *name : n, size ? *size : s, color ? *color : c)));
    appearanceChanged();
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
