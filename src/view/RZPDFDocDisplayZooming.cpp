/*
 * Turns zoom commands, magnify gestures and page view changes into a new frame size and scroll
 * position for the view. The commands work out a target and pass it through zoomTo() to setZoom(),
 * which limits it, resizes the frame round a fixed centre and announces the result; gestures call
 * setZoom() directly. A zoom is kept for each view state, so changing the state also changes what
 * zoom() returns. Fitting measures the space left by the window or screen and searches in steps of
 * 1.1 for a zoom that suits it.
 */
#include "view/RZPDFDocDisplayZooming.h"

#include "foundation/KWPreferencesManager.h"
#include "platform/NotificationCenter.h"

#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocScrollingView.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>

#include <algorithm>

namespace {
// The zoom tests leave room for rounding.
constexpr float zoomTolerance = 1.001f;
// Fitting never needs more steps than this between the zoom bounds.
constexpr int maxFitSteps = 200;
} // namespace

RZPDFDocDisplayZooming::RZPDFDocDisplayZooming(RZPDFDocDisplay &view) : m_view(view)
{
    addCommands({
        {QStringLiteral("zoomIn:"),
         {[this](QAction *sender) { zoomIn(sender); }, [this](platform::ActionState &s) { s.enabled = isZoomInOK(); }}},
        {QStringLiteral("zoomOut:"),
         {[this](QAction *sender) { zoomOut(sender); },
          [this](platform::ActionState &s) { s.enabled = isZoomOutOK(); }}},
        {QStringLiteral("zoomActualSize:"), {[this](QAction *sender) { zoomActualSize(sender); }, {}}},
        {QStringLiteral("zoomToFit:"), {[this](QAction *sender) { zoomToFit(sender); }, {}}},
        {QStringLiteral("zoomToWidth:"), {[this](QAction *sender) { zoomToWidth(sender); }, {}}},
        {QStringLiteral("setPageView:"), {[this](QAction *sender) { setPageView(sender); }, {}}},
        {QStringLiteral("setFacingPagesView:"), {[this](QAction *sender) { setFacingPagesView(sender); }, {}}},
    });
}

void RZPDFDocDisplayZooming::zoomTo(float zoom)
{
    // The value is stored unclamped first; setZoom stores the clamped one.
    m_currentZoom[size_t(m_view.m_layout.viewState)] = zoom;
    setZoom(zoom);
}

void RZPDFDocDisplayZooming::zoomIn(QAction *)
{
    tell(m_followers.discreteStep);
    zoomTo(zoom() * RZPDFDocDisplay::zoomStep);
}

void RZPDFDocDisplayZooming::zoomOut(QAction *)
{
    tell(m_followers.discreteStep);
    zoomTo(zoom() / RZPDFDocDisplay::zoomStep);
}

void RZPDFDocDisplayZooming::zoomActualSize(QAction *)
{
    tell(m_followers.discreteStep);
    zoomTo(1.0f);
}

void RZPDFDocDisplayZooming::magnifyWithEvent(double magnification)
{
    // The gesture is relative to the present zoom: 0.1 at zoom 2 asks for 2.2. It bypasses
    // zoomTo(), so no discrete step is announced.
    setZoom(float((1 + magnification) * zoom()));
}

bool RZPDFDocDisplayZooming::isZoomInOK() const
{
    // A zoom within about 0.1 percent of the maximum counts as having reached it, so rounding left
    // by repeated steps does not keep the command enabled.
    return zoom() * zoomTolerance < RZPDFDocDisplay::maximumZoom;
}

bool RZPDFDocDisplayZooming::isZoomOutOK() const
{
    return zoom() / zoomTolerance > RZPDFDocDisplay::minimumZoom;
}

