#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class KWPDFAction;
class KWPDFDestination;
class KWPDFDocument;
class KWPDFOutlineDelegate;
class KWPDFPage;

// One entry of a document's outline. The tree is held in memory once read;
// it is written into the document when the document is saved. The root is
// not shown; its children are the top level. Children change only through
// these methods, which signal before and after.
class KWPDFOutline : public QObject, public std::enable_shared_from_this<KWPDFOutline>
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool expanded READ isExpanded WRITE setExpanded NOTIFY expandedChanged)

public:
    using Ptr = std::shared_ptr<KWPDFOutline>;

    // Style flags (/F).
    enum { FlagItalic = 1, FlagBold = 2 };

    static Ptr outlineWithTitle(const QString &title, int flags, const QColor &color,
                                const std::shared_ptr<KWPDFDestination> &destination);
    static Ptr bookmarkWithTitle(const QString &title, const std::shared_ptr<KWPDFDestination> &destination);
    // An empty root.
    static Ptr root();
    ~KWPDFOutline() override;

    QString title() const { return m_title; }
    // Reports the change to the delegate (key path "title" and the old title).
    void setTitle(const QString &title);
    int flags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    std::shared_ptr<KWPDFDestination> destination() const { return m_destination; }
    void setDestination(const std::shared_ptr<KWPDFDestination> &destination) { m_destination = destination; }
    // An action other than GoTo that the entry runs (URI, Named...), kept as read.
    std::shared_ptr<KWPDFAction> action() const { return m_action; }
    void setAction(const std::shared_ptr<KWPDFAction> &action) { m_action = action; }

    // --- tree ---
    const std::vector<Ptr> &children() const { return m_children; }
    int childCount() const { return int(m_children.size()); }
    Ptr childAtIndex(int index) const;
    int indexOfChild(const Ptr &child) const;
    void setChildren(const std::vector<Ptr> &children);
    void addChild(const Ptr &child);
    void insertChild(const Ptr &child, int index);
    void removeChildAtIndex(int index);
    bool removeChild(const Ptr &child);
    // Removes the entry from its parent.
    void removeFromParent();
    // The entry's parent, searched from `root` (none for a top-level entry
    // or one not under root).
    Ptr outlineParentStartingAt(const Ptr &root) const;
    Ptr parent() const { return m_parent.lock(); }
    // Demote: a previous sibling exists to become the parent. Promote: the
    // parent is not the root.
    bool canDemote() const;
    bool canPromote() const;

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // --- page bookmarks ---
    bool isBookmark() const { return m_bookmark; }
    bool isBookmarksRoot() const { return m_bookmarksRoot; }
    void setIsBookmarksRoot(bool root) { m_bookmarksRoot = root; }
    // The child whose destination is the page.
    Ptr childWithDestinationToPage(const std::shared_ptr<KWPDFPage> &page) const;

    // The title and the titles below, indented by a tab per level, one a line.
    QString textRepresentation() const;
    // Destination order (KWPDFDestination::compare); entries without one last.
    int compareDestinations(const Ptr &other) const;

    KWPDFOutlineDelegate *delegate() const { return m_delegate; }
    void setDelegate(KWPDFOutlineDelegate *delegate) { m_delegate = delegate; }
    std::shared_ptr<KWPDFDocument> document() const { return m_document.lock(); }
    void setDocument(const std::shared_ptr<KWPDFDocument> &document);
    // Copies the entry (not its children).
    Ptr copyEntry() const;

signals:
    void titleChanged();
    void expandedChanged();
    void childrenAboutToChange();
    void childrenChanged();
    // The same changes one at a time, for item models that follow the tree:
    // an insertion at `index`, a removal from `index`, and a whole new child
    // list (setChildren).
    void childAboutToBeInserted(int index);
    void childInserted(int index);
    void childAboutToBeRemoved(int index);
    void childRemoved(int index);
    void childrenAboutToBeReset();
    void childrenReset();

private:
    KWPDFOutline() = default;
    void adopt(const Ptr &child);
    void textLines(QString &out, int depth) const;

    QString m_title;
    int m_flags = 0;
    QColor m_color;
    std::shared_ptr<KWPDFDestination> m_destination;
    std::shared_ptr<KWPDFAction> m_action;
    std::vector<Ptr> m_children;
    std::weak_ptr<KWPDFOutline> m_parent;
    std::weak_ptr<KWPDFDocument> m_document;
    bool m_expanded = false;
    bool m_bookmark = false;
    bool m_bookmarksRoot = false;
    KWPDFOutlineDelegate *m_delegate = nullptr;
};
