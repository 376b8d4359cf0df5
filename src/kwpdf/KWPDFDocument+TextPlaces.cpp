// Every text a written document reaches, for those who must know that a
// text is nowhere in what a save writes.
#include "kwpdf/KWPDFContentTokens.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFTextPlace.h"

#include "kwpdf/KWPDFDocumentPrivate.h"

#include <cstdlib>

namespace {

// Streams that decode to more than this are not searched, only named.
constexpr size_t LargestStreamSearched = size_t(64) << 20;
// As deep as values nest inside one object (the reader stops there too).
constexpr int DeepestValue = 64;

// Copies by length, so a string holding a zero byte stays whole, and the result outlives the
// `kw_value_free` of the value it came from.
QByteArray valueBytes(const kw_value &v)
{
    return QByteArray(v.bytes ? v.bytes : "", qsizetype(v.len));
}

// A dictionary's value for a key, or null.
const kw_value *dictionaryEntry(const kw_value &dict, const char *key)
{
    // A stream keeps its dictionary's entries in the same `items`: `count` pairs, the key at 2 * i
    // and its value right after it.
    if (dict.type != KW_V_DICT && dict.type != KW_V_STREAM)
        return nullptr;
    for (int i = 0; i < dict.count; ++i)
        if (dict.items[2 * i].bytes && qstrcmp(dict.items[2 * i].bytes, key) == 0)
            return &dict.items[2 * i + 1];
    return nullptr;
}

// A missing entry or one that is not a name gives empty bytes, so callers compare without checking
// for null.
QByteArray nameValueOf(const kw_value *v)
{
    return v && v->type == KW_V_NAME ? valueBytes(*v) : QByteArray();
}

// Walks all that the trailer leads to. Direct values are recursed into; references only put object
// numbers on `m_todo`, so long chains of objects do not deepen the call stack. Each number is
// queued at most once, which also ends cycles such as a page and its parent.
class TextWalk {
public:
    TextWalk(kw_doc *doc, const std::function<bool(const KWPDFTextPlace &)> &visit) : m_doc(doc), m_visit(visit)
    {
        kw_status st;
        m_count = std::max(0, kw_doc_object_count(doc, &st));
        m_reached.assign(size_t(m_count), 0);
    }

    void run()
    {
        kw_status st;
        kw_value *trailer = kw_doc_trailer_value(m_doc, &st);
        if (!trailer) {
            give({KWPDFTextPlace::Unreadable, 0, {}, {}, {}});
            return;
        }
        QByteArray path;
        // Object 0 stands for the trailer: no real object is told under that number, as `reach`
        // refuses it.
        value(0, {}, *trailer, path, 0);
        kw_value_free(trailer);
        while (!m_todo.empty() && !m_stopped) {
            const int number = m_todo.back();
            m_todo.pop_back();
            object(number);
        }
    }

private:
    enum Reached : char { No = 0, Yes = 1, Drawn = 2 };

    void give(const KWPDFTextPlace &place)
    {
        if (!m_stopped && !m_visit(place))
            m_stopped = true;
    }

    // A reference followed from `path` inside its holder: content an
    // appearance, a page's /Contents or a Type 3 glyph draws is read as
    // content.
    void reach(int number, const QByteArray &path)
    {
        // The number indexes `m_reached`, so one outside the document's objects must be turned
        // away first.
        if (number <= 0 || number >= m_count || m_reached[size_t(number)])
            return;
        // The path starts anew in each object, so these are matched from the holder's top: "/AP/N"
        // and "/Contents[2]" count as drawn, "/Resources" does not.
        const bool drawn = path.startsWith("/AP/") || path == "/Contents" || path.startsWith("/Contents[")
            || path.startsWith("/CharProcs/");
        m_reached[size_t(number)] = drawn ? Drawn : Yes;
        m_todo.push_back(number);
    }

