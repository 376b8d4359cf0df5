#pragma once

#include <QImage>
#include <QRectF>
#include <QTransform>

#include <memory>

struct kw_dlist;

// A recorded page, ready to be rasterised on any thread without the
// document's lock. Copies share the recording.
class KWPDFDisplayList
{
public:
    KWPDFDisplayList() = default;

    bool isNull() const { return !m_list; }
    // Size of the page as shown (cropped and rotated), in points.
    QSizeF size() const { return m_bounds.size(); }
    // Engine page space (PDF, y up) -> shown page in points (y down, rotated).
    QTransform pageToDisplay() const { return m_pageToDisplay; }
    quint64 generation() const { return m_generation; }

    // The whole page at `scale` pixels per point, on white.
    QImage render(double scale) const;
    // A rectangle of the page given in engine page space.
    QImage render(double scale, const QRectF &pageRect) const;
    // The same for a screen: opaque (QImage::Format_RGB32), which a
    // window's surface takes by a copy instead of converting and blending
    // every pixel. Null `pageRect`: the whole page.
    QImage renderOpaque(double scale, const QRectF &pageRect) const;

private:
    QImage render(double scale, const QRectF &pageRect, bool opaque) const;

    friend class KWPDFPage;
    std::shared_ptr<kw_dlist> m_list;
    QRectF m_bounds;
    QTransform m_pageToDisplay;
    quint64 m_generation = 0;
};
