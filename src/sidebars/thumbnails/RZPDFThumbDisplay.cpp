/*
 * Shows a document's pages as a column or grid of thumbnails and turns clicks, drags, keys and
 * commands into a page selection. RZDocumentOrganizer holds the layout and does the painting and
 * hit testing, RZPageSelection holds the selected pages or the gap between two pages, and two
 * companions take over page operations and drag and drop. Painting collects thumbnails that are
 * not ready and hands them to the background renderer; the render session's pageChanged signal
 * then repaints the page concerned. The main document view is looked up on demand, and its page
 * changes select a thumbnail here unless the user has just acted in this widget. Any change of
 * zoom, size or page list has to pass through sizeForDocumentView, since the page rectangles come
 * from that layout.
 */
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"

#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "render/RZPDFRenderSession.h"
#include "sidebars/thumbnails/RZDocumentOrganizer.h"
#include "sidebars/thumbnails/RZPDFThumbDisplayDragging.h"
#include "sidebars/thumbnails/RZPDFThumbDisplayPages.h"
#include "textview/RZTextView.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPrinting.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The handler is a function-local static, so it is built on first use and shared by all thumbnail
// displays in the process.
std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

// The organizer is created with a null document so that m_organizer is never null. Layout, zoom
// and hit-test calls therefore need no check before setDocument has run.
RZPDFThumbDisplay::RZPDFThumbDisplay(QWidget *parent)
    : QWidget(parent), m_organizer(std::make_unique<RZDocumentOrganizer>(nullptr)),
      m_autoScroll(new QTimer(this)), m_changedPagesTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("thumbDisplay"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Started here so that the elapsed time can be read from the beginning. It also means that
    // view reports arriving within echoInterval of construction are ignored.
    m_sinceInteraction.start();
    m_autoScroll->setInterval(100);
    connect(m_autoScroll, &QTimer::timeout, this, &RZPDFThumbDisplay::autoScroll);
    // Single shot with interval 0: it fires once when control returns to the event loop, so a
    // burst of page changes made in one go ends in one call of redrawChangedPages.
    m_changedPagesTimer->setSingleShot(true);
    m_changedPagesTimer->setInterval(0);
    connect(m_changedPagesTimer, &QTimer::timeout, this, &RZPDFThumbDisplay::redrawChangedPages);
    m_pages = new RZPDFThumbDisplayPages(*this);
    m_dragging = new RZPDFThumbDisplayDragging(*this);
    addCompanion(m_pages);
    addCompanion(m_dragging);
    // Each entry pairs an action with an optional check that sets its enabled state; the move
    // commands have none and beep when they cannot move. Zoom steps multiply or divide by 1.1, so
    // zooming in from 1.0 gives 1.1 and zooming out again returns to 1.0, within the minimum and
    // maximum.
    addCommands({
        {QStringLiteral("selectAll:"),
         {[this](QAction *) { selectAll(); },
          [this](platform::ActionState &s) { s.enabled = m_document && m_document->pageCount() > 0; }}},
        {QStringLiteral("moveLeft:"), {[this](QAction *) { moveLeft(); }, {}}},
        {QStringLiteral("moveRight:"), {[this](QAction *) { moveRight(); }, {}}},
        {QStringLiteral("moveUp:"), {[this](QAction *) { moveUp(); }, {}}},
        {QStringLiteral("moveDown:"), {[this](QAction *) { moveDown(); }, {}}},
        {QStringLiteral("zoomIn:"),
         {[this](QAction *) { setZoom(std::min(maximumZoom, m_currentZoom * 1.1)); },
          [this](platform::ActionState &s) { s.enabled = isZoomInOK() && m_currentZoom < maximumZoom; }}},
        {QStringLiteral("zoomOut:"),
         {[this](QAction *) { setZoom(std::max(minimumZoom, m_currentZoom / 1.1)); },
          [this](platform::ActionState &s) { s.enabled = isZoomOutOK(); }}},
    });
}

RZPDFThumbDisplay::~RZPDFThumbDisplay()
{
    // The session was given a pointer to this widget, so it is detached before anything else is
    // taken down. The thumbnail requests still queued for the document's pages are then cancelled.
    if (m_session)
        m_session->detach();
    if (m_document)
        RZPDFBackgroundPageRenderer::shared().cancelThumbnailGeneration(m_document->pages());
    delete m_dragging;
    delete m_pages;
}

// Passing an empty function brings back the standard application beep, because beep() tests the
// handler before calling it.
void RZPDFThumbDisplay::setBeepHandler(std::function<void()> handler)
{
    beepHandler() = std::move(handler);
}

void RZPDFThumbDisplay::beep() const
{
    if (beepHandler())
        beepHandler()();
    else
        QApplication::beep();
}

// --- Set-up ---------------------------------------------------------------------------------------

