/*
 * Draws through a painter that is handed in, or through one opened here on an image or a PDF
 * writer. The painters opened here get a transform that puts the area's lower left at the bottom
 * of the target, with y going up. A PDF page drawn into PDF output is recorded as a layer with the
 * painter's state of that moment, and finishPDF() stacks these layers with Qt's own drawing. On
 * other targets the page is rendered to an image and drawn at the pixels it covers. finishPDF()
 * ends the painter, so drawing has to come before it.
 */
#include "graphics/RZCanvas.h"

#include "kwpdf/KWPDFComposer.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageRasterizer.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <variant>

namespace {

KWPDFComposer::Blend blendFor(QPainter::CompositionMode mode)
{
    switch (mode) {
    case QPainter::CompositionMode_Multiply: return KWPDFComposer::Blend::Multiply;
    case QPainter::CompositionMode_Darken: return KWPDFComposer::Blend::Darken;
    default: return KWPDFComposer::Blend::Normal;
    }
}

// QRectF::isEmpty() lets NaN through, because NaN compares false with 0; this test catches it, and
// infinite values too.
bool finiteRect(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

// The PDF being made: Qt's drawing in segments (pages of one QPdfWriter
// output) and the PDF pages drawn between them.
struct RZCanvas::PDFOutput {
    struct Source {
        std::shared_ptr<KWPDFDocument> document;
        int index = 0;
        KWPDFComposer::Placement placement;
    };
    QSizeF size;
    double writerHeight = 0;
    // The order of these three matters: buffer points at data and writer writes to buffer, so they
    // are destroyed in reverse, writer first.
    QByteArray data;
    QBuffer buffer{&data};
    std::unique_ptr<QPdfWriter> writer;
    // The writer page now being drawn on, counted from 0.
    int segment = 0;
    // A segment number or a PDF page, in drawing order.
    std::vector<std::variant<int, Source>> layers;
    bool finished = false;
};

RZCanvas::RZCanvas(QPainter &painter, Target target) : m_painter(&painter), m_target(target) {}

RZCanvas::~RZCanvas()
{
    // A painter must end before its device goes, and the PDF writer belongs to this canvas. A
    // painter handed in is left active for its owner.
    if (m_ownPainter && m_ownPainter->isActive())
        m_ownPainter->end();
}

QTransform RZCanvas::transformForArea(const QRectF &area, const QSizeF &size)
{
    if (area.isEmpty())
        return {};
    // The last call applies first to a point. For the area (10, 20, 100 x 50) on a size of 200 x
    // 100, the corner (10, 20) moves to (0, 0), stays there when scaled by 2 and -2, and ends at
    // (0, 100), the lower left; (110, 70) ends at (200, 0).
    QTransform t;
    t.translate(0, size.height());
    t.scale(size.width() / area.width(), -size.height() / area.height());
    t.translate(-area.x(), -area.y());
    return t;
}

std::unique_ptr<RZCanvas> RZCanvas::forImage(QImage &image, const QRectF &area)
{
    if (image.isNull() || area.isEmpty() || !finiteRect(area))
        return nullptr;
    std::unique_ptr<RZCanvas> canvas(new RZCanvas());
    canvas->m_target = Target::Bitmap;
    canvas->m_ownPainter = std::make_unique<QPainter>();
    // The painter works on the caller's image, which has to outlive the canvas.
    if (!canvas->m_ownPainter->begin(&image))
        return nullptr;
    canvas->m_painter = canvas->m_ownPainter.get();
    // A painter on an image with a device pixel ratio counts in logical units, so 400 pixels at
    // ratio 2 are mapped as 200.
    canvas->m_painter->setTransform(
        transformForArea(area, QSizeF(image.deviceIndependentSize().width(), image.deviceIndependentSize().height())));
    return canvas;
}

std::unique_ptr<RZCanvas> RZCanvas::forPDF(const QRectF &area)
{
    if (area.isEmpty() || !finiteRect(area))
        return nullptr;
    std::unique_ptr<RZCanvas> canvas(new RZCanvas());
    canvas->m_target = Target::PDF;
    canvas->m_pdf = std::make_unique<PDFOutput>();
    PDFOutput &pdf = *canvas->m_pdf;
    pdf.size = area.size();
    pdf.buffer.open(QIODevice::WriteOnly);
    pdf.writer = std::make_unique<QPdfWriter>(&pdf.buffer);
    // At 72 dots per inch one painter unit is one point.
    pdf.writer->setResolution(72);
    // The writer's pages come in whole points; the composed page has the
    // exact size and crops the segments.
    const QSizeF whole(std::ceil(area.width()), std::ceil(area.height()));
    pdf.writer->setPageLayout(QPageLayout(QPageSize(whole, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                          QPageLayout::Portrait, QMarginsF()));
    // composePDFPage() flips with this same height, so both must use the one the writer really
    // has.
    pdf.writerHeight = pdf.writer->pageLayout().fullRectPoints().height();
    canvas->m_ownPainter = std::make_unique<QPainter>();
    if (!canvas->m_ownPainter->begin(pdf.writer.get()))
        return nullptr;
    canvas->m_painter = canvas->m_ownPainter.get();
    // Page space: the area's lower left at the bottom of the writer's page.
    QTransform t;
    t.translate(0, pdf.writerHeight);
    t.scale(1, -1);
    t.translate(-area.x(), -area.y());
    canvas->m_painter->setTransform(t);
    // Painting starts on the writer's first page, segment 0.
    pdf.layers.emplace_back(0);
    return canvas;
}

QByteArray RZCanvas::finishPDF()
{
    if (!m_pdf || m_pdf->finished)
        return {};
    PDFOutput &pdf = *m_pdf;
    pdf.finished = true;
    // The painter ends before the writer it draws on is destroyed, and the composer reads pdf.data
    // only after both have finished writing.
    m_painter->end();
    pdf.writer.reset();
    KWPDFComposer composer(pdf.size);
    for (const auto &layer : pdf.layers) {
        // Layers are added in drawing order, so later ones lie on top.
        if (const int *segment = std::get_if<int>(&layer))
            composer.addPageOfData(pdf.data, *segment, KWPDFComposer::Placement(), true);
        else if (const auto *source = std::get_if<PDFOutput::Source>(&layer))
            composer.addPage(source->document, source->index, source->placement);
    }
    return composer.pdfData();
}

QByteArray RZCanvas::pdfData(const QRectF &area, const std::function<void(RZCanvas &)> &draw)
{
    std::unique_ptr<RZCanvas> canvas = forPDF(area);
    if (!canvas)
        return {};
    if (draw)
        draw(*canvas);
    return canvas->finishPDF();
}

void RZCanvas::drawPDFPage(const std::shared_ptr<KWPDFDocument> &document, int index, bool withAnnotations)
{
    if (!document || !m_painter->isActive())
        return;
    // Everything is clipped away, so no layer or new segment is spent on the page.
    if (m_painter->hasClipping() && m_painter->clipPath().isEmpty())
        return;
    // Only the raster path receives withAnnotations.
    if (m_pdf && !m_pdf->finished)
        composePDFPage(document, index);
    else
        rasterisePDFPage(document, index, withAnnotations);
}

void RZCanvas::drawFirstPageInRect(const std::shared_ptr<KWPDFDocument> &document, const QRectF &rect)
{
    const std::shared_ptr<KWPDFPage> first = document && document->pageCount() > 0 ? document->pageAtIndex(0)
                                                                                  : nullptr;
    if (!first)
        return;
    const QRectF media = first->mediaBox();
    // An appearance without extent cannot be brought to the object's size.
    if (!(media.width() > 0) || !(media.height() > 0))
        return;
    if (!isDrawingToScreen())
        keepAlive(document);
    QPainter &painter = *m_painter;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(rect.topLeft());
    // The extent test above keeps zero and NaN out of these divisions. A media box of 200 x 100 in
    // a rect of 50 x 50 is scaled by 0.25 and 0.5.
    painter.scale(rect.width() / media.width(), rect.height() / media.height());
    painter.translate(-media.topLeft());
    // A page that reports a negative index is drawn as page 0, the index it was fetched with.
    drawPDFPage(document, first->pageIndex() >= 0 ? first->pageIndex() : 0);
    painter.restore();
}

void RZCanvas::composePDFPage(const std::shared_ptr<KWPDFDocument> &document, int index)
{
    PDFOutput &pdf = *m_pdf;
    // From the painter's device (points, y down) to the composed page (y up).
    const QTransform toPage(1, 0, 0, -1, 0, pdf.writerHeight);
    // The left transform applies first. With a writer height of 842 and an area at the origin, y =
    // 100 becomes 742 on the device and 842 - 742 = 100 on the composed page.
    const QTransform matrix = m_painter->combinedTransform() * toPage;
    PDFOutput::Source source{document, index, {}};
    // The page is placed only in finishPDF(), when the painter has moved on, so matrix, opacity,
    // blend and clip are stored now. The shared pointer in source keeps the document until then.
    source.placement.matrix = matrix;
    source.placement.alpha = m_painter->opacity();
    source.placement.blend = blendFor(m_painter->compositionMode());
    if (m_painter->hasClipping())
        source.placement.clip = matrix.map(m_painter->clipPath());
    pdf.layers.emplace_back(std::move(source));
    // What Qt draws next goes on top: a new segment.
    pdf.writer->newPage();
    // Each new page of the writer goes with one step of the segment number, so the two stay equal.
    // After two PDF pages the layers are 0, page, 1, page, 2.
    pdf.layers.emplace_back(++pdf.segment);
    ++m_pdfPagesDrawn;
}

void RZCanvas::rasterisePDFPage(const std::shared_ptr<KWPDFDocument> &document, int index, bool withAnnotations)
{
    const std::shared_ptr<KWPDFPage> page = document->pageAtIndex(index);
    if (!page)
        return;
    QPaintDevice *device = m_painter->device();
    const qreal ratio = device->devicePixelRatioF();
    // Logical coordinates to the device's own pixels. Not deviceTransform():
    // on a widget that one also holds the widget's offset within its window,
    // which the paint engine adds again beneath the reset transform below.
    const QTransform toPixels = m_painter->combinedTransform() * QTransform::fromScale(ratio, ratio);
    // Images and pixmaps give their width and height in real pixels, other devices in logical
    // units. At ratio 2 a widget 400 wide covers 800 pixels, while an image 800 wide is already
    // counted in pixels.
    const bool physical = device->devType() == QInternal::Image || device->devType() == QInternal::Pixmap;
    QRectF area = toPixels.mapRect(page->croppedMediaBox())
                      .intersected(QRectF(0, 0, device->width() * (physical ? 1 : ratio),
                                          device->height() * (physical ? 1 : ratio)));
    // The bounding box only limits how much is rendered; the painter's own clip still cuts the
    // exact shape when the image is drawn.
    if (m_painter->hasClipping())
        area = area.intersected(toPixels.mapRect(m_painter->clipBoundingRect()));
    // Rounds outward so that partly covered pixels are included: 10.3 to 20.6 becomes 10 to 21.
    const QRect pixels = area.toAlignedRect();
    if (pixels.isEmpty())
        return;
    // The added shift brings the corner of the visible part to pixel (0, 0) of an image that is
    // only as large as that part.
    QImage image = KWPDFPageRasterizer::render(document, index,
                                               toPixels * QTransform::fromTranslate(-pixels.x(), -pixels.y()),
                                               pixels.size(), withAnnotations);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    m_painter->save();
    // The transform is already in the rendered pixels and must not apply twice; opacity and
    // composition mode stay in force. At ratio 2, pixel 30 is drawn at 15, which the device turns
    // back into 30.
    m_painter->resetTransform();
    m_painter->drawImage(QPointF(pixels.x() / ratio, pixels.y() / ratio), image);
    m_painter->restore();
    ++m_pdfPagesDrawn;
}

void RZCanvas::drawImage(const QRectF &rect, const QImage &image, const QRectF &source)
{
    if (image.isNull() || rect.isEmpty())
        return;
    m_painter->save();
    // With y going up an image would come out upside down, so the origin moves to the top edge and
    // y is flipped. In a rect of height 20 at y = 0, the image's first row lands at 20 and its
    // last edge at 0.
    m_painter->translate(rect.x(), rect.y() + rect.height());
    m_painter->scale(1, -1);
    m_painter->drawImage(QRectF(0, 0, rect.width(), rect.height()), image,
                         source.isNull() ? QRectF(image.rect()) : source);
    m_painter->restore();
}

void RZCanvas::keepAlive(const std::shared_ptr<KWPDFDocument> &document)
{
    // A document drawn many times is held once.
    if (document && std::find(m_kept.begin(), m_kept.end(), document) == m_kept.end())
        m_kept.push_back(document);
}
