#include "imageoverlays/ImageOverlayFixtures.h"

#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "support/RawPdfBuilder.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace overlaytest {

QByteArray pageWithContentImage(int w, int h, const QRectF &placement)
{
    std::vector<int> pages;
    auto b = ledrintest::RawPdfBuilder::withPages(1, &pages);
    QByteArray pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.append(char(40 + x * 40 / w)).append(char(40 + y * 40 / h)).append(char(60));
    const int image = b.addStream(pixels, "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(w)
                                              + " /Height " + QByteArray::number(h)
                                              + " /BitsPerComponent 8 /ColorSpace /DeviceRGB >>");
    const auto n = [](double v) { return QByteArray::number(v, 'g', 10); };
    const int content = b.addStream("q " + n(placement.width()) + " 0 0 " + n(placement.height()) + " "
                                    + n(placement.x()) + " " + n(placement.y()) + " cm /Im1 Do Q\n");
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 "
                        + QByteArray::number(image) + " 0 R >> >> /Contents " + QByteArray::number(content)
                        + " 0 R >>");
    return b.data();
}

QByteArray vectorPicture()
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 100, 100), Qt::red);
    painter.fillRect(QRectF(100, 0, 100, 100), Qt::blue);
    painter.end();
    return pdf;
}

RZPDFImprintPtr firstContentImage(RZPDFPage &page)
{
    page.processEmbeddedImages();
    for (const RZPDFImprintPtr &imprint : page.imprints())
        if (imprint->kind() == RZPDFImprint::Kind::ProxyImage)
            return imprint;
    return nullptr;
}

} // namespace overlaytest
