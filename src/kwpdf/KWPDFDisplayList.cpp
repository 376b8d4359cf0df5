#include "kwpdf/KWPDFDisplayList.h"

#include "kwpdf/KWPixelBufferPool.h"

#include "kwpdf/shim/kwshim.h"

#include <QSysInfo>

#include <cmath>

namespace {
// Keeps an accidental huge request from allocating gigabytes.
constexpr qint64 maxPixels = 400LL * 1000 * 1000;
} // namespace

QImage KWPDFDisplayList::render(double scale) const
{
    return render(scale, QRectF());
}

QImage KWPDFDisplayList::render(double scale, const QRectF &pageRect) const
{
    return render(scale, pageRect, false);
}

QImage KWPDFDisplayList::renderOpaque(double scale, const QRectF &pageRect) const
{
    return render(scale, pageRect, true);
}

QImage KWPDFDisplayList::render(double scale, const QRectF &pageRect, bool opaque) const
{
    if (!m_list || !(scale > 0) || !std::isfinite(scale))
        return {};
    // The area to draw, in display points.
    QRectF area = m_bounds;
    if (!pageRect.isNull())
        area = m_pageToDisplay.mapRect(pageRect.normalized()).intersected(m_bounds);
    if (area.isEmpty())
        return {};
    const int w = std::max(1, int(std::ceil(area.width() * scale - 0.01)));
    const int h = std::max(1, int(std::ceil(area.height() * scale - 0.01)));
    if (qint64(w) * h > maxPixels)
        return {};
    // Cleared to opaque white and drawn over, every pixel stays opaque: its
    // alpha byte is the 0xff Format_RGB32 holds, where that format's bytes
    // are blue, green, red, alpha.
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        opaque = false;
    QImage image = KWPixelBufferPool::shared().image(
        w, h, opaque ? QImage::Format_RGB32 : QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return {};
    const kw_matrix ctm = {float(scale), 0, 0, float(scale), float(-area.left() * scale),
                           float(-area.top() * scale)};
    kw_status st;
    const auto draw = opaque ? kw_dlist_render_bgra : kw_dlist_render;
    if (draw(m_list.get(), ctm, image.bits(), w, h, int(image.bytesPerLine()), &st) != 0)
        return {};
    return image;
}