void RZPDFThumbDisplay::setDocument(RZPDFDocument *document)
{
    // Setting the same document again does nothing, so the selection, the layout and the session
    // survive.
    if (document == m_document)
        return;
    // The requests are cancelled while m_document still points to the old document, whose page
    // list is needed for it. m_removingPages keeps a resize of the scroll area from starting a
    // second cancel and a new layout in the meantime.
    if (m_document && !m_removingPages) {
        m_removingPages = true;
        RZPDFBackgroundPageRenderer::shared().cancelThumbnailGeneration(m_document->pages());
        m_removingPages = false;
    }
    m_document = document;
    m_organizer = std::make_unique<RZDocumentOrganizer>(document);
    // A new organizer knows nothing of the current zoom, so it is passed on before any layout is
    // made.
    m_organizer->setZoom(m_currentZoom);
    // The old session is detached before its pointer is replaced; afterwards there would be no way
    // to reach it from here.
    if (m_session)
        m_session->detach();
    m_session = std::make_shared<RZPDFRenderSession>(this, document);
    connect(m_session.get(), &RZPDFRenderSession::pageChanged, this, [this](qint64 pageNo, const QRectF &) {
        drawPage(pageNo);
    });
    // The view belonged to the previous document. Clearing it makes docDisplay() search again for
    // one that shows the new document.
    m_docDisplay = nullptr;
    m_viewObservers.clear();
    setupAtStart();
}

// Resets everything tied to one document, then subscribes to the new one. With a null document it
// stops after the reset, leaving no observers and an empty selection.
void RZPDFThumbDisplay::setupAtStart()
{
    m_observers.clear();
    m_selection = RZPageSelection();
    m_startingPageInView = 0;
    if (!m_document)
        return;
    // The limit is kept at 1 or more, even for a document without pages; documentChanged and
    // setPageSelection apply the same rule.
    m_selection.setPageCountLimit(std::max(m_document->pageCount(), 1));
    auto &center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(RZPDFPagesChangedNotification, m_document,
                                             [this](const platform::Notification &n) { documentChanged(n.userInfo); }));
    m_observers.push_back(center.addObserver(RZPDFPagesSavedOrRevertedNotification, m_document,
                                             [this](const platform::Notification &) { documentChanged({}); }));
    // Page edits, theirs and their undo's, choose the pages selected here.
    m_observers.push_back(center.addObserver(RZPDFEditPageListChangedNotification, m_document,
                                             [this](const platform::Notification &n) {
                                                 std::vector<int> indexes;
                                                 for (const QVariant &i : n.userInfo.value(RZPDFEditPageIndexesKey).toList())
                                                     indexes.push_back(i.toInt());
                                                 // Restarting the clock makes
                                                 // startingPageInViewChanged ignore what the view
                                                 // reports right after the edit, which could
                                                 // otherwise replace a single selected page with the
                                                 // page the view happens to show.
                                                 touchInteraction();
                                                 setPageSelection(RZPageSelection::withIndexes(indexes));
                                                 sizeForDocumentView();
                                             }));
    m_observers.push_back(center.addObserver(RZPDFEditPagesRotatedNotification, m_document,
                                             [this](const platform::Notification &) { sizeForDocumentView(); }));
    // Setting the zoom to its present value is not idle: it makes the first layout, scrolls and
    // brings the slider into line.
    setZoom(m_currentZoom);
}

// Finds the view lazily: the first document view in the same window that shows m_document is kept
// and wired up through setDocDisplay. The const_cast is there because this cache is filled from a
// const method. The result is null when no such view exists, so callers test it.
RZPDFDocDisplay *RZPDFThumbDisplay::docDisplay() const
{
    if (!m_docDisplay && m_document && window()) {
        for (RZPDFDocDisplay *view : window()->findChildren<RZPDFDocDisplay *>())
            if (view->document() == m_document) {
                const_cast<RZPDFThumbDisplay *>(this)->setDocDisplay(view);
                break;
            }
    }
    return m_docDisplay;
}

void RZPDFThumbDisplay::setDocDisplay(RZPDFDocDisplay *view)
{
    m_docDisplay = view;
    m_viewObservers.clear();
    if (!view)
        return;
    // Print started from here prints the pages chosen here.
    RZPDFDocDisplayPrinting::of(*view).setSelectedPagesProvider(
        [thumbs = QPointer<RZPDFThumbDisplay>(this)] { return thumbs ? thumbs->selectedPages() : RZPDFPageList(); });
    auto &center = platform::NotificationCenter::defaultCenter();
    m_viewObservers.push_back(center.addObserver(RZPDFDocDisplayStartingPageInViewChanged, view,
                                                 [this](const platform::Notification &n) {
                                                     startingPageInViewChanged(n.userInfo);
                                                 }));
    m_viewObservers.push_back(center.addObserver(RZPDFDocDisplayMultiplePagesChangedNotification, view,
                                                 [this](const platform::Notification &) { update(); }));
    m_viewObservers.push_back(center.addObserver(RZPDFDocDisplayDocumentClosed, view,
                                                 [this](const platform::Notification &) {
                                                     m_observers.clear();
                                                     m_viewObservers.clear();
                                                 }));
}

