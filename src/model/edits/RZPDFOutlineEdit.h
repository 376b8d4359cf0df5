#pragma once

#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class KWPDFOutline;
class KWPDFPage;
class RZPDFDocument;

Q_DECLARE_METATYPE(std::shared_ptr<KWPDFOutline>)

// After an edit of the outline or the page bookmarks (its undo and redo),
// with the document as sender: user info "outlineEntries" (QVariantList of
// std::shared_ptr<KWPDFOutline>) the entries to select, and "restored"
// (RZPDFEditRestoredKey, bool) true when they came back by undo or redo
// (lists open them whole).
inline const QString RZPDFEditOutlineChangedNotification = QStringLiteral("editOutlineChanged");
inline const QString RZPDFEditOutlineEntriesKey = QStringLiteral("outlineEntries");

// The edits of the document's outline (table of contents) and its page
// bookmarks: entries put in, taken out, moved and renamed, each registering
// its inverse on the document's undo manager. Each announces the entries to
// select (RZPDFEditOutlineChangedNotification). Main thread only.
class RZPDFOutlineEdit {
public:
    using OutlinePtr = std::shared_ptr<KWPDFOutline>;
    using Entries = std::vector<OutlinePtr>;
    // Where an entry goes: a parent and an index among its children.
    struct Place {
        OutlinePtr entry;
        OutlinePtr parent;
        int index = 0;
    };

    explicit RZPDFOutlineEdit(RZPDFDocument &document) : m_document(document) {}

    // Puts entries in under `parent` (the outline's root when null) at
    // `positions`; a parent outside the document's outline takes nothing.
    void insertEntries(const Entries &entries, const OutlinePtr &parent, const std::vector<int> &positions);
    // A new top-level entry goes by page order: after the entries of
    // `pageNo` and earlier pages.
    void insertNewEntry(const OutlinePtr &entry, int pageNo);
    void removeEntries(const Entries &entries);
    // Moves entries to places; `actionName` names the undo step.
    void placeEntries(const std::vector<Place> &places, const QString &actionName);
    void renameEntry(const OutlinePtr &entry, const QString &title);
    // A bookmark for the engine page, by page order among the bookmarks,
    // titled "Page N" when `title` is null; null when the page already has
    // one or is not the document's.
    OutlinePtr addBookmark(const std::shared_ptr<KWPDFPage> &page, const QString &title);
    // The bookmark of a page, if it has one.
    OutlinePtr bookmarkOf(const std::shared_ptr<KWPDFPage> &page) const;
    void removeBookmark(const OutlinePtr &bookmark);
    // Several bookmarks out in one step: one Undo brings them all back.
    void removeBookmarks(const Entries &bookmarks);

private:
    OutlinePtr root() const;
    // Puts a bookmark in at `at` among the bookmarks (their branch made when
    // there is none).
    void placeBookmark(const OutlinePtr &bookmark, int at);
    bool inOutline(const OutlinePtr &entry) const;
    void registerInverse(std::function<void(RZPDFOutlineEdit &)> inverse, const QString &actionName);
    void announce(const Entries &select, bool restored);

    RZPDFDocument &m_document;
};
