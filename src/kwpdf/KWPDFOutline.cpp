/*
 * Keeps the outline as a tree in which parents own their children and children point back weakly.
 * Every change to a child list goes through setChildren, insertChild or removeChildAtIndex, which
 * wrap it in paired signals so that item models can follow. The insertion paths use adopt() to
 * keep each entry under a single parent.
 */
#include "kwpdf/KWPDFOutline.h"

#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFOutlineDelegate.h"
#include "kwpdf/KWPDFPage.h"

KWPDFOutline::~KWPDFOutline() = default;

KWPDFOutline::Ptr KWPDFOutline::outlineWithTitle(const QString &title, int flags, const QColor &color,
                                                 const std::shared_ptr<KWPDFDestination> &destination)
{
    // The constructor is private, so entries are created under a shared_ptr, which
    // shared_from_this and weak_from_this depend on.
    Ptr outline(new KWPDFOutline());
    outline->m_title = title;
    outline->m_flags = flags;
    outline->m_color = color;
    outline->m_destination = destination;
    return outline;
}

KWPDFOutline::Ptr KWPDFOutline::bookmarkWithTitle(const QString &title, const std::shared_ptr<KWPDFDestination> &destination)
{
    Ptr outline = outlineWithTitle(title, 0, QColor(), destination);
    outline->m_bookmark = true;
    return outline;
}

KWPDFOutline::Ptr KWPDFOutline::root()
{
    return Ptr(new KWPDFOutline());
}

// An unchanged title causes neither signal nor delegate call. The new title is in place before
// both, so listeners read it from the entry and the delegate gets the old one.
void KWPDFOutline::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    const QString old = m_title;
    m_title = title;
    emit titleChanged();
    if (m_delegate)
        m_delegate->outlineTitleDidChange(shared_from_this(),
                                          {{KWPDFOutlineTitleKeyPathKey, QStringLiteral("title")},
                                           {KWPDFOutlineOldTitleKey, old.isNull() ? QVariant() : QVariant(old)}});
}

KWPDFOutline::Ptr KWPDFOutline::childAtIndex(int index) const
{
    return index >= 0 && index < childCount() ? m_children[size_t(index)] : nullptr;
}

int KWPDFOutline::indexOfChild(const Ptr &child) const
{
    for (int i = 0; i < childCount(); ++i)
        if (m_children[size_t(i)] == child)
            return i;
    return -1;
}

// Sets the links only; the caller puts the child into m_children. A child that has a live document
// keeps it, and its descendants aren't touched.
void KWPDFOutline::adopt(const Ptr &child)
{
    // An entry has one parent: it leaves the old one first.
    if (auto old = child->parent(); old && old.get() != this)
        old->removeChild(child);
    child->m_parent = weak_from_this();
    if (child->m_document.expired())
        child->m_document = m_document;
}

// Pass a separate list, not this entry's own children(), because m_children is cleared before the
// list is read.
void KWPDFOutline::setChildren(const std::vector<Ptr> &children)
{
    emit childrenAboutToBeReset();
    emit childrenAboutToChange();
    // Clearing the links first leaves dropped children without a parent, and lets adopt() take the
    // kept ones back without a removal.
    for (const Ptr &child : m_children)
        child->m_parent.reset();
    m_children.clear();
    for (const Ptr &child : children) {
        // indexOfChild searches the list built so far, so a repeated child is kept only at its
        // first place.
        if (!child || child.get() == this || indexOfChild(child) >= 0)
            continue;
        // Never a cycle: an ancestor cannot become a child.
        bool ancestor = false;
        for (Ptr p = parent(); p && !ancestor; p = p->parent())
            ancestor = p == child;
        if (ancestor)
            continue;
        adopt(child);
        m_children.push_back(child);
    }
    emit childrenChanged();
    emit childrenReset();
}

void KWPDFOutline::addChild(const Ptr &child)
{
    insertChild(child, childCount());
}

// `index` refers to the list before the move. With A, B, C, inserting A at 2 lowers the index to
// 1, because A leaves from in front of it, and gives B, A, C. A move within one parent is
// signalled as a removal followed by an insertion.
void KWPDFOutline::insertChild(const Ptr &child, int index)
{
    if (!child || child.get() == this)
        return;
    // Refuses an ancestor, which would close a cycle of owning pointers.
    for (Ptr p = parent(); p; p = p->parent())
        if (p == child)
            return;
    if (child->parent().get() == this) {
        const int at = indexOfChild(child);
        if (at >= 0 && at < index)
            --index;
        removeChild(child);
    }
    adopt(child);
    // Clamped only now, since the removal above may have shortened the list.
    index = std::clamp(index, 0, childCount());
    emit childAboutToBeInserted(index);
    emit childrenAboutToChange();
    m_children.insert(m_children.begin() + index, child);
    emit childrenChanged();
    emit childInserted(index);
}

