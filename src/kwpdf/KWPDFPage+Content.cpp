// Content editing of KWPDFPage: splices of the decoded content streams, the
// rewrite of text-showing operators, content objects and the page's own
// history of content edits.
#include "kwpdf/KWPDFContentEditFault.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/shim/kwshim_content.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using Lock = std::lock_guard<std::recursive_mutex>;

// The page dictionary as it stood, for restoring /Contents and /Resources.
struct KWPDFPageContentState
{
    // Owned by this struct and freed in its destructor, which is why copying is deleted: two
    // copies would free the same value twice.
    kw_value *page = nullptr;
    KWPDFPageContentState() = default;
    KWPDFPageContentState(const KWPDFPageContentState &) = delete;
    KWPDFPageContentState &operator=(const KWPDFPageContentState &) = delete;
    ~KWPDFPageContentState()
    {
        if (page)
            kw_value_free(page);
    }
    // Looks a key up among the items, which alternate key and value, so pair i sits at 2 * i and 2
    // * i + 1. The result points into page and is valid as long as this state lives; it is null
    // when the key is absent.
    const kw_value *entry(const char *key) const
    {
        if (!page || page->type != KW_V_DICT)
            return nullptr;
        for (int i = 0; i < page->count; ++i)
            if (page->items[2 * i].bytes && qstrcmp(page->items[2 * i].bytes, key) == 0)
                return &page->items[2 * i + 1];
        return nullptr;
    }
};