void RZPDFThumbDisplay::setZoomSlider(QSlider *slider)
{
    m_zoomSlider = slider;
    if (!slider)
        return;
    // The slider runs from 0 to 100 over a zoom span of 1.6 above minimumZoom, so 50 stands for
    // minimumZoom + 0.8. The value is set before the signal is connected, so this first setting
    // does not come back as a zoom request.
    slider->setRange(0, 100);
    slider->setValue(int(std::lround((m_currentZoom - minimumZoom) / 1.6 * 100)));
    connect(slider, &QSlider::valueChanged, this, [this](int value) {
        // A value that already stands for the current zoom is ignored. If the zoom lies at 40.3 on
        // the slider's scale, the slider shows 40, and a report of 40 does not round the zoom
        // down.
        if (int(std::lround((m_currentZoom - minimumZoom) / 1.6 * 100)) != value)
            setSliderZoom(value);
    });
}

// --- Geometry and zoom -----------------------------------------------------------------------------

void RZPDFThumbDisplay::sizeForDocumentView()
{
    m_organizer->setZoom(m_currentZoom);
    // Measured from the scroll area less its frame on both sides, not from the viewport, so the
    // result does not depend on whether the scroll bar is showing at the moment.
    QSize content = m_scrollArea ? m_scrollArea->size() - QSize(2 * m_scrollArea->frameWidth(), 2 * m_scrollArea->frameWidth())
                                 : size();
    QRectF formatted = m_organizer->formatRect(QRectF(0, 0, content.width(), content.height()));
    // A layout taller than the space needs the vertical scroll bar, which takes width, so the
    // pages are laid out again. With 200 by 600 available, a 900 high layout and a bar 15 wide,
    // the second pass gets 185.
    if (m_scrollArea && formatted.height() > content.height()) {
        content.rwidth() -= m_scrollArea->verticalScrollBar()->sizeHint().width();
        formatted = m_organizer->reformatRect(QRectF(0, 0, content.width(), content.height()));
    }
    // The height is never less than the space available, so a short document still fills the
    // visible area and the empty part below the pages takes mouse events and drops.
    QSizeF wanted(formatted.width(), std::max<double>(formatted.height(), content.height()));
    // Without pages there is no layout to go by. One page of the default size at the current scale
    // and zoom is used instead, widened to the space available; paintEvent draws its dashed frame
    // around that area.
    if (!m_document || m_document->pageCount() == 0) {
        const QSizeF empty = RZPDFDocument::defaultPageSizeWhenNone().size() * m_organizer->scale() * m_currentZoom;
        wanted = QSizeF(std::max<double>(empty.width(), content.width()), std::max<double>(empty.height(), content.height()));
    }
    const QSize whole(int(std::lround(wanted.width())), int(std::lround(wanted.height())));
    if (size() != whole)
        resize(whole);
    update();
}

double RZPDFThumbDisplay::zoomForSliderValue(int value)
{
    return value / 100.0 * 1.6 + minimumZoom;
}

void RZPDFThumbDisplay::setSliderZoom(int value)
{
    setZoom(zoomForSliderValue(std::clamp(value, 0, 100)));
}

// All zoom changes end here: commands, slider and document set-up. The value is clamped first,
// then the layout is made, and only then is the selection scrolled to, because scrolling needs the
// new page rectangles.
void RZPDFThumbDisplay::setZoom(double zoom)
{
    m_currentZoom = std::clamp(zoom, minimumZoom, maximumZoom);
    m_organizer->setZoom(m_currentZoom);
    sizeForDocumentView();
    if (m_document && m_document->pageCount() > 0)
        scrollToSelection();
    update();
    if (m_zoomSlider) {
        // The slider's signals are blocked so that moving it to match the zoom is not taken for
        // the user dragging it.
        const QSignalBlocker block(m_zoomSlider);
        m_zoomSlider->setValue(int(std::lround((m_currentZoom - minimumZoom) / 1.6 * 100)));
    }
}

QRectF RZPDFThumbDisplay::rectForPage(qint64 page) const
{
    return m_organizer->rectForPageNo(page);
}

void RZPDFThumbDisplay::scrollPageToVisible(qint64 page)
{
    // ensureVisible works from a point with margins, so the centre is given with half the size
    // plus 8 pixels. A thumbnail of 100 by 140 gets margins of 58 and 78, which shows it whole
    // with a small border. A page with a null rectangle is skipped.
    const QRect r = rectForPage(page).toAlignedRect();
    if (r.isNull() || !m_scrollArea)
        return;
    m_scrollArea->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 8, r.height() / 2 + 8);
}