float RZPDFDocDisplayZooming::zoomForFitUsingFrame(const QRectF &frame, bool fillWidth) const
{
    const RZPDFDocScrollingView *scrollView = m_view.enclosingScrollView();
    QSizeF content = scrollView ? scrollView->contentSizeForFrameSize(frame.size()) : frame.size();
    // A zero side would stay zero however often it is multiplied by 1.1, and the shrinking loop
    // would use up all its steps.
    content = QSizeF(std::max(1.0, content.width()), std::max(1.0, content.height()));
    float z = zoom();
    const float viewingScale = m_viewingScale;
    const double s = double(z * viewingScale);
    const QSizeF page = m_view.layout().sizeToFit(m_view.document(), m_view.startingPageInView());
    if (page.width() <= 0 || page.height() <= 0)
        return z;
    // The area is the space in unscaled page units at the present zoom, so it can be compared with
    // the page size directly.
    QSizeF area = content / s;

    // The page is too big, so the zoom drops until it fits. With fillWidth, a page 600 wide and
    // 500 of space at scale 1, the area grows to 550 and then 605, and z ends at 1 / 1.21, about
    // 0.83. The height counts only when the whole page is to fit.
    if (float(area.width() / page.width()) < 1 || (!fillWidth && float(area.height() / page.height()) < 1)) {
        for (int i = 0; i < maxFitSteps && (page.width() > area.width() || (!fillWidth && page.height() > area.height()));
             ++i) {
            area *= 1.1;
            z = float(z / 1.1);
        }
        return z;
    }
    double w = page.width() * z * viewingScale;
    double h = page.height() * z * viewingScale;
    // Here the page has room and grows until it no longer fits. With fillWidth, 1000 of space and
    // a page 500 wide at scale 1, the eighth step passes 1000, and stepping back once gives 1.1 to
    // the 7th, about 1.95.
    for (int i = 0; i < maxFitSteps && content.width() > w && (fillWidth || content.height() > h); ++i) {
        w *= 1.1;
        h *= 1.1;
        z = float(z * 1.1);
    }
    // The last step that still fitted.
    return float(z / 1.1);
}

QRectF RZPDFDocDisplayZooming::visibleRect(QObject *sender) const
{
    QWidget *top = m_view.window();
    // When the window itself is the sender, or is full screen, the space comes from the screen,
    // because the window's present size is not the limit. Other senders get the space the view has
    // now.
    if ((sender && sender == top) || (top && top->isFullScreen())) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return {};
        // The page is to fit on the screen inside the window: the desktop's
        // panels (unless full screen), the window's title bar and menu bar,
        // the toolbar and the editing bar take their share first.
        const bool fullScreen = top && top->isFullScreen();
        QRectF frame(fullScreen ? screen->geometry() : screen->availableGeometry());
        double bars = double(visibleToolbarHeight()) + double(visibleEditingbarHeight());
        if (const auto *main = qobject_cast<const QMainWindow *>(top); main && main->menuWidget()
            && main->menuWidget()->isVisible())
            bars += main->menuWidget()->height();
        if (top && !fullScreen)
            bars += std::max(0, top->frameGeometry().height() - top->height());
        // Only the height is reduced and the origin stays, which is enough because
        // zoomForFitUsingFrame() uses nothing but the size.
        frame.setHeight(std::max(0.0, frame.height() - bars));
        return frame;
    }
    const RZPDFDocScrollingView *scrollView = m_view.enclosingScrollView();
    return scrollView ? QRectF(scrollView->geometry()) : QRectF(m_view.QWidget::geometry());
}

void RZPDFDocDisplayZooming::zoomToFit(QObject *sender)
{
    tell(m_followers.discreteStep);
    zoomTo(zoomForFitUsingFrame(visibleRect(sender), false));
}

void RZPDFDocDisplayZooming::zoomToWidth(QObject *sender)
{
    tell(m_followers.discreteStep);
    zoomTo(zoomForFitUsingFrame(visibleRect(sender), true));
}

void RZPDFDocDisplayZooming::viewDidEndLiveResize()
{
    const RZPDFDocScrollingView *scrollView = m_view.enclosingScrollView();
    if (!scrollView)
        return;
    const float z = zoomForFitUsingFrame(QRectF(scrollView->geometry()), false);
    // The end of a resize can only enlarge the page; a window made smaller leaves the zoom as it
    // is.
    if (z > zoom())
        zoomTo(z);
}

void RZPDFDocDisplayZooming::setPageView(QAction *)
{
    setViewState(0);
}

void RZPDFDocDisplayZooming::setFacingPagesView(QAction *)
{
    setViewState(1);
}

// --- Zoom and view state ----------------------------------------------------------------

float RZPDFDocDisplayZooming::zoom() const
{
    return m_currentZoom[size_t(m_view.layout().viewState)];
}

double RZPDFDocDisplayZooming::currentViewingScale() const
{
    return double(zoom() * m_viewingScale);
}