namespace {

// Formats a number for a content stream with at most three decimals: 12.5 becomes "12.500" and is
// cut to "12.5", and 3 becomes "3.000", then "3.", then "3". Small values return early, since
// -0.0004 would otherwise come out as "-0". Trimming cannot eat digits of the whole part, because
// the decimal point stops the loop.
QByteArray number(double v)
{
    if (std::abs(v) < 0.0005)
        return "0";
    QByteArray s = QByteArray::number(v, 'f', 3);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s;
}

// Grows the /BBox of form `num` to hold `box` (the form's space); a form
// without a box of four numbers is left as it is.
bool growFormBox(kw_doc *pdf, int num, const QRectF &box, kw_status *st)
{
    kw_value *form = kw_obj_get(pdf, num, st);
    if (!form)
        return false;
    // Stays null unless a BBox of four finite numbers is found, and a null box below means there
    // is nothing to grow.
    QRectF current;
    for (int i = 0; (form->type == KW_V_DICT || form->type == KW_V_STREAM) && i < form->count; ++i) {
        const kw_value &key = form->items[2 * i], &value = form->items[2 * i + 1];
        if (!key.bytes || qstrcmp(key.bytes, "BBox") != 0 || value.type != KW_V_ARRAY || value.count != 4)
            continue;
        double v[4];
        bool numbers = true;
        for (int k = 0; k < 4; ++k) {
            const kw_value &item = value.items[k];
            numbers = numbers && (item.type == KW_V_INT || item.type == KW_V_REAL) && std::isfinite(item.number);
            v[k] = item.number;
        }
        // The two corners may be given in either order, so the rectangle is normalized before
        // contains and united are used on it.
        if (numbers)
            current = QRectF(QPointF(v[0], v[1]), QPointF(v[2], v[3])).normalized();
    }
    kw_value_free(form);
    // Leaving the form untouched counts as success here; false is kept for a failed read or write.
    if (current.isNull() || current.contains(box))
        return true;
    // The box only grows: [0 0 100 50] united with a box from (80, 40) to (130, 60) becomes [0 0
    // 130 60], so what the form showed before is still inside.
    const QRectF grown = current.united(box);
    kw_value items[4] = {};
    const double corners[4] = {grown.left(), grown.top(), grown.right(), grown.bottom()};
    for (int k = 0; k < 4; ++k) {
        items[k].type = KW_V_REAL;
        items[k].number = corners[k];
    }
    kw_value array = {};
    array.type = KW_V_ARRAY;
    array.count = 4;
    array.items = items;
    return kw_obj_dict_put(pdf, num, "BBox", &array, st) == 0;
}

// Writes the code most significant byte first, as multi-byte codes stand in a string: 0x0123 with
// length 2 gives the bytes 01 23. The length matters, because leading zero bytes belong to the
// code.
QByteArray codeBytes(quint32 code, int length)
{
    QByteArray out;
    for (int k = length - 1; k >= 0; --k)
        out.append(char((code >> (8 * k)) & 0xFF));
    return out;
}

// A glyph's advance as a TJ number would express it (thousandths of the
// font size, before the horizontal scale).
double advanceInThousandths(const KWPDFPageContent::Glyph &g)
{
    // An advance of 6 at font size 12 and horizontal scale 1 gives 6 * 1000 / 12 = 500. A scale
    // near zero yields 0 instead of a division by zero.
    const double scale = double(g.fontSize) * double(g.horizontalScale);
    return std::abs(scale) > 1e-9 ? g.advance * 1000.0 / scale : 0.0;
}

// Replacement text already encoded in the font of the glyph it replaces. With atGlyph at -1 there
// is nothing to insert, and contentForRanges then passes no insertion to rewriteShow.
struct Insertion {
    int atGlyph = -1;
    QByteArray codes;          // the code bytes, glyph after glyph
    double advance = 0;        // in thousandths of the font size
};

// The showing operator `op` drawn again as one TJ: the removed glyphs become
// room of their width, so every glyph kept stays where it was; the insertion
// takes the first removed glyph's place.
QByteArray rewriteShow(const KWPDFPageContent &content, int op, const std::set<int> &removed, const Insertion *insert)
{
    QList<QByteArray> tokens;
    // Codes of neighbouring glyphs collect here and become one hex string when a kern or the end
    // of the operator interrupts them.
    QByteArray run;
    // The TJ number still owed before the next glyph. Original kerns, the room of removed glyphs
    // and the width of inserted text are summed here, so several removed glyphs in a row end up as
    // a single number.
    double pending = 0;
    auto flushRun = [&] {
        if (!run.isEmpty())
            tokens.append('<' + run.toHex() + '>');
        run.clear();
    };
    // The run is written before the number, since the kern belongs after the glyphs already
    // collected. A sum that number() would print as 0 is dropped without breaking the run.
    auto flushKern = [&] {
        if (std::abs(pending) >= 0.0005) {
            flushRun();
            tokens.append(number(pending));
        }
        pending = 0;
    };
    const std::vector<int> glyphs = content.glyphsOfOp(op);
    QByteArray prefix;
    for (int gi : glyphs) {
        const auto &g = content.glyphs[size_t(gi)];
        pending += g.kernBefore;
        if (removed.count(gi)) {
            // The kern before the removed glyph is written first, so the inserted text starts
            // exactly where that glyph started.
            if (insert && insert->atGlyph == gi) {
                flushKern();
                flushRun();
                tokens.append('<' + insert->codes.toHex() + '>');
                // Text 600 wide in place of a glyph 500 wide leaves 600 - 500 = 100 pending. A
                // positive TJ number moves the pen back, so the next kept glyph stands at its old
                // position.
                pending += insert->advance;
            }
            // A negative TJ number moves the pen on by that much.
            pending -= advanceInThousandths(g);
            continue;
        }
        flushKern();
        run += codeBytes(g.code, g.codeLength);
    }
    // A kern after the last glyph still moves the pen, and a following operator may continue from
    // there, so it is written too.
    pending += content.ops[size_t(op)].kernAfter;
    flushKern();
    flushRun();
    const QByteArray name = content.ops[size_t(op)].name();
    if (!glyphs.empty()) {
        const auto &first = content.glyphs[size_t(glyphs.front())];
        // TJ neither moves to the next line nor sets spacings, but the operators it replaces here
        // do: " sets word and character spacing and starts a new line, ' just starts a new line.
        // The prefix spells these effects out so that later text keeps its place.
        if (name == "\"")
            prefix = number(first.wordSpace) + " Tw " + number(first.charSpace) + " Tc T* ";
        else if (name == "'")
            prefix = "T* ";
    }
    return prefix + '[' + tokens.join(' ') + "] TJ";
}

bool isShowOp(const QByteArray &name)
{
    return name == "Tj" || name == "TJ" || name == "'" || name == "\"";
}

// State operators whose effect outlives the object that sets them: they are
// drawn again after an object is taken out or bracketed by q/Q.
bool persists(const QByteArray &name)
{
    static const std::set<QByteArray> names = {"Tc", "Tw", "Tz", "TL", "Tf", "Tr", "Ts", "rg", "RG", "g", "G",
                                               "k", "K", "cs", "CS", "sc", "SC", "scn", "SCN", "w", "J", "j",
                                               "M", "d", "ri", "i", "gs"};
    return names.count(name) > 0;
}

// Returns a copy of the stream's data and frees the library's buffer. A failed read gives an empty
// array, the same as an empty stream, so callers check their offsets against its size.
QByteArray streamBytes(kw_doc *pdf, int num)
{
    size_t len = 0;
    kw_status st;
    unsigned char *data = kw_stream_bytes(pdf, num, 1, &len, &st);
    if (!data)
        return {};
    QByteArray out(reinterpret_cast<const char *>(data), qsizetype(len));
    kw_free(data);
    return out;
}

// Keeps the page dictionary rather than stream data. That is enough for undo because the writers
// below put changed content into fresh stream objects and point the page at those.
std::shared_ptr<KWPDFPageContentState> snapshot(kw_doc *pdf, int pageNum)
{
    kw_status st;
    auto state = std::make_shared<KWPDFPageContentState>();
    state->page = kw_obj_get(pdf, pageNum, &st);
    return state->page ? state : nullptr;
}

bool restore(kw_doc *pdf, int pageNum, const KWPDFPageContentState &state)
{
    kw_status st;
    // Both entries are put back together, because the content refers to its fonts and XObjects by
    // names that are looked up in the resources.
    for (const char *key : {"Contents", "Resources"})
        if (kw_obj_dict_put(pdf, pageNum, key, state.entry(key), &st) != 0)
            return false;
    return true;
}

} // namespace

