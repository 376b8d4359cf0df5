/*
 * Holds one PDF value of any type and converts it to and from the shim's `kw_value` trees. Copies
 * of a value share one Data block, and the editing methods call detach() first, so an edit shows
 * only in the value it was made on. Streams either carry their bytes in the block or fetch them by
 * object number through a weak link to the document. The makers build blocks without a document;
 * fromValue builds blocks that may have one, and toValue turns a value back into a tree on the C
 * heap.
 */
#include "kwpdf/KWPDFObject.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// One layout serves all types. Fields that a type doesn't use stay at their defaults, which lets
// isEqual compare the same fields whatever the type is.
struct KWPDFObject::Data
{
    Type type = Invalid;
    bool boolean = false;
    // Integers are held as a double too, so they are exact up to 2^53 in magnitude.
    double number = 0;
    QByteArray bytes;                 // string bytes, name, or inline stream data
    QList<KWPDFObject> items;         // array
    Entries entries;                  // dictionary, stream dictionary
    bool inlineData = false;          // a stream whose bytes are in `bytes`
    // A `num` of 0 means no identity: a direct value, or one not tied to an object number.
    int num = 0, gen = 0;
    // Weak, so holding a value doesn't keep its document open. Methods that need the document lock
    // this and must cope with null.
    std::weak_ptr<KWPDFDocument> document;
};

namespace {
std::shared_ptr<KWPDFObject::Data> make(KWPDFObject::Type type)
{
    auto d = std::make_shared<KWPDFObject::Data>();
    d->type = type;
    return d;
}

// PDFDocEncoding differs from Latin-1 in 0x18..0x1F and 0x80..0xA0.
const char16_t docEncodingHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};
const char16_t docEncodingLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};

// A leading mark picks the encoding: FE FF for big-endian UTF-16, EF BB BF for UTF-8, otherwise
// one byte per character. The bytes FE FF 00 41 give "A".
QString decodeText(const QByteArray &b)
{
    if (b.size() >= 2 && uchar(b[0]) == 0xFE && uchar(b[1]) == 0xFF) {
        QString s;
        // Stepping in pairs drops an odd last byte. Surrogate pairs need no joining, since QString
        // holds UTF-16 units as well.
        for (qsizetype i = 2; i + 1 < b.size(); i += 2)
            s.append(QChar(char16_t((uchar(b[i]) << 8) | uchar(b[i + 1]))));
        return s;
    }
    if (b.size() >= 3 && uchar(b[0]) == 0xEF && uchar(b[1]) == 0xBB && uchar(b[2]) == 0xBF)
        return QString::fromUtf8(b.mid(3));
    QString s;
    s.reserve(b.size());
    for (char c : b) {
        const uchar u = uchar(c);
        // Both ends are included: 0xA0 - 0x80 = 32 is the last slot of the 33-entry table, as 0x1F
        // - 0x18 = 7 is of the 8-entry one.
        if (u >= 0x80 && u <= 0xA0)
            s.append(QChar(docEncodingHigh[u - 0x80]));
        else if (u >= 0x18 && u <= 0x1F)
            s.append(QChar(docEncodingLow[u - 0x18]));
        else
            s.append(QChar(char16_t(u)));
    }
    return s;
}

// Inverse of decodeText. Text made only of 0x20..0x7E, tab, CR and LF is stored one byte per
// character; a single character outside that set switches the whole text to marked UTF-16, so "é"
// becomes FE FF 00 E9. The plain form can't start with a mark byte, so decodeText can't mistake it
// for another encoding.
QByteArray encodeText(const QString &text)
{
    bool plain = true;
    for (QChar c : text)
        if (c.unicode() > 0x7E || (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\r')
                                   && c != QLatin1Char('\t')))
            plain = false;
    if (plain)
        return text.toLatin1();
    QByteArray out("\xFE\xFF", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    return out;
}
} // namespace

// Allocates a block even for an invalid value, because the accessors dereference `d` without a
// check.
KWPDFObject::KWPDFObject() : d(make(Invalid)) {}

// Must run before any write to `*d`. The clone keeps the identity and document, and is shallow:
// nested values go on sharing their own blocks until they are edited themselves.
void KWPDFObject::detach()
{
    if (d.use_count() > 1)
        d = std::make_shared<Data>(*d);
}

