#include "kwpdf/KWPDFPrivateDictionary.h"

#include <QDateTime>

#include <cmath>

namespace kwpdf {

namespace {
constexpr int MaxDepth = 32;
constexpr int MaxNodes = 200000;
constexpr qint64 MaxData = qint64(256) << 20;
constexpr int InlineData = 4096;
const QByteArray TypeKey = "RZType";

KWPDFObject typed(const char *type, const KWPDFObject &value)
{
    return KWPDFMakeDictionary({{TypeKey, KWPDFMakeName(QString::fromLatin1(type))}, {"V", value}});
}

KWPDFObject encodeValue(const QVariant &value, const StreamMaker &makeStream, int depth);

KWPDFObject encodeMap(const QVariantMap &map, const StreamMaker &makeStream, int depth)
{
    KWPDFObject::Entries entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        if (key.isEmpty() || key.contains('\0'))
            continue;
        KWPDFObject v = encodeValue(it.value(), makeStream, depth + 1);
        if (v.isValid())
            entries.emplace_back(key, v);
    }
    KWPDFObject dict = KWPDFMakeDictionary(entries);
    // A dictionary of the application's that happens to use our type key.
    if (map.contains(QString::fromLatin1(TypeKey)))
        return typed("Dict", dict);
    return dict;
}

KWPDFObject encodeValue(const QVariant &value, const StreamMaker &makeStream, int depth)
{
    if (depth > MaxDepth)
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool: return KWPDFMakeBoolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong: {
        const qint64 v = value.toLongLong();
        // Numbers pass through a double on the way into the file.
        if (v > (qint64(1) << 53) || v < -(qint64(1) << 53))
            return typed("Int", KWPDFMakeString(QString::number(v)));
        return KWPDFMakeInteger(v);
    }
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 v = value.toULongLong();
        if (v > (quint64(1) << 53))
            return typed("UInt", KWPDFMakeString(QString::number(v)));
        return KWPDFMakeInteger(qint64(v));
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double v = value.toDouble();
        // The writer keeps single precision: exact floats stay native numbers,
        // anything else goes as text.
        if (std::isfinite(v) && double(float(v)) == v && v != std::floor(v))
            return KWPDFMakeReal(v);
        return typed("Real", KWPDFMakeString(QString::number(v, 'g', 17)));
    }
    case QMetaType::QString: return KWPDFMakeString(value.toString());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        if (data.size() > InlineData && makeStream) {
            const KWPDFObject ref = makeStream(data);
            if (ref.isValid())
                return typed("Data", ref);
        }
        return typed("Data", KWPDFMakeStringFromBytes(data));
    }
    case QMetaType::QColor: {
        const QColor c = value.value<QColor>();
        if (!c.isValid())
            return typed("Color", KWPDFMakeArray({}));
        const QColor rgb = c.toRgb();
        return typed("Color", KWPDFMakeArray({KWPDFMakeReal(rgb.redF()), KWPDFMakeReal(rgb.greenF()),
                                              KWPDFMakeReal(rgb.blueF()), KWPDFMakeReal(rgb.alphaF())}));
    }
    case QMetaType::QDateTime:
        return typed("Date", KWPDFMakeString(value.toDateTime().toString(Qt::ISODateWithMs)));
    case QMetaType::QVariantMap: return encodeMap(value.toMap(), makeStream, depth);
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return encodeMap(map, makeStream, depth);
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QList<KWPDFObject> items;
        for (const QVariant &item : value.toList()) {
            KWPDFObject v = encodeValue(item, makeStream, depth + 1);
            items.append(v.isValid() ? v : KWPDFMakeNull());
        }
        return KWPDFMakeArray(items);
    }
    default:
        return {};
    }
}

struct Decoder
{
    const StreamLoader &load;
    int nodes = 0;
    bool complete = true;

    QVariant value(const KWPDFObject &v, int depth)
    {
        if (depth > MaxDepth || ++nodes > MaxNodes) {
            complete = false;
            return {};
        }
        switch (v.objectType()) {
        case KWPDFObject::Boolean: return v.boolValue();
        case KWPDFObject::Integer: {
            const double n = v.realValue();
            if (!std::isfinite(n))
                break;
            const qint64 i = qint64(n);
            if (i >= INT_MIN && i <= INT_MAX)
                return int(i);
            return i;
        }
        case KWPDFObject::Real: {
            const double n = v.realValue();
            if (!std::isfinite(n))
                break;
            return n;
        }
        case KWPDFObject::String: return v.stringValue();
        case KWPDFObject::Name: return v.stringValue();
        case KWPDFObject::Array: {
            // A container with a bad part is bad as a whole.
            QVariantList list;
            for (const KWPDFObject &item : v.arrayValue()) {
                const QVariant x = value(item, depth + 1);
                if (!x.isValid())
                    return {};
                list.append(x);
            }
            return list;
        }
        case KWPDFObject::Dictionary: return dictionary(v, depth);
        default: break;
        }
        complete = false;
        return {};
    }