// Runs an edit as one undoable step and returns the page state from before it; null means failure,
// and callers test for just that. The callback receives the kw_doc as void pointer and reports
// failure by returning false. Content edits go through here so that rollback, history and
// generation stay in step.
std::shared_ptr<KWPDFPageContentState> KWPDFPage::editContent(const std::function<bool(void *, KWPDFError *)> &edit,
                                                              KWPDFError *error)
{
    auto doc = document();
    if (!doc) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The page is in no document."));
        return nullptr;
    }
    KWPDFDocument::Private *d = doc->d_func();
    // Held from the first snapshot to the history entry, so no other holder of this mutex can
    // change the document in between. It is recursive, so code called by the edit may lock it
    // again on the same thread.
    Lock lock(d->mutex);
    if (!d->pdf || d->locked) {
        KWPDFError::set(error, KWPDFError::Locked, QStringLiteral("The document is locked."));
        return nullptr;
    }
    // Taken before the edit runs, since both the rollback on failure and the undo step depend on
    // it.
    auto before = snapshot(d->pdf, m_objectNumber);
    if (!before) {
        KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("The page cannot be read."));
        return nullptr;
    }
    const bool written = edit(d->pdf, error);
    if (!written || KWPDFContentEditFault::editFails()) {
        // Whatever the edit wrote before it failed goes.
        restore(d->pdf, m_objectNumber, *before);
        // An edit that returned false is expected to have set its own error, which must not be
        // overwritten here.
        if (written)
            KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("The page content could not be written."));
        return nullptr;
    }
    // The state that redo goes back to. It may be null if the page cannot be read, which
    // redoContentEdit checks before using it.
    auto after = snapshot(d->pdf, m_objectNumber);
    if (!m_contentHistory)
        m_contentHistory = std::make_unique<ContentHistory>();
    m_contentHistory->undo.emplace_back(before, after);
    // A new edit starts a new branch, so the steps undone earlier no longer follow from the
    // present content.
    m_contentHistory->redo.clear();
    d->touch();
    // Content items carry the generation they were read from, and replaceContent refuses those
    // that do not match the current one.
    bumpGeneration();
    return before;
}

bool KWPDFPage::restoreContentState(const std::shared_ptr<KWPDFPageContentState> &state)
{
    if (!state)
        return false;
    // Going through editContent makes the restoration a step of its own: it can be undone, and it
    // clears the redo list. undoContentEdit calls restore directly to avoid both effects.
    return editContent([&](void *pdf, KWPDFError *) {
        return restore(static_cast<kw_doc *>(pdf), m_objectNumber, *state);
    }, nullptr) != nullptr;
}

// Prunes XObject names that no Do operator uses from the resources of the page and of the forms it
// draws. It first collects the drawn names for each resource owner, then hands each list to
// kw_prune_xobjects in one undoable edit.
bool KWPDFPage::dropUndrawnXObjects(KWPDFError *error)
{
    const auto content = pageContent();
    // What a truncated reading missed might still be drawn.
    if (content->truncated || content->streams.empty())
        return true;
    auto doc = document();
    if (!doc)
        return false;
    // The names drawn in each set of resources: the page's (0) or a form's.
    std::map<int, std::set<QByteArray>> drawn;
    std::map<int, QByteArray> data;
    // Gives each owner an entry even when nothing is drawn from it, so that its unused names are
    // pruned as well instead of the owner being passed over.
    for (size_t i = 0; i < content->streams.size(); ++i)
        drawn[resourceOwner(*content, int(i))];
    for (const auto &op : content->ops) {
        if (op.name() != "Do")
            continue;
        const int num = content->streams[size_t(op.stream)].objectNumber;
        // Stream data is read once per object, however many Do operators it holds.
        if (!data.count(num))
            data[num] = doc->streamData(num, true);
        const QByteArray operands = data[num].mid(op.start, op.end - op.start);
        const qsizetype slash = operands.indexOf('/');
        if (slash < 0)
            continue;
        // The name runs from after the slash to white space or another slash: in "/Im1 Do" the
        // slash is at 0 and stop ends at 4, which gives "Im1".
        qsizetype stop = slash + 1;
        while (stop < operands.size() && !QChar::isSpace(uchar(operands[stop])) && operands[stop] != '/')
            ++stop;
        // A form without resources of its own draws from those of the stream around it, so the
        // name is counted for that owner and not for the form.
        drawn[resourceOwner(*content, op.stream)].insert(operands.mid(slash + 1, stop - slash - 1));
    }
    return editContent([&](void *kwdoc, KWPDFError *err) {
        for (const auto &[owner, names] : drawn) {
            // The pointers borrow the names in drawn, which is not changed while the edit runs.
            std::vector<const char *> keep;
            for (const QByteArray &n : names)
                keep.push_back(n.constData());
            kw_status st;
            // Owner 0 stands for the page, so the page's object number is passed instead, with the
            // flag telling the library which kind it is.
            if (kw_prune_xobjects(static_cast<kw_doc *>(kwdoc), owner > 0 ? owner : m_objectNumber, owner == 0,
                                  keep.data(), int(keep.size()), &st) < 0) {
                KWPDFError::set(err, KWPDFError::Generic, QString::fromUtf8(st.message));
                return false;
            }
        }
        return true;
    }, error) != nullptr;
}

std::shared_ptr<KWPDFPageContentState> KWPDFPage::contentState() const
{
    auto doc = document();
    if (!doc)
        return nullptr;
    KWPDFDocument::Private *d = doc->d_func();
    Lock lock(d->mutex);
    return d->pdf && !d->locked ? snapshot(d->pdf, m_objectNumber) : nullptr;
}

bool KWPDFPage::restoreContent(const std::shared_ptr<KWPDFPageContentState> &state)
{
    return restoreContentState(state);
}

