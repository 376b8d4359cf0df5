// The outline tree: read once from /Outlines, written back at save.
#include "kwpdf/KWPDFAction.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFNameTree.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

#include <QSet>

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
// Bounds the recursion of the reader, the writer and the page search. The tests use depth >
// MaxDepth, so levels 0 to 64 are handled and level 65 returns at once.
constexpr int MaxDepth = 64;
// Counts entries over the whole tree, not per level, so a huge or damaged file cannot keep the
// reader going without end.
constexpr int MaxItems = 100000;
const QByteArray bookmarksKey = "RZ_Bookmarks";

// Turns the file's linked dictionaries into KWPDFOutline entries. One Reader serves the whole
// read, because seen and total must be shared by all levels of the recursion.
struct Reader
{
    KWPDFDocument::Private *d;
    std::shared_ptr<KWPDFDocument> doc;
    // Object numbers already visited. A Next or First that leads back to one of them ends that
    // chain instead of looping.
    QSet<int> seen;
    int total = 0;

    // Follows one chain of siblings through Next and descends through First. The bookmarks flag
    // says that the parent is the bookmarks root, which decides how the entries are created. The
    // caller holds the document's lock, as get expects.
    void children(const KWPDFOutline::Ptr &parent, const KWPDFObject &first, int depth, bool bookmarks)
    {
        if (depth > MaxDepth)
            return;
        // Siblings are followed by object number, so a missing or directly written dictionary
        // gives 0 and the loop does not start.
        int num = first.objectType() == KWPDFObject::Reference ? first.objectNumber() : 0;
        while (num > 0 && !seen.contains(num) && total < MaxItems) {
            seen.insert(num);
            ++total;
            const KWPDFObject dict = d->get(num, doc);
            // Without a dictionary there is no Next to follow; the entries read so far are kept.
            if (dict.objectType() != KWPDFObject::Dictionary)
                break;
            const QString title = dict.objectForKey("Title").resolved().stringValue();
            auto dest = KWPDFDestination::destinationWithDictionary(dict, doc);
            if (dest->type() == KWPDFDestination::Unknown)
                dest.reset();
            KWPDFOutline::Ptr entry = bookmarks ? KWPDFOutline::bookmarkWithTitle(title, dest)
                                                : KWPDFOutline::outlineWithTitle(title, 0, QColor(), dest);
            const KWPDFObject flags = dict.objectForKey("F");
            // The low two bits are kept: a stored 7 becomes 3.
            if (flags.objectType() == KWPDFObject::Integer)
                entry->setFlags(int(flags.integerValue() & 3));
            entry->setColor(kwpdf::colorFromArray(dict.objectForKey("C").resolved()));
            auto action = KWPDFAction::actionWithDictionary(dict.objectForKey("A"), doc);
            if (action && action->actionType() != KWPDFAction::GoTo)
                entry->setAction(action);
            const KWPDFObject count = dict.objectForKey("Count");
            // The sign of Count carries the open state: 3 means open, while -3, 0 or a missing
            // Count means closed.
            entry->setExpanded(count.objectType() == KWPDFObject::Integer && count.integerValue() > 0);
            // The marker counts at the top level alone, which matches bookmarksOutlineRoot, where
            // just the root's direct children are searched.
            const bool isBookmarksRoot = depth == 0 && dict.objectForKey(bookmarksKey).boolValue();
            entry->setIsBookmarksRoot(isBookmarksRoot);
            entry->setDocument(doc);
            parent->addChild(entry);
            children(entry, dict.objectForKey("First"), depth + 1, isBookmarksRoot);
            const KWPDFObject next = dict.objectForKey("Next");
            num = next.objectType() == KWPDFObject::Reference ? next.objectNumber() : 0;
        }
    }
};

// Counts the entries shown below this one when it is open; its own state is left to the caller.
// With two children, one of them open and holding three leaves, the result is 2 + 3 = 5; with that
// child closed it is 2.
int visibleBelow(const KWPDFOutline &entry)
{
    int n = 0;
    for (const auto &child : entry.children())
        n += 1 + (child->isExpanded() ? visibleBelow(*child) : 0);
    return n;
}

// Writes the tree in two passes. Entries refer to siblings and children that come later, so
// number() must have reserved the object numbers before write() builds the dictionaries.
struct Writer
{
    KWPDFDocument::Private *d;
    std::shared_ptr<KWPDFDocument> doc;
    // Keyed by the entry's address, so the tree must not change between the two passes.
    std::unordered_map<const KWPDFOutline *, int> numbers;

