/*
 * Converts points and rectangles between spaces with arithmetic on a stored scale, clip origin and
 * viewport size. Rectangle conversions between view and widget map one corner with the point
 * version and scale the size, and page to widget goes by way of view space. The device pixel
 * methods multiply the scale by the device pixel ratio and stay y up, except frameDeviceToWidget,
 * which also flips.
 */
#include "render/RZPDFViewGeometry.h"

#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"

#include <cmath>

// A zero, negative, NaN or infinite scale becomes 1, so the divisions by m_scale in the inverse
// conversions have a usable divisor.
RZPDFViewGeometry::RZPDFViewGeometry(double scale, const QPointF &clipOrigin, const QSizeF &viewportSize)
    : m_scale(scale > 0 && std::isfinite(scale) ? scale : 1.0), m_clipOrigin(clipOrigin),
      m_viewportSize(viewportSize)
{
}

QPointF RZPDFViewGeometry::viewToWidget(const QPointF &point) const
{
    // With scale 2, clip origin (10, 20) and a viewport 100 high, view point (30, 40) lands at
    // widget (50, 40): 60 − 10, and 100 − (80 − 20).
    return {point.x() * m_scale - m_clipOrigin.x(),
            m_viewportSize.height() - (point.y() * m_scale - m_clipOrigin.y())};
}

QPointF RZPDFViewGeometry::widgetToView(const QPointF &point) const
{
    return {(point.x() + m_clipOrigin.x()) / m_scale,
            (m_viewportSize.height() - point.y() + m_clipOrigin.y()) / m_scale};
}

QRectF RZPDFViewGeometry::viewToWidget(const QRectF &rect) const
{
    const QRectF r = rect.normalized();
    // QRectF calls the larger y bottom(); in y-up view space that is the upper edge, so it gives
    // the widget rectangle's top.
    const QPointF topLeft = viewToWidget(QPointF(r.left(), r.bottom()));
    return {topLeft, QSizeF(r.width() * m_scale, r.height() * m_scale)};
}

QRectF RZPDFViewGeometry::widgetToView(const QRectF &rect) const
{
    const QRectF r = rect.normalized();
    // The widget's lowest edge has the smallest view y, which must be the origin of the resulting
    // rectangle.
    const QPointF lowerLeft = widgetToView(QPointF(r.left(), r.bottom()));
    return {lowerLeft, QSizeF(r.width() / m_scale, r.height() / m_scale)};
}

QTransform RZPDFViewGeometry::viewToWidgetTransform() const
{
    // The same mapping as the point version, multiplied out: y becomes −scale · y + viewport
    // height + clip y. The two must change together.
    return QTransform(m_scale, 0, 0, -m_scale, -m_clipOrigin.x(), m_viewportSize.height() + m_clipOrigin.y());
}

QRectF RZPDFViewGeometry::visibleViewRect() const
{
    return widgetToView(QRectF(QPointF(0, 0), m_viewportSize));
}

QPointF RZPDFViewGeometry::pageToView(const QPointF &point, const QRectF &pageViewRect)
{
    // topLeft() holds the smallest x and y, which in y-up view space is the page's lower-left
    // corner, so a plain offset is enough.
    return point + pageViewRect.topLeft();
}

QPointF RZPDFViewGeometry::viewToPage(const QPointF &point, const QRectF &pageViewRect)
{
    return point - pageViewRect.topLeft();
}

QRectF RZPDFViewGeometry::pageToView(const QRectF &rect, const QRectF &pageViewRect)
{
    return rect.translated(pageViewRect.topLeft());
}

QRectF RZPDFViewGeometry::viewToPage(const QRectF &rect, const QRectF &pageViewRect)
{
    return rect.translated(-pageViewRect.topLeft());
}

QPointF RZPDFViewGeometry::pageToWidget(const QPointF &point, const QRectF &pageViewRect) const
{
    return viewToWidget(pageToView(point, pageViewRect));
}

QPointF RZPDFViewGeometry::widgetToPage(const QPointF &point, const QRectF &pageViewRect) const
{
    return viewToPage(widgetToView(point), pageViewRect);
}