bool KWPDFPage::undoContentEdit()
{
    auto doc = document();
    if (!doc || !canUndoContentEdit())
        return false;
    KWPDFDocument::Private *d = doc->d_func();
    Lock lock(d->mutex);
    ContentStep step = m_contentHistory->undo.back();
    // The step leaves the undo list only after the restore has succeeded, so a failed undo can be
    // tried again.
    if (!d->pdf || !restore(d->pdf, m_objectNumber, *step.first))
        return false;
    m_contentHistory->undo.pop_back();
    m_contentHistory->redo.push_back(step);
    d->touch();
    bumpGeneration();
    return true;
}

bool KWPDFPage::redoContentEdit()
{
    auto doc = document();
    if (!doc || !canRedoContentEdit())
        return false;
    KWPDFDocument::Private *d = doc->d_func();
    Lock lock(d->mutex);
    ContentStep step = m_contentHistory->redo.back();
    // The state after the edit may be missing from a step; such a step stays in the list and redo
    // reports failure.
    if (!d->pdf || !step.second || !restore(d->pdf, m_objectNumber, *step.second))
        return false;
    m_contentHistory->redo.pop_back();
    m_contentHistory->undo.push_back(step);
    d->touch();
    bumpGeneration();
    return true;
}

bool KWPDFPage::replaceContent(const std::vector<KWPDFContentItem> &items, KWPDFError *error)
{
    // Nothing to do is a success and adds no step to the history.
    if (items.empty())
        return true;
    const auto content = pageContent();
    // Offsets hold only for the content they were measured in. The generation, the stream index
    // and the stream's object number must all still agree; otherwise the splice could cut into
    // unrelated operators.
    for (const auto &item : items)
        if (item.generation != content->generation || item.stream < 0 ||
            item.stream >= int(content->streams.size()) ||
            content->streams[size_t(item.stream)].objectNumber != item.streamObject || item.start < 0 ||
            item.end < item.start) {
            KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The content changed since the edit was made."));
            return false;
        }
    // Grouped by stream, because writeSplices rewrites a stream once with its splices applied
    // together.
    StreamSplices edits;
    for (const auto &item : items)
        edits[item.stream].push_back({item.start, item.end, item.replacement, item.formBox});
    return editContent([&](void *kwdoc, KWPDFError *err) { return writeSplices(kwdoc, *content, edits, {}, err); },
                       error) != nullptr;
}

// Finds whose resources a stream's names are looked up in: the object number of a form, or 0 for
// the page. If form 12 has no Resources dictionary and is drawn by form 9, which has one, the
// answer for form 12 is 9.
int KWPDFPage::resourceOwner(const KWPDFPageContent &content, int index) const
{
    auto doc = document();
    for (int i = index; doc && i >= 0 && i < int(content.streams.size());) {
        const auto &stream = content.streams[size_t(i)];
        if (stream.depth == 0)
            return 0;
        if (doc->objectWithNumber(stream.objectNumber).objectForKey("Resources").resolved().objectType() ==
            KWPDFObject::Dictionary)
            return stream.objectNumber;
        // Moves out to the stream that drew this form; a negative parent ends the loop and leaves
        // the page as owner.
        i = stream.parent;
    }
    return 0;
}

// Tries stem plus 1, 2, 3 and so on until a name is free, such as KWForm1. An empty result means
// failure, with the error set.
QByteArray KWPDFPage::freshXObjectName(void *kwdoc, const KWPDFPageContent &content, int index, const QByteArray &stem,
                                       const std::vector<std::pair<QByteArray, int>> &pending, KWPDFError *error) const
{
    kw_doc *pdf = static_cast<kw_doc *>(kwdoc);
    const int owner = resourceOwner(content, index);
    for (int serial = 1; serial < 100000; ++serial) {
        const QByteArray name = stem + QByteArray::number(serial);
        // Names in pending are already promised to this stream in the current write but not yet in
        // its resources, so the lookup below would not find them.
        if (std::any_of(pending.begin(), pending.end(), [&](const auto &b) { return b.first == name; }))
            continue;
        kw_status st;
        const int taken = kw_resources_have_xobject(pdf, m_objectNumber, owner, name.constData(), &st);
        if (taken < 0) {
            KWPDFError::set(error, KWPDFError::Generic, QString::fromUtf8(st.message));
            return {};
        }
        if (!taken)
            return name;
    }
    KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("No free resource name."));
    return {};
}