    void number(const KWPDFOutline &entry, int depth)
    {
        if (depth > MaxDepth)
            return;
        for (const auto &child : entry.children()) {
            // A null object holds the place until write() puts the real dictionary under the same
            // number.
            numbers[child.get()] = d->put(KWPDFMakeNull(), 0);
            number(*child, depth + 1);
        }
    }

    // Chooses what goes under A. A destination comes before the entry's own action, and the action
    // is looked at only when there is no destination.
    KWPDFObject action(const KWPDFOutline &entry) const
    {
        if (entry.destination()) {
            const KWPDFObject dest = entry.destination()->destinationArray(doc);
            // write() stores this same array as Dest, so no action is put beside it.
            if (dest.isValid())
                return {};
            return entry.destination()->actionObject(doc);
        }
        const auto a = entry.action();
        if (!a)
            return {};
        // URI and Named actions are rebuilt from plain values, so they can be written whichever
        // document they came from.
        if (a->actionType() == KWPDFAction::URI)
            return KWPDFMakeDictionary({{"S", KWPDFMakeName(QStringLiteral("URI"))},
                                        {"URI", KWPDFMakeStringFromBytes(a->URL().toUtf8())}});
        if (a->actionType() == KWPDFAction::Named)
            return KWPDFMakeDictionary({{"S", KWPDFMakeName(QStringLiteral("Named"))},
                                        {"N", KWPDFMakeName(a->name())}});
        // Other actions may refer to objects: only those of this document are kept.
        return a->dictionary().document() == doc ? a->dictionary() : KWPDFObject();
    }

    // Writes the children of parent, then descends into each. parentNum is passed in because the
    // top level hangs from the /Outlines object, which has no place in numbers.
    void write(const KWPDFOutline &parent, int parentNum, int depth)
    {
        if (depth > MaxDepth)
            return;
        const auto &kids = parent.children();
        for (size_t i = 0; i < kids.size(); ++i) {
            const KWPDFOutline &entry = *kids[i];
            KWPDFObject::Entries e{{"Title", KWPDFMakeString(entry.title())},
                                   {"Parent", KWPDFMakeReference(parentNum)}};
            if (i > 0)
                e.emplace_back("Prev", KWPDFMakeReference(numbers[kids[i - 1].get()]));
            if (i + 1 < kids.size())
                e.emplace_back("Next", KWPDFMakeReference(numbers[kids[i + 1].get()]));
            if (!entry.children().empty()) {
                e.emplace_back("First", KWPDFMakeReference(numbers[entry.children().front().get()]));
                e.emplace_back("Last", KWPDFMakeReference(numbers[entry.children().back().get()]));
                const int below = visibleBelow(entry);
                // Uses the sign that the reader looks for: five visible entries give 5 when open
                // and -5 when closed.
                e.emplace_back("Count", KWPDFMakeInteger(entry.isExpanded() ? below : -below));
            }
            if (entry.destination()) {
                const KWPDFObject dest = entry.destination()->destinationArray(doc);
                if (dest.isValid())
                    e.emplace_back("Dest", dest);
            }
            const KWPDFObject a = action(entry);
            if (a.isValid())
                e.emplace_back("A", a);
            if (entry.flags())
                e.emplace_back("F", KWPDFMakeInteger(entry.flags() & 3));
            if (entry.color().isValid())
                e.emplace_back("C", kwpdf::colorArray(entry.color()));
            if (entry.isBookmarksRoot())
                e.emplace_back(bookmarksKey, KWPDFMakeBoolean(true));
            // Replaces the reserved null, so references already written to this number now reach
            // the entry.
            d->put(KWPDFMakeDictionary(e), numbers[&entry]);
            write(entry, numbers[&entry], depth + 1);
        }
    }
};
} // namespace

// Reads the tree on the first call and returns the same one afterwards. While the document is
// locked it returns null without setting outlineRead, so a call after unlocking still reads the
// file.
std::shared_ptr<KWPDFOutline> KWPDFDocument::outlineRoot()
{
    Lock lock(d->mutex);
    if (!d->outlineRead) {
        if (!d->pdf || d->locked)
            return nullptr;
        d->outline = KWPDFOutline::root();
        d->outline->setDocument(shared_from_this());
        Reader reader{d.get(), shared_from_this(), {}, 0};
        const KWPDFObject outlines = kwpdf::catalog(shared_from_this()).objectForKey("Outlines");
        // The /Outlines object counts as visited from the start, so an item pointing back at it is
        // not read as an entry.
        if (outlines.objectType() == KWPDFObject::Reference)
            reader.seen.insert(outlines.objectNumber());
        reader.children(d->outline, outlines.resolved().objectForKey("First"), 0, false);
        d->outlineRead = true;
    }
    return d->outline;
}

