#pragma once

#include "model/edits/RZPDFOutlineEdit.h"
#include "platform/NotificationCenter.h"
#include "platform/Responder.h"
#include "widgets/RZViewController.h"

#include <QPointer>

#include <memory>
#include <vector>

class KWPDFOutline;
class KWPDFPage;
class QItemSelection;
class QTimer;
class QToolButton;
class RZBookmarksOutlineModel;
class RZBookmarksOutlineView;
class RZPDFDocDisplay;
class RZPDFDocument;

// The sidebar's outline tab: the document's table of contents as an
// editable tree over the engine outline, with the page bookmarks as one
// top-level branch. Selecting an entry shows its destination; entries are
// added from the current page, removed, demoted, promoted, dragged and
// renamed, each change one undo step. The rows of the sections on screen
// carry a mark. Main thread only.
class RZBookmarksViewController : public RZViewController, public platform::Responder {
    Q_OBJECT
public:
    using OutlinePtr = std::shared_ptr<KWPDFOutline>;
    using Entries = std::vector<OutlinePtr>;
    using Place = RZPDFOutlineEdit::Place;

    explicit RZBookmarksViewController(QWidget *parent = nullptr);
    ~RZBookmarksViewController() override;

    void setRepresentedObject(platform::Document *document) override;
    RZPDFDocument *document() const;
    RZPDFDocDisplay *docDisplay() const;
    RZBookmarksOutlineView *outlineView() const { return m_outline; }
    RZBookmarksOutlineModel *outlineModel() const { return m_model; }
    QToolButton *actionButton() const { return m_actionButton; }

    // Selected entries in row order; the most recently selected one.
    Entries selectedBookmarkEntries() const;
    OutlinePtr selectedBookmarkEntry() const;
    OutlinePtr bookmarksRoot() const;
    // Selects the entries (an edit does so without moving the document view).
    void selectEntries(const Entries &entries);

    // Reads the engine outline again and opens the rows its entries mark open.
    void updateBookmarks();

    // --- commands (also reached through the window's controller) ---
    void addBookmarkEntry(QAction *sender);
    void addBookmark(QAction *sender);
    void removeBookmarkEntry(QAction *sender);
    void demoteBookmarkEntry(QAction *sender);
    void promoteBookmarkEntry(QAction *sender);
    void copy(QAction *sender);

    // --- edits (the document's outline edits, RZPDFOutlineEdit) ---
    // Moves entries to places; the action name names the step.
    void placeEntries(const std::vector<Place> &places, const QString &actionName);
    void moveBookmarkEntries(const Entries &entries, const OutlinePtr &parent, int index);
    void renameEntry(const OutlinePtr &entry, const QString &title);
    // A bookmark for the engine page, titled "Page N" when `title` is null;
    // a page that has one gets it selected instead.
    void addBookmarkToPage(const std::shared_ptr<KWPDFPage> &page, const QString &title);

    // Drop rules of the list (parent row, or none for the top level; child
    // index, -1 for onto the row).
    bool validateDrop(const QModelIndex &parent, int row) const;
    bool acceptDrop(const QModelIndex &parent, int row);

    // --- the mark of the sections on screen ---
    void cacheDestinations();
    void performCacheDestinations();
    void updateHighlightedOutlines();
    std::vector<const KWPDFOutline *> outlineItemsCurrentlyOnScreen() const;
    const std::vector<OutlinePtr> &sortedOutlines() const { return m_sortedOutlines; }

protected:
    void viewWillAppear() override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addCommandTable();
    void validateCommand(platform::ActionState &state);
    bool permitted(QAction *sender, void (RZBookmarksViewController::*command)(QAction *));
    void selectionChanged();
    void restoreExpansion(const QModelIndex &parent, int depth = 0);
    void rowsInserted(const QModelIndex &parent, int first, int last);
    void editTitle(const OutlinePtr &entry);
    // Selects what an outline edit (or its undo) announced.
    void followEdit(const QVariantMap &info);
    bool isUndoingOrRedoing() const;
    void observeView();

    RZBookmarksOutlineView *m_outline = nullptr;
    RZBookmarksOutlineModel *m_model = nullptr;
    QToolButton *m_actionButton = nullptr;
    QTimer *m_cacheTimer = nullptr;
    bool m_outOfDate = true;
    bool m_viewIsVisible = false;
    bool m_skipNavigation = false;
    Entries m_dragItems;
    std::vector<OutlinePtr> m_sortedOutlines;
    QPointer<RZPDFDocDisplay> m_observedView;
    platform::NotificationToken m_scrollObserver;
    platform::NotificationToken m_pageObserver;
    platform::NotificationToken m_preSaveObserver;
    platform::NotificationToken m_postSaveObserver;
    platform::NotificationToken m_editObserver;
    int m_preSaveScroll = 0;
};