QTransform RZPDFViewGeometry::pageToWidgetTransform(const QRectF &pageViewRect) const
{
    // The translation is folded in here rather than composed, so a page far
    // down a long document keeps its precision next to the visible area.
    const QPointF origin = viewToWidget(pageViewRect.topLeft());
    return QTransform(m_scale, 0, 0, -m_scale, origin.x(), origin.y());
}

QRectF RZPDFViewGeometry::frameDeviceToView(const QRect &deviceRect, double devicePixelRatio) const
{
    const double k = m_scale * devicePixelRatio;
    return {deviceRect.x() / k, deviceRect.y() / k, deviceRect.width() / k, deviceRect.height() / k};
}

QRectF RZPDFViewGeometry::frameDeviceToWidget(const QRect &deviceRect, double devicePixelRatio) const
{
    const double d = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const double left = deviceRect.x() / d - m_clipOrigin.x();
    // The upper edge in y-up space is y plus height. With ratio 2, clip y 0 and a viewport 100
    // high, device y 40 and height 60 give a top of 100 − 50 = 50.
    const double top = m_viewportSize.height() - ((deviceRect.y() + deviceRect.height()) / d - m_clipOrigin.y());
    return {left, top, deviceRect.width() / d, deviceRect.height() / d};
}

QRect RZPDFViewGeometry::viewToFrameDeviceInside(const QRectF &viewRect, double devicePixelRatio) const
{
    // Edges round inward: with k = 2, a view span from 10.3 to 20.3 is 20.6 to 40.6 in pixels and
    // yields 21 to 40. A span that holds no whole pixel yields a null rectangle.
    const double k = m_scale * devicePixelRatio;
    const QRectF r = viewRect.normalized();
    // A hair of tolerance keeps an edge that lies on a pixel boundary up to
    // rounding error from losing that pixel.
    const double left = std::ceil(r.left() * k - 1e-6), bottom = std::ceil(r.top() * k - 1e-6);
    const double right = std::floor(r.right() * k + 1e-6), top = std::floor(r.bottom() * k + 1e-6);
    if (right <= left || top <= bottom)
        return {};
    return {int(left), int(bottom), int(right - left), int(top - bottom)};
}

QRect RZPDFViewGeometry::viewToFrameDeviceCovering(const QRectF &viewRect, double devicePixelRatio) const
{
    const double k = m_scale * devicePixelRatio;
    const QRectF r = viewRect.normalized();
    // Edges round outward, so 20.6 to 40.6 becomes 20 to 41. The tolerance here stops rounding
    // error from adding a pixel, so a rectangle from frameDeviceToView returns to the same device
    // pixels.
    const double left = std::floor(r.left() * k + 1e-6), bottom = std::floor(r.top() * k + 1e-6);
    const double right = std::ceil(r.right() * k - 1e-6), top = std::ceil(r.bottom() * k - 1e-6);
    if (right <= left || top <= bottom)
        return {};
    return {int(left), int(bottom), int(right - left), int(top - bottom)};
}

QTransform RZPDFViewGeometry::engineToPageTransform(const QTransform &pageToDisplay, double shownHeight)
{
    // Display space is y down from the shown page's top; page space y up
    // from its bottom.
    return pageToDisplay * QTransform(1, 0, 0, -1, 0, shownHeight);
}

QTransform RZPDFViewGeometry::pageToEngineTransform(const QTransform &pageToDisplay, double shownHeight)
{
    // QTransform::inverted() returns the identity when the matrix cannot be inverted.
    return engineToPageTransform(pageToDisplay, shownHeight).inverted();
}

QTransform RZPDFViewGeometry::engineToPageTransform(const RZPDFPage &page)
{
    return page.engineToPageTransform();
}

QTransform RZPDFViewGeometry::pageToEngineTransform(const RZPDFPage &page)
{
    return engineToPageTransform(page).inverted();
}

double RZPDFViewGeometry::verticalScrollValueForClipY(double clipY, double range)
{
    // At the top of the document clipY equals range and the value is 0; at the bottom clipY is 0
    // and the value is range.
    return range - clipY;
}

double RZPDFViewGeometry::clipYForVerticalScrollValue(double value, double range)
{
    return range - value;
}
