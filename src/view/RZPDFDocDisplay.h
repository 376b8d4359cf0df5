#pragma once

#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFTextEditingHost.h"
#include "platform/CompanionTable.h"
#include "platform/NotificationToken.h"
#include "platform/Responder.h"
#include "render/RZPDFPageDrawing.h"
#include "view/RZPDFPageLayout.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QTimer;
class RZCenteringClipView;
class RZPDFDocDisplayChanges;
class RZPDFDocDisplayDrawing;
class RZPDFDocDisplayGuides;
class RZPDFDocDisplayInputHandler;
class RZPDFDocDisplayMouse;
class RZPDFDocDisplayNavigation;
class RZPDFDocDisplayOpening;
class RZPDFDocDisplayPermissions;
class RZPDFDocDisplayEditor;
class RZPDFDocDisplayPalette;
class RZPDFDocDisplaySaving;
class RZPDFDocDisplaySelection;
class RZPDFDocDisplaySelectionFeedback;
class RZPDFDocDisplayViewingSettings;
class RZPDFDocDisplayZooming;
class RZPDFDocScrollingView;
class RZPDFExtVarsDocDisplay;
class RZPDFRenderSession;
class RZPDFViewGeometry;
class RZTextEditor;
class RZTextView;

// Notifications the view posts, with the view as object.
extern const QString RZPDFDocDisplaySelectionChangedNotification;     // "RZPDFDocSelectionChanged"
extern const QString RZPDFDocDisplayToolChangedNotification;          // "RZPDFDocToolChanged"
// User info "scaleFactorInView": the zoom of the current view state (a
// float, without the viewing scale).
extern const QString RZPDFDocDisplayScaleFactorInViewChanged;
// User info "startingPageInView": a page index (qlonglong).
extern const QString RZPDFDocDisplayStartingPageInViewChanged;
extern const QString RZPDFDocDisplayMultiplePagesChangedNotification;
// Once, from the paint pass that first drew the pages in sight sharp.
extern const QString RZPDFDocDisplayFirstPagesDrawnNotification;      // "RZPDFDocDisplayFirstPagesDrawn"
extern const QString RZPDFDocDisplayScaleFactorInViewKey;             // "scaleFactorInView"
extern const QString RZPDFDocDisplayStartingPageInViewKey;            // "startingPageInView"
// Posted by the document window as it closes, with its document view as
// object and the window (a QWidget *) under "window".
extern const QString RZPDFDocDisplayDocumentClosed;                   // "RZPDFDocDisplayDocumentClosed"
extern const QString RZPDFDocDisplayWindowKey;                        // "window"

// User defaults of the view, registered by registerDefaults().
extern const QString RZSnapToGuides;                     // "Snap to Guides", YES
extern const QString RZHighlightFormFieldsDefaultsKey;   // "HighlightFormFields", NO
extern const QString RZHighlightLinksDefaultsKey;        // "HighlightLinks", NO

// The view that shows one document in its window (view tag 110): it lays
// the pages out single or facing, paged or continuous, zooms and draws
// them. It lives inside an RZPDFDocScrollingView, which makes it; its
// geometry is described in RZPDFViewGeometry (view coordinates are page
// points with y up).
//
// This class holds the state the view's subsystems share and the layout,
// zoom, drawing and lookups; other subsystems add their operations through
// companion classes. Main thread only, except the last-interaction time.
//
// Its members are defined in RZPDFDocDisplay.cpp and, by concern, in
// RZPDFDocDisplay+Layout.cpp and +Lookups.cpp
// (the sections below name theirs).
class RZPDFDocDisplay : public QWidget, public platform::Responder, public RZPDFTextEditingHost {
    Q_OBJECT
public:
    static constexpr int viewTag = 110;
    static constexpr float minimumZoom = 0.15f;
    static constexpr float maximumZoom = 16.0f;
    static constexpr float zoomStep = 1.1f;

    // Sets the view up for `document` (the scroll view makes it with the
    // visible area as frame and its viewport as parent).
    RZPDFDocDisplay(const QRectF &frame, RZPDFDocument *document, QWidget *parent = nullptr);
    ~RZPDFDocDisplay() override;

    // --- Class level ----------------------------------------------------------------
    static void registerDefaults();
    // Where a companion that answers commands stands in the view's chain:
    // the editing tools' first ones answer before the view's own zoom, page
    // and tool commands, others after the tools or after text selection;
    // the panels' last.
    enum class CompanionPlace { AheadOfView, View, AfterTools, TextSelection, AfterTextSelect, Panels };
    // Companions from the floors above, made with every view made
    // afterwards, after the view's own, in the order of their places (and of
    // their makers within one place); a maker returns a new T whose parent
    // is the view.
    template <class T>
    static void addCompanionMaker(CompanionPlace place, std::function<T *(RZPDFDocDisplay &)> make)
    {
        addMaker(place, [make = std::move(make)](RZPDFDocDisplay &view) { view.m_companions.add<T>(make(view)); });
    }
    template <class T>
    static void addCompanionMaker(CompanionPlace place)
    {
        addCompanionMaker<T>(place, [](RZPDFDocDisplay &view) { return new T(view); });
    }
    // Every companion of the view, made with it and reached by class
    // (`X::of(view)` asks here).
    platform::CompanionTable &companions() { return m_companions; }
    const platform::CompanionTable &companions() const { return m_companions; }
    // Seconds since the epoch of the last drawing or mouse work in any
    // document view; any thread.
    static double lastInteractionTime();
    static void setLastInteractionTime(double time);
    static void touchLastInteractionTime();