    // `path` is one buffer shared by the whole recursion; every call leaves it as it found it.
    void value(int object, const QByteArray &type, const kw_value &v, QByteArray &path, int depth)
    {
        if (m_stopped)
            return;
        switch (v.type) {
        case KW_V_REF:
            reach(v.num, path);
            return;
        case KW_V_STRING:
            give({KWPDFTextPlace::String, object, path, type, valueBytes(v)});
            return;
        case KW_V_NAME:
            give({KWPDFTextPlace::Name, object, path, type, valueBytes(v)});
            return;
        case KW_V_ARRAY:
        case KW_V_DICT:
        case KW_V_STREAM:
            break;
        default:
            return;
        }
        // The object's own value has depth 0, so a container at depth 65 is the first not entered.
        // It is told as unreadable, as its texts stay unknown.
        if (depth > DeepestValue) {
            give({KWPDFTextPlace::Unreadable, object, path, type, {}});
            return;
        }
        // For example "/Kids" grows to "/Kids[0]" and is cut back to its 5 characters before "[1]"
        // is added.
        const qsizetype at = path.size();
        const bool array = v.type == KW_V_ARRAY;
        for (int i = 0; i < v.count; ++i) {
            if (array) {
                path += '[' + QByteArray::number(i) + ']';
                value(object, type, v.items[i], path, depth + 1);
            } else {
                const kw_value &key = v.items[2 * i];
                path += '/' + valueBytes(key);
                give({KWPDFTextPlace::Name, object, path, type, valueBytes(key)});
                value(object, type, v.items[2 * i + 1], path, depth + 1);
            }
            path.truncate(at);
        }
    }

    void object(int number)
    {
        kw_status st;
        kw_value *v = kw_obj_get(m_doc, number, &st);
        if (!v) {
            give({KWPDFTextPlace::Unreadable, number, {}, {}, {}});
            return;
        }
        QByteArray type = nameValueOf(dictionaryEntry(*v, "Type"));
        const QByteArray subtype = nameValueOf(dictionaryEntry(*v, "Subtype"));
        if (type.isEmpty())
            type = subtype;
        QByteArray path;
        value(number, type, *v, path, 0);
        // Read before `v` is freed; `type` and `subtype` are copies and stay usable after it.
        const bool stream = v->type == KW_V_STREAM;
        // Form XObjects and tiling patterns (PatternType 1) hold drawing operators whatever path
        // led to them.
        const bool drawn = m_reached[size_t(number)] == Drawn || subtype == "Form"
            || (dictionaryEntry(*v, "PatternType") && dictionaryEntry(*v, "PatternType")->number == 1);
        kw_value_free(v);
        // A picture's bytes are its pixels.
        if (stream && subtype != "Image")
            streamBytes(number, type, drawn);
    }

    void streamBytes(int number, const QByteArray &type, bool drawn)
    {
        kw_status st;
        size_t length = 0;
        unsigned char *data = kw_stream_bytes_capped(m_doc, number, LargestStreamSearched, &length, &st);
        if (!data && st.code == KW_ERR_TOO_LARGE) {
            give({KWPDFTextPlace::TooLarge, number, {}, type, {}});
            return;
        }
        if (!data) {
            // What does not decode is looked at as it is stored.
            data = kw_stream_bytes(m_doc, number, 0, &length, &st);
            // Told even when the stored bytes cannot be had either, then with empty bytes.
            give({KWPDFTextPlace::Unreadable, number, {}, type,
                  data ? QByteArray(reinterpret_cast<const char *>(data), qsizetype(length)) : QByteArray()});
            std::free(data);
            return;
        }
        const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(length));
        std::free(data);
        give({KWPDFTextPlace::Stream, number, {}, type, bytes});
        // Drawn content is told twice: whole as `Stream`, then string by string as `Shown`.
        if (drawn)
            for (const QByteArray &shown : kwpdf::contentStrings(bytes))
                give({KWPDFTextPlace::Shown, number, {}, type, shown});
    }

    kw_doc *const m_doc;
    // Held by reference: the caller's function must outlive the walk.
    const std::function<bool(const KWPDFTextPlace &)> &m_visit;
    int m_count = 0;
    std::vector<char> m_reached;
    std::vector<int> m_todo;
    bool m_stopped = false;
};

} // namespace

// Runs a whole save and drops its bytes. Setting `inspect` rules out handing back the file's own
// bytes, appending an update, and renumbering. The visitor runs under the document's lock, on the
// final copy once it has read back correctly. False means the writing failed and nothing was
// visited; a visitor that stops early still gives true.
bool KWPDFDocument::visitSavedTexts(const std::function<bool(const KWPDFTextPlace &)> &visit, KWPDFError *error)
{
    kwpdf::WrittenForm form;
    form.inspect = [&visit](kw_doc *written) { TextWalk(written, visit).run(); };
    return !writeWithObjects(true, error, nullptr, &form).isEmpty();
}
