#pragma once

#include "kwpdf/KWPDFDestination.h"

#include "platform/Responder.h"

#include <QMetaType>
#include <QVariantList>
#include <QtGlobal>

#include <functional>
#include <memory>

class QAction;
class QObject;
class QWidget;
class RZPDFDocDisplay;

// How the document view moves between pages: going to a page, to a link's
// destination, to a thumbnail or to a search hit; page up and down; first
// and last page; back and forward through the pages visited by links;
// keeping the selection in sight; the page-number and right-to-left
// toggles; the bar heights used for fitting; and the key-window change.
// Owned by the view (view.navigation()); answers the navigation commands.
// Main thread only.
class RZPDFDocDisplayNavigation : public platform::Responder {
public:
    explicit RZPDFDocDisplayNavigation(RZPDFDocDisplay &view);

    // --- Going to a page ----------------------------------------------------------------
    // Negative: nothing. Past the end: the last page. Keeps the undo history.
    void gotoPageNo(qint64 pageNo);
    // The same without touching the keyboard focus.
    void gotoPageNoNoFocus(qint64 pageNo);
    // A step the history remembers: the current page goes on the back list
    // and the forward list is emptied. An index outside the document does
    // nothing.
    void linkForwardToPageFocus(qint64 pageNo, bool focus);
    void linkForwardToPage(qint64 pageNo) { linkForwardToPageFocus(pageNo, true); }
    // A page of this document or the page of a file destination, with a
    // history entry; a destination that names a top shows it at the top.
    void gotoDestination(const std::shared_ptr<KWPDFDestination> &destination, bool withFocus);
    // Scrolls so that `y` (page points above the editing page's bottom
    // edge) is at the top of the visible area.
    void scrollCurrentPageToStartAtY(double y);
    // From the thumbnails: choosing the editing page again in paged mode
    // does nothing unless forced.
    void setPageFromThumb(qint64 pageNo, bool forceFocus);
    // From the thumbnails without ending editing; a negative -n stands for
    // page n and does nothing when n is the editing page.
    void setPageFromThumbNoResign(qint64 pageNo);
    // A search hit: shows the page with `length` characters from `first`
    // selected, without a history entry.
    void gotoPageIndex(qint64 pageNo, int first, int length);
    void moveToBeginningOfDocument();
    void moveToEndOfDocument();
    // Asks for a page number in a sheet and goes there with a history entry.
    void goToPage();

    // --- Paging ---------------------------------------------------------------------------
    // From a toolbar the page changes at once; otherwise a page taller
    // than the window is scrolled through first.
    void pageUp(QAction *sender);
    void pageDown(QAction *sender);
    void pageUpToolbar(bool toolbar);
    void pageDownToolbar(bool toolbar);
    bool isPageUpOK() const;
    bool isPageDownOK() const;

    // --- History ------------------------------------------------------------------------------
    void navigateBack(QAction *sender);
    void navigateForward(QAction *sender);
    bool canNavigateBack() const;
    bool canNavigateForward() const;

    // --- Selection in view ---------------------------------------------------------------------
    void centerSelectionInVisibleArea();

    // --- Display toggles (stored in the user defaults) -----------------------------------------
    void viewPageNumbers();
    // Empties the undo history: the pairs are laid out anew.
    void pagesRightToLeft();


    // --- Key window ----------------------------------------------------------------------------------
    void keyWindowChanged();
    bool isKeyWindow() const { return m_isKeyWindow; }

    // The outline sidebar should mark the entries of the current page.
    bool needToUpdateHighlightedOutlines() const { return m_needToUpdateHighlightedOutlines; }
    void setNeedToUpdateHighlightedOutlines(bool on) { m_needToUpdateHighlightedOutlines = on; }

    // What a refused step sounds like; tests listen in. Empty: the
    // application's beep.
    static void setBeepHandler(std::function<void()> handler);

    // Pages visited through links (RZPDFPagePtr values), newest last.
    QVariantList &linkBackStack() { return m_linkBackStack; }
    QVariantList &linkForwardStack() { return m_linkForwardStack; }
    const QVariantList &linkBackStack() const { return m_linkBackStack; }
    const QVariantList &linkForwardStack() const { return m_linkForwardStack; }

private:
    void beep() const;
    // Scrolls the visible area by one screenful, up (toward the start of
    // the document) or down.
    void scrollByPage(bool up);
    // Paging up or down: a screenful while the view scrolls continuously or
    // a key finds the page not yet scrolled through, else the next page
    // (pair of pages when facing).
    void pageBy(bool up, bool toolbar);
    // The vertical scroller's position from 0 (top) to 1 (bottom); none
    // when the scroll view shows no vertical scroller.
    bool verticalScrollerValue(double *value) const;
    // The view takes the keyboard focus unless a list of the window (a
    // sidebar) holds it.
    void focusViewUnlessListHasFocus();
    // Goes back (or forward) through one history list into the other.
    void stepThroughHistory(bool back);

    RZPDFDocDisplay &m_view;
    bool m_isKeyWindow = false;
    bool m_needToUpdateHighlightedOutlines = false;
    QVariantList m_linkBackStack;
    QVariantList m_linkForwardStack;
};
