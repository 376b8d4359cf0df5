// Zoom and view state of the document view.
#include "view/RZPDFDocDisplay.h"

#include "view/RZCenteringClipView.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocScrollingView.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <algorithm>

namespace {
// The zoom tests leave room for rounding.
constexpr float zoomTolerance = 1.001f;
// Fitting never needs more steps than this between the zoom bounds.
constexpr int maxFitSteps = 200;
} // namespace

double RZPDFDocDisplay::currentViewingScale() const
{
    return double(zoom() * m_viewingScale);
}

void RZPDFDocDisplay::setZoom(float z)
{
    z = std::min(z, maximumZoom);
    z = std::max(z, minimumZoom);
    RZPDFDocScrollingView *scrollView = enclosingScrollView();
    const QPointF centre = (scrollView ? scrollView->documentVisibleRect() : visibleRect()).center();

    setFrameSizeKeepingBounds(m_bounds.size() * double(z * m_viewingScale));
    if (scrollView) {
        const QRectF visible = scrollView->documentVisibleRect();
        scrollToPoint(centre - QPointF(visible.width() / 2, visible.height() / 2));
    }
    clearZoomedRenderCache();
    prepareForDrawing();

    m_currentZoom[size_t(m_layout.viewState)] = z;
    postScaleFactor();
    update();
}

void RZPDFDocDisplay::zoomIn(QAction *)
{
    renderSharpAtOnce();
    // The step is stored unclamped first; setZoom stores the clamped value.
    m_currentZoom[size_t(m_layout.viewState)] = zoom() * zoomStep;
    setZoom(zoom());
}

void RZPDFDocDisplay::zoomOut(QAction *)
{
    renderSharpAtOnce();
    m_currentZoom[size_t(m_layout.viewState)] = zoom() / zoomStep;
    setZoom(zoom());
}

void RZPDFDocDisplay::zoomActualSize(QAction *)
{
    renderSharpAtOnce();
    m_currentZoom[size_t(m_layout.viewState)] = 1.0f;
    setZoom(1.0f);
}

void RZPDFDocDisplay::magnifyWithEvent(double magnification)
{
    setZoom(float((1 + magnification) * zoom()));
}

bool RZPDFDocDisplay::isZoomInOK() const
{
    return zoom() * zoomTolerance < maximumZoom;
}

bool RZPDFDocDisplay::isZoomOutOK() const
{
    return zoom() / zoomTolerance > minimumZoom;
}

float RZPDFDocDisplay::zoomForFitUsingFrame(const QRectF &frame, bool fillWidth) const
{
    const RZPDFDocScrollingView *scrollView = enclosingScrollView();
    QSizeF content = scrollView ? scrollView->contentSizeForFrameSize(frame.size()) : frame.size();
    content = QSizeF(std::max(1.0, content.width()), std::max(1.0, content.height()));
    float z = zoom();
    const double s = double(z * m_viewingScale);
    const QSizeF page = m_layout.sizeToFit(m_document, m_startingPageInView);
    if (page.width() <= 0 || page.height() <= 0)
        return z;
    QSizeF area = content / s;

    if (float(area.width() / page.width()) < 1 || (!fillWidth && float(area.height() / page.height()) < 1)) {
        for (int i = 0; i < maxFitSteps && (page.width() > area.width() || (!fillWidth && page.height() > area.height()));
             ++i) {
            area *= 1.1;
            z = float(z / 1.1);
        }
        return z;
    }
    double w = page.width() * z * m_viewingScale;
    double h = page.height() * z * m_viewingScale;
    for (int i = 0; i < maxFitSteps && content.width() > w && (fillWidth || content.height() > h); ++i) {
        w *= 1.1;
        h *= 1.1;
        z = float(z * 1.1);
    }
    // The last step that still fitted.
    return float(z / 1.1);
}

QRectF RZPDFDocDisplay::visibleRect(QObject *sender) const
{
    QWidget *top = window();
    if ((sender && sender == top) || (top && top->isFullScreen())) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return {};
        // The page is to fit on the screen inside the window: the desktop's
        // panels (unless full screen), the window's title bar and menu bar,
        // the toolbar and the editing bar take their share first.
        const bool fullScreen = top && top->isFullScreen();
        QRectF frame(fullScreen ? screen->geometry() : screen->availableGeometry());
        double bars = double(m_navigation->visibleToolbarHeight()) + double(m_navigation->visibleEditingbarHeight());
        if (const auto *main = qobject_cast<const QMainWindow *>(top); main && main->menuWidget()
            && main->menuWidget()->isVisible())
            bars += main->menuWidget()->height();
        if (top && !fullScreen)
            bars += std::max(0, top->frameGeometry().height() - top->height());
        frame.setHeight(std::max(0.0, frame.height() - bars));
        return frame;
    }
    const RZPDFDocScrollingView *scrollView = enclosingScrollView();
    return scrollView ? QRectF(scrollView->geometry()) : QRectF(QWidget::geometry());
}

void RZPDFDocDisplay::zoomToFit(QObject *sender)
{
    renderSharpAtOnce();
    const float z = zoomForFitUsingFrame(visibleRect(sender), false);
    m_currentZoom[size_t(m_layout.viewState)] = z;
    setZoom(z);
}

void RZPDFDocDisplay::zoomToWidth(QObject *sender)
{
    renderSharpAtOnce();
    const float z = zoomForFitUsingFrame(visibleRect(sender), true);
    m_currentZoom[size_t(m_layout.viewState)] = z;
    setZoom(z);
}

void RZPDFDocDisplay::viewDidEndLiveResize()
{
    const RZPDFDocScrollingView *scrollView = enclosingScrollView();
    if (!scrollView)
        return;
    const float z = zoomForFitUsingFrame(QRectF(scrollView->geometry()), false);
    if (z > zoom()) {
        m_currentZoom[size_t(m_layout.viewState)] = z;
        setZoom(z);
    }
}

void RZPDFDocDisplay::setViewState(int state)
{
    if (isInWindow())
        resignViews();
    const qint64 remembered = m_startingPageInView;
    m_layout.viewState = (state == 0 || state == 1) ? state : 0;
    setFramingForNewSinglePage();
    m_linkForwardStack.clear();
    m_linkBackStack.clear();
    if (remembered != -1)
        setStartingPageInView(remembered);
    newPageDisplayedLeaveUndo(false, true);
    postScaleFactor();
}

void RZPDFDocDisplay::setPageView(QAction *)
{
    setViewState(0);
}

void RZPDFDocDisplay::setFacingPagesView(QAction *)
{
    setViewState(1);
}