void RZPDFThumbDisplay::scrollToSelection()
{
    if (!m_document || m_document->pageCount() == 0)
        return;
    // Tries three places in turn: the first selected page, the page before a selected gap, and the
    // first page of the last painting. A gap in front of the first page has position -1 and is
    // raised to page 0.
    qint64 page = m_selection.firstPageSelected();
    if (page < 0 && m_selection.hasGapSelection())
        page = std::max<qint64>(m_selection.gapSelectedAfterPage(), 0);
    // The remembered page is checked against the page count, since the document may have lost
    // pages since it was painted.
    if (page < 0 && m_firstPageInDrawnView >= 0 && m_firstPageInDrawnView < m_document->pageCount())
        page = m_firstPageInDrawnView;
    if (page >= 0)
        scrollPageToVisible(page);
}

// --- Selection --------------------------------------------------------------------------------------

void RZPDFThumbDisplay::setPageSelection(const RZPageSelection &selection)
{
    // The selection passed in may have been built without knowing this document, so the page limit
    // is applied again after the copy.
    m_selection = selection;
    if (m_document)
        m_selection.setPageCountLimit(std::max(m_document->pageCount(), 1));
    const qint64 first = m_selection.firstPageSelected();
    if (first >= 0)
        scrollPageToVisible(first);
    update();
    emit selectionChanged();
}

void RZPDFThumbDisplay::selectAll()
{
    if (!m_document)
        return;
    m_selection.select(0, m_document->pageCount());
    update();
    emit selectionChanged();
}

// Selects and scrolls without telling the document view. That lets setThumbDisplayedViaDraw use it
// to follow the view without sending the page back.
void RZPDFThumbDisplay::selectPageIndex(qint64 page)
{
    m_selection.select(page, 1);
    scrollPageToVisible(page);
    update();
    emit selectionChanged();
}

void RZPDFThumbDisplay::setThumbDisplayedViaDraw(qint64 page)
{
    // A selection of several pages is the user's own choice and is not replaced when the view
    // merely scrolls. If the page is already the only one selected, nothing is redrawn or
    // signalled.
    if (m_selection.numberOfPagesSelected() > 1)
        return;
    if (m_selection.numberOfPagesSelected() == 1 && m_selection.firstPageSelected() == page)
        return;
    selectPageIndex(page);
}

RZPDFPageList RZPDFThumbDisplay::selectedPages() const
{
    return m_document ? m_selection.arrayWithElementsAtSelectedIndicesIn(m_document->pages()) : RZPDFPageList();
}

RZPDFPagePtr RZPDFThumbDisplay::lastSelectedPage() const
{
    if (!m_document)
        return nullptr;
    const qint64 last = m_selection.lastPageSelected();
    if (last >= 0)
        return m_document->pageAtIndex(int(last));
    if (m_selection.hasGapSelection()) {
        // For a gap the page after it counts. With 5 pages, a gap after index 1 gives the page at
        // index 2; a gap after index 4 has none behind it, so the last page is returned.
        const qint64 next = m_selection.gapSelectedAfterPage() + 1;
        if (next < m_document->pageCount())
            return m_document->pageAtIndex(int(next));
        return m_document->pages().empty() ? nullptr : m_document->pages().back();
    }
    return nullptr;
}

// The page that arrow moves start from: the one before a selected gap, otherwise the first
// selected page. The result is negative for no selection and also for a gap before the first page,
// so moveRight has to ask hasGapSelection to tell them apart.
qint64 RZPDFThumbDisplay::pageToMove() const
{
    if (m_selection.hasGapSelection())
        return m_selection.gapSelectedAfterPage();
    return m_selection.firstPageSelected();
}

bool RZPDFThumbDisplay::isPageUpOK() const
{
    return m_document && m_document->pageCount() > 0 && m_selection.lastPageSelected() > 0;
}

bool RZPDFThumbDisplay::isPageDownOK() const
{
    // With nothing selected the last selected page is negative, so this holds whenever there are
    // pages. That agrees with selectNextPage, which then starts at the first page.
    return m_document && m_document->pageCount() > 0 && m_selection.lastPageSelected() < m_document->pageCount() - 1;
}

void RZPDFThumbDisplay::selectNextPage()
{
    const qint64 last = m_selection.lastPageSelected();
    if (!m_document || last >= m_document->pageCount() - 1) {
        beep();
        return;
    }
    // Extends the selection by one page at its end. Pages 2 to 4 give a length of 4 + 1 - 2 + 1 =
    // 4, thus 2 to 5. With nothing selected, a last of -1 gives first 0 and length 1, the first
    // page alone.
    const qint64 first = last < 0 ? last + 1 : m_selection.firstPageSelected();
    m_selection.select(first, last + 1 - first + 1);
    scrollPageToVisible(last + 1);
    update();
    emit selectionChanged();
}

void RZPDFThumbDisplay::selectPreviousPage()
{
    const qint64 first = m_selection.firstPageSelected();
    if (first < 1) {
        beep();
        return;
    }
    const qint64 last = m_selection.lastPageSelected();
    // Extends the selection by one page at its start: pages 2 to 4 become start 1 and length 4 - 1
    // + 1 = 4, thus 1 to 4.
    m_selection.select(first - 1, last - (first - 1) + 1);
    scrollPageToVisible(first - 1);
    update();
    emit selectionChanged();
}

