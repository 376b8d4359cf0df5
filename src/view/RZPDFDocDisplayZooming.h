#pragma once

#include "platform/Responder.h"

#include <QRectF>

#include <array>
#include <functional>

class QAction;
class QObject;
class RZPDFDocDisplay;

// The zoom and page-view commands of the document view: steps in and out,
// actual size, fitting the page or its width into the window (or the
// screen), the zoom after a live resize, and single or facing pages.
// Owned by the view (view.zooming()); answers the commands as a companion
// of the view. Main thread only.
class RZPDFDocDisplayZooming : public platform::Responder {
public:
    explicit RZPDFDocDisplayZooming(RZPDFDocDisplay &view);

    // What a zoom tells the parts of the view above it; set by the view
    // once it has made them.
    struct Followers {
        // A discrete step (in, out, actual size, fit) is coming: the next
        // drawing renders sharp at once.
        std::function<void()> discreteStep;
        // The zoom changed: what was rendered at the old one goes.
        std::function<void()> zoomChanged;
        // Single or facing pages changed: the link history goes.
        std::function<void()> viewStateChanged;
    };
    void setFollowers(Followers followers) { m_followers = std::move(followers); }

    // The zoom of the current view state, without the viewing scale.
    float zoom() const;
    // The zoom of each view state (single page, facing pages).
    std::array<float, 2> &zoomsByViewState() { return m_currentZoom; }
    float viewingScale() const { return m_viewingScale; }
    void setViewingScale(float scale) { m_viewingScale = scale; }
    double currentViewingScale() const;
    void setZoom(float zoom);
    void setViewState(int state);
    // Announces the zoom of the current view state.
    void postScaleFactor();
    static float readViewingScale();

    void zoomIn(QAction *sender = nullptr);
    void zoomOut(QAction *sender = nullptr);
    void zoomActualSize(QAction *sender = nullptr);
    void magnifyWithEvent(double magnification);
    bool isZoomInOK() const;
    bool isZoomOutOK() const;
    float zoomForFitUsingFrame(const QRectF &frame, bool fillWidth) const;
    // The frame to fit into: the screen for the window itself or in full
    // screen, else the scroll view's frame.
    QRectF visibleRect(QObject *sender) const;
    void zoomToFit(QObject *sender = nullptr);
    void zoomToWidth(QObject *sender = nullptr);
    // After the user resized the window: zoom in (never out) to fit.
    void viewDidEndLiveResize();
    void setPageView(QAction *sender = nullptr);
    void setFacingPagesView(QAction *sender = nullptr);

    // The heights of the window's top toolbars and of the editing bar, which
    // a fit to the screen leaves room for.
    float visibleToolbarHeight() const;
    float visibleEditingbarHeight() const;

private:
    static void tell(const std::function<void()> &follower)
    {
        if (follower)
            follower();
    }
    // Stores `zoom` for the current view state, then zooms to it clamped.
    void zoomTo(float zoom);

    RZPDFDocDisplay &m_view;
    Followers m_followers;
    std::array<float, 2> m_currentZoom{1.0f, 1.0f};
    // Measured once (the toolbar's again in full screen).
    mutable double m_cachedToolbarHeight = 0;
    mutable double m_cachedEditingbarHeight = 0;
    float m_viewingScale = 1.0f;
};