KWPDFObject::Type KWPDFObject::objectType() const { return d->type; }
bool KWPDFObject::boolValue() const { return d->type == Boolean && d->boolean; }
// Reals are cut toward zero: 2.9 gives 2 and -2.9 gives -2. Other types give 0.
qint64 KWPDFObject::integerValue() const
{
    return (d->type == Integer || d->type == Real) ? qint64(d->number) : 0;
}
double KWPDFObject::realValue() const { return (d->type == Integer || d->type == Real) ? d->number : 0; }
QByteArray KWPDFObject::nameValue() const { return d->type == Name ? d->bytes : QByteArray(); }
QByteArray KWPDFObject::rawStringValue() const { return d->type == String ? d->bytes : QByteArray(); }

QString KWPDFObject::stringValue() const
{
    if (d->type == String)
        return decodeText(d->bytes);
    if (d->type == Name)
        return QString::fromUtf8(d->bytes);
    return {};
}

QList<KWPDFObject> KWPDFObject::arrayValue() const { return d->type == Array ? d->items : QList<KWPDFObject>(); }

KWPDFObject::Entries KWPDFObject::entries() const
{
    return (d->type == Dictionary || d->type == Stream) ? d->entries : Entries();
}

// The map is sorted by key, so the stored order is lost. If a key occurs twice the later entry
// wins here, while objectForKey returns the first.
QMap<QByteArray, KWPDFObject> KWPDFObject::dictionaryValue() const
{
    QMap<QByteArray, KWPDFObject> map;
    for (const auto &[key, value] : entries())
        map.insert(key, value);
    return map;
}

// A dictionary returns itself, identity included. For a stream the result is a new dictionary
// without object number or document, so setObjectValue on it fails.
KWPDFObject KWPDFObject::dictionary() const
{
    if (d->type == Dictionary)
        return *this;
    if (d->type != Stream)
        return {};
    return KWPDFMakeDictionary(d->entries);
}

// Linear search. A reference is returned as it stands; call resolved() on the result to follow it.
KWPDFObject KWPDFObject::objectForKey(const QByteArray &key) const
{
    for (const auto &[k, v] : entries())
        if (k == key)
            return v;
    return {};
}

int KWPDFObject::count() const
{
    if (d->type == Array)
        return int(d->items.size());
    return int(entries().size());
}

int KWPDFObject::objectNumber() const { return d->num; }
int KWPDFObject::generation() const { return d->gen; }
std::shared_ptr<KWPDFDocument> KWPDFObject::document() const { return d->document.lock(); }

// Compares by identity when either side has an object number and either side is a reference or has
// a live document, so a reference equals the object loaded from it. Otherwise it compares
// contents, where type and entry order count: integer 1 differs from real 1.0.
bool KWPDFObject::isEqual(const KWPDFObject &other) const
{
    if (d == other.d)
        return true;
    const Data &a = *d, &b = *other.d;
    // Objects with an identity are the same object when the identities match.
    if ((a.num || b.num) && (a.type == Reference || b.type == Reference || a.document.lock() || b.document.lock()))
        return a.num == b.num && a.gen == b.gen && a.document.lock() == b.document.lock();
    return a.type == b.type && a.boolean == b.boolean && a.number == b.number && a.bytes == b.bytes
           && a.items == b.items && a.entries == b.entries;
}

// Values that aren't references come back unchanged. A reference made by KWPDFMakeReference has no
// document and so resolves to an invalid value.
KWPDFObject KWPDFObject::resolved() const
{
    if (d->type != Reference)
        return *this;
    auto doc = document();
    return doc ? doc->objectWithNumber(d->num) : KWPDFObject();
}

KWPDFObject KWPDFObject::resolvedStream() const
{
    const KWPDFObject r = resolved();
    return r.objectType() == Stream ? r : KWPDFObject();
}

QByteArray KWPDFObject::rawData() const
{
    if (d->type != Stream)
        return {};
    if (d->inlineData)
        return d->bytes;
    auto doc = document();
    return doc ? doc->streamData(d->num, false) : QByteArray();
}

