#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

class RZPDFPage;

// Every conversion between the document view's coordinate spaces, so the
// flip between y-up page geometry and Qt's y-down pixels lives in one place.
//
//   view:   page points, y up, origin at the lower left of the laid-out
//           pages (the view's bounds);
//   frame:  view coordinates times the scale (zoom times viewing scale),
//           still y up; the scroll position is the lower-left corner of
//           the visible area in frame coordinates (the clip origin) and may
//           be negative while a small document is centred;
//   widget: pixels of the view widget, y down, (0, 0) at its top left;
//   page:   points of one page as shown (cropped and rotated), y up, origin
//           at the lower left of the page's rectangle in the view;
//   engine: the page's PDF user space (media box coordinates, unrotated).
//
// A value class: cheap to copy, one per paint or lookup.
class RZPDFViewGeometry {
public:
    RZPDFViewGeometry() = default;
    RZPDFViewGeometry(double scale, const QPointF &clipOrigin, const QSizeF &viewportSize);

    double scale() const { return m_scale; }
    QPointF clipOrigin() const { return m_clipOrigin; }
    QSizeF viewportSize() const { return m_viewportSize; }

    // --- view <-> widget ---------------------------------------------------
    QPointF viewToWidget(const QPointF &point) const;
    QPointF widgetToView(const QPointF &point) const;
    QRectF viewToWidget(const QRectF &rect) const;
    QRectF widgetToView(const QRectF &rect) const;
    // For a painter that draws in view coordinates.
    QTransform viewToWidgetTransform() const;
    // The area the widget shows, in view coordinates (not limited to the
    // bounds).
    QRectF visibleViewRect() const;

    // --- page <-> view (pageViewRect: the page's rectangle in the view) -----
    static QPointF pageToView(const QPointF &point, const QRectF &pageViewRect);
    static QPointF viewToPage(const QPointF &point, const QRectF &pageViewRect);
    static QRectF pageToView(const QRectF &rect, const QRectF &pageViewRect);
    static QRectF viewToPage(const QRectF &rect, const QRectF &pageViewRect);
    QPointF pageToWidget(const QPointF &point, const QRectF &pageViewRect) const;
    QPointF widgetToPage(const QPointF &point, const QRectF &pageViewRect) const;
    QTransform pageToWidgetTransform(const QRectF &pageViewRect) const;

    // --- frame device pixels -------------------------------------------------
    // A rectangle of device pixels in frame space (y up; `devicePixelRatio`
    // device pixels per widget pixel) <-> view coordinates and widget pixels.
    // Bitmaps rendered on this grid land on whole device pixels.
    QRectF frameDeviceToView(const QRect &deviceRect, double devicePixelRatio) const;
    QRectF frameDeviceToWidget(const QRect &deviceRect, double devicePixelRatio) const;
    // The whole device pixels lying inside a view rectangle / covering it.
    QRect viewToFrameDeviceInside(const QRectF &viewRect, double devicePixelRatio) const;
    QRect viewToFrameDeviceCovering(const QRectF &viewRect, double devicePixelRatio) const;

    // --- page <-> engine -----------------------------------------------------
    // `pageToDisplay` maps engine space to the shown page in points with y
    // down (the engine's display transform); `shownHeight` is the height of
    // the shown page.
    static QTransform engineToPageTransform(const QTransform &pageToDisplay, double shownHeight);
    static QTransform pageToEngineTransform(const QTransform &pageToDisplay, double shownHeight);
    // The same for a page of the model (identity without an engine page).
    static QTransform engineToPageTransform(const RZPDFPage &page);
    static QTransform pageToEngineTransform(const RZPDFPage &page);

    // --- scroll bars -----------------------------------------------------------
    // A vertical scroll bar counts from the top; the clip origin from the
    // bottom. `range` is the frame height less the visible height.
    static double verticalScrollValueForClipY(double clipY, double range);
    static double clipYForVerticalScrollValue(double value, double range);

private:
    double m_scale = 1.0;
    QPointF m_clipOrigin;
    QSizeF m_viewportSize;
};