void RZPDFThumbDisplay::installMove(qint64 target)
{
    RZPageSelection selection;
    selection.select(target, 1);
    setPageSelection(selection);
    scrollPageToVisible(target);
    showInDocumentView(target, true);
}

void RZPDFThumbDisplay::moveRight()
{
    const qint64 a = pageToMove();
    const int count = m_document ? m_document->pageCount() : 0;
    // A gap before the first page gives -1 and is let through, so moving right from it selects
    // page 0. A negative value without a gap means nothing is selected, and that beeps.
    if ((a < 0 && !m_selection.hasGapSelection()) || a >= count - 1) {
        beep();
        return;
    }
    installMove(a + 1);
}

void RZPDFThumbDisplay::moveLeft()
{
    const qint64 a = pageToMove();
    if (a < 1) {
        beep();
        return;
    }
    installMove(a - 1);
}

void RZPDFThumbDisplay::moveUp()
{
    const qint64 a = pageToMove();
    if (a < 1 || !m_document) {
        beep();
        return;
    }
    installMove(std::clamp<qint64>(m_organizer->pageAbove(a), 0, m_document->pageCount() - 1));
}

void RZPDFThumbDisplay::moveDown()
{
    const qint64 a = pageToMove();
    const int count = m_document ? m_document->pageCount() : 0;
    // Past this test count is at least 1, so the clamp below has valid bounds. An empty document
    // gives -1 >= -1 and beeps. With nothing selected the move starts from page 0.
    if (a >= count - 1) {
        beep();
        return;
    }
    installMove(std::clamp<qint64>(m_organizer->pageBelow(std::max<qint64>(a, 0)), 0, count - 1));
}

void RZPDFThumbDisplay::showInDocumentView(qint64 page, bool forceFocus)
{
    if (RZPDFDocDisplay *view = docDisplay())
        view->navigation().setPageFromThumb(page, forceFocus);
}

// --- Following the document ---------------------------------------------------------------------------

void RZPDFThumbDisplay::documentChanged(const QVariantMap &userInfo)
{
    if (!m_document)
        return;
    const int count = m_document->pageCount();
    m_selection.setPageCountLimit(std::max(count, 1));
    if (userInfo.isEmpty()) {
        if (m_startingPageInView >= count)
            m_startingPageInView = std::max(count - 1, 0);
    } else if (userInfo.contains(RZPDFPageKey)) {
        // Typing in a text box: the picture waits for the edit to end.
        if (qobject_cast<RZTextView *>(QApplication::focusWidget()) && !userInfo.contains(RZPDFEndEditingKey))
            return;
        const RZPDFPagePtr page = userInfo.value(RZPDFPageKey).value<RZPDFPagePtr>();
        // An object added, moved or changed, or a page's content, leaves
        // the page's size as it was: no new layout (which reads every
        // page's size), and one picture a page for a burst of changes (an
        // edit of every hit changes thousands of objects at once).
        if (page
            && (userInfo.contains(RZPDFImprintKey) || m_organizer->holdsPageSize(m_document->indexOfPage(page)))) {
            // Keeps each page once. The last entry is compared first because a run of changes
            // tends to hit the same page, which saves the search through the list.
            if ((m_changedPages.empty() || m_changedPages.back() != page)
                && std::find(m_changedPages.begin(), m_changedPages.end(), page) == m_changedPages.end())
                m_changedPages.push_back(page);
            m_changedPagesTimer->start();
            return;
        }
        // The page's size may have changed, so its picture is requested and the code goes on to
        // the full layout below.
        if (page)
            scheduleComputeOfCachedPages({page});
    }
    sizeForDocumentView();
    update();
}

void RZPDFThumbDisplay::redrawChangedPages()
{
    // The list is emptied before any work is done, so a change reported during the loop starts a
    // new batch rather than altering the one being walked.
    const RZPDFPageList pages = std::exchange(m_changedPages, {});
    if (!m_document)
        return;
    // Only the pictures in sight are made again now; the others are stale
    // and made again when they come into sight. Thousands of pages drawn
    // at once would hold the document from saving and fill the memory.
    const QRect visible = visibleRegion().boundingRect();
    RZPDFPageList inSight;
    for (const RZPDFPagePtr &page : pages) {
        const QRectF rect = rectForPage(m_document->indexOfPage(page));
        if (!rect.isNull() && rect.intersects(visible)) {
            inSight.push_back(page);
            drawPage(m_document->indexOfPage(page));
        }
    }
    scheduleComputeOfCachedPages(inSight);
}

double RZPDFThumbDisplay::secondsSinceInteraction() const
{
    return m_sinceInteraction.elapsed() / 1000.0;
}

void RZPDFThumbDisplay::touchInteraction()
{
    m_sinceInteraction.restart();
}