QByteArray KWPDFObject::decodedData() const
{
    if (d->type != Stream)
        return {};
    auto doc = document();
    if (!d->inlineData)
        return doc ? doc->streamData(d->num, true) : QByteArray();
    // Inline bytes are decoded by storing them in a scratch document.
    auto scratch = KWPDFDocument::emptyDocument();
    // Number 0 names no existing object; the number that setObject returns is the one to read
    // back, and anything not above 0 counts as failure.
    const int num = scratch ? scratch->setObject(*this, 0) : -1;
    return num > 0 ? scratch->streamData(num, true) : QByteArray();
}

// Inline bytes have no place in a file, so a stream changed by updateRawData reports (-1, -1) even
// if it was read from one.
std::pair<qint64, qint64> KWPDFObject::range() const
{
    auto doc = document();
    if (d->type != Stream || d->inlineData || !doc)
        return {-1, -1};
    return doc->streamRange(d->num);
}

// Replaces the entries as given. A stream keeps its bytes and no Length is worked out here, so the
// caller must pass one that fits.
void KWPDFObject::setDictionary(const Entries &entries)
{
    if (d->type != Dictionary && d->type != Stream)
        return;
    detach();
    d->entries = entries;
}

// `raw` must already be encoded as the Filter entry says, since only Length is adjusted. From here
// on the stream uses these bytes instead of the document's.
void KWPDFObject::updateRawData(const QByteArray &raw)
{
    if (d->type != Stream)
        return;
    detach();
    d->bytes = raw;
    d->inlineData = true;
    // A Length held as a reference is replaced by a direct integer. If there is no Length entry,
    // none is added.
    for (auto &[key, value] : d->entries)
        if (key == "Length")
            value = KWPDFMakeInteger(raw.size());
}

// Removal comes first, so a key in both lists ends up with its new value at the end. Entries A, B
// with A removed and A, C added become B, A, C. A key that is present and not removed keeps its
// position.
void KWPDFObject::addEntriesFromDictionary(const Entries &add, const QList<QByteArray> &removeKeys)
{
    if (d->type != Dictionary && d->type != Stream)
        return;
    // Must precede taking `e`, which would otherwise refer to the block still shared with other
    // copies.
    detach();
    Entries &e = d->entries;
    e.erase(std::remove_if(e.begin(), e.end(), [&](const auto &kv) { return removeKeys.contains(kv.first); }),
            e.end());
    // A plain pair, not a structured binding: clang 14 (the fuzz build's
    // compiler) cannot capture a binding in a lambda.
    for (const auto &entry : add) {
        const auto &key = entry.first;
        auto it = std::find_if(e.begin(), e.end(), [&](const auto &kv) { return kv.first == key; });
        if (it != e.end())
            it->second = entry.second;
        else
            e.emplace_back(key, entry.second);
    }
}

// Changes the document, not this value, which keeps its old contents. Needs an object number above
// 0 and a live document.
bool KWPDFObject::setObjectValue(const KWPDFObject &value) const
{
    auto doc = document();
    if (!doc || d->num <= 0)
        return false;
    return doc->setObject(value, d->num, d->gen) == d->num;
}

// ---- makers ----

KWPDFObject KWPDFMakeNull() { return KWPDFObject(make(KWPDFObject::Null)); }

KWPDFObject KWPDFMakeBoolean(bool value)
{
    auto d = make(KWPDFObject::Boolean);
    d->boolean = value;
    return KWPDFObject(d);
}

// The value goes through a double, see Data::number.
KWPDFObject KWPDFMakeInteger(qint64 value)
{
    auto d = make(KWPDFObject::Integer);
    d->number = double(value);
    return KWPDFObject(d);
}

KWPDFObject KWPDFMakeReal(double value)
{
    auto d = make(KWPDFObject::Real);
    d->number = value;
    return KWPDFObject(d);
}

KWPDFObject KWPDFMakeString(const QString &text)
{
    return KWPDFMakeStringFromBytes(encodeText(text));
}

KWPDFObject KWPDFMakeStringFromBytes(const QByteArray &bytes)
{
    auto d = make(KWPDFObject::String);
    d->bytes = bytes;
    return KWPDFObject(d);
}

KWPDFObject KWPDFMakeName(const QString &name)
{
    auto d = make(KWPDFObject::Name);
    d->bytes = name.toUtf8();
    return KWPDFObject(d);
}

