#include "model/RZPDFTextRenderer.h"
#include "model/RZPDFDrawing.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"

#include "kwpdf/KWPDFImprint.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace {

// Metrics in points, as the texts are drawn into PDF (72 units an inch);
// the screen's metrics would be a third larger.
QFontMetricsF pointMetrics(const QFont &font)
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = qRound(72 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return QFontMetricsF(font, &device);
}

} // namespace

void RZPDFTextRenderer::addText(const QString &text, const QFont &font, const QPointF &point, Alignment alignment,
                                const QColor &color)
{
    m_entries.push_back({text, font, color, point, alignment});
}

QRectF RZPDFTextRenderer::boxOf(const Entry &entry)
{
    const QFontMetricsF metrics = pointMetrics(entry.font);
    const double width = metrics.horizontalAdvance(entry.text);
    const double height = metrics.height();
    double left = entry.point.x();
    if (entry.alignment == Right)
        left -= width;
    else if (entry.alignment == Center)
        left -= width / 2;
    return QRectF(left, entry.point.y(), width, height);
}

QRectF RZPDFTextRenderer::bounds() const
{
    QRectF all;
    for (const Entry &e : m_entries)
        all = all.isNull() ? boxOf(e) : all.united(boxOf(e));
    return all;
}

QByteArray RZPDFTextRenderer::appearance(QRectF *frame) const
{
    if (m_entries.empty())
        return {};
    *frame = bounds().adjusted(-1, -1, 1, 1);
    const QRectF box = *frame;
    return RZPDFDrawing::onePagePDF(box, [&](QPainter &painter) {
        // The painter is y down from the frame's top edge (the top in page
        // space, where y goes up).
        for (const Entry &e : m_entries) {
            const QRectF entryBox = boxOf(e);
            const QFontMetricsF metrics = pointMetrics(e.font);
            painter.setFont(e.font);
            painter.setPen(e.color);
            // The baseline sits the descent above the box's bottom.
            const QPointF baseline(entryBox.left() - box.left(),
                                   box.bottom() - (entryBox.top() + metrics.descent()));
            painter.drawText(baseline, e.text);
        }
    });
}

RZPDFImprintPtr RZPDFTextRenderer::imprint(RZPDFPage *page) const
{
    QRectF frame;
    const QByteArray pdf = appearance(&frame);
    if (pdf.isEmpty())
        return nullptr;
    auto engine = KWPDFImprint::imprintWithData(pdf, RZPDFImprint::computeOriginOffsetWithPage(page, frame.topLeft()));
    if (!engine)
        return nullptr;
    engine->setSize(frame.size());
    engine->setDictionary({});
    auto object = RZPDFImprint::make<RZPDFImprint>(engine, page);
    object->setRectControlPointsOrigin(frame.topLeft(), frame.bottomRight(), 0);
    object->setLocked(true);
    object->doneInitialization();
    return object;
}