    QVariant dictionary(const KWPDFObject &v, int depth)
    {
        const KWPDFObject type = v.objectForKey(TypeKey);
        if (type.objectType() == KWPDFObject::Name)
            return typedValue(type.nameValue(), v.objectForKey("V"), depth);
        return entries(v, depth, depth > 0);
    }

    // The top level leaves bad entries out; below it they spoil their container.
    QVariant entries(const KWPDFObject &v, int depth, bool strict)
    {
        QVariantMap map;
        for (const auto &[key, item] : v.entries()) {
            const QVariant x = value(item, depth + 1);
            if (x.isValid())
                map.insert(QString::fromUtf8(key), x);
            else if (strict)
                return {};
        }
        return map;
    }

    QVariant typedValue(const QByteArray &type, const KWPDFObject &v, int depth)
    {
        bool ok = false;
        if (type == "Data") {
            if (v.objectType() == KWPDFObject::String)
                return v.rawStringValue();
            if (v.objectType() == KWPDFObject::Reference && load) {
                const QByteArray data = load(v.objectNumber(), MaxData);
                if (!data.isNull())
                    return data;
            }
        } else if (type == "Color" && v.objectType() == KWPDFObject::Array) {
            const QList<KWPDFObject> c = v.arrayValue();
            if (c.isEmpty())
                return QColor();
            double f[4] = {0, 0, 0, 1};
            if (c.size() == 3 || c.size() == 4) {
                ok = true;
                for (int i = 0; i < c.size(); ++i)
                    ok = ok && finiteNumber(c[i], &f[i]);
                if (ok)
                    return QColor::fromRgbF(std::clamp(f[0], 0.0, 1.0), std::clamp(f[1], 0.0, 1.0),
                                            std::clamp(f[2], 0.0, 1.0), std::clamp(f[3], 0.0, 1.0));
            }
        } else if (type == "Real" && v.objectType() == KWPDFObject::String) {
            const double d = v.stringValue().toDouble(&ok);
            if (ok)
                return d;
        } else if (type == "Int" && v.objectType() == KWPDFObject::String) {
            const qint64 i = v.stringValue().toLongLong(&ok);
            if (ok)
                return i;
        } else if (type == "UInt" && v.objectType() == KWPDFObject::String) {
            const quint64 i = v.stringValue().toULongLong(&ok);
            if (ok)
                return i;
        } else if (type == "Date" && v.objectType() == KWPDFObject::String) {
            const QDateTime d = QDateTime::fromString(v.stringValue(), Qt::ISODateWithMs);
            if (d.isValid())
                return d;
        } else if (type == "Dict" && v.objectType() == KWPDFObject::Dictionary) {
            return entries(v, depth, depth > 0);
        }
        complete = false;
        return {};
    }
};
} // namespace

KWPDFObject encodePrivate(const QVariantMap &map, const StreamMaker &makeStream)
{
    const KWPDFObject dict = encodeMap(map, makeStream, 0);
    return dict;
}

QVariantMap decodePrivate(const KWPDFObject &dictionary, const StreamLoader &load, bool *complete)
{
    Decoder decoder{load};
    QVariantMap map;
    if (dictionary.objectType() == KWPDFObject::Dictionary) {
        const QVariant v = decoder.dictionary(dictionary, 0);
        if (v.typeId() == QMetaType::QVariantMap)
            map = v.toMap();
        else
            decoder.complete = false;
    } else if (dictionary.isValid() && dictionary.objectType() != KWPDFObject::Null) {
        decoder.complete = false;
    }
    if (complete)
        *complete = decoder.complete;
    return map;
}

bool finiteNumber(const KWPDFObject &value, double *out)
{
    if (value.objectType() != KWPDFObject::Integer && value.objectType() != KWPDFObject::Real)
        return false;
    const double v = value.realValue();
    if (!std::isfinite(v))
        return false;
    *out = v;
    return true;
}

KWPDFObject colorArray(const QColor &color)
{
    if (!color.isValid())
        return KWPDFMakeArray({});
    if (color.spec() == QColor::Cmyk)
        return KWPDFMakeArray({KWPDFMakeReal(color.cyanF()), KWPDFMakeReal(color.magentaF()),
                               KWPDFMakeReal(color.yellowF()), KWPDFMakeReal(color.blackF())});
    const QColor rgb = color.toRgb();
    return KWPDFMakeArray({KWPDFMakeReal(rgb.redF()), KWPDFMakeReal(rgb.greenF()), KWPDFMakeReal(rgb.blueF())});
}

QColor colorFromArray(const KWPDFObject &array)
{
    if (array.objectType() != KWPDFObject::Array)
        return {};
    const QList<KWPDFObject> c = array.arrayValue();
    double f[4] = {0, 0, 0, 0};
    for (int i = 0; i < c.size() && i < 4; ++i)
        if (!finiteNumber(c[i], &f[i]))
            return {};
    for (double &x : f)
        x = std::clamp(x, 0.0, 1.0);
    switch (c.size()) {
    case 1: return QColor::fromRgbF(f[0], f[0], f[0]);
    case 3: return QColor::fromRgbF(f[0], f[1], f[2]);
    case 4: return QColor::fromCmykF(f[0], f[1], f[2], f[3]);
    default: return {};
    }
}

} // namespace kwpdf
