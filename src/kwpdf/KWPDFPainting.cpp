#include "kwpdf/KWPDFPainting.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace kwpdf {
QByteArray paintedPDF(const QSizeF &size, const std::function<void(QPainter &, const QRectF &)> &draw)
{
    if (size.isEmpty() || !draw || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        return {};
    // Qt writes a page size in whole points: a fractional size is painted on
    // the next whole size up, against its lower left corner, and the media
    // box is cut down to the size asked for afterwards.
    const QSize whole(int(std::ceil(size.width())), int(std::ceil(size.height())));
    const bool fractional = whole.width() != size.width() || whole.height() != size.height();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        // Exactly the size asked for: by default Qt snaps a size within a few
        // points of a paper size to that paper size.
        writer.setPageSize(QPageSize(QSizeF(whole), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("kwpdf"));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, whole.height() - size.height());
        draw(painter, QRectF(QPointF(0, 0), size));
    }
    if (!fractional)
        return data;
    const std::shared_ptr<KWPDFDocument> document = KWPDFDocument::initWithData(data);
    const std::shared_ptr<KWPDFPage> page = document && document->pageCount() == 1 ? document->pageAtIndex(0) : nullptr;
    if (!page || !page->setMediaBox(QRectF(QPointF(0, 0), size)))
        return {};
    return document->dataRepresentation();
}
} // namespace kwpdf