// Applies the splices stream by stream, writing changed data to new objects. A changed form gets a
// new name in the stream that drew it, so the change travels outward until it reaches a content
// stream of the page. Both maps are taken by value because they gain entries on the way. It must
// run inside editContent, which rolls the page back on failure.
bool KWPDFPage::writeSplices(void *kwdoc, const KWPDFPageContent &content, StreamSplices edits,
                             StreamBindings bindings, KWPDFError *error)
{
    kw_doc *pdf = static_cast<kw_doc *>(kwdoc);
    kw_status st;
    auto fail = [&] {
        KWPDFError::set(error, KWPDFError::Generic, QString::fromUtf8(st.message));
        return false;
    };
    // Deepest first: a changed form adds a splice (its new name) to the
    // stream that drew it.
    std::set<std::pair<int, int>, std::greater<>> queue;   // (depth, stream)
    for (const auto &[index, splices] : edits)
        queue.insert({content.streams[size_t(index)].depth, index});
    for (const auto &[index, named] : bindings)
        queue.insert({content.streams[size_t(index)].depth, index});
    while (!queue.empty()) {
        const int index = queue.begin()->second;
        queue.erase(queue.begin());
        const auto &stream = content.streams[size_t(index)];
        QByteArray data = streamBytes(pdf, stream.objectNumber);
        auto &splices = edits[index];
        // Applied from the back, a replacement leaves the offsets of the splices before it
        // unchanged.
        std::sort(splices.begin(), splices.end(),
                  [](const ContentSplice &a, const ContentSplice &b) { return a.start > b.start; });
        int limit = int(data.size());
        for (const ContentSplice &s : splices) {
            // limit is the start of the splice applied just before, or the end of the data at
            // first. After 30 to 40 it is 30, so 10 to 20 is accepted and 10 to 35 is refused as
            // an overlap. Splices that merely touch are fine.
            if (s.start < 0 || s.end < s.start || s.end > limit) {
                KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The edits overlap or leave the stream."));
                return false;
            }
            data.replace(s.start, s.end - s.start, s.bytes);
            limit = s.start;
        }
        std::vector<const char *> names;
        std::vector<int> nums;
        // The pointers borrow the names in bindings[index], which must therefore stay unchanged
        // until the library calls below have used them.
        for (const auto &[name, num] : bindings[index]) {
            names.push_back(name.constData());
            nums.push_back(num);
        }
        const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
        // A content stream of the page has no parent to rename it in: the new stream takes the old
        // one's place in the page, and the names its content now uses are bound in the page's
        // resources.
        if (stream.depth == 0) {
            const int fresh = kw_stream_new_flate(pdf, stream.objectNumber, bytes, size_t(data.size()), &st);
            if (fresh <= 0 || kw_page_swap_stream(pdf, m_objectNumber, nullptr, stream.objectNumber, fresh, &st) != 1 ||
                (!names.empty() &&
                 kw_page_bind_xobjects(pdf, m_objectNumber, names.data(), nums.data(), int(names.size()), &st) != 0))
                return fail();
            continue;
        }
        const int fresh = kw_form_new(pdf, stream.objectNumber, bytes, size_t(data.size()), m_objectNumber,
                                      resourceOwner(content, index), names.data(), nums.data(), int(names.size()), &st);
        if (fresh <= 0 || stream.parent < 0 || stream.doOp < 0)
            return fail();
        // Several objects in one form may have been moved, so the boxes are united and the new
        // form's BBox is grown once.
        QRectF box;
        for (const ContentSplice &s : splices)
            if (!s.formBox.isNull())
                box = box.isNull() ? s.formBox : box.united(s.formBox);
        if (!box.isNull() && !growFormBox(pdf, fresh, box, &st))
            return fail();
        auto &siblings = bindings[stream.parent];
        const QByteArray name = freshXObjectName(pdf, content, stream.parent, "KWForm", siblings, error);
        if (name.isEmpty())
            return false;
        const auto &drawing = content.ops[size_t(stream.doOp)];
        // Just the Do that drew this form is replaced. The same form drawn elsewhere keeps its old
        // name and so its old content.
        edits[stream.parent].push_back({drawing.start, drawing.end, '/' + name + " Do", QRectF()});
        siblings.emplace_back(name, fresh);
        // The parent now has a splice and a binding waiting. If it is already queued the insert
        // changes nothing, and since it lies less deep its turn is still to come.
        queue.insert({content.streams[size_t(stream.parent)].depth, stream.parent});
    }
    return true;
}

// Replaces ranges of one page-level stream and adds code with its fonts, as a single undoable
// edit. Streams of forms are refused, since this path swaps the stream directly in the page.
bool KWPDFPage::replaceRanges(int streamIndex, const std::vector<KWPDFContentSplice> &entries, KWPDFError *error)
{
    const auto content = pageContent();
    auto doc = document();
    if (!doc || streamIndex < 0 || streamIndex >= int(content->streams.size()) ||
        content->streams[size_t(streamIndex)].depth != 0) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("No such content stream of the page."));
        return false;
    }
    const int num = content->streams[size_t(streamIndex)].objectNumber;
    const QByteArray eol = doc->EOL().left(std::max(0, doc->EOLLength()));
    return editContent([&](void *kwdoc, KWPDFError *err) {
        kw_doc *pdf = static_cast<kw_doc *>(kwdoc);
        QByteArray data = streamBytes(pdf, num);
        qsizetype insertAt = -1;
        std::vector<QByteArray> names;
        std::vector<int> fontNums;
        // Entries are applied in the order given, and an offset refers to the data as earlier
        // entries left it. Ranges listed from back to front keep their original offsets: replacing
        // 10 bytes at 50 does not move a range at 20.
        for (const KWPDFContentSplice &e : entries) {
            if (e.isCode) {
                // Code goes to the start of the range replaced last, or to the end of the stream
                // when no range came before it.
                const qsizetype at = insertAt >= 0 ? insertAt : data.size();
                data.insert(at, eol + e.bytes);
                for (const auto &[name, font] : e.fonts) {
                    names.push_back(name);
                    fontNums.push_back(font);
                }
                continue;
            }
            // The sum is computed as qsizetype, so a large start and length cannot overflow int
            // and slip past the check.
            if (e.start < 0 || e.length < 0 || e.start + qsizetype(e.length) > data.size()) {
                KWPDFError::set(err, KWPDFError::Argument, QStringLiteral("A range leaves the stream."));
                return false;
            }
            data.replace(e.start, e.length, e.bytes);
            insertAt = e.start;
        }
        kw_status st;
        const int fresh = kw_stream_new_flate(pdf, num, reinterpret_cast<const unsigned char *>(data.constData()),
                                              size_t(data.size()), &st);
        if (fresh <= 0 || kw_page_swap_stream(pdf, m_objectNumber, nullptr, num, fresh, &st) != 1) {
            KWPDFError::set(err, KWPDFError::Generic, QString::fromUtf8(st.message));
            return false;
        }
        // Fonts are added after the stream is in place; if that fails, editContent puts the old
        // content back together with the old resources.
        if (!names.empty()) {
            std::vector<const char *> raw;
            for (const QByteArray &n : names)
                raw.push_back(n.constData());
            if (kw_page_add_fonts(pdf, m_objectNumber, raw.data(), fontNums.data(), int(raw.size()), &st) != 0) {
                KWPDFError::set(err, KWPDFError::Generic, QString::fromUtf8(st.message));
                return false;
            }
        }
        return true;
    }, error) != nullptr;
}

