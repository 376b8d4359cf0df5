#include "kwpdf/KWPDFAnnotationWidgetChoice.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"

namespace {
const QByteArray formattedKey = "RZ_Formatted";
}

KWPDFAnnotationWidgetChoice::Ptr KWPDFAnnotationWidgetChoice::initChoice(const QString &name, bool isCombo,
                                                                        const std::shared_ptr<KWPDFPage> &page)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationWidgetChoice>();
    if (!createWidget(a.get(), "Ch", name, QRectF(0, 0, 100, 24), page,
                      {{"Ff", KWPDFMakeInteger(isCombo ? 1 << (FieldCombo - 1) : 0)}, {"Opt", KWPDFMakeArray({})}}))
        return nullptr;
    return a;
}

bool KWPDFAnnotationWidgetChoice::combo() const
{
    return fieldFlag(FieldCombo);
}

void KWPDFAnnotationWidgetChoice::setCombo(bool combo)
{
    setFieldFlag(FieldCombo, combo);
    appearanceChanged();
}

bool KWPDFAnnotationWidgetChoice::allowEdit() const
{
    return fieldFlag(FieldEdit);
}

void KWPDFAnnotationWidgetChoice::setAllowEdit(bool edit)
{
    setFieldFlag(FieldEdit, edit);
}

bool KWPDFAnnotationWidgetChoice::multiSelect() const
{
    return fieldFlag(FieldMultiSelect);
}

void KWPDFAnnotationWidgetChoice::setMultiSelect(bool multi)
{
    setFieldFlag(FieldMultiSelect, multi);
}

QList<QPair<QString, QString>> KWPDFAnnotationWidgetChoice::options() const
{
    QList<QPair<QString, QString>> out;
    const QList<KWPDFObject> opt = inheritedValue("Opt").arrayValue();
    for (const KWPDFObject &item : opt) {
        if (out.size() >= 100000)
            break;
        const KWPDFObject v = item.resolved();
        if (v.objectType() == KWPDFObject::Array) {
            const QList<KWPDFObject> pair = v.arrayValue();
            if (pair.size() >= 2)
                out.append({pair[0].resolved().stringValue(), pair[1].resolved().stringValue()});
        } else {
            out.append({v.stringValue(), v.stringValue()});
        }
    }
    return out;
}

void KWPDFAnnotationWidgetChoice::setOptions(const QList<QPair<QString, QString>> &options)
{
    QList<KWPDFObject> opt;
    for (const auto &[exportValue, display] : options) {
        if (exportValue == display)
            opt.append(KWPDFMakeString(display));
        else
            opt.append(KWPDFMakeArray({KWPDFMakeString(exportValue), KWPDFMakeString(display)}));
    }
    setFieldEntry("Opt", KWPDFMakeArray(opt));
    appearanceChanged();
}

int KWPDFAnnotationWidgetChoice::optionCount() const
{
    return int(options().size());
}

QString KWPDFAnnotationWidgetChoice::valueForItemAtIndex(int index) const
{
    const auto opts = options();
    return index >= 0 && index < opts.size() ? opts[index].second : QString();
}

QString KWPDFAnnotationWidgetChoice::exportValueForIndex(int index) const
{
    const auto opts = options();
    return index >= 0 && index < opts.size() ? opts[index].first : QString();
}

int KWPDFAnnotationWidgetChoice::exportIndexForValue(const QString &value) const
{
    const auto opts = options();
    for (int i = 0; i < opts.size(); ++i)
        if (opts[i].first == value)
            return i;
    return -1;
}

QString KWPDFAnnotationWidgetChoice::exportValueForTitle(const QString &title) const
{
    for (const auto &[exportValue, display] : options())
        if (display == title)
            return exportValue;
    return {};
}

QList<QVariantMap> KWPDFAnnotationWidgetChoice::optionsController() const
{
    QList<QVariantMap> out;
    for (const auto &[exportValue, display] : options())
        out.append({{QStringLiteral("name"), display}, {QStringLiteral("value"), exportValue}});
    return out;
}

QStringList KWPDFAnnotationWidgetChoice::itemTitles() const
{
    QStringList out;
    for (const auto &option : options())
        out.append(option.second);
    return out;
}

QString KWPDFAnnotationWidgetChoice::formattedValue() const
{
    const KWPDFObject f = objectForKey(formattedKey);
    return f.objectType() == KWPDFObject::String ? f.stringValue() : stringValue();
}

void KWPDFAnnotationWidgetChoice::setFormattedValue(const QString &value)
{
    setObjectForKey(formattedKey, KWPDFMakeString(value));
}

void KWPDFAnnotationWidgetChoice::setExportValue(const QString &value)
{
    setFieldValue(KWPDFMakeString(value));
}