// Follows the main view's scrolling. Reports arriving within echoInterval of an action here are
// dropped, since they are likely the view's answer to that action; so are reports during the
// adding of pages from files. A missing or non-numeric page leaves ok false.
void RZPDFThumbDisplay::startingPageInViewChanged(const QVariantMap &userInfo)
{
    if (secondsSinceInteraction() < echoInterval || m_addingPagesFromFiles)
        return;
    bool ok = false;
    const qint64 page = userInfo.value(RZPDFDocDisplayStartingPageInViewKey).toLongLong(&ok);
    if (ok && page >= 0)
        setThumbDisplayedViaDraw(page);
}

// --- Rendering ----------------------------------------------------------------------------------------------

void RZPDFThumbDisplay::computeCachedPages(const RZPDFPageList &pages)
{
    if (!pages.empty())
        RZPDFBackgroundPageRenderer::shared().computeThumbnails(pages, m_session.get(),
                                                                RZPDFBackgroundPageRenderer::thumbnailWidth, std::nullopt);
}

// Like computeCachedPages but with a delay, for pages whose content has just changed. Painting
// uses the undelayed form, because there the picture is missing on screen.
void RZPDFThumbDisplay::scheduleComputeOfCachedPages(const RZPDFPageList &pages)
{
    if (!pages.empty())
        RZPDFBackgroundPageRenderer::shared().computeThumbnails(pages, m_session.get(),
                                                                RZPDFBackgroundPageRenderer::thumbnailWidth,
                                                                RZPDFBackgroundPageRenderer::thumbnailDelay);
}

void RZPDFThumbDisplay::drawPage(qint64 page)
{
    const QRectF r = rectForPage(page);
    // The area is four pixels larger on each side than the page's rectangle. Qt merges such
    // updates, so calling this for many pages does not paint once for each.
    if (!r.isNull())
        update(r.adjusted(-4, -4, 4, 4).toAlignedRect());
}

void RZPDFThumbDisplay::paintEvent(QPaintEvent *event)
{
    if (height() < 1)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_document && m_document->pageCount() > 0) {
        // Remembered so that changeEvent can compare it with the window's new state and repaint
        // only when the focus look would differ.
        m_isKeyWindow = window() && window()->isActiveWindow();
        RZDocumentOrganizer::DrawInput input;
        input.dirty = event->rect();
        input.selection = &m_selection;
        input.hasFocus = m_isResponder && m_isKeyWindow;
        if (RZPDFDocDisplay *view = docDisplay())
            input.showPageNumbers = view->drawing().showPageNumbers();
        RZPDFPageList missing;
        // The organizer paints what touches the dirty rectangle and lists pages whose pictures are
        // missing. Those are requested at once, and the session's pageChanged brings another
        // paint. The first page drawn is kept as a fallback for scrollToSelection.
        m_firstPageInDrawnView = m_organizer->draw(painter, input, &missing);
        computeCachedPages(missing);
    } else {
        QPen pen(QColor::fromRgbF(0.25f, 0.25f, 0.25f), 1);
        pen.setDashPattern({3, 2});
        painter.setPen(pen);
        // The inset of 2.5 puts the one pixel wide line on pixel centres, so the dashes stay sharp
        // with antialiasing on.
        painter.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
    }
}

// --- Keys ---------------------------------------------------------------------------------------------------

void RZPDFThumbDisplay::keyPressEvent(QKeyEvent *event)
{
    // Plain Up, Down, Page Up and Page Down act on the document view, and the selection here
    // follows through its notification. Shift with Up or Down extends the selection, while Left
    // and Right move it. These keys are consumed even when there is no view.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    RZPDFDocDisplay *view = docDisplay();
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        m_pages->deletePages(nullptr);
        return;
    case Qt::Key_Home:
        if (view)
            view->navigation().moveToBeginningOfDocument();
        return;
    case Qt::Key_End:
        if (view)
            view->navigation().moveToEndOfDocument();
        return;
    case Qt::Key_Down:
        if (shift)
            selectNextPage();
        else if (view)
            view->navigation().pageDown(nullptr);
        return;
    case Qt::Key_Up:
        if (shift)
            selectPreviousPage();
        else if (view)
            view->navigation().pageUp(nullptr);
        return;
    case Qt::Key_Left:
        moveLeft();
        return;
    case Qt::Key_Right:
        moveRight();
        return;
    case Qt::Key_PageUp:
        if (view)
            view->navigation().pageUp(nullptr);
        return;
    case Qt::Key_PageDown:
        if (view)
            view->navigation().pageDown(nullptr);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void RZPDFThumbDisplay::focusInEvent(QFocusEvent *event)
{
    m_isResponder = true;
    if (RZPDFDocDisplay *view = docDisplay())
        view->resignViews();
    update();
    QWidget::focusInEvent(event);
}

void RZPDFThumbDisplay::focusOutEvent(QFocusEvent *event)
{
    m_isResponder = false;
    update();
    QWidget::focusOutEvent(event);
}

void RZPDFThumbDisplay::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && m_isKeyWindow != (window() && window()->isActiveWindow()))
        update();
    QWidget::changeEvent(event);
}