std::vector<KWPDFContentItem> KWPDFPage::contentForClearingRange(int from, int length) const
{
    return contentForRanges({{from, length}}, QString(), nullptr);
}

std::vector<KWPDFContentItem> KWPDFPage::contentForClearingRanges(const std::vector<std::pair<int, int>> &ranges) const
{
    return contentForRanges(ranges, QString(), nullptr);
}

std::vector<KWPDFContentItem> KWPDFPage::contentForClearing(int baseline) const
{
    const auto text = textPage();
    if (baseline < 0 || baseline >= int(text->lines.size()))
        return {};
    return contentForClearingRange(text->lines[size_t(baseline)].start, text->lines[size_t(baseline)].length);
}

// Unites the bounds of the drawn glyphs in the range. A negative from is clamped while the end
// stays, so from -2 with length 5 covers characters 0 to 2.
QRectF KWPDFPage::rectForClearingRange(int from, int length) const
{
    const auto text = textPage();
    QRectF box;
    for (int i = std::max(0, from); i < from + length && i < int(text->characters.size()); ++i) {
        const int g = text->characters[size_t(i)].glyph;
        // Characters without a glyph have nothing drawn to measure and are skipped. The box starts
        // null, and uniting with a null rectangle leaves the other one as it is.
        if (g >= 0)
            box |= text->content->glyphs[size_t(g)].bounds();
    }
    return box;
}

QRectF KWPDFPage::rectForClearing(int baseline) const
{
    const auto text = textPage();
    if (baseline < 0 || baseline >= int(text->lines.size()))
        return {};
    return rectForClearingRange(text->lines[size_t(baseline)].start, text->lines[size_t(baseline)].length);
}

std::vector<KWPDFContentItem> KWPDFPage::contentForReplacement(const QString &replacement, int from, int length,
                                                               KWPDFError *error) const
{
    return contentForRanges({{from, length}}, replacement, error);
}