    int tag() const { return viewTag; }
    // The command's companion answers first; the menu rules then decide.
    void validate(const QString &selector, platform::ActionState &state) override;
    RZPDFDocument *document() const { return m_document; }
    int editMode() const;
    RZPDFDocScrollingView *enclosingScrollView() const;
    RZCenteringClipView *clipView() const;
    RZPDFExtVarsDocDisplay *extVars() const;
    // The renderer's side of the view, made with it and kept for its life:
    // the rendering sequence, the zoomed sections, and the one way rendered
    // pictures come back (the view repaints the page it names). It stands
    // for the view while a window shows it.
    RZPDFRenderSession *renderSession() const;
    // Placed in a window that has been shown (the first placement sets the
    // view up with its window).
    bool isInWindow() const { return m_setup; }

    // --- Companions ----------------------------------------------------------------
    // The first layout and the checks of an opened document; the zoom
    // after the user resizes the window.
    RZPDFDocDisplayOpening &opening() const;
    // Following the document's and the preferences' changes.
    RZPDFDocDisplayChanges &changes() const;
    // Moving between pages and through the link history.
    RZPDFDocDisplayNavigation &navigation() const;
    // The zoom of each view state, the viewing scale, and the zoom and
    // page-view commands.
    RZPDFDocDisplayZooming &zooming() const;
    // The per-document viewing settings loaded and saved.
    RZPDFDocDisplayViewingSettings &viewingSettings() const;
    // The permission-denied dialog every refused command calls.
    RZPDFDocDisplayPermissions &permissions() const;
    // The editing tools, installed from above (a reading-only stand-in
    // without them).
    RZPDFDocDisplayEditor &editor() const;
    // The selected objects, the text selection rectangle and the selection
    // rectangle; hit tests and click selection.
    RZPDFDocDisplaySelection &selection() const;
    // What the selections look like on the page.
    RZPDFDocDisplaySelectionFeedback &selectionFeedback() const;
    // The current tool and the tool commands.
    RZPDFDocDisplayPalette &toolPalette() const;
    // The alignment guides of a drag.
    RZPDFDocDisplayGuides &guides() const;
    // Mouse gestures.
    RZPDFDocDisplayMouse &mouse() const;
    // The current tool's handler, which the view asks what the tool
    // selects, its cursor, what it grabs and whether it is still making an
    // object (mouse().tool()).
    RZPDFDocDisplayInputHandler &tool() const;
    // Save and Save As, sharing the file, reading text aloud.
    RZPDFDocDisplaySaving &saving() const;

    // --- Fields -------------------------------------------------------------------------
    qint64 startingPageInView() const { return m_startingPageInView; }
    // Stores the editing page (negative as 0) and announces it; lays nothing out.
    void setStartingPageInView(qint64 pageNo);
    qint64 pageClosestToCenter() const { return m_pageClosestToCenter; }
    // Announces a new page nearest the centre (not while printing).
    void setPageClosestToCenter(qint64 pageNo);
    qint64 lastStartingPageInView() const { return m_lastStartingPageInView; }
    void setFacingPageOne(bool on) { m_layout.facingPageOne = on; }
    void setPagesRightToLeft(bool on) { m_layout.pagesRightToLeft = on; }
    bool inPrinting() const { return m_inPrinting; }
    void setInPrinting(bool on) { m_inPrinting = on; }
    bool seenFacingPageView() const { return m_seenFacingPageView; }

    // --- Frame and bounds -----------------------------------------------------------------
    // Bounds: the framing rectangle in page points. Frame: its size times
    // the scale; the scroll view shows that much.
    QRectF bounds() const { return m_bounds; }
    QSizeF frameSize() const { return m_frameSize; }
    // Frame pixels per bounds point.
    double frameScale() const { return m_frameScale; }
    RZPDFViewGeometry geometry() const;
    // The visible part of the bounds.
    QRectF visibleRect() const;
    // Scrolls as little as possible to show a rectangle of the view.
    void scrollRectToVisible(const QRectF &rect);