// Reacts to the scroll area's size, which decides how much width the thumbnails have. Requests
// made for the old layout are cancelled; the painting that follows asks again for what is then in
// sight. The event is passed on, not consumed.
bool RZPDFThumbDisplay::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scrollArea && watched == m_scrollArea && event->type() == QEvent::Resize && !m_removingPages) {
        if (m_document) {
            m_removingPages = true;
            RZPDFBackgroundPageRenderer::shared().cancelThumbnailGeneration(m_document->pages());
            m_removingPages = false;
        }
        sizeForDocumentView();
        scrollToSelection();
    }
    return QWidget::eventFilter(watched, event);
}

// --- Mouse ---------------------------------------------------------------------------------------------------

RZSignedRange RZPDFThumbDisplay::computeRangeForSelectionRange(const RZSignedRange &a, const RZSignedRange &b)
{
    qint64 start = 0;
    qint64 end = -1;
    const bool pageA = a.length == 1;
    const bool pageB = b.length == 1;
    if (pageA && pageB) {
        start = std::min(a.location, b.location);
        end = std::max(a.location, b.location);
    } else if (!pageA && !pageB) {
        start = std::min(a.location, b.location) + 1;
        end = std::max(a.location, b.location);
    } else if (pageA) {
        if (b.location >= a.location) {
            start = a.location;
            end = b.location;
        } else {
            start = b.location + 1;
            end = a.location;
        }
    } else {
        // From a gap to a page: the gap after 3 and page 5 give 4 to 5, while the same gap and
        // page 2 give 2 to 3.
        if (b.location > a.location) {
            start = a.location + 1;
            end = b.location;
        } else {
            start = b.location;
            end = a.location;
        }
    }
    start = std::max<qint64>(start, 0);
    // Two equal gaps leave the end one below the start, so the length comes out as 0: no pages.
    return {start, std::max<qint64>(end - start + 1, 0)};
}

void RZPDFThumbDisplay::mousePressEvent(QMouseEvent *event)
{
    RZPDFDocDisplay::touchLastInteractionTime();
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::RightButton) {
        // The menu acts on the selection: a press on the selection keeps it,
        // a press elsewhere first chooses what it is on, as a click does.
        const RZSignedRange hit = m_organizer->selectedPageAtPoint(event->position());
        if (!isOnSelection(hit)) {
            selectOnly(hit);
            update();
            touchInteraction();
            emit selectionChanged();
        }
        m_pages->popUpContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const RZSignedRange hit = m_organizer->selectedPageAtPoint(event->position());
    m_commandDown = event->modifiers() & Qt::ControlModifier;
    m_shiftDown = event->modifiers() & Qt::ShiftModifier;
    // The press stays fixed as the anchor for the whole drag, while m_previousSelectRange follows
    // the pointer and lets dragToPosition skip moves within the same page or gap.
    m_startingSelectLocation = hit;
    m_previousSelectRange = hit;
    m_selecting = true;
    m_pendingDrag = false;
    m_pressPoint = event->position().toPoint();
    if (m_commandDown || m_shiftDown) {
        // Ctrl wins when Shift is held too. A Ctrl press on a gap changes nothing yet, but a drag
        // from there can still toggle pages.
        if (m_commandDown && hit.length == 1)
            m_selection.overlayToggleSelect(hit.location, 1);
        else if (m_shiftDown && !m_commandDown)
            m_selection.shiftSelectTo(hit);
    } else {
        if (isOnSelection(hit)) {
            // A drag of the selected pages, or a click on them: the next
            // move or the release tells.
            m_pendingDrag = true;
            return;
        }
        selectOnly(hit);
    }
    update();
    touchInteraction();
    emit selectionChanged();
}

bool RZPDFThumbDisplay::isOnSelection(const RZSignedRange &hit) const
{
    // A gap counts as selected only when the pages on both sides are. With pages 2 and 3 selected,
    // the gap after 2 is on the selection and the gap after 3 is not.
    return hit.length == 1 ? m_selection.selectsPage(hit.location)
                           : m_selection.selectsPage(hit.location) && m_selection.selectsPage(hit.location + 1);
}

// Changes the selection only; callers repaint, restart the interaction clock and emit
// selectionChanged themselves. A page is also shown in the document view, a gap is not.
void RZPDFThumbDisplay::selectOnly(const RZSignedRange &hit)
{
    if (hit.length == 2) {
        m_selection.clear();
        m_selection.selectGapAfter(hit.location);
    } else {
        m_selection.select(hit.location, 1);
        showInDocumentView(hit.location, false);
    }
}

