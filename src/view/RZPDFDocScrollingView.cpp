/*
 * Scrolls a document far larger than a widget by keeping the position in the clip view and
 * redrawing a document widget that stays the size of the viewport. Requests to move end in
 * scrollRectToVisible or scrollContentsBy, which hand an origin to the clip view;
 * clipViewDidScroll then brings the scroll bars into line and repaints. Viewport size changes run
 * through viewportResized, which updates the document view, clip view, bars, badge and ruler in
 * that order. The flags m_syncing and m_inViewportResize keep these two paths from feeding back
 * into themselves.
 */
#include "view/RZPDFDocScrollingView.h"

#include "widgets/RZMenu.h"
#include "widgets/RZView.h"
#include "model/RZPDFDocument.h"
#include "view/RZCenteringClipView.h"
#include "view/RZPDFDocDisplay.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZRulerView.h"

#include <QAction>
#include <QEvent>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {
// Scroll bars count in ints; keep well inside their range.
constexpr double maxScrollBarRange = 1e9;
} // namespace

RZPDFDocScrollingView::RZPDFDocScrollingView(QWidget *parent) : QAbstractScrollArea(parent)
{
    rzview::setTag(this, viewTag);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    addCommands({
        {QStringLiteral("toggleRuler:"), {[this](QAction *) { toggleRuler(); }, {}}},
        {QStringLiteral("scrollLineUp:"), {[this](QAction *) { scrollLineUp(); }, {}}},
        {QStringLiteral("scrollLineDown:"), {[this](QAction *) { scrollLineDown(); }, {}}},
        {QStringLiteral("scrollLineLeft:"), {[this](QAction *) { scrollLineLeft(); }, {}}},
        {QStringLiteral("scrollLineRight:"), {[this](QAction *) { scrollLineRight(); }, {}}},
    });
}

