/*
 * Measures texts in points, gives each a box in page space, where y goes up, and draws them into
 * PDF pages, where the painter's y goes down. boxOf() is the base of both halves: bounds() unites
 * the boxes into the frame, and drawTexts() places each text relative to that frame. appearance()
 * makes one page and appearances() a page per renderer, while imprint() wraps the single page in a
 * locked object placed at the same frame.
 */
#include "model/RZPDFTextRenderer.h"
#include "model/RZPDFDrawing.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"

#include "kwpdf/KWPDFImprint.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace {

// Metrics in points, as the texts are drawn into PDF (72 units an inch);
// the screen's metrics would be a third larger.
QFontMetricsF pointMetrics(const QFont &font)
{
    // Only the image's resolution matters, so one pixel is enough: 72 / 0.0254 rounds to 2835 dots
    // per metre, which is 72 per inch again.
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
    // A text 40 wide at x 300 starts at 300 when left aligned, at 260 when right aligned and at
    // 280 when centred.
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

void RZPDFTextRenderer::drawTexts(QPainter &painter, const QRectF &frame) const
{
    for (const Entry &e : m_entries) {
        // In y-up space top() is the box's lower edge and bottom() its upper one. A box from y 100
        // to 112 in a frame from 99 to 113, with a descent of 3, puts the baseline at 113 - (100 +
        // 3) = 10 below the frame's top.
        const QRectF entryBox = boxOf(e);
        const QFontMetricsF metrics = pointMetrics(e.font);
        painter.setFont(e.font);
        painter.setPen(e.color);
        // The baseline sits the descent above the box's bottom.
        const QPointF baseline(entryBox.left() - frame.left(), frame.bottom() - (entryBox.top() + metrics.descent()));
        painter.drawText(baseline, e.text);
    }
}

QByteArray RZPDFTextRenderer::appearance(QRectF *frame) const
{
    // *frame stays as the caller left it when there is nothing to draw.
    if (m_entries.empty())
        return {};
    *frame = bounds().adjusted(-1, -1, 1, 1);
    const QRectF box = *frame;
    // The painter is y down from the frame's top edge (the top in page
    // space, where y goes up).
    return RZPDFDrawing::onePagePDF(box, [&](QPainter &painter) { drawTexts(painter, box); });
}

QByteArray RZPDFTextRenderer::appearances(const std::vector<RZPDFTextRenderer> &renderers,
                                          std::vector<QRectF> *frames)
{
    frames->clear();
    for (const RZPDFTextRenderer &renderer : renderers) {
        // One renderer without entries gives up the whole PDF, as the pages must match the
        // renderers by index; frames may then hold the boxes of those before it.
        if (renderer.isEmpty())
            return {};
        // The writer's pages come in whole points.
        const QRectF grown = renderer.bounds().adjusted(-1, -1, 1, 1);
        // The corner stays and the size is rounded up: 50.3 by 14.2 becomes 51 by 15, the extra
        // going right and up in page space.
        frames->push_back(QRectF(grown.topLeft(), QSizeF(std::ceil(grown.width()), std::ceil(grown.height()))));
    }
    if (renderers.empty())
        return {};
    // ExactMatch keeps the frame's own size from being swapped for a nearby standard paper size,
    // and the empty margins let the painter start at the page's corner.
    const auto layoutOf = [](const QRectF &frame) {
        return QPageLayout(QPageSize(frame.size(), QPageSize::Point, QString(), QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF());
    };
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 dots an inch one painter unit is one point, the unit the boxes were measured in.
        writer.setResolution(72);
        // begin() opens the first page, so its size has to be set before that.
        writer.setPageLayout(layoutOf(frames->front()));
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        for (size_t i = 0; i < renderers.size(); ++i) {
            if (i > 0) {
                // A layout takes effect with the next page started, so it comes before newPage().
                writer.setPageLayout(layoutOf((*frames)[i]));
                writer.newPage();
            }
            renderers[i].drawTexts(painter, (*frames)[i]);
        }
        // Ending the painter completes the PDF, which has to happen before the buffer is read.
        painter.end();
    }
    return buffer.data();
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
    // With y going up, topLeft() is the frame's lower left corner and bottomRight() its upper
    // right.
    object->setRectControlPointsOrigin(frame.topLeft(), frame.bottomRight(), 0);
    object->setLocked(true);
    object->doneInitialization();
    return object;
}