KWPDFObject KWPDFMakeArray(const QList<KWPDFObject> &items)
{
    auto d = make(KWPDFObject::Array);
    d->items = items;
    return KWPDFObject(d);
}

KWPDFObject KWPDFMakeDictionary(const KWPDFObject::Entries &entries)
{
    auto d = make(KWPDFObject::Dictionary);
    d->entries = entries;
    return KWPDFObject(d);
}

KWPDFObject KWPDFMakeReference(int number, int generation)
{
    auto d = make(KWPDFObject::Reference);
    d->num = number;
    d->gen = generation;
    return KWPDFObject(d);
}

// `raw` is stored as is and must match any Filter in `dictionary`. Length is corrected, or
// appended if absent.
KWPDFObject KWPDFMakeStream(const KWPDFObject::Entries &dictionary, const QByteArray &raw)
{
    auto d = make(KWPDFObject::Stream);
    d->entries = dictionary;
    d->bytes = raw;
    d->inlineData = true;
    KWPDFObject stream(d);
    stream.addEntriesFromDictionary({{"Length", KWPDFMakeInteger(raw.size())}}, {});
    return stream;
}

// The identity is only recorded: with no document attached, setObjectValue fails on the result
// until it has been stored and read back.
KWPDFObject KWPDFMakeStreamByDeflatingWithID(const QByteArray &data, const KWPDFObject::Entries &dictionary,
                                              int number, int generation)
{
    // qCompress writes a 4-byte length, then a zlib stream: what FlateDecode reads.
    auto d = make(KWPDFObject::Stream);
    d->entries = dictionary;
    d->bytes = qCompress(data, 9).mid(4);
    d->inlineData = true;
    d->num = number;
    d->gen = generation;
    // `stream` and `d` share the block here, so the edit below detaches `stream`; `d` doesn't
    // receive the new entries. DecodeParms is dropped because it would describe the filter being
    // replaced.
    KWPDFObject stream(d);
    stream.addEntriesFromDictionary({{"Length", KWPDFMakeInteger(d->bytes.size())},
                                     {"Filter", KWPDFMakeName(QStringLiteral("FlateDecode"))}},
                                    {"DecodeParms"});
    return stream;
}

KWPDFObject KWPDFMakeNullWithID(int number, int generation)
{
    auto d = make(KWPDFObject::Null);
    d->num = number;
    d->gen = generation;
    return KWPDFObject(d);
}

// Reals get at most 10 significant digits, so 1/3 gives 0.3333333333. References aren't followed
// and give an empty string.
QString KWPDFStringValueOf(const KWPDFObject &object)
{
    switch (object.objectType()) {
    case KWPDFObject::String:
    case KWPDFObject::Name: return object.stringValue();
    case KWPDFObject::Integer: return QString::number(object.integerValue());
    case KWPDFObject::Real: return QString::number(object.realValue(), 'g', 10);
    case KWPDFObject::Boolean: return object.boolValue() ? QStringLiteral("true") : QStringLiteral("false");
    default: return {};
    }
}

// ---- to and from the shim ----