RZPDFDocScrollingView::~RZPDFDocScrollingView()
{
    // The clip view, a child, outlives this part of the object.
    if (m_clipView)
        m_clipView->forgetScroller();
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

void RZPDFDocScrollingView::setDocument(RZPDFDocument *document)
{
    // Setting a different document later only stores the pointer; the view is made once.
    if (m_document == document)
        return;
    m_document = document;
    if (document && m_shouldCreateDocumentView)
        createDocumentView();
}

void RZPDFDocScrollingView::createDocumentView()
{
    if (!m_shouldCreateDocumentView || !m_document)
        return;
    // Cleared before anything is built, so a nested or later call cannot make a second view.
    m_shouldCreateDocumentView = false;
    // Must exist before the document view, whose constructor calls back into setDocumentView and
    // would otherwise make a clip view there.
    m_clipView = new RZCenteringClipView(this, this);
    m_clipView->setKeepHorizontalScroller(true);
    // The view announces itself through setDocumentView while it sets up.
    auto *view = new RZPDFDocDisplay(QRectF(viewport()->rect()), m_document, viewport());
    Q_ASSERT(m_docDisplay == view);
    view->setGeometry(viewport()->rect());
    view->show();
}

void RZPDFDocScrollingView::setDocumentView(RZPDFDocDisplay *view)
{
    m_docDisplay = view;
    if (!m_clipView) {
        m_clipView = new RZCenteringClipView(this, this);
        m_clipView->setKeepHorizontalScroller(true);
    }
    m_clipView->setDocumentView(view);
    if (m_ruler)
        m_ruler->setDocumentView(view);
}

// --- Signature badge ---------------------------------------------------------------

void RZPDFDocScrollingView::setDigitalSignatureIndicator(QWidget *indicator)
{
    if (m_digitalSignatureIndicator == indicator)
        return;
    // The old badge is detached, not deleted, so it has no parent to free it from here on.
    if (m_digitalSignatureIndicator)
        m_digitalSignatureIndicator->setParent(nullptr);
    m_digitalSignatureIndicator = indicator;
    if (!indicator)
        return;
    indicator->setParent(this);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    indicator->show();
    positionDigitalSignatureIndicator();
}

void RZPDFDocScrollingView::positionDigitalSignatureIndicator()
{
    if (!m_digitalSignatureIndicator)
        return;
    const QRect area = viewport()->geometry();
    // The badge grows to its size hint but never shrinks: a hint of 40 by 20 and a current size of
    // 60 by 10 give 60 by 20.
    const QSize size = m_digitalSignatureIndicator->sizeHint().expandedTo(m_digitalSignatureIndicator->size());
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to align the badge with
    // the viewport's edge.
    m_digitalSignatureIndicator->setGeometry(area.right() + 1 - size.width(), area.top(), size.width(), size.height());
    m_digitalSignatureIndicator->raise();
}

// --- Scrolling -------------------------------------------------------------------------

void RZPDFDocScrollingView::setLineScroll(double amount)
{
    m_lineScroll = amount;
    // The bars' single step is derived from this amount.
    syncScrollBars();
}

// Subtracts the visible size from the far edge of the document: 1000 pixels of height with 300
// visible allow y from 0 to 700. Without a clip view the point comes back unchanged.
QPointF RZPDFDocScrollingView::limitPoint(const QPointF &point) const
{
    if (!m_clipView)
        return point;
    const QRectF document = m_clipView->documentRect();
    const QRectF visible = m_clipView->bounds().intersected(document);
    // The max keeps the upper bound from falling below the lower one, which std::clamp does not
    // allow.
    const double maxX = std::max(document.x(), document.x() + document.width() - visible.width());
    const double maxY = std::max(document.y(), document.y() + document.height() - visible.height());
    return {std::clamp(point.x(), document.x(), maxX), std::clamp(point.y(), document.y(), maxY)};
}

void RZPDFDocScrollingView::scrollLineVertically(double delta)
{
    if (!m_clipView)
        return;
    // Cutting the bounds to the document leaves out the empty margin around a document smaller
    // than the window.
    const QRectF visible = m_clipView->bounds().intersected(m_clipView->documentRect());
    const QPointF target = limitPoint(visible.topLeft() + QPointF(0, delta));
    // Already there: at the end of the document one more step does nothing.
    if (std::abs(target.y() - visible.y()) < 0.5)
        return;
    scrollRectToVisible(QRectF(target, visible.size()));
}

void RZPDFDocScrollingView::scrollLineUp()
{
    scrollLineVertically(-m_lineScroll);
}

void RZPDFDocScrollingView::scrollLineDown()
{
    scrollLineVertically(m_lineScroll);
}

void RZPDFDocScrollingView::scrollLineLeft()
{
    if (!m_clipView)
        return;
    const QRectF visible = m_clipView->bounds().intersected(m_clipView->documentRect());
    scrollRectToVisible(QRectF(limitPoint(visible.topLeft() + QPointF(m_lineScroll, 0)), visible.size()));
}

void RZPDFDocScrollingView::scrollLineRight()
{
    if (!m_clipView)
        return;
    const QRectF visible = m_clipView->bounds().intersected(m_clipView->documentRect());
    scrollRectToVisible(QRectF(limitPoint(visible.topLeft() - QPointF(m_lineScroll, 0)), visible.size()));
}

void RZPDFDocScrollingView::scrollBy(double dx, double dy)
{
    if (!m_clipView || !m_docDisplay)
        return;
    // The distances are in view coordinates and the clip view works in frame pixels: at a frame
    // scale of 2, a dy of 10 moves 20 pixels.
    const double s = m_docDisplay->frameScale();
    const QRectF visible = m_clipView->bounds().intersected(m_clipView->documentRect());
    scrollRectToVisible(visible.translated(dx * s, dy * s));
}

void RZPDFDocScrollingView::scrollToCenterOnPoint(const QPointF &point)
{
    const QRectF visible = documentVisibleRect();
    if (visible.isNull())
        return;
    // With the visible centre at (100, 200), the point (130, 260) asks for a move of (30, 60).
    const QPointF delta = point - visible.center();
    scrollBy(delta.x(), delta.y());
}

void RZPDFDocScrollingView::scrollRectToVisible(const QRectF &frameRect)
{
    if (!m_clipView)
        return;
    const QRectF visible = m_clipView->bounds();
    const QRectF r = frameRect.normalized();
    QPointF origin = visible.topLeft();
    // Minimal movement on each axis; a rectangle larger than the visible
    // area shows its lower (left) edge.
    if (r.right() > origin.x() + visible.width())
        origin.setX(r.right() - visible.width());
    // Tested after the right edge so that the left edge wins when both stick out; the vertical
    // pair below relies on the same order. With y from 100 to 300 visible, a rectangle from 350 to
    // 400 moves the origin to 200.
    if (r.left() < origin.x())
        origin.setX(r.left());
    if (r.bottom() > origin.y() + visible.height())
        origin.setY(r.bottom() - visible.height());
    if (r.top() < origin.y())
        origin.setY(r.top());
    m_clipView->scrollToPoint(origin);
}

QRectF RZPDFDocScrollingView::documentVisibleRect() const
{
    return m_clipView ? m_clipView->documentVisibleRect() : QRectF();
}

QSizeF RZPDFDocScrollingView::contentSizeForFrameSize(const QSizeF &size) const
{
    const int border = 2 * frameWidth();
    const int scroller = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Room for both bars is taken off whether or not they are shown. With a frame width of 1 and
    // bars of 15, a width of 500 leaves 483; tiny sizes stop at 1.
    return {std::max(1.0, size.width() - border - scroller), std::max(1.0, size.height() - border - scroller)};
}

// --- Scrollers ----------------------------------------------------------------------------

void RZPDFDocScrollingView::setHasHorizontalScroller(bool shown)
{
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // Changing the policy lays the area out again and can resize the viewport, so an unchanged one
    // is left alone.
    if (horizontalScrollBarPolicy() != policy) {
        setHorizontalScrollBarPolicy(policy);
        viewportSizeMayHaveChanged();
    }
}

void RZPDFDocScrollingView::setHasVerticalScroller(bool shown)
{
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy) {
        setVerticalScrollBarPolicy(policy);
        viewportSizeMayHaveChanged();
    }
}

