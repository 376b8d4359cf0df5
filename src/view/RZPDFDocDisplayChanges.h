#pragma once

#include "model/RZPDFDocument.h"

#include <QObject>
#include <QVariantMap>

class RZPDFDocDisplay;

// How the document view follows its document and the preferences: which
// changes lay the view out again, which only redisplay, when the undo
// history is emptied, how the view passes through a save, and the locking
// of image objects by preference. Owned by the view (view.changes()).
// Main thread only.
class RZPDFDocDisplayChanges : public QObject {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayChanges(RZPDFDocDisplay &view);

    // A page or the whole document changed (the pages-changed user info;
    // empty for the whole document).
    void documentChanged(const QVariantMap &userInfo);
    // The page list was replaced; keeps the undo history.
    void documentReordered();
    // Text was typed into a text object ("page" names its page, else all).
    void documentTextChanged(const QVariantMap &userInfo);
    void wasSavedOrReverted();
    void preSaveNotification();
    void postSaveNotification();
    void userDefaultsChanged();

    // Between the pre-save and the post-save announcements (or the end of
    // the event-loop turn, for a save that never wrote).
    bool duringSave() const { return m_duringSave; }

signals:
    // The search results of a page (all pages when null) must be found again.
    void activeResultsNeedRecomputing(const RZPDFPagePtr &page);

private:
    // Whole-document change: the editing page back into range.
    void wholeDocumentChanged();
    void editingPageChanged(const QVariantMap &userInfo, const RZPDFPagePtr &page);
    // Drops from the selection the objects no longer on the page; answers
    // whether any went.
    bool pruneSelection(const RZPDFPagePtr &page);

    RZPDFDocDisplay &m_view;
    bool m_duringSave = false;
    quint64 m_saveGeneration = 0;
};