void KWPDFOutline::removeChildAtIndex(int index)
{
    if (index < 0 || index >= childCount())
        return;
    emit childAboutToBeRemoved(index);
    emit childrenAboutToChange();
    // The link is cleared while the entry surely exists; the erase may drop its last owner.
    m_children[size_t(index)]->m_parent.reset();
    m_children.erase(m_children.begin() + index);
    emit childrenChanged();
    emit childRemoved(index);
}

bool KWPDFOutline::removeChild(const Ptr &child)
{
    const int at = indexOfChild(child);
    if (at < 0)
        return false;
    removeChildAtIndex(at);
    return true;
}

void KWPDFOutline::removeFromParent()
{
    if (auto p = parent())
        p->removeChild(shared_from_this());
}

// Depth-first search for the node that lists `target` as a child. The depth limit bounds the
// recursion on very deep trees.
static KWPDFOutline::Ptr findParent(const KWPDFOutline::Ptr &node, const KWPDFOutline *target, int depth)
{
    if (depth > 512)
        return nullptr;
    for (const KWPDFOutline::Ptr &child : node->children()) {
        if (child.get() == target)
            return node;
        if (KWPDFOutline::Ptr found = findParent(child, target, depth + 1))
            return found;
    }
    return nullptr;
}

KWPDFOutline::Ptr KWPDFOutline::outlineParentStartingAt(const Ptr &root) const
{
    if (!root)
        return nullptr;
    const Ptr found = findParent(root, this, 0);
    return found == root ? nullptr : found;
}

// An index above 0 means there is a previous sibling. The cast only satisfies indexOfChild's
// parameter type.
bool KWPDFOutline::canDemote() const
{
    const Ptr p = parent();
    return p && p->indexOfChild(std::const_pointer_cast<KWPDFOutline>(shared_from_this())) > 0;
}

bool KWPDFOutline::canPromote() const
{
    const Ptr p = parent();
    return p && p->parent();
}

void KWPDFOutline::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    emit expandedChanged();
}

// Looks at direct children only and returns the first match; pages are compared by pointer.
KWPDFOutline::Ptr KWPDFOutline::childWithDestinationToPage(const std::shared_ptr<KWPDFPage> &page) const
{
    if (!page)
        return nullptr;
    for (const Ptr &child : m_children)
        if (child->m_destination && child->m_destination->page() == page)
            return child;
    return nullptr;
}

// Writes the entry's own line, then its children one tab deeper. From a root with no title, the
// text starts with an empty line and the top level has one tab.
void KWPDFOutline::textLines(QString &out, int depth) const
{
    out += QString(depth, QLatin1Char('\t')) + m_title + QLatin1Char('\n');
    if (depth < 256)
        for (const Ptr &child : m_children)
            child->textLines(out, depth + 1);
}

QString KWPDFOutline::textRepresentation() const
{
    QString out;
    textLines(out, 0);
    return out;
}

// Returns -1 when only this entry has a destination and 1 when only `other` has. A null `other`
// counts as having none.
int KWPDFOutline::compareDestinations(const Ptr &other) const
{
    const bool a = m_destination != nullptr, b = other && other->m_destination;
    if (a != b)
        return a ? -1 : 1;
    if (!a)
        return 0;
    return m_destination->compare(*other->m_destination);
}

// Overwrites the document in the whole subtree, unlike adopt().
void KWPDFOutline::setDocument(const std::shared_ptr<KWPDFDocument> &document)
{
    m_document = document;
    for (const Ptr &child : m_children)
        child->setDocument(document);
}

// The destination is copied but the action is shared. The copy has no parent, and the bookmarks
// root mark isn't carried over.
KWPDFOutline::Ptr KWPDFOutline::copyEntry() const
{
    Ptr other = outlineWithTitle(m_title, m_flags, m_color, m_destination ? m_destination->copy() : nullptr);
    other->m_action = m_action;
    other->m_bookmark = m_bookmark;
    // The copy holds no children: it starts closed.
    other->m_delegate = m_delegate;
    other->m_document = m_document;
    return other;
}