namespace kwpdf {

// Deep copy, recursing through arrays and dictionaries, so the result doesn't depend on the tree's
// lifetime. The type is cast directly, so the KW_V_ numbers and KWPDFObject::Type must stay in
// step.
KWPDFObject fromValue(const kw_value *v, const std::weak_ptr<KWPDFDocument> &doc)
{
    if (!v)
        return {};
    auto d = make(KWPDFObject::Type(v->type));
    switch (v->type) {
    case KW_V_BOOL: d->boolean = v->boolean != 0; break;
    case KW_V_INT:
    case KW_V_REAL: d->number = v->number; break;
    case KW_V_NAME:
    case KW_V_STRING: d->bytes = QByteArray(v->bytes ? v->bytes : "", qsizetype(v->len)); break;
    case KW_V_ARRAY:
        for (int i = 0; i < v->count; ++i)
            d->items.append(fromValue(&v->items[i], doc));
        break;
    case KW_V_DICT:
    case KW_V_STREAM:
        // Keys and values alternate and `count` counts pairs: for a count of 2, the keys are items
        // 0 and 2, the values items 1 and 3.
        for (int i = 0; i < v->count; ++i)
            d->entries.emplace_back(QByteArray(v->items[2 * i].bytes ? v->items[2 * i].bytes : ""),
                                    fromValue(&v->items[2 * i + 1], doc));
        break;
    case KW_V_REF: break;
    case KW_V_NULL: break;
    default: d->type = KWPDFObject::Invalid; break;
    }
    d->num = v->num;
    d->gen = v->gen;
    // Only references and numbered objects need the document. Plain nested values go without,
    // while references inside them still get it through the recursion.
    if (v->type == KW_V_REF || v->num > 0)
        d->document = doc;
    return KWPDFObject(d);
}

// Writes one value into a slot, recursing into containers. Returns false when an allocation fails,
// leaving a partly built tree for toValue to free. A stream yields only its dictionary; its bytes
// are available through inlineData.
static bool fill(kw_value *out, const KWPDFObject &o)
{
    const KWPDFObject::Data *d = o.data_ptr();
    // Zeroed first, so that pointers and counts not yet reached are null and 0 if filling stops
    // early.
    std::memset(out, 0, sizeof *out);
    out->type = int(d->type);
    auto copyBytes = [&](const QByteArray &b) {
        // The extra byte holds a closing zero. It also makes the size at least 1, so a null result
        // means failure even for empty bytes.
        out->bytes = static_cast<char *>(std::malloc(size_t(b.size()) + 1));
        if (!out->bytes)
            return false;
        std::memcpy(out->bytes, b.constData(), size_t(b.size()));
        out->bytes[b.size()] = 0;
        out->len = size_t(b.size());
        return true;
    };
    switch (d->type) {
    case KWPDFObject::Invalid: out->type = KW_V_NULL; return true;
    case KWPDFObject::Null: return true;
    case KWPDFObject::Boolean: out->boolean = d->boolean; return true;
    case KWPDFObject::Integer:
    case KWPDFObject::Real: out->number = d->number; return true;
    case KWPDFObject::Name:
    case KWPDFObject::String: return copyBytes(d->bytes);
    case KWPDFObject::Reference: out->num = d->num; out->gen = d->gen; return true;
    case KWPDFObject::Array: {
        // At least one slot is requested because calloc may return null for a size of 0, which
        // would look like a failure.
        out->items = static_cast<kw_value *>(std::calloc(size_t(std::max<qsizetype>(d->items.size(), 1)), sizeof(kw_value)));
        if (!out->items)
            return false;
        for (const KWPDFObject &item : d->items)
            if (!fill(&out->items[out->count++], item))
                return false;
        return true;
    }
    case KWPDFObject::Dictionary:
    case KWPDFObject::Stream: {
        out->items = static_cast<kw_value *>(std::calloc(std::max<size_t>(d->entries.size(), 1) * 2, sizeof(kw_value)));
        if (!out->items)
            return false;
        for (const auto &[key, value] : d->entries) {
            kw_value *k = &out->items[2 * out->count];
            // Raised before the allocations below, so a slot that fails halfway is already
            // counted. The value slot is therefore 2 * count - 1: item 1 for the first entry, item
            // 3 for the second.
            ++out->count;
            k->type = KW_V_NAME;
            k->bytes = static_cast<char *>(std::malloc(size_t(key.size()) + 1));
            if (!k->bytes)
                return false;
            std::memcpy(k->bytes, key.constData(), size_t(key.size()));
            k->bytes[key.size()] = 0;
            k->len = size_t(key.size());
            if (!fill(&out->items[2 * out->count - 1], value))
                return false;
        }
        return true;
    }
    }
    return true;
}

// The caller owns the returned tree, which is released with kw_value_free. Null means memory ran
// out; an invalid object gives a KW_V_NULL value instead.
kw_value *toValue(const KWPDFObject &object)
{
    auto *v = static_cast<kw_value *>(std::calloc(1, sizeof(kw_value)));
    if (!v)
        return nullptr;
    if (!fill(v, object)) {
        kw_value_free(v);
        return nullptr;
    }
    return v;
}

bool hasInlineData(const KWPDFObject &object)
{
    return object.data_ptr()->inlineData;
}

// Also returns the bytes of a string or name, so check hasInlineData first.
QByteArray inlineData(const KWPDFObject &object)
{
    return object.data_ptr()->bytes;
}

} // namespace kwpdf