// Turns character ranges into content items that redraw the affected showing operators without
// those glyphs, with the replacement in place of the first one. Nothing is written here: the items
// are meant for replaceContent. An empty result means that nothing could be made.
std::vector<KWPDFContentItem> KWPDFPage::contentForRanges(const std::vector<std::pair<int, int>> &ranges,
                                                          const QString &replacement, KWPDFError *error) const
{
    const auto text = textPage();
    if (!text->content)
        return {};
    const KWPDFPageContent &content = *text->content;
    // A set, so overlapping ranges or characters that share a glyph remove it once.
    std::set<int> removed;
    int firstGlyph = -1;
    for (const auto &[from, length] : ranges)
        for (int i = std::max(0, from); i < from + length && i < int(text->characters.size()); ++i) {
            const int g = text->characters[size_t(i)].glyph;
            if (g < 0)
                continue;
            // Only glyphs shown by Tj, TJ, ' or " can be redrawn as a TJ, so others are left
            // alone.
            if (!isShowOp(content.ops[size_t(content.glyphs[size_t(g)].op)].name()))
                continue;
            removed.insert(g);
            if (firstGlyph < 0)
                firstGlyph = g;
        }
    if (removed.empty()) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("No drawn character lies in the range."));
        return {};
    }
    Insertion insertion;
    if (!replacement.isEmpty()) {
        // The inserted text takes its font, size and spacings from the first glyph removed.
        const auto &g = content.glyphs[size_t(firstGlyph)];
        const int fontNum = g.font >= 0 ? content.fonts[size_t(g.font)].objectNumber : 0;
        // Counted in code points rather than UTF-16 units, so a character outside the basic plane
        // is encoded once and not as two surrogates.
        const QList<uint> scalars = replacement.toUcs4();
        std::vector<int> ucs(scalars.begin(), scalars.end());
        std::vector<unsigned int> codes(ucs.size());
        std::vector<int> lengths(ucs.size());
        std::vector<float> widths(ucs.size());
        kw_status st;
        int encoded = -1;
        auto doc = document();
        if (doc && fontNum > 0) {
            Lock lock(doc->d_func()->mutex);
            encoded = kw_font_encode(doc->d_func()->pdf, fontNum, ucs.data(), int(ucs.size()), codes.data(),
                                     lengths.data(), widths.data(), &st);
        }
        // Anything but a full count is a failure. A count within the text points at the character
        // to name in the message; otherwise the message names the whole replacement.
        if (encoded != int(ucs.size())) {
            KWPDFError::set(error, KWPDFError::Argument,
                            QStringLiteral("The font of the text has no glyph for \"%1\".")
                                .arg(encoded >= 0 && encoded < int(scalars.size())
                                         ? QString::fromUcs4(reinterpret_cast<const char32_t *>(&scalars[encoded]), 1)
                                         : replacement));
            return {};
        }
        insertion.atGlyph = firstGlyph;
        for (size_t k = 0; k < ucs.size(); ++k) {
            insertion.codes += codeBytes(codes[k], lengths[k]);
            // The spacings are in text space units and are converted to thousandths of the font
            // size. With width 500, character spacing 0.6 and size 12 the glyph advances 500 + 50
            // = 550. Word spacing is added for a space with a one-byte code, in line with how PDF
            // applies it.
            const double extra = (g.charSpace + (ucs[k] == 32 && lengths[k] == 1 ? g.wordSpace : 0)) * 1000.0;
            insertion.advance += widths[k] + (std::abs(g.fontSize) > 1e-9 ? extra / g.fontSize : 0);
        }
    }
    // An operator is rewritten as a whole, so there is one item per operator: a range that runs
    // across three Tj gives three items.
    std::set<int> ops;
    for (int g : removed)
        ops.insert(content.glyphs[size_t(g)].op);
    std::vector<KWPDFContentItem> items;
    for (int op : ops) {
        const auto &o = content.ops[size_t(op)];
        KWPDFContentItem item;
        item.stream = o.stream;
        item.streamObject = content.streams[size_t(o.stream)].objectNumber;
        item.start = o.start;
        item.end = o.end;
        item.generation = content.generation;
        // The insertion is passed just to the operator that holds the first removed glyph, so the
        // new text appears once even when several operators are rewritten.
        item.replacement = rewriteShow(content, op, removed,
                                       insertion.atGlyph >= 0 && content.glyphs[size_t(insertion.atGlyph)].op == op
                                           ? &insertion
                                           : nullptr);
        items.push_back(item);
    }
    return items;
}

int KWPDFPage::interactable(const QPointF &point) const
{
    return pageContent()->objectAt(point);
}

namespace {
// The matrix A of "q A cm <object> Q" when the object is exactly that
// bracket's content, in one stream.
bool enclosingMatrix(const KWPDFPageContent &content, const QByteArray &data, const KWPDFPageContent::Object &o,
                     QTransform *outer)
{
    // Two operators must precede the object, q and cm, and one must follow it, Q.
    if (o.firstOp < 2 || o.lastOp + 1 >= int(content.ops.size()))
        return false;
    const auto &q = content.ops[size_t(o.firstOp - 2)];
    const auto &cm = content.ops[size_t(o.firstOp - 1)];
    const auto &end = content.ops[size_t(o.lastOp + 1)];
    // All three must lie in the object's own stream, because their offsets are applied to that
    // stream's data.
    if (q.stream != o.stream || cm.stream != o.stream || end.stream != o.stream || q.name() != "q" ||
        cm.name() != "cm" || end.name() != "Q" || cm.end > data.size())
        return false;
    const QList<QByteArray> parts = data.mid(cm.start, cm.end - cm.start).simplified().split(' ');
    // Six numbers and the operator itself, as in "1 0 0 1 20 30 cm".
    if (parts.size() != 7)
        return false;
    double v[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        v[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return false;
    }
    *outer = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    return outer->isInvertible();
}

// The splice that takes a content object out (keeping the state it sets for
// what follows) or brackets it with a transform.
bool objectSplice(kw_doc *pdf, const KWPDFPageContent &content, int object, const QTransform *transform,
                  KWPDFContentItem *item)
{
    if (object < 0 || object >= int(content.objects.size()))
        return false;
    const auto &o = content.objects[size_t(object)];
    const auto &stream = content.streams[size_t(o.stream)];
    const QByteArray data = streamBytes(pdf, stream.objectNumber);
    const auto &first = content.ops[size_t(o.firstOp)];
    const auto &last = content.ops[size_t(o.lastOp)];
    // The offsets come from an earlier reading of the content, so they are checked against the
    // data as read now.
    if (last.end > data.size() || first.start > last.end)
        return false;
    QByteArray kept;
    // Kept in their original order, since some depend on others: the operands of scn, for
    // instance, are read in the colour space that cs selected.
    for (int i = o.firstOp; i <= o.lastOp; ++i) {
        const auto &op = content.ops[size_t(i)];
        if (persists(op.name()))
            kept += ' ' + data.mid(op.start, op.end - op.start);
    }
    item->stream = o.stream;
    item->streamObject = stream.objectNumber;
    item->start = first.start;
    item->end = last.end;
    item->generation = content.generation;
    if (transform) {
        // cm premultiplies the current matrix: M such that M x CTM = CTM x T.
        QTransform m = o.ctm * *transform * o.ctm.inverted();
        // An object already alone in "q A cm ... Q" (as a move leaves it)
        // takes the product A' = M x A there instead of one more level, so
        // moving it again and again does not nest the content deeper.
        QTransform outer;
        if (enclosingMatrix(content, data, o, &outer)) {
            // The splice now covers the old q, cm and Q as well. If the old matrix moved by 20 and
            // m moves by 5, a single cm moving by 25 is written.
            m = m * outer;
            item->start = content.ops[size_t(o.firstOp - 2)].start;
            item->end = content.ops[size_t(o.lastOp + 1)].end;
            // The old Q already ended the effect of these operators, so repeating them after the
            // new one would change what follows.
            kept.clear();
        }
        // Six decimals: with three, a scale rounded by 0.0005 would put an
        // object far from the origin up to half a point off its place.
        auto cm = [](const QTransform &t) {
            const auto n = [](double v) {
                // Trailing zeros go only while a decimal point is left: "20.000000" becomes "20"
                // and does not lose its last digit. Tiny values are set to 0 first so that no "-0"
                // is written.
                QByteArray s = QByteArray::number(std::abs(v) < 5e-7 ? 0.0 : v, 'f', 6);
                while (s.contains('.') && (s.endsWith('0') || s.endsWith('.')))
                    s.chop(1);
                return s;
            };
            return n(t.m11()) + ' ' + n(t.m12()) + ' ' + n(t.m21()) + ' ' + n(t.m22()) + ' ' + n(t.dx()) + ' ' +
                   n(t.dy()) + " cm\n";
        };
        // Inside a form, the form's bounding box must reach where the
        // object goes, or it would clip it away there.
        if (stream.depth > 0 && stream.ctm.isInvertible())
            item->formBox = stream.ctm.inverted().mapRect(transform->mapRect(o.bounds));
        // The state operators still run inside the bracket, where the object needs them, but Q
        // takes them back. An object that sets "1 0 0 rg" is therefore followed by "Q 1 0 0 rg".
        item->replacement = "q " + cm(m) + data.mid(first.start, last.end - first.start) + "\nQ" + kept;
    } else {
        // Empty when the object sets no lasting state; the splice then simply deletes its bytes.
        item->replacement = kept.trimmed();
    }
    return true;
}
} // namespace

// Shared by removal and moving: a null transform takes the object out, any other brackets it.
static bool spliceObject(KWPDFPage *page, int object, const QTransform *transform, KWPDFError *error)
{
    const auto content = page->pageContent();
    auto doc = page->document();
    KWPDFContentItem item;
    bool made = false;
    if (doc) {
        // Held just while the splice is built. replaceContent then compares the item's generation,
        // so an edit made in between leads to an error and not to a wrong cut.
        Lock lock(doc->d_func()->mutex);
        made = doc->d_func()->pdf && objectSplice(doc->d_func()->pdf, *content, object, transform, &item);
    }
    if (!made) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("No such content object."));
        return false;
    }
    return page->replaceContent({item}, error);
}

