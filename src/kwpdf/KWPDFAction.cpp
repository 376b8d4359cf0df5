/*
 * Turns an action dictionary and the actions chained to it into a tree of objects. The recursive
 * read does the work: it finds the type from the /S name, takes out the script or destination
 * where the type has one, then reads /Next the same way. One set of object numbers is shared by
 * the whole tree, so an action reached by two paths is kept only at the first. The remaining
 * getters look up their values in the stored dictionary when called.
 */
#include "kwpdf/KWPDFAction.h"

#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"

namespace {
// The index is the ActionType value, so the order must match the enum.
const char *const actionNames[] = {"",      "GoTo",      "GoToR",     "GoToE",      "Launch",      "Thread",
                                   "URI",   "Sound",     "Movie",     "Hide",       "Named",       "SubmitForm",
                                   "ResetForm", "ImportData", "JavaScript", "SetOCGState", "Rendition", "Trans",
                                   "GoTo3DView"};
constexpr int MaxChain = 32;
constexpr qint64 MaxScript = 16 << 20;
} // namespace

KWPDFAction::Ptr KWPDFAction::actionWithDictionary(const KWPDFObject &dictionary,
                                                   const std::shared_ptr<KWPDFDocument> &document)
{
    std::unordered_set<int> seen;
    return read(dictionary, document, 0, seen);
}

KWPDFAction::Ptr KWPDFAction::read(const KWPDFObject &value, const std::shared_ptr<KWPDFDocument> &document, int depth,
                                   std::unordered_set<int> &seen)
{
    // The root has depth 0, so 33 levels are read at most; this also bounds nested actions without
    // an object number.
    if (depth > MaxChain)
        return nullptr;
    // Objects read from the file carry their number, resolved or not. Each
    // read once, looked up in constant time: a /Next of 100,000 actions
    // looked up in a list cost minutes.
    if (value.objectNumber() > 0 && !seen.insert(value.objectNumber()).second)
        return nullptr;
    const KWPDFObject dict = value.resolved();
    if (dict.objectType() != KWPDFObject::Dictionary)
        return nullptr;
    const QByteArray s = dict.objectForKey("S").nameValue();
    if (s.isEmpty())
        return nullptr;
    Ptr action(new KWPDFAction());
    action->m_dictionary = dict;
    // A name not in the table leaves UnknownAction, but the action and its chain are still kept.
    for (int i = 1; i < int(sizeof actionNames / sizeof actionNames[0]); ++i)
        if (s == actionNames[i])
            action->m_type = i;
    if (action->m_type == JavaScript) {
        const KWPDFObject js = dict.objectForKey("JS").resolved();
        if (js.objectType() == KWPDFObject::String) {
            action->m_script = js.stringValue();
        } else if (js.objectType() == KWPDFObject::Stream) {
            const QByteArray bytes = js.decodedData();
            // A script above 16 MiB is left empty, while the action itself remains.
            if (bytes.size() <= MaxScript)
                action->m_script = KWPDFMakeStringFromBytes(bytes).stringValue();
        }
    }
    if (action->m_type == GoTo || action->m_type == GoToR || action->m_type == URI || action->m_type == Launch)
        action->m_destination = KWPDFDestination::destinationWithDictionary(dict, document);
    const KWPDFObject next = dict.objectForKey("Next");
    if (next.objectType() == KWPDFObject::Array) {
        // Items that give no action are skipped, so the list holds no null pointers.
        for (const KWPDFObject &item : next.arrayValue())
            if (auto a = read(item, document, depth + 1, seen))
                action->m_next.push_back(a);
    } else if (next.isValid()) {
        if (auto a = read(next, document, depth + 1, seen))
            action->m_next.push_back(a);
    }
    return action;
}

QString KWPDFAction::actionTypeName() const
{
    return m_dictionary.objectForKey("S").stringValue();
}

QString KWPDFAction::name() const
{
    return m_type == Named ? m_dictionary.objectForKey("N").stringValue() : QString();
}

QString KWPDFAction::URL() const
{
    if (m_type == URI)
        return QString::fromUtf8(m_dictionary.objectForKey("URI").resolved().rawStringValue());
    return m_destination ? m_destination->URL() : QString();
}

QString KWPDFAction::submitURLString() const
{
    if (m_type != SubmitForm)
        return {};
    const KWPDFObject f = m_dictionary.objectForKey("F").resolved();
    if (f.objectType() == KWPDFObject::String)
        return f.stringValue();
    // Otherwise /F is a file specification dictionary, whose own /F holds the address.
    return f.objectForKey("F").resolved().stringValue();
}

int KWPDFAction::submitFlags() const
{
    const KWPDFObject f = m_dictionary.objectForKey("Flags");
    return m_type == SubmitForm && f.objectType() == KWPDFObject::Integer ? int(f.integerValue()) : 0;
}