void RZPDFDocScrollingView::syncScrollBars()
{
    if (!m_clipView || !m_docDisplay)
        return;
    const bool wasSyncing = m_syncing;
    // Setting a range or value makes Qt call scrollContentsBy at once. The flag stops that call
    // from sending a rounded position back to the clip view; the former value is restored so that
    // a nested call does not lift the guard early.
    m_syncing = true;
    const QSizeF frame = m_docDisplay->frameSize();
    const QRectF bounds = m_clipView->bounds();
    const double dx = frame.width() - bounds.width();
    const double dy = frame.height() - bounds.height();
    // One unit serves both axes and is 1 until a range passes the limit. A frame 3,000,000,000
    // pixels high with 1000 visible has a range of 2,999,999,000, so the unit is 3 and the bar's
    // maximum 999,999,667.
    m_scrollUnit = std::max(1.0, std::ceil(std::max({dx, dy, 0.0}) / maxScrollBarRange));
    const auto units = [this](double v) { return int(std::lround(v / m_scrollUnit)); };

    QScrollBar *h = horizontalScrollBar();
    h->setRange(0, dx > 0 ? units(dx) : 0);
    h->setPageStep(std::max(1, units(bounds.width())));
    h->setSingleStep(std::max(1, units(m_lineScroll)));
    h->setValue(dx > 0 ? units(bounds.x()) : 0);

    QScrollBar *v = verticalScrollBar();
    v->setRange(0, dy > 0 ? units(dy) : 0);
    v->setPageStep(std::max(1, units(bounds.height())));
    v->setSingleStep(std::max(1, units(m_lineScroll)));
    // The conversion here and the one in scrollContentsBy must stay inverses, or dragging the bar
    // and scrolling by other means would disagree.
    v->setValue(dy > 0 ? units(RZPDFViewGeometry::verticalScrollValueForClipY(bounds.y(), dy)) : 0);
    m_syncing = wasSyncing;
}

void RZPDFDocScrollingView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    // The deltas are ignored because the origin is worked out from the bars' absolute values, so
    // rounding does not add up over many moves.
    if (m_syncing || !m_clipView || !m_docDisplay)
        return;
    const QSizeF frame = m_docDisplay->frameSize();
    const QRectF bounds = m_clipView->bounds();
    const double rangeX = frame.width() - bounds.width();
    const double rangeY = frame.height() - bounds.height();
    QPointF origin = bounds.topLeft();
    // The last step lands exactly on the end, whatever the unit.
    const QScrollBar *h = horizontalScrollBar();
    const QScrollBar *v = verticalScrollBar();
    // Multiplying back can miss the end: 999,999,667 steps of 3 give 2,999,999,001, one pixel past
    // the range above. An axis without a range keeps its origin.
    if (rangeX > 0)
        origin.setX(h->value() == h->maximum() ? rangeX : h->value() * m_scrollUnit);
    if (rangeY > 0)
        origin.setY(RZPDFViewGeometry::clipYForVerticalScrollValue(
            v->value() == v->maximum() ? rangeY : v->value() * m_scrollUnit, rangeY));
    m_clipView->scrollToPoint(origin);
}