    // --- Page layout (RZPDFDocDisplay+Layout.cpp) ----------------------------------------
    const RZPDFPageLayout &layout() const { return m_layout; }
    QRectF computeFramingBoundsRect();
    void setFramingParameters();
    QRectF viewRectForPageNo(qint64 pageNo) const override;
    // Opens the 150-point comment margins on both sides, once.
    void needsCommentSpace();
    void placePDFPageView();
    void placePDFPageViewNoFocus();
    void setFramingForNewSinglePage();
    // The Continuous Scrolling command: flips the layout and the preference.
    void continuousScrolling(QAction *sender);
    // The editing page, corrected into range first; empty without pages.
    RZPDFPageList editingPages();
    RZPDFPagePtr editingPage();
    RZPDFPageList visiblePages() const;
    // Whether `page` is one of the visible pages: a change of what it shows
    // needs the view repainted, a change of a page out of sight does not.
    bool isPageInSight(const RZPDFPagePtr &page) const;
    RZPDFPageList reallyVisiblePages() const;
    RZPDFPageList pagesInRect(const QRectF &rect) const;
    void prepareForDrawing();
    void prepareForDrawing(const RZPDFPagePtr &page);
    void prepareForDrawingPages(const RZPDFPageList &pages);
    const RZPDFPageList &preparedPages() const { return m_preparedPages; }
    // Ends in-place editing on the shown pages; they are prepared again
    // when next shown.
    void resignViews();
    // Makes a page object's text view a subview edited in place: its frame
    // and rotation are in view coordinates (page points, y up), and it
    // follows the zoom and the scrolling.
    RZTextEditor *makeTextEditor(QTextDocument *text) override;
    void addTextSubview(RZTextEditor *editor) override;
    // The rest of what a text box edited in place asks of the view.
    void setFocusImprint(RZPDFImprint *imprint) override;
    void redisplayViewRect(const QRectF &rect) override;
    void focusDocumentView() override;
    // Places the text subviews again after a zoom, scroll or resize.
    void placeTextSubviews();
    bool isScrollable() const;
    // Scrolls so that the point (view coordinates) is the visible origin.
    void scrollToPoint(const QPointF &point);

    // --- Lookups (RZPDFDocDisplay+Lookups.cpp) ------------------------------------------------
    qint64 pageNoCurrentlyClosestToCenter() const;
    // The page a point of the view (view coordinates) belongs to.
    qint64 selectedPageAtPoint(const QPointF &viewPoint) const;
    bool isThumbsViewEarlierInResponderChain() const;
    // The pages a page command applies to: the editing page alone, or none.
    RZPDFPageList combinedSelectedPages();
    // A rectangle of a page in another widget's coordinates.
    QRectF convertRectOnPageNoToView(const QRectF &rect, qint64 pageNo, const QWidget *view) const;
    // A point of another widget (of the window when none) in the editing
    // page's coordinates.
    QPointF pageConvertPointFromView(const QPointF &point, const QWidget *view) const;

    // --- Drawing --------------------------------------------------------------------------------
    // The paint pass, what it draws besides the pages, the page drawer and
    // the pacing of the sharp render.
    RZPDFDocDisplayDrawing &drawing() const;
    void showUnsupportedFeatureAlert();

    // --- Changes -------------------------------------------------------------------------------------
    // The common end of a change of editing page or layout.
    void newPageDisplayedLeaveUndo(bool leaveUndo, bool focus);
    // The same keeping the undo history, without focus.
    void newPageDisplayedLeaveUndo() { newPageDisplayedLeaveUndo(true, false); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Companions share the view's state as parts of one object.
    friend class RZPDFDocDisplayChanges;
    friend class RZPDFDocDisplayNavigation;
    friend class RZPDFDocDisplayOpening;
    friend class RZPDFDocDisplayViewingSettings;
    friend class RZPDFDocDisplayZooming;

    void viewDidMoveToWindow();
    void observeDocument();
    void didScroll();
    // The render session has something new to show of a page.
    void renderedPageChanged(qint64 pageNo, const QRectF &viewRect);
    // The start page, zoom and window place stored for the document.
    void applyDocSpecificSettings(qint64 *startPage, float *startZoom);
    void clampStartingPage();
    void setFrameSizeKeepingBounds(const QSizeF &size);
    static void addMaker(CompanionPlace place, std::function<void(RZPDFDocDisplay &)> make);
    // Makes the view's own companions, then the installed makers', and
    // joins those that answer commands to the chain by place.
    void makeCompanions();

    QPointer<RZPDFDocument> m_document;
    // The render session and what it asks of the view.
    struct Rendering;
    std::unique_ptr<Rendering> m_rendering;
    platform::CompanionTable m_companions;
    RZPDFPageLayout m_layout;

    QRectF m_bounds;
    QSizeF m_frameSize;
    double m_frameScale = 1.0;

    qint64 m_startingPageInView = 0;
    qint64 m_pageClosestToCenter = 0;
    qint64 m_lastStartingPageInView = 0;
    bool m_inPrinting = false;
    bool m_seenFacingPageView = false;
    bool m_setup = false;
    RZPDFPageList m_preparedPages;

    QPointer<QWidget> m_watchedWindow;
    std::vector<platform::NotificationToken> m_observers;
    platform::NotificationToken m_scrollObserver;
};