void RZPDFDocDisplayZooming::setZoom(float z)
{
    z = std::min(z, RZPDFDocDisplay::maximumZoom);
    z = std::max(z, RZPDFDocDisplay::minimumZoom);
    RZPDFDocScrollingView *scrollView = m_view.enclosingScrollView();
    // The centre is taken before the frame changes size, since resizing alters the visible part.
    const QPointF centre = (scrollView ? scrollView->documentVisibleRect() : m_view.visibleRect()).center();

    m_view.setFrameSizeKeepingBounds(m_view.m_bounds.size() * double(z * m_viewingScale));
    if (scrollView) {
        // The visible size is measured again at the new scale. For a centre of (500, 500) and 200
        // by 150 now visible, the scroll goes to (400, 425), which puts the same point back in the
        // middle.
        const QRectF visible = scrollView->documentVisibleRect();
        m_view.scrollToPoint(centre - QPointF(visible.width() / 2, visible.height() / 2));
    }
    tell(m_followers.zoomChanged);
    m_view.prepareForDrawing();

    // The limited value must be stored before postScaleFactor(), which sends whatever zoom()
    // returns.
    m_currentZoom[size_t(m_view.m_layout.viewState)] = z;
    postScaleFactor();
    m_view.update();
}

void RZPDFDocDisplayZooming::setViewState(int state)
{
    if (m_view.isInWindow())
        m_view.resignViews();
    // The page is noted before the new framing and the followers run, so that it can be set again
    // afterwards; -1 means there was none.
    const qint64 remembered = m_view.m_startingPageInView;
    // The state indexes m_currentZoom, so a value other than 0 or 1 falls back to the single page
    // view.
    m_view.m_layout.viewState = (state == 0 || state == 1) ? state : 0;
    m_view.setFramingForNewSinglePage();
    tell(m_followers.viewStateChanged);
    if (remembered != -1)
        m_view.setStartingPageInView(remembered);
    m_view.newPageDisplayedLeaveUndo(false, true);
    // The zoom in force is now the one kept for the new state, so it is announced even though
    // setZoom() was not called here.
    postScaleFactor();
}

void RZPDFDocDisplayZooming::postScaleFactor()
{
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayScaleFactorInViewChanged, &m_view,
                                                       {{RZPDFDocDisplayScaleFactorInViewKey, zoom()}});
}

float RZPDFDocDisplayZooming::readViewingScale()
{
    if (KWPreferencesManager::sharedManager()->viewingScaleFactor() <= 1)
        return 1.0f;
    // The scale that shows a page at its printed size on the main screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0f;
    const QSizeF millimetres = screen->physicalSize();
    const QSizeF points = screen->size();
    if (millimetres.width() <= 0 || millimetres.height() <= 0)
        return 1.0f;
    const float mmPerInch = 25.4f;
    // Screen points per inch over 72 page units per inch: 1920 points across 508 mm make 96 per
    // inch and a scale of about 1.33. The two directions are averaged.
    const float x = float(points.width() / millimetres.width()) * mmPerInch / 72.0f;
    const float y = float(points.height() / millimetres.height()) * mmPerInch / 72.0f;
    return (x + y) / 2;
}

// --- The window's bars ------------------------------------------------------------------------------------

float RZPDFDocDisplayZooming::visibleToolbarHeight() const
{
    auto *window = qobject_cast<QMainWindow *>(m_view.window());
    if (!window)
        return 0;
    double top = 0, bottom = 0;
    bool any = false;
    for (QToolBar *bar : window->findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!bar->isVisible() || window->toolBarArea(bar) != Qt::TopToolBarArea)
            continue;
        // The height spans from the highest top to the lowest bottom, so bars side by side count
        // once and stacked rows add up. QRect::bottom() is the last row inside, hence the 1: bars
        // at 0 to 39 and 40 to 69 give 70.
        top = any ? std::min(top, double(bar->geometry().top())) : bar->geometry().top();
        bottom = any ? std::max(bottom, double(bar->geometry().bottom() + 1)) : bar->geometry().bottom() + 1;
        any = true;
    }
    if (!any)
        return 0;
    // A full-screen window lays its bars out anew: measure every time.
    if (m_cachedToolbarHeight <= 0 || window->isFullScreen())
        m_cachedToolbarHeight = bottom - top;
    return float(m_cachedToolbarHeight);
}

float RZPDFDocDisplayZooming::visibleEditingbarHeight() const
{
    // Zero doubles as "not measured yet", so a bar found to have no height is measured again at
    // the next call, while a positive height is kept.
    if (m_cachedEditingbarHeight <= 0) {
        const QWidget *window = m_view.window();
        const auto *main = qobject_cast<const QMainWindow *>(window);
        const QWidget *content = main && main->centralWidget() ? main->centralWidget() : window;
        const RZPDFDocScrollingView *scrollView = m_view.enclosingScrollView();
        if (!content || !scrollView || content == &m_view)
            return 0;
        // What the scroll view leaves of the content's height is taken as the bar: 900 less 860
        // gives 40.
        m_cachedEditingbarHeight = std::max(0, content->height() - scrollView->height());
    }
    return float(m_cachedEditingbarHeight);
}