void RZPDFDocScrollingView::clipViewDidScroll()
{
    syncScrollBars();
    // The widget itself does not move when the document scrolls, so its whole area has to be
    // redrawn.
    if (m_docDisplay)
        m_docDisplay->update();
    if (m_ruler && m_ruler->isVisible())
        m_ruler->update();
}

void RZPDFDocScrollingView::documentFrameChanged()
{
    // The clip view goes first, since syncScrollBars reads its bounds.
    if (m_clipView)
        m_clipView->documentFrameChanged();
    syncScrollBars();
}

void RZPDFDocScrollingView::viewportResized()
{
    // A scroller shown or hidden while this runs resizes the viewport again.
    if (m_inViewportResize) {
        m_viewportResizeAgain = true;
        return;
    }
    const QScopedValueRollback<bool> guard(m_inViewportResize, true);
    // Each pass may show or hide a scroller and so change the size again. The loop ends once a
    // pass leaves the size alone; the limit of four stops a scroller that keeps switching on and
    // off from looping forever.
    for (int pass = 0; pass < 4; ++pass) {
        m_viewportResizeAgain = false;
        m_lastViewportSize = viewport()->size();
        if (m_docDisplay)
            m_docDisplay->setGeometry(viewport()->rect());
        if (m_clipView)
            m_clipView->setFrameSize(QSizeF(m_lastViewportSize));
        syncScrollBars();
        positionDigitalSignatureIndicator();
        updateRulerGeometry();
        if (!m_viewportResizeAgain && viewport()->size() == m_lastViewportSize)
            break;
    }
    // Sent once after the passes, not once for each, so listeners do not see the sizes in between.
    emit visibleAreaResized();
}

void RZPDFDocScrollingView::viewportSizeMayHaveChanged()
{
    // Qt drops the resize event of a viewport resized while its own first
    // resize event is delivered; look again once that is over.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // By the time this runs the resize may already have been handled; comparing sizes
            // avoids doing it twice.
            if (viewport()->size() != m_lastViewportSize
                || (m_docDisplay && m_docDisplay->size() != viewport()->size()))
                viewportResized();
        },
        Qt::QueuedConnection);
}

bool RZPDFDocScrollingView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        viewportResized();
        // False lets the viewport go on to handle the event itself.
        return false;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void RZPDFDocScrollingView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    positionDigitalSignatureIndicator();
    updateRulerGeometry();
}

// --- Rulers -----------------------------------------------------------------------------------

void RZPDFDocScrollingView::setRulersVisible(bool visible)
{
    if (m_rulersVisible == visible)
        return;
    m_rulersVisible = visible;
    // Made on first use and then kept; hiding the rulers only hides the widget.
    if (visible && !m_ruler) {
        m_ruler = new RZRulerView(this);
        m_ruler->setDocumentView(m_docDisplay);
    }
    // The margin pushes the viewport down to free a strip for the ruler.
    setViewportMargins(0, visible ? RZRulerView::rulerThickness : 0, 0, 0);
    if (m_ruler)
        m_ruler->setVisible(visible);
    updateRulerGeometry();
}

void RZPDFDocScrollingView::toggleRuler()
{
    setRulersVisible(!m_rulersVisible);
    setRulerMenuItemState();
}

void RZPDFDocScrollingView::windowDidBecomeMain()
{
    setRulerMenuItemState();
}

void RZPDFDocScrollingView::setRulerMenuItemState()
{
    // The main menu's menus are shared by every window's menu bar.
    auto *bar = window() ? window()->findChild<QMenuBar *>() : nullptr;
    if (QAction *item = bar ? rzmenu::itemWithSelector(bar, QStringLiteral("toggleRuler:")) : nullptr) {
        item->setCheckable(true);
        item->setChecked(m_rulersVisible);
    }
}

void RZPDFDocScrollingView::updateRulerGeometry()
{
    if (!m_ruler || !m_rulersVisible)
        return;
    const QRect area = viewport()->geometry();
    // The ruler is a child of the scroll area, not of the viewport, so it can sit in the margin
    // directly above it.
    m_ruler->setGeometry(area.x(), area.y() - RZRulerView::rulerThickness, area.width(), RZRulerView::rulerThickness);
    m_ruler->update();
}

void RZPDFDocScrollingView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // The top-level window can change when the view is moved to another parent, so the filter is
    // moved over on showing. No filter is installed when this view is itself the window.
    QWidget *top = window();
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
}

bool RZPDFDocScrollingView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate)
        windowDidBecomeMain();
    // The activation is only observed; the event goes on to the window.
    return QAbstractScrollArea::eventFilter(watched, event);
}
