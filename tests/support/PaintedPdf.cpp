/*
 * Lets a callback paint a Letter PDF into memory, one unit to a point.
 */
#include "support/PaintedPdf.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace ledrintest {

QByteArray letterPdf(const std::function<void(QPdfWriter &, QPainter &)> &draw)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    {
        // The painter must end before the bytes are returned, as its end finishes the PDF.
        QPainter painter(&writer);
        draw(writer, painter);
    }
    return pdf;
}

} // namespace ledrintest