void RZPDFThumbDisplay::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_selecting)
        return;
    RZPDFDocDisplay::touchLastInteractionTime();
    m_lastMousePoint = event->position().toPoint();
    if (m_pendingDrag) {
        // Below the platform's drag distance the press may still turn out to be a click. Both
        // flags are cleared before the drag starts, so that a later release is not taken for a
        // click or the end of a selection. The drag is given the press point, not the current one.
        if ((m_lastMousePoint - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_pendingDrag = false;
            m_selecting = false;
            m_dragging->startDrag(m_pressPoint);
        }
        return;
    }
    const QRect visible = visibleRegion().boundingRect();
    // Once the pointer leaves the visible part, the timer repeats the scroll step, because a
    // pointer held still sends no move events. The first step is made right away rather than after
    // 100 ms.
    if (!visible.contains(m_lastMousePoint)) {
        if (!m_autoScroll->isActive())
            m_autoScroll->start();
        autoScroll();
        return;
    }
    m_autoScroll->stop();
    dragToPosition(event->position());
}

void RZPDFThumbDisplay::autoScroll()
{
    // The timer stops itself when the selection has ended, the button is up or the widget is
    // hidden, so it does not rely on a release event reaching this widget.
    if (!m_selecting || !(QApplication::mouseButtons() & Qt::LeftButton) || !isVisible()) {
        m_autoScroll->stop();
        return;
    }
    const QPoint point = m_lastMousePoint;
    if (m_scrollArea)
        m_scrollArea->ensureVisible(point.x(), point.y(), 0, 0);
    dragToPosition(point);
}

void RZPDFThumbDisplay::mouseReleaseEvent(QMouseEvent *event)
{
    RZPDFDocDisplay::touchLastInteractionTime();
    m_autoScroll->stop();
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    m_selecting = false;
    // The press on the selection did not become a drag, so it was a click: with pages 2 to 5
    // selected, a click on page 3 leaves only page 3.
    if (m_pendingDrag) {
        m_pendingDrag = false;
        selectOnly(m_startingSelectLocation);
    } else {
        dragToPosition(event->position());
        // Called after the last position has been applied, so that the toggle made during a Ctrl
        // drag is stored in its final extent.
        m_selection.storeOverlayToggleSelect();
    }
    update();
    touchInteraction();
    emit selectionChanged();
}

void RZPDFThumbDisplay::dragToPosition(const QPointF &point)
{
    const RZSignedRange hit = m_organizer->selectedPageAtPoint(point);
    if (RZEqualSignedRanges(hit, m_previousSelectRange))
        return;
    m_previousSelectRange = hit;
    const RZSignedRange range = computeRangeForSelectionRange(m_startingSelectLocation, hit);
    if (m_commandDown) {
        // The whole range from the press to the pointer is passed each time, not just the pages
        // newly reached.
        m_selection.overlayToggleSelect(range.location, range.length);
    } else if (m_shiftDown) {
        // Extends to the dragged end, as a Shift-click there would.
        m_selection.shiftSelectTo(hit);
    } else if (RZEqualSignedRanges(hit, m_startingSelectLocation) && m_startingSelectLocation.length == 2) {
        m_selection.clear();
        m_selection.selectGapAfter(hit.location);
    } else if (range.length > 0) {
        m_selection.select(range.location, range.length);
    } else {
        m_selection.clear();
    }
    update();
    emit selectionChanged();
}

void RZPDFThumbDisplay::contextMenuEvent(QContextMenuEvent *event)
{
    // A right press has shown the menu already; this is the menu key.
    if (event->reason() == QContextMenuEvent::Mouse)
        return;
    RZPDFDocDisplay::touchLastInteractionTime();
    setFocus(Qt::MouseFocusReason);
    m_pages->popUpContextMenu(event->globalPos());
}

// --- Drops (RZPDFThumbDisplayDragging) ----------------------------------------------------------------------

void RZPDFThumbDisplay::dragEnterEvent(QDragEnterEvent *event)
{
    m_dragging->dragEnter(event);
}

void RZPDFThumbDisplay::dragMoveEvent(QDragMoveEvent *event)
{
    m_dragging->dragMove(event);
}

void RZPDFThumbDisplay::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dragging->dragLeave();
}

void RZPDFThumbDisplay::dropEvent(QDropEvent *event)
{
    m_dragging->drop(event);
}

// --- Commands ------------------------------------------------------------------------------------------------

bool RZPDFThumbDisplay::respondsTo(const QString &selector) const
{
    if (platform::Responder::respondsTo(selector))
        return true;
    RZPDFDocDisplay *view = docDisplay();
    return view && view->respondsTo(selector);
}

void RZPDFThumbDisplay::perform(const QString &selector, QAction *sender)
{
    // The base class is named explicitly because the override above also answers for the view.
    // Calling the override would send the view's commands to this object's own table. validate
    // makes the same choice, so an action's enabled state comes from the object that will perform
    // it.
    if (platform::Responder::respondsTo(selector))
        platform::Responder::perform(selector, sender);
    else if (RZPDFDocDisplay *view = docDisplay())
        view->perform(selector, sender);
}

void RZPDFThumbDisplay::validate(const QString &selector, platform::ActionState &state)
{
    if (platform::Responder::respondsTo(selector))
        platform::Responder::validate(selector, state);
    else if (RZPDFDocDisplay *view = docDisplay())
        view->validate(selector, state);
}