std::shared_ptr<KWPDFOutline> KWPDFDocument::bookmarksOutlineRoot()
{
    auto root = outlineRoot();
    if (!root)
        return nullptr;
    for (const auto &child : root->children())
        if (child->isBookmarksRoot())
            return child;
    return nullptr;
}

// Leaves at most one top-level entry marked; null clears the mark from all of them. The entry is
// not added to the tree here, so it must already be a child of the root for bookmarksOutlineRoot
// to find it.
void KWPDFDocument::setBookmarksOutlineRoot(const std::shared_ptr<KWPDFOutline> &bookmarks)
{
    auto root = outlineRoot();
    if (!root)
        return;
    for (const auto &child : root->children())
        if (child != bookmarks)
            child->setIsBookmarksRoot(false);
    if (bookmarks)
        bookmarks->setIsBookmarksRoot(true);
    Lock lock(d->mutex);
    d->touch();
}

std::shared_ptr<KWPDFOutline> KWPDFDocument::createBookmarksTopLevel()
{
    // Makes repeated calls return the same entry rather than add a second one.
    if (auto existing = bookmarksOutlineRoot())
        return existing;
    auto root = outlineRoot();
    if (!root)
        return nullptr;
    auto bookmarks = KWPDFOutline::outlineWithTitle(tr("Bookmarks"), 0, QColor(), nullptr);
    bookmarks->setIsBookmarksRoot(true);
    bookmarks->setExpanded(true);
    bookmarks->setDocument(shared_from_this());
    root->addChild(bookmarks);
    Lock lock(d->mutex);
    d->touch();
    return bookmarks;
}

void KWPDFDocument::Private::writeOutline(const std::shared_ptr<KWPDFDocument> &owner)
{
    // A tree that was never read has no changes to save, so the file's own outline is left alone.
    if (!outlineRead || !outline || !pdf || locked)
        return;
    const int root = rootNumber();
    if (root <= 0)
        return;
    if (outline->children().empty()) {
        putKey(root, "Outlines", KWPDFObject());
        return;
    }
    Writer writer{this, owner, {}};
    // The top number is reserved before anything is written, because the first-level entries name
    // it as their Parent.
    const int top = put(KWPDFMakeNull(), 0);
    writer.number(*outline, 0);
    writer.write(*outline, top, 0);
    // The root's Count is the plain number of visible entries, without the sign used for open and
    // closed items.
    put(KWPDFMakeDictionary({{"Type", KWPDFMakeName(QStringLiteral("Outlines"))},
                             {"First", KWPDFMakeReference(writer.numbers[outline->children().front().get()])},
                             {"Last", KWPDFMakeReference(writer.numbers[outline->children().back().get()])},
                             {"Count", KWPDFMakeInteger(visibleBelow(*outline))}}),
        top);
    // The catalog is pointed at the new tree last, once its objects have been written.
    putKey(root, "Outlines", KWPDFMakeReference(top));
}

// ---- pages carrying their entries ----

static void collectPointing(const KWPDFOutline::Ptr &entry, const std::shared_ptr<KWPDFPage> &page,
                            std::vector<KWPDFOutline::Ptr> &out, int depth)
{
    if (depth > MaxDepth)
        return;
    for (const auto &child : entry->children()) {
        // Pages are compared by identity, not by number. Copies are collected, parent before
        // child, into one flat list.
        if (child->destination() && child->destination()->page() == page)
            out.push_back(child->copyEntry());
        collectPointing(child, page, out, depth + 1);
    }
}

// Replaces what an earlier call saved; a null root just leaves the list empty.
void KWPDFPage::saveOutlineItemsPointingToThePageFromOutline(const std::shared_ptr<KWPDFOutline> &root)
{
    m_savedOutlines.clear();
    if (root)
        collectPointing(root, shared_from_this(), m_savedOutlines, 0);
}

// Binds the saved copies to the new document and turns their destinations to this page. They stay
// in the page's list; nothing is inserted into the document's outline here.
void KWPDFPage::reconnectSavedPointingOutlinesToDocument(const std::shared_ptr<KWPDFDocument> &document)
{
    for (const auto &entry : m_savedOutlines) {
        entry->setDocument(document);
        if (entry->destination())
            entry->destination()->replaceToLocalPage(shared_from_this());
    }
}
