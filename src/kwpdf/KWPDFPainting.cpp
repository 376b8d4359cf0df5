#include "kwpdf/KWPDFPainting.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace kwpdf {
QByteArray paintedPDF(const QSizeF &size, const std::function<void(QPainter &, const QRectF &)> &draw)
{
    if (size.isEmpty() || !draw)
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        // Exactly the size asked for: by default Qt snaps a size within a few
        // points of a paper size to that paper size.
        writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("kwpdf"));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, QRectF(QPointF(0, 0), size));
    }
    return data;
}
} // namespace kwpdf