bool KWPDFPage::removeContentObject(int object, KWPDFError *error)
{
    return spliceObject(this, object, nullptr, error);
}

bool KWPDFPage::applyTransform(const QTransform &transform, int object, KWPDFError *error)
{
    return spliceObject(this, object, &transform, error);
}

std::vector<std::shared_ptr<KWPDFImage>> KWPDFPage::images() const
{
    // shared_from_this on a const page gives a pointer to const, hence the cast. The page must
    // already be owned by a shared_ptr.
    return KWPDFImage::imagesOfPage(std::const_pointer_cast<KWPDFPage>(shared_from_this()));
}

bool KWPDFPage::drawsImages() const
{
    return contentFact(0);
}

bool KWPDFPage::mayMarkArtifacts() const
{
    return contentFact(1);
}

// Answers one of two cached yes or no questions about the content: 0 for drawn images, 1 for
// possible artifact marks. In the cache a negative fact means not yet known, 0 means no and a
// positive value yes.
bool KWPDFPage::contentFact(int which) const
{
    const auto doc = document();
    if (!doc)
        return false;
    // Read before the page, as the geometry is: a change made meanwhile
    // leaves the next reader to read again.
    const quint64 generation = doc->d_func()->generation.load();
    {
        // Taken for the lookup and again for the store, but not held while the page is read.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // The cached answer counts only for the same generation and the same document, as
        // generation numbers of two documents may coincide.
        if (m_contentFacts.generation == generation && m_contentFacts.document.lock() == doc
            && m_contentFacts.facts[which] >= 0)
            return m_contentFacts.facts[which] > 0;
    }
    int answer = -1;
    const bool read = kwpdf::withPageDocument(this, doc, false, [&](KWPDFDocument::Private *d) {
        kw_status st;
        answer = which == 0 ? kw_page_draws_images(d->pdf, m_objectNumber, &st)
                            : kw_page_may_mark_artifacts(d->pdf, m_objectNumber, &st);
        return answer >= 0;
    });
    if (!read)
        return which == 1;   // unknown: the artifacts are read to know
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // A new document or a newer generation makes both facts stale, so both are reset to -1 before
    // the one just read is stored.
    if (m_contentFacts.document.lock() != doc || generation > m_contentFacts.generation)
        m_contentFacts = ContentFacts{doc, generation, {-1, -1}};
    // If another thread has stored facts for generation 8 while this one read at 7, the answer is
    // returned but not cached, so older facts do not replace newer ones.
    if (generation == m_contentFacts.generation)
        m_contentFacts.facts[which] = answer;
    return answer > 0;
}
