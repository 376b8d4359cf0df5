#pragma once

#include "foundation/RZSignedRange.h"
#include "model/RZPDFDocument.h"
#include "platform/NotificationToken.h"
#include "platform/Responder.h"
#include "sidebars/thumbnails/RZPageSelection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class QSlider;
class QTimer;
class RZDocumentOrganizer;
class RZPDFDocDisplay;
class RZPDFRenderSession;
class RZPDFThumbDisplayDragging;
class RZPDFThumbDisplayPages;

// The thumbnails tab's view (tag 113): the pages of the window's document as
// a grid of small pictures laid out by its RZDocumentOrganizer, with a page
// selection the user changes by mouse and keys and that drives the document
// view. It follows the document view's current page (not while several
// pages are selected, nor just after its own click), fits itself to its
// scroll area and zoom, and asks the background renderer for the pictures
// it lacks. Commands it does not answer go on to the document view.
//
// Page operations live in RZPDFThumbDisplayPages, drag and drop and the
// clipboard in RZPDFThumbDisplayDragging. Main thread.
class RZPDFThumbDisplay : public QWidget, public platform::Responder {
    Q_OBJECT
public:
    static constexpr int viewTag = 113;
    static constexpr double minimumZoom = 0.4;
    static constexpr double maximumZoom = 2.0;
    static constexpr double defaultZoom = 1.15;
    // A click here is not echoed back by the document view's page change
    // within this time.
    static constexpr double echoInterval = 0.05;

    explicit RZPDFThumbDisplay(QWidget *parent = nullptr);
    ~RZPDFThumbDisplay() override;

    int tag() const { return viewTag; }
    RZPDFDocument *document() const { return m_document; }
    void setDocument(RZPDFDocument *document);
    // The document view of the same window; found when first needed.
    RZPDFDocDisplay *docDisplay() const;
    void setDocDisplay(RZPDFDocDisplay *view);
    void setScrollArea(QScrollArea *area) { m_scrollArea = area; }
    void setZoomSlider(QSlider *slider);
    RZDocumentOrganizer &documentOrganizer() const { return *m_organizer; }
    RZPDFThumbDisplayPages &pages() const { return *m_pages; }
    RZPDFThumbDisplayDragging &dragging() const { return *m_dragging; }

    // --- Geometry and zoom ------------------------------------------------------------------
    void sizeForDocumentView();
    double currentZoom() const { return m_currentZoom; }
    void setZoom(double zoom);
    // Slider 0 to 100 maps to zoom 0.4 to 2.0.
    void setSliderZoom(int value);
    static double zoomForSliderValue(int value);
    bool isZoomInOK() const { return m_currentZoom <= maximumZoom; }
    bool isZoomOutOK() const { return m_currentZoom > minimumZoom; }
    // The page's rectangle in the view; null when not laid out.
    QRectF rectForPage(qint64 page) const;
    void scrollPageToVisible(qint64 page);

    // --- Selection ---------------------------------------------------------------------------
    const RZPageSelection &pageSelection() const { return m_selection; }
    RZPageSelection &mutablePageSelection() { return m_selection; }
    // Installs a copy, scrolls its first page into sight, redraws.
    void setPageSelection(const RZPageSelection &selection);
    void selectAll();
    void selectPageIndex(qint64 page);
    // Follows a page shown by the document view.
    void setThumbDisplayedViaDraw(qint64 page);
    RZPDFPageList selectedPages() const;
    RZPDFPagePtr lastSelectedPage() const;
    qint64 pageToMove() const;
    bool isPageUpOK() const;
    bool isPageDownOK() const;
    void selectNextPage();
    void selectPreviousPage();
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    bool isResponder() const { return m_isResponder; }
    // Pages are coming in from files: the document view's page changes are
    // not followed meanwhile.
    void setAddingPagesFromFiles(bool on) { m_addingPagesFromFiles = on; }

    // --- Mouse (clicks and drags over the grid) -------------------------------------------------
    // The pages between two hits, start through end: (start, length).
    static RZSignedRange computeRangeForSelectionRange(const RZSignedRange &start, const RZSignedRange &end);
    void dragToPosition(const QPointF &point);
    // Seconds of the last click that changed the selection.
    void touchInteraction();

    // --- Rendering --------------------------------------------------------------------------------
    void computeCachedPages(const RZPDFPageList &pages);
    void scheduleComputeOfCachedPages(const RZPDFPageList &pages);
    void drawPage(qint64 page);
    // The beep of a refused key; tests listen in (empty: the application's).
    void beep() const;
    static void setBeepHandler(std::function<void()> handler);

    // Commands this view does not answer go to the document view.
    bool respondsTo(const QString &selector) const override;
    void perform(const QString &selector, QAction *sender) override;
    void validate(const QString &selector, platform::ActionState &state) override;

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setupAtStart();
    void documentChanged(const QVariantMap &userInfo);
    // Pictures of the changed pages in sight, asked for again once.
    void redrawChangedPages();
    void startingPageInViewChanged(const QVariantMap &userInfo);
    void scrollToSelection();
    void showInDocumentView(qint64 page, bool forceFocus);
    // Whether a press on the page or gap `hit` falls on the selection.
    bool isOnSelection(const RZSignedRange &hit) const;
    // What a plain click on `hit` selects: that page alone or that gap.
    void selectOnly(const RZSignedRange &hit);
    void installMove(qint64 target);
    void autoScroll();
    double secondsSinceInteraction() const;

    QPointer<RZPDFDocument> m_document;
    mutable QPointer<RZPDFDocDisplay> m_docDisplay;
    QScrollArea *m_scrollArea = nullptr; // the controller's, which outlives the view
    QSlider *m_zoomSlider = nullptr;
    std::unique_ptr<RZDocumentOrganizer> m_organizer;
    std::shared_ptr<RZPDFRenderSession> m_session;
    RZPDFThumbDisplayPages *m_pages = nullptr;
    RZPDFThumbDisplayDragging *m_dragging = nullptr;
    RZPageSelection m_selection;
    double m_currentZoom = defaultZoom;
    bool m_isResponder = false;
    bool m_isKeyWindow = false;
    bool m_addingPagesFromFiles = false;
    bool m_removingPages = false;
    qint64 m_startingPageInView = 0;
    qint64 m_firstPageInDrawnView = -1;
    // The mouse selection under way.
    RZSignedRange m_startingSelectLocation{-1, 2};
    RZSignedRange m_previousSelectRange{-1, 2};
    bool m_commandDown = false;
    bool m_shiftDown = false;
    bool m_selecting = false;
    bool m_pendingDrag = false;
    QPoint m_pressPoint;
    QPoint m_lastMousePoint;
    QTimer *m_autoScroll = nullptr;
    // Pages whose objects or content changed since the last turn of the
    // event loop.
    RZPDFPageList m_changedPages;
    QTimer *m_changedPagesTimer = nullptr;
    QElapsedTimer m_sinceInteraction;
    std::vector<platform::NotificationToken> m_observers;
    mutable std::vector<platform::NotificationToken> m_viewObservers;
};
